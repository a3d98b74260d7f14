/*
** The two general minimisers of the logistic fit and what they share.
**
**  - LineSearch: backtracking along a descent direction with a quadratic,
**    then cubic model of the function along the step and the sufficient-
**    decrease (Armijo) condition; J. E. Dennis and R. B. Schnabel,
**    "Numerical Methods for Unconstrained Optimization and Nonlinear
**    Equations", Prentice-Hall 1983, algorithm A6.3.1.
**  - LUDecompose / LUBackSubstitute: Crout's method with implicit partial
**    pivoting (each row scaled by its largest element when choosing the
**    pivot); G. E. Forsythe, M. A. Malcolm and C. B. Moler, "Computer
**    Methods for Mathematical Computations", Prentice-Hall 1977.
**  - NewtonSolve: the globally convergent Newton method for F(x) = 0 on the
**    merit function F.F / 2 (Dennis and Schnabel, algorithm D6.1.3), with
**    an analytic or forward-difference Jacobian.
**  - QuasiNewtonMinimise: the variable-metric method with the BFGS update
**    of the inverse Hessian (Broyden 1970, Fletcher 1970, Goldfarb 1970,
**    Shanno 1970), using the same line search.
**
** Both minimisers stop on their tolerances or the iteration limit and never
** promise more than the tolerances: the logistic fit's Newton stop (the
** largest gradient entry below 1e-5) bounds how closely the fitted
** parameters match an exact maximum. Vectors are 0-based here; every
** allocation is freed on every path.
*/
#include <algorithm>
#include <cmath>
#include <cstring>

#include "logregress_model.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"

namespace logregress {

// The two option sets give firstTolerance different work: here it is the largest |F_i| accepted as
// a root, in QuasiNewtonMinimise it decides whether the inverse Hessian is updated. thirdTolerance
// is a scaled gradient bound in both.
const MinimiserOptions kNewtonOptions = {200, 1e-5, 1e-7, 1e-6, 100.0, 1e-7, 1e-4};
const MinimiserOptions kQuasiNewtonOptions = {200, 3e-15, 1.2e-14, 1e-6, 100.0, 1.2e-14, 1e-4};

namespace {

// Stands in for a pivot that is exactly zero, so the divisions in LUDecompose and LUBackSubstitute
// stay defined.
constexpr double kTinyPivot = 1e-20;
constexpr double kDifferenceStep = 1e-4;

/* Newton solver statuses. */
enum : SInt16 {
  kNewtonConverged = 0,
  // An interim value inside NewtonSolve: it is replaced by kNewtonLocalMinimum or kNewtonConverged
  // before the solver returns.
  kNewtonStuck = 1,
  kNewtonLocalMinimum = 2,
  kNewtonLimit = 3,
  kNewtonRoundOff = 4,
  kNewtonStopped = 5,
  kNewtonNoMemory = 6,
  kNewtonSingular = 7,
  kNewtonOpCode2 = 9,
  kNewtonOther = 10,
};

/* Quasi-Newton minimiser statuses. */
enum : SInt16 {
  kQNConvergedStep = 0,
  kQNConvergedGradient = 1,
  kQNLimit = 2,
  kQNRoundOff = 3,
  kQNStopped = 4,
  kQNNoMemory = 5,
  kQNFailure = 6,
  kQNOther = 7,
};

// Codes 1 and 3 are kOpStopped and kOpNoMemory; kOpFailed (4) has no case and becomes
// kNewtonOther.
SInt16 NewtonOpStatus(SInt16 code) {
  switch (code) {
    case 1: return kNewtonStopped;
    case 2: return kNewtonOpCode2;
    case 3: return kNewtonNoMemory;
    default: return kNewtonOther;
  }
}

SInt16 QuasiOpStatus(SInt16 code) {
  switch (code) {
    case 1: return kQNStopped;
    case 2: return kQNFailure;
    case 3: return kQNNoMemory;
    default: return kQNOther;
  }
}

// Zeroed, with room for at least one element, so n = 0 still gives a real block and nil means that
// memory ran out.
double* NewVector(SInt32 n) { return reinterpret_cast<double*>(NiceNewPtrClear(Size(n < 1 ? 1 : n) * 8)); }
template <class T>
void Free(T*& p) {
  // Nil is skipped, so the finish lambdas can run after only some of the allocations succeeded.
  if (p != nullptr) DisposePtr(reinterpret_cast<Ptr>(p));
  p = nullptr;
}

double Dot(const double* a, const double* b, SInt32 n) {
  double s = 0.0;
  for (SInt32 i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

/* The largest |x_i - y_i| / max(|x_i|, 1). */
double RelativeChange(const double* x, const double* y, SInt32 n) {
  double test = 0.0;
  // The floor of 1 makes the test absolute for small entries: 200 against 202 gives 0.01, and
  // 0.001 against 0.003 gives 0.002.
  for (SInt32 i = 0; i < n; ++i) test = std::max(test, std::fabs(x[i] - y[i]) / std::max(std::fabs(x[i]), 1.0));
  return test;
}

double MaxAbs(const double* v, SInt32 n) {
  double m = 0.0;
  for (SInt32 i = 0; i < n; ++i) m = std::max(m, std::fabs(v[i]));
  return m;
}

/* The Newton solver's merit function: F into the context's vector, F.F / 2. */
struct MeritContext {
  const VectorOperation* function;
  // Owned by NewtonSolve and overwritten by each Merit call, so it holds F at the last point
  // tried.
  double* F;
};

// Fits the ScalarFunction type so that LineSearch can minimise it; NewtonSolve reads F from the
// context afterwards instead of evaluating it again.
SInt16 Merit(SInt32 n, const double* x, double* result, void* context) {
  auto* c = static_cast<MeritContext*>(context);
  const SInt16 status = c->function->function(n, x, c->F, c->function->context);
  if (status != 0) return status;
  *result = 0.5 * Dot(c->F, c->F, n);
  return 0;
}

// Fills J column by column at one function call per variable; fx must be F at the unshifted x. The
// step is relative: x_j = 2 moves by 0.0002, and x_j = 0 falls back to 0.0001.
SInt16 ForwardDifferences(SInt32 n, double* x, const double* fx, double* J, const VectorOperation& function,
                          double* work) {
  for (SInt32 j = 0; j < n; ++j) {
    const double saved = x[j];
    double h = kDifferenceStep * std::fabs(saved);
    if (h == 0.0) h = kDifferenceStep;
    x[j] = saved + h;
    // The sum was rounded when stored, so the step is taken back from it: the quotient must divide
    // by the distance really moved.
    h = x[j] - saved;
    const SInt16 status = function.function(n, x, work, function.context);
    // Restored before the status check, so x is unchanged on failure too.
    x[j] = saved;
    if (status != 0) return status;
    for (SInt32 i = 0; i < n; ++i) J[size_t(i) * size_t(n) + size_t(j)] = (work[i] - fx[i]) / h;
  }
  return 0;
}

}  // namespace

void LineSearch(double stepTolerance, double sufficientDecrease, SInt32 n, const double* xold, double fold,
                const double* g, double* p, double* x, double* f, double maximumStep, SInt16* check,
                const ScalarOperation& function, SInt16* operationStatus) {
  *check = kLineSearchDone;
  // A step that is too long is shortened in the caller's p. The slope is taken after that, because
  // the decrease test and the interpolations need the slope of the step really tried.
  const double length = std::sqrt(Dot(p, p, n));
  if (length > maximumStep)
    for (SInt32 i = 0; i < n; ++i) p[i] *= maximumStep / length;
  const double slope = Dot(g, p, n);
  double test = 0.0;
  for (SInt32 i = 0; i < n; ++i) test = std::max(test, std::fabs(p[i]) / std::max(std::fabs(xold[i]), 1.0));
  // The smallest fraction worth trying: below it no entry of x moves by more than stepTolerance,
  // relative to max(|x|, 1). With a largest relative step of 10 and a tolerance of 1e-7 it is
  // 1e-8.
  const double alamin = stepTolerance / test;
  double alam = 1.0, alam2 = 0.0, f2 = 0.0;
  for (;;) {
    for (SInt32 i = 0; i < n; ++i) x[i] = xold[i] + alam * p[i];
    *operationStatus = function.function(n, x, f, function.context);
    // On this exit x stays at the trial point that failed; it is not put back to xold.
    if (*operationStatus != 0) {
      *check = kLineSearchOpFailed;
      return;
    }
    // Tested after the evaluation, so x returns to xold while f, and whatever the function stored
    // in its context, still belong to the last trial.
    if (alam < alamin) {
      std::memcpy(x, xold, size_t(n) * 8);
      *check = kLineSearchTooSmall;
      return;
    }
    if (*f <= fold + sufficientDecrease * alam * slope) return;
    double tmplam;
    if (alam == 1.0) {
      // First backtrack: the minimum of the parabola through fold, its slope and f at the full
      // step. With fold 10, slope -4 and f 12 this is 4 / (2 * 6) = 0.33.
      tmplam = -slope / (2.0 * (*f - fold - slope));
    } else {
      // Later backtracks fit a cubic through fold, its slope and the last two trials; rhs1 and
      // rhs2 are what the straight line leaves unexplained at each. When a is 0 the cubic is a
      // parabola.
      const double rhs1 = *f - fold - alam * slope;
      const double rhs2 = f2 - fold - alam2 * slope;
      const double a = (rhs1 / (alam * alam) - rhs2 / (alam2 * alam2)) / (alam - alam2);
      const double b = (-alam2 * rhs1 / (alam * alam) + alam * rhs2 / (alam2 * alam2)) / (alam - alam2);
      if (a == 0.0) {
        tmplam = -slope / (2.0 * b);
      } else {
        const double disc = b * b - 3.0 * a * slope;
        if (disc < 0.0) {
          *check = kLineSearchRoundOff;
          return;
        }
        tmplam = (-b + std::sqrt(disc)) / (3.0 * a);
      }
      if (tmplam > 0.5 * alam) tmplam = 0.5 * alam;
    }
    alam2 = alam;
    f2 = *f;
    // Together with the cap at half, this keeps each later fraction between 0.1 and 0.5 of the one
    // before, so the search neither stalls nor collapses in one step.
    alam = std::max(tmplam, 0.1 * alam);
  }
}

// Overwrites a with both factors of the row-permuted matrix: U on and above the diagonal, L below
// it with its unit diagonal not stored. scale is workspace for n doubles. singular is set only for
// a row that is all zeros on entry, and a is then still unchanged.
void LUDecompose(double* a, SInt32 n, SInt32* permutation, double* parity, double* scale, Boolean* singular) {
  *singular = false;
  *parity = 1.0;
  auto A = [&](SInt32 i, SInt32 j) -> double& { return a[size_t(i) * size_t(n) + size_t(j)]; };
  for (SInt32 i = 0; i < n; ++i) {
    double big = 0.0;
    for (SInt32 j = 0; j < n; ++j) big = std::max(big, std::fabs(A(i, j)));
    if (big == 0.0) {
      *singular = true;
      return;
    }
    scale[i] = 1.0 / big;
  }
  for (SInt32 j = 0; j < n; ++j) {
    for (SInt32 i = 0; i < j; ++i) {
      double sum = A(i, j);
      for (SInt32 k = 0; k < i; ++k) sum -= A(i, k) * A(k, j);
      A(i, j) = sum;
    }
    double big = 0.0;
    SInt32 imax = j;
    for (SInt32 i = j; i < n; ++i) {
      double sum = A(i, j);
      for (SInt32 k = 0; k < j; ++k) sum -= A(i, k) * A(k, j);
      A(i, j) = sum;
      // Rows compete by size relative to their own largest element: of (1, 1000) and (1, 1) the
      // second wins column one, 1 against 0.001, though the raw entries are equal.
      const double candidate = scale[i] * std::fabs(sum);
      if (candidate >= big) {
        big = candidate;
        imax = i;
      }
    }
    if (j != imax) {
      for (SInt32 k = 0; k < n; ++k) std::swap(A(imax, k), A(j, k));
      *parity = -*parity;
      // Row j now sits at imax and takes its scale along; the scale of the finished row is not
      // needed again.
      scale[imax] = scale[j];
    }
    permutation[j] = imax;
    if (A(j, j) == 0.0) A(j, j) = kTinyPivot;
    if (j != n - 1) {
      const double pivot = 1.0 / A(j, j);
      for (SInt32 i = j + 1; i < n; ++i) A(i, j) *= pivot;
    }
  }
}

// Solves in place with the output of LUDecompose: b enters as the right-hand side and leaves as
// the solution. The row exchanges are replayed during the forward pass, so b must be in the
// original row order.
void LUBackSubstitute(const double* a, SInt32 n, const SInt32* permutation, double* b) {
  auto A = [&](SInt32 i, SInt32 j) { return a[size_t(i) * size_t(n) + size_t(j)]; };
  SInt32 first = -1;
  for (SInt32 i = 0; i < n; ++i) {
    const SInt32 ip = permutation[i];
    double sum = b[ip];
    b[ip] = b[i];
    // first marks the first non-zero entry met; the zeros before it would add nothing to the sums.
    if (first >= 0) {
      for (SInt32 j = first; j < i; ++j) sum -= A(i, j) * b[j];
    } else if (sum != 0.0) {
      first = i;
    }
    b[i] = sum;
  }
  for (SInt32 i = n - 1; i >= 0; --i) {
    double sum = b[i];
    for (SInt32 j = i + 1; j < n; ++j) sum -= A(i, j) * b[j];
    b[i] = sum / A(i, i);
  }
}

// x is the start on entry and the last point reached on return. The status begins as out of
// memory, so the allocation exit needs no assignment of its own.
void NewtonSolve(const MinimiserOptions& o, const ProgressOperation* progress, double* x, SInt32 n,
                 SInt32* iterations, SInt16* status, const VectorOperation& function,
                 const JacobianOperation* jacobian) {
  *status = kNewtonNoMemory;
  *iterations = 0;
  double* J = NewVector(n * n);
  double *g = NewVector(n), *p = NewVector(n), *xold = NewVector(n), *F = NewVector(n), *scale = NewVector(n);
  double* work = NewVector(n);
  auto* permutation = reinterpret_cast<SInt32*>(NiceNewPtrClear(Size(n < 1 ? 1 : n) * 4));
  auto finish = [&] {
    Free(J), Free(g), Free(p), Free(xold), Free(F), Free(scale), Free(work), Free(permutation);
  };
  if (J == nullptr || g == nullptr || p == nullptr || xold == nullptr || F == nullptr || scale == nullptr ||
      work == nullptr || permutation == nullptr) {
    finish();
    return;
  }
  *status = kNewtonOther;
  MeritContext merit{&function, F};
  const ScalarOperation meritOp{&merit, Merit};
  double f = 0.0;
  SInt16 op = Merit(n, x, &f, &merit);
  if (op != 0) {
    *status = NewtonOpStatus(op);
    finish();
    return;
  }
  // The start must pass a test a hundred times stricter than later points, 1e-7 with
  // kNewtonOptions; it then returns with 0 iterations.
  if (MaxAbs(F, n) < 0.01 * o.firstTolerance) {
    *status = kNewtonConverged;
    finish();
    return;
  }
  // Limits one step in proportion to the start's length, or to n if larger: a start at zero with
  // three unknowns allows 100 * 3 = 300.
  const double maximumStep = o.maximumStepFactor * std::max(std::sqrt(Dot(x, x, n)), double(n));
  for (SInt32 k = 1; k <= o.iterationLimit; ++k) {
    *iterations = k;
    // Reports the point before the step, numbered from 0, so the final point is not reported here.
    // The routine's answer is ignored.
    if (progress != nullptr) progress->function(k - 1, x, n, progress->context);
    op = jacobian != nullptr ? jacobian->function(n, x, F, J, &function, jacobian->context)
                             : ForwardDifferences(n, x, F, J, function, work);
    if (op != 0) {
      *status = NewtonOpStatus(op);
      finish();
      return;
    }
    // The merit function's gradient, J transposed times F. It must be formed before LUDecompose
    // overwrites J.
    for (SInt32 i = 0; i < n; ++i) {
      double sum = 0.0;
      for (SInt32 j = 0; j < n; ++j) sum += J[size_t(j) * size_t(n) + size_t(i)] * F[j];
      g[i] = sum;
    }
    std::memcpy(xold, x, size_t(n) * 8);
    const double fold = f;
    // The right-hand side of J p = -F. For an exact solution the slope g.p is -F.F, so the step
    // leads downhill on the merit function.
    for (SInt32 i = 0; i < n; ++i) p[i] = -F[i];
    double parity = 1.0;
    Boolean singular = false;
    LUDecompose(J, n, permutation, &parity, scale, &singular);
    if (singular) {
      *status = kNewtonSingular;
      finish();
      return;
    }
    LUBackSubstitute(J, n, permutation, p);
    SInt16 check = 0;
    LineSearch(o.lineSearchStepTolerance, o.sufficientDecrease, n, xold, fold, g, p, x, &f, maximumStep, &check,
               meritOp, &op);
    if (op != 0) {
      *status = NewtonOpStatus(op);
      finish();
      return;
    }
    switch (check) {
      case kLineSearchDone: *status = kNewtonConverged; break;
      case kLineSearchTooSmall: *status = kNewtonStuck; break;
      case kLineSearchRoundOff: *status = kNewtonRoundOff; finish(); return;
      default: *status = kNewtonOpCode2; finish(); return;
    }
    // F comes from the line search's last trial, through the merit context.
    if (MaxAbs(F, n) < o.firstTolerance) {
      *status = kNewtonConverged;
      finish();
      return;
    }
    if (*status == kNewtonStuck) {
      // A merit gradient near zero while F is not small means a local minimum of F.F / 2 that is
      // not a root.
      const double denominator = std::max(f, 0.5 * n);
      double test = 0.0;
      for (SInt32 i = 0; i < n; ++i) test = std::max(test, std::fabs(g[i]) * std::max(std::fabs(x[i]), 1.0) / denominator);
      *status = test < o.thirdTolerance ? kNewtonLocalMinimum : kNewtonConverged;
      finish();
      return;
    }
    if (RelativeChange(x, xold, n) < o.stepTolerance) {
      *status = kNewtonConverged;
      finish();
      return;
    }
  }
  *status = kNewtonLimit;
  finish();
}

// x is both start and result. H approximates the inverse Hessian, so a direction costs a matrix
// product rather than a linear solve.
void QuasiNewtonMinimise(const MinimiserOptions& o, const ProgressOperation* progress, double* x, SInt32 n,
                         SInt32* iterations, SInt16* status, double* finalValue, const ScalarOperation& function,
                         const GradientOperation& gradient) {
  *status = kQNNoMemory;
  *iterations = 0;
  double *dg = NewVector(n), *g = NewVector(n), *hdg = NewVector(n), *xnew = NewVector(n), *xi = NewVector(n);
  double* H = NewVector(n * n);
  auto finish = [&] { Free(dg), Free(g), Free(hdg), Free(xnew), Free(xi), Free(H); };
  if (dg == nullptr || g == nullptr || hdg == nullptr || xnew == nullptr || xi == nullptr || H == nullptr) {
    finish();
    return;
  }
  *status = kQNOther;
  double fp = 0.0;
  SInt16 op = function.function(n, x, &fp, function.context);
  if (op == 0) op = gradient.function(n, x, g, gradient.context);
  if (op != 0) {
    *status = QuasiOpStatus(op);
    finish();
    return;
  }
  // With H the identity, the first direction is plain steepest descent.
  for (SInt32 i = 0; i < n; ++i) {
    for (SInt32 j = 0; j < n; ++j) H[size_t(i) * size_t(n) + size_t(j)] = i == j ? 1.0 : 0.0;
    xi[i] = -g[i];
  }
  *finalValue = fp;
  const double maximumStep = o.maximumStepFactor * std::max(std::sqrt(Dot(x, x, n)), double(n));
  for (SInt32 k = 1; k <= o.iterationLimit; ++k) {
    *iterations = k;
    if (progress != nullptr) progress->function(k - 1, x, n, progress->context);
    SInt16 check = 0;
    LineSearch(o.lineSearchStepTolerance, o.sufficientDecrease, n, x, fp, g, xi, xnew, finalValue, maximumStep,
               &check, function, &op);
    if (op != 0) {
      *status = QuasiOpStatus(op);
      finish();
      return;
    }
    // kLineSearchTooSmall is let through on purpose of the flow below: xnew then equals x, the
    // step is zero, and the step test ends with kQNConvergedStep.
    if (check == kLineSearchOpFailed || check == kLineSearchRoundOff) {
      *status = check == kLineSearchOpFailed ? kQNFailure : kQNRoundOff;
      finish();
      return;
    }
    fp = *finalValue;
    for (SInt32 i = 0; i < n; ++i) {
      // From here xi is the step actually taken, no longer the search direction; the update of H
      // needs it in that form.
      xi[i] = xnew[i] - x[i];
      x[i] = xnew[i];
    }
    double test = 0.0;
    for (SInt32 i = 0; i < n; ++i) test = std::max(test, std::fabs(xi[i]) / std::max(std::fabs(x[i]), 1.0));
    if (test < o.stepTolerance) {
      *status = kQNConvergedStep;
      finish();
      return;
    }
    std::memcpy(dg, g, size_t(n) * 8);
    op = gradient.function(n, x, g, gradient.context);
    if (op != 0) {
      *status = QuasiOpStatus(op);
      finish();
      return;
    }
    const double denominator = std::max(*finalValue, 1.0);
    test = 0.0;
    // Scaled by the parameter and the function value: a gradient entry of 1e-4 at x = 2 with value
    // 500 counts as 4e-7, below the 1e-6 limit.
    for (SInt32 i = 0; i < n; ++i) test = std::max(test, std::fabs(g[i]) * std::max(std::fabs(x[i]), 1.0) / denominator);
    if (test < o.thirdTolerance) {
      *status = kQNConvergedGradient;
      finish();
      return;
    }
    // dg held the previous gradient and becomes the change in gradient over the step; hdg is H
    // times that change.
    for (SInt32 i = 0; i < n; ++i) dg[i] = g[i] - dg[i];
    for (SInt32 i = 0; i < n; ++i) hdg[i] = Dot(H + size_t(i) * size_t(n), dg, n);
    double fac = Dot(dg, xi, n);
    const double fae = Dot(dg, hdg, n);
    const double sumdg = Dot(dg, dg, n), sumxi = Dot(xi, xi, n);
    // The update divides by fac, so it is skipped when the step and the gradient change are nearly
    // orthogonal or either is zero; H then carries over as it is.
    if (fac * fac > o.firstTolerance * sumdg * sumxi) {
      fac = 1.0 / fac;
      const double fad = 1.0 / fae;
      // dg is reused for the vector of the last term, the one that distinguishes BFGS from the DFP
      // update. fac and fad are already reciprocals here, while fae is not.
      for (SInt32 i = 0; i < n; ++i) dg[i] = fac * xi[i] - fad * hdg[i];
      for (SInt32 i = 0; i < n; ++i)
        for (SInt32 j = 0; j < n; ++j)
          H[size_t(i) * size_t(n) + size_t(j)] += fac * xi[i] * xi[j] - fad * hdg[i] * hdg[j] + fae * dg[i] * dg[j];
    }
    // The next direction, -H g, replaces the step in xi; LineSearch may shorten it in place.
    for (SInt32 i = 0; i < n; ++i) xi[i] = -Dot(H + size_t(i) * size_t(n), g, n);
  }
  *status = kQNLimit;
  finish();
}

}  // namespace logregress
