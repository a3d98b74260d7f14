/*
** The records a logistic calculation leaves for the result and the display:
** the model summary, the coefficient table with Wald tests and odds ratios,
** the classification table, the three model tests, the likelihood-ratio
** tests of the independent variables and the iteration history, all held by
** one LogisticResultRecord. Each part is a relocatable handle; matrices are
** full matrices of doubles. A value that cannot be computed is the missing
** double. All p-values are upper chi-square tails (OldProbChi).
*/
#ifndef NB_PLUGINS_LOGREGRESS_LOGISTIC_RESULTS_H
#define NB_PLUGINS_LOGREGRESS_LOGISTIC_RESULTS_H

#include "logregress_model.h"
#include "om.h"

namespace logregress {

/* The progress notes of a calculation (STR#) and their items. */
constexpr SInt16 kProgressList = 11801;
enum : SInt16 { kNoteIdle = 1, kNoteReading = 2, kNoteBuilding = 3, kNoteFitting = 4, kNoteStatistics = 6, kNoteTests = 7 };

/* The summary table takes this record as one 42-byte image: four i32 and
   three doubles, then the valid flag. */
#pragma pack(push, 2)
struct LogisticSummary {
  SInt32 rowsUsed;
  SInt32 rowsMissing;
  SInt32 levels;
  SInt32 parameters;
  double logLikelihood;
  double ll0;
  double rhoSquared;
  SInt16 valid;
};
#pragma pack(pop)
static_assert(sizeof(LogisticSummary) == 42, "the summary table's image");

struct ParameterLabel {
  SInt16 responseLevel; /* 2 .. L */
  SInt16 variable;      /* 1-based within role 3; 0 the intercept */
  SInt32 level;         /* indicated level 2 .. n; -1 continuous; 0 intercept */
};
static_assert(sizeof(ParameterLabel) == 8, "stored labels are 8 bytes");

/* Columns of the coefficient matrix. */
enum : SInt32 {
  kCoefB = 1, kCoefSE, kCoefZ, kCoefWald, kCoefP, kCoefR, kCoefOdds, kCoefLower, kCoefUpper, kCoefColumns = 9
};

struct LogisticCoefTable {
  SInt32 P;
  MatrixHandle matrix;     /* P x 9 */
  double confidenceLevel;  /* -1 until the limits are computed */
  SInt16 valid;
  Handle labels;           /* P ParameterLabel */
};

struct ClassificationTable {
  SInt32 L;
  double overallPercent;
  MatrixHandle matrix;     /* L x (L + 1) */
  SInt16 valid;
};

struct ModelTest {
  SInt32 df;
  double chiSquare;
  double p;
};
struct LogisticModelTests {
  ModelTest tests[3];      /* Pearson, deviance, likelihood ratio */
  SInt16 valid;
};

struct PredictorTests {
  SInt32 m;
  MatrixHandle matrix;     /* m x 3: df, chi-square, p */
  SInt16 valid;
  Handle numbers;          /* m i16 */
};

struct IterationHistory {
  SInt32 columns;
  SInt32 capacity;
  SInt32 P;
  MatrixHandle matrix;     /* (P + 1) x capacity */
  SInt16 valid;
  Handle labels;           /* P ParameterLabel */
};

constexpr SInt32 kHistoryMostColumns = 200;

struct LogisticResultRecord {
  SInt16 status;
  SInt16 testsStatus;
  Handle summary;
  Handle coefficients;
  Handle modelTests;
  Handle tests;
  Handle classification;
  Handle history;
};

constexpr SInt16 kNoResults = 400;

template <class T>
T* RecordOf(Handle h) {
  return reinterpret_cast<T*>(*h);
}

/* Element (i, j), 1-based, of a full matrix of doubles. */
inline double& MatAt(MatrixHandle m, UInt32 i, UInt32 j) {
  const MatrixHeader* h = MatHeaderOf(m);
  return reinterpret_cast<double*>(*m + kMatrixHeaderSize)[size_t(i - 1) * h->columns + (j - 1)];
}
inline UInt32 MatRows(MatrixHandle m) { return MatHeaderOf(m)->rows; }
inline UInt32 MatColumns(MatrixHandle m) { return MatHeaderOf(m)->columns; }

/* ---- Statistics ---- */

OMStatus ComputeStatistics(Handle record, LogisticModel* model, LogisticData* data, double confidenceLevel);
void ComputeConfidenceLimits(Handle coefficients, double confidenceLevel);
OMStatus ComputePredictorTests(Handle record, LogisticModel* model, LogisticData* data);
/* Labels of the model's parameters (a new handle, nil when memory is short). */
Handle MakeParameterLabels(const LogisticModel* model);

OMStatus InitIterationHistory(Handle* history, const LogisticModel* model, SInt32 n);
void AppendHistoryPoint(Handle history, const double* parameters, double logLikelihood);
OMStatus TrimHistory(Handle history);

void DisposeCoefTable(Handle* h);
void DisposeClassification(Handle* h);
void DisposePredictorTests(Handle* h);
void DisposeHistory(Handle* h);
/* Frees every part of a result record (the record handle stays). */
void DisposeResultParts(Handle record);
/* A status of a matrix error: 1 out of memory, 9 stopped, others as they are. */
OMStatus MatrixErrorStatus(SInt16 error);

/* ---- The calculation ---- */

struct CalculationSettings {
  double confidenceLevel;
  SInt32 iterationLimit;
};

/* The context of the fit's progress routine. */
struct IterationRecorder {
  LogisticModel* model;
  Handle history;
};
SInt16 RecordIteration(SInt32 iteration, const double* x, SInt32 n, void* context);

/* Reads the rows of a calculation; answers a load result. */
typedef SInt16 (*LogisticDataLoader)(LogisticData* data, void* context);

/* The calculation: *slot is the record the result lends (nil when none)
   and holds the record it leaves; testsWanted says whether the display
   asks for the tests table; flags receives the two refresh flags (main
   tables, tests table). Answers the calculation's status. */
OMStatus RunLogisticCalculation(LogisticDataLoader load, void* loadContext, Handle* slot,
                                const CalculationSettings& settings, bool testsWanted, UInt8 flags[2]);

}  // namespace logregress

#endif
