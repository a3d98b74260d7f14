/*
** The correlation calculation: covariances and correlations with casewise
** or pairwise deletion of missing values, the pair counts, partial
** correlations from the inverse of the correlation matrix with the
** determinant test, and per pair the test that the correlation is zero
** and its confidence limits.
**
** Casewise matrices come from the program's covariance pass. The pairwise
** pass is one walk over the rows that keeps, per pair, the count, the
** sums, the extremes, the cross products and the squared deviations of
** both variables over the rows where both are present; values are taken
** about a shift (the first value seen of each variable) so that large
** means do not cancel the digits of small spreads.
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
#include <cstring>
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
    const OSErr status = ComputeCovMatrix(am, &cov, p, &used, need.correlations, &deviations, &skipped);
    Out(outcome)->n = used;
    Out(outcome)->skipped = skipped;
    if (status != noErr) {
      KillMatrix(&cov);
      return status == paramErr ? kAnalysisTooFewRows : status;
    }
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
   pair (i, j), so that both variables of a pair keep their own. */
struct PairWork {
  explicit PairWork(SInt32 p)
      : p(p), count(size_t(p * p)), sum(size_t(p * p)), lowest(size_t(p * p), DBL_MAX),
        highest(size_t(p * p), -DBL_MAX), squares(size_t(p * p)), cross(size_t(p * p)), shift(size_t(p)),
        value(size_t(p)), present(size_t(p)), seen(size_t(p)) {}
  SInt32 p;
  std::vector<double> count, sum, lowest, highest, squares, cross, shift, value;
  std::vector<UInt8> present, seen;

  void Add(SInt32 at, double x, double d) {
    sum[size_t(at)] += x;
    if (x < lowest[size_t(at)]) lowest[size_t(at)] = x;
    if (x > highest[size_t(at)]) highest[size_t(at)] = x;
    squares[size_t(at)] += d * d;
  }
};

Size PairwiseMemoryNeed(SInt32 p) {
  const Size triangle = Size(p) * (p + 1) / 2 * 8 + 18;
  return 3 * triangle + Size(p) * p * 8 * 6 + Size(p) * 18;
}

OMStatus PairwisePass(AccessMethod am, PairWork& w) {
  const SInt32 p = w.p;
  std::vector<SInt16> index(static_cast<size_t>(p));
  for (SInt32 i = 0; i < p; ++i) index[size_t(i)] = ReturnVarAccessIndex(am, kRoleContinuous, SInt16(i + 1));
  /* Rows come a block at a time; the stop is polled once a block. */
  constexpr SInt32 kBlockRows = 1024;
  std::vector<double> block(size_t(kBlockRows) * size_t(p));
  std::vector<UInt8> flags(static_cast<size_t>(kBlockRows));
  SInt32 got = kBlockRows;
  for (Boolean first = true; got == kBlockRows; first = false) {
    if (StopComputation()) return kAnalysisStopped;
    got = AccessReadContinuousRows(am, first, kBlockRows, SInt16(p), index.data(), block.data(), flags.data());
    for (SInt32 r = 0; r < got; ++r) {
      if (flags[size_t(r)] & kAccessRowExcluded) continue;
      for (SInt32 i = 0; i < p; ++i) {
        const double x = block[size_t(r) * size_t(p) + size_t(i)];
        const bool ok = !IsMissingExtended(x);
        w.present[size_t(i)] = ok;
        if (!ok) continue;
        if (!w.seen[size_t(i)]) {
          w.seen[size_t(i)] = 1;
          w.shift[size_t(i)] = x;
        }
        w.value[size_t(i)] = x;
      }
      for (SInt32 i = 0; i < p; ++i) {
        if (!w.present[size_t(i)]) continue;
        const double xi = w.value[size_t(i)], di = xi - w.shift[size_t(i)];
        for (SInt32 j = 0; j <= i; ++j) {
          if (!w.present[size_t(j)]) continue;
          const double xj = w.value[size_t(j)], dj = xj - w.shift[size_t(j)];
          const SInt32 ij = i * p + j, ji = j * p + i;
          w.count[size_t(ij)] += 1;
          w.cross[size_t(ij)] += di * dj;
          w.Add(ij, xi, di);
          if (j != i) w.Add(ji, xj, dj);
        }
      }
    }
  }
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
        const double mi = w.sum[ij] / n, mj = (j == i ? w.sum[ij] : w.sum[ji]) / n;
        const double a = w.shift[size_t(i)] - mi, b = w.shift[size_t(j)] - mj;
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
