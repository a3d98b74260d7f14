/*
** TArc (class 91): part of the ellipse inscribed in the bounds, from a
** start angle over a signed extent (QuickDraw degrees: 0 at 12 o'clock,
** clockwise). Unfilled it is the curve alone, filled a wedge with its two
** radii. Most questions about its place use the arc frame, the rect that
** encloses the drawn part, rather than the whole ellipse's bounds.
**
** A mapping that turns the ellipse's rect inside out mirrors the angles,
** so a flipped arc still runs between the same points of its picture.
** Angle changes are announced as edits before they are made: the move
** record of a mapping restores bounds only, and Undo must bring the
** angles back as well.
*/
#include <cstddef>

#include "draw/draw_classes.h"
#include "draw/shape_internal.h"
#include "draw/view_items_internal.h"
#include "rgb_colors.h"
#include "om_changes.h"
#include "platform/little_endian.h"
#include "view_items_gdi.h"

namespace {

using namespace nbshape;

// A full turn of 360 has a special meaning as an extent: Draw paints it as an oval, and Wrap
// leaves it as it is.
constexpr SInt16 kFullTurn = 360;
constexpr UInt16 kArcMask = kStyleArrowheads | kStyleFillColor | kStyleFillPattern;
// Mapping kind for a change of angles. Reshape packs the new start into destination.top and the
// new extent into destination.left, and ApplyMapping reads them back from there, so the two must
// change together.
constexpr SInt32 kMappingAngles = 1;

// The pointer is good only while the handle's block stays put. Methods here therefore copy the
// record to a local, or call ArcOf again after a call that may move or free the block.
ArcRecord* ArcOf(Handle h) { return nbdraw::RecordAs<ArcRecord>(h); }

// Values from 0 to 360 pass unchanged, so an extent of 360 does not collapse to 0. Outside that
// range the remainder keeps its sign: 450 becomes 90, while -90 stays -90, which keeps a
// counterclockwise extent counterclockwise.
SInt16 Wrap(SInt16 angle) {
  if (angle < 0 || angle > kFullTurn) return SInt16(angle % kFullTurn);
  return angle;
}

bool Filled(const ArcRecord& a) { return a.shape.style.shFill != 0; }

// Draws in whatever pen mode is current. Under patXor a second call with the same arguments
// removes the first image, so the caller must keep the arguments it drew with.
void DrawArcFeedback(const Rect& bounds, SInt16 start, SInt16 extent, SInt16 size, bool radii, UInt32 heads) {
  ArcFrameWithArrowheads(&bounds, start, extent, size, radii ? 1 : 0, UInt8(heads));
}

Point PointAt(const Rect& r, SInt16 angle) {
  Point p;
  OvalPointAtAngle(&r, angle, &p);
  return p;
}

// squares[0] lies at the start angle and squares[1] at the far end. The sum is not wrapped: a
// start of 300 with an extent of 90 asks for the point at 390.
void EndSquares(const ArcRecord& a, Rect squares[2]) {
  squares[0] = ItemHandleSquare(PointAt(a.shape.item.bounds, a.startAngle));
  squares[1] = ItemHandleSquare(PointAt(a.shape.item.bounds, SInt16(a.startAngle + a.arcExtent)));
}

// Hit and DrawHandles both ask this, so the squares that answer a click are the ones on screen.
bool InReshapeMode(const ArcRecord& a) {
  return nbitemview::ViewGetSingleSelectionMode(nbitemview::GetViewPtrFromId(a.shape.item.view)) != 0;
}

/* ---- Stored block and lifecycle ---- */

OMStatus Flatten(FlattenMessage& m) {
  ArcRecord* r = ArcOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  // Work goes on from a copy, because the block behind the handle may move while the stored block
  // is being written.
  const ArcRecord a = *r;
  // The arc's own fields sit at offsets 4, 8 and 10, little-endian. Unflatten reads the same
  // offsets, so a change to the layout must be made in both places or stored arcs read back
  // wrongly.
  return WriteBlock(m, kArcBlockSize, [&](UInt8* b) {
    nble::PutU32(b + 4, a.arrowheads);
    nble::PutI16(b + 8, a.startAngle);
    nble::PutI16(b + 10, a.arcExtent);
  });
}

OMStatus Unflatten(UnflattenMessage& m) {
  return ReadBlock(m, sizeof(ArcRecord), kArcBlockSize, [](Handle data, const UInt8* b) {
    ArcRecord* r = ArcOf(data);
    r->arrowheads = nble::GetU32(b + 4);
    r->startAngle = nble::GetI16(b + 8);
    r->arcExtent = nble::GetI16(b + 10);
    return kOMDone;
  });
}

// The inherited handler runs first, and its failure is returned with the arrowheads untouched.
// After success the arc takes over the view's current arrowheads, or keeps its own when the id
// finds no view.
OMStatus Attach(OMMessage* message) {
  OMStatus status = OMInheritMessage(message);
  ArcRecord* r = ArcOf(message->data);
  if (status != kOMDone || r == nullptr) return status;
  if (ViewRecord* view = nbitemview::GetViewPtrFromId(r->shape.item.view)) r->arrowheads = view->arrowheads;
  return kOMDone;
}

/* ---- Questions ---- */


OMStatus Hit(ItemPointMessage& m) {
  m.value = kHitNothing;
  if (ArcOf(m.header.data) == nullptr) return nilHandleErr;
  if (!ItemVisible(m.header.target)) return kOMDone;
  // The record is fetched anew after ItemVisible rather than kept across that call.
  const ArcRecord a = *ArcOf(m.header.data);
  // In reshape mode the two end squares are tested before the frame's handles. Both report
  // kHitHandle, so the caller learns that a handle was hit but not which kind.
  if (InReshapeMode(a)) {
    Rect ends[2];
    EndSquares(a, ends);
    if (PtInRect(m.point, &ends[0]) || PtInRect(m.point, &ends[1])) {
      m.value = kHitHandle;
      return kOMDone;
    }
  }
  const Rect frame = ArcFrameOf(&a);
  UInt32 handle = 0;
  if (nbdraw::HandleUnder(frame, m.point, &handle)) {
    m.value = kHitHandle;
    return kOMDone;
  }
  const SInt16 answer = PtInArcWedge(a.shape.item.bounds, a.startAngle, a.arcExtent, m.point);
  // An answer of 1 from PtInArcWedge counts for any arc, but 0 counts only for a filled one. A
  // click within an unfilled arc thus stays kHitNothing and can reach an item beneath.
  if (answer == 1 || (answer == 0 && Filled(a))) m.value = kHitInside;
  return kOMDone;
}

OMStatus HandleAt(ItemPointMessage& m) {
  ArcRecord* r = ArcOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  UInt32 handle = 0;
  // Handle numbers start at 0, so m.value alone cannot tell the first handle from a miss. Callers
  // must look at m.found.
  m.found = nbdraw::HandleUnder(ArcFrameOf(r), m.point, &handle) ? 1 : 0;
  m.value = m.found != 0 ? handle : 0;
  return kOMDone;
}

OMStatus EnclosedBy(ItemRectMessage& m) {
  ArcRecord* r = ArcOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  const Rect frame = ArcFrameOf(r);
  m.flag = RectEnclosedBy(&frame, &m.rect) ? 1 : 0;
  return kOMDone;
}

OMStatus AnswerFrame(ItemRectMessage& m) {
  ArcRecord* r = ArcOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  m.rect = ArcFrameOf(r);
  return kOMDone;
}

OMStatus GetStyle(ItemStyleMessage& m) {
  ArcRecord* r = ArcOf(m.header.data);
  // A missing record is answered as no arrowheads instead of as an error.
  const UInt32 heads = r == nullptr ? 0 : r->arrowheads;
  return AnswerStyleBits(m, kArcMask, &heads);
}

// The byte offset tells the shared helper where this class keeps its arrowheads, so the field may
// move within ArcRecord without a change here.
OMStatus SetStyle(ItemStyleMessage& m) { return TakeArrowheads(m, offsetof(ArcRecord, arrowheads), true); }

/* ---- Drawing ---- */

OMStatus Draw(OMMessage* message) {
  ArcRecord* r = ArcOf(message->data);
  if (r == nullptr) return nilHandleErr;
  const ArcRecord a = *r;
  const ShapeStyle& s = a.shape.style;
  const Rect b = a.shape.item.bounds;
  if (Filled(a)) {
    SetForeRGB(&s.fillColor);
    // Only an extent of exactly 360 is painted as a whole oval; any other value, negative ones
    // included, goes to the arc call.
    if (a.arcExtent == kFullTurn) GdiPaintOvalWithPattern(&s.fillColor, s.shFill, &b);
    else GdiPaintArcWithPattern(&s.fillColor, s.shFill, &b, a.startAngle, a.arcExtent);
  }
  // The pen is set up after the fill, which has changed the foreground colour, and the outline
  // then lies on top of the filled area.
  UsePen(s);
  const SInt16 w = RoundedWidth(s);
  PenSize(w, w);
  ArcFrameWithArrowheads(&b, a.startAngle, a.arcExtent, w, Filled(a) ? 1 : 0, UInt8(a.arrowheads));
  return kOMDone;
}

OMStatus DrawHandles(OMMessage* message) {
  ArcRecord* r = ArcOf(message->data);
  if (r == nullptr) return nilHandleErr;
  const ArcRecord a = *r;
  if (InReshapeMode(a)) {
    // The end squares of a locked item are painted gray instead of black.
    PenPat((a.shape.item.flags & kItemLocked) != 0 ? &qd.gray : &qd.black);
    Rect ends[2];
    EndSquares(a, ends);
    PaintRect(&ends[0]);
    PaintRect(&ends[1]);
    return kOMDone;
  }
  const Rect frame = ArcFrameOf(&a);
  Rect squares[8];
  int count = 8;
  // A frame without width or height is a line, on which the eight handle points would coincide. It
  // gets end handles instead, and the helper's return value says how many entries of squares are
  // filled in.
  if (frame.right == frame.left || frame.bottom == frame.top) {
    count = ItemEndHandleRects(Point{frame.top, frame.left}, Point{frame.bottom, frame.right},
                               PenPixels(a.shape.style), squares);
  } else {
    Point points[8];
    ItemHandlePoints(&frame, points);
    for (int i = 0; i < 8; ++i) squares[i] = ItemHandleSquare(points[i]);
  }
  for (int i = 0; i < count; ++i) PaintRect(&squares[i]);
  return kOMDone;
}

OMStatus ComputeExtent(OMMessage* message) {
  ArcRecord* r = ArcOf(message->data);
  if (r == nullptr) return nilHandleErr;
  const SInt16 w = RoundedWidth(r->shape.style);
  // The margin is the larger of (w + 4) / 2 + 1 and w. A width of 1 gives 3, a width of 10 gives
  // 10, and from 7 up the width itself decides. The negative inset below grows the arc frame by
  // this margin on all four sides.
  const SInt16 d = std::max<SInt16>(SInt16((w + 4) / 2 + 1), w);
  Rect extent = ArcFrameOf(r);
  InsetRect(&extent, SInt16(-d), SInt16(-d));
  r->shape.item.extent = extent;
  r->shape.item.extentValid = 1;
  return kOMDone;
}

// In exclusive-or mode the same drawing made twice restores the pixels, so handles can be taken
// off the screen by painting them again.
OMStatus PreparePen(OMMessage*) {
  PenPat(&qd.black);
  PenMode(patXor);
  return kOMDone;
}

/* ---- Tracking ---- */

struct ArcTrack {
  Point anchor;
  Point dragged;
  // bounds, start and extent describe the image now on screen. EraseArc redraws from them, so the
  // old image must be erased before a step changes them, or its pixels stay behind.
  Rect bounds;       /* of the ellipse shown */
  SInt16 start;
  SInt16 extent;
  SInt16 size;
  bool radii;
  UInt32 heads;
  // Set by the first ShowArc and not cleared by EraseArc. After tracking it tells the caller
  // whether there is an image to erase and whether any step ran.
  bool shown;
  /* resizing */
  Rect frame;
  // The base values hold the arc as it was at the press. Dragging and resizing compute every step
  // from them, not from the step before, so rounding does not add up.
  Rect baseBounds;
  SInt16 baseStart;
  SInt16 baseExtent;
  SInt32 handle;
  /* end dragging */
  bool dragStart;
};

void EraseArc(void* arg) {
  auto* t = static_cast<ArcTrack*>(arg);
  DrawArcFeedback(t->bounds, t->start, t->extent, t->size, t->radii, t->heads);
}

void ShowArc(ArcTrack* t) {
  t->shown = true;
  DrawArcFeedback(t->bounds, t->start, t->extent, t->size, t->radii, t->heads);
}

void CreateStep(Point p, void* arg) {
  auto* t = static_cast<ArcTrack*>(arg);
  t->dragged = p;
  ArcFromDrag(t->anchor, p, &t->bounds, &t->start, &t->extent);
  ShowArc(t);
}

void DragStep(Point p, void* arg) {
  auto* t = static_cast<ArcTrack*>(arg);
  const Point d = PtDelta(p, t->anchor);
  t->bounds = t->baseBounds;
  OffsetRect(&t->bounds, d.h, d.v);
  ShowArc(t);
}

// A constraint callback with a needed side effect: it stores the constrained point, and ResizeStep
// works from that point and ignores the rect it is handed. Without it the arc would not follow the
// mouse.
Point KeepDragged(Point p, Point anchor, void* arg) {
  auto* t = static_cast<ArcTrack*>(arg);
  t->dragged = ConstrainPoint(p, anchor);
  return t->dragged;
}

void ResizeStep(const Rect*, void* arg) {
  auto* t = static_cast<ArcTrack*>(arg);
  // The user drags the frame of the drawn part, but the record holds the whole ellipse. The change
  // from old to new frame is therefore made into a mapping and applied to the ellipse's bounds.
  const Rect tracked = ResizedPair(t->frame, t->handle, t->dragged);
  ItemMapping mapping;
  MappingInit(&mapping, &t->frame, &tracked);
  const Rect mapped = MappingMapRect(&mapping, &t->baseBounds);
  t->start = t->baseStart;
  t->extent = t->baseExtent;
  // The angles must be mirrored while mapped may still be inside out, since that is how a flip is
  // recognised. RectFromPointPair puts the corners in order afterwards and the sign of the flip is
  // lost.
  ArcMirrorAngles(&mapped, &t->start, &t->extent);
  t->bounds = RectFromPointPair(Point{mapped.top, mapped.left}, Point{mapped.bottom, mapped.right});
  ShowArc(t);
}

void EndStep(Point p, void* arg) {
  auto* t = static_cast<ArcTrack*>(arg);
  if (!t->shown) {
    ShowArc(t);   /* hides the item's own image under inverting mode */
  }
  int16_t angle = 0;
  PtToAngle(&t->bounds, p, &angle);
  if (t->dragStart) {
    // Moving the start keeps the far end fixed. With start 10 and extent 80, a mouse angle of 350
    // is 340 ahead, so it becomes -10; the extent is then 10 + 80 + 10 = 100 and the far end
    // remains at 90.
    if (angle - t->start > 180) angle = SInt16(angle - kFullTurn);
    t->extent = SInt16(t->start + t->extent - angle);
    t->start = angle;
  } else {
    // The far end can be pulled back past the start. With start 0 and extent 90, a mouse angle of
    // 350 is 260 beyond the old end, so it becomes -10 and the arc runs 10 degrees
    // counterclockwise.
    if ((angle - t->start) - t->extent > 180) angle = SInt16(angle - kFullTurn);
    t->extent = SInt16(angle - t->start);
  }
  ShowArc(t);
}

// Fields not set here begin as zero, so shown starts false. Resize must still supply frame and
// handle, and Reshape dragStart. The size is at least 1, which keeps the feedback visible for a
// pen of no width.
ArcTrack TrackOf(const ArcRecord& a, Point anchor) {
  ArcTrack t{};
  t.anchor = anchor;
  t.dragged = anchor;
  t.bounds = a.shape.item.bounds;
  t.baseBounds = t.bounds;
  t.start = a.startAngle;
  t.extent = a.arcExtent;
  t.baseStart = a.startAngle;
  t.baseExtent = a.arcExtent;
  t.size = std::max<SInt16>(1, PenPixels(a.shape.style));
  t.radii = Filled(a);
  t.heads = a.arrowheads;
  return t;
}

OMStatus CreateByDragging(ItemPointMessage& m) {
  ArcRecord* r = ArcOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  const Point a = m.point;
  // The arc starts as an empty rect at the press point with a quarter turn. If no step runs, the
  // track still holds these values and they are what gets stored.
  r->shape.item.bounds = Rect{a.v, a.h, a.v, a.h};
  r->startAngle = 0;
  r->arcExtent = 90;
  const ArcRecord arc = *r;
  PenState saved;
  GetPenState(&saved);
  UsePen(arc.shape.style);
  PenMode(patXor);
  ArcTrack t = TrackOf(arc, a);
  nbitemview::TrackDragItem(nbitemview::GetViewPtrFromId(arc.shape.item.view), a, EraseArc, CreateStep,
                            ViewConstrainCallback, 0, nullptr, &t, &t, nullptr);
  SetPenState(&saved);
  // Tracking runs a whole mouse drag, so the record is looked up again before the result is
  // written, and its absence is reported.
  r = ArcOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  r->shape.item.bounds = t.bounds;
  r->startAngle = t.start;
  r->arcExtent = t.extent;
  // The flags are assigned, not added, so any others are cleared.
  r->shape.item.flags = kItemPlacedByUser | kItemMadeByUser;
  r->shape.item.extentValid = 0;
  RecomputeAndInval(m.header.target);
  return kOMDone;
}

OMStatus Drag(ItemClickMessage& m) {
  ArcRecord* r = ArcOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  const ArcRecord a = *r;
  ArcTrack t = TrackOf(a, m.point);
  const Rect outline = m.outlineGiven != 0 ? m.outline : ArcFrameOf(&a);
  // The port object lives until the method returns, so the closing EraseArc still draws while it
  // exists.
  const nbitemview::TrackingPort port(nbitemview::GetViewPtrFromId(a.shape.item.view));
  const Point last =
      nbitemview::TrackDragItem(nbitemview::GetViewPtrFromId(a.shape.item.view), m.point, EraseArc, DragStep,
                                ViewConstrainCallback, m.outlineGiven, &outline, &t, &t, nullptr);
  if (t.shown) EraseArc(&t);
  // The record is not changed here. The distance from press to last point goes back as a mapping,
  // and ApplyMapping is what moves the bounds.
  nbdraw::AnswerDragMapping(m, a.shape.item.bounds, PtDelta(last, m.point), t.shown);
  return kOMDone;
}

OMStatus Resize(ItemClickMessage& m) {
  ArcRecord* r = ArcOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  const ArcRecord a = *r;
  ArcTrack t = TrackOf(a, m.point);
  t.frame = ArcFrameOf(&a);
  t.handle = SInt32(m.handle);
  Point refs[8];
  ItemHandlePoints(&t.frame, refs);
  // The dragged point starts at the handle's own reference point, so pressing a little off its
  // middle does not make the frame jump. A handle number outside 0 to 7 falls back to the press
  // point.
  t.dragged = t.handle >= 0 && t.handle < 8 ? refs[t.handle] : m.point;
  const nbitemview::TrackingPort port(nbitemview::GetViewPtrFromId(a.shape.item.view));
  nbitemview::TrackResizeItem(nbitemview::GetViewPtrFromId(a.shape.item.view), m.point, t.handle, &t.frame, EraseArc,
                              ResizeStep, KeepDragged, 0, m.outlineGiven != 0 ? &m.outline : &t.frame, Point{0, 0}, &t,
                              &t, &t);
  if (t.shown) EraseArc(&t);
  // With no step shown the old frame stands, so a plain click reports no change.
  const Rect final = t.shown ? ResizedPair(t.frame, t.handle, t.dragged) : t.frame;
  m.changed = 0;
  if (!EqualRect(&final, &t.frame)) {
    MappingInit(&m.mapping, &t.frame, &final);
    m.changed = 1;
  }
  return kOMDone;
}

/* The end squares of end dragging: side p + 4 about the end point. */
Rect DragEndSquare(Point end, SInt16 p) {
  // The shift is 1 for p = 1 or 3 and 2 for other widths. With p = 2 the square runs from 2 before
  // the end point to 4 after it, a side of 6; wider pens extend it to the right and down.
  const SInt16 shift = SInt16(p / 2 + (4 - p) / 2);
  return Rect{SInt16(end.v - shift), SInt16(end.h - shift), SInt16(end.v - shift + p + 4),
              SInt16(end.h - shift + p + 4)};
}

OMStatus Reshape(ItemClickMessage& m) {
  ArcRecord* r = ArcOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  const ArcRecord a = *r;
  const SInt16 p = std::max<SInt16>(1, PenPixels(a.shape.style));
  const Rect startSquare = DragEndSquare(PointAt(a.shape.item.bounds, a.startAngle), p);
  const Rect farSquare = DragEndSquare(PointAt(a.shape.item.bounds, SInt16(a.startAngle + a.arcExtent)), p);
  const bool onStart = PtInRect(m.point, &startSquare);
  // A press on neither end, or one with an outline given, is left to the inherited handler. Where
  // both squares overlap, the start end wins.
  if ((!onStart && !PtInRect(m.point, &farSquare)) || m.outlineGiven != 0) return OMInheritMessage(&m.header);
  Rect ends[2];
  EndSquares(a, ends);
  PenState saved;
  GetPenState(&saved);
  PenMode(patXor);
  // Painting the end squares in exclusive-or mode takes the ones already shown off the screen.
  // They are painted back below only if the angles end up unchanged.
  PaintRect(&ends[0]);
  PaintRect(&ends[1]);
  ArcTrack t = TrackOf(a, m.point);
  t.dragStart = onStart;
  const nbitemview::TrackingPort port(nbitemview::GetViewPtrFromId(a.shape.item.view));
  nbitemview::TrackDragItem(nbitemview::GetViewPtrFromId(a.shape.item.view), m.point, EraseArc, EndStep, nullptr, 0,
                            nullptr, &t, &t, nullptr);
  if (t.shown) EraseArc(&t);
  m.changed = 0;
  if (t.start == a.startAngle && t.extent == a.arcExtent) {
    PaintRect(&ends[0]);
    PaintRect(&ends[1]);
  } else {
    m.changed = 1;
    m.mapping.kind = kMappingAngles;
    m.mapping.source = Rect{0, 0, 0, 0};
    m.mapping.destination = Rect{t.start, t.extent, 0, 0};
  }
  SetPenState(&saved);
  return kOMDone;
}

OMStatus ApplyMapping(ItemMappingMessage& m) {
  m.changed = 0;
  // Called before the change for the old place and again at the end for the new one; with only one
  // call, part of the picture would be left stale.
  RecomputeAndInval(m.header.target);
  ArcRecord* r = ArcOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  if (m.mapping.kind == kMappingAngles) {
    const SInt16 start = m.mapping.destination.top;
    const SInt16 extent = m.mapping.destination.left;
    // Both announcements must succeed before the angles are written. If either is refused the arc
    // stays as it is and m.changed remains 0, though the status is still kOMDone.
    if ((start != r->startAngle || extent != r->arcExtent) && OMImChanging(m.header.target, kChangeKindEdit) == kOMDone &&
        EmitViewItemMoveChange(m.header.target) == kOMDone) {
      r = ArcOf(m.header.data);
      r->startAngle = start;
      r->arcExtent = extent;
      m.changed = 1;
    }
  } else if (m.mapping.kind == 0 || m.mapping.kind == 4) {
    const Rect bounds = r->shape.item.bounds;
    const Rect mapped = MappingMapRect(&m.mapping, &bounds);
    SInt16 start = r->startAngle;
    SInt16 extent = r->arcExtent;
    ArcMirrorAngles(&mapped, &start, &extent);
    const bool turns = start != r->startAngle || extent != r->arcExtent;
    // A mapping that leaves the rect equal is dropped before anything is recorded. The edit is
    // announced only when the angles turn, since the move record already covers the bounds.
    if (!EqualRect(&mapped, &bounds) && EmitViewItemMoveChange(m.header.target) == kOMDone &&
        (!turns || OMImChanging(m.header.target, kChangeKindEdit) == kOMDone)) {
      r = ArcOf(m.header.data);
      r->startAngle = start;
      r->arcExtent = extent;
      r->shape.item.bounds = RectFromPointPair(Point{mapped.top, mapped.left}, Point{mapped.bottom, mapped.right});
      r->shape.item.extentValid = 0;
      m.changed = 1;
    }
  }
  RecomputeAndInval(m.header.target);
  return kOMDone;
}

OMStatus SetAngles(ItemAnglesMessage& m) {
  OMStatus status = OMImChanging(m.header.target, kChangeKindEdit);
  if (status != kOMDone) return status;
  ArcRecord* r = ArcOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  r->startAngle = m.start;
  r->arcExtent = m.extent;
  // The extent derives from the arc frame, which depends on the angles, so it is recomputed at
  // once.
  OMSendSimpleMsg(m.header.target, kItemComputeExtent);
  return kOMDone;
}

// Needs a live record, as the result of ArcOf is used without a test.
void NoHeads(Handle data) { ArcOf(data)->arrowheads = 0; }

}  // namespace

// Reads the flips from rect, so it must be given the corners unsorted; a side of zero length is no
// flip. For start 0 and extent 90, a horizontal flip gives 0 and -90, a vertical one 180 and -90.
// Both together are a half turn, giving 180 and 90 with the direction kept.
extern "C" void ArcMirrorAngles(const Rect* rect, SInt16* start, SInt16* extent) {
  const bool flippedH = rect->right < rect->left;
  const bool flippedV = rect->bottom < rect->top;
  SInt16 s = *start;
  SInt16 e = *extent;
  if (flippedH && flippedV) {
    s = SInt16(s + 180);
  } else if (flippedH) {
    s = SInt16(-s);
    e = SInt16(-e);
  } else if (flippedV) {
    s = SInt16(180 - s);
    e = SInt16(-e);
  }
  *start = Wrap(s);
  *extent = Wrap(e);
}

extern "C" void ArcFromDrag(Point anchor, Point mouse, Rect* bounds, SInt16* start, SInt16* extent) {
  // The ellipse is centred on the anchor's h and the mouse's v. With the anchor at h 100, v 100
  // and the mouse at h 150, v 130, h2 is 50 and v2 is 160. Angle 0 then falls on the anchor and
  // angle 90 on the mouse.
  const SInt16 h2 = SInt16(2 * anchor.h - mouse.h);
  const SInt16 v2 = SInt16(2 * mouse.v - anchor.v);
  *bounds = Rect{std::min(anchor.v, v2), std::min(mouse.h, h2), std::max(anchor.v, v2), std::max(mouse.h, h2)};
  // Left unsorted on purpose of the mirroring: dragging left or up turns the pair inside out, and
  // the quarter arc still runs from anchor to mouse.
  const Rect pair{anchor.v, anchor.h, mouse.v, mouse.h};
  *start = 0;
  *extent = 90;
  ArcMirrorAngles(&pair, start, extent);
}

extern "C" Rect ArcFrameOf(const ArcRecord* arc) {
  Point centre;
  Rect frame;
  // The fill flag matters because a wedge also takes in the centre, which a bare curve may not
  // reach. The centre itself is not used here.
  ArcBounds(&arc->shape.item.bounds, arc->startAngle, arc->arcExtent, arc->shape.style.shFill != 0, &centre, &frame);
  return frame;
}

extern "C" OMStatus TArc(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMValidate:
    case kOMClassAcknowledge: return kOMDone;
    case kOMCreate:
    case kOMInitializeData: return CreateOrInitialise(message, sizeof(ArcRecord), NoHeads);
    case kOMFlatten: return Flatten(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return Unflatten(OMArgs<UnflattenMessage>(message));
    case kItemCreateByDrag: return CreateByDragging(OMArgs<ItemPointMessage>(message));
    case kItemAttach: return Attach(message);
    case kItemHitTest: return Hit(OMArgs<ItemPointMessage>(message));
    case kItemHandleAt: return HandleAt(OMArgs<ItemPointMessage>(message));
    case kItemEnclosedBy: return EnclosedBy(OMArgs<ItemRectMessage>(message));
    case kItemGetBounds: return AnswerFrame(OMArgs<ItemRectMessage>(message));
    case kItemGetStyle: return GetStyle(OMArgs<ItemStyleMessage>(message));
    case kItemSetStyle: return SetStyle(OMArgs<ItemStyleMessage>(message));
    case kItemDraw: return Draw(message);
    case kItemDrawHandles: return DrawHandles(message);
    // Mappings by the user, a container and Undo share one handler, so mirroring and change
    // records work alike for all three.
    case kItemMapByUser:
    case kItemMapByContainer:
    case kItemMapByUndo: return ApplyMapping(OMArgs<ItemMappingMessage>(message));
    case kItemComputeExtent: return ComputeExtent(message);
    case kItemPreparePen: return PreparePen(message);
    case kItemDrag: return Drag(OMArgs<ItemClickMessage>(message));
    case kItemResize: return Resize(OMArgs<ItemClickMessage>(message));
    case kItemReshape: return Reshape(OMArgs<ItemClickMessage>(message));
    case kItemSetAngles: return SetAngles(OMArgs<ItemAnglesMessage>(message));
    default: return OMInheritMessage(message);
  }
}
