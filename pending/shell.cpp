/*
** Stand-in centring: on the frame's client area, without the screen
** margins the start-up's placement will add.
*/
#include "pending/shell.h"

#include "app_shell.h"

extern "C" {

Cursor WatchCursor = {};

void CenterRectOnFrame(Rect* rect) {
  if (EmptyRect(rect)) return;
  Rect frame;
  ClientAreaMacRect(&frame);
  SInt16 width = static_cast<SInt16>(rect->right - rect->left);
  SInt16 height = static_cast<SInt16>(rect->bottom - rect->top);
  SInt16 left = static_cast<SInt16>(frame.left + (frame.right - frame.left - width) / 2);
  SInt16 top = static_cast<SInt16>(frame.top + (frame.bottom - frame.top - height) / 2);
  SetRect(rect, left, top, static_cast<SInt16>(left + width), static_cast<SInt16>(top + height));
}
}
