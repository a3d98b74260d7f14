/*
** A view window's other events: keys (419: scrolling, nudging, clearing,
** typing into the edited text), the cursor (420), activation (413), the
** update (414), growing (415), and the single-selection (reshape) mode
** with the selection handles it draws.
**
** A nudge moves the selection by one pixel, or by the grid step when the
** grid is on; it is one undoable step, and refused with an alert when it
** would leave the pages. The Control key flips the single-selection mode
** for as long as it is held: the state last seen is kept in the record.
*/
#include <algorithm>

#include "app_shell.h"
#include "floating_windows.h"
#include "hints.h"
#include "view_set.h"
#include "platform/controls/controls.h"
#include "platform/cursors/cursors.h"
#include "platform/events/events.h"
#include "platform/fixmath/fixmath.h"
#include "platform/menus/menus.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "view_events_internal.h"
#include "view_set.h"
#include "window_class.h"
#include "window_transactions.h"

using namespace nbviewevents;

namespace {

// Turns a view window's events into scrolling, messages to items and redraws. Keys meant for the
// selection go through OnSelection, which chooses between the edited text, a beep and the action
// itself. The selection handles are drawn in XOR mode, so activation, updates and mode changes
// rely on view->active and DrawingOn to know whether the handles are on the screen; one drawing
// too many would erase them. The cursor pass does more than set a cursor: it also idles a single
// selected item and notices changes of the Control key.
enum : UInt8 {
  kHomeKey = 1,
  kEnterKey = 3,
  kEndKey = 4,
  kBackspaceKey = 8,
  kPageUpKey = 11,
  kPageDownKey = 12,
  kLeftArrow = 28,
  kRightArrow = 29,
  kUpArrow = 30,
  kDownArrow = 31,
  kDeleteKey = 127,
};
constexpr SInt16 kTransactionNames = 1116;
constexpr SInt16 kMoveName = 3;
constexpr SInt16 kSingleSelectionCursor = 264;
constexpr SInt16 kIBeamCursor = 1;
constexpr SInt16 kShapeCursor = 2;
constexpr SInt16 kBalloonTexts = 1100;
constexpr SInt16 kFrontHint = 15;
constexpr SInt16 kSingleSelectionMenuItem = 10;
constexpr SInt16 kCheckMark = 18;
constexpr SInt16 kGridArrangeItem = 2;
// The largest value an SInt16 holds, so the casts in ViewGrow keep it unchanged.
constexpr UInt16 kMaximumWindow = 32767;

void SendKeyToItem(ObjectID item, UInt8 key) {
  ItemKeyMessage m{};
  m.header.target = item;
  m.header.code = kItemKey;
  m.character = key;
  OMSendMessage(&m.header);
}

// The scroll bars' own minimum and maximum serve as the corner's coordinates. Both bars must
// exist, since one ViewScrollTo call sets both directions.
void ScrollToCorner(ViewRecord* view, bool right, bool bottom) {
  if (view->hScrollBar == nullptr || view->vScrollBar == nullptr) return;
  const SInt16 h = right ? GetControlMaximum(view->hScrollBar) : GetControlMinimum(view->hScrollBar);
  const SInt16 v = bottom ? GetControlMaximum(view->vScrollBar) : GetControlMinimum(view->vScrollBar);
  ViewScrollTo(view, h, v);
}

void Page(ViewRecord* view, bool horizontal, SInt16 part) {
  ViewClickScrollBar(view, horizontal ? view->hScrollBar : view->vScrollBar, part);
}

// The grid step is Fixed and is rounded to whole pixels: 7.5 gives 8. A step that rounds to 0 is
// raised to 1, so that an arrow key still moves the selection.
SInt16 NudgeStep(const ViewRecord* view) {
  if (view->rulers.snapToGrid == 0) return 1;
  return SInt16(std::max<SInt32>(1, FixRound(view->rulers.gridStep)));
}

void Nudge(ViewRecord* view, SInt16 dh, SInt16 dv) {
  const std::vector<ObjectID> selected = Selection(view);
  // Starts from the empty rectangle and gathers the bounds of the selected items. If left is still
  // kEmptyCoordinate after the loop, there is nothing to move.
  Rect all = kViewEmptyRect;
  for (ObjectID item : selected) {
    const Rect bounds = ViewItemGetRect(item, kItemGetBounds);
    all = UnionRectIgnoringEmpty(&all, &bounds);
  }
  if (all.left == kEmptyCoordinate) return;
  // The test against the drawing area uses the bounds less 2 pixels on each side, so the outermost
  // pixels may overhang the pages. Bounds starting at the area's left edge 0 become 2, and a nudge
  // of -1 gives 1, which is still inside.
  if (!EmptyRect(&all)) InsetRect(&all, 2, 2);
  Rect moved = all;
  OffsetRect(&moved, dh, dv);
  if (!RectInsideRect(&moved, &view->drawingArea)) {
    ShowAlertFromList(kViewNudgeTexts, 1);
    return;
  }
  Str255 name;
  GetIndString(name, kTransactionNames, kMoveName);
  // Remembers whether the transaction was opened here: only then may it be ended below. If it
  // could not be begun, the move still takes place.
  const bool own = BeginWindowTransaction(view->viewObject, name) == noErr;
  ViewBeginDrawing(view);
  // One message to the page composite carries the move for the whole selection. Both rectangles of
  // the mapping have the same size, so it is a pure shift: left 12 and right 58 nudged by 1 become
  // 13 and 59.
  ItemMappingMessage m{};
  m.header.target = view->pageComposite;
  m.header.code = kItemNudge;
  MappingInit(&m.mapping, &all, &moved);
  OMSendMessage(&m.header);
  ViewEndDrawing(view);
  if (own) EndWindowTransaction(view->viewObject);
}

/* An arrow or delete key on the selection: to the edited text, refused
   for locked items, else the action. */
template <typename Action>
void OnSelection(ViewRecord* view, UInt8 key, Action action) {
  const std::vector<ObjectID> selected = Selection(view);
  if (selected.empty()) return;
  // The edited text comes before the lock test, so while an item edits its text an arrow moves in
  // the text and Backspace does not clear the item. Otherwise a single locked item refuses the key
  // for the whole selection.
  if (const ObjectID edited = EditedItem(view)) {
    SendKeyToItem(edited, key);
  } else if (AnyLocked(selected)) {
    SysBeep(1);
  } else {
    action();
  }
}

void CheckSingleSelectionMenu(bool on) {
  MenuHandle edit = GetMenuHandle(kEditMenu);
  if (edit != nullptr) SetItemMark(edit, kSingleSelectionMenuItem, on ? kCheckMark : 0);
}

// Acts on a change of the key, not on its state: pressing flips the mode and releasing flips it
// back, whichever mode was set before. Without lastControl the mode would flip at every cursor
// pass while the key is down.
void FlipSingleSelectionOnControl(ViewRecord* view, const EventContext* c) {
  if (c->control == view->lastControl) return;
  ViewSetSingleSelectionMode(view, !ViewGetSingleSelectionMode(view));
  view->lastControl = c->control;
}

// True means that the item took care of the cursor, so the caller sets none. Item 0 stands for no
// item and answers false, which lets callers pass it unchecked.
bool AskCursor(ObjectID item, Point p) {
  if (item == 0) return false;
  ItemPointMessage m{};
  m.header.target = item;
  m.header.code = kItemCursor;
  m.point = p;
  return OMSendMessage(&m.header) == kOMDone && m.value != 0;
}

}  // namespace

extern "C" {

/* ---- Single-selection mode and handles ---- */

Boolean ViewGetSingleSelectionMode(const ViewRecord* view) { return view != nullptr && view->singleSelection != 0; }

void ViewDrawSelectionHandles(ViewRecord* view, Boolean on) {
  if (!Valid(view)) return;
  const std::vector<ObjectID> selected = Selection(view);
  if (selected.empty()) return;
  ViewBeginDrawing(view);
  PenState pen;
  GetPenState(&pen);
  // In XOR mode a second drawing of the same handles restores the pixels beneath, so showing and
  // hiding must alternate. The pen state is put back because the items' other drawing uses the
  // same port.
  PenMode(patXor);
  for (ObjectID item : selected) ViewItemShowHandles(item, on ? 1 : 0);
  SetPenState(&pen);
  ViewEndDrawing(view);
}

void ViewSetSingleSelectionMode(ViewRecord* view, Boolean on) {
  if (view == nullptr) return;
  const UInt8 next = on ? 1 : 0;
  // Without pages there is no selection to reduce and nothing to redraw, so only the flag is kept.
  if (!Valid(view) || view->pageComposite == 0) {
    view->singleSelection = next;
    return;
  }
  if (next == view->singleSelection) {
    CheckSingleSelectionMenu(next != 0);
    return;
  }
  const bool handles = view->port != nullptr && view->active != 0 && DrawingOn(view);
  // The handles must be hidden while the old mode and the full selection still hold: items
  // deselected below are no longer in the list that the second drawing walks, and their handles
  // would stay on the screen.
  if (handles) ViewDrawSelectionHandles(view, false);
  if (next != 0) {
    const std::vector<ObjectID> selected = Selection(view);
    // Keeps the item selected first and drops the rest: of A, B and C only A remains. The view
    // object is told of each item that leaves.
    for (size_t i = 1; i < selected.size(); ++i) {
      OMSendSimpleMsg(selected[i], kItemDeselect);
      ItemIdsMessage left{};
      left.header.target = view->viewObject;
      left.header.code = kItemPartLeft;
      left.first = selected[i];
      OMSendMessage(&left.header);
    }
  }
  view->singleSelection = next;
  if (handles) ViewDrawSelectionHandles(view, true);
  CheckSingleSelectionMenu(next != 0);
  ViewRefreshStatusText(view);
}

/* ---- Keys ---- */

OMStatus ViewKey(ViewRecord* view, EventContext* c) {
  if (!Valid(view) || c == nullptr) return kOMNotHandled;
  const UInt8 key = c->character;
  const bool command = c->command != 0;
  switch (key) {
    // Home goes to the top left and with Command to the top right; End goes to the bottom right
    // and with Command to the bottom left.
    case kHomeKey: ScrollToCorner(view, command, false); break;
    case kEndKey: ScrollToCorner(view, !command, true); break;
    // Command turns both page keys to the horizontal bar and swaps their direction: Page Up then
    // uses inPageDown and Page Down uses inPageUp.
    case kPageUpKey: Page(view, command, command ? inPageDown : inPageUp); break;
    case kPageDownKey: Page(view, command, command ? inPageUp : inPageDown); break;
    case kLeftArrow:
    case kRightArrow:
    case kUpArrow:
    case kDownArrow: {
      const bool horizontal = key == kLeftArrow || key == kRightArrow;
      const bool backwards = key == kLeftArrow || key == kUpArrow;
      if (command) {
        Page(view, horizontal, backwards ? inPageUp : inPageDown);
        break;
      }
      // The lambda runs before OnSelection returns, so capturing the locals by reference is sound.
      // A left arrow with the grid off ends as Nudge(view, -1, 0).
      OnSelection(view, key, [&] {
        const SInt16 step = SInt16(backwards ? -NudgeStep(view) : NudgeStep(view));
        Nudge(view, horizontal ? step : 0, horizontal ? 0 : step);
      });
      break;
    }
    case kBackspaceKey:
    case kDeleteKey:
      if (!command) OnSelection(view, key, [&] { (void)ViewClearSelection(view); });
      break;
    case kEnterKey:
      // Going back to the arrow is done only while a text is being edited; otherwise the key does
      // nothing. Return, character 13, is not this key and reaches the edited text through the
      // default case.
      if (!command && EditedItem(view) != 0) SelectToolOnPalette(view, kToolArrow);
      break;
    case 'Y':
    case 'y':
      // Only Command-Y arranges to the grid; a plain y falls through and is typed like other
      // characters.
      if (command) {
        DoArrangeCommand(view, kGridArrangeItem);
        ViewInvalRect(view, &view->visibleRect);
        break;
      }
      [[fallthrough]];
    default:
      if (!command) {
        /* The item draws its text as it takes the key: in the page's
           coordinates, as every drawing of the view's items is. */
        if (const ObjectID edited = EditedItem(view)) {
          ViewBeginDrawing(view);
          SendKeyToItem(edited, key);
          ViewEndDrawing(view);
        }
      }
      break;
  }
  return kOMDone;
}

/* ---- Cursor ---- */

OMStatus ViewAdjustCursor(ViewRecord* view, EventContext* c) {
  if (!Valid(view) || c == nullptr) return kOMNotHandled;
  if (view->port != nullptr) {
    // The ruler marks take the pointer in window coordinates, so the origin must be 0, 0 here.
    SetPort(view->port);
    SetOrigin(0, 0);
    ViewTrackRulerMarks(view, c->local);
  }
  const std::vector<ObjectID> selected = Selection(view);
  const ObjectID single = selected.size() == 1 ? selected.front() : 0;
  if (single != 0) {
    ViewBeginDrawing(view);
    OMSendSimpleMsg(single, kItemIdle);
    ViewEndDrawing(view);
  }
  if (!PtInRect(c->local, &view->contentRect)) {
    InitCursor();
  } else {
    const SInt16 tool = ViewEffectiveTool(view, c->command != 0);
    Point p = c->local;
    ViewWindowToViewPoint(view, &p);
    if (tool == kToolArrow) {
      // The single selected item is asked first, even when another item lies over it at this
      // point. The item under the pointer is asked next, unless it is the same one.
      bool set = AskCursor(single, p);
      if (!set) {
        UInt32 part = 0;
        const ObjectID under = ViewFindItemAt(view->viewObject, p, &part);
        set = under != single && AskCursor(under, p);
      }
      if (!set) {
        // The Control key is looked at only with the arrow tool and where no item claims the
        // cursor; elsewhere a change waits in lastControl. The mode is read after the flip, so the
        // cursor shows the new one at once.
        FlipSingleSelectionOnControl(view, c);
        if (ViewGetSingleSelectionMode(view)) {
          SetCursorById(kSingleSelectionCursor);
        } else {
          InitCursor();
        }
      }
    } else if (tool == kToolText) {
      SetCursorById(kIBeamCursor);
    } else {
      SetCursorById(kShapeCursor);
    }
  }
  if (view->selectionStyleStale != 0) nbfloating::DrawPaletteRedrawTools(view);
  return kOMDone;
}

/* ---- Activation, update and growing ---- */

OMStatus ViewActivate(ViewRecord* view, EventContext* c) {
  if (!Valid(view) || c == nullptr) return kOMNotHandled;
  const bool wasActive = view->active != 0;
  if (c->active != 0) {
    ViewRestorePort(view);
    if (view->port != nullptr) ViewDrawFrame(view);
    if (view->browserTile != 0) (void)nbfloating::ActivateBrowserTile(view->browserTile);
    nbfloating::DrawPaletteRedrawTools(view);
    if (view->hScrollBar != nullptr) Draw1Control(view->hScrollBar);
    if (view->vScrollBar != nullptr) Draw1Control(view->vScrollBar);
    if (view->port != nullptr) RedrawWindowGrowBox(view->port);
    AdjustMenus();
    view->active = 1;
    // A second activation without a deactivation between must not draw the handles again, as that
    // would erase them.
    if (!wasActive && DrawingOn(view)) ViewDrawSelectionHandles(view, true);
    if (view->port != nullptr) {
      ViewRestorePort(view);
      ViewTrackRulerMarks(view, c->local);
    }
    DisplayInformationalHintFromRes(kBalloonTexts, kFrontHint);
    return kOMDone;
  }
  // Editing ends before the handles are hidden and while the view still counts as active.
  ViewEndItemEditing(view);
  if (wasActive && DrawingOn(view)) ViewDrawSelectionHandles(view, false);
  if (view->browserTile != 0) (void)nbfloating::DeactivateBrowserTile(view->browserTile);
  if (view->port != nullptr) {
    ViewRestorePort(view);
    // The grow box is redrawn directly below, so its area is taken out of the update region to
    // spare a second drawing.
    ValidRect(&view->growRect);
    ViewTrackRulerMarks(view, Point{kEmptyCoordinate, kEmptyCoordinate});
    RedrawWindowGrowBox(view->port);
    ViewDrawFrame(view);
  }
  view->active = 0;
  return kOMDone;
}

OMStatus ViewUpdateEvent(ViewRecord* view) {
  if (!Valid(view) || view->port == nullptr || view->hScrollBar == nullptr || view->vScrollBar == nullptr)
    return kOMDone;
  ViewRestorePort(view);
  BeginUpdate(view->port);
  RgnHandle outside = NewRgn();
  RgnHandle content = NewRgn();
  if (outside != nullptr && content != nullptr) {
    // Erases only what lies outside the content: the port's rectangle less contentRect. If a
    // region cannot be allocated the erasing is skipped, but the rest of the update still runs.
    RectRgn(outside, &view->port->portRect);
    RectRgn(content, &view->contentRect);
    DiffRgn(outside, content, outside);
    EraseRgn(outside);
  }
  if (outside != nullptr) DisposeRgn(outside);
  if (content != nullptr) DisposeRgn(content);
  TextFont(view->textFont);
  TextSize(view->textSize);
  TextFace(0);
  RedrawWindowGrowBox(view->port);
  ViewDrawFrame(view);
  ViewDrawContent(view, nullptr);
  ViewRestorePort(view);
  // BeginUpdate limits drawing to the region being updated, so handles already shown outside it
  // are not inverted a second time.
  if (view->active != 0 && DrawingOn(view)) ViewDrawSelectionHandles(view, true);
  ViewRestorePort(view);
  EndUpdate(view->port);
  if (DrawingOn(view)) ViewNotifyContentChanged(view);
  return kOMDone;
}

OMStatus ViewGrow(ViewRecord* view, EventContext* c) {
  if (!Valid(view) || view->port == nullptr || c == nullptr) return kOMNotHandled;
  WinSizeMessage size{};
  size.header.target = view->viewObject;
  size.header.code = kWinMinimumSize;
  if (OMSendMessage(&size.header) != kOMDone) {
    // Without an answer the present size becomes the minimum, so the window can then only be made
    // larger.
    size.width = SInt16(view->port->portRect.right - view->port->portRect.left);
    size.height = SInt16(view->port->portRect.bottom - view->port->portRect.top);
  }
  // GrowWindow reads this as limits, not as a place: top and left are the smallest height and
  // width, bottom and right the largest.
  const Rect limits{size.height, size.width, SInt16(kMaximumWindow), SInt16(kMaximumWindow)};
  const SInt32 grown = GrowWindow(view->port, c->event.where, &limits);
  if (grown == 0) return kOMDone;
  // The low word is the width and the high word the height: 0x012C0190 means 400 wide and 300
  // high. A result of 0 means that the size did not change.
  ViewResize(view, SInt16(grown & 0xFFFF), SInt16(UInt32(grown) >> 16));
  return kOMDone;
}

}  // extern "C"
