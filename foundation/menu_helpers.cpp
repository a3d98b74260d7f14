/*
** Menu helpers: the text of a menu item by menu id, and the file dialogs'
** format pop-up filled from the format records (144 bytes each, a name of at
** most 31 characters first). The pop-up keeps the records and the choice for
** the dialog that shows it.
*/
#include "menu_helpers.h"

#include <algorithm>
#include <cstring>

#include "message_texts.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "platform/stdfile/stdfile.h"

namespace {

constexpr Size kFormatRecordSize = 144;
constexpr UInt8 kFormatNameLimit = 31;

struct FormatPopupState {
  Handle records = nullptr;
  SInt16 choice = 0;
};
FormatPopupState gFormatPopup;

}  // namespace

extern "C" {

void GetMenuIDItemText(SInt16 menuID, SInt16 item, StringPtr destination) {
  destination[0] = 0;
  MenuHandle menu = GetMenu(menuID);
  if (menu == nullptr) return;
  GetMenuItemText(menu, item, destination);
}

void SetMenuItemFromList(MenuHandle menu, SInt16 item, SInt16 list, SInt16 index, ConstStr255Param param) {
  if (menu == nullptr) return;
  Str255 text;
  GetIndString(text, list, index);
  if (text[0] == 0) return;
  if (param != nullptr) ParamTextInPlace(text, param, nullptr, nullptr, nullptr);
  SetMenuItemText(menu, item, text);
}

void FillFormatPopupMenu(SInt32 count, Handle records, SInt16 choice) {
  MenuHandle menu = GetFormatPopupMenu();
  DeleteMenuItemsAfter(menu, 0);
  const Size available = records == nullptr || *records == nullptr ? 0 : GetHandleSize(records);
  /* Only whole records inside the handle are read. */
  const SInt32 usable = SInt32(std::min<Size>(count < 0 ? 0 : count, available / kFormatRecordSize));
  for (SInt32 i = 0; i < usable; ++i) {
    const auto* record = reinterpret_cast<const UInt8*>(*records) + i * kFormatRecordSize;
    Str255 name;
    name[0] = std::min<UInt8>(record[0], kFormatNameLimit);
    std::memcpy(name + 1, record + 1, name[0]);
    FudgeMenuItem(name);
    const Str255 placeholder = {1, ' '};
    AppendMenu(menu, placeholder);
    SetMenuItemText(menu, CountMItems(menu), name);
  }
  gFormatPopup.records = records;
  gFormatPopup.choice = choice;
  PlatformSetFormatPopupChoice(choice >= 1 && choice <= usable ? choice : SInt16(1));
}

void DeleteMenuItemsAfter(MenuHandle menu, SInt16 n) {
  if (menu == nullptr) return;
  for (SInt16 i = CountMItems(menu); i > (n < 0 ? 0 : n); --i) DeleteMenuItem(menu, i);
}

void FudgeMenuItem(StringPtr s) {
  if (s == nullptr) return;
  if (s[0] == 0) {
    s[0] = 1;
    s[1] = ' ';
  } else if (s[1] == '-') {
    const size_t keep = s[0] == 255 ? 254 : s[0];
    std::memmove(s + 2, s + 1, keep);
    s[1] = 0;
    s[0] = UInt8(keep + 1);
  }
}

}  // extern "C"
