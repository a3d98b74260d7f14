/*
** The bivariate plots: TBiVariatePlot (class 121) plots one variable
** against another, a mark per data row, as a scatter plot (TBiPointPlot
** 122) or joining the rows of each cell in the order of the data
** (TBiLinePlot 123; nothing is sorted by x).
**
** Bounds come from the two variables' summaries when both have no missing
** values among their included rows and include the same rows; otherwise a
** pass over the rows takes only the rows where both values exist, so a
** missing x never widens the y range.
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "data_column.h"
#include "graph/graph_classes.h"
#include "graph/plot_row_internal.h"
#include "message_texts.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "variables.h"

using namespace nbrowplot;
using namespace nbplotbase;

namespace {

constexpr SInt16 kLineName = 2, kPointName = 3;
constexpr SInt16 kLegendTexts = 20102;
constexpr SInt16 kXAgainstY = 1;

ObjectID XVariable(Handle plot, ObjectID self) { return PlotVariable(plot, self, kPlotItemX); }
ObjectID YVariable(Handle plot, ObjectID self) { return PlotVariable(plot, self, kPlotItemY); }

bool Nominal(ObjectID v) { return v != 0 && GetVariableAppearance(v) == kAppearanceNominal; }

/* 662. */
OMStatus HasNoData(OMMessage* message) {
  // One variable without values is enough to make the plot empty, because a mark needs both
  // coordinates of its row.
  Handle plot = message->data;
  const ObjectID self = message->target;
  const bool data = VariableHasValues(XVariable(plot, self)) && VariableHasValues(YVariable(plot, self));
  OMArgs<ItemByteMessage>(message).value = data ? 0 : 1;
  return kOMDone;
}

/* 651. */
OMStatus AxisKinds(OMMessage* message) {
  const ObjectID self = message->target;
  // The question is sent to the object itself, so a subclass that answers 662 in its own way is
  // respected here too. With no data the caller's kinds stay as they came in, and an empty plot
  // asks nothing of the axes.
  if (AskByte(self, kPlotHasNoData, 1) != 0) return kOMDone;
  Handle plot = OMGetObjectData(self);
  auto& m = OMArgs<PlotAxisKindsMessage>(message);
  m.kinds[0] = AxisKindForVariable(XVariable(plot, self));
  m.kinds[1] = AxisKindForVariable(YVariable(plot, self));
  return kOMDone;
}

/* 652. */
OMStatus MergeBounds(OMMessage* message) {
  // The inherited merge comes first and its status is what the caller gets. An axis variable that
  // is already set is kept, so when several plots are merged into one pair, the first to name a
  // variable for an axis decides it.
  const OMStatus status = OMInheritMessage(message);
  auto& m = OMArgs<PlotAxisBoundsMessage>(message);
  const PlotData* d = PlotDataOf(message->data);
  if (d == nullptr || d->innard.analysisDisplay == 0 || m.bounds == nullptr) return status;
  if (m.bounds[0].axisVariable == 0) m.bounds[0].axisVariable = XVariable(message->data, message->target);
  if (m.bounds[1].axisVariable == 0) m.bounds[1].axisVariable = YVariable(message->data, message->target);
  return status;
}

/* One variable's range from its summary; false when it has missing values
   among its included rows or no summary. */
bool SummaryRange(ObjectID v, float* lo, float* hi) {
  const ObjectID compact = ReturnVariablesCompact(v);
  Handle h = GetVariablesUnivariates(compact != 0 ? compact : v);
  if (h == nullptr || GetHandleSize(h) < Size(sizeof(UnivariateStats))) return false;
  // Working on a copy means the calls below do not depend on the handle's block staying where it
  // is.
  UnivariateStats stats;
  std::memcpy(&stats, *h, sizeof stats);
  if (stats.included.missingCount > 0) return false;
  // Nominal levels are plotted at 1, 2, 3 and so on, so three levels give the range 1 to 3 without
  // a look at the rows. The other branch widens what lo and hi already hold, so the caller must
  // start them at the reset values.
  if (Nominal(v)) {
    *lo = 1;
    *hi = float(GetVariableNumLevels(v, 1));
  } else {
    WidenRangeByUnivariates(&stats.included, stats.dataType, lo, hi);
  }
  return true;
}

// Context of the row pass. A levels variable of 0 means a numeric axis; otherwise each value on
// that axis is replaced by its level number in that variable.
struct PairRange {
  ObjectID xLevels, yLevels;
  float xLo, xHi, yLo, yHi;
};

bool PairValue(const Finger& f, ObjectID levels, float* v) {
  if (IsMissing(&f)) return false;
  if (levels != 0) {
    // A level below 1 means the value has no place among the levels of the included rows, and its
    // row is then left out.
    const SInt16 level = OrdValue(levels, &f, kIncludedRows);
    *v = float(level);
    return level >= 1;
  }
  double x = 0;
  if (!FiniteNumber(f, &x)) return false;
  *v = float(x);
  return true;
}

// Gathering callback; values holds x first and y second, as listed in RecomputeBounds. Both are
// converted before either range is touched, so the rows (1, 5), (9, missing) and (4, 2) give x
// from 1 to 4 and y from 2 to 5, and the 9 has no effect. A skipped row returns true just as a
// used one does.
Boolean WidenByPair(UInt32, Handle, Handle values, void* context) {
  auto* r = static_cast<PairRange*>(context);
  if (values == nullptr || GetHandleSize(values) < Size(2 * sizeof(Finger))) return true;
  const Finger* f = reinterpret_cast<const Finger*>(*values);
  float x = 0, y = 0;
  if (!PairValue(f[0], r->xLevels, &x) || !PairValue(f[1], r->yLevels, &y)) return true;
  r->xLo = std::min(r->xLo, x);
  r->xHi = std::max(r->xHi, x);
  r->yLo = std::min(r->yLo, y);
  r->yHi = std::max(r->yHi, y);
  return true;
}

/* 653. */
OMStatus RecomputeBounds(OMMessage* message) {
  const ObjectID self = message->target;
  Handle plot = message->data;
  // Clearing comes before anything that can fail, so an early return below leaves cleared bounds
  // and not the range of earlier data.
  PlotData* d = PlotClearBounds(plot);
  if (d == nullptr) return kOMDone;
  if (AskByte(self, kPlotHasNoData, 1) != 0) return kOMDone;
  const ObjectID x = XVariable(plot, self), y = YVariable(plot, self);
  PairRange r{Nominal(x) ? x : 0, Nominal(y) ? y : 0, kPlotBoundsResetLower, kPlotBoundsResetUpper,
              kPlotBoundsResetLower, kPlotBoundsResetUpper};
  const bool sameRows = GetInclusionVariable(x) == GetInclusionVariable(y);
  bool fromSummaries = sameRows && SummaryRange(x, &r.xLo, &r.xHi) && SummaryRange(y, &r.yLo, &r.yHi);
  if (!fromSummaries) {
    // SummaryRange may have filled the x range before it failed for y. Without this reset, an x
    // whose y is missing would stay in the range.
    r.xLo = r.yLo = kPlotBoundsResetLower;
    r.xHi = r.yHi = kPlotBoundsResetUpper;
    GatherRequest request{};
    InnardGatherRequest(plot, &request);
    request.mode = kGatherRows;
    request.split = 0;
    Handle pairs = NewHandle(2 * sizeof(VarSpec));
    if (pairs == nullptr) return kOMDone;
    reinterpret_cast<VarSpec*>(*pairs)[0] = VarSpec{kPlotItemX, 1};
    reinterpret_cast<VarSpec*>(*pairs)[1] = VarSpec{kPlotItemY, 1};
    GatherPlotData(&request, 0, 0, 2, pairs, self, kGatherValues, &r, WidenByPair);
    DisposeHandle(pairs);
  }
  // A limit still at its reset value means no row gave a usable pair; the bounds then stay
  // cleared.
  if (r.xLo == kPlotBoundsResetLower || r.xHi == kPlotBoundsResetUpper || r.yLo == kPlotBoundsResetLower ||
      r.yHi == kPlotBoundsResetUpper)
    return kOMDone;
  d = PlotDataOf(plot);
  // Reference lines can only widen a range found from data, since the test above has already
  // returned for a plot without one. The flag true asks for the lines that count for y, false for
  // those that count for x.
  if (GraphAxesIncludeLines(d->innard.display)) {
    float lo = 0, hi = 0;
    if (PlotRefLineRange(plot, self, true, &lo, &hi)) r.yLo = std::min(r.yLo, lo), r.yHi = std::max(r.yHi, hi);
    if (PlotRefLineRange(plot, self, false, &lo, &hi)) r.xLo = std::min(r.xLo, lo), r.xHi = std::max(r.xHi, hi);
  }
  const bool equal = PlotAxesAreEqual(self) == 1;
  if ((d = PlotDataOf(plot)) == nullptr) return kOMDone;
  // Equal axes share the union of both ranges: x from 0 to 10 and y from 5 to 20 both become 0 to
  // 20.
  if (equal) {
    const float lo = std::min(r.xLo, r.yLo), hi = std::max(r.xHi, r.yHi);
    d->plot.xBounds.lower = d->plot.yBounds.lower = lo;
    d->plot.xBounds.upper = d->plot.yBounds.upper = hi;
  } else {
    d->plot.xBounds.lower = r.xLo;
    d->plot.xBounds.upper = r.xHi;
    d->plot.yBounds.lower = r.yLo;
    d->plot.yBounds.upper = r.yHi;
  }
  PlotReadAxisLocks(plot);
  return kOMDone;
}

/* 1430. */
OMStatus BiGatherList(OMMessage* message) {
  const ObjectID self = message->target;
  const PlotData* d = PlotDataOf(message->data);
  SInt32 moreX = 0, moreY = 0;
  if (d != nullptr && d->innard.analysisDisplay != 0) {
    const DisplayItemRef spec{self, d->innard.itemType, d->innard.itemNumber};
    moreX = CountVarSpecRole(kPlotItemMoreX, d->innard.analysisDisplay, &spec);
    moreY = CountVarSpecRole(kPlotItemMoreY, d->innard.analysisDisplay, &spec);
  }
  // The order fixes the position of each gathered value: x is first, y second, then the further x
  // and y variables, and the marker labels last. With two more x and one more y the list has six
  // entries and the labels are the sixth. The index in a VarSpec is an SInt16, hence the cap at
  // 32767.
  std::vector<VarSpec> pairs{{kPlotItemX, 1}, {kPlotItemY, 1}};
  for (SInt32 i = 1; i <= std::min<SInt32>(moreX, 32767); ++i) pairs.push_back({kPlotItemMoreX, SInt16(i)});
  for (SInt32 i = 1; i <= std::min<SInt32>(moreY, 32767); ++i) pairs.push_back({kPlotItemMoreY, SInt16(i)});
  pairs.push_back({kPlotItemMarkerLabels, 1});
  return GatherList(message, pairs.data(), int(pairs.size()));
}

UInt32 BiRoles(SInt16 role, SInt32 kind) {
  // The legend is refreshed for x and y in either case because its default label can contain their
  // names. For the other roles a kChangeEdit asks for nothing.
  if (role == kPlotItemX || role == kPlotItemY) return kind == kChangeEdit ? kRefreshLegend : kRefreshLegend | kRefreshAxes;
  if (kind == kChangeEdit) return 0;
  switch (role) {
    case kPlotItemMarkerLabels: return kRefreshRedraw;
    case kPlotItemLegend: return kRefreshLegend;
    case kPlotItemMoreX:
    case kPlotItemMoreY: return kRefreshAxes;
    default: return 0;
  }
}

/* 657's default label: after "LegendUsage", the x or the y variable's
   name, or "y by x". */
void DefaultLabel(Handle plot, ObjectID self, StringPtr label) {
  const PlotData* d = PlotDataOf(plot);
  if (d == nullptr) return;
  SInt16 usage = 0;
  const bool given = PlotParamFirstExact(d->innard.parameters, PKey("LegendUsage"), 2, &usage);
  // The names start as empty Pascal strings, so a variable that is not there still leaves a valid
  // string. Copies take the length byte as well as the characters, hence the + 1.
  Str255 xName{}, yName{};
  if (const ObjectID x = XVariable(plot, self)) GetVariableName(x, xName);
  if (const ObjectID y = YVariable(plot, self)) GetVariableName(y, yName);
  if (given && usage == kPlotItemX) {
    std::memcpy(label, xName, size_t(xName[0]) + 1);
  } else if (given && usage == kPlotItemY) {
    std::memcpy(label, yName, size_t(yName[0]) + 1);
  } else {
    GetIndString(label, kLegendTexts, kXAgainstY);
    // The y name is the first parameter and the x name the second, so the resource text must use
    // ^0 for y and ^1 for x.
    ParamTextInPlace(label, yName, xName, nullptr, nullptr);
  }
}

/* 650 of both kinds. */
OMStatus StartDrawing(OMMessage* message, Marks marks) {
  const ObjectID self = message->target;
  Handle plot = message->data;
  OMStatus status = kOMDone;
  // A null cache means there is no pass to start, and status then holds the answer to return.
  RowPlotCache* c = PreparePass(message, &status);
  if (c == nullptr) return status;
  const ObjectID x = XVariable(plot, self), y = YVariable(plot, self);
  // The cache pointer is taken again from its handle after the variable lookups, which may have
  // moved the block.
  c = RowPlotCacheOf(PlotDataOf(plot)->plot.drawCache);
  c->xLevelVariable = Nominal(x) ? x : 0;
  c->yLevelVariable = Nominal(y) ? y : 0;
  PlotRowProc step = BiPointStep;
  if (marks == Marks::kLines) {
    // Lines need their own set-up before the first step; if it fails, the pass is not started.
    if ((status = SetUpLines(plot, c)) != kOMDone) return status;
    step = BiLineStep;
  }
  return StartWithStep(message, step);
}

}  // namespace

extern "C" {

OMStatus TBiVariatePlot(OMMessage* message) {
  static const FamilyClass kFamily{kBivariateBlockSize, kBivariatePlots, BiRoles, AxisKinds, MergeBounds, RecomputeBounds, HasNoData, BiGatherList};
  return FamilyDispatch(message, kFamily);
}

OMStatus TBiPointPlot(OMMessage* message) {
  static const LeafClass kLeaf{Marks::kPoints, kPointName, StartDrawing, DefaultLabel};
  return LeafDispatch(message, kLeaf);
}

OMStatus TBiLinePlot(OMMessage* message) {
  static const LeafClass kLeaf{Marks::kLines, kLineName, StartDrawing, DefaultLabel};
  return LeafDispatch(message, kLeaf);
}

}  // extern "C"
