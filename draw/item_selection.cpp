/*
** An item's selection handles, hit tests and selection. The selected flag
** and the owner's selection list stay in step through the notices 1457
** (joined) and 1456 (left); handles are drawn in pattern XOR by the callers,
** so drawing twice erases, and only inside a drawing bracket of the view.
*/
#include "draw/item_support.h"
#include "draw/view_items_internal.h"
#include "item_geometry.h"
#include "item_view_services.h"
#include "om_changes.h"

namespace nbdraw {

namespace {

constexpr SInt16 kDegenerateHandleSize = 1;

bool IsDegenerate(const Rect& r) { return r.bottom == r.top || r.right == r.left; }

/* The squares shown for an item: eight handles, or the two end handles of
   an item with no height or no width. */
int HandleSquares(const Rect& bounds, Rect squares[8]) {
  if (IsDegenerate(bounds)) {
    return ItemEndHandleRects(Point{bounds.top, bounds.left}, Point{bounds.bottom, bounds.right},
                              kDegenerateHandleSize, squares);
  }
  Point points[8];
  ItemHandlePoints(&bounds, points);
  for (int i = 0; i < 8; ++i) squares[i] = ItemHandleSquare(points[i]);
  return 8;
}

}  // namespace

/* The first handle, 0 to 7, whose square grown by 1 holds the point. */
bool HandleUnder(const Rect& bounds, Point p, UInt32* handle) {
  Point points[8];
  ItemHandlePoints(&bounds, points);
  for (UInt32 i = 0; i < 8; ++i) {
    Rect square = ItemHandleSquare(points[i]);
    InsetRect(&square, -1, -1);
    if (PtInRect(p, &square)) {
      *handle = i;
      return true;
    }
  }
  return false;
}

OMStatus ItemHitTest(ItemPointMessage& m) {
  ViewItemRecord* r = ItemOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  UInt32 handle = 0;
  if (HandleUnder(r->bounds, m.point, &handle)) m.value = kHitHandle;
  else m.value = PtInRect(m.point, &r->bounds) ? kHitInside : kHitNothing;
  return kOMDone;
}

OMStatus ItemHandleAt(ItemPointMessage& m) {
  ViewItemRecord* r = ItemOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  UInt32 handle = 0;
  m.found = HandleUnder(r->bounds, m.point, &handle) ? 1 : 0;
  m.value = m.found != 0 ? handle : 0;
  return kOMDone;
}

OMStatus ItemEnclosedBy(ItemRectMessage& m) {
  ViewItemRecord* r = ItemOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  Rect bounds = r->bounds;
  if (EmptyRect(&bounds)) {
    ++bounds.bottom;
    ++bounds.right;
  }
  Rect common;
  SectRect(&m.rect, &bounds, &common);
  m.flag = EqualRect(&common, &bounds) ? 1 : 0;
  return kOMDone;
}

OMStatus ItemDrawHandles(OMMessage* message) {
  ViewItemRecord* r = ItemOf(message->data);
  if (r == nullptr) return nilHandleErr;
  ViewRecord* view = nbitemview::GetViewPtrFromId(r->view);
  if (view == nullptr || view->drawingNesting == 0) return kOMDone;
  if (view->drawingSuspended != 0) return OMSendSimpleMsg(message->target, kItemInvalidateHandles);
  PenPat((r->flags & kItemLocked) != 0 ? &qd.gray : &qd.black);
  Rect squares[8];
  const int n = HandleSquares(r->bounds, squares);
  for (int i = 0; i < n; ++i) PaintRect(&squares[i]);
  return kOMDone;
}

OMStatus ItemInvalidateHandles(OMMessage* message) {
  ViewItemRecord* r = ItemOf(message->data);
  if (r == nullptr) return nilHandleErr;
  ViewRecord* view = nbitemview::GetViewPtrFromId(r->view);
  Rect squares[8];
  const int n = HandleSquares(r->bounds, squares);
  for (int i = 0; i < n; ++i) nbitemview::ViewInvalRect(view, &squares[i]);
  return kOMDone;
}

OMStatus ItemSelect(OMMessage* message) {
  ViewItemRecord* r = ItemOf(message->data);
  if (r == nullptr) return nilHandleErr;
  if ((r->flags & kItemSelected) == 0 && OMImChanging(message->target, kChangeKindEdit) == kOMDone) {
    FlipHandles(message->target);
    r = ItemOf(message->data);
    if (r != nullptr) r->flags |= kItemSelected;
  }
  r = ItemOf(message->data);
  return r == nullptr ? OMStatus(nilHandleErr) : SendPart(r->owner, kItemPartSelected, message->target);
}

OMStatus ItemDeselect(OMMessage* message) {
  ViewItemRecord* r = ItemOf(message->data);
  if (r == nullptr) return nilHandleErr;
  if ((r->flags & kItemSelected) == 0 || OMImChanging(message->target, kChangeKindEdit) != kOMDone) return kOMDone;
  FlipHandles(message->target);
  r = ItemOf(message->data);
  if (r != nullptr) r->flags &= UInt8(~kItemSelected);
  return kOMDone;
}

OMStatus ItemClearSelectedFlag(OMMessage* message) {
  ViewItemRecord* r = ItemOf(message->data);
  if (r == nullptr) return nilHandleErr;
  r->flags &= UInt8(~kItemSelected);
  return kOMDone;
}

/* A plain click concerns the item when it lands in the extent; a marquee
   when the item lies wholly inside it. */
OMStatus ItemSelectByRect(ItemRectMessage& m) {
  m.changed = 0;
  EnsureExtent(m.header.target);
  ViewItemRecord* r = ItemOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  const Point a{m.rect.top, m.rect.left};
  const Point b{m.rect.bottom, m.rect.right};
  const bool click = a.h == b.h && a.v == b.v;
  bool concerned = click && PtInRect(a, &r->extent);
  if (!concerned) {
    ItemRectMessage enclosed{};
    enclosed.header.target = m.header.target;
    enclosed.header.code = kItemEnclosedBy;
    enclosed.rect = m.rect;
    concerned = OMSendMessage(&enclosed.header) == kOMDone && enclosed.flag != 0;
  }
  if (!concerned) return kOMDone;
  r = ItemOf(m.header.data);
  const bool selected = (r->flags & kItemSelected) != 0;
  const bool wanted = !(m.flag != 0 && selected);
  if (wanted == selected) return kOMDone;
  if (OMImChanging(m.header.target, kChangeKindEdit) != kOMDone) return kOMDone;
  r = ItemOf(m.header.data);
  if (wanted) r->flags |= kItemSelected;
  else r->flags &= UInt8(~kItemSelected);
  const ObjectID owner = r->owner;
  FlipHandles(m.header.target);
  SendPart(owner, wanted ? kItemPartSelected : kItemPartLeft, m.header.target);
  m.changed = 1;
  return kOMDone;
}

}  // namespace nbdraw
