/*
** The correlation calculation: covariances and correlations with casewise
** or pairwise deletion of missing values, the pair counts, partial
** correlations from the inverse of the correlation matrix with the
** determinant test, and per pair the test that the correlation is zero
** and its confidence limits.
**
** Both passes read the rows a block at a time and take every value about a
** shift, the first value seen of its variable, so that large means do not
** cancel the digits of small spreads (the shifted-data algorithm: T. F.
** Chan, G. H. Golub and R. J. LeVeque, "Algorithms for computing the sample
** variance", The American Statistician 37, 1983); the means come from the
** shifted sums and the shift is removed at the end, S_ij = C_ij - n a_i a_j
** with a = shift - mean.
**
** The casewise pass (what the program's ComputeCovMatrix computes, without
** its message and stop poll per value) lays each block's used rows out
** column by column and sums the products of three columns by three over
** the block in two-lane sums, so it costs a few multiply-adds per pair and
** row. The pairwise pass sorts the rows by which variables they have: the
** rows of one pattern share their sums, extremes and cross products, and
** each pattern's are added at the end to every pair both of whose
** variables it has.
**
** Tests and limits use Fisher's z = atanh(r) with standard error
** 1/sqrt(n - 3) (Fisher, Biometrika 1915; Kendall & Stuart, The Advanced
** Theory of Statistics, vol. 2, 16.33): the probability is the normal
** two-sided one, the limits are tanh(z +- a/sqrt(n - 3)) with a the
** normal quantile of the level. The determinant test is -n ln|R| on
** p(p + 1)/2 - 1 degrees of freedom.
*/
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "analysis_support.h"
#include "busy_signals.h"
#include "data_access.h"
#include "data_types.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "plugins/corrcov/corrcov.h"
#include "probability.h"

namespace corrcov {

namespace {

constexpr SInt16 kNoteComputingList = kAnalysisNotesList;
constexpr SInt16 kNoteComputing = 3;
constexpr SInt16 kNotePartials = 9;
/* The framework's note while covariances are summed. */
constexpr SInt16 kNoteComputingCovariances = 7;
constexpr SInt16 kNoteName = 1, kNoteLimits = 2, kNoteTests = 3;
constexpr double kCorrelationTolerance = 1e-10;
/* Matrices need more than three rows behind a correlation for z. */
constexpr double kFewestRowsForZ = 3;

double& El(MatrixHandle m, SInt32 i, SInt32 j) {
  return *reinterpret_cast<double*>(GetElement(m, UInt32(i), UInt32(j)));
}
MatrixHandle NewSquare(SInt16 p) { return NewSizedMatrix(kMatExtended, kMatSymmetric, UInt32(p), UInt32(p)); }

/* The matrix library's error register as a status. */
OMStatus StatusOfMatError(SInt16 error) {
  switch (error) {
    case kMatNoMemory: return kAnalysisNoMemory;
    case kMatSingular: return kNotCorrelationMatrix;
    case kMatStopped: return kAnalysisStopped;
    default: return error;
  }
}

struct Needs {
  bool partial, correlations, covariances, counts;
};

Needs WhatIsNeeded(const CorrCovSettings& s, const CorrCovOutcome& o) {
  Needs n{};
  n.partial = (s.s[kShowPartials] || s.s[kShowDeterminant]) && o.partials == nullptr;
  n.correlations = (s.s[kShowCorrelations] || s.s[kMatrixAsColumns] || n.partial || s.s[kShowTests] ||
                    s.s[kShowLimits]) &&
                   o.correlations == nullptr;
  n.covariances = (s.s[kShowCovariances] || n.correlations) && o.covariances == nullptr;
  n.counts = o.pairCounts == nullptr;
  return n;
}

/* ---- Casewise ---- */

constexpr SInt32 kBlockRows = 2048;

/* The access indexes of the p test variables. */
std::vector<SInt16> TestIndexes(AccessMethod am, SInt32 p) {
  std::vector<SInt16> index(static_cast<size_t>(p));
  for (SInt32 i = 0; i < p; ++i) index[size_t(i)] = ReturnVarAccessIndex(am, kRoleContinuous, SInt16(i + 1));
  return index;
}

/* The sum of a[k] b[k] over m values, in four running sums. */
double Dot(const double* a, const double* b, SInt32 m) {
  double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  SInt32 k = 0;
  for (; k + 4 <= m; k += 4) {
    s0 += a[k] * b[k];
    s1 += a[k + 1] * b[k + 1];
    s2 += a[k + 2] * b[k + 2];
    s3 += a[k + 3] * b[k + 3];
  }
  for (; k < m; ++k) s0 += a[k] * b[k];
  return (s0 + s1) + (s2 + s3);
}

/* Two doubles in one register (the compiler's vector extension, SSE2
   on this target). */
typedef double Pair __attribute__((vector_size(16)));

Pair LoadPair(const double* at) {
  Pair v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

/* Adds to cross (packed lower triangle) the products of every pair of the
   p columns (column i at columns + i * stride) over their m values. Three
   columns are paired with three others at a time, so each value loaded
   serves three products; the pairs of the last columns when p is not a
   multiple of three are summed one by one. */
void AddColumnProducts(const double* columns, size_t stride, size_t p, SInt32 m, double* cross) {
  auto at = [](size_t i, size_t j) { return i * (i + 1) / 2 + j; };
  const size_t tiled = p - p % 3;
  const SInt32 even = m - m % 2;
  for (size_t i0 = 0; i0 < tiled; i0 += 3) {
    for (size_t j0 = 0; j0 <= i0; j0 += 3) {
      const double* a[3] = {columns + i0 * stride, columns + (i0 + 1) * stride, columns + (i0 + 2) * stride};
      const double* b[3] = {columns + j0 * stride, columns + (j0 + 1) * stride, columns + (j0 + 2) * stride};
      Pair s00 = {0, 0}, s01 = s00, s02 = s00, s10 = s00, s11 = s00, s12 = s00, s20 = s00, s21 = s00, s22 = s00;
      for (SInt32 k = 0; k < even; k += 2) {
        const Pair a0 = LoadPair(a[0] + k), a1 = LoadPair(a[1] + k), a2 = LoadPair(a[2] + k);
        const Pair b0 = LoadPair(b[0] + k), b1 = LoadPair(b[1] + k), b2 = LoadPair(b[2] + k);
        s00 += a0 * b0;
        s01 += a0 * b1;
        s02 += a0 * b2;
        s10 += a1 * b0;
        s11 += a1 * b1;
        s12 += a1 * b2;
        s20 += a2 * b0;
        s21 += a2 * b1;
        s22 += a2 * b2;
      }
      const Pair sums[3][3] = {{s00, s01, s02}, {s10, s11, s12}, {s20, s21, s22}};
      for (size_t u = 0; u < 3; ++u) {
        for (size_t v = 0; v < 3; ++v) {
          if (j0 + v > i0 + u) continue;
          double total = sums[u][v][0] + sums[u][v][1];
          for (SInt32 k = even; k < m; ++k) total += a[u][k] * b[v][k];
          cross[at(i0 + u, j0 + v)] += total;
        }
      }
    }
  }
  for (size_t i = tiled; i < p; ++i)
    for (size_t j = 0; j <= i; ++j) cross[at(i, j)] += Dot(columns + i * stride, columns + j * stride, m);
}

/* What a column gathers: its shift, extremes and the sum of what it wrote. */
struct ColumnState {
  double shift, lowest, highest, sum;
};

/* Where a block holds row r's value of column i: at r * row + i * column
   (rows one after another, or columns one after another). */
struct BlockSteps {
  size_t row, column;
};

/* GatherColumn for three neighbouring columns in one pass over the rows,
   so each row's values are fetched once for the three. */
void GatherThreeColumns(const double* block, BlockSteps b, size_t i, const SInt32* rows, SInt32 m, ColumnState* c,
                        double* out0, double* out1, double* out2) {
  double lo0 = c[0].lowest, lo1 = c[1].lowest, lo2 = c[2].lowest;
  double hi0 = c[0].highest, hi1 = c[1].highest, hi2 = c[2].highest;
  double s0 = 0, s1 = 0, s2 = 0;
  const double f0 = c[0].shift, f1 = c[1].shift, f2 = c[2].shift;
  for (SInt32 k = 0; k < m; ++k) {
    const double* row = block + size_t(rows[k]) * b.row + i * b.column;
    const double x0 = row[0], x1 = row[b.column], x2 = row[2 * b.column];
    lo0 = std::min(lo0, x0);
    lo1 = std::min(lo1, x1);
    lo2 = std::min(lo2, x2);
    hi0 = std::max(hi0, x0);
    hi1 = std::max(hi1, x1);
    hi2 = std::max(hi2, x2);
    const double d0 = x0 - f0, d1 = x1 - f1, d2 = x2 - f2;
    out0[k] = d0;
    out1[k] = d1;
    out2[k] = d2;
    s0 += d0;
    s1 += d1;
    s2 += d2;
  }
  c[0] = ColumnState{f0, lo0, hi0, s0};
  c[1] = ColumnState{f1, lo1, hi1, s1};
  c[2] = ColumnState{f2, lo2, hi2, s2};
}

/* Column i of the rows listed: into out less the shift, widening the
   extremes by the values; answers the sum of what it wrote. Two rows at a
   time. */
double GatherColumn(const double* block, BlockSteps b, size_t i, const SInt32* rows, SInt32 m, double shift,
                    double* out, double* lowest, double* highest) {
  const double* column = block + i * b.column;
  double lo0 = *lowest, lo1 = lo0, hi0 = *highest, hi1 = hi0, s0 = 0, s1 = 0;
  SInt32 k = 0;
  for (; k + 2 <= m; k += 2) {
    const double x0 = column[size_t(rows[k]) * b.row], x1 = column[size_t(rows[k + 1]) * b.row];
    lo0 = std::min(lo0, x0);
    lo1 = std::min(lo1, x1);
    hi0 = std::max(hi0, x0);
    hi1 = std::max(hi1, x1);
    const double d0 = x0 - shift, d1 = x1 - shift;
    out[k] = d0;
    out[k + 1] = d1;
    s0 += d0;
    s1 += d1;
  }
  for (; k < m; ++k) {
    const double x = column[size_t(rows[k]) * b.row];
    lo0 = std::min(lo0, x);
    hi0 = std::max(hi0, x);
    out[k] = x - shift;
    s0 += out[k];
  }
  *lowest = std::min(lo0, lo1);
  *highest = std::max(hi0, hi1);
  return s0 + s1;
}

/* Every column of the rows listed into columns (column i at
   columns + i * stride) less its shift; adds each column's sum of what it
   wrote to sums and widens the extremes. Three columns a pass. */
void GatherColumns(const double* block, size_t p, BlockSteps b, const SInt32* rows, SInt32 m, const double* shift,
                   double* columns, size_t stride, double* sums, double* lowest, double* highest) {
  size_t i = 0;
  for (; i + 3 <= p; i += 3) {
    ColumnState c[3];
    for (size_t u = 0; u < 3; ++u) c[u] = ColumnState{shift[i + u], lowest[i + u], highest[i + u], 0};
    GatherThreeColumns(block, b, i, rows, m, c, columns + i * stride, columns + (i + 1) * stride,
                       columns + (i + 2) * stride);
    for (size_t u = 0; u < 3; ++u) {
      sums[i + u] += c[u].sum;
      lowest[i + u] = c[u].lowest;
      highest[i + u] = c[u].highest;
    }
  }
  for (; i < p; ++i)
    sums[i] += GatherColumn(block, b, i, rows, m, shift[i], columns + i * stride, &lowest[i], &highest[i]);
}

/* The covariance matrix of the p variables over the included rows without
   a missing value (see the top of the file), with the rows used, the rows
   skipped for a missing value and the values missing in them; the
   deviations sqrt(S_ii) when asked for. On failure nothing is made: 401
   stopped, 402 memory, 404 fewer than two rows. A variable that is
   constant over the rows has zero variance and covariances. */
OSErr CasewiseCovariances(AccessMethod am, SInt16 p, MatrixHandle* out, SInt32* usedRows, SInt32* skippedRows,
                          SInt32* missingValues, Handle* deviations) {
  *out = nullptr;
  *usedRows = *skippedRows = *missingValues = 0;
  SetAnalysisNote(kAnalysisNotesList, kNoteComputingCovariances);
  const Size triangle = Size(p) * (p + 1) / 2;
  const Size need = (triangle * 2 + Size(p) * (kBlockRows * 2 + 8)) * 8 + kBlockRows;
  if (MinMemCheck(need)) return kAnalysisNoMemory;
  const std::vector<SInt16> index = TestIndexes(am, p);
  const size_t np = size_t(p);
  std::vector<double> block(size_t(kBlockRows) * np), columns(size_t(kBlockRows) * np);
  std::vector<double> cross(size_t(triangle), 0.0), first(np), shifted(np, 0.0), lowest(np, DBL_MAX), highest(np, -DBL_MAX);
  std::vector<UInt8> flags(static_cast<size_t>(kBlockRows));
  std::vector<SInt32> rows(static_cast<size_t>(kBlockRows));
  SInt32 used = 0, skipped = 0, missing = 0;
  SInt32 got = kBlockRows;
  for (Boolean start = true; got == kBlockRows; start = false) {
    if (StopComputation()) return kAnalysisStopped;
    got = AccessReadContinuousColumns(am, start, kBlockRows, p, index.data(), block.data(), flags.data());
    SInt32 m = 0;
    for (SInt32 r = 0; r < got; ++r) {
      if (flags[size_t(r)] & kAccessRowExcluded) continue;
      if (flags[size_t(r)] & kAccessRowMissing) {
        ++skipped;
        SInt32 inRow = 0;
        for (size_t i = 0; i < np; ++i)
          if (std::isnan(block[i * size_t(kBlockRows) + size_t(r)])) ++inRow;
        /* A row skipped for a variable outside the test set still lacks one value. */
        missing += inRow > 0 ? inRow : 1;
        continue;
      }
      if (used == 0)
        for (size_t i = 0; i < np; ++i) first[i] = block[i * size_t(kBlockRows) + size_t(r)];
      ++used;
      rows[size_t(m++)] = r;
    }
    if (m == 0) continue;
    GatherColumns(block.data(), np, BlockSteps{1, size_t(kBlockRows)}, rows.data(), m, first.data(), columns.data(),
                  kBlockRows, shifted.data(), lowest.data(), highest.data());
    AddColumnProducts(columns.data(), kBlockRows, np, m, cross.data());
  }
  if (StopComputation()) return kAnalysisStopped;
  *usedRows = used;
  *skippedRows = skipped;
  *missingValues = missing;
  if (used < 2) return kAnalysisTooFewRows;
  MatrixHandle m = NewSquare(p);
  Handle sd = deviations != nullptr ? NiceNewHandleClear(Size(p) * 8) : nullptr;
  if (m == nullptr || (deviations != nullptr && sd == nullptr)) {
    KillMatrix(&m);
    DisposeAndClear(&sd);
    return kAnalysisNoMemory;
  }
  const double count = used;
  size_t at = 0;
  for (size_t i = 0; i < np; ++i) {
    const bool constant = highest[i] == lowest[i];
    const double ai = -shifted[i] / count;
    for (size_t j = 0; j <= i; ++j, ++at) {
      const double aj = -shifted[j] / count;
      El(m, SInt32(i + 1), SInt32(j + 1)) = constant ? 0.0 : (cross[at] - count * aj * ai) / (count - 1.0);
    }
    /* Rounding can leave a nearly constant variable a variance a hair
       below zero; its deviation is 0, not undefined. */
    double& variance = El(m, SInt32(i + 1), SInt32(i + 1));
    if (variance < 0.0) variance = 0.0;
    if (sd != nullptr) reinterpret_cast<double*>(*sd)[i] = std::sqrt(variance);
  }
  *out = m;
  if (deviations != nullptr) *deviations = sd;
  return noErr;
}

OMStatus Casewise(Handle rep, Handle outcome, const CorrCovSettings& s, UInt8* flags) {
  const Needs need = WhatIsNeeded(s, *OutcomeOf(outcome));
  if (!need.correlations && !need.covariances) return kOMDone;
  flags[kChangedCorrelations] = need.correlations;
  flags[kChangedCovariances] = need.covariances;
  AccessMethod am = reinterpret_cast<AnalysisRep*>(*rep)->accessMethod;
  const SInt16 p = OutcomeOf(outcome)->p;
  Handle deviations = nullptr;
  if (need.covariances) {
    MatrixHandle cov = nullptr;
    SInt32 used = 0, skipped = 0, missing = 0;
    OSErr status = noErr;
    try {
      status = CasewiseCovariances(am, p, &cov, &used, &skipped, &missing, need.correlations ? &deviations : nullptr);
    } catch (const std::bad_alloc&) {
      status = kAnalysisNoMemory;
    }
    OutcomeOf(outcome)->n = used;
    OutcomeOf(outcome)->skipped = skipped;
    OutcomeOf(outcome)->missingValues = missing;
    if (status != noErr) return status;
    OutcomeOf(outcome)->covariances = cov;
  }
  if (!need.correlations) return kOMDone;
  MatrixHandle cor = nullptr;
  if (s.s[kShowCovariances]) {
    cor = MatCopy(OutcomeOf(outcome)->covariances);
    if (cor == nullptr) {
      DisposeAndClear(&deviations);
      return kAnalysisNoMemory;
    }
  } else {
    cor = OutcomeOf(outcome)->covariances;
    OutcomeOf(outcome)->covariances = nullptr;
  }
  OutcomeOf(outcome)->correlations = cor;
  if (deviations == nullptr) {
    deviations = NiceNewHandleClear(Size(p) * 8);
    if (deviations == nullptr) return kAnalysisNoMemory;
    for (SInt16 i = 1; i <= p; ++i) reinterpret_cast<double*>(*deviations)[i - 1] = std::sqrt(El(cor, i, i));
  }
  const OSErr status = ConvertCovToCor(cor, p, deviations, 0);
  DisposeAndClear(&deviations);
  return status;
}

/* ---- Pairwise ---- */

/* The per-pair sums of the pass; [i * p + j] is variable i within the
   pair (i, j), so that both variables of a pair keep their own. Sums are
   of the values less their variable's shift. */
struct PairWork {
  explicit PairWork(SInt32 p)
      : p(p), count(size_t(p * p)), sum(size_t(p * p)), lowest(size_t(p * p), DBL_MAX),
        highest(size_t(p * p), -DBL_MAX), squares(size_t(p * p)), cross(size_t(p * p)), shift(size_t(p)),
        seen(size_t(p)) {}
  SInt32 p;
  std::vector<double> count, sum, lowest, highest, squares, cross, shift;
  std::vector<UInt8> seen;

  void Add(SInt32 at, double x, double d) {
    sum[size_t(at)] += d;
    if (x < lowest[size_t(at)]) lowest[size_t(at)] = x;
    if (x > highest[size_t(at)]) highest[size_t(at)] = x;
    squares[size_t(at)] += d * d;
  }
};

/* The sums of the rows of one pattern of present variables: per variable
   its shifted sum, squares and extremes, per pair (packed lower triangle)
   the cross products. */
struct PatternSums {
  PatternSums(SInt32 p, const UInt8* present)
      : has(present, present + p), sum(size_t(p)), squares(size_t(p)), lowest(size_t(p), DBL_MAX),
        highest(size_t(p), -DBL_MAX), cross(size_t(p) * size_t(p + 1) / 2) {}
  double rows = 0;
  std::vector<UInt8> has;
  std::vector<double> sum, squares, lowest, highest, cross;

  void Extremes(size_t i, double x) {
    lowest[i] = std::min(lowest[i], x);
    highest[i] = std::max(highest[i], x);
  }
  /* One row: x its values, d their deviations. */
  void AddRow(const double* x, const double* d) {
    rows += 1;
    size_t at = 0;
    for (size_t i = 0; i < has.size(); ++i) {
      if (!has[i]) {
        at += i + 1;
        continue;
      }
      sum[i] += d[i];
      squares[i] += d[i] * d[i];
      Extremes(i, x[i]);
      for (size_t j = 0; j <= i; ++j, ++at)
        if (has[j]) cross[at] += d[i] * d[j];
    }
  }
  /* Into every pair both of whose variables the pattern has. */
  void AddTo(PairWork& w) const {
    const size_t p = has.size();
    size_t at = 0;
    for (size_t i = 0; i < p; ++i) {
      for (size_t j = 0; j <= i; ++j, ++at) {
        if (!has[i] || !has[j]) continue;
        const size_t ij = i * p + j, ji = j * p + i;
        w.count[ij] += rows;
        w.cross[ij] += cross[at];
        Merge(w, ij, i);
        if (j != i) Merge(w, ji, j);
      }
    }
  }
  void Merge(PairWork& w, size_t at, size_t i) const {
    w.sum[at] += sum[i];
    w.squares[at] += squares[i];
    if (lowest[i] < w.lowest[at]) w.lowest[at] = lowest[i];
    if (highest[i] > w.highest[at]) w.highest[at] = highest[i];
  }
};

Size PairwiseMemoryNeed(SInt32 p) {
  const Size triangle = Size(p) * (p + 1) / 2 * 8 + 18;
  return 3 * triangle + Size(p) * p * 8 * 6 + Size(p) * 18;
}

/* At most this many bytes of pattern sums; rows of further patterns go
   straight into the pairs. */
constexpr size_t kMostPatternBytes = size_t(32) << 20;

OMStatus PairwisePass(AccessMethod am, PairWork& w) {
  const SInt32 p = w.p;
  const size_t np = size_t(p);
  const std::vector<SInt16> index = TestIndexes(am, p);
  std::vector<double> block(size_t(kBlockRows) * np), columns(size_t(kBlockRows) * np), d(np), x(np);
  std::vector<UInt8> flags(static_cast<size_t>(kBlockRows)), present(np, 1), partial(static_cast<size_t>(kBlockRows));
  std::vector<SInt32> rows(static_cast<size_t>(kBlockRows));
  /* The rows that have every variable, gathered by column for the block
     sums; the other patterns row by row, found by their presence bytes. */
  PatternSums complete(p, present.data());
  std::vector<PatternSums> patterns;
  std::unordered_map<std::string, size_t> patternAt;
  std::string key(np, '\0');
  const size_t patternBytes = (4 * np + np * (np + 1) / 2) * sizeof(double) + np + 64;
  const size_t mostPatterns = std::max<size_t>(16, kMostPatternBytes / patternBytes);
  const size_t stride = size_t(kBlockRows);
  SInt32 got = kBlockRows;
  for (Boolean first = true; got == kBlockRows; first = false) {
    if (StopComputation()) return kAnalysisStopped;
    got = AccessReadContinuousColumns(am, first, kBlockRows, SInt16(p), index.data(), block.data(), flags.data());
    if (got <= 0) break;
    /* Missing values are read as NaN; a row lacking any variable (or
       holding an infinite value) goes with its pattern. */
    std::fill(partial.begin(), partial.begin() + got, UInt8(0));
    for (size_t i = 0; i < np; ++i) {
      const double* column = block.data() + i * stride;
      for (SInt32 r = 0; r < got; ++r) partial[size_t(r)] |= UInt8(!std::isfinite(column[r]));
      /* A variable's shift is its first value on an included row. */
      if (w.seen[i]) continue;
      for (SInt32 r = 0; r < got; ++r) {
        if ((flags[size_t(r)] & kAccessRowExcluded) || !std::isfinite(column[r])) continue;
        w.seen[i] = 1;
        w.shift[i] = column[r];
        break;
      }
    }
    SInt32 m = 0;
    for (SInt32 r = 0; r < got; ++r) {
      if (flags[size_t(r)] & kAccessRowExcluded) continue;
      if (!partial[size_t(r)]) {
        rows[size_t(m++)] = r;
        continue;
      }
      for (size_t i = 0; i < np; ++i) {
        x[i] = block[i * stride + size_t(r)];
        const bool ok = std::isfinite(x[i]);
        present[i] = ok;
        key[i] = ok ? '\1' : '\0';
        d[i] = ok ? x[i] - w.shift[i] : 0;
      }
      const auto found = patternAt.find(key);
      if (found != patternAt.end()) {
        patterns[found->second].AddRow(x.data(), d.data());
      } else if (patterns.size() < mostPatterns) {
        patternAt.emplace(key, patterns.size());
        patterns.emplace_back(p, present.data());
        patterns.back().AddRow(x.data(), d.data());
      } else {
        PatternSums one(p, present.data());
        one.AddRow(x.data(), d.data());
        one.AddTo(w);
      }
    }
    if (m == 0) continue;
    complete.rows += m;
    GatherColumns(block.data(), np, BlockSteps{1, stride}, rows.data(), m, w.shift.data(), columns.data(), kBlockRows,
                  complete.sum.data(), complete.lowest.data(), complete.highest.data());
    AddColumnProducts(columns.data(), kBlockRows, np, m, complete.cross.data());
  }
  /* A variable's squares are its product with itself. */
  for (size_t i = 0; i < np; ++i) complete.squares[i] = complete.cross[i * (i + 1) / 2 + i];
  complete.AddTo(w);
  for (const PatternSums& pattern : patterns) pattern.AddTo(w);
  return kOMDone;
}

OMStatus Pairwise(Handle rep, Handle outcome, const CorrCovSettings& s, UInt8* flags) {
  Needs need = WhatIsNeeded(s, *OutcomeOf(outcome));
  if (need.correlations && OutcomeOf(outcome)->covariances != nullptr) {
    /* Both from the same pass. */
    KillMatrix(&OutcomeOf(outcome)->covariances);
    need = WhatIsNeeded(s, *OutcomeOf(outcome));
  }
  if (!need.correlations && !need.covariances && !need.counts) return kOMDone;
  const SInt16 p = OutcomeOf(outcome)->p;
  if (MinMemCheck(PairwiseMemoryNeed(p))) return kAnalysisNoMemory;
  flags[kChangedCorrelations] = need.correlations;
  flags[kChangedCovariances] = need.covariances;
  flags[kChangedPairCounts] = need.counts;
  AccessMethod am = reinterpret_cast<AnalysisRep*>(*rep)->accessMethod;
  std::vector<double> covariance, varianceI, varianceJ;
  try {
    PairWork w(p);
    OMStatus status = PairwisePass(am, w);
    if (status != kOMDone) return status;
    covariance.assign(size_t(p * p), 0);
    varianceI.assign(size_t(p * p), 0);
    varianceJ.assign(size_t(p * p), 0);
    MatrixHandle counts = need.counts ? NewSquare(p) : nullptr;
    if (need.counts && counts == nullptr) return kAnalysisNoMemory;
    for (SInt32 i = 0; i < p; ++i) {
      for (SInt32 j = 0; j <= i; ++j) {
        const size_t ij = size_t(i * p + j), ji = size_t(j * p + i);
        const double n = w.count[ij];
        if (counts != nullptr) El(counts, i + 1, j + 1) = n;
        const bool constant = w.lowest[ij] == w.highest[ij] || w.lowest[ji] == w.highest[ji];
        if (constant) continue;
        const double a = -w.sum[ij] / n, b = -(j == i ? w.sum[ij] : w.sum[ji]) / n;
        covariance[ij] = (w.cross[ij] - n * a * b) / (n - 1);
        varianceI[ij] = (w.squares[ij] - n * a * a) / (n - 1);
        varianceJ[ij] = ((j == i ? w.squares[ij] : w.squares[ji]) - n * b * b) / (n - 1);
      }
    }
    if (counts != nullptr) OutcomeOf(outcome)->pairCounts = counts;
    if (!need.correlations && !need.covariances) return kOMDone;
    MatrixHandle cov = NewSquare(p);
    if (cov == nullptr) return kAnalysisNoMemory;
    for (SInt32 i = 0; i < p; ++i)
      for (SInt32 j = 0; j <= i; ++j) El(cov, i + 1, j + 1) = covariance[size_t(i * p + j)];
    if (need.covariances && s.s[kShowCovariances]) OutcomeOf(outcome)->covariances = cov;
    if (!need.correlations) {
      if (OutcomeOf(outcome)->covariances != cov) KillMatrix(&cov);
      return kOMDone;
    }
    MatrixHandle cor = OutcomeOf(outcome)->covariances == cov ? MatCopy(cov) : cov;
    if (cor == nullptr) return kAnalysisNoMemory;
    OutcomeOf(outcome)->correlations = cor;
    for (SInt32 i = 0; i < p; ++i) {
      for (SInt32 j = 0; j <= i; ++j) {
        const size_t ij = size_t(i * p + j);
        const double scale = std::sqrt(varianceI[ij] * varianceJ[ij]);
        double& r = El(cor, i + 1, j + 1);
        if (i == j)
          r = 1.0;
        else
          r = scale > 0 && w.count[ij] > 1 ? covariance[ij] / scale : ReturnMissingExtended();
      }
    }
  } catch (const std::bad_alloc&) {
    return kAnalysisNoMemory;
  }
  return kOMDone;
}

/* ---- Partial correlations and the determinant test ---- */

OMStatus Partials(Handle outcome, const CorrCovSettings& s) {
  CorrCovOutcome& o = *OutcomeOf(outcome);
  if (o.correlations == nullptr) return kAnalysisNoResults;
  const bool keep = s.s[kShowCorrelations] || s.s[kShowTests] || s.s[kShowLimits] || s.s[kMatrixAsColumns];
  MatrixHandle partial = nullptr;
  if (keep) {
    partial = MatCopy(o.correlations);
    if (partial == nullptr) return kAnalysisNoMemory;
  } else {
    partial = o.correlations;
    OutcomeOf(outcome)->correlations = nullptr;
  }
  const SInt16 p = OutcomeOf(outcome)->p;
  auto fail = [&](OMStatus status) {
    KillMatrix(&partial);
    return status;
  };
  if (ValidateCorMatrix(&partial, kCorrelationTolerance) != kMatNoError) return fail(StatusOfMatError(MatError()));
  double determinant = 0;
  SymInverse(partial, &partial, &determinant);
  if (MatError() != kMatNoError) return fail(StatusOfMatError(MatError()));
  OutcomeOf(outcome)->determinant = determinant;
  std::vector<double> d(size_t(p) + 1);
  for (SInt32 i = 1; i <= p; ++i) {
    double c = El(partial, i, i);
    if (c <= 0) c = 1;
    d[size_t(i)] = std::sqrt(c);
    El(partial, i, i) = 1.0;
    for (SInt32 j = 1; j < i; ++j) El(partial, i, j) = -El(partial, i, j) / (d[size_t(i)] * d[size_t(j)]);
  }
  if (ValidateCorMatrix(&partial, kCorrelationTolerance) != kMatNoError) return fail(StatusOfMatError(MatError()));
  if (StopComputation()) return fail(kAnalysisStopped);
  CorrCovOutcome& after = *OutcomeOf(outcome);
  after.partials = partial;
  after.determinantDF = SInt32(p) * (p + 1) / 2 - 1;
  if (determinant > 0) {
    after.determinantChiSquare = -double(after.n) * std::log(determinant);
    after.determinantProbability = OldProbChi(after.determinantDF, after.determinantChiSquare, 0);
  } else {
    after.determinantChiSquare = ReturnMissingExtended();
    after.determinantProbability = ReturnMissingExtended();
  }
  return kOMDone;
}

/* ---- Tests and limits ---- */

/* The rows behind the correlation of (i, j). */
double RowsOfPair(const CorrCovOutcome& o, SInt32 i, SInt32 j) {
  return o.pairCounts != nullptr ? El(o.pairCounts, i, j) : double(o.n);
}

bool ZUsable(double n, double r) { return n > kFewestRowsForZ && std::fabs(r) < 1; }

OMStatus Tests(Handle outcome, bool pairwise) {
  const SInt16 p = OutcomeOf(outcome)->p;
  if (OutcomeOf(outcome)->correlations == nullptr) return kAnalysisNoResults;
  MatrixHandle tests = NewSquare(p);
  if (tests == nullptr) return kAnalysisNoMemory;
  const CorrCovOutcome& o = *OutcomeOf(outcome);
  for (SInt32 i = 1; i <= p; ++i) {
    El(tests, i, i) = ReturnMissingExtended();
    for (SInt32 j = 1; j < i; ++j) {
      const double n = pairwise ? RowsOfPair(o, i, j) : double(o.n), r = El(o.correlations, i, j);
      if (ZUsable(n, r)) {
        const double z = 0.5 * std::log((1 + r) / (1 - r)) * std::sqrt(n - 3);
        El(tests, i, j) = ProbNormal(z, 0);
      } else {
        El(tests, i, j) = ReturnMissingExtended();
      }
    }
    if (StopComputation()) {
      KillMatrix(&tests);
      return kAnalysisStopped;
    }
  }
  OutcomeOf(outcome)->tests = tests;
  return kOMDone;
}

OMStatus Limits(Handle outcome, double level, bool pairwise) {
  const SInt16 p = OutcomeOf(outcome)->p;
  if (OutcomeOf(outcome)->correlations == nullptr) return kAnalysisNoResults;
  MatrixHandle lower = NewSquare(p);
  if (lower == nullptr) return kAnalysisNoMemory;
  MatrixHandle upper = NewSquare(p);
  if (upper == nullptr) {
    KillMatrix(&lower);
    return kAnalysisNoMemory;
  }
  const double a = ExactNormalQuantile(level / 200 + 0.5);
  const CorrCovOutcome& o = *OutcomeOf(outcome);
  for (SInt32 i = 1; i <= p; ++i) {
    El(lower, i, i) = El(upper, i, i) = ReturnMissingExtended();
    for (SInt32 j = 1; j < i; ++j) {
      const double n = pairwise ? RowsOfPair(o, i, j) : double(o.n), r = El(o.correlations, i, j);
      if (ZUsable(n, r) && !IsMissingExtended(a)) {
        const double e = std::exp(2 * a / std::sqrt(n - 3));
        El(lower, i, j) = ((1 + r) - (1 - r) * e) / ((1 + r) + (1 - r) * e);
        El(upper, i, j) = ((1 + r) - (1 - r) / e) / ((1 + r) + (1 - r) / e);
      } else {
        El(lower, i, j) = El(upper, i, j) = ReturnMissingExtended();
      }
    }
    if (StopComputation()) {
      KillMatrix(&lower);
      KillMatrix(&upper);
      return kAnalysisStopped;
    }
  }
  OutcomeOf(outcome)->lower = lower;
  OutcomeOf(outcome)->upper = upper;
  return kOMDone;
}

}  // namespace

void DisposeOutcomeMatrices(Handle outcome) {
  if (outcome == nullptr || *outcome == nullptr) return;
  CorrCovOutcome& o = *OutcomeOf(outcome);
  for (MatrixHandle* m : {&o.pairCounts, &o.correlations, &o.covariances, &o.partials, &o.tests, &o.lower, &o.upper})
    KillMatrix(m);
}

OMStatus Calculate(Handle rep, Handle flagHandle) {
  SetAnalysisNote(kNoteComputingList, kNoteComputing);
  UInt8 flags[kPrivateFlags] = {};
  AnalysisRep* r = reinterpret_cast<AnalysisRep*>(*rep);
  const CorrCovSettings s = *reinterpret_cast<const CorrCovSettings*>(*r->parameters);
  Handle outcome = r->lentResults;
  if (outcome == nullptr) {
    outcome = NiceNewHandleClear(sizeof(CorrCovOutcome));
    if (outcome == nullptr) return kAnalysisNoMemory;
    OutcomeOf(outcome)->partialStatus = kAnalysisNoResults;
    r->lentResults = outcome;
  }
  auto finish = [&](OMStatus status) {
    if (flagHandle != nullptr && GetHandleSize(flagHandle) >= kPrivateFlags)
      std::memcpy(*flagHandle, flags, sizeof flags);
    if (status != kOMDone) {
      DisposeOutcomeMatrices(outcome);
      DisposeHandle(outcome);
      reinterpret_cast<AnalysisRep*>(*rep)->lentResults = nullptr;
    }
    SetAnalysisNote(kNotes, kNoteName);
    return status;
  };
  OutcomeOf(outcome)->p = ReturnAccessUsageCount(reinterpret_cast<AnalysisRep*>(*rep)->accessMethod, kRoleContinuous);
  if (OutcomeOf(outcome)->p < 1) return finish(kAnalysisTooFewRows);
  const bool pairwise = s.s[kPairwise] != 0;
  OMStatus status = pairwise ? Pairwise(rep, outcome, s, flags) : Casewise(rep, outcome, s, flags);
  if (status == kAnalysisZeroVariance) {
    OutcomeOf(outcome)->partialStatus = kAnalysisZeroVariance;
    status = kOMDone;
  }
  if (status != kOMDone) return finish(status);
  if ((s.s[kShowPartials] || s.s[kShowDeterminant]) && OutcomeOf(outcome)->partials == nullptr) {
    flags[kChangedPartials] = flags[kChangedDeterminant] = 1;
    SetAnalysisNote(kAnalysisNotesList, kNotePartials);
    if (OutcomeOf(outcome)->partialStatus == kAnalysisNoResults) {
      status = Partials(outcome, s);
      OutcomeOf(outcome)->partialStatus = status;
      if (status == kAnalysisStopped) return finish(status);
    }
  }
  if (s.s[kShowLimits] && s.level > 0 && OutcomeOf(outcome)->lower == nullptr) {
    flags[kChangedLimits] = 1;
    SetAnalysisNote(kNotes, kNoteLimits);
    if (Limits(outcome, s.level, pairwise) == kAnalysisStopped) return finish(kAnalysisStopped);
  }
  if (s.s[kShowTests] && OutcomeOf(outcome)->tests == nullptr) {
    flags[kChangedTests] = 1;
    SetAnalysisNote(kNotes, kNoteTests);
    if (Tests(outcome, pairwise) == kAnalysisStopped) return finish(kAnalysisStopped);
  }
  return finish(kOMDone);
}

}  // namespace corrcov
