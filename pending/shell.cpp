/*
** Stand-in centring: on the frame's client area, without the screen
** margins the start-up's placement will add.
*/
#include "pending/shell.h"

#include "app_shell.h"

#include <cstring>
#include <string>

namespace {
std::string gChosen;
std::string gTitle;
}  // namespace

void PendingSetChosenDirectory(const char* path) { gChosen = path != nullptr ? path : ""; }
const char* PendingChooserTitle() { return gTitle.c_str(); }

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

SInt16 ChooseDirectory(char* path, SInt32 size, SInt32, const char* title) {
  gTitle = title != nullptr ? title : "";
  if (path == nullptr || size <= 0) return 0;
  path[0] = 0;
  if (gChosen.empty() || gChosen.size() >= size_t(size)) return 0;
  std::memcpy(path, gChosen.c_str(), gChosen.size() + 1);
  return 1;
}
}
