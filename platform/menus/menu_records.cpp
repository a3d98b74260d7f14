/*
** Menu records: making, loading and editing menus (see menus.h).
**
** A menu handle holds MenuInfo up to its title, then the packed items. Every
** edit reads the item list, changes it and writes it back whole, so the
** packing is known to one pair of functions. Loading a 'MENU' resource
** checks every length against the resource's size; a record that runs out
** keeps the items read so far, since a damaged menu that still shows its
** first items is more use than none.
*/
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <map>

#include "platform/fonts/fonts.h"
#include "platform/memory/memory.h"
#include "platform/menus/menus_internal.h"
#include "platform/resources/resource_manager.h"

namespace nbmenu {
namespace {

// Counts the bytes before menuData, so the title's length byte sits at exactly this offset in the
// handle.
constexpr size_t kHeaderSize = offsetof(MenuInfo, menuData);
constexpr size_t kItemTrailer = 4; /* icon, command key, mark, style */
// Bit 0 of enableFlags stands for the whole menu and bits 1 to 31 for items 1 to 31, so item 32 is
// the first with no bit of its own.
constexpr int kLastFlaggedItem = 31;

/* The stored 'MENU' record (in processor order once loaded). */
constexpr size_t kResIDOffset = 0;
constexpr size_t kResProcOffset = 6;
constexpr size_t kResFlagsOffset = 10;
constexpr size_t kResTitleOffset = 14;

/* Never destroyed: the menus it holds live until the process ends, and a
   table torn down at exit would leave them unreachable. */
std::map<SInt16, MenuHandle>& Loaded() {
  // The map is keyed by the resource ID given to GetMenu, which need not equal the menuID stored
  // inside the record.
  static auto* loaded = new std::map<SInt16, MenuHandle>;
  return *loaded;
}

// Skips the title's length byte and its text. A title of "File" puts the first item 5 bytes after
// the header. The answer depends on the title alone, so it stays valid when the items are resized.
size_t ItemsOffset(MenuHandle menu) { return kHeaderSize + 1 + (*menu)->menuData[0]; }

std::string PascalText(ConstStr255Param s) {
  return s == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

// The menuProc handle holds a two-byte definition ID, not code. DefinitionOf turns the ID into a
// procedure when one is needed.
Handle DefinitionHandle(SInt16 mdefID) {
  Handle h = NewHandle(sizeof(SInt16));
  if (h != nullptr) std::memcpy(*h, &mdefID, sizeof mdefID);
  return h;
}

MenuHandle MakeMenu(SInt16 menuID, const std::string& title, SInt16 mdefID, SInt32 flags) {
  // The title's length has to fit in one byte, so anything past 255 characters is dropped.
  std::string t = title.substr(0, 255);
  // The last + 1 is the 0 byte that ends an empty item list. The handle comes back cleared, so a
  // new menu already reads as having no items.
  Handle h = NewHandleClear(Size(kHeaderSize + 1 + t.size() + 1));
  if (h == nullptr) return nullptr;
  MenuHandle menu = reinterpret_cast<MenuHandle>(h);
  (*menu)->menuID = menuID;
  (*menu)->enableFlags = flags;
  (*menu)->menuProc = DefinitionHandle(mdefID);
  // A menu without its definition handle is not handed out; the half-made block is freed and the
  // caller gets nil.
  if ((*menu)->menuProc == nullptr) {
    DisposeHandle(h);
    return nullptr;
  }
  (*menu)->menuData[0] = UInt8(t.size());
  std::memcpy((*menu)->menuData + 1, t.data(), t.size());
  return menu;
}

// Copies the bytes instead of casting the pointer, so the field needs no particular alignment
// within the record.
SInt16 ReadI16(const UInt8* p) {
  SInt16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

/* Splits AppendMenu's data into items, reading the metacharacters. */
std::vector<std::pair<Item, bool>> ParseItems(const std::string& data) {
  std::vector<std::pair<Item, bool>> out;
  size_t i = 0;
  while (i <= data.size()) {
    Item item;
    bool enabled = true;
    // Either ';' or a return ends an item. "Cut/X;(Paste" gives Cut with command key X, enabled,
    // and Paste, disabled.
    for (; i < data.size() && data[i] != ';' && data[i] != '\r'; ++i) {
      char c = data[i];
      // A metacharacter that ends the data has no argument to take, so it is kept as ordinary
      // text.
      bool hasArg = i + 1 < data.size();
      if (c == '(') {
        enabled = false;
      } else if ((c == '^' || c == '!' || c == '<' || c == '/') && hasArg) {
        // The argument is consumed whatever it is, so a ';' straight after one of these characters
        // becomes its value and does not end the item.
        UInt8 arg = UInt8(data[++i]);
        // The icon is written as a digit and stored as a number: "^3" stores 3.
        if (c == '^') item.icon = UInt8(arg - '0');
        if (c == '!') item.mark = arg;
        if (c == '/') item.cmd = arg;
        if (c == '<') {
          static const char kStyles[] = "BIUOS";
          const char* at = std::strchr(kStyles, std::toupper(arg));
          // The letter's place in kStyles is its bit: "<B" sets 1 and "<U" sets 4, and repeated
          // styles add up. strchr also finds the string's closing 0, so the test of *at keeps a 0
          // argument from setting a sixth bit.
          if (at != nullptr && *at) item.style |= UInt8(1 << (at - kStyles));
        }
      } else {
        item.text += c;
      }
    }
    out.emplace_back(item, enabled);
    ++i;
  }
  return out;
}

}  // namespace

// Unpacks the items into copies, so callers can change them and resize the handle without holding
// pointers into it. A nil or emptied handle gives an empty list.
std::vector<Item> ReadItems(MenuHandle menu) {
  std::vector<Item> items;
  if (menu == nullptr || *menu == nullptr) return items;
  const UInt8* base = reinterpret_cast<const UInt8*>(*menu);
  size_t size = size_t(GetHandleSize(reinterpret_cast<Handle>(menu)));
  size_t at = ItemsOffset(menu);
  while (at < size && base[at] != 0) {
    size_t len = base[at];
    // An item is taken when its text and all four trailer bytes lie inside the handle. "Open"
    // needs 1 + 4 + 4 = 9 bytes.
    if (at + 1 + len + kItemTrailer > size) break;
    Item item;
    item.text.assign(reinterpret_cast<const char*>(base + at + 1), len);
    const UInt8* t = base + at + 1 + len;
    item.icon = t[0];
    item.cmd = t[1];
    item.mark = t[2];
    item.style = t[3];
    items.push_back(item);
    at += 1 + len + kItemTrailer;
  }
  return items;
}

// Replaces everything after the title with the given items and a closing 0. It gives false, before
// any item byte is written, when the handle cannot be resized.
bool WriteItems(MenuHandle menu, const std::vector<Item>& items) {
  size_t at = ItemsOffset(menu);
  size_t need = at + 1;
  // The same 255 limit is applied here and in the copying loop. The two must agree, or the bytes
  // written would not match the size asked for.
  for (const Item& it : items) need += 1 + std::min<size_t>(it.text.size(), 255) + kItemTrailer;
  Handle h = reinterpret_cast<Handle>(menu);
  SetHandleSize(h, Size(need));
  if (MemError() != noErr) return false;
  // Taken after SetHandleSize, because resizing may move the block and leave an earlier pointer
  // stale.
  UInt8* base = reinterpret_cast<UInt8*>(*menu);
  for (const Item& it : items) {
    size_t len = std::min<size_t>(it.text.size(), 255);
    base[at] = UInt8(len);
    std::memcpy(base + at + 1, it.text.data(), len);
    UInt8* t = base + at + 1 + len;
    t[0] = it.icon;
    t[1] = it.cmd;
    t[2] = it.mark;
    t[3] = it.style;
    at += 1 + len + kItemTrailer;
  }
  base[at] = 0;
  return true;
}

// A cleared bit 0 disables every item, including those past 31, which otherwise count as enabled.
bool ItemEnabled(MenuHandle menu, SInt16 item) {
  SInt32 flags = (*menu)->enableFlags;
  if ((flags & 1) == 0) return false;
  return item > kLastFlaggedItem || (flags & (SInt32(1) << item)) != 0;
}

// Looks at the first character alone, so "-" and "-More" both count as separators.
bool IsSeparator(const Item& item) { return !item.text.empty() && item.text[0] == '-'; }

// ID 0, and any ID for which no code resource is found, falls back to the standard text
// definition.
MenuDefProcPtr DefinitionOf(MenuHandle menu) {
  SInt16 id = GetMenuDefinition(menu);
  if (id != 0) {
    ProcPtr proc = ASI_CodeResource(kCodeResourceLookup, 'MDEF', id, nullptr);
    if (proc != nullptr) return reinterpret_cast<MenuDefProcPtr>(reinterpret_cast<void (*)()>(proc));
  }
  return StandardMenuDefProc;
}

void DisposeLoadedMenus() {
  // The handles are copied out and the map cleared first, because DisposeMenu calls
  // ForgetLoadedMenu, which erases from that map and would upset a loop over it.
  std::vector<MenuHandle> menus;
  for (auto& [id, menu] : Loaded()) menus.push_back(menu);
  Loaded().clear();
  for (MenuHandle m : menus) DisposeMenu(m);
}

void ForgetLoadedMenu(MenuHandle menu) {
  auto& loaded = Loaded();
  // Searches by handle, since DisposeMenu does not know the resource ID. erase returns the next
  // position, which keeps the loop valid after a removal.
  for (auto it = loaded.begin(); it != loaded.end();)
    it = it->second == menu ? loaded.erase(it) : std::next(it);
}

}  // namespace nbmenu

using namespace nbmenu;

namespace {

/* Applies `edit` to item `item` (1-based) and writes the list back. */
template <typename F>
void EditItem(MenuHandle menu, SInt16 item, F edit) {
  if (menu == nullptr || *menu == nullptr) return;
  std::vector<Item> items = ReadItems(menu);
  // Item numbers start at 1, so item 3 is index 2. A number outside the list leaves the menu
  // untouched.
  if (item < 1 || size_t(item) > items.size()) return;
  edit(items[size_t(item - 1)]);
  WriteItems(menu, items);
}

// The reading twin of EditItem. When the item does not exist, `read` is not called, so the getters
// set their result to a default beforehand.
template <typename F>
void ReadItem(MenuHandle menu, SInt16 item, F read) {
  if (menu == nullptr || *menu == nullptr) return;
  std::vector<Item> items = ReadItems(menu);
  if (item >= 1 && size_t(item) <= items.size()) read(items[size_t(item - 1)]);
}

void SetEnableBit(MenuHandle menu, SInt16 item, bool on) {
  // Item 0 is allowed and switches the whole menu. Items past 31 have no bit, so a request for
  // them does nothing.
  if (menu == nullptr || *menu == nullptr || item < 0 || item > 31) return;
  // Shifted as unsigned because bit 31 is the sign bit of SInt32.
  SInt32 bit = SInt32(UInt32(1) << item);
  (*menu)->enableFlags = on ? ((*menu)->enableFlags | bit) : ((*menu)->enableFlags & ~bit);
}

/* Enable bits of the items after an inserted item move up one place; those
   after a deleted item move down, and the last flag (item 31) becomes set,
   as an item that moves into its place had no bit and was enabled. */
void ShiftForInsert(MenuHandle menu, SInt16 newItem) {
  // newItem is the new item's own number. With flags binary 1011 and newItem 2, bits 0 and 1 stay
  // and the rest move up, giving 10011. Bit 2 is left clear for the SetEnableBit call that follows
  // in InsertMenuItem.
  if (newItem > kLastFlaggedItem) return;
  UInt32 flags = UInt32((*menu)->enableFlags);
  UInt32 low = (UInt32(1) << newItem) - 1;
  (*menu)->enableFlags = SInt32((flags & low) | ((flags & ~low) << 1));
}

void ShiftForDelete(MenuHandle menu, SInt16 item) {
  if (item > kLastFlaggedItem) return;
  UInt32 flags = UInt32((*menu)->enableFlags);
  UInt32 low = (UInt32(1) << item) - 1;
  // Drops the deleted item's bit and closes the gap: with item 2 and flags binary 11011, the high
  // part is 1100 and the low part 11. Item 31 is handled apart because a shift by 32 is undefined
  // on a 32-bit value.
  UInt32 high = item >= kLastFlaggedItem ? 0 : ((flags >> (item + 1)) << item);
  (*menu)->enableFlags = SInt32((flags & low) | high | 0x80000000u);
}

}  // namespace

extern "C" {

MenuHandle NewMenu(SInt16 menuID, ConstStr255Param menuTitle) {
  // Flags of -1 set all 32 bits, so the menu and its items start enabled. The menu is not entered
  // in the loaded table, so DisposeLoadedMenus leaves it to its owner.
  return MakeMenu(menuID, PascalText(menuTitle), 0, -1);
}

MenuHandle GetMenu(SInt16 resourceID) {
  auto found = Loaded().find(resourceID);
  if (found != Loaded().end()) return found->second;
  Handle res = GetResource('MENU', resourceID);
  if (res == nullptr || *res == nullptr) return nullptr;
  size_t size = size_t(GetHandleSize(res));
  const UInt8* p = reinterpret_cast<const UInt8*>(*res);
  // The first test makes sure the title's length byte exists before the second one reads it. A
  // record cut short within its title gives nil, unlike one cut short among its items.
  if (size < kResTitleOffset + 1 || kResTitleOffset + 1 + p[kResTitleOffset] > size) return nullptr;
  SInt32 flags;
  std::memcpy(&flags, p + kResFlagsOffset, sizeof flags);
  // Copied into a string before MakeMenu allocates, so the title does not depend on where the
  // resource lies in memory.
  std::string title(reinterpret_cast<const char*>(p + kResTitleOffset + 1), p[kResTitleOffset]);
  MenuHandle menu = MakeMenu(ReadI16(p + kResIDOffset), title, ReadI16(p + kResProcOffset), flags);
  if (menu == nullptr) return nullptr;
  std::vector<Item> items;
  p = reinterpret_cast<const UInt8*>(*res); /* MakeMenu may have moved memory */
  size_t at = kResTitleOffset + 1 + p[kResTitleOffset];
  // Stops at the closing 0, at the end of the record, or at the first item whose text and trailer
  // do not fit.
  while (at < size && p[at] != 0 && at + 1 + p[at] + kItemTrailer <= size) {
    Item item;
    item.text.assign(reinterpret_cast<const char*>(p + at + 1), p[at]);
    const UInt8* t = p + at + 1 + p[at];
    item = Item{item.text, t[0], t[1], t[2], t[3]};
    items.push_back(item);
    at += 1 + p[at] + kItemTrailer;
  }
  if (!WriteItems(menu, items)) {
    DisposeMenu(menu);
    return nullptr;
  }
  // The size is worked out once the items are in place, and the menu enters the table last, so a
  // failed load leaves no entry behind.
  CalcMenuSize(menu);
  Loaded()[resourceID] = menu;
  return menu;
}

void DisposeMenu(MenuHandle theMenu) {
  if (theMenu == nullptr) return;
  // Both lookups are cleared while the handle still exists, so a later GetMenu for this resource
  // loads a fresh menu.
  ForgetMenu(theMenu);
  ForgetLoadedMenu(theMenu);
  // menuProc is a separate handle reached through the menu's block, so it has to go before the
  // block does.
  if (*theMenu != nullptr) DisposeHandle((*theMenu)->menuProc);
  DisposeHandle(reinterpret_cast<Handle>(theMenu));
}

void AppendMenu(MenuHandle menu, ConstStr255Param data) {
  if (menu == nullptr || *menu == nullptr || data == nullptr) return;
  std::vector<Item> items = ReadItems(menu);
  for (auto& [item, enabled] : ParseItems(PascalText(data))) {
    items.push_back(item);
    // The list's size after the push is the new item's number. The bit is written for enabled
    // items too, since it may hold a leftover value. Appending "A;(B" to five items sets bit 6 and
    // clears bit 7.
    SetEnableBit(menu, SInt16(items.size()), enabled);
  }
  WriteItems(menu, items);
}

void InsertMenuItem(MenuHandle theMenu, ConstStr255Param itemString, SInt16 afterItem) {
  if (theMenu == nullptr || *theMenu == nullptr || itemString == nullptr) return;
  std::vector<Item> items = ReadItems(theMenu);
  // An afterItem of 0 or less inserts at the front, and one past the end inserts after the last
  // item.
  size_t at = std::clamp<size_t>(size_t(std::max<SInt16>(afterItem, 0)), 0, items.size());
  for (auto& [item, enabled] : ParseItems(PascalText(itemString))) {
    items.insert(items.begin() + std::ptrdiff_t(at), item);
    // After the step, `at` is both the new item's 1-based number and the index for the next one,
    // so several items keep the order they had in the string.
    ++at;
    // The shift must come before SetEnableBit; the other way round, the new item's flag would move
    // up to its neighbour.
    ShiftForInsert(theMenu, SInt16(at));
    SetEnableBit(theMenu, SInt16(at), enabled);
  }
  WriteItems(theMenu, items);
}

void AppendResMenu(MenuHandle theMenu, ResType theType) {
  if (theMenu == nullptr || *theMenu == nullptr) return;
  /* No desk accessories exist here; fonts are the ones the Font Manager
     knows. Names are appended literally, never read for metacharacters. */
  if (theType != 'FONT' && theType != 'sfnt') return;
  std::vector<Item> items = ReadItems(theMenu);
  for (const std::string& name : nbfont::KnownFontNames()) {
    Item item;
    item.text = name.substr(0, 255);
    items.push_back(item);
    SetEnableBit(theMenu, SInt16(items.size()), true);
  }
  WriteItems(theMenu, items);
}

void DeleteMenuItem(MenuHandle theMenu, SInt16 item) {
  if (theMenu == nullptr || *theMenu == nullptr) return;
  std::vector<Item> items = ReadItems(theMenu);
  if (item < 1 || size_t(item) > items.size()) return;
  items.erase(items.begin() + (item - 1));
  // The flags move only once the shorter list is written, so a failed write leaves each flag with
  // its item.
  if (WriteItems(theMenu, items)) ShiftForDelete(theMenu, item);
}

SInt16 CountMItems(MenuHandle theMenu) { return SInt16(ReadItems(theMenu).size()); }

void SetMenuItemText(MenuHandle theMenu, SInt16 item, ConstStr255Param itemString) {
  EditItem(theMenu, item, [&](Item& it) { it.text = PascalText(itemString); });
}

void GetMenuItemText(MenuHandle theMenu, SInt16 item, Str255 itemString) {
  if (itemString == nullptr) return;
  // Set first, so an item number outside the list yields an empty string. The copy below can reach
  // 255 characters plus the length byte, which is the whole of a Str255.
  itemString[0] = 0;
  ReadItem(theMenu, item, [&](const Item& it) {
    itemString[0] = UInt8(it.text.size());
    std::memcpy(itemString + 1, it.text.data(), it.text.size());
  });
}

void EnableItem(MenuHandle theMenu, SInt16 item) { SetEnableBit(theMenu, item, true); }
void DisableItem(MenuHandle theMenu, SInt16 item) { SetEnableBit(theMenu, item, false); }

// Overwrites whatever mark the item has. For an item whose command is hMenuCmd, the mark names its
// submenu, so checking or unchecking it replaces that link.
void CheckItem(MenuHandle theMenu, SInt16 item, Boolean checked) {
  SetItemMark(theMenu, item, checked ? checkMark : noMark);
}
void SetItemMark(MenuHandle theMenu, SInt16 item, SInt16 markChar) {
  // The mark is one byte in the handle, so only the low 8 bits of markChar are kept. The style,
  // icon and command setters narrow their values the same way.
  EditItem(theMenu, item, [&](Item& it) { it.mark = UInt8(markChar); });
}
void GetItemMark(MenuHandle theMenu, SInt16 item, SInt16* markChar) {
  if (markChar == nullptr) return;
  *markChar = 0;
  ReadItem(theMenu, item, [&](const Item& it) { *markChar = it.mark; });
}
void SetItemStyle(MenuHandle theMenu, SInt16 item, SInt16 chStyle) {
  EditItem(theMenu, item, [&](Item& it) { it.style = UInt8(chStyle); });
}
void GetItemStyle(MenuHandle theMenu, SInt16 item, UInt8* chStyle) {
  if (chStyle == nullptr) return;
  *chStyle = 0;
  ReadItem(theMenu, item, [&](const Item& it) { *chStyle = it.style; });
}
void SetItemIcon(MenuHandle theMenu, SInt16 item, SInt16 iconIndex) {
  // Stores the number as given, while the '^' metacharacter takes a digit: an iconIndex of 3
  // matches "^3".
  EditItem(theMenu, item, [&](Item& it) { it.icon = UInt8(iconIndex); });
}
void GetItemIcon(MenuHandle theMenu, SInt16 item, SInt16* iconIndex) {
  if (iconIndex == nullptr) return;
  *iconIndex = 0;
  ReadItem(theMenu, item, [&](const Item& it) { *iconIndex = it.icon; });
}
void SetItemCmd(MenuHandle theMenu, SInt16 item, SInt16 cmdChar) {
  EditItem(theMenu, item, [&](Item& it) { it.cmd = UInt8(cmdChar); });
}
void GetItemCmd(MenuHandle theMenu, SInt16 item, SInt16* cmdChar) {
  if (cmdChar == nullptr) return;
  *cmdChar = 0;
  ReadItem(theMenu, item, [&](const Item& it) { *cmdChar = it.cmd; });
}

// Sends the menu's own definition a size message; the empty rectangle, point and item merely fill
// the other parameters. GetMenu calls this after loading, but the editing calls here do not.
void CalcMenuSize(MenuHandle theMenu) {
  if (theMenu == nullptr || *theMenu == nullptr) return;
  Rect none = {0, 0, 0, 0};
  SInt16 item = 0;
  CallDefinition(theMenu, mSizeMsg, &none, Point{0, 0}, &item);
}

}  // extern "C"

void SetMenuDefinition(MenuHandle theMenu, SInt16 mdefID) {
  if (theMenu == nullptr || *theMenu == nullptr || (*theMenu)->menuProc == nullptr) return;
  // Writes the ID into the existing menuProc handle, so nothing is allocated and the next
  // DefinitionOf call picks up the change.
  std::memcpy(*(*theMenu)->menuProc, &mdefID, sizeof mdefID);
}

SInt16 GetMenuDefinition(MenuHandle theMenu) {
  // A missing or too short definition handle reads as 0, which DefinitionOf takes as the standard
  // definition.
  if (theMenu == nullptr || *theMenu == nullptr || (*theMenu)->menuProc == nullptr ||
      GetHandleSize((*theMenu)->menuProc) < Size(sizeof(SInt16)))
    return 0;
  SInt16 id;
  std::memcpy(&id, *(*theMenu)->menuProc, sizeof id);
  return id;
}
