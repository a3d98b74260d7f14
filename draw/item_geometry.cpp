/*
** Geometry of the drawing items: small routines on QuickDraw points and
** rects and on 16.16 Fixed numbers that the items, shapes, graphs and the
** view share to draw and hit-test, the mappings of item rects (message
** 548), the quarter turns of rects and strings that rulers and axes use,
** and the Shift constraint of a drag.
**
** All of them but the constraint (which reads the Shift key) are plain
** functions without state. Every rounding is the one
** its callers' stored pixel positions rely on: halves away from zero for
** Fixed results (SignedFixRound), nearest for the rounded rect mapping.
** Where a rule would divide by a zero span, the span is treated as no
** scaling (an item of no extent keeps its length).
*/
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "item_geometry.h"
#include "numeric_helpers.h"
#include "platform/events/events.h"
#include "platform/fixmath/fixmath.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/qd_bridge.h"
#include "view_items_gdi.h"

namespace {

constexpr Fract kFractDegree = 18740330;   /* pi / 180 scaled as the degree factor */
constexpr SInt16 kMappingSide = 500;

bool IsAbsent(const Rect& r) { return r.left == kEmptyCoordinate; }

bool SameRect(const Rect& a, const Rect& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

SInt16 Clamp16(int64_t x) { return SInt16(std::clamp<int64_t>(x, INT16_MIN, INT16_MAX)); }

/* A Fixed value of 64 bits rounded to the nearest integer, halves away
   from zero, as SignedFixRound does for 32 bits. */
int64_t RoundFixed64(int64_t x) {
  const int64_t magnitude = x < 0 ? -x : x;
  const int64_t rounded = (magnitude + 0x8000) >> 16;
  return x < 0 ? -rounded : rounded;
}

/* x from [a1, a2] to [b1, b2] in Fixed arithmetic. */
SInt16 MapCoordinateFixed(SInt16 x, SInt16 a1, SInt16 a2, SInt16 b1, SInt16 b2) {
  if (a1 == a2) return b1 != b2 ? x : Clamp16(int64_t(x) + b2 - a2);
  const int64_t numer = int64_t(b2 - b1) << 16;
  const int64_t denom = int64_t(a2) - a1;
  const int64_t magnitude = (std::llabs(numer) + std::llabs(denom) / 2) / std::llabs(denom);
  const int64_t ratio = (numer < 0) != (denom < 0) ? -magnitude : magnitude;
  return Clamp16(RoundFixed64(ratio * (int64_t(x) - a1)) + b1);
}

/* One axis of a line (a rect of no extent on that axis): the zero-size
   axis keeps the line's place relative to the far edges, the other axis
   keeps or scales its length. near/far are the line's edges on an axis. */
void MapLineAxis(SInt16* nearEdge, SInt16* farEdge, SInt16 sourceNear, SInt16 sourceFar, SInt16 destNear,
                 SInt16 destFar, bool zeroAxis) {
  const int sourceSize = sourceFar - sourceNear;
  const int destSize = destFar - destNear;
  if (zeroAxis) {
    if (sourceSize == destSize) {
      const int shift = destFar - sourceFar;
      *nearEdge = Clamp16(*nearEdge + shift);
      *farEdge = Clamp16(*farEdge + shift);
    } else {
      *farEdge = Clamp16(*nearEdge + (destSize - sourceSize));
    }
    return;
  }
  if (sourceSize == destSize) {
    const int shift = destFar - sourceFar;
    *nearEdge = Clamp16(*nearEdge + shift);
    *farEdge = Clamp16(*farEdge + shift);
    return;
  }
  if (sourceSize == 0) return;
  const int64_t length = int64_t(*farEdge - *nearEdge) * destSize / sourceSize;
  if (sourceFar != destFar) {
    *farEdge = Clamp16(*nearEdge + length);
  } else {
    *nearEdge = Clamp16(*farEdge - length);
  }
}

/* Where the segment from (a, c) to (b, d) meets the edge at `edge` of the
   other axis: a + (b - a) (edge - c) / (d - c). The Fixed steps give it while
   the differences fit 32 bits; ends far apart (values plotted near the
   largest doubles) take doubles, and the answer is held to the Fixed range. */
Fixed EdgeCrossing(Fixed a, Fixed b, Fixed edge, Fixed c, Fixed d) {
  const SInt64 span = SInt64(b) - a, reach = SInt64(edge) - c, run = SInt64(d) - c;
  constexpr SInt64 kLow = std::numeric_limits<Fixed>::min(), kHigh = std::numeric_limits<Fixed>::max();
  auto fits = [&](SInt64 x) { return x >= kLow && x <= kHigh; };
  if (fits(span) && fits(reach) && fits(run)) {
    return Fixed(std::clamp<SInt64>(SInt64(a) + FixMul(Fixed(span), FixDiv(Fixed(reach), Fixed(run))), kLow, kHigh));
  }
  const double x = double(a) + double(span) * (double(reach) / double(run));
  return Fixed(std::clamp(x, double(kLow), double(kHigh)));
}

}  // namespace

extern "C" {

/* ---- Points and rects ---- */

Point PtDelta(Point a, Point b) { return Point{SInt16(a.v - b.v), SInt16(a.h - b.h)}; }

Rect UnionRectIgnoringEmpty(const Rect* r1, const Rect* r2) {
  if (IsAbsent(*r1)) return *r2;
  if (IsAbsent(*r2)) return *r1;
  return Rect{std::min(r1->top, r2->top), std::min(r1->left, r2->left), std::max(r1->bottom, r2->bottom),
              std::max(r1->right, r2->right)};
}

void SetRectFromPoints(Rect* rect, Point a, Point b) {
  rect->top = std::min(a.v, b.v);
  rect->left = std::min(a.h, b.h);
  rect->bottom = std::max(a.v, b.v);
  rect->right = std::max(a.h, b.h);
}

Rect RectFromPointPair(Point a, Point b) {
  Rect r;
  SetRectFromPoints(&r, a, b);
  return r;
}

Boolean RectEnclosedBy(const Rect* rect, const Rect* outer) {
  Rect r = *rect;
  if (r.bottom <= r.top || r.right <= r.left) {
    ++r.bottom;
    ++r.right;
  }
  return RectInsideRect(&r, outer);
}

Boolean RectInsideRect(const Rect* rect, const Rect* outer) {
  return rect->top >= outer->top && rect->left >= outer->left && rect->bottom <= outer->bottom &&
         rect->right <= outer->right;
}

Rect CentredRect(const Rect* on, const Rect* sized) {
  const int width = sized->right - sized->left;
  const int height = sized->bottom - sized->top;
  const int centreH = (on->left + on->right) >> 1;
  const int centreV = (on->top + on->bottom) >> 1;
  Rect r;
  r.left = Clamp16(centreH - (width >> 1));
  r.top = Clamp16(centreV - (height >> 1));
  r.right = Clamp16(r.left + width);
  r.bottom = Clamp16(r.top + height);
  return r;
}

void ConstrainDragPoint(const Rect* limit, Point* point, Point anchor, const Rect* rect) {
  const int dh = point->h - anchor.h;
  const int dv = point->v - anchor.v;
  const int left = rect->left + dh;
  const int right = rect->right + dh;
  const int top = rect->top + dv;
  const int bottom = rect->bottom + dv;
  int h = point->h;
  int v = point->v;
  if (left < limit->left) {
    h += limit->left - left;
  } else if (right > limit->right) {
    h -= right - limit->right;
  }
  if (top < limit->top) {
    v += limit->top - top;
  } else if (bottom > limit->bottom) {
    v -= bottom - limit->bottom;
  }
  point->h = Clamp16(h);
  point->v = Clamp16(v);
}

Point OffsetPointByHalfPen(Point point, SInt16 penSize) {
  const SInt16 half = SInt16(penSize >> 1);
  return Point{SInt16(point.v - half), SInt16(point.h - half)};
}

Boolean FixedPtInRect(Fixed h, Fixed v, const Rect* rect) {
  const Point p{FixRound(v), FixRound(h)};
  return PtInRect(p, rect);
}

void FixedPointsToPoints(Fixed h1, Fixed v1, Fixed h2, Fixed v2, Point* p1, Point* p2) {
  *p1 = Point{FixRound(v1), FixRound(h1)};
  *p2 = Point{FixRound(v2), FixRound(h2)};
}

/* ---- Lines ---- */

/* Cohen-Sutherland against the rect's edges as Fixed; the end points are
   written back only when some of the segment remains. */
Boolean ClipLineToRect(Fixed* x1, Fixed* y1, Fixed* x2, Fixed* y2, const Rect* rect) {
  enum : int { kLeft = 1, kRight = 2, kBelow = 4, kAbove = 8 };
  const Fixed left = Long2Fix(rect->left);
  const Fixed right = Long2Fix(rect->right);
  const Fixed top = Long2Fix(rect->top);
  const Fixed bottom = Long2Fix(rect->bottom);
  auto code = [&](Fixed x, Fixed y) {
    int c = 0;
    if (x < left) c |= kLeft;
    else if (x > right) c |= kRight;
    if (y < top) c |= kAbove;
    else if (y > bottom) c |= kBelow;
    return c;
  };
  Fixed ax = *x1, ay = *y1, bx = *x2, by = *y2;
  int ca = code(ax, ay);
  int cb = code(bx, by);
  /* Each pass moves one end onto an edge, so four passes per end settle it. */
  for (int pass = 0; pass < 8; ++pass) {
    if ((ca | cb) == 0) {
      *x1 = ax;
      *y1 = ay;
      *x2 = bx;
      *y2 = by;
      return true;
    }
    if ((ca & cb) != 0) return false;
    const int out = ca != 0 ? ca : cb;
    Fixed x = 0, y = 0;
    if (out & kAbove) {
      x = EdgeCrossing(ax, bx, top, ay, by);
      y = top;
    } else if (out & kBelow) {
      x = EdgeCrossing(ax, bx, bottom, ay, by);
      y = bottom;
    } else if (out & kRight) {
      y = EdgeCrossing(ay, by, right, ax, bx);
      x = right;
    } else {
      y = EdgeCrossing(ay, by, left, ax, bx);
      x = left;
    }
    if (out == ca) {
      ax = x;
      ay = y;
      ca = code(ax, ay);
    } else {
      bx = x;
      by = y;
      cb = code(bx, by);
    }
  }
  return false;
}

Boolean PointNearLine(Point p, Point a, Point b, SInt16 tolerance) {
  if (a.h == b.h && a.v == b.v) return true;
  const int64_t abh = b.h - a.h;
  const int64_t abv = b.v - a.v;
  const int64_t aph = p.h - a.h;
  const int64_t apv = p.v - a.v;
  const int64_t cross = abh * apv - abv * aph;
  /* Both squares pass 64 bits for far points and a wide tolerance. */
  typedef __int128 Wide;
  return Wide(tolerance) * tolerance * Wide(abh * abh + abv * abv) >= Wide(cross) * cross;
}

/* ---- Angles ---- */

Fract DegreesToFracRadians(SInt16 degrees) { return FracMul(Long2Fix(degrees), kFractDegree); }

void OvalPointAtAngle(const Rect* rect, SInt16 angle, Point* point) {
  const Fixed a = Long2Fix(rect->bottom - rect->top) / 2;
  const Fixed b = Long2Fix(rect->right - rect->left) / 2;
  const Fixed r = std::max(a, b);
  if (r == 0) {
    *point = Point{rect->top, rect->left};
    return;
  }
  const Fixed theta = DegreesToFracRadians(SInt16(((angle % 360) + 360) % 360));
  Fixed v = -FixMul(r, Frac2Fix(FracCos(theta)));
  Fixed h = FixMul(r, Frac2Fix(FracSin(theta)));
  if (b < r) h = FixMul(h, FixDiv(b, r));
  if (a < r) v = FixMul(v, FixDiv(a, r));
  point->h = SignedFixRound(Long2Fix(rect->left) + b + h);
  point->v = SignedFixRound(Long2Fix(rect->top) + a + v);
}

void RotateRectQuarterTurn(Rect* rect, SInt16 angle) {
  const int turned = ((angle % 360) + 360) % 360;
  if (turned != 90 && turned != 270) return;
  const int width = rect->right - rect->left;
  const int height = rect->bottom - rect->top;
  const int left = (rect->left + rect->right - height) >> 1;
  const int top = (rect->top + rect->bottom - width) >> 1;
  rect->left = Clamp16(left);
  rect->top = Clamp16(top);
  rect->right = Clamp16(left + height);
  rect->bottom = Clamp16(top + width);
}

void BeginRotatedText(ConstStr255Param text, SInt16 angle) {
  SInt32 escapement = 0;
  switch (angle) {
    case 0: DrawString(text); return;
    case kTextQuarterTurn: escapement = -900; break;
    case kTextHalfTurn: escapement = 1800; break;
    case kTextThreeQuarterTurn: escapement = 900; break;
    default: return;
  }
  win32::HDC dc = win32::ASI_GetCurrentDC();
  if (dc == nullptr || BeginBoundTextOutput() != noErr) return;
  /* The device draws turned text from its own current position, which no
     QuickDraw MoveTo reaches: without this, every label lands wherever the
     device last drew, one after another. */
  GrafPtr port = nullptr;
  GetPort(&port);
  if (port != nullptr) win32::MoveToEx(dc, port->pnLoc.h, port->pnLoc.v, nullptr);
  const win32::UINT oldAlign = SetTextAlignment(dc, 1);
  SelectRotatedTextFont(dc, reinterpret_cast<const char*>(text + 1), text[0], escapement, nullptr);
  win32::SetTextAlign(dc, oldAlign);
}

/* ---- Mappings ---- */

void MappingInit(ItemMapping* mapping, const Rect* source, const Rect* destination) {
  mapping->kind = 0;
  mapping->source = *source;
  mapping->destination = *destination;
}

void MappingInitDefault(ItemMapping* mapping) {
  const Rect side{0, 0, kMappingSide, kMappingSide};
  MappingInit(mapping, &side, &side);
}

Boolean MappingChangesSize(const ItemMapping* mapping) {
  if (mapping->kind != 0 && mapping->kind != 4) return false;
  const Rect& s = mapping->source;
  const Rect& d = mapping->destination;
  return s.right - s.left != d.right - d.left || s.bottom - s.top != d.bottom - d.top;
}

Point MappingMapPoint(const ItemMapping* mapping, Point point) {
  const Rect& s = mapping->source;
  const Rect& d = mapping->destination;
  if (mapping->kind != 0 && mapping->kind != 4) return Point{s.top, s.left};
  if (MappingChangesSize(mapping)) {
    return Point{MapCoordinateFixed(point.v, s.top, s.bottom, d.top, d.bottom),
                 MapCoordinateFixed(point.h, s.left, s.right, d.left, d.right)};
  }
  return Point{Clamp16(int64_t(point.v) + d.top - s.top), Clamp16(int64_t(point.h) + d.left - s.left)};
}

Rect MappingMapRect(const ItemMapping* mapping, const Rect* rect) {
  if (mapping->kind != 0 && mapping->kind != 4) return kViewEmptyRect;
  const Rect& s = mapping->source;
  const Rect& d = mapping->destination;
  if (SameRect(*rect, s)) return d;
  if (rect->right == rect->left || rect->bottom == rect->top) return MapRectBetweenRects(rect, &s, &d);
  Rect out;
  out.top = MapCoordinateFixed(rect->top, s.top, s.bottom, d.top, d.bottom);
  out.left = MapCoordinateFixed(rect->left, s.left, s.right, d.left, d.right);
  out.bottom = MapCoordinateFixed(rect->bottom, s.top, s.bottom, d.top, d.bottom);
  out.right = MapCoordinateFixed(rect->right, s.left, s.right, d.left, d.right);
  return out;
}

SInt16 MapCoordinateRounded(SInt16 x, SInt16 a1, SInt16 a2, SInt16 b1, SInt16 b2) {
  if (a1 == a2) return Clamp16(int64_t(x) - a1 + b2);
  const double mapped = (double(a2 - x) * b1 + double(x - a1) * b2) / double(a2 - a1);
  return Clamp16(std::llround(mapped));
}

Rect MapRectBetweenRects(const Rect* rect, const Rect* source, const Rect* destination) {
  const Rect& s = *source;
  const Rect& d = *destination;
  if (SameRect(*rect, s)) return d;
  Rect r = *rect;
  const bool vertical = r.right == r.left;
  const bool horizontal = r.bottom == r.top;
  if (!vertical && !horizontal) {
    return Rect{MapCoordinateRounded(r.top, s.top, s.bottom, d.top, d.bottom),
                MapCoordinateRounded(r.left, s.left, s.right, d.left, d.right),
                MapCoordinateRounded(r.bottom, s.top, s.bottom, d.top, d.bottom),
                MapCoordinateRounded(r.right, s.left, s.right, d.left, d.right)};
  }
  if (vertical) {
    MapLineAxis(&r.left, &r.right, s.left, s.right, d.left, d.right, true);
    MapLineAxis(&r.top, &r.bottom, s.top, s.bottom, d.top, d.bottom, false);
  }
  if (r.bottom == r.top) {
    MapLineAxis(&r.top, &r.bottom, s.top, s.bottom, d.top, d.bottom, true);
    MapLineAxis(&r.left, &r.right, s.left, s.right, d.left, d.right, false);
  }
  return r;
}

/* ---- The Shift constraint of a drag ---- */

void ConstrainDragDelta(Point* point, Point origin, Boolean forceDiagonal) {
  if (point == nullptr) return;
  KeyMap keys;
  GetKeys(keys);
  if ((keys[kKeyCodeShift / 8] & (1u << (kKeyCodeShift % 8))) == 0) return;
  int dh = point->h - origin.h;
  int dv = point->v - origin.v;
  const int ah = std::abs(dh);
  const int av = std::abs(dv);
  if (!forceDiagonal && av * 2 < ah) {
    dv = 0;
  } else if (!forceDiagonal && ah * 2 < av) {
    dh = 0;
  } else {
    const int m = std::min(ah, av);
    dh = dh < 0 ? -m : m;
    dv = dv < 0 ? -m : m;
  }
  point->h = SInt16(origin.h + dh);
  point->v = SInt16(origin.v + dv);
}

Point ConstrainPoint(Point point, Point anchor) {
  ConstrainDragDelta(&point, anchor, false);
  return point;
}

Point ViewConstrainCallback(Point point, Point anchor, void*) { return ConstrainPoint(point, anchor); }

}  // extern "C"
