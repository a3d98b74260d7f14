/*
** Factorials, binomial coefficients, the binomial, fair-binomial and
** Poisson distribution functions, and their inverses.
**
** Distribution functions: exact sums for the binomial with n <= 12,
** otherwise the identities P(X <= k) = 1 - I_p(k+1, n-k) for the binomial
** and P(X <= k) = Q(k+1, mean) for the Poisson, through the accurate beta
** and gamma ratios of prob_tails.cpp (about 1e-14 relative, the far tails
** included).
** ReturnBinomial: halving of the bracket [0, n] to its last bits on the
** continuous extension 1 - I_p(x, n+1-x), computed by the accurate beta
** ratio of prob_tails.cpp (about 1e-14 relative), so the limit is exact to
** the digits shown.
** ReturnPoisson: halving of its bracket to the last bits on the continuous
** extension Q(x+1, mean), which agrees with the distribution function at
** whole numbers, through the accurate gamma ratio.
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
    double lower;
    nbprob::BetaRatioPair(double(k) + 1.0, double(n - k), p, 1.0 - p, &lower, &result);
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
    double lower;
    nbprob::BetaRatioPair(double(k) + 1.0, double(n - k), 0.5, 0.5, &lower, &result);
  }
  return RoundPValue(result, round);
}

double ProbPoisson(double mean, SInt32 k, UInt8 round) {
  if (!(mean > 0.0) || k < 0) return ReturnMissingExtended();
  /* P(X <= k) = Q(k + 1, mean), the side the gamma ratio computes as
     itself where it is small, so a far tail keeps its digits. */
  double lower, upper;
  nbprob::GammaRatioPair(double(k) + 1.0, mean, &lower, &upper);
  return RoundPValue(upper, round);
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
  if (!(x > 0.0 && double(c->n) + 1.0 - x > 0.0)) return ReturnMissingExtended();
  double lower, upper;
  nbprob::BetaRatioPair(x, double(c->n) + 1.0 - x, c->p, 1.0 - c->p, &lower, &upper);
  return upper;
}

double PoissonCdfContinuous(double x, void* context) {
  const auto* mean = static_cast<const double*>(context);
  if (!(x >= 0.0) || mean == nullptr || !(*mean > 0.0)) return ReturnMissingExtended();
  double lower, upper;
  nbprob::GammaRatioPair(x + 1.0, *mean, &lower, &upper);
  return upper;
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
  double high;
  if (prob < 0.5)
    high = mean;
  else
    high = mean <= kPoissonSmallMean ? kPoissonSmallMeanBound : kPoissonBoundFactor * mean;
  /* Halved to its last bits on the accurate gamma ratio, as the binomial
     limit is: a chart shows its limits to as many digits as its data. */
  auto cdf = [mean](double x) {
    double lower, upper;
    nbprob::GammaRatioPair(x + 1.0, mean, &lower, &upper);
    return upper;
  };
  double low = 0.0;
  if (cdf(high) < prob) return ReturnMissingExtended();
  for (int step = 0; step < kBinomialHalvings && high - low > kBinomialSettled * high; ++step) {
    const double mid = 0.5 * (low + high);
    (cdf(mid) < prob ? low : high) = mid;
  }
  return 0.5 * (low + high);
}
}
