/*
** The browser tile's stored form: its rectangles, buttons, pop-ups and
** their menus written and read back, and the references resolved after a
** read (see browser_tile_parts.h).
*/
#include <algorithm>
#include <cstring>

#include "app_shell.h"
#include "application_object.h"
#include "browsers.h"
#include "draw_helpers.h"
#include "hints.h"
#include "list_control.h"
#include "message_texts.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "pascal_strings.h"
#include "platform/intl/compare.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "platform/system/clock.h"
#include "platform/windows/windows.h"
#include "text_fitting.h"
#include "ui/browser_internal.h"
#include "ui/browser_tile_parts.h"
#include "ui/ui_classes.h"
#include "window_class.h"

namespace nbtile {

using nbbrowse::TileRecord;

/* ---- Stored form ---- */

static void PutRect(UInt8* at, const Rect& r) {
  // Eight bytes in the order top, left, bottom, right. GetRect reads the same order, so the two
  // must change together.
  nble::PutI16(at, r.top);
  nble::PutI16(at + 2, r.left);
  nble::PutI16(at + 4, r.bottom);
  nble::PutI16(at + 6, r.right);
}
static Rect GetRect(const UInt8* at) {
  return Rect{nble::GetI16(at), nble::GetI16(at + 2), nble::GetI16(at + 4), nble::GetI16(at + 6)};
}

/* A menu as a title and its item texts, each length-prefixed after a u16
   item count: the menu record itself holds addresses. */
static std::vector<UInt8> MenuBytes(MenuHandle menu) {
  // A null menu gives no bytes at all, which Write stores as block size 0 and ReadInto takes back
  // as a null menu.
  std::vector<UInt8> out;
  if (menu == nullptr) return out;
  const UInt8* title = (*menu)->menuData;
  // The length byte goes out with the text, hence the + 1. A menu "File" with the items "Open" and
  // "Close" becomes 5 + 2 + 5 + 6 = 18 bytes.
  out.insert(out.end(), title, title + title[0] + 1);
  const SInt16 n = CountMItems(menu);
  nble::AppendU16(&out, UInt16(n));
  for (SInt16 i = 1; i <= n; ++i) {
    Str255 item;
    GetMenuItemText(menu, i, item);
    out.insert(out.end(), item, item + item[0] + 1);
  }
  return out;
}

// The inverse of MenuBytes. Null comes back both for an empty block and for a malformed one, so
// the caller has to look at the block size to tell them apart.
static MenuHandle MenuFromBytes(const std::vector<UInt8>& b) {
  if (b.empty()) return nullptr;
  size_t at = 0;
  auto text = [&](Str255 s) {
    // Both the length byte and the text behind it must lie inside the block: in 8 bytes, a length
    // of 3 at offset 5 would need 9 and is refused.
    if (at >= b.size() || at + 1 + b[at] > b.size()) return false;
    std::memcpy(s, b.data() + at, size_t(b[at]) + 1);
    at += size_t(b[at]) + 1;
    return true;
  };
  Str255 title;
  if (!text(title) || at + 2 > b.size()) return nullptr;
  const UInt16 n = nble::GetU16(b.data() + at);
  at += 2;
  MenuHandle menu = NewMenu(FindFreeMenuID(), title);
  if (menu == nullptr) return nullptr;
  for (UInt16 i = 1; i <= n; ++i) {
    Str255 item;
    if (!text(item)) {
      DisposeMenu(menu);
      return nullptr;
    }
    // AppendMenu reads characters such as "/", "(" and ";" as commands. The item is therefore
    // appended blank and gets its real text through SetMenuItemText, which takes it literally.
    const unsigned char blank[2] = {1, ' '};
    AppendMenu(menu, blank);
    SetMenuItemText(menu, SInt16(i), item);
  }
  // Bytes left over after the last item mean that the count and the block disagree, so the menu is
  // thrown away rather than half believed.
  if (at != b.size()) {
    DisposeMenu(menu);
    return nullptr;
  }
  return menu;
}

// The order in the stream is header, buttons, the pop-ups' current items, the pop-ups' menus, the
// list record if there is one, and the hierarchical list. ReadInto depends on exactly this order.
OMStatus Write(TileRecord* t, FlattenMessage& m) {
  // Cleared first, because bytes 51 and 61 belong to no field and would otherwise carry whatever
  // lay on the stack into the stream.
  UInt8 h[kHeaderSize] = {};
  nble::PutU32(h, kTileVersion);
  UInt32 stored = 0;
  // A missing object is stored as 0 without being flattened, and ReadInto leaves a stored 0 as "no
  // object".
  if (t->controller != 0) FlattenObjectId(m.stream, m.header.target, t->controller, &stored);
  nble::PutU32(h + 4, stored);
  stored = 0;
  if (t->windowObject != 0) FlattenObjectId(m.stream, m.header.target, t->windowObject, &stored);
  nble::PutU32(h + 8, stored);
  PutRect(h + 12, t->rect);
  if (m.fontTable != nullptr) FlattenFont(m.fontTable, t->font);
  nble::PutI16(h + 20, t->font);
  nble::PutI16(h + 22, t->size);
  PutRect(h + 24, t->buttonArea);
  nble::PutI16(h + 32, t->buttonCount);
  nble::PutI16(h + 34, t->buttonRows);
  nble::PutI16(h + 36, t->buttonHeight);
  PutRect(h + 38, t->popUpArea);
  nble::PutU32(h + 46, t->buttonStyle);
  h[50] = t->buttonsHidden;
  nble::PutI16(h + 52, t->popUpCount);
  nble::PutI16(h + 54, t->popUpHeight);
  nble::PutI16(h + 56, t->popUpColumn);
  h[58] = t->hasList;
  h[59] = t->shownPressed;
  h[60] = t->tracking;
  nble::PutI16(h + 62, t->pressedLine);
  nble::PutU32(h + 64, t->controllerData);
  OMStatus s = DataStreamWrite(m.stream, h, kHeaderSize);
  // The button records go out as they lie in memory, so the layout of BrowserTileButton is part of
  // the stored form.
  if (s == kOMDone && t->buttonCount > 0 && t->buttons != nullptr) {
    s = DataStreamWrite(m.stream, *t->buttons, UInt32(t->buttonCount) * sizeof(BrowserTileButton));
  }
  // The current items of the pop-ups come first in one run, and the menus follow in a second loop.
  // Merging the loops would change the format.
  for (SInt16 i = 0; s == kOMDone && i < t->popUpCount; ++i) {
    UInt8 item[2];
    nble::PutU16(item, PopUps(t)[i].current);
    s = DataStreamWrite(m.stream, item, 2);
  }
  for (SInt16 i = 0; s == kOMDone && i < t->popUpCount; ++i) {
    const std::vector<UInt8> bytes = MenuBytes(PopUps(t)[i].menu);
    UInt8 size[4];
    nble::PutU32(size, UInt32(bytes.size()));
    s = DataStreamWrite(m.stream, size, 4);
    if (s == kOMDone && !bytes.empty()) s = DataStreamWrite(m.stream, bytes.data(), UInt32(bytes.size()));
  }
  if (s == kOMDone && t->hasList) s = WriteListRecord(&t->list, m.stream, m.fontTable);
  if (s != kOMDone) return s;
  // ReadInto reads a hierarchical list without asking whether there is one, so a tile that has
  // none writes an empty list made for the moment.
  if (t->hierarchy != nullptr) return WriteHierarchicalList(t->hierarchy, t->controller, m.stream);
  HierarchicalList empty = NewHierarchicalList();
  if (empty == nullptr) return memFullErr;
  s = WriteHierarchicalList(empty, t->controller, m.stream);
  TossHierarchicalList(&empty);
  return s;
}

// Fills the record piece by piece. A count is set only after its handle exists, because Read hands
// a partly filled record to FreeParts when a step fails.
static OMStatus ReadInto(TileRecord* t, UnflattenMessage& m) {
  UInt8 h[kHeaderSize] = {};
  OMStatus s = DataStreamRead(m.stream, h, 4);
  if (s != kOMDone) return s;
  const UInt32 version = nble::GetU32(h);
  if (version != kTileVersion && version != kTileVersionNoStyle) return kTileOtherVersion;
  /* The older block lacks the button style: its later fields sit 4 bytes
     earlier. */
  const bool hasStyle = version == kTileVersion;
  const UInt32 size = hasStyle ? kHeaderSize : kHeaderSize - 4;
  s = DataStreamRead(m.stream, h + 4, size - 4);
  if (s != kOMDone) return s;
  // Moves the older block's fields from byte 46 on to where the current layout has them: the
  // hidden flag goes from 46 to 50, the pop-up count from 48 to 52.
  if (!hasStyle) std::memmove(h + 50, h + 46, kHeaderSize - 50);
  UInt32 stored[2] = {nble::GetU32(h + 4), nble::GetU32(h + 8)};
  t->controller = stored[0] == 0 ? 0 : UnflattenObjectId(m.stream, &stored[0]);
  t->windowObject = stored[1] == 0 ? 0 : UnflattenObjectId(m.stream, &stored[1]);
  t->rect = GetRect(h + 12);
  t->font = m.fontTable != nullptr ? UnflattenFont(m.fontTable, nble::GetI16(h + 20)) : nble::GetI16(h + 20);
  t->size = nble::GetI16(h + 22);
  t->buttonArea = GetRect(h + 24);
  const SInt16 buttons = nble::GetI16(h + 32);
  const SInt16 rows = nble::GetI16(h + 34);
  t->buttonHeight = nble::GetI16(h + 36);
  t->popUpArea = GetRect(h + 38);
  t->buttonStyle = hasStyle ? nble::GetU32(h + 46) : 1;
  t->buttonsHidden = h[50];
  const SInt16 popUps = nble::GetI16(h + 52);
  t->popUpHeight = nble::GetI16(h + 54);
  t->popUpColumn = nble::GetI16(h + 56);
  const UInt8 hasList = h[58];
  // The pressed state belongs to a mouse press in progress, so it starts afresh and the stored
  // values are ignored.
  t->shownPressed = 0;
  t->tracking = h[60];
  t->pressedLine = 0;
  t->controllerData = nble::GetU32(h + 64);
  // The counts are checked before they size an allocation or a read. The row count has to equal
  // the button count.
  if (buttons < 0 || buttons > kMaxButtons || rows != buttons || popUps < 0 || popUps > kMaxPopUps) {
    return kOMNotHandled;
  }
  if (buttons > 0) {
    t->buttons = NewHandle(Size(buttons) * Size(sizeof(BrowserTileButton)));
    if (t->buttons == nullptr) return memFullErr;
    t->buttonCount = buttons;
    t->buttonRows = buttons;
    s = DataStreamRead(m.stream, *t->buttons, UInt32(buttons) * sizeof(BrowserTileButton));
    if (s != kOMDone) return s;
    // The titles come raw from the stream, so a length byte above 31 is cut to 31 before the title
    // is used as a string.
    for (SInt16 i = 0; i < buttons; ++i) Buttons(t)[i].title[0] = std::min<UInt8>(Buttons(t)[i].title[0], 31);
  }
  if (popUps > 0) {
    // Cleared, so that a pop-up whose menu has not been read yet holds a null menu if a later read
    // fails.
    t->popUps = NewHandleClear(Size(popUps) * Size(sizeof(BrowserTilePopUp)));
    if (t->popUps == nullptr) return memFullErr;
    t->popUpCount = popUps;
    for (SInt16 i = 0; i < popUps; ++i) {
      UInt8 item[2];
      s = DataStreamRead(m.stream, item, 2);
      if (s != kOMDone) return s;
      PopUps(t)[i].current = nble::GetU16(item);
    }
    for (SInt16 i = 0; i < popUps; ++i) {
      UInt8 sizeBytes[4];
      s = DataStreamRead(m.stream, sizeBytes, 4);
      if (s != kOMDone) return s;
      const UInt32 blockSize = nble::GetU32(sizeBytes);
      // The size comes from the stream and is limited before memory is taken for it.
      if (blockSize > kMaxMenuBlock) return kOMNotHandled;
      std::vector<UInt8> bytes(blockSize);
      if (blockSize > 0) s = DataStreamRead(m.stream, bytes.data(), blockSize);
      if (s != kOMDone) return s;
      MenuHandle menu = MenuFromBytes(bytes);
      if (blockSize > 0 && menu == nullptr) return kOMNotHandled;
      PopUps(t)[i].menu = menu;
      if (menu == nullptr) continue;
      const UInt16 current = PopUps(t)[i].current;
      // The current item must name an item of the menu just built: item 7 of a menu with 3 items
      // becomes 1.
      if (current < 1 || current > UInt16(CountMItems(menu))) PopUps(t)[i].current = 1;
      SetMenuDefinition(menu, kFloatingMenuDef);
      // With -1 the menu joins the submenus and pop-ups of the menu list and does not appear in
      // the menu bar.
      InsertMenu(menu, -1);
    }
  }
  if (hasList) {
    s = ReadListRecord(m.stream, m.fontTable, &t->list);
    if (s != kOMDone) return s;
    t->hasList = 1;
  }
  HierarchicalList hier = nullptr;
  s = ReadHierarchicalList(m.stream, m.header.target, &hier);
  if (s != kOMDone) return s;
  t->hierarchy = hier;
  nbbrowse::FreshIndex(hier);
  if (t->hasList) {
    // The list shows the visible lines of the hierarchy, so a stored line count that differs from
    // them makes the whole tile unreadable.
    if (t->list.lineCount != (*hier)->lineCountVisible) return kOMNotHandled;
    // The list keeps the record's address. This works because the record is allocated with new and
    // stays put, while the object's data handle holds just a pointer to it.
    t->list.clientRef = reinterpret_cast<uintptr_t>(t);
    t->list.proc = TileListProc;
  }
  return kOMDone;
}

OMStatus Read(UnflattenMessage& m) {
  auto* t = new (std::nothrow) TileRecord;
  if (t == nullptr) return memFullErr;
  t->self = m.header.target;
  OMStatus s = ReadInto(t, m);
  Handle h = nullptr;
  if (s == kOMDone) {
    h = NewHandleClear(sizeof(TileRecord*));
    if (h == nullptr) s = memFullErr;
  }
  // Until m.data is set the record belongs to this function, which frees its parts and then the
  // record itself.
  if (s != kOMDone) {
    FreeParts(t);
    delete t;
    return s;
  }
  *reinterpret_cast<TileRecord**>(*h) = t;
  m.data = h;
  return kOMDone;
}

// Second half of a read: the references left by ReadInto become live object ids here. The window
// pointer, the list's attachment and the layout depend on them and have to wait until now.
OMStatus Resolve(TileRecord* t) {
  t->controller = t->controller != 0 ? SimpleResolution(t->controller) : 0;
  t->windowObject = t->windowObject != 0 ? SimpleResolution(t->windowObject) : 0;
  // A tile without a window is complete as it is, and there is nothing to attach or lay out.
  if (t->windowObject == 0) return kOMDone;
  t->window = GetWindowPtrFromId(t->windowObject);
  if (t->window == nullptr) return nilHandleErr;
  if (t->hasList) {
    AttachListRecord(&t->list, TileListProc, t->window, nullptr, reinterpret_cast<uintptr_t>(t));
  }
  Layout(t);
  return kOMDone;
}

OMStatus Validate(TileRecord* t, OMValidateMessage& m) {
  m.valid = 1;
  // A controller of 0 and a null hierarchy are allowed. Only a reference that is present has to be
  // valid.
  if (t == nullptr || (t->controller != 0 && !OMValidObjectID(t->controller)) ||
      (t->hierarchy != nullptr && !ValidHierarchicalList(t->hierarchy))) {
    m.valid = 0;
    return kOMNotHandled;
  }
  return kOMDone;
}

}  // namespace nbtile
