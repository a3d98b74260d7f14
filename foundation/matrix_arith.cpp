/*
** Matrix arithmetic: element-wise sums and differences, scaling, the plain,
** integer, cross-product and Kronecker products, the scalar product of two
** matrices, the quadratic form and the Frobenius norm.
**
** Everything is computed in double precision and converted only when it is
** stored into a 'shor' result (rounded in the current rounding direction,
** low 16 bits kept); the integer product alone accumulates in 32 bits, as
** integer design matrices expect. Triangular operands are read through their
** kind: zero above the diagonal of a lower triangle, the mirror of a
** symmetric matrix. Results go in place (sums, scaling) or into a result
** variable (products); an in-place result may be one of the operands, since
** each element is read before its place is written.
*/
#include <cmath>

#include "foundation/matrix_internal.h"

using namespace nbmat;

namespace {

bool SameShape(MatrixHandle a, MatrixHandle b) {
  return Hdr(a).rows == Hdr(b).rows && Hdr(a).columns == Hdr(b).columns;
}

bool IsLower(MatrixHandle m) { return Hdr(m).storageKind == kMatLowerTriangle; }
bool IsSymmetric(MatrixHandle m) { return Hdr(m).storageKind == kMatSymmetric; }
bool IsFull(MatrixHandle m) { return Hdr(m).storageKind == kMatFull; }

// Computes a + sign * b, so one body serves both the sum (sign 1) and the difference (sign -1).
// The result matrix keeps its own element type and storage kind and takes its shape from the
// operands, whatever shape it had before.
void AddOrSubtract(MatrixHandle a, MatrixHandle b, MatrixHandle r, double sign) {
  SetError(kMatNoError);
  if (!IsUsable(a) || !IsUsable(b) || !IsUsable(r)) {
    SetError(kMatNoMatrix);
    return;
  }
  if (!SameShape(a, b)) {
    SetError(kMatNotConformable);
    return;
  }
  // A triangular result has no room for an upper half, so both operands must be of its own kind; a
  // full operand could hold values there that would be lost. Testing a for squareness covers b
  // too, because their shapes already agree.
  if (IsTriangular(r)) {
    if (Hdr(r).storageKind != Hdr(a).storageKind || Hdr(r).storageKind != Hdr(b).storageKind) {
      SetError(kMatBadStorageKind);
      return;
    }
    if (!IsSquare(a)) {
      SetError(kMatNotSquare);
      return;
    }
  }
  if (IsShort(r) && !(IsShort(a) && IsShort(b))) {
    SetError(kMatBadElementType);
    return;
  }
  UInt32 rows = Hdr(a).rows, columns = Hdr(a).columns;
  // The checks on kinds, types and shapes come first, so a call they refuse leaves r as it was.
  // When r is also an operand it already has this shape.
  if (!Reshape(r, rows, columns)) return;
  UInt32 type = Hdr(r).elementType;
  size_t width = size_t(Hdr(r).elementWidth);
  // With one storage kind throughout, the k-th stored element stands for the same row and column
  // in all three matrices, so the blocks are walked in parallel without working out indices. The
  // element widths may still differ, hence a separate stride for each matrix.
  if (Hdr(r).storageKind == Hdr(a).storageKind && Hdr(r).storageKind == Hdr(b).storageKind) {
    UInt64 count = StoredCount(r);
    for (UInt64 k = 0; k < count; ++k) {
      double x = Load(Elements(a) + size_t(Hdr(a).elementWidth) * k, Hdr(a).elementType);
      double y = Load(Elements(b) + size_t(Hdr(b).elementWidth) * k, Hdr(b).elementType);
      Store(Elements(r) + width * k, type, x + sign * y);
      // The result is written in place, so a stop leaves the elements up to k replaced and the
      // later ones not yet computed.
      if (StopRequested()) {
        SetError(kMatStopped);
        return;
      }
    }
    return;
  }
  // A triangular r has passed the kind check above and taken the parallel walk, so r is full here
  // and out can step through rows x columns elements in order. Read supplies the zeros or mirrored
  // values of a triangular operand.
  char* out = Elements(r);
  for (UInt32 i = 1; i <= rows; ++i) {
    for (UInt32 j = 1; j <= columns; ++j, out += width) {
      double value = Read(a, i, j) + sign * Read(b, i, j);
      Store(out, type, value);
      if (StopRequested()) {
        SetError(kMatStopped);
        return;
      }
    }
  }
}

}  // namespace

extern "C" {

void MatAdd(MatrixHandle a, MatrixHandle b, MatrixHandle r) { AddOrSubtract(a, b, r, 1.0); }

void MatSubtract(MatrixHandle a, MatrixHandle b, MatrixHandle r) { AddOrSubtract(a, b, r, -1.0); }

void KMultiply(MatrixHandle a, double scalar) {
  /* Scaling by one is free and leaves even the register alone, so callers
     may scale unconditionally after a call whose error they still read. */
  if (scalar == 1.0) return;
  SetError(kMatNoError);
  if (!IsUsable(a)) {
    SetError(kMatNoMatrix);
    return;
  }
  if (IsTriangular(a) && !IsSquare(a)) {
    SetError(kMatNotSquare);
    return;
  }
  UInt32 type = Hdr(a).elementType;
  size_t width = size_t(Hdr(a).elementWidth);
  UInt32 rows = Hdr(a).rows;
  for (UInt32 i = 1; i <= rows; ++i) {
    // Scaling the stored lower half is enough for a triangular matrix: its upper half is either
    // zero or the mirror of what is scaled here.
    UInt32 last = IsTriangular(a) ? i : Hdr(a).columns;
    char* p = At(a, i, 1);
    for (UInt32 j = 1; j <= last; ++j, p += width) Store(p, type, Load(p, type) * scalar);
    // The stop is tested once per row, so a stopped call leaves whole rows scaled and the rest
    // untouched.
    if (StopRequested()) {
      SetError(kMatStopped);
      return;
    }
  }
}

void MatDivide(MatrixHandle a, double scalar) {
  // The register must be cleared here, because dividing by 1 makes the reciprocal 1 and KMultiply
  // then returns without touching it; an older error would otherwise seem to come from this call.
  SetError(kMatNoError);
  if (scalar == 0.0) {
    SetError(kMatDivideByZero);
    return;
  }
  KMultiply(a, 1.0 / scalar);
}

// The matrix already in the result variable acts as a template: its element type and storage kind
// decide those of the product, while its old shape does not matter. The product is built in a
// separate matrix, so the template may also be one of the operands.
void MatMultiply(MatrixHandle a, MatrixHandle b, MatrixHandle* variable) {
  SetError(kMatNoError);
  if (!IsUsable(a) || !IsUsable(b) || variable == nullptr || !IsUsable(*variable)) {
    SetError(kMatNoMatrix);
    return;
  }
  if (IsTriangular(a) && !IsSquare(a)) return SetError(kMatNotSquare);
  if (Hdr(b).rows != Hdr(a).columns) return SetError(kMatNotConformable);
  if (IsTriangular(b) && !IsSquare(b)) return SetError(kMatNotSquare);
  MatrixHandle target = *variable;
  if (IsShort(target) && !(IsShort(a) && IsShort(b))) return SetError(kMatBadElementType);
  // The product of two symmetric matrices is in general not symmetric: rows (1 2), (2 3) times
  // rows (0 1), (1 0) gives rows (2 1), (3 2). Lower times lower does stay lower, which is why the
  // next check allows that one triangular result.
  if (IsSymmetric(target)) return SetError(kMatBadStorageKind);
  if (IsLower(target) && !(IsLower(a) && IsLower(b))) return SetError(kMatBadStorageKind);
  UInt32 m = Hdr(a).rows, inner = Hdr(a).columns, n = Hdr(b).columns;
  MatrixHandle result = Allocate(Hdr(target).elementType, Hdr(target).storageKind, m, n);
  if (result == nullptr) return;
  MatrixGuard owner(result);
  bool lowerResult = IsLower(result);
  bool fastFull = IsFull(a) && IsFull(b) && IsExtended(a) && IsExtended(b);
  for (UInt32 i = 1; i <= m; ++i) {
    UInt32 lastColumn = lowerResult ? i : n;
    for (UInt32 j = 1; j <= lastColumn; ++j) {
      // Terms known to be zero are left out: b(t, j) is zero for t < j when b is lower, and a(i,
      // t) is zero for t > i when a is lower. With both lower and a full result, i = 2 and j = 4
      // give first 4 and last 2, so the loop does not run and 0 is stored.
      UInt32 first = IsLower(b) ? j : 1;
      UInt32 last = IsLower(a) ? i : inner;
      double sum = 0.0;
      if (fastFull) {
        // The direct pointers are taken afresh for each result element and used just across the
        // inner loop, which makes no calls, since the blocks are relocatable. A column of b is
        // read with a stride of n: for a 3 x 2 matrix, column 2 lies at offsets 1, 3 and 5.
        const double* row = reinterpret_cast<const double*>(At(a, i, 1));
        const double* column = reinterpret_cast<const double*>(Elements(b)) + (j - 1);
        for (UInt32 t = first; t <= last; ++t) sum += row[t - 1] * column[size_t(n) * (t - 1)];
      } else {
        for (UInt32 t = first; t <= last; ++t) sum += Read(a, i, t) * Read(b, t, j);
      }
      Write(result, i, j, sum);
      // Returning before Deliver leaves the old matrix in the variable, so a stopped product never
      // shows up half done.
      if (StopRequested()) return SetError(kMatStopped);
    }
  }
  Deliver(variable, owner.Release());
}

void IntMatMultiply(MatrixHandle a, MatrixHandle b, MatrixHandle* variable) {
  SetError(kMatNoError);
  if (!IsUsable(a) || !IsUsable(b) || variable == nullptr || !IsUsable(*variable)) {
    SetError(kMatNoMatrix);
    return;
  }
  if (!IsShort(a) || !IsShort(b) || !IsShort(*variable)) return SetError(kMatBadElementType);
  if (!IsFull(a) || !IsFull(b) || !IsFull(*variable)) return SetError(kMatBadStorageKind);
  if (Hdr(b).rows != Hdr(a).columns) return SetError(kMatNotConformable);
  UInt32 m = Hdr(a).rows, inner = Hdr(a).columns, n = Hdr(b).columns;
  MatrixHandle result = Allocate(kMatShort, kMatFull, m, n);
  if (result == nullptr) return;
  MatrixGuard owner(result);
  for (UInt32 i = 1; i <= m; ++i) {
    for (UInt32 j = 1; j <= n; ++j) {
      /* 32-bit accumulation that wraps as the integer arithmetic it models. */
      UInt32 sum = 0;
      for (UInt32 t = 1; t <= inner; ++t) {
        // Two 16-bit factors cannot overflow this product; the largest is -32768 squared, or 2 to
        // the 30th. Only the sum can wrap, and it is unsigned so that wrapping is well defined.
        SInt32 product = SInt32(Load(At(a, i, t), kMatShort)) * SInt32(Load(At(b, t, j), kMatShort));
        sum += UInt32(product);
      }
      // A sum outside the 16-bit range sets no error; its low half is stored. For example 300 *
      // 300 = 90000 is stored as 90000 - 65536 = 24464.
      SInt16 low = SInt16(UInt16(sum & 0xFFFFu));
      std::memcpy(At(result, i, j), &low, sizeof low);
      if (StopRequested()) return SetError(kMatStopped);
    }
  }
  Deliver(variable, owner.Release());
}

void MatXPrimeX(MatrixHandle x, MatrixHandle* variable) {
  SetError(kMatNoError);
  if (!IsUsable(x) || variable == nullptr || !IsUsable(*variable)) {
    SetError(kMatNoMatrix);
    return;
  }
  if (IsTriangular(x) && !IsSquare(x)) return SetError(kMatNotSquare);
  MatrixHandle target = *variable;
  if (IsShort(target) && !IsShort(x)) return SetError(kMatBadElementType);
  if (IsLower(target)) return SetError(kMatBadStorageKind);
  UInt32 n = Hdr(x).rows, p = Hdr(x).columns;
  MatrixHandle result = Allocate(Hdr(target).elementType, Hdr(target).storageKind, p, p);
  if (result == nullptr) return;
  MatrixGuard owner(result);
  bool full = IsFull(result);
  // Column j of a lower triangular x is zero above row j, so the sum can start there. For x with
  // rows (1 2), (3 4), columns 2 and 1 give 2 * 1 + 4 * 3 = 14.
  auto crossProduct = [&](UInt32 j, UInt32 k) {
    double sum = 0.0;
    for (UInt32 r = IsLower(x) ? j : 1; r <= n; ++r) sum += Read(x, r, j) * Read(x, r, k);
    return sum;
  };
  // The product is symmetric, so each pair of different columns is computed once, below the
  // diagonal, and copied across when the result is full.
  for (UInt32 j = 2; j <= p; ++j) {
    for (UInt32 k = 1; k < j; ++k) {
      double sum = crossProduct(j, k);
      Write(result, j, k, sum);
      if (full) Write(result, k, j, sum);
      if (StopRequested()) return SetError(kMatStopped);
    }
  }
  // The diagonal has its own pass, which also covers a single-column x, where the loops above do
  // nothing.
  for (UInt32 j = 1; j <= p; ++j) {
    Write(result, j, j, crossProduct(j, j));
    if (StopRequested()) return SetError(kMatStopped);
  }
  Deliver(variable, owner.Release());
}

void KProduct(MatrixHandle a, MatrixHandle b, MatrixHandle* variable) {
  SetError(kMatNoError);
  if (!IsUsable(a) || !IsUsable(b) || variable == nullptr || !IsUsable(*variable)) {
    SetError(kMatNoMatrix);
    return;
  }
  if (IsTriangular(a) && !IsSquare(a)) return SetError(kMatNotSquare);
  if (IsTriangular(b) && !IsSquare(b)) return SetError(kMatNotSquare);
  MatrixHandle target = *variable;
  if (IsShort(target) && !(IsShort(a) && IsShort(b))) return SetError(kMatBadElementType);
  if (!IsFull(target) && !(IsLower(a) && IsLower(b))) return SetError(kMatBadStorageKind);
  // The dimensions are multiplied in 64 bits so that an oversized product is noticed instead of
  // wrapping: 70000 x 70000 rows make 4900000000, more than a 32-bit count holds, and are reported
  // as want of memory.
  UInt64 rows = UInt64(Hdr(a).rows) * Hdr(b).rows;
  UInt64 columns = UInt64(Hdr(a).columns) * Hdr(b).columns;
  if (rows > UINT32_MAX || columns > UINT32_MAX) return SetError(kMatNoMemory);
  MatrixHandle work = Allocate(kMatExtended, kMatFull, UInt32(rows), UInt32(columns));
  if (work == nullptr) return;
  MatrixGuard owner(work);
  UInt32 p = Hdr(b).rows, q = Hdr(b).columns;
  for (UInt32 i = 1; i <= Hdr(a).rows; ++i) {
    UInt32 lastJ = IsLower(a) ? i : Hdr(a).columns;
    for (UInt32 j = 1; j <= lastJ; ++j) {
      double factor = Read(a, i, j);
      // Nothing is written for a zero factor, nor above the diagonal of a lower operand, so those
      // zeros must already be in the block that Allocate returned.
      if (factor != 0.0) {
        for (UInt32 r = 1; r <= p; ++r) {
          UInt32 lastC = IsLower(b) ? r : q;
          for (UInt32 c = 1; c <= lastC; ++c) {
            double value = Read(b, r, c);
            // Block (i, j) of the result is b scaled by a(i, j). With b of 2 x 3, the element r =
            // 1, c = 3 of block (2, 2) lands in row 3, column 6.
            Write(work, (i - 1) * p + r, (j - 1) * q + c, factor == 1.0 ? value : factor * value);
          }
        }
      }
      if (StopRequested()) return SetError(kMatStopped);
    }
  }
  // A full double target can simply be replaced by the work matrix. Any other target is filled by
  // MatConvert instead, so the variable keeps its handle and the outcome in the register is that
  // of the conversion.
  if (IsFull(target) && IsExtended(target)) {
    Deliver(variable, owner.Release());
    return;
  }
  MatConvert(work, target);
}

// Sums a(i, j) * b(i, j) over all positions. Failure answers 0, which is also a possible result,
// so callers have to look at MatError to tell them apart.
double MatDotProduct(MatrixHandle a, MatrixHandle b) {
  SetError(kMatNoError);
  if (!IsUsable(a) || !IsUsable(b)) {
    SetError(kMatNoMatrix);
    return 0.0;
  }
  if (IsTriangular(a) && !IsSquare(a)) return SetError(kMatNotSquare), 0.0;
  if (!SameShape(a, b)) return SetError(kMatNotConformable), 0.0;
  if (IsTriangular(b) && !IsSquare(b)) return SetError(kMatNotSquare), 0.0;
  UInt32 rows = Hdr(a).rows, columns = Hdr(a).columns;
  double sum = 0.0;
  // Each stored off-diagonal product stands for two equal positions and counts twice. With both
  // matrices holding 1, 2, 3 (lower half by rows), the result is 2 * 4 + (1 + 9) = 18.
  if (IsSymmetric(a) && IsSymmetric(b)) {
    double offDiagonal = 0.0, diagonal = 0.0;
    for (UInt32 i = 1; i <= rows; ++i) {
      for (UInt32 j = 1; j <= i; ++j) {
        double product = Read(a, i, j) * Read(b, i, j);
        if (j == i)
          diagonal += product;
        else
          offDiagonal += product;
        if (StopRequested()) return SetError(kMatStopped), 0.0;
      }
    }
    return 2.0 * offDiagonal + diagonal;
  }
  // One lower operand is enough to make each product above the diagonal zero, so the rows can end
  // at the diagonal.
  bool lowerOnly = IsLower(a) || IsLower(b);
  for (UInt32 i = 1; i <= rows; ++i) {
    UInt32 last = lowerOnly ? i : columns;
    for (UInt32 j = 1; j <= last; ++j) {
      sum += Read(a, i, j) * Read(b, i, j);
      if (StopRequested()) return SetError(kMatStopped), 0.0;
    }
  }
  return sum;
}

double QuadraticForm(MatrixHandle x, MatrixHandle a) {
  SetError(kMatNoError);
  if (!IsUsable(x) || !IsUsable(a)) {
    SetError(kMatNoMatrix);
    return 0.0;
  }
  if (!IsSquare(a)) return SetError(kMatNotSquare), 0.0;
  if (Hdr(x).rows != 1 && Hdr(x).columns != 1) return SetError(kMatNotVector), 0.0;
  UInt32 n = Hdr(a).rows;
  // x may be a row or a column: its elements are fetched by position in the block, so the
  // orientation does not matter, only that there are n of them.
  if (StoredCount(x) != n) return SetError(kMatNotConformable), 0.0;
  size_t width = size_t(Hdr(x).elementWidth);
  auto element = [&](UInt32 k) { return Load(Elements(x) + width * (k - 1), Hdr(x).elementType); };
  double s = 0.0;
  for (UInt32 i = 2; i <= n; ++i) {
    double xi = element(i);
    for (UInt32 j = 1; j < i; ++j) {
      double value = Load(At(a, i, j), Hdr(a).elementType);
      // A full matrix need not be symmetric, so both a(i, j) and a(j, i) are added for the pair.
      // For a lower triangle the second is zero, and for a symmetric one the doubling after the
      // loop accounts for it.
      if (IsFull(a)) value += Load(At(a, j, i), Hdr(a).elementType);
      s += value * element(j) * xi;
      if (StopRequested()) return SetError(kMatStopped), 0.0;
    }
  }
  // The doubling must come before the diagonal is added, as diagonal terms count once. For x = (1,
  // 2) and a symmetric a holding 1, 2, 3: 2 * 1 * 2 = 4, doubled to 8, plus 1 + 12 gives 21.
  if (IsSymmetric(a)) s *= 2.0;
  for (UInt32 i = 1; i <= n; ++i) {
    double xi = element(i);
    s += Load(At(a, i, i), Hdr(a).elementType) * xi * xi;
    if (StopRequested()) return SetError(kMatStopped), 0.0;
  }
  return s;
}

double MatNorm(MatrixHandle a) {
  SetError(kMatNoError);
  if (!IsUsable(a)) {
    SetError(kMatNoMatrix);
    return 0.0;
  }
  if (IsTriangular(a) && !IsSquare(a)) return SetError(kMatNotSquare), 0.0;
  UInt32 type = Hdr(a).elementType;
  size_t width = size_t(Hdr(a).elementWidth);
  double s = 0.0;
  if (IsFull(a)) {
    /* Every element of a full matrix counts, whatever its shape. */
    UInt64 count = StoredCount(a);
    const char* p = Elements(a);
    for (UInt64 k = 0; k < count; ++k, p += width) {
      double v = Load(p, type);
      s += v * v;
      if (StopRequested()) return SetError(kMatStopped), 0.0;
    }
    return std::sqrt(s);
  }
  UInt32 n = Hdr(a).rows;
  double offDiagonal = 0.0, diagonal = 0.0;
  for (UInt32 i = 1; i <= n; ++i) {
    const char* p = At(a, i, 1);
    for (UInt32 j = 1; j <= i; ++j, p += width) {
      double v = Load(p, type);
      if (j == i)
        diagonal += v * v;
      else
        offDiagonal += v * v;
    }
    if (StopRequested()) return SetError(kMatStopped), 0.0;
  }
  // The mirrored half of a symmetric matrix adds the same squares again, while that of a lower
  // triangle adds nothing. Stored elements 1, 2, 3 give the root of 18 when symmetric and of 14
  // when lower.
  if (IsSymmetric(a)) offDiagonal *= 2.0;
  return std::sqrt(offDiagonal + diagonal);
}
}
