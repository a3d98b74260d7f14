/*
** Stand-in menus and screen: menus are kept by id as item texts; the screen
** depth is what tests set (32 bits unless set).
** FudgeMenuItem leaves texts as they are: the stand-in menus read no
** metacharacters.
*/
#include "pending/toolbox_ui.h"

#include <cstring>
#include <map>
#include <memory>

struct PendingMenu {
  std::vector<std::string> items;
};

namespace {

constexpr short kFormatPopupMenuID = -1;
constexpr SInt16 kDefaultDepth = 32;

struct MenuSlot {
  std::unique_ptr<PendingMenu> menu;
  PendingMenu* master = nullptr;
};

std::map<short, MenuSlot>& Menus() {
  static std::map<short, MenuSlot> menus;
  return menus;
}

SInt16 gDepth = kDefaultDepth;

MenuHandle Define(short id, const std::vector<std::string>& items) {
  MenuSlot& slot = Menus()[id];
  slot.menu = std::make_unique<PendingMenu>();
  slot.menu->items = items;
  slot.master = slot.menu.get();
  return &slot.master;
}

std::string Text(ConstStr255Param s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

}  // namespace

extern "C" {

MenuHandle GetMenu(short resourceID) {
  auto it = Menus().find(resourceID);
  return it == Menus().end() ? nullptr : &it->second.master;
}

void GetMenuItemText(MenuHandle menu, short item, StringPtr itemString) {
  itemString[0] = 0;
  if (menu == nullptr || item < 1 || size_t(item) > (*menu)->items.size()) return;
  const std::string& s = (*menu)->items[size_t(item - 1)];
  itemString[0] = UInt8(s.size() < 255 ? s.size() : 255);
  std::memcpy(itemString + 1, s.data(), itemString[0]);
}

void SetMenuItemText(MenuHandle menu, short item, ConstStr255Param itemString) {
  if (menu == nullptr || item < 1 || size_t(item) > (*menu)->items.size()) return;
  (*menu)->items[size_t(item - 1)] = Text(itemString);
}

void AppendMenu(MenuHandle menu, ConstStr255Param data) {
  if (menu != nullptr) (*menu)->items.push_back(Text(data));
}

short CountMItems(MenuHandle menu) { return menu == nullptr ? 0 : short((*menu)->items.size()); }


SInt16 MainScreenDepth(void) { return gDepth; }

void DeleteMenuItemsAfter(MenuHandle menu, SInt16 n) {
  if (menu == nullptr) return;
  auto& items = (*menu)->items;
  while (items.size() > size_t(n < 0 ? 0 : n)) items.pop_back();
}

void FudgeMenuItem(StringPtr) {}

MenuHandle GetFormatPopupMenu(void) {
  MenuHandle menu = GetMenu(kFormatPopupMenuID);
  return menu != nullptr ? menu : Define(kFormatPopupMenuID, {});
}
}

void PendingDefineMenu(short id, const std::vector<std::string>& items) { Define(id, items); }
void PendingForgetMenus() { Menus().clear(); }
std::vector<std::string> PendingMenuItems(MenuHandle menu) {
  return menu == nullptr ? std::vector<std::string>() : (*menu)->items;
}
void PendingSetScreenDepth(SInt16 depth) { gDepth = depth; }
