/*
** Stand-ins for graphs, axes, legends and plots, until that work is built:
** class dispatchers that inherit everything (pending_classes.h), the graph
** record and the graph services the change reactions call
** (pending/graphs.h).
*/
#include "pending/graphs.h"

#include "pending/pending_classes.h"
#include "platform/memory/memory.h"
#include "view_set.h"
#include "view_text.h"

PendingGraphCalls& PendingGraphCallsMade() {
  static PendingGraphCalls calls;
  return calls;
}

GraphRecord* GraphRecordOf(Handle data) {
  return data == nullptr || *data == nullptr || GetHandleSize(data) < Size(sizeof(GraphRecord))
             ? nullptr
             : reinterpret_cast<GraphRecord*>(*data);
}

extern "C" {

void GraphRelayout(Handle, ObjectID) { PendingGraphCallsMade().relayouts += 1; }
void GraphUpdateLegend(Handle, ObjectID) { PendingGraphCallsMade().legendUpdates += 1; }
void GraphEqualizeAxes(Handle, ObjectID) { PendingGraphCallsMade().equalizes += 1; }
void GraphSetAxisTitles(Handle, ObjectID) { PendingGraphCallsMade().axisTitles += 1; }

void InvalItemInterior(ObjectID item) {
  PendingGraphCallsMade().interiorInvals += 1;
  ViewRecord* view = GetViewPtrFromId(ViewItemGetView(item));
  if (view == nullptr) return;
  Rect interior = ViewItemGetRect(item, kItemGetBounds);
  InsetRect(&interior, 1, 1);
  ViewInvalRect(view, &interior);
}

}  // extern "C"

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

#include "pending/graphs.h"

extern "C" void DrawPlotSymbol(UInt32, SInt16 size, Point centre) {
  const SInt16 half = SInt16(size / 2);
  Rect r{SInt16(centre.v - half), SInt16(centre.h - half), SInt16(centre.v - half + size), SInt16(centre.h - half + size)};
  FrameRect(&r);
}

/* ---- Axes' block: the graph class settings and the plot drawing
   primitives the axes use, in their simplest faithful form ---- */
#include <algorithm>
#include <cstring>

#include "data_types.h"
#include "draw_helpers.h"
#include "platform/resources/resource_manager.h"
#include "value_text.h"
#include "view_items.h"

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
