/*
** The menu bar: the program's 34 menus loaded at start-up (1 to 9 in the
** bar, the rest hierarchical), the menus filled at run time (currency and
** date formats, colours, the window list), the font, size and style marks,
** and the enabled state for the front window.
**
** Redraws are counted rather than made: only a change of a bar menu's
** enabled state redraws at once; everything else waits for the frame's
** next menu refresh, so a burst of menu changes costs one redraw.
*/
#include <cstring>
#include <vector>

#include "application_object.h"
#include "data_types.h"
#include "finger.h"
#include "memory_wrappers.h"
#include "menu_helpers.h"
#include "platform/fonts/fonts.h"
#include "platform/memory/memory.h"
#include "platform/menus/menus.h"
#include "platform/numerics/numtext.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "platform/system/globals.h"
#include "platform/text/pascal.h"
#include "shell/periphery.h"
#include "shell/shell_internal.h"

namespace nbshell {
namespace {

// Loads the menus once in BuildMenus, then keeps their texts, marks and enabled state in step with
// the program. Functions reach a menu by number through Menu and step over one that cannot be had.
// AdjustMenus puts back the resource's item texts, lets the front window's object or a default set
// the flags, and compares the bar's mask before and after. ShellGlobals holds what the calls
// share: the last colour count, the number of waiting redraws and the flag for a stale window
// list. RefreshMenuBar settles the last two.
constexpr SInt16 kFontMenu = 10;
constexpr SInt16 kSizeMenu = 11;
constexpr SInt16 kStyleMenu = 12;
constexpr SInt16 kColourMenu = 13;
constexpr SInt16 kDateMenu = 27;
constexpr SInt16 kCurrencyMenu = 28;
constexpr SInt16 kBasicColours = 8;
constexpr SInt16 kExtraColours = 32;
constexpr SInt32 kManyColours = 16;
constexpr SInt16 kCloseItem = 4;
constexpr SInt16 kQuitItem = 12;
constexpr SInt16 kClipboardItem = 17;
constexpr SInt16 kFirstWindowEditItem = 7, kLastWindowEditItem = 16;
constexpr SInt16 kPreferencesItem = 16;
constexpr SInt16 kWindowsSeparator = 6;
constexpr SInt16 kMenuTexts = 1001;
constexpr SInt16 kCloseText = 1;
constexpr SInt16 kEditTexts = 606;
constexpr SInt16 kUndoText = 4;
constexpr SInt16 kFirstFreeMenuID = 31;
constexpr UInt8 kOutlineStyle = 0x08;
constexpr SInt16 kMixedStyle = 255;

// A menu and the number of blank items BuildMenus appends to it: {14, 16} gives menu 14 sixteen
// more.
struct Placeholders {
  SInt16 menu;
  SInt16 count;
};
/* Items their menu definition procedures draw. */
constexpr Placeholders kPlaceholders[] = {{14, 16}, {19, 16}, {16, 5}, {17, 4}, {18, 38}};

/* The program's menus come from its resource file; GetMenu answers the
   same handle for as long as the menu lives, in the bar or not. */
MenuHandle Menu(SInt16 id) {
  // GetMenuHandle finds just the menus already inserted, so until then GetMenu has to answer. The
  // result can still be null.
  MenuHandle m = GetMenuHandle(id);
  return m != nullptr ? m : GetMenu(id);
}

// Item 0 stands for the whole menu. A null menu is accepted so that callers can pass Menu(id)
// untested.
void SetItemEnabled(MenuHandle menu, SInt16 item, bool on) {
  if (menu == nullptr) return;
  if (on) EnableItem(menu, item);
  else DisableItem(menu, item);
}

void DisableItems(MenuHandle menu, SInt16 first, SInt16 last) {
  for (SInt16 i = first; i <= last; ++i) SetItemEnabled(menu, i, false);
}

void SetItemFromList(SInt16 menu, SInt16 item, SInt16 list, SInt16 index, ConstStr255Param zero) {
  MenuHandle m = Menu(menu);
  if (m == nullptr) return;
  Str255 text;
  ListItemWith(list, index, zero, text);
  if (text[0] == 0) return;
  FudgeMenuItem(text);
  SetMenuItemText(m, item, text);
}

void AppendBlank(MenuHandle menu, SInt16 count) {
  static const unsigned char kBlank[] = {1, ' '};
  static const unsigned char kX[] = {1, 'x'};
  for (SInt16 i = 0; i < count; ++i) {
    // AppendMenu reads characters such as ( ; and / as instructions, SetMenuItemText does not. So
    // an item is appended as a plain x and gets its real text afterwards; being the last one, its
    // number is CountMItems.
    AppendMenu(menu, kX);
    SetMenuItemText(menu, CountMItems(menu), kBlank);
  }
}

SInt32 ScreenColourCount() {
  constexpr SInt32 kDirectColours = 1 << 16;
  const SInt16 depth = MainScreenDepth();
  // A depth of 4 gives 16 and 8 gives 256. From 16 bits up the count stays at 65536, so a 32-bit
  // screen does not shift past what SInt32 holds.
  return depth >= 16 ? kDirectColours : SInt32(1) << depth;
}

/* Appends one item per flavour of a type, named by its handler. */
void AppendFlavourNames(MenuHandle menu, UInt32 type, SInt16 digits, DataTypeHandler handler) {
  static const unsigned char kX[] = {1, 'x'};
  DataTypeInfo info{};
  if (handler(kTypeHandlerDescribe, &info, nullptr) != kTypeHandlerDone) return;
  for (SInt16 flavour = 0; flavour < info.flavorCount; ++flavour) {
    Finger finger{};
    finger.type = type;
    finger.flavor = flavour;
    finger.digits = digits;
    Str255 name = {0};
    // A flavour without a name gets no item, and the items after it move up by one.
    if (handler(kTypeHandlerFlavorName, &finger, name) != kTypeHandlerDone) continue;
    AppendMenu(menu, kX);
    FudgeMenuItem(name);
    SetMenuItemText(menu, CountMItems(menu), name);
  }
}

/* Puts back the texts the 'MENU' resource gives items first to last of a
   menu: windows rename some of them (Close "name", Delete, the Select All
   items) for themselves, and the next front window starts from the
   resource again. */
void RestoreResourceTexts(SInt16 menuID, SInt16 first, SInt16 last) {
  // The title is a length byte and text at byte 14, with the items straight after it. With the
  // title File the first item is at 14 + 1 + 4 = 19; if its text has 3 letters, the next is at 19
  // + 1 + 3 + 4 = 27.
  constexpr size_t kTitleOffset = 14;
  constexpr size_t kItemTrailer = 4; /* icon, key, mark, style */
  MenuHandle menu = Menu(menuID);
  Handle resource = GetResource('MENU', menuID);
  if (menu == nullptr || resource == nullptr || *resource == nullptr) return;
  const size_t size = size_t(GetHandleSize(resource));
  const UInt8* p = reinterpret_cast<const UInt8*>(*resource);
  if (size <= kTitleOffset || kTitleOffset + 1 + p[kTitleOffset] > size) return;
  size_t at = kTitleOffset + 1 + p[kTitleOffset];
  // A zero length byte closes the list. Items before first are walked too, since an item's place
  // follows from the lengths before it.
  for (SInt16 item = 1; item <= last && at < size && p[at] != 0; ++item) {
    const size_t length = p[at];
    if (at + 1 + length + kItemTrailer > size) return;
    if (item >= first && item <= CountMItems(menu)) {
      Str255 now;
      GetMenuItemText(menu, item, now);
      if (now[0] != length || std::memcmp(now + 1, p + at + 1, length) != 0) {
        Str255 text;
        text[0] = UInt8(length);
        std::memcpy(text + 1, p + at + 1, length);
        SetMenuItemText(menu, item, text);
      }
    }
    at += 1 + length + kItemTrailer;
  }
}

/* File's Close item names the window it closes; without a name it reads
   as the resource says rather than with an empty name. */
void SetCloseItem(ConstStr255Param title) {
  if (title == nullptr || title[0] == 0) {
    RestoreResourceTexts(kFileMenu, kCloseItem, kCloseItem);
    return;
  }
  SetItemFromList(kFileMenu, kCloseItem, kMenuTexts, kCloseText, title);
}

// The message starts zeroed, so an object that handles it but leaves the answer alone counts as
// no.
bool AnswersYes(ObjectID object, SInt32 code) {
  WinByteMessage m{};
  m.header.target = object;
  m.header.code = code;
  return OMSendMessage(&m.header) == kOMDone && m.answer != 0;
}

}  // namespace
}  // namespace nbshell

using namespace nbshell;

extern "C" {

// Meant to run once: fonts and blank items are appended, so a second run would add them again.
void BuildMenus(void) {
  RegisterArrowMenu();
  RegisterWindowFontMenus();
  for (SInt16 id = 1; id <= kLastMenu; ++id) GetMenu(id);
  if (MenuHandle apple = Menu(kAppleMenu)) AppendResMenu(apple, 'DRVR');
  if (MenuHandle fonts = Menu(kFontMenu)) AppendResMenu(fonts, 'sfnt');
  for (SInt16 id = 1; id <= kLastBarMenu; ++id)
    if (MenuHandle m = Menu(id)) InsertMenu(m, 0);
  // hierMenu puts these in the menu list without a title in the bar, so GetMenuHandle finds them
  // from here on.
  for (SInt16 id = kLastBarMenu + 1; id <= kLastMenu; ++id)
    if (MenuHandle m = Menu(id)) InsertMenu(m, hierMenu);
  for (const Placeholders& p : kPlaceholders)
    if (MenuHandle m = Menu(p.menu)) AppendBlank(m, p.count);
  BuildCurrencyMenu(2);
  if (MenuHandle dates = Menu(kDateMenu)) AppendFlavourNames(dates, kDateType, 0, DateTypeHandler);
  UpdateColorMenu();
  DrawMenuBar();
  MarkFontMenu(LMGetSysFontFam(), 12, 0);
}

// Empties the menu before filling it, so it can be called again for another number of digits.
void BuildCurrencyMenu(SInt16 digits) {
  MenuHandle menu = Menu(kCurrencyMenu);
  if (menu == nullptr) return;
  DeleteMenuItemsAfter(menu, 0);
  AppendFlavourNames(menu, kCurrencyType, digits, CurrencyTypeHandler);
}

// Keeps the first 8 items and rebuilds the rest when the colour count differs from the last one
// seen. With 16 colours 32 blank items follow, 40 in all; with 4 colours just the 8 remain. A
// redraw is counted either way.
void UpdateColorMenu(void) {
  ShellGlobals& g = Globals();
  MenuHandle menu = Menu(kColourMenu);
  const SInt32 count = ScreenColourCount();
  if (menu != nullptr && count != g.colourCount) {
    g.colourCount = count;
    DeleteMenuItemsAfter(menu, kBasicColours);
    if (count >= kManyColours) AppendBlank(menu, kExtraColours);
    CalcMenuSize(menu);
  }
  InvalMenuBar(kFalse);
}

void MarkFontMenu(SInt16 font, SInt16 size, SInt16 style) {
  // Font number 1 stands for the application font, so it is turned into the real family number
  // before menu names are compared with it.
  if (font == 1) font = LMGetApFontID();
  if (MenuHandle fonts = Menu(kFontMenu)) {
    const SInt16 n = CountMItems(fonts);
    SInt16 found = 0;
    for (SInt16 i = 1; i <= n; ++i) {
      CheckItem(fonts, i, kFalse);
      Str255 name;
      GetMenuItemText(fonts, i, name);
      int16_t number = 0;
      GetFNum(name, &number);
      if (found == 0 && number == font) found = i;
    }
    // A font the menu does not list marks item 1.
    if (n > 0) CheckItem(fonts, found == 0 ? 1 : found, kTrue);
  }
  if (MenuHandle sizes = Menu(kSizeMenu)) {
    const SInt16 n = CountMItems(sizes);
    SInt16 found = 0;
    for (SInt16 i = 1; i <= n; ++i) CheckItem(sizes, i, kFalse);
    // The last two items are not read as sizes. The last one takes the mark when no listed size
    // fits: with 9, 10 and 12 in items 1 to 3 of 5, size 11 marks item 5.
    for (SInt16 i = 1; i <= n - 2; ++i) {
      Str255 text;
      GetMenuItemText(sizes, i, text);
      SInt32 value = 0;
      StringToNum(text, &value);
      if (found == 0 && value == size) found = i;
      SetItemStyle(sizes, i, RealFont(font, int16_t(value)) ? kOutlineStyle : 0);
    }
    if (n > 0) CheckItem(sizes, found == 0 ? n : found, kTrue);
  }
  if (MenuHandle styles = Menu(kStyleMenu)) {
    const SInt16 n = CountMItems(styles);
    for (SInt16 i = 1; i <= n; ++i) CheckItem(styles, i, kFalse);
    if (style < kMixedStyle) {
      // Bit n of the style belongs to item n + 2, after the plain style in item 1. Style 3, bold
      // and italic, marks items 2 and 3; bits above the fifth are ignored, so style 32 marks item
      // 1.
      if ((style & 0x1F) == 0) CheckItem(styles, 1, kTrue);
      for (SInt16 bit = 0; bit < 5; ++bit)
        if ((style & (1 << bit)) != 0) CheckItem(styles, SInt16(bit + 2), kTrue);
    }
  }
}

// Stores the font the item names, then settles the size: one the font really has stays, otherwise
// a substitute is found. The marks come last so that they show the final pair, with the style
// taken as plain. A port that is passed stays the current one.
void ChooseFontMenuItem(GrafPtr port, SInt16 item, SInt16* font, SInt16* size) {
  constexpr SInt16 kLargestSearched = 72;
  MenuHandle fonts = Menu(kFontMenu);
  if (port != nullptr) SetPort(port);
  if (fonts == nullptr || font == nullptr || size == nullptr) return;
  Str255 name;
  GetMenuItemText(fonts, item, name);
  int16_t number = 0;
  GetFNum(name, &number);
  *font = number;
  if (!RealFont(number, *size)) {
    /* The nearest size of the size menu the font has, larger first, then
       any size up to 72, then the system's. */
    SInt16 larger = 0, smaller = 0;
    if (MenuHandle sizes = Menu(kSizeMenu)) {
      for (SInt16 i = 1; i <= CountMItems(sizes) - 2; ++i) {
        Str255 text;
        GetMenuItemText(sizes, i, text);
        SInt32 value = 0;
        StringToNum(text, &value);
        // The range test comes before the cast to 16 bits, so a number too large cannot turn into
        // some other size.
        if (value < 1 || value > 32767 || !RealFont(number, int16_t(value))) continue;
        // For 13 in a font with 10, 12, 18 and 24, larger ends as 18 and smaller as 12, and 18 is
        // taken although 12 is closer. For 30 nothing is larger, so 24 is taken.
        if (value >= *size && (larger == 0 || value < larger)) larger = SInt16(value);
        if (value < *size && value > smaller) smaller = SInt16(value);
      }
    }
    SInt16 chosen = larger != 0 ? larger : smaller;
    for (SInt16 s = 1; chosen == 0 && s <= kLargestSearched; ++s)
      if (RealFont(number, s)) chosen = s;
    *size = chosen != 0 ? chosen : GetDefFontSize();
  }
  MarkFontMenu(*font, *size, 0);
}

void ChooseSizeMenuItem(GrafPtr port, SInt16 item, SInt16 font, SInt16* size) {
  MenuHandle sizes = Menu(kSizeMenu);
  if (port != nullptr) SetPort(port);
  if (sizes == nullptr || size == nullptr) return;
  if (item != CountMItems(sizes)) {
    Str255 text;
    GetMenuItemText(sizes, item, text);
    SInt32 value = 0;
    StringToNum(text, &value);
    *size = SInt16(value);
  } else {
    SInt16 asked = *size;
    // The last item asks the user. The answer goes into a copy, and a refusal returns before the
    // size or the marks change.
    if (!ShellAskFontSize(&asked)) return;
    *size = asked;
  }
  MarkFontMenu(font, *size, 0);
}

void AdjustMenus(void) {
  const UInt32 before = GetEnabledMenusMask();
  WindowPtr front = WLFrontNonFloatingWindow();
  const ObjectID object = ObjectOfWindow(front);
  // The texts go back before the window's object is asked, or the names it sets would be wiped
  // again.
  RestoreResourceTexts(kFileMenu, kCloseItem, kCloseItem);
  RestoreResourceTexts(kEditMenu, kFirstWindowEditItem, kLastWindowEditItem);
  if (front != nullptr && object != 0) {
    // An object that does not handle the message gets the same menus as no window at all.
    if (OMSendSimpleMsg(object, kWinAdjustMenus) != kOMDone) ResetMenus();
  } else if (front != nullptr) {
    SetMenusForObjectlessWindow(front);
  } else {
    ResetMenus();
  }
  if (GetEnabledMenusMask() != before) InvalMenuBar(kTrue);
}

// Sets the state for no front window: File, Edit and Data are disabled over a range of items, then
// get back the ones that work without a window.
void ResetMenus(void) {
  static const unsigned char kEmpty[] = {0};
  SetItemEnabled(Menu(kAppleMenu), 0, true);
  MenuHandle file = Menu(kFileMenu);
  SetItemEnabled(file, 0, true);
  DisableItems(file, 1, kQuitItem);
  for (SInt16 item : {SInt16(1), SInt16(2), SInt16(3), kQuitItem}) SetItemEnabled(file, item, true);
  SetCloseItem(kEmpty);
  MenuHandle edit = Menu(kEditMenu);
  SetItemEnabled(edit, 0, true);
  DisableItems(edit, 1, kClipboardItem);
  SetItemEnabled(edit, kClipboardItem, true);
  SetItemFromList(kEditMenu, 1, kEditTexts, kUndoText, kEmpty);
  SetItemEnabled(Menu(5), 0, false);
  EnableWholeMenu(kViewMenu);
  SetItemEnabled(Menu(7), 0, false);
  MenuHandle data = Menu(kDataMenu);
  SetItemEnabled(data, 0, true);
  DisableItems(data, 1, 15);
  SetItemEnabled(data, kPreferencesItem, true);
}

// Adjusts what ResetMenus leaves, so that call has to come first. A window that is not modal gains
// Close with its title; a modal one loses File, View, Data and the Clipboard item. Both get Edit
// items 1 and 3 to 6, while item 2 stays disabled.
void SetMenusForObjectlessWindow(WindowPtr window) {
  ResetMenus();
  MenuHandle file = Menu(kFileMenu);
  MenuHandle edit = Menu(kEditMenu);
  if (!WLWindowIsModal(window)) {
    Str255 title;
    GetWTitle(window, title);
    SetItemEnabled(file, kCloseItem, true);
    SetCloseItem(title);
    for (SInt16 item : {1, 3, 4, 5, 6}) SetItemEnabled(edit, item, true);
  } else {
    SetItemEnabled(file, 0, false);
    for (SInt16 item : {SInt16(1), SInt16(2), SInt16(3), kQuitItem}) SetItemEnabled(file, item, false);
    for (SInt16 item : {1, 3, 4, 5, 6}) SetItemEnabled(edit, item, true);
    SetItemEnabled(edit, kClipboardItem, false);
    MenuHandle view = Menu(kViewMenu);
    SetItemEnabled(view, 0, false);
    if (view != nullptr) DisableItems(view, 1, CountMItems(view));
    SetItemEnabled(Menu(kDataMenu), 0, false);
    SetItemEnabled(Menu(kDataMenu), kPreferencesItem, false);
  }
  InvalMenuBar(kFalse);
}

void EnableWholeMenu(SInt16 menuID) {
  MenuHandle menu = Menu(menuID);
  if (menu == nullptr) return;
  EnableItem(menu, 0);
  const SInt16 n = CountMItems(menu);
  for (SInt16 i = 1; i <= n; ++i) {
    Str255 text;
    GetMenuItemText(menu, i, text);
    // A text that starts with a dash is a divider and stays disabled.
    SetItemEnabled(menu, i, !(text[0] > 0 && text[1] == '-'));
  }
}

// Menu 1 is in bit 0, menu 2 in bit 1 and so on: with menus 1, 2 and 6 enabled the mask is 0x23.
// Bit 0 of enableFlags speaks for the menu as a whole, so changes to single items do not show
// here.
UInt32 GetEnabledMenusMask(void) {
  UInt32 mask = 0;
  for (SInt16 id = 1; id <= kLastBarMenu; ++id) {
    MenuHandle m = Menu(id);
    if (m != nullptr && ((**m).enableFlags & 1) != 0) mask |= UInt32(1) << (id - 1);
  }
  return mask;
}

void InvalMenuBar(Boolean now) {
  ShellGlobals& g = Globals();
  if (now) {
    g.pendingRedraws = 0;
    DrawMenuBar();
  } else {
    ++g.pendingRedraws;
  }
}

// The rebuild comes before the draw, and that one draw also settles the redraws counted so far.
void RefreshMenuBar(void) {
  CheckWindowsMenuItems();
  if (Globals().rebuildWindowsMenu) {
    BuildWindowsMenu();
    InvalMenuBar(kTrue);
  } else if (Globals().pendingRedraws != 0) {
    InvalMenuBar(kTrue);
  }
}

void SetWindowsMenuRebuild(void) { Globals().rebuildWindowsMenu = true; }

void BuildWindowsMenu(void) {
  ShellGlobals& g = Globals();
  if (!g.rebuildWindowsMenu) return;
  MenuHandle menu = Menu(kWindowsMenu);
  if (menu == nullptr) return;
  WindowPtr front = WLFrontNonFloatingWindow();
  const bool modal = front != nullptr && WLWindowIsModal(front);
  DeleteMenuItemsAfter(menu, kWindowsSeparator);
  (**menu).enableFlags = -1;
  // The line above enabled every item, this separator included, so it is switched off again.
  DisableItem(menu, kWindowsSeparator);
  /* Document windows in list order, then the floaters after a separator. */
  std::vector<WindowPtr> documents;
  std::vector<WindowPtr> floaters;
  for (WindowPeek w = LMGetWindowList(); w != nullptr; w = w->nextWindow) {
    WindowPtr window = reinterpret_cast<WindowPtr>(w);
    if (WLWindowIsModal(window)) continue;
    const ObjectID object = ObjectOfWindow(window);
    if (object == 0 || !AnswersYes(object, kWinListedInWindowsMenu)) continue;
    (WLWindowIsAFloater(window) ? floaters : documents).push_back(window);
  }
  static const unsigned char kX[] = {1, 'x'};
  // Unlike the window titles this text is meant to be parsed: ( disables the item and - makes it a
  // line.
  static const unsigned char kSeparator[] = {2, '(', '-'};
  auto add = [&](WindowPtr window) {
    Str255 title;
    GetWTitle(window, title);
    FudgeMenuItem(title);
    AppendMenu(menu, kX);
    const SInt16 item = CountMItems(menu);
    SetMenuItemText(menu, item, title);
    if (window == front) CheckItem(menu, item, kTrue);
    /* Under a modal window only the Hints window can still be brought up. */
    if (modal && ObjectOfWindow(window) != ApplicationHintsObject()) DisableItem(menu, item);
  };
  for (WindowPtr w : documents) add(w);
  if (!floaters.empty()) {
    AppendMenu(menu, kSeparator);
    for (WindowPtr w : floaters) add(w);
  }
  g.rebuildWindowsMenu = false;
}

void CheckWindowsMenuItems(void) {
  MenuHandle tools = Menu(kToolsMenu);
  if (tools == nullptr) return;
  for (SInt16 item = 5; item <= 8; ++item) CheckItem(tools, item, ToolWindowOfItemVisible(item));
}

// Takes off one leading zero byte and leaves other texts alone: length 3 with 0, '-', 'A' becomes
// length 2 with '-', 'A'.
void UnfudgeMenuItem(StringPtr text) {
  if (text == nullptr || text[0] == 0 || text[1] != 0) return;
  std::memmove(text + 1, text + 2, size_t(text[0] - 1));
  --text[0];
}

// The counter is 32 bits wide so that it can pass 32767 and end the loop. A number is taken once
// its menu is inserted, so two calls without an insertion between them answer the same one; 0
// means none is free.
SInt16 FindFreeMenuID(void) {
  for (SInt32 id = kFirstFreeMenuID; id <= 32767; ++id)
    if (GetMenuHandle(SInt16(id)) == nullptr) return SInt16(id);
  return 0;
}

// menuData starts with the title as a Pascal string; title needs room for up to 256 bytes.
void GetMenuTitleText(MenuHandle menu, StringPtr title) {
  title[0] = 0;
  if (menu == nullptr || *menu == nullptr) return;
  std::memcpy(title, (**menu).menuData, size_t((**menu).menuData[0]) + 1);
}

// HandToHand replaces the handle it is given with the copy, so it works on a local one. The caller
// owns the result; null means a null source or a failed copy.
Handle CopyHandle(Handle source) {
  if (source == nullptr || *source == nullptr) return nullptr;
  Handle copy = source;
  return HandToHand(&copy) == noErr ? copy : nullptr;
}
}
