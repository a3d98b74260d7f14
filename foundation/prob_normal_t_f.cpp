/*
** Normal, Student t and F distributions: densities, tail areas and
** quantiles.
**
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
** ProbF: CACM Algorithm 322 (E. Dorrer, "F-distribution", Comm. ACM 11,
**   1968) for whole degrees of freedom: the finite series of the incomplete
**   beta function for odd and even degrees; its constant 1/pi has ten
**   digits, which limits odd degrees to about 1e-10 absolute. The running
**   term is scaled by powers of two so that it survives underflow when both
**   degrees of freedom are in the thousands.
** NewProbF, ReturnF, ReturnT: through the incomplete beta ratio (AS 63,
**   about 1e-9) and its inverse (AS 109).
** QuickReturnT: CACM Algorithm 396 (G. W. Hill, "Student's t-quantiles",
**   Comm. ACM 13, 1970), with the normal deviate of A&S 26.2.23; about three
**   decimals for moderate degrees of freedom.
*/
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "foundation/missing_values.h"
#include "foundation/prob_gamma_beta.h"
#include "platform/cursors/cursors.h"
#include "probability.h"

using nbprob::RoundPValue;

namespace {

constexpr double kInvSqrtTwoPi = 0.3989422804014327;
constexpr double kUpperCutoff = 2.32;
constexpr double kLowerCutoff = 3.5;
constexpr double kInvPi = 0.3183098862;
constexpr double kHalfPi = 1.5707963268;
constexpr double kSqrtTwo = 1.4142135623730951;
constexpr double kLn2 = 0.6931471805599453;
constexpr int kScaleShift = 512;
const double kScaleFloor = std::ldexp(1.0, -900);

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
  int a = df1 % 2 == 1 ? 1 : 2;
  int b = df2 % 2 == 1 ? 1 : 2;
  double w = double(df1) * f / double(df2);
  double z = 1.0 / (1.0 + w);
  double p, d, y;
  if (a == 1) {
    if (b == 1) {
      p = std::sqrt(w);
      y = kInvPi;
      d = y * z / p;
      p = 2.0 * y * std::atan(p);
    } else {
      p = std::sqrt(w * z);
      d = 0.5 * p * z / w;
    }
  } else if (b == 1) {
    p = std::sqrt(z);
    d = 0.5 * z * p;
    p = 1.0 - p;
  } else {
    d = z * z;
    p = w * z;
  }
  y = 2.0 * w / z;
  /* The running term d is carried as dm * 2^de. With both degrees of
     freedom in the thousands it falls below the smallest double in the
     df2 stage and the df1 stage then multiplies it back up to terms that
     decide the result; plain doubles would lose them and answer 0 where
     the tail is 0.5. Scaling by powers of two is exact, so wherever the
     plain arithmetic does not underflow the result is the same bits (and
     the scaling is skipped while there is none, which long series of
     large degrees of freedom notice). */
  double dm = d;
  int de = 0;
  if (df2 > 2) {
    if (a == 2) {
      double lzk = std::floor((df2 - 1) / 2) * std::log(z);
      double zk = std::exp(lzk);
      double zkm = zk;
      if (zk < DBL_MIN && std::isfinite(lzk)) {
        de = -int(std::ceil(-lzk / kLn2)) - kScaleShift;
        zkm = std::exp(lzk - de * kLn2);
      }
      dm = dm * zkm * df2 / b;
      p = p * zk + w * z * (zk - 1.0) / (z - 1.0);
    } else {
      for (SInt32 j = b + 2; j <= df2; j += 2) {
        dm = (1.0 + 1.0 / (j - 2)) * dm * z;
        if (dm != 0.0 && dm < kScaleFloor) {
          dm = std::ldexp(dm, kScaleShift);
          de -= kScaleShift;
        }
        const double term = dm * y / (j - 1);
        p = p + (de == 0 ? term : std::ldexp(term, de));
      }
    }
  }
  if (df1 > 2) {
    y = w * z;
    z = 2.0 / z;
    for (SInt32 i = a + 2; i <= df1; i += 2) {
      double j = double(i) + df2 - 2.0;
      dm = y * dm * j / (i - 2);
      if (de < 0 && dm > 1.0) {
        int shift = std::min(-de, std::ilogb(dm));
        dm = std::ldexp(dm, -shift);
        de += shift;
      } else if (dm != 0.0 && dm < kScaleFloor) {
        dm = std::ldexp(dm, kScaleShift);
        de -= kScaleShift;
      }
      const double term = z * dm / j;
      p = p - (de == 0 ? term : std::ldexp(term, de));
    }
  }
  if (p > 1.0) return round ? 0.0001 : 0.0;
  if (p < 0.0) return 1.0;
  return RoundPValue(1.0 - p, round);
}

double NewProbF(double df1, double df2, double f, UInt8 round) {
  if (!(df1 > 0.0 && df2 > 0.0 && f > 0.0)) return ReturnMissingExtended();
  double x = df2 / (df2 + df1 * f);
  /* x reaches 0 only when df1 * F overflows: the upper tail has vanished. */
  if (x <= 0.0) return RoundPValue(0.0, round);
  return RoundPValue(IncompleteBeta(x, df2 / 2.0, df1 / 2.0), round);
}

double ProbT(SInt32 df, double t, UInt8 round) {
  if (df <= 0 || std::isnan(t)) return ReturnMissingExtended();
  /* t = 0 lies in the middle of the distribution: both tails together are
     everything, which the F form (defined for F > 0) cannot say. */
  if (t == 0.0) return 1.0;
  return ProbF(1, df, t * t, round);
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
  return std::sqrt(ReturnF(1.0, double(df), p));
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
