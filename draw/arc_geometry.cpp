/*
** Arc and arrowhead geometry shared by arcs and lines. Angles follow
** QuickDraw: degrees, 0 at 12 o'clock, growing clockwise; an arc is its
** oval rect, a start angle and a signed sweep. Arrowheads are computed in
** Toolbox fixed point (Fixed 16.16, Fract 2.30) so that a recorded picture
** gives the same pixels as the screen; products are rounded symmetrically
** about zero so that a head points the same way in every quadrant.
*/
#include <cmath>
#include <cstdlib>

#include "item_geometry.h"
#include "item_view_services.h"
#include "platform/fixmath/fixmath.h"
#include "view_items.h"

namespace {

constexpr SInt16 kDegreesPerTurn = 360;
// 0.0174533 * 65536 is 1143.8, rounded to 1144.
constexpr Fixed kFixedDegree = 1144;     /* pi / 180 in 16.16 */
constexpr SInt32 kBarbHalfAngle = 25;    /* degrees each side of the shaft */
constexpr SInt16 kArrowStepDegrees = 20;
constexpr SInt16 kArcBeginComment = 140;
constexpr SInt16 kArcEndComment = 141;
constexpr SInt16 kWrapThreshold = 300;

/* A Fixed taken to the nearest integer, halves away from zero. */
SInt16 SymmetricRound(Fixed x) { return x < 0 ? SInt16(-FixRound(-x)) : FixRound(x); }

Point PointOf(const Rect& r, SInt16 angle) {
  Point p;
  OvalPointAtAngle(&r, angle, &p);
  return p;
}

/* The degrees two angles lie apart, measured across 0 when they lie
   more than 300 apart (an arrowhead near 12 o'clock). */
SInt16 ShortDifference(SInt16 moved, SInt16 original) {
  SInt16 d = SInt16(std::abs(moved - original));
  // Moved 350 and original 10 differ by 340, which is over the threshold, so the result is 360 -
  // 350 + 10 = 20. The other branch gives the same 20 for moved 10 and original 350.
  if (d > kWrapThreshold) d = moved > 180 ? SInt16(kDegreesPerTurn - moved + original) : SInt16(kDegreesPerTurn - original + moved);
  return d;
}

}  // namespace

// 450 becomes 90 and -30 becomes 330, but 360 stays 360 instead of becoming 0. AngleWithinSweep
// relies on this: a sweep of 360 from 0 then has its end at 360 and covers the whole turn.
extern "C" SInt16 AngleNormalise(SInt16 angle) {
  if (angle >= 0 && angle <= kDegreesPerTurn) return angle;
  SInt16 r = SInt16(angle % kDegreesPerTurn);
  return r < 0 ? SInt16(r + kDegreesPerTurn) : r;
}

// Both angles are measured clockwise from the start. With start 350 and sweep 20, e is 20 and
// angle 0 gives r = 10, so it lies inside. With start 10 and sweep -20, e is 340 and angle 0 gives
// 350, which lies past e and so inside the backward sweep.
extern "C" Boolean AngleWithinSweep(SInt16 angle, SInt16 start, SInt16 sweep) {
  const SInt16 r = AngleNormalise(SInt16(angle - start));
  const SInt16 e = AngleNormalise(SInt16(AngleNormalise(SInt16(start + sweep)) - start));
  if (sweep > 0) return r <= e;
  if (sweep == 0) return true;
  return e <= r;
}

extern "C" void ArcBounds(const Rect* oval, SInt16 start, SInt16 sweep, Boolean includeCentre, Point* centre,
                          Rect* bounds) {
  // The rect spanned by the two end points is the starting value. An arc that passes 12, 3, 6 or 9
  // o'clock bulges beyond it, so that side is taken from the oval: start 45 with sweep 90 passes
  // only 90 and moves only the right side.
  Pt2Rect(PointOf(*oval, start), PointOf(*oval, SInt16(start + sweep)), bounds);
  if (AngleWithinSweep(0, start, sweep)) bounds->top = oval->top;
  if (AngleWithinSweep(90, start, sweep)) bounds->right = oval->right;
  if (AngleWithinSweep(180, start, sweep)) bounds->bottom = oval->bottom;
  if (AngleWithinSweep(270, start, sweep)) bounds->left = oval->left;
  const Point c{SInt16(oval->top + ((oval->bottom - oval->top) >> 1)),
                SInt16(oval->left + ((oval->right - oval->left) >> 1))};
  if (centre != nullptr) *centre = c;
  if (includeCentre && bounds->top > c.v) bounds->top = c.v;
  if (bounds->bottom < c.v) bounds->bottom = c.v;
  if (bounds->left > c.h) bounds->left = c.h;
  if (bounds->right < c.h) bounds->right = c.h;
}

extern "C" void ArcLineForEmptyRect(const Rect* oval, SInt16 start, SInt16 sweep) {
  Rect bounds;
  ArcBounds(oval, start, sweep, false, nullptr, &bounds);
  MoveTo(bounds.left, bounds.top);
  LineTo(bounds.right, bounds.bottom);
}

// Returns null when both points coincide, since there is no direction then. Otherwise the caller
// owns the polygon and must kill it, and *tip has been pulled back towards the other point.
extern "C" PolyHandle ArrowheadPolygon(Point* tip, Point other, SInt16 penSize) {
  if (tip->h == other.h && tip->v == other.v) return nullptr;
  SInt32 dh = tip->h - other.h;
  SInt32 dv = tip->v - other.v;
  SInt16 signH = -1;
  SInt16 signV = -1;
  // The differences are made positive so that the angle falls in one quadrant; the signs keep the
  // direction from the tip back along the shaft.
  if (dh <= 0) {
    signH = 1;
    dh = -dh;
  }
  if (dv < 0) {
    signV = 1;
    dv = -dv;
  }
  const Point entry = *tip;
  const SInt16 hang = SInt16(penSize >> 1);
  const Point moved{SInt16(entry.v + hang), SInt16(entry.h + hang)};
  const Fixed theta = FixATan2(dh, dv);
  const Fixed beta = FixMul(Long2Fix(kBarbHalfAngle), kFixedDegree);
  const Fixed theta1 = theta - beta;
  const Fixed theta2 = theta1 + 2 * beta;
  // Pen 1 gives 4 and is raised to 10, pen 2 is set to 12, pen 3 gives 12 and pen 4 gives 16.
  Fixed length = penSize == 2 ? Long2Fix(12) : Long2Fix(4 * SInt32(penSize));
  if (Fix2Long(length) < 10) length = Long2Fix(10);
  PolyHandle poly = OpenPoly();
  MoveTo(moved.h, moved.v);
  LineTo(SInt16(moved.h + signH * SymmetricRound(FracMul(length, FracCos(theta1)))),
         SInt16(moved.v + signV * SymmetricRound(FracMul(length, FracSin(theta1)))));
  LineTo(SInt16(moved.h + signH * SymmetricRound(FracMul(length, FracCos(theta2)))),
         SInt16(moved.v + signV * SymmetricRound(FracMul(length, FracSin(theta2)))));
  LineTo(moved.h, moved.v);
  ClosePoly();
  /* The line then ends inside the head instead of poking through its point. */
  const Fixed back = FixDiv(FixMul(FracMul(length, FracCos(beta)), Long2Fix(2)), Long2Fix(3));
  // With length 12, back is 12 * 0.906 * 2 / 3, about 7.25, so on a horizontal shaft the tip
  // retreats 7 pixels.
  tip->h = SInt16(entry.h + signH * SymmetricRound(FracMul(back, FracCos(theta))));
  tip->v = SInt16(entry.v + signV * SymmetricRound(FracMul(back, FracSin(theta))));
  return poly;
}

extern "C" void ArcFrameWithArrowheads(const Rect* oval, SInt16 start, SInt16 sweep, SInt16 penSize, SInt16 radii,
                                       UInt8 ends) {
  PicComment(kArcBeginComment, 0, nullptr);
  SInt16 end = SInt16((start + sweep) % kDegreesPerTurn);
  if (end < 0) end = SInt16(end + kDegreesPerTurn);
  SInt16 movedStart = start;
  SInt16 movedEnd = end;
  bool drewHead = false;
  // Aims the head along the chord to a point 20 degrees further into the arc, paints it, and turns
  // the pulled-back tip into the angle where the arc itself should now end.
  auto head = [&](SInt16 at, SInt16 toward, SInt16* angle) {
    Point p = OffsetPointByHalfPen(PointOf(*oval, at), penSize);
    const Point q = OffsetPointByHalfPen(PointOf(*oval, toward), penSize);
    PolyHandle poly = ArrowheadPolygon(&p, q, penSize);
    if (poly != nullptr) {
      PaintPoly(poly);
      KillPoly(poly);
    }
    PtToAngle(oval, p, angle);
    drewHead = true;
  };
  if ((ends & 0x02) != 0) head(start, SInt16(sweep > 0 ? start + kArrowStepDegrees : start - kArrowStepDegrees), &movedStart);
  if ((ends & 0x01) != 0) head(end, SInt16(sweep > 0 ? end - kArrowStepDegrees : end + kArrowStepDegrees), &movedEnd);
  SInt16 drawnSweep = sweep;
  if (drewHead) {
    SInt16 d = ShortDifference(movedEnd, end);
    SInt16 s = SInt16(std::abs(movedStart - start));
    if (s > kWrapThreshold) {
      s = movedStart > 180 ? SInt16(kDegreesPerTurn - movedStart + start) : SInt16(kDegreesPerTurn - start + movedStart);
    }
    d = SInt16(d + s);
    // The degrees hidden under both heads come off the sweep and its sign is put back: a sweep of
    // -90 with 8 degrees lost at each end is drawn as -74.
    const SInt16 magnitude = SInt16(std::abs(sweep) - d);
    drawnSweep = sweep < 0 ? SInt16(-magnitude) : magnitude;
  }
  PenSize(penSize, penSize);
  if (oval->bottom == oval->top || oval->right == oval->left) {
    ArcLineForEmptyRect(oval, start, sweep);
    PicComment(kArcEndComment, 0, nullptr);
    return;
  }
  Rect grown = *oval;
  const SInt16 half = SInt16(penSize >> 1);
  // FrameArc draws inside its rect, so the rect grows by half a pen to centre the stroke on the
  // oval.
  InsetRect(&grown, SInt16(-half), SInt16(-half));
  FrameArc(&grown, movedStart, drawnSweep);
  if (radii != 0) {
    const Point c = OffsetPointByHalfPen(
        Point{SInt16(grown.top + ((grown.bottom - grown.top) >> 1)), SInt16(grown.left + ((grown.right - grown.left) >> 1))},
        penSize);
    auto inward = [&](SInt16 angle) {
      const Point p = OffsetPointByHalfPen(PointOf(grown, angle), penSize);
      const double radians = Fix2X(FixMul(Long2Fix(angle), kFixedDegree));
      // Moves the point one pen size towards the centre: straight down at angle 0, to the left at
      // 90. The radii thus start within the stroke.
      return Point{SInt16(p.v + SInt16(penSize * std::cos(radians))), SInt16(p.h - SInt16(penSize * std::sin(radians)))};
    };
    const Point a = inward(start);
    MoveTo(a.h, a.v);
    LineTo(c.h, c.v);
    const Point b = inward(end);
    LineTo(b.h, b.v);
  }
  PicComment(kArcEndComment, 0, nullptr);
}

// Draws with the pen already set; penSize only shifts the rect. With pen 1 a bottom of 20 becomes
// 21, so the lowest row falls on 20 itself.
extern "C" void FrameOutlineRect(const Rect* r, SInt16 penSize) {
  const SInt16 h = SInt16(penSize >> 1);
  const Rect frame{SInt16(r->top - h), SInt16(r->left - h), SInt16(r->bottom - h + 1), SInt16(r->right - h + 1)};
  FrameRect(&frame);
}
