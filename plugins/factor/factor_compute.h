/*
** The factor analysis computation on matrices: the diagnostics drawn from
** the inverse of the correlation matrix, the count of retained factors, the
** loadings and communalities of an extraction, and the orthomax rotation
** with each variable's complexity.
**
** Matrices are the executable's double matrices, addressed 1-based. Loading
** matrices hold one row per factor and one column per variable. Statuses:
** 0, 401 stopped, 402 out of memory.
*/
#ifndef NB_PLUGINS_FACTOR_FACTOR_COMPUTE_H
#define NB_PLUGINS_FACTOR_FACTOR_COMPUTE_H

#include "matrix.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "om.h"
#include "platform/types.h"

namespace factor {

/* Rows read from the access method at a time by the covariance and score
   passes. */
constexpr SInt32 kBlockRows = 1024;

/* Rules for the number of factors kept. */
enum : SInt16 {
  kRuleEigenOrShare = 0,
  kRuleEigenvalueOne = 1,
  kRuleShare = 2,
  kRuleCurvature = 3,
  kRuleCount = 4,
};

/* Orthomax weights of the rotation codes 1 to 3 with k factors; NaN for any
   other code. */
double OrthomaxWeight(SInt16 rotation, SInt16 k);

/* The chi-square of sphericity from N rows and the determinant of the p x p
   correlation matrix: -N ln|R| on p(p + 1)/2 - 1 degrees of freedom, with
   its upper-tail probability. */
void ComputeSphericity(SInt16 p, SInt32 rowsUsed, double determinant, double* chiSquare, double* df,
                       double* probability);

/* inverse holds R^-1 on entry and the partial correlations, with the squared
   multiple correlations on the diagonal, on return; r is only read. */
OMStatus ComputePartialCorrelations(MatrixHandle inverse, MatrixHandle r, double* overallAdequacy,
                                    MatrixHandle samplingAdequacy, MatrixHandle smc);

OMStatus CountRetainedFactors(SInt16 p, SInt16 rule, SInt16 n, MatrixHandle eigenvalues, SInt16* k);
OMStatus LoadingsFromEigenvectors(SInt16 p, SInt16 k, MatrixHandle loadings, MatrixHandle eigenvectors,
                                  MatrixHandle eigenvalues);
OMStatus ComputeCommunalities(MatrixHandle loadings, MatrixHandle communalities);

/* The factor analysis's view of a matrix error: no memory 402, stopped
   401, a singular matrix 500, other codes as they stand. */
OMStatus MatErrorToStatus(SInt16 code);

/* Iterated principal axes of r (p x p): starting communalities by prior (1
   the squared multiple correlations smc, 2 the largest absolute
   correlation, 3 one), m eigenpairs first, k by rule, then the reduced
   matrix re-decomposed with k pairs until the summed communalities move
   by at most 0.001 or the limit 2kp is reached (iterations negative). The
   first k rows of loadings (m x p) receive the loadings of the last
   decomposition. */
OMStatus IteratePrincipalAxes(MatrixHandle r, SInt16 prior, MatrixHandle smc, SInt16 rule, SInt16 m,
                              MatrixHandle eigenvalues, MatrixHandle eigenvectors, MatrixHandle loadings, SInt16* k,
                              SInt16* iterations, double* totalVariance);

/* Image (form A) and Harris (form B) factors of r rescaled by the
   reciprocal square roots of the uniquenesses 1 - smc: m eigenpairs of the
   rescaled matrix, rules 0 and 2 read as rule 1, and k the retained
   eigenvalues above 1, whose entries become the factor scales. 502 when
   none is above 1. */
enum : SInt16 { kImageForm = 0, kHarrisForm = 1 };
OMStatus ScaleFactors(MatrixHandle r, MatrixHandle smc, SInt16 rule, SInt16 m, SInt16 form,
                      MatrixHandle eigenvalues, MatrixHandle eigenvectors, MatrixHandle loadings, SInt16* k);

/* 2 x a x b as held in a 16-bit iteration field: never wrapped negative. */
SInt16 IterationLimit(SInt32 a, SInt32 b);

/* Kaiser-normalised pairwise orthomax: loadings (k x p) rotated in place,
   rotation (k x k) starting as the identity and left as the rotation made,
   the factors reflected to non-negative sums, and each factor's share of
   the common variance in shares (k x 1). */
OMStatus OrthomaxRotation(SInt16 p, SInt16 k, MatrixHandle loadings, MatrixHandle rotation, double gamma,
                          SInt16* iterations, MatrixHandle shares);

OMStatus ComputeFactorComplexity(SInt16 p, SInt16 k, MatrixHandle loadings, MatrixHandle complexity,
                                 double* mean);

/* A block of doubles freed on every exit. */
class DoubleBlock {
 public:
  explicit DoubleBlock(Size count) : ptr_(NiceNewPtr(Size(sizeof(double)) * (count > 0 ? count : 1))) {}
  ~DoubleBlock() {
    if (ptr_ != nullptr) DisposePtr(ptr_);
  }
  DoubleBlock(const DoubleBlock&) = delete;
  DoubleBlock& operator=(const DoubleBlock&) = delete;
  bool ok() const { return ptr_ != nullptr; }
  double& operator[](Size i) { return reinterpret_cast<double*>(ptr_)[i]; }

 private:
  Ptr ptr_;
};

/* The element (i, j), 1-based, of a double matrix of any storage kind. */
inline double& MatRef(MatrixHandle m, UInt32 i, UInt32 j) {
  return *reinterpret_cast<double*>(GetElement(m, i, j));
}

}  // namespace factor

#endif
