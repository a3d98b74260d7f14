/*
** Mouse clicks in a view window (message 418): which part of the frame or
** the pages the click is in, and on the pages what the current tool makes
** of it: a selection, a move or resize of items, a rubber band, a text to
** edit or a new shape.
**
** Every change to items is one transaction, so Undo and Redo revert and
** restore it: moves and resizes are named after what the mapping does
** (STR# 1116 items 3 move, 4 resize, 10 reshape), new shapes item 5, new
** texts item 14. Locked items refuse with the locked-item alert.
*/
#include <vector>

#include "app_shell.h"
#include "browser_messages.h"
#include "floating_windows.h"
#include "hints.h"
#include "om_selections.h"
#include "view_set.h"
#include "platform/controls/controls.h"
#include "platform/cursors/cursors.h"
#include "platform/events/events.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "view_events_internal.h"
#include "view_set.h"
#include "window_transactions.h"

namespace nbviewevents {

bool Valid(const ViewRecord* view) { return view != nullptr && view->signature == kViewSignature; }

bool DrawingOn(const ViewRecord* view) { return view->drawingSuspended == 0 && view->drawingRequests <= 0; }

void ShowAlertFromList(SInt16 list, SInt16 item) {
  Str255 text;
  GetIndString(text, list, item);
  if (text[0] > 0) DisplayAlertHint(text[0], text + 1);
}

std::vector<ObjectID> Selection(const ViewRecord* view) {
  std::vector<ObjectID> ids;
  Handle list = ViewGetSelectionCopy(view->viewObject);
  if (list == nullptr) return ids;
  const UInt32 n = IdListCount(list);
  for (UInt32 i = 0; i < n; ++i) ids.push_back(reinterpret_cast<const ObjectID*>(*list)[i]);
  DisposeHandle(list);
  return ids;
}

bool AnyLocked(const std::vector<ObjectID>& items) {
  for (ObjectID item : items) {
    if (ViewItemIsLocked(item) != 0) return true;
  }
  return false;
}

ObjectID EditedItem(const ViewRecord* view) {
  if (ViewGetSelectionCount(view->viewObject) != 1) return 0;
  const ObjectID item = ViewGetSelectedItem(view->viewObject);
  return item != 0 && ViewItemQuery532(item) != 0 ? item : 0;
}

void ViewEndItemEditing(ViewRecord* view) {
  if (ViewGetSelectionCount(view->viewObject) != 1) return;
  const ObjectID item = ViewGetSelectedItem(view->viewObject);
  if (item != 0) OMSendSimpleMsg(item, kItemEndEditing);
}

void SelectToolOnPalette(ViewRecord* view, SInt16 tool) {
  nbfloating::DrawPaletteSelectTool(view, tool);
  ViewToolState* tools = ViewToolsOf(view);
  if (tools != nullptr && tools->tool != tool) {
    tools->previousTool = tools->tool;
    tools->tool = tool;
  }
}

void SetCursorById(SInt16 id) {
  CursHandle c = GetCursor(id);
  if (c != nullptr && *c != nullptr) {
    SetCursor(*c);
  } else {
    InitCursor();
  }
}

}  // namespace nbviewevents

using namespace nbviewevents;

namespace {

enum : SInt16 {
  kTransactionNames = 1116,
  kMoveName = 3,
  kResizeName = 4,
  kNewShapeName = 5,
  kReshapeName = 10,
  kNewTextName = 14,
};
constexpr SInt16 kAreaCursor = 263;
constexpr SInt16 kShapeCursor = 2;
constexpr UInt32 kHandlePart = 1;
constexpr UInt32 kNoClickPart = 3;
/* 1509's answer for an item that drags a part of its own. */
constexpr UInt32 kDragsOwnPart = 2;
/* A whole item's drag outline is its extent inset so, as a composite's
   contents drag draws it. */
constexpr SInt16 kContentsOutlineInset = 2;

/* The open setting of the view class: items open their own settings (1)
   unless Option or Control asks for the other kind. The class settings
   have no byte for it, so it is 1. */
constexpr UInt8 kClassOpenMode = 1;

/* 566: open an item (mode, the event). */
struct ItemOpenMessage {
  OMMessage header;
  UInt8 mode;
  EventContext* context;
};

/* Applies a mapping to items (548, then their moved flag) as one
   undoable step. */
void ApplyMapping(ViewRecord* view, const std::vector<ObjectID>& items, const ItemMapping& mapping) {
  Str255 name;
  MappingTransactionName(&mapping, name);
  const bool own = BeginWindowTransaction(view->viewObject, name) == noErr;
  ViewBeginDrawing(view);
  for (ObjectID item : items) {
    ViewItemApplyMapping(item, &mapping);
    ViewItemMarkUserPlaced(item);
  }
  ViewEndDrawing(view);
  if (own) EndWindowTransaction(view->viewObject);
}

void SelectByPoint(ObjectID target, Point p, UInt8 shift) {
  ItemRectMessage m{};
  m.header.target = target;
  m.header.code = kItemSelectByRect;
  /* A click is the rect whose corners are both the point. */
  m.rect = Rect{p.v, p.h, p.v, p.h};
  m.flag = shift;
  OMSendMessage(&m.header);
}

/* Lets the item follow the mouse and applies what it answers. */
void FollowMouse(ViewRecord* view, ObjectID item, Point p, const EventContext* c, const Rect* outline,
                 const std::vector<ObjectID>& items) {
  ItemMapping mapping{};
  const UInt8 changed = ViewItemClick(item, p, outline != nullptr ? 0 : c->option, outline != nullptr ? 0 : c->command,
                                      outline != nullptr ? 1 : 0, outline, &mapping);
  if (changed != 0) ApplyMapping(view, items, mapping);
}

void OpenItem(ViewRecord* view, ObjectID item, EventContext* c) {
  const bool other = c->option != 0 || c->control != 0;
  const UInt8 mode = other ? UInt8(kClassOpenMode == 0 ? 1 : 0) : kClassOpenMode;
  if (mode != 0 && AnyLocked(Selection(view))) {
    ShowAlertFromList(kViewAlertTexts, kLockedItemAlert);
    return;
  }
  ItemOpenMessage m{};
  m.header.target = item;
  m.header.code = kItemOptionsAgain;
  m.mode = mode;
  m.context = c;
  if (OMSendMessage(&m.header) == kOMDone) ViewMarkChanged(view);
}

/* Whether a drag of the item would move one of its parts on its own (a
   graph's axis, 1509 answering 2). */
bool DragsPartAlone(ObjectID item) {
  ItemWordMessage m{};
  m.header.target = item;
  m.header.code = kComDragChoice;
  return OMSendMessage(&m.header) == kOMDone && m.value == kDragsOwnPart;
}

/* The first press on an item grabs the whole item, also where the part
   under the mouse would move on its own (a graph's axis numbers): the
   user holds a graph as a graph until it is selected, and only a press on
   the selected graph's axis moves the axis. */
void ClickUnselected(ViewRecord* view, ObjectID item, Point p, EventContext* c) {
  ViewEndEditingAndDeselect(view);
  SelectByPoint(item, p, c->shift);
  if (DragsPartAlone(item)) {
    Rect outline = ViewItemGetRect(item, kItemGetExtent2);
    InsetRect(&outline, kContentsOutlineInset, kContentsOutlineInset);
    FollowMouse(view, item, p, c, &outline, {item});
    return;
  }
  FollowMouse(view, item, p, c, nullptr, {item});
}

void ClickSelected(ViewRecord* view, ObjectID item, Point p, EventContext* c) {
  const std::vector<ObjectID> selected = Selection(view);
  if (selected.size() < 2) {
    if (c->doubleClick != 0) {
      OpenItem(view, item, c);
      return;
    }
    SelectByPoint(item, p, c->shift);
    ViewEndItemEditing(view);
    FollowMouse(view, item, p, c, nullptr, {item});
    return;
  }
  if (AnyLocked(selected)) return;
  Rect all = kViewEmptyRect;
  for (ObjectID s : selected) {
    const Rect extent = ViewItemGetRect(s, kItemGetExtent2);
    all = UnionRectIgnoringEmpty(&all, &extent);
  }
  FollowMouse(view, item, p, c, &all, selected);
}

void RetargetBrowsers(ViewRecord* view) {
  (void)nbfloating::ConfigureVariableBrowser(view->viewObject);
  (void)nbfloating::ConfigureResultsBrowser(view->viewObject);
}

void AreaClick(ViewRecord* view, Point p, EventContext* c) {
  SetCursorById(kAreaCursor);
  if (WaitForDragStart(view, p)) {
    UInt32 part = 0;
    const ObjectID item = ViewFindItemAt(view->viewObject, p, &part);
    if (item != 0 && part != kNoClickPart) {
      SelectByPoint(item, p, c->shift);
    } else if (item == 0 && c->shift == 0) {
      ViewEndEditingAndDeselect(view);
    }
    FlushEvents(mUpMask, 0);
    return;
  }
  if (c->shift == 0) ViewEndEditingAndDeselect(view);
  Rect band{};
  ViewRubberBand(view, p, &band);
  ViewSetUpPort(view);
  ItemRectMessage m{};
  m.header.target = view->pageComposite;
  m.header.code = kItemSelectByRect;
  m.rect = band;
  m.flag = c->shift;
  OMSendMessage(&m.header);
}

void SelectionClick(ViewRecord* view, Point p, EventContext* c) {
  if (c->control != view->lastControl) {
    ViewSetSingleSelectionMode(view, !ViewGetSingleSelectionMode(view));
    view->lastControl = c->control;
  }
  UInt32 part = 0;
  const ObjectID item = ViewFindItemAt(view->viewObject, p, &part);
  if (item != 0 && (c->shift == 0 || part == kHandlePart)) {
    if (ViewItemTestFlags(item, kItemSelected) == 0) {
      ClickUnselected(view, item, p, c);
    } else {
      ClickSelected(view, item, p, c);
    }
  } else {
    AreaClick(view, p, c);
    RetargetBrowsers(view);
  }
  ViewResetDuplicatePoint(view);
}

void TextClickDrawing(ViewRecord* view, Point p, EventContext* c);

/* The new or clicked item draws its frame and caret as editing starts, in
   the page's coordinates. */
void TextClick(ViewRecord* view, Point p, EventContext* c) {
  ViewBeginDrawing(view);
  TextClickDrawing(view, p, c);
  ViewEndDrawing(view);
}

void TextClickDrawing(ViewRecord* view, Point p, EventContext* c) {
  UInt32 part = 0;
  ObjectID item = ViewFindItemAt(view->viewObject, p, &part);
  bool own = false;
  if (item != 0 && ViewItemAcceptsTextAt(item, p) != 0) {
    const bool onlySelected = ViewGetSelectionCount(view->viewObject) == 1 && ViewGetSelectedItem(view->viewObject) == item;
    if (!onlySelected) ViewEndEditingAndDeselect(view);
    ItemIdsMessage select{};
    select.header.target = view->viewObject;
    select.header.code = kItemPartSelected;
    select.first = item;
    OMSendMessage(&select.header);
  } else {
    Str255 name;
    GetIndString(name, kTransactionNames, kNewTextName);
    own = BeginWindowTransaction(view->viewObject, name) == noErr;
    ViewEndEditingAndDeselect(view);
    item = ViewCreateShapeForTool(view->viewObject, view->pageComposite, kToolText + 2, p);
  }
  if (item != 0) {
    if (ViewItemIsLocked(item) != 0) {
      ShowAlertFromList(kViewAlertTexts, kLockedItemAlert);
    } else {
      ItemTextClickMessage m{};
      m.header.target = item;
      m.header.code = kItemTextToolClick;
      m.point = p;
      m.extend = c->shift;
      OMSendMessage(&m.header);
    }
  }
  /* A new text's transaction stays open while it is typed into: the item
     ends it when its editing ends, so that the text typed is part of the
     step Undo takes back. */
  if (own && item == 0) EndWindowTransaction(view->viewObject);
}

void ShapeClick(ViewRecord* view, SInt16 tool, Point p) {
  Str255 name;
  GetIndString(name, kTransactionNames, kNewShapeName);
  const bool own = BeginWindowTransaction(view->viewObject, name) == noErr;
  ViewSetSingleSelectionMode(view, false);
  SetCursorById(kShapeCursor);
  ViewEndEditingAndDeselect(view);
  /* Polygons and splines are made by clicks read in the port's local
     coordinates, and draw their rubber band there: the port is the view's
     while the shape is made. */
  ViewBeginDrawing(view);
  ViewSetUpPort(view);
  (void)ViewCreateShapeForTool(view->viewObject, view->pageComposite, SInt16(tool + 3), p);
  ViewEndDrawing(view);
  ViewRestorePort(view);
  SelectToolOnPalette(view, kToolArrow);
  ViewResetDuplicatePoint(view);
  if (own) EndWindowTransaction(view->viewObject);
}

void ContentClick(ViewRecord* view, EventContext* c) {
  const SInt16 tool = ViewEffectiveTool(view, c->command != 0);
  ViewBeginDrawing(view);
  Point p = c->local;
  ViewWindowToViewPoint(view, &p);
  view->insertionPoint = p;
  ViewEndDrawing(view);
  if (tool == kToolArrow) {
    SelectionClick(view, p, c);
  } else if (tool == kToolText) {
    TextClick(view, p, c);
  } else if (tool >= kToolLine && tool <= kToolSpline) {
    ShapeClick(view, tool, p);
  }
  ViewRestorePort(view);
  ViewQueueIdleTask(view);
  nbfloating::DrawPaletteRedrawTools(view);
}

void ClickScrollBar(ViewRecord* view, Point p, EventContext* c) {
  c->lastClickTime = 0;
  ControlHandle bar = nullptr;
  const SInt16 part = FindControl(p, view->port, &bar);
  if (bar == nullptr || part == 0) return;
  if (part == inThumb) {
    if (TrackControl(bar, p, nullptr) != 0) ViewClickScrollBar(view, bar, part);
    return;
  }
  ViewClickScrollBar(view, bar, part);
}

bool InRulers(const ViewRecord* view, Point p) {
  const ViewRulerSettings& s = view->rulers;
  return s.rulersShown != 0 && (PtInRect(p, &s.rulerCorner) || PtInRect(p, &s.hRuler) || PtInRect(p, &s.vRuler));
}

}  // namespace

SInt16 ViewEffectiveTool(const ViewRecord* view, bool command) {
  const ViewToolState* tools = ViewToolsOf(view);
  if (tools == nullptr) return kToolArrow;
  if (!command) return tools->tool;
  /* Command gives the arrow over a drawing tool, else the tool used last. */
  return tools->tool != kToolArrow ? SInt16(kToolArrow) : tools->previousTool;
}

extern "C" {

void MappingTransactionName(const ItemMapping* mapping, StringPtr name) {
  SInt16 item = MappingChangesSize(mapping) ? kResizeName : kMoveName;
  if (mapping->kind >= 1 && mapping->kind <= 3) item = kReshapeName;
  GetIndString(name, kTransactionNames, item);
}

OMStatus ViewSendToSelectedItem(ObjectID view, SInt32 code) {
  if (ViewGetSelectionCount(view) != 1) return kOMDone;
  const ObjectID item = ViewGetSelectedItem(view);
  return item == 0 ? kOMDone : OMSendSimpleMsg(item, code);
}

OMStatus ViewSendToViewObject(ObjectID view, SInt32 code) { return OMSendSimpleMsg(view, code); }

OMStatus SelectViewItemOfObject(ObjectID, ObjectID object) {
  if (object != 0) ViewItemSelectTop(object);
  return kOMDone;
}

/* Without an object the view's first selected item is shown: what the
   user just added or picked is selected, and outputs added below the
   visible part of the page would otherwise arrive unseen. */
OMStatus ViewScrollItemIntoView(ObjectID view, ObjectID object) {
  if (object == 0) object = ViewGetSelectedItem(view);
  if (object == 0) return kOMDone;
  ItemIdsMessage m{};
  m.header.target = view;
  m.header.code = kViewScrollItemIntoView;
  m.first = object;
  return OMSendMessage(&m.header);
}

void ViewEndEditingAndDeselect(ViewRecord* view) {
  if (!Valid(view)) return;
  ViewEndItemEditing(view);
  OMSendSimpleMsg(view->viewObject, kViewDeselectAll);
}

/* A press in the rulers drags their zero point; the rulers take it even
   when the zero stays where it was. */
Boolean ViewClickRulers(ViewRecord* view, Point p) {
  if (!InRulers(view, p)) return false;
  (void)ViewDragRulerZero(view, p);
  return true;
}

OMStatus ViewClick(ViewRecord* view, EventContext* c) {
  if (!Valid(view) || view->port == nullptr || c == nullptr) return kOMNotHandled;
  SetPort(view->port);
  SetOrigin(0, 0);
  ClipRect(&view->port->portRect);
  const Point p = c->local;
  if (PtInRect(p, &view->hScrollRect) || PtInRect(p, &view->vScrollRect)) {
    ClickScrollBar(view, p, c);
  } else if (view->calcCheckBox != nullptr && TestControl(view->calcCheckBox, p) != 0) {
    ViewClickCalculationSwitch(view, p);
  } else if (PtInRect(p, &view->messageRect)) {
    /* the ruler corner of the frame takes no clicks */
  } else if (ViewToggleHit(view, p)) {
    ViewClickBrowserToggle(view, c);
  } else if (view->paneWidth > 0 && PtInRect(p, &view->paneRect)) {
    if (view->browserTile != 0) {
      TileEventMessage m{};
      m.header.target = view->browserTile;
      m.header.code = kTileMouseDown;
      m.context = c;
      OMSendMessage(&m.header);
    }
  } else if (PtInRect(p, &view->topStripRect)) {
    ViewClickHeader(view, c);
  } else if (ViewClickRulers(view, p)) {
    /* the zero point was dragged */
  } else if (PtInRect(p, &view->contentRect)) {
    ContentClick(view, c);
  }
  return kOMDone;
}

}  // extern "C"
