/*
** The font and size menus of dialogs that let the user pick a font and a
** size: the application's Font and Size menus (menus 10 and 11) copied into
** a dialog's pop-ups, the item of a font made current, the sizes the chosen
** font really has shown in outline while the size menu is about to open;
** and giving a pop-up item another menu.
*/
#include "cmdo_dialogs.h"
#include "app_shell.h"
#include "platform/fonts/fonts.h"
#include "platform/menus/menus.h"
#include "platform/numerics/numtext.h"
#include "dialogs/dialog_internal.h"

namespace {

constexpr SInt16 kFontMenuID = 10, kSizeMenuID = 11;
/* The Size menu ends with a separator and the item that asks for another
   size; a pop-up of sizes has neither. */
constexpr SInt16 kSizeMenuTail = 2;
constexpr SInt16 kApplicationFont = 1;
constexpr SInt16 kOutlineStyle = 0x08;

SInt16 FontOfMenuItem(MenuHandle menu, SInt16 item) {
  Str255 name;
  GetMenuItemText(menu, item, name);
  SInt16 number = 0;
  GetFNum(name, &number);
  return number;
}

}  // namespace

extern "C" {

void CopyMenu(MenuHandle source, MenuHandle destination) {
  if (source == nullptr || destination == nullptr) return;
  SInt16 count = CountMItems(source);
  if (source == GetMenuHandle(kSizeMenuID)) count = SInt16(count > kSizeMenuTail ? count - kSizeMenuTail : 0);
  const Str255 placeholder = {1, ' '};
  for (SInt16 i = 1; i <= count; ++i) {
    AppendMenu(destination, placeholder);
    const SInt16 at = CountMItems(destination);
    Str255 text;
    GetMenuItemText(source, i, text);
    SetMenuItemText(destination, at, text);
    SInt16 key = 0, icon = 0;
    GetItemCmd(source, i, &key);
    GetItemIcon(source, i, &icon);
    SetItemCmd(destination, at, key);
    SetItemIcon(destination, at, icon);
  }
  SetMenuDefinition(destination, GetMenuDefinition(source));
}

void DlgSetFontMenu(ObjectID dialog, SInt16 item, SInt16 fontNumber) {
  MenuHandle fonts = GetMenuHandle(kFontMenuID);
  if (fonts == nullptr) return;
  if (fontNumber == kApplicationFont) fontNumber = LMGetApFontID();
  for (SInt16 i = 1; i <= CountMItems(fonts); ++i) {
    if (FontOfMenuItem(fonts, i) == fontNumber) {
      DlgSetPopUp(dialog, item, i);
      return;
    }
  }
}

void DlgCheckMouseInFontSize(const EventContext* context, const CmdoItem* sizeItem, const CmdoItem* fontItem) {
  if (context == nullptr || sizeItem == nullptr || fontItem == nullptr || sizeItem->menu == nullptr ||
      fontItem->menu == nullptr) {
    return;
  }
  if (!PtInRect(context->local, &sizeItem->menuButton)) return;
  const SInt16 current = fontItem->kind == kCmdoComboBox ? fontItem->comboCurrent : fontItem->current;
  if (current < 1 || current > CountMItems(fontItem->menu)) return;
  const SInt16 font = FontOfMenuItem(fontItem->menu, current);
  for (SInt16 i = 1; i <= CountMItems(sizeItem->menu); ++i) {
    Str255 text;
    GetMenuItemText(sizeItem->menu, i, text);
    SInt32 size = 0;
    StringToNum(text, &size);
    SetItemStyle(sizeItem->menu, i, RealFont(font, SInt16(size)) ? kOutlineStyle : 0);
  }
}

}  // extern "C"

OMStatus DlgSetItemMenu(ObjectID dialog, SInt16 item, MenuHandle menu) {
  CmdoDialogRecord* d = DialogRecordOf(dialog);
  if (d == nullptr || d->state == nullptr) return nilHandleErr;
  return SetItemMenu(d, item, menu);
}
