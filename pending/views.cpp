/*
** Stand-ins for view windows and results tables, until that work is built:
** class dispatchers that inherit everything (pending_classes.h), the view
** window's services that view items call (views.h), and a page composite
** that keeps its items in a list so that composites can be exercised.
*/
#include "pending/views.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <memory>

#include "analysis.h"
#include "numeric_helpers.h"
#include "om_classes.h"
#include "om_messages.h"
#include "om_selections.h"
#include "pending/pending_classes.h"
#include "platform/fixmath/fixmath.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"

PENDING_CLASS(TViewSet)

/* The view change classes. */
PENDING_CLASS(TViewSetChange)

namespace {

struct StandIn {
  std::map<ObjectID, std::unique_ptr<ViewRecord>> views;
  std::vector<Point> track;
  bool shiftHeld = false;
  Rect visibleArea{0, 0, 0, 0};
};

StandIn& State() {
  static StandIn state;
  return state;
}

/* The page composite: the composite record, then its items front first. */
struct PageCompositeRecord {
  CompositeRecord composite;
  Handle items;
};

PageCompositeRecord* PageOf(Handle h) {
  return h == nullptr || *h == nullptr || GetHandleSize(h) < Size(sizeof(PageCompositeRecord))
             ? nullptr
             : reinterpret_cast<PageCompositeRecord*>(*h);
}

OMStatus PageCreate(OMMessage* message) {
  auto& m = OMArgs<OMCreateMessage>(message);
  bool made = m.data == nullptr;
  if (made) m.data = NewHandleClear(sizeof(PageCompositeRecord));
  if (m.data == nullptr) return memFullErr;
  message->code = kOMInitializeData;
  OMStatus status = OMInheritMessage(message);
  message->code = kOMCreate;
  if (status != kOMDone && made) {
    DisposeHandle(m.data);
    m.data = nullptr;
  }
  return status;
}

OMStatus PagePartList(ComPartListMessage& m) {
  PageCompositeRecord* page = PageOf(m.header.data);
  m.list = nullptr;
  if (page == nullptr || page->items == nullptr) return kOMDone;
  Handle copy = page->items;
  if (HandToHand(&copy) != noErr) return memFullErr;
  m.list = copy;
  return kOMDone;
}

OMStatus PageAddOrRemove(ComPartMessage& m) {
  PageCompositeRecord* page = PageOf(m.header.data);
  if (page == nullptr || m.part == 0) return kOMNotHandled;
  Handle items = page->items;
  const UInt32 n = IdListCount(items);
  if (m.header.code == kComAddItem) {
    if (items == nullptr) {
      items = NewHandle(0);
      if (items == nullptr) return memFullErr;
      PageOf(m.header.data)->items = items;
    }
    SetHandleSize(items, Size(n + 1) * Size(sizeof(ObjectID)));
    if (MemError() != noErr) return memFullErr;
    auto* ids = reinterpret_cast<ObjectID*>(*items);
    std::memmove(ids + 1, ids, n * sizeof(ObjectID));
    ids[0] = m.part;
    return kOMDone;
  }
  auto* ids = reinterpret_cast<ObjectID*>(*items);
  for (UInt32 i = 0; i < n; ++i) {
    if (ids[i] != m.part) continue;
    std::memmove(ids + i, ids + i + 1, (n - i - 1) * sizeof(ObjectID));
    SetHandleSize(items, Size(n - 1) * Size(sizeof(ObjectID)));
    return kOMDone;
  }
  return kOMDone;
}

OMStatus PageDispose(OMMessage* message) {
  PageCompositeRecord* page = PageOf(message->data);
  Handle items = page == nullptr ? nullptr : page->items;
  OMStatus status = OMInheritMessage(message);
  if (items != nullptr) DisposeHandle(items);
  return status;
}

}  // namespace

extern "C" OMStatus TViewSetItemComposite(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kOMCreate: return PageCreate(message);
    case kOMDispose: return PageDispose(message);
    case kComPartList: return PagePartList(OMArgs<ComPartListMessage>(message));
    case kComAddItem:
    case kComRemoveItem: return PageAddOrRemove(OMArgs<ComPartMessage>(message));
    default: return OMInheritMessage(message);
  }
}

/* ---- Stand-in controls ---- */

ViewRecord* ViewStandInAttach(ObjectID viewObject) {
  ObjectID page = OMNewObject(kTViewSetItemCompositeClass, OMGetObjectDocument(viewObject));
  if (page == 0) return nullptr;
  auto record = std::make_unique<ViewRecord>();
  record->object = viewObject;
  record->pageComposite = page;
  record->penWidth = Long2Fix(1);
  record->background = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  record->drawingArea = Rect{0, 0, 500, 500};
  ViewRecord* view = record.get();
  State().views[viewObject] = std::move(record);
  ItemIdsMessage attach{};
  attach.header.target = page;
  attach.header.code = kItemAttach;
  attach.first = viewObject;
  attach.second = viewObject;
  OMSendMessage(&attach.header);
  return view;
}

void ViewStandInReset(void) {
  for (auto& entry : State().views) {
    ObjectID page = entry.second->pageComposite;
    if (OMValidObjectID(page)) OMDisposeObject(&page);
  }
  State() = StandIn{};
}

void ViewStandInScriptMouse(const std::vector<Point>& track, bool shiftHeld) {
  State().track = track;
  State().shiftHeld = shiftHeld;
}

void ViewStandInSetVisibleArea(const Rect& area) { State().visibleArea = area; }

/* ---- The view's services ---- */

ViewRecord* GetViewPtrFromId(ObjectID view) {
  auto found = State().views.find(view);
  return found == State().views.end() || !OMValidObjectID(view) ? nullptr : found->second.get();
}

ObjectID ViewGetObjectID(const ViewRecord* view) { return view == nullptr ? 0 : view->object; }

Boolean ViewIsIdle(ObjectID view) { return GetViewPtrFromId(view) != nullptr; }

void ViewBeginDrawing(ViewRecord* view) {
  if (view == nullptr) return;
  if (view->drawingNesting++ == 0 && view->port != nullptr) SetPort(view->port);
}

void ViewEndDrawing(ViewRecord* view) {
  if (view != nullptr && view->drawingNesting > 0) --view->drawingNesting;
}

void ViewInvalRect(ViewRecord* view, const Rect* rect) {
  if (view != nullptr) view->invalidated.push_back(*rect);
}

void ViewFitRectInDrawingArea(ViewRecord* view, const Rect* rect) {
  if (view == nullptr || EmptyRect(rect)) return;
  UnionRect(&view->drawingArea, rect, &view->drawingArea);
}

void ViewSetSingleSelectionMode(ViewRecord* view, Boolean on) {
  if (view != nullptr) view->singleSelection = on ? 1 : 0;
}

Boolean ViewGetSingleSelectionMode(const ViewRecord* view) { return view != nullptr && view->singleSelection != 0; }

void ViewGatherSelectionStyle(Handle items, ItemStyleAttributes* style) {
  const UInt32 n = IdListCount(items);
  bool first = true;
  for (UInt32 i = 0; i < n; ++i) {
    ItemStyleAttributes answer{};
    ItemStyleMessage m{};
    m.header.target = reinterpret_cast<ObjectID*>(*items)[i];
    m.header.code = kItemGetStyle;
    m.style = &answer;
    if (OMSendMessage(&m.header) != kOMDone) continue;
    if (first) {
      *style = answer;
      style->allHave = answer.present;
      style->someHave = answer.present;
      first = false;
    } else {
      style->allHave &= answer.present;
      style->someHave |= answer.present;
    }
  }
}

Boolean RectIsVisible(const Rect* rect) {
  const Rect& area = State().visibleArea;
  if (EmptyRect(&area)) return true;
  Rect common;
  return SectRect(rect, &area, &common);
}

Point ConstrainPoint(Point point, Point anchor) {
  if (!State().shiftHeld) return point;
  const int dh = point.h - anchor.h;
  const int dv = point.v - anchor.v;
  const int ah = std::abs(dh);
  const int av = std::abs(dv);
  Point out = anchor;
  if (ah <= 2 * av && av <= 2 * ah) {
    const int m = std::min(ah, av);
    out.h = SInt16(anchor.h + (dh < 0 ? -m : m));
    out.v = SInt16(anchor.v + (dv < 0 ? -m : m));
  } else if (ah > av) {
    out.h = point.h;
  } else {
    out.v = point.v;
  }
  return out;
}

Point ViewConstrainCallback(Point point, Point anchor, void*) { return ConstrainPoint(point, anchor); }

Point TrackDragItem(ViewRecord*, Point start, TrackOutlineProc erase, TrackPointProc move,
                    TrackConstrainProc constrain, Boolean, const Rect*, void* eraseArg, void* moveArg,
                    void* constrainArg) {
  Point last = start;
  bool moved = false;
  for (Point p : State().track) {
    if (constrain != nullptr) p = constrain(p, start, constrainArg);
    if (p.h == last.h && p.v == last.v && moved) continue;
    if (moved && erase != nullptr) erase(eraseArg);
    if (move != nullptr) move(p, moveArg);
    moved = true;
    last = p;
  }
  State().track.clear();
  return last;
}

/* The handle's reference point follows the mouse: corners move both
   coordinates, edge middles one; the opposite sides stay. */
static Rect ResizedRect(const Rect& start, SInt32 handle, Point p, Point minimum) {
  Rect r = start;
  const bool top = handle == 0 || handle == 1 || handle == 2;
  const bool right = handle == 2 || handle == 3 || handle == 4;
  const bool bottom = handle == 4 || handle == 5 || handle == 6;
  const bool left = handle == 6 || handle == 7 || handle == 0;
  if (top) r.top = SInt16(std::min<int>(p.v, r.bottom - minimum.v));
  if (bottom) r.bottom = SInt16(std::max<int>(p.v, r.top + minimum.v));
  if (left) r.left = SInt16(std::min<int>(p.h, r.right - minimum.h));
  if (right) r.right = SInt16(std::max<int>(p.h, r.left + minimum.h));
  return r;
}

Rect TrackResizeItem(ViewRecord*, Point anchor, SInt32 handle, const Rect* start, TrackOutlineProc erase,
                     TrackRectProc draw, TrackConstrainProc constrain, Boolean, const Rect*, Point minimumSize,
                     void* eraseArg, void* drawArg, void* constrainArg) {
  Rect current = *start;
  bool drawn = false;
  for (Point p : State().track) {
    if (constrain != nullptr) p = constrain(p, anchor, constrainArg);
    Rect next = ResizedRect(*start, handle, p, minimumSize);
    if (drawn && EqualRect(&next, &current)) continue;
    if (drawn && erase != nullptr) erase(eraseArg);
    if (draw != nullptr) draw(&next, drawArg);
    drawn = true;
    current = next;
  }
  State().track.clear();
  return current;
}

/* ---- Mappings ---- */

void MappingInit(ItemMapping* mapping, const Rect* source, const Rect* destination) {
  mapping->kind = 0;
  mapping->source = *source;
  mapping->destination = *destination;
}

void MappingInitDefault(ItemMapping* mapping) {
  const Rect page{0, 0, 500, 500};
  MappingInit(mapping, &page, &page);
}

/* One coordinate mapped from the source span to the destination span in
   Fixed arithmetic; a source of no extent is only moved. */
static SInt16 MapCoordinate(SInt16 x, SInt16 sourceLow, SInt16 sourceHigh, SInt16 destLow, SInt16 destHigh) {
  const int sourceSpan = sourceHigh - sourceLow;
  const int destSpan = destHigh - destLow;
  if (sourceSpan == 0 || sourceSpan == destSpan) return SInt16(destLow + (x - sourceLow));
  const Fixed ratio = FixDiv(Long2Fix(destSpan), Long2Fix(sourceSpan));
  return SInt16(destLow + FixRound(FixMul(Long2Fix(x - sourceLow), ratio)));
}

Rect MappingMapRect(const ItemMapping* mapping, const Rect* rect) {
  if (mapping->kind != 0 && mapping->kind != 4) return Rect{0, 0, 0, 0};
  const Rect& s = mapping->source;
  const Rect& d = mapping->destination;
  if (EqualRect(rect, &s)) return d;
  Rect out;
  out.top = MapCoordinate(rect->top, s.top, s.bottom, d.top, d.bottom);
  out.bottom = MapCoordinate(rect->bottom, s.top, s.bottom, d.top, d.bottom);
  out.left = MapCoordinate(rect->left, s.left, s.right, d.left, d.right);
  out.right = MapCoordinate(rect->right, s.left, s.right, d.left, d.right);
  return out;
}

Boolean MappingChangesSize(const ItemMapping* mapping) {
  if (mapping->kind != 0 && mapping->kind != 4) return false;
  const Rect& s = mapping->source;
  const Rect& d = mapping->destination;
  return s.right - s.left != d.right - d.left || s.bottom - s.top != d.bottom - d.top;
}

/* ---- Geometry ---- */

Point PtDelta(Point a, Point b) { return Point{SInt16(a.v - b.v), SInt16(a.h - b.h)}; }

Boolean RectEnclosedBy(const Rect* rect, const Rect* outer) {
  Rect r = *rect;
  if (EmptyRect(&r)) {
    ++r.bottom;
    ++r.right;
  }
  return r.top >= outer->top && r.left >= outer->left && r.bottom <= outer->bottom && r.right <= outer->right;
}

Rect RectFromPointPair(Point a, Point b) {
  Rect r;
  SetRectFromPoints(&r, a, b);
  return r;
}

void SetRectFromPoints(Rect* rect, Point a, Point b) { Pt2Rect(a, b, rect); }

Point OffsetPointByHalfPen(Point point, SInt16 penSize) {
  const SInt16 half = SInt16(penSize >> 1);
  return Point{SInt16(point.v - half), SInt16(point.h - half)};
}

void OvalPointAtAngle(const Rect* rect, SInt16 angle, Point* point) {
  constexpr Fixed kFixedDegree = 0x0478;   /* pi / 180 in 16.16 */
  const Fixed radians = FixMul(Long2Fix(NormalizeDegrees(angle)), kFixedDegree);
  const Fixed halfWidth = Long2Fix(rect->right - rect->left) / 2;
  const Fixed halfHeight = Long2Fix(rect->bottom - rect->top) / 2;
  const Fixed h = Long2Fix(rect->left) + halfWidth + FracMul(halfWidth, FracSin(radians));
  const Fixed v = Long2Fix(rect->top) + halfHeight - FracMul(halfHeight, FracCos(radians));
  point->h = FixRound(h);
  point->v = FixRound(v);
}

/* ---- What the analysis framework asks of views ---- */

namespace {

SInt32 gBusyCount = 0;
ObjectID gBusyView = 0;
Boolean gStoresResults = true;

UInt8 KeyLetter(SInt16 role) {
  if (role < 1) return 0;
  Str255 key;
  GetIndString(key, kAnalysisRoleKeysList, role);
  return key[0] > 0 ? key[1] : 0;
}

}  // namespace

extern "C" {

OMStatus DefaultRoleDescriptions(SInt16* count, Handle* descriptions) {
  struct Role {
    SInt16 role;
    SInt16 item;
    UInt8 kind;
  };
  static const Role kRoles[] = {{kRoleContinuous, 1, 0}, {kRoleRemove, 12, 3}, {kRoleSplit, 8, 1}};
  *count = 0;
  *descriptions = NewHandleClear(sizeof kRoles / sizeof kRoles[0] * sizeof(RoleDescription));
  if (*descriptions == nullptr) return memFullErr;
  auto* d = reinterpret_cast<RoleDescription*>(**descriptions);
  for (const Role& r : kRoles) {
    Str255 name;
    GetIndString(name, kAnalysisRoleNamesList, r.item);
    if (name[0] > 31) name[0] = 31;
    std::memcpy(d->name, name, name[0] + 1u);
    d->role = r.role;
    d->keyLetter = KeyLetter(r.role);
    d->shown = 1;
    d->kind = r.kind;
    ++d;
  }
  *count = SInt16(sizeof kRoles / sizeof kRoles[0]);
  return kOMDone;
}

OMStatus DefaultRoleSummary(SInt16* count, Handle* entries) {
  static const SInt16 kRoles[] = {kRoleContinuous, kRoleNominal, kRoleRemove, kRoleSplit};
  *count = 0;
  *entries = NewHandleClear(sizeof kRoles / sizeof kRoles[0] * sizeof(RoleKeyEntry));
  if (*entries == nullptr) return memFullErr;
  auto* e = reinterpret_cast<RoleKeyEntry*>(**entries);
  for (SInt16 role : kRoles) *e++ = RoleKeyEntry{role, KeyLetter(role), 0};
  *count = SInt16(sizeof kRoles / sizeof kRoles[0]);
  return kOMDone;
}

void ViewBeginBusy(ObjectID view) {
  ++gBusyCount;
  gBusyView = view;
}
void ViewSuspendDrawing(ObjectID) {}
void ViewResumeDrawing(ObjectID) {}
void ViewFlushPendingInval(ObjectID) {}
void ViewForceDrawingOn(ObjectID, SInt16* count) { *count = 0; }
void ViewSetDrawingRequestCount(ObjectID, SInt16) {}
void ViewSend1456(ObjectID, ObjectID) {}

Boolean ViewClassStoresResults(void) { return gStoresResults; }
void SetViewClassStoresResultsForTesting(Boolean on) { gStoresResults = on; }

}  // extern "C"

SInt32 PendingViewBusyCount() { return gBusyCount; }
ObjectID PendingLastBusyView() { return gBusyView; }
void PendingViewsReset() {
  gBusyCount = 0;
  gBusyView = 0;
}

/* ---- The view's selection services the results browser calls ---- */

std::vector<std::string>& PendingViewSelectionCalls() {
  static std::vector<std::string> calls;
  return calls;
}

extern "C" {

OMStatus ViewSendToSelectedItem(ObjectID, SInt32 code) {
  PendingViewSelectionCalls().push_back("item " + std::to_string(code));
  return kOMDone;
}

OMStatus ViewSendToViewObject(ObjectID, SInt32 code) {
  PendingViewSelectionCalls().push_back("view " + std::to_string(code));
  return kOMDone;
}

OMStatus SelectViewItemOfObject(ObjectID, ObjectID object) {
  PendingViewSelectionCalls().push_back("select " + std::to_string(object));
  return kOMDone;
}

OMStatus ViewScrollItemIntoView(ObjectID, ObjectID object) {
  PendingViewSelectionCalls().push_back("scroll " + std::to_string(object));
  return kOMDone;
}

}  // extern "C"

/* ---- What the analysis browser asks of a view ---- */

namespace {

std::map<ObjectID, std::vector<ObjectID>>& SelectedAnalyses() {
  static std::map<ObjectID, std::vector<ObjectID>> m;
  return m;
}
std::map<ObjectID, VarUsage>& HoldingAreas() {
  static std::map<ObjectID, VarUsage> m;
  return m;
}

}  // namespace

void PendingSetSelectedAnalyses(ObjectID view, const std::vector<ObjectID>& analyses) {
  SelectedAnalyses()[view] = analyses;
}

void PendingSetHoldingArea(ObjectID view, VarUsage usage) {
  VarUsage& held = HoldingAreas()[view];
  if (held != nullptr) DisposeVarUsage(&held);
  held = usage != nullptr ? CopyVarUsage(usage) : nullptr;
}

void PendingClearViewSelections() {
  SelectedAnalyses().clear();
  for (auto& [view, usage] : HoldingAreas()) {
    if (usage != nullptr) DisposeVarUsage(&usage);
  }
  HoldingAreas().clear();
}

extern "C" {

OMStatus DetermineSelectedAnalyses(ObjectID view, UInt8, SInt32* count, Handle* analyses) {
  *count = 0;
  *analyses = nullptr;
  const auto it = SelectedAnalyses().find(view);
  if (it == SelectedAnalyses().end() || it->second.empty()) return kOMDone;
  *analyses = NewHandle(Size(it->second.size() * sizeof(ObjectID)));
  if (*analyses == nullptr) return memFullErr;
  std::memcpy(**analyses, it->second.data(), it->second.size() * sizeof(ObjectID));
  *count = SInt32(it->second.size());
  return kOMDone;
}

VarUsage ReturnHoldingAreaVariables(ObjectID view) {
  const auto it = HoldingAreas().find(view);
  if (it == HoldingAreas().end()) return nullptr;
  VarUsage usage = it->second;
  HoldingAreas().erase(it);
  return usage;
}

}  // extern "C"
