/*
** Curve geometry of splines: a chain of nodes joined by cubic Hermite
** segments whose end tangents each node stores as an angle and a scale of
** the chord, with automatic tangents along the circle through three
** neighbouring nodes.
**
** Every computation is in Toolbox fixed point (Fixed 16.16, Fract 2.30), so
** the flattened polygons, and with them every pixel drawn, bounded and hit,
** follow the platform's fixed-point rounding (platform/fixmath). A node caches
** the flattened polygon of the segment that starts at it; a change of a node
** drops the caches of the segments whose shape it touches (the node, its two
** predecessors and its successor), and whoever needs a polygon rebuilds it.
**
** Automatic tangents: the direction d1/|d1|^2 + d2/|d2|^2 of the two chords
** at a node is the tangent of the circle through the three nodes (a known
** property of the circumcircle; collinear nodes give the line's direction).
** Flattening steps the cubic by forward differences in 10 parameter steps
** and splits a step by its midpoint while it bends by more than a pixel,
** with one split budget shared by all flattening so that no curve, however
** wild, spends more than a bounded number of points.
*/
#include <algorithm>
#include <cstdint>

#include "draw/shape_internal.h"
#include "item_geometry.h"
#include "item_view_services.h"
#include "platform/fixmath/fixmath.h"
#include "platform/memory/memory.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/windows/windows.h"
#include "view_text.h"

namespace {

constexpr SInt32 kFlattenSteps = 10;
constexpr SInt32 kNearestSteps = 30;
constexpr SInt32 kSplitBudget = 40;
constexpr SInt32 kHandleReach = 30; /* pixels from the node at scale 1.0 */
constexpr Fixed kTwo = 2 * kFixedOne;
constexpr Fixed kThree = 3 * kFixedOne;
constexpr Fixed kSix = 6 * kFixedOne;

// Counts the right halves that still wait while FlattenPiece works on left ones. A split adds one
// and a finished piece takes one off, not below 0, so a piece entered at 3 ends at 2 and one
// entered at 0 ends at 0.
SInt32 gSplits = 0;

CurveFixedPoint PositionOf(CurveNodeHandle n) { return {(*n)->h, (*n)->v}; }

bool Same(const CurveFixedPoint& a, const CurveFixedPoint& b) { return a.h == b.h && a.v == b.v; }

// Holds a 64-bit result to the 32-bit range instead of letting it wrap: 2147483653 becomes
// 2147483647. Sums of Fixed values in this file are taken in 64 bits and passed through here.
SInt32 Sat(int64_t v) { return SInt32(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// A pixel together with its curve parameter, which FlattenPiece needs to find the parameter
// halfway between two samples.
struct Sample {
  Point p;
  Fract t;
};

/* Forward-difference stepping of one axis. */
struct AxisStepper {
  Fixed f, d1, d2, d3;
  // Sets up the differences of c0 + c1 t + c2 t^2 + c3 t^3 at t = 0: c1 d + c2 d^2 + c3 d^3, then
  // 2 c2 d^2 + 6 c3 d^3, then 6 c3 d^3. With c3 = 1000, the others 0 and d = 0.1 they are 1, 6 and
  // 6, and Next yields 1, 8, 27 apart from fixed-point rounding.
  void Init(const Fixed c[4], Fract delta, Fract delta2, Fract delta3) {
    const Fixed c2d2 = FracMul(c[2], delta2), c3d3 = FracMul(c[3], delta3);
    f = c[0];
    d1 = Sat(int64_t(FracMul(c[1], delta)) + c2d2 + c3d3);
    d2 = Sat(int64_t(FixMul(kTwo, c2d2)) + FixMul(kSix, c3d3));
    d3 = FixMul(kSix, c3d3);
  }
  void Next() {
    // The order matters: each value must take the old difference below it, before that one moves
    // on.
    f = Sat(int64_t(f) + d1);
    d1 = Sat(int64_t(d1) + d2);
    d2 = Sat(int64_t(d2) + d3);
  }
};

struct Stepper {
  // Points at the caller's coefficients, which must outlive the stepper.
  const SegmentCoefficients* c;
  AxisStepper x, y;
  Fract t, delta;
  void Init(const SegmentCoefficients& coefficients, SInt32 steps) {
    c = &coefficients;
    // A Fract divided by a Fixed stays a Fract, so 10 steps give 0.1 in 2.30 format.
    delta = FixDiv(Fix2Frac(kFixedOne), Long2Fix(steps));
    const Fract delta2 = FracMul(delta, delta), delta3 = FracMul(delta2, delta);
    x.Init(c->x, delta, delta2, delta3);
    y.Init(c->y, delta, delta2, delta3);
    t = 0;
  }
  Sample Current() const {
    // Rounds the offset from the origin and then adds the whole-pixel origin, the same way
    // FlattenPiece rounds its midpoints, so samples from both fit together.
    return {Point{SInt16(c->originV + FixRound(y.f)), SInt16(c->originH + FixRound(x.f))}, t};
  }
  void Next() {
    t += delta;
    x.Next();
    y.Next();
  }
};

// Evaluates one axis directly at a free parameter, for the midpoints that do not lie on the
// stepper's grid.
Fixed Horner(const Fixed c[4], Fract t) {
  Fixed v = c[3];
  for (int i = 2; i >= 0; --i) v = Sat(int64_t(c[i]) + FracMul(t, v));
  return v;
}

/* Within one pixel of the line through a and b; true when they coincide. */
bool PointNearLine(Point p, Point a, Point b) {
  if (a.h == b.h && a.v == b.v) return true;
  const int64_t dh = b.h - a.h, dv = b.v - a.v;
  // The cross product over the length of ab is the distance from the line; both sides are squared
  // to avoid the root. With a at 0,0 and b at h 10, v 0, a point at v 1 gives 100 <= 100 and is
  // near, one at v 2 gives 400 and is not. The line has no ends, so a point beyond b can be near
  // too.
  const int64_t cross = dh * (p.v - a.v) - dv * (p.h - a.h);
  /* The square of a cross product of far points passes 64 bits. */
  typedef __int128 Wide;
  return Wide(cross) * cross <= Wide(dh * dh + dv * dv);
}

// Draws the curve from a to b, expecting the pen at a. The piece is finished when its midpoint
// lies within a pixel of the chord or the split count has reached the budget; otherwise both
// halves are drawn, the earlier one first to keep the points in order.
void FlattenPiece(const SegmentCoefficients& c, const Sample& a, const Sample& b) {
  const Fract tm = Fract((int64_t(a.t) + b.t) / 2);
  const Point m = {SInt16(c.originV + FixRound(Horner(c.y, tm))), SInt16(c.originH + FixRound(Horner(c.x, tm)))};
  if (PointNearLine(m, a.p, b.p) || gSplits >= kSplitBudget) {
    // The midpoint is drawn as well, since it is already known; a finished piece thus adds two
    // points.
    LineTo(m.h, m.v);
    LineTo(b.p.h, b.p.v);
    if (gSplits > 0) --gSplits;
    return;
  }
  ++gSplits;
  const Sample mid = {m, tm};
  FlattenPiece(c, a, mid);
  FlattenPiece(c, mid, b);
}

// Slides a window of three samples along the curve. If b lies near the line from a to next, one
// line to b is enough; otherwise the stretch from a to b is refined. A straight segment gives 11
// points: the start and ten steps.
void FlattenSegment(const SegmentCoefficients& c) {
  Stepper s;
  s.Init(c, kFlattenSteps);
  Sample a = s.Current();
  s.Next();
  Sample b = s.Current();
  s.Next();
  Sample next = s.Current();
  MoveTo(a.p.h, a.p.v);
  // In the last round b is at t = 1 and next at 1.1, a point beyond the end that serves just to
  // judge the bend at b.
  for (SInt32 i = 1; i <= kFlattenSteps; ++i) {
    if (PointNearLine(b.p, a.p, next.p))
      LineTo(b.p.h, b.p.v);
    else
      FlattenPiece(c, a, b);
    a = b;
    b = next;
    s.Next();
    next = s.Current();
  }
}

// Five pixels each way with p in the middle, as right and bottom are exclusive: p at 10,10 gives 8
// to 13.
Rect HandleSquare(Point p) { return Rect{SInt16(p.v - 2), SInt16(p.h - 2), SInt16(p.v + 3), SInt16(p.h + 3)}; }

void UnionInto(Rect* total, const Rect& r) {
  if (EmptyRect(total))
    *total = r;
  else if (!EmptyRect(&r))
    UnionRect(total, &r, total);
}

}  // namespace

extern "C" {

// Takes whole pixels. The cleared block leaves the node without links or polygon and with angles
// of 0. Returns null if there is no memory.
CurveNodeHandle NewCurveNode(SInt16 h, SInt16 v) {
  CurveNodeHandle node = reinterpret_cast<CurveNodeHandle>(NewHandleClear(sizeof(CurveNode)));
  if (node == nullptr) return nullptr;
  (*node)->h = Long2Fix(h);
  (*node)->v = Long2Fix(v);
  /* A node that never had a segment still has defined tangents: along the
     h axis at the chord's length. */
  (*node)->outScale = kFixedOne;
  (*node)->inScale = kFixedOne;
  return node;
}

// Frees the cached polygon along with the node but does not unlink it; pointers that neighbours or
// the curve hold to it are the caller's concern.
void DisposeCurveNode(CurveNodeHandle node) {
  if (node == nullptr) return;
  if ((*node)->polygon != nullptr) KillPoly((*node)->polygon);
  DisposeHandle(reinterpret_cast<Handle>(node));
}

SplineCurveHandle NewCurve(SInt16 penWidth) {
  SplineCurveHandle curve = reinterpret_cast<SplineCurveHandle>(NewHandleClear(sizeof(SplineCurve)));
  if (curve != nullptr) (*curve)->penWidth = penWidth;
  return curve;
}

// Frees the nodes and the curve itself. On a closed curve the last node leads back to the first,
// so that link is cut beforehand; otherwise the loop would return to a node already freed.
void DisposeCurveSegments(SplineCurveHandle curve) {
  if (curve == nullptr) return;
  if ((*curve)->last != nullptr) (*(*curve)->last)->next = nullptr;
  CurveNodeHandle node = (*curve)->first;
  while (node != nullptr) {
    CurveNodeHandle next = (*node)->next;
    DisposeCurveNode(node);
    node = next;
  }
  DisposeHandle(reinterpret_cast<Handle>(curve));
}

Point CurveNodeIntPoint(CurveNodeHandle node) { return Point{FixRound((*node)->v), FixRound((*node)->h)}; }

// Neighbours can be left out when the caller visits those nodes too, as MapCurve does.
void CurveNodeSetPosition(CurveNodeHandle node, double h, double v, UInt8 withNeighbours) {
  (*node)->h = X2Fix(h);
  (*node)->v = X2Fix(v);
  CurveNodeInvalidate(node, withNeighbours);
}

// The tangent with which the segment starting at this node leaves it. The scale is a multiple of
// the chord's length.
void CurveNodeSetOutTangent(CurveNodeHandle node, Fixed scale, Fixed angle) {
  (*node)->outScale = scale;
  (*node)->outAngle = angle;
  CurveNodeInvalidate(node, 1);
}

// The tangent with which the segment starting at this node arrives at the next one. The values
// that shape the curve's arrival at a node are thus stored in the node before it, which is where
// InHandlePoint looks.
void CurveNodeSetInTangent(CurveNodeHandle node, Fixed scale, Fixed angle) {
  (*node)->inScale = scale;
  (*node)->inAngle = angle;
  CurveNodeInvalidate(node, 1);
}

// For points 0,0, then 10,0, then 10,10 (h, v) the chords are 10,0 and 0,10, both with a squared
// length of 100. The sum is 0.1, 0.1, a direction of 45 degrees between the two chords.
Fixed AutoTangentAngle(const CurveFixedPoint* p0, const CurveFixedPoint* p1, const CurveFixedPoint* p2) {
  /* Positions read from a file can lie a whole Fixed range apart: the
     chords are taken in 64 bits and held to the range. */
  const auto chord = [](Fixed from, Fixed to) { return Sat(int64_t(to) - from); };
  // A doubled point leaves one usable chord, whose direction is taken. CurveNodeAutoTangents
  // relies on this at the ends of an open curve, where it passes the same point twice.
  if (Same(*p1, *p0)) return FixATan2(chord(p1->h, p2->h), chord(p1->v, p2->v));
  if (Same(*p2, *p1)) return FixATan2(chord(p0->h, p1->h), chord(p0->v, p1->v));
  // Going out and straight back makes the two chords cancel, so there is no direction to compute
  // and 0 is returned.
  if (Same(*p0, *p2)) return 0;
  const SInt32 d1h = Fix2Long(chord(p0->h, p1->h)), d1v = Fix2Long(chord(p0->v, p1->v));
  const SInt32 d2h = Fix2Long(chord(p1->h, p2->h)), d2v = Fix2Long(chord(p1->v, p2->v));
  const SInt32 l1 = Sat(int64_t(d1h) * d1h + int64_t(d1v) * d1v);
  const SInt32 l2 = Sat(int64_t(d2h) * d2h + int64_t(d2v) * d2v);
  /* Chords shorter than a pixel add no direction of their own. */
  const Fixed h = Sat(int64_t(l1 ? FixDiv(d1h, l1) : 0) + (l2 ? FixDiv(d2h, l2) : 0));
  const Fixed v = Sat(int64_t(l1 ? FixDiv(d1v, l1) : 0) + (l2 ? FixDiv(d2v, l2) : 0));
  return FixATan2(h, v);
}

// Sets both tangents of the segment that starts at this node: the outgoing one at the node itself
// and the incoming one at its successor. It drops no polygon, so a caller must follow up with
// CurveNodeInvalidate for the new shape to show.
void CurveNodeAutoTangents(CurveNodeHandle node) {
  CurveNodeHandle prev = (*node)->previous != nullptr ? (*node)->previous : node;
  CurveNodeHandle next = (*node)->next != nullptr ? (*node)->next : node;
  const CurveFixedPoint p0 = PositionOf(prev), p1 = PositionOf(node), p2 = PositionOf(next);
  // Without a node after the next one, p3 repeats p2 and the incoming angle becomes the direction
  // of the last chord.
  const CurveFixedPoint p3 = (*node)->next != nullptr && (*next)->next != nullptr ? PositionOf((*next)->next) : p2;
  (*node)->outAngle = AutoTangentAngle(&p0, &p1, &p2);
  (*node)->inAngle = AutoTangentAngle(&p1, &p2, &p3);
  (*node)->outScale = kFixedOne;
  (*node)->inScale = kFixedOne;
}

static void DropPolygon(CurveNodeHandle node) {
  (*node)->polygonValid = 0;
  if ((*node)->polygon != nullptr) KillPoly((*node)->polygon);
  (*node)->polygon = nullptr;
}

// The segment two nodes back ends at the predecessor, and the automatic tangent there depends on
// this node's position; that is why its polygon goes too.
void CurveNodeInvalidate(CurveNodeHandle node, UInt8 withNeighbours) {
  if (node == nullptr) return;
  DropPolygon(node);
  if (!withNeighbours) return;
  CurveNodeHandle prev = (*node)->previous;
  if (prev != nullptr) {
    DropPolygon(prev);
    CurveNodeHandle before = (*prev)->previous;
    // On a short closed curve the neighbours can be the same node: with two nodes, before is node
    // itself. The comparisons skip such repeats.
    if (before != nullptr && before != node) DropPolygon(before);
  }
  CurveNodeHandle next = (*node)->next;
  if (next != nullptr && next != prev) DropPolygon(next);
}

// Handles open and closed curves: it stops at a null link or on coming back to the first node. The
// successor is read before the routine runs, so the routine may dispose of the node it is given.
void CurveForEachNode(SplineCurveHandle curve, CurveNodeProc routine, void* data) {
  if (curve == nullptr) return;
  CurveNodeHandle first = (*curve)->first;
  for (CurveNodeHandle node = first; node != nullptr;) {
    CurveNodeHandle next = (*node)->next;
    routine(node, data);
    if (next == first) break;
    node = next;
  }
}

// Returns the first match in chain order, or null. The successor is read after the predicate, so
// unlike in CurveForEachNode the node must survive the call.
CurveNodeHandle CurveFindNode(SplineCurveHandle curve, CurveNodePredicate predicate, void* data) {
  if (curve == nullptr) return nullptr;
  CurveNodeHandle first = (*curve)->first;
  for (CurveNodeHandle node = first; node != nullptr;) {
    if (predicate(node, data)) return node;
    node = (*node)->next;
    if (node == first) break;
  }
  return nullptr;
}

SInt16 CurveCountNodes(SplineCurveHandle curve) {
  SInt16 count = 0;
  CurveForEachNode(curve, [](CurveNodeHandle, void* n) { ++*static_cast<SInt16*>(n); }, &count);
  return count;
}

// Turns a node's segment into cubic coefficients per axis. The end tangents are the chord turned
// to the stored angle and multiplied by the stored scale. A node without a successor has a zero
// chord, which leaves a curve that stays at the node's position.
SegmentCoefficients CurveSegmentCoefficients(CurveNodeHandle node) {
  CurveNodeHandle prev = (*node)->previous != nullptr ? (*node)->previous : node;
  CurveNodeHandle next = (*node)->next != nullptr ? (*node)->next : node;
  SegmentCoefficients c{};
  // Coordinates are relative to the predecessor's rounded position, which keeps the Fixed values
  // small; users of the coefficients add the origin back in pixels.
  c.originH = FixRound((*prev)->h);
  c.originV = FixRound((*prev)->v);
  const Fixed oh = Long2Fix(c.originH), ov = Long2Fix(c.originV);
  /* Stored positions and angles can be anything: differences are taken in
     64 bits and held to the Fixed range. */
  const Fixed p1h = Sat(int64_t((*node)->h) - oh), p1v = Sat(int64_t((*node)->v) - ov);
  const Fixed dh = Sat(int64_t((*next)->h) - (*node)->h), dv = Sat(int64_t((*next)->v) - (*node)->v);
  const Fixed theta = FixATan2(dh, dv);
  // Angles by which the chord has to turn, with the second taken the other way round, hence the
  // swapped signs in t2h and t2v. For a chord of 10,0 and an outgoing angle of 90 degrees, c1 is 0
  // and s1 is 1, so the tangent is 0,10 times the scale.
  const Fixed a1 = Sat(int64_t((*node)->outAngle) - theta), a2 = Sat(int64_t(theta) - (*node)->inAngle);
  const Fract c1 = FracCos(a1), s1 = FracSin(a1), c2 = FracCos(a2), s2 = FracSin(a2);
  const Fixed a = (*node)->outScale, b = (*node)->inScale;
  const Fixed t1h = FixMul(a, Sat(int64_t(FracMul(dh, c1)) - FracMul(dv, s1)));
  const Fixed t1v = FixMul(a, Sat(int64_t(FracMul(dh, s1)) + FracMul(dv, c1)));
  const Fixed t2h = FixMul(b, Sat(int64_t(FracMul(dh, c2)) + FracMul(dv, s2)));
  const Fixed t2v = FixMul(b, Sat(int64_t(FracMul(dv, c2)) - FracMul(dh, s2)));
  c.x[0] = p1h;
  c.x[1] = t1h;
  // The Hermite form with chord d: 3d - 2 t1 - t2 for the square term and t1 + t2 - 2d for the
  // cube. At t = 1 the tangents cancel and the start plus d remains, which is the next node.
  c.x[2] = Sat(int64_t(FixMul(kThree, dh)) - FixMul(kTwo, t1h) - t2h);
  c.x[3] = Sat(int64_t(t1h) + t2h - FixMul(kTwo, dh));
  c.y[0] = p1v;
  c.y[1] = t1v;
  c.y[2] = Sat(int64_t(FixMul(kThree, dv)) - FixMul(kTwo, t1v) - t2v);
  c.y[3] = Sat(int64_t(t1v) + t2v - FixMul(kTwo, dv));
  return c;
}

// Does nothing if the cache is valid or the node starts no segment. If no polygon can be opened,
// the node stays invalid and a later call tries again, so callers must check for a null polygon.
void CurveNodeBuildPolygon(CurveNodeHandle node) {
  if (node == nullptr || (*node)->polygonValid || (*node)->next == nullptr) return;
  const SegmentCoefficients c = CurveSegmentCoefficients(node);
  DropPolygon(node);
  // While the polygon is open, QuickDraw records the lines FlattenSegment draws instead of showing
  // them.
  PolyHandle poly = OpenPoly();
  if (poly == nullptr) return;
  FlattenSegment(c);
  ClosePoly();
  (*node)->polygon = poly;
  (*node)->polygonValid = 1;
}

void DrawCurveSegment(CurveNodeHandle node, SInt16 penWidth) {
  if (node == nullptr || (*node)->next == nullptr) return;
  CurveNodeBuildPolygon(node);
  PenSize(penWidth, penWidth);
  PolyHandle poly = (*node)->polygon;
  if (poly == nullptr) return;
  const SInt16 half = SInt16(penWidth >> 1);
  // Shifts by half the pen so that the stroke is centred on the curve, then back again. The shift
  // must be undone because the polygon is the cached one that bounds and hit tests read too.
  OffsetPoly(poly, SInt16(-half), SInt16(-half));
  nbshape::FramePolygonPoints(poly, false);
  OffsetPoly(poly, half, half);
}

/* The node before the last one's previous node, when later points can no
   longer change its segment: not when that previous node is the first,
   nor when a closed curve comes back to it as its first node. */
static CurveNodeHandle SettledNode(SplineCurveHandle curve) {
  CurveNodeHandle last = (*curve)->last;
  CurveNodeHandle prev = last != nullptr ? (*last)->previous : nullptr;
  // In an open curve A, B, C, D the last is D, its predecessor C, and the settled segment starts
  // at B. With just A and B the predecessor is the first node and the answer is null.
  if (prev == nullptr || prev == (*curve)->first) return nullptr;
  CurveNodeHandle before = (*prev)->previous;
  if (before == nullptr || ((*curve)->closed && before == (*curve)->first)) return nullptr;
  return before;
}

static SInt16 PreviewPenWidth(SplineCurveHandle curve) { return std::max<SInt16>(1, (*curve)->penWidth); }

// Draws the segment leading to the last node and the settled one before it; on a closed curve also
// the closing segment and the one after it. A null node is passed over by DrawCurveSegment.
void DrawCurveTail(SplineCurveHandle curve) {
  if (curve == nullptr || (*curve)->last == nullptr) return;
  const SInt16 w = PreviewPenWidth(curve);
  CurveNodeHandle last = (*curve)->last;
  CurveNodeHandle prev = (*last)->previous;
  DrawCurveSegment(prev, w);
  DrawCurveSegment(SettledNode(curve), w);
  CurveNodeHandle next = (*last)->next;
  if (next == nullptr) return;
  DrawCurveSegment(last, w);
  // In a closed curve of two nodes the next node is also the previous one, whose segment has been
  // drawn already.
  if (next != prev) DrawCurveSegment(next, w);
}

void DrawCurveSettledSegment(SplineCurveHandle curve) {
  if (curve == nullptr) return;
  DrawCurveSegment(SettledNode(curve), PreviewPenWidth(curve));
}

void DrawCurveFirstSegment(SplineCurveHandle curve) {
  if (curve == nullptr) return;
  DrawCurveSegment((*curve)->first, PreviewPenWidth(curve));
}

void DrawCurve(SplineCurveHandle curve, UInt8 thin) {
  if (curve == nullptr) return;
  PenState saved;
  GetPenState(&saved);
  SInt16 width = thin ? SInt16(0) : (*curve)->penWidth;
  PenSize(width, width);
  CurveForEachNode(curve, [](CurveNodeHandle n, void* w) { DrawCurveSegment(n, *static_cast<SInt16*>(w)); }, &width);
  SetPenState(&saved);
}

// The last node of an open curve has no polygon, so its position stands in. The margin is the pen
// width plus one: with a pen of 2, a node at 10,20 gives a rect reaching 3 pixels out on each
// side.
Rect CurveSegmentBounds(CurveNodeHandle node, SInt16 penWidth) {
  CurveNodeBuildPolygon(node);
  Rect r;
  if ((*node)->polygon != nullptr) {
    r = (**(*node)->polygon).polyBBox;
  } else {
    const Point p = CurveNodeIntPoint(node);
    r = Rect{p.v, p.h, p.v, p.h};
  }
  InsetRect(&r, SInt16(-(penWidth + 1)), SInt16(-(penWidth + 1)));
  return r;
}

Rect CurveBounds(SplineCurveHandle curve) {
  struct Acc {
    SInt16 w;
    // Starts inside out so that the first segment replaces it on all four sides. A curve without
    // nodes keeps it and returns an empty rect.
    Rect r;
  } acc = {(*curve)->penWidth, Rect{32767, 32767, -32767, -32767}};
  CurveForEachNode(
      curve,
      [](CurveNodeHandle n, void* data) {
        Acc* a = static_cast<Acc*>(data);
        const Rect b = CurveSegmentBounds(n, a->w);
        a->r.left = std::min(a->r.left, b.left);
        a->r.top = std::min(a->r.top, b.top);
        a->r.right = std::max(a->r.right, b.right);
        a->r.bottom = std::max(a->r.bottom, b.bottom);
      },
      &acc);
  return Rect{acc.r.top, acc.r.left, SInt16(acc.r.bottom + 1), SInt16(acc.r.right + 1)};
}

// The area enclosed by the curve, owned by the caller. It is empty for a null curve or one without
// nodes, and null if no region could be made.
RgnHandle CurveRegion(SplineCurveHandle curve) {
  RgnHandle region = NewRgn();
  if (region == nullptr || curve == nullptr || (*curve)->first == nullptr) return region;
  // Building a polygon moves the pen, and an open region would record those moves as part of its
  // outline. The polygons must therefore exist before OpenRgn.
  CurveForEachNode(curve, [](CurveNodeHandle n, void*) { CurveNodeBuildPolygon(n); }, nullptr);
  OpenRgn();
  const Point start = CurveNodeIntPoint((*curve)->first);
  MoveTo(start.h, start.v);
  CurveForEachNode(
      curve,
      [](CurveNodeHandle n, void*) {
        PolyHandle poly = (*n)->polygon;
        if (poly == nullptr) return;
        const SInt32 count = nbshape::PolygonPointCount(poly);
        for (SInt32 i = 0; i < count; ++i) LineTo((*poly)->polyPoints[i].h, (*poly)->polyPoints[i].v);
      },
      nullptr);
  // An open curve is closed by a straight line back to its start, which also settles what counts
  // as inside in CurveHit.
  if (!(*curve)->closed) LineTo(start.h, start.v);
  CloseRgn(region);
  return region;
}

// Joins the segments' polygons into one that the caller owns. The first is duplicated, because the
// node keeps its own, and the others are appended to the copy. Null means no polygon or a failure.
PolyHandle CurveToPolygon(SplineCurveHandle curve) {
  struct Acc {
    PolyHandle out;
    bool failed;
  } acc = {nullptr, false};
  CurveForEachNode(
      curve,
      [](CurveNodeHandle n, void* data) {
        Acc* a = static_cast<Acc*>(data);
        CurveNodeBuildPolygon(n);
        PolyHandle poly = (*n)->polygon;
        if (a->failed || poly == nullptr) return;
        const SInt32 count = nbshape::PolygonPointCount(poly);
        if (a->out == nullptr) {
          Handle copy = reinterpret_cast<Handle>(poly);
          if (HandToHand(&copy) != noErr) {
            a->failed = true;
            return;
          }
          a->out = reinterpret_cast<PolyHandle>(copy);
          return;
        }
        const SInt32 have = nbshape::PolygonPointCount(a->out);
        // A polygon takes 10 bytes for its size and bounding box plus 4 per point, so 100 points
        // need 410. The size field has 16 bits, which sets the limit of 32767.
        const Size size = Size(10 + 4 * (have + count));
        if (size > 32767) {
          a->failed = true;
          return;
        }
        SetHandleSize(reinterpret_cast<Handle>(a->out), size);
        if (MemError() != noErr) {
          a->failed = true;
          return;
        }
        for (SInt32 i = 0; i < count; ++i) (*a->out)->polyPoints[have + i] = (*poly)->polyPoints[i];
        (*a->out)->polySize = SInt16(size);
        UnionRect(&(*a->out)->polyBBox, &(*poly)->polyBBox, &(*a->out)->polyBBox);
      },
      &acc);
  // After a failure the remaining nodes add nothing, and the partial polygon is thrown away rather
  // than returned with a piece missing.
  if (acc.failed && acc.out != nullptr) {
    KillPoly(acc.out);
    return nullptr;
  }
  return acc.out;
}

// Compares 31 samples from t = 0 to 1 and returns the parameter of the closest, without refining
// between them. At equal distance the earlier sample stays.
Fract SegmentNearestParameter(Point p, CurveNodeHandle node) {
  const SegmentCoefficients c = CurveSegmentCoefficients(node);
  Stepper s;
  s.Init(c, kNearestSteps);
  Fract best = 0;
  int64_t bestDistance = INT64_MAX;
  for (SInt32 i = 0; i <= kNearestSteps; ++i) {
    const int64_t h = int64_t(Fix2Long(s.x.f)) + c.originH - p.h;
    const int64_t v = int64_t(Fix2Long(s.y.f)) + c.originV - p.v;
    const int64_t d = h * h + v * v;
    if (d < bestDistance) {
      bestDistance = d;
      best = s.t;
    }
    s.Next();
  }
  return best;
}

void SegmentTangentAtPoint(CurveNodeHandle node, Point p, Fixed* angle, Fixed* scale) {
  const Fract t = SegmentNearestParameter(p, node);
  const SegmentCoefficients c = CurveSegmentCoefficients(node);
  const Fract t2 = FracMul(t, t);
  // The derivative of the cubic, 3 c3 t^2 + 2 c2 t + c1; its direction is the tangent at the
  // nearest sample.
  const Fixed dx = Sat(int64_t(FixMul(kThree, FracMul(c.x[3], t2))) + FixMul(kTwo, FracMul(c.x[2], t)) + c.x[1]);
  const Fixed dy = Sat(int64_t(FixMul(kThree, FracMul(c.y[3], t2))) + FixMul(kTwo, FracMul(c.y[2], t)) + c.y[1]);
  *angle = FixATan2(dx, dy);
  *scale = kFixedOne;
}

Point TangentHandlePoint(Point p, Fixed angle, Fixed scale) {
  const Fixed dh = Sat(int64_t(kHandleReach) * FracMul(scale, FracCos(angle)));
  const Fixed dv = Sat(int64_t(kHandleReach) * FracMul(scale, FracSin(angle)));
  return Point{SInt16(p.v + FixRound(dv)), SInt16(p.h + FixRound(dh))};
}

// Turns by half a circle in the direction that keeps the result between -pi and pi: a quarter turn
// becomes minus a quarter turn, and 0 becomes pi.
Fixed OppositeAngle(Fixed angle) { return angle > 0 ? angle - kFixedPi : angle + kFixedPi; }

Rect TangentHandleRect(Point p, Fixed angle, Fixed scale) { return HandleSquare(TangentHandlePoint(p, angle, scale)); }

/* The incoming handle points backward along the curve. */
static Point InHandlePoint(CurveNodeHandle node) {
  // The node must have a predecessor, as that is where the incoming tangent is stored; the callers
  // check this first.
  CurveNodeHandle prev = (*node)->previous;
  return TangentHandlePoint(CurveNodeIntPoint(node), OppositeAngle((*prev)->inAngle), (*prev)->inScale);
}

static Point OutHandlePoint(CurveNodeHandle node) {
  return TangentHandlePoint(CurveNodeIntPoint(node), (*node)->outAngle, (*node)->outScale);
}

// The squares of the node and of its handles, as a region the caller disposes of. A side without a
// segment adds no handle, so a lone node gives an empty region.
RgnHandle CurveNodeHandlesRgn(CurveNodeHandle node) {
  RgnHandle out = NewRgn();
  if (out == nullptr) return nullptr;
  const Rect own = HandleSquare(CurveNodeIntPoint(node));
  Rect total = {0, 0, 0, 0};
  if ((*node)->next != nullptr) {
    UnionInto(&total, own);
    RgnHandle r = NewRgn();
    if (r != nullptr) {
      RectRgn(out, &own);
      const Rect h = HandleSquare(OutHandlePoint(node));
      RectRgn(r, &h);
      UnionRgn(out, r, out);
      DisposeRgn(r);
    }
  }
  if ((*node)->previous != nullptr) {
    RgnHandle r = NewRgn();
    if (r != nullptr) {
      RectRgn(r, &own);
      UnionRgn(out, r, out);
      const Rect h = HandleSquare(InHandlePoint(node));
      RectRgn(r, &h);
      UnionRgn(out, r, out);
      DisposeRgn(r);
    }
  }
  return out;
}

// A larger area than CurveNodeHandlesRgn: it also covers the lines from the node to its handles,
// and it includes the outgoing handle even if the node has no successor.
RgnHandle CurveNodeHandlesAreaRgn(CurveNodeHandle node) {
  RgnHandle out = NewRgn();
  RgnHandle r = NewRgn();
  if (out == nullptr || r == nullptr) {
    if (r != nullptr) DisposeRgn(r);
    return out;
  }
  const Point p = CurveNodeIntPoint(node);
  auto add = [&](const Rect& rect) {
    RectRgn(r, &rect);
    UnionRgn(out, r, out);
  };
  auto addHandle = [&](Point q) {
    add(HandleSquare(p));
    add(HandleSquare(q));
    Rect line = RectFromPointPair(p, q);
    // A level or upright line spans a rect without area; widening it by a pixel all round makes it
    // cover the line.
    InsetRect(&line, -1, -1);
    add(line);
  };
  addHandle(OutHandlePoint(node));
  if ((*node)->previous != nullptr) addHandle(InHandlePoint(node));
  DisposeRgn(r);
  return out;
}

void DrawCurveNodeHandles(CurveNodeHandle node) {
  PenState saved;
  GetPenState(&saved);
  PenPat(&qd.black);
  RgnHandle handles = CurveNodeHandlesRgn(node);
  if (handles != nullptr) {
    PaintRgn(handles);
    DisposeRgn(handles);
  }
  PenSize(1, 1);
  const Point p = CurveNodeIntPoint(node);
  if ((*node)->next != nullptr) {
    const Point q = OutHandlePoint(node);
    MoveTo(p.h, p.v);
    LineTo(q.h, q.v);
  }
  if ((*node)->previous != nullptr) {
    const Point q = InHandlePoint(node);
    MoveTo(p.h, p.v);
    LineTo(q.h, q.v);
  }
  SetPenState(&saved);
}

// Works from the polygon as it is now, so the old area has to be invalidated before a node changes
// and the new one after it. A node without a segment invalidates nothing.
void InvalCurveSegment(CurveNodeHandle node, SInt16 penWidth) {
  CurveNodeBuildPolygon(node);
  if ((*node)->polygon == nullptr) return;
  Rect r = (*(*node)->polygon)->polyBBox;
  InsetRect(&r, SInt16(-(penWidth + 1)), SInt16(-(penWidth + 1)));
  InvalRect(&r);
}

void InvalCurveNodeHandles(CurveNodeHandle node) {
  RgnHandle area = CurveNodeHandlesAreaRgn(node);
  if (area == nullptr) return;
  InvalRgn(area);
  DisposeRgn(area);
}

UInt8 CurveSegmentHit(CurveNodeHandle node, Point q, SInt16 penWidth) {
  CurveNodeBuildPolygon(node);
  return (*node)->polygon != nullptr && nbshape::PolygonHitTest(q, (*node)->polygon, false, penWidth) >= 0;
}

// Returns the node that starts the segment under q, the first in chain order where several
// overlap. The curve must not be null, since its pen width is read up front.
CurveNodeHandle CurveFindSegmentAt(SplineCurveHandle curve, Point q) {
  struct Probe {
    Point q;
    SInt16 w;
  } probe = {q, (*curve)->penWidth};
  return CurveFindNode(
      curve,
      [](CurveNodeHandle n, void* d) -> Boolean {
        Probe* p = static_cast<Probe*>(d);
        return CurveSegmentHit(n, p->q, p->w);
      },
      &probe);
}

CurveNodeHandle CurveFindNodeAt(SplineCurveHandle curve, Point q) {
  return CurveFindNode(
      curve,
      [](CurveNodeHandle n, void* d) -> Boolean {
        const Rect square = HandleSquare(CurveNodeIntPoint(n));
        return PtInRect(*static_cast<Point*>(d), &square);
      },
      &q);
}

// Tells whether q is on the node or a visible handle, but not which of them.
UInt8 CurveNodeHandleHit(CurveNodeHandle node, Point q) {
  const Rect own = HandleSquare(CurveNodeIntPoint(node));
  if (PtInRect(q, &own)) return 1;
  if ((*node)->next != nullptr) {
    const Rect out = HandleSquare(OutHandlePoint(node));
    if (PtInRect(q, &out)) return 1;
  }
  if ((*node)->previous != nullptr) {
    const Rect in = HandleSquare(InHandlePoint(node));
    if (PtInRect(q, &in)) return 1;
  }
  return 0;
}

// The outline is tried first; the region is built for the inside test just when the curve is
// filled and the outline was missed.
UInt8 CurveHit(SplineCurveHandle curve, Point q, UInt8 filled) {
  if (CurveFindSegmentAt(curve, q) != nullptr) return 1;
  if (!filled) return 0;
  RgnHandle region = CurveRegion(curve);
  if (region == nullptr) return 0;
  const bool inside = PtInRgn(q, region);
  DisposeRgn(region);
  return inside;
}

// Stretches the tangent's two components by their own factors and takes the angle again. With fx =
// 2 and fy = 1, 45 degrees becomes about 26.6. The stored scale needs no change, as it is relative
// to a chord that is stretched along.
Fixed MapTangentAngle(Fixed scale, Fixed angle, Fixed fx, Fixed fy) {
  return FixATan2(FixMul(fx, FracMul(scale, FracCos(angle))), FixMul(fy, FracMul(scale, FracSin(angle))));
}

void MapCurve(SplineCurveHandle curve, const Rect* source, const Rect* destination) {
  if (curve == nullptr) return;
  struct Map {
    Rect s, d;
    double fx, fy;
    Fixed fxFixed, fyFixed;
  } m{*source, *destination, 1.0, 1.0, kFixedOne, kFixedOne};
  const SInt32 sw = source->right - source->left, sh = source->bottom - source->top;
  // An axis on which the source has no extent keeps the factor 1.0, which avoids a division by
  // zero.
  if (sw != 0) m.fx = double(destination->right - destination->left) / sw;
  if (sh != 0) m.fy = double(destination->bottom - destination->top) / sh;
  m.fxFixed = X2Fix(m.fx);
  m.fyFixed = X2Fix(m.fy);
  CurveForEachNode(
      curve,
      [](CurveNodeHandle n, void* data) {
        const Map* m = static_cast<Map*>(data);
        const double h = Fix2X((*n)->h), v = Fix2X((*n)->v);
        /* A source without extent along an axis only moves that axis. */
        const double h2 = m->s.right != m->s.left
                              ? ((m->s.right - h) * m->d.left + (h - m->s.left) * m->d.right) / (m->s.right - m->s.left)
                              : h + (m->d.left - m->s.left);
        const double v2 = m->s.bottom != m->s.top
                              ? ((m->s.bottom - v) * m->d.top + (v - m->s.top) * m->d.bottom) / (m->s.bottom - m->s.top)
                              : v + (m->d.top - m->s.top);
        // Neighbours are left out because the walk reaches them itself and drops their polygons
        // then.
        CurveNodeSetPosition(n, h2, v2, 0);
        (*n)->outAngle = MapTangentAngle((*n)->outScale, (*n)->outAngle, m->fxFixed, m->fyFixed);
        (*n)->inAngle = MapTangentAngle((*n)->inScale, (*n)->inAngle, m->fxFixed, m->fyFixed);
        CurveNodeInvalidate(n, 0);
      },
      &m);
}

// A null skip marks the whole chain, as no node matches it.
void PaintCurveNodeMarks(SplineCurveHandle curve, CurveNodeHandle skip) {
  CurveForEachNode(
      curve,
      [](CurveNodeHandle n, void* skip) {
        if (n == static_cast<CurveNodeHandle>(skip)) return;
        const Rect square = HandleSquare(CurveNodeIntPoint(n));
        PaintRect(&square);
      },
      skip);
}

}  // extern "C"
