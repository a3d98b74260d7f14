/*
** Matrix storage: the MatError register, element addresses, creation,
** copying, resizing, type and kind conversion, stacking, concatenation,
** transposition, diagonals and sub-matrix extraction.
**
** Invariants every function here keeps: a triangular matrix is square, and
** a block is exactly kMatrixHeaderSize + width x stored count bytes. A
** function that delivers into a result variable builds the result in a new
** block and disposes the old matrix only once the new one is complete, so
** a failure leaves the variable as it was (the few that store a partial
** result on a user stop say so).
*/
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "foundation/matrix_internal.h"

namespace nbmat {

namespace {
// One register serves the whole library. Routines that clear it on entry also clear it when
// another routine calls them, so a caller has to read a code before making the next matrix call.
// Deliver and KillMatrix leave it alone.
SInt16 gMatError = kMatNoError;
}

void SetError(SInt16 code) { gMatError = code; }
SInt16 CurrentError() { return gMatError; }

// The caller must already have checked the type, since WidthOf answers 8 for anything but
// kMatShort, and must pass equal rows and columns for a triangular kind, whose count is taken from
// rows alone.
MatrixHandle Allocate(UInt32 type, UInt32 kind, UInt32 rows, UInt32 columns) {
  UInt64 count = StoredCount(kind, rows, columns);
  // The limit is a count of elements, so the test happens before any multiplication by the width.
  // StoredCount itself cannot wrap, because the product of two 32-bit factors fits in 64 bits.
  UInt64 limit = (UInt64(INT32_MAX) - UInt64(kMatrixHeaderSize)) / UInt64(WidthOf(type));
  if (count > limit) {
    SetError(kMatNoMemory);
    return nullptr;
  }
  // The zero fill is relied on elsewhere: NewIdentityMatrix and delta write only their nonzero
  // elements, and a diagonal or sub-matrix stopped halfway has zeros in the places not reached.
  Handle h = NewHandleClear(Size(kMatrixHeaderSize + UInt64(WidthOf(type)) * count));
  if (h == nullptr) {
    SetError(kMatNoMemory);
    return nullptr;
  }
  MatrixHeader& header = Hdr(h);
  header.elementType = type;
  header.storageKind = kind;
  header.elementWidth = WidthOf(type);
  header.rows = rows;
  header.columns = columns;
  return h;
}

// Only the size and the two shape fields change. Elements stay at their old byte offsets and any
// added bytes are left unset, so the caller must move, fill or clear them. The new shape of a
// triangular kind must be square.
bool Reshape(MatrixHandle m, UInt32 rows, UInt32 columns) {
  const MatrixHeader& h = Hdr(m);
  UInt64 count = StoredCount(h.storageKind, rows, columns);
  UInt64 limit = (UInt64(INT32_MAX) - UInt64(kMatrixHeaderSize)) / UInt64(h.elementWidth);
  if (count > limit) {
    SetError(kMatNoMemory);
    return false;
  }
  // Both header fields needed for the size are read before the call, because resizing a handle can
  // move its block and leave the reference h pointing at the old place. The shape is therefore
  // written through a fresh Hdr(m).
  SetHandleSize(m, Size(kMatrixHeaderSize + UInt64(h.elementWidth) * count));
  if (MemError() != noErr) {
    SetError(kMatNoMemory);
    return false;
  }
  Hdr(m).rows = rows;
  Hdr(m).columns = columns;
  return true;
}

void Deliver(MatrixHandle* variable, MatrixHandle result) {
  // The comparison keeps a result that is already in the variable from being disposed and then
  // stored as a dead handle.
  if (*variable != nullptr && *variable != result) DisposeHandle(*variable);
  *variable = result;
}

}  // namespace nbmat

using namespace nbmat;

namespace {

bool ValidType(UInt32 type) { return type == kMatShort || type == kMatExtended; }

/* Full matrix of `type` holding `source` converted, or nil with the error. */
MatrixHandle ConvertedFull(MatrixHandle source, UInt32 type) {
  // The new matrix starts as 0 x 0, and its header tells MatConvert which type and kind to
  // produce; MatConvert then gives it the source's shape. On an error the guard disposes it and
  // the code stays in the register for the caller.
  MatrixGuard copy(NewMatrix(type, kMatFull));
  if (copy.get() == nullptr) return nullptr;
  MatConvert(source, copy.get());
  if (MatError() != kMatNoError) return nullptr;
  return copy.Release();
}

/*
** Moves the elements of a full matrix whose column count changes so that
** every kept (i, j) stays at (i, j); new places are zero. The block must
** already be large enough for both layouts.
*/
void RelayoutFullColumns(MatrixHandle m, UInt32 oldRows, UInt32 oldColumns, UInt32 newRows,
                         UInt32 newColumns) {
  size_t width = size_t(Hdr(m).elementWidth);
  char* base = Elements(m);
  UInt32 keptRows = oldRows < newRows ? oldRows : newRows;
  UInt32 keptColumns = oldColumns < newColumns ? oldColumns : newColumns;
  size_t keptBytes = width * keptColumns;
  // Narrowing moves each row towards the front, so rows go first to last. From 3 columns to 2, row
  // 1 moves from element 3 to element 2 and covers only the dropped third element of row 0.
  if (newColumns < oldColumns) {
    for (UInt32 r = 0; r < keptRows; ++r)
      std::memmove(base + width * newColumns * r, base + width * oldColumns * r, keptBytes);
  } else {
    // Widening moves rows towards the back, so the last row goes first. From 2 columns to 3, row 1
    // must move from element 2 to element 3 before row 0 clears element 2 as its new third column.
    // The unsigned counter is tested before it is decremented, so the loop ends after row 0.
    for (UInt32 r = keptRows; r-- > 0;) {
      std::memmove(base + width * newColumns * r, base + width * oldColumns * r, keptBytes);
      std::memset(base + width * (newColumns * r + keptColumns), 0,
                  width * (newColumns - keptColumns));
    }
  }
  // Clears the rows below the kept ones. When ResizeMatrix narrows, it passes the kept row count
  // as newRows, so total equals keptEnd, nothing is cleared here, and the caller clears the tail
  // after the block has its final size.
  size_t keptEnd = width * size_t(newColumns) * keptRows;
  size_t total = width * size_t(newColumns) * newRows;
  if (total > keptEnd) std::memset(base + keptEnd, 0, total - keptEnd);
}

}  // namespace

extern "C" {

SInt16 MatError(void) { return CurrentError(); }

// For a symmetric matrix a position above the diagonal answers its mirror, so (2, 5) gives the
// address of (5, 2) and a store through it changes both. A lower triangle has no storage there,
// hence the error. The pointer goes into a relocatable block and is stale once that block moves or
// is resized.
Ptr GetElement(MatrixHandle m, UInt32 i, UInt32 j) {
  SetError(kMatNoError);
  const MatrixHeader& h = Hdr(m);
  if (h.storageKind != kMatFull && j > i) {
    if (h.storageKind == kMatLowerTriangle) {
      SetError(kMatBadIndex);
      return nullptr;
    }
    return At(m, j, i);
  }
  return At(m, i, j);
}

// A triangular kind of order 3 stores 3 * 4 / 2 = 6 elements, a full one 9. Zero is also the
// answer for an empty shape, so only MatError tells that from a refusal.
UInt32 MatStoredElementCount(UInt32 storageKind, UInt32 rows, UInt32 columns) {
  SetError(kMatNoError);
  if (storageKind != kMatFull && rows != columns) {
    SetError(kMatNotSquare);
    return 0;
  }
  return UInt32(StoredCount(storageKind, rows, columns));
}

// Makes a header with no elements. Such a matrix is useful as a target whose type and kind steer a
// later call, as ConvertedFull does with MatConvert.
MatrixHandle NewMatrix(UInt32 elementType, UInt32 storageKind) {
  SetError(kMatNoError);
  if (!ValidType(elementType)) {
    SetError(kMatBadElementType);
    return nullptr;
  }
  return Allocate(elementType, storageKind, 0, 0);
}

MatrixHandle NewSizedMatrix(UInt32 elementType, UInt32 storageKind, UInt32 rows, UInt32 columns) {
  SetError(kMatNoError);
  if (!ValidType(elementType)) {
    SetError(kMatBadElementType);
    return nullptr;
  }
  if (IsTriangular(storageKind) && rows != columns) {
    SetError(kMatNotSquare);
    return nullptr;
  }
  return Allocate(elementType, storageKind, rows, columns);
}

MatrixHandle NewConstantMatrix(UInt32 elementType, UInt32 storageKind, UInt32 rows,
                               UInt32 columns, double value) {
  MatrixHandle m = NewSizedMatrix(elementType, storageKind, rows, columns);
  // Allocate has already zeroed the block, so a zero value needs no filling; a null m passes
  // through with its error set.
  if (m == nullptr || value == 0.0) return m;
  MatrixGuard owner(m);
  UInt64 count = StoredCount(m);
  size_t width = size_t(Hdr(m).elementWidth);
  char* p = Elements(m);
  // Walks the stored elements in block order, whatever the kind. A symmetric matrix therefore
  // reads as the value everywhere, while a lower triangle still reads as zero above its diagonal.
  // For 16-bit elements Store converts the value: 70000 is kept as 70000 - 65536 = 4464.
  for (UInt64 k = 0; k < count; ++k, p += width) {
    Store(p, elementType, value);
    if (StopRequested()) {
      SetError(kMatStopped);
      return nullptr;
    }
  }
  return owner.Release();
}

MatrixHandle NewIdentityMatrix(UInt32 elementType, UInt32 storageKind, UInt32 n) {
  MatrixHandle m = NewSizedMatrix(elementType, storageKind, n, n);
  if (m == nullptr) return nullptr;
  // The diagonal is stored in every kind, so the same write serves full and triangular matrices.
  for (UInt32 i = 1; i <= n; ++i) Write(m, i, i, 1.0);
  return m;
}

MatrixHandle MatCopy(MatrixHandle m) {
  SetError(kMatNoError);
  if (!IsUsable(m)) {
    SetError(kMatNoMatrix);
    return nullptr;
  }
  Size size = GetHandleSize(m);
  // The block need not be cleared, since the copy below overwrites every byte, header included.
  // The copy thus has the same type, kind and shape, and belongs to the caller.
  Handle copy = NewHandle(size);
  if (copy == nullptr) {
    SetError(kMatNoMemory);
    return nullptr;
  }
  // Both handles are dereferenced only now, because allocating the copy may have moved the source
  // block.
  std::memcpy(*copy, *m, size_t(size));
  return copy;
}

void KillMatrix(MatrixHandle* variable) {
  // A nil variable is accepted, and the variable is set to nil after disposal, so calling this
  // twice does no harm.
  if (variable == nullptr || *variable == nullptr) return;
  DisposeHandle(*variable);
  *variable = nullptr;
}

void JVector(MatrixHandle* variable, UInt32 n) {
  SetError(kMatNoError);
  if (variable == nullptr || !IsUsable(*variable)) {
    SetError(kMatNoMatrix);
    return;
  }
  if (Hdr(*variable).storageKind != kMatFull) {
    SetError(kMatBadStorageKind);
    return;
  }
  // The type has to be saved first, because the next statement disposes the matrix it is read
  // from.
  UInt32 type = Hdr(*variable).elementType;
  KillMatrix(variable);
  *variable = NewConstantMatrix(type, kMatFull, n, 1, 1.0);
}

void delta(MatrixHandle* variable, SInt32 n) {
  SetError(kMatNoError);
  if (variable == nullptr || !IsUsable(*variable)) {
    SetError(kMatNoMatrix);
    return;
  }
  if (n < 1) {
    SetError(kMatBadIndex);
    return;
  }
  // The result has one row fewer than columns: row i holds 1 in column i and -1 in the last
  // column. For n = 3 the rows are (1, 0, -1) and (0, 1, -1), so multiplying by a column vector
  // subtracts its last element from each of the others. With n = 1 the matrix has no rows.
  UInt32 order = UInt32(n) - 1;
  MatrixHandle m = NewSizedMatrix(Hdr(*variable).elementType, kMatFull, order, UInt32(n));
  if (m == nullptr) return;
  for (UInt32 i = 1; i <= order; ++i) {
    Write(m, i, i, 1.0);
    Write(m, i, UInt32(n), -1.0);
  }
  Deliver(variable, m);
}

void ResizeMatrix(MatrixHandle* variable, UInt32 rows, UInt32 columns, UInt8 clearAll) {
  SetError(kMatNoError);
  if (variable == nullptr || !IsUsable(*variable)) {
    SetError(kMatNoMatrix);
    return;
  }
  MatrixHandle m = *variable;
  if (!ValidType(Hdr(m).elementType)) {
    SetError(kMatBadElementType);
    return;
  }
  if (IsTriangular(m) && rows != columns) {
    SetError(kMatNotSquare);
    return;
  }
  // The old shape and count are taken before Reshape overwrites the header; they tell where the
  // old elements lie and where the added ones begin.
  UInt32 oldRows = Hdr(m).rows, oldColumns = Hdr(m).columns;
  UInt64 oldCount = StoredCount(m);
  UInt64 newCount = StoredCount(Hdr(m).storageKind, rows, columns);
  size_t width = size_t(Hdr(m).elementWidth);
  // With no rows before or after there is nothing to move, so such a resize takes the plain path
  // below, which clears whatever was added.
  bool relayout = !clearAll && Hdr(m).storageKind == kMatFull && columns != oldColumns &&
                  oldRows > 0 && rows > 0;
  /* A full matrix that changes its column count is laid out again so that
     every kept element keeps its (i, j); the triangular layouts and a full
     matrix of unchanged width keep their elements where they are. Narrower
     rows are packed after the block has grown, or before it shrinks, so a
     resize that fails leaves the old matrix intact. */
  if (relayout && columns < oldColumns) {
    UInt32 keptRows = rows < oldRows ? rows : oldRows;
    bool grows = newCount > oldCount;
    if (grows && !Reshape(m, rows, columns)) return;
    RelayoutFullColumns(m, oldRows, oldColumns, keptRows, columns);
    if (!grows && !Reshape(m, rows, columns)) return;
    // The tail may hold remnants of old rows as well as unset bytes. Going from 2 x 3 to 4 x 2,
    // the two kept rows fill elements 0 to 3, elements 4 and 5 still hold old values and 6 and 7
    // are new; all four are cleared.
    size_t keptEnd = width * size_t(columns) * keptRows;
    std::memset(Elements(m) + keptEnd, 0, width * newCount - keptEnd);
    return;
  }
  if (!Reshape(m, rows, columns)) return;
  if (clearAll) {
    std::memset(Elements(m), 0, width * newCount);
  } else if (relayout) {
    // The block may have shrunk even though the rows got wider, but the kept rows are still inside
    // it. From 4 x 2 to 2 x 3 it goes from 8 elements to 6, and the two kept rows occupy the first
    // 4.
    RelayoutFullColumns(m, oldRows, oldColumns, rows, columns);
  } else if (newCount > oldCount) {
    // Reached with the old elements still in place. A triangle growing from order 2 to order 3
    // keeps its 3 stored elements and has the 3 of its new last row cleared.
    std::memset(Elements(m) + width * oldCount, 0, width * (newCount - oldCount));
  }
}

// The destination's own type and kind decide what is produced; its shape and elements are replaced
// by the source's.
void MatConvert(MatrixHandle source, MatrixHandle destination) {
  SetError(kMatNoError);
  if (!IsUsable(source) || !IsUsable(destination)) {
    SetError(kMatNoMatrix);
    return;
  }
  if (source == destination) return;
  // The headers are copied by value because the destination is resized, and its header
  // overwritten, while they are still needed.
  const MatrixHeader src = Hdr(source);
  const MatrixHeader dst = Hdr(destination);
  // Both triangular kinds pack their elements alike, so with equal types the block can be copied
  // whole. The copy brings the source's kind with it, and the destination's is then put back: a
  // lower triangle turned symmetric reads its mirror where it used to read zero.
  if (src.elementType == dst.elementType &&
      (src.storageKind == dst.storageKind ||
       (IsTriangular(src.storageKind) && IsTriangular(dst.storageKind)))) {
    Size size = GetHandleSize(source);
    SetHandleSize(destination, size);
    if (MemError() != noErr) {
      SetError(kMatNoMemory);
      return;
    }
    std::memcpy(*destination, *source, size_t(size));
    Hdr(destination).storageKind = dst.storageKind;
    return;
  }
  if (IsTriangular(dst.storageKind) && src.rows != src.columns) {
    SetError(kMatNotSquare);
    return;
  }
  if (!Reshape(destination, src.rows, src.columns)) return;
  // Visits the elements the source stores. A triangular target drops those above the diagonal, so
  // full rows (1, 2) and (3, 4) become a symmetric matrix that stores 1, 3, 4 and reads 3 at (1,
  // 2). A full target also gets the other half, with the zeros of a lower triangle written out
  // because Reshape does not clear.
  for (UInt32 i = 1; i <= src.rows; ++i) {
    UInt32 lastColumn = IsTriangular(src.storageKind) ? i : src.columns;
    for (UInt32 j = 1; j <= lastColumn; ++j) {
      double value = Load(At(source, i, j), src.elementType);
      if (j <= i || !IsTriangular(dst.storageKind)) Write(destination, i, j, value);
      if (IsTriangular(src.storageKind) && !IsTriangular(dst.storageKind) && j < i)
        Write(destination, j, i, src.storageKind == kMatSymmetric ? value : 0.0);
    }
  }
}

void MatStack(MatrixHandle a, MatrixHandle b, MatrixHandle* variable) {
  SetError(kMatNoError);
  if (!IsUsable(a) || !IsUsable(b) || variable == nullptr) {
    SetError(kMatNoMatrix);
    return;
  }
  if (Hdr(a).columns != Hdr(b).columns) {
    SetError(kMatNotConformable);
    return;
  }
  // The sum is formed in 64 bits so that a wrapped row count is caught here. The byte check
  // further down would miss it for matrices without columns, which add no bytes.
  UInt64 rows = UInt64(Hdr(a).rows) + Hdr(b).rows;
  if (rows > UINT32_MAX) {
    SetError(kMatNoMemory);
    return;
  }
  MatrixGuard result, ownedLower;
  MatrixHandle lower;
  // Two full matrices of one type need no conversion: a is copied to become the result and b is
  // read in place. Otherwise both are converted to full, and to the extended type if either has
  // it; ownedLower then disposes the converted b.
  if (Hdr(a).elementType == Hdr(b).elementType && Hdr(a).storageKind == kMatFull &&
      Hdr(b).storageKind == kMatFull) {
    result.Reset(MatCopy(a));
    lower = b;
  } else {
    UInt32 type = IsExtended(a) || IsExtended(b) ? kMatExtended : kMatShort;
    result.Reset(ConvertedFull(a, type));
    if (result.get() == nullptr) return;
    ownedLower.Reset(ConvertedFull(b, type));
    lower = ownedLower.get();
    if (lower == nullptr) return;
  }
  MatrixHandle r = result.get();
  if (r == nullptr) return;
  Size upperSize = GetHandleSize(r);
  // Full matrices are stored row by row, so with equal column counts stacking only appends b's
  // element bytes after a's and raises the row count.
  Size lowerBytes = GetHandleSize(lower) - kMatrixHeaderSize;
  // The new size is tested in 64 bits before the resize is tried. In the next condition the size
  // test comes first, so MemError is consulted only when SetHandleSize has run.
  if (SInt64(upperSize) + lowerBytes <= INT32_MAX) SetHandleSize(r, upperSize + lowerBytes);
  if (SInt64(upperSize) + lowerBytes > INT32_MAX || MemError() != noErr) {
    SetError(kMatNoMemory);
    return;
  }
  std::memcpy(*r + upperSize, Elements(lower), size_t(lowerBytes));
  Hdr(r).rows = UInt32(rows);
  // The old matrix goes only now, after b has been copied, so the variable may hold a or b itself.
  Deliver(variable, result.Release());
}

void MatConcat(MatrixHandle a, MatrixHandle b, MatrixHandle* variable) {
  SetError(kMatNoError);
  if (!IsUsable(a) || !IsUsable(b) || variable == nullptr) {
    SetError(kMatNoMatrix);
    return;
  }
  if (Hdr(a).rows != Hdr(b).rows) {
    SetError(kMatNotConformable);
    return;
  }
  UInt32 rows = Hdr(a).rows, leftColumns = Hdr(a).columns;
  UInt64 columns = UInt64(leftColumns) + Hdr(b).columns;
  if (columns > UINT32_MAX) {
    SetError(kMatNoMemory);
    return;
  }
  UInt32 type = IsExtended(a) || IsExtended(b) ? kMatExtended : kMatShort;
  MatrixHandle result = Allocate(type, kMatFull, rows, UInt32(columns));
  if (result == nullptr) return;
  MatrixGuard owner(result);
  for (UInt32 i = 1; i <= rows; ++i) {
    for (UInt32 j = 1; j <= UInt32(columns); ++j) {
      // Read answers zeros or mirrored values for triangular operands, so the result is full
      // whatever the kinds. With 2 columns in a, column 3 of the result is column 1 of b.
      double value = j <= leftColumns ? Read(a, i, j) : Read(b, i, j - leftColumns);
      Write(result, i, j, value);
      if (StopRequested()) {
        SetError(kMatStopped);
        return;
      }
    }
  }
  Deliver(variable, owner.Release());
}

void IntMatConcat(MatrixHandle a, MatrixHandle b, MatrixHandle* variable) {
  SetError(kMatNoError);
  if (!IsUsable(a) || !IsUsable(b) || variable == nullptr || !IsUsable(*variable)) {
    SetError(kMatNoMatrix);
    return;
  }
  if (Hdr(a).rows != Hdr(b).rows) {
    SetError(kMatNotConformable);
    return;
  }
  if (!IsShort(a) || !IsShort(b) || !IsShort(*variable)) {
    SetError(kMatBadElementType);
    return;
  }
  UInt32 rows = Hdr(a).rows, leftColumns = Hdr(a).columns, rightColumns = Hdr(b).columns;
  UInt64 columns = UInt64(leftColumns) + rightColumns;
  if (columns > UINT32_MAX) {
    SetError(kMatNoMemory);
    return;
  }
  MatrixHandle result = Allocate(kMatShort, kMatFull, rows, UInt32(columns));
  if (result == nullptr) return;
  /* Full operands are copied a row at a time; a triangular operand is read
     through its kind rather than as if its block held a full matrix. */
  char* out = Elements(result);
  // The output pointer runs on through row i of a, then row i of b, which is the order of a full
  // result. It points into the block itself, so nothing in this loop may allocate or resize a
  // handle.
  for (UInt32 i = 1; i <= rows; ++i) {
    for (MatrixHandle part : {a, b}) {
      UInt32 partColumns = Hdr(part).columns;
      if (Hdr(part).storageKind == kMatFull) {
        std::memcpy(out, At(part, i, 1), size_t(2) * partColumns);
      } else {
        for (UInt32 j = 1; j <= partColumns; ++j)
          Store(out + size_t(2) * (j - 1), kMatShort, Read(part, i, j));
      }
      out += size_t(2) * partColumns;
    }
  }
  Deliver(variable, result);
}

void MatTranspose(MatrixHandle a, MatrixHandle* variable) {
  SetError(kMatNoError);
  if (!IsUsable(a) || variable == nullptr || !IsUsable(*variable)) {
    SetError(kMatNoMatrix);
    return;
  }
  if (IsTriangular(a) && !IsSquare(a)) {
    SetError(kMatNotSquare);
    return;
  }
  const MatrixHeader& target = Hdr(*variable);
  // The transpose of a lower triangle would be an upper one, which the packed layout cannot
  // describe, so that kind is refused.
  if (target.storageKind != Hdr(a).storageKind || target.storageKind == kMatLowerTriangle) {
    SetError(kMatBadStorageKind);
    return;
  }
  if (target.elementType != Hdr(a).elementType) {
    SetError(kMatBadElementType);
    return;
  }
  UInt32 rows = Hdr(a).rows, columns = Hdr(a).columns;
  // A 1 x 4 and a 4 x 1 matrix hold the same bytes in the same order, and a symmetric matrix is
  // its own transpose, so a copy with the two dimensions exchanged is enough.
  if (rows == 1 || columns == 1 || Hdr(a).storageKind == kMatSymmetric) {
    MatrixHandle copy = MatCopy(a);
    if (copy == nullptr) return;
    Hdr(copy).rows = columns;
    Hdr(copy).columns = rows;
    Deliver(variable, copy);
    return;
  }
  MatrixHandle result = Allocate(Hdr(a).elementType, kMatFull, columns, rows);
  if (result == nullptr) return;
  MatrixGuard owner(result);
  size_t width = size_t(Hdr(a).elementWidth);
  for (UInt32 i = 1; i <= rows; ++i) {
    for (UInt32 j = 1; j <= columns; ++j) std::memcpy(At(result, j, i), At(a, i, j), width);
    if (StopRequested()) {
      SetError(kMatStopped);
      return;
    }
  }
  Deliver(variable, owner.Release());
}

void MatDiagonal(MatrixHandle a, MatrixHandle* variable) {
  SetError(kMatNoError);
  if (!IsUsable(a) || variable == nullptr || !IsUsable(*variable)) {
    SetError(kMatNoMatrix);
    return;
  }
  UInt32 rows = Hdr(a).rows, columns = Hdr(a).columns;
  // The shape of a picks the direction: a row or column becomes the diagonal of a square matrix of
  // the variable's kind, while a larger square matrix gives up its diagonal as a full n x 1
  // column. A 1 x 1 matrix counts as a vector.
  bool vector = rows == 1 || columns == 1;
  if (!vector && rows != columns) {
    SetError(kMatNotSquare);
    return;
  }
  if (Hdr(*variable).elementType != Hdr(a).elementType) {
    SetError(kMatBadElementType);
    return;
  }
  UInt32 type = Hdr(a).elementType;
  UInt32 n = vector ? UInt32(StoredCount(a)) : rows;
  MatrixHandle result = vector ? Allocate(type, Hdr(*variable).storageKind, n, n)
                               : Allocate(type, kMatFull, n, 1);
  if (result == nullptr) return;
  size_t width = size_t(Hdr(a).elementWidth);
  for (UInt32 k = 1; k <= n; ++k) {
    // Rows and columns are both contiguous, so element k of the vector is simply the k-th stored
    // one.
    if (vector)
      std::memcpy(At(result, k, k), Elements(a) + width * (k - 1), width);
    else
      std::memcpy(At(result, k, 1), At(a, k, k), width);
    if (StopRequested()) {
      /* The caller asked for the diagonal as far as it got. */
      Deliver(variable, result);
      SetError(kMatStopped);
      return;
    }
  }
  Deliver(variable, result);
}

void ExtractSubMatrix(MatrixHandle a, MatrixHandle* variable, SInt32 firstRow,
                      SInt32 firstColumn, SInt32 lastRow, SInt32 lastColumn) {
  /* Extracting a whole matrix onto itself leaves the register as it was. */
  if (!IsUsable(a) || variable == nullptr || !IsUsable(*variable)) {
    SetError(kMatNoMatrix);
    return;
  }
  // Held as signed 64-bit numbers, the unsigned dimensions compare correctly with the signed
  // bounds, which are 1-based and inclusive.
  SInt64 rows = Hdr(a).rows, columns = Hdr(a).columns;
  if (firstRow < 1 || firstRow > lastRow || lastRow > rows || firstColumn < 1 ||
      firstColumn > lastColumn || lastColumn > columns) {
    SetError(kMatBadIndex);
    return;
  }
  if (Hdr(*variable).elementType != Hdr(a).elementType) {
    SetError(kMatBadElementType);
    return;
  }
  // Taking the whole matrix copies the block and so keeps its storage kind, whereas a smaller part
  // always comes out full.
  if (firstRow == 1 && firstColumn == 1 && lastRow == rows && lastColumn == columns) {
    if (*variable == a) return;
    SetError(kMatNoError);
    MatrixHandle copy = MatCopy(a);
    if (copy != nullptr) Deliver(variable, copy);
    return;
  }
  SetError(kMatNoError);
  UInt32 outRows = UInt32(lastRow - firstRow + 1), outColumns = UInt32(lastColumn - firstColumn + 1);
  MatrixHandle result = Allocate(Hdr(a).elementType, kMatFull, outRows, outColumns);
  if (result == nullptr) return;
  for (UInt32 r = 1; r <= outRows; ++r) {
    for (UInt32 c = 1; c <= outColumns; ++c) {
      // Reading through the kind lets the part cross the diagonal: a symmetric matrix supplies (1,
      // 3) from its stored (3, 1). With firstRow = 2, output row 1 comes from row 2.
      Write(result, r, c, Read(a, UInt32(firstRow) + r - 1, UInt32(firstColumn) + c - 1));
      // A stop here still replaces the variable's matrix: the result has its full shape, with
      // zeros from the first element not yet copied, and the register says it was stopped.
      if (StopRequested()) {
        Deliver(variable, result);
        SetError(kMatStopped);
        return;
      }
    }
  }
  Deliver(variable, result);
}
}
