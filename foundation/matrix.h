/*
** The matrix library: dense matrices of 16-bit integers or doubles in one
** relocatable block each, with the factorisations, inverses, eigen
** decomposition and products that the analyses build on.
**
** A matrix is a handle whose block starts with a MatrixHeader and continues
** with the stored elements row by row: all rows x columns elements for full
** storage, the n(n+1)/2 elements of the lower triangle for the two
** triangular kinds. In memory the header is padded to kMatrixHeaderSize so
** that double elements are 8-byte aligned; the block is always exactly
** kMatrixHeaderSize + width x stored count bytes, which block copies rely on.
** The stored form of a matrix in documents has its own layout and is written
** field by field elsewhere.
**
** Every call leaves its outcome in the MatError register (0 = success).
** Results come back as a returned handle (nil on failure), through a result
** variable (the address of a handle variable whose old matrix is disposed
** only when the new one is complete), or in place in a matrix passed in.
*/
#ifndef NB_INCLUDE_MATRIX_H
#define NB_INCLUDE_MATRIX_H

#include "platform/types.h"

typedef Handle MatrixHandle;

struct MatrixHeader {
  UInt32 elementType;  /* kMatShort or kMatExtended */
  UInt32 storageKind;  /* kMatFull, kMatLowerTriangle or kMatSymmetric */
  SInt16 elementWidth; /* bytes per element: 2 or 8 */
  UInt32 rows;
  UInt32 columns;
};

/* Elements begin here, 8-byte aligned. */
constexpr Size kMatrixHeaderSize = 24;
static_assert(sizeof(MatrixHeader) <= size_t(kMatrixHeaderSize), "header fits its padding");

/* Element types are codes of the data type table. */
enum : UInt32 {
  kMatShort = 1,    /* 'shor': 16-bit signed integer */
  kMatExtended = 3, /* 'exte': 8-byte floating value */
};

enum : UInt32 {
  kMatFull = 0,
  kMatLowerTriangle = 1, /* upper triangle is zero */
  kMatSymmetric = 2,     /* upper triangle mirrors the lower */
};

/* Codes of the MatError register. */
enum : SInt16 {
  kMatNoError = 0,
  kMatNoMemory = 1,
  kMatNotConformable = 2,
  kMatBadElementType = 3,
  kMatBadStorageKind = 4,
  kMatBadIndex = 5,
  kMatNotVector = 6,
  kMatNotSquare = 7,
  kMatSingular = 8,
  kMatStopped = 9,
  kMatDivideByZero = 10,
  kMatNoMatrix = 11,
};

/* The header of a matrix, read in place. */
inline MatrixHeader* MatHeaderOf(MatrixHandle m) { return reinterpret_cast<MatrixHeader*>(*m); }

extern "C" {

/* Element access and the error register. */
Ptr GetElement(MatrixHandle m, UInt32 i, UInt32 j);
UInt32 MatStoredElementCount(UInt32 storageKind, UInt32 rows, UInt32 columns);
SInt16 MatError(void);

/* Creation and disposal. */
MatrixHandle NewMatrix(UInt32 elementType, UInt32 storageKind);
MatrixHandle NewSizedMatrix(UInt32 elementType, UInt32 storageKind, UInt32 rows, UInt32 columns);
MatrixHandle NewConstantMatrix(UInt32 elementType, UInt32 storageKind, UInt32 rows,
                               UInt32 columns, double value);
MatrixHandle NewIdentityMatrix(UInt32 elementType, UInt32 storageKind, UInt32 n);
MatrixHandle MatCopy(MatrixHandle m);
void KillMatrix(MatrixHandle* variable);
void JVector(MatrixHandle* variable, UInt32 n);
void delta(MatrixHandle* variable, SInt32 n);
void ResizeMatrix(MatrixHandle* variable, UInt32 rows, UInt32 columns, UInt8 clearAll);

/* Conversion and rearrangement. */
void MatConvert(MatrixHandle source, MatrixHandle destination);
void MatStack(MatrixHandle a, MatrixHandle b, MatrixHandle* variable);
void MatConcat(MatrixHandle a, MatrixHandle b, MatrixHandle* variable);
void IntMatConcat(MatrixHandle a, MatrixHandle b, MatrixHandle* variable);
void MatTranspose(MatrixHandle a, MatrixHandle* variable);
void MatDiagonal(MatrixHandle a, MatrixHandle* variable);
void ExtractSubMatrix(MatrixHandle a, MatrixHandle* variable, SInt32 firstRow,
                      SInt32 firstColumn, SInt32 lastRow, SInt32 lastColumn);

/* Sweep, Cholesky factor, inverses and the correlation check. */
void Sweep(MatrixHandle a, SInt32 pivot);
void Choleski(MatrixHandle s, MatrixHandle* variable);
void LTInverse(MatrixHandle l, MatrixHandle* variable);
void SymInverse(MatrixHandle s, MatrixHandle* variable, double* determinant);
SInt16 ValidateCorMatrix(MatrixHandle* variable, double tolerance);

/* Eigen decomposition of a symmetric matrix: the m largest eigenvalues. */
void Eigen(MatrixHandle a, MatrixHandle eigenvalues, MatrixHandle eigenvectors, SInt32 m);

/* Arithmetic and products. */
void MatAdd(MatrixHandle a, MatrixHandle b, MatrixHandle r);
void MatSubtract(MatrixHandle a, MatrixHandle b, MatrixHandle r);
void KMultiply(MatrixHandle a, double scalar);
void MatDivide(MatrixHandle a, double scalar);
void MatMultiply(MatrixHandle a, MatrixHandle b, MatrixHandle* variable);
void IntMatMultiply(MatrixHandle a, MatrixHandle b, MatrixHandle* variable);
void MatXPrimeX(MatrixHandle x, MatrixHandle* variable);
void KProduct(MatrixHandle a, MatrixHandle b, MatrixHandle* variable);
double MatDotProduct(MatrixHandle a, MatrixHandle b);
double QuadraticForm(MatrixHandle x, MatrixHandle a);
double MatNorm(MatrixHandle a);
}

#endif
