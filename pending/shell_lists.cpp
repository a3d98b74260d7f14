/*
** The list control's stand-ins (pending/shell_lists.h): the window list is
** the platform's own, the scroll bar is 16 pixels wide, and the frames are
** one-pixel black outlines.
*/
#include "pending/shell_lists.h"

namespace {

constexpr SInt16 kStandInScrollBarWidth = 16;

}  // namespace

extern "C" {

Boolean WLValidWindow(WindowPtr window) {
  if (window == nullptr) return false;
  for (WindowPeek w = LMGetWindowList(); w != nullptr; w = w->nextWindow) {
    if (reinterpret_cast<WindowPtr>(w) == window) return true;
  }
  return false;
}

SInt16 GetScrollBarWidth(void) { return kStandInScrollBarWidth; }

void DrawSunkenBevel(const Rect* rect) {
  if (rect != nullptr) FrameRect(rect);
}

void DrawSizeBox3D(const Rect* rect, Boolean active) {
  if (rect == nullptr) return;
  Rect box = *rect;
  box.left = SInt16(box.right - kStandInScrollBarWidth);
  box.top = SInt16(box.bottom - kStandInScrollBarWidth);
  EraseRect(&box);
  if (active) FrameRect(&box);
}
}
