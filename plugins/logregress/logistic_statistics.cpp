/*
** The statistics of a fitted logistic model: summary, coefficients with
** Wald tests, odds ratios and their confidence limits, classification,
** the Pearson and deviance goodness-of-fit tests over covariate patterns
** and the likelihood-ratio test of the model, the likelihood-ratio test of
** each independent variable (a refit without it), and the iteration
** history.
**
** Covariate patterns rely on the data's sorted order: rows with equal
** independent values are adjacent, so one pass that closes a pattern when
** the next row differs sees each pattern once. The confidence limits use
** the program's normal quantile (a rational approximation good to about
** 4.5e-4), so they agree with exact limits to about four digits.
*/
#include <cmath>
#include <cstring>

#include "analysis.h"
#include "busy_signals.h"
#include "foundation/missing_values.h"
#include "logregress_results.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "probability.h"

namespace logregress {

namespace {

double Missing() { return ReturnMissingExtended(); }

// Missing input gives a missing result, so callers can pass a test with no degrees of freedom or a
// missing statistic straight through without checking it first.
double UpperChi(SInt32 df, double chi) {
  if (df < 1 || IsMissingExtended(chi)) return Missing();
  return OldProbChi(df, chi, 0);
}

/* A new cleared record handle of T, or nil. */
template <class T>
Handle NewRecord() {
  return NiceNewHandleClear(Size(sizeof(T)));
}

// Fills the elements as one run of doubles after the header, so the element order doesn't matter.
// The product is taken in size_t so that large tables don't overflow 32 bits. Answers nil on
// failure, which callers turn into a status with MatrixFailure.
MatrixHandle NewFilledMatrix(UInt32 rows, UInt32 columns, double value) {
  MatrixHandle m = NewSizedMatrix(kMatExtended, kMatFull, rows, columns);
  if (m == nullptr) return nullptr;
  double* e = reinterpret_cast<double*>(*m + kMatrixHeaderSize);
  for (size_t k = 0; k < size_t(rows) * columns; ++k) e[k] = value;
  return m;
}

// For use after a matrix call has answered nil. If the matrix package reports no error, memory is
// assumed to be the cause; otherwise MatrixErrorStatus would map the code to 0 and the caller
// would report success.
OMStatus MatrixFailure() {
  const SInt16 e = MatError();
  return MatrixErrorStatus(e == kMatNoError ? SInt16(kMatNoMemory) : e);
}

OMStatus MakeSummary(Handle* out, const LogisticModel* m, const LogisticData* d) {
  *out = NewRecord<LogisticSummary>();
  if (*out == nullptr) return kOMComputationOutOfMemory;
  LogisticSummary& s = *RecordOf<LogisticSummary>(*out);
  s.rowsUsed = d->rowsUsed;
  s.rowsMissing = d->rowsMissing;
  s.levels = m->L;
  s.parameters = m->P;
  s.logLikelihood = m->logLikelihood;
  s.ll0 = m->ll0;
  // One minus the ratio of the log-likelihoods: with ll0 = -100 and a fitted value of -80, 1 - 0.8
  // = 0.2. A zero ll0 would divide by zero, so the result is then missing.
  s.rhoSquared = m->ll0 == 0.0 ? Missing() : 1.0 - m->logLikelihood / m->ll0;
  s.valid = 1;
  return 0;
}

// On failure the partly built table stays in *out; ComputeStatistics disposes it, so a new caller
// must do the same.
OMStatus MakeCoefficients(Handle* out, const LogisticModel* m, double level) {
  *out = NewRecord<LogisticCoefTable>();
  if (*out == nullptr) return kOMComputationOutOfMemory;
  MatrixHandle matrix = NewSizedMatrix(kMatExtended, kMatFull, m->P, kCoefColumns);
  if (matrix == nullptr) return MatrixFailure();
  // Attached before the labels are allocated, so that if that allocation fails, disposing the
  // table frees the matrix too.
  RecordOf<LogisticCoefTable>(*out)->matrix = matrix;
  Handle labels = MakeParameterLabels(m);
  if (labels == nullptr) return kOMComputationOutOfMemory;
  // The record is looked up only after the labels exist, because a handle's block can move when
  // memory is allocated.
  LogisticCoefTable& t = *RecordOf<LogisticCoefTable>(*out);
  t.labels = labels;
  t.P = m->P;
  // A placeholder outside the valid range of levels; ComputeConfidenceLimits below overwrites it.
  t.confidenceLevel = -1.0;
  t.valid = 1;
  const double minus2LL0 = -2.0 * m->ll0;
  for (SInt32 r = 1; r <= m->P; ++r) {
    const double b = m->parameters[r - 1], s = m->standardErrors[r - 1];
    const double z = b / s, w = z * z;
    // A partial correlation from the Wald statistic w: with w = 6 and ll0 = -50, sqrt(4 / 100) =
    // 0.2. A w below 2 is clipped to 0 so the root stays real. The next line gives R the sign of
    // b, leaving a missing value alone.
    double R = minus2LL0 > 0.0 ? std::sqrt(std::fmax(0.0, (w - 2.0) / minus2LL0)) : Missing();
    if (b < 0.0 && !IsMissingExtended(R)) R = -R;
    // The order must match the kCoef column constants. The last two entries are the confidence
    // limits, left missing until ComputeConfidenceLimits fills them from the B and SE columns.
    const double row[kCoefColumns] = {b, s, z, w, UpperChi(1, w), R, std::exp(b), Missing(), Missing()};
    for (SInt32 c = 1; c <= kCoefColumns; ++c) MatAt(matrix, UInt32(r), UInt32(c)) = row[c - 1];
  }
  ComputeConfidenceLimits(*out, level);
  return 0;
}

/* Sums of the goodness-of-fit tests over covariate patterns. */
struct PatternSums {
  double pearson = 0.0;
  double deviance = 0.0;
  SInt32 patterns = 0;
};

void StoreGoodnessOfFit(LogisticModel* m, const PatternSums& sums) {
  // Each pattern gives L - 1 free counts, less the fitted parameters: 3 levels, 10 patterns and 6
  // parameters leave 2 * 10 - 6 = 14. When nothing is left, as in a saturated model, both tests
  // are stored as missing with df 0.
  const SInt32 df = (m->L - 1) * sums.patterns - m->P;
  if (df < 1) {
    m->fit[kPearsonTest] = {Missing(), 0};
    m->fit[kDevianceTest] = {Missing(), 0};
  } else {
    m->fit[kPearsonTest] = {sums.pearson, df};
    m->fit[kDevianceTest] = {sums.deviance, df};
  }
  // Twice the gain over the constants-only model: ll0 = -100 and a fitted -80 give 40. That model
  // has L - 1 constants, so 6 parameters with 3 levels leave 4 degrees of freedom. This test
  // doesn't depend on the patterns, so it is stored in either case.
  m->fit[kLikelihoodRatioTest] = {-2.0 * (m->ll0 - m->logLikelihood), m->P - (m->L - 1)};
}

/* The model tests from the pattern sums of the classification's pass. */
OMStatus MakeModelTests(Handle* out, LogisticModel* m, const PatternSums& sums) {
  *out = NewRecord<LogisticModelTests>();
  if (*out == nullptr) return kOMComputationOutOfMemory;
  // Writes the tests into the model's own fit array first, which is why the model isn't const; the
  // record is then a copy with p-values added.
  StoreGoodnessOfFit(m, sums);
  LogisticModelTests& t = *RecordOf<LogisticModelTests>(*out);
  for (int k = 0; k < 3; ++k) {
    t.tests[k].df = m->fit[k].df;
    t.tests[k].chiSquare = m->fit[k].chiSquare;
    t.tests[k].p = UpperChi(m->fit[k].df, m->fit[k].chiSquare);
  }
  t.valid = 1;
  return 0;
}

/* What a walk of the rows adds up: the classification counts (observed
   level by most probable level, into `cells` when given) and the
   goodness-of-fit sums over covariate patterns (into `sums` when given).
   The patterns rely on the sorted order: rows with equal independent
   values are adjacent, so a pattern closes where the next row differs. */
struct RowTally {
  const LogisticData* d;
  SInt32 L;
  double* cells;
  // The row stride of cells. Classify's table has a percent column after its L counts, so this is
  // L + 1, not L.
  size_t countColumns;
  PatternSums* sums;
  // One count per response level for the open pattern only. Must be zero at the start, and is
  // zeroed again whenever a pattern closes.
  double* observed;
  SInt32 rows = 0;
  SInt32 inPattern = 0;

  /* The row at sorted position p, its response level index y, P(level 1)
     and P(level i) for i = 2 .. L at others[i - 2]. */
  void Add(SInt32 p, SInt32 y, double first, const double* others) {
    ++rows;
    if (cells != nullptr) {
      /* The most probable level; a tie goes to the lower level. */
      SInt32 predicted = 1;
      double best = first;
      for (SInt32 i = 2; i <= L; ++i) {
        if (others[i - 2] > best) {
          best = others[i - 2];
          predicted = i;
        }
      }
      // With L = 3 and a stride of 4, a row observed at index 1 and predicted as level 3 goes to
      // cell 1 * 4 + 2 = 6.
      cells[size_t(y) * countColumns + size_t(predicted - 1)] += 1.0;
    }
    if (sums == nullptr) return;
    observed[y] += 1.0;
    ++inPattern;
    const SInt32 width = d->variableCount;
    // The final row has no successor, so it closes its pattern here; this also keeps the
    // comparison below from reading past the data.
    bool last = p + 1 >= d->rowsUsed;
    if (!last) {
      const double* row = d->sorted + size_t(p) * size_t(width);
      const double* next = row + width;
      // Starts at 1 because column 0 holds the response: rows that differ only in response belong
      // to the same pattern.
      for (SInt32 j = 1; j < width && !last; ++j) last = row[j] != next[j];
    }
    if (!last) return;
    for (SInt32 l = 0; l < L; ++l) {
      // Rows of a pattern share their independent values and so their probabilities, so the
      // closing row's probabilities serve for the whole pattern.
      const double probability = l == 0 ? first : others[l - 1];
      const double expected = inPattern * probability;
      const double o = observed[l];
      // For a pattern of 4 rows with probability 0.25, 1 row is expected; if 2 are observed, this
      // adds (2 - 1)^2 / 1 = 1, and the deviance line adds 2 * 2 * ln 2, about 2.77.
      sums->pearson += (o - expected) * (o - expected) / expected;
      // An empty level contributes nothing, the limit of o ln o at zero; computing it would
      // multiply zero by minus infinity and spoil the sum.
      if (o > 0.0) sums->deviance += 2.0 * o * std::log(o / expected);
      observed[l] = 0.0;
    }
    inPattern = 0;
    ++sums->patterns;
  }
};

/* A two-level model's walk: the probabilities a block of rows at a time. */
SInt16 WalkBinaryRows(LogisticModel* m, RowTally& tally) {
  const LogisticData* d = m->data;
  const SInt32 n = d->rowsUsed, width = d->variableCount;
  // One allocation holds three areas in turn: the workspace of BinaryBlockProbabilities, then one
  // block of level 2 probabilities, then one block of level 1 probabilities.
  auto* scratch = reinterpret_cast<double*>(
      NiceNewPtr(Size(BinaryProbabilityScratch(m) + 2 * kModelBlockRows) * Size(sizeof(double))));
  if (scratch == nullptr) return kFitNoMemory;
  double* second = scratch + BinaryProbabilityScratch(m);
  double* first = second + kModelBlockRows;
  SInt16 code = kFitDone;
  for (SInt32 p0 = 0; p0 < n; p0 += kModelBlockRows) {
    // A stop is checked once per block. The tally is then incomplete, so the code must reach the
    // caller, which discards the counts.
    if (StopComputation()) {
      code = kFitStopped;
      break;
    }
    const SInt32 rows = n - p0 < kModelBlockRows ? n - p0 : kModelBlockRows;
    BinaryBlockProbabilities(m, p0, rows, scratch, second, first);
    for (SInt32 r = 0; r < rows; ++r) {
      const SInt32 p = p0 + r;
      // Column 0 of the sorted row is the zero-based response index. With two levels the list of
      // other probabilities has one element, so the address of this row's entry serves as the
      // list.
      tally.Add(p, SInt16(d->sorted[size_t(p) * size_t(width)]), first[r], second + r);
    }
  }
  DisposePtr(reinterpret_cast<Ptr>(scratch));
  return code;
}

/* One walk of the rows in the sorted order for the classification counts
   (into `counts` when given) and the goodness-of-fit sums (into `sums`
   when given): both need only each row's probabilities, and a pass over a
   million rows is worth not repeating. Answers a fit code. */
SInt16 WalkRows(LogisticModel* m, MatrixHandle counts, SInt32* rowsCounted, PatternSums* sums) {
  const SInt32 L = m->L;
  // Cleared because RowTally adds to these counts from the first row on.
  auto* observed = reinterpret_cast<double*>(NiceNewPtrClear(Size(L) * 8));
  if (observed == nullptr) return kFitNoMemory;
  RowTally tally{m->data, L, counts != nullptr ? reinterpret_cast<double*>(*counts + kMatrixHeaderSize) : nullptr,
                 counts != nullptr ? size_t(MatColumns(counts)) : 0, sums, observed};
  SInt16 code = kFitDone;
  // Two-level models take the block route and all others the cursor; both feed the same tally, so
  // the results are formed in one place.
  if (L == 2) {
    code = WalkBinaryRows(m, tally);
  } else {
    LogisticCursor c;
    if (OpenCursor(&c, m) != kFitDone) {
      DisposePtr(reinterpret_cast<Ptr>(observed));
      return kFitNoMemory;
    }
    /* Neither needs ln S. */
    c.withLogS = false;
    SInt32 step = 0;
    for (SInt16 more = CursorFirstRow(&c); more == 0; more = CursorNextRow(&c), ++step) {
      // The first row polls as well, since step starts at 0, so a stop already pending ends the
      // walk before any row is added.
      if (step % kPollRows == 0 && StopComputation()) {
        code = kFitStopped;
        break;
      }
      tally.Add(c.position, c.response, c.firstProbability, c.probabilities);
    }
    CloseCursor(&c);
  }
  DisposePtr(reinterpret_cast<Ptr>(observed));
  if (rowsCounted != nullptr) *rowsCounted = tally.rows;
  return code;
}

/* The classification table, and the pattern sums from the same pass when
   `sums` is given. */
OMStatus Classify(LogisticModel* m, Handle* out, PatternSums* sums) {
  *out = NewRecord<ClassificationTable>();
  if (*out == nullptr) return kOMComputationOutOfMemory;
  const SInt32 L = m->L;
  MatrixHandle matrix = NewFilledMatrix(UInt32(L), UInt32(L + 1), 0.0);
  if (matrix == nullptr) return MatrixFailure();
  RecordOf<ClassificationTable>(*out)->matrix = matrix;
  SInt32 rows = 0;
  const SInt16 code = WalkRows(m, matrix, &rows, sums);
  // 401 reports a stop by the user and 402 any other failure of the walk. The table stays in *out
  // without its valid mark, for the caller to dispose.
  if (code != kFitDone) return code == kFitStopped ? 401 : 402;
  double correct = 0.0;
  for (SInt32 o = 1; o <= L; ++o) {
    double total = 0.0;
    for (SInt32 p = 1; p <= L; ++p) total += MatAt(matrix, UInt32(o), UInt32(p));
    const double diagonal = MatAt(matrix, UInt32(o), UInt32(o));
    correct += diagonal;
    // The share of an observed level that was predicted correctly: counts of 30 and 10 in the row
    // for level 1 give 75. A level with no rows gets a missing value instead of a division by
    // zero.
    MatAt(matrix, UInt32(o), UInt32(L + 1)) = total > 0.0 ? 100.0 * diagonal / total : Missing();
  }
  ClassificationTable& t = *RecordOf<ClassificationTable>(*out);
  t.L = L;
  t.overallPercent = rows > 0 ? 100.0 * correct / rows : Missing();
  t.valid = 1;
  return 0;
}

}  // namespace

// Codes not listed pass through unchanged, so a caller may receive a matrix package code as its
// status.
OMStatus MatrixErrorStatus(SInt16 error) {
  switch (error) {
    case kMatNoError: return 0;
    case kMatNoMemory: return kOMComputationOutOfMemory;
    case kMatStopped: return kOMStoppedByUser;
    default: return error;
  }
}

// Parameters run by response level, and within a level the constant comes first, then the K design
// columns. With K = 3 the stride is 4, so a = 6 is response level 6 / 4 + 2 = 3 and design column
// 2. Levels start at 2 because level 1 has no parameters of its own.
Handle MakeParameterLabels(const LogisticModel* m) {
  Handle h = NiceNewHandleClear(Size(m->P < 1 ? 1 : m->P) * Size(sizeof(ParameterLabel)));
  if (h == nullptr) return nullptr;
  // At least one label is allocated and the handle then cut to size, so an empty model gets an
  // empty handle, not a nil that would read as a failure.
  SetHandleSize(h, Size(m->P) * Size(sizeof(ParameterLabel)));
  auto* labels = RecordOf<ParameterLabel>(h);
  const SInt32 stride = m->K + 1;
  for (SInt32 a = 0; a < m->P; ++a) {
    ParameterLabel& l = labels[a];
    l.responseLevel = SInt16(a / stride + 2);
    const SInt32 c = a % stride;
    if (c == 0) {
      l.variable = 0;
      l.level = 0;
    } else {
      l.variable = SInt16(m->columnVariable[c - 1] + 1);
      // A negative stored level marks a column without one and becomes -1; real levels change from
      // zero-based to one-based.
      l.level = m->columnLevel[c - 1] < 0 ? -1 : m->columnLevel[c - 1] + 1;
    }
  }
  return h;
}

// Works only from the stored B and SE columns, so the limits can be redone for another level
// without refitting. A level outside 0 to 100, ends excluded, is still recorded, but its limits
// are missing.
void ComputeConfidenceLimits(Handle coefficients, double level) {
  LogisticCoefTable& t = *RecordOf<LogisticCoefTable>(coefficients);
  t.confidenceLevel = level;
  const bool inRange = level > 0.0 && level < 100.0;
  // Splits the excluded percentage over two tails: level 95 gives 0.025 and q of about 1.96. With
  // b = 0.5 and s = 0.2 the limits are exp(0.108) and exp(0.892), about 1.11 and 2.44.
  const double q = inRange ? std::fabs(ExactNormalQuantile((100.0 - level) / 200.0)) : 0.0;
  for (SInt32 r = 1; r <= t.P; ++r) {
    const double b = MatAt(t.matrix, UInt32(r), kCoefB), s = MatAt(t.matrix, UInt32(r), kCoefSE);
    MatAt(t.matrix, UInt32(r), kCoefLower) = inRange ? std::exp(b - q * s) : Missing();
    MatAt(t.matrix, UInt32(r), kCoefUpper) = inRange ? std::exp(b + q * s) : Missing();
  }
}

// The parts go before the record, since their handles are stored in it. The caller's handle ends
// up nil, so a second call does nothing.
void DisposeCoefTable(Handle* h) {
  if (*h == nullptr) return;
  KillMatrix(&RecordOf<LogisticCoefTable>(*h)->matrix);
  DisposeAndClear(&RecordOf<LogisticCoefTable>(*h)->labels);
  DisposeAndClear(h);
}

void DisposeClassification(Handle* h) {
  if (*h == nullptr) return;
  KillMatrix(&RecordOf<ClassificationTable>(*h)->matrix);
  DisposeAndClear(h);
}

void DisposePredictorTests(Handle* h) {
  if (*h == nullptr) return;
  KillMatrix(&RecordOf<PredictorTests>(*h)->matrix);
  DisposeAndClear(&RecordOf<PredictorTests>(*h)->numbers);
  DisposeAndClear(h);
}

void DisposeHistory(Handle* h) {
  if (*h == nullptr) return;
  KillMatrix(&RecordOf<IterationHistory>(*h)->matrix);
  DisposeAndClear(&RecordOf<IterationHistory>(*h)->labels);
  DisposeAndClear(h);
}

void DisposeResultParts(Handle record) {
  LogisticResultRecord& r = *RecordOf<LogisticResultRecord>(record);
  Handle parts[6] = {r.summary, r.coefficients, r.modelTests, r.tests, r.classification, r.history};
  // The record forgets its parts before they are disposed, so it never holds stale handles; both
  // status fields are kept. The positions here must follow the field order of the record.
  r = LogisticResultRecord{r.status, r.testsStatus, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  DisposeAndClear(&parts[0]);
  DisposeCoefTable(&parts[1]);
  DisposeAndClear(&parts[2]);
  DisposePredictorTests(&parts[3]);
  DisposeClassification(&parts[4]);
  DisposeHistory(&parts[5]);
}

// Builds all four results aside and installs them only when every one has succeeded, so on failure
// the record keeps its earlier results. The predictor tests and the history are not touched.
OMStatus ComputeStatistics(Handle record, LogisticModel* m, LogisticData* d, double level) {
  Handle summary = nullptr, coefficients = nullptr, classification = nullptr, tests = nullptr;
  OMStatus status = MakeSummary(&summary, m, d);
  if (status == 0) status = MakeCoefficients(&coefficients, m, level);
  PatternSums sums;
  // Without rows there is nothing to classify, so 404 ends the work before the walk.
  if (status == 0 && d->rowsUsed < 1) status = 404;
  // Must come before the model tests, which take their Pearson and deviance sums from this pass.
  if (status == 0) status = Classify(m, &classification, &sums);
  if (status == 0) status = MakeModelTests(&tests, m, sums);
  if (status != 0) {
    DisposeAndClear(&summary);
    DisposeCoefTable(&coefficients);
    DisposeClassification(&classification);
    DisposeAndClear(&tests);
    return status;
  }
  LogisticResultRecord& r = *RecordOf<LogisticResultRecord>(record);
  DisposeAndClear(&r.summary);
  DisposeCoefTable(&r.coefficients);
  DisposeClassification(&r.classification);
  DisposeAndClear(&r.modelTests);
  r.summary = summary;
  r.coefficients = coefficients;
  r.classification = classification;
  r.modelTests = tests;
  return 0;
}

OMStatus ComputePredictorTests(Handle record, LogisticModel* m, LogisticData* d) {
  // The response is counted among the variables but is not tested.
  const SInt32 count = d->variableCount - 1;
  Handle out = NewRecord<PredictorTests>();
  if (out == nullptr) return kOMComputationOutOfMemory;
  // Every row starts as missing, so a variable whose refit fails to converge needs no further
  // handling. With no independent variables an empty matrix is made instead.
  MatrixHandle matrix = count > 0 ? NewFilledMatrix(UInt32(count), 3, Missing()) : NewMatrix(kMatExtended, kMatFull);
  if (matrix == nullptr) {
    DisposeAndClear(&out);
    return MatrixFailure();
  }
  RecordOf<PredictorTests>(out)->matrix = matrix;
  auto* flags = reinterpret_cast<UInt8*>(NiceNewPtrClear(Size(count < 1 ? 1 : count)));
  OMStatus status = flags == nullptr ? 402 : 0;
  for (SInt32 r = 0; r < count && status == 0; ++r) {
    SetAnalysisNote(kProgressList, kNoteTests);
    std::memset(flags, 0, size_t(count));
    // Only the variable under test is marked, which leaves it out of the reduced model.
    flags[r] = 1;
    LogisticModel reduced;
    SInt16 code = BuildLogisticModel(&reduced, d, flags);
    if (code == kFitDone) {
      reduced.iterationLimit = m->iterationLimit;
      code = FitLogisticModel(&reduced, nullptr, nullptr);
      if (code == kFitDone) {
        // Twice the loss in fit: -85 without the variable against -80 with it gives 10. The
        // degrees of freedom are the parameters it took with it, so 6 against 4 gives 2.
        double chi = -2.0 * (reduced.logLikelihood - m->logLikelihood);
        // A reduced model can't truly fit better than the full one, so a negative value means the
        // two fits aren't comparable. It becomes missing, and so does its p-value.
        if (chi < 0.0) chi = Missing();
        const SInt32 df = m->P - reduced.P;
        MatAt(matrix, UInt32(r + 1), 1) = df;
        MatAt(matrix, UInt32(r + 1), 2) = chi;
        MatAt(matrix, UInt32(r + 1), 3) = UpperChi(df, chi);
      } else if (code != kFitNotConverged && code != kFitLineSearchFailed) {
        status = LogisticFitStatus(code);
      }
    } else {
      status = LogisticFitStatus(code);
    }
    // Reached after a failed build or fit as well, so each pass releases its model before the next
    // one starts.
    FreeLogisticModel(&reduced);
  }
  if (flags != nullptr) DisposePtr(reinterpret_cast<Ptr>(flags));
  Handle numbers = status == 0 ? NiceNewHandleClear(Size(count < 1 ? 1 : count) * 2) : nullptr;
  if (status == 0 && numbers == nullptr) status = kAnalysisNoMemory;
  if (status != 0) {
    DisposePredictorTests(&out);
    return status;
  }
  SetHandleSize(numbers, Size(count) * 2);
  for (SInt32 r = 0; r < count; ++r) RecordOf<SInt16>(numbers)[r] = SInt16(r + 1);
  PredictorTests& t = *RecordOf<PredictorTests>(out);
  t.m = count;
  t.valid = 1;
  t.numbers = numbers;
  LogisticResultRecord& rec = *RecordOf<LogisticResultRecord>(record);
  // The earlier tests are released only now that the new ones are complete; each failure path
  // above leaves them in place.
  DisposePredictorTests(&rec.tests);
  rec.tests = out;
  return 0;
}

/* ---- Iteration history ---- */

OMStatus InitIterationHistory(Handle* history, const LogisticModel* m, SInt32 n) {
  *history = NewRecord<IterationHistory>();
  if (*history == nullptr) return kOMComputationOutOfMemory;
  // Holds the capacity between 1 and kHistoryMostColumns, whatever n is asked for.
  const SInt32 capacity = n > kHistoryMostColumns - 1 ? kHistoryMostColumns : (n < 1 ? 1 : n);
  // One column per iteration: P parameter rows and a last row for the log-likelihood.
  MatrixHandle matrix = NewFilledMatrix(UInt32(m->P + 1), UInt32(capacity), 0.0);
  if (matrix == nullptr) {
    DisposeAndClear(history);
    return MatrixFailure();
  }
  RecordOf<IterationHistory>(*history)->matrix = matrix;
  Handle labels = MakeParameterLabels(m);
  if (labels == nullptr) {
    DisposeHistory(history);
    return kOMComputationOutOfMemory;
  }
  IterationHistory& h = *RecordOf<IterationHistory>(*history);
  h.labels = labels;
  h.capacity = capacity;
  h.P = m->P;
  h.columns = 0;
  h.valid = 1;
  return 0;
}

void AppendHistoryPoint(Handle history, const double* parameters, double logLikelihood) {
  IterationHistory& h = *RecordOf<IterationHistory>(history);
  // A full history drops further points, so it keeps the earliest iterations.
  if (h.columns >= h.capacity) return;
  const UInt32 column = UInt32(++h.columns);
  for (SInt32 k = 1; k <= h.P; ++k) MatAt(h.matrix, UInt32(k), column) = parameters[k - 1];
  MatAt(h.matrix, UInt32(h.P + 1), column) = logLikelihood;
}

// Cuts the matrix to the columns in use. A full history needs no cut, and an empty one is left as
// it is, since there would be no columns to extract.
OMStatus TrimHistory(Handle history) {
  IterationHistory& h = *RecordOf<IterationHistory>(history);
  if (h.columns >= h.capacity || h.columns < 1) return 0;
  MatrixHandle matrix = h.matrix;
  ExtractSubMatrix(matrix, &matrix, 1, 1, h.P + 1, h.columns);
  if (MatError() != kMatNoError) return MatrixErrorStatus(MatError());
  // Looked up afresh because the extraction may have moved the record's block. On failure the
  // function has already returned and the record's matrix field is unchanged.
  IterationHistory& after = *RecordOf<IterationHistory>(history);
  after.matrix = matrix;
  after.capacity = after.columns;
  return 0;
}

// A callback for the fit's iterations: answers 4 on a user stop and 0 otherwise. It ignores the
// values passed in and reads the model in its context; with no context it only checks for a stop.
SInt16 RecordIteration(SInt32, const double*, SInt32, void* context) {
  if (StopComputation()) return 4;
  if (context == nullptr) return 0;
  auto* recorder = static_cast<IterationRecorder*>(context);
  // If the log-likelihood can't be computed, the point is still recorded with a missing value, so
  // the columns stay in step with the iterations.
  double ll = ReturnMissingExtended();
  if (UpdateLogLikelihood(recorder->model) == kFitDone) ll = recorder->model->logLikelihood;
  AppendHistoryPoint(recorder->history, recorder->model->parameters, ll);
  return 0;
}

}  // namespace logregress
