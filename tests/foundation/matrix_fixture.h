/*
** Small builders for matrix tests: a matrix from rows of values (full kinds
** take every value, triangular kinds the lower triangle of the rows), an
** owner that disposes at scope end, and a reader of (i, j) through the kind.
*/
#ifndef NB_TESTS_FOUNDATION_MATRIX_FIXTURE_H
#define NB_TESTS_FOUNDATION_MATRIX_FIXTURE_H

#include <cstring>
#include <initializer_list>
#include <vector>

#include "matrix.h"

namespace nbtest {

struct Owned {
  MatrixHandle h = nullptr;
  Owned() = default;
  explicit Owned(MatrixHandle m) : h(m) {}
  ~Owned() { KillMatrix(&h); }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  MatrixHandle* ptr() { return &h; }
  operator MatrixHandle() const { return h; }
};

inline MatrixHandle Make(UInt32 type, UInt32 kind, std::initializer_list<std::vector<double>> rows) {
  UInt32 r = UInt32(rows.size());
  UInt32 c = r == 0 ? 0 : UInt32(rows.begin()->size());
  MatrixHandle m = NewSizedMatrix(type, kind, r, c);
  UInt32 i = 1;
  for (const auto& row : rows) {
    for (UInt32 j = 1; j <= c; ++j) {
      if (kind != kMatFull && j > i) continue;
      Ptr p = GetElement(m, i, j);
      if (type == kMatShort) {
        SInt16 v = SInt16(row[j - 1]);
        std::memcpy(p, &v, sizeof v);
      } else {
        std::memcpy(p, &row[j - 1], sizeof(double));
      }
    }
    ++i;
  }
  return m;
}

inline MatrixHandle Ext(std::initializer_list<std::vector<double>> rows, UInt32 kind = kMatFull) {
  return Make(kMatExtended, kind, rows);
}

/* Element (i, j) as a double; zero above a lower triangle. */
inline double At(MatrixHandle m, UInt32 i, UInt32 j) {
  const MatrixHeader* h = MatHeaderOf(m);
  if (h->storageKind == kMatLowerTriangle && j > i) return 0.0;
  Ptr p = GetElement(m, i, j);
  if (h->elementType == kMatShort) {
    SInt16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  double v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline UInt32 Rows(MatrixHandle m) { return MatHeaderOf(m)->rows; }
inline UInt32 Columns(MatrixHandle m) { return MatHeaderOf(m)->columns; }

}  // namespace nbtest

#endif
