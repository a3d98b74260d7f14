/*
** What the files of the matrix library share and nothing else sees: the
** error register's setter, typed element loads and stores with the one
** conversion rule of the library (doubles stored into 16-bit elements are
** rounded in the current rounding direction and keep their low 16 bits),
** reads of any (i, j) through the storage kind (zero above the diagonal of
** a lower triangle, the mirror of a symmetric matrix), block allocation
** with overflow checks, the stop poll and the result-variable hand-over.
*/
#ifndef NB_FOUNDATION_MATRIX_INTERNAL_H
#define NB_FOUNDATION_MATRIX_INTERNAL_H

#include <cmath>
#include <cstring>

#include "layer_hooks.h"
#include "matrix.h"
#include "platform/memory/memory.h"

namespace nbmat {

void SetError(SInt16 code);
SInt16 CurrentError();

inline MatrixHeader& Hdr(MatrixHandle m) { return *MatHeaderOf(m); }
inline char* Elements(MatrixHandle m) { return *m + kMatrixHeaderSize; }

inline bool IsTriangular(UInt32 kind) { return kind != kMatFull; }
inline bool IsTriangular(MatrixHandle m) { return IsTriangular(Hdr(m).storageKind); }
inline bool IsSquare(MatrixHandle m) { return Hdr(m).rows == Hdr(m).columns; }
inline bool IsExtended(MatrixHandle m) { return Hdr(m).elementType == kMatExtended; }
inline bool IsShort(MatrixHandle m) { return Hdr(m).elementType == kMatShort; }
inline bool IsUsable(MatrixHandle m) { return m != nullptr && *m != nullptr; }

inline size_t TriangleIndex(size_t i, size_t j) { return i * (i - 1) / 2 + (j - 1); }

/* Stored count as a 64-bit number so that callers can refuse overflow. */
inline UInt64 StoredCount(UInt32 kind, UInt64 rows, UInt64 columns) {
  return kind == kMatFull ? rows * columns : rows * (rows + 1) / 2;
}
inline UInt64 StoredCount(MatrixHandle m) {
  return StoredCount(Hdr(m).storageKind, Hdr(m).rows, Hdr(m).columns);
}

/* 'exte' to 'shor': rinttol, then the low 16 bits. */
inline SInt16 ToShort(double value) {
  long rounded = std::lrint(value);
  return SInt16(UInt16(static_cast<unsigned long>(rounded) & 0xFFFFu));
}

inline double Load(const char* p, UInt32 type) {
  if (type == kMatShort) {
    SInt16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  double v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void Store(char* p, UInt32 type, double value) {
  if (type == kMatShort) {
    SInt16 v = ToShort(value);
    std::memcpy(p, &v, sizeof v);
  } else {
    std::memcpy(p, &value, sizeof value);
  }
}

/* Address of a stored position (j <= i for the triangular kinds). */
inline char* At(MatrixHandle m, UInt32 i, UInt32 j) {
  const MatrixHeader& h = Hdr(m);
  size_t index = h.storageKind == kMatFull ? size_t(h.columns) * (i - 1) + (j - 1) : TriangleIndex(i, j);
  return Elements(m) + size_t(h.elementWidth) * index;
}

/* Element (i, j) of the full shape, as the storage kind defines it. */
inline double Read(MatrixHandle m, UInt32 i, UInt32 j) {
  const MatrixHeader& h = Hdr(m);
  if (h.storageKind != kMatFull && j > i) {
    if (h.storageKind == kMatLowerTriangle) return 0.0;
    return Load(At(m, j, i), h.elementType);
  }
  return Load(At(m, i, j), h.elementType);
}

inline void Write(MatrixHandle m, UInt32 i, UInt32 j, double value) {
  Store(At(m, i, j), Hdr(m).elementType, value);
}

inline SInt16 WidthOf(UInt32 type) { return type == kMatShort ? 2 : 8; }

/* A zeroed block of the shape, or nil with error 1 (no type check). */
MatrixHandle Allocate(UInt32 type, UInt32 kind, UInt32 rows, UInt32 columns);

/* Resizes m's block to the stored count of the new shape and writes the
   shape into its header; false (error 1, m untouched) when that fails. */
bool Reshape(MatrixHandle m, UInt32 rows, UInt32 columns);

/* Disposes the variable's old matrix and stores the new one. */
void Deliver(MatrixHandle* variable, MatrixHandle result);

inline bool StopRequested() { return nbhooks::StopComputation(); }

/*
** The matrix routines' one clean-up idiom: a guard owns what a routine
** allocated and disposes it on every way out; Release hands it on (to
** Deliver, or to the caller) once the routine has succeeded.
*/
class MatrixGuard {
 public:
  explicit MatrixGuard(MatrixHandle m = nullptr) : m_(m) {}
  ~MatrixGuard() { Reset(nullptr); }
  MatrixGuard(const MatrixGuard&) = delete;
  MatrixGuard& operator=(const MatrixGuard&) = delete;
  MatrixHandle get() const { return m_; }
  void Reset(MatrixHandle m) {
    if (m_ != nullptr && m_ != m) DisposeHandle(m_);
    m_ = m;
  }
  MatrixHandle Release() {
    MatrixHandle m = m_;
    m_ = nullptr;
    return m;
  }

 private:
  MatrixHandle m_;
};

}  // namespace nbmat

#endif
