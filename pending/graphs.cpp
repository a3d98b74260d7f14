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

PENDING_CLASS(TAxis)
PENDING_CLASS(TNumericAxis)
PENDING_CLASS(TIntegerAxis)
PENDING_CLASS(TDataRowAxis)
PENDING_CLASS(TRealAxis)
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
