/*
** The oblique solution of a rotated factor analysis: an orthoblique
** transformation of the Harris-Kaiser kind (Harris and Kaiser 1964,
** "Oblique factor analytic solutions by orthogonal transformations",
** Psychometrika 29, 347-362). The canonical factor scales
** d_j are raised to powers x_j before the orthogonal rotation T is
** applied, and the factors are rescaled to unit variance; powers of 0 give
** back the orthogonal solution. A common power is searched first in steps
** of 0.25, then each factor's power on its own, both maximising the
** simplicity index 1 - sum_c (sum_i |b_ci|)^2 / p^2 of the pattern with its
** columns normalised.
**
** The joint share of factor j is v_j = sum over c != j of Phi_jc sum_i
** P_ji P_ci, so that direct and joint values together make up the trace of
** P' Phi P, the common variance, which the three shares divide.
*/
#include <cmath>

#include "busy_signals.h"
#include "memory_wrappers.h"
#include "plugins/factor/factor_classes.h"
#include "plugins/factor/factor_compute.h"

namespace factor {

namespace {

struct ObliqueState {
  SInt16 p, k;
  Handle record;
  MatrixHandle T;
  MatrixHandle E;
  DoubleBlock a0, a, h, row, norms, sums, powers, scaled;

  ObliqueState(SInt16 p, SInt16 k, Handle record)
      : p(p), k(k), record(record), T(RecordOf(record)->rotationMatrix), E(nullptr),
        a0(Size(k) * Size(p)), a(Size(k) * Size(p)), h(Size(p)), row(Size(p)), norms(Size(p)), sums(Size(p)),
        powers(Size(p)), scaled(Size(p)) {}
  bool ok() const {
    return a0.ok() && a.ok() && h.ok() && row.ok() && norms.ok() && sums.ok() && powers.ok() && scaled.ok();
  }
  double& A0(SInt16 j, SInt16 i) { return a0[Size(j - 1) * Size(p) + Size(i - 1)]; }
  double& A(SInt16 c, SInt16 i) { return a[Size(c - 1) * Size(p) + Size(i - 1)]; }
  double Tr(SInt16 c, SInt16 j) { return MatRef(T, UInt32(c), UInt32(j)); }
  double& d(SInt16 j) { return MatRef(E, UInt32(j), 1); }
};

/* A variable with no loading at all has no direction: it adds nothing to
   the index rather than 0/0. */
double Over(double value, double norm) { return norm > 0.0 ? value / norm : 0.0; }

/* The index of T D^x A0 with every factor at power x. */
double CommonIndex(ObliqueState& s, double x) {
  for (SInt16 j = 1; j <= s.k; ++j) s.scaled[Size(j - 1)] = std::pow(s.d(j), x);
  for (SInt16 i = 1; i <= s.p; ++i) {
    double ss = 0.0;
    for (SInt16 j = 1; j <= s.k; ++j) {
      const double t = s.A0(j, i) * s.scaled[Size(j - 1)];
      ss += t * t;
    }
    s.norms[Size(i - 1)] = std::sqrt(ss);
  }
  double total = 0.0;
  for (SInt16 c = 1; c <= s.k; ++c) {
    double sum = 0.0;
    for (SInt16 i = 1; i <= s.p; ++i) {
      double v = 0.0;
      for (SInt16 j = 1; j <= s.k; ++j) v += s.Tr(c, j) * s.scaled[Size(j - 1)] * s.A0(j, i);
      sum += std::fabs(Over(v, s.norms[Size(i - 1)]));
    }
    total += sum * sum;
  }
  return 1.0 - total / (double(s.p) * double(s.p));
}

/* The index with factor j's power changed: its terms move by a_i d1 T[c][j]
   and each column's squared norm by a_i^2 d2. */
double TrialIndex(ObliqueState& s, SInt16 j, double d1, double d2) {
  for (SInt16 i = 1; i <= s.p; ++i) {
    const double ai = s.row[Size(i - 1)];
    const double n2 = ai * ai * d2 + s.h[Size(i - 1)];
    s.norms[Size(i - 1)] = n2 > 0.0 ? std::sqrt(n2) : 0.0;
  }
  double total = 0.0;
  for (SInt16 c = 1; c <= s.k; ++c) {
    const double tcj = s.Tr(c, j);
    double sum = 0.0;
    for (SInt16 i = 1; i <= s.p; ++i)
      sum += std::fabs(Over(s.row[Size(i - 1)] * d1 * tcj + s.A(c, i), s.norms[Size(i - 1)]));
    total += sum * sum;
  }
  return 1.0 - total / (double(s.p) * double(s.p));
}

OMStatus FinishObliqueSolution(ObliqueState& s) {
  FactorResultRecord r = *RecordOf(s.record);
  const SInt16 p = s.p;
  const SInt16 k = s.k;
  /* f_j over E_j; g_c and s_c in two blocks, the signs in a third. */
  for (SInt16 j = 1; j <= k; ++j) {
    const double x = s.powers[Size(j - 1)];
    s.d(j) = std::fabs(x) <= 0.001 ? 1.0 : std::pow(s.d(j), x);
  }
  auto f = [&](SInt16 j) { return s.d(j); };
  double* g = &s.sums[0];
  double* sc = &s.scaled[0];
  double* sign = &s.norms[0];
  for (SInt16 c = 1; c <= k; ++c) {
    for (SInt16 c2 = c; c2 <= k; ++c2) {
      double m = 0.0;
      for (SInt16 j = 1; j <= k; ++j) m += s.Tr(c, j) * s.Tr(c2, j) / (f(j) * f(j));
      MatRef(r.factorCorrelations, UInt32(c2), UInt32(c)) = m;
    }
    double gc = 0.0;
    for (SInt16 j = 1; j <= k; ++j) gc += s.Tr(c, j) * s.Tr(c, j) * f(j) * f(j);
    g[c - 1] = gc;
  }
  for (SInt16 c = 1; c <= k; ++c) sc[c - 1] = std::sqrt(MatRef(r.factorCorrelations, UInt32(c), UInt32(c)));
  for (SInt16 c = 1; c <= k; ++c)
    for (SInt16 j = 1; j <= k; ++j) MatRef(r.obliqueAxes, UInt32(c), UInt32(j)) = s.Tr(c, j) / f(j) / sc[c - 1];
  for (SInt16 c = 1; c <= k; ++c)
    for (SInt16 c2 = 1; c2 <= c; ++c2)
      MatRef(r.factorCorrelations, UInt32(c), UInt32(c2)) =
          MatRef(r.factorCorrelations, UInt32(c), UInt32(c2)) / sc[c2 - 1] / sc[c - 1];

  /* P = S T F A0, a column at a time. */
  for (SInt16 i = 1; i <= p; ++i) {
    for (SInt16 j = 1; j <= k; ++j) s.row[Size(j - 1)] = s.A0(j, i) * f(j);
    for (SInt16 c = 1; c <= k; ++c) {
      double v = 0.0;
      for (SInt16 j = 1; j <= k; ++j) v += s.row[Size(j - 1)] * s.Tr(c, j);
      MatRef(r.obliquePattern, UInt32(c), UInt32(i)) = sc[c - 1] * v;
    }
    if (StopComputation()) return kAnalysisStopped;
  }
  for (SInt16 c = 1; c <= k; ++c) {
    double sum = 0.0;
    for (SInt16 i = 1; i <= p; ++i) sum += MatRef(r.obliquePattern, UInt32(c), UInt32(i));
    sign[c - 1] = 1.0;
    if (sum < 0.0) {
      sign[c - 1] = -1.0;
      for (SInt16 i = 1; i <= p; ++i)
        MatRef(r.obliquePattern, UInt32(c), UInt32(i)) = -MatRef(r.obliquePattern, UInt32(c), UInt32(i));
    }
  }
  for (SInt16 c = 1; c <= k; ++c)
    for (SInt16 i = 1; i <= p; ++i)
      MatRef(r.referenceStructure, UInt32(c), UInt32(i)) =
          MatRef(r.obliquePattern, UInt32(c), UInt32(i)) / (std::sqrt(g[c - 1]) * sc[c - 1]);
  for (SInt16 c = 1; c <= k; ++c)
    for (SInt16 c2 = 1; c2 <= c; ++c2)
      MatRef(r.factorCorrelations, UInt32(c), UInt32(c2)) =
          sign[c2 - 1] * MatRef(r.factorCorrelations, UInt32(c), UInt32(c2)) * sign[c - 1];

  double total = 0.0;
  for (SInt16 j = 1; j <= k; ++j) {
    double joint = 0.0;
    double direct = 0.0;
    for (SInt16 c = 1; c <= k; ++c) {
      double cross = 0.0;
      for (SInt16 i = 1; i <= p; ++i)
        cross += MatRef(r.obliquePattern, UInt32(j), UInt32(i)) * MatRef(r.obliquePattern, UInt32(c), UInt32(i));
      if (c == j) direct = cross;
      else joint += MatRef(r.factorCorrelations, UInt32(j), UInt32(c)) * cross;
    }
    MatRef(r.obliqueDirectShare, UInt32(j), 1) = direct;
    MatRef(r.obliqueJointShare, UInt32(j), 1) = joint;
    total += direct + joint;
  }
  for (SInt16 j = 1; j <= k; ++j) {
    const double direct = MatRef(r.obliqueDirectShare, UInt32(j), 1) / total;
    const double joint = MatRef(r.obliqueJointShare, UInt32(j), 1) / total;
    MatRef(r.obliqueDirectShare, UInt32(j), 1) = direct;
    MatRef(r.obliqueJointShare, UInt32(j), 1) = joint;
    MatRef(r.obliqueTotalShare, UInt32(j), 1) = direct + joint;
  }
  return 0;
}

/* The search of one factor's power; false when the user stopped. */
bool RefineFactor(ObliqueState& s, SInt16 j, double* best) {
  const double dj = s.d(j);
  for (SInt16 i = 1; i <= s.p; ++i) s.row[Size(i - 1)] = s.A0(j, i);
  double& xj = s.powers[Size(j - 1)];
  const double g = std::pow(dj, xj);
  const double g2 = g * g;
  const double original = xj;
  double x0 = xj;
  double bestPower = xj;
  double direction = 1.0;
  double base = 0.1;
  double step = 0.1;
  double scale = 1.0;
  int counter = 0;
  double& last = best[1];
  double& cBest = best[0];
  while (scale > 0.01) {
    if (StopComputation()) return false;
    const double x = x0 + direction * step;
    x0 = x;
    if (std::fabs(x) > 1.8) scale = 0.0;
    const double d2 = std::pow(dj, 2.0 * x) - g2;
    const bool firstSize = step == 0.1;
    if (firstSize && std::fabs(d2) < 0.01) {
      scale = 0.0;
      continue;
    }
    const double d1 = std::pow(dj, x) - g;
    const double index = TrialIndex(s, j, d1, d2);
    last = index;
    ++counter;
    const double diff = cBest - index;
    if (diff <= 0.0) {
      cBest = index;
      bestPower = x;
      if (firstSize && std::fabs(diff) <= 0.0001) scale = 0.0;
    } else if (counter == 1) {
      x0 -= direction * step;
      direction = -direction;
    } else {
      base /= 10.0;
      x0 = bestPower;
      counter = 0;
      scale = base * scale;
      step = scale;
    }
  }
  xj = bestPower;
  if (bestPower != original) {
    const double d2 = std::pow(dj, 2.0 * bestPower) - g2;
    const double d1 = std::pow(dj, bestPower) - g;
    for (SInt16 c = 1; c <= s.k; ++c) {
      const double tcj = s.Tr(c, j);
      for (SInt16 i = 1; i <= s.p; ++i) s.A(c, i) += s.row[Size(i - 1)] * d1 * tcj;
    }
    for (SInt16 i = 1; i <= s.p; ++i) s.h[Size(i - 1)] += s.row[Size(i - 1)] * s.row[Size(i - 1)] * d2;
  }
  return true;
}

}  // namespace

OMStatus ObliqueRotation(SInt16 p, SInt16 k, Handle record, MatrixHandle V, MatrixHandle E) {
  if (MinMemCheck((2 * Size(k) * Size(p) + 6 * Size(p)) * Size(sizeof(double)))) return kAnalysisNoMemory;
  ObliqueState s(p, k, record);
  if (!s.ok()) return kAnalysisNoMemory;
  s.E = E;
  for (SInt16 j = 1; j <= k; ++j) {
    s.d(j) = std::sqrt(s.d(j));
    for (SInt16 i = 1; i <= p; ++i) s.A0(j, i) = s.A(j, i) = s.d(j) * MatRef(V, UInt32(j), UInt32(i));
  }

  /* The common power, in steps of 0.25 from 0; the first worse step
     turns the search round once. */
  double x = 0.25, step = -0.25, best = 0.0, cPrevious = 0.0, index = 0.0;
  int counter = 0;
  for (;;) {
    const double old = x;
    x += step;
    index = CommonIndex(s, x);
    const double diff = cPrevious - index;
    ++counter;
    bool reversed = false;
    if (diff > 0.0 && counter < 3) {
      x = old;
      step = -step;
      reversed = true;
    }
    if ((!reversed && diff >= 0.0) || std::fabs(x) > 1.9) {
      x = best;
      break;
    }
    cPrevious = index;
    best = x;
    if (StopComputation()) return kAnalysisStopped;
  }

  for (SInt16 j = 1; j <= k; ++j) s.scaled[Size(j - 1)] = std::pow(s.d(j), x);
  for (SInt16 i = 1; i <= p; ++i) {
    double hi = 0.0;
    for (SInt16 c = 1; c <= k; ++c) {
      double v = 0.0;
      for (SInt16 j = 1; j <= k; ++j) v += s.Tr(c, j) * s.scaled[Size(j - 1)] * s.A0(j, i);
      s.A(c, i) = v;
      hi += v * v;
    }
    s.h[Size(i - 1)] = hi;
  }
  for (SInt16 j = 1; j <= k; ++j) s.powers[Size(j - 1)] = x;

  /* Each factor's power on its own, pass after pass while the index still
     rises. search[0] is the best index, search[1] the last one seen. */
  double search[2] = {cPrevious, index};
  double previous = 0.0;
  while (search[1] - previous > 0.001) {
    if (StopComputation()) return kAnalysisStopped;
    previous = search[1];
    for (SInt16 j = 1; j <= k; ++j)
      if (!RefineFactor(s, j, search)) return kAnalysisStopped;
  }
  return FinishObliqueSolution(s);
}

}  // namespace factor
