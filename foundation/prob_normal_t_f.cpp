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
**   With df2 >= 1000 and a whole df1 the fraction's odd steps cancel; the
**   tail is summed there instead, upward from its closed form at df1 = 2
**   or its t form at df1 = 1 (the first steps of TOMS 708's BUP, A. R.
**   DiDonato and A. H. Morris, ACM TOMS 18, 1992).
** LowerProbF: one minus that tail where the tail is at most one half,
**   else the other side of the same beta ratio, I_y(df1/2, df2/2), which
**   is computed as itself where it is small.
** ReturnF: Newton steps in log f on the log of that tail, kept in a
**   bracket, to the last bits: about 1e-14 relative down to p = 1e-300.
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
constexpr int kMaxBracketSteps = 400;
/* Where the F tail is summed rather than taken from the continued fraction. */
constexpr double kSumMinDf2 = 1000.0;
constexpr double kSumMaxDf1 = 2000.0;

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

/* I_x(a, b) for a large second degree of freedom and a whole first one,
   where the continued fraction's odd steps cancel (x near 1, about
   df2 * 1e-17 relative): the ratio at b0 = 1 (x^a) or b0 = 1/2 (the t tail
   of df2 degrees of freedom at t^2 = df1 f) raised to b by
   I_x(a, c + 1) = I_x(a, c) + x^a y^c / (c B(a, c)), every term positive,
   so the sum keeps the relative accuracy of its parts. */
double UpperTailFBySum(double df1, double df2, double f, double x, double y, double logX) {
  const double a = df2 / 2.0, b = df1 / 2.0;
  double c, sum;
  if (df1 == 2.0 * std::floor(b)) {
    c = 1.0;
    sum = std::exp(a * logX);
  } else {
    c = 0.5;
    double central;
    nbprob::TwoSidedTPair(df2, std::sqrt(df1) * std::sqrt(f), &sum, &central);
  }
  for (; c < b; c += 1.0) sum += nbprob::BetaFront(c, a, y, x);
  return sum;
}

/* x = df2 / (df2 + df1 f) and 1 - x, each formed on its own, and from
   df2 / (df1 f) when f is large, so that no product overflows. */
void BetaArguments(double df1, double df2, double f, double* x, double* y, double* logX) {
  const double product = df1 * f;
  if (f > df2 / df1) {
    const double v = std::isinf(product) ? df2 / df1 / f : df2 / product;
    *x = v / (1.0 + v);
    *y = 1.0 / (1.0 + v);
    *logX = std::log(v) - std::log1p(v);
  } else {
    const double w = product / df2;
    *x = 1.0 / (1.0 + w);
    *y = w / (1.0 + w);
    *logX = -std::log1p(w);
  }
}

/* P(F(df1, df2) > f) = I_x(df2/2, df1/2) at x = df2 / (df2 + df1 f), with
   1 - x formed on its own so that the far tail keeps its digits, and from
   df2 / (df1 f) when f is large, so that no product overflows. */
double UpperTailF(double df1, double df2, double f) {
  if (std::isinf(f)) return 0.0;
  if (df1 == 1.0) {
    /* F(1, df) is t^2, whose tail has the form that stays exact for a
       large df. */
    double tail, central;
    nbprob::TwoSidedTPair(df2, std::sqrt(f), &tail, &central);
    return tail;
  }
  double x, y, logX;
  BetaArguments(df1, df2, f, &x, &y, &logX);
  if (df2 >= kSumMinDf2 && df1 <= kSumMaxDf1 && df1 == std::floor(df1)) return UpperTailFBySum(df1, df2, f, x, y, logX);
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

/* f with P(F(df1, df2) > f) = p for p at most one half: Newton steps in
   log f on log P, where the power-law tail of few degrees of freedom is a
   straight line and the normal-like one of many nearly so, kept inside the
   bracket the evaluations have found and halving it (in log f) when a step
   leaves it. f itself is carried rather than its logarithm, whose last bit
   is worth 1e-13 of f far out. The slope needs no density of its own: f
   times the F density is x^a y^b / B(a, b), the beta ratio's prefactor. */
double UpperFQuantile(double df1, double df2, double p) {
  const double a = df2 / 2.0, b = df1 / 2.0;
  /* A tail that the largest double still exceeds has its quantile beyond
     the doubles. */
  if (UpperTailF(df1, df2, DBL_MAX) > p) return HUGE_VAL;
  const double logP = std::log(p);
  double low = 0.0, high = DBL_MAX;
  double f = 1.0;
  for (int step = 0; step < kMaxBracketSteps; ++step) {
    const double tail = UpperTailF(df1, df2, f);
    if (tail == p) break;
    (tail > p ? low : high) = f;
    const double v = df2 / df1 / f;
    const double slope = a * nbprob::BetaFront(a, b, v / (1.0 + v), 1.0 / (1.0 + v)) / tail;
    double change;
    if (tail > 0.0 && slope > 0.0 && std::isfinite(slope))
      change = std::fmax(-kLogStepLimit, std::fmin(kLogStepLimit, (std::log(tail) - logP) / slope));
    else
      change = tail > p ? kLogStepLimit : -kLogStepLimit;
    double next = change > 0.0 && f > DBL_MAX * std::exp(-change) ? DBL_MAX : f * std::exp(change);
    if (!(next > low && next < high)) {
      if (low == 0.0)
        next = high * std::exp(-kLogStepLimit);
      else
        next = std::exp(0.5 * (std::log(low) + std::log(high)));
    }
    if (next == f) break;
    const bool settled = std::fabs(next - f) <= kNewtonSettled * f;
    f = next;
    if (settled || high - low <= kNewtonSettled * high) break;
  }
  return f;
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

/* The watch cursor over large degrees of freedom is part of these
   routines' contract; it costs nothing, since the series they sum stay
   short (a call takes microseconds at any degrees of freedom). */
static void ShowWatchForLargeDegrees(double df1, double df2) {
  constexpr double kWatchDegrees = 200;
  if (df1 > kWatchDegrees || df2 > kWatchDegrees) SetCursor(&WatchCursor);
}

double ProbF(SInt32 df1, SInt32 df2, double f, UInt8 round) {
  if (!(f > 0.0) || df1 < 1 || df2 < 1) return ReturnMissingExtended();
  ShowWatchForLargeDegrees(df1, df2);
  return RoundPValue(UpperTailF(df1, df2, f), round);
}

double LowerProbF(double df1, double df2, double f) {
  if (!(df1 > 0.0 && df2 > 0.0) || std::isnan(f)) return ReturnMissingExtended();
  if (f <= 0.0) return 0.0;
  ShowWatchForLargeDegrees(df1, df2);
  const double upper = UpperTailF(df1, df2, f);
  if (upper <= 0.5) return 1.0 - upper;
  /* Below one half the lower tail is I_y(df1/2, df2/2) itself, which the
     ratio computes as itself where it is small; one minus the upper tail
     would keep only its absolute accuracy. */
  double x, y, logX, lower, rest;
  BetaArguments(df1, df2, f, &x, &y, &logX);
  nbprob::BetaRatioPair(df1 / 2.0, df2 / 2.0, y, x, &lower, &rest);
  return lower;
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
  /* 1/F has the degrees exchanged, and 1 - p is exact above one half, so
     the search always runs on a tail of at most one half. */
  if (p > 0.5) return 1.0 / UpperFQuantile(df2, df1, 1.0 - p);
  return UpperFQuantile(df1, df2, p);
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
