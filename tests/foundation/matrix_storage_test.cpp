// Matrix storage: block layout, element addresses, creation, conversion, stacking and concatenation.
#include <gtest/gtest.h>

#include "matrix_fixture.h"
#include "platform/memory/memory.h"

using nbtest::At;
using nbtest::Columns;
using nbtest::Ext;
using nbtest::Make;
using nbtest::Owned;
using nbtest::Rows;

namespace {

void ExpectStoredMatrix(MatrixHandle m, std::initializer_list<std::vector<double>> rows) {
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(Rows(m), rows.size());
  UInt32 i = 1;
  for (const auto& row : rows) {
    ASSERT_EQ(Columns(m), row.size());
    for (UInt32 j = 1; j <= row.size(); ++j) EXPECT_DOUBLE_EQ(At(m, i, j), row[j - 1]) << i << "," << j;
    ++i;
  }
}

}  // namespace

TEST(MatrixStorage, BlockIsHeaderPlusStoredElementsAndElementsAreAligned) {
  Owned full(NewSizedMatrix(kMatExtended, kMatFull, 3, 4));
  Owned tri(NewSizedMatrix(kMatShort, kMatSymmetric, 4, 4));
  ASSERT_NE(full.h, nullptr);
  EXPECT_EQ(GetHandleSize(full), kMatrixHeaderSize + 8 * 12);
  EXPECT_EQ(GetHandleSize(tri), kMatrixHeaderSize + 2 * 10);
  EXPECT_EQ(MatHeaderOf(tri)->elementWidth, 2);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(GetElement(full, 1, 1)) % 8, 0u);
  EXPECT_EQ(MatStoredElementCount(kMatLowerTriangle, 4, 4), 10u);
  EXPECT_EQ(MatStoredElementCount(kMatSymmetric, 3, 4), 0u);
  EXPECT_EQ(MatError(), kMatNotSquare);
  /* A successful count clears the register like every other call. */
  EXPECT_EQ(MatStoredElementCount(kMatFull, 3, 4), 12u);
  EXPECT_EQ(MatError(), kMatNoError);
}

TEST(MatrixStorage, ElementAddressFollowsStorageKind) {
  Owned lower(Ext({{1, 0}, {2, 3}}, kMatLowerTriangle));
  Owned sym(Ext({{1, 0}, {2, 3}}, kMatSymmetric));
  EXPECT_EQ(GetElement(lower, 1, 2), nullptr);
  EXPECT_EQ(MatError(), kMatBadIndex);
  EXPECT_EQ(GetElement(sym, 1, 2), GetElement(sym, 2, 1));
  EXPECT_EQ(MatError(), kMatNoError);
  Owned full(Ext({{1, 2, 3}, {4, 5, 6}}));
  EXPECT_EQ(GetElement(full, 2, 1) - GetElement(full, 1, 1), 3 * 8);
}

TEST(MatrixStorage, CreationRefusesBadTypesAndNonSquareTriangles) {
  EXPECT_EQ(NewMatrix(2, kMatFull), nullptr);
  EXPECT_EQ(MatError(), kMatBadElementType);
  EXPECT_EQ(NewSizedMatrix(kMatExtended, kMatSymmetric, 3, 4), nullptr);
  EXPECT_EQ(MatError(), kMatNotSquare);
  Owned empty(NewMatrix(kMatShort, kMatFull));
  ASSERT_NE(empty.h, nullptr);
  EXPECT_EQ(GetHandleSize(empty), kMatrixHeaderSize);
}

TEST(MatrixStorage, ConstantShortMatrixRoundsToNearest) {
  Owned a(NewConstantMatrix(kMatShort, kMatFull, 2, 2, 2.4));
  Owned b(NewConstantMatrix(kMatShort, kMatFull, 2, 2, -2.6));
  Owned z(NewConstantMatrix(kMatExtended, kMatFull, 2, 2, 0.0));
  ExpectStoredMatrix(a, {{2, 2}, {2, 2}});
  ExpectStoredMatrix(b, {{-3, -3}, {-3, -3}});
  ExpectStoredMatrix(z, {{0, 0}, {0, 0}});
  Owned id(NewIdentityMatrix(kMatExtended, kMatSymmetric, 3));
  ExpectStoredMatrix(id, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
}

TEST(MatrixStorage, AllocationFailureGivesErrorOne) {
  size_t limit = PlatformGetAllocationLimit();
  PlatformSetAllocationLimit(PlatformBytesInUse() + 64);
  MatrixHandle m = NewSizedMatrix(kMatExtended, kMatFull, 100, 100);
  SInt16 err = MatError();
  PlatformSetAllocationLimit(limit);
  EXPECT_EQ(m, nullptr);
  EXPECT_EQ(err, kMatNoMemory);
  EXPECT_EQ(NewSizedMatrix(kMatExtended, kMatFull, 70000, 70000), nullptr);
  EXPECT_EQ(MatError(), kMatNoMemory);
}

TEST(MatrixStorage, ConvertMirrorsRoundsAndRefusesNonSquareTriangle) {
  Owned sym(Ext({{1.4, 0, 0}, {2.6, 3, 0}, {-4.5, 5.5, 6}}, kMatSymmetric));
  Owned dst(NewMatrix(kMatShort, kMatFull));
  MatConvert(sym, dst);
  EXPECT_EQ(MatError(), kMatNoError);
  /* Rounding is to nearest with ties to even. */
  ExpectStoredMatrix(dst, {{1, 3, -4}, {3, 3, 6}, {-4, 6, 6}});

  Owned lower(Ext({{1, 0}, {2, 3}}, kMatLowerTriangle));
  Owned full(NewMatrix(kMatExtended, kMatFull));
  MatConvert(lower, full);
  ExpectStoredMatrix(full, {{1, 0}, {2, 3}});

  Owned rect(Ext({{1, 2, 3}, {4, 5, 6}}));
  Owned tri(NewMatrix(kMatExtended, kMatLowerTriangle));
  MatConvert(rect, tri);
  EXPECT_EQ(MatError(), kMatNotSquare);
  EXPECT_EQ(Rows(tri), 0u);

  Owned square(Ext({{1, 2}, {3, 4}}));
  MatConvert(square, tri);
  ExpectStoredMatrix(tri, {{1, 0}, {3, 4}});
  EXPECT_EQ(GetHandleSize(tri), kMatrixHeaderSize + 3 * 8);
}

TEST(MatrixStorage, StackKeepsTypeOrWidensToExtended) {
  Owned a(Make(kMatShort, kMatFull, {{1, 2, 3}, {4, 5, 6}}));
  Owned b(Ext({{7.5, 8, 9}}));
  Owned r(NewMatrix(kMatExtended, kMatFull));
  MatStack(a, b, r.ptr());
  EXPECT_EQ(MatError(), kMatNoError);
  EXPECT_EQ(MatHeaderOf(r)->elementType, kMatExtended);
  ExpectStoredMatrix(r, {{1, 2, 3}, {4, 5, 6}, {7.5, 8, 9}});

  Owned c(Ext({{1, 2}, {3, 4}}));
  MatrixHandle before = r.h;
  MatStack(a, c, r.ptr());
  EXPECT_EQ(MatError(), kMatNotConformable);
  EXPECT_EQ(r.h, before);

  Owned same(Ext({{1, 2, 3}}));
  MatStack(same, b, r.ptr());
  ExpectStoredMatrix(r, {{1, 2, 3}, {7.5, 8, 9}});
}

TEST(MatrixStorage, ConcatReadsTriangularOperandsThroughTheirKind) {
  Owned lower(Ext({{1, 0}, {2, 3}}, kMatLowerTriangle));
  Owned sym(Make(kMatShort, kMatSymmetric, {{4, 0}, {5, 6}}));
  Owned r(NewMatrix(kMatShort, kMatFull));
  MatConcat(lower, sym, r.ptr());
  EXPECT_EQ(MatHeaderOf(r)->elementType, kMatExtended);
  ExpectStoredMatrix(r, {{1, 0, 4, 5}, {2, 3, 5, 6}});

  Owned tall(Ext({{1}, {2}, {3}}));
  MatConcat(lower, tall, r.ptr());
  EXPECT_EQ(MatError(), kMatNotConformable);

  Owned ia(Make(kMatShort, kMatFull, {{1, 2}, {3, 4}}));
  Owned ib(Make(kMatShort, kMatFull, {{5}, {6}}));
  Owned ir(NewMatrix(kMatShort, kMatFull));
  IntMatConcat(ia, ib, ir.ptr());
  ExpectStoredMatrix(ir, {{1, 2, 5}, {3, 4, 6}});
  Owned ext(NewMatrix(kMatExtended, kMatFull));
  IntMatConcat(ia, ib, ext.ptr());
  EXPECT_EQ(MatError(), kMatBadElementType);
}

TEST(MatrixStorage, TransposeOfVectorsSymmetricAndFull) {
  Owned row(Ext({{1, 2, 3, 4, 5}}));
  Owned r(NewMatrix(kMatExtended, kMatFull));
  MatTranspose(row, r.ptr());
  ExpectStoredMatrix(r, {{1}, {2}, {3}, {4}, {5}});

  Owned a(Ext({{1, 2, 3}, {4, 5, 6}}));
  MatTranspose(a, r.ptr());
  ExpectStoredMatrix(r, {{1, 4}, {2, 5}, {3, 6}});

  Owned lowerVar(NewMatrix(kMatExtended, kMatLowerTriangle));
  Owned lower(Ext({{1, 0}, {2, 3}}, kMatLowerTriangle));
  MatTranspose(lower, lowerVar.ptr());
  EXPECT_EQ(MatError(), kMatBadStorageKind);
  Owned shortVar(NewMatrix(kMatShort, kMatFull));
  MatTranspose(a, shortVar.ptr());
  EXPECT_EQ(MatError(), kMatBadElementType);
}

TEST(MatrixStorage, DiagonalBothWays) {
  Owned column(Ext({{1}, {2}, {3}}));
  Owned r(NewMatrix(kMatExtended, kMatSymmetric));
  MatDiagonal(column, r.ptr());
  EXPECT_EQ(MatHeaderOf(r)->storageKind, kMatSymmetric);
  ExpectStoredMatrix(r, {{1, 0, 0}, {0, 2, 0}, {0, 0, 3}});

  Owned square(Ext({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}));
  MatDiagonal(square, r.ptr());
  ExpectStoredMatrix(r, {{1}, {5}, {9}});

  Owned rect(Ext({{1, 2, 3}, {4, 5, 6}}));
  MatDiagonal(rect, r.ptr());
  EXPECT_EQ(MatError(), kMatNotSquare);
}

TEST(MatrixStorage, ExtractSubMatrixChecksBoundsAndReadsThroughKind) {
  Owned sym(Ext({{1, 0, 0}, {2, 3, 0}, {4, 5, 6}}, kMatSymmetric));
  Owned r(NewMatrix(kMatExtended, kMatFull));
  ExtractSubMatrix(sym, r.ptr(), 1, 2, 2, 3);
  ExpectStoredMatrix(r, {{2, 4}, {3, 5}});

  MatrixHandle before = r.h;
  struct Case { SInt32 r1, c1, r2, c2; };
  for (Case c : {Case{1, 1, 4, 3}, Case{0, 1, 2, 2}, Case{2, 1, 1, 2}, Case{1, 3, 1, 4}}) {
    ExtractSubMatrix(sym, r.ptr(), c.r1, c.c1, c.r2, c.c2);
    EXPECT_EQ(MatError(), kMatBadIndex);
    EXPECT_EQ(r.h, before);
  }
  ExtractSubMatrix(sym, r.ptr(), 1, 1, 3, 3);
  EXPECT_EQ(MatHeaderOf(r)->storageKind, kMatSymmetric);
}

TEST(MatrixStorage, JVectorAndDelta) {
  Owned v(NewMatrix(kMatShort, kMatFull));
  JVector(v.ptr(), 3);
  EXPECT_EQ(MatHeaderOf(v)->elementType, kMatShort);
  ExpectStoredMatrix(v, {{1}, {1}, {1}});
  Owned tri(NewMatrix(kMatExtended, kMatSymmetric));
  MatrixHandle before = tri.h;
  JVector(tri.ptr(), 3);
  EXPECT_EQ(MatError(), kMatBadStorageKind);
  EXPECT_EQ(tri.h, before);

  Owned d(NewMatrix(kMatExtended, kMatFull));
  delta(d.ptr(), 3);
  ExpectStoredMatrix(d, {{1, 0, -1}, {0, 1, -1}});
}

TEST(MatrixStorage, ResizeKeepsElementsInPlaceAndZeroesNewOnes) {
  Owned column(Ext({{1}, {2}}));
  ResizeMatrix(column.ptr(), 4, 1, 0);
  ExpectStoredMatrix(column, {{1}, {2}, {0}, {0}});

  Owned sym(Ext({{1, 0}, {2, 3}}, kMatSymmetric));
  ResizeMatrix(sym.ptr(), 3, 3, 0);
  ExpectStoredMatrix(sym, {{1, 2, 0}, {2, 3, 0}, {0, 0, 0}});
  ResizeMatrix(sym.ptr(), 3, 3, 1);
  ExpectStoredMatrix(sym, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});

  /* A full matrix that changes width keeps every (i, j) it still has. */
  Owned wide(Ext({{1, 2, 3}, {4, 5, 6}}));
  ResizeMatrix(wide.ptr(), 3, 2, 0);
  ExpectStoredMatrix(wide, {{1, 2}, {4, 5}, {0, 0}});
  ResizeMatrix(wide.ptr(), 2, 4, 0);
  ExpectStoredMatrix(wide, {{1, 2, 0, 0}, {4, 5, 0, 0}});

  /* A narrower but much taller matrix that cannot be had keeps the old one. */
  Owned keep(Ext({{1, 2, 3}, {4, 5, 6}}));
  size_t limit = PlatformGetAllocationLimit();
  PlatformSetAllocationLimit(PlatformBytesInUse() + 64);
  ResizeMatrix(keep.ptr(), 1000, 2, 0);
  SInt16 err = MatError();
  PlatformSetAllocationLimit(limit);
  EXPECT_EQ(err, kMatNoMemory);
  ExpectStoredMatrix(keep, {{1, 2, 3}, {4, 5, 6}});

  MatrixHandle none = nullptr;
  ResizeMatrix(&none, 2, 2, 0);
  EXPECT_EQ(MatError(), kMatNoMatrix);
  ResizeMatrix(sym.ptr(), 2, 3, 0);
  EXPECT_EQ(MatError(), kMatNotSquare);
}
