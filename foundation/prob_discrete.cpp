/*
** Factorials, binomial coefficients, the binomial, fair-binomial and
** Poisson distribution functions, and their inverses.
**
** Distribution functions: exact sums for small n (binomial n <= 12, Poisson
** below its mean), otherwise the identities P(X <= k) = 1 - I_p(k+1, n-k)
** for the binomial and P(X <= k) = 1 - P(k+1, mean) for the Poisson, through
** AS 63 (accuracy about 1e-9) and AS 32 (about 1e-14).
** ReturnBinomial: halving of the bracket [0, n] to its last bits on the
** continuous extension 1 - I_p(x, n+1-x), computed by the accurate beta
** ratio of prob_tails.cpp (about 1e-14 relative), so the limit is exact to
** the digits shown.
** ReturnPoisson: bisection on the continuous extension 1 - P(x+1, mean),
** which agrees with the distribution function at whole numbers; the search
** stops when the function is within 1e-6 of the target (not when the
** interval is narrow) and gives up after 1000 evaluations.
** choose: exact in 64-bit arithmetic by the multiplicative formula, each
** partial product C(n, i) being whole; a coefficient beyond the 32-bit
** range answers the missing long rather than a wrapped number.
*/
#include "foundation/prob_discrete.h"

#include <cmath>

#include "foundation/missing_values.h"
#include "foundation/prob_gamma_beta.h"
#include "foundation/prob_tails.h"
#include "probability.h"

using nbprob::RoundPValue;

namespace {

constexpr SInt32 kExactFactorialLimit = 21;
constexpr SInt32 kExactBinomialLimit = 12;
constexpr double kQuantileTolerance = 1e-6;
constexpr SInt32 kQuantileMaxSteps = 1000;
constexpr int kBinomialHalvings = 2200;
constexpr double kBinomialSettled = 1e-16;
constexpr double kPoissonMeanLimit = 1e8;
constexpr double kPoissonSmallMean = 2.0;
constexpr double kPoissonSmallMeanBound = 10.0;
constexpr double kPoissonBoundFactor = 5.0;

}  // namespace

extern "C" {

UInt32 factorial(SInt32 n) {
  UInt32 product = 1;
  for (SInt32 i = 2; i <= n; ++i) product *= UInt32(i);
  return product;
}

double realFactorial(SInt32 n) {
  if (n < kExactFactorialLimit) {
    double product = 1.0;
    for (SInt32 i = 2; i <= n; ++i) product *= i;
    return product;
  }
  return std::exp(loggamma(double(n) + 1.0));
}

SInt32 choose(SInt32 n, SInt32 k) {
  if (n < 0 || k < 0 || k > n) return 0;
  SInt32 m = k < n - k ? k : n - k;
  /* C(n, i) grows with i up to m, so once a partial coefficient leaves the
     32-bit range the answer does too. */
  SInt64 c = 1;
  for (SInt32 i = 1; i <= m; ++i) {
    c = c * (SInt64(n) - i + 1) / i;
    if (c > INT32_MAX) return ReturnMissingLong();
  }
  return SInt32(c);
}

double realChoose(SInt32 n, SInt32 k) {
  if (n < 0 || k < 0 || k > n) return 0.0;
  SInt32 m = k < n - k ? k : n - k;
  if (n < kExactFactorialLimit) {
    double numerator = 1.0, denominator = 1.0;
    for (SInt32 i = 1; i <= m; ++i) {
      numerator *= double(n - i + 1);
      denominator *= double(i);
    }
    return numerator / denominator;
  }
  double logSum = 0.0;
  for (SInt32 i = 1; i <= m; ++i) logSum += std::log(double(n - i + 1)) - std::log(double(i));
  return std::exp(logSum);
}

double ProbBinomial(SInt32 n, double p, SInt32 k, UInt8 round) {
  if (!(p >= 0.0 && p <= 1.0) || n < 1) return ReturnMissingExtended();
  if (k < 0) return 0.0;
  if (p == 0.0) return 1.0;
  if (k >= n) return 1.0;
  if (p == 1.0) return 0.0;
  double result;
  if (n <= kExactBinomialLimit) {
    result = 0.0;
    for (SInt32 i = 0; i <= k; ++i) result += realChoose(n, i) * std::pow(p, i) * std::pow(1.0 - p, n - i);
  } else {
    result = 1.0 - IncompleteBeta(p, double(k) + 1.0, double(n - k));
  }
  return RoundPValue(result, round);
}

double ProbFairBinomial(SInt32 n, SInt32 k, UInt8 round) {
  if (n < 1) return ReturnMissingExtended();
  if (k < 0) return 0.0;
  if (k >= n) return 1.0;
  double result;
  if (n <= kExactBinomialLimit) {
    double sum = 0.0;
    for (SInt32 i = 0; i <= k; ++i) sum += realChoose(n, i);
    result = std::pow(0.5, n) * sum;
  } else {
    result = 1.0 - IncompleteBeta(0.5, double(k) + 1.0, double(n - k));
  }
  return RoundPValue(result, round);
}

double ProbPoisson(double mean, SInt32 k, UInt8 round) {
  if (!(mean > 0.0) || k < 0) return ReturnMissingExtended();
  double result;
  if (double(k) + 1.0 <= mean) {
    result = 1.0 - IncompleteGamma(mean, double(k) + 1.0);
  } else {
    double sum = 0.0;
    for (SInt32 i = 0; i <= k; ++i) sum += std::pow(mean, i) / realFactorial(i);
    result = std::exp(-mean) * sum;
    /* Past a mean of about 700 e^-mean underflows, and from k near 170 the
       powers overflow; the same terms are then taken from logarithms. */
    if (!std::isfinite(result) || std::exp(-mean) == 0.0) {
      double logMean = std::log(mean);
      result = 0.0;
      for (SInt32 i = 0; i <= k; ++i) result += std::exp(i * logMean - mean - loggamma(i + 1.0));
    }
  }
  return RoundPValue(result, round);
}

double BisectQuantile(double target, double low, double high, double tolerance, SInt32 maxSteps,
                      QuantileFunction f, void* context) {
  if (!(target > 0.0 && target < 1.0) || !(high >= low) || !(tolerance > 0.0) || f == nullptr)
    return ReturnMissingExtended();
  /* A missing value at the low end passes: the extensions are undefined at
     0 itself although they tend to 0 there. */
  if (f(low, context) > target) return ReturnMissingExtended();
  double atHigh = f(high, context);
  if (IsMissingExtended(atHigh) || atHigh < target) return ReturnMissingExtended();
  double x = (low + high) / 2.0;
  double v = f(x, context);
  SInt32 count = 1;
  for (;;) {
    if (std::fabs(v - target) <= tolerance) return x;
    if (++count > maxSteps) return ReturnMissingExtended();
    if (target <= v)
      high = x;
    else
      low = x;
    x = (low + high) / 2.0;
    v = f(x, context);
  }
}

double BinomialCdfContinuous(double x, void* context) {
  const auto* c = static_cast<const BinomialContext*>(context);
  if (c == nullptr || c->n < 0 || !(c->p >= 0.0 && c->p <= 1.0)) return ReturnMissingExtended();
  return 1.0 - IncompleteBeta(c->p, x, double(c->n) + 1.0 - x);
}

double PoissonCdfContinuous(double x, void* context) {
  const auto* mean = static_cast<const double*>(context);
  if (!(x >= 0.0) || mean == nullptr || !(*mean > 0.0)) return ReturnMissingExtended();
  return 1.0 - IncompleteGamma(*mean, x + 1.0);
}

double ReturnBinomial(SInt32 n, double p, double prob) {
  if (n < 0 || !(p >= 0.0 && p <= 1.0) || !(prob > 0.0 && prob < 1.0)) return ReturnMissingExtended();
  if (n == 0 || p == 0.0) return 0.0;
  /* The continuous function rises from 0 just right of x = 0 to (1 - p)^n at
     x = 1, so a probability below (1 - p)^n still has its root inside
     (0, 1): the lower probability limit of a chart with a small expected
     count. It is found by halving the bracket to its last bits, on the
     accurate beta ratio, since the limit is shown to as many digits as the
     data. */
  const double q = 1.0 - p;
  auto cdf = [n, p, q](double x) {
    double lower, upper;
    nbprob::BetaRatioPair(x, double(n) + 1.0 - x, p, q, &lower, &upper);
    return upper;
  };
  double low = 0.0, high = double(n);
  if (cdf(high) < prob) return ReturnMissingExtended();
  for (int step = 0; step < kBinomialHalvings && high - low > kBinomialSettled * high; ++step) {
    const double mid = 0.5 * (low + high);
    (cdf(mid) < prob ? low : high) = mid;
  }
  return 0.5 * (low + high);
}

double ReturnPoisson(double mean, double prob) {
  if (!(mean > 0.0 && mean <= kPoissonMeanLimit) || !(prob > 0.0 && prob < 1.0))
    return ReturnMissingExtended();
  if (std::exp(-mean) >= prob) return 0.0;
  double upper;
  if (prob < 0.5)
    upper = mean;
  else
    upper = mean <= kPoissonSmallMean ? kPoissonSmallMeanBound : kPoissonBoundFactor * mean;
  return BisectQuantile(prob, 0.0, upper, kQuantileTolerance, kQuantileMaxSteps,
                        PoissonCdfContinuous, &mean);
}
}
