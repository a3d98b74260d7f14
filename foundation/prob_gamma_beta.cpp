/*
** Special functions of the probability library.
**
** loggamma: ACM Algorithm 291 (M. C. Pike and I. D. Hill, "Logarithm of the
**   gamma function", Comm. ACM 9, 1966): Stirling's series with four terms
**   after shifting the argument to at least 7. The first omitted term at 7
**   bounds the error: about 2e-11 absolute for every x > 0 (the result is
**   slightly low). Arguments are not checked (x <= 0 is the caller's fault).
** IncompleteBetaRatio: Algorithm AS 63 (K. L. Majumder and G. P.
**   Bhattacharjee, Applied Statistics 22, 1973): the series of Soper's
**   reduction formula with the tail flipped to the faster side; terms stop at
**   1e-9 absolute and relative, which bounds the error near 1e-9. Extreme
**   shapes (below about 1e-3 against a large other shape) can need more than
**   a million terms; such a call answers the missing value instead.
** InverseIncompleteBeta: Algorithm AS 109 (G. W. Cran, K. J. Martin and
**   G. E. Thomas, Applied Statistics 26, 1977) with its start value from the
**   normal approximation and a Newton iteration under step control; it stops
**   when the Newton step's square falls to 1e-20. The iteration is capped so
**   that an argument for which it does not settle answers the missing value.
** IncompleteGamma: Algorithm AS 32 (G. P. Bhattacharjee, Applied Statistics
**   19, 1970): series for x <= max(1, a), Legendre's continued fraction
**   otherwise, both to 1e-14; the log-gamma factor limits the result to
**   about 2e-11 relative. Results below e^-88 are flushed.
*/
#include "foundation/prob_gamma_beta.h"

#include <cmath>

#include "foundation/missing_values.h"
#include "probability.h"

namespace {

constexpr double kLogSqrtTwoPi = 0.918938533204673;
constexpr double kStirlingShift = 7.0;

constexpr double kBetaAccuracy = 1e-9;
constexpr SInt32 kBetaShortMax = 32767;
constexpr int kBetaMaxTerms = 1000000;

constexpr double kInverseFloor = 0.0001;
constexpr double kInverseCeiling = 0.9999;
constexpr double kInverseAccuracy = 1e-20;
constexpr int kInverseMaxIterations = 1000;
constexpr int kInverseMaxStepSearches = 2000;

constexpr double kGammaTolerance = 1e-14;
constexpr double kGammaUpperLimit = 1e8;
constexpr double kGammaExpFloor = -88.0;
constexpr int kGammaMaxTerms = 1000;
constexpr double kGammaOverflow = 1e37;

}  // namespace

namespace nbprob {

double RoundPValue(double p, UInt8 round) {
  if (!round) return p;
  p = std::rint(p * 10000.0) / 10000.0;
  return p < 0.0001 ? 0.0001 : p;
}

}  // namespace nbprob

extern "C" {

/*
** One of two log-gamma routines, on purpose. This one is the exported
** routine: callers and the beta and gamma ratios here get exactly Algorithm
** 291's results (about 2e-11, slightly low). The chi-square code keeps its
** own (L in prob_chisq.cpp), the same Stirling series shifted to 18, because
** its recurrence divides by the gamma function once per step and needs
** about 1e-15 with a refusal outside its range; sharing either routine would
** change the other's results beyond the accuracy each states.
*/
double loggamma(double x) {
  double z = x;
  double f = 1.0;
  if (x < kStirlingShift) {
    /* Recurrence upwards until the series is accurate. */
    while (z < kStirlingShift) {
      f *= z;
      z += 1.0;
    }
  }
  double w = 1.0 / (z * z);
  double s = 0.083333333333333 -
             w * (0.002777777777778 - w * (0.000793650793651 - 0.000595238095238 * w));
  return (z - 0.5) * std::log(z) - z + kLogSqrtTwoPi + s / z - std::log(f);
}

double LogBeta(double a, double b) { return loggamma(a) + loggamma(b) - loggamma(a + b); }

double IncompleteBetaRatio(double x, double p, double q, double logBeta) {
  if (!(p > 0.0 && q > 0.0 && x >= 0.0 && x <= 1.0) || !std::isfinite(x) || !std::isfinite(p) ||
      !std::isfinite(q))
    return ReturnMissingExtended();
  if (x == 0.0) return 0.0;
  if (x == 1.0) return 1.0;

  double s = p + q;
  double c = 1.0 - x;
  double xx, pp, qq;
  bool flipped = false;
  if (x * s <= p) {
    xx = x;
    pp = p;
    qq = q;
  } else {
    xx = c;
    c = x;
    pp = q;
    qq = p;
    flipped = true;
  }

  double term = 1.0, sum = 1.0, i = 1.0;
  /* The count of finite-series terms is a 16-bit number in the published
     algorithm; it saturates here instead of wrapping, since a wrapped count
     would switch to the infinite series with the wrong ratio. */
  double nsReal = std::trunc(qq + c * s);
  SInt32 ns = nsReal > kBetaShortMax ? kBetaShortMax : SInt32(nsReal);
  double r = ns == 0 ? xx : xx / c;
  double t = qq - i;
  for (int terms = 0;; ++terms) {
    /* With x very close to the far end the ratio approaches 1 and the
       series crawls; past this many terms it is not going to deliver. */
    if (terms >= kBetaMaxTerms) return ReturnMissingExtended();
    term = term * t * r / (pp + i);
    sum += term;
    double magnitude = std::fabs(term);
    if (magnitude <= kBetaAccuracy && magnitude <= kBetaAccuracy * sum) break;
    i += 1.0;
    --ns;
    if (ns >= 0) {
      t = qq - i;
      if (ns == 0) r = xx;
    } else {
      t = s;
      s += 1.0;
    }
  }
  double result = sum * std::exp(pp * std::log(xx) + (qq - 1.0) * std::log(c) - logBeta) / pp;
  return flipped ? 1.0 - result : result;
}

double IncompleteBeta(double x, double p, double q) {
  return IncompleteBetaRatio(x, p, q, LogBeta(p, q));
}

double InverseIncompleteBeta(double p, double q, double alpha) {
  if (!(p > 0.0 && q > 0.0 && alpha >= 0.0 && alpha <= 1.0)) return ReturnMissingExtended();
  if (alpha == 0.0) return 0.0;
  if (alpha == 1.0) return 1.0;

  double a, pp, qq;
  bool flipped = false;
  if (alpha <= 0.5) {
    a = alpha;
    pp = p;
    qq = q;
  } else {
    a = 1.0 - alpha;
    pp = q;
    qq = p;
    flipped = true;
  }
  double lb = LogBeta(p, q);

  /* Start value from the normal approximation of the quantile. */
  double r = std::sqrt(-std::log(a * a));
  double y = r - (2.30753 + 0.27061 * r) / (1.0 + (0.99229 + 0.04481 * r) * r);
  double x;
  if (pp > 1.0 && qq > 1.0) {
    r = (y * y - 3.0) / 6.0;
    double s = 1.0 / (pp + pp - 1.0);
    double t = 1.0 / (qq + qq - 1.0);
    double h = 2.0 / (s + t);
    double w = y * std::sqrt(h + r) / h - (t - s) * (r + 5.0 / 6.0 - 2.0 / (3.0 * h));
    x = pp / (pp + qq * std::exp(w + w));
  } else {
    r = qq + qq;
    double t = 1.0 / (9.0 * qq);
    t = r * std::pow(1.0 - t + y * std::sqrt(t), 3.0);
    if (t <= 0.0) {
      x = 1.0 - std::exp((std::log((1.0 - a) * qq) + lb) / qq);
    } else {
      t = (4.0 * pp + r - 2.0) / t;
      x = t <= 1.0 ? std::exp((std::log(a * pp) + lb) / pp) : 1.0 - 2.0 / (t + 1.0);
    }
  }
  if (x < kInverseFloor) x = kInverseFloor;
  if (x > kInverseCeiling) x = kInverseCeiling;

  /* Newton steps; each is cut by thirds until it lands inside (0, 1) and
     shrinks the squared step below the last one taken before a sign change. */
  r = 1.0 - pp;
  double t = 1.0 - qq;
  double yprev = 0.0, sq = 1.0, prev = 1.0;
  int searches = 0;
  for (int iteration = 0; iteration < kInverseMaxIterations; ++iteration) {
    y = IncompleteBetaRatio(x, pp, qq, lb);
    if (IsMissingExtended(y)) return ReturnMissingExtended();
    y = (y - a) * std::exp(lb + r * std::log(x) + t * std::log(1.0 - x));
    if (y * yprev <= 0.0) prev = sq;
    double g = 1.0;
    double tx;
    for (;;) {
      if (++searches > kInverseMaxStepSearches) return ReturnMissingExtended();
      double adj;
      do {
        adj = g * y;
        sq = adj * adj;
        g /= 3.0;
      } while (sq >= prev && ++searches <= kInverseMaxStepSearches);
      if (searches > kInverseMaxStepSearches) return ReturnMissingExtended();
      tx = x - adj;
      g /= 3.0;
      if (tx < 0.0 || tx > 1.0) continue;
      if (prev <= kInverseAccuracy || y * y <= kInverseAccuracy) return flipped ? 1.0 - x : x;
      g /= 3.0;
      if (tx == 0.0 || tx == 1.0) continue;
      break;
    }
    if (tx == x) return flipped ? 1.0 - x : x;
    x = tx;
    yprev = y;
  }
  return ReturnMissingExtended();
}

double IncompleteGamma(double x, double a) {
  if (!(a > 0.0 && x >= 0.0)) return ReturnMissingExtended();
  if (x == 0.0) return 0.0;
  if (x > kGammaUpperLimit) return 1.0;

  if (x <= 1.0 || x < a) {
    double f = a * std::log(x) - x - loggamma(a + 1.0);
    double term = 1.0, sum = 1.0, b = a;
    do {
      b += 1.0;
      term = term * x / b;
      sum += term;
    } while (term > kGammaTolerance);
    f += std::log(sum);
    return f < kGammaExpFloor ? 0.0 : std::exp(f);
  }

  double f = a * std::log(x) - x - loggamma(a);
  double u = 1.0 - a, b = u + x + 1.0, c = 0.0;
  double p1 = 1.0, p2 = x, p3 = x + 1.0, p4 = x * b;
  double g = p3 / p4;
  for (int term = 0; term < kGammaMaxTerms; ++term) {
    u += 1.0;
    b += 2.0;
    c += 1.0;
    double an = u * c;
    double p5 = b * p3 - an * p1;
    double p6 = b * p4 - an * p2;
    if (p6 != 0.0) {
      double rn = p5 / p6;
      /* The published test compares against a single-precision bound. */
      float bound = std::fmin(float(kGammaTolerance), float(kGammaTolerance * rn));
      if (std::fabs(g - rn) <= double(bound)) break;
      g = rn;
    }
    p1 = p3;
    p2 = p4;
    p3 = p5;
    p4 = p6;
    if (std::fabs(p5) >= kGammaOverflow) {
      p1 /= kGammaOverflow;
      p2 /= kGammaOverflow;
      p3 /= kGammaOverflow;
      p4 /= kGammaOverflow;
    }
  }
  f += std::log(g);
  return f < kGammaExpFloor ? 1.0 : 1.0 - std::exp(f);
}
}
