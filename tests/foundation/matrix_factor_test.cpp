// Sweeps, Cholesky factors, inverses, determinants and the correlation check.
#include <gtest/gtest.h>

#include <cmath>

#include "matrix_fixture.h"

using nbtest::At;
using nbtest::Ext;
using nbtest::Make;
using nbtest::Owned;
using nbtest::Rows;

namespace {

constexpr double kTight = 1e-12;

// Compares the number of rows and then the elements listed, with positions counted from 1. A
// tolerance of 0.0 asks for exact equality.
void ExpectNear(MatrixHandle m, std::initializer_list<std::vector<double>> rows, double tol = kTight) {
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(Rows(m), rows.size());
  UInt32 i = 1;
  for (const auto& row : rows) {
    for (UInt32 j = 1; j <= row.size(); ++j) EXPECT_NEAR(At(m, i, j), row[j - 1], tol) << i << "," << j;
    ++i;
  }
}

}  // namespace

TEST(MatrixSweep, SweepsPivotAndSweepingTwiceRestores) {
  Owned a(Ext({{4, 2}, {2, 3}}));
  // Pivot 4 becomes 1/4, its row is divided by 4, its column by -4, and the remaining element is 3
  // - 2*2/4 = 2. The second sweep undoes this: 1/0.25 = 4 and 2 + 0.5*0.5/0.25 = 3.
  Sweep(a, 1);
  EXPECT_EQ(MatError(), kMatNoError);
  ExpectNear(a, {{0.25, 0.5}, {-0.5, 2}});
  Sweep(a, 1);
  ExpectNear(a, {{4, 2}, {2, 3}});

  /* Sweeping every pivot of a positive definite matrix inverts it, and a
     rectangular block rides along as the regression coefficients. */
  Owned x(Ext({{4, 2, 10}, {2, 3, 8}}));
  Sweep(x, 1);
  Sweep(x, 2);
  ExpectNear(x, {{0.375, -0.25, 1.75}, {-0.25, 0.5, 1.5}});
}

TEST(MatrixSweep, SweepErrors) {
  Owned a(Ext({{4, 2}, {2, 3}}));
  for (SInt32 k : {0, 3, -1}) {
    Sweep(a, k);
    EXPECT_EQ(MatError(), kMatBadIndex);
  }
  // A pivot need not be zero to be refused: 1e-11 already counts as singular, and the matrix stays
  // exactly as it was.
  Owned tiny(Ext({{1e-11, 1}, {1, 2}}));
  Sweep(tiny, 1);
  EXPECT_EQ(MatError(), kMatSingular);
  ExpectNear(tiny, {{1e-11, 1}, {1, 2}}, 0.0);
  Owned s(Make(kMatShort, kMatFull, {{4, 2}, {2, 3}}));
  Sweep(s, 1);
  EXPECT_EQ(MatError(), kMatBadElementType);
  // A sweep leaves 0.5 and -0.5 on opposite sides of the diagonal, which a symmetric matrix cannot
  // hold.
  Owned sym(Ext({{4, 0}, {2, 3}}, kMatSymmetric));
  Sweep(sym, 1);
  EXPECT_EQ(MatError(), kMatBadStorageKind);
}

TEST(MatrixCholesky, FactorsDefiniteAndTrailingSemidefinite) {
  Owned l(NewMatrix(kMatExtended, kMatLowerTriangle));
  Owned s(Ext({{4, 0}, {2, 3}}, kMatSymmetric));
  // First column 4/2 and 2/2, then the square root of 3 - 1*1.
  Choleski(s, l.ptr());
  EXPECT_EQ(MatError(), kMatNoError);
  ExpectNear(l, {{2, 0}, {1, std::sqrt(2.0)}});

  // The last pivot is 1 - 1*1 = 0. A zero there is accepted and gives a zero on the factor's
  // diagonal.
  Owned semi(Ext({{1, 0}, {1, 1}}, kMatSymmetric));
  Choleski(semi, l.ptr());
  EXPECT_EQ(MatError(), kMatNoError);
  ExpectNear(l, {{1, 0}, {1, 0}});

  Owned three(Ext({{25, 0, 0}, {15, 18, 0}, {-5, 0, 11}}, kMatSymmetric));
  Choleski(three, l.ptr());
  ExpectNear(l, {{5, 0, 0}, {3, 3, 0}, {-1, 1, 3}});
}

TEST(MatrixCholesky, ErrorsLeaveTheVariableAlone) {
  Owned l(NewMatrix(kMatExtended, kMatLowerTriangle));
  MatrixHandle before = l.h;
  // Here the zero pivot comes first, with a non-zero pivot after it, and that is an error.
  Owned zeroPivot(Ext({{0, 0}, {0, 1}}, kMatSymmetric));
  Choleski(zeroPivot, l.ptr());
  EXPECT_EQ(MatError(), kMatSingular);
  EXPECT_EQ(l.h, before);
  // The second pivot would be 1 - 2*2 = -3, which has no real square root.
  Owned indefinite(Ext({{1, 0}, {2, 1}}, kMatSymmetric));
  Choleski(indefinite, l.ptr());
  EXPECT_EQ(MatError(), kMatSingular);
  Owned full(Ext({{4, 2}, {2, 3}}));
  Choleski(full, l.ptr());
  EXPECT_EQ(MatError(), kMatBadStorageKind);
  Owned s(Ext({{4, 0}, {2, 3}}, kMatSymmetric));
  // The factor needs a lower triangle variable; a symmetric one is refused although the input is
  // fine.
  Owned wrongVar(NewMatrix(kMatExtended, kMatSymmetric));
  Choleski(s, wrongVar.ptr());
  EXPECT_EQ(MatError(), kMatBadStorageKind);
}

TEST(MatrixInverse, LowerTriangleInverse) {
  Owned l(Ext({{2, 0}, {1, 4}}, kMatLowerTriangle));
  Owned t(NewMatrix(kMatExtended, kMatLowerTriangle));
  // The diagonal is inverted, and below it stands -1 * 0.5 * 0.25 = -0.125.
  LTInverse(l, t.ptr());
  EXPECT_EQ(MatError(), kMatNoError);
  ExpectNear(t, {{0.5, 0}, {-0.125, 0.25}});

  Owned l3(Ext({{1, 0, 0}, {2, 1, 0}, {3, 4, 1}}, kMatLowerTriangle));
  LTInverse(l3, t.ptr());
  // The corner needs the row above it: -(3*1 + 4*-2) = 5.
  ExpectNear(t, {{1, 0, 0}, {-2, 1, 0}, {5, -4, 1}});

  Owned singular(Ext({{1, 0}, {1, 0}}, kMatLowerTriangle));
  MatrixHandle before = t.h;
  LTInverse(singular, t.ptr());
  EXPECT_EQ(MatError(), kMatSingular);
  EXPECT_EQ(t.h, before);
}

TEST(MatrixInverse, SymmetricInverseAndDeterminant) {
  Owned s(Ext({{4, 0}, {2, 3}}, kMatSymmetric));
  Owned r(NewMatrix(kMatExtended, kMatFull));
  // Starts at a value that neither result can have, so a determinant left unwritten would show.
  double det = -1;
  SymInverse(s, r.ptr(), &det);
  EXPECT_EQ(MatError(), kMatNoError);
  // The variable began as full and now holds a symmetric matrix: the result sets the kind here.
  EXPECT_EQ(MatHeaderOf(r)->storageKind, kMatSymmetric);
  EXPECT_NEAR(det, 8.0, kTight);
  ExpectNear(r, {{0.375, -0.25}, {-0.25, 0.5}});

  /* Hilbert matrix of order 3: det 1/2160, inverse known in closed form. */
  Owned h(Ext({{1, 0, 0}, {1.0 / 2, 1.0 / 3, 0}, {1.0 / 3, 1.0 / 4, 1.0 / 5}}, kMatSymmetric));
  SymInverse(h, r.ptr(), &det);
  EXPECT_NEAR(det, 1.0 / 2160, 1e-15);
  ExpectNear(r, {{9, -36, 30}, {-36, 192, -180}, {30, -180, 180}}, 1e-9);

  // Its Cholesky factor exists, with a zero at the end, but an inverse does not. The determinant
  // is still set to 0, while the variable keeps the previous inverse.
  Owned singular(Ext({{1, 0}, {1, 1}}, kMatSymmetric));
  MatrixHandle before = r.h;
  SymInverse(singular, r.ptr(), &det);
  EXPECT_EQ(MatError(), kMatSingular);
  EXPECT_EQ(det, 0.0);
  EXPECT_EQ(r.h, before);
}

TEST(MatrixCorrelationCheck, AcceptsCorrelationsAndNamesTheFault) {
  struct Case {
    MatrixHandle m;
    SInt16 expected;
  };
  Owned good(Ext({{1, 0.5}, {0.5, 1}}));
  // 1.01 is off by far more than the tolerance of 1e-6. The diagonal must be 1 within that
  // tolerance.
  Owned badDiagonal(Ext({{1, 0}, {0.5, 1.01}}, kMatSymmetric));
  Owned badOff(Ext({{1, -1.2}, {0.5, 1}}));
  Owned rect(Ext({{1, 0, 0}, {0, 1, 0}}));
  Owned shorts(Make(kMatShort, kMatFull, {{1, 0}, {0, 1}}));
  // The code returned and the one in the error register must agree: 0 for a correlation matrix, 8
  // for unfit values, 7 for a matrix that is not square and 3 for the wrong element type.
  for (Case c : {Case{good, 0}, Case{badDiagonal, 8}, Case{badOff, 8}, Case{rect, 7}, Case{shorts, 3}}) {
    MatrixHandle h = c.m;
    EXPECT_EQ(ValidateCorMatrix(&h, 1e-6), c.expected);
    EXPECT_EQ(MatError(), c.expected);
  }
  MatrixHandle none = nullptr;
  EXPECT_EQ(ValidateCorMatrix(&none, 1e-6), 3);
  /* An odd handle address is refused before anything is read through it. */
  alignas(8) char storage[16] = {};
  // The storage is aligned to 8 bytes, so one byte further on is certain to be odd.
  MatrixHandle odd = reinterpret_cast<MatrixHandle>(storage + 1);
  EXPECT_EQ(ValidateCorMatrix(&odd, 1e-6), 3);
  EXPECT_EQ(ValidateCorMatrix(nullptr, 1e-6), 3);
}
