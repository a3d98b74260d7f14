/*
** New settings of a regression: what they change, whether the model must
** be fitted again, and otherwise what the results adjust in place (new
** confidence limits, or a residual pass to run again).
*/
#include "plugins/regress/regress_analysis.h"
#include "plugins/regress/regress_engine.h"
#include "platform/memory/memory.h"
#include "memory_wrappers.h"
#include "probability.h"

namespace regress {

using namespace nbplugin;

namespace {

bool Requested(Handle rep, SInt16 type) { return DisplayIsRequested(&RepOf(rep)->requests, type); }
bool Several(SInt32 type) { return type == kMultipleLinear || type == kStepwise; }
bool BandsOn(const RegressionSettings& s) {
  return s.modelType == kSimpleLinear && (s.model.linear.meanConfidenceBands || s.model.linear.slopeConfidenceLines);
}

}  // namespace

RegrParameterChanges CompareRegressionSettings(Handle rep, const RegressionSettings& c, const RegressionSettings& n) {
  RegrParameterChanges r{};
  UInt8* b = r.changes;
  b[kChangeFamily] = Several(c.modelType) != Several(n.modelType);
  b[kChangeStepwise] = (c.modelType == kStepwise) != (n.modelType == kStepwise);
  const bool plot = Requested(rep, kItemRegressionPlot);
  b[kChangeBands] = plot && BandsOn(c) != BandsOn(n);
  b[kChangeLevel] = c.confidencePercent != n.confidencePercent && n.confidencePercent > 0 && n.modelType != kStepwise &&
                    (Requested(rep, kItemConfidence) || (plot && BandsOn(n)));
  b[kChangePolynomial] = (n.modelType == kPolynomial &&
                          (c.modelType != kPolynomial || c.model.polynomialDegree != n.model.polynomialDegree)) ||
                         (c.modelType == kPolynomial && n.modelType != kPolynomial);
  b[kChangeIntercept] = c.includeIntercept != n.includeIntercept;
  b[kChangeExcludedRows] = c.excludedRowsBlank != n.excludedRowsBlank;
  b[kChangeNewIntercept] = n.includeIntercept;
  r.confidencePercent = n.confidencePercent;
  return r;
}

bool RegressionRefitNeeded(const RegressionSettings& c, const RegressionSettings& n, const RegrParameterChanges& r) {
  if (c.modelType != n.modelType || c.includeIntercept != n.includeIntercept || c.forwardStepping != n.forwardStepping)
    return true;
  if (n.modelType == kPolynomial) return r.changes[kChangePolynomial] != 0;
  if (n.modelType == kStepwise)
    return c.model.stepwise.fToEnter != n.model.stepwise.fToEnter ||
           c.model.stepwise.fToRemove != n.model.stepwise.fToRemove;
  return false;
}

OMStatus RegressionNewSettingsReaction(Handle rep, ChangeKindMessage& m) {
  Handle next = m.argument == nullptr ? nullptr : m.argument->value;
  if (next == nullptr || RepOf(rep)->parameters == nullptr) return kOMDone;
  const RegressionSettings c = *SettingsOf(RepOf(rep)->parameters), n = *SettingsOf(next);
  RegrParameterChanges r = CompareRegressionSettings(rep, c, n);
  bool changed = false;
  for (int i = kChangeFamily; i <= kChangeIntercept; ++i) changed = changed || r.changes[i] != 0;
  m.updateOutputs = changed ? 1 : 0;
  if (RegressionRefitNeeded(c, n, r)) {
    TossAllResults(rep);
    m.recalculate = 1;
    return kOMDone;
  }
  m.recalculate = 0;
  if (r.changes[kChangeLevel] || r.changes[kChangeExcludedRows]) {
    for (SInt32 i = 0; i < RepOf(rep)->resultCount; ++i) {
      const ObjectID result = AnalysisRepResults(RepOf(rep))[i].result;
      if (result != 0) SyncResultForNewPars(result, rep, reinterpret_cast<uintptr_t>(&r));
    }
  }
  if (r.changes[kChangeExcludedRows]) {
    m.recalculate = 1;
    RepOf(rep)->status = kAnalysisNoResults;
  }
  return kOMDone;
}

/* The result's side: limits at the new level from the same fit, or the
   residual pass marked to run again. */
void AdjustRegrResults(Handle results, const RegrParameterChanges& r) {
  if (results == nullptr || ResultsOf(results)->steps == nullptr) return;
  RegrResults& h = *ResultsOf(results);
  if (r.changes[kChangeLevel]) {
    RegrStep& step = StepsOf(h.steps)[0];
    const SInt32 df = step.anova[kAnovaResidual].degreesOfFreedom;
    const double t = ReturnT(1 - r.confidencePercent / 100, df);
    for (SInt16 k = r.changes[kChangeNewIntercept] ? 0 : 1; step.coefficients != nullptr && k <= h.termCount; ++k) {
      RegrCoef& e = CoefsOf(step.coefficients)[k];
      if (e.kind != kCoefIn || !(e.standardError > 0)) continue;
      e.lower = e.coefficient - e.standardError * t;
      e.upper = e.coefficient + e.standardError * t;
      if (e.limitState == kLimitsNoLevel) e.limitState = kLimitsPresent;
    }
  }
  if (r.changes[kChangeExcludedRows]) {
    h.status = kAnalysisNoResults;
    RegrStep& last = StepsOf(h.steps)[h.lastStep];
    DisposeAndClear(&last.residuals);
    DisposeAndClear(&last.predicted);
    DisposeAndClear(&last.predictedMissing);
  }
}

}  // namespace regress
