/*
** The cell plots whose marks start at a reference value: TCellRefPlot
** (class 125, abstract), TCellBarPlot (126: a bar from the reference to
** the cell value) and TCellNeedlePlot (130: a line from the reference to
** the value with the row's marker at its end).
**
** The reference of a cell is its value of the reference variable (item
** type 5011) when the plot has one, else the "plRefLn" parameter (0 when
** absent); the value range always reaches it, so a bar's base lies on the
** axis whenever the reference is its minimum. The error bars run from the
** cell's point away from the reference, with a cap only at that far end.
*/
#include <algorithm>
#include <cstring>

#include "graph/graph_classes.h"
#include "graph/plot_cell_internal.h"
#include "om_classes.h"
#include "om_messages.h"
#include "platform/fixmath/fixmath.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/quickdraw/quickdraw.h"
#include "view_set.h"

namespace nbcell {

namespace {

constexpr SInt16 kRefPlotName = 10;
constexpr SInt16 kBarPlotName = 4;
constexpr SInt16 kNeedlePlotName = 7;
// WriteBar and ReadBar use bytes 4 to 7 of this block for the bar setting; they leave the other
// bytes alone.
constexpr UInt32 kBarBlockSize = 16;
constexpr UInt32 kNeedleBlockSize = 12;
constexpr SInt16 kRowKeyWidth = 1;
constexpr UInt32 kFillRecordSize = sizeof(FillStyle);
constexpr UInt32 kSymbolLineRecordSize = sizeof(SymbolLineStyle);
/* Marker texts stand this far beyond a bar's end and a needle's marker. */
constexpr SInt16 kBarTextGap = 1;
constexpr SInt16 kNeedleTextGap = 3;

// Can give null, so each user tests the result before touching the record.
CellBarData* BarOf(Handle h) { return CellRecordAs<CellBarData>(h); }

void BarDefaults(Handle h) {
  if (CellBarData* d = BarOf(h)) d->barSetting = kDefaultBarSetting;
}
// Writes the default setting when the handle holds no bar record, so the block always carries a
// usable number. The float is copied bit for bit into an integer because PutU32 fixes the byte
// order of the stored form, whatever the machine's own order is.
void WriteBar(Handle h, UInt8* block) {
  float setting = kDefaultBarSetting;
  if (const CellBarData* d = BarOf(h)) setting = d->barSetting;
  UInt32 bits;
  std::memcpy(&bits, &setting, sizeof bits);
  nble::PutU32(block + 4, bits);
}
// The inverse of WriteBar: the same four bytes become the float again, with no check of their
// range. Without a bar record the stored number is dropped.
void ReadBar(Handle h, const UInt8* block) {
  const UInt32 bits = nble::GetU32(block + 4);
  if (CellBarData* d = BarOf(h)) std::memcpy(&d->barSetting, &bits, sizeof bits);
}

/* The reference pixel of a cell: its reference variable's value, or the
   plot's reference. False when the cell's own reference is not finite. */
bool CellReference(const CellPlotDrawState* s, Handle values, Fixed* at) {
  // Position 0 or less means that the plot has no reference variable, so the cells share the one
  // reference held in the draw state and the call cannot fail.
  if (s->referencePosition <= 0) {
    *at = s->referenceFixed;
    return true;
  }
  double r = 0;
  if (!CellValueAt(values, s->referencePosition, &r)) return false;
  *at = CellValuePosition(s, r);
  return true;
}

/* The value lies beyond the reference towards the axis minimum. */
bool Below(const CellPlotDrawState* s, SInt16 reference, SInt16 value) {
  // Compares pixels, not values. Vertical pixels grow downwards, so with normal axes a reference
  // at 100 and a value at 140 give true. With exchanged axes the value runs horizontally and grows
  // to the right, so there a value at 60 gives true. Equal pixels give false, so a mark without
  // length counts as lying above.
  return s->context.axesExchanged ? reference > value : reference < value;
}

// The Fill and SymbolLine functions adapt typed style calls to the untyped record pointers of
// CellLeafClass. The pointer must be to the record type whose size stands beside them in the same
// table, since nothing here checks it.
void FillTo(const void* r, ItemStyleAttributes* a) { FillStyleToAttributes(static_cast<const FillStyle*>(r), a); }
void FillMatch(const void* r, ItemStyleAttributes* a) {
  FillStyleMatchAttributes(static_cast<const FillStyle*>(r), a);
}
void FillFrom(void* r, const ItemStyleAttributes* a) { FillStyleFromAttributes(static_cast<FillStyle*>(r), a); }

// Inherits first, so the flag is set on bounds the parent has already answered and is not
// overwritten by it. Only the first entry is marked, and only when the parent succeeded and the
// message carries bounds.
OMStatus WidenMarkingBars(OMMessage* m) {
  const OMStatus status = OMInheritMessage(m);
  PlotAxisBounds* pair = OMArgs<PlotAxisBoundsMessage>(m).bounds;
  if (status == kOMDone && pair != nullptr) pair[0].barAxis = 1;
  return status;
}

}  // namespace

void BarPrepare(CellPlotDrawState* s, Handle) { s->errorBarStyle.capSecond = 0; }

void NeedlePrepare(CellPlotDrawState* s, Handle) {
  s->errorBarStyle.capSecond = 0;
  // A needle has no breadth, unlike a bar, which BarCell spreads over the whole category width.
  s->categoryWidth = 1;
}

// Draws one cell: positions first, then the clipped bar, its error bar, its marker text and its
// hit areas. Every path returns true, so a cell that lacks levels, a value or a finite reference
// is passed over and not reported as a failure.
Boolean BarCell(UInt32, Handle levels, Handle values, void* context) {
  auto* s = static_cast<CellPlotDrawState*>(context);
  double value = 0;
  if (levels == nullptr || !CellValueAt(values, 1, &value)) return true;
  const SInt16 x = SInt16(FixRound(CellCategoryPosition(s, levels)));
  const SInt16 y = SInt16(FixRound(CellValuePosition(s, value)));
  Fixed referenceAt = 0;
  if (!CellReference(s, values, &referenceAt)) return true;
  // Without a reference variable the bars take the pixel already held in the state, so their bases
  // line up exactly. Only a cell with its own reference rounds it here.
  const SInt16 reference = s->referencePosition > 0 ? SInt16(FixRound(referenceAt)) : s->referencePixel;
  // A cell's own reference always counts as a real base for the outline; the shared one does so
  // only while it lies within the axis range.
  const bool close = s->referencePosition > 0 || s->referenceInRange;
  const bool below = Below(s, reference, y);
  const bool exchanged = s->context.axesExchanged != 0;
  const SInt16 half = SInt16(s->categoryWidth / 2);
  // The end is counted from the start and not as x + half, which would lose a pixel for odd
  // widths. With x = 50 and a width of 7, half is 3 and the bar runs from 47 to 54; x + half would
  // stop at 53.
  const SInt16 start = SInt16(x - half), end = SInt16(x - half + s->categoryWidth);
  // A Point takes its vertical coordinate first. With exchanged axes the category therefore fills
  // the first member and the value the second. The value may lie on either side of the reference,
  // so the corners are passed as a pair and not as top and bottom.
  const Rect bar = exchanged ? RectFromPointPair(Point{start, reference}, Point{end, y})
                             : RectFromPointPair(Point{y, start}, Point{reference, end});
  Rect cut{};
  // A bar that does not meet the plot area ends the cell here, so it gets no error bar, no marker
  // text and no hit area either.
  if (!SectRect(&bar, &s->context.plotArea, &cut)) return true;
  const SInt16 row = CellRow(s, levels);
  const FillStyle style = RowStyle<FillStyle>(s, row, DefaultFillStyle);
  Rect errorRect = kEmptyMarkerRect;
  // Drawn before the bar, so the bar's own drawing comes on top where the two overlap. The
  // rectangle is kept for the hit areas below.
  const bool drewError =
      s->errorTermCount > 0 && CellPlotErrorBar(x, y, values, s, style.penColor, below ? 1 : 0, &errorRect);
  DrawBarOutline(cut, &style, exchanged ? 1 : 0, 0, below ? 1 : 0, close ? 1 : 0, 0);
  if (s->context.markerColumn > 0) {
    SInt16 ascent = 0, descent = 0;
    PlotSetMarkerFont(&s->context, row, &ascent, &descent);
    // The baseline is moved by the font's height so that the gap is measured from the text and not
    // from its baseline. With ascent 9 and descent 2, a bar ending downwards at 140 puts the
    // baseline at 150, and one ending upwards at 60 puts it at 57.
    const SInt16 beyond = below ? SInt16(y + ascent + kBarTextGap) : SInt16(y - kBarTextGap - descent);
    // The mirror of the line above, for exchanged axes: there a bar below its reference grows to
    // the left, so moving away from it means subtracting.
    const SInt16 before = below ? SInt16(y - kBarTextGap - descent) : SInt16(y + ascent + kBarTextGap);
    if (exchanged) PlotDrawMarkerString(before, x, values, &s->context, row);
    else PlotDrawMarkerString(x, beyond, values, &s->context, row);
  }
  CellMarkHit(s, cut);
  if (drewError) CellMarkHit(s, errorRect);
  ResetPlotPen();
  return true;
}

// Works like BarCell but keeps the positions in Fixed up to the drawing calls, so line and marker
// are not tied to whole pixels. Rounded values serve the direction test, the error bar and the
// text.
Boolean NeedleCell(UInt32, Handle levels, Handle values, void* context) {
  auto* s = static_cast<CellPlotDrawState*>(context);
  double value = 0;
  if (levels == nullptr || !CellValueAt(values, 1, &value)) return true;
  const Fixed c = CellCategoryPosition(s, levels);
  const Fixed vf = CellValuePosition(s, value);
  Fixed rf = 0;
  if (!CellReference(s, values, &rf)) return true;
  const SInt16 row = CellRow(s, levels);
  const SymbolLineStyle style = RowStyle<SymbolLineStyle>(s, row, DefaultSymbolLineStyle);
  // This pixel only decides the direction; the line itself starts at the unrounded reference.
  const SInt16 reference = s->referencePosition > 0 ? SInt16(FixRound(rf)) : s->referencePixel;
  const bool below = Below(s, reference, SInt16(FixRound(vf)));
  const bool exchanged = s->context.axesExchanged != 0;
  const Fixed h = exchanged ? vf : c, v = exchanged ? c : vf;
  // Clipping rewrites the line's ends in place, so it works on copies. The untouched h and v are
  // needed afterwards to test whether the value itself is visible.
  Fixed h1 = h, v1 = v, h2 = exchanged ? rf : c, v2 = exchanged ? c : rf;
  Rect kept = kEmptyMarkerRect;
  if (ClipLineToRect(&h1, &v1, &h2, &v2, &s->context.plotArea)) {
    LineStyle line{};
    MakeLineStyle(&style.lineColor, style.lineWidth, style.linePattern, &line);
    DrawStyledLine(h1, v1, h2, v2, &line);
    Point a{}, b{};
    FixedPointsToPoints(h1, v1, h2, v2, &a, &b);
    kept = RectFromPointPair(a, b);
  }
  Rect errorRect = kEmptyMarkerRect;
  // Comes after the needle's line and before the marker, which is therefore drawn over both.
  if (s->errorTermCount > 0)
    CellPlotErrorBar(SInt16(FixRound(c)), SInt16(FixRound(vf)), values, s, style.symbol.color, below ? 1 : 0,
                     &errorRect);
  // The marker and its text need the value point itself inside the plot area. A needle whose value
  // lies beyond the edge still shows the clipped part of its line.
  if (FixedPtInRect(h, v, &s->context.plotArea)) {
    Rect marker = kEmptyMarkerRect;
    DrawPlotSymbol(h, v, 1, 0, &style.symbol, &marker);
    kept = UnionRectIgnoringEmpty(&kept, &marker);
    kept = UnionRectIgnoringEmpty(&kept, &errorRect);
    if (s->context.markerColumn > 0) {
      SInt16 ascent = 0, descent = 0;
      PlotSetMarkerFont(&s->context, row, &ascent, &descent);
      const SInt16 ph = SInt16(FixRound(h)), pv = SInt16(FixRound(v));
      if (exchanged) {
        const SInt16 at = below ? SInt16(ph - kNeedleTextGap - descent) : SInt16(ph + ascent + kNeedleTextGap);
        PlotDrawMarkerString(at, pv, values, &s->context, row);
      } else {
        const SInt16 at = below ? SInt16(pv + ascent + kNeedleTextGap) : SInt16(pv - kNeedleTextGap - descent);
        PlotDrawMarkerString(ph, at, values, &s->context, row);
      }
    }
  }
  // Line, marker and error bar are joined into one hit rectangle here, whereas BarCell registers
  // the bar and its error bar separately.
  CellMarkHit(s, kept);
  ResetPlotPen();
  return true;
}

// Answers in place of the parent: one number, the row, is the key, and each record has the size of
// the leaf's style.
OMStatus CellAnswerIndexSetUp(OMMessage* m, UInt32 recordSize) {
  auto& a = OMArgs<InnardIndexSetUpMessage>(m);
  a.keyWidth = kRowKeyWidth;
  a.recordSize = recordSize;
  return kOMDone;
}

void SymbolLineTo(const void* r, ItemStyleAttributes* a) {
  SymbolLineStyleToAttributes(static_cast<const SymbolLineStyle*>(r), a);
}
void SymbolLineMatch(const void* r, ItemStyleAttributes* a) {
  SymbolLineStyleMatchAttributes(static_cast<const SymbolLineStyle*>(r), a);
}
void SymbolLineFrom(void* r, const ItemStyleAttributes* a) {
  SymbolLineStyleFromAttributes(static_cast<SymbolLineStyle*>(r), a);
}

}  // namespace nbcell

using namespace nbcell;

extern "C" {

OMStatus TCellRefPlot(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    // The class is abstract: a create message without a record is refused, while one that already
    // carries a subclass's record goes on to the parent.
    case kOMCreate: return OMArgs<OMCreateMessage>(m).data == nullptr ? kOMNotHandled : OMInheritMessage(m);
    case kOMValidate: return CellPlotValidate(m);
    case kOMGetName: return CellPlotName(m, kRefPlotName);
    case kOMChangeNotice:
      return CellPlotReact(m->data, m->target, OMArgs<OMChangeNoticeMessage>(m).enquirer, kCellFamilyReference);
    case kPlotRecomputeBounds: return CellPlotComputeBounds(m->data, m->target, true);
    default: return OMInheritMessage(m);
  }
}

OMStatus TCellBarPlot(OMMessage* m) {
  static const CellLeafClass kBar{Size(sizeof(CellBarData)), BarDefaults, kBarBlockSize, WriteBar, ReadBar, true,
                                  kBarPlotName, kLevelFillStyle, kFillRecordSize, FillTo, FillMatch, FillFrom,
                                  true, BarPrepare, BarCell, false, false, false};
  // The axis bounds message is caught before the shared dispatch because bars add their flag to
  // the inherited answer. Needles add nothing and go straight to the dispatch.
  return m->code == kPlotAxisBounds ? WidenMarkingBars(m) : CellLeafDispatch(m, kBar);
}

/* The needle's block is taken whatever it holds. */
OMStatus TCellNeedlePlot(OMMessage* m) {
  // The null entries stand for defaults, writer and reader: a needle has no fields beyond
  // CellPlotData, so it has nothing of its own to set or store.
  static const CellLeafClass kNeedle{Size(sizeof(CellPlotData)), nullptr, kNeedleBlockSize, nullptr, nullptr,
                                     false, kNeedlePlotName, kLevelSymbolLineStyle, kSymbolLineRecordSize,
                                     SymbolLineTo, SymbolLineMatch, SymbolLineFrom, true, NeedlePrepare,
                                     NeedleCell, false, false, false};
  return CellLeafDispatch(m, kNeedle);
}

}  // extern "C"
