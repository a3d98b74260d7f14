/*
** The windowed display: one SDL2 window showing the screen the Window
** Manager composes, its mouse and keyboard as native input, the desktop's
** clipboard (text both ways) and files dropped on the window.
**
** The window's client area is the frame buffer pixel for pixel (no scaling),
** so what a test reads back from the window equals the headless rendering.
** The window is redrawn from the composed screen when input is asked for
** and the screen may have changed since the last frame (frame_gate.h), and
** on Present(); waiting for input sleeps in SDL's wait.
** Dropped files become an open-documents Apple event, one per drop, in the
** order SDL reports them.
**
** Opening answers nil when there is no display to open on (no X11 or
** Wayland display, or SDL cannot start its video), so callers fall back to
** the headless display.
*/
#ifndef NB_PLATFORM_DISPLAY_SDL_DISPLAY_H
#define NB_PLATFORM_DISPLAY_SDL_DISPLAY_H

#include <memory>
#include <vector>

#include "platform/display/display.h"

namespace nbdisplay {

class SdlDisplay : public Display {
 public:
  ~SdlDisplay() override;
  /* Nil when no display is available. The title is UTF-8. */
  static std::unique_ptr<SdlDisplay> Open(SInt16 width, SInt16 height, const char* title);

  Rect Bounds() const override;
  bool NextInput(InputEvent* out, UInt32 waitTicks) override;
  UInt32 Now() override;
  void SetPointer(const Cursor& cursor) override;
  void SetPointerVisible(bool visible) override;
  void Beep() override;
  void BringToFront() override;

  /* Composes the screen and shows it in the window now. */
  void Present();
  /* What the window shows, read back from it (0xFFRRGGBB, row by row);
     empty when it cannot be read. */
  std::vector<uint32_t> ReadWindowPixels();

  struct Impl;

 private:
  explicit SdlDisplay(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace nbdisplay

#endif
