/*
** The geometric questions the shapes' hit tests and edits ask, following
** the rules of the view's helpers: a point near a segment, a point in an
** arc's wedge or on its curve, the edge of a polygon under a point, and
** polygon vertices mapped between rects. Polygons are QuickDraw point
** lists (size word, bounding box, vertices); every routine bounds its walk
** by the vertices the handle really holds, not by the size word alone.
*/
#include <cmath>
#include <cstdlib>

#include "draw/shape_internal.h"
#include "platform/events/events.h"
#include "platform/memory/memory.h"

namespace nbshape {

namespace {

// A size word of 2 bytes and a box of 8 precede the vertices.
constexpr SInt32 kPolyHeaderSize = 10;
constexpr SInt32 kPointSize = 4;
constexpr double kArcBandPixels = 4.0;
constexpr SInt16 kEmptyArcTolerance = 4;

Point* Vertices(PolyHandle poly) { return (*poly)->polyPoints; }

}  // namespace

// A size word of 26 states (26 - 10) / 4 = 4 vertices, but a handle of 22 bytes holds 3, so the
// answer is 3; a size word below 10 gives 0.
SInt32 PolygonPointCount(PolyHandle poly) {
  if (poly == nullptr || *poly == nullptr) return 0;
  const Size size = GetHandleSize(reinterpret_cast<Handle>(poly));
  if (size < kPolyHeaderSize) return 0;
  const SInt32 held = SInt32((size - kPolyHeaderSize) / kPointSize);
  const SInt32 stated = ((*poly)->polySize - kPolyHeaderSize) / kPointSize;
  return std::max<SInt32>(0, std::min(held, stated));
}

PolyHandle NewPolygonOf(const Point* points, SInt32 count) {
  Handle h = NewHandleClear(Size(kPolyHeaderSize + kPointSize * std::max<SInt32>(count, 0)));
  if (h == nullptr) return nullptr;
  auto poly = reinterpret_cast<PolyHandle>(h);
  (*poly)->polySize = SInt16(kPolyHeaderSize + kPointSize * count);
  for (SInt32 i = 0; i < count; ++i) Vertices(poly)[i] = points[i];
  PolygonRecomputeBox(poly);
  return poly;
}

// With no vertices the box is left as it was. The walk starts from the first vertex, since
// starting from a zero rect would stretch the box to the origin.
void PolygonRecomputeBox(PolyHandle poly) {
  const SInt32 n = PolygonPointCount(poly);
  if (n == 0) return;
  Rect box{Vertices(poly)[0].v, Vertices(poly)[0].h, Vertices(poly)[0].v, Vertices(poly)[0].h};
  for (SInt32 i = 1; i < n; ++i) {
    const Point p = Vertices(poly)[i];
    box.top = std::min(box.top, p.v);
    box.left = std::min(box.left, p.h);
    box.bottom = std::max(box.bottom, p.v);
    box.right = std::max(box.right, p.h);
  }
  (*poly)->polyBBox = box;
}

bool PointsNear3(Point a, Point b) {
  return std::abs(a.h - b.h) <= kNearTolerance && std::abs(a.v - b.v) <= kNearTolerance;
}

bool PointNearSegment(Point p, Point a, Point b, SInt16 tolerance) {
  // A segment of no length would divide by zero below, so it is hit on its exact point, whatever
  // the tolerance.
  if (a.h == b.h && a.v == b.v) return p.h == a.h && p.v == a.v;
  const int t = tolerance;
  // The distance below is to the endless line through both points; this test confines hits to the
  // stretch between them, give or take the tolerance.
  if (p.h < std::min(a.h, b.h) - t || p.h > std::max(a.h, b.h) + t || p.v < std::min(a.v, b.v) - t ||
      p.v > std::max(a.v, b.v) + t) {
    return false;
  }
  const double dx = b.h - a.h;
  const double dy = b.v - a.v;
  // The cross product over the length is the perpendicular distance: for a segment from (0, 0) to
  // (10, 0) and a point at (5, 2) it is 20 / 10 = 2.
  const double cross = std::fabs(dx * (p.v - a.v) - dy * (p.h - a.h));
  return cross / std::sqrt(dx * dx + dy * dy) <= double(t);
}

SInt16 PtInArcWedge(const Rect& oval, SInt16 start, SInt16 extent, Point p) {
  // An empty oval would give a zero or negative radius to divide by, so it is tested as a line
  // from corner to corner.
  if (oval.right <= oval.left || oval.bottom <= oval.top) {
    return PointNearSegment(p, Point{oval.top, oval.left}, Point{oval.bottom, oval.right}, kEmptyArcTolerance)
               ? SInt16(1)
               : SInt16(2);
  }
  const double a = (oval.right - oval.left) / 2.0;
  const double b = (oval.bottom - oval.top) / 2.0;
  const double cx = (oval.left + oval.right) / 2.0;
  const double cy = (oval.top + oval.bottom) / 2.0;
  if (extent > -360 && extent < 360) {
    int16_t angle = 0;
    PtToAngle(&oval, p, &angle);
    if (!AngleWithinSweep(angle, start, extent)) return 2;
  }
  const double x = (p.h - cx) / a;
  const double y = (p.v - cy) / b;
  const double r2 = x * x + y * y;
  const double inner = a / (a + kArcBandPixels);
  // For a half-width of 16, inner is 0.8 and band 0.36, so r2 below 0.64 is inside, up to 1.36 on
  // the curve, and beyond that outside.
  const double band = 1.0 - inner * inner;
  if (r2 < 1.0 - band) return 0;
  if (r2 <= 1.0 + band) return 1;
  return 2;
}

SInt32 PolygonHitTest(Point p, PolyHandle poly, bool closed, SInt16 tolerance) {
  const SInt32 n = PolygonPointCount(poly);
  if (n == 0) return -1;
  const SInt16 t = std::max(kNearTolerance, tolerance);
  Rect box = (*poly)->polyBBox;
  InsetRect(&box, SInt16(-t), SInt16(-t));
  // PtInRect leaves out the right and bottom edges, so they move out one more pixel: a box ending
  // at 10 with t = 3 still takes 13.
  ++box.right;
  ++box.bottom;
  if (!PtInRect(p, &box)) return -1;
  for (SInt32 i = 0; i + 1 < n; ++i) {
    if (PointNearSegment(p, Vertices(poly)[i], Vertices(poly)[i + 1], t)) return i;
  }
  // The closing edge, from the last vertex back to the first, has the index n - 1.
  if (closed && n > 1 && PointNearSegment(p, Vertices(poly)[n - 1], Vertices(poly)[0], t)) return n - 1;
  if (n == 1 && PointsNear3(p, Vertices(poly)[0])) return 0;
  return -1;
}

void PolygonMapPoints(PolyHandle poly, const Rect& source, const Rect& destination) {
  const SInt32 n = PolygonPointCount(poly);
  for (SInt32 i = 0; i < n; ++i) {
    const Point v = Vertices(poly)[i];
    Vertices(poly)[i] = Point{MapCoordinateRounded(v.v, source.top, source.bottom, destination.top, destination.bottom),
                              MapCoordinateRounded(v.h, source.left, source.right, destination.left, destination.right)};
  }
  PolygonRecomputeBox(poly);
}

void FramePolygonPoints(PolyHandle poly, bool closed) {
  const SInt32 n = PolygonPointCount(poly);
  if (n == 0) return;
  const Rect box = (*poly)->polyBBox;
  if (box.right == box.left || box.bottom == box.top) {
    MoveTo(box.left, box.top);
    LineTo(box.right, box.bottom);
    return;
  }
  MoveTo(Vertices(poly)[0].h, Vertices(poly)[0].v);
  for (SInt32 i = 1; i < n; ++i) LineTo(Vertices(poly)[i].h, Vertices(poly)[i].v);
  if (closed) LineTo(Vertices(poly)[0].h, Vertices(poly)[0].v);
}

// The unsigned difference stays right when the clock wraps: 5 - 0xFFFFFFFE is 7.
bool IsDoubleClickAt(UInt32 time, UInt32 previousTime, Point p, Point previous) {
  return time - previousTime <= GetDblTime() && PointsNear3(p, previous);
}

}  // namespace nbshape
