/*
** TLine (class 90): a straight line between two end points with optional
** arrowheads. The points keep their order, so a line knows its direction:
** the first point is where the creating drag ended, the second where it
** began, and mappings move the pair taken as a rect (first point as its
** top-left) so that moves, resizes and alignment keep the arrowheads at
** their ends. The bounds are always the normalised rect of the pair.
*/
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "draw/draw_classes.h"
#include "draw/shape_internal.h"
#include "message_texts.h"
#include "om_changes.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"

namespace {

using namespace nbshape;

constexpr SInt16 kNameList = 20103;
constexpr SInt16 kNameIndex = 14;
constexpr SInt16 kSmallestHandle = 4;
constexpr UInt32 kHeadAtFirst = 1;
constexpr UInt32 kHeadAtSecond = 2;

LineRecord* LineOf(Handle h) { return nbdraw::RecordAs<LineRecord>(h); }

// Not normalised: when the second point lies left of or above the first, the rect is inside out,
// and that keeps the line's direction through a mapping.
Rect PairRect(Point first, Point second) { return Rect{first.v, first.h, second.v, second.h}; }

// Erasing depends on this routine: in XOR mode a second call with the same arguments removes what
// the first drew. The picture comments group the line and its heads as one object in a recorded
// picture.
void LineDrawWithArrows(Point a, Point b, SInt16 s, UInt32 heads) {
  PicComment(picGrpBeg, 0, nullptr);
  // The pen hangs right and down from its position, so half its size is taken off to centre the
  // line; a size of 5 shifts by 2.
  const SInt16 k = SInt16(s / 2);
  a.h = SInt16(a.h - k), a.v = SInt16(a.v - k);
  b.h = SInt16(b.h - k), b.v = SInt16(b.v - k);
  if ((heads & kHeadAtFirst) != 0) {
    // ArrowheadPolygon takes the end by address, so the line is drawn last, from whatever values
    // the heads leave in a and b.
    if (PolyHandle head = ArrowheadPolygon(&a, b, s)) {
      PaintPoly(head);
      KillPoly(head);
    }
  }
  if ((heads & kHeadAtSecond) != 0) {
    if (PolyHandle head = ArrowheadPolygon(&b, a, s)) {
      PaintPoly(head);
      KillPoly(head);
    }
  }
  MoveTo(a.h, a.v);
  PenSize(s, s);
  LineTo(b.h, b.v);
  PicComment(picGrpEnd, 0, nullptr);
}

// Gives the handle at end e, with o the other end. A pen below 4 gets a 4-pixel square about the
// end: p = 1 gives shift 1, from e - 1 to e + 3. A thicker pen gets a 4-pixel square in the corner
// of the pen's own square that is farther from o: for p = 10 and e right of o, it spans e.h + 1 to
// e.h + 5.
Rect LineEndHandleRect(Point e, Point o, SInt16 p) {
  const SInt16 k = SInt16(p / 2);
  Rect r{SInt16(e.v - k), SInt16(e.h - k), SInt16(e.v - k + p), SInt16(e.h - k + p)};
  if (p < kSmallestHandle) {
    const SInt16 shift = SInt16((kSmallestHandle - p) / 2);
    r = Rect{SInt16(r.top - shift), SInt16(r.left - shift), SInt16(r.top - shift + kSmallestHandle),
             SInt16(r.left - shift + kSmallestHandle)};
    return r;
  }
  if (e.h > o.h) r.left = SInt16(r.right - kSmallestHandle);
  else r.right = SInt16(r.left + kSmallestHandle);
  if (e.v > o.v) r.top = SInt16(r.bottom - kSmallestHandle);
  else r.bottom = SInt16(r.top + kSmallestHandle);
  return r;
}

// The points, the bounds and the extent have to change together, so edits of the line go through
// here; clearing extentValid marks the old extent as out of date. Invalidating the view is left to
// the callers.
void SetPoints(LineRecord* r, Point first, Point second) {
  r->first = first;
  r->second = second;
  r->shape.item.bounds = RectFromPointPair(first, second);
  r->shape.item.extentValid = 0;
}

/* ---- Lifecycle and stored block ---- */

OMStatus Flatten(FlattenMessage& m) {
  LineRecord* r = LineOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  // Copied because r would not outlive a move of the record's block while the stored block is
  // being written. The fields fill bytes 4 to 15, vertical before horizontal, and Unflatten has to
  // read the same offsets.
  const LineRecord line = *r;
  return WriteBlock(m, kLineBlockSize, [&](UInt8* b) {
    nble::PutI16(b + 4, line.first.v);
    nble::PutI16(b + 6, line.first.h);
    nble::PutI16(b + 8, line.second.v);
    nble::PutI16(b + 10, line.second.h);
    nble::PutU32(b + 12, line.arrowheads);
  });
}

OMStatus Unflatten(UnflattenMessage& m) {
  return ReadBlock(m, sizeof(LineRecord), kLineBlockSize, [](Handle data, const UInt8* b) {
    LineRecord* r = LineOf(data);
    r->first = Point{nble::GetI16(b + 4), nble::GetI16(b + 6)};
    r->second = Point{nble::GetI16(b + 8), nble::GetI16(b + 10)};
    r->arrowheads = nble::GetU32(b + 12);
    return kOMDone;
  });
}

void PointText(Point p, Str255 out) {
  char text[40];
  // The longest text, HV (-32768, -32768), is 19 characters, so n fits both the buffer and the
  // length byte.
  const int n = std::snprintf(text, sizeof text, "HV (%d, %d)", p.h, p.v);
  out[0] = UInt8(n);
  std::memcpy(out + 1, text, size_t(n));
}

OMStatus GetName(OMGetNameMessage& m) {
  LineRecord* r = LineOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  Str255 first, second, text;
  PointText(r->first, first);
  PointText(r->second, second);
  GetIndString(text, kNameList, kNameIndex);
  ParamTextInPlace(text, first, second, nullptr, nullptr);
  m.length = text[0];
  // A caller that passes no buffer still learns the length; the text is copied without a closing
  // zero.
  if (m.text != nullptr) std::memcpy(m.text, text + 1, text[0]);
  return kOMDone;
}

OMStatus Attach(OMMessage* message) {
  OMStatus status = OMInheritMessage(message);
  LineRecord* r = LineOf(message->data);
  if (status != kOMDone || r == nullptr) return status;
  // Read after the parents have handled the message. The view's arrowheads replace the record's
  // own, which stay when no view is found.
  if (ViewRecord* view = nbitemview::GetViewPtrFromId(r->shape.item.view)) r->arrowheads = view->arrowheads;
  return kOMDone;
}

OMStatus SetBounds(ItemRectMessage& m) {
  OMStatus status = OMImChanging(m.header.target, kChangeKindEdit);
  if (status != kOMDone) return status;
  LineRecord* r = LineOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  // The rect's top-left becomes the first point and its bottom-right the second, with no
  // normalising, so an inside-out rect sets the direction.
  SetPoints(r, Point{m.rect.top, m.rect.left}, Point{m.rect.bottom, m.rect.right});
  OMSendSimpleMsg(m.header.target, kItemComputeExtent);
  return kOMDone;
}

/* ---- Hits, handles, style ---- */

OMStatus Hit(ItemPointMessage& m) {
  m.value = kHitNothing;
  if (LineOf(m.header.data) == nullptr) return nilHandleErr;
  if (!ItemVisible(m.header.target)) return kOMDone;
  // Read again after ItemVisible has sent its message, since the record may have moved.
  const LineRecord line = *LineOf(m.header.data);
  const SInt16 p = PenPixels(line.shape.style);
  const Rect a = LineEndHandleRect(line.first, line.second, p);
  const Rect b = LineEndHandleRect(line.second, line.first, p);
  if (PtInRect(m.point, &a) || PtInRect(m.point, &b)) {
    m.value = kHitHandle;
  } else if (PointNearSegment(m.point, line.first, line.second,
                              std::max(kNearTolerance, RoundedWidth(line.shape.style)))) {
    m.value = kHitInside;
  }
  return kOMDone;
}

OMStatus HandleAt(ItemPointMessage& m) {
  LineRecord* r = LineOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  const SInt16 p = PenPixels(r->shape.style);
  const Rect a = LineEndHandleRect(r->first, r->second, p);
  const Rect b = LineEndHandleRect(r->second, r->first, p);
  // The first point answers 0 and the second 4, the numbers Resize works with. Where the two
  // squares overlap, as on a very short line, the first point wins.
  m.found = 1;
  if (PtInRect(m.point, &a)) m.value = 0;
  else if (PtInRect(m.point, &b)) m.value = 4;
  else m.found = 0, m.value = 0;
  return kOMDone;
}

OMStatus DrawHandles(OMMessage* message) {
  LineRecord* r = LineOf(message->data);
  if (r == nullptr) return nilHandleErr;
  const SInt16 p = PenPixels(r->shape.style);
  const Rect a = LineEndHandleRect(r->first, r->second, p);
  const Rect b = LineEndHandleRect(r->second, r->first, p);
  PenPat((r->shape.item.flags & kItemLocked) != 0 ? &qd.gray : &qd.black);
  PaintRect(&a);
  PaintRect(&b);
  return kOMDone;
}

OMStatus GetStyle(ItemStyleMessage& m) {
  LineRecord* r = LineOf(m.header.data);
  const UInt32 heads = r == nullptr ? 0 : r->arrowheads;
  return AnswerStyleBits(m, kStyleArrowheads, &heads);
}

OMStatus SetStyle(ItemStyleMessage& m) { return TakeArrowheads(m, offsetof(LineRecord, arrowheads), false); }

OMStatus Draw(OMMessage* message) {
  LineRecord* r = LineOf(message->data);
  if (r == nullptr) return nilHandleErr;
  const LineRecord line = *r;
  UsePen(line.shape.style);
  LineDrawWithArrows(line.first, line.second, PenPixels(line.shape.style), line.arrowheads);
  return kOMDone;
}

OMStatus ComputeExtent(OMMessage* message) {
  LineRecord* r = LineOf(message->data);
  if (r == nullptr) return nilHandleErr;
  const SInt16 p = PenPixels(r->shape.style);
  // Makes room for the handles as well as the stroke: p = 1 gives max(1, 3) = 3, and p = 10 gives
  // max(10, 8) = 10. Arrowheads add another p.
  SInt16 e = std::max<SInt16>(p, SInt16((p + 4) / 2 + 1));
  if (r->arrowheads != 0) e = SInt16(e + p);
  r->shape.item.extent = RectFromPointPair(r->first, r->second);
  InsetRect(&r->shape.item.extent, SInt16(-e), SInt16(-e));
  r->shape.item.extentValid = 1;
  return kOMDone;
}

OMStatus PreparePen(OMMessage*) {
  PenPat(&qd.black);
  PenMode(patXor);
  return kOMDone;
}

/* ---- Tracking ---- */

struct LineTrack {
  Point start;
  Point first;
  Point second;
  // The pair last drawn, which the next erase has to repeat exactly.
  Point shownFirst;
  Point shownSecond;
  Point dragged;
  SInt32 handle;
  SInt16 size;
  UInt32 heads;
  bool shown;
  // Once set it stays set, even if the end comes back to where it started.
  bool differed;
};

void EraseLine(void* arg) {
  auto* t = static_cast<LineTrack*>(arg);
  LineDrawWithArrows(t->shownFirst, t->shownSecond, t->size, t->heads);
}

void ShowLine(LineTrack* t, Point first, Point second) {
  t->shownFirst = first;
  t->shownSecond = second;
  t->shown = true;
  LineDrawWithArrows(first, second, t->size, t->heads);
}

void MoveLine(Point p, void* arg) {
  auto* t = static_cast<LineTrack*>(arg);
  // The shift is measured from the start and added to the original points, so no error builds up
  // from step to step.
  const Point d = PtDelta(p, t->start);
  ShowLine(t, Point{SInt16(t->first.v + d.v), SInt16(t->first.h + d.h)},
           Point{SInt16(t->second.v + d.v), SInt16(t->second.h + d.h)});
  t->dragged = p;
}

/* The tracker's rect is not read: the end follows the point the
   constraint leaves, on either side of the other end. */
Point KeepDragged(Point p, Point anchor, void* arg) {
  auto* t = static_cast<LineTrack*>(arg);
  t->dragged = ConstrainPoint(p, anchor);
  return t->dragged;
}

void MoveEnd(const Rect*, void* arg) {
  auto* t = static_cast<LineTrack*>(arg);
  Point first = t->first;
  Point second = t->second;
  if (t->handle == 4) second = t->dragged;
  else first = t->dragged;
  t->differed = t->differed || first.h != t->first.h || first.v != t->first.v || second.h != t->second.h ||
                second.v != t->second.v;
  ShowLine(t, first, second);
}

LineTrack TrackOf(const LineRecord& line, Point start) {
  LineTrack t{};
  t.start = start;
  t.first = line.first;
  t.second = line.second;
  t.dragged = start;
  // A pen of size 0 would draw no feedback, hence at least 1.
  t.size = std::max<SInt16>(1, PenPixels(line.shape.style));
  t.heads = line.arrowheads;
  return t;
}

OMStatus CreateByDragging(ItemPointMessage& m) {
  LineRecord* r = LineOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  const Point click = m.point;
  SetPoints(r, click, click);
  const LineRecord line = *r;
  PenState saved;
  GetPenState(&saved);
  UsePen(line.shape.style);
  PenMode(patXor);
  LineTrack t = TrackOf(line, click);
  t.handle = 4;
  const Rect start = PairRect(click, click);
  nbitemview::TrackResizeItem(nbitemview::GetViewPtrFromId(line.shape.item.view), click, 4, &start, EraseLine, MoveEnd,
                              KeepDragged, 0, &start, Point{0, 0}, &t, &t, &t);
  SetPenState(&saved);
  // Tracking can move memory, so the pointer from before it may be stale.
  r = LineOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  // If the tracker has not called back, t.dragged is still the click and the line has no length.
  SetPoints(r, t.dragged, click);
  r->shape.item.flags = kItemPlacedByUser | kItemMadeByUser;
  RecomputeAndInval(m.header.target);
  return kOMDone;
}

OMStatus Drag(ItemClickMessage& m) {
  LineRecord* r = LineOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  const LineRecord line = *r;
  const Rect bounds = line.shape.item.bounds;
  LineTrack t = TrackOf(line, m.point);
  const Rect outline = m.outlineGiven != 0 ? m.outline : bounds;
  // Lives until the method returns, so it still stands when EraseLine runs below.
  const nbitemview::TrackingPort port(nbitemview::GetViewPtrFromId(line.shape.item.view));
  const Point last =
      nbitemview::TrackDragItem(nbitemview::GetViewPtrFromId(line.shape.item.view), m.point, EraseLine, MoveLine,
                                ViewConstrainCallback, m.outlineGiven, &outline, &t, &t, nullptr);
  if (t.shown) EraseLine(&t);
  nbdraw::AnswerDragMapping(m, bounds, PtDelta(last, m.point), t.shown);
  return kOMDone;
}

OMStatus Resize(ItemClickMessage& m) {
  LineRecord* r = LineOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  const LineRecord line = *r;
  LineTrack t = TrackOf(line, m.point);
  t.handle = m.handle == 4 ? 4 : 0;
  // Starts at the end's own position and not at the mouse, so an end that is not dragged stays
  // where it is.
  t.dragged = t.handle == 4 ? line.second : line.first;
  const Rect start = PairRect(line.first, line.second);
  const nbitemview::TrackingPort port(nbitemview::GetViewPtrFromId(line.shape.item.view));
  nbitemview::TrackResizeItem(nbitemview::GetViewPtrFromId(line.shape.item.view), m.point, t.handle, &start, EraseLine,
                              MoveEnd, KeepDragged, 0, m.outlineGiven != 0 ? &m.outline : &start, Point{0, 0}, &t, &t,
                              &t);
  if (t.differed && t.shown) EraseLine(&t);
  Point first = line.first;
  Point second = line.second;
  if (t.handle == 4) second = t.dragged;
  else first = t.dragged;
  // The answer is built from the dragged point and not from the tracker's rect, and the record is
  // left alone: the caller gets a mapping. For a line from (0, 0) to (10, 10) whose second point
  // goes to (-5, 10), the final rect runs from left 0 to right -5, and the mapping carries that
  // flip.
  const Rect final = PairRect(first, second);
  m.changed = 0;
  if (!EqualRect(&final, &start)) {
    MappingInit(&m.mapping, &start, &final);
    m.changed = 1;
  }
  return kOMDone;
}

OMStatus ApplyMapping(ItemMappingMessage& m) {
  m.changed = 0;
  // Other kinds of mapping leave the line as it is and answer changed = 0 without an error.
  if (m.mapping.kind != 0 && m.mapping.kind != 4) return kOMDone;
  LineRecord* r = LineOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  const Rect pair = PairRect(r->first, r->second);
  const Rect mapped = MappingMapRect(&m.mapping, &pair);
  if (EqualRect(&mapped, &pair)) return kOMDone;
  // The change is announced before the record is touched; when that is refused, the line stays and
  // the message still answers kOMDone with changed = 0.
  if (EmitViewItemMoveChange(m.header.target) != kOMDone) return kOMDone;
  // Covers the old place; RecomputeAndInval below covers the new one.
  OMSendSimpleMsg(m.header.target, kItemInvalidate);
  r = LineOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  SetPoints(r, Point{mapped.top, mapped.left}, Point{mapped.bottom, mapped.right});
  RecomputeAndInval(m.header.target);
  m.changed = 1;
  return kOMDone;
}

// CreateOrInitialise calls this after the parents have succeeded, when the record exists.
void NoHeads(Handle data) { LineOf(data)->arrowheads = 0; }

}  // namespace

// The class messages and kOMValidate are answered here without asking the parents, while a code
// not listed goes to them. The three mapping codes share one method, so the line moves the same
// way whoever asks.
extern "C" OMStatus TLine(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMValidate:
    case kOMClassAcknowledge: return kOMDone;
    case kOMCreate:
    case kOMInitializeData: return CreateOrInitialise(message, sizeof(LineRecord), NoHeads);
    case kOMFlatten: return Flatten(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return Unflatten(OMArgs<UnflattenMessage>(message));
    case kOMGetName: return GetName(OMArgs<OMGetNameMessage>(message));
    case kItemCreateByDrag: return CreateByDragging(OMArgs<ItemPointMessage>(message));
    case kItemAttach: return Attach(message);
    case kItemSetBounds: return SetBounds(OMArgs<ItemRectMessage>(message));
    case kItemHitTest: return Hit(OMArgs<ItemPointMessage>(message));
    case kItemHandleAt: return HandleAt(OMArgs<ItemPointMessage>(message));
    case kItemGetStyle: return GetStyle(OMArgs<ItemStyleMessage>(message));
    case kItemSetStyle: return SetStyle(OMArgs<ItemStyleMessage>(message));
    case kItemDraw: return Draw(message);
    case kItemDrawHandles: return DrawHandles(message);
    case kItemMapByUser:
    case kItemMapByContainer:
    case kItemMapByUndo: return ApplyMapping(OMArgs<ItemMappingMessage>(message));
    case kItemComputeExtent: return ComputeExtent(message);
    case kItemPreparePen: return PreparePen(message);
    case kItemDrag: return Drag(OMArgs<ItemClickMessage>(message));
    case kItemResize: return Resize(OMArgs<ItemClickMessage>(message));
    default: return OMInheritMessage(message);
  }
}
