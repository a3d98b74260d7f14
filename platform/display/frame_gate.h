/*
** When a display shows a new frame: only when the screen may look different
** from the frame shown last, that is when something was drawn into a port,
** a port got a new buffer or the window list changed (QuickDraw's screen
** change count moved), or when input came in (menus, the frame's bars and
** the pointer follow input without drawing into a window). So a program
** that is idle composes nothing and sends nothing to the screen.
*/
#ifndef NB_PLATFORM_DISPLAY_FRAME_GATE_H
#define NB_PLATFORM_DISPLAY_FRAME_GATE_H

#include "platform/quickdraw/quickdraw.h"

namespace nbdisplay {

class FrameGate {
 public:
  void NoteInput() { input_ = true; }
  /* Whether a frame is due now. */
  bool Due() const { return !shown_ || input_ || PlatformScreenChangeCount() != changes_; }
  /* A frame was composed and shown: what it drew itself does not count. */
  void Shown() {
    shown_ = true;
    input_ = false;
    changes_ = PlatformScreenChangeCount();
    ++frames_;
  }
  int Frames() const { return frames_; }

 private:
  bool shown_ = false;
  bool input_ = false;
  uint32_t changes_ = 0;
  int frames_ = 0;
};

}  // namespace nbdisplay

#endif
