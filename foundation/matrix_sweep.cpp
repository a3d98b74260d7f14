/*
** The sweep operator on one pivot, the Cholesky factor of a symmetric
** matrix, the inverse of a lower-triangle matrix, the inverse and
** determinant of a symmetric matrix by bordering, and the correlation-matrix
** check. All work on 'exte' matrices.
**
** Algorithms: the sweep operator as in stepwise regression (Beaton 1964;
** Goodnight, "A tutorial on the SWEEP operator", American Statistician,
** 1979), sweeping a pivot twice restores the matrix; the row-by-row
** Cholesky-Banachiewicz factorisation; forward substitution for the
** triangular inverse; the bordering method for the symmetric inverse
** (Faddeeva, Computational Methods of Linear Algebra, 1959), which yields the
** determinant as the product of the bordering pivots.
**
** Accuracy: plain double arithmetic without pivoting or scaling. One
** absolute pivot limit, 1e-10, decides singularity for all four; callers
** are expected to pass correlation- or covariance-scaled matrices.
*/
#include <cmath>
#include <new>
#include <vector>

#include "foundation/matrix_internal.h"
#include "memory_wrappers.h"

using namespace nbmat;

namespace {

constexpr double kPivotLimit = 1e-10;

/* The error checks shared by the three factorisations of a symmetric or
   triangular input delivered into a lower-triangle or symmetric result. */
bool CheckSquareExtended(MatrixHandle m, UInt32 wantedKind) {
  if (!IsUsable(m)) {
    SetError(kMatNoMatrix);
    return false;
  }
  if (!IsExtended(m)) {
    SetError(kMatBadElementType);
    return false;
  }
  if (Hdr(m).storageKind != wantedKind) {
    SetError(kMatBadStorageKind);
    return false;
  }
  if (!IsSquare(m)) {
    SetError(kMatNotSquare);
    return false;
  }
  return true;
}

bool CheckLowerTriangleVariable(MatrixHandle* variable) {
  if (variable == nullptr || !IsUsable(*variable)) {
    SetError(kMatNoMatrix);
    return false;
  }
  if (!IsExtended(*variable)) {
    SetError(kMatBadElementType);
    return false;
  }
  if (Hdr(*variable).storageKind != kMatLowerTriangle) {
    SetError(kMatBadStorageKind);
    return false;
  }
  return true;
}

inline double& El(MatrixHandle m, UInt32 i, UInt32 j) {
  return *reinterpret_cast<double*>(At(m, i, j));
}

}  // namespace

extern "C" {

void Sweep(MatrixHandle a, SInt32 pivot) {
  SetError(kMatNoError);
  if (!IsUsable(a)) {
    SetError(kMatNoMatrix);
    return;
  }
  UInt32 rows = Hdr(a).rows, columns = Hdr(a).columns;
  if (pivot < 1 || UInt32(pivot) > rows || UInt32(pivot) > columns) {
    SetError(kMatBadIndex);
    return;
  }
  if (!IsExtended(a)) {
    SetError(kMatBadElementType);
    return;
  }
  if (Hdr(a).storageKind != kMatFull) {
    SetError(kMatBadStorageKind);
    return;
  }
  UInt32 k = UInt32(pivot);
  double* base = reinterpret_cast<double*>(Elements(a));
  double* pivotRow = base + size_t(columns) * (k - 1);
  double d = pivotRow[k - 1];
  if (std::fabs(d) < kPivotLimit) {
    SetError(kMatSingular);
    return;
  }
  pivotRow[k - 1] = 1.0 / d;
  for (UInt32 i = 1; i <= rows; ++i) {
    if (i == k) continue;
    double* row = base + size_t(columns) * (i - 1);
    double b = row[k - 1];
    for (UInt32 j = 0; j < columns; ++j)
      if (j != k - 1) row[j] -= (pivotRow[j] * b) / d;
    if (StopRequested()) {
      SetError(kMatStopped);
      return;
    }
  }
  for (UInt32 i = 1; i <= rows; ++i)
    if (i != k) base[size_t(columns) * (i - 1) + (k - 1)] = -base[size_t(columns) * (i - 1) + (k - 1)] / d;
  for (UInt32 j = 0; j < columns; ++j)
    if (j != k - 1) pivotRow[j] /= d;
}

void Choleski(MatrixHandle s, MatrixHandle* variable) {
  SetError(kMatNoError);
  if (!CheckSquareExtended(s, kMatSymmetric) || !CheckLowerTriangleVariable(variable)) return;
  UInt32 n = Hdr(s).rows;
  MatrixHandle l = Allocate(kMatExtended, kMatLowerTriangle, n, n);
  if (l == nullptr) return;
  MatrixGuard owner(l);
  auto fail = [](SInt16 code) { SetError(code); };
  if (n > 0) {
    if (El(s, 1, 1) < 0.0) return fail(kMatSingular);
    El(l, 1, 1) = std::sqrt(El(s, 1, 1));
  }
  for (UInt32 i = 2; i <= n; ++i) {
    for (UInt32 j = 1; j < i; ++j) {
      if (El(l, j, j) < kPivotLimit) return fail(kMatSingular);
      double sum = El(s, i, j);
      for (UInt32 t = 1; t < j; ++t) sum -= El(l, j, t) * El(l, i, t);
      El(l, i, j) = sum / El(l, j, j);
      if (StopRequested()) return fail(kMatStopped);
    }
    double t = El(s, i, i);
    for (UInt32 c = 1; c < i; ++c) t -= El(l, i, c) * El(l, i, c);
    if (t < 0.0) return fail(kMatSingular);
    El(l, i, i) = std::sqrt(t);
    if (StopRequested()) {
      /* A stop on the diagonal hands over the rows finished so far. */
      Deliver(variable, owner.Release());
      SetError(kMatStopped);
      return;
    }
  }
  Deliver(variable, owner.Release());
}

void LTInverse(MatrixHandle l, MatrixHandle* variable) {
  SetError(kMatNoError);
  if (!CheckSquareExtended(l, kMatLowerTriangle) || !CheckLowerTriangleVariable(variable)) return;
  UInt32 n = Hdr(l).rows;
  MatrixHandle t = Allocate(kMatExtended, kMatLowerTriangle, n, n);
  if (t == nullptr) return;
  MatrixGuard owner(t);
  for (UInt32 i = 1; i <= n; ++i) {
    if (std::fabs(El(l, i, i)) < kPivotLimit) {
      SetError(kMatSingular);
      return;
    }
    El(t, i, i) = 1.0 / El(l, i, i);
    for (UInt32 j = i - 1; j >= 1; --j) {
      if (std::fabs(El(l, j, j)) < kPivotLimit) {
        SetError(kMatSingular);
        return;
      }
      double sum = 0.0;
      for (UInt32 c = i; c > j; --c) sum += El(t, i, c) * El(l, c, j);
      El(t, i, j) = -sum / El(l, j, j);
      if (StopRequested()) {
        Deliver(variable, owner.Release());
        SetError(kMatStopped);
        return;
      }
    }
  }
  Deliver(variable, owner.Release());
}

void SymInverse(MatrixHandle s, MatrixHandle* variable, double* determinant) {
  SetError(kMatNoError);
  if (determinant != nullptr) *determinant = 0.0;
  if (!CheckSquareExtended(s, kMatSymmetric)) return;
  if (variable == nullptr) {
    SetError(kMatNoMatrix);
    return;
  }
  UInt32 n = Hdr(s).rows;
  MatrixHandle c = MatCopy(s);
  if (c == nullptr) return;
  MatrixGuard owner(c);
  std::vector<double> w;
  try {
    w.resize(n + 1);
  } catch (const std::bad_alloc&) {
    SetError(kMatNoMemory);
    return;
  }
  double det = 0.0;
  auto fail = [&](SInt16 code) {
    if (code == kMatSingular && determinant != nullptr) *determinant = 0.0;
    SetError(code);
  };
  if (n > 0) {
    if (std::fabs(El(c, 1, 1)) < kPivotLimit) return fail(kMatSingular);
    det = El(c, 1, 1);
    El(c, 1, 1) = 1.0 / El(c, 1, 1);
  }
  for (UInt32 i = 2; i <= n; ++i) {
    /* The border b is row i of S; C's leading block holds its inverse B. */
    double d = El(c, i, i);
    for (UInt32 j = 1; j < i; ++j) {
      double sum = 0.0;
      for (UInt32 t = 1; t < i; ++t) sum += Read(c, j, t) * El(s, i, t);
      d -= El(s, i, j) * sum;
      w[j] = -sum;
      if (StopRequested()) return fail(kMatStopped);
    }
    if (std::fabs(d) < kPivotLimit) return fail(kMatSingular);
    det *= d;
    El(c, i, i) = 1.0 / d;
    for (UInt32 j = 1; j < i; ++j) {
      double scaled = w[j] / d;
      El(c, i, j) = scaled;
      for (UInt32 t = j; t < i; ++t) El(c, t, j) += w[t] * scaled;
      if (StopRequested()) {
        Deliver(variable, owner.Release());
        SetError(kMatStopped);
        return;
      }
    }
  }
  if (determinant != nullptr) *determinant = det;
  Deliver(variable, owner.Release());
}

SInt16 ValidateCorMatrix(MatrixHandle* variable, double tolerance) {
  SetError(kMatNoError);
  if (variable == nullptr || !ValidHandle(*variable) || **variable == nullptr ||
      !IsExtended(*variable)) {
    SetError(kMatBadElementType);
    return kMatBadElementType;
  }
  MatrixHandle m = *variable;
  if (!IsSquare(m)) {
    SetError(kMatNotSquare);
    return kMatNotSquare;
  }
  UInt32 n = Hdr(m).rows;
  bool full = Hdr(m).storageKind == kMatFull;
  for (UInt32 i = 1; i <= n; ++i) {
    bool bad = std::fabs(El(m, i, i) - 1.0) > tolerance;
    for (UInt32 j = 1; j < i && !bad; ++j) bad = std::fabs(El(m, i, j)) - 1.0 > tolerance;
    for (UInt32 j = i + 1; full && j <= n && !bad; ++j) bad = std::fabs(El(m, i, j)) - 1.0 > tolerance;
    if (bad) {
      SetError(kMatSingular);
      return kMatSingular;
    }
  }
  return kMatNoError;
}
}
