/*
** The m largest eigenvalues of a real symmetric matrix, in descending
** order, with their unit eigenvectors.
**
** Algorithm: the matrix is scaled to unit Frobenius norm, reduced to
** tridiagonal form by Householder reflections (tred-style reduction, Wilkinson
** and Reinsch, Handbook for Automatic Computation II, 1971); eigenvalues are
** found by bisection on Sturm sequence counts (Barth, Martin and Wilkinson,
** Numer. Math. 9, 1967), largest first, each bisection narrowing the lower
** bounds of the eigenvalues after it; eigenvectors by inverse iteration on
** the tridiagonal matrix with an LU factorisation under partial pivoting
** (Wilkinson, The Algebraic Eigenvalue Problem, 1965), then carried back
** through the reflections.
**
** Accuracy: bisection stops at an interval width of 1e-13 relative to the
** matrix's Frobenius norm, so eigenvalues are good to about that times the
** norm. Eigenvalues closer than that form a cluster: their vectors start
** from random vectors and are orthogonalised against the earlier members of
** the cluster, in the tridiagonal basis, so that a repeated eigenvalue gets
** an orthonormal set of vectors.
*/
#include <cfloat>
#include <cmath>
#include <initializer_list>

#include "foundation/matrix_internal.h"
#include "platform/numerics/random.h"

using namespace nbmat;

namespace {

constexpr double kEps = 1e-15;
constexpr double kTol1 = kEps * kEps / 100.0; /* smallest magnitude kept */
constexpr double kTol2 = 100.0 * kEps;        /* bisection width, cluster gap */
constexpr double kRandomScale = 32768.0;
const double kRelfeh = 1000.0 / DBL_MAX;       /* smallest divisor allowed */

/* Work vectors of doubles in handles, disposed whatever the outcome by the
   matrix library's guard. */
class WorkVector {
 public:
  explicit WorkVector(size_t count) : owner_(NewHandleClear(Size(count * sizeof(double)))) {}
  bool ok() const { return owner_.get() != nullptr; }
  double* data() { return reinterpret_cast<double*>(*owner_.get()); }

 private:
  MatrixGuard owner_;
};

struct Tridiagonal {
  UInt32 n;
  double* d;    /* diagonal, 1-based */
  double* e;    /* e[i] joins rows i and i+1; e[0] = e[n] = 0 */
  double* beta; /* squared off-diagonal for the Sturm recurrence */
};

/* Number of eigenvalues greater than x. */
UInt32 SturmCount(const Tridiagonal& t, double x) {
  double q = 0.0;
  UInt32 count = 0;
  for (UInt32 i = 1; i <= t.n; ++i) {
    q = std::fabs(q) >= kRelfeh ? (t.d[i] - x) - t.beta[i] / q : t.d[i] - x;
    if (q >= kRelfeh) {
      ++count;
    } else if (std::fabs(q) < kRelfeh) {
      /* A vanishing pivot sends the next one to minus infinity: count this
         one and let the element after the next start afresh. */
      ++count;
      ++i;
    }
  }
  return count;
}

double Floor1(double v) { return std::fabs(v) < kTol1 ? kTol1 : v; }

struct Factors {
  double *p, *q, *r, *mult, *flag;
};

/* LU factors of T - lambda I with partial pivoting. */
void Factorise(const Tridiagonal& t, double lambda, Factors& f) {
  UInt32 n = t.n;
  double u = t.d[1] - lambda;
  double v = Floor1(t.e[1]);
  for (UInt32 i = 1; i < n; ++i) {
    double diag = Floor1(t.d[i + 1] - lambda);
    double ei = Floor1(t.e[i]);
    double eNext = Floor1(t.e[i + 1]);
    if (std::fabs(ei) < std::fabs(u)) {
      f.mult[i] = ei / u;
      f.p[i] = u;
      f.q[i] = v;
      f.r[i] = 0.0;
      u = diag - v * f.mult[i];
      v = eNext;
      f.flag[i] = 0.0;
    } else {
      f.mult[i] = u / ei;
      f.p[i] = ei;
      f.q[i] = diag;
      f.r[i] = eNext;
      u = v - diag * f.mult[i];
      v = -f.mult[i] * eNext;
      f.flag[i] = 1.0;
    }
    if (std::fabs(u) < kTol1) u = kTol1;
  }
  f.p[n] = u;
  f.q[n] = 0.0;
  f.r[n] = 0.0;
}

double Length(const double* x, UInt32 n) {
  double s = 0.0;
  for (UInt32 i = 1; i <= n; ++i) s += x[i] * x[i];
  return std::sqrt(s);
}

/* Solve with the upper factor, then scale to unit length. */
void BackSubstitute(const Factors& f, double* x, UInt32 n) {
  x[n + 1] = 0.0;
  x[n + 2] = 0.0;
  for (UInt32 i = n; i >= 1; --i) x[i] = (x[i] - f.q[i] * x[i + 1] - f.r[i] * x[i + 2]) / f.p[i];
  double length = Length(x, n);
  if (length > 0.0)
    for (UInt32 i = 1; i <= n; ++i) x[i] /= length;
}

void ForwardStep(const Factors& f, double* x, UInt32 n) {
  double prev = x[1];
  for (UInt32 i = 2; i <= n; ++i) {
    x[i] = f.flag[i - 1] != 0.0 ? prev - f.mult[i - 1] * x[i] : x[i] - f.mult[i - 1] * prev;
    prev = x[i];
  }
}

/* Removes from x its components along the finished vectors first..k-1 of
   the cluster, all held in the tridiagonal basis. */
void OrthogonaliseAgainst(double* x, UInt32 n, const double* basis, UInt32 first, UInt32 k) {
  for (UInt32 j = first; j < k; ++j) {
    const double* earlier = basis + size_t(j - 1) * n;
    double s = 0.0;
    for (UInt32 i = 1; i <= n; ++i) s += x[i] * earlier[i - 1];
    for (UInt32 i = 1; i <= n; ++i) x[i] -= s * earlier[i - 1];
  }
}

/* The symmetric matrix in its packed lower triangle, 1-based. */
struct Packed {
  double* base;
  double& operator()(UInt32 i, UInt32 j) const { return base[TriangleIndex(i, j)]; }
};

/*
** Phase 1: Householder reduction to tridiagonal form, last row first. Row i
** keeps its reflection vector u in place, and e[i - 1] the off-diagonal
** element it leaves; `p` is scratch for the p and q vectors. False when the
** user stopped it.
*/
bool ReduceToTridiagonal(const Packed& el, UInt32 n, double* e, double* p) {
  for (UInt32 i = n; i >= 3; --i) {
    UInt32 l = i - 1;
    double* u = &el(i, 1);
    double f = u[l - 1];
    double sigma = 0.0;
    for (UInt32 k = 0; k < l; ++k) sigma += u[k] * u[k];
    double g = std::sqrt(sigma);
    if (f > 0.0) g = -g;
    e[i - 1] = g;
    if (std::fabs(g) > kTol1) {
      double h = sigma - f * g;
      u[l - 1] = f - g;
      double uDotP = 0.0;
      for (UInt32 j = 1; j <= l; ++j) {
        double s = 0.0;
        const double* rowJ = &el(j, 1);
        for (UInt32 k = 1; k <= j; ++k) s += rowJ[k - 1] * u[k - 1];
        for (UInt32 k = j + 1; k <= l; ++k) s += el(k, j) * u[k - 1];
        p[j] = s / h;
        uDotP += u[j - 1] * p[j];
      }
      double kk = uDotP / (2.0 * h);
      for (UInt32 j = 1; j <= l; ++j) p[j] -= kk * u[j - 1];
      for (UInt32 j = 1; j <= l; ++j) {
        double* rowJ = &el(j, 1);
        double uj = u[j - 1], qj = p[j];
        for (UInt32 k = 1; k <= j; ++k) rowJ[k - 1] -= p[k] * uj + u[k - 1] * qj;
      }
    }
    if (StopRequested()) return false;
  }
  return true;
}

/* The tridiagonal matrix the reduction left, with the squared off-diagonal
   for the Sturm recurrence; answers a Gerschgorin bound on every eigenvalue. */
double ExtractTridiagonal(const Packed& el, Tridiagonal& t) {
  UInt32 n = t.n;
  for (UInt32 i = 1; i <= n; ++i) t.d[i] = el(i, i);
  t.e[0] = 0.0;
  t.e[1] = el(2, 1);
  t.e[n] = 0.0;
  double x0 = 0.0;
  for (UInt32 i = 1; i <= n; ++i) {
    double bound = std::fabs(t.e[i - 1]) + std::fabs(t.d[i]) + std::fabs(t.e[i]);
    if (bound > x0) x0 = bound;
  }
  t.beta[1] = 0.0;
  for (UInt32 i = 1; i < n; ++i) {
    t.beta[i + 1] = t.e[i] * t.e[i];
    if (t.beta[i + 1] < kTol1) t.beta[i + 1] = 0.0;
  }
  return x0;
}

/* Phase 2: bisection on Sturm counts, largest eigenvalue first; each step
   also raises the lower bounds of the eigenvalues still to come. */
bool BisectEigenvalues(const Tridiagonal& t, double x0, UInt32 count, double* lower, double* values) {
  for (UInt32 k = 1; k <= count; ++k) lower[k] = -x0;
  double upper = x0;
  for (UInt32 k = 1; k <= count; ++k) {
    double low = lower[k];
    while (upper - low > kTol2) {
      double x = (upper + low) / 2.0;
      UInt32 above = SturmCount(t, x);
      if (above < k) {
        upper = x;
      } else {
        low = x;
        if (k != count && above != k) {
          UInt32 last = above < count ? above : count;
          for (UInt32 j = k + 1; j <= last; ++j)
            if (lower[j] < x) lower[j] = x;
        }
      }
      if (StopRequested()) return false;
    }
    values[k - 1] = (upper + low) / 2.0;
  }
  return true;
}

/*
** Phase 3: inverse iteration for eigenvalue k in the tridiagonal basis,
** left in x. A member of a cluster starts from a random vector and is made
** orthogonal to the cluster's earlier vectors (rows first..k-1 of basis).
*/
bool InverseIteration(const Tridiagonal& t, double lambda, bool inCluster, UInt32 clusterFirst, UInt32 k,
                      double startScale, const double* basis, Factors& factors, double* x) {
  UInt32 n = t.n;
  Factorise(t, lambda, factors);
  if (inCluster) {
    for (UInt32 i = 1; i <= n; ++i) x[i] = Random() / kRandomScale * startScale;
  } else {
    for (UInt32 i = 1; i <= n; ++i) x[i] = 1.0 / n;
  }
  BackSubstitute(factors, x, n);
  if (StopRequested()) return false;
  ForwardStep(factors, x, n);
  BackSubstitute(factors, x, n);
  if (inCluster) {
    OrthogonaliseAgainst(x, n, basis, clusterFirst, k);
    ForwardStep(factors, x, n);
    BackSubstitute(factors, x, n);
    /* The nearly singular solve above mixes the directions of the
       eigenspace unevenly, so the vector is made orthogonal again. */
    OrthogonaliseAgainst(x, n, basis, clusterFirst, k);
    UInt32 negatives = 0;
    for (UInt32 i = 1; i <= n; ++i)
      if (x[i] < 0.0) ++negatives;
    double length = Length(x, n);
    if (negatives > (n + 1) / 2) length = -length;
    if (std::fabs(length) > kRelfeh)
      for (UInt32 i = 1; i <= n; ++i) x[i] /= length;
  }
  return true;
}

/* Phase 4: carries x back through the reflections of phase 1, the last one
   made first, into the basis of the original matrix. */
bool UndoReflections(const Packed& el, const double* e, UInt32 n, double* x) {
  for (UInt32 i = 2; i + 1 <= n; ++i) {
    if (std::fabs(e[i]) > kTol1) {
      const double* u = &el(i + 1, 1);
      double s = 0.0;
      for (UInt32 j = 1; j <= i; ++j) s += x[j] * u[j - 1];
      s /= u[i - 1] * e[i];
      for (UInt32 j = 1; j <= i; ++j) x[j] += s * u[j - 1];
    }
    if (StopRequested()) return false;
  }
  return true;
}

}  // namespace

extern "C" {

void Eigen(MatrixHandle a, MatrixHandle eigenvalues, MatrixHandle eigenvectors, SInt32 m) {
  SetError(kMatNoError);
  if (!IsUsable(a) || !IsUsable(eigenvalues) || !IsUsable(eigenvectors)) return SetError(kMatNoMatrix);
  if (!IsExtended(a)) return SetError(kMatBadElementType);
  if (Hdr(a).storageKind != kMatSymmetric) return SetError(kMatBadStorageKind);
  if (!IsSquare(a)) return SetError(kMatNotSquare);
  for (MatrixHandle out : {eigenvalues, eigenvectors}) {
    if (!IsExtended(out)) return SetError(kMatBadElementType);
    if (Hdr(out).storageKind != kMatFull) return SetError(kMatBadStorageKind);
  }
  UInt32 n = Hdr(a).rows;
  /* Bisection separates at most n eigenvalues, and the outputs are sized
     by m: anything outside 1..n would be read past the work vectors. */
  if (m < 1 || UInt32(m) > n) return SetError(kMatBadIndex);
  UInt32 count = UInt32(m);

  MatrixHandle c = MatCopy(a);
  if (c == nullptr) return;
  MatrixGuard copyOwner(c);
  if (!Reshape(eigenvalues, count, 1) || !Reshape(eigenvectors, count, n)) return;
  double* values = reinterpret_cast<double*>(Elements(eigenvalues));
  if (n == 1) {
    values[0] = Read(a, 1, 1);
    *reinterpret_cast<double*>(Elements(eigenvectors)) = 1.0;
    return;
  }

  WorkVector eStore(n + 1), dStore(n + 1), betaStore(n + 1), pStore(n + 1), qStore(n + 1),
      rStore(n + 1), multStore(n + 1), flagStore(n + 1), xStore(n + 3), boundStore(count + 1),
      basisStore(size_t(count) * n);
  for (WorkVector* w : {&eStore, &dStore, &betaStore, &pStore, &qStore, &rStore, &multStore,
                        &flagStore, &xStore, &boundStore, &basisStore})
    if (!w->ok()) return SetError(kMatNoMemory);

  double norm = MatNorm(c);
  if (MatError() != kMatNoError) return;
  if (norm > 0.0) {
    MatDivide(c, norm);
    if (MatError() != kMatNoError) return;
  }

  Packed el{reinterpret_cast<double*>(Elements(c))};
  double* e = eStore.data();
  if (!ReduceToTridiagonal(el, n, e, pStore.data())) return SetError(kMatStopped);
  Tridiagonal t{n, dStore.data(), e, betaStore.data()};
  double x0 = ExtractTridiagonal(el, t);
  if (!BisectEigenvalues(t, x0, count, boundStore.data(), values)) return SetError(kMatStopped);

  /* One eigenvector per row of the output. */
  Factors factors{pStore.data(), qStore.data(), rStore.data(), multStore.data(), flagStore.data()};
  double* x = xStore.data();
  double* basis = basisStore.data(); /* tridiagonal-basis vectors, row k-1 */
  double* vectors = reinterpret_cast<double*>(Elements(eigenvectors));
  UInt32 clusterFirst = 0;
  double startScale = x0 > 0.0 ? x0 : 1.0;
  for (UInt32 k = 1; k <= count; ++k) {
    double lambda = values[k - 1];
    bool inCluster = k > 1 && std::fabs(values[k - 2] - lambda) < kTol2;
    if (!inCluster) clusterFirst = 0;
    else if (clusterFirst == 0) clusterFirst = k - 1;
    if (!InverseIteration(t, lambda, inCluster, clusterFirst, k, startScale, basis, factors, x))
      return SetError(kMatStopped);
    for (UInt32 i = 1; i <= n; ++i) basis[size_t(k - 1) * n + (i - 1)] = x[i];
    if (!UndoReflections(el, e, n, x)) return SetError(kMatStopped);
    for (UInt32 i = 1; i <= n; ++i) vectors[size_t(k - 1) * n + (i - 1)] = x[i];
  }

  if (norm > 0.0)
    for (UInt32 k = 0; k < count; ++k) values[k] *= norm;
}
}
