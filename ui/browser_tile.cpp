/*
** The browser tile (class 53): a pane that shows a hierarchical list under
** a column of buttons and a stack of pop-ups, and reports to its
** controller. The tile draws only the disclosure triangles; the controller
** draws and names every line from its 32-bit reference value.
**
** Invariants: the button count equals the button rows; after every change
** the tile makes, the list's line count is the hierarchy's visible line
** count; the tile owns its button and pop-up tables, the menus, the list's
** handles and the hierarchy, and frees them at dispose.
**
** The record is a C++ object whose address the object's data handle
** holds, so the embedded list never moves under a call that allocates.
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
#include "platform/system/clock.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "platform/windows/windows.h"
#include "text_fitting.h"
#include "ui/browser_internal.h"
#include "ui/ui_classes.h"
#include "window_class.h"
#include "ui/browser_tile_parts.h"

namespace nbtile {

using nbbrowse::TileRecord;

// Pixels of indent for each level of depth: a line at depth 2 starts its text 24 pixels in.
constexpr SInt16 kIndentPerDepth = 12;
// Used in place of the depth indent when the hierarchy has no headings, since no room for a
// triangle is needed then.
constexpr SInt16 kFlatIndent = 4;
constexpr SInt16 kMinLineHeight = 13;
constexpr SInt16 kTriangleIcons = 159;
constexpr SInt16 kTriangleClosed = 1;
constexpr SInt16 kTriangleClosedPressed = 2;
constexpr SInt16 kTriangleOpenPressed = 4;
constexpr SInt16 kTriangleOpen = 5;
constexpr SInt16 kComboHeight = 20;
constexpr SInt16 kPopUpMenuDef = 133;
// A tick is a sixtieth of a second, so a double-click shows its button pressed for about a tenth
// of a second.
constexpr UInt32 kFlashTicks = 6;

// The object's data handle holds only a pointer to the record, hence the two steps. The result is
// null when there is no handle, when the handle is purged or empty, or when Dispose has cleared
// the pointer, and callers have to test for that.
TileRecord* RecordOf(Handle data) {
  if (data == nullptr || *data == nullptr) return nullptr;
  return *reinterpret_cast<TileRecord**>(*data);
}
TileRecord* RecordOf(OMMessage* m) { return RecordOf(m->data); }

// Points straight into a relocatable handle, so the result holds only until a call that may move
// memory. That is why callers fetch it again or copy a title to the stack before drawing.
BrowserTileButton* Buttons(TileRecord* t) {
  return t->buttons == nullptr ? nullptr : reinterpret_cast<BrowserTileButton*>(*t->buttons);
}
BrowserTilePopUp* PopUps(TileRecord* t) {
  return t->popUps == nullptr ? nullptr : reinterpret_cast<BrowserTilePopUp*>(*t->popUps);
}

/* The window's port with the tile's font, restored on leaving. */
struct TilePort {
  explicit TilePort(TileRecord* t) {
    GetPort(&saved);
    // Without a window the constructor only notes the current port, and the destructor then sets
    // that same port again.
    if (t->window != nullptr) {
      SetPort(t->window);
      TextFont(t->font);
      TextSize(t->size);
      TextFace(0);
    }
  }
  ~TilePort() { SetPort(saved); }
  GrafPtr saved = nullptr;
};

/* ---- Layout ---- */

static Rect PopUpRect(const TileRecord* t, SInt16 n) {
  // With a pop-up height of 24 and an area top of 100, pop-up 1 runs from 104 to 130 and pop-up 2
  // from 132 to 158: a step of 28 for each, numbered from 1.
  Rect r;
  r.top = SInt16((t->popUpHeight + 4) * (n - 1) + t->popUpArea.top + 6 - 2);
  r.bottom = SInt16(r.top + t->popUpHeight + 2);
  r.left = t->popUpColumn;
  r.right = SInt16(t->popUpArea.right - 5);
  // A pane too narrow for the title column would turn the box inside out. Moving it far off the
  // pane means that it is neither seen nor hit.
  if (r.left >= r.right || r.top >= r.bottom) r = Rect{-500, -500, -500, -500};
  return r;
}

// Buttons are numbered from 1 and stand 2 pixels apart. With a height of 20, button 3 starts 44
// pixels below the top of the button area.
Rect ButtonRect(const TileRecord* t, SInt16 n) {
  Rect r = t->buttonArea;
  r.top = SInt16(r.top + (t->buttonHeight + 2) * (n - 1));
  r.bottom = SInt16(r.top + t->buttonHeight);
  return r;
}

UInt32 TileListProc(ListProcParams* p);

// Cuts the tile's rectangle from the top down: buttons, then pop-ups, and what is left goes to the
// list. It has to run after a change to the rectangle, font, button count or height, pop-ups or
// button visibility, because drawing and hit testing use the areas stored here. It neither
// invalidates nor updates the line count; callers do that.
void Layout(TileRecord* t) {
  if (t->window == nullptr) return;
  // StringWidth and GetFontInfo below measure in the current port, so the tile's font must be set
  // before them.
  TilePort port(t);
  Rect work = t->rect;
  InsetRect(&work, 2, 2);
  if (t->buttonCount > 0 && !t->buttonsHidden) {
    t->buttonArea = Rect{SInt16(work.top + 1), work.left, 0, work.right};
    t->buttonArea.bottom =
        SInt16(t->buttonArea.top + (t->buttonHeight - 1) * t->buttonCount + (t->buttonCount - 1) * 3);
    work.top = SInt16(t->buttonArea.bottom + 2);
  } else {
    // An empty area makes later PtInRect tests against it fail, so hidden buttons take no clicks
    // or help.
    t->buttonArea = Rect{0, 0, 0, 0};
  }
  if (t->popUpCount > 0) {
    t->popUpArea = Rect{work.top, work.left, 0, work.right};
    // Two pop-ups of height 24 need 28 * 2 + 6 = 62 pixels.
    t->popUpArea.bottom = SInt16((t->popUpHeight + 4) * t->popUpCount + t->popUpArea.top + 6);
    work.top = SInt16(t->popUpArea.bottom + 3);
    SInt16 widest = 0;
    for (SInt16 i = 0; i < t->popUpCount; ++i) {
      MenuHandle menu = PopUps(t)[i].menu;
      // A menu's data begins with its title as a Pascal string, so this measures the title that
      // Draw puts to the left of the box.
      if (menu != nullptr) widest = std::max<SInt16>(widest, StringWidth((*menu)->menuData));
    }
    // Draw ends each title 6 pixels left of this column, so the widest one starts 5 pixels inside
    // the area. All the boxes share the column and line up.
    t->popUpColumn = SInt16(t->popUpArea.left + 11 + widest);
  } else {
    t->popUpArea = Rect{0, 0, 0, 0};
  }
  // When buttons and pop-ups use up the pane, the list gets a height of zero instead of a negative
  // one.
  if (work.bottom < work.top) work.bottom = work.top;
  // The list can be made only once a window is known, so the first layout with a window creates
  // it. Later layouts only resize it, and hasList guards every use elsewhere.
  if (!t->hasList) {
    InitList(&t->list, t->window, &work, 0, TileListProc);
    ListSetFont(&t->list, t->font, t->size);
    t->hasList = 1;
  }
  // TileListProc gets back to the record through this reference. It can hold a plain address
  // because the record is a C++ object that does not move.
  t->list.clientRef = reinterpret_cast<uintptr_t>(t);
  FontInfo info;
  GetFontInfo(&info);
  // A font with ascent 9, descent 2 and leading 1 gives 12, which is raised to 13; one with 12, 3
  // and 1 keeps its 16.
  const SInt16 height = std::max<SInt16>(kMinLineHeight, SInt16(info.ascent + info.descent + info.leading));
  MuckWithListSizes(&t->list, &work, height, true);
}

// InvalRect works on the current port, so the tile's window is made current first. Without a
// window there is nothing to redraw and the call does nothing.
static void InvalTile(TileRecord* t, const Rect* r) {
  if (t->window == nullptr) return;
  TilePort port(t);
  InvalRect(r);
}

// Brings the list's line count in step with the hierarchy. The index has to be fresh before
// lineCountVisible is read, since opening or closing a heading only marks it stale. No hierarchy
// means zero lines.
static void SyncLineCount(TileRecord* t) {
  if (!t->hasList) return;
  SInt16 visible = 0;
  if (t->hierarchy != nullptr) {
    nbbrowse::FreshIndex(t->hierarchy);
    visible = (*t->hierarchy)->lineCountVisible;
  }
  t->list.lineCount = visible;
  ChangedListNameCount(&t->list);
}

/* ---- Lines ---- */

static SInt16 LineIndent(TileRecord* t, SInt16 line) {
  if (t->hierarchy == nullptr || ValidHeadingCount(t->hierarchy) == 0) return kFlatIndent;
  HierarchicalEntry e{};
  GetHierarchicalEntrysInfo(t->hierarchy, line, &e);
  return SInt16(kIndentPerDepth * std::max<SInt16>(e.depth, 1));
}

// With a hierarchy present, e is filled in even when the answer is false; DrawLine relies on this
// to read the reference value of lines without children.
static bool LineHasChildren(TileRecord* t, SInt16 line, HierarchicalEntry* e) {
  if (t->hierarchy == nullptr) return false;
  GetHierarchicalEntrysInfo(t->hierarchy, line, e);
  return e->childCount > 0 && EntryIsAHeading(t->hierarchy, line);
}

// Gives a 16 by 16 square centred on the line and ending 2 pixels past the indent. A line from 20
// to 36 at left 0 with indent 24 gives top 21, left 10, bottom 37, right 26.
static Rect TriangleRect(const Rect& line, SInt16 indent) {
  const SInt16 middle = SInt16((line.top + line.bottom) / 2);
  return Rect{SInt16(middle - 7), SInt16(line.left + indent - 14), SInt16(middle + 9), SInt16(line.left + indent + 2)};
}

static void DrawTriangle(const Rect& square, bool open, bool pressed) {
  const SInt16 icon = open ? (pressed ? kTriangleOpenPressed : kTriangleOpen)
                           : (pressed ? kTriangleClosedPressed : kTriangleClosed);
  const SInt16 clearWith = open ? kTriangleOpenPressed : kTriangleClosedPressed;
  // The old picture is cleared through the pressed icon's shape before the new one is drawn over
  // it. OR drawing only adds black, so without this step a change from pressed to unpressed would
  // leave marks.
  PlotNSICN(kTriangleIcons, clearWith, &square, false, srcBic);
  PlotNSICN(kTriangleIcons, icon, &square, false, srcOr);
}

static UInt32 LineReference(TileRecord* t, SInt16 line) {
  if (t->hierarchy == nullptr) return 0;
  HierarchicalEntry e{};
  GetHierarchicalEntrysInfo(t->hierarchy, line, &e);
  return e.refcon;
}

// Draws the triangle itself and hands the rest of the line to the controller, with the rectangle's
// left edge moved past the indent. A tile without a controller shows triangles only.
static void DrawLine(TileRecord* t, ListProcParams* p) {
  HierarchicalEntry e{};
  const SInt16 indent = LineIndent(t, p->line);
  if (LineHasChildren(t, p->line, &e)) {
    DrawTriangle(TriangleRect(p->lineRect, indent), e.open != 0, false);
  }
  TileDrawLineNotice n{};
  n.header.target = t->controller;
  n.header.code = kTileDrawLineNotice;
  n.data = t->controllerData;
  n.tile = t->self;
  // The entry read by LineHasChildren usually supplies the reference already; a zero is looked up
  // once more, and the answer is 0 when there is no hierarchy.
  n.reference = e.refcon != 0 ? e.refcon : LineReference(t, p->line);
  n.rect = p->lineRect;
  n.rect.left = SInt16(n.rect.left + indent);
  if (t->controller != 0) OMSendMessage(&n.header);
}

static bool OverTriangle(TileRecord* t, SInt16 line, SInt16 h) {
  HierarchicalEntry e{};
  if (!LineHasChildren(t, line, &e)) return false;
  const SInt16 indent = LineIndent(t, line);
  // With indent 24 this accepts h from 10 through 25, the same 16 columns that TriangleRect
  // covers.
  return h >= indent - 14 && h < indent + 2;
}

// Starts a press in the list. On a triangle it remembers the line for TrackLine and ReleaseLine
// and answers 0. Elsewhere it answers 1, unless tracking is on and the controller handles the
// notice, in which case the controller's answer is passed on.
static UInt32 PressLine(TileRecord* t, ListProcParams* p) {
  // Lines count from 1, so 0 means that no triangle is being pressed. Clearing it here keeps an
  // earlier press from reaching the track and release steps of this one.
  t->pressedLine = 0;
  t->shownPressed = 0;
  if (OverTriangle(t, p->line, p->where.h)) {
    HierarchicalEntry e{};
    GetHierarchicalEntrysInfo(t->hierarchy, p->line, &e);
    ListDeselect(&t->list);
    DrawTriangle(TriangleRect(p->lineRect, LineIndent(t, p->line)), e.open != 0, true);
    t->pressedLine = p->line;
    t->shownPressed = 1;
    return 0;
  }
  if (!t->tracking) return 1;
  TileLinePressNotice n{};
  n.header.target = t->controller;
  n.header.code = t->list.rangeRemoves ? kTileLineRangePressNotice : kTileLinePressNotice;
  n.data = t->controllerData;
  n.tile = t->self;
  n.line = p->line;
  n.lineRect = p->lineRect;
  n.offset = p->where;
  // Preset so that a controller which handles the notice but leaves the answer alone gets the
  // ordinary result of 1.
  n.answer = 1;
  if (t->controller == 0 || OMSendMessage(&n.header) != kOMDone) return 1;
  // When the controller answers 0, the pressed line is still recorded as the list's anchor.
  if (n.answer == 0) t->list.anchorLine = p->line;
  return n.answer;
}

// Follows the mouse after a press on a triangle and answers 0 for as long as that press lasts. The
// triangle is redrawn only when the mouse crosses its edge, with shownPressed recording which
// state is on screen.
static UInt32 TrackLine(TileRecord* t, ListProcParams* p) {
  if (t->pressedLine == 0) return 1;
  Rect line;
  GetListRect(&t->list, t->pressedLine, &line);
  // The line has to match too: the same columns on a neighbouring line do not count as being over
  // the pressed triangle.
  const bool over = p->line == t->pressedLine && OverTriangle(t, t->pressedLine, p->where.h);
  if (over != (t->shownPressed != 0)) {
    HierarchicalEntry e{};
    GetHierarchicalEntrysInfo(t->hierarchy, t->pressedLine, &e);
    DrawTriangle(TriangleRect(line, LineIndent(t, t->pressedLine)), e.open != 0, over);
    t->shownPressed = over ? 1 : 0;
  }
  return 0;
}

/* Whether the Command key is down now, as the keyboard map reports it. */
static bool CommandKeyDown() {
  KeyMap keys;
  GetKeys(keys);
  // The key map is a bit array: the code divided by 8 picks the byte and the remainder picks the
  // bit. Key code 55, for example, is bit 7 of byte 6.
  const UInt8* bytes = reinterpret_cast<const UInt8*>(keys);
  return (bytes[kKeyCodeCommand >> 3] >> (kKeyCodeCommand & 7)) & 1;
}

// Ends a triangle press. If the mouse was still over the triangle, the heading is toggled, the
// line index rebuilt and the list told its new count, in that order, because the count comes from
// the index. With the Command key down, all headings follow the state of the clicked one: an open
// one closes them all, a closed one opens them all.
static UInt32 ReleaseLine(TileRecord* t) {
  if (t->pressedLine == 0) return 1;
  const SInt16 line = t->pressedLine;
  const bool toggle = t->shownPressed != 0;
  // The press is cleared before the early returns, so a release away from the triangle ends it as
  // well.
  t->pressedLine = 0;
  t->shownPressed = 0;
  if (!toggle || t->hierarchy == nullptr) return 1;
  // A visible line number is not an entry number once some heading is closed, so the line is
  // mapped to its entry first. Entries count from 1, hence the - 1 below.
  const SInt16 entry = GetLinesElement(t->hierarchy, line);
  if (entry < 1) return 1;
  auto* entries = reinterpret_cast<HierarchicalEntry*>(*(*t->hierarchy)->entries);
  const bool wasOpen = entries[entry - 1].open != 0;
  const bool all = CommandKeyDown();
  if (all) {
    wasOpen ? CloseAllHeadings(t->hierarchy) : OpenAllHeadings(t->hierarchy);
  } else {
    entries[entry - 1].open = wasOpen ? 0 : 1;
    (*t->hierarchy)->indexStale = 1;
  }
  BuildHierarchicalLineIndex(t->hierarchy);
  t->list.lineCount = (*t->hierarchy)->lineCountVisible;
  ChangedListNameCount(&t->list);
  // If the list scrolled or every heading changed, all lines may have moved. Otherwise the lines
  // above the toggled one stay where they are, and redrawing from it down to the list's bottom is
  // enough.
  if (ListScrollToTopIfFits(&t->list) || all) {
    InvalRect(&t->list.listRect);
  } else {
    Rect below;
    GetListRect(&t->list, line, &below);
    below.bottom = t->list.listRect.bottom;
    InvalRect(&below);
  }
  t->list.clickTicks = 0;
  return 1;
}

static void LineText(TileRecord* t, ListProcParams* p) {
  // The text starts out empty, so the list gets an empty string when there is no controller or it
  // leaves the buffer alone.
  p->text[0] = 0;
  if (t->controller == 0) return;
  TileLineTextNotice n{};
  n.header.target = t->controller;
  n.header.code = kTileLineTextNotice;
  n.data = t->controllerData;
  n.tile = t->self;
  n.reference = LineReference(t, p->line);
  n.text = p->text;
  OMSendMessage(&n.header);
}

// The list's one callback. It finds the record through the client reference that Layout stored and
// passes each message on; a missing record or a message not listed answers 1.
UInt32 TileListProc(ListProcParams* p) {
  auto* t = reinterpret_cast<TileRecord*>(ListGetClientRef(p->list));
  if (t == nullptr) return 1;
  switch (p->message) {
    case kListMouseDown: return PressLine(t, p);
    case kListMouseTrack: return TrackLine(t, p);
    case kListMouseUp: return ReleaseLine(t);
    case kListDrawLine: DrawLine(t, p); return 1;
    case kListLineText: LineText(t, p); return 1;
    default: return 1;
  }
}

/* ---- Buttons and pop-ups ---- */

static UInt8 ModifierCode(const EventContext* c) {
  UInt8 code = 0;
  if (c->option) code |= kTileOptionCode;
  if (c->control) code |= kTileControlCode;
  if (c->command) code |= kTileCommandCode;
  if (c->shift) code |= kTileShiftCode;
  return code;
}

// Reports a button to the controller, both for a click on the button and for a double-click in the
// list. Buttons act on the selected lines, so with nothing selected the user gets a hint and no
// notice is sent.
static void PressButton(TileRecord* t, SInt16 index, UInt8 modifiers) {
  if (!t->hasList || GetListSelectCount(&t->list) == 0) {
    Str255 text;
    GetIndString(text, nbbrowse::kTileHintStrings, 1);
    DisplayAlertHint(text[0], text + 1);
    return;
  }
  TileButtonNotice n{};
  n.header.target = t->controller;
  n.header.code = kTileButtonNotice;
  n.data = t->controllerData;
  n.tile = t->self;
  n.index = index;
  // A double-click in a tile without buttons still arrives here as index 1; the command is then 0.
  n.command = (Buttons(t) != nullptr && index >= 1 && index <= t->buttonCount) ? Buttons(t)[index - 1].command : 0;
  n.modifiers = modifiers;
  if (t->controller != 0) OMSendMessage(&n.header);
}

static bool SameButtons(TileRecord* t, SInt16 count, Handle table) {
  if (count != t->buttonCount) return false;
  if (count == 0) return true;
  if (table == nullptr || t->buttons == nullptr) return table == t->buttons;
  const auto* a = reinterpret_cast<const BrowserTileButton*>(*table);
  const BrowserTileButton* b = Buttons(t);
  for (SInt16 i = 0; i < count; ++i) {
    // The compare covers the length byte and the characters. Bytes after the title's end are
    // ignored, and titles of different length already differ in the first byte.
    if (a[i].command != b[i].command || std::memcmp(a[i].title, b[i].title, size_t(a[i].title[0]) + 1) != 0) {
      return false;
    }
  }
  return true;
}

// Replaces the button table. With adopt set the tile takes over the given handle, otherwise it
// works on a copy. Sizes are checked and the copy is made before the old table is freed, so an
// error leaves the tile as it was.
OMStatus SetButtons(TileRecord* t, TileButtonsMessage& m) {
  if (m.count < 0 || (m.count > 0 && m.table != nullptr &&
                      GetHandleSize(m.table) < Size(m.count) * Size(sizeof(BrowserTileButton)))) {
    return paramErr;
  }
  if (SameButtons(t, m.count, m.table)) {
    // The existing table stays, so an adopted duplicate has to be freed here; the test against
    // t->buttons avoids freeing the tile's own table when it is handed back.
    if (m.adopt && m.table != nullptr && m.table != t->buttons) DisposeHandle(m.table);
    return kOMDone;
  }
  Handle table = m.table;
  if (table != nullptr && !m.adopt) {
    table = m.table;
    // HandToHand replaces the handle in the local variable with a copy, so the caller's handle is
    // untouched.
    if (HandToHand(&table) != noErr) return memFullErr;
  }
  const bool sameShape = m.count == t->buttonCount;
  if (t->buttons != nullptr) DisposeHandle(t->buttons);
  t->buttons = table;
  t->buttonCount = m.count;
  t->buttonRows = m.count;
  SInt16 height = m.height;
  if (height == 0) {
    TilePort port(t);
    FontInfo info;
    GetFontInfo(&info);
    // A height of 0 asks for one derived from the tile's font: ascent 9, descent 2 and leading 1
    // give 9 + 2 + 2 + 3 = 16.
    height = SInt16(info.ascent + info.descent + 2 * info.leading + 3);
  }
  const bool sameHeight = height == t->buttonHeight;
  t->buttonHeight = height;
  t->buttonStyle = m.style;
  // With the same count and height nothing below the buttons moves, so redrawing their area is
  // enough. Otherwise the pop-ups and the list shift and the whole tile is laid out again.
  if (sameShape && sameHeight) {
    InvalTile(t, &t->buttonArea);
  } else {
    Layout(t);
    InvalTile(t, &t->rect);
  }
  return kOMDone;
}

static void DisposePopUps(TileRecord* t) {
  BrowserTilePopUp* p = PopUps(t);
  for (SInt16 i = 0; p != nullptr && i < t->popUpCount; ++i) {
    if (p[i].control != nullptr) DisposeControl(p[i].control);
    if (p[i].menu != nullptr) {
      // The menu is taken out of the menu list before it is disposed, since its ID is read from
      // the menu itself and the menu list must not keep a freed handle.
      DeleteMenu((*p[i].menu)->menuID);
      DisposeMenu(p[i].menu);
    }
  }
  if (t->popUps != nullptr) DisposeHandle(t->popUps);
  t->popUps = nullptr;
  t->popUpCount = 0;
}

// Asks the controller whether it is floating. No controller, or one that does not handle the
// question, counts as not floating.
static bool ControllerFloats(TileRecord* t) {
  if (t->controller == 0) return false;
  GrazerFlagMessage q{};
  q.header.target = t->controller;
  q.header.code = kGrazerIsFloating;
  return OMSendMessage(&q.header) == kOMDone && q.flag != 0;
}

// Takes ownership of the table and its menus, unlike SetButtons, which copies unless told to
// adopt. The old pop-ups go first. A count of zero or less removes them and succeeds, while a
// missing or too small table leaves none and answers paramErr.
static OMStatus SetPopUps(TileRecord* t, TilePopUpsMessage& m) {
  // Has to be read before DisposePopUps, which sets the count to 0.
  const bool sameCount = m.count == t->popUpCount;
  DisposePopUps(t);
  if (m.count <= 0 || m.table == nullptr ||
      GetHandleSize(m.table) < Size(m.count) * Size(sizeof(BrowserTilePopUp))) {
    if (m.table != nullptr) DisposeHandle(m.table);
    Layout(t);
    InvalTile(t, &t->rect);
    return m.count <= 0 ? OMStatus(kOMDone) : OMStatus(paramErr);
  }
  t->popUps = m.table;
  t->popUpCount = m.count;
  const SInt16 definition = ControllerFloats(t) ? kFloatingMenuDef : kPopUpMenuDef;
  BrowserTilePopUp* p = PopUps(t);
  for (SInt16 i = 0; i < m.count; ++i) {
    p[i].control = nullptr;
    if (p[i].menu == nullptr) continue;
    // Inserting with -1 puts the menu in the part of the menu list kept for pop-up menus, outside
    // the menu bar, as PopUpMenuSelect needs.
    InsertMenu(p[i].menu, -1);
    SetMenuDefinition(p[i].menu, definition);
    // Menu items count from 1, so an unset choice becomes the first item.
    if (p[i].current < 1) p[i].current = 1;
  }
  Layout(t);
  // With an unchanged number of pop-ups the list keeps its place and only their area needs
  // redrawing.
  InvalTile(t, sameCount ? &t->popUpArea : &t->rect);
  return kOMDone;
}

/* ---- Messages ---- */

OMStatus Create(OMMessage* m) {
  auto* t = new (std::nothrow) TileRecord;
  if (t == nullptr) return memFullErr;
  Handle h = NewHandleClear(sizeof(TileRecord*));
  if (h == nullptr) {
    delete t;
    return memFullErr;
  }
  t->self = m->target;
  GetAppFontAndSize(&t->font, &t->size);
  t->popUpHeight = kComboHeight + 2 + 2;
  *reinterpret_cast<TileRecord**>(*h) = t;
  OMArgs<OMCreateMessage>(m).data = h;
  return kOMDone;
}

// Frees what the tile owns but not the record itself. Pointers and hasList are reset as it goes,
// so a second call finds nothing left to free.
void FreeParts(TileRecord* t) {
  if (t->buttons != nullptr) DisposeHandle(t->buttons);
  t->buttons = nullptr;
  DisposePopUps(t);
  if (t->hierarchy != nullptr) TossHierarchicalList(&t->hierarchy);
  if (t->hasList) CleanUpList(&t->list);
  t->hasList = 0;
}

OMStatus Dispose(OMMessage* m) {
  TileRecord* t = RecordOf(m);
  if (t != nullptr) {
    // The parts go before the record, because the record holds the only pointers to them.
    FreeParts(t);
    delete t;
    *reinterpret_cast<TileRecord**>(*m->data) = nullptr;
  }
  if (m->data != nullptr) DisposeHandle(m->data);
  // Detaches the disposed handle, so a later look at the object's data finds null and not freed
  // memory.
  OMSetObjectData(m->target, nullptr);
  return kOMDone;
}

// Giving the tile a window is what first creates its list, through Layout. A hierarchy set earlier
// is picked up by SyncLineCount right after.
static OMStatus SetWindow(TileRecord* t, WindowPtr window) {
  t->window = window;
  t->windowObject = GetWindowObjectID(window);
  if (window != nullptr) {
    Layout(t);
    SyncLineCount(t);
  }
  return kOMDone;
}

// Both fields are stored before the notice goes out, so a controller that sends messages back to
// the tile from its handler already finds itself assigned. Controller 0 detaches without a notice.
static OMStatus SetController(TileRecord* t, const TileControllerMessage& m) {
  t->controller = m.controller;
  t->controllerData = m.data;
  if (t->controller == 0) return kOMDone;
  TileSimpleNotice n{};
  n.header.target = t->controller;
  n.header.code = kTileAssignedNotice;
  n.data = t->controllerData;
  n.tile = t->self;
  OMSendMessage(&n.header);
  return kOMDone;
}

static OMStatus ConfigureList(TileRecord* t, const TileListOptionsMessage& m) {
  // Makes sure the list exists before its options are set; without a window there is still none,
  // and the call ends quietly.
  Layout(t);
  if (!t->hasList) return kOMDone;
  SetListGrowBoxState(&t->list, m.growBox != 0);
  SyncLineCount(t);
  ListDeselect(&t->list);
  SetListControls(&t->list, 1);
  SetListsSelectionMethod(&t->list, m.multiple == 0, m.extend != 0);
  InvalTile(t, &t->list.listRect);
  return kOMDone;
}

// The controller is told first, so it can still change the tile before anything is drawn; the
// tile's counts and tables are read only after that notice. Buttons, pop-ups and list follow, all
// clipped to 2 pixels inside the tile.
OMStatus Draw(TileRecord* t) {
  if (t->state == kTileHidden || t->window == nullptr) return kOMDone;
  if (t->controller != 0) {
    TileSimpleNotice n{};
    n.header.target = t->controller;
    n.header.code = kTileWillDrawNotice;
    n.data = t->controllerData;
    n.tile = t->self;
    OMSendMessage(&n.header);
  }
  TilePort port(t);
  PortState saved;
  SavePortState(&saved);
  RGBBackColor(&sysFaceRGB);
  EraseRect(&t->rect);
  Rect clip = t->rect;
  InsetRect(&clip, 2, 2);
  ClipRect(&clip);
  if (!t->buttonsHidden) {
    for (SInt16 i = 1; i <= t->buttonCount && Buttons(t) != nullptr; ++i) {
      const Rect r = ButtonRect(t, i);
      unsigned char title[32];
      // Drawing may move memory, so the title is copied out of the handle to the stack. The next
      // line limits the length byte to the 31 characters that the 32-byte copy can hold.
      std::memcpy(title, Buttons(t)[i - 1].title, sizeof title);
      title[0] = std::min<UInt8>(title[0], 31);
      DrawCustomButtonFrame(title, &r, SInt32(t->buttonStyle));
    }
  }
  for (SInt16 i = 1; i <= t->popUpCount && PopUps(t) != nullptr; ++i) {
    const BrowserTilePopUp p = PopUps(t)[i - 1];
    if (p.menu == nullptr) continue;
    const Rect r = PopUpRect(t, i);
    Str255 title;
    std::memcpy(title, (*p.menu)->menuData, size_t((*p.menu)->menuData[0]) + 1);
    RGBForeColor(&sysButtonTextRGB);
    // Right-aligns the title: its end lands 6 pixels left of the column where the boxes start.
    MoveTo(SInt16(t->popUpColumn - 6 - StringWidth(title)), SInt16((r.top + r.bottom) / 2 + 4));
    DrawString(title);
    Str255 item;
    GetMenuItemText(p.menu, SInt16(p.current), item);
    Rect box = r;
    FrameRect(&box);
    InsetRect(&box, 2, 1);
    DrawFittedText(item, &box, 0);
  }
  if (t->popUpCount > 0) DrawEtchedFrame(&t->popUpArea);
  if (t->hasList) DrawList(&t->list);
  RestorePortState(&saved);
  return kOMDone;
}

// Tries the button area, then the pop-up area, then the list. A click inside one of the first two
// areas ends there even when it falls between two items. Only a double-click in the list goes on
// to press a button.
OMStatus MouseDown(TileRecord* t, EventContext* c) {
  if (t->state != kTileActive || c == nullptr || t->window == nullptr) return kOMDone;
  TilePort port(t);
  const Point pt = c->local;
  if (!t->buttonsHidden && t->buttonCount > 0 && PtInRect(pt, &t->buttonArea)) {
    for (SInt16 i = 1; i <= t->buttonCount; ++i) {
      const Rect r = ButtonRect(t, i);
      if (!PtInRect(pt, &r)) continue;
      unsigned char title[32];
      std::memcpy(title, Buttons(t)[i - 1].title, sizeof title);
      // The button acts only if tracking reports that the mouse was released on it.
      if (TrackCustomButtonStyled(title, &r, SInt32(t->buttonStyle), pt)) PressButton(t, i, ModifierCode(c));
      break;
    }
    return kOMDone;
  }
  if (t->popUpCount > 0 && PtInRect(pt, &t->popUpArea)) {
    for (SInt16 i = 1; i <= t->popUpCount; ++i) {
      Rect r = PopUpRect(t, i);
      BrowserTilePopUp& p = PopUps(t)[i - 1];
      if (!PtInRect(pt, &r) || p.menu == nullptr) continue;
      Point corner = {r.top, r.left};
      LocalToGlobal(&corner);
      const SInt32 chosen = PopUpMenuSelect(p.menu, corner.v, corner.h, SInt16(p.current));
      // PopUpMenuSelect returns the menu ID in the high word and the item in the low word:
      // 0x00800003 means item 3. An item of 0 means that nothing was chosen, so neither the state
      // nor the controller hears of it.
      const SInt16 item = SInt16(chosen & 0xFFFF);
      if (item >= 1) {
        InvalRect(&r);
        // The table is looked up again because it may have moved while the menu was open, which
        // would leave the reference p pointing at the old place.
        PopUps(t)[i - 1].current = UInt16(item);
        TilePopUpNotice n{};
        n.header.target = t->controller;
        n.header.code = kTilePopUpNotice;
        n.data = t->controllerData;
        n.tile = t->self;
        n.index = i;
        n.item = item;
        if (t->controller != 0) OMSendMessage(&n.header);
      }
      break;
    }
    return kOMDone;
  }
  if (!t->hasList) return kOMDone;
  Boolean inList = false, twice = false;
  if (!HitScrollList(&t->list, pt, t->window, &c->event, &inList, &twice)) return kOMDone;
  c->doubleClick = twice ? 1 : 0;
  if (!twice) return kOMDone;
  // Command and Shift are dropped from the code, so only Option and Control choose between buttons
  // on a double-click.
  const UInt8 code = UInt8(ModifierCode(c) & ~(kTileCommandCode | kTileShiftCode));
  // When no button has a matching doubleClickCode the first one is used.
  SInt16 button = 1;
  for (SInt16 i = 1; i <= t->buttonCount && Buttons(t) != nullptr; ++i) {
    if (Buttons(t)[i - 1].doubleClickCode == code) {
      button = i;
      break;
    }
  }
  // Hidden buttons cannot flash, but the press below still goes to the controller.
  if (t->buttonCount > 0 && !t->buttonsHidden && Buttons(t) != nullptr) {
    const Rect r = ButtonRect(t, button);
    unsigned char title[32];
    std::memcpy(title, Buttons(t)[button - 1].title, sizeof title);
    DrawCustomButtonPressed(title, &r, SInt32(t->buttonStyle));
    UInt32 until = 0;
    Delay(SInt32(kFlashTicks), &until);
    DrawCustomButtonFrame(title, &r, SInt32(t->buttonStyle));
  }
  PressButton(t, button, code);
  return kOMDone;
}

static OMStatus SetActivation(TileRecord* t, UInt32 state) {
  if (t->hasList) SetListState(&t->list, state);
  if (state == t->state) return kOMDone;
  t->state = state;
  return kOMDone;
}

// Hands the caller two new handles: the current item of each pop-up and the numbers of the
// selected lines. The outputs are cleared first and filled in only when both allocations have
// succeeded, with made set last, so on failure the caller has nothing to free.
static OMStatus CurrentChoices(TileRecord* t, TileChoicesMessage& m) {
  m.popUpCount = t->popUpCount;
  m.items = nullptr;
  m.lines = nullptr;
  m.lineCount = 0;
  m.made = 0;
  Handle items = NewHandle(Size(std::max<SInt16>(t->popUpCount, 0)) * Size(sizeof(UInt16)));
  if (items == nullptr) return memFullErr;
  for (SInt16 i = 0; i < t->popUpCount; ++i) reinterpret_cast<UInt16*>(*items)[i] = PopUps(t)[i].current;
  const SInt16 n = t->hasList ? GetListSelectCount(&t->list) : 0;
  Handle lines = NewHandle(Size(n) * Size(sizeof(UInt32)));
  if (lines == nullptr) {
    DisposeHandle(items);
    return memFullErr;
  }
  for (SInt16 i = 0; i < n; ++i) {
    reinterpret_cast<UInt32*>(*lines)[i] = UInt32(reinterpret_cast<SInt32*>(*t->list.selLines)[i]);
  }
  m.items = items;
  m.lines = lines;
  m.lineCount = UInt16(n);
  m.made = 1;
  return kOMDone;
}

static OMStatus Invalidate(TileRecord* t, const TileInvalidateMessage& m) {
  if (m.buttons) InvalTile(t, &t->buttonArea);
  if (m.popUps) InvalTile(t, &t->popUpArea);
  if (m.list && t->hasList) {
    Rect r = t->list.listRect;
    // Grown by one pixel on each side, so the line just around the list is redrawn too.
    InsetRect(&r, -1, -1);
    InvalTile(t, &r);
  }
  return kOMDone;
}

static OMStatus SelectLine(TileRecord* t, UInt16 line, bool add) {
  // Lines count from 1; 0 or a number past the last line is refused before the list sees it.
  if (!t->hasList || line < 1 || line > UInt16(t->list.lineCount)) return paramErr;
  TilePort port(t);
  add ? AddToListSelection(&t->list, SInt16(line)) : RemoveFromListSelection(&t->list, SInt16(line));
  return kOMDone;
}

// Selection belongs to line numbers in the list, which change meaning when entries move. It is
// therefore copied into the hierarchy before sorting and read back from it afterwards, once the
// index is fresh.
static OMStatus Sort(TileRecord* t, const TileSortMessage& m) {
  if (t->hierarchy == nullptr) return kOMDone;
  if (t->hasList) SyncHierarchySelectionWithList(&t->list, t->hierarchy);
  SortHierarchicalList(t->hierarchy, m.less, m.data);
  nbbrowse::FreshIndex(t->hierarchy);
  if (t->hasList) {
    TilePort port(t);
    // With the pen hidden, restoring the selection draws nothing on lines that are still shown in
    // the old order; the whole list is redrawn afterwards. HidePen and ShowPen have to stay
    // paired.
    HidePen();
    SyncListSelectionWithHierarchy(t->hierarchy, &t->list);
    ShowPen();
    InvalRect(&t->list.listRect);
  }
  return kOMDone;
}

// Without adopt the tile keeps a duplicate and the caller keeps the original. An invalid hierarchy
// or a failed copy leaves the current one in place, and null empties the list.
static OMStatus SetHierarchy(TileRecord* t, TileHierarchyMessage& m) {
  HierarchicalList given = m.hierarchy;
  if (given != nullptr && !ValidHierarchicalList(given)) return kOMNotHandled;
  HierarchicalList next = given;
  if (given != nullptr && !m.adopt) {
    next = DuplicateHierarchicalList(given);
    if (next == nullptr) return memFullErr;
  }
  // Handing back the tile's own hierarchy with adopt set must not free it, hence the comparison.
  if (t->hierarchy != nullptr && t->hierarchy != next) TossHierarchicalList(&t->hierarchy);
  t->hierarchy = next;
  if (next != nullptr) nbbrowse::FreshIndex(next);
  if (t->window != nullptr && t->hasList) {
    TilePort port(t);
    SyncLineCount(t);
    // Selected line numbers from the old hierarchy would point at unrelated lines in the new one.
    ListDeselect(&t->list);
    SetListControls(&t->list, 1);
    InvalRect(&t->list.listRect);
  }
  return kOMDone;
}

static OMStatus ShowButtons(TileRecord* t, bool show) {
  const UInt8 hidden = show ? 0 : 1;
  // No change means no new layout and no flicker.
  if (hidden == t->buttonsHidden) return kOMDone;
  t->buttonsHidden = hidden;
  Layout(t);
  InvalTile(t, &t->rect);
  return kOMDone;
}

// Sets the item without telling the controller, unlike a choice made with the mouse. An index or
// item out of range is ignored and still answers kOMDone.
static OMStatus SetPopUpItem(TileRecord* t, const TilePopUpItemMessage& m) {
  if (m.index < 1 || m.index > t->popUpCount) return kOMDone;
  BrowserTilePopUp& p = PopUps(t)[m.index - 1];
  if (p.menu == nullptr || m.item < 1 || m.item > CountMItems(p.menu)) return kOMDone;
  p.current = UInt16(m.item);
  const Rect r = PopUpRect(t, m.index);
  InvalTile(t, &r);
  return kOMDone;
}

// Answers for the parts the tile knows itself: the inactive tile, the scroll bar, the grow box and
// the triangles. For the rest it sends the controller the part number, the index within it and the
// rectangle. The inactive test comes first, so such a tile gives one hint wherever the mouse is.
static OMStatus Help(TileRecord* t, EventContext* c) {
  if (c == nullptr || t->window == nullptr) return kOMNotHandled;
  TilePort port(t);
  Point global = c->local;
  LocalToGlobal(&global);
  // Balloon hints take screen coordinates while the tile's rectangles are in the window's, so both
  // corners are converted. This needs the window's port, which TilePort has set.
  auto globalRect = [](Rect r) {
    Point a = {r.top, r.left}, b = {r.bottom, r.right};
    LocalToGlobal(&a);
    LocalToGlobal(&b);
    return Rect{a.v, a.h, b.v, b.h};
  };
  if (t->state != kTileActive) {
    const Rect r = globalRect(t->rect);
    DisplayBalloonHintFromRes(nbbrowse::kTileHelpStrings, 3, &r, global);
    return kOMDone;
  }
  if (t->hasList && t->list.scrollBar != nullptr && PtInRect(c->local, &(*t->list.scrollBar)->contrlRect)) {
    const Rect r = globalRect((*t->list.scrollBar)->contrlRect);
    DisplayBalloonHintFromRes(nbbrowse::kTileHelpStrings, 1, &r, global);
    return kOMDone;
  }
  if (t->hasList && HitInListGrowBox(&t->list, c->local)) {
    Rect grow;
    GetListGrowBoxRect(&t->list, &grow);
    const Rect r = globalRect(grow);
    DisplayBalloonHintFromRes(nbbrowse::kTileHelpStrings, 2, &r, global);
    return kOMDone;
  }
  TileHelpNotice n{};
  n.header.target = t->controller;
  n.header.code = kTileHelpNotice;
  n.tile = t->self;
  n.where = global;
  if (PtInRect(c->local, &t->buttonArea)) {
    n.part = 1;
    for (SInt16 i = 1; i <= t->buttonCount; ++i) {
      const Rect r = ButtonRect(t, i);
      // The index stays 0 when the mouse is in the area but between two buttons.
      if (PtInRect(c->local, &r)) n.index = i;
    }
    n.rect = globalRect(t->buttonArea);
  } else if (PtInRect(c->local, &t->popUpArea)) {
    n.part = 2;
    for (SInt16 i = 1; i <= t->popUpCount; ++i) {
      const Rect r = PopUpRect(t, i);
      if (PtInRect(c->local, &r)) n.index = i;
    }
    n.rect = globalRect(t->popUpArea);
  } else if (t->hasList && PtInRect(c->local, &t->list.listRect)) {
    n.part = 3;
    Rect line;
    FindWhere(&t->list, c->local.v, &n.index, &line);
    if (t->hierarchy != nullptr && ValidHeadingCount(t->hierarchy) > 0 && c->local.h < kIndentPerDepth &&
        n.index >= 1 && n.index <= t->list.lineCount) {
      HierarchicalEntry e{};
      if (LineHasChildren(t, n.index, &e)) {
        const Rect r = globalRect(line);
        // The text depends on whether the heading is open or closed: string 5 or string 4.
        DisplayBalloonHintFromRes(nbbrowse::kTileHelpStrings, e.open ? 5 : 4, &r, global);
        return kOMDone;
      }
    }
    n.rect = globalRect(line);
  }
  if (t->controller == 0) return kOMNotHandled;
  return OMSendMessage(&n.header);
}

// Looks for a part whose name equals the rest of the path: button titles first, then pop-up
// titles, then selectable lines, so a button wins over a line of the same name. Without a match
// referenceKind stays 0.
OMStatus FindPart(TileRecord* t, OMObjectPathMessage& m) {
  m.found = 0;
  m.referenceKind = 0;
  m.reserved = 0;
  // The limit of 255 is what a Str255 can hold; it guards the copy just below.
  if (!m.resolve || m.path == nullptr || m.remaining < 0 || m.remaining > 255) return kOMDone;
  Str255 name;
  name[0] = UInt8(m.remaining);
  std::memcpy(name + 1, m.path, size_t(m.remaining));
  auto give = [&](Rect r) {
    m.referenceKind = kOMReferenceKindObject;
    // The frame is converted to screen coordinates, which takes a window, and is filled in only
    // for a caller that passed a place for it.
    if (m.frame != nullptr && t->window != nullptr) {
      TilePort port(t);
      Point a = {r.top, r.left}, b = {r.bottom, r.right};
      LocalToGlobal(&a);
      LocalToGlobal(&b);
      *m.frame = Rect{a.v, a.h, b.v, b.h};
    }
    return kOMDone;
  };
  for (SInt16 i = 1; i <= t->buttonCount && Buttons(t) != nullptr; ++i) {
    unsigned char title[32];
    std::memcpy(title, Buttons(t)[i - 1].title, sizeof title);
    if (IUMagIDString(title + 1, name + 1, title[0], name[0]) == 0) return give(ButtonRect(t, i));
  }
  for (SInt16 i = 1; i <= t->popUpCount && PopUps(t) != nullptr; ++i) {
    MenuHandle menu = PopUps(t)[i - 1].menu;
    if (menu == nullptr) continue;
    Str255 title;
    std::memcpy(title, (*menu)->menuData, size_t((*menu)->menuData[0]) + 1);
    // IUMagIDString answers 0 for names it treats as equal, so 0 is the match here.
    if (IUMagIDString(title + 1, name + 1, title[0], name[0]) == 0) return give(PopUpRect(t, i));
  }
  for (SInt16 n = 1; t->hasList && n <= t->list.lineCount; ++n) {
    if (!IsLineSelectable(&t->list, n)) continue;
    Str255 text;
    ListGetText(&t->list, n, text);
    if (IUMagIDString(text + 1, name + 1, text[0], name[0]) == 0) {
      Rect r;
      GetListRect(&t->list, n, &r);
      return give(r);
    }
  }
  return kOMDone;
}

static OMStatus TileMessage(OMMessage* m, TileRecord* t) {
  switch (m->code) {
    case kTileSetWindow: return SetWindow(t, OMArgs<TileWindowMessage>(m).window);
    case kTileSetRect:
      // A window has to be set first; a rectangle sent before that is dropped, not kept for later.
      if (t->window == nullptr) return kOMDone;
      t->rect = OMArgs<TileRectMessage>(m).rect;
      Layout(t);
      return kOMDone;
    case kTileSetController: return SetController(t, OMArgs<TileControllerMessage>(m));
    case kTileSetFont: {
      const auto& f = OMArgs<TileFontMessage>(m);
      t->font = f.font;
      t->size = SInt16(f.size);
      if (t->hasList) ListSetFont(&t->list, t->font, t->size);
      Layout(t);
      InvalTile(t, &t->rect);
      return kOMDone;
    }
    case kTileSetButtons: return SetButtons(t, OMArgs<TileButtonsMessage>(m));
    case kTileSetPopUps: return SetPopUps(t, OMArgs<TilePopUpsMessage>(m));
    case kTileConfigureList: return ConfigureList(t, OMArgs<TileListOptionsMessage>(m));
    case kTileDraw: return Draw(t);
    case kTileMouseDown: return MouseDown(t, OMArgs<TileEventMessage>(m).context);
    case kTileSetActivation: return SetActivation(t, OMArgs<TileStateMessage>(m).state);
    case kTileCurrentChoices: return CurrentChoices(t, OMArgs<TileChoicesMessage>(m));
    case kTileInvalidate: return Invalidate(t, OMArgs<TileInvalidateMessage>(m));
    // This is the tile's own handle, not a copy, so the caller must not dispose it.
    case kTileGetHierarchy: OMArgs<TileHierarchyMessage>(m).hierarchy = t->hierarchy; return kOMDone;
    case kTileSelectLine: return SelectLine(t, OMArgs<TileLineMessage>(m).line, true);
    case kTileUnselectLine: return SelectLine(t, OMArgs<TileLineMessage>(m).line, false);
    case kTileSort: return Sort(t, OMArgs<TileSortMessage>(m));
    case kTilePopUpItem: {
      auto& q = OMArgs<TilePopUpItemMessage>(m);
      q.item = (q.index >= 1 && q.index <= t->popUpCount) ? SInt16(PopUps(t)[q.index - 1].current) : 0;
      return kOMDone;
    }
    case kTileSetHierarchy: return SetHierarchy(t, OMArgs<TileHierarchyMessage>(m));
    case kTileGetController: OMArgs<TileControllerMessage>(m).controller = t->controller; return kOMDone;
    case kTileGetActivation: OMArgs<TileStateMessage>(m).state = t->state; return kOMDone;
    case kTileHideButtons: return ShowButtons(t, false);
    case kTileShowButtons: return ShowButtons(t, true);
    case kTileUnselectAll:
      if (t->hasList) {
        TilePort port(t);
        ListDeselect(&t->list);
      }
      return kOMDone;
    // Tracking decides whether PressLine asks the controller about presses on lines; triangles
    // work either way.
    case kTileTrackingOn: t->tracking = 1; return kOMDone;
    case kTileTrackingOff: t->tracking = 0; return kOMDone;
    case kTileSelectedCount:
      OMArgs<TileCountMessage>(m).count = t->hasList ? GetListSelectCount(&t->list) : 0;
      return kOMDone;
    case kTileShowSelection:
      if (t->hasList) {
        TilePort port(t);
        PositionSelection(&t->list, 1);
      }
      return kOMDone;
    case kTileRedrawLines: {
      auto& q = OMArgs<TileLinesMessage>(m);
      if (t->hasList && t->window != nullptr) {
        TilePort port(t);
        RedrawTheseListLines(&t->list, q.count, q.lines);
      }
      return kOMDone;
    }
    case kTileSetPopUpItem: return SetPopUpItem(t, OMArgs<TilePopUpItemMessage>(m));
    case kTileLinesRegion: {
      auto& q = OMArgs<TileLinesMessage>(m);
      q.region = t->hasList ? ListLinesRegion(&t->list, q.count, q.lines) : nullptr;
      return q.region != nullptr ? OMStatus(kOMDone) : OMStatus(memFullErr);
    }
    case kTileGetButtons: {
      auto& q = OMArgs<TileButtonsMessage>(m);
      q.count = t->buttonCount;
      // The table stays the tile's property and is replaced by the next change made through
      // SetButtons.
      q.table = t->buttons;
      return kOMDone;
    }
    case kWinPointHelp: return Help(t, OMArgs<TileEventMessage>(m).context);
    default: return kOMNotHandled;
  }
}

}  // namespace nbtile

using namespace nbtile;

namespace nbbrowse {

// Rebuilds the line index only if something marked it stale, so it is cheap to call before each
// use of line numbers or the visible count. Null is allowed.
void FreshIndex(HierarchicalList h) {
  if (h != nullptr && (*h)->indexStale) BuildHierarchicalLineIndex(h);
}

// Copies the pattern first because the substitution works in place; the pattern itself stays
// unchanged.
void FillPlaceholders(ConstStr255Param pattern, ConstStr255Param zero, ConstStr255Param one, Str255 out) {
  PStrCopy(pattern, out, sizeof(Str255));
  ParamTextInPlace(out, zero, one, nullptr, nullptr);
}

OMStatus Send(ObjectID target, SInt32 code) {
  OMMessage m{};
  m.target = target;
  m.code = code;
  return OMSendMessage(&m);
}

// An empty vector gives a handle of size zero, while null means that memory ran out. The new
// handle belongs to the caller.
Handle IdsToHandle(const std::vector<ObjectID>& ids) {
  Handle h = NewHandle(Size(ids.size() * sizeof(ObjectID)));
  if (h != nullptr && !ids.empty()) std::memcpy(*h, ids.data(), ids.size() * sizeof(ObjectID));
  return h;
}

std::vector<ObjectID> HandleToIds(Handle h, UInt32 count) {
  std::vector<ObjectID> out;
  if (h == nullptr || *h == nullptr) return out;
  // The count is limited to what the handle really holds: asking for 5 from a handle with 3 IDs
  // gives 3. A null or purged handle gives an empty vector.
  const UInt32 held = UInt32(GetHandleSize(h) / Size(sizeof(ObjectID)));
  const UInt32 n = std::min(count, held);
  out.assign(reinterpret_cast<ObjectID*>(*h), reinterpret_cast<ObjectID*>(*h) + n);
  return out;
}

}  // namespace nbbrowse

// The class's entry point. The first switch takes messages that need no record, among them
// creation and reading from storage, which happen before there is one. The second handles those
// that work on an existing record, and tile messages go on to TileMessage.
extern "C" OMStatus TBrowserTile(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge:
    case kOMClassNotice:
    case kOMApplicationStart:
      return kOMDone;
    case kOMCreate: return Create(m);
    case kOMInitializeData:
    case kOMClone:
      return kOMNotHandled;
    case kOMDispose: return Dispose(m);
    case kOMUnflatten: return Read(OMArgs<UnflattenMessage>(m));
    default: break;
  }
  TileRecord* t = RecordOf(m);
  // An object without a record passes lifecycle messages to the parent class and refuses the
  // others, so no tile code runs on a null record.
  if (t == nullptr) return m->code < kOMLifecycleCodesEnd ? OMInheritMessage(m) : OMStatus(kOMNotHandled);
  switch (m->code) {
    case kOMFlatten: return Write(t, OMArgs<FlattenMessage>(m));
    case kOMValidate: return Validate(t, OMArgs<OMValidateMessage>(m));
    case kOMResolvePath: return FindPart(t, OMArgs<OMObjectPathMessage>(m));
    case kOMResolveStoredIds: return Resolve(t);
    case kHierRefconToStored:
    case kHierRefconFromStored:
      return kOMNotHandled;
    default: break;
  }
  // This range test relies on the tile codes being numbered without gaps for others between
  // kTileSetWindow and kTileGetButtons. A new tile code has to fall inside it, or it goes to the
  // parent class instead.
  if ((m->code >= kTileSetWindow && m->code <= kTileGetButtons) || m->code == kWinPointHelp) return TileMessage(m, t);
  return OMInheritMessage(m);
}

