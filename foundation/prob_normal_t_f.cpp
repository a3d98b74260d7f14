/*
** Normal, Student t and F distributions: densities, tail areas and
** quantiles.
**
** ExactNormalQuantile (prob_tails.cpp) is the quantile the analyses use
**   for their limits; ReturnStdNormal stays the formulas' short one.
** ComputeNormal: Algorithm 39 (R. G. Adams, "Areas under the normal curve",
**   Computer Journal 12, 1969): the Taylor series of the central area up to
**   z = 2.32 (upper tail) or 3.5 (lower tail), Laplace's continued fraction
**   beyond; each summed until it no longer changes in double precision, so
**   about 1e-15 absolute (the series loses a few digits of relative
**   accuracy in the upper tail just below the cut-off).
** ReturnStdNormal: Abramowitz and Stegun 26.2.23 (Hastings' rational
**   approximation), published error bound 4.5e-4; evaluated in double
**   precision it reaches 5.0e-4 near p = 0.3 and 0.7, and grows slowly
**   beyond p = 0.001 (7e-4 at 1e-6).
** ProbF, NewProbF, ProbT: the upper tail as the incomplete beta ratio
**   I_x(df2/2, df1/2) at x = df2 / (df2 + df1 F), computed as itself with
**   1 - x formed on its own (prob_tails.cpp), so that a p-value keeps about
**   1e-14 relative accuracy down to the smallest double and the work grows
**   only with the square root of the degrees of freedom. The two-sided t
**   tail takes t / sqrt(df) rather than t^2, and one degree of freedom its
**   closed form, so that no t overflows.
** ReturnF: through the incomplete beta ratio (AS 63, about 1e-9) and its
**   inverse (AS 109).
** ReturnT: Hill's approximation below as the start, then Newton steps on
**   the accurate two-sided tail and the t density (Loader's form) to the
**   last bits: about 1e-15 relative for every df from 1 to 2^31 and every
**   p; closed forms at one and two degrees of freedom.
** QuickReturnT: CACM Algorithm 396 (G. W. Hill, "Student's t-quantiles",
**   Comm. ACM 13, 1970), with the normal deviate of A&S 26.2.23; about three
**   decimals for moderate degrees of freedom.
*/
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "foundation/missing_values.h"
#include "foundation/prob_gamma_beta.h"
#include "foundation/prob_tails.h"
#include "platform/cursors/cursors.h"
#include "probability.h"

using nbprob::RoundPValue;

namespace {

constexpr double kInvSqrtTwoPi = 0.3989422804014327;
constexpr double kUpperCutoff = 2.32;
constexpr double kLowerCutoff = 3.5;
constexpr double kHalfPi = 1.5707963268;
constexpr double kSqrtTwo = 1.4142135623730951;
constexpr double kLn2 = 0.6931471805599453;
constexpr int kMaxNewtonSteps = 100;
/* A Newton step in log t moves t by at most this factor's logarithm. */
constexpr double kLogStepLimit = 20.0;
constexpr double kNewtonSettled = 4.0 * DBL_EPSILON;

/* Upper or lower tail of |z| by Adams' series and continued fraction. */
double TailOfAbs(double y, bool lowerWanted) {
  double d = std::exp(-y * y / 2.0) * kInvSqrtTwoPi;
  double r = d / y;
  if (lowerWanted && 1.0 - r == 1.0) return 1.0;
  if (!lowerWanted && r == 0.0) return 0.0;
  double cutoff = lowerWanted ? kLowerCutoff : kUpperCutoff;
  if (y <= cutoff) {
    double term = y * d, sum = term, k = 3.0, y2 = y * y;
    for (;;) {
      term = term * y2 / k;
      double next = sum + term;
      if (next == sum) break;
      sum = next;
      k += 2.0;
    }
    return lowerWanted ? 0.5 + sum : 0.5 - sum;
  }
  double a = 2.0, b = 0.0, c = y * y + 3.0;
  double pPrev = d, p = (c - 1.0) * d, qPrev = y, q = y * c;
  auto value = [lowerWanted](double ratio) { return lowerWanted ? 1.0 - ratio : ratio; };
  double t1 = value(pPrev / qPrev), t2 = value(p / q), t0 = 10.0;
  while (t2 != t1 && t2 != t0) {
    c += 4.0;
    a -= 8.0;
    b += a;
    double pNext = b * pPrev + c * p;
    pPrev = p;
    p = pNext;
    double qNext = b * qPrev + c * q;
    qPrev = q;
    q = qNext;
    t0 = t1;
    t1 = t2;
    t2 = value(p / q);
  }
  return t2;
}

/* P(F(df1, df2) > f) = I_x(df2/2, df1/2) at x = df2 / (df2 + df1 f), with
   1 - x formed on its own so that the far tail keeps its digits. */
double UpperTailF(double df1, double df2, double f) {
  if (std::isinf(f)) return 0.0;
  if (df1 == 1.0) {
    /* F(1, df) is t^2, whose tail has the form that stays exact for a
       large df. */
    double tail, central;
    nbprob::TwoSidedTPair(df2, std::sqrt(f), &tail, &central);
    return tail;
  }
  const double w = df1 / df2 * f;
  double x, y;
  if (w > 1.0) {
    const double v = 1.0 / w;
    x = v / (1.0 + v);
    y = 1.0 / (1.0 + v);
  } else {
    x = 1.0 / (1.0 + w);
    y = w / (1.0 + w);
  }
  double tail, rest;
  nbprob::BetaRatioPair(df2 / 2.0, df1 / 2.0, x, y, &tail, &rest);
  return tail;
}

/* t with P(|T| > t) = p: Hill's approximation as the start, then Newton
   steps on the accurate tail until they stop moving the last bits. Small p
   is solved for log P(|T| > t) in log t, where the power-law tail of few
   degrees of freedom is a straight line and the normal-like tail of many
   nearly one; p above one half is solved for the central part 1 - p,
   which is then exact, since t is small and the tail holds no digits of
   it. One and two degrees of freedom have closed forms. */
double TwoSidedTQuantile(double p, double df) {
  if (df == 1.0) return p < 0.5 ? 1.0 / std::tan(p * (M_PI / 2)) : std::tan((1.0 - p) * (M_PI / 2));
  if (df == 2.0) return (1.0 - p) * std::sqrt(2.0 / (p * (2.0 - p)));
  double t = QuickReturnT(p, SInt32(df));
  if (!(t > 0.0 && std::isfinite(t))) t = -ExactNormalQuantile(p / 2.0);
  const bool inTail = p <= 0.5;
  const double logP = std::log(p);
  const double centralTarget = 1.0 - p;
  for (int step = 0; step < kMaxNewtonSteps; ++step) {
    double tail, central;
    nbprob::TwoSidedTPair(df, t, &tail, &central);
    const double logSlope = kLn2 + nbprob::LogTDensity(df, t);
    if (!(tail > 0.0 && std::isfinite(logSlope))) {
      t *= 0.5;
      continue;
    }
    double next;
    if (inTail) {
      /* d log(tail) / d log(t) = -t f / tail, taken in logarithms since f
         underflows long before the tail does. */
      const double change = (std::log(tail) - logP) / std::exp(logSlope + std::log(t) - std::log(tail));
      next = t * std::exp(std::fmax(-kLogStepLimit, std::fmin(kLogStepLimit, change)));
    } else {
      next = t + (centralTarget - central) / std::exp(logSlope);
      if (!(next > 0.0)) next = 0.5 * t;
    }
    const bool settled = std::fabs(next - t) <= kNewtonSettled * t;
    t = next;
    if (settled) break;
  }
  return t;
}

}  // namespace

extern "C" {

double StdNormalDensity(double x) { return std::exp(-x * x / 2.0) * kInvSqrtTwoPi; }

double NormalDensity(double x, double mean, double sd) {
  if (!(sd > 0.0)) return ReturnMissingExtended();
  return StdNormalDensity((x - mean) / sd) / sd;
}

double ComputeNormal(double z, UInt8 upper) {
  if (z == 0.0) return 0.5;
  if (std::isnan(z)) return ReturnMissingExtended();
  bool lowerWanted = (z > 0.0) != (upper != 0);
  return TailOfAbs(std::fabs(z), lowerWanted);
}

double ProbNormal(double z, UInt8 round) {
  if (std::isnan(z)) return ReturnMissingExtended();
  return RoundPValue(2.0 * ComputeNormal(std::fabs(z), 1), round);
}

double NKErf(double x) {
  if (x >= 0.0) return 2.0 * ComputeNormal(kSqrtTwo * x, 0) - 1.0;
  return 1.0 - 2.0 * ComputeNormal(-kSqrtTwo * x, 0);
}

double ReturnStdNormal(double p) {
  if (!(p > 0.0 && p < 1.0)) return ReturnMissingExtended();
  double q = p > 0.5 ? 1.0 - p : p;
  double t = std::sqrt(std::log(1.0 / (q * q)));
  double z = t - (2.515517 + 0.802853 * t + 0.010328 * t * t) /
                     (1.0 + 1.432788 * t + 0.189269 * t * t + 0.001208 * t * t * t);
  return p <= 0.5 ? -z : z;
}

double ReturnNormal(double p, double mean, double sd) {
  double z = ReturnStdNormal(p);
  if (!(sd > 0.0) || IsMissingExtended(z)) return ReturnMissingExtended();
  return mean + sd * z;
}

/* Large degrees of freedom make the series long enough for the user to notice. */
static void ShowWatchForLargeDegrees(double df1, double df2) {
  constexpr double kWatchDegrees = 200;
  if (df1 > kWatchDegrees || df2 > kWatchDegrees) SetCursor(&WatchCursor);
}

double ProbF(SInt32 df1, SInt32 df2, double f, UInt8 round) {
  if (!(f > 0.0) || df1 < 1 || df2 < 1) return ReturnMissingExtended();
  ShowWatchForLargeDegrees(df1, df2);
  return RoundPValue(UpperTailF(df1, df2, f), round);
}

double NewProbF(double df1, double df2, double f, UInt8 round) {
  if (!(df1 > 0.0 && df2 > 0.0 && f > 0.0)) return ReturnMissingExtended();
  return RoundPValue(UpperTailF(df1, df2, f), round);
}

double ProbT(SInt32 df, double t, UInt8 round) {
  if (df <= 0 || std::isnan(t)) return ReturnMissingExtended();
  /* t = 0 lies in the middle of the distribution: both tails together are
     everything. */
  if (t == 0.0) return 1.0;
  double tail, central;
  nbprob::TwoSidedTPair(df, t, &tail, &central);
  return RoundPValue(tail, round);
}

double ReturnF(double df1, double df2, double p) {
  if (p == 1.0) return 0.0;
  if (!(p > 0.0 && p < 1.0 && df1 > 0.0 && df2 > 0.0)) return ReturnMissingExtended();
  ShowWatchForLargeDegrees(df1, df2);
  bool exchanged = false;
  if (p > 0.5) {
    p = 1.0 - p;
    double swap = df1;
    df1 = df2;
    df2 = swap;
    exchanged = true;
  }
  double x = InverseIncompleteBeta(df2 / 2.0, df1 / 2.0, p);
  if (IsMissingExtended(x)) return x;
  double f = (df2 / df1) * (1.0 - x) / x;
  return exchanged ? 1.0 / f : f;
}

double ReturnT(double p, SInt32 df) {
  if (p == 1.0) return 0.0;
  if (!(p > 0.0 && p < 1.0) || df <= 0) return ReturnMissingExtended();
  return TwoSidedTQuantile(p, df);
}

double QuickReturnT(double p, SInt32 df) {
  if (p == 1.0) return 0.0;
  if (!(p > 0.0 && p < 1.0) || df <= 0) return ReturnMissingExtended();
  if (df == 1) return std::cos(p * kHalfPi) / std::sin(p * kHalfPi);
  if (df == 2) return std::sqrt(2.0 / (p * (2.0 - p)) - 2.0);
  double n = df;
  double a = 1.0 / (n - 0.5);
  double b = 48.0 / (a * a);
  double c = ((20700.0 * a / b - 98.0) * a - 16.0) * a + 96.36;
  double d = ((94.5 / (b + c) - 3.0) / b + 1.0) * std::sqrt(a * kHalfPi) * n;
  double x = d * p;
  double y = std::pow(x, 2.0 / n);
  if (y > 0.05 + a) {
    x = ReturnStdNormal(p / 2.0);
    y = x * x;
    if (n < 5.0) c += 0.3 * (n - 4.5) * (x + 0.6);
    c = (((0.05 * d * x - 5.0) * x - 7.0) * x - 2.0) * x + b + c;
    y = (((((0.4 * y + 6.3) * y + 36.0) * y + 94.5) / c - y - 3.0) / b + 1.0) * x;
    y = a * y * y;
    y = y > 0.002 ? std::exp(y) - 1.0 : 0.5 * y * y + y;
  } else {
    y = ((1.0 / (((n + 6.0) / (n * y) - 0.089 * d - 0.822) * (n + 2.0) * 3.0) + 0.5 / (n + 4.0)) * y -
         1.0) * (n + 1.0) / (n + 2.0) +
        1.0 / y;
  }
  return std::sqrt(n * y);
}
}
