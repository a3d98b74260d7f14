/*
** Moving and resizing a shape whose outline is a polygon (polygons, and
** splines through the polygon of their curve): the feedback is the whole
** outline, offset by the drag or mapped from the bounds to the tracked
** rect, framed in the pen the caller's XOR drawing uses, so the user sees
** the shape itself move rather than its bounds. The outline is only copied;
** what the move does to the item is the mapping the message answers.
*/
#include <algorithm>

#include "draw/shape_internal.h"
#include "platform/memory/memory.h"
#include "platform/quickdraw/quickdraw.h"

namespace nbshape {

namespace {

struct OutlineTrack {
  PolyHandle shown;
  PolyHandle original;
  Rect bounds;
  Point start;
  Point dragged;
  SInt32 handle;
  bool closed;
};

void FrameShown(void* arg) {
  auto* t = static_cast<OutlineTrack*>(arg);
  if (t->shown != nullptr) FramePolygonPoints(t->shown, t->closed);
}

void Replace(OutlineTrack* t, PolyHandle fresh) {
  if (t->shown != nullptr) KillPoly(t->shown);
  t->shown = fresh;
}

PolyHandle CopyOf(PolyHandle poly) {
  Handle h = reinterpret_cast<Handle>(poly);
  if (h == nullptr || HandToHand(&h) != noErr) return nullptr;
  return reinterpret_cast<PolyHandle>(h);
}

void DragStep(Point p, void* arg) {
  auto* t = static_cast<OutlineTrack*>(arg);
  const Point d = PtDelta(p, t->start);
  Replace(t, CopyOf(t->original));
  if (t->shown != nullptr) OffsetPoly(t->shown, d.h, d.v);
  FrameShown(t);
}

Point KeepDragged(Point p, Point anchor, void* arg) {
  auto* t = static_cast<OutlineTrack*>(arg);
  t->dragged = ConstrainPoint(p, anchor);
  return t->dragged;
}

void ResizeStep(const Rect*, void* arg) {
  auto* t = static_cast<OutlineTrack*>(arg);
  const Rect tracked = ResizedPair(t->bounds, t->handle, t->dragged);
  Replace(t, CopyOf(t->original));
  if (t->shown != nullptr) PolygonMapPoints(t->shown, t->bounds, tracked);
  FrameShown(t);
}

void UseShapePen(const ShapeRecord& shape) {
  const SInt16 pen = std::max<SInt16>(1, PenPixels(shape.style));
  PenSize(pen, pen);
}

}  // namespace

void DragOutline(ItemClickMessage& m, PolyHandle outline, bool closed, const ShapeRecord& shape) {
  OutlineTrack t{nullptr, outline, shape.item.bounds, m.point, m.point, 0, closed};
  UseShapePen(shape);
  ViewRecord* view = nbitemview::GetViewPtrFromId(shape.item.view);
  const nbitemview::TrackingPort port(view);
  const Point last = nbitemview::TrackDragItem(view, m.point, FrameShown, DragStep, ViewConstrainCallback,
                                               m.outlineGiven, &m.outline, &t, &t, nullptr);
  if (t.shown != nullptr) {
    FrameShown(&t);
    KillPoly(t.shown);
  }
  nbdraw::AnswerDragMapping(m, shape.item.bounds, PtDelta(last, m.point), true);
}

void ResizeOutline(ItemClickMessage& m, PolyHandle outline, bool closed, const ShapeRecord& shape) {
  const Rect bounds = shape.item.bounds;
  OutlineTrack t{nullptr, outline, bounds, m.point, m.point, SInt32(m.handle), closed};
  Point refs[8];
  ItemHandlePoints(&bounds, refs);
  if (t.handle >= 0 && t.handle < 8) t.dragged = refs[t.handle];
  UseShapePen(shape);
  ViewRecord* view = nbitemview::GetViewPtrFromId(shape.item.view);
  const nbitemview::TrackingPort port(view);
  nbitemview::TrackResizeItem(view, m.point, t.handle, &bounds, FrameShown,
                              ResizeStep, KeepDragged, 0, m.outlineGiven != 0 ? &m.outline : &bounds, Point{0, 0}, &t,
                              &t, &t);
  const bool tracked = t.shown != nullptr;
  if (tracked) {
    FrameShown(&t);
    KillPoly(t.shown);
  }
  const Rect final = tracked ? ResizedPair(bounds, t.handle, t.dragged) : bounds;
  m.changed = 0;
  if (!EqualRect(&final, &bounds)) {
    MappingInit(&m.mapping, &bounds, &final);
    m.changed = 1;
  }
}

}  // namespace nbshape
