/*
** Tail areas to full relative accuracy, and the exact normal quantile.
**
** A p-value is read by its leading digits however small it is, so the
** upper tails here are computed as themselves, never as one minus the
** other side; both sides of each ratio come from the same evaluation.
**
** StirlingError, DevianceTerm, BinomialDensityRaw, PoissonDensityRaw:
**   C. Loader, "Fast and accurate computation of binomial probabilities"
**   (2000): the saddle-point form of the binomial and Poisson terms, with
**   the error of Stirling's formula exact (tabled at half-integers to 15,
**   its asymptotic series above) and the deviance term x log(x/np) + np - x
**   summed as a series where it would cancel. Relative accuracy about
**   1e-15 for any size of the arguments, which is what makes the prefactor
**   x^a (1-x)^b / B(a, b) of the beta ratio good at a million degrees of
**   freedom, where log-gamma differences keep only nine digits.
** BetaRatioPair: the regularised incomplete beta I_x(a, b) and its
**   complement from the continued fraction of Abramowitz and Stegun 26.5.8,
**   evaluated by the modified Lentz method (I. J. Thompson and A. R.
**   Barnett, J. Comput. Phys. 64, 1986) on the side of the symmetry
**   relation where it converges (about sqrt(max(a, b)) terms), with x and
**   1 - x passed separately so that neither loses digits. About 1e-14
**   relative on the side computed, 1e-16 absolute on the other.
** TwoSidedTPair: the beta ratio, except where df >= 1000 and t^2 <= df/20,
**   where the fraction's odd steps cancel (about df * 1e-17 relative):
**   there Hill's normalising transform (G. W. Hill, "Algorithm 395:
**   Student's t-distribution", Comm. ACM 13, 1970) turns t into a normal
**   deviate, measured against the TOMS 708 beta ratio to within 3e-13
**   relative down to 1e-300 and about 1e-15 for ordinary p-values; the
**   normal tail gives both sides. One degree of freedom has its closed form.
** LogTDensity: Loader's form of the t density, in logarithms.
** GammaRatioPair: the regularised incomplete gamma P(a, x) and Q(a, x),
**   by the power series below a + 1 and Legendre's continued fraction
**   (modified Lentz) above, with Loader's Poisson term as the prefactor;
**   about 1e-14 relative on the side computed.
** ExactNormalQuantile: Algorithm AS 241 (M. J. Wichura, "The percentage
**   points of the normal distribution", Applied Statistics 37, 1988),
**   PPND16, about 1e-16 relative.
*/
#include "foundation/prob_tails.h"

#include <cfloat>
#include <cmath>

#include "foundation/missing_values.h"
#include "probability.h"

namespace {

constexpr double kLnSqrtTwoPi = 0.918938533204672741780329736406;
constexpr double kTwoPi = 6.283185307179586476925286766559;
constexpr double kLentzTiny = 1e-300;
constexpr double kLentzEpsilon = 1e-16;
constexpr int kMaxFractionTerms = 1000000;
constexpr double kHillMinDf = 1000.0;
constexpr double kHillMaxShare = 0.05;

/* Stirling's error log(n!) - log(sqrt(2 pi n) (n/e)^n) at n = 0.5, 1, ...,
   15, to 25 digits. */
const double kStirlingErrorHalves[31] = {
    0.0,
    0.1534264097200273452913839,   0.0810614667953272582196703,   0.0548141210519176538961387,
    0.0413406959554092940938221,   0.0331628735199362874851105,   0.0276779256849983391487893,
    0.0237461636562974959713303,   0.0207906721037650931115228,   0.0184884505326731852307794,
    0.0166446911898211921631949,   0.0151349732219173788735138,   0.0138761288230707479987457,
    0.0128104652429202269242507,   0.0118967099458917700950557,   0.0111045597582069173266308,
    0.0104112652619720964974786,   0.0097994161261588032983904,   0.0092554621827127329177286,
    0.0087687001341393854629550,   0.0083305634333628712564693,   0.0079341145643140205472496,
    0.0075736754879518407949720,   0.0072445543013203831795462,   0.0069428401072095298656642,
    0.0066652470327076824423562,   0.0064089941880042070684396,   0.0061717122630394576475346,
    0.0059513701127588477356244,   0.0057462165130101156820261,   0.0055547335519628013710387,
};

}  // namespace

namespace nbprob {

double StirlingError(double n) {
  constexpr double s0 = 1.0 / 12, s1 = 1.0 / 360, s2 = 1.0 / 1260, s3 = 1.0 / 1680, s4 = 1.0 / 1188;
  if (n <= 15.0) {
    const double twice = n + n;
    if (twice == std::floor(twice) && twice >= 1.0) return kStirlingErrorHalves[int(twice)];
    /* Elsewhere below 15 the log-gamma is small enough that its own
       rounding leaves about 1e-15 absolute. */
    return std::lgamma(n + 1.0) - (n + 0.5) * std::log(n) + n - kLnSqrtTwoPi;
  }
  const double nn = n * n;
  if (n > 500) return (s0 - s1 / nn) / n;
  if (n > 80) return (s0 - (s1 - s2 / nn) / nn) / n;
  if (n > 35) return (s0 - (s1 - (s2 - s3 / nn) / nn) / nn) / n;
  return (s0 - (s1 - (s2 - (s3 - s4 / nn) / nn) / nn) / nn) / n;
}

double DevianceTerm(double x, double np) {
  if (std::fabs(x - np) < 0.1 * (x + np)) {
    double v = (x - np) / (x + np);
    double s = (x - np) * v;
    if (std::fabs(s) < DBL_MIN) return s;
    double ej = 2 * x * v;
    v *= v;
    for (int j = 1; j < 1000; ++j) {
      ej *= v;
      const double next = s + ej / (2 * j + 1);
      if (next == s) return next;
      s = next;
    }
  }
  return x * std::log(x / np) + np - x;
}

double BinomialDensityRaw(double x, double n, double p, double q) {
  if (p == 0.0) return x == 0.0 ? 1.0 : 0.0;
  if (q == 0.0) return x == n ? 1.0 : 0.0;
  if (x == 0.0) {
    if (n == 0.0) return 1.0;
    return std::exp(p < 0.1 ? -DevianceTerm(n, n * q) - n * p : n * std::log(q));
  }
  if (x == n) return std::exp(q < 0.1 ? -DevianceTerm(n, n * p) - n * q : n * std::log(p));
  if (x < 0.0 || x > n) return 0.0;
  const double lc = StirlingError(n) - StirlingError(x) - StirlingError(n - x) - DevianceTerm(x, n * p) -
                    DevianceTerm(n - x, n * q);
  /* log(1 - x/n) from n - x itself when x is most of n: 1 - x/n would keep
     only the digits that x/n leaves below 1. */
  const double lf = std::log(kTwoPi) + std::log(x) + (x > 0.5 * n ? std::log((n - x) / n) : std::log1p(-x / n));
  return std::exp(lc - 0.5 * lf);
}

double PoissonDensityRaw(double x, double lambda) {
  if (lambda == 0.0) return x == 0.0 ? 1.0 : 0.0;
  if (x == 0.0) return std::exp(-lambda);
  if (x < 0.0) return 0.0;
  return std::exp(-StirlingError(x) - DevianceTerm(x, lambda)) / std::sqrt(kTwoPi * x);
}

namespace {

/* The continued fraction of I_x(a, b) / (x^a y^b / (a B(a, b))). */
double BetaFraction(double a, double b, double x, double y) {
  const double qab = a + b, qap = a + 1.0, qam = a - 1.0;
  auto clamp = [](double v) { return std::fabs(v) < kLentzTiny ? kLentzTiny : v; };
  double c = 1.0;
  /* 1 - (a + b) x / (a + 1), from 1 - x when x is near 1, where the plain
     form cancels. */
  double d = 1.0 / clamp(x > 0.5 ? (1.0 - b + qab * y) / qap : 1.0 - qab * x / qap);
  double h = d;
  for (int m = 1; m <= kMaxFractionTerms; ++m) {
    const double m2 = 2.0 * m;
    double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
    d = 1.0 / clamp(1.0 + aa * d);
    c = clamp(1.0 + aa / c);
    h *= d * c;
    aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
    d = 1.0 / clamp(1.0 + aa * d);
    c = clamp(1.0 + aa / c);
    const double step = d * c;
    h *= step;
    if (std::fabs(step - 1.0) < kLentzEpsilon) break;
  }
  return h;
}

}  // namespace

double BetaFront(double a, double b, double x, double y) {
  return BinomialDensityRaw(a, a + b, x, y) * b / (a + b);
}

void BetaRatioPair(double a, double b, double x, double y, double* lower, double* upper) {
  if (x <= 0.0) {
    *lower = 0.0;
    *upper = 1.0;
    return;
  }
  if (y <= 0.0) {
    *lower = 1.0;
    *upper = 0.0;
    return;
  }
  if (x < (a + 1.0) / (a + b + 2.0)) {
    *lower = BetaFront(a, b, x, y) * BetaFraction(a, b, x, y);
    *upper = 1.0 - *lower;
  } else {
    *upper = BetaFront(b, a, y, x) * BetaFraction(b, a, y, x);
    *lower = 1.0 - *upper;
  }
}

void GammaRatioPair(double a, double x, double* lower, double* upper) {
  if (x <= 0.0) {
    *lower = 0.0;
    *upper = 1.0;
    return;
  }
  if (std::isinf(x)) {
    *lower = 1.0;
    *upper = 0.0;
    return;
  }
  /* e^-x x^a / Gamma(a + 1) */
  const double front = PoissonDensityRaw(a, x);
  if (x < a + 1.0) {
    double term = 1.0, sum = 1.0;
    for (int k = 1; k <= kMaxFractionTerms; ++k) {
      term *= x / (a + k);
      sum += term;
      if (term < sum * kLentzEpsilon) break;
    }
    *lower = front * sum;
    *upper = 1.0 - *lower;
    return;
  }
  auto clamp = [](double v) { return std::fabs(v) < kLentzTiny ? kLentzTiny : v; };
  double b = x + 1.0 - a;
  double c = 1.0 / kLentzTiny;
  double d = 1.0 / b;
  double h = d;
  for (int i = 1; i <= kMaxFractionTerms; ++i) {
    const double an = -i * (i - a);
    b += 2.0;
    d = 1.0 / clamp(an * d + b);
    c = clamp(b + an / c);
    const double step = d * c;
    h *= step;
    if (std::fabs(step - 1.0) < kLentzEpsilon) break;
  }
  *upper = a * front * h;
  *lower = 1.0 - *upper;
}

namespace {

/* Hill's normalising transform of t (Algorithm 395): the normal deviate
   whose two-sided tail equals that of t, from an asymptotic series in
   1/df that reaches full double precision once df is large and t^2 a
   small part of it. */
double HillNormalDeviate(double df, double t) {
  const double a = df - 0.5;
  const double b = 48.0 * a * a;
  const double y = a * std::log1p(t * t / df);
  return (((((-0.4 * y - 3.3) * y - 24.0) * y - 85.5) / (0.8 * y * y + 100.0 + b) + y + 3.0) / b + 1.0) *
         std::sqrt(y);
}

}  // namespace

void TwoSidedTPair(double df, double t, double* tail, double* central) {
  t = std::fabs(t);
  if (df == 1.0) {
    /* The Cauchy distribution in closed form, good for any t. */
    *tail = t > 1.0 ? std::atan(1.0 / t) / (M_PI / 2) : 1.0 - std::atan(t) / (M_PI / 2);
    *central = t > 1.0 ? 1.0 - *tail : std::atan(t) / (M_PI / 2);
    return;
  }
  /* The continued fraction's odd steps cancel when df is large and x is
     near 1, losing about df * 1e-17 of relative accuracy; that is exactly
     where Hill's transform is exact to the last bits. */
  if (df >= kHillMinDf && t * t <= kHillMaxShare * df) {
    const double z = HillNormalDeviate(df, t);
    const double upper = ComputeNormal(z, 1);
    *tail = 2.0 * upper;
    *central = *tail < 0.5 ? 1.0 - *tail : 2.0 * (ComputeNormal(z, 0) - 0.5);
    return;
  }
  /* x = df / (df + t^2) and 1 - x, formed from t / sqrt(df) so that a
     huge t does not overflow its square. */
  const double u = t / std::sqrt(df);
  double x, y;
  if (u > 1.0) {
    const double v = 1.0 / u;
    x = v * v / (1.0 + v * v);
    y = 1.0 / (1.0 + v * v);
  } else {
    x = 1.0 / (1.0 + u * u);
    y = u * u / (1.0 + u * u);
  }
  BetaRatioPair(df / 2.0, 0.5, x, y, tail, central);
}

double LogTDensity(double df, double t) {
  const double half = df / 2.0;
  const double constant = -DevianceTerm(half, half + 0.5) + StirlingError(half + 0.5) - StirlingError(half);
  const double t2n = t * t / df;
  if (t2n > 0.2) {
    /* log(1 + t^2/df) from log|t| once t^2 would overflow. */
    const double log1pT2n = std::isinf(t2n) ? 2.0 * (std::log(std::fabs(t)) - 0.5 * std::log(df)) : std::log1p(t2n);
    return constant - log1pT2n * half - 0.5 * std::log(kTwoPi) - 0.5 * log1pT2n;
  }
  const double logKernel = -DevianceTerm(half, half + t * t / 2.0) + t * t / 2.0;
  return constant - logKernel - 0.5 * std::log(kTwoPi) - 0.5 * std::log1p(t2n);
}

}  // namespace nbprob

extern "C" {

double ExactNormalQuantile(double p) {
  if (!(p > 0.0 && p < 1.0)) return ReturnMissingExtended();
  const double q = p - 0.5;
  if (std::fabs(q) <= 0.425) {
    const double r = 0.180625 - q * q;
    return q *
           (((((((r * 2509.0809287301226727 + 33430.575583588128105) * r + 67265.770927008700853) * r +
                45921.953931549871457) * r + 13731.693765509461125) * r + 1971.5909503065514427) * r +
             133.14166789178437745) * r + 3.387132872796366608) /
           (((((((r * 5226.495278852545925 + 28729.085735721942674) * r + 39307.89580009271061) * r +
                21213.794301586595867) * r + 5394.1960214247511077) * r + 687.1870074920579083) * r +
             42.313330701600911252) * r + 1.0);
  }
  double r = std::sqrt(-std::log(q < 0 ? p : 1.0 - p));
  double value;
  if (r <= 5.0) {
    r -= 1.6;
    value = (((((((r * 7.7454501427834140764e-4 + 0.0227238449892691845833) * r + 0.24178072517745061177) * r +
                 1.27045825245236838258) * r + 3.64784832476320460504) * r + 5.7694972214606914055) * r +
              4.6303378461565452959) * r + 1.42343711074968357734) /
            (((((((r * 1.05075007164441684324e-9 + 5.475938084995344946e-4) * r + 0.0151986665636164571966) * r +
                 0.14810397642748007459) * r + 0.68976733498510000455) * r + 1.6763848301838038494) * r +
              2.05319162663775882187) * r + 1.0);
  } else {
    r -= 5.0;
    value = (((((((r * 2.01033439929228813265e-7 + 2.71155556874348757815e-5) * r + 0.0012426609473880784386) * r +
                 0.026532189526576123093) * r + 0.29656057182850489123) * r + 1.7848265399172913358) * r +
              5.4637849111641143699) * r + 6.6579046435011037772) /
            (((((((r * 2.04426310338993978564e-15 + 1.4215117583164458887e-7) * r + 1.8463183175100546818e-5) * r +
                 7.868691311456132591e-4) * r + 0.0148753612908506148525) * r + 0.13692988092273580531) * r +
              0.59983220655588793769) * r + 1.0);
  }
  return q < 0 ? -value : value;
}
}
