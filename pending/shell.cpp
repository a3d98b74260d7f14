/*
** Stand-in centring: on the frame's client area, without the screen
** margins the start-up's placement will add. The font and size menus apply
** their item's text to the current port; the font dialog answers what a
** test set.
*/
#include "pending/shell.h"

#include "app_shell.h"
#include "platform/fonts/fonts.h"
#include "platform/menus/menus.h"
#include "platform/numerics/numtext.h"

#include <cstring>
#include <string>

namespace {
constexpr SInt16 kFontMenu = 10, kSizeMenu = 11;
SInt16 gDialogFont = 0, gDialogSize = 0;
std::string gChosen;
std::string gTitle;
}  // namespace

void PendingSetFontDialogAnswer(SInt16 font, SInt16 size) {
  gDialogFont = font;
  gDialogSize = size;
}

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

void ChooseFontMenuItem(SInt16 item) {
  MenuHandle menu = GetMenuHandle(kFontMenu);
  if (menu == nullptr || item < 1 || item > CountMItems(menu)) return;
  Str255 name;
  GetMenuItemText(menu, item, name);
  SInt16 font = 0;
  GetFNum(name, &font);
  TextFont(font);
}

void ChooseSizeMenuItem(SInt16 item) {
  MenuHandle menu = GetMenuHandle(kSizeMenu);
  if (menu == nullptr || item < 1 || item >= CountMItems(menu)) return;
  Str255 text;
  GetMenuItemText(menu, item, text);
  SInt32 size = 0;
  StringToNum(text, &size);
  if (size >= 1 && size <= 255) TextSize(SInt16(size));
}

Boolean ChooseFontWithDialog(SInt16* font, SInt16* size, SInt16) {
  if (gDialogFont == 0 && gDialogSize == 0) return false;
  *font = gDialogFont;
  *size = gDialogSize;
  return true;
}
}
