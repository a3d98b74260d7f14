/*
** Two numeric kernels the matrix library does not offer.
**
** Eigenvalues of a general real matrix: balancing by the Parlett-Reinsch
** procedure (Numer. Math. 13, 1969), reduction to upper Hessenberg form by
** stabilised elementary similarity transformations (Martin and Wilkinson,
** Numer. Math. 12, 1968, "elmhes") and the Francis double-shift QR
** iteration on the Hessenberg matrix (Martin, Peters and Wilkinson, Numer.
** Math. 14, 1970, "hqr"), as in the Handbook for Automatic Computation,
** vol. II. Accuracy: backward stable; eigenvalues to a few units of the
** rounding error times the (balanced) matrix norm. The multivariate tests
** call it with E^-1 H, whose eigenvalues are real and non-negative.
**
** Orthonormal polynomial contrasts by the three-term recurrence of
** orthogonal polynomials over equally spaced, descending scores (Forsythe,
** J. SIAM 5, 1957), exact to rounding.
*/
#include <cmath>
#include <vector>

#include "busy_signals.h"
#include "plugins/anova/anova_engine.h"

namespace anova {

namespace {

// Computes eigenvalues of a general real matrix and orthonormal polynomial contrasts, both with
// plain double arrays. GeneralEigenvalues works in place, so the caller's matrix is destroyed:
// Balance scales it, ReduceToHessenberg brings it to nearly triangular form, and
// HessenbergEigenvalues deflates eigenvalues from the bottom up. The three steps must run in that
// order, each handing its result on through the same storage. They share one code convention, 0
// for success, 2 for a stopped computation and 3 for no convergence, and the first nonzero code
// ends the chain.
constexpr double kRadix = 2.0;
constexpr SInt32 kMaxIterations = 30;

/* 1-based access to the row-by-row matrix. */
struct Square {
  double* base;
  SInt32 n;
  double& operator()(SInt32 i, SInt32 j) const { return base[size_t(i - 1) * size_t(n) + size_t(j - 1)]; }
};

// Scales row i by 1/f and column i by f, a similarity that leaves the eigenvalues and the diagonal
// unchanged. Since f is a power of two, the scaling adds no rounding error short of overflow or
// underflow. With c = 1 and r = 16, f becomes 4 and both sums become 4.
SInt16 Balance(const Square& a) {
  const double sqrdx = kRadix * kRadix;
  bool changed = true;
  while (changed) {
    changed = false;
    for (SInt32 i = 1; i <= a.n; ++i) {
      if (StopComputation()) return 2;
      double r = 0.0, c = 0.0;
      for (SInt32 j = 1; j <= a.n; ++j) {
        if (j == i) continue;
        c += std::fabs(a(j, i));
        r += std::fabs(a(i, j));
      }
      // With c at zero the first scaling loop below would never end, so an isolated row or column
      // is left alone.
      if (c == 0.0 || r == 0.0) continue;
      double g = r / kRadix, f = 1.0;
      const double s = c + r;
      while (c < g) {
        f *= kRadix;
        c *= sqrdx;
      }
      g = r * kRadix;
      while (c > g) {
        f /= kRadix;
        c /= sqrdx;
      }
      // c already carries f squared, so (c + r) / f is the sum of both norms after scaling. Asking
      // for a gain of at least 5 percent keeps the outer loop from repeating for trifles.
      if ((c + r) / f < 0.95 * s) {
        changed = true;
        g = 1.0 / f;
        for (SInt32 j = 1; j <= a.n; ++j) a(i, j) *= g;
        for (SInt32 j = 1; j <= a.n; ++j) a(j, i) *= f;
      }
    }
  }
  return 0;
}

// Eliminates column m - 1 below the subdiagonal, for m from 2 to n - 1; matrices smaller than 3 by
// 3 pass unchanged. The largest candidate becomes the pivot, so no multiplier exceeds 1 in size.
SInt16 ReduceToHessenberg(const Square& a) {
  const SInt32 n = a.n;
  for (SInt32 m = 2; m < n; ++m) {
    if (StopComputation()) return 2;
    double x = 0.0;
    SInt32 i = m;
    for (SInt32 j = m; j <= n; ++j) {
      if (std::fabs(a(j, m - 1)) > std::fabs(x)) {
        x = a(j, m - 1);
        i = j;
      }
    }
    if (i != m) {
      for (SInt32 j = m - 1; j <= n; ++j) std::swap(a(i, j), a(m, j));
      // Swapping the columns to match the rows keeps this a similarity transformation; a row swap
      // alone would change the eigenvalues.
      for (SInt32 j = 1; j <= n; ++j) std::swap(a(j, i), a(j, m));
    }
    if (x == 0.0) continue;
    for (i = m + 1; i <= n; ++i) {
      double y = a(i, m - 1);
      if (y == 0.0) continue;
      y /= x;
      // The multiplier stays where a zero belongs. The QR step must therefore not read below the
      // subdiagonal before it has cleared those cells.
      a(i, m - 1) = y;
      for (SInt32 j = m; j <= n; ++j) a(i, j) -= y * a(m, j);
      for (SInt32 j = 1; j <= n; ++j) a(j, m) += y * a(j, i);
    }
  }
  return 0;
}

/* The Francis double-shift QR iteration; wr and wi 1-based. */
SInt16 HessenbergEigenvalues(const Square& a, double* wr, double* wi) {
  const SInt32 n = a.n;
  // The norm covers just the Hessenberg part, because the cells below it still hold multipliers.
  // It stands in as the scale when two neighbouring diagonal elements are both zero.
  double anorm = 0.0;
  for (SInt32 i = 1; i <= n; ++i)
    for (SInt32 j = std::max<SInt32>(i - 1, 1); j <= n; ++j) anorm += std::fabs(a(i, j));
  SInt32 nn = n;
  // t accumulates the shifts subtracted from the diagonal and is added back to each eigenvalue
  // found.
  double t = 0.0, p = 0.0, q = 0.0, r = 0.0;
  while (nn >= 1) {
    if (StopComputation()) return 2;
    SInt32 its = 0, l = 0;
    do {
      // Looks upward for a subdiagonal element too small to alter the sum of its diagonal
      // neighbours, such as 1e-17 beside 1. Rows l to nn then form a separate block; without a
      // break l ends at 1.
      for (l = nn; l >= 2; --l) {
        double s = std::fabs(a(l - 1, l - 1)) + std::fabs(a(l, l));
        if (s == 0.0) s = anorm;
        if (std::fabs(a(l, l - 1)) + s == s) {
          a(l, l - 1) = 0.0;
          break;
        }
      }
      const double x = a(nn, nn);
      if (l == nn) {
        wr[nn] = x + t;
        wi[nn--] = 0.0;
      } else {
        double y = a(nn - 1, nn - 1);
        double w = a(nn, nn - 1) * a(nn - 1, nn);
        if (l == nn - 1) {
          // Solves the trailing 2 by 2 block. For rows (4, 1) and (2, 3), p = 0.5, q = 2.25 and zz
          // = 2, giving 3 + 2 = 5 and 3 - 2 / 2 = 2. Giving z the sign of p avoids cancellation,
          // and the second root comes from the product w.
          p = 0.5 * (y - x);
          q = p * p + w;
          const double z = std::sqrt(std::fabs(q));
          double xx = x + t;
          if (q >= 0.0) {
            const double zz = p + std::copysign(z, p);
            wr[nn - 1] = wr[nn] = xx + zz;
            if (zz != 0.0) wr[nn] = xx - w / zz;
            wi[nn - 1] = wi[nn] = 0.0;
          } else {
            wr[nn - 1] = wr[nn] = xx + p;
            wi[nn - 1] = -(wi[nn] = z);
          }
          nn -= 2;
        } else {
          if (its == kMaxIterations) return 3;
          double xs = x;
          // Ordinary shifts can cycle, so sweeps 10 and 20 use an exceptional pair with sum 1.5 s
          // and product s squared.
          if (its == 10 || its == 20) {
            t += xs;
            for (SInt32 i = 1; i <= nn; ++i) a(i, i) -= xs;
            const double s = std::fabs(a(nn, nn - 1)) + std::fabs(a(nn - 1, nn - 2));
            y = xs = 0.75 * s;
            w = -0.4375 * s * s;
          }
          ++its;
          SInt32 m = nn - 2;
          double z = 0.0;
          // Finds the lowest row where the sweep may start, judged by two small subdiagonal
          // elements in succession. The break at m == l comes before column m - 1 is read, which
          // would be column 0 when l is 1.
          for (; m >= l; --m) {
            z = a(m, m);
            r = xs - z;
            const double s0 = y - z;
            p = (r * s0 - w) / a(m + 1, m) + a(m, m + 1);
            q = a(m + 1, m + 1) - z - r - s0;
            r = a(m + 2, m + 1);
            const double s = std::fabs(p) + std::fabs(q) + std::fabs(r);
            p /= s;
            q /= s;
            r /= s;
            if (m == l) break;
            const double u = std::fabs(a(m, m - 1)) * (std::fabs(q) + std::fabs(r));
            const double v = std::fabs(p) * (std::fabs(a(m - 1, m - 1)) + std::fabs(z) + std::fabs(a(m + 1, m + 1)));
            if (u + v == v) break;
          }
          // Clears the stored multipliers and old leftovers that the sweep would otherwise take
          // for part of the bulge.
          for (SInt32 i = m + 2; i <= nn; ++i) {
            a(i, i - 2) = 0.0;
            if (i != m + 2) a(i, i - 3) = 0.0;
          }
          // Chases the bulge down with Householder reflections on three rows, or two at k = nn -
          // 1, where r is zero.
          for (SInt32 k = m; k <= nn - 1; ++k) {
            double xk = 0.0;
            if (k != m) {
              p = a(k, k - 1);
              q = a(k + 1, k - 1);
              r = k != nn - 1 ? a(k + 2, k - 1) : 0.0;
              xk = std::fabs(p) + std::fabs(q) + std::fabs(r);
              if (xk != 0.0) {
                p /= xk;
                q /= xk;
                r /= xk;
              }
            }
            const double s = std::copysign(std::sqrt(p * p + q * q + r * r), p);
            if (s == 0.0) continue;
            if (k == m) {
              if (l != m) a(k, k - 1) = -a(k, k - 1);
            } else {
              a(k, k - 1) = -s * xk;
            }
            p += s;
            const double xx = p / s, yy = q / s, zz = r / s;
            q /= p;
            r /= p;
            for (SInt32 j = k; j <= nn; ++j) {
              double pp = a(k, j) + q * a(k + 1, j);
              if (k != nn - 1) {
                pp += r * a(k + 2, j);
                a(k + 2, j) -= pp * zz;
              }
              a(k + 1, j) -= pp * yy;
              a(k, j) -= pp * xx;
            }
            // The bulge reaches no lower than row k + 3, so the column update can stop there.
            const SInt32 mmin = nn < k + 3 ? nn : k + 3;
            for (SInt32 i = l; i <= mmin; ++i) {
              double pp = xx * a(i, k) + yy * a(i, k + 1);
              if (k != nn - 1) {
                pp += zz * a(i, k + 2);
                a(i, k + 2) -= pp * r;
              }
              a(i, k + 1) -= pp * q;
              a(i, k) -= pp;
            }
          }
        }
      }
    } while (l < nn - 1);
  }
  return 0;
}

}  // namespace

// Code 1 means no memory. For n below 1 it returns 0 and leaves the outputs untouched; after a
// nonzero code they are not written either.
SInt16 GeneralEigenvalues(double* matrix, SInt32 n, double* realParts, double* imagParts) {
  if (n < 1) return 0;
  std::vector<double> wr, wi;
  try {
    wr.assign(size_t(n) + 1, 0.0);
    wi.assign(size_t(n) + 1, 0.0);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  const Square a{matrix, n};
  SInt16 code = Balance(a);
  if (code == 0) code = ReduceToHessenberg(a);
  if (code == 0) code = HessenbergEigenvalues(a, wr.data(), wi.data());
  if (code != 0) return code;
  /* Selection sort by descending real part; among equal real parts the
     one found last comes first. */
  for (SInt32 i = 1; i <= n; ++i) {
    SInt32 best = i;
    for (SInt32 j = i + 1; j <= n; ++j)
      if (wr[j] >= wr[best]) best = j;
    std::swap(wr[i], wr[best]);
    std::swap(wi[i], wi[best]);
  }
  for (SInt32 i = 0; i < n; ++i) {
    realParts[i] = wr[i + 1];
    imagParts[i] = wi[i + 1];
  }
  return 0;
}

// The buffer needs levels * levels doubles, although the result fills one row fewer. Codes differ
// from those above: 3 for fewer than one level, 2 for no memory.
SInt16 OrthoPolyContrasts(SInt32 levels, double* buffer) {
  if (levels < 1) return 3;
  const SInt32 L = levels;
  std::vector<double> x;
  try {
    x.resize(size_t(L));
  } catch (const std::bad_alloc&) {
    return 2;
  }
  // Integer division makes the scores 2, 1, 0 for three levels and 2, 1, 0, -1 for four. They need
  // not be centred, because the recurrence subtracts the mean.
  for (SInt32 i = 0; i < L; ++i) x[i] = double((L + 1) / 2 - i);
  /* Degree j lives at buffer[j * L]; degree 0 is dropped at the end. */
  auto P = [&](SInt32 j, SInt32 i) -> double& { return buffer[size_t(j) * size_t(L) + size_t(i)]; };
  for (SInt32 i = 0; i < L; ++i) P(0, i) = 1.0 / std::sqrt(double(L));
  if (L >= 2) {
    double c = 0.0, d = 0.0;
    for (SInt32 i = 0; i < L; ++i) c += x[i] * P(0, i) * P(0, i);
    for (SInt32 i = 0; i < L; ++i) d += x[i] * x[i] * P(0, i) * P(0, i);
    d -= c * c;
    if (d > 0.0)
      for (SInt32 i = 0; i < L; ++i) P(1, i) = (x[i] - c) * P(0, i) / std::sqrt(d);
  }
  // Subtracts from x * P(j - 1) its projections a and b on the two previous rows; g is the squared
  // length of what remains. For three levels and j = 2, a = 1, b squared = 2/3 and g = 1/3, giving
  // about 0.408, -0.816, 0.408.
  for (SInt32 j = 2; j < L; ++j) {
    double a = 0.0, b = 0.0, g = 0.0;
    for (SInt32 i = 0; i < L; ++i) {
      a += x[i] * P(j - 1, i) * P(j - 1, i);
      b += x[i] * P(j - 1, i) * P(j - 2, i);
      g += x[i] * x[i] * P(j - 1, i) * P(j - 1, i);
    }
    g -= a * a + b * b;
    if (g > 0.0)
      for (SInt32 i = 0; i < L; ++i) P(j, i) = ((x[i] - a) * P(j - 1, i) - b * P(j - 2, i)) / std::sqrt(g);
  }
  // Moves rows up in ascending order, so each is copied before it is overwritten. With one level
  // nothing moves and the constant stays.
  for (SInt32 j = 1; j < L; ++j)
    for (SInt32 i = 0; i < L; ++i) P(j - 1, i) = P(j, i);
  return 0;
}

}  // namespace anova
