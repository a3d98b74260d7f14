/*
** Survival regression arithmetic; see survival_reg_core.h.
*/
#include "plugins/survival/survival_reg_core.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "foundation/missing_values.h"
#include "om.h"
#include "probability.h"

namespace survival {

namespace {

// A chi-square that is missing or not finite gives a missing test with 0 degrees of freedom, so
// callers may pass on the Missing that QuadraticInverse returns for a singular matrix.
ChiSquare MakeTest(int32_t df, double chi) {
  ChiSquare t;
  t.df = df;
  if (!Finite(chi)) return MissingTest();
  t.chiSquare = chi;
  t.p = OldProbChi(df, chi, 0);
  return t;
}

// The upper tail of the standard normal, 0.5 at z = 0. Using erfc keeps precision for large z,
// where 1 minus the lower tail would cancel to 0.
double NormalUpper(double z) { return 0.5 * std::erfc(z / std::sqrt(2.0)); }

// Lists the set positions in ascending order, so bits 1, 0, 1 give 0 and 2. A parameter's place in
// this list is its index in the reduced matrices, such as the covariance.
std::vector<int> SetIndexes(const std::vector<uint8_t>& bits) {
  std::vector<int> idx;
  for (int i = 0; i < static_cast<int>(bits.size()); ++i)
    if (bits[i]) idx.push_back(i);
  return idx;
}

/* y = A·x for a k × k matrix held in full; the Newton step multiplies the
** inverted information by the gradient with it. */
void MultiplySymmetricVector(const std::vector<double>& a, const std::vector<double>& x, std::vector<double>* y) {
  const int k = static_cast<int>(x.size());
  y->assign(k, 0.0);
  for (int i = 0; i < k; ++i) {
    double d = 0.0;
    for (int j = 0; j < k; ++j) d += a[static_cast<size_t>(i) * k + j] * x[j];
    (*y)[i] = d;
  }
}

// Only the Cox likelihood looks at the bits. The parametric one uses each parameter as it stands,
// so a coefficient out of the model must be held at 0.
int16_t Evaluate(const SurvRegData& data, const std::vector<double>& params, const std::vector<uint8_t>& bits,
                 LogLikValue* out) {
  return data.model == kPropHazards ? CoxPartialLogLik(data, params, bits, out)
                                    : ParametricLogLik(data, params, out);
}

// The working state of one fit. Vectors run over the full set of p parameters, leading ones first
// and then the design columns; bits marks those being estimated. The data and options are borrowed
// and must outlive the state.
struct FitState {
  const SurvRegData* data;
  const SurvRegFitOptions* options;
  int lead = 0;
  int p = 0;
  std::vector<uint8_t> bits;
  std::vector<double> params;
  LogLikValue at;  // log-likelihood, gradient and information at the accepted point
};

// Fills in starting values and leaves alone what it has none for, so the parameters must be 0 on
// entry. That is also what keeps terms out of the model at 0.
void SetStartingValues(FitState& s) {
  const SurvRegData& data = *s.data;
  const SurvRegFitOptions& o = *s.options;
  const int q = data.q;
  std::vector<double> ls;
  bool lsOk = false;
  if (data.model != kPropHazards) {
    // Least squares is run only if a coefficient or a leading parameter takes its start from it.
    const bool wanted = (o.startKind == 0 && q > 0) || o.leadMode[0] == 0 || (s.lead == 2 && o.leadMode[1] == 0);
    if (wanted) lsOk = LeastSquaresStart(data, s.bits, o.singularity, &ls);
  }
  // If least squares fails, the scale starts at 1, because 0 would make the likelihood undefined;
  // the intercept below simply stays at 0.
  if (s.lead == 2) s.params[0] = o.leadMode[1] == 0 ? (lsOk ? ls[0] : 1.0) : o.leadValue[1];
  if (s.lead >= 1) {
    if (o.leadMode[0] == 0) {
      if (lsOk) s.params[s.lead - 1] = ls[s.lead - 1];
    } else {
      s.params[s.lead - 1] = o.leadValue[0];
    }
  }
  const bool fromLs = o.startKind == 0 && data.model != kPropHazards;
  // In these cases the coefficients start at 0: when asked for, without covariates, when least
  // squares failed, and for proportional hazards without given start values.
  if (o.startKind == 1 || q == 0 || (fromLs && !lsOk) || (o.startKind == 0 && !fromLs)) return;
  for (int j = 0; j < q; ++j) {
    const int f = s.lead + j;
    if (!s.bits[f]) continue;
    if (fromLs)
      s.params[f] = ls[f];
    else
      s.params[f] = j < static_cast<int>(o.startValues.size()) ? o.startValues[j] : 0.0;
  }
}

/* Newton-Raphson with step halving from s.params; s.at ends at the last
** accepted point. */
int16_t IterateSurvRegFit(FitState& s, int16_t* iterations, std::vector<std::vector<double>>* history) {
  const SurvRegFitOptions& o = *s.options;
  *iterations = 0;
  int16_t status = Evaluate(*s.data, s.params, s.bits, &s.at);
  if (status != 0) return status;
  const std::vector<int> idx = SetIndexes(s.bits);
  const int k = static_cast<int>(idx.size());
  // A history row holds the leading parameters, held ones included, the coefficients in the model
  // and the log-likelihood.
  auto writeRow = [&](double ll) {
    if (history == nullptr) return;
    std::vector<double> row;
    for (int i = 0; i < s.p; ++i)
      if (i < s.lead || s.bits[i]) row.push_back(s.params[i]);
    row.push_back(ll);
    history->push_back(std::move(row));
  };
  writeRow(s.at.ll);
  const bool missing = !Finite(s.at.ll);
  // With nothing to estimate or no iterations allowed, the starting point is returned as the
  // result with status 0. A missing likelihood at the start gives 577, as there is no point to
  // improve on.
  if (k < 1 || o.maxIterations < 1 || missing) return missing ? 577 : 0;

  double prev = s.at.ll;
  bool accepted = true;
  std::vector<double> delta(k);
  LogLikValue trial;
  for (;;) {
    ++*iterations;
    // After an accepted step a new Newton direction is taken from the gradient and information at
    // that point. After a rejected one the old direction is tried again at half length.
    if (accepted) {
      std::vector<double> inv;
      status = InvertSymmetric(Block(s.at.info, s.p, idx), k, o.singularity, &inv);
      if (status != 0) break;
      std::vector<double> reducedGradient(k);
      for (int j = 0; j < k; ++j) reducedGradient[j] = s.at.u[idx[j]];
      MultiplySymmetricVector(inv, reducedGradient, &delta);
      if (!std::all_of(delta.begin(), delta.end(), Finite)) {
        status = 577;
        break;
      }
    } else {
      // The rejected step was undone below, so the halved one starts from the same point: a step
      // of 1 is followed by 0.5, then 0.25. Each halving counts as an iteration.
      for (double& d : delta) d /= 2.0;
    }
    for (int i = 0; i < k; ++i) s.params[idx[i]] += delta[i];
    status = Evaluate(*s.data, s.params, s.bits, &trial);
    if (status != 0) break;
    bool converged = false;
    // A missing likelihood counts as a rejected step, not as an error, so a step into an
    // impossible region, such as a negative scale, is shortened.
    accepted = Finite(trial.ll) && trial.ll >= prev;
    if (accepted) {
      s.at = trial;
      // Convergence is judged on the relative change. Going from -120 to -119.999 is a change of
      // about 0.0000083.
      if (std::fabs((trial.ll - prev) / trial.ll) <= o.convergence) {
        converged = true;
        // The likelihood has levelled off while a parameter still moves by more than 0.75, as
        // happens when an estimate runs off to infinity. The fit is then reported as 578, not as
        // converged.
        for (double d : delta)
          if (std::fabs(d) > 0.75) status = 578;
      }
    }
    if (!converged && *iterations >= o.maxIterations) status = 575;
    // Written before a rejected step is undone, so the history shows the point that was tried.
    if (status == 0 || status == 575) writeRow(Finite(trial.ll) ? trial.ll : Missing());
    // Undoing the step keeps the parameters and s.at at the same point, which the next halving and
    // the code after the fit depend on.
    if (!accepted)
      for (int i = 0; i < k; ++i) s.params[idx[i]] -= delta[i];
    else
      prev = trial.ll;
    if (status != 0 || converged) break;
  }
  return status;
}

/* The Wald, score and likelihood-ratio tests that every coefficient in the
** model is 0, at the fit held in s (its covariance already in step). */
void GlobalModelTests(const FitState& s, int estimatedLead, SurvRegStep* step) {
  const std::vector<int> idx = SetIndexes(s.bits);
  const int k = static_cast<int>(idx.size());
  auto reducedOf = [&](int full) { return static_cast<int>(std::find(idx.begin(), idx.end(), full) - idx.begin()); };
  step->wald = step->score = step->lr = MissingTest();
  // The number of coefficients estimated; with none there is nothing to test and the three tests
  // stay missing.
  const int df = k - estimatedLead;
  if (df <= 0) return;
  const double ll1 = s.at.ll;
  std::vector<int> coefs;
  for (int i : idx)
    if (i >= s.lead) coefs.push_back(i);
  // With no leading parameter estimated, the coefficients are all there is, so the information can
  // be used directly and the null point needs no fit of its own.
  if (estimatedLead == 0) {
    std::vector<double> b(k);
    for (int i = 0; i < k; ++i) b[i] = s.params[idx[i]];
    const std::vector<double> info = Block(s.at.info, s.p, idx);
    double wald = 0.0;
    for (int i = 0; i < k; ++i)
      for (int j = 0; j < k; ++j) wald += b[i] * info[i * k + j] * b[j];
    step->wald = MakeTest(df, wald);
    // The null point: coefficients at 0, held leading parameters unchanged. The score test uses
    // the gradient and information there, the likelihood-ratio test its log-likelihood.
    std::vector<double> zero = s.params;
    for (int i : coefs) zero[i] = 0.0;
    LogLikValue null;
    if (Evaluate(*s.data, zero, s.bits, &null) == 0 && Finite(null.ll)) {
      std::vector<double> u(k);
      for (int i = 0; i < k; ++i) u[i] = null.u[idx[i]];
      step->score = MakeTest(df, QuadraticInverse(Block(null.info, s.p, idx), u, s.options->singularity));
      step->lr = MakeTest(df, 2.0 * (ll1 - null.ll));
    }
  } else {
    std::vector<int> red;
    std::vector<double> b;
    for (int i : coefs) {
      red.push_back(reducedOf(i));
      b.push_back(s.params[i]);
    }
    // The coefficients' block of the covariance already allows for the estimated leading
    // parameters, so inverting it gives the right weights.
    step->wald = MakeTest(df, QuadraticInverse(Block(step->covariance, k, red), b, s.options->singularity));
    // The null model still has to estimate its own leading parameters, so a copy of the state is
    // refitted with the coefficients taken out.
    FitState null = s;
    for (int i : coefs) {
      null.bits[i] = 0;
    }
    // SetStartingValues expects zeros. Values left over from the full fit would stay in the
    // coefficients and enter the parametric likelihood.
    std::fill(null.params.begin(), null.params.end(), 0.0);
    SetStartingValues(null);
    int16_t its = 0;
    if (IterateSurvRegFit(null, &its, nullptr) == 0) {
      std::vector<double> a = null.at.info;
      bool ok = true;
      // Sweeping out the estimated leading parameters leaves the information about the
      // coefficients adjusted for them. If that fails only the score test is lost.
      for (int i = 0; i < s.lead; ++i)
        if (null.bits[i] && SweepPivot(a, s.p, i, s.options->singularity) != 0) ok = false;
      if (ok) {
        std::vector<double> u;
        for (int i : coefs) u.push_back(null.at.u[i]);
        step->score = MakeTest(df, QuadraticInverse(Block(a, s.p, coefs), u, s.options->singularity));
      }
      // Twice the gain in log-likelihood: -95.2 against -98.0 gives 5.6.
      step->lr = MakeTest(df, 2.0 * (ll1 - null.at.ll));
    }
  }
}

}  // namespace

// The missing marker is tested separately, so it counts as not finite however it is represented.
bool Finite(double x) { return std::isfinite(x) && !IsMissingExtended(x); }

ChiSquare MissingTest() {
  ChiSquare t;
  t.df = 0;
  t.chiSquare = Missing();
  t.p = Missing();
  return t;
}

// Picks the rows and columns named by idx out of an n × n matrix stored by rows, in the order of
// idx.
std::vector<double> Block(const std::vector<double>& m, int n, const std::vector<int>& idx) {
  const int k = static_cast<int>(idx.size());
  std::vector<double> b(static_cast<size_t>(k) * k);
  for (int i = 0; i < k; ++i)
    for (int j = 0; j < k; ++j) b[static_cast<size_t>(i) * k + j] = m[static_cast<size_t>(idx[i]) * n + idx[j]];
  return b;
}

// Computes u'A⁻¹u, or Missing when A cannot be inverted within the tolerance.
double QuadraticInverse(const std::vector<double>& a, const std::vector<double>& u, double tolerance) {
  const int k = static_cast<int>(u.size());
  std::vector<double> inv;
  if (InvertSymmetric(a, k, tolerance, &inv) != 0) return Missing();
  double s = 0.0;
  for (int i = 0; i < k; ++i)
    for (int j = 0; j < k; ++j) s += u[i] * inv[static_cast<size_t>(i) * k + j] * u[j];
  return s;
}

// Leading parameters come before the coefficients: none for proportional hazards, the intercept
// alone for the exponential model, and scale then intercept for the others. Index lead - 1 is
// therefore the intercept whenever there is one.
int LeadingCount(int model) { return model == kPropHazards ? 0 : model == kExponential ? 1 : 2; }

void SortSurvRegData(SurvRegData* data) {
  const int32_t n = data->Count();
  const int q = data->q;
  // Data without strata are treated as one stratum numbered 1.
  if (data->stratum.size() != static_cast<size_t>(n)) data->stratum.assign(n, 1);
  std::vector<int32_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  // Failures sort before censored rows at the same time. CoxPartialLogLik runs backwards, so rows
  // censored at a failure's time are already in the risk set when that failure is reached.
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    if (data->stratum[a] != data->stratum[b]) return data->stratum[a] < data->stratum[b];
    if (data->time[a] != data->time[b]) return data->time[a] < data->time[b];
    return data->censored[a] < data->censored[b];
  });
  SurvRegData sorted;
  sorted.model = data->model;
  sorted.q = q;
  sorted.time.resize(n);
  sorted.logTime.resize(n);
  sorted.censored.resize(n);
  sorted.stratum.resize(n);
  sorted.design.resize(static_cast<size_t>(n) * q);
  const bool rows = data->row.size() == static_cast<size_t>(n);
  if (rows) sorted.row.resize(n);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t r = order[i];
    sorted.time[i] = data->time[r];
    // A log time supplied with the data is kept; it is worked out from the time only when the
    // vector does not match the row count.
    sorted.logTime[i] = data->logTime.size() == static_cast<size_t>(n) ? data->logTime[r] : std::log(data->time[r]);
    sorted.censored[i] = data->censored[r];
    sorted.stratum[i] = data->stratum[r];
    if (rows) sorted.row[i] = data->row[r];
    std::copy_n(data->design.begin() + static_cast<size_t>(r) * q, q, sorted.design.begin() + static_cast<size_t>(i) * q);
    // Only two failures at the same time in the same stratum make a tie. Comparing neighbours is
    // enough, since the sort puts such rows side by side.
    if (i > 0 && !sorted.censored[i] && !sorted.censored[i - 1] && sorted.stratum[i] == sorted.stratum[i - 1] &&
        sorted.time[i] == sorted.time[i - 1])
      sorted.ties = true;
  }
  *data = std::move(sorted);
}

// For one observation, l is the log-likelihood of the log time, g is minus its first derivative in
// z and h minus its second. As z falls when the linear predictor rises, g has the sign of the
// gradient in the predictor. For a Weibull failure l = z - e^z - log σ, so g = e^z - 1 and h =
// e^z.
void ObservationTerms(int model, bool censored, double z, double logSigma, double* g, double* h, double* l) {
  switch (model) {
    case kExponential:
    case kWeibull: {
      const double e = std::exp(z);
      if (censored) {
        *l = -e;
        *g = e;
      } else {
        *l = z - e - (model == kWeibull ? logSigma : 0.0);
        *g = e - 1.0;
      }
      *h = e;
      break;
    }
    case kLogNormal:
      if (censored) {
        const double s = NormalUpper(z);
        // The normal density over its upper tail. When z is so large that the tail underflows to
        // 0, the results are no longer finite and ParametricLogLik reports a missing likelihood.
        const double lambda = 0.3989422804014327 * std::exp(-z * z / 2.0) / s;
        *l = std::log(s);
        *g = lambda;
        *h = (lambda - z) * lambda;
      } else {
        *l = -z * z / 2.0 - 0.9189385332046728 - logSigma;
        *g = z;
        *h = 1.0;
      }
      break;
    case kLogLogistic: {
      // Here s is the survival probability at z and f its complement, so f times s is the logistic
      // density.
      const double s = 1.0 / (1.0 + std::exp(z));
      const double f = std::exp(z) * s;
      if (censored) {
        *l = std::log(s);
        *g = f;
        *h = f * s;
      } else {
        *l = std::log(f * s) - logSigma;
        *g = 2.0 * f - 1.0;
        *h = 2.0 * f * s;
      }
      break;
    }
    default:
      break;
  }
}

int16_t ParametricLogLik(const SurvRegData& data, const std::vector<double>& params, LogLikValue* out) {
  const int lead = LeadingCount(data.model);
  const int q = data.q;
  const int p = lead + q;
  out->ll = 0.0;
  out->u.assign(p, 0.0);
  out->info.assign(static_cast<size_t>(p) * p, 0.0);
  const bool scaled = lead == 2;
  const double sigma = scaled ? params[0] : 1.0;
  // A scale of 0 or less gives a log that is not finite, which makes the likelihood missing;
  // during the iterations that leads to a halved step.
  const double logSigma = std::log(sigma);
  const int mu = lead - 1;
  double* u = out->u.data();
  double* in = out->info.data();
  for (int32_t r = 0; r < data.Count(); ++r) {
    const double* x = data.design.data() + static_cast<size_t>(r) * q;
    double eta = params[mu];
    for (int j = 0; j < q; ++j) eta += x[j] * params[lead + j];
    double z = data.logTime[r] - eta;
    if (scaled) z /= sigma;
    const bool cens = data.censored[r] != 0;
    double g = 0, h = 0, l = 0;
    ObservationTerms(data.model, cens, z, logSigma, &g, &h, &l);
    if (!Finite(g) || !Finite(h) || !Finite(l)) {
      out->ll = Missing();
      // A missing likelihood is returned with status 0, leaving it to the caller to shorten the
      // step or give up. The gradient and information are incomplete then and must not be used.
      return 0;
    }
    out->ll += l;
    if (scaled) {
      // The common factors 1/σ and 1/σ² are left out in the loop and applied once at the end.
      u[0] += z * g - (cens ? 0.0 : 1.0);
      // The exact second derivatives in the scale also contain terms in the gradient. Those sum to
      // 0 where the gradient is 0, so this matrix agrees with the exact one at the maximum.
      in[0] += z * z * h + (cens ? 0.0 : 1.0);
      in[mu * p + 0] += z * h;
    }
    u[mu] += g;
    in[mu * p + mu] += h;
    for (int j = 0; j < q; ++j) {
      const int f = lead + j;
      u[f] += x[j] * g;
      if (scaled) in[f * p + 0] += x[j] * z * h;
      in[f * p + mu] += x[j] * h;
      const double xh = x[j] * h;
      double* row = in + static_cast<size_t>(f) * p + lead;
      // Only the lower triangle is summed row by row; the upper half is copied from it after the
      // loop.
      for (int m = 0; m <= j; ++m) row[m] += xh * x[m];
    }
  }
  for (int i = 0; i < p; ++i)
    for (int j = 0; j < i; ++j) in[j * p + i] = in[i * p + j];
  if (scaled) {
    for (int i = 0; i < p; ++i) u[i] /= sigma;
    for (double& v : out->info) v /= sigma * sigma;
  }
  return 0;
}

/* The sums over the rows at risk, taken from the latest time backwards:
** Σw, Σw·x and the lower triangle of Σw·x·x', with w = exp(x'β). */
struct RiskSetState {
  double s0 = 0.0;
  std::vector<double> s1, s2;
};

/* Adds one design row (q values) to the risk-set sums; only the terms in
** the model weigh it. */
static void AddToRiskSet(const double* x, int q, const std::vector<double>& params, const std::vector<uint8_t>& bits,
                         RiskSetState* risk) {
  double e = 0.0;
  // The bits can be indexed by column because proportional hazards has no leading parameters.
  for (int j = 0; j < q; ++j)
    if (bits[j]) e += x[j] * params[j];
  const double w = std::exp(e);
  risk->s0 += w;
  for (int j = 0; j < q; ++j) {
    const double xw = x[j] * w;
    risk->s1[j] += xw;
    for (int k = 0; k <= j; ++k) risk->s2[static_cast<size_t>(j) * q + k] += xw * x[k];
  }
}

int16_t CoxPartialLogLik(const SurvRegData& data, const std::vector<double>& params,
                         const std::vector<uint8_t>& bits, LogLikValue* out) {
  const int q = data.q;
  out->ll = 0.0;
  out->u.assign(q, 0.0);
  out->info.assign(static_cast<size_t>(q) * q, 0.0);
  RiskSetState risk;
  risk.s1.assign(q, 0.0);
  risk.s2.assign(static_cast<size_t>(q) * q, 0.0);
  double& s0 = risk.s0;
  std::vector<double>& s1 = risk.s1;
  std::vector<double>& s2 = risk.s2;
  std::vector<double> xs(q);
  const int32_t n = data.Count();
  auto add = [&](int32_t r) { AddToRiskSet(data.design.data() + static_cast<size_t>(r) * q, q, params, bits, &risk); };
  // Strata are taken from the last to the first, and rows within a stratum from the latest time
  // back, so the risk set only grows. This needs the order SortSurvRegData makes.
  int32_t end = n;
  while (end > 0) {
    int32_t begin = end - 1;
    while (begin > 0 && data.stratum[begin - 1] == data.stratum[end - 1]) --begin;
    // A failure is compared only with rows of its own stratum, so the sums start again for each
    // one.
    s0 = 0.0;
    std::fill(s1.begin(), s1.end(), 0.0);
    std::fill(s2.begin(), s2.end(), 0.0);
    int32_t i = end - 1;
    while (i >= begin) {
      add(i);
      // A censored row only joins the risk set and adds no term to the likelihood.
      if (data.censored[i]) {
        --i;
        continue;
      }
      const double* x = data.design.data() + static_cast<size_t>(i) * q;
      std::copy_n(x, q, xs.begin());
      double d = 1.0;
      int32_t j = i;
      // Tied failures all join the risk set before any is used, and share one denominator. With
      // two failures and one censored row at time 5, the censored row is added first, then both
      // failures, giving d = 2 over a sum of all three.
      if (data.ties)
        while (j - 1 >= begin && !data.censored[j - 1] && data.time[j - 1] == data.time[i]) {
          --j;
          add(j);
          const double* xj = data.design.data() + static_cast<size_t>(j) * q;
          for (int c = 0; c < q; ++c) xs[c] += xj[c];
          d += 1.0;
        }
      double lin = 0.0;
      // No bits are tested here, which is right only while coefficients out of the model are 0.
      for (int c = 0; c < q; ++c) lin += xs[c] * params[c];
      out->ll += lin - d * std::log(s0);
      for (int a = 0; a < q; ++a) {
        // Summed covariates of the failures less d times their weighted mean in the risk set. It
        // is computed for columns out of the model too, because their score tests need it.
        out->u[a] += xs[a] - d * s1[a] / s0;
        // d times the weighted covariance of the covariates in the risk set.
        for (int b = 0; b <= a; ++b) out->info[a * q + b] += d * (s2[a * q + b] - s1[a] * s1[b] / s0) / s0;
      }
      i = j - 1;
    }
    end = begin;
  }
  for (int a = 0; a < q; ++a)
    for (int b = 0; b < a; ++b) out->info[b * q + a] = out->info[a * q + b];
  // An overflow in the weights, for instance, ends here as a missing likelihood, which the
  // iteration answers by halving the step.
  if (!Finite(out->ll)) out->ll = Missing();
  return 0;
}

// Sweeps the matrix in place on pivot k. Sweeping 4, 2 / 2, 3 on the first pivot gives 0.25, 0.5 /
// -0.5, 2: the inverse pivot, the regression coefficient with opposite signs in row and column,
// and what is left of the other variable.
int16_t SweepPivot(std::vector<double>& m, int n, int k, double tolerance) {
  const double d = m[static_cast<size_t>(k) * n + k];
  // Written as a negation so that a NaN pivot is refused as well. The matrix is unchanged when 576
  // is returned.
  if (!(std::fabs(d) >= tolerance)) return 576;
  // The other elements go first, because they need the old values of row and column k.
  for (int i = 0; i < n; ++i) {
    if (i == k) continue;
    const double mik = m[static_cast<size_t>(i) * n + k];
    for (int j = 0; j < n; ++j)
      if (j != k) m[static_cast<size_t>(i) * n + j] -= m[static_cast<size_t>(k) * n + j] * mik / d;
  }
  for (int i = 0; i < n; ++i)
    if (i != k) m[static_cast<size_t>(i) * n + k] = -m[static_cast<size_t>(i) * n + k] / d;
  for (int j = 0; j < n; ++j)
    if (j != k) m[static_cast<size_t>(k) * n + j] /= d;
  m[static_cast<size_t>(k) * n + k] = 1.0 / d;
  return 0;
}

// Builds the inverse by bordering: from the inverse of the leading m × m block it derives that of
// the next larger one. On 576 the output is left as it was.
int16_t InvertSymmetric(const std::vector<double>& a, int n, double tolerance, std::vector<double>* inverse) {
  std::vector<double> b(static_cast<size_t>(n) * n, 0.0);
  if (n == 0) {
    *inverse = b;
    return 0;
  }
  if (!(std::fabs(a[0]) >= tolerance)) return 576;
  b[0] = 1.0 / a[0];
  std::vector<double> s(n);
  for (int m = 1; m < n; ++m) {
    const double* row = a.data() + static_cast<size_t>(m) * n;
    for (int i = 0; i < m; ++i) {
      double v = 0.0;
      for (int j = 0; j < m; ++j) v += b[static_cast<size_t>(i) * n + j] * row[j];
      s[i] = v;
    }
    // What remains of the diagonal once the earlier rows are accounted for; near 0, the new row
    // depends on them. For 4, 2 / 2, 3 it is 3 - 2 × 0.5 = 2, and the inverse becomes 0.375, -0.25
    // / -0.25, 0.5.
    double d = row[m];
    for (int i = 0; i < m; ++i) d -= row[i] * s[i];
    if (!(std::fabs(d) >= tolerance)) return 576;
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < m; ++j) b[static_cast<size_t>(i) * n + j] += s[i] * s[j] / d;
    for (int i = 0; i < m; ++i) b[static_cast<size_t>(m) * n + i] = b[static_cast<size_t>(i) * n + m] = -s[i] / d;
    b[static_cast<size_t>(m) * n + m] = 1.0 / d;
  }
  *inverse = std::move(b);
  return 0;
}

/* The means of the design columns and of the log time (last), and the
** (q + 1) × (q + 1) centred sums of squares and cross-products about them,
** from which the sweep takes the least-squares start. Needs a row. */
static void BuildStartCrossProducts(const SurvRegData& data, std::vector<double>* mean, std::vector<double>* m) {
  const int q = data.q;
  const int32_t n = data.Count();
  mean->assign(q + 1, 0.0);
  for (int32_t r = 0; r < n; ++r) {
    for (int j = 0; j < q; ++j) (*mean)[j] += data.design[static_cast<size_t>(r) * q + j];
    (*mean)[q] += data.logTime[r];
  }
  for (double& v : *mean) v /= n;
  const int w = q + 1;
  m->assign(static_cast<size_t>(w) * w, 0.0);
  std::vector<double> c(w);
  for (int32_t r = 0; r < n; ++r) {
    // Centring takes the intercept out of the problem, so the sweep needs no column for it.
    for (int j = 0; j < q; ++j) c[j] = data.design[static_cast<size_t>(r) * q + j] - (*mean)[j];
    c[q] = data.logTime[r] - (*mean)[q];
    for (int j = 0; j < w; ++j)
      for (int k = 0; k <= j; ++k) (*m)[static_cast<size_t>(j) * w + k] += c[j] * c[k];
  }
  for (int j = 0; j < w; ++j)
    for (int k = 0; k < j; ++k) (*m)[static_cast<size_t>(k) * w + j] = (*m)[static_cast<size_t>(j) * w + k];
}

// Regresses the log time on the columns in the model by sweeping, taking censored times as if they
// were failures; the result serves only as a starting point. False means no start could be made,
// and SetStartingValues falls back to its defaults.
bool LeastSquaresStart(const SurvRegData& data, const std::vector<uint8_t>& bits, double tolerance,
                       std::vector<double>* start) {
  const int lead = LeadingCount(data.model);
  const int q = data.q;
  const int32_t n = data.Count();
  if (n < 1) return false;
  std::vector<double> mean, m;
  BuildStartCrossProducts(data, &mean, &m);
  const int w = q + 1;
  int swept = 0;
  for (int j = 0; j < q; ++j) {
    if (!bits[lead + j]) continue;
    if (SweepPivot(m, w, j, tolerance) != 0) return false;
    ++swept;
  }
  // Too few rows leave no residual degrees of freedom for the scale.
  if (n - swept - 1 <= 0) return false;
  start->assign(lead + q, 0.0);
  double intercept = mean[q];
  for (int j = 0; j < q; ++j) {
    if (!bits[lead + j]) continue;
    // After the sweeps the last row holds the slopes with their sign reversed, so the sign is
    // turned for the coefficient, and adding mean times this value subtracts the covariate's share
    // from the intercept.
    const double mq = m[static_cast<size_t>(q) * w + j];
    (*start)[lead + j] = -mq;
    intercept += mean[j] * mq;
  }
  (*start)[lead - 1] = intercept;
  if (lead == 2) {
    // The last diagonal element is now the residual sum of squares, divided by its degrees of
    // freedom.
    double s = std::sqrt(m[static_cast<size_t>(q) * w + q] / (n - swept - 1));
    // The divisors turn a residual standard deviation into the model's scale: the standard
    // extreme-value distribution has a deviation of about 1.28 and the standard logistic one of
    // about 1.81.
    if (data.model == kWeibull) s /= 1.28;
    if (data.model == kLogLogistic) s /= 1.81;
    (*start)[0] = s;
  }
  return true;
}

/* A bit per parameter: a leading parameter is estimated unless it is held
** (mode 2), a term's columns when the term is in the model. */
template <typename LeadMode>
static void SetParameterBits(int lead, LeadMode leadMode, const std::vector<SurvRegTerm>& terms,
                             std::vector<uint8_t>* bits, int* estimatedLead, int* termsIn) {
  // The two counters are added to, not set, so the caller starts them at 0.
  for (int i = 0; i < lead; ++i)
    if (leadMode(i) != 2) {
      (*bits)[i] = 1;
      ++*estimatedLead;
    }
  int f = lead;
  for (const SurvRegTerm& t : terms) {
    if (t.status != 0) ++*termsIn;
    // The columns of a nominal term enter and leave together.
    for (int c = 0; c < t.columns; ++c) (*bits)[f++] = t.status != 0;
  }
}

/* The covariance of the estimated parameters (idx) and its correlations.
** With terms out of the model the whole information is swept on the
** parameters in it instead of inverting their block, and the swept matrix
** is kept: what is left of it for a term out gives that term's score test.
** 576 when the information is singular. */
static int16_t CovarianceOfEstimates(const std::vector<double>& info, int p, const std::vector<int>& idx, bool keepSwept,
                                     double tolerance, std::vector<double>* swept, std::vector<double>* covariance,
                                     std::vector<double>* correlation) {
  const int k = static_cast<int>(idx.size());
  if (keepSwept) {
    *swept = info;
    // Once swept on the estimated parameters, their block of the matrix is its own inverse, the
    // covariance, while the block of the others is their information adjusted for those in the
    // model.
    for (int i : idx)
      if (SweepPivot(*swept, p, i, tolerance) != 0) return 576;
    *covariance = Block(*swept, p, idx);
  } else if (k > 0) {
    if (InvertSymmetric(Block(info, p, idx), k, tolerance, covariance) != 0) return 576;
  }
  *correlation = *covariance;
  for (int i = 0; i < k; ++i)
    for (int j = 0; j < k; ++j) {
      // The comparison below also catches a NaN from a negative product, so such a pair gets a
      // missing correlation.
      const double d = std::sqrt((*covariance)[i * k + i] * (*covariance)[j * k + j]);
      (*correlation)[i * k + j] = d > 0 ? (*covariance)[i * k + j] / d : Missing();
    }
  return 0;
}

SurvRegStep FitSurvRegModel(const SurvRegData& data, const std::vector<SurvRegTerm>& terms,
                           const SurvRegFitOptions& options) {
  SurvRegStep step;
  step.terms = terms;
  FitState s;
  s.data = &data;
  s.options = &options;
  s.lead = LeadingCount(data.model);
  s.p = s.lead + data.q;
  s.bits.assign(s.p, 0);
  s.params.assign(s.p, 0.0);
  // Leading parameter i: σ (models 2-4) then μ; leadMode[0] is μ's, [1] σ's.
  auto leadMode = [&](int i) { return (s.lead == 2 && i == 0) ? options.leadMode[1] : options.leadMode[0]; };
  int estimatedLead = 0, termsIn = 0;
  SetParameterBits(s.lead, leadMode, terms, &s.bits, &estimatedLead, &termsIn);
  SetStartingValues(s);
  step.status = IterateSurvRegFit(s, &step.iterations, &step.history);
  step.logLik = s.at.ll;
  step.params = s.params;
  // At the iteration limit the step is still completed with its tests, but any other failure
  // returns it with only the estimates, log-likelihood and history.
  if (step.status != 0 && step.status != 575) return step;
  const int16_t iterStatus = step.status;

  // Covariance of the estimated parameters, and for terms out of the model
  // the information left after adjusting for those in it.
  const std::vector<int> idx = SetIndexes(s.bits);
  const int k = static_cast<int>(idx.size());
  step.k = k;
  std::vector<double> swept;
  // The swept matrix is filled only in this case, and only the rows of terms out of the model read
  // it below.
  const bool someOut = termsIn < static_cast<int>(terms.size());
  if (CovarianceOfEstimates(s.at.info, s.p, idx, someOut, options.singularity, &swept, &step.covariance,
                            &step.correlation) != 0) {
    step.status = 576;
    return step;
  }
  // Valid only for an estimated parameter: for any other the search runs to the end and the index
  // falls outside the covariance.
  auto variance = [&](int full) {
    const int r = static_cast<int>(std::find(idx.begin(), idx.end(), full) - idx.begin());
    return step.covariance[static_cast<size_t>(r) * k + r];
  };
  auto reducedOf = [&](int full) { return static_cast<int>(std::find(idx.begin(), idx.end(), full) - idx.begin()); };

  for (int i = 0; i < s.lead; ++i) {
    SurvRegTermRow row;
    row.status = 3;
    row.test = MissingTest();
    row.test.df = 1;
    row.estimate = s.params[i];
    row.se = Missing();
    // A held parameter has no standard error or test, as it was not estimated.
    if (!s.bits[i]) {
      row.kind = 0;
    } else {
      row.kind = 1;
      const double v = variance(i);
      row.se = std::sqrt(v);
      // The scale gets a standard error but no test, since 0 is not a possible value for it.
      if (s.lead == 2 && i == 0) {
        if (row.estimate <= 0) row.estimate = row.se = Missing();
      } else {
        row.test = MakeTest(1, row.estimate * row.estimate / v);
      }
    }
    step.rows.push_back(row);
  }
  // The first parameter index of the current term. It advances by the term's columns whether the
  // term is in the model or not, since out-of-model columns keep their places.
  int f = s.lead;
  for (const SurvRegTerm& t : terms) {
    const int c = t.columns;
    const bool in = t.status != 0;
    if (c == 1) {
      SurvRegTermRow row;
      row.kind = 2;
      row.status = t.status;
      if (in) {
        const double v = variance(f);
        row.estimate = s.params[f];
        row.se = std::sqrt(v);
        row.test = MakeTest(1, row.estimate * row.estimate / v);
      } else {
        row.estimate = row.se = Missing();
        // The score test for adding the column: its squared gradient over its information adjusted
        // for the parameters already in the model.
        const double a = swept[static_cast<size_t>(f) * s.p + f];
        row.test = MakeTest(1, s.at.u[f] * s.at.u[f] / a);
      }
      step.rows.push_back(row);
    } else {
      // A term with several columns gets a heading row with the joint test. One row per column
      // follows only if the term is in the model; ChooseStepwiseTerm counts rows by the same rule.
      SurvRegTermRow head;
      head.kind = 3;
      head.status = t.status;
      head.estimate = head.se = Missing();
      std::vector<int> cols(c);
      std::iota(cols.begin(), cols.end(), f);
      std::vector<double> v(c);
      if (in) {
        std::vector<int> red(c);
        for (int j = 0; j < c; ++j) {
          red[j] = reducedOf(f + j);
          v[j] = s.params[f + j];
        }
        // The Wald test that the term's coefficients are all 0, using the inverse of their
        // covariance block.
        head.test = MakeTest(c, QuadraticInverse(Block(step.covariance, k, red), v, options.singularity));
        step.rows.push_back(head);
        for (int j = 0; j < c; ++j) {
          SurvRegTermRow row;
          row.kind = 4;
          row.status = t.status;
          const double var = variance(f + j);
          row.estimate = s.params[f + j];
          row.se = std::sqrt(var);
          row.test = MakeTest(1, row.estimate * row.estimate / var);
          step.rows.push_back(row);
        }
      } else {
        for (int j = 0; j < c; ++j) v[j] = s.at.u[f + j];
        // The score test for adding all the term's columns together, with no fit of the larger
        // model.
        head.test = MakeTest(c, QuadraticInverse(Block(swept, s.p, cols), v, options.singularity));
        step.rows.push_back(head);
      }
    }
    f += c;
  }

  GlobalModelTests(s, estimatedLead, &step);
  step.status = iterStatus;
  return step;
}

// Turns the rows read into the sorted data of the fit and the counts per stratum. Each row that is
// not excluded ends up as missing, dropped or usable. Returns 404 when no row is usable and 505
// when there is no failure.
int16_t BuildSurvRegRows(int model, bool logTime, int16_t strata, const std::vector<int16_t>& termLevels,
                         const std::vector<SurvRegRowInput>& rows, SurvRegData* data,
                         std::vector<SurvRegRowCounts>* counts, double* meanLogTime) {
  int q = 0;
  for (int16_t k : termLevels) q += k > 1 ? k - 1 : 1;
  *data = SurvRegData{};
  data->model = model;
  data->q = q;
  // Entry 0 is the total and entries 1 to strata are the strata. Without strata only entry 0 is
  // used.
  counts->assign(static_cast<size_t>(strata) + 1, SurvRegRowCounts{});
  double sumLog = 0.0;
  for (const SurvRegRowInput& row : rows) {
    if (row.excluded) continue;
    if (row.stratumMissing) {
      ++(*counts)[0].missing;
      continue;
    }
    const int16_t g = strata > 1 ? row.stratum : 1;
    SurvRegRowCounts& c = (*counts)[strata > 1 ? g : 0];
    if (row.anyMissing) {
      ++c.missing;
      continue;
    }
    const bool parametric = model != kPropHazards;
    // A time given as a log may have any value. Otherwise the parametric models need a time above
    // 0 because they take its log, while proportional hazards also accepts 0.
    const bool timeOk = (parametric && logTime) || (parametric ? row.time > 0 : row.time >= 0);
    if (!timeOk || row.censorState < 0) {
      ++c.dropped;
      continue;
    }
    const double t = parametric && logTime ? std::exp(row.time) : row.time;
    // Proportional hazards does not use the log time, so 0 is stored to keep the vectors equally
    // long.
    const double lt = parametric && logTime ? row.time : (parametric ? std::log(row.time) : 0.0);
    data->time.push_back(t);
    data->logTime.push_back(lt);
    data->censored.push_back(row.censorState == 0 ? 1 : 0);
    data->stratum.push_back(g);
    data->row.push_back(row.position);
    sumLog += lt;
    ++c.usable;
    ++(row.censorState == 0 ? c.censored : c.failures);
    for (size_t term = 0; term < termLevels.size(); ++term) {
      const int16_t k = termLevels[term];
      const double v = term < row.values.size() ? row.values[term] : 0.0;
      if (k <= 1) {
        data->design.push_back(v);
      } else {
        // One indicator for each level but the last. With three levels, level 1 gives 1, 0, level
        // 2 gives 0, 1 and level 3 gives 0, 0.
        for (int16_t j = 1; j < k; ++j) data->design.push_back(static_cast<int>(v) == j ? 1.0 : 0.0);
      }
    }
  }
  if (strata > 1) {
    SurvRegRowCounts& all = (*counts)[0];
    // The totals are added to what entry 0 already has, which keeps the rows without a stratum in
    // its missing count.
    for (int16_t g = 1; g <= strata; ++g) {
      SurvRegRowCounts& c = (*counts)[g];
      all.usable += c.usable, all.failures += c.failures, all.censored += c.censored;
      all.missing += c.missing, all.dropped += c.dropped;
      if (c.usable > 0) c.percentCensored = c.censored * 100.0 / c.usable;
    }
  }
  const SurvRegRowCounts& all = (*counts)[0];
  // These checks also guard the divisions by the usable count below.
  if (all.usable < 1) return 404;
  if (all.failures == 0) return 505;
  (*counts)[0].percentCensored = all.censored * 100.0 / all.usable;
  *meanLogTime = model == kPropHazards ? 0.0 : sumLog / all.usable;
  // Sorting comes last; the counts and the mean do not depend on order, and each row's position
  // moves with it.
  SortSurvRegData(data);
  return 0;
}

// The survival probability at time t for a linear predictor eta, missing when t is not above 0.
// The exponential model ignores sigma. A Weibull with sigma 1 and eta 0 gives exp(-1), about
// 0.368, at t = 1.
double FittedSurvival(int model, double sigma, double eta, double t) {
  if (!(t > 0)) return Missing();
  const double z = (std::log(t) - eta) / (model == kExponential ? 1.0 : sigma);
  switch (model) {
    case kExponential:
    case kWeibull: return std::exp(-std::exp(z));
    case kLogNormal: return NormalUpper(z);
    case kLogLogistic: return 1.0 / (1.0 + std::exp(z));
    default: return Missing();
  }
}

std::vector<SurvRegTerm> InitialTerms(const std::vector<int16_t>& forcedColumns,
                                      const std::vector<int16_t>& candidateColumns, int32_t stepMethod) {
  std::vector<SurvRegTerm> terms;
  for (int16_t c : forcedColumns) terms.push_back({c, 3});
  // The status decides what the stepwise pass may do: it enters only terms with 0 and removes only
  // those with 2. Forced terms, with 3, therefore stay in. Method 1 starts with the candidates
  // out, method 2 with them in, and otherwise they are in with 1.
  const int16_t status = stepMethod == 1 ? 0 : stepMethod == 2 ? 2 : 1;
  for (int16_t c : candidateColumns) terms.push_back({c, status});
  return terms;
}

SurvRegStep BuildInitialModel(const SurvRegData& data, const std::vector<int16_t>& forcedColumns,
                              const std::vector<int16_t>& candidateColumns, int32_t stepMethod,
                              const SurvRegFitOptions& options) {
  return FitSurvRegModel(data, InitialTerms(forcedColumns, candidateColumns, stepMethod), options);
}

// Picks at most one change for the next step, as a 1-based term number with 0 for none: the
// removable term with the largest p value, or failing that the absent term with the smallest.
void ChooseStepwiseTerm(const SurvRegStep& step, int lead, double pEnter, double pRemove, int* remove, int* enter) {
  *remove = *enter = 0;
  double smallest = 1.0, largest = 0.0;
  int best = 0, worst = 0;
  size_t row = static_cast<size_t>(lead);
  for (size_t t = 0; t < step.terms.size() && row < step.rows.size(); ++t) {
    const SurvRegTermRow& r = step.rows[row];
    const int16_t c = step.terms[t].columns;
    // Moves to the next term's first row. A 4-level term in the model takes 1 + 3 = 4 rows; a term
    // that is out, or has a single column, takes one.
    row += (r.status != 0 && c > 1) ? c + 1 : 1;
    if (r.kind != 2 && r.kind != 3) continue;
    const double p = r.test.p;
    // A term whose test could not be computed is neither entered nor removed.
    if (IsMissingExtended(p)) continue;
    if (r.status == 0 && p < smallest) smallest = p, best = static_cast<int>(t) + 1;
    if (r.status == 2 && p > largest) largest = p, worst = static_cast<int>(t) + 1;
  }
  // Removal has priority, so an entry is considered only when no term exceeds the removal limit.
  if (worst != 0 && largest > pRemove)
    *remove = worst;
  else if (best != 0 && smallest < pEnter)
    *enter = best;
}

int16_t RunStepwiseSelection(const SurvRegData& data, const SurvRegFitOptions& options, double pEnter, double pRemove,
                             std::vector<SurvRegStep>* steps) {
  return RunStepwiseSelection(data, options, pEnter, pRemove, steps, nullptr, nullptr);
}

int16_t RunStepwiseSelection(const SurvRegData& data, const SurvRegFitOptions& options, double pEnter, double pRemove,
                             std::vector<SurvRegStep>* steps, bool (*stopped)(void*), void* context) {
  const int lead = LeadingCount(data.model);
  // A bound on the number of changes, so that terms entering and leaving in turn cannot go on for
  // ever.
  const size_t limit = 2 * steps->front().terms.size();
  int lastChanged = 0;
  for (size_t k = 1; k <= limit; ++k) {
    // A reference into the vector, so it must not be used once a new step has been added below.
    const SurvRegStep& prev = steps->back();
    int remove = 0, enter = 0;
    ChooseStepwiseTerm(prev, lead, pEnter, pRemove, &remove, &enter);
    if (remove == 0 && enter == 0) return 0;
    std::vector<SurvRegTerm> terms = prev.terms;
    if (remove != 0) terms[remove - 1].status = 0;
    if (enter != 0) terms[enter - 1].status = 2;
    SurvRegStep step = FitSurvRegModel(data, terms, options);
    // A step that fails is not added, so the vector ends with the last good model and the status
    // tells why the pass ended.
    switch (step.status) {
      case 0: break;
      case kOMComputationOutOfMemory: return kRMStepwiseNoMemory;
      case kRMIterationLimit: return kRMStepwiseIterationLimit;
      case kRMSingular: return kRMStepwiseSingular;
      case kRMMissingLikelihood: return kRMStepwiseMissingLikelihood;
      case kRMDiverging: return kRMStepwiseDiverging;
      default: return step.status;
    }
    step.entered = static_cast<int16_t>(enter);
    step.removed = static_cast<int16_t>(remove);
    steps->push_back(std::move(step));
    const int changed = remove != 0 ? remove : enter;
    // Changing the same term twice in a row means it entered and left at once, or the reverse, and
    // would do so again. The second change is already stored as a step.
    if (k == limit || changed == lastChanged) return 0;
    if (stopped != nullptr && stopped(context)) return kOMStoppedByUser;
    lastChanged = changed;
  }
  return 0;
}

}  // namespace survival
