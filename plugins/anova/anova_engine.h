/*
** The analysis-of-variance engine: the design of one calculation (factors,
** covariates, terms, within-subject factors), the engine's private copy of
** the data, the cell statistics, the effect-coded least-squares fit swept
** from one SSCP matrix, the multivariate statistics, the critical-value
** lookup, the multiple comparisons and the two fitting paths, and the
** result record they fill.
**
** Records that the result stores (design context, tables) are blocks and
** handles owned by the result record; the stored form is written field by
** field (anova_result.cpp), never by copying these structs. Numbers of
** factors, terms and levels are 0-based in calls unless a name says
** otherwise; the stored factor and dependent numbers are 1-based.
*/
#ifndef NB_PLUGINS_ANOVA_ANOVA_ENGINE_H
#define NB_PLUGINS_ANOVA_ANOVA_ENGINE_H

#include <functional>
#include <vector>

#include "analysis.h"
#include "data_access.h"
#include "matrix.h"
#include "platform/types.h"

namespace anova {

/* The analysis's own roles (its split role is the framework's). */
enum : SInt16 { kRoleIndependent = 3, kRoleDependent = 4 };

/* A matrix's elements, stored by rows after its header; El is 1-based.
   Rows and Columns answer 0 for no matrix. */
inline double* MatData(MatrixHandle m) { return reinterpret_cast<double*>(*m + kMatrixHeaderSize); }
inline double& El(MatrixHandle m, SInt32 i, SInt32 j) {
  const SInt32 columns = SInt32(MatHeaderOf(m)->columns);
  return MatData(m)[size_t(i - 1) * size_t(columns) + size_t(j - 1)];
}
inline SInt32 Rows(MatrixHandle m) { return m == nullptr ? 0 : SInt32(MatHeaderOf(m)->rows); }
inline SInt32 Columns(MatrixHandle m) { return m == nullptr ? 0 : SInt32(MatHeaderOf(m)->columns); }
inline SInt32* I32s(Handle h) { return reinterpret_cast<SInt32*>(*h); }

/* Statuses of the engine (the framework's 4xx and the plug-in's 5xx). */
enum : SInt16 {
  kStatusStopped = kAnalysisStopped,
  kStatusNoMemory = kAnalysisNoMemory,
  kStatusTooFewRows = 404,
  kStatusOther = 416,
  kStatusSingular = 502,
  kStatusConstant = 514,
  kStatusNoConvergence = 516,
  /* A factor with fewer than two levels: the plug-in's own, since the
     framework's 415 tells of empty cells of split variables. */
  kStatusOneLevel = 525,
};

constexpr SInt32 kMaxFactors = 32;
constexpr SInt32 kMaxOrder = 32;

/* ---- Numeric kernels ---- */

/* Eigenvalues of a general real n x n matrix (row by row, overwritten):
   0 done, 1 out of memory, 2 stopped, 3 no convergence. Sorted by
   descending real part. */
SInt16 GeneralEigenvalues(double* matrix, SInt32 n, double* realParts, double* imagParts);
/* Orthonormal polynomial contrasts of degrees 1 .. L-1 over L levels into
   a buffer of L x (L + 1) doubles: 0 done, 2 out of memory, 3 no levels. */
SInt16 OrthoPolyContrasts(SInt32 levels, double* buffer);

/* ---- Data ---- */

struct AnovaData {
  SInt32 dependentColumns;
  SInt32 independentCount;
  SInt32 nominalCount;
  SInt32 rowCount;
  SInt32 droppedCount;
  MatrixHandle values;  /* rowCount x (dependentColumns + independentCount) */
  Handle rowOrder;      /* i32 per row */
  Handle levels;        /* i32 per independent variable, -1 continuous */
  UInt8 repeated;
  SInt32 depthCount;
  Handle depthLevels;   /* i32 per depth */
};

/* 0 done, 1 out of memory, 2 no rows, 3 stopped, 4 a matrix error. */
SInt16 LoadAnovaData(AnovaData* data, AccessMethod access, Boolean repeated);
/* Where a streamed data pass sends its rows: open() once the data object
   describes the design (its levels), block() for each block of kept rows
   the data object then holds (rowCount of them). A non-zero answer is an
   engine status, kept in `status`. */
struct AnovaRowSink {
  std::function<SInt16()> open;
  std::function<SInt16(AnovaData*)> block;
  SInt16 status = 0;
};
/* The data pass of a design without a repeated dependent, a block at a
   time, when every factor's levels can be told from its numbers: no
   matrix of every row is made. Answers LoadAnovaData's codes (the data
   object then holds no rows: rowCount is the rows kept), -1 when the pass
   cannot go so or open() failed (nothing read: the caller reads the rows
   with LoadAnovaData), or 5 when block() failed. The data object is left
   empty on any answer but 0. */
SInt16 StreamAnovaData(AnovaData* data, AccessMethod access, AnovaRowSink& sink);
void DisposeAnovaData(AnovaData* data);
double DependentValue(const AnovaData* data, SInt32 row, SInt32 j);
double IndependentValue(const AnovaData* data, SInt32 row, SInt32 c);
SInt32 IndependentLevels(const AnovaData* data, SInt32 c);
Boolean IndependentIsContinuous(const AnovaData* data, SInt32 c);
void CellIndices(const AnovaData* data, SInt32 row, SInt32* out);
void MeasureIndices(const AnovaData* data, SInt32 measure, SInt32* out);
SInt32 DepthLevels(const AnovaData* data, SInt32 depth);

/* ---- Design context ---- */

struct AnovaFactor {
  SInt32 flag;
  SInt16 number;
  SInt32 levels;  /* -1 a covariate */
};
struct AnovaWithinFactor {
  SInt16 number;
  SInt32 levels;
};
struct AnovaTerm {
  UInt8 included;
  UInt8 reserved;
  SInt32 order;
  SInt32 cells;
  UInt32 mask;
};

enum : SInt32 { kContextBetween = 0, kContextRepeated = 1, kContextNew = 2 };

struct AnovaDesignContext {
  SInt32 kind;
  SInt32 factorCount;
  Handle factors;       /* AnovaFactor */
  SInt32 termCount;
  Handle terms;         /* AnovaTerm */
  UInt8 dataRead;
  SInt32 dependentCount;
  AnovaData* data;
  SInt32 measureCount;
  SInt32 withinCount;
  Handle withinFactors; /* AnovaWithinFactor */
  SInt32 withinTermCount;
  Handle withinTerms;   /* AnovaTerm */
};
typedef Handle DesignHandle;

inline AnovaDesignContext* Ctx(DesignHandle h) { return reinterpret_cast<AnovaDesignContext*>(*h); }

DesignHandle NewDesignContext();
/* 0 done, 1 out of memory, 2 more than 32 independent variables. */
SInt16 BuildDesignContext(DesignHandle context, VarUsage usage, SInt32 maxOrder);
/* The same from a count of independent variables (all alike until the
   data say which are covariates). */
SInt16 BuildDesignFromCount(DesignHandle context, SInt32 factorCount, SInt32 maxOrder);
/* 0 done, 1 out of memory, 2 more than 32 within factors, 9 no rows,
   10 stopped, 11 a matrix error. */
SInt16 ReadDesignData(DesignHandle context, AccessMethod access, Boolean repeated);
/* Completes the context from a data object it takes over (the second half
   of ReadDesignData): 0, 1 or 2 as above. */
SInt16 AttachDesignData(DesignHandle context, AnovaData* data, Boolean repeated);
void DisposeDesignContext(DesignHandle context);
void DisposeDesignData(DesignHandle context);

SInt32 ContextKind(DesignHandle c);
SInt32 FactorCount(DesignHandle c);
SInt32 TermCount(DesignHandle c);
SInt32 WithinCount(DesignHandle c);
SInt32 WithinTermCount(DesignHandle c);
SInt32 DependentCount(DesignHandle c);
SInt32 MeasureCount(DesignHandle c);
SInt32 FactorLevels(DesignHandle c, SInt32 f);
Boolean FactorIsContinuous(DesignHandle c, SInt32 f);
SInt16 FactorNumber(DesignHandle c, SInt32 f);
SInt32 NominalFactorCount(DesignHandle c);
Boolean TermIncluded(DesignHandle c, SInt32 t);
SInt32 TermOrder(DesignHandle c, SInt32 t);
SInt32 TermCells(DesignHandle c, SInt32 t);
UInt32 TermMask(DesignHandle c, SInt32 t);
SInt32 IncludedTermCount(DesignHandle c);
SInt32 IncludedCellTotal(DesignHandle c);
Boolean TermContainsFactor(DesignHandle c, SInt32 t, SInt32 f);
/* 0, 7 before the data are read, 5 t out of range. */
SInt16 FactorOfTerm(DesignHandle c, SInt32 t, SInt32 k, SInt32* out);
SInt32 WithinLevels(DesignHandle c, SInt32 w);
SInt16 WithinFactorNumber(DesignHandle c, SInt32 w);
SInt32 WithinTermOrder(DesignHandle c, SInt32 u);
Boolean WithinTermContains(DesignHandle c, SInt32 u, SInt32 w);
SInt16 WithinFactorOfTerm(DesignHandle c, SInt32 u, SInt32 k, SInt32* out);

/* Usage counting (also the analysis class's). */
SInt16 CountRoleAppearance(VarUsage usage, SInt16 role, UInt32 appearance);
SInt16 CountRoleAppearanceOfUsages(VarUsage base, VarUsage usage, Boolean only, SInt16 role, UInt32 appearance);

/* ---- Cell tables ---- */

constexpr SInt32 kCellStatsBytes = 36;
struct CellStats {
  SInt32 n;
  double sum;
  double sumSquares;
  double deviationSum;
  double shift;
};
struct CellArray {
  UInt16 dimensionCount;
  SInt32 elementCount;
  SInt32 elementSize;
  Handle extents;  /* i32 per dimension: levels + 1 */
  Handle strides;  /* i32 per dimension, bytes */
  Handle storage;
};
struct AnovaCellTable {
  SInt16 dependentNumber;
  double maximum;
  double minimum;
  SInt32 cellCount;
  SInt32 emptyCells;
  UInt8 hasArray;
  CellArray cells;
};

/* 0, 1 out of memory, 3 a dimension below 2 levels, 5 above 32 dimensions. */
SInt16 InitCellTable(AnovaCellTable* table, SInt16 dependentNumber, SInt32 dimensionCount, const SInt32* levels);
SInt16 AddCellValue(AnovaCellTable* table, const SInt32* indices, double x);
/* 0, 1 out of memory, 2 stopped. */
SInt16 ComputeMargins(AnovaCellTable* table);
/* 4 without an array. */
SInt16 GetCellStatistics(const AnovaCellTable* table, const SInt32* indices, SInt32* n, double* mean, double* sd,
                         double* se);
Boolean NextCellIndices(const AnovaCellTable* table, SInt32* indices);
SInt32 CellTableDimensionCount(const AnovaCellTable* table);
Boolean CellTableIsConstant(const AnovaCellTable* table);
void DisposeCellTable(AnovaCellTable* table);
CellStats ReadCell(const AnovaCellTable* table, const SInt32* indices);

/* ---- Result tables ---- */

struct AnovaRowTag {
  SInt32 kind;
  SInt32 betweenTerm;
  SInt32 withinTerm;
};
enum : SInt32 {
  kRowError = 0,
  kRowBetweenTerm = 2,
  kRowWithinTerm = 3,
  kRowInteraction = 4,
  kRowBetweenError = 5,
  kRowWithinError = 6,
};

struct AnovaCoefTag {
  SInt32 term;
  SInt32 cell;
};
struct AnovaCoefTable {
  SInt32 rowCount;
  MatrixHandle values;  /* rowCount x 4: coefficient, standard error, t, p */
  SInt16 dependentNumber;
  Handle tags;          /* AnovaCoefTag */
};

constexpr SInt32 kAnovaColumns = 7;
struct AnovaTable {
  SInt32 rowCount;
  MatrixHandle values;  /* rowCount x 7: DF, SS, MS, F, p, lambda, power */
  SInt16 dependentNumber;
  Handle tags;          /* AnovaRowTag */
};

struct MultivariateTestTable {
  AnovaRowTag tag;
  MatrixHandle values;  /* 7 x 5 */
};

enum : SInt32 {
  kComparisonDone = 0,
  kComparisonNotYet = 1,
  kComparisonUnequalSizes = 2,
  kComparisonWithin = 3,
  kComparisonDFBelowTable = 4,
  kComparisonNoTable = 5,
};
constexpr SInt32 kPairColumns = 18;
struct ComparisonTable {
  SInt32 kind;
  SInt32 term;
  SInt32 withinTerm;
  SInt16 dependentNumber;
  SInt32 dunnettStatus;
  SInt32 dunnettCount;
  MatrixHandle dunnett;  /* (k - 1) x 4 */
  SInt32 tukeyStatus;
  SInt32 gamesHowellStatus;
  SInt32 newmanKeulsStatus;
  SInt32 pairCount;
  MatrixHandle pairs;    /* C(k, 2) x 18 */
};

struct AnovaResultRecord {
  DesignHandle designContext;
  UInt16 cellTableCount;
  Handle cellTables;          /* AnovaCellTable */
  UInt16 coefTableCount;
  Handle coefTables;          /* AnovaCoefTable */
  UInt16 anovaTableCount;
  Handle anovaTables;         /* AnovaTable */
  UInt16 multivariateCount;
  Handle multivariateTables;  /* MultivariateTestTable */
  UInt16 comparisonCount;
  Handle comparisonTables;    /* ComparisonTable */
};
typedef Handle RecordHandle;
inline AnovaResultRecord* Rec(RecordHandle h) { return reinterpret_cast<AnovaResultRecord*>(*h); }

template <class T>
T* Items(Handle h) {
  return reinterpret_cast<T*>(*h);
}

void DisposeAnovaRecord(RecordHandle record);
/* 0, 402, 401, 525 or 416. */
SInt16 BuildCellTables(RecordHandle record, DesignHandle context);
/* The same in three steps, for rows that come a block at a time: the
   empty tables, the rows the data object holds, the margins. */
SInt16 InitCellTables(RecordHandle record, DesignHandle context);
void AddCellRows(RecordHandle record, DesignHandle context);
SInt16 FinishCellTables(RecordHandle record);

/* ---- Least squares ---- */

/* The SSCP is of every column less a shift (its value in the first row
   for a dependent and for a column of covariates only, 0 for the intercept
   and the effect codes), so that data far from zero keep their digits.
   Shifting a column by a multiple of the intercept column leaves every
   fit that holds the intercept unchanged but the intercept's own row:
   the routines that read the intercept carry the shifts back, and read
   which pivots are swept in from `swept`. */
struct AnovaLeastSquares {
  SInt32 columnCount;
  MatrixHandle sscp;
  MatrixHandle saved;
  SInt32 termCount;
  SInt32 intercept[2];
  Handle termRanges;  /* 2 x i32 per term */
  SInt32 dependents[2];
  SInt32 rowCount;
  SInt32 parameterUnits;
  Handle shifts;      /* double per column */
  Handle swept;       /* u8 per column: 1 while swept in; then the same of `saved` */
};

/* 0, 1 out of memory, 3 no design, 4 no rows, 7 stopped. */
SInt16 BuildSSCP(AnovaLeastSquares* ls, DesignHandle context);
/* The same for rows that come a block at a time: Begin once the design's
   data object describes it (0, 1, 3), Add for each block of rows it holds
   (0, or 7 when stopped), Finish after the last with the rows in all (0,
   or 4 for none). A failure leaves the least squares disposed. */
class CrossProducts {
 public:
  SInt16 Begin(AnovaLeastSquares* ls, DesignHandle context);
  SInt16 Add(AnovaLeastSquares* ls, DesignHandle context);
  SInt16 Finish(AnovaLeastSquares* ls, SInt32 rowCount);

 private:
  struct CellCode {
    SInt32 column;
    double value;
  };
  bool Code(DesignHandle context, SInt32 dependents);
  void ChooseShifts(AnovaLeastSquares* ls, DesignHandle context, const double* row);
  SInt32 p_ = 0;
  SInt32 rows_ = 0;
  SInt8 state_ = 0;
  bool coded_ = false;
  std::vector<SInt32> radix_, first_, counts_;
  std::vector<CellCode> codes_;
  std::vector<double> x_, scratch_, centred_, shift_;
  /* Per column: 1 when it is centred on its first value. */
  std::vector<UInt8> shifted_;
};
void DisposeLeastSquares(AnovaLeastSquares* ls);
/* 0, 5 singular pivot, 6 another matrix error. */
SInt16 SweepIntercept(AnovaLeastSquares* ls);
SInt16 SweepTerm(AnovaLeastSquares* ls, SInt32 t, SInt32* swept);
SInt16 SaveSSCP(AnovaLeastSquares* ls);
SInt16 RestoreSSCP(AnovaLeastSquares* ls);
SInt16 ExtractDependentBlock(AnovaLeastSquares* ls, MatrixHandle* out);
void SetParameterCount(AnovaLeastSquares* ls, SInt32 count);
SInt32 ErrorDF(const AnovaLeastSquares* ls);
double ResidualSS(const AnovaLeastSquares* ls, SInt32 v);
SInt32 TermColumns(const AnovaLeastSquares* ls, SInt32 t);
SInt32 TermFirstColumn(const AnovaLeastSquares* ls, SInt32 t);
SInt32 DependentColumn(const AnovaLeastSquares* ls, SInt32 v);
double Coefficient(const AnovaLeastSquares* ls, SInt32 v, SInt32 t, SInt32 k);
double CoefficientSE(const AnovaLeastSquares* ls, SInt32 v, SInt32 t, SInt32 k);
double InterceptCoefficient(const AnovaLeastSquares* ls, SInt32 v);
double InterceptSE(const AnovaLeastSquares* ls, SInt32 v);
/* The rise of the dependents' residual SSCP when the intercept alone
   leaves the swept model, g g' / v (g the intercept's coefficients, v its
   element of the inverse), with g measured from the first dependent's
   shift: exact for every contrast of the dependents whose weights sum to
   zero (the within-subject contrasts, its only readers), where a shift
   common to all dependents cancels. 0, 1 out of memory, 5 the intercept
   not swept in. */
SInt16 InterceptHypothesis(const AnovaLeastSquares* ls, MatrixHandle* out);
/* The effects and standard errors (-1 for a cell that is no free
   parameter) of every cell of term t, into arrays of TermCells. */
SInt16 TermEffects(const AnovaLeastSquares* ls, DesignHandle c, SInt32 v, SInt32 t, double* out);
SInt16 TermEffectSEs(const AnovaLeastSquares* ls, DesignHandle c, SInt32 v, SInt32 t, double* out);
SInt16 ComputeCoefficients(AnovaCoefTable* table, DesignHandle c, const AnovaLeastSquares* ls, SInt32 v);
void DisposeCoefTable(AnovaCoefTable* table);

/* ---- Multivariate tests ---- */

SInt16 InitMultivariateTable(MultivariateTestTable* table);
SInt16 ComputeMultivariateTests(MultivariateTestTable* table, SInt32 kind, SInt32 betweenTerm, SInt32 withinTerm,
                                MatrixHandle h, SInt32 errorDF, MatrixHandle einv, SInt32 hypothesisDF);
void DisposeMultivariateTable(MultivariateTestTable* table);

/* ---- Critical values ---- */

enum : ResType { kStudentizedRangeType = 'ASRT', kDunnettType = 'AD2T' };
enum : SInt16 {
  kStudentizedRange01 = 6403,
  kStudentizedRange05 = 6404,
  kDunnett01 = 6408,
  kDunnett05 = 6409,
};
/* 0 done, 1 no table, 2 df below the table, 3 k below, 4 k above. */
SInt16 LookupCriticalValue(Handle table, double df, SInt32 k, double* out);
double InterpolateCriticalValue(Handle table, double df, SInt32 column);
SInt16 StudentizedRangeValue(double alpha, SInt32 k, double df, double* out);
SInt16 DunnettValue(double alpha, SInt32 k, double df, double* out);

/* ---- Comparisons ---- */

void InitComparisonTable(ComparisonTable* table);
SInt16 ComputeComparisons(ComparisonTable* table, const AnovaCellTable* cells, DesignHandle c, SInt32 dependent,
                          const AnovaRowTag& tag, SInt32 errorDF, double errorMS, double alphaPercent);
void DisposeComparisonTable(ComparisonTable* table);

/* ---- Fitting paths ---- */

SInt16 InitAnovaTable(AnovaTable* table, SInt32 rowCount, SInt16 dependent);
void SetAnovaRow(AnovaTable* table, SInt32 kind, SInt32 betweenTerm, SInt32 withinTerm, SInt32 row, double df,
                 double ss, double f, double p, double lambda, double power);
void DisposeAnovaTable(AnovaTable* table);
double PatnaikPower(double df1, double df2, double criticalF, double lambda);
SInt16 AllocateResultTables(RecordHandle record, DesignHandle c, const AnovaLeastSquares* ls);
SInt16 FitBetweenSubjects(DesignHandle c, AnovaLeastSquares* ls, RecordHandle record, double alphaPercent);
SInt32 AnovaTableRow(SInt32 nb, SInt32 kind, SInt32 c, SInt32 u);
SInt16 PolynomialContrastMatrix(SInt32 levels, MatrixHandle* out);
SInt16 WithinContrastMatrix(DesignHandle c, SInt32 u, MatrixHandle* p, SInt32* d, double* scale);
double MatrixTrace(MatrixHandle m);
SInt16 FitRepeatedMeasures(DesignHandle c, AnovaLeastSquares* ls, RecordHandle record, double alphaPercent);

/* Upper tail of F with real df (missing when a df is not positive or F
   is not a number; 1 for F <= 0), and with the df truncated to whole
   numbers (missing below 1). Good to about 1e-13 relative. */
double FTail(double df1, double df2, double f);
/* The F with upper tail p, and the t with two-sided tail p; missing for a
   p outside (0, 1) or a df that is not positive. */
double FQuantile(double df1, double df2, double p);
double TQuantile(double p, double df);
double UpperTailF(double df1, double df2, double f);
/* Two-sided p of t with whole-number df. */
double TwoSidedT(double df, double t);

/* Matrix errors as statuses: 1 402, 8 502, 9 401, others 416. */
SInt16 MatErrorToStatus(SInt16 code);

/* ---- Whole calculation ---- */

struct AnovaSettings {
  SInt32 repeatedMeasures;
  double alphaPercent;
  UInt8 meansTopOrderOnly;
  SInt32 errorBarKind;
  UInt8 errorBarValueTyped;
  double errorBarValue;
  SInt32 maxInteractionOrder;
};

/* Runs everything after the data are in the context: cell tables, the
   constant check, the SSCP and the fitting path, into record (which holds
   the context). */
SInt16 ComputeFromData(RecordHandle record, DesignHandle context, const AnovaSettings& settings);
/* The calculation of a result into a record handle (its previous tables
   disposed first): 0 or a status; on failure the record is left empty. */
SInt16 ComputeAnova(VarUsage usage, AccessMethod access, const AnovaSettings& settings, RecordHandle record);

/* Progress notes: the framework's list (7701) and the analysis's own
   (STR# 10901, item 1 its name). */
enum : SInt16 {
  kNoteComputingStart = 3,
  kNoteComputingSSCP = 5,
  kNoteFitting = 6,
  kEngineNotesList = 10901,
  kEngineNoteName = 1,
  kEngineNoteReading = 2,
  kEngineNoteCells = 3,
  kEngineNoteComparisons = 4,
};

}  // namespace anova

#endif
