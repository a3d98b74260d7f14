/*
** TRectangle (class 86) and TOval (class 88): a framed, optionally filled
** rectangle or ellipse inscribed in the item's bounds. They add no field
** and store nothing of their own. An unfilled box is hit only on a band
** about its outline, so a click inside an empty frame reaches what lies
** under it.
*/
#include "draw/draw_classes.h"
#include "draw/shape_internal.h"
#include "rgb_colors.h"
#include "view_items_gdi.h"

namespace {

using namespace nbshape;

// Smallest reach of the hit band to either side of a rectangle's outline, so that a thin frame can
// still be clicked.
constexpr SInt16 kBandHalfWidth = 4;
constexpr UInt16 kFillMask = kStyleFillColor | kStyleFillPattern;

void FrameRectFeedback(const Rect& r, SInt16 size, void*) {
  const SInt16 k = SInt16(size / 2);
  // The extra 1 takes in the last row and column, since a QuickDraw rect excludes its right and
  // bottom edges. With size 1, k is 0 and edges 10 and 50 become 10 and 51.
  Rect f{SInt16(r.top - k), SInt16(r.left - k), SInt16(r.bottom - k + 1), SInt16(r.right - k + 1)};
  FrameOutlineRect(&f, size);
}

void FrameOvalFeedback(const Rect& r, SInt16 size, void*) {
  const SInt16 k = SInt16(size / 2);
  Rect f{SInt16(r.top - k), SInt16(r.left - k), SInt16(r.bottom - k + 1), SInt16(r.right - k + 1)};
  // FrameOval takes its thickness from the current pen; size only shifts the rect.
  FrameOval(&f);
}

OMStatus CreateByDragging(ItemPointMessage& m, bool oval) {
  return ShapeCreateByDragging(m.header.target, m.header.data, m.point, oval ? FrameOvalFeedback : FrameRectFeedback,
                               nullptr);
}

OMStatus Draw(OMMessage* message, bool oval) {
  ShapeRecord* r = ShapeOf(message->data);
  if (r == nullptr) return nilHandleErr;
  const ShapeStyle s = r->style;
  const SInt16 p = PenPixels(s);
  UsePen(s);
  PenSize(p, p);
  const Rect f = FrameRectOf(r->item.bounds, p);
  if (s.shFill != 0) {
    SetForeRGB(&s.fillColor);
    if (oval) GdiFillOvalWithPattern(&s.fillColor, s.shFill, &f);
    else GdiFillRectWithPattern(&s.fillColor, s.shFill, &f);
  }
  // The fill has changed the foreground colour, so the pen colour must be set again before
  // framing.
  SetForeRGB(&s.penColor);
  // A pen of no width leaves the fill without an outline.
  if (p > 0) {
    if (oval) FrameOval(&f);
    else FrameRect(&f);
  }
  return kOMDone;
}

/* Answers true when decided; the part is in m.value. */
bool HitPrelude(ItemPointMessage& m, OMStatus* status) {
  m.value = kHitNothing;
  ShapeRecord* r = ShapeOf(m.header.data);
  if (r == nullptr) {
    *status = nilHandleErr;
    return true;
  }
  *status = kOMDone;
  // A filled box is left wholly to the inherited hit test, so the band tests of the callers see
  // unfilled boxes only.
  if (r->style.shFill != 0) {
    *status = OMInheritMessage(&m.header);
    return true;
  }
  if (!ItemVisible(m.header.target)) return true;
  r = ShapeOf(m.header.data);
  const Rect b = r->item.bounds;
  if (ShapeHitHandle(b, m.point)) {
    m.value = kHitHandle;
    return true;
  }
  // A box without width or height is a line, and its two corners are the line's ends. A miss here
  // is not final: the caller's own test still follows.
  if (b.right == b.left || b.bottom == b.top) {
    const SInt16 t = std::max(kNearTolerance, RoundedWidth(r->style));
    if (PointNearSegment(m.point, Point{b.top, b.left}, Point{b.bottom, b.right}, t)) {
      m.value = kHitInside;
      return true;
    }
  }
  return false;
}

OMStatus RectangleHit(ItemPointMessage& m) {
  OMStatus status = kOMDone;
  if (HitPrelude(m, &status)) return status;
  ShapeRecord* r = ShapeOf(m.header.data);
  const SInt16 w = RoundedWidth(r->style);
  Rect outer = r->item.bounds;
  // The bounds' last row and column belong to the outline, but PtInRect leaves out right and
  // bottom edges, hence the extra 1.
  ++outer.right;
  ++outer.bottom;
  const SInt16 out = std::max<SInt16>(SInt16(w / 2), kBandHalfWidth);
  InsetRect(&outer, SInt16(-out), SInt16(-out));
  Rect inner = r->item.bounds;
  // For bounds 10 to 50 and width 1, outer runs from 6 to 55 and inner from 14 to 46, and the
  // points between them hit. Thick pens widen the band, by half the width outside and the full
  // width inside. A box 8 or less across has no inner area left and is hit all over.
  const SInt16 in = std::max<SInt16>(w, kBandHalfWidth);
  InsetRect(&inner, in, in);
  if (PtInRect(m.point, &outer) && !PtInRect(m.point, &inner)) m.value = kHitInside;
  return kOMDone;
}

OMStatus OvalHit(ItemPointMessage& m) {
  OMStatus status = kOMDone;
  if (HitPrelude(m, &status)) return status;
  ShapeRecord* r = ShapeOf(m.header.data);
  // The whole turn from 0 to 360 stands for the full ellipse. Only an answer of 1 counts, as for
  // an unfilled arc in TArc.
  if (PtInArcWedge(r->item.bounds, 0, 360, m.point) == 1) m.value = kHitInside;
  return kOMDone;
}

OMStatus GetStyle(ItemStyleMessage& m) { return AnswerStyleBits(m, kFillMask, nullptr); }

OMStatus Create(OMMessage* message) {
  return CreateOrInitialise(message, sizeof(ShapeRecord), [](Handle) {});
}

}  // namespace

// Moving, resizing, mapping and storing are not handled here and go to the inherited class, which
// works on the bounds and style.
extern "C" OMStatus TRectangle(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassNotice:
    case kOMObjectAcknowledge: return kOMDone;
    case kOMCreate: return Create(message);
    case kItemCreateByDrag: return CreateByDragging(OMArgs<ItemPointMessage>(message), false);
    case kItemHitTest: return RectangleHit(OMArgs<ItemPointMessage>(message));
    case kItemGetStyle: return GetStyle(OMArgs<ItemStyleMessage>(message));
    case kItemDraw: return Draw(message, false);
    default: return OMInheritMessage(message);
  }
}

extern "C" OMStatus TOval(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kOMCreate: return Create(message);
    case kItemCreateByDrag: return CreateByDragging(OMArgs<ItemPointMessage>(message), true);
    case kItemHitTest: return OvalHit(OMArgs<ItemPointMessage>(message));
    case kItemDraw: return Draw(message, true);
    default: return OMInheritMessage(message);
  }
}
