/*
** The GDI drawing calls. On a recording DC each call writes its metafile
** record; on a port DC it draws with the QuickDraw rasterizer: the shape is
** built as a pixel set inside the port's clip box only (so a huge ellipse
** into a small port costs the port's size), its interior painted with the
** selected brush and its outline with the selected pen.
**
** Pens: a PS_INSIDEFRAME pen of width w strokes the w pixels just inside the
** shape's box; other pens centre the stroke on the outline, w / 2 pixels of
** it outside. Dashed styles are drawn solid. A null pen leaves the interior
** as the whole shape. Lines leave out their last pixel, as GDI's do.
*/
#include <algorithm>
#include <cmath>

#include "platform/gdi/gdi_internal.h"
#include "platform/quickdraw/qd_internal.h"

namespace nbgdi {

namespace {

using namespace win32;
using nbqd::Box;
using nbqd::SpanSet;

constexpr uint16_t kMoveTo = 0x0214, kLineTo = 0x0213, kPolyline = 0x0325, kPolygon = 0x0324,
                   kRectangle = 0x041B, kRoundRect = 0x061C, kEllipse = 0x0418, kArc = 0x0817, kPie = 0x081A;

constexpr Pattern kSolid = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
/* One 8 x 8 cell of each hatch, bit 1 the hatch colour. */
constexpr Pattern kHatches[6] = {
    {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF}}, /* HS_HORIZONTAL */
    {{0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08}}, /* HS_VERTICAL */
    {{0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}}, /* HS_FDIAGONAL: \ */
    {{0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}}, /* HS_BDIAGONAL: / */
    {{0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0xFF}}, /* HS_CROSS */
    {{0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}}, /* HS_DIAGCROSS */
};

int16_t Clamp16(LONG v) { return int16_t(std::max<LONG>(-32000, std::min<LONG>(32000, v))); }

RGBColor RgbOf(COLORREF c) {
  return {uint16_t(GetRValue(c) * 257), uint16_t(GetGValue(c) * 257), uint16_t(GetBValue(c) * 257)};
}

/* Paints a set in one colour through the DC's mix mode, the port's own
   colours put back afterwards. */
void PaintIn(HDC dc, const SpanSet& set, COLORREF color, const Pattern& pattern, bool opaqueGround) {
  if (set.Empty()) return;
  GrafPtr port = dc->port;
  RGBColor fg = port->rgbFgColor, bg = port->rgbBkColor;
  port->rgbFgColor = RgbOf(color);
  port->rgbBkColor = RgbOf(dc->s.bkColor);
  int mode = opaqueGround ? patCopy : patOr;
  switch (dc->s.rop2) {
    case R2_BLACK: port->rgbFgColor = {0, 0, 0}; break;
    case R2_WHITE: port->rgbFgColor = {0xFFFF, 0xFFFF, 0xFFFF}; break;
    case R2_NOT:
    case R2_XORPEN: mode = patXor; break;
    default: break;
  }
  nbqd::PaintSpans(port, set, pattern, mode);
  port->rgbFgColor = fg;
  port->rgbBkColor = bg;
}

void PaintBrush(HDC dc, const SpanSet& set) {
  const GdiObject* b = dc->s.brush;
  if (b == nullptr || b->brush.lbStyle == BS_NULL) return;
  if (b->brush.lbStyle == BS_HATCHED)
    PaintIn(dc, set, b->brush.lbColor, kHatches[b->brush.lbHatch], dc->s.bkMode == OPAQUE);
  else
    PaintIn(dc, set, b->brush.lbColor, kSolid, true);
}

bool PenDraws(HDC dc) { return dc->s.pen != nullptr && dc->s.pen->pen.lopnStyle != PS_NULL; }

void PaintPen(HDC dc, const SpanSet& set) {
  if (PenDraws(dc)) PaintIn(dc, set, dc->s.pen->pen.lopnColor, kSolid, true);
}

/* The port's reach, or false when nothing can be drawn. */
bool DrawBox(HDC dc, Box* box) { return dc->port != nullptr && nbqd::PortDrawBox(dc->port, box); }

Rect DeviceRect(HDC dc, LONG left, LONG top, LONG right, LONG bottom) {
  POINT a = ToDevice(dc->s, left, top), b = ToDevice(dc->s, right, bottom);
  Rect r = {Clamp16(std::min(a.y, b.y)), Clamp16(std::min(a.x, b.x)), Clamp16(std::max(a.y, b.y)),
            Clamp16(std::max(a.x, b.x))};
  return r;
}

Rect Inset(const Rect& r, int32_t by) {
  return {Clamp16(r.top + by), Clamp16(r.left + by), Clamp16(r.bottom - by), Clamp16(r.right - by)};
}

/* The outer and inner boxes of a closed shape's stroke. */
void StrokeBoxes(HDC dc, const Rect& r, Rect* outer, Rect* inner, int32_t* width) {
  int32_t w = PenWidth(dc->s);
  *outer = dc->s.pen->pen.lopnStyle == PS_INSIDEFRAME ? r : Inset(r, -(w / 2));
  *inner = Inset(*outer, w);
  *width = w;
}

/* A closed shape given by a builder of its pixel set for a box. */
template <typename Build>
void DrawClosed(HDC dc, const Rect& r, Build build) {
  Box box;
  if (!DrawBox(dc, &box)) return;
  if (!PenDraws(dc)) {
    PaintBrush(dc, build(r, 0, box));
    return;
  }
  Rect outer, inner;
  int32_t w;
  StrokeBoxes(dc, r, &outer, &inner, &w);
  SpanSet in = build(inner, w, box);
  PaintBrush(dc, in);
  PaintPen(dc, nbqd::FrameSpans(build(outer, 0, box), in));
}

/* A wide or thin line from a to b in device units, its last pixel left out. */
void DrawLine(HDC dc, POINT a, POINT b) {
  Box box;
  if (!PenDraws(dc) || !DrawBox(dc, &box)) return;
  int32_t w = PenWidth(dc->s);
  int16_t half = int16_t(w / 2);
  Point pa = {Clamp16(a.y - half), Clamp16(a.x - half)}, pb = {Clamp16(b.y - half), Clamp16(b.x - half)};
  SpanSet line = nbqd::LineSpans(pa, pb, Point{int16_t(w), int16_t(w)}, box);
  if (w == 1 && (a.x != b.x || a.y != b.y))
    line = nbqd::CombineSpans(line, nbqd::RectSpans(Rect{pb.v, pb.h, int16_t(pb.v + 1), int16_t(pb.h + 1)}),
                              nbqd::SetOp::kDiff);
  PaintPen(dc, line);
}

/* QuickDraw start and arc angles for GDI's counter-clockwise sweep from the
   radial through p1 to that through p2. */
void SweepAngles(HDC dc, const Rect& r, LONG x1, LONG y1, LONG x2, LONG y2, int16_t* start, int16_t* arc) {
  POINT d1 = ToDevice(dc->s, x1, y1), d2 = ToDevice(dc->s, x2, y2);
  int16_t a1, a2;
  PtToAngle(&r, Point{Clamp16(d1.y), Clamp16(d1.x)}, &a1);
  PtToAngle(&r, Point{Clamp16(d2.y), Clamp16(d2.x)}, &a2);
  /* Counter-clockwise on the screen is QuickDraw's negative direction. */
  int sweep = ((a1 - a2) % 360 + 360) % 360;
  *start = a2;
  *arc = int16_t(sweep == 0 ? 360 : sweep);
}

std::vector<uint16_t> BoxParams(HDC dc, LONG left, LONG top, LONG right, LONG bottom) {
  const POINT a = RecordedPoint(dc, left, top), b = RecordedPoint(dc, right, bottom);
  return {Word(b.y), Word(b.x), Word(a.y), Word(a.x)};
}

bool Recorded(HDC dc, uint16_t function, const std::vector<uint16_t>& params) {
  if (dc->recorder == nullptr) return false;
  WmfRecord(dc, function, params);
  return true;
}

std::vector<uint16_t> PointParams(HDC dc, const POINT* points, int count) {
  std::vector<uint16_t> params = {uint16_t(count)};
  for (int i = 0; i < count; ++i) {
    const POINT p = RecordedPoint(dc, points[i].x, points[i].y);
    params.push_back(Word(p.x));
    params.push_back(Word(p.y));
  }
  return params;
}

bool PointsValid(HDC dc, const POINT* points, int count, int least) {
  if (!ValidDC(dc)) return false;
  if (points == nullptr || count < least || count > INT16_MAX) {
    SetLastErrorCode(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

}  // namespace

const Pattern& HatchPattern(int hatch) { return kHatches[hatch]; }

}  // namespace nbgdi

namespace win32 {

using namespace nbgdi;

BOOL MoveToEx(HDC dc, int x, int y, POINT* old) {
  if (!ValidDC(dc)) return 0;
  if (old) *old = dc->s.position;
  dc->s.position = {x, y};
  const POINT to = RecordedPoint(dc, x, y);
  Recorded(dc, kMoveTo, {Word(to.y), Word(to.x)});
  return 1;
}

BOOL LineTo(HDC dc, int x, int y) {
  if (!ValidDC(dc)) return 0;
  const POINT to = RecordedPoint(dc, x, y);
  if (!Recorded(dc, kLineTo, {Word(to.y), Word(to.x)}))
    DrawLine(dc, ToDevice(dc->s, dc->s.position.x, dc->s.position.y), ToDevice(dc->s, x, y));
  dc->s.position = {x, y};
  return 1;
}

BOOL Polyline(HDC dc, const POINT* points, int count) {
  if (!PointsValid(dc, points, count, 2)) return 0;
  if (Recorded(dc, kPolyline, PointParams(dc, points, count))) return 1;
  for (int i = 1; i < count; ++i)
    DrawLine(dc, ToDevice(dc->s, points[i - 1].x, points[i - 1].y), ToDevice(dc->s, points[i].x, points[i].y));
  return 1;
}

BOOL Polygon(HDC dc, const POINT* points, int count) {
  if (!PointsValid(dc, points, count, 2)) return 0;
  if (Recorded(dc, kPolygon, PointParams(dc, points, count))) return 1;
  Box box;
  if (!DrawBox(dc, &box)) return 1;
  std::vector<nbqd::Segment> edges;
  std::vector<POINT> device;
  for (int i = 0; i < count; ++i) device.push_back(ToDevice(dc->s, points[i].x, points[i].y));
  for (int i = 0; i < count; ++i) {
    const POINT& a = device[size_t(i)];
    const POINT& b = device[size_t((i + 1) % count)];
    edges.push_back({Clamp16(a.x), Clamp16(a.y), Clamp16(b.x), Clamp16(b.y)});
  }
  PaintBrush(dc, nbqd::EvenOddSpans(edges, box));
  for (int i = 0; i < count; ++i) DrawLine(dc, device[size_t(i)], device[size_t((i + 1) % count)]);
  return 1;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  if (!ValidDC(dc)) return 0;
  if (Recorded(dc, kRectangle, BoxParams(dc, left, top, right, bottom))) return 1;
  DrawClosed(dc, DeviceRect(dc, left, top, right, bottom),
             [](const Rect& r, int32_t, const Box&) { return nbqd::RectSpans(r); });
  return 1;
}

BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height) {
  if (!ValidDC(dc)) return 0;
  const POINT zero = RecordedPoint(dc, 0, 0), size = RecordedPoint(dc, width, height);
  std::vector<uint16_t> params = {Word(size.y - zero.y), Word(size.x - zero.x)};
  for (uint16_t p : BoxParams(dc, left, top, right, bottom)) params.push_back(p);
  if (Recorded(dc, kRoundRect, params)) return 1;
  POINT corner = ToDevice(dc->s, left + width, top + height), origin = ToDevice(dc->s, left, top);
  int ow = std::abs(int(corner.x - origin.x)), oh = std::abs(int(corner.y - origin.y));
  DrawClosed(dc, DeviceRect(dc, left, top, right, bottom), [ow, oh](const Rect& r, int32_t inset, const Box& box) {
    return nbqd::RoundRectSpans(r, std::max(0, ow - 2 * inset), std::max(0, oh - 2 * inset), box);
  });
  return 1;
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
  if (!ValidDC(dc)) return 0;
  if (Recorded(dc, kEllipse, BoxParams(dc, left, top, right, bottom))) return 1;
  DrawClosed(dc, DeviceRect(dc, left, top, right, bottom),
             [](const Rect& r, int32_t, const Box& box) { return nbqd::OvalSpans(r, box); });
  return 1;
}

static std::vector<uint16_t> SweepParams(HDC dc, int left, int top, int right, int bottom, int x1, int y1, int x2,
                                         int y2) {
  const POINT p1 = RecordedPoint(dc, x1, y1), p2 = RecordedPoint(dc, x2, y2);
  std::vector<uint16_t> params = {Word(p2.y), Word(p2.x), Word(p1.y), Word(p1.x)};
  for (uint16_t p : BoxParams(dc, left, top, right, bottom)) params.push_back(p);
  return params;
}

BOOL Arc(HDC dc, int left, int top, int right, int bottom, int x1, int y1, int x2, int y2) {
  if (!ValidDC(dc)) return 0;
  if (Recorded(dc, kArc, SweepParams(dc, left, top, right, bottom, x1, y1, x2, y2))) return 1;
  Box box;
  if (!PenDraws(dc) || !DrawBox(dc, &box)) return 1;
  Rect r = DeviceRect(dc, left, top, right, bottom), outer, inner;
  int32_t w;
  StrokeBoxes(dc, r, &outer, &inner, &w);
  int16_t start, arc;
  SweepAngles(dc, r, x1, y1, x2, y2, &start, &arc);
  SpanSet ring = nbqd::FrameSpans(nbqd::OvalSpans(outer, box), nbqd::OvalSpans(inner, box));
  PaintPen(dc, nbqd::CombineSpans(ring, nbqd::WedgeSpans(outer, start, arc, box), nbqd::SetOp::kSect));
  return 1;
}

BOOL Pie(HDC dc, int left, int top, int right, int bottom, int x1, int y1, int x2, int y2) {
  if (!ValidDC(dc)) return 0;
  if (Recorded(dc, kPie, SweepParams(dc, left, top, right, bottom, x1, y1, x2, y2))) return 1;
  Box box;
  if (!DrawBox(dc, &box)) return 1;
  Rect r = DeviceRect(dc, left, top, right, bottom);
  int16_t start, arc;
  SweepAngles(dc, r, x1, y1, x2, y2, &start, &arc);
  if (!PenDraws(dc)) {
    PaintBrush(dc, nbqd::WedgeSpans(r, start, arc, box));
    return 1;
  }
  Rect outer, inner;
  int32_t w;
  StrokeBoxes(dc, r, &outer, &inner, &w);
  /* Built beyond the clip box by the pen's width, so that eroding the wedge
     never makes an edge where the box cuts it. */
  Box wide = nbqd::GrowBox(box, Point{int16_t(w), int16_t(w)});
  SpanSet wedge = nbqd::WedgeSpans(outer, start, arc, wide);
  SpanSet interior = nbqd::ErodeSpans(wedge, Point{int16_t(w), int16_t(w)});
  PaintBrush(dc, interior);
  PaintPen(dc, nbqd::FrameSpans(wedge, interior));
  return 1;
}

}  // namespace win32
