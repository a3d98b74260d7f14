// Eigen decomposition of symmetric matrices against known spectra, with errors and stops.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "busy_signals.h"
#include "matrix_fixture.h"
#include "platform/memory/memory.h"
#include "support/wm_fixture.h"

using nbtest::At;
using nbtest::Columns;
using nbtest::Ext;
using nbtest::Make;
using nbtest::Owned;
using nbtest::Rows;

namespace {

/* Checks A v = lambda v and unit length for every returned pair, and that
   the vectors are mutually orthogonal. */
void ExpectEigenPairs(MatrixHandle a, MatrixHandle values, MatrixHandle vectors, double tol) {
  // n is the order of the matrix and m the number of pairs asked for, which may be smaller. Each
  // eigenvector is a row of vectors, so that matrix is m by n.
  UInt32 n = Rows(a), m = Rows(values);
  ASSERT_EQ(Columns(vectors), n);
  ASSERT_EQ(Rows(vectors), m);
  for (UInt32 k = 1; k <= m; ++k) {
    double lambda = At(values, k, 1);
    double length = 0;
    for (UInt32 i = 1; i <= n; ++i) {
      // Row i of A times vector k, which must equal lambda times component i of that vector.
      double av = 0;
      for (UInt32 j = 1; j <= n; ++j) av += At(a, i, j) * At(vectors, k, j);
      EXPECT_NEAR(av, lambda * At(vectors, k, i), tol) << "pair " << k << " row " << i;
      length += At(vectors, k, i) * At(vectors, k, i);
    }
    EXPECT_NEAR(length, 1.0, tol);
    // Looks only at earlier vectors, so each pair of vectors is compared once.
    for (UInt32 other = 1; other < k; ++other) {
      double dot = 0;
      for (UInt32 i = 1; i <= n; ++i) dot += At(vectors, k, i) * At(vectors, other, i);
      EXPECT_NEAR(dot, 0.0, tol) << k << " vs " << other;
    }
  }
}

// Receives one decomposition. Both start without a size, and Eigen gives them theirs: one
// eigenvalue per row, and one eigenvector per row.
struct Outputs {
  Owned values{NewMatrix(kMatExtended, kMatFull)};
  Owned vectors{NewMatrix(kMatExtended, kMatFull)};
};

}  // namespace

TEST(MatrixEigen, TwoByTwoGivesDescendingPairs) {
  // Reads as {2, 1}, {1, 2}, whose eigenvalues are 3 along (1, 1) and 1 along (1, -1).
  Owned a(Ext({{2, 0}, {1, 2}}, kMatSymmetric));
  Outputs out;
  Eigen(a, out.values, out.vectors, 2);
  ASSERT_EQ(MatError(), kMatNoError);
  EXPECT_NEAR(At(out.values, 1, 1), 3.0, 1e-12);
  EXPECT_NEAR(At(out.values, 2, 1), 1.0, 1e-12);
  // An eigenvector is fixed only up to its sign. The test therefore checks the size of one
  // component, and then whether the two components agree or are opposite.
  EXPECT_NEAR(std::fabs(At(out.vectors, 1, 1)), std::sqrt(0.5), 1e-10);
  EXPECT_NEAR(At(out.vectors, 1, 1), At(out.vectors, 1, 2), 1e-10);
  EXPECT_NEAR(At(out.vectors, 2, 1), -At(out.vectors, 2, 2), 1e-10);
}

TEST(MatrixEigen, GeneralMatricesMatchKnownSpectra) {
  struct Case {
    // Borrowed from the Owned matrices below, which have to outlive the loop.
    MatrixHandle a;
    std::vector<double> spectrum; /* descending */
  };
  // Only the lower triangle matters; the zeros above it are fillers. The diagonal sums to 8, and
  // so do the four expected eigenvalues.
  Owned dense(Ext({{4, 0, 0, 0}, {1, 2, 0, 0}, {-2, 0, 3, 0}, {2, 1, -2, -1}}, kMatSymmetric));
  // The second difference matrix of order 5, with eigenvalues 2 - 2 cos(k pi / 6) for k from 1 to
  // 5.
  Owned tridiagonal(Ext({{2, 0, 0, 0, 0},
                         {-1, 2, 0, 0, 0},
                         {0, -1, 2, 0, 0},
                         {0, 0, -1, 2, 0},
                         {0, 0, 0, -1, 2}},
                        kMatSymmetric));
  // Its eigenvalues stand on the diagonal out of order, so the result shows whether they get
  // sorted.
  Owned diagonal(Ext({{1, 0, 0}, {0, 3, 0}, {0, 0, 2}}, kMatSymmetric));
  for (const Case& c : {Case{dense, {6.8446211072349658, 2.268531406431242, 1.084364463773217, -2.1975169774394248}},
                        Case{tridiagonal, {3.7320508075688773, 3, 2, 1, 0.26794919243112271}},
                        Case{diagonal, {3, 2, 1}}}) {
    Outputs out;
    SInt32 m = SInt32(c.spectrum.size());
    Eigen(c.a, out.values, out.vectors, m);
    ASSERT_EQ(MatError(), kMatNoError);
    for (SInt32 k = 1; k <= m; ++k) EXPECT_NEAR(At(out.values, k, 1), c.spectrum[k - 1], 1e-11);
    ExpectEigenPairs(c.a, out.values, out.vectors, 1e-9);
  }
}

TEST(MatrixEigen, LeadingEigenvalueOnlyAndOneByOne) {
  Owned diagonal(Ext({{1, 0, 0}, {0, 3, 0}, {0, 0, 2}}, kMatSymmetric));
  Outputs out;
  // Asks for one pair of three: the largest eigenvalue must come, not the first on the diagonal.
  // The 3 stands in place 2, so its vector is plus or minus (0, 1, 0).
  Eigen(diagonal, out.values, out.vectors, 1);
  ASSERT_EQ(MatError(), kMatNoError);
  EXPECT_EQ(Rows(out.values), 1u);
  EXPECT_NEAR(At(out.values, 1, 1), 3, 1e-12);
  EXPECT_NEAR(std::fabs(At(out.vectors, 1, 2)), 1, 1e-12);
  EXPECT_NEAR(At(out.vectors, 1, 1), 0, 1e-12);

  Owned one(Ext({{5}}, kMatSymmetric));
  // Reuses outputs that held one by three results, so they have to be resized. At order 1 the
  // answer is exact, and the vector is 1 with a positive sign.
  Eigen(one, out.values, out.vectors, 1);
  EXPECT_EQ(At(out.values, 1, 1), 5);
  EXPECT_EQ(At(out.vectors, 1, 1), 1);
}

TEST(MatrixEigen, RepeatedEigenvaluesGetOrthonormalVectors) {
  Owned identity(NewIdentityMatrix(kMatExtended, kMatSymmetric, 3));
  Outputs out;
  Eigen(identity, out.values, out.vectors, 3);
  ASSERT_EQ(MatError(), kMatNoError);
  for (UInt32 k = 1; k <= 3; ++k) EXPECT_NEAR(At(out.values, k, 1), 1, 1e-12);
  // With one eigenvalue repeated three times, any orthonormal basis is correct. The vectors are
  // therefore judged by their properties and not against fixed numbers.
  ExpectEigenPairs(identity, out.values, out.vectors, 1e-9);

  /* I + J has eigenvalues 5, 1, 1, 1; the cluster lies in a basis that the
     reduction rotates, so its vectors must be orthogonalised there. */
  Owned ij(Ext({{2, 0, 0, 0}, {1, 2, 0, 0}, {1, 1, 2, 0}, {1, 1, 1, 2}}, kMatSymmetric));
  Eigen(ij, out.values, out.vectors, 4);
  ASSERT_EQ(MatError(), kMatNoError);
  EXPECT_NEAR(At(out.values, 1, 1), 5, 1e-11);
  ExpectEigenPairs(ij, out.values, out.vectors, 1e-9);
}

TEST(MatrixEigen, ZeroMatrixHasZeroEigenvalues) {
  Owned zero(NewSizedMatrix(kMatExtended, kMatSymmetric, 3, 3));
  Outputs out;
  // The zeros must come out exact, without a tolerance, and a matrix with no scale of its own must
  // not count as an error.
  Eigen(zero, out.values, out.vectors, 3);
  EXPECT_EQ(MatError(), kMatNoError);
  for (UInt32 k = 1; k <= 3; ++k) EXPECT_EQ(At(out.values, k, 1), 0.0);
}

TEST(MatrixEigen, ErrorsInTheirOrder) {
  Owned sym(Ext({{2, 0}, {1, 2}}, kMatSymmetric));
  // Symmetric in its values but stored as full: the storage kind decides, not the contents.
  Owned full(Ext({{2, 1}, {1, 2}}));
  Owned lower(Ext({{2, 0}, {1, 2}}, kMatLowerTriangle));
  Owned shortValues(NewMatrix(kMatShort, kMatFull));
  Outputs out;
  Eigen(full, out.values, out.vectors, 2);
  EXPECT_EQ(MatError(), kMatBadStorageKind);
  Eigen(lower, out.values, out.vectors, 2);
  EXPECT_EQ(MatError(), kMatBadStorageKind);
  Eigen(sym, shortValues, out.vectors, 2);
  EXPECT_EQ(MatError(), kMatBadElementType);
  // The number of pairs must lie between 1 and the order, here 2.
  for (SInt32 m : {0, 3, -1}) {
    Eigen(sym, out.values, out.vectors, m);
    EXPECT_EQ(MatError(), kMatBadIndex) << m;
  }
}

/* The user's Escape, read by the first poll of a busy phase, stops the
   decomposition with error 9 and leaves its input as it was; the stop holds
   for the rest of the phase, so a Cholesky factor asked for next stops at
   its first element and leaves the result variable untouched. */
class MatrixUserStop : public nbtest::HeadlessScreen {};

TEST_F(MatrixUserStop, AStopEndsWithError9AndLeavesTheInputsAlone) {
  constexpr UInt32 kOrder = 40;
  Owned a(NewSizedMatrix(kMatExtended, kMatSymmetric, kOrder, kOrder));
  for (UInt32 i = 1; i <= kOrder; ++i)
    for (UInt32 j = 1; j <= i; ++j) {
      // The diagonal is 41 and no other element exceeds 1/3, so a row's off-diagonal sum stays
      // below 13. The matrix is thus positive definite and its Cholesky factor exists: only the
      // stop can make the later call fail.
      double v = i == j ? kOrder + 1.0 : 1.0 / (i + j);
      std::memcpy(GetElement(a, i, j), &v, sizeof v);
    }
  // A copy of the raw bytes, so that even a change too small for a tolerance would show.
  const std::vector<char> before(*a.h, *a.h + GetHandleSize(a.h));
  // Filled with known values, so that a partly written factor could be told from an untouched one.
  Owned factor(Ext({{4, 0}, {2, 5}}, kMatLowerTriangle));
  MatrixHandle factorBefore = factor.h;
  const std::vector<char> factorBytes(*factor.h, *factor.h + GetHandleSize(factor.h));

  // The busy phase must be open before the decomposition starts, as a stop is only noticed within
  // one.
  SignalStart();
  display_->KeyDown(kKeyCodeEscape, 0x1B);
  display_->AdvanceClock(4);
  Outputs out;
  Eigen(a, out.values, out.vectors, 3);
  EXPECT_EQ(MatError(), kMatStopped);
  EXPECT_EQ(display_->PendingInput(), 0u) << "the stop came from the key";
  ASSERT_EQ(GetHandleSize(a.h), Size(before.size()));
  EXPECT_EQ(std::memcmp(*a.h, before.data(), before.size()), 0);

  // No second key is sent: the first one is already used up, and the stop it caused still holds.
  Choleski(a, factor.ptr());
  EXPECT_EQ(MatError(), kMatStopped);
  // The handle shows that the variable was not replaced, the bytes that its matrix was not
  // overwritten.
  EXPECT_EQ(factor.h, factorBefore);
  EXPECT_EQ(std::memcmp(*factor.h, factorBytes.data(), factorBytes.size()), 0);
  // Ends the busy phase and the stop with it, so that the same call now runs to its end.
  RemoveSignals();

  Eigen(a, out.values, out.vectors, 3);
  EXPECT_EQ(MatError(), kMatNoError) << "outside a busy phase nothing stops it";
}
