/*
** Upper tails of the F and t distributions for the tests of the analysis
** of variance, with whole-number or real degrees of freedom.
**
** Algorithm: the F tail is the incomplete beta ratio I_x(df2/2, df1/2) at
** x = df2 / (df2 + df1 F); the ratio comes from its continued fraction
** (Abramowitz and Stegun 26.5.8) evaluated by the modified Lentz method
** (Thompson and Barnett, J. Comput. Phys. 64, 1986), on the side of the
** symmetry relation where the fraction converges fast, with 1 - x formed
** without cancellation. The fraction needs about sqrt(max(a, b)) terms, so
** a million error df cost a few thousand operations, where a series in the
** df would take half a million terms.
** Accuracy: about 1e-13 relative for moderate df, limited for very large
** df by the log-gamma terms of the prefactor (about 1e-9 relative at 1e6
** df), which is far inside what the tables show.
**
** Quantiles (critical values of F and two-sided t) invert that tail by
** doubling or halving to a bracket and bisecting it to the last bits: the
** tail is monotone, so the root is found whatever the df, where an
** inverse of the incomplete beta series loses its digits (and at a
** million df its answer) as the df grow.
*/
#include <cmath>

#include "foundation/missing_values.h"
#include "plugins/anova/anova_engine.h"

namespace anova {

namespace {

constexpr double kEpsilon = 1e-15;
constexpr double kTiny = 1e-300;
constexpr int kMaxTerms = 1000000;
constexpr double kHugeF = 1e300, kTinyF = 1e-300;
constexpr int kBisections = 200;

/* The continued fraction of I_x(a, b) / (x^a (1-x)^b / (a B(a, b))). */
double BetaFraction(double a, double b, double x) {
  const double qab = a + b, qap = a + 1.0, qam = a - 1.0;
  double c = 1.0, d = 1.0 - qab * x / qap;
  if (std::fabs(d) < kTiny) d = kTiny;
  d = 1.0 / d;
  double h = d;
  for (int m = 1; m <= kMaxTerms; ++m) {
    const double m2 = 2.0 * m;
    double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
    d = 1.0 + aa * d;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = 1.0 + aa / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1.0 / d;
    h *= d * c;
    aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
    d = 1.0 + aa * d;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = 1.0 + aa / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1.0 / d;
    const double step = d * c;
    h *= step;
    if (std::fabs(step - 1.0) < kEpsilon) break;
  }
  return h;
}

/* I_x(a, b) with y = 1 - x given separately, so that neither loses digits. */
double IncompleteBetaRatio(double a, double b, double x, double y) {
  if (x <= 0.0) return 0.0;
  if (y <= 0.0) return 1.0;
  const double logFront = std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log(y);
  const double front = std::exp(logFront);
  if (x < (a + 1.0) / (a + b + 2.0)) return front * BetaFraction(a, b, x) / a;
  return 1.0 - front * BetaFraction(b, a, y) / b;
}

}  // namespace

double FTail(double df1, double df2, double f) {
  if (!(df1 > 0.0 && df2 > 0.0) || std::isnan(f)) return ReturnMissingExtended();
  if (f <= 0.0) return 1.0;
  if (std::isinf(f)) return 0.0;
  const double denominator = df2 + df1 * f;
  return IncompleteBetaRatio(df2 / 2.0, df1 / 2.0, df2 / denominator, df1 * f / denominator);
}

double UpperTailF(double df1, double df2, double f) {
  if (!(df1 >= 1.0 && df2 >= 1.0)) return ReturnMissingExtended();
  return FTail(std::trunc(df1), std::trunc(df2), f);
}

double FQuantile(double df1, double df2, double p) {
  if (!(p > 0.0 && p < 1.0 && df1 > 0.0 && df2 > 0.0)) return ReturnMissingExtended();
  double lo = 1.0, hi = 1.0;
  if (FTail(df1, df2, 1.0) > p) {
    while (FTail(df1, df2, hi) > p) {
      lo = hi;
      hi *= 2.0;
      if (hi > kHugeF) return ReturnMissingExtended();
    }
  } else {
    while (FTail(df1, df2, lo) <= p) {
      hi = lo;
      lo /= 2.0;
      if (lo < kTinyF) return 0.0;
    }
  }
  for (int i = 0; i < kBisections && hi - lo > kEpsilon * hi; ++i) {
    const double mid = 0.5 * (lo + hi);
    (FTail(df1, df2, mid) > p ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

double TQuantile(double p, double df) {
  const double f = FQuantile(1.0, df, p);
  return IsMissingExtended(f) ? f : std::sqrt(f);
}

double TwoSidedT(double df, double t) {
  if (std::isnan(t) || !(df >= 1.0)) return ReturnMissingExtended();
  return t == 0.0 ? 1.0 : UpperTailF(1.0, df, t * t);
}

}  // namespace anova
