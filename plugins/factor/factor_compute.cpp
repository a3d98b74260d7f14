/*
** The factor analysis computation on matrices; see factor_compute.h.
**
** The rotations: orthogonal ones of the orthomax family here (varimax,
** equamax, quartimax, by Kaiser's pairwise method); the oblique solution
** made from the orthogonal rotation (factor_oblique.cpp) is the orthoblique
** transformation of Harris and Kaiser (1964, Psychometrika 29, 347-362),
** not promax nor a direct oblimin.
*/
#include "plugins/factor/factor_compute.h"

#include <cmath>
#include <limits>

#include "analysis.h"
#include "busy_signals.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "probability.h"

namespace factor {

/* The orthomax family (Harman, Modern Factor Analysis, 1960) maximises
   sum_j [sum_i l_ji^4 - (gamma / p) (sum_i l_ji^2)^2] over orthogonal
   rotations. Its weight gamma names the member: 1 varimax (Kaiser 1958,
   Psychometrika 23, 187-200), k/2 equamax (Saunders 1962), 0 quartimax
   (Carroll 1953; Neuhaus and Wrigley 1954). */
double OrthomaxWeight(SInt16 rotation, SInt16 k) {
  switch (rotation) {
    case 1: return 1.0;
    case 2: return double(k) / 2.0;
    case 3: return 0.0;
    default: return std::numeric_limits<double>::quiet_NaN();
  }
}

SInt16 IterationLimit(SInt32 a, SInt32 b) {
  const SInt64 limit = SInt64(2) * a * b;
  return limit > 32767 ? SInt16(32767) : SInt16(limit);
}

void ComputeSphericity(SInt16 p, SInt32 rowsUsed, double determinant, double* chiSquare, double* df,
                       double* probability) {
  const SInt32 degrees = SInt32(p) * (SInt32(p) + 1) / 2 - 1;
  *df = double(degrees);
  *chiSquare = -double(rowsUsed) * std::log(determinant);
  *probability = OldProbChi(degrees, *chiSquare, 0);
}

OMStatus ComputePartialCorrelations(MatrixHandle inverse, MatrixHandle r, double* overallAdequacy,
                                    MatrixHandle samplingAdequacy, MatrixHandle smc) {
  const UInt32 p = MatHeaderOf(r)->rows;
  DoubleBlock work(p);
  if (!work.ok()) return kAnalysisNoMemory;

  double a = 0.0;
  for (UInt32 i = 1; i <= p; ++i) {
    double ai = 0.0;
    for (UInt32 j = 1; j <= p; ++j) {
      if (j != i) ai += MatRef(r, i, j) * MatRef(r, i, j);
      if (StopComputation()) return kAnalysisStopped;
    }
    MatRef(samplingAdequacy, i, 1) = ai;
    a += ai;
  }

  for (UInt32 i = 1; i <= p; ++i) {
    double& rii = MatRef(inverse, i, i);
    if (rii <= 0.0) rii = 1.0;
    double s = 1.0 - 1.0 / rii;
    MatRef(smc, i, 1) = s > 0.0 ? s : 0.0;
    work[i - 1] = 1.0 / std::sqrt(1.0 / rii);
    if (StopComputation()) return kAnalysisStopped;
  }

  for (UInt32 i = 1; i <= p; ++i) {
    for (UInt32 j = i + 1; j <= p; ++j) {
      double& e = MatRef(inverse, i, j);
      const double q = -(e / work[i - 1]) / work[j - 1];
      e = q;
      /* A full matrix keeps its mirror in step; a symmetric one has none. */
      if (MatHeaderOf(inverse)->storageKind == kMatFull) MatRef(inverse, j, i) = q;
      if (StopComputation()) return kAnalysisStopped;
    }
    MatRef(inverse, i, i) = MatRef(smc, i, 1);
  }

  double b = 0.0;
  for (UInt32 i = 1; i <= p; ++i) {
    double bi = 0.0;
    for (UInt32 j = 1; j <= p; ++j) {
      if (j != i) bi += MatRef(inverse, i, j) * MatRef(inverse, i, j);
      if (StopComputation()) return kAnalysisStopped;
    }
    work[i - 1] = bi;
    b += bi;
  }
  for (UInt32 i = 1; i <= p; ++i) {
    double& ai = MatRef(samplingAdequacy, i, 1);
    ai = 1.0 / (work[i - 1] / ai + 1.0);
  }
  *overallAdequacy = 1.0 / (b / a + 1.0);
  return 0;
}

OMStatus CountRetainedFactors(SInt16 p, SInt16 rule, SInt16 n, MatrixHandle eigenvalues, SInt16* k) {
  SInt16 count = 0;
  if (rule == kRuleCount || n == 1) {
    count = n;
  } else {
    double cum = 0.0;
    double d = 1.0;
    for (SInt16 i = 1; i <= n; ++i) {
      const double lambda = MatRef(eigenvalues, UInt32(i), 1);
      switch (rule) {
        case kRuleEigenOrShare:
          if (lambda >= 1.0 || cum < 0.75) ++count;
          break;
        case kRuleEigenvalueOne:
          if (lambda >= 1.0) ++count;
          break;
        case kRuleShare:
          if (cum < 0.75) ++count;
          break;
        case kRuleCurvature:
          if (i + 2 <= n && d >= 0.01) {
            d = std::fabs(lambda - 2.0 * MatRef(eigenvalues, UInt32(i + 1), 1) + MatRef(eigenvalues, UInt32(i + 2), 1)) /
                p;
            if (d >= 0.01) ++count;
          }
          break;
        default:
          break;
      }
      cum += lambda / p;
      if (StopComputation()) return kAnalysisStopped;
    }
    if (rule == kRuleCurvature) {
      count = SInt16(count + 2);
      if (count > n) count = n;
    }
  }
  *k = count < 1 ? SInt16(1) : count;
  return 0;
}

OMStatus LoadingsFromEigenvectors(SInt16 p, SInt16 k, MatrixHandle loadings, MatrixHandle eigenvectors,
                                  MatrixHandle eigenvalues) {
  for (SInt16 j = 1; j <= k; ++j) {
    const double s = std::sqrt(MatRef(eigenvalues, UInt32(j), 1));
    for (SInt16 i = 1; i <= p; ++i) MatRef(loadings, UInt32(j), UInt32(i)) = MatRef(eigenvectors, UInt32(j), UInt32(i)) * s;
    if (StopComputation()) return kAnalysisStopped;
  }
  return 0;
}

OMStatus ComputeCommunalities(MatrixHandle loadings, MatrixHandle communalities) {
  const MatrixHeader* h = MatHeaderOf(loadings);
  const UInt32 k = h->rows;
  const UInt32 p = h->columns;
  for (UInt32 i = 1; i <= p; ++i) {
    double sum = 0.0;
    for (UInt32 j = 1; j <= k; ++j) sum += MatRef(loadings, j, i) * MatRef(loadings, j, i);
    MatRef(communalities, i, 1) = sum;
    if (StopComputation()) return kAnalysisStopped;
  }
  return 0;
}

/* Kaiser's pairwise method (Kaiser 1958; its computing form in Kaiser 1959,
   Educational and Psychological Measurement 19, 413-420), with his weight 1
   generalised to the orthomax gamma. The loadings are Kaiser-normalised
   first: each variable's row divided by the square root of its communality,
   and multiplied back at the end. A sweep rotates every pair of factors
   (j1 < j2) in turn through the angle that maximises the criterion in their
   plane: with x, y the pair's loadings, u = x^2 - y^2, v = 2xy and the sums
   A = sum u, B = sum v, C = sum (u^2 - v^2), D = 2 sum uv over variables,
   tan 4phi = (D - 2 gamma A B / p) / (C - gamma (A^2 - B^2) / p), and phi
   is a quarter of the atan2 angle (so |phi| <= pi/4), taken through the
   half-angle formulas from cos 4phi with the sign of the numerator.
   Convergence: sweeps go on while the previous one raised
   p sum l^4 - gamma sum_j (sum_i l_ji^2)^2 (p^2 times the criterion, on the
   normalised loadings) by more than 1e-7, for at most IterationLimit(k, p)
   sweeps. */
OMStatus OrthomaxRotation(SInt16 p, SInt16 k, MatrixHandle loadings, MatrixHandle rotation, double gamma,
                          SInt16* iterations, MatrixHandle shares) {
  const Size np = Size(p);
  const Size nk = Size(k);
  DoubleBlock h(np);
  DoubleBlock sums(np);
  DoubleBlock w(nk * np);
  DoubleBlock savedT(nk * nk);
  if (!h.ok() || !sums.ok() || !w.ok() || !savedT.ok()) return kAnalysisNoMemory;
  auto W = [&](SInt16 j, SInt16 i) -> double& { return w[Size(j - 1) * np + Size(i - 1)]; };
  auto L = [&](SInt16 j, SInt16 i) -> double& { return MatRef(loadings, UInt32(j), UInt32(i)); };
  auto T = [&](SInt16 j, SInt16 c) -> double& { return MatRef(rotation, UInt32(j), UInt32(c)); };

  /* Kaiser normalisation; a variable with no loading at all has no direction
     to normalise and stays as it is. */
  for (SInt16 i = 1; i <= p; ++i) {
    double ss = 0.0;
    for (SInt16 j = 1; j <= k; ++j) ss += L(j, i) * L(j, i);
    h[Size(i - 1)] = std::sqrt(ss);
    if (h[Size(i - 1)] > 0.0) {
      for (SInt16 j = 1; j <= k; ++j) L(j, i) /= h[Size(i - 1)];
    }
  }

  const double d = gamma / p;
  /* The orthomax criterion the sweeps raise, from minus infinity so that a
     criterion that starts negative still lets the first sweep run. */
  double previous = -std::numeric_limits<double>::infinity();
  SInt32 iteration = 0;
  *iterations = IterationLimit(k, p);
  for (SInt16 j = 1; j <= k; ++j)
    for (SInt16 i = 1; i <= p; ++i) W(j, i) = L(j, i);

  bool converged = false;
  bool stopped = false;
  for (;;) {
    ++iteration;
    double q4 = 0.0;
    double s2 = 0.0;
    for (SInt16 j = 1; j <= k; ++j) {
      double s = 0.0;
      for (SInt16 i = 1; i <= p; ++i) {
        const double x2 = W(j, i) * W(j, i);
        s += x2;
        q4 += x2 * x2;
      }
      s2 += s * s;
    }
    const double v = p * q4 - gamma * s2;
    const double gain = v - previous;
    previous = v;
    if (gain > 1e-7) {
      for (SInt16 j = 1; j <= k; ++j) {
        for (SInt16 i = 1; i <= p; ++i) L(j, i) = W(j, i);
        for (SInt16 c = 1; c <= k; ++c) savedT[Size(j - 1) * nk + Size(c - 1)] = T(j, c);
      }
      for (SInt16 j2 = 2; j2 <= k; ++j2) {
        for (SInt16 j1 = 1; j1 < j2; ++j1) {
          double a = 0.0, b = 0.0, cc = 0.0, dd = 0.0;
          for (SInt16 i = 1; i <= p; ++i) {
            const double x = W(j1, i);
            const double y = W(j2, i);
            const double u = x * x - y * y;
            const double vv = 2.0 * x * y;
            a += u;
            b += vv;
            cc += u * u - vv * vv;
            dd += 2.0 * u * vv;
          }
          const double num = dd - 2.0 * d * a * b;
          const double den = cc - d * (a * a - b * b);
          const double r = std::sqrt(num * num + den * den);
          if (r == 0.0) continue; /* no direction gains: the pair stays */
          const double cos4 = den / r;
          const double cos2 = std::sqrt((cos4 + 1.0) / 2.0);
          const double cosPhi = std::sqrt((cos2 + 1.0) / 2.0);
          double sinPhi = std::sqrt((1.0 - cos2) / 2.0);
          if (num < 0.0) sinPhi = -sinPhi;
          for (SInt16 i = 1; i <= p; ++i) {
            const double x = W(j1, i);
            const double y = W(j2, i);
            W(j1, i) = cosPhi * x + sinPhi * y;
            W(j2, i) = -sinPhi * x + cosPhi * y;
          }
          for (SInt16 c = 1; c <= k; ++c) {
            const double ta = T(j1, c);
            const double tb = T(j2, c);
            T(j1, c) = cosPhi * ta + sinPhi * tb;
            T(j2, c) = -sinPhi * ta + cosPhi * tb;
          }
        }
      }
    } else {
      converged = true;
    }
    if (converged || iteration >= *iterations) break;
    if (StopComputation()) {
      stopped = true;
      break;
    }
  }
  if (stopped) return kAnalysisStopped;
  if (!converged) *iterations = SInt16(-iteration);

  /* The loadings reported are the state before the last sweep; the rotation
     goes back to that state too, so the two always agree. */
  for (SInt16 j = 1; j <= k; ++j)
    for (SInt16 c = 1; c <= k; ++c) T(j, c) = savedT[Size(j - 1) * nk + Size(c - 1)];

  for (SInt16 i = 1; i <= p; ++i) {
    if (h[Size(i - 1)] > 0.0) {
      for (SInt16 j = 1; j <= k; ++j) L(j, i) *= h[Size(i - 1)];
    }
  }

  double total = 0.0;
  for (SInt16 j = 1; j <= k; ++j) {
    double sum = 0.0;
    double ss = 0.0;
    for (SInt16 i = 1; i <= p; ++i) {
      sum += L(j, i);
      ss += L(j, i) * L(j, i);
    }
    total += ss;
    MatRef(shares, UInt32(j), 1) = ss;
    if (sum < 0.0) {
      for (SInt16 i = 1; i <= p; ++i) L(j, i) = -L(j, i);
    }
  }
  for (SInt16 j = 1; j <= k; ++j) MatRef(shares, UInt32(j), 1) /= total;
  return 0;
}

OMStatus MatErrorToStatus(SInt16 code) {
  switch (code) {
    case kMatNoMemory: return kAnalysisNoMemory;
    case kMatStopped: return kAnalysisStopped;
    case kMatSingular: return 500;
    default: return code;
  }
}

OMStatus IteratePrincipalAxes(MatrixHandle r, SInt16 prior, MatrixHandle smc, SInt16 rule, SInt16 m,
                              MatrixHandle eigenvalues, MatrixHandle eigenvectors, MatrixHandle loadings, SInt16* k,
                              SInt16* iterations, double* totalVariance) {
  const SInt16 p = SInt16(MatHeaderOf(r)->rows);
  MatrixHandle w = MatCopy(r);
  if (w == nullptr) return MatErrorToStatus(MatError());
  struct Killer {
    MatrixHandle* m;
    ~Killer() { KillMatrix(m); }
  } killer{&w};

  double total = 0.0;
  for (SInt16 i = 1; i <= p; ++i) {
    double start = 1.0;
    if (prior == 1) {
      start = MatRef(smc, UInt32(i), 1);
    } else if (prior == 2) {
      start = 0.0;
      for (SInt16 j = 1; j <= p; ++j)
        if (j != i) start = std::fmax(start, std::fabs(MatRef(r, UInt32(i), UInt32(j))));
    }
    MatRef(w, UInt32(i), UInt32(i)) = start;
    total += start;
  }
  *totalVariance = prior == 2 ? total : double(p);

  Eigen(w, eigenvalues, eigenvectors, m);
  if (MatError() != kMatNoError) return MatErrorToStatus(MatError());
  OMStatus status = CountRetainedFactors(p, rule, m, eigenvalues, k);
  if (status != 0) return status;
  const SInt16 kept = *k;

  double previous = 0.0;
  double current = *totalVariance;
  SInt32 iteration = 1;
  *iterations = IterationLimit(kept, p);
  bool stopped = false;
  while (std::fabs(current - previous) > 0.001 && iteration < *iterations) {
    if (StopComputation()) {
      stopped = true;
      break;
    }
    for (SInt16 i = 1; i <= p; ++i)
      for (SInt16 j = 1; j <= p; ++j) MatRef(w, UInt32(i), UInt32(j)) = MatRef(r, UInt32(i), UInt32(j));
    previous = current;
    current = 0.0;
    for (SInt16 i = 1; i <= p; ++i) {
      double h = 0.0;
      for (SInt16 j = 1; j <= kept; ++j) {
        const double l = MatRef(eigenvectors, UInt32(j), UInt32(i)) * std::sqrt(MatRef(eigenvalues, UInt32(j), 1));
        MatRef(loadings, UInt32(j), UInt32(i)) = l;
        h += l * l;
        current += h;
      }
      MatRef(w, UInt32(i), UInt32(i)) = h;
    }
    Eigen(w, eigenvalues, eigenvectors, kept);
    if (MatError() != kMatNoError) return MatErrorToStatus(MatError());
    ++iteration;
  }
  if (stopped) return kAnalysisStopped;
  if (iteration == *iterations) *iterations = SInt16(-iteration);
  return LoadingsFromEigenvectors(p, kept, loadings, eigenvectors, eigenvalues);
}

OMStatus ScaleFactors(MatrixHandle r, MatrixHandle smc, SInt16 rule, SInt16 m, SInt16 form,
                      MatrixHandle eigenvalues, MatrixHandle eigenvectors, MatrixHandle loadings, SInt16* k) {
  const SInt16 p = SInt16(MatHeaderOf(r)->rows);
  DoubleBlock u(Size(p > 0 ? p : 1));
  if (!u.ok()) return kAnalysisNoMemory;
  MatrixHandle w = NewSizedMatrix(kMatExtended, kMatSymmetric, UInt32(p), UInt32(p));
  if (w == nullptr) return kAnalysisNoMemory;
  struct Killer {
    MatrixHandle* m;
    ~Killer() { KillMatrix(m); }
  } killer{&w};

  const SInt16 used = (rule == kRuleEigenOrShare || rule == kRuleShare) ? SInt16(kRuleEigenvalueOne) : rule;
  for (SInt16 i = 1; i <= p; ++i) {
    u[Size(i - 1)] = 1.0 / std::sqrt(1.0 - MatRef(smc, UInt32(i), 1));
    for (SInt16 j = 1; j <= i; ++j)
      MatRef(w, UInt32(i), UInt32(j)) = u[Size(j - 1)] * MatRef(r, UInt32(i), UInt32(j)) * u[Size(i - 1)];
  }
  Eigen(w, eigenvalues, eigenvectors, m);
  if (MatError() != kMatNoError) return MatErrorToStatus(MatError());
  SInt16 counted = 0;
  OMStatus status = CountRetainedFactors(p, used, m, eigenvalues, &counted);
  if (status != 0) return status;
  SInt16 kept = 0;
  for (SInt16 j = 1; j <= counted; ++j) {
    double& g = MatRef(eigenvalues, UInt32(j), 1);
    if (g > 1.0) {
      ++kept;
      g = form == kImageForm ? std::sqrt((g - 1.0) * (g - 1.0) / g) : std::sqrt(g);
    }
  }
  *k = kept;
  if (kept < 1) return 502;
  for (SInt16 j = 1; j <= kept; ++j) {
    for (SInt16 i = 1; i <= p; ++i)
      MatRef(loadings, UInt32(j), UInt32(i)) =
          MatRef(eigenvectors, UInt32(j), UInt32(i)) * MatRef(eigenvalues, UInt32(j), 1) / u[Size(i - 1)];
    if (StopComputation()) return kAnalysisStopped;
  }
  return 0;
}

OMStatus ComputeFactorComplexity(SInt16 p, SInt16 k, MatrixHandle loadings, MatrixHandle complexity,
                                 double* mean) {
  for (SInt16 i = 1; i <= p; ++i) {
    double s2 = 0.0;
    double s4 = 0.0;
    for (SInt16 j = 1; j <= k; ++j) {
      const double l2 = MatRef(loadings, UInt32(j), UInt32(i)) * MatRef(loadings, UInt32(j), UInt32(i));
      s2 += l2;
      s4 += l2 * l2;
    }
    const double c = s2 * s2 / s4;
    MatRef(complexity, UInt32(i), 1) = c;
    *mean += c;
    if (StopComputation()) return kAnalysisStopped;
  }
  *mean /= p;
  return 0;
}

}  // namespace factor
