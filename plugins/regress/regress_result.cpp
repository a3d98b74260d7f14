/*
** TRegrResult and TRegrResultCalc: the result of one cell keeps its
** RegrResults and writes them after its parent's part of the document;
** the calculation class runs the engine on the results the result lends
** it through the representation. After a stepwise fit the result has its
** display drop the step tables beyond the new last step and build the
** ones missing.
*/
#include <cmath>
#include <cstring>
#include <vector>

#include "analysis_display.h"
#include "analysis_sets.h"
#include "finger.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "data_types.h"
#include "plotted_lines.h"
#include "plugins/common/display_rebuild.h"
#include "plugins/common/result_data.h"
#include "probability.h"
#include "plugins/regress/regress_analysis.h"
#include "plugins/regress/regress_engine.h"
#include "platform/memory/memory.h"

namespace regress {

using namespace nbplugin;

namespace {

AnalysisResultData* DataOf(Handle data) { return reinterpret_cast<AnalysisResultData*>(*data); }

/* The fitted curve's context: copies of the coefficients and the model
   type, so a redraw after the results are dropped reads nothing freed. */
struct CurveContext {
  SInt32 modelType;
  SInt16 termCount;
  double b[1]; /* b0 .. bp */
};

/* The band of the mean's confidence about a simple regression line. */
struct BandContext {
  double t, b0, b1, s, xbar, sxx, n;
};

double FittedCurve(double x, Ptr context) {
  if (context == nullptr) return ReturnMissingExtended();
  const CurveContext& c = *reinterpret_cast<const CurveContext*>(context);
  switch (c.modelType) {
    case kPolynomial: {
      double y = 0;
      for (SInt16 k = c.termCount; k >= 1; --k) y = (y + c.b[k]) * x;
      return y + c.b[0];
    }
    case kExponential:
    case kLogY: return std::exp(c.b[0] + c.b[1] * x);
    case kLogarithmic: return x > 0 ? c.b[0] + c.b[1] * std::log(x) : ReturnMissingExtended();
    case kPower: return x > 0 ? std::exp(c.b[0] + c.b[1] * std::log(x)) : ReturnMissingExtended();
    default: return ReturnMissingExtended();
  }
}

double MeanBand(double x, Ptr context) {
  if (context == nullptr) return ReturnMissingExtended();
  const BandContext& c = *reinterpret_cast<const BandContext*>(context);
  const double d = x - c.xbar;
  return c.b1 * x + c.b0 + c.t * c.s * std::sqrt(1 / c.n + d * d / c.sxx);
}

OMStatus ProvideCurve(OMMessage* m) {
  auto& q = OMArgs<CurveRequestMessage>(m);
  q.evaluator = nullptr;
  q.context = nullptr;
  q.given = 0;
  if (m->data == nullptr || !SetUpCurrentResult(m->data, nullptr)) return kAnalysisNotAnswered;
  Handle results = DataOf(m->data)->results;
  Handle parameters = ReturnAnalysisParameters(DataOf(m->data)->analysis);
  if (q.itemNumber != 1 || results == nullptr || parameters == nullptr) return kOMDone;
  const RegressionSettings s = *SettingsOf(parameters);
  const RegrResults r = *ResultsOf(results);
  if (r.steps == nullptr || StepsOf(r.steps)[0].coefficients == nullptr) return kOMDone;
  const RegrStep& step = StepsOf(r.steps)[0];
  const RegrCoef* b = CoefsOf(step.coefficients);
  if (q.itemType == kItemFittedCurve) {
    if (s.modelType != kPolynomial && s.modelType != kExponential && s.modelType != kLogarithmic &&
        s.modelType != kPower && s.modelType != kLogY)
      return kOMDone;
    Ptr context = NewPtrClear(Size(sizeof(CurveContext) + sizeof(double) * size_t(r.termCount)));
    if (context == nullptr) return kOMDone;
    CurveContext& c = *reinterpret_cast<CurveContext*>(context);
    c.modelType = s.modelType;
    c.termCount = r.termCount;
    for (SInt16 k = 0; k <= r.termCount; ++k) c.b[k] = k == 0 && b[0].kind == kCoefOut ? 0.0 : b[k].coefficient;
    q.evaluator = FittedCurve;
    q.context = context;
  } else if (q.itemType == kItemLowerBand || q.itemType == kItemUpperBand) {
    if (s.modelType != kSimpleLinear || r.moments == nullptr) return kOMDone;
    Ptr context = NewPtrClear(sizeof(BandContext));
    if (context == nullptr) return kOMDone;
    BandContext& c = *reinterpret_cast<BandContext*>(context);
    const RegrMoments x = MomentsOf(r.moments)[1];
    c.n = r.rowsUsed;
    c.t = QuickReturnT(1 - s.confidencePercent / 100, r.rowsUsed - 2);
    if (q.itemType == kItemLowerBand) c.t = -c.t;
    c.b0 = s.includeIntercept ? b[0].coefficient : 0.0;
    c.b1 = b[1].coefficient;
    c.s = step.rmsResidual;
    c.xbar = x.mean;
    c.sxx = (c.n - 1) * x.sd * x.sd;
    q.evaluator = MeanBand;
    q.context = context;
  } else {
    return kOMDone;
  }
  q.given = 1;
  return kOMDone;
}

OMStatus ReleaseCurve(OMMessage* m) {
  auto& q = OMArgs<CurveReleaseMessage>(m);
  if (q.block != nullptr) DisposePtr(q.block);
  q.block = nullptr;
  return kOMDone;
}

/* Kind 1: the last step index. The other kind the result once answered,
   a step's coefficient handle, does not fit a 32-bit number here. */
OMStatus ValueOfResult(OMMessage* m) {
  auto& q = OMArgs<ResultValueMessage>(m);
  if (m->data == nullptr || !SetUpCurrentResult(m->data, nullptr)) return kAnalysisNotAnswered;
  Handle results = DataOf(m->data)->results;
  if (results == nullptr) return kAnalysisNotAnswered;
  ClearFinger(&q.value);
  if (q.first != 1 || q.second != 1) return kAnalysisNotAnswered;
  const SInt32 last = ResultsOf(results)->lastStep;
  q.value.type = kLongType;
  std::memcpy(q.value.value, &last, sizeof last);
  return kOMDone;
}

/* After a computation (kind 4): a stepwise fit keeps one table of each
   requested step type per step. Tables beyond the last step go; when a
   type then lacks tables the display builds them. */
OMStatus AfterComputation(OMMessage* m, ResultResynchroniseMessage& q) {
  Handle data = m->data;
  Handle rep = q.rep;
  if (rep == nullptr || *rep == nullptr || RepOf(rep)->parameters == nullptr) return kOMDone;
  const AnalysisResultData d = *DataOf(data);
  if (d.results == nullptr || d.status != 0 || SettingsOf(RepOf(rep)->parameters)->modelType != kStepwise)
    return kOMDone;
  RepOf(rep)->lentResults = d.results;
  const UInt16 k = UInt16(ResultsOf(d.results)->lastStep + 1);
  std::vector<SInt16> missing;
  for (SInt16 t = kItemSummary; t <= kItemConfidence; ++t) {
    if (!DisplayIsRequested(&RepOf(rep)->requests, t)) continue;
    SyncADItems(d.display, UInt16(t), k, kADViewDisplays);
    if (CountADItems(d.display, kADViewDisplays, UInt16(t)) != k) missing.push_back(t);
  }
  OMStatus status = kOMDone;
  Handle types = missing.empty() ? nullptr : NiceNewHandleClear(Size(missing.size()) * 2);
  if (types != nullptr) {
    std::memcpy(*types, missing.data(), missing.size() * 2);
    if (SendDisplayBuild(d.display, rep, d.status, types, SInt16(missing.size())) == kOMCancelled) status = kOMCancelled;
  }
  RepOf(rep)->lentResults = nullptr;
  return status;
}

/* New settings that keep the fit (kind 3) and the step tables after a
   computation (kind 4); the others are the framework's. */
OMStatus Resynchronise(OMMessage* m) {
  auto& q = OMArgs<ResultResynchroniseMessage>(m);
  if (q.kind == kUpdateAfterCalculation) {
    if (m->data == nullptr || !SetUpCurrentResult(m->data, nullptr)) return kAnalysisBadRep;
    return AfterComputation(m, q);
  }
  if (q.kind != 3) return DispatchResult(kRegressionDesc, m);
  if (m->data == nullptr || !SetUpCurrentResult(m->data, nullptr)) return kAnalysisNotAnswered;
  Handle results = DataOf(m->data)->results;
  if (results == nullptr || q.argument == 0) return kOMDone;
  if (OMImChanging(m->target, kChangeSavedOnly) != kOMDone) return kOMDone;
  AdjustRegrResults(results, *reinterpret_cast<const RegrParameterChanges*>(q.argument));
  return kOMDone;
}

OMStatus FlattenResult(OMMessage* m) {
  if (m->data == nullptr || !SetUpCurrentResult(m->data, nullptr)) return kAnalysisNotAnswered;
  auto& f = OMArgs<FlattenMessage>(m);
  const OMStatus status = OMInheritMessage(m);
  if (status != kOMDone) return status;
  return FlattenRegrResults(reinterpret_cast<AnalysisResultData*>(*m->data)->results, f.stream, f.mode);
}

OMStatus UnflattenResult(OMMessage* m) {
  auto& u = OMArgs<UnflattenMessage>(m);
  OMStatus status = OMInheritMessage(m);
  if (status != kOMDone) return status;
  Handle data = u.data;
  if (data == nullptr || !SetUpCurrentResult(data, nullptr)) return kAnalysisNotAnswered;
  if (u.merge != 0 || u.spare != 0) return kOMDone;
  AnalysisResultData* r = reinterpret_cast<AnalysisResultData*>(*data);
  AnalysisStatus resultStatus = r->status;
  Handle results = nullptr;
  status = UnflattenRegrResults(&results, &resultStatus, u.stream, u.mode);
  if (status != kOMDone) {
    return DropUnmadeResult(u, status);
  }
  r = reinterpret_cast<AnalysisResultData*>(*data);
  r->status = resultStatus;
  r->results = results;
  return kOMDone;
}

/* 1057 at the calculation class: the engine works on the result's
   results, lent through the representation for the time of the call. */
OMStatus ComputeResult(ResultComputeMessage& m) {
  Handle data = m.header.data;
  if (data == nullptr || !SetUpCurrentResult(data, nullptr)) return kAnalysisBadRep;
  OMStatus status = OMImChanging(m.header.target, kChangeSavedOnly);
  if (status != kOMDone) return status;
  Handle rep = m.rep;
  if (rep == nullptr || *rep == nullptr) return kAnalysisBadRep;
  RepOf(rep)->lentResults = DataOf(data)->results;
  DataOf(data)->results = nullptr;
  status = ComputeRegression(rep, DataOf(data)->privateData);
  DataOf(data)->status = status;
  m.status = status;
  DataOf(data)->results = RepOf(rep)->lentResults;
  RepOf(rep)->lentResults = nullptr;
  /* The framework stops the other results on a user stop. */
  return status == kAnalysisStopped ? kAnalysisStopped : kOMDone;
}

}  // namespace

void FreeRegressionResults(Handle results) { DisposeRegrResults(results); }

OMStatus TRegrResult(OMMessage* m) {
  switch (m->code) {
    case kOMFlatten: return FlattenResult(m);
    case kOMUnflatten: return UnflattenResult(m);
    case kResultCurveRequest: return ProvideCurve(m);
    case kResultCurveRelease: return ReleaseCurve(m);
    case kResultValue: return ValueOfResult(m);
    case kResultResynchronise: return Resynchronise(m);
    case kResultCompute: return OMOverride(m, OMLookupClassName(kRegrResultCalcCode));
    default: return DispatchResult(kRegressionDesc, m);
  }
}

OMStatus TRegrResultCalc(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kResultCompute: return ComputeResult(OMArgs<ResultComputeMessage>(m));
    default: return kAnalysisNotAnswered;
  }
}

}  // namespace regress
