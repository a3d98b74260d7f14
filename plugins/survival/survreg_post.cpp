/*
** The outputs of a fitted survival regression; see survival_reg_post.h.
**
** Baseline survival of the proportional hazards model: the estimate of
** J. D. Kalbfleisch and R. L. Prentice ("Marginal likelihoods based on
** Cox's regression and life model", Biometrika 60, 1973), a product over the
** failure times of the conditional survival alpha at covariates 0. For a
** lone failure alpha = (1 − θ/R)^(1/θ), computed through log1p so that a
** large risk set R keeps its relative precision; a tie group solves
** Σ θj / (1 − alpha^θj) = R by Newton's method with step halving (the root is
** unique in (0, 1): the left side rises from Σθj to infinity), to an absolute
** step of the fit's convergence; near the root Newton's step squares the
** error, so alpha is good to about the square of that limit.
**
** Residuals follow the counting-process forms of T. M. Therneau, P. M.
** Grambsch and T. R. Fleming ("Martingale-based residuals for survival
** models", Biometrika 77, 1990) with Breslow's hazard increments d/R. The
** risk sums of the residuals are gathered once from the last row backwards
** and kept per time group: taking rows off a running total would lose the
** small risk sets at the end of a long stratum to cancellation.
**
** Tests of test sets: Wald from the fitted covariance; the score test
** U'I⁻¹U at the reduced fit, whose gradient vanishes on the reduced
** parameters, so the statistic is U_e'(I_ee − I_er I_rr⁻¹ I_re)⁻¹U_e, the
** block found by sweeping I on the reduced parameters.
*/
#include "plugins/survival/survival_reg_post.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "analysis.h"
#include "busy_signals.h"
#include "foundation/missing_values.h"
#include "probability.h"

namespace survival {

namespace {

// Newton's method on a tie group converges in a handful of steps; the cap
// only ends a group that would otherwise loop (maxIterations 0, or a
// degenerate equation).
constexpr int kTieNewtonCap = 200;
// Rows between two polls of the user stop: frequent enough to feel
// immediate, rare enough not to show in a million-row pass.
constexpr int32_t kPollRows = 1024;
constexpr double kInvSqrt2 = 0.70710678118654752440;


/* Any value that is not a finite number shows as the missing value. */
double Canonical(double x) { return std::isfinite(x) ? x : Missing(); }

bool StopPolled(int32_t row) { return row % kPollRows == 0 && StopComputation(); }

ChiSquare MakePostFitTest(int32_t df, double chi) {
  if (df < 1 || !Finite(chi)) return MissingTest();
  ChiSquare t;
  t.df = df;
  t.chiSquare = chi;
  t.p = OldProbChi(df, chi, 0);
  return t;
}

double NormalUpperTail(double z) { return 0.5 * std::erfc(z * kInvSqrt2); }

/* z with upper tail area p. */
double UpperNormalQuantile(double p) {
  if (!(p > 0.0 && p < 1.0)) return Missing();
  return -ExactNormalQuantile(p);
}

int Lead(const SurvRegData& data) { return LeadingCount(data.model); }
double Mu(const SurvRegData& data, const SurvRegStep& s) { return s.params[Lead(data) - 1]; }
double Sigma(const SurvRegData& data, const SurvRegStep& s) { return Lead(data) == 2 ? s.params[0] : 1.0; }

/* x'b over the model's columns. */
double LinearPredictor(const SurvRegData& data, const SurvRegStep& s, const std::vector<int>& cols, int32_t row) {
  const double* x = data.design.data() + static_cast<size_t>(row) * data.q;
  const int lead = Lead(data);
  double eta = 0.0;
  for (int c : cols) eta += x[c] * s.params[lead + c];
  return eta;
}

/* Last row + 1 of the stratum that starts at begin. */
int32_t StratumEnd(const SurvRegData& data, int32_t begin) {
  int32_t end = begin + 1;
  while (end < data.Count() && data.stratum[end] == data.stratum[begin]) ++end;
  return end;
}

/* Last row + 1 of the time group that starts at row i: a censored row alone,
** or a failure with the failures of its time that follow it when the data
** have ties. */
int32_t TimeGroupEnd(const SurvRegData& data, int32_t i, int32_t end) {
  int32_t j = i + 1;
  if (!data.censored[i] && data.ties)
    while (j < end && !data.censored[j] && data.time[j] == data.time[i]) ++j;
  return j;
}

/* ln S(z) of the parametric models' standard error distributions. */
double LogSurvival(int model, double z) {
  switch (model) {
    case kExponential:
    case kWeibull: return -std::exp(z);
    case kLogNormal: return std::log(NormalUpperTail(z));
    case kLogLogistic: return -std::log1p(std::exp(z));
    default: return Missing();
  }
}

/* ---- Baseline survival ---- */

/* alpha of a tie group rows [first, last] with risk sum r; missing when the
** iteration fails. laterRows: rows at risk besides the group. */
int16_t TieGroupAlpha(const std::vector<double>& theta, int32_t first, int32_t last, double r, bool laterRows,
                      const SurvRegFitOptions& options, double* alpha) {
  // With nobody else at risk the equation's root is 0 itself.
  if (!laterRows) {
    *alpha = 0.0;
    return 0;
  }
  const int limit = options.maxIterations > 0 ? std::min<int>(options.maxIterations, kTieNewtonCap) : kTieNewtonCap;
  const double d = static_cast<double>(last - first + 1);
  double a = std::exp(-d / r), step = 0.0;
  bool accepted = true;
  for (int iteration = 1; iteration <= limit; ++iteration) {
    if (accepted) {
      double f = -r, slope = 0.0;
      for (int32_t j = first; j <= last; ++j) {
        const double p = std::pow(a, theta[j]);
        const double rest = 1.0 - p;
        f += theta[j] / rest;
        slope += theta[j] * theta[j] * p / (rest * rest * a);
      }
      step = f / slope;
      if (!Finite(f) || !Finite(slope) || !Finite(step)) break;
    } else {
      step /= 2.0;
    }
    const double trial = a - step;
    accepted = trial >= 0.0 && trial <= 1.0;
    if (accepted) {
      a = trial;
      if (std::fabs(step) <= options.convergence) {
        *alpha = a;
        return 0;
      }
    }
    if (StopComputation()) return kAnalysisStopped;
  }
  *alpha = Missing();
  return 0;
}

int16_t ProportionalHazardsBaseline(const SurvRegData& data, const SurvRegStep& last, const SurvRegFitOptions& options,
                                    std::vector<double>& out) {
  const int32_t n = data.Count();
  const std::vector<int> cols = ModelColumns(last);
  const bool covariates = !cols.empty();
  std::vector<double> theta(covariates ? n : 0);
  for (int32_t i = 0; i < static_cast<int32_t>(theta.size()); ++i)
    theta[i] = std::exp(LinearPredictor(data, last, cols, i));
  constexpr double kCarry = -1.0;  // a row that takes the survival of the row before it
  for (int32_t begin = 0; begin < n;) {
    const int32_t end = StratumEnd(data, begin);
    double r = 0.0;
    for (int32_t i = end - 1; i >= begin;) {
      const double th = covariates ? theta[i] : 1.0;
      r += th;
      if (data.censored[i]) {
        out[i--] = kCarry;
        continue;
      }
      int32_t first = i;
      if (data.ties)
        while (first - 1 >= begin && !data.censored[first - 1] && data.time[first - 1] == data.time[i]) {
          --first;
          r += covariates ? theta[first] : 1.0;
        }
      const int32_t d = i - first + 1;
      double alpha;
      if (d == 1)
        alpha = covariates ? std::exp(std::log1p(-th / r) / th) : 1.0 - 1.0 / r;
      else if (!covariates)
        alpha = 1.0 - d / r;
      else if (int16_t status = TieGroupAlpha(theta, first, i, r, i + 1 < end, options, &alpha); status != 0)
        return status;
      out[first] = alpha;
      for (int32_t j = first + 1; j <= i; ++j) out[j] = kCarry;
      if (StopPolled(i)) return kAnalysisStopped;
      i = first - 1;
    }
    double s = 1.0;
    for (int32_t i = begin; i < end; ++i) {
      if (IsMissingExtended(out[i])) {
        std::fill(out.begin() + i, out.begin() + end, Missing());
        break;
      }
      if (out[i] >= 0.0) s *= out[i];
      out[i] = s;
    }
    begin = end;
  }
  return 0;
}

/* ---- Probability plot ---- */

/* The model time at which the fitted survival of μ and σ alone is s. */
double ModelTime(int model, double mu, double sigma, double s) {
  if (!(s > 0.0 && s < 1.0)) return Missing();
  switch (model) {
    case kExponential: return -std::exp(mu) * std::log(s);
    case kWeibull: return std::pow(-std::log(s) * std::exp(mu / sigma), sigma);
    case kLogNormal: return std::exp(mu + sigma * UpperNormalQuantile(s));
    case kLogLogistic: return std::pow((1.0 - s) / s * std::exp(mu / sigma), sigma);
    default: return Missing();
  }
}

/* ---- Per-row outputs ---- */

/* Breslow increments per time group, gathered backwards: at the first row of
** each failure group dH = d/R, and for the score residuals the group's mean
** covariates S1/R. */
struct RiskIncrements {
  std::vector<double> hazard;  // per row, 0 except at the first row of a failure group
  std::vector<double> mean;    // per row × model column, set where hazard is
};

void GatherIncrements(const SurvRegData& data, const std::vector<int>& cols, const std::vector<double>& theta,
                      int32_t begin, int32_t end, bool scores, RiskIncrements& inc) {
  const int k = static_cast<int>(cols.size());
  double r = 0.0;
  std::vector<double> s1(scores ? k : 0, 0.0);
  // Groups are found forwards; walk their starts backwards.
  std::vector<int32_t> starts;
  for (int32_t i = begin; i < end; i = TimeGroupEnd(data, i, end)) starts.push_back(i);
  int32_t groupEnd = end;
  for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
    const int32_t first = *it;
    for (int32_t i = first; i < groupEnd; ++i) {
      r += theta[i];
      if (scores) {
        const double* x = data.design.data() + static_cast<size_t>(i) * data.q;
        for (int c = 0; c < k; ++c) s1[c] += theta[i] * x[cols[c]];
      }
    }
    if (!data.censored[first]) {
      inc.hazard[first] = (groupEnd - first) / r;
      if (scores)
        for (int c = 0; c < k; ++c) inc.mean[static_cast<size_t>(first) * k + c] = s1[c] / r;
    }
    groupEnd = first;
  }
}

struct CaseLayout {
  bool survival = false, eta = false, se = false, martingale = false, deviance = false, score = false;
};

int16_t FillCaseOutputs(const SurvRegData& data, const SurvRegStep& last, const std::vector<double>& baseline,
                        const CaseLayout& want, int width, std::vector<double>& values) {
  const int32_t n = data.Count();
  const bool cox = data.model == kPropHazards;
  const std::vector<int> cols = ModelColumns(last);
  const int k = static_cast<int>(cols.size());
  const int lead = Lead(data);

  // The covariance block of the coefficients: in the step's covariance they
  // follow the estimated leading parameters, in design order.
  std::vector<double> v;
  if (want.se && k > 0 && last.k > 0) {
    int estimatedLead = 0;
    for (int i = 0; i < lead && i < static_cast<int>(last.rows.size()); ++i)
      if (last.rows[i].kind == 1) ++estimatedLead;
    if (estimatedLead + k == last.k) {
      v.resize(static_cast<size_t>(k) * k);
      for (int a = 0; a < k; ++a)
        for (int b = 0; b < k; ++b)
          v[static_cast<size_t>(a) * k + b] =
              last.covariance[static_cast<size_t>(estimatedLead + a) * last.k + estimatedLead + b];
    }
  }

  const bool residuals = cox && (want.martingale || want.deviance || want.score);
  std::vector<double> eta(n), theta(n);
  for (int32_t i = 0; i < n; ++i) {
    eta[i] = k > 0 ? LinearPredictor(data, last, cols, i) : 0.0;
    theta[i] = k > 0 ? std::exp(eta[i]) : 1.0;
  }
  RiskIncrements inc;
  if (residuals) {
    inc.hazard.assign(n, 0.0);
    if (want.score) inc.mean.assign(static_cast<size_t>(n) * k, 0.0);
  }
  const double mu = cox ? 0.0 : Mu(data, last);
  const double sigma = cox ? 1.0 : Sigma(data, last);
  std::vector<double> a(k), scoreAt(k);

  for (int32_t begin = 0; begin < n;) {
    const int32_t end = StratumEnd(data, begin);
    if (residuals) GatherIncrements(data, cols, theta, begin, end, want.score, inc);
    double h = 0.0, b = 0.0;
    std::fill(a.begin(), a.end(), 0.0);
    for (int32_t first = begin; first < end;) {
      const int32_t groupEnd = TimeGroupEnd(data, first, end);
      const double dh = residuals ? inc.hazard[first] : 0.0;
      if (residuals) {
        h += dh;
        b += dh;
        if (want.score)
          for (int c = 0; c < k; ++c) a[c] += dh * inc.mean[static_cast<size_t>(first) * k + c];
      }
      for (int32_t i = first; i < groupEnd; ++i) {
        const double delta = data.censored[i] ? 0.0 : 1.0;
        // A model without covariates may come without its design.
        const double* x = k > 0 ? data.design.data() + static_cast<size_t>(i) * data.q : nullptr;
        double* out = values.data() + static_cast<size_t>(i) * width;
        // Cox: S0(t)^θ; parametric: the fitted curve at the row's own predictor.
        double survival, martingale;
        if (cox) {
          // Without a baseline (it failed) the predicted survival is missing.
          const double s0 = static_cast<size_t>(i) < baseline.size() ? baseline[i] : Missing();
          survival = IsMissingExtended(s0) ? Missing() : std::pow(s0, theta[i]);
          martingale = delta - theta[i] * h;
        } else {
          const double logS = LogSurvival(data.model, (data.logTime[i] - eta[i] - mu) / sigma);
          survival = std::exp(logS);
          martingale = delta + logS;
        }
        if (want.survival) *out++ = Canonical(survival);
        if (want.eta) *out++ = Canonical(eta[i]);
        if (want.se) {
          double q = 0.0;
          const int kv = v.empty() ? 0 : k;
          for (int c = 0; c < kv; ++c)
            for (int e = 0; e < kv; ++e) q += x[cols[c]] * v[static_cast<size_t>(c) * k + e] * x[cols[e]];
          *out++ = Canonical(std::sqrt(q));
        }
        if (want.martingale) *out++ = Canonical(martingale);
        if (want.deviance) {
          // A censored row with residual 0 has deviance 0 (0 · ln 0 taken as 0).
          const double inner = delta > 0 ? martingale + std::log1p(-martingale) : martingale;
          const double dev = std::sqrt(std::max(0.0, -2.0 * inner));
          *out++ = std::isfinite(martingale) ? (martingale < 0 ? -dev : dev) : Missing();
        }
        if (want.score) {
          const double* mean = inc.mean.data() + static_cast<size_t>(first) * k;
          for (int c = 0; c < k; ++c) {
            const double xc = x[cols[c]];
            double value = theta[i] * (a[c] - xc * b);
            if (delta > 0) value += xc - mean[c];
            *out++ = Canonical(value);
          }
        }
        if (StopPolled(i)) return kAnalysisStopped;
      }
      first = groupEnd;
    }
    begin = end;
  }
  return 0;
}

/* ---- Test sets ---- */

/* The observed information of the parametric models with the terms that the
** fit's own information leaves out (they carry the gradient, which vanishes
** only at the full model's maximum): −∂²ℓ/∂σ² gains 2·Uσ/σ and −∂²ℓ/∂σ∂θ
** gains Uθ/σ for every other parameter θ. */
void CompleteScaleInformation(const SurvRegData& data, const std::vector<double>& params, LogLikValue& at) {
  if (Lead(data) != 2) return;
  const int p = static_cast<int>(at.u.size());
  const double sigma = params[0];
  at.info[0] += 2.0 * at.u[0] / sigma;
  for (int j = 1; j < p; ++j) {
    at.info[j] += at.u[j] / sigma;
    at.info[static_cast<size_t>(j) * p] += at.u[j] / sigma;
  }
}

SurvRegData CentredCopy(const SurvRegData& data) {
  SurvRegData c = data;
  const int32_t n = c.Count();
  for (int j = 0; j < c.q; ++j) {
    double m = 0.0;
    for (int32_t i = 0; i < n; ++i) m += c.design[static_cast<size_t>(i) * c.q + j];
    m /= n;
    for (int32_t i = 0; i < n; ++i) c.design[static_cast<size_t>(i) * c.q + j] -= m;
  }
  return c;
}

/* Score statistic of the set's columns (parameter positions) at the reduced
** fit; missing when a sweep or the inversion fails. */
double ScoreStatistic(const SurvRegData& data, const SurvRegStep& reduced, const std::vector<int>& setParams,
                      double singularity) {
  LogLikValue at;
  const std::vector<uint8_t> all(data.q, 1);
  const int16_t status = data.model == kPropHazards ? CoxPartialLogLik(data, reduced.params, all, &at)
                                                    : ParametricLogLik(data, reduced.params, &at);
  if (status != 0 || !Finite(at.ll)) return Missing();
  CompleteScaleInformation(data, reduced.params, at);
  const int p = static_cast<int>(at.u.size());
  // Estimated parameters of the reduced model: its leading rows of kind 1 and
  // its coefficients in the model.
  const int lead = Lead(data);
  for (int i = 0; i < lead; ++i)
    if (reduced.rows[i].kind == 1 && SweepPivot(at.info, p, i, singularity) != 0) return Missing();
  for (int c : ModelColumns(reduced))
    if (SweepPivot(at.info, p, lead + c, singularity) != 0) return Missing();
  std::vector<double> u;
  for (int i : setParams) u.push_back(at.u[i]);
  return QuadraticInverse(Block(at.info, p, setParams), u, singularity);
}

}  // namespace

std::vector<int> ModelColumns(const SurvRegStep& step) {
  std::vector<int> cols;
  int f = 0;
  for (const SurvRegTerm& t : step.terms) {
    for (int c = 0; c < t.columns; ++c, ++f)
      if (t.status != 0) cols.push_back(f);
  }
  return cols;
}

int16_t ComputeBaselineSurvival(const SurvRegData& data, const SurvRegStep& last, const SurvRegFitOptions& options,
                                std::vector<double>* baseline) {
  try {
    const int32_t n = data.Count();
    baseline->assign(n, 0.0);
    if (data.model == kPropHazards) {
      const int16_t status = ProportionalHazardsBaseline(data, last, options, *baseline);
      if (status != 0) baseline->clear();
      return status;
    }
    const double mu = Mu(data, last), sigma = Sigma(data, last);
    for (int32_t i = 0; i < n; ++i) {
      (*baseline)[i] = std::exp(LogSurvival(data.model, (data.logTime[i] - mu) / sigma));
      if (StopPolled(i)) {
        baseline->clear();
        return kAnalysisStopped;
      }
    }
    return 0;
  } catch (const std::bad_alloc&) {
    baseline->clear();
    return kAnalysisNoMemory;
  }
}

int16_t ComputeProductLimitByGroup(const SurvRegData& data, std::vector<double>* values) {
  try {
    values->clear();
    const int32_t n = data.Count();
    values->reserve(std::count(data.censored.begin(), data.censored.end(), 0));
    for (int32_t begin = 0; begin < n;) {
      const int32_t end = StratumEnd(data, begin);
      double m = end - begin, s = 1.0;
      for (int32_t i = begin; i < end;) {
        const int32_t groupEnd = TimeGroupEnd(data, i, end);
        if (!data.censored[i]) {
          const double d = groupEnd - i;
          s *= 1.0 - d / m;
          values->insert(values->end(), groupEnd - i, s);
        }
        m -= groupEnd - i;
        if (StopPolled(i)) {
          values->clear();
          return kAnalysisStopped;
        }
        i = groupEnd;
      }
      begin = end;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    values->clear();
    return kAnalysisNoMemory;
  }
}

int16_t ComputeProbabilityPlotQuantiles(const SurvRegData& data, const SurvRegStep& last,
                                        std::vector<double>* quantiles, std::vector<double>* residualTimes) {
  quantiles->clear();
  residualTimes->clear();
  if (data.model == kPropHazards) return 0;
  try {
    const int32_t n = data.Count();
    const std::vector<int> cols = ModelColumns(last);
    // The walk reads times and censoring from one of two places: the rows as
    // they stand, or the residual times sorted by their absolute values.
    std::vector<double> signedTimes;
    bool ties = data.ties;
    if (!cols.empty()) {
      signedTimes.resize(n);
      for (int32_t i = 0; i < n; ++i) {
        const double r = data.time[i] / std::exp(LinearPredictor(data, last, cols, i));
        signedTimes[i] = data.censored[i] ? -r : r;
      }
      // At one absolute value a failure (positive) comes before a censored row.
      std::sort(signedTimes.begin(), signedTimes.end(), [](double a, double b) {
        const double fa = std::fabs(a), fb = std::fabs(b);
        return fa != fb ? fa < fb : a > b;
      });
      ties = false;
      for (int32_t i = 1; i < n && !ties; ++i) ties = signedTimes[i] > 0 && signedTimes[i] == signedTimes[i - 1];
    }
    auto censored = [&](int32_t i) { return signedTimes.empty() ? data.censored[i] != 0 : signedTimes[i] < 0; };
    auto time = [&](int32_t i) { return signedTimes.empty() ? data.time[i] : signedTimes[i]; };
    const double mu = Mu(data, last), sigma = Sigma(data, last);
    quantiles->reserve(std::count(data.censored.begin(), data.censored.end(), 0));
    double m = n, s = 1.0;
    for (int32_t i = 0; i < n;) {
      if (censored(i)) {
        m -= 1.0;
        ++i;
        continue;
      }
      int32_t j = i + 1;
      if (ties)
        while (j < n && !censored(j) && time(j) == time(i)) ++j;
      const double d = j - i;
      s *= 1.0 - d / m;
      // Where the product-limit survival reaches 0 the fitted time is infinite.
      quantiles->insert(quantiles->end(), j - i, ModelTime(data.model, mu, sigma, s));
      m -= d;
      if (StopPolled(i)) {
        quantiles->clear();
        return kAnalysisStopped;
      }
      i = j;
    }
    *residualTimes = std::move(signedTimes);
    return 0;
  } catch (const std::bad_alloc&) {
    quantiles->clear();
    residualTimes->clear();
    return kAnalysisNoMemory;
  }
}

uint32_t CaseOutputsAsked(int model, bool hasCovariates, uint32_t savedMask, bool output13, bool output14) {
  auto saved = [&](int bit) { return (savedMask & (1u << bit)) != 0; };
  const bool cox = model == kPropHazards;
  uint32_t asked = 0;
  if (saved(1) || saved(3) || saved(5)) asked |= 1u << kCasePredictedSurvival;
  if (saved(7) || output13 || (output14 && cox)) asked |= 1u << kCaseLinearPredictor;
  if (saved(8)) asked |= 1u << kCaseLinearPredictorSe;
  if (saved(9) || output13) asked |= 1u << kCaseMartingale;
  if ((saved(10) || output14) && cox) asked |= 1u << kCaseDeviance;
  if (saved(11) && cox && hasCovariates) asked |= 1u << kCaseScore;
  return asked;
}

int16_t ComputeCaseOutputs(const SurvRegData& data, const SurvRegStep& last, const std::vector<double>& baseline,
                           uint32_t asked, SurvRegCaseOutputs* outputs) {
  // Columns the model cannot have are never asked, so that asking for them
  // again does not count as a column missing from the stored set.
  const bool cox = data.model == kPropHazards;
  const int k = static_cast<int>(ModelColumns(last).size());
  uint32_t set = asked & ((1u << kCasePredictedSurvival) | (1u << kCaseLinearPredictor) |
                          (1u << kCaseLinearPredictorSe) | (1u << kCaseMartingale));
  if (cox) set |= asked & (1u << kCaseDeviance);
  if (cox && k > 0) set |= asked & (1u << kCaseScore);
  if (set == 0) return 0;
  if (!outputs->values.empty() && (set & ~outputs->set) == 0) return 0;
  *outputs = SurvRegCaseOutputs{};
  auto has = [&](int bit) { return (set & (1u << bit)) != 0; };
  CaseLayout want;
  want.survival = has(kCasePredictedSurvival);
  want.eta = has(kCaseLinearPredictor);
  want.se = has(kCaseLinearPredictorSe);
  want.martingale = has(kCaseMartingale);
  want.deviance = has(kCaseDeviance);
  want.score = has(kCaseScore);
  const int width = want.survival + want.eta + want.se + want.martingale + want.deviance + (want.score ? k : 0);
  try {
    std::vector<double> values(static_cast<size_t>(data.Count()) * width);
    const int16_t status = FillCaseOutputs(data, last, baseline, want, width, values);
    if (status != 0) return status;
    outputs->count = static_cast<int16_t>(width);
    outputs->set = set;
    outputs->values = std::move(values);
    return 0;
  } catch (const std::bad_alloc&) {
    return kAnalysisNoMemory;
  }
}

int16_t ComputeEffectTests(const SurvRegData& data, const SurvRegStep& step0, const SurvRegFitOptions& options,
                           const SurvRegTestSets& sets, std::vector<ChiSquare>* tests) {
  tests->clear();
  const bool wald = sets.kinds & kTestSetWald, score = sets.kinds & kTestSetScore, ratio = sets.kinds & kTestSetRatio;
  if (!(wald || score || ratio) || sets.stepMethod != 0) return 0;
  try {
    const int lead = Lead(data);
    int estimatedLead = 0;
    for (int i = 0; i < lead && i < static_cast<int>(step0.rows.size()); ++i)
      if (step0.rows[i].kind == 1) ++estimatedLead;
    const std::vector<int> modelCols = ModelColumns(step0);
    // The proportional hazards fits want centred columns; the statistics do
    // not change with the centre.
    const bool refits = score || ratio;
    SurvRegData centred;
    if (refits && data.model == kPropHazards) centred = CentredCopy(data);
    const SurvRegData& fitData = refits && data.model == kPropHazards ? centred : data;

    for (const std::vector<int>& members : sets.terms) {
      if (StopComputation()) {
        tests->clear();
        return kAnalysisStopped;
      }
      // The set's columns as parameter positions, and the reduced model.
      std::vector<int> setParams;
      std::vector<SurvRegTerm> reducedTerms = step0.terms;
      int f = lead;
      for (size_t t = 0; t < step0.terms.size(); ++t) {
        const SurvRegTerm& term = step0.terms[t];
        const bool member = std::find(members.begin(), members.end(), static_cast<int>(t)) != members.end();
        if (member && term.status != 0) {
          for (int c = 0; c < term.columns; ++c) setParams.push_back(f + c);
          reducedTerms[t].status = 0;
        }
        f += term.columns;
      }
      const int32_t df = static_cast<int32_t>(setParams.size());
      ChiSquare w = MissingTest(), sc = MissingTest(), lr = MissingTest();
      if (df > 0 && wald && step0.k > 0) {
        std::vector<int> positions;
        std::vector<double> b;
        for (int param : setParams) {
          const int rank = static_cast<int>(std::find(modelCols.begin(), modelCols.end(), param - lead) -
                                            modelCols.begin());
          positions.push_back(estimatedLead + rank);
          b.push_back(step0.params[param]);
        }
        w = MakePostFitTest(df, QuadraticInverse(Block(step0.covariance, step0.k, positions), b, options.singularity));
      }
      if (df > 0 && refits) {
        const SurvRegStep reduced = FitSurvRegModel(fitData, reducedTerms, options);
        if (reduced.status == kAnalysisStopped) {
          tests->clear();
          return kAnalysisStopped;
        }
        if (reduced.status == 0) {
          bool scoreFailed = false;
          if (score) {
            sc = MakePostFitTest(df, ScoreStatistic(fitData, reduced, setParams, options.singularity));
            scoreFailed = sc.df == 0;
          }
          if (ratio && !scoreFailed) lr = MakePostFitTest(df, 2.0 * (step0.logLik - reduced.logLik));
        }
      }
      if (wald) tests->push_back(w);
      if (score) tests->push_back(sc);
      if (ratio) tests->push_back(lr);
    }
    return 0;
  } catch (const std::bad_alloc&) {
    tests->clear();
    return kAnalysisNoMemory;
  }
}

}  // namespace survival
