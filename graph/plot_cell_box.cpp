/*
** TCellBoxPlot (class 127): one box plot per cell. The statistics are the
** analysis's: each cell's value is a column whose rows 1 to 7 hold the
** lower whisker end, lower quartile, lower notch end, median, upper notch
** end, upper quartile and upper whisker end, and whose rows from 8 on
** hold the outlying values. This file only draws them: a box from
** quartile to quartile split at the median (pinched to the notch ends
** when notched), whiskers with caps, and the outliers as markers.
**
** A quartile that is not a finite number stands at the median, a notch
** end at its quartile; a whisker end that is not finite draws no whisker;
** a cell whose column is shorter than seven rows, or whose median is not
** finite, draws nothing (its values still count for the bounds).
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "data_types.h"
#include "graph/graph_classes.h"
#include "graph/plot_cell_internal.h"
#include "graph/plot_draw_internal.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_messages.h"
#include "platform/fixmath/fixmath.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/quickdraw/quickdraw.h"
#include "variables.h"
#include "view_items_gdi.h"
#include "view_set.h"

namespace nbcell {

namespace {

constexpr SInt16 kBoxPlotName = 5;
constexpr UInt32 kBoxBlockSize = 18;
constexpr UInt32 kBoxRecordSize = sizeof(SymbolFillStyle);
/* The rows of a cell's column. */
enum : SInt32 {
  kLowerWhisker = 1,
  kLowerQuartile = 2,
  kLowerNotch = 3,
  kMedian = 4,
  kUpperNotch = 5,
  kUpperQuartile = 6,
  kUpperWhisker = 7,
  kFirstOutlier = 8,
};
constexpr SInt32 kStatisticRows = 7;
/* Half a box is 7/16 of a category, and never narrower than 2 pixels. */
constexpr Fixed kMinimumHalfWidth = 2 << 16;

CellBoxData* BoxOf(Handle h) { return CellRecordAs<CellBoxData>(h); }

void BoxDefaults(Handle h) {
  if (CellBoxData* d = BoxOf(h)) {
    d->boxSetting = kDefaultBarSetting;
    d->notched = 0;
    d->showOutliers = 1;
  }
}

void WriteBox(Handle h, UInt8* block) {
  CellBoxData defaults{};
  const CellBoxData* d = BoxOf(h);
  if (d == nullptr) {
    defaults.boxSetting = kDefaultBarSetting;
    defaults.showOutliers = 1;
    d = &defaults;
  }
  UInt32 bits;
  std::memcpy(&bits, &d->boxSetting, sizeof bits);
  nble::PutU32(block + 4, bits);
  block[8] = d->notched;
  block[9] = d->showOutliers;
}

void ReadBox(Handle h, const UInt8* block) {
  CellBoxData* d = BoxOf(h);
  if (d == nullptr) return;
  const UInt32 bits = nble::GetU32(block + 4);
  std::memcpy(&d->boxSetting, &bits, sizeof bits);
  d->notched = block[8];
  d->showOutliers = block[9];
}

/* The column a cell's value names; 0 when it names none. */
ObjectID CellColumn(Handle values) {
  if (values == nullptr || GetHandleSize(values) < Size(sizeof(Finger))) return 0;
  const Finger& f = reinterpret_cast<const Finger*>(*values)[0];
  if (f.type != kObjectType || IsMissing(&f)) return 0;
  ObjectID column = 0;
  std::memcpy(&column, f.value, sizeof column);
  return OMObjectIsReallyHere(column) ? column : 0;
}

/* Row `row` of a prepared column as a double (NaN when missing or not a
   number); false when the row cannot be read. */
bool ReadRow(ObjectID column, SInt32 row, SInt32 rows, double* x) {
  if (row < 1 || row > rows) return false;
  Finger f;
  ClearFinger(&f);
  if (GetValue(&f, column, UInt32(row), 0, nullptr) != noErr) return false;
  double v = NAN;
  if (!CellFingerValue(f, &v)) v = NAN;
  if (FingerOwnsData(&f)) DisposeFinger(&f);
  *x = v;
  return true;
}

/* ---- Bounds ---- */

struct BoundsPass {
  float low = kPlotBoundsResetLower;
  float high = kPlotBoundsResetUpper;
  bool outliers = true;
};

Boolean WidenByColumn(UInt32, Handle, Handle values, void* context) {
  auto* pass = static_cast<BoundsPass*>(context);
  const ObjectID column = CellColumn(values);
  if (column == 0) return true;
  if (!PrepVariableForAccess(column)) return false;
  const SInt32 rows = GetVariableRowCount(column);
  const SInt32 last = pass->outliers ? rows : std::min(rows, kStatisticRows);
  for (SInt32 row = 1; row <= last; ++row) {
    double v = 0;
    if (!ReadRow(column, row, rows, &v)) break;
    if (!std::isfinite(v)) continue;
    pass->low = std::min(pass->low, float(v));
    pass->high = std::max(pass->high, float(v));
  }
  UnprepVariableForAccess(column);
  return true;
}

OMStatus BoxBounds(Handle plot, ObjectID self) {
  CellBoxData* d = BoxOf(plot);
  if (d == nullptr) return kOMDone;
  PlotResetBounds(&d->base.plot.xBounds);
  if (CellPlotIsEmpty(plot, self)) return kOMDone;
  BoundsPass pass;
  pass.outliers = d->showOutliers != 0;
  CellPlotGatherCells(plot, self, false, &pass, WidenByColumn);
  if (pass.high >= pass.low && OMImChanging(self, kChangeSavedOnly) == kOMDone) {
    d = BoxOf(plot);
    d->base.plot.yBounds.lower = pass.low;
    d->base.plot.yBounds.upper = pass.high;
  }
  PlotReadAxisLocks(plot);
  return kOMDone;
}

/* ---- Drawing ---- */

struct BoxGeometry {
  Fixed c, w;
  Fixed q1, lo, m, hi, q3;
};

/* A point of the outline, swapped when the axes are, rounded. */
Point Corner(const CellPlotDrawState* s, Fixed across, Fixed along) {
  const SInt16 a = SInt16(FixRound(across)), b = SInt16(FixRound(along));
  return s->context.axesExchanged ? Point{a, b} : Point{b, a};
}

PolyHandle OutlinePolygon(const CellPlotDrawState* s, const BoxGeometry& g, bool notched) {
  const Fixed x0 = g.c - g.w, x1 = g.c - g.w / 2, x2 = g.c + g.w, x3 = g.c + g.w / 2;
  std::vector<Point> points;
  if (!notched) {
    points = {Corner(s, x0, g.m), Corner(s, x0, g.q3), Corner(s, x2, g.q3), Corner(s, x2, g.m),
              Corner(s, x0, g.m), Corner(s, x0, g.q1), Corner(s, x2, g.q1), Corner(s, x2, g.m),
              Corner(s, x0, g.m)};
  } else {
    points = {Corner(s, x1, g.m),  Corner(s, x0, g.hi), Corner(s, x0, g.q3), Corner(s, x2, g.q3), Corner(s, x2, g.hi),
              Corner(s, x3, g.m),  Corner(s, x1, g.m),  Corner(s, x0, g.lo), Corner(s, x0, g.q1), Corner(s, x2, g.q1),
              Corner(s, x2, g.lo), Corner(s, x3, g.m),  Corner(s, x1, g.m)};
  }
  PolyHandle poly = OpenPoly();
  if (poly == nullptr) return nullptr;
  MoveTo(points[0].h, points[0].v);
  for (size_t i = 1; i < points.size(); ++i) LineTo(points[i].h, points[i].v);
  ClosePoly();
  return poly;
}

void SetRowPen(const FillStyle& fill) {
  RGBForeColor(&fill.penColor);
  const SInt16 width = SInt16(std::max<SInt32>(1, FixRound(fill.penWidth)));
  PenSize(width, width);
  const Pattern pattern = nbplot::PlotPattern(fill.penPattern);
  PenPat(&pattern);
}

/* A segment along (across1, along1) - (across2, along2) in cell terms,
   clipped to the plot area and drawn with the current pen. */
void Segment(CellPlotDrawState* s, Fixed across1, Fixed along1, Fixed across2, Fixed along2) {
  Fixed h1 = across1, v1 = along1, h2 = across2, v2 = along2;
  if (s->context.axesExchanged) {
    std::swap(h1, v1);
    std::swap(h2, v2);
  }
  if (!ClipLineToRect(&h1, &v1, &h2, &v2, &s->context.plotArea)) return;
  Point a{}, b{};
  FixedPointsToPoints(h1, v1, h2, v2, &a, &b);
  MoveTo(a.h, a.v);
  LineTo(b.h, b.v);
  CellMarkHit(s, RectFromPointPair(a, b));
}

void Whisker(CellPlotDrawState* s, const BoxGeometry& g, Fixed quartile, double end, SInt16 cap) {
  if (!std::isfinite(end)) return;
  const Fixed at = CellValuePosition(s, end);
  Segment(s, g.c, quartile, g.c, at);
  const Fixed rounded = Fixed(FixRound(g.c)) << 16;
  Segment(s, rounded - (Fixed(cap) << 16), at, rounded + (Fixed(cap + 1) << 16), at);
}

void Outliers(CellPlotDrawState* s, ObjectID column, SInt32 rows, const BoxGeometry& g, const SymbolStyle& marker) {
  for (SInt32 row = kFirstOutlier;; ++row) {
    double v = 0;
    if (!ReadRow(column, row, rows, &v)) break;
    if (!std::isfinite(v)) continue;
    const Fixed at = CellValuePosition(s, v);
    const Fixed h = s->context.axesExchanged ? at : g.c, vv = s->context.axesExchanged ? g.c : at;
    if (!FixedPtInRect(h, vv, &s->context.plotArea)) continue;
    PenNormal();
    Rect r = kEmptyMarkerRect;
    DrawPlotSymbol(h, vv, 0, 0, &marker, &r);
    CellMarkHit(s, r);
  }
}

void DrawBox(CellPlotDrawState* s, Handle levels, ObjectID column, SInt32 rows, const double* stats) {
  const CellBoxData* d = BoxOf(s->plot);
  if (d == nullptr) return;
  const bool notched = d->notched != 0, outliers = d->showOutliers != 0;
  const double median = stats[kMedian];
  const double q1 = std::isfinite(stats[kLowerQuartile]) ? stats[kLowerQuartile] : median;
  const double q3 = std::isfinite(stats[kUpperQuartile]) ? stats[kUpperQuartile] : median;
  BoxGeometry g{};
  g.c = CellCategoryPosition(s, levels);
  g.w = std::max<Fixed>(Fixed(SInt64(s->categoryWidth) * 65536 * 7 / 16), kMinimumHalfWidth);
  g.q1 = CellValuePosition(s, q1);
  g.m = CellValuePosition(s, median);
  g.q3 = CellValuePosition(s, q3);
  g.lo = std::isfinite(stats[kLowerNotch]) ? CellValuePosition(s, stats[kLowerNotch]) : g.q1;
  g.hi = std::isfinite(stats[kUpperNotch]) ? CellValuePosition(s, stats[kUpperNotch]) : g.q3;

  const SInt16 row = CellRow(s, levels);
  const SymbolFillStyle style = RowStyle<SymbolFillStyle>(s, row, DefaultSymbolFillStyle);
  PenState saved;
  GetPenState(&saved);
  RGBColor savedColor{};
  GetForeColor(&savedColor);
  if (PolyHandle poly = OutlinePolygon(s, g, notched)) {
    const Rect box = (*poly)->polyBBox;
    const Point topLeft{box.top, box.left}, bottomRight{box.bottom, box.right};
    if (PtInRect(topLeft, &s->context.plotArea) || PtInRect(bottomRight, &s->context.plotArea)) {
      if (style.fill.fillPattern != 0) GdiFillPolyWithPattern(&style.fill.fillColor, style.fill.fillPattern, poly);
      SetRowPen(style.fill);
      FramePoly(poly);
      CellMarkHit(s, box);
    }
    KillPoly(poly);
  }
  SetRowPen(style.fill);
  const SInt16 cap = SInt16(std::max(1, s->categoryWidth / 8));
  Whisker(s, g, g.q3, stats[kUpperWhisker], cap);
  Whisker(s, g, g.q1, stats[kLowerWhisker], cap);
  if (outliers) Outliers(s, column, rows, g, style.symbol);
  SetPenState(&saved);
  RGBForeColor(&savedColor);
}

}  // namespace

Boolean BoxCell(UInt32, Handle levels, Handle values, void* context) {
  auto* s = static_cast<CellPlotDrawState*>(context);
  const ObjectID column = CellColumn(values);
  if (column == 0 || levels == nullptr) return true;
  if (!PrepVariableForAccess(column)) return true;
  const SInt32 rows = GetVariableRowCount(column);
  double stats[kStatisticRows + 1] = {0};
  bool readable = true;
  for (SInt32 row = 1; row <= kStatisticRows && readable; ++row) readable = ReadRow(column, row, rows, &stats[row]);
  if (readable && std::isfinite(stats[kMedian])) DrawBox(s, levels, column, rows, stats);
  UnprepVariableForAccess(column);
  return true;
}

namespace {

void SymbolFillTo(const void* r, ItemStyleAttributes* a) {
  SymbolFillStyleToAttributes(static_cast<const SymbolFillStyle*>(r), a);
}
void SymbolFillMatch(const void* r, ItemStyleAttributes* a) {
  SymbolFillStyleMatchAttributes(static_cast<const SymbolFillStyle*>(r), a);
}
void SymbolFillFrom(void* r, const ItemStyleAttributes* a) {
  SymbolFillStyleFromAttributes(static_cast<SymbolFillStyle*>(r), a);
}

}  // namespace

}  // namespace nbcell

using namespace nbcell;

extern "C" OMStatus TCellBoxPlot(OMMessage* m) {
  static const CellLeafClass kBox{Size(sizeof(CellBoxData)), BoxDefaults, kBoxBlockSize, WriteBox, ReadBox, true,
                                  kBoxPlotName, kLevelSymbolFillStyle, kBoxRecordSize, SymbolFillTo,
                                  SymbolFillMatch, SymbolFillFrom, false, nullptr, BoxCell, false, true, true};
  switch (m->code) {
    case kOMChangeNotice:
      return CellPlotReact(m->data, m->target, OMArgs<OMChangeNoticeMessage>(m).enquirer, kCellFamilyBox);
    case kPlotRecomputeBounds: return BoxBounds(m->data, m->target);
    /* The box passes validation on: only the cell base's verdict. */
    case kOMValidate: return OMInheritMessage(m);
    default: return CellLeafDispatch(m, kBox);
  }
}
