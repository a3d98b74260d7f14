/*
** The univariate plots: TUnivariatePlot (class 117) draws the values of one
** variable against their running numbers 1, 2, 3, ... in row order, as
** points (TUniPointPlot 118), joined by lines (TUniLinePlot 119) or as
** bars standing on zero (TUniBarPlot 120). The running-number axis spans
** [1, count + 0.5]; a bar plot's value range always includes 0.
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "data_column.h"
#include "graph/graph_classes.h"
#include "graph/plot_row_internal.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "variables.h"
#include "view_text.h"

using namespace nbrowplot;
using namespace nbplotbase;

namespace {

constexpr SInt16 kBarName = 18, kLineName = 19, kPointName = 20;
// Added only to the upper end of the x range, so 10 rows give bounds of 1 to 10.5.
constexpr float kRunningMargin = 0.5f;

ObjectID ValueVariable(Handle plot, ObjectID self) { return PlotVariable(plot, self, kPlotItemValues); }

/* 662. */
OMStatus HasNoData(OMMessage* message) {
  // The answer is inverted: 1 means that nothing can be plotted. AxisKinds and RecomputeBounds ask
  // for this byte before they do any work.
  OMArgs<ItemByteMessage>(message).value = VariableHasValues(ValueVariable(message->data, message->target)) ? 0 : 1;
  return kOMDone;
}

/* 651. */
OMStatus AxisKinds(OMMessage* message) {
  const ObjectID self = message->target;
  // Without data the message still counts as done, and the caller's kinds stay as they were.
  if (AskByte(self, kPlotHasNoData, 1) != 0) return kOMDone;
  auto& m = OMArgs<PlotAxisKindsMessage>(message);
  m.kinds[0] = kAxisKindDataRow;
  m.kinds[1] = AxisKindForVariable(ValueVariable(OMGetObjectData(self), self));
  return kOMDone;
}

/* 652: the merge, then the value variable names the y axis. */
OMStatus MergeBounds(OMMessage* message) {
  // The parents merge first, so the test below sees their result. The y axis gets this plot's
  // variable only while none is named there, and a name already set is kept. The parents' status
  // is returned either way.
  const OMStatus status = OMInheritMessage(message);
  auto& m = OMArgs<PlotAxisBoundsMessage>(message);
  const PlotData* d = PlotDataOf(message->data);
  if (d != nullptr && d->innard.analysisDisplay != 0 && m.bounds != nullptr && m.bounds[1].axisVariable == 0)
    m.bounds[1].axisVariable = ValueVariable(message->data, message->target);
  return status;
}

/* 653. */
OMStatus RecomputeBounds(OMMessage* message) {
  const ObjectID self = message->target;
  Handle plot = message->data;
  // Clearing comes first, so both early returns leave the plot with cleared bounds instead of
  // those of earlier data.
  PlotData* d = PlotClearBounds(plot);
  if (d == nullptr) return kOMDone;
  if (AskByte(self, kPlotHasNoData, 1) != 0) return kOMDone;
  float xMin = kPlotBoundsResetLower, xMax = kPlotBoundsResetUpper;
  float yMin = kPlotBoundsResetLower, yMax = kPlotBoundsResetUpper;
  ObjectID variable = ValueVariable(plot, self);
  // When the variable has a compact, the statistics come from it, while the appearance and the
  // level count below are still asked of the variable itself.
  const ObjectID compact = ReturnVariablesCompact(variable);
  Handle h = GetVariablesUnivariates(compact != 0 ? compact : variable);
  // A handle too short for the whole record is passed over, which leaves the reset range. The
  // local copy stays good even if a later call moves the handle's block.
  if (h != nullptr && GetHandleSize(h) >= Size(sizeof(UnivariateStats))) {
    UnivariateStats stats;
    std::memcpy(&stats, *h, sizeof stats);
    SInt32 count = stats.included.count;
    // Nominal values span their level numbers, so 4 levels give y from 1 to 4. With a compact the
    // missing values count as rows too: 8 included and 2 missing make xMax 10.
    if (GetVariableAppearance(variable) == kAppearanceNominal) {
      if (compact != 0) count += stats.included.missingCount;
      yMin = 1;
      yMax = float(GetVariableNumLevels(variable, 1));
    } else {
      WidenRangeByUnivariates(&stats.included, stats.dataType, &yMin, &yMax);
    }
    xMin = 1;
    xMax = float(count);
  }
  d = PlotDataOf(plot);
  float lo = 0, hi = 0;
  // Reference lines can only widen the y range; x keeps to the row count.
  if (GraphAxesIncludeLines(d->innard.display) && PlotRefLineRange(plot, self, true, &lo, &hi)) {
    yMin = std::min(yMin, lo);
    yMax = std::max(yMax, hi);
  }
  const bool zero = AskByte(self, kPlotIncludesZero) != 0;
  // The data pointer is fetched again because the calls since the last fetch may have moved the
  // block.
  if ((d = PlotDataOf(plot)) == nullptr) return kOMDone;
  d->plot.xBounds.lower = xMin;
  d->plot.xBounds.upper = xMax + kRunningMargin;
  // With zero included, values from 3 to 9 give 0 to 9, and values from -5 to -2 give -5 to 0.
  d->plot.yBounds.lower = zero ? std::min(0.0f, yMin) : yMin;
  d->plot.yBounds.upper = zero ? std::max(0.0f, yMax) : yMax;
  PlotReadAxisLocks(plot);
  return kOMDone;
}

/* 1430. */
OMStatus UniGatherList(OMMessage* message) {
  const ObjectID self = message->target;
  const PlotData* d = PlotDataOf(message->data);
  SInt32 more = 0;
  if (d != nullptr && d->innard.analysisDisplay != 0) {
    const DisplayItemRef spec{self, d->innard.itemType, d->innard.itemNumber};
    more = CountVarSpecRole(kPlotItemMoreValues, d->innard.analysisDisplay, &spec);
  }
  std::vector<VarSpec> pairs{{kPlotItemValues, 1}};
  // Item numbers are SInt16, hence the cap, while the wider counter can step past 32767 and end
  // the loop. Two further variables give the order values, more 1, more 2, marker labels.
  for (SInt32 i = 1; i <= std::min<SInt32>(more, 32767); ++i) pairs.push_back({kPlotItemMoreValues, SInt16(i)});
  pairs.push_back({kPlotItemMarkerLabels, 1});
  return GatherList(message, pairs.data(), int(pairs.size()));
}

UInt32 UniRoles(SInt16 role, SInt32 kind) {
  // An edit of the plotted values refreshes the legend alone; any other kind of change also
  // refreshes the axes. For the remaining roles an edit asks for nothing.
  if (role == kPlotItemValues) return kind == kChangeEdit ? kRefreshLegend : kRefreshLegend | kRefreshAxes;
  if (kind == kChangeEdit) return 0;
  switch (role) {
    case kPlotItemMarkerLabels: return kRefreshRedraw;
    case kPlotItemMoreValues: return kRefreshAxes;
    case kPlotItemLegend: return kRefreshLegend;
    default: return 0;
  }
}

/* 657's default label: the value variable's name. */
void ValueName(Handle plot, ObjectID self, StringPtr label) {
  const ObjectID v = ValueVariable(plot, self);
  if (v != 0) GetVariableName(v, label);
}

/* 650 of the three kinds. */
OMStatus StartDrawing(OMMessage* message, Marks marks) {
  const ObjectID self = message->target;
  Handle plot = message->data;
  OMStatus status = kOMDone;
  RowPlotCache* c = PreparePass(message, &status);
  if (c == nullptr) return status;
  const ObjectID value = ValueVariable(plot, self);
  // Looked up again, since finding the variable may have moved the cache.
  c = RowPlotCacheOf(PlotDataOf(plot)->plot.drawCache);
  c->yLevelVariable = value != 0 && GetVariableAppearance(value) == kAppearanceNominal ? value : 0;
  PlotRowProc step = UniPointStep;
  if (marks == Marks::kLines) {
    // A failure here leaves before StartWithStep, so no row step is set and 650 does not go on to
    // the plot base.
    if ((status = SetUpLines(plot, c)) != kOMDone) return status;
    step = UniLineStep;
  } else if (marks == Marks::kBars) {
    ObjectID xAxis = 0, yAxis = 0;
    PlotGetAxes(plot, &xAxis, &yAxis);
    c = RowPlotCacheOf(PlotDataOf(plot)->plot.drawCache);
    c->barBase = PlotMapValue(c->context.yMapContext, 0, c->context.yMap);
    // One bar is as wide as one running number on the x axis: if 0 maps to 40 and 1 to 52, the
    // width is 12.
    c->barWidth = PlotMapValue(c->context.xMapContext, 1, c->context.xMap) -
                  PlotMapValue(c->context.xMapContext, 0, c->context.xMap);
    float lo = 0, hi = 0;
    AxisGetRange(yAxis, &lo, &hi);
    // Both tests are strict: an axis from -3 to 9 gives 1, but one from 0 to 9 gives 0 because
    // zero lies on its edge.
    c->zeroInside = lo < 0 && 0 < hi ? 1 : 0;
    step = UniBarStep;
  }
  return StartWithStep(message, step);
}

}  // namespace

extern "C" {

OMStatus TUnivariatePlot(OMMessage* message) {
  static const FamilyClass kFamily{kUnivariateBlockSize, kUnivariatePlots, UniRoles, AxisKinds, MergeBounds, RecomputeBounds, HasNoData, UniGatherList};
  return FamilyDispatch(message, kFamily);
}

OMStatus TUniPointPlot(OMMessage* message) {
  // The three leaf classes differ only in marks and name item. They share StartDrawing, which
  // picks the row step from the marks.
  static const LeafClass kLeaf{Marks::kPoints, kPointName, StartDrawing, ValueName};
  return LeafDispatch(message, kLeaf);
}
OMStatus TUniLinePlot(OMMessage* message) {
  static const LeafClass kLeaf{Marks::kLines, kLineName, StartDrawing, ValueName};
  return LeafDispatch(message, kLeaf);
}
OMStatus TUniBarPlot(OMMessage* message) {
  static const LeafClass kLeaf{Marks::kBars, kBarName, StartDrawing, ValueName};
  return LeafDispatch(message, kLeaf);
}

}  // extern "C"
