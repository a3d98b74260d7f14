/*
** The residual pass: after a fit, one more walk over the rows predicts
** each observation in the units of the data (log-y models are transformed
** back with exp before the residual is taken), fills the per-row arrays
** the displays and saved columns use, and summarises the residuals of the
** included complete rows: their signs, the Durbin-Watson statistic
** (Durbin and Watson, "Testing for serial correlation in least squares
** regression", Biometrika, 1950/51) and the lag-1 autocorrelation
** sum e_t e_(t-1) / sum e_t^2.
**
** The arrays have one entry per observation in access order, or with split
** variables one per complete included observation of the result's cell.
*/
#include <cmath>

#include "busy_signals.h"
#include "data_access.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "plugins/regress/regress_engine.h"
#include "probability.h"

namespace regress {

namespace {

struct RowSources {
  SInt16 dependent;
  SInt16 forcedCount;
  SInt16 firstForced;
  SInt16 independentCount;
  SInt16 firstIndependent;
  SInt16 firstPredictor;  /* first role-3 variable, else the first role-9 */
  bool split;
};

RowSources SourcesOf(AccessMethod am) {
  RowSources r{};
  r.dependent = ReturnVarAccessIndex(am, kRoleDependent, 1);
  r.forcedCount = ReturnAccessUsageCount(am, kRoleForced);
  r.firstForced = r.forcedCount > 0 ? ReturnVarAccessIndex(am, kRoleForced, 1) : 0;
  r.independentCount = ReturnAccessUsageCount(am, kRoleIndependent);
  r.firstIndependent = r.independentCount > 0 ? ReturnVarAccessIndex(am, kRoleIndependent, 1) : 0;
  r.firstPredictor = r.firstIndependent != 0 ? r.firstIndependent : r.firstForced;
  r.split = ReturnAccessUsageCount(am, kRoleRegrSplit) > 0;
  return r;
}

bool AnyIndependentMissing(AccessMethod am, const RowSources& src) {
  double v;
  for (SInt16 k = 0; k < src.forcedCount; ++k)
    if (!GetContinuousValue(am, SInt16(src.firstForced + k), &v)) return true;
  for (SInt16 k = 0; k < src.independentCount; ++k)
    if (!GetContinuousValue(am, SInt16(src.firstIndependent + k), &v)) return true;
  return false;
}

/* The p term values of the current row, then its dependent value. */
void FillRow(SInt32 type, AccessMethod am, const RowSources& src, SInt16 p, double* row) {
  if (type == kPolynomial) {
    const double x = ReturnContinuousValue(am, src.firstPredictor);
    double power = 1;
    for (SInt16 k = 0; k < p; ++k) row[k] = power *= x;
  } else {
    for (SInt16 k = 0; k < p; ++k)
      row[k] = ReturnContinuousValue(am, k < src.forcedCount ? SInt16(src.firstForced + k)
                                                             : SInt16(src.firstIndependent + k - src.forcedCount));
  }
  row[p] = ReturnContinuousValue(am, src.dependent);
}

/* Running sums of the residual summary. */
struct Summary {
  double squares = 0;
  double differences = 0;
  double cross = 0;
  double previous = 0;
  UInt32 nonNegative = 0;
  UInt32 negative = 0;
  bool started = false;

  void Add(double e) {
    squares += e * e;
    if (e < 0) ++negative;
    else ++nonNegative;
    if (started) {
      differences += (e - previous) * (e - previous);
      cross += e * previous;
    }
    previous = e;
    started = true;
  }
  void StoreIn(RegrStep* step, SInt32 type) const {
    step->nonNegativeCount = nonNegative;
    step->negativeCount = negative;
    step->successiveDifferences = differences;
    step->autocorrelation = cross / squares;
    step->durbinWatson = IsLogYModel(type) ? ReturnMissingExtended() : differences / squares;
  }
};

void FreeArrays(Handle* arrays, int count) {
  for (int i = 0; i < count; ++i) DisposeAndClear(&arrays[i]);
}

}  // namespace

void UntransformDependent(SInt32 type, double* value) {
  if (IsLogYModel(type)) *value = std::exp(*value);
}

void PredictRow(SInt32 type, const double* row, const RegrCoef* coefficients, SInt16 p, bool intercept,
                double* predicted, double* residual) {
  double y = intercept ? coefficients[0].coefficient : 0.0;
  for (SInt16 k = 1; k <= p; ++k) {
    if (coefficients[k].kind == kCoefOut) continue;
    double x = row[k - 1];
    TransformIndependent(type, &x);
    y += coefficients[k].coefficient * x;
    if (StopComputation()) break;
  }
  UntransformDependent(type, &y);
  *predicted = y;
  *residual = row[p] - y;
}

void DisposeStepArrays(RegrStep* step) {
  DisposeAndClear(&step->residuals);
  DisposeAndClear(&step->predicted);
  DisposeAndClear(&step->predictedMissing);
  DisposeAndClear(&step->dependentValues);
  DisposeAndClear(&step->independentValues);
}

OMStatus ResidualPass(const RegressionSettings& settings, AccessMethod access, RegrStep* step, SInt16 p,
                      bool wantResiduals, bool wantPredicted, bool wantPredictedMissing, bool wantDependent,
                      bool wantIndependent) {
  const SInt32 n = ReturnAccessObsCount(access);
  const RowSources src = SourcesOf(access);
  const bool fillExcluded = !src.split && !settings.excludedRowsBlank;
  const bool wanted[5] = {wantResiduals, wantPredicted, wantPredictedMissing, wantDependent, wantIndependent};
  int arraysWanted = 0;
  for (bool w : wanted) arraysWanted += w ? 1 : 0;
  if (MinMemCheck(8 * (Size(p) + 1 + Size(n < 0 ? 0 : n) * arraysWanted))) return kAnalysisNoMemory;
  double* row = reinterpret_cast<double*>(NiceNewPtr(Size(p + 1) * 8));
  if (row == nullptr) return kAnalysisNoMemory;
  Handle arrays[5] = {};
  for (int a = 0; a < 5; ++a) {
    if (!wanted[a]) continue;
    arrays[a] = NiceNewHandle(Size(n < 0 ? 0 : n) * 8);
    if (arrays[a] == nullptr) {
      FreeArrays(arrays, 5);
      DisposePtr(reinterpret_cast<Ptr>(row));
      return kAnalysisNoMemory;
    }
  }
  auto put = [&](int a, SInt32 i, double v) {
    if (arrays[a] != nullptr) reinterpret_cast<double*>(*arrays[a])[i] = v;
  };
  const double missing = ReturnMissingExtended();
  const bool intercept = settings.includeIntercept != 0;
  Summary summary;
  bool stopped = false;
  SInt32 i = 0;
  for (Boolean more = AccessFirstRow(access); more && i < n; more = AccessNextRow(access)) {
    if (StopComputation()) {
      stopped = true;
      break;
    }
    const bool excluded = IsCurrentRowExcluded(access);
    const bool anyMissing = IsAnyOfRowMissing(access);
    if (src.split && (excluded || anyMissing)) continue;
    double v = missing;
    if (wantDependent) {
      if (!excluded) GetContinuousValue(access, src.dependent, &v);
      put(3, i, v);
    }
    if (wantIndependent) {
      v = missing;
      if (!excluded) GetContinuousValue(access, src.firstPredictor, &v);
      put(4, i, v);
    }
    double predicted = missing, residual = missing, predictedForMissing = missing;
    if ((!excluded || fillExcluded) && (!anyMissing || !AnyIndependentMissing(access, src))) {
      FillRow(settings.modelType, access, src, p, row);
      double yHat, e;
      PredictRow(settings.modelType, row, CoefsOf(step->coefficients), p, intercept, &yHat, &e);
      if (!anyMissing) {
        predicted = yHat;
        residual = e;
        if (!excluded) summary.Add(e);
      } else {
        predictedForMissing = yHat;
      }
    }
    put(0, i, residual);
    put(1, i, predicted);
    put(2, i, predictedForMissing);
    ++i;
  }
  DisposePtr(reinterpret_cast<Ptr>(row));
  if (stopped) {
    FreeArrays(arrays, 5);
    return kAnalysisStopped;
  }
  summary.StoreIn(step, settings.modelType);
  for (int a = 0; a < 5; ++a)
    if (arrays[a] != nullptr && i < n) SetHandleSize(arrays[a], Size(i) * 8);
  Handle* slots[5] = {&step->residuals, &step->predicted, &step->predictedMissing, &step->dependentValues,
                      &step->independentValues};
  for (int a = 0; a < 5; ++a) {
    if (arrays[a] == nullptr) continue;
    DisposeAndClear(slots[a]);
    *slots[a] = arrays[a];
  }
  return kOMDone;
}

OMStatus StepResidualSummary(const RegressionSettings& settings, AccessMethod access, RegrStep* step, SInt16 p) {
  const RowSources src = SourcesOf(access);
  double* row = reinterpret_cast<double*>(NiceNewPtr(Size(p + 1) * 8));
  if (row == nullptr) return kAnalysisNoMemory;
  Summary summary;
  for (Boolean more = AccessFirstRow(access); more; more = AccessNextRow(access)) {
    if (StopComputation()) {
      DisposePtr(reinterpret_cast<Ptr>(row));
      return kAnalysisStopped;
    }
    if (IsCurrentRowExcluded(access) || IsAnyOfRowMissing(access)) continue;
    FillRow(settings.modelType, access, src, p, row);
    double yHat, e;
    PredictRow(settings.modelType, row, CoefsOf(step->coefficients), p, settings.includeIntercept != 0, &yHat, &e);
    summary.Add(e);
  }
  DisposePtr(reinterpret_cast<Ptr>(row));
  summary.StoreIn(step, settings.modelType);
  return kOMDone;
}

OMStatus UpdateRegrResiduals(Handle rep, bool wantDependent, bool wantIndependent) {
  SetAnalysisNote(kRegressNotes, kNoteResiduals);
  const RegressionSettings settings = *SettingsOf(RepOf(rep)->parameters);
  AccessMethod access = RepOf(rep)->accessMethod;
  Handle results = RepOf(rep)->lentResults;
  const RegrResults r = *ResultsOf(results);
  RegrStep* last = &StepsOf(r.steps)[r.lastStep];
  const bool canResiduals = r.status == kAnalysisComputed || r.status == kAnalysisNoResults;
  const bool residuals = (settings.residualArrays & kWantResiduals) && last->residuals == nullptr && canResiduals;
  const bool predicted = (settings.residualArrays & kWantPredicted) && last->predicted == nullptr;
  const bool predictedMissing = (settings.residualArrays & kWantPredictedMissing) && last->predictedMissing == nullptr;
  const bool dependent = wantDependent && last->dependentValues == nullptr;
  const bool independent = wantIndependent && last->independentValues == nullptr;
  if (r.status == kAnalysisComputed && !residuals && !predicted && !predictedMissing && !dependent && !independent)
    return kOMDone;
  OMStatus status = ResidualPass(settings, access, last, r.termCount, residuals, predicted, predictedMissing,
                                 dependent, independent);
  if (status == kOMDone && settings.modelType == kStepwise && r.status != kAnalysisComputed) {
    for (SInt32 s = r.lastStep - 1; s >= 0 && status == kOMDone; --s) {
      RegrStep* step = &StepsOf(ResultsOf(results)->steps)[s];
      if (step->anova[kAnovaResidual].sumOfSquares != 0) status = StepResidualSummary(settings, access, step, r.termCount);
    }
  }
  if (status != kOMDone) {
    ResultsOf(results)->status = status;
    return status;
  }
  if (ResultsOf(results)->status == kAnalysisNoResults) ResultsOf(results)->status = kAnalysisComputed;
  return kOMDone;
}

}  // namespace regress

