/*
** Stand-ins for graphs, axes, legends and plots, until that work is built:
** class dispatchers that inherit everything (pending_classes.h), the graph
** record and the graph services the change reactions call
** (pending/graphs.h).
*/
#include "pending/graphs.h"

#include <cstring>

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

/* ---- Graph class settings stand-in ---- */

namespace {

constexpr Size kGraphSettingsBytes = 226;

Handle BuildGraphSettings() {
  Handle h = NewHandleClear(kGraphSettingsBytes);
  if (h == nullptr) return nullptr;
  const SInt16 patterns[16] = {-4, -2, -6, -1, -3, -5, -7, -8, -4, -2, -6, -1, -3, -5, -7, -8};
  const UInt32 symbols[16] = {7, 1, 9, 3, 15, 14, 10, 4, 8, 2, 5, 6, 16, 13, 12, 11};
  UInt16 colours[16][3];
  for (int i = 0; i < 16; ++i) {
    colours[i][0] = UInt16(i * 0x1000);
    colours[i][1] = UInt16(0xFFFF - i * 0x1000);
    colours[i][2] = UInt16(i * 0x5555);
  }
  const Fixed size = 0x00038000;
  const UInt32 variation = 1;
  const SInt16 flavour = 1, digits = 2; /* tick labels: decimal, 2 places */
  std::memcpy(*h + 8, &flavour, sizeof flavour);
  std::memcpy(*h + 10, &digits, sizeof digits);
  std::memcpy(*h + 16, patterns, sizeof patterns);
  std::memcpy(*h + 48, symbols, sizeof symbols);
  std::memcpy(*h + 112, colours, sizeof colours);
  std::memcpy(*h + 216, &size, sizeof size);
  std::memcpy(*h + 220, &variation, sizeof variation);
  return h;
}

}  // namespace

extern "C" Handle GraphGetClassSettings(void) {
  static Handle settings = BuildGraphSettings();
  return settings;
}
