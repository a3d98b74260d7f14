// Matrix arithmetic: sums, scaling, products, cross products, Kronecker products and norms.
#include <gtest/gtest.h>

#include <cmath>

#include "matrix_fixture.h"

using nbtest::At;
using nbtest::Columns;
using nbtest::Ext;
using nbtest::Make;
using nbtest::Owned;
using nbtest::Rows;

namespace {

// Compares shape first, then each element, with rows and columns counted from 1. A failed ASSERT
// leaves only this helper, and the calling test goes on.
void ExpectMatrix(MatrixHandle m, std::initializer_list<std::vector<double>> rows, double tol = 1e-12) {
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(Rows(m), rows.size());
  UInt32 i = 1;
  for (const auto& row : rows) {
    ASSERT_EQ(Columns(m), row.size());
    for (UInt32 j = 1; j <= row.size(); ++j) EXPECT_NEAR(At(m, i, j), row[j - 1], tol) << i << "," << j;
    ++i;
  }
}

}  // namespace

TEST(MatrixArith, AddAndSubtractAcrossKinds) {
  // A lower triangle reads as zero above its diagonal, so the top right sum is 0 + 20.
  Owned lower(Ext({{1, 0}, {2, 3}}, kMatLowerTriangle));
  Owned full(Ext({{10, 20}, {30, 40}}));
  Owned r(NewMatrix(kMatExtended, kMatFull));
  MatAdd(lower, full, r);
  EXPECT_EQ(MatError(), kMatNoError);
  ExpectMatrix(r, {{11, 20}, {32, 43}});
  // A symmetric matrix takes its upper half from the lower one: the 0 given here is ignored and
  // reads back as 2, which makes the top right difference 20 - 2 = 18.
  Owned sym(Ext({{1, 0}, {2, 3}}, kMatSymmetric));
  MatSubtract(full, sym, r);
  ExpectMatrix(r, {{9, 18}, {28, 37}});

  /* The result may be an operand. */
  MatAdd(full, full, full);
  ExpectMatrix(full, {{20, 40}, {60, 80}});

  // The result keeps the storage kind of its variable. A symmetric one cannot take a sum with a
  // full operand, but it can take the sum of two symmetric ones.
  Owned symR(NewMatrix(kMatExtended, kMatSymmetric));
  MatAdd(sym, full, symR);
  EXPECT_EQ(MatError(), kMatBadStorageKind);
  MatAdd(sym, sym, symR);
  ExpectMatrix(symR, {{2, 4}, {4, 6}});
  Owned wide(Ext({{1, 2, 3}}));
  MatAdd(wide, full, r);
  EXPECT_EQ(MatError(), kMatNotConformable);
  // Extended operands are refused for a short result and not silently rounded into it.
  Owned shortR(NewMatrix(kMatShort, kMatFull));
  MatAdd(full, full, shortR);
  EXPECT_EQ(MatError(), kMatBadElementType);
}

TEST(MatrixArith, ScalingByOneLeavesEvenTheRegister) {
  Owned a(Ext({{1, 2}, {3, 4}}));
  Owned wide(Ext({{1, 2, 3}}));
  // Fails on purpose, to leave an error in the register. Scaling by 1.0 must then return without
  // even resetting it, while the scaling by -0.5 does real work.
  MatAdd(wide, a, a);
  ASSERT_EQ(MatError(), kMatNotConformable);
  KMultiply(a, 1.0);
  EXPECT_EQ(MatError(), kMatNotConformable);
  KMultiply(a, -0.5);
  ExpectMatrix(a, {{-0.5, -1}, {-1.5, -2}});
  // Division by zero reports its error before touching an element, so the matrix still holds the
  // values from the last scaling.
  MatDivide(a, 0.0);
  EXPECT_EQ(MatError(), kMatDivideByZero);
  ExpectMatrix(a, {{-0.5, -1}, {-1.5, -2}});
  MatDivide(a, 0.25);
  ExpectMatrix(a, {{-2, -4}, {-6, -8}});
  Owned s(Make(kMatShort, kMatFull, {{1, 3}}));
  // Halves go to the even neighbour in short matrices: 2.5 becomes 2 and 7.5 becomes 8.
  KMultiply(s, 2.5);
  ExpectMatrix(s, {{2, 8}});
}

TEST(MatrixArith, MultiplyReadsTrianglesAndChecksTheVariable) {
  Owned a(Ext({{1, 2, 3}, {4, 5, 6}}));
  Owned b(Ext({{7, 8}, {9, 10}, {11, 12}}));
  Owned r(NewMatrix(kMatExtended, kMatFull));
  // Row by column: 1*7 + 2*9 + 3*11 = 58 at the top left. The product gets the address of the
  // result variable, where the sums above take the matrix itself.
  MatMultiply(a, b, r.ptr());
  ExpectMatrix(r, {{58, 64}, {139, 154}});

  Owned lower(Ext({{1, 0}, {2, 3}}, kMatLowerTriangle));
  Owned sym(Ext({{1, 0}, {2, 3}}, kMatSymmetric));
  // The symmetric operand is read as {1, 2}, {2, 3}, so the second row is 2*1 + 3*2 = 8 and 2*2 +
  // 3*3 = 13.
  MatMultiply(lower, sym, r.ptr());
  ExpectMatrix(r, {{1, 2}, {8, 13}});
  // The product of two lower triangles is again one, so this variable kind is accepted.
  Owned lowerR(NewMatrix(kMatExtended, kMatLowerTriangle));
  MatMultiply(lower, lower, lowerR.ptr());
  ExpectMatrix(lowerR, {{1, 0}, {8, 9}});

  Owned symR(NewMatrix(kMatExtended, kMatSymmetric));
  // A general product need not be symmetric, and a symmetric variable is refused.
  MatMultiply(a, b, symR.ptr());
  EXPECT_EQ(MatError(), kMatBadStorageKind);
  Owned shortR(NewMatrix(kMatShort, kMatFull));
  Owned shortB(Make(kMatShort, kMatFull, {{1, 2}, {3, 4}, {5, 6}}));
  MatMultiply(a, shortB, shortR.ptr());
  EXPECT_EQ(MatError(), kMatBadElementType);
  // Two by three times two by three: the inner sizes 3 and 2 differ.
  MatMultiply(a, a, r.ptr());
  EXPECT_EQ(MatError(), kMatNotConformable);
}

TEST(MatrixArith, IntegerMultiplyWrapsInThirtyTwoBitsAndKeepsLowSixteen) {
  Owned a(Make(kMatShort, kMatFull, {{300, 300}}));
  Owned b(Make(kMatShort, kMatFull, {{300}, {-2}}));
  Owned r(NewMatrix(kMatShort, kMatFull));
  IntMatMultiply(a, b, r.ptr());
  EXPECT_EQ(MatError(), kMatNoError);
  /* 90000 - 600 = 89400 = 0x15D38, low 16 bits 0x5D38 = 23864. */
  ExpectMatrix(r, {{23864}});
  // One extended operand is enough for the integer product to refuse.
  Owned e(Ext({{1}}));
  IntMatMultiply(a, e, r.ptr());
  EXPECT_EQ(MatError(), kMatBadElementType);
}

TEST(MatrixArith, CrossProductsAndKronecker) {
  Owned x(Ext({{1, 2}, {3, 4}, {5, 6}, {7, 8}}));
  Owned sym(NewMatrix(kMatExtended, kMatSymmetric));
  // Sums over the rows of x: 1 + 9 + 25 + 49 = 84 and 2 + 12 + 30 + 56 = 100. The result is
  // symmetric by nature, and a lower triangle variable is refused for it.
  MatXPrimeX(x, sym.ptr());
  EXPECT_EQ(MatHeaderOf(sym)->storageKind, kMatSymmetric);
  ExpectMatrix(sym, {{84, 100}, {100, 120}});
  Owned lowerVar(NewMatrix(kMatExtended, kMatLowerTriangle));
  MatXPrimeX(x, lowerVar.ptr());
  EXPECT_EQ(MatError(), kMatBadStorageKind);

  Owned id(NewIdentityMatrix(kMatExtended, kMatFull, 2));
  Owned b(Ext({{1, 2}, {3, 4}}));
  Owned k(NewMatrix(kMatExtended, kMatFull));
  // Each element of the first operand is replaced by itself times the whole second one, so an
  // identity repeats b down the diagonal.
  KProduct(id, b, k.ptr());
  ExpectMatrix(k, {{1, 2, 0, 0}, {3, 4, 0, 0}, {0, 0, 1, 2}, {0, 0, 3, 4}});
  Owned a(Ext({{0, 2}}));
  Owned ks(NewMatrix(kMatShort, kMatFull));
  Owned bs(Make(kMatShort, kMatFull, {{1, 2}, {3, 4}}));
  Owned as(Make(kMatShort, kMatFull, {{0, 2}}));
  // Short operands give a short result: one by two with two by two makes two by four, the left
  // block being zero.
  KProduct(as, bs, ks.ptr());
  EXPECT_EQ(MatHeaderOf(ks)->elementType, kMatShort);
  ExpectMatrix(ks, {{0, 0, 2, 4}, {0, 0, 6, 8}});
  Owned symVar(NewMatrix(kMatExtended, kMatSymmetric));
  KProduct(a, b, symVar.ptr());
  EXPECT_EQ(MatError(), kMatBadStorageKind);
}

TEST(MatrixArith, DotProductQuadraticFormAndNorm) {
  Owned sym(Ext({{1, 0}, {2, 1}}, kMatSymmetric));
  Owned full(Ext({{1, 2}, {3, 4}}));
  // Elements are multiplied in pairs over the full square, so the off-diagonal 2 of a symmetric
  // matrix counts twice: 1 + 4 + 4 + 1.
  EXPECT_DOUBLE_EQ(MatDotProduct(sym, sym), 10.0);
  EXPECT_DOUBLE_EQ(MatDotProduct(sym, full), 1 + 4 + 6 + 4);
  Owned lower(Ext({{1, 0}, {2, 1}}, kMatLowerTriangle));
  EXPECT_DOUBLE_EQ(MatDotProduct(lower, full), 1 + 6 + 4);
  Owned wide(Ext({{1, 2, 3}}));
  // 0.0 is also a possible product, so only the error register tells a failure from a result.
  EXPECT_EQ(MatDotProduct(wide, full), 0.0);
  EXPECT_EQ(MatError(), kMatNotConformable);

  Owned x(Ext({{1}, {2}}));
  // Takes x'Ax with x = (1, 2): 1 + 2*2 + 3*2 + 4*4 = 27. In the symmetric case both off-diagonal
  // terms count, in the lower triangle only one.
  EXPECT_DOUBLE_EQ(QuadraticForm(x, full), 1 + 2 * 2 + 3 * 2 + 4 * 4);
  EXPECT_DOUBLE_EQ(QuadraticForm(x, sym), 1 + 2 * 2 * 2 * 1 + 4);
  EXPECT_DOUBLE_EQ(QuadraticForm(x, lower), 1 + 2 * 2 + 4);
  EXPECT_EQ(QuadraticForm(full, full), 0.0);
  EXPECT_EQ(MatError(), kMatNotVector);
  // A single row passes as a vector, so the complaint here is about its length, 3 against an order
  // of 2.
  Owned x3(Ext({{1, 2, 3}}));
  EXPECT_EQ(QuadraticForm(x3, full), 0.0);
  EXPECT_EQ(MatError(), kMatNotConformable);

  // Square root of the sum of squares over the full square: 10 for the symmetric matrix, but 1 + 4
  // + 1 = 6 for the triangle.
  EXPECT_DOUBLE_EQ(MatNorm(sym), std::sqrt(10.0));
  EXPECT_DOUBLE_EQ(MatNorm(lower), std::sqrt(6.0));
  Owned tall(Ext({{1, 2}, {3, 4}, {5, 6}}));
  EXPECT_DOUBLE_EQ(MatNorm(tall), std::sqrt(91.0));
}
