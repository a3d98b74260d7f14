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
#include <new>
#include <vector>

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

/* The numbers of each row a pass reads: the forced and independent
   variables in order (q of them), the dependent, then the first predictor. */
struct RowReader {
  AccessMethod am;
  SInt16 q = 0;
  SInt16 width = 0;
  bool predictorKnown = false;
  std::vector<SInt16> indexes;
  std::vector<double> block;
  std::vector<UInt8> flags;
  SInt32 got = 0;
  bool started = false;

  /* False when memory is short. */
  bool Open(AccessMethod access, const RowSources& src) {
    am = access;
    q = SInt16(src.forcedCount + src.independentCount);
    width = SInt16(q + 2);
    predictorKnown = src.firstPredictor != 0;
    try {
      indexes.resize(size_t(width));
      block.resize(size_t(kBlockRows) * size_t(width));
      flags.resize(size_t(kBlockRows));
    } catch (const std::bad_alloc&) {
      return false;
    }
    for (SInt16 k = 0; k < q; ++k)
      indexes[size_t(k)] = k < src.forcedCount ? SInt16(src.firstForced + k)
                                               : SInt16(src.firstIndependent + k - src.forcedCount);
    indexes[size_t(q)] = src.dependent;
    /* Without a predictor the slot reads the dependent again and is
       answered as missing. */
    indexes[size_t(q + 1)] = predictorKnown ? src.firstPredictor : src.dependent;
    return true;
  }
  /* The next block of rows; 0 at the end. */
  SInt32 Next() {
    if (started && got < kBlockRows) return 0;
    got = AccessReadContinuousRows(am, !started, kBlockRows, width, indexes.data(), block.data(), flags.data());
    started = true;
    if (got < 0) got = 0;
    return got;
  }
  const double* Row(SInt32 r) const { return &block[size_t(r) * size_t(width)]; }
  double Dependent(const double* row) const { return row[q]; }
  double Predictor(const double* row) const { return predictorKnown ? row[q + 1] : ReturnMissingExtended(); }
  bool AnyIndependentMissing(const double* row) const {
    for (SInt16 k = 0; k < q; ++k)
      if (std::isnan(row[k])) return true;
    return false;
  }
  /* The p term values of a row, then its dependent value. */
  void Fill(SInt32 type, const double* values, SInt16 p, double* row) const {
    if (type == kPolynomial) {
      const double x = Predictor(values);
      double power = 1;
      for (SInt16 k = 0; k < p; ++k) row[k] = power *= x;
    } else {
      for (SInt16 k = 0; k < p; ++k) row[k] = values[k];
    }
    row[p] = values[q];
  }
};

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

/* A step's fit as a prediction needs it: the intercept and the terms in
   the model, summed in term order. */
struct StepModel {
  double intercept = 0;
  std::vector<SInt16> terms;
  std::vector<double> coefficients;

  void Load(const RegrCoef* c, SInt16 p, bool withIntercept) {
    intercept = withIntercept ? c[0].coefficient : 0.0;
    terms.clear();
    coefficients.clear();
    for (SInt16 k = 1; k <= p; ++k) {
      if (c[k].kind == kCoefOut) continue;
      terms.push_back(SInt16(k - 1));
      coefficients.push_back(c[k].coefficient);
    }
  }
  /* x holds the row's transformed terms, y its dependent. */
  void Predict(SInt32 type, const double* x, double y, double* predicted, double* residual) const {
    double f = intercept;
    for (size_t t = 0; t < terms.size(); ++t) f += coefficients[t] * x[terms[t]];
    UntransformDependent(type, &f);
    *predicted = f;
    *residual = y - f;
  }
};

}  // namespace

void UntransformDependent(SInt32 type, double* value) {
  if (IsLogYModel(type)) *value = std::exp(*value);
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
                      bool wantIndependent, RegrStep* const* earlier, SInt32 earlierCount) {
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
  RowReader reader;
  StepModel model;
  std::vector<StepModel> models;
  std::vector<Summary> summaries;
  std::vector<double> transformed;
  bool ready = reader.Open(access, src);
  try {
    model.Load(CoefsOf(step->coefficients), p, intercept);
    models.resize(size_t(earlierCount < 0 ? 0 : earlierCount));
    for (SInt32 k = 0; k < earlierCount; ++k) models[size_t(k)].Load(CoefsOf(earlier[k]->coefficients), p, intercept);
    summaries.resize(models.size());
    transformed.resize(size_t(p) + 1);
  } catch (const std::bad_alloc&) {
    ready = false;
  }
  if (!ready) {
    FreeArrays(arrays, 5);
    DisposePtr(reinterpret_cast<Ptr>(row));
    return kAnalysisNoMemory;
  }
  const bool transforms = settings.modelType == kLogarithmic || settings.modelType == kPower;
  for (SInt32 got = reader.Next(); got > 0 && i < n; got = reader.Next()) {
    if (StopComputation()) {
      stopped = true;
      break;
    }
    for (SInt32 b = 0; b < got && i < n; ++b) {
      const double* values = reader.Row(b);
      const bool excluded = (reader.flags[size_t(b)] & kAccessRowExcluded) != 0;
      const bool anyMissing = (reader.flags[size_t(b)] & kAccessRowMissing) != 0;
      if (src.split && (excluded || anyMissing)) continue;
      double v = missing;
      if (wantDependent) {
        if (!excluded) v = reader.Dependent(values);
        put(3, i, v);
      }
      if (wantIndependent) {
        v = missing;
        if (!excluded) v = reader.Predictor(values);
        put(4, i, v);
      }
      double predicted = missing, residual = missing, predictedForMissing = missing;
      if ((!excluded || fillExcluded) && (!anyMissing || !reader.AnyIndependentMissing(values))) {
        reader.Fill(settings.modelType, values, p, row);
        const double* x = row;
        if (transforms) {
          for (SInt16 k = 0; k < p; ++k) {
            transformed[size_t(k)] = row[k];
            TransformIndependent(settings.modelType, &transformed[size_t(k)]);
          }
          x = transformed.data();
        }
        double yHat, e;
        model.Predict(settings.modelType, x, row[p], &yHat, &e);
        if (!anyMissing) {
          predicted = yHat;
          residual = e;
          if (!excluded) {
            summary.Add(e);
            for (size_t k = 0; k < models.size(); ++k) {
              models[k].Predict(settings.modelType, x, row[p], &yHat, &e);
              summaries[k].Add(e);
            }
          }
        } else {
          predictedForMissing = yHat;
        }
      }
      put(0, i, residual);
      put(1, i, predicted);
      put(2, i, predictedForMissing);
      ++i;
    }
  }
  DisposePtr(reinterpret_cast<Ptr>(row));
  if (stopped) {
    FreeArrays(arrays, 5);
    return kAnalysisStopped;
  }
  summary.StoreIn(step, settings.modelType);
  for (size_t k = 0; k < summaries.size(); ++k) summaries[k].StoreIn(earlier[k], settings.modelType);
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
  /* The earlier stepwise steps' residual summaries come from the same
     pass over the rows. */
  std::vector<RegrStep*> earlier;
  if (settings.modelType == kStepwise && r.status != kAnalysisComputed) {
    try {
      for (SInt32 s = r.lastStep - 1; s >= 0; --s) {
        RegrStep* step = &StepsOf(ResultsOf(results)->steps)[s];
        if (step->anova[kAnovaResidual].sumOfSquares != 0) earlier.push_back(step);
      }
    } catch (const std::bad_alloc&) {
      ResultsOf(results)->status = kAnalysisNoMemory;
      return kAnalysisNoMemory;
    }
  }
  const OMStatus status = ResidualPass(settings, access, last, r.termCount, residuals, predicted, predictedMissing,
                                       dependent, independent, earlier.data(), SInt32(earlier.size()));
  if (status != kOMDone) {
    ResultsOf(results)->status = status;
    return status;
  }
  if (ResultsOf(results)->status == kAnalysisNoResults) ResultsOf(results)->status = kAnalysisComputed;
  return kOMDone;
}

}  // namespace regress

