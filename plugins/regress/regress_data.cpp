/*
** The regression's records and its one pass over the rows. The pass reads
** every used observation into a data matrix (terms in rows 1..p, the
** dependent in row p + 1), taking logarithms for the log models and powers
** for the polynomial, and accumulates each variable's mean and standard
** deviation on the way. The build then standardizes the rows and forms the
** (p + 1) x (p + 1) matrix of cross products that every later step sweeps,
** so nothing after it touches the rows again.
**
** Moments use the shifted-data form (Chan, Golub and LeVeque, "Algorithms
** for computing the sample variance", American Statistician, 1983): sums of
** squares about the first used value, corrected by n (f - mean)^2 at the
** end, which keeps the one-pass variance free of the cancellation of the
** textbook formula when the mean is large against the spread.
*/
#include <cmath>
#include <cstring>

#include "busy_signals.h"
#include "data_access.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "plugins/regress/regress_engine.h"
#include "probability.h"
#include "variable_usage.h"

namespace regress {

namespace {

struct PassRoles {
  SInt16 dependent;  /* access index of the first dependent */
  SInt16 forcedCount;
  SInt16 firstForced;
  SInt16 firstIndependent;
};

PassRoles RolesOf(AccessMethod am) {
  PassRoles r{};
  r.dependent = ReturnVarAccessIndex(am, kRoleDependent, 1);
  r.forcedCount = ReturnAccessUsageCount(am, kRoleForced);
  r.firstForced = r.forcedCount > 0 ? ReturnVarAccessIndex(am, kRoleForced, 1) : 0;
  r.firstIndependent = ReturnVarAccessIndex(am, kRoleIndependent, 1);
  return r;
}

/* Rows a model needs before it has any residual degree of freedom. */
SInt32 MinimumRows(const RegressionSettings& s, SInt16 p) {
  SInt32 least = 1;
  if (s.modelType == kPolynomial) least = s.model.polynomialDegree;
  else if (s.modelType == kMultipleLinear) least = p;
  return least + (s.includeIntercept ? 1 : 0);
}

}  // namespace

OMStatus MatErrorToStatus(SInt16 code) {
  switch (code) {
    case kMatNoMemory: return kAnalysisNoMemory;
    case kMatSingular: return kRegrSingular;
    case kMatStopped: return kAnalysisStopped;
    default: return code;
  }
}

OMStatus TransformIndependent(SInt32 type, double* value) {
  if (type != kLogarithmic && type != kPower) return kOMDone;
  if (!(*value > 0)) {
    *value = ReturnMissingExtended();
    return kIndependentNotPositive;
  }
  *value = std::log(*value);
  return kOMDone;
}

OMStatus TransformDependent(SInt32 type, double* value) {
  if (!IsLogYModel(type)) return kOMDone;
  if (!(*value > 0)) {
    *value = ReturnMissingExtended();
    return kDependentNotPositive;
  }
  *value = std::log(*value);
  return kOMDone;
}

OMStatus InitRegrResults(Handle rep) {
  Handle results = RepOf(rep)->lentResults;
  const RegressionSettings s = *SettingsOf(RepOf(rep)->parameters);
  AccessMethod am = RepOf(rep)->accessMethod;
  RegrResults r{};
  r.status = kAnalysisNoResults;
  r.stepwiseStatus = kAnalysisNoResults;
  r.termCount = s.modelType == kPolynomial
                    ? s.model.polynomialDegree
                    : SInt16(ReturnAccessUsageCount(am, kRoleForced) + ReturnAccessUsageCount(am, kRoleIndependent));
  *ResultsOf(results) = r;
  Handle moments = NiceNewHandleClear(Size(r.termCount + 1) * Size(sizeof(RegrMoments)));
  if (moments == nullptr) return kAnalysisNoMemory;
  ResultsOf(results)->moments = moments;
  Handle steps = NiceNewHandleClear(sizeof(RegrStep));
  if (steps == nullptr) return kAnalysisNoMemory;
  ResultsOf(results)->steps = steps;
  return kOMDone;
}

OMStatus InitRegrStep(Handle rep) {
  Handle results = RepOf(rep)->lentResults;
  Handle steps = ResultsOf(results)->steps;
  if (steps == nullptr || *steps == nullptr) return kOMDone;
  const SInt16 p = ResultsOf(results)->termCount;
  RegrStep fresh{};
  fresh.status = UInt16(kAnalysisNoResults);
  InitFArray(fresh.anova, kAnovaLines);
  Handle coefficients = NiceNewHandleClear(Size(p + 1) * Size(sizeof(RegrCoef)));
  if (coefficients == nullptr) return kAnalysisNoMemory;
  fresh.coefficients = coefficients;
  StepsOf(steps)[0] = fresh;
  return kOMDone;
}

OMStatus ReadRegressionData(Handle rep, MatrixHandle data) {
  Handle results = RepOf(rep)->lentResults;
  const RegressionSettings s = *SettingsOf(RepOf(rep)->parameters);
  AccessMethod am = RepOf(rep)->accessMethod;
  const SInt16 p = ResultsOf(results)->termCount;
  const SInt32 vars = p + 1;
  double* first = reinterpret_cast<double*>(NiceNewPtr(Size(vars) * 8));
  if (first == nullptr) return kAnalysisNoMemory;
  /* Sums and shifted sums of squares, dependent at index 0. */
  double* sum = reinterpret_cast<double*>(NiceNewPtr(Size(vars) * 16));
  if (sum == nullptr) {
    DisposePtr(reinterpret_cast<Ptr>(first));
    return kAnalysisNoMemory;
  }
  double* squares = sum + vars;
  std::memset(sum, 0, size_t(vars) * 16);
  PassRoles roles = RolesOf(am);
  if (s.modelType == kPolynomial && roles.firstIndependent == 0) roles.firstIndependent = roles.firstForced;

  const SInt32 columns = SInt32(MatHeaderOf(data)->columns);
  SInt32 n = 0, missing = 0;
  OMStatus status = kOMDone;
  /* Stores one value of variable j (0 the dependent) of observation n. */
  auto store = [&](SInt32 j, double v) {
    MatAt(data, UInt32(j == 0 ? vars : j), UInt32(n)) = v;
    if (n == 1) first[j] = v;
    sum[j] += v;
    const double d = v - first[j];
    squares[j] += d * d;
  };
  for (Boolean more = AccessFirstRow(am); more && status == kOMDone; more = AccessNextRow(am)) {
    if (StopComputation()) {
      status = kAnalysisStopped;
      break;
    }
    if (IsCurrentRowExcluded(am)) continue;
    if (IsAnyOfRowMissing(am)) {
      ++missing;
      continue;
    }
    if (n >= columns) break;
    ++n;
    if (s.modelType == kPolynomial) {
      const double x = ReturnContinuousValue(am, roles.firstIndependent);
      double power = 1;
      for (SInt32 k = 1; k <= p; ++k) {
        power *= x;
        store(k, power);
      }
    } else {
      for (SInt32 k = 1; k <= p && status == kOMDone; ++k) {
        const SInt16 index = k <= roles.forcedCount ? SInt16(roles.firstForced + k - 1)
                                                    : SInt16(roles.firstIndependent + (k - roles.forcedCount) - 1);
        double v = ReturnContinuousValue(am, index);
        status = TransformIndependent(s.modelType, &v);
        if (status == kOMDone) store(k, v);
        if (status == kOMDone && StopComputation()) status = kAnalysisStopped;
      }
    }
    if (status != kOMDone) break;
    double y = ReturnContinuousValue(am, roles.dependent);
    status = TransformDependent(s.modelType, &y);
    if (status == kOMDone) store(0, y);
  }
  RegrResults* r = ResultsOf(results);
  r->rowsUsed = n;
  r->rowsMissing = missing;
  if (status == kOMDone && n < MinimumRows(s, p)) status = kAnalysisTooFewRows;
  if (status == kOMDone || status == kAnalysisTooFewRows) {
    RegrMoments* m = MomentsOf(r->moments);
    for (SInt32 j = 0; j < vars && n > 0; ++j) {
      if (StopComputation()) {
        status = kAnalysisStopped;
        break;
      }
      const double mean = sum[j] / n;
      double ss = squares[j] - n * (first[j] - mean) * (first[j] - mean);
      if (ss < 0) ss = 0;
      m[j].mean = mean;
      m[j].sd = n > 1 ? std::sqrt(ss / (n - 1)) : ReturnMissingExtended();
    }
  }
  DisposePtr(reinterpret_cast<Ptr>(sum));
  DisposePtr(reinterpret_cast<Ptr>(first));
  return status;
}

OMStatus BuildCrossProducts(Handle rep, MatrixHandle* matrix) {
  *matrix = nullptr;
  Handle results = RepOf(rep)->lentResults;
  AccessMethod am = RepOf(rep)->accessMethod;
  const bool intercept = SettingsOf(RepOf(rep)->parameters)->includeIntercept != 0;
  const SInt32 observations = ReturnAccessObsCount(am);
  if (observations < 1) return kAnalysisTooFewRows;
  const SInt16 p = ResultsOf(results)->termCount;
  const UInt32 vars = UInt32(p + 1);
  MatrixHandle data = NewSizedMatrix(kMatExtended, kMatFull, vars, UInt32(observations));
  if (data == nullptr) return MatErrorToStatus(MatError());
  OMStatus status = ReadRegressionData(rep, data);
  if (status != kOMDone) {
    KillMatrix(&data);
    return status;
  }
  const SInt32 n = ResultsOf(results)->rowsUsed;
  if (n < observations) {
    ExtractSubMatrix(data, &data, 1, 1, SInt32(vars), n);
    if (MatError() != kMatNoError) {
      status = MatErrorToStatus(MatError());
      KillMatrix(&data);
      return status;
    }
  }

  /* Standardize each row in place; the dependent's moments are index 0.
     A variable without spread gets zeros, so its pivot reads as singular. */
  const RegrMoments* moments = MomentsOf(ResultsOf(results)->moments);
  for (UInt32 i = 1; i <= vars; ++i) {
    const RegrMoments m = moments[i == vars ? 0 : i];
    const double centre = intercept ? m.mean : 0.0;
    const bool spread = m.sd > 0;
    double* row = &MatAt(data, i, 1);
    for (SInt32 t = 0; t < n; ++t) row[t] = spread ? (row[t] - centre) / m.sd : 0.0;
    if (StopComputation()) {
      KillMatrix(&data);
      return kAnalysisStopped;
    }
  }

  MatrixHandle c = NewSizedMatrix(kMatExtended, kMatFull, vars, vars);
  if (c == nullptr) {
    status = MatErrorToStatus(MatError());
    KillMatrix(&data);
    return status;
  }
  for (UInt32 i = 1; i <= vars; ++i) {
    const double* zi = &MatAt(data, i, 1);
    for (UInt32 j = 1; j <= i; ++j) {
      const double* zj = &MatAt(data, j, 1);
      double total = 0;
      for (SInt32 t = 0; t < n; ++t) total += zi[t] * zj[t];
      MatAt(c, i, j) = total;
      MatAt(c, j, i) = total;
    }
    if (StopComputation()) {
      KillMatrix(&c);
      KillMatrix(&data);
      return kAnalysisStopped;
    }
  }
  KillMatrix(&data);
  *matrix = c;
  return kOMDone;
}

}  // namespace regress
