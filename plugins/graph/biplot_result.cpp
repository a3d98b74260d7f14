/*
** TBiPlotCompResult, the scatter plot's result class: it keeps the
** computed results block, stores and reads it with the document, makes the
** legend variables when split variables come or go, asks its display for
** fitted items a computation needs, and gives the plotted curves their
** evaluator (1060).
**
** The curve closure is a small pointer block owned by the curve that asked
** for it (1061 frees it); it names the results handle, not a copy, so a
** curve drawn after the results were tossed finds a handle that is gone.
** The curves are asked to redraw on every update, which asks for a new
** closure, so no closure outlives the results it names in use.
*/
#include <cmath>
#include <cstring>
#include <vector>

#include "analysis_sets.h"
#include "data_types.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "plotted_lines.h"
#include "plugins/common/display_rebuild.h"
#include "plugins/common/rep_access.h"
#include "plugins/common/result_data.h"
#include "plugins/graph/graph_biplot.h"
#include "plugins/graph/graph_biplot_smoothers.h"
#include "probability.h"
#include "result_variables.h"

namespace graph_biplot {

using namespace nbplugin;

namespace {

constexpr SInt16 kValueHandlePair = 1;

// Dereferences the handle afresh on each call. The pointer leads into the handle's block, so it is
// good only until that block is moved, resized or disposed.
AnalysisResultData* DataOf(Handle data) { return reinterpret_cast<AnalysisResultData*>(*data); }

/* ---- Stored form ---- */

OMStatus WriteResultsBlock(FlattenMessage& m) { return FlattenPresentResults(m, WriteBiPlotResults); }

/* A result's data the parent read that does not become an object. */
void DisposeUnmadeResult(Handle data) {
  AnalysisResultData* r = DataOf(data);
  CellDesc cell = r->cell;
  DisposeSubsetCellDesc(&cell);
  // The private data is found through r, which points into the data block, so the data handle
  // itself has to go last.
  if (r->privateData != nullptr) DisposeHandle(r->privateData);
  DisposeHandle(data);
}

// The inherited read runs first, because m.data is taken from the message only once that call has
// succeeded. The new results are read completely before any old ones are freed, so a failed read
// never attaches a half-built block.
OMStatus ReadResultsBlock(UnflattenMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  Handle data = m.data;
  if (!ValidResult(data)) return kAnalysisNotAnswered;
  /* Results written with another byte order or float format are not
     read: the result computes again. */
  if (m.merge != 0 || m.spare != 0) {
    // Answering kOMDone lets the read go on. Only the status marks that there are no results, and
    // nothing is taken from the stream here.
    DataOf(data)->status = kAnalysisNoResults;
    return kOMDone;
  }
  FailContext context;
  Handle results = nullptr;
  status = RunInFailContext(context, [&] {
    BlockReader r(m.stream, context);
    // A leading byte tells whether a results block follows. Zero leaves results null, which is
    // stored below as kAnalysisNoResults rather than treated as an error.
    if (r.U8() != 0) results = ReadBiPlotResults(r);
  });
  if (status != kOMDone) {
    DisposeUnmadeResult(data);
    // Cleared so that the message no longer carries the handle just disposed.
    m.data = nullptr;
    return status;
  }
  if (DataOf(data)->results != nullptr) {
    Handle old = DataOf(data)->results;
    // What the block owns is released while its handle is still live, then the handle itself.
    FreeBiPlotResults(old);
    DisposeHandle(old);
  }
  DataOf(data)->results = results;
  if (results == nullptr) DataOf(data)->status = kAnalysisNoResults;
  return kOMDone;
}

/* ---- Curves (1060, 1061) ---- */

bool CurveType(SInt16 type) {
  // Both tests are ranges, so they depend on the numeric order of the display type constants. A
  // type inserted between the ends would be accepted here and must then be handled in
  // BiPlotCurveValue.
  return (type >= kTypeBandLowPoints && type <= kTypeBandHighLines) ||
         (type >= kTypeSplinePoints && type <= kTypeThreeSpanLines);
}

OMStatus CurveRequest(CurveRequestMessage& m) {
  Handle data = m.header.data;
  if (!ValidResult(data)) return kAnalysisNotAnswered;
  // The answer is cleared before any check, so each later return without a curve, even for lack of
  // memory, leaves given at 0 and no closure to release.
  m.evaluator = nullptr;
  m.context = nullptr;
  m.given = 0;
  Handle results = DataOf(data)->results;
  if (results == nullptr || !CurveType(m.itemType)) return kOMDone;
  Handle settings = ReturnAnalysisParameters(DataOf(data)->analysis);
  if (settings == nullptr) return kOMDone;
  const BiPlotSettings s = *SettingsOf(settings);
  if (s.fitKind < kFitRegression || s.fitKind > kFitThreeSpan) return kOMDone;
  // A regression curve here is a confidence band, so it needs mean bands switched on and a level
  // strictly between 0 and 1.
  if (s.fitKind == kFitRegression && !(s.meanBands && s.confidenceLevel > 0 && s.confidenceLevel < 1)) return kOMDone;
  if (s.fitKind == kFitLoess && !(s.loessSpan > 0 && s.loessSpan < 1)) return kOMDone;
  // Cells are numbered from 1: with a cellCount of 3, items 1 to 3 pass. BiPlotCurveValue uses the
  // stored number without checking it again.
  if (m.itemNumber < 1 || m.itemNumber > ResultsOf(results)->cellCount) return kOMDone;
  const BiPlotCell cell = *CellOf(results, m.itemNumber);
  // The band formula divides by df, so a cell with no degrees of freedom gets no curve.
  if (cell.df <= 0) return kOMDone;
  auto* closure = reinterpret_cast<CurveClosure*>(NiceNewPtrClear(sizeof(CurveClosure)));
  if (closure == nullptr) return memFullErr;
  // A level of 0.95 passes 0.05 to QuickReturnT. The value is worked out once here, not at every
  // plotted x.
  double t = QuickReturnT(1 - s.confidenceLevel, cell.df);
  // The sign of t is the only difference between the low and high bands, so one formula in the
  // evaluator serves both.
  if (m.itemType == kTypeBandLowPoints || m.itemType == kTypeBandLowLines) t = -t;
  *closure = CurveClosure{m.plot, m.itemType, m.itemNumber, results, t};
  m.evaluator = BiPlotCurveValue;
  m.context = reinterpret_cast<Ptr>(closure);
  m.given = 1;
  return kOMDone;
}

OMStatus CurveRelease(CurveReleaseMessage& m) {
  if (m.block != nullptr) DisposePtr(m.block);
  m.block = nullptr;
  return kOMDone;
}

OMStatus ResultValue(ResultValueMessage& m) {
  Handle data = m.header.data;
  if (!ValidResult(data)) return kAnalysisNotAnswered;
  if (m.first != kValueHandlePair || m.second != kValueHandlePair) return kAnalysisNotAnswered;
  ClearFinger(&m.value);
  m.value.type = kLongType;
  /* The handle is a 64-bit address here: it fills the value area's first
     eight bytes rather than a 32-bit long. */
  Handle results = DataOf(data)->results;
  // The handle is copied, not the block, so the receiver refers to the same results as this
  // object. With no results the eight bytes are zero.
  std::memcpy(m.value.value, &results, sizeof results);
  return kOMDone;
}

/* ---- Resynchronising (1058) ---- */

OMStatus LegendVariables(Handle data, const VarChangeRecord* record) {
  if (record == nullptr || !record->splitPresenceChanged) return kOMDone;
  const ObjectID display = DataOf(data)->display;
  Handle displayData = display == 0 ? nullptr : OMGetObjectData(display);
  if (displayData == nullptr) return kOMDone;
  if (!record->splitPresent) return DisposeOneADType(display, kLegendItemType, kADResultVariables);
  // Points and lines plots share one numbering, so the larger count covers both: 3 points plots
  // and 1 lines plot give k from 1 to 3.
  const UInt32 pairs = std::max(ADCountItems(displayData, kADViewDisplays, kTypePoints),
                                ADCountItems(displayData, kADViewDisplays, kTypeLines));
  Str255 name;
  LegendVariableName(name);
  for (UInt16 k = 1; k <= pairs; ++k) {
    // Fetched again on every turn, since the previous turn may have added an item to this display.
    displayData = OMGetObjectData(display);
    const ObjectID points = ADGetItemID(displayData, kADViewDisplays, kTypePoints, k, nullptr, 0);
    const ObjectID lines = ADGetItemID(displayData, kADViewDisplays, kTypeLines, k, nullptr, 0);
    if ((points == 0 && lines == 0) || ADGetItemID(displayData, kADResultVariables, kLegendItemType, k, nullptr, 0) != 0)
      continue;
    const ObjectID legend = CreateResultVariable(kTextType, display, name, 0);
    // Legends made on earlier turns stay in place. A later run finds them by number and makes only
    // the rest.
    if (legend == 0) return memFullErr;
    SInt16 uses = 0;
    for (ObjectID plot : {points, lines})
      if (plot != 0 && OMMakeDependent(legend, plot) == kOMDone) ++uses;
    // The legend takes the number of its plots, which is how the lookup above recognises it. The
    // uses field counts only the dependencies that were really made, from 0 to 2.
    const ADItem item{legend, kLegendItemType, SInt16(k), uses};
    InsertADItem(display, kADResultVariables, &item);
  }
  return kOMDone;
}

}  // namespace

/* The fitted display types a plot kind needs with these settings. */
void BiPlotFittedTypes(const BiPlotSettings& s, SInt16 kind, std::vector<SInt16>& out) {
  const SInt16 odd = kind == kTypePoints ? 0 : 1;
  auto add = [&](SInt16 pointsType) { out.push_back(SInt16(pointsType + odd)); };
  if (s.fitKind == kFitRegression) {
    out.push_back(SInt16(kTypeLinePoints + odd));
    if (s.meanBands) {
      // Band types step by 2 between points and lines, where the other fitted types step by 1, so
      // the order of these constants must not change.
      out.push_back(SInt16(kTypeBandLowPoints + 2 * odd));
      out.push_back(SInt16(kTypeBandHighPoints + 2 * odd));
    }
    if (s.slopeBands) {
      out.push_back(SInt16(kTypeSlopeLowPoints + 2 * odd));
      out.push_back(SInt16(kTypeSlopeHighPoints + 2 * odd));
    }
  }
  if (s.fitKind == kFitSpline) add(kTypeSplinePoints);
  if (s.fitKind == kFitLoess) add(kTypeLoessPoints);
  if (s.fitKind == kFitThreeSpan) add(kTypeThreeSpanPoints);
}

namespace {

// Collects the fitted types for the plot kinds in use, lets SyncADItems bring each to one item per
// cell, and requests a build of those it could not.
OMStatus MissingFittedDisplays(Handle data, Handle rep) {
  Handle results = DataOf(data)->results;
  if (results == nullptr || DataOf(data)->status != 0 || rep == nullptr) return kOMDone;
  const ObjectID display = DataOf(data)->display;
  Handle settings = RepOf(rep)->parameters;
  if (display == 0 || settings == nullptr) return kOMDone;
  const BiPlotSettings s = *SettingsOf(settings);
  const SInt32 cells = ResultsOf(results)->cellCount;
  std::vector<SInt16> wanted, missing;
  Handle counts = RepOf(rep)->requests.requestCounts;
  for (SInt16 kind : {kTypePoints, kTypeLines}) {
    // Counts are 4-byte entries indexed by kind - 1, so kind 3 needs a handle of at least 12
    // bytes. A short or absent handle means the kind was not requested.
    if (counts == nullptr || GetHandleSize(counts) < Size(kind) * 4 || reinterpret_cast<SInt32*>(*counts)[kind - 1] <= 0)
      continue;
    BiPlotFittedTypes(s, kind, wanted);
  }
  // The cell count is capped before the 16-bit cast: 70000 becomes 65535, where a plain cast would
  // wrap to 4464.
  for (SInt16 type : wanted)
    if (!SyncADItems(display, UInt16(type), UInt16(std::min<SInt32>(cells, 0xFFFF)), kADViewDisplays))
      missing.push_back(type);
  if (missing.empty()) return kOMDone;
  Handle types = NewDisplayTypeList(missing);
  if (types == nullptr) return memFullErr;
  const OMStatus status = SendDisplayBuild(display, rep, DataOf(data)->status, types, SInt16(missing.size()));
  // Only a cancel is passed on. Any other build failure still ends the update as done, without the
  // fitted displays.
  return status == kAnalysisCancelled ? status : kOMDone;
}

}  // namespace

OMStatus ResyncResult(Handle data, UInt32 kind, uintptr_t argument, Handle rep) {
  switch (kind) {
    // The argument is taken as a record pointer for this kind alone, and LegendVariables accepts
    // null.
    case kUpdateNewVariables: return LegendVariables(data, reinterpret_cast<const VarChangeRecord*>(argument));
    case kUpdateAfterCalculation: return MissingFittedDisplays(data, rep);
    default: return kOMDone;
  }
}

double BiPlotCurveValue(double x, Ptr context) {
  const CurveClosure* c = reinterpret_cast<const CurveClosure*>(context);
  // A missing value is the answer for a null closure, a null handle or a handle whose block is
  // gone.
  if (c == nullptr || c->results == nullptr || *c->results == nullptr) return ReturnMissingExtended();
  const BiPlotCell& cell = *CellOf(c->results, c->cell);
  const SInt16 type = c->displayType;
  if (type >= kTypeBandLowPoints && type <= kTypeBandHighLines) {
    const double fitted = cell.slope * x + cell.intercept;
    const double d = x - cell.meanX;
    // The band is narrowest at meanX and widens on both sides. With t 2.306, residualRms 2 and df
    // 8, the offset at meanX is 2.306 * 2 * sqrt(1 / 8), about 1.63.
    return fitted + c->t * cell.residualRms * std::sqrt((cell.n * d * d / cell.sxx + 1) / cell.df);
  }
  if (type == kTypeSplinePoints || type == kTypeSplineLines) {
    if (cell.xValues == nullptr || cell.yValues == nullptr || cell.curveData == nullptr) return ReturnMissingExtended();
    // For a spline cell, curveData supplies the second derivatives at the points. An x outside the
    // points gives a missing value, so the curve is not extended past the data.
    return SplineValueAt(reinterpret_cast<const double*>(*cell.xValues), reinterpret_cast<const double*>(*cell.yValues),
                         reinterpret_cast<const double*>(*cell.curveData), cell.pointCount, x);
  }
  if (type >= kTypeLoessPoints && type <= kTypeThreeSpanLines) {
    if (cell.xValues == nullptr || cell.yValues == nullptr) return ReturnMissingExtended();
    // These smooths are joined by straight lines between stored points: (2, 10) and (4, 20) give
    // 15 at x = 3.
    return LinearValueAt(reinterpret_cast<const double*>(*cell.xValues), reinterpret_cast<const double*>(*cell.yValues),
                         cell.pointCount, x);
  }
  return ReturnMissingExtended();
}

OMStatus TBiPlotCompResult(OMMessage* m) {
  switch (m->code) {
    case kOMFlatten: return WriteResultsBlock(OMArgs<FlattenMessage>(m));
    case kOMUnflatten: return ReadResultsBlock(OMArgs<UnflattenMessage>(m));
    case kOMClassNotice: return kAnalysisNotAnswered;
    case kResultCurveRequest: return CurveRequest(OMArgs<CurveRequestMessage>(m));
    case kResultCurveRelease: return CurveRelease(OMArgs<CurveReleaseMessage>(m));
    case kResultValue: return ResultValue(OMArgs<ResultValueMessage>(m));
    default: return DispatchResult(kBiPlotDesc, m);
  }
}

}  // namespace graph_biplot
