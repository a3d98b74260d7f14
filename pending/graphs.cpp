/*
** Stand-ins for graphs, axes, legends and plots, until that work is built:
** class dispatchers that inherit everything (pending_classes.h).
*/
#include "pending/pending_classes.h"

PENDING_CLASS(TNominalAxis)
PENDING_CLASS(TLevelAxis)
PENDING_CLASS(TLegend)
PENDING_CLASS(TLegendPair)
PENDING_CLASS(TLegendSymbol)
PENDING_CLASS(TRowPlot)
PENDING_CLASS(TUnivariatePlot)
PENDING_CLASS(TUniPointPlot)
PENDING_CLASS(TUniLinePlot)
PENDING_CLASS(TUniBarPlot)
PENDING_CLASS(TBiVariatePlot)
PENDING_CLASS(TBiPointPlot)
PENDING_CLASS(TBiLinePlot)
PENDING_CLASS(TCellPlot)
PENDING_CLASS(TCellRefPlot)
PENDING_CLASS(TCellBarPlot)
PENDING_CLASS(TCellBoxPlot)
PENDING_CLASS(TCellLinePlot)
PENDING_CLASS(TCellPointPlot)
PENDING_CLASS(TCellNeedlePlot)
PENDING_CLASS(THistogram)
PENDING_CLASS(TPieChart)
PENDING_CLASS(TPlottedLine)
PENDING_CLASS(TPlottedStraightLine)
PENDING_CLASS(TPlottedCurve)
PENDING_CLASS(TPlottedNominalCurve)

/* ---- Axes' block: the graph class settings and the plot drawing
   primitives the axes use, in their simplest faithful form ---- */
#include <algorithm>
#include <cstring>

#include "data_types.h"
#include "draw_helpers.h"
#include "pending/graphs.h"
#include "platform/resources/resource_manager.h"
#include "value_text.h"
#include "view_items.h"
#include "view_set.h"

namespace {
constexpr SInt16 kPatternList = 128;
constexpr SInt16 kGrayPattern = 6;
constexpr Fixed kMaxLineWidth = 16 << 16;
constexpr int kPlotNumberLength = 20;
}  // namespace

extern "C" {

Handle GraphGetClassSettings(void) { return nullptr; }

void MakeLineStyle(const RGBColor* color, Fixed width, SInt16 pattern, LineStyle* style) {
  style->color = *color;
  style->width = width;
  style->pattern = pattern;
}

Boolean LineStyleWidthIsValid(Fixed width) { return width > 0 && width < kMaxLineWidth; }

void PushLineStyle(const LineStyle* style, PenState* saved) {
  GetPenState(saved);
  const SInt16 w = style->width == 0 ? 0 : SInt16(std::max(1, int((style->width + 0x8000) >> 16)));
  PenSize(w, w);
  Pattern pattern = qd.black;
  GetIndPattern(&pattern, kPatternList, style->pattern);
  PenPat(&pattern);
  SetForeRGB(&style->color);
}

void SetPenSaturation(SInt16 percent) {
  PenNormal();
  Pattern pattern = percent < 25 ? qd.ltGray : percent < 75 ? qd.gray : qd.black;
  GetIndPattern(&pattern, kPatternList, percent < 25 ? 9 : percent < 75 ? 6 : 1);
  PenPat(&pattern);
}

void DrawDottedStroke(UInt8 vertical, SInt16 length) {
  PenState saved;
  GetPenState(&saved);
  PenNormal();
  Pattern gray = qd.gray;
  GetIndPattern(&gray, kPatternList, kGrayPattern);
  PenPat(&gray);
  if (vertical) Line(0, SInt16(-length));
  else Line(length, 0);
  SetPenState(&saved);
}

void InvalItemInterior(ObjectID item) {
  ItemRectMessage q{};
  q.header.target = item;
  q.header.code = kItemGetBounds;
  if (item == 0 || OMSendMessage(&q.header) != kOMDone) return;
  ItemIdsMessage v{};
  v.header.target = item;
  v.header.code = kItemGetView;
  if (OMSendMessage(&v.header) != kOMDone || v.first == 0) return;
  ViewRecord* view = GetViewPtrFromId(v.first);
  if (view == nullptr) return;
  InsetRect(&q.rect, 1, 1);
  ViewInvalRect(view, &q.rect);
}

void FormatPlotNumber(float value, UInt8 alternate, const Finger* format, Str255 text) {
  text[0] = 0;
  Finger f = *format;
  if (f.type == kSingleType) std::memcpy(f.value, &value, sizeof value);
  else if (f.type == kDoubleType) {
    const double d = value;
    std::memcpy(f.value, &d, sizeof d);
  } else {
    return;
  }
  FontInfo info{};
  GetFontInfo(&info);
  AltMString(text, &f, f.digits, SInt32(kPlotNumberLength) * std::max<SInt32>(1, info.widMax), alternate);
  if (text[0] > kPlotNumberLength) text[0] = kPlotNumberLength;
}

}  // extern "C"
