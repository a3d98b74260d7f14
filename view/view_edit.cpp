/*
** The Edit menu of a view window: cut, copy, clear, duplicate, select all,
** show selection and the single-selection mode. The page composite and its
** parent class do the copying and deleting (568-572); this file wraps each
** change in one window transaction named after its command, so Undo takes
** it back, and refuses what may not happen: a cut or clear of a locked
** item, any change when memory is short. Pasting lives in
** view_edit_paste.cpp.
**
** Duplicate keeps the distance of the last copy: the view remembers where
** the copied items stood (the last-duplicate point, ViewRecord::trackPoint,
** (-32000, -32000) when none), so a copy the user nudged sets the offset of
** the next; a click or a new shape puts it back (ViewResetDuplicatePoint).
*/
#include <cstring>

#include "app_shell.h"
#include "floating_windows.h"
#include "hints.h"
#include "layer_hooks.h"
#include "message_texts.h"
#include "memory_wrappers.h"
#include "om_selections.h"
#include "view_set.h"
#include "platform/dialogs/dialogs.h"
#include "platform/fixmath/fixmath.h"
#include "platform/menus/menus.h"
#include "platform/resources/resource_manager.h"
#include "view/view_edit_internal.h"
#include "view_set.h"
#include "view_text.h"
#include "window_class.h"
#include "window_layer.h"
#include "window_transactions.h"

namespace nbviewedit {

namespace {

// Bytes that MemoryIsShort asks MinMemCheck about before a cut, clear or duplicate begins.
constexpr Size kCommandMemory = 40960;
constexpr SInt16 kLowMemoryTexts = 608;
constexpr SInt16 kLowMemoryItem = 5;
constexpr SInt16 kBusyTexts = 1500;
constexpr SInt16 kBusyEditItem = 13;
constexpr SInt16 kDuplicateWord = 18;
constexpr SInt16 kArrowTool = 0;
// Serves both to recognise Edit menu commands and to find the menu whose check mark is set.
constexpr SInt16 kEditMenuID = 3;

}  // namespace

void StopAlertText(SInt16 list, SInt16 item) {
  Str255 text;
  GetIndString(text, list, item);
  // ParamText keeps its texts from one alert to the next, so the three unused ones are overwritten
  // here.
  static const unsigned char kNone[] = {0};
  ParamText(text, kNone, kNone, kNone);
  (void)nbhooks::StopAlert(kViewStopAlert);
}

// True means refuse: the alert has been shown already and the caller just stops.
bool MemoryIsShort() {
  if (!MinMemCheck(kCommandMemory)) return false;
  StopAlertText(kLowMemoryTexts, kLowMemoryItem);
  return true;
}

// The menu item number doubles as the index into the kViewEditNames list, so the list must follow
// the menu's order. After true the caller owes an EndWindowTransaction; after false it must not
// change anything.
bool BeginCommand(ViewRecord* view, SInt16 item) {
  Str255 name;
  GetIndString(name, kViewEditNames, item);
  return BeginWindowTransaction(view->viewObject, name) == 0;
}

void EndTextEditing(ViewRecord* view) {
  if (view->pageComposite != 0) (void)OMSendSimpleMsg(view->pageComposite, kItemHideForText);
}

void DeselectAll(ViewRecord* view) { (void)OMSendSimpleMsg(view->viewObject, kViewDeselectAll); }

std::vector<ObjectID> Selection(const ViewRecord* view) {
  std::vector<ObjectID> ids;
  ItemWordMessage m{};
  m.header.target = view->pageComposite;
  m.header.code = kComSelectedCopy;
  // A page composite that does not handle the message counts as having nothing selected.
  if (OMSendMessage(&m.header) != kOMDone) return ids;
  Handle h = reinterpret_cast<Handle>(m.value);
  const UInt32 n = IdListCount(h);
  // The handle is dereferenced afresh in each round, because push_back may allocate and a handle's
  // block can move. The list belongs to this function, which disposes of it below.
  for (UInt32 i = 0; i < n; ++i) ids.push_back(reinterpret_cast<const ObjectID*>(*h)[i]);
  if (h != nullptr) DisposeHandle(h);
  return ids;
}

Rect UnionOf(const std::vector<ObjectID>& items) {
  Rect all = kViewEmptyRect;
  for (ObjectID item : items) {
    ItemRectMessage m{};
    m.header.target = item;
    m.header.code = kItemGetExtent2;
    // Items that do not answer are left out. Ignoring empty rects lets the first real extent
    // replace the empty start value instead of being joined with it; an empty list gives
    // kViewEmptyRect.
    if (OMSendMessage(&m.header) == kOMDone) all = UnionRectIgnoringEmpty(&all, &m.rect);
  }
  return all;
}

void ViewKeepRectInDrawingArea(ViewRecord* view, Rect* rect) {
  const Rect max = ViewMaxDrawingRect();
  // Moves the rect without resizing it, and just rightward or downward: with a limit of 0, a left
  // edge at -20 gives dh = 20. The shifted rect then goes to ViewGrowToHoldRect.
  SInt16 dh = 0, dv = 0;
  if (rect->left < max.left) dh = SInt16(max.left - rect->left);
  if (rect->top < max.top) dv = SInt16(max.top - rect->top);
  OffsetRect(rect, dh, dv);
  (void)ViewGrowToHoldRect(view, rect);
}

/* A new item of the view: mapped from `from` onto `to`, added to the page
   composite, selected. */
void PlaceNewItem(ViewRecord* view, ObjectID item, const Rect& from, const Rect& to) {
  ItemMappingMessage map{};
  map.header.target = item;
  map.header.code = kItemMapByUser;
  // The mapping is applied before the item joins the page composite, so it enters at its final
  // place. Selection comes last, as the view is told about an item that is already a part of the
  // page.
  MappingInit(&map.mapping, &from, &to);
  (void)OMSendMessage(&map.header);
  ComPartMessage add{};
  add.header.target = view->pageComposite;
  add.header.code = kComAddItem;
  add.part = item;
  (void)OMSendMessage(&add.header);
  ItemIdsMessage select{};
  select.header.target = view->viewObject;
  select.header.code = kItemPartSelected;
  select.first = item;
  (void)OMSendMessage(&select.header);
  // The view has been told of the selection; the item itself also gets its selected flag.
  ItemByteMessage flag{};
  flag.header.target = item;
  flag.header.code = kItemSetFlags;
  flag.value = kItemSelected;
  (void)OMSendMessage(&flag.header);
}

}  // namespace nbviewedit

using namespace nbviewedit;

namespace {

// Like MemoryIsShort, true means the user has been told and the command should stop.
bool SelectionIsLocked(ViewRecord* view) {
  UInt8 locked = 0;
  ViewSelectionLockState(view->viewObject, &locked, nullptr);
  if (locked == 0) return false;
  StopAlertText(kViewEditAlerts, kViewLockedItem);
  return true;
}

// True for exactly one selected item that reports editing text; with several selected, none is
// asked.
bool SingleItemEditsText(const ViewRecord* view) {
  const std::vector<ObjectID> selected = Selection(view);
  if (selected.size() != 1) return false;
  ItemByteMessage m{};
  m.header.target = selected.front();
  m.header.code = kItemIsEditingText;
  return OMSendMessage(&m.header) == kOMDone && m.value != 0;
}

/* 568-570 to the page composite, answering its byte. */
OMStatus SendToPage(ViewRecord* view, SInt32 code, UInt8* answer) {
  ItemWordMessage m{};
  m.header.target = view->pageComposite;
  m.header.code = code;
  const OMStatus status = OMSendMessage(&m.header);
  // The answer is the low byte of the value, which starts at 0. Callers that do not need it pass
  // null.
  if (answer != nullptr) *answer = UInt8(m.value);
  return status;
}

OMStatus CutOrClear(ViewRecord* view, SInt16 item) {
  // A refusal returns kOMDone, since the command has been dealt with by an alert. The lock is
  // tested first and stops the chain, so one attempt shows one alert at the most.
  if (SelectionIsLocked(view) || MemoryIsShort()) return kOMDone;
  if (!BeginCommand(view, item)) return kOMDone;
  const OMStatus status = SendToPage(view, item == kViewEditCut ? kItemCut : kItemClear, nullptr);
  // Ends the transaction whatever the status is; an early return in between would leave it open.
  EndWindowTransaction(view->viewObject);
  return status;
}

bool DuplicateRefused(ViewRecord* view) {
  WinBusyMessage busy{};
  busy.header.target = view->viewObject;
  busy.header.code = kWinBusy;
  busy.forEditCommand = 1;
  // A window that does not handle the question counts as not busy.
  if (OMSendMessage(&busy.header) != kOMDone || busy.busy == 0) return false;
  Str255 text, word;
  GetIndString(text, kBusyTexts, kBusyEditItem);
  GetIndString(word, kBusyTexts, kDuplicateWord);
  ParamTextInPlace(text, word, nullptr, nullptr, nullptr);
  // A Pascal string holds its length in byte 0 and its characters from byte 1, hence the two
  // arguments.
  DisplayAlertHint(text[0], text + 1);
  return true;
}

OMStatus Duplicate(ViewRecord* view) {
  if (DuplicateRefused(view) || MemoryIsShort()) return kOMDone;
  if (!BeginCommand(view, kViewEditDuplicate)) return kOMDone;
  ItemWordMessage m{};
  m.header.target = view->pageComposite;
  m.header.code = kItemDuplicate;
  const OMStatus status = OMSendMessage(&m.header);
  Handle clones = reinterpret_cast<Handle>(m.value);
  // On failure the count is 0, so the list is not read, yet the handle is still disposed of and
  // the transaction ended.
  const UInt32 n = status == kOMDone ? IdListCount(clones) : 0;
  /* A failed copy was reported by the page composite itself. */
  if (n > 0) {
    // The ids are copied out because the messages sent below may move memory, and with it the
    // handle's block.
    std::vector<ObjectID> copies(n);
    std::memcpy(copies.data(), *clones, n * sizeof(ObjectID));
    // Text editing and the old selection end before the copies are placed, so that just the copies
    // are selected afterwards.
    EndTextEditing(view);
    DeselectAll(view);
    const Rect all = UnionOf(copies);
    Point offset;
    // With a grid step of 10, items at (100, 100) get a copy at (110, 110) and the point (100,
    // 100) is remembered. If the user drags that copy to h 150, v 130 and duplicates again, the
    // offset is 50 across and 30 down, and the next copy lands at h 200, v 160.
    if (view->trackPoint.h == kEmptyCoordinate && view->trackPoint.v == kEmptyCoordinate) {
      const SInt16 step = FixRound(view->rulers.gridStep);
      offset = Point{step, step};
    } else {
      offset = Point{SInt16(all.top - view->trackPoint.v), SInt16(all.left - view->trackPoint.h)};
    }
    Rect to = all;
    OffsetRect(&to, offset.h, offset.v);
    ViewKeepRectInDrawingArea(view, &to);
    // The same pair of rects maps each copy, so the group keeps its arrangement even if the target
    // was shifted to fit.
    for (ObjectID copy : copies) PlaceNewItem(view, copy, all, to);
    // Remembers where the copied items stood, not where the copies went; with the target stored,
    // the next offset would come out as 0.
    view->trackPoint = Point{all.top, all.left};
  }
  if (clones != nullptr) DisposeHandle(clones);
  EndWindowTransaction(view->viewObject);
  return status;
}

OMStatus SelectAll(ViewRecord* view) {
  const std::vector<ObjectID> selected = Selection(view);
  if (selected.size() == 1) {
    ItemByteMessage m{};
    m.header.target = selected.front();
    m.header.code = kItemSelectAllText;
    // A single item that answers with a nonzero value has taken the command for its own text, and
    // the other items stay unselected.
    if (OMSendMessage(&m.header) == kOMDone && m.value != 0) return kOMDone;
  }
  ViewSelectAllItems(view->viewObject);
  return kOMDone;
}

void ShowSelection(ViewRecord* view) {
  const std::vector<ObjectID> selected = Selection(view);
  if (selected.empty()) return;
  ItemIdsMessage m{};
  m.header.target = view->viewObject;
  m.header.code = kViewScrollItemIntoView;
  // With several items selected, the view scrolls to the first in the list.
  m.first = selected.front();
  (void)OMSendMessage(&m.header);
}

void ToggleSingleSelection(ViewRecord* view) {
  ViewSetSingleSelectionMode(view, !ViewGetSingleSelectionMode(view));
  nbfloating::DrawPaletteSelectTool(view, kArrowTool);
  // The check mark is read back from the view, so it shows the mode actually in force.
  if (MenuHandle edit = GetMenuHandle(kEditMenuID)) CheckItem(edit, kViewEditSingleSelection, ViewGetSingleSelectionMode(view));
}

/* What follows a change: the palette shows the selection's style and the
   browsers look at this view again. */
void AfterChange(ViewRecord* view) {
  // While one item's text is being edited, the palette and browsers are left as they are.
  if (SingleItemEditsText(view)) return;
  nbfloating::DrawPaletteRedrawTools(view);
  (void)nbfloating::ConfigureVariableBrowser(view->viewObject);
  (void)nbfloating::ConfigureResultsBrowser(view->viewObject);
}

}  // namespace

extern "C" {

OMStatus ViewEditCommand(ViewRecord* view, SInt16 item) {
  if (view == nullptr || view->signature != kViewSignature || view->pageComposite == 0) return kOMNotHandled;
  // Changes nothing in the view's items, so it is done before the bracket opens and skips
  // AfterChange.
  if (item == kViewEditShowSelection) {
    ShowSelection(view);
    return kOMDone;
  }
  OMStatus status = kOMDone;
  bool changed = true;
  ViewBeginDrawing(view);
  switch (item) {
    case kViewEditCut:
    case kViewEditClear: status = CutOrClear(view, item); break;
    case kViewEditCopy:
      status = SendToPage(view, kItemCopy, nullptr);
      // Copying leaves the view as it was, so the palette and browsers need no refresh.
      changed = false;
      break;
    case kViewEditPaste: status = ViewPasteClipboard(view); break;
    case kViewEditDuplicate: status = Duplicate(view); break;
    case kViewEditSingleSelection: ToggleSingleSelection(view); break;
    case kViewEditSelectAll: status = SelectAll(view); break;
    default: changed = false; break;
  }
  // The bracket is closed before AfterChange, so the view's port is back in window coordinates
  // when the palette is redrawn.
  ViewEndDrawing(view);
  if (changed) AfterChange(view);
  return status;
}

OMStatus ViewClearSelection(ViewRecord* view) { return ViewEditCommand(view, kViewEditClear); }

// With this point set, the next Duplicate falls back to the grid step as its offset.
void ViewResetDuplicatePoint(ViewRecord* view) {
  if (view != nullptr) view->trackPoint = Point{kEmptyCoordinate, kEmptyCoordinate};
}

Point ViewInsertionPoint(ViewRecord* view) {
  if (view == nullptr) return Point{0, 0};
  const Rect& visible = view->visibleRect;
  const Point centre{SInt16((SInt32(visible.top) + visible.bottom) / 2),
                     SInt16((SInt32(visible.left) + visible.right) / 2)};
  const Point at = view->insertionPoint;
  // (0, 0) stands for "not set". A point scrolled out of sight is replaced by the centre as well,
  // and the centre is stored: a visible top of 100 and bottom of 500 give v = 300.
  if ((at.h == 0 && at.v == 0) || !PtInRect(at, &visible)) {
    view->insertionPoint = centre;
    return centre;
  }
  return at;
}

void ViewSetInsertionPoint(ViewRecord* view, Point where) {
  if (view != nullptr) view->insertionPoint = where;
}

// Window messages and Edit menu choices both end in ViewEditCommand, so they meet the same
// refusals and transactions. Other messages, and those without a view, go on to the parent class.
OMStatus ViewEditMessage(OMMessage* message) {
  ViewRecord* view = GetViewPtrFromId(message->target);
  if (view == nullptr) return OMInheritMessage(message);
  switch (message->code) {
    case kWinCut: return ViewEditCommand(view, kViewEditCut);
    case kWinCopy: return ViewEditCommand(view, kViewEditCopy);
    case kWinPaste: return ViewEditCommand(view, kViewEditPaste);
    case kWinClear: return ViewEditCommand(view, kViewEditClear);
    case kWinMenuCommand: {
      const auto& m = OMArgs<MenuCommandMessage>(message);
      // The menu's item number is passed on directly as the command code, so the kViewEdit
      // constants must match the item positions.
      if (m.menu == kEditMenuID) return ViewEditCommand(view, m.item);
      return OMInheritMessage(message);
    }
    default: return OMInheritMessage(message);
  }
}

}  // extern "C"
