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
** The casewise pass lays each block's used rows out column by column and
** sums every pair's products over the block with four running sums, so it
** costs a few multiply-adds per pair and row. The pairwise pass sorts the
** rows by which variables they have: the rows of one pattern share their
** sums, extremes and cross products, and each pattern's are added at the
** end to every pair both of whose variables it has.
**
** Tests and limits use Fisher's z = atanh(r) with standard error
** 1/sqrt(n - 3) (Fisher, Biometrika 1915; Kendall & Stuart, The Advanced
** Theory of Statistics, vol. 2, 16.33): the probability is the normal
** two-sided one, the limits are tanh(z +- a/sqrt(n - 3)) with a the
** normal quantile of the level. The determinant test is -n ln|R| on
** p(p + 1)/2 - 1 degrees of freedom.
*/
#include <cfloat>
#include <cmath>
#include <algorithm>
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

CorrCovOutcome* Out(Handle h) { return reinterpret_cast<CorrCovOutcome*>(*h); }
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

constexpr SInt32 kBlockRows = 4096;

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

/* Widens the extremes by m values and takes the shift from each, in
   place, two values at a time. */
void ShiftColumn(double* a, SInt32 m, double shift, double* lowest, double* highest) {
  double lo0 = *lowest, lo1 = lo0, hi0 = *highest, hi1 = hi0;
  SInt32 k = 0;
  for (; k + 2 <= m; k += 2) {
    const double x0 = a[k], x1 = a[k + 1];
    lo0 = std::min(lo0, x0);
    lo1 = std::min(lo1, x1);
    hi0 = std::max(hi0, x0);
    hi1 = std::max(hi1, x1);
    a[k] = x0 - shift;
    a[k + 1] = x1 - shift;
  }
  for (; k < m; ++k) {
    lo0 = std::min(lo0, a[k]);
    hi0 = std::max(hi0, a[k]);
    a[k] -= shift;
  }
  *lowest = std::min(lo0, lo1);
  *highest = std::max(hi0, hi1);
}

/* The sum of m values, in four running sums. */
double Sum(const double* a, SInt32 m) {
  double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  SInt32 k = 0;
  for (; k + 4 <= m; k += 4) {
    s0 += a[k];
    s1 += a[k + 1];
    s2 += a[k + 2];
    s3 += a[k + 3];
  }
  for (; k < m; ++k) s0 += a[k];
  return (s0 + s1) + (s2 + s3);
}

/* The covariance matrix of the p variables over the included rows without
   a missing value (see the top of the file), with the rows used and the
   rows skipped for a missing value; the deviations sqrt(S_ii) when asked
   for. On failure nothing is made: 401 stopped, 402 memory, 404 fewer than
   two rows. A variable that is constant over the rows has zero variance
   and covariances. */
OSErr CasewiseCovariances(AccessMethod am, SInt16 p, MatrixHandle* out, SInt32* usedRows, SInt32* skippedRows,
                          Handle* deviations) {
  *out = nullptr;
  *usedRows = *skippedRows = 0;
  SetAnalysisNote(kAnalysisNotesList, kNoteComputingCovariances);
  const Size triangle = Size(p) * (p + 1) / 2;
  const Size need = (triangle * 2 + Size(p) * (kBlockRows * 2 + 8)) * 8 + kBlockRows;
  if (MinMemCheck(need)) return kAnalysisNoMemory;
  const std::vector<SInt16> index = TestIndexes(am, p);
  const size_t np = size_t(p);
  std::vector<double> block(size_t(kBlockRows) * np), columns(size_t(kBlockRows) * np);
  std::vector<double> cross(size_t(triangle), 0.0), first(np), shifted(np, 0.0), lowest(np, DBL_MAX), highest(np, -DBL_MAX);
  std::vector<UInt8> flags(static_cast<size_t>(kBlockRows));
  SInt32 used = 0, skipped = 0;
  SInt32 got = kBlockRows;
  for (Boolean start = true; got == kBlockRows; start = false) {
    if (StopComputation()) return kAnalysisStopped;
    got = AccessReadContinuousRows(am, start, kBlockRows, p, index.data(), block.data(), flags.data());
    SInt32 m = 0;
    for (SInt32 r = 0; r < got; ++r) {
      if (flags[size_t(r)] & kAccessRowExcluded) continue;
      if (flags[size_t(r)] & kAccessRowMissing) {
        ++skipped;
        continue;
      }
      const double* row = &block[size_t(r) * np];
      if (used == 0)
        for (size_t i = 0; i < np; ++i) first[i] = row[i];
      ++used;
      for (size_t i = 0; i < np; ++i) columns[i * kBlockRows + size_t(m)] = row[i];
      ++m;
    }
    if (m == 0) continue;
    size_t at = 0;
    for (size_t i = 0; i < np; ++i) {
      double* di = &columns[i * kBlockRows];
      ShiftColumn(di, m, first[i], &lowest[i], &highest[i]);
      shifted[i] += Sum(di, m);
      for (size_t j = 0; j <= i; ++j) cross[at++] += Dot(di, &columns[j * kBlockRows], m);
    }
  }
  if (StopComputation()) return kAnalysisStopped;
  *usedRows = used;
  *skippedRows = skipped;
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
  const Needs need = WhatIsNeeded(s, *Out(outcome));
  if (!need.correlations && !need.covariances) return kOMDone;
  flags[kChangedCorrelations] = need.correlations;
  flags[kChangedCovariances] = need.covariances;
  AccessMethod am = reinterpret_cast<AnalysisRep*>(*rep)->accessMethod;
  const SInt16 p = Out(outcome)->p;
  Handle deviations = nullptr;
  if (need.covariances) {
    MatrixHandle cov = nullptr;
    SInt32 used = 0, skipped = 0;
    OSErr status = noErr;
    try {
      status = CasewiseCovariances(am, p, &cov, &used, &skipped, need.correlations ? &deviations : nullptr);
    } catch (const std::bad_alloc&) {
      status = kAnalysisNoMemory;
    }
    Out(outcome)->n = used;
    Out(outcome)->skipped = skipped;
    if (status != noErr) return status;
    Out(outcome)->covariances = cov;
  }
  if (!need.correlations) return kOMDone;
  MatrixHandle cor = nullptr;
  if (s.s[kShowCovariances]) {
    cor = MatCopy(Out(outcome)->covariances);
    if (cor == nullptr) {
      DisposeAndClear(&deviations);
      return kAnalysisNoMemory;
    }
  } else {
    cor = Out(outcome)->covariances;
    Out(outcome)->covariances = nullptr;
  }
  Out(outcome)->correlations = cor;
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
  std::vector<double> block(size_t(kBlockRows) * np), columns(size_t(kBlockRows) * np), d(np);
  std::vector<UInt8> flags(static_cast<size_t>(kBlockRows)), present(np, 1);
  /* The rows that have every variable, laid out by column for the block
     sums; the other patterns row by row, found by their presence bytes. */
  PatternSums complete(p, present.data());
  std::vector<PatternSums> patterns;
  std::unordered_map<std::string, size_t> patternAt;
  std::string key(np, '\0');
  const size_t patternBytes = (4 * np + np * (np + 1) / 2) * sizeof(double) + np + 64;
  const size_t mostPatterns = std::max<size_t>(16, kMostPatternBytes / patternBytes);
  size_t unseen = np;
  SInt32 got = kBlockRows;
  for (Boolean first = true; got == kBlockRows; first = false) {
    if (StopComputation()) return kAnalysisStopped;
    got = AccessReadContinuousRows(am, first, kBlockRows, SInt16(p), index.data(), block.data(), flags.data());
    SInt32 m = 0;
    for (SInt32 r = 0; r < got; ++r) {
      if (flags[size_t(r)] & kAccessRowExcluded) continue;
      const double* x = &block[size_t(r) * np];
      /* Missing values are read as NaN. */
      bool all = true;
      for (size_t i = 0; i < np; ++i) all = all && std::isfinite(x[i]);
      if (unseen > 0) {
        for (size_t i = 0; i < np; ++i) {
          if (std::isfinite(x[i]) && !w.seen[i]) {
            w.seen[i] = 1;
            w.shift[i] = x[i];
            --unseen;
          }
        }
      }
      if (all) {
        for (size_t i = 0; i < np; ++i) columns[i * kBlockRows + size_t(m)] = x[i];
        ++m;
        continue;
      }
      for (size_t i = 0; i < np; ++i) {
        const bool ok = std::isfinite(x[i]);
        present[i] = ok;
        key[i] = ok ? '\1' : '\0';
        d[i] = ok ? x[i] - w.shift[i] : 0;
      }
      const auto found = patternAt.find(key);
      if (found != patternAt.end()) {
        patterns[found->second].AddRow(x, d.data());
      } else if (patterns.size() < mostPatterns) {
        patternAt.emplace(key, patterns.size());
        patterns.emplace_back(p, present.data());
        patterns.back().AddRow(x, d.data());
      } else {
        PatternSums one(p, present.data());
        one.AddRow(x, d.data());
        one.AddTo(w);
      }
    }
    if (m == 0) continue;
    complete.rows += m;
    size_t at = 0;
    for (size_t i = 0; i < np; ++i) {
      double* di = &columns[i * kBlockRows];
      ShiftColumn(di, m, w.shift[i], &complete.lowest[i], &complete.highest[i]);
      complete.sum[i] += Sum(di, m);
      complete.squares[i] += Dot(di, di, m);
      for (size_t j = 0; j <= i; ++j) complete.cross[at++] += Dot(di, &columns[j * kBlockRows], m);
    }
  }
  complete.AddTo(w);
  for (const PatternSums& pattern : patterns) pattern.AddTo(w);
  return kOMDone;
}

OMStatus Pairwise(Handle rep, Handle outcome, const CorrCovSettings& s, UInt8* flags) {
  Needs need = WhatIsNeeded(s, *Out(outcome));
  if (need.correlations && Out(outcome)->covariances != nullptr) {
    /* Both from the same pass. */
    KillMatrix(&Out(outcome)->covariances);
    need = WhatIsNeeded(s, *Out(outcome));
  }
  if (!need.correlations && !need.covariances && !need.counts) return kOMDone;
  const SInt16 p = Out(outcome)->p;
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
    if (counts != nullptr) Out(outcome)->pairCounts = counts;
    if (!need.correlations && !need.covariances) return kOMDone;
    MatrixHandle cov = NewSquare(p);
    if (cov == nullptr) return kAnalysisNoMemory;
    for (SInt32 i = 0; i < p; ++i)
      for (SInt32 j = 0; j <= i; ++j) El(cov, i + 1, j + 1) = covariance[size_t(i * p + j)];
    if (need.covariances && s.s[kShowCovariances]) Out(outcome)->covariances = cov;
    if (!need.correlations) {
      if (Out(outcome)->covariances != cov) KillMatrix(&cov);
      return kOMDone;
    }
    MatrixHandle cor = Out(outcome)->covariances == cov ? MatCopy(cov) : cov;
    if (cor == nullptr) return kAnalysisNoMemory;
    Out(outcome)->correlations = cor;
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
  CorrCovOutcome& o = *Out(outcome);
  if (o.correlations == nullptr) return kAnalysisNoResults;
  const bool keep = s.s[kShowCorrelations] || s.s[kShowTests] || s.s[kShowLimits] || s.s[kMatrixAsColumns];
  MatrixHandle partial = nullptr;
  if (keep) {
    partial = MatCopy(o.correlations);
    if (partial == nullptr) return kAnalysisNoMemory;
  } else {
    partial = o.correlations;
    Out(outcome)->correlations = nullptr;
  }
  const SInt16 p = Out(outcome)->p;
  auto fail = [&](OMStatus status) {
    KillMatrix(&partial);
    return status;
  };
  if (ValidateCorMatrix(&partial, kCorrelationTolerance) != kMatNoError) return fail(StatusOfMatError(MatError()));
  double determinant = 0;
  SymInverse(partial, &partial, &determinant);
  if (MatError() != kMatNoError) return fail(StatusOfMatError(MatError()));
  Out(outcome)->determinant = determinant;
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
  CorrCovOutcome& after = *Out(outcome);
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
  const SInt16 p = Out(outcome)->p;
  if (Out(outcome)->correlations == nullptr) return kAnalysisNoResults;
  MatrixHandle tests = NewSquare(p);
  if (tests == nullptr) return kAnalysisNoMemory;
  const CorrCovOutcome& o = *Out(outcome);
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
  Out(outcome)->tests = tests;
  return kOMDone;
}

OMStatus Limits(Handle outcome, double level, bool pairwise) {
  const SInt16 p = Out(outcome)->p;
  if (Out(outcome)->correlations == nullptr) return kAnalysisNoResults;
  MatrixHandle lower = NewSquare(p);
  if (lower == nullptr) return kAnalysisNoMemory;
  MatrixHandle upper = NewSquare(p);
  if (upper == nullptr) {
    KillMatrix(&lower);
    return kAnalysisNoMemory;
  }
  const double a = ReturnStdNormal(level / 200 + 0.5);
  const CorrCovOutcome& o = *Out(outcome);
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
  Out(outcome)->lower = lower;
  Out(outcome)->upper = upper;
  return kOMDone;
}

}  // namespace

void DisposeOutcomeMatrices(Handle outcome) {
  if (outcome == nullptr || *outcome == nullptr) return;
  CorrCovOutcome& o = *Out(outcome);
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
    Out(outcome)->partialStatus = kAnalysisNoResults;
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
  Out(outcome)->p = ReturnAccessUsageCount(reinterpret_cast<AnalysisRep*>(*rep)->accessMethod, kRoleContinuous);
  if (Out(outcome)->p < 1) return finish(kAnalysisTooFewRows);
  const bool pairwise = s.s[kPairwise] != 0;
  OMStatus status = pairwise ? Pairwise(rep, outcome, s, flags) : Casewise(rep, outcome, s, flags);
  if (status == kAnalysisZeroVariance) {
    Out(outcome)->partialStatus = kAnalysisZeroVariance;
    status = kOMDone;
  }
  if (status != kOMDone) return finish(status);
  if ((s.s[kShowPartials] || s.s[kShowDeterminant]) && Out(outcome)->partials == nullptr) {
    flags[kChangedPartials] = flags[kChangedDeterminant] = 1;
    SetAnalysisNote(kAnalysisNotesList, kNotePartials);
    if (Out(outcome)->partialStatus == kAnalysisNoResults) {
      status = Partials(outcome, s);
      Out(outcome)->partialStatus = status;
      if (status == kAnalysisStopped) return finish(status);
    }
  }
  if (s.s[kShowLimits] && s.level > 0 && Out(outcome)->lower == nullptr) {
    flags[kChangedLimits] = 1;
    SetAnalysisNote(kNotes, kNoteLimits);
    if (Limits(outcome, s.level, pairwise) == kAnalysisStopped) return finish(kAnalysisStopped);
  }
  if (s.s[kShowTests] && Out(outcome)->tests == nullptr) {
    flags[kChangedTests] = 1;
    SetAnalysisNote(kNotes, kNoteTests);
    if (Tests(outcome, pairwise) == kAnalysisStopped) return finish(kAnalysisStopped);
  }
  return finish(kOMDone);
}

}  // namespace corrcov
