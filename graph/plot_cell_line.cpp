/*
** TCellLinePlot (class 128) and TCellPointPlot (class 129): cell values
** drawn as markers, joined by segments within each series for the line
** plot. A series is a run of consecutive cells (the gathering varies the
** last dimension fastest): by default the cells of one level of the first
** dimension, or all cells with one dimension; with joining off only the
** runs of the dimensions from the third on stay joined.
**
** The line plot draws each marker one cell late, after the segment that
** reaches it and the one that leaves it, so that markers lie on top of
** lines; a missing value breaks the line, and no segment runs from one
** series into the next.
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "graph/graph_classes.h"
#include "graph/plot_cell_internal.h"
#include "om_classes.h"
#include "om_messages.h"
#include "platform/fixmath/fixmath.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "view_set.h"

namespace nbcell {

namespace {

constexpr SInt16 kLinePlotName = 6;
constexpr SInt16 kPointPlotName = 9;
constexpr UInt32 kCellLineBlockSize = 14;
constexpr UInt32 kCellPointBlockSize = 12;
constexpr UInt32 kCellLineRecordSize = sizeof(SymbolLineStyle);
constexpr UInt32 kCellPointRecordSize = sizeof(SymbolStyle);
/* With a legend every row shares the places of the other dimensions: the
   first index stands for "any level" while the place is asked for. */
constexpr SInt16 kAnyLevel = SInt16(0xFFFF);
/* Marker texts stand this far from the marker's point. */
constexpr SInt16 kTextGap = 3;

CellLineData* LineOf(Handle h) { return CellRecordAs<CellLineData>(h); }

void LineDefaults(Handle h) {
  if (CellLineData* d = LineOf(h)) d->joinCells = 1;
}
void WriteLine(Handle h, UInt8* block) {
  const CellLineData* d = LineOf(h);
  block[4] = d != nullptr ? d->joinCells : 1;
}
void ReadLine(Handle h, const UInt8* block) {
  if (CellLineData* d = LineOf(h)) d->joinCells = block[4];
}

/* The cell's category position; with a legend the first index is replaced
   for the call and put back whatever happens. */
Fixed LinePosition(const CellPlotDrawState* s, Handle levels) {
  if (!s->legendPresent || GetHandleSize(levels) < Size(sizeof(SInt16))) return CellCategoryPosition(s, levels);
  SInt16* first = reinterpret_cast<SInt16*>(*levels);
  const SInt16 kept = *first;
  *first = kAnyLevel;
  const Fixed at = CellCategoryPosition(s, levels);
  *reinterpret_cast<SInt16*>(*levels) = kept;
  return at;
}

/* The reference pixel deciding the side of a cell's marker text. */
SInt16 TextReference(const CellPlotDrawState* s, Handle values) {
  double r = 0;
  if (s->referencePosition > 0 && CellValueAt(values, s->referencePosition, &r))
    return SInt16(FixRound(CellValuePosition(s, r)));
  return s->referencePixel;
}

/* The marker text of a cell whose point is (h, v) on the screen. */
void MarkerText(CellPlotDrawState* s, Handle values, SInt16 row, Fixed h, Fixed v) {
  if (s->context.markerColumn <= 0) return;
  SInt16 ascent = 0, descent = 0;
  PlotSetMarkerFont(&s->context, row, &ascent, &descent);
  const SInt16 r = TextReference(s, values);
  const SInt16 ph = SInt16(FixRound(h)), pv = SInt16(FixRound(v));
  if (s->context.axesExchanged) {
    const SInt16 at = ph >= r ? SInt16(ph + ascent + kTextGap) : SInt16(ph - kTextGap - descent);
    PlotDrawMarkerString(at, pv, values, &s->context, row);
  } else {
    const SInt16 at = pv <= r ? SInt16(pv - kTextGap - descent) : SInt16(pv + ascent + kTextGap);
    PlotDrawMarkerString(ph, at, values, &s->context, row);
  }
}

/* A finished cell at screen point (h, v): its error bar, its marker when
   the point lies in the plot area, and its text; the touched area grows. */
void FinishCell(CellPlotDrawState* s, Handle values, SInt16 row, const SymbolStyle& marker, Fixed h, Fixed v,
                bool erase, Rect* touched) {
  Rect errorRect = kEmptyMarkerRect;
  bool drewError = false;
  if (s->errorTermCount > 0) {
    const Fixed across = s->context.axesExchanged ? v : h, along = s->context.axesExchanged ? h : v;
    drewError = CellPlotErrorBar(SInt16(FixRound(across)), SInt16(FixRound(along)), values, s, marker.color, 0,
                                 &errorRect);
  }
  if (FixedPtInRect(h, v, &s->context.plotArea)) {
    Rect r = kEmptyMarkerRect;
    DrawPlotSymbol(h, v, erase || drewError ? 1 : 0, 0, &marker, &r);
    *touched = UnionRectIgnoringEmpty(touched, &r);
    const Point p{SInt16(FixRound(v)), SInt16(FixRound(h))};
    if (PtInRect(p, &s->context.plotArea)) MarkerText(s, values, row, h, v);
  }
  *touched = UnionRectIgnoringEmpty(touched, &errorRect);
}

/* Keeps a copy of a cell's Fingers for drawing it one cell late. */
bool KeepValues(CellPlotDrawState* s, Handle values) {
  const Size bytes = GetHandleSize(values);
  const Size n = bytes / Size(sizeof(Finger));
  if (s->previousValues == nullptr) {
    s->previousValues = NewHandleClear(bytes);
    if (s->previousValues == nullptr) return false;
  } else {
    Finger* old = reinterpret_cast<Finger*>(*s->previousValues);
    const Size had = GetHandleSize(s->previousValues) / Size(sizeof(Finger));
    for (Size i = 0; i < had; ++i)
      if (FingerOwnsData(&old[i])) DisposeFinger(&old[i]);
    SetHandleSize(s->previousValues, bytes);
    if (MemError() != noErr) return false;
  }
  Finger* into = reinterpret_cast<Finger*>(*s->previousValues);
  const Finger* from = reinterpret_cast<const Finger*>(*values);
  for (Size i = 0; i < n; ++i) {
    ClearFinger(&into[i]);
    CopyFinger(&from[i], &into[i]);
  }
  return true;
}

}  // namespace

/* Joining off: one-dimensional values join nothing; otherwise a series
   shrinks by the second dimension's level count. A count of 0 leaves
   nothing to join rather than dividing by it. */
void LinePrepare(CellPlotDrawState* s, Handle levelCounts) {
  const CellLineData* d = LineOf(s->plot);
  if (d == nullptr || d->joinCells != 0) return;
  if (s->dimensionCount <= 1) {
    s->cellsPerSeries = 1;
    return;
  }
  const SInt16 second = reinterpret_cast<const SInt16*>(*levelCounts)[1];
  s->cellsPerSeries = second > 0 ? SInt16(s->cellsPerSeries / second) : 0;
}

Boolean LineCell(UInt32 cell, Handle levels, Handle values, void* context) {
  auto* s = static_cast<CellPlotDrawState*>(context);
  if (levels == nullptr || cell < 1) return true;
  const SInt16 series = std::max<SInt16>(s->cellsPerSeries, 1);
  const SInt32 i = SInt32((cell - 1) % UInt32(series));
  double value = 0;
  const bool missing = !CellValueAt(values, 1, &value);
  const SInt16 row = CellRow(s, levels);
  const SymbolLineStyle style = RowStyle<SymbolLineStyle>(s, row, DefaultSymbolLineStyle);
  const Fixed c = LinePosition(s, levels);
  const Fixed vf = missing ? 0 : CellValuePosition(s, value);
  const Fixed h = s->context.axesExchanged ? vf : c, v = s->context.axesExchanged ? c : vf;
  Rect touched = kEmptyMarkerRect;
  if (i > 0 && s->previousHeld) {
    if (!missing) {
      Fixed h1 = s->previousH, v1 = s->previousV, h2 = h, v2 = v;
      if (ClipLineToRect(&h1, &v1, &h2, &v2, &s->context.plotArea)) {
        LineStyle line{};
        MakeLineStyle(&style.lineColor, style.lineWidth, style.linePattern, &line);
        DrawStyledLine(h1, v1, h2, v2, &line);
        Point a{}, b{};
        FixedPointsToPoints(h1, v1, h2, v2, &a, &b);
        touched = RectFromPointPair(a, b);
      }
    }
    FinishCell(s, s->previousValues, row, style.symbol, s->previousH, s->previousV, true, &touched);
  }
  if (i == series - 1 && !missing) FinishCell(s, values, row, style.symbol, h, v, true, &touched);
  bool goOn = true;
  if (!missing && i != series - 1) {
    s->previousH = h;
    s->previousV = v;
    goOn = KeepValues(s, values);
    s->previousHeld = goOn ? 1 : 0;
  } else {
    s->previousHeld = 0;
  }
  CellMarkHit(s, touched);
  ResetPlotPen();
  return goOn;
}

Boolean PointCell(UInt32, Handle levels, Handle values, void* context) {
  auto* s = static_cast<CellPlotDrawState*>(context);
  double value = 0;
  if (levels == nullptr || !CellValueAt(values, 1, &value)) return true;
  const SInt16 row = CellRow(s, levels);
  const SymbolStyle style = RowStyle<SymbolStyle>(s, row, DefaultSymbolStyle);
  const Fixed c = CellCategoryPosition(s, levels), vf = CellValuePosition(s, value);
  const Fixed h = s->context.axesExchanged ? vf : c, v = s->context.axesExchanged ? c : vf;
  Rect touched = kEmptyMarkerRect;
  FinishCell(s, values, row, style, h, v, false, &touched);
  CellMarkHit(s, touched);
  ResetPlotPen();
  return true;
}

namespace {

void SymbolTo(const void* r, ItemStyleAttributes* a) {
  SymbolStyleToAttributes(static_cast<const SymbolStyle*>(r), a);
}
void SymbolMatch(const void* r, ItemStyleAttributes* a) {
  SymbolStyleMatchAttributes(static_cast<const SymbolStyle*>(r), a);
}
void SymbolFrom(void* r, const ItemStyleAttributes* a) { SymbolStyleFromAttributes(static_cast<SymbolStyle*>(r), a); }

}  // namespace

}  // namespace nbcell

using namespace nbcell;

extern "C" {

OMStatus TCellLinePlot(OMMessage* m) {
  static const CellLeafClass kLine{Size(sizeof(CellLineData)), LineDefaults, kCellLineBlockSize, WriteLine,
                                   ReadLine, true, kLinePlotName, kLevelSymbolLineStyle, kCellLineRecordSize,
                                   SymbolLineTo, SymbolLineMatch, SymbolLineFrom, false, LinePrepare, LineCell,
                                   true, false, true};
  return CellLeafDispatch(m, kLine);
}

OMStatus TCellPointPlot(OMMessage* m) {
  static const CellLeafClass kPoint{Size(sizeof(CellPlotData)), nullptr, kCellPointBlockSize, nullptr, nullptr,
                                    true, kPointPlotName, kLevelSymbolStyle, kCellPointRecordSize, SymbolTo,
                                    SymbolMatch, SymbolFrom, false, nullptr, PointCell, true, false, false};
  return CellLeafDispatch(m, kPoint);
}

}  // extern "C"
