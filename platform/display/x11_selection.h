/*
** The desktop's CLIPBOARD selection owned by the program itself, for what
** SDL cannot offer: SDL puts text on the X clipboard and nothing else, so a
** picture copied in a view would not reach other programs. This owner has
** a connection of its own to the X server and an unmapped window, served on
** a thread of its own; it answers TARGETS, TIMESTAMP, image/png and, when
** the copy holds text, UTF8_STRING, text/plain;charset=utf-8 and STRING,
** in INCR pieces when an answer is larger than one request may be. The
** display's own SDL_GetClipboardText of this selection is then answered by
** that thread, so it cannot wait on itself.
*/
#ifndef NB_PLATFORM_DISPLAY_X11_SELECTION_H
#define NB_PLATFORM_DISPLAY_X11_SELECTION_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"

struct SDL_Window;

namespace nbdisplay {

/* What the selection offers: text as UTF-8 with LF lines (none when
   empty) and a picture as a PNG (none when empty). */
struct SelectionOffer {
  std::string text;
  std::vector<UInt8> png;
};

class X11Selection {
 public:
  /* On the X server of the SDL window `beside` (whose pending requests the
     server has processed before each taking of the selection, so that
     SDL's own earlier taking cannot land after ours), or of $DISPLAY when nil; nil when SDL
     does not draw on X or the server cannot be reached. */
  static std::unique_ptr<X11Selection> Open(SDL_Window* beside);
  /* Gives the selection up with the window and stops the thread. */
  ~X11Selection();
  X11Selection(const X11Selection&) = delete;
  X11Selection& operator=(const X11Selection&) = delete;

  /* Takes CLIPBOARD with this offer (or replaces what it offers); false
     when the server did not give it within two seconds. */
  bool Own(SelectionOffer offer);
  /* From a successful Own until another client takes the selection. */
  bool Owns() const;
  /* The most bytes one answer writes at once; larger answers go INCR. */
  size_t PieceBytes() const;

  struct Impl;

 private:
  explicit X11Selection(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace nbdisplay

#endif
