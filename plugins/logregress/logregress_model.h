/*
** The logistic model of the LogRegress plug-in: a nominal response with L
** levels explained by K design columns, one linear predictor per response
** level after the first (the baseline):
**
**   eta_i = b(i,0) + b(i,1) x_1 + ... + b(i,K) x_K          i = 2 .. L
**   P(level 1) = 1 / S,  P(level i) = exp(eta_i) / S,  S = 1 + sum exp(eta_i)
**
** Two levels give the binary logistic regression of the second level
** against the first; more give the baseline-category (generalised logit)
** model. The rows of one calculation are read once into memory
** (LogisticData) and sorted by their independent values, then the response,
** so that rows of one covariate pattern are adjacent; every later pass
** walks them in that order.
**
** Parameter layout: b(i,j) is entry (K + 1)(i - 2) + j, so the parameters of
** one response level are adjacent, intercept first. The routines that fit
** the model answer LogisticFitCode values; LogisticFitStatus turns them
** into analysis statuses.
*/
#ifndef NB_PLUGINS_LOGREGRESS_LOGISTIC_MODEL_H
#define NB_PLUGINS_LOGREGRESS_LOGISTIC_MODEL_H

#include <cstddef>

#include "data_access.h"
#include "matrix.h"
#include "platform/types.h"

namespace logregress {

/* The likelihood passes poll for a stop before every this many rows. */
constexpr SInt32 kPollRows = 10;

/* ---- Codes of the model and fitting routines ---- */

enum LogisticFitCode : SInt16 {
  kFitDone = 0,
  kFitNoMemory = 1,
  kFitFewResponseLevels = 2,
  kFitFewPredictorLevels = 3,
  kFitNoRows = 4,
  kFitNoPatternRows = 5,
  kFitStopped = 6,
  kFitSingularNewton = 7,
  kFitSingularInformation = 8,
  kFitOtherFailure = 9,
  kFitNotConverged = 10,
  kFitLineSearchFailed = 11,
  kFitUnexpected = 13,
};

/* Analysis statuses of this plug-in. */
enum : SInt16 {
  kStatusNoResponseOrPredictors = 501,
  kStatusNoPredictors = 500,
  kStatusWrongResponseCount = 502,
  kStatusSingularNewton = 503,
  kStatusSingularInformation = 504,
  kStatusNotConverged = 505,
  kStatusFewResponseLevels = 506,
  kStatusFewPredictorLevels = 507,
  kStatusLineSearchFailed = 508,
  kStatusBadLevelHint = 509,
  kStatusBadLimitHint = 510,
};

/* The analysis status of a fit code. */
SInt16 LogisticFitStatus(SInt16 code);

/* ---- The rows of one calculation ---- */

struct LogisticData {
  UInt16 variableCount;  /* independent variables + 1 */
  SInt32 rowsUsed;
  SInt32 rowsMissing;
  MatrixHandle data;     /* rowsUsed x variableCount, column 1 the response level index; read in the
                            reading order, its rows then moved into the sorted order */
  Handle levelCounts;    /* i32 per variable: levels, -1 for a continuous variable */
  /* The matrix's rows, in the sorted order (the matrix is locked while
     this points into it). */
  double* sorted;
};

/* Results of LoadLogisticData. */
constexpr SInt16 kLoadDone = 0;
constexpr SInt16 kLoadNoMemory = 1;
constexpr SInt16 kLoadNoRows = 2;
constexpr SInt16 kLoadStopped = 3;
constexpr SInt16 kLoadMatrixError = 4;

SInt16 LoadLogisticData(LogisticData* data, AccessMethod am);
/* A rows x columns matrix of doubles for LogisticData::data, uncleared
   (every row is written before it is read): FreeLogisticData keeps its
   block for the next calculation's. Nil when memory runs out. */
MatrixHandle NewLogisticRows(SInt32 rows, SInt32 columns);
/* Sorts the rows of a filled matrix (rowsUsed rows, level counts set) and
   moves them into that order; the last step of LoadLogisticData, which
   tests call on rows they made themselves. Answers a load result. */
SInt16 SortLogisticData(LogisticData* data);
void FreeLogisticData(LogisticData* data);
/* The blocks kept for the next calculation belong to the analysis whose
   calculation kept them last (its rep): they go when it is disposed
   (ReleaseKeptLogisticBlocks with its rep; nil: whichever owns them). */
void ClaimKeptLogisticBlocks(Handle rep);
void ReleaseKeptLogisticBlocks(Handle rep);
/* The holder of those blocks for the low-memory procedure. */
size_t KeptLogisticBlocks(Boolean release);
/* The analysis status of a load result. */
SInt16 LogisticLoadStatus(SInt16 result);

/* ---- The model ---- */

struct GoodnessOfFitPair {
  double chiSquare;
  SInt32 df;
};

enum { kPearsonTest = 0, kDevianceTest = 1, kLikelihoodRatioTest = 2 };

struct LogisticModel {
  UInt16 K;
  UInt16 L;
  UInt16 P;
  double logLikelihood;
  double* parameters;
  double* standardErrors;
  GoodnessOfFitPair fit[3];
  SInt32 iterationLimit;
  double ll0;
  UInt8* excluded;
  LogisticData* data;
  SInt32* columnVariable; /* 0-based independent variable of each design column */
  SInt32* columnLevel;    /* -1 continuous, k for the k-th indicator */
  /* The last pass's results and the parameters they belong to: the Newton
     solver asks for the log-likelihood, its gradient and its Hessian at
     the same point one after the other, and a pass over a million rows is
     worth not repeating. */
  double* passParameters; /* P */
  double passValue;
  double* passHessian;    /* P x P */
  UInt8 passValueValid;
  UInt8 passHessianValid;
  /* A two-level model without design columns (the intercept-only fit):
     the rows at the second level, counted by its first pass (-1 before);
     every row has the one design, so later passes need no row. */
  SInt32 secondLevelRows;
};

constexpr SInt32 kDefaultModelIterationLimit = 30;

SInt16 BuildLogisticModel(LogisticModel* model, LogisticData* data, const UInt8* excluded);
void FreeLogisticModel(LogisticModel* model);

inline UInt16 ModelK(const LogisticModel* m) { return m->K; }
inline UInt16 ModelL(const LogisticModel* m) { return m->L; }
inline UInt16 ModelP(const LogisticModel* m) { return m->P; }
inline double ModelLogLikelihood(const LogisticModel* m) { return m->logLikelihood; }
inline double ModelLL0(const LogisticModel* m) { return m->ll0; }
inline const double* ModelParameters(const LogisticModel* m) { return m->parameters; }
inline const double* ModelStandardErrors(const LogisticModel* m) { return m->standardErrors; }
inline SInt32 GetModelIterationLimit(const LogisticModel* m) { return m->iterationLimit; }
inline void SetModelIterationLimit(LogisticModel* m, SInt32 limit) { m->iterationLimit = limit; }
void SetModelParameters(LogisticModel* m, const double* values);

/* ---- The row cursor ---- */

struct LogisticCursor {
  SInt16 response;        /* 0-based level index y */
  double* designRow;      /* K */
  double* eta;            /* L - 1: eta_2 .. eta_L */
  double S;
  double* probabilities;  /* L - 1: P(level 2) .. P(level L) */
  LogisticModel* model;
  SInt32 position;
  /* ln S, kept beside S because S itself overflows long before ln S does. */
  double logS;
  /* The previous row's design row: a row of the same design (adjacent in
     the sorted order) has the same predictors and probabilities. */
  double* previousDesign;
  bool evaluated;
  /* P(level 1) = 1 / S. */
  double firstProbability;
  /* ln S is filled only while this is set (OpenCursor sets it): a pass that
     needs only the probabilities spares a logarithm a row. */
  bool withLogS;
};

SInt16 OpenCursor(LogisticCursor* cursor, LogisticModel* model);
SInt16 CursorFirstRow(LogisticCursor* cursor);
SInt16 CursorNextRow(LogisticCursor* cursor);
void CloseCursor(LogisticCursor* cursor);

/* Statuses of the likelihood passes. */
constexpr SInt16 kPassDone = 0;
constexpr SInt16 kPassStopped = 1;
constexpr SInt16 kPassNoMemory = 3;
constexpr SInt16 kPassFailed = 4;

void LogLikelihood(LogisticModel* model, double* gradient, double* value, SInt16* status);
/* One pass for the value, the gradient (or nil) and, when asked, the
   Hessian; the value and the Hessian are kept for a later call at the same
   point (UpdateLogLikelihood, LogLikelihoodHessian). */
void LogLikelihoodPass(LogisticModel* model, double* gradient, bool withHessian, double* value, SInt16* status);
SInt16 UpdateLogLikelihood(LogisticModel* model);
/* A two-level model's probabilities of a block of sorted positions
   [first, first + rows), rows at most kModelBlockRows: P(level 2) into
   `second`, P(level 1) into `firstLevel`, the numbers the cursor gives.
   `scratch` holds BinaryProbabilityScratch doubles. */
constexpr SInt32 kModelBlockRows = 256;
SInt32 BinaryProbabilityScratch(const LogisticModel* model);
void BinaryBlockProbabilities(const LogisticModel* model, SInt32 first, SInt32 rows, double* scratch, double* second,
                              double* firstLevel);
void LogLikelihoodHessian(LogisticModel* model, double* hessian, SInt16* status);
SInt16 ComputeStandardErrors(LogisticModel* model);

/* ---- Minimisers ---- */

/* Operation failure codes of the model operations. */
enum : SInt16 { kOpStopped = 1, kOpNoMemory = 3, kOpFailed = 4 };

typedef SInt16 (*VectorFunction)(SInt32 n, const double* x, double* result, void* context);
typedef SInt16 (*ScalarFunction)(SInt32 n, const double* x, double* result, void* context);
typedef SInt16 (*GradientFunction)(SInt32 n, const double* x, double* result, void* context);
typedef SInt16 (*ProgressFunction)(SInt32 iteration, const double* x, SInt32 n, void* context);

struct VectorOperation {
  void* context;
  VectorFunction function;
};
struct JacobianOperation {
  void* context;
  /* n, x, F(x), the n x n matrix (row i = equation i), the vector function. */
  SInt16 (*function)(SInt32 n, const double* x, const double* fx, double* jacobian,
                     const VectorOperation* vector, void* context);
};
struct ScalarOperation {
  void* context;
  ScalarFunction function;
};
struct GradientOperation {
  void* context;
  GradientFunction function;
};
struct ProgressOperation {
  void* context;
  ProgressFunction function;
};

struct MinimiserOptions {
  SInt32 iterationLimit;
  double firstTolerance;
  double stepTolerance;
  double thirdTolerance;
  double maximumStepFactor;
  double lineSearchStepTolerance;
  double sufficientDecrease;
};

extern const MinimiserOptions kNewtonOptions;
extern const MinimiserOptions kQuasiNewtonOptions;

/* Line-search checks. */
enum : SInt16 { kLineSearchDone = 0, kLineSearchTooSmall = 1, kLineSearchRoundOff = 2, kLineSearchOpFailed = 3 };

/* Vectors here are 0-based arrays of n values (the documented 1..n). */
void LineSearch(double stepTolerance, double sufficientDecrease, SInt32 n, const double* xold, double fold,
                const double* g, double* p, double* x, double* f, double maximumStep, SInt16* check,
                const ScalarOperation& function, SInt16* operationStatus);
/* Crout's method with implicit partial pivoting on an n x n row-major
   matrix; permutation receives the 0-based pivot row of each column. */
void LUDecompose(double* a, SInt32 n, SInt32* permutation, double* parity, double* scale, Boolean* singular);
void LUBackSubstitute(const double* a, SInt32 n, const SInt32* permutation, double* b);

void NewtonSolve(const MinimiserOptions& options, const ProgressOperation* progress, double* x, SInt32 n,
                 SInt32* iterations, SInt16* status, const VectorOperation& function, const JacobianOperation* jacobian);
void QuasiNewtonMinimise(const MinimiserOptions& options, const ProgressOperation* progress, double* x, SInt32 n,
                         SInt32* iterations, SInt16* status, double* finalValue, const ScalarOperation& function,
                         const GradientOperation& gradient);

SInt16 FitLogisticModel(LogisticModel* model, const double* start, const ProgressOperation* progress);
SInt16 FitInterceptOnly(LogisticModel* model);

}  // namespace logregress

#endif
