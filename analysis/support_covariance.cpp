/*
** The covariance matrix of n variables over the rows of an access method,
** in one pass, and its conversion into correlations in place.
**
** ComputeCovMatrix accumulates the cross products of deviations from the
** first used row (the shifted-data algorithm; T. F. Chan, G. H. Golub and
** R. J. LeVeque, "Algorithms for computing the sample variance", The
** American Statistician 37, 1983) and removes the shift at the end with
** S_ij = C_ij - n a_i a_j, a = first - mean. The means come from the sums of
** the shifted values, not of the raw ones: a raw sum of data far from zero
** (times, identifiers, 1e9 + small spread) carries an error of eps |x| into
** a, which the correction multiplies into the covariance, while the shifted
** sum is as small as the spread. The result is then exact to a few units in
** the last place times n, whatever the common offset. Its weak case is a
** first row far out from all the others (an outlier alone carrying the
** variance), where C and n a^2 nearly cancel.
**
** Memory: only five work arrays of n doubles besides the packed matrix, and
** nothing is allocated before the whole need has been checked.
*/
#include <cfloat>
#include <cmath>

#include "analysis.h"
#include "analysis_support.h"
#include "busy_signals.h"
#include "foundation/missing_values.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"

namespace {

constexpr SInt16 kAnalysisNotes = 7701;
constexpr SInt16 kNoteComputingCovariances = 7;
constexpr SInt16 kNoteComputingCorrelations = 8;
constexpr SInt16 kFirstRole = 1;
constexpr Size kMemoryCheckSlack = 18;
constexpr int kWorkArrays = 5;

/* The five work arrays in one block, freed on every way out. */
struct CovWork {
  explicit CovWork(SInt16 n) : n(n), block(NiceNewPtrClear(Size(kWorkArrays) * n * Size(sizeof(double)))) {}
  ~CovWork() {
    if (block != nullptr) DisposePtr(block);
  }
  CovWork(const CovWork&) = delete;
  CovWork& operator=(const CovWork&) = delete;

  double* Array(int k) { return reinterpret_cast<double*>(block) + size_t(k) * size_t(n); }
  double* current() { return Array(0); }
  double* first() { return Array(1); }
  double* shiftedSums() { return Array(2); }
  double* minima() { return Array(3); }
  double* maxima() { return Array(4); }

  SInt16 n;
  Ptr block;
};

/* Packed lower storage, row by row: (i, j) with j <= i, both from 0. The
   block is looked up at each use since a poll may let the heap move. */
double& Packed(MatrixHandle m, SInt32 i, SInt32 j) {
  return reinterpret_cast<double*>(*m + kMatrixHeaderSize)[size_t(i) * size_t(i + 1) / 2 + size_t(j)];
}

Size CovMemoryNeed(SInt16 n, bool withDeviations) {
  const Size triangle = Size(n) * Size(n + 1) / 2;
  return (triangle + Size(withDeviations ? 6 : 5) * n) * Size(sizeof(double)) + kMemoryCheckSlack;
}

/* Adds one used row; false when the user stopped. */
bool AccumulateRow(AccessMethod am, SInt16 start, CovWork& w, SInt32 used, MatrixHandle m) {
  double* current = w.current();
  double* first = w.first();
  for (SInt32 i = 0; i < w.n; ++i) {
    const double x = ReturnContinuousValue(am, SInt16(start + i));
    current[i] = x;
    if (used == 1) first[i] = x;
    const double d = x - first[i];
    w.shiftedSums()[i] += d;
    if (x > w.maxima()[i]) w.maxima()[i] = x;
    if (x < w.minima()[i]) w.minima()[i] = x;
    for (SInt32 j = 0; j <= i; ++j) {
      Packed(m, i, j) += (current[j] - first[j]) * d;
      if (StopComputation()) return false;
    }
  }
  return true;
}

/* Turns the shifted cross products into covariances; false when stopped. */
bool FinishCovariances(CovWork& w, SInt32 used, MatrixHandle m, Handle deviations) {
  const double count = double(used);
  for (SInt32 i = 0; i < w.n; ++i) {
    const bool constant = w.maxima()[i] == w.minima()[i];
    const double ai = -w.shiftedSums()[i] / count;
    for (SInt32 j = 0; j <= i; ++j) {
      const double aj = -w.shiftedSums()[j] / count;
      Packed(m, i, j) = constant ? 0.0 : (Packed(m, i, j) - count * aj * ai) / (count - 1.0);
    }
    /* Rounding can leave a nearly constant variable a variance a hair
       below zero; its deviation is 0, not undefined. */
    if (Packed(m, i, i) < 0.0) Packed(m, i, i) = 0.0;
    if (deviations != nullptr) reinterpret_cast<double*>(*deviations)[i] = std::sqrt(Packed(m, i, i));
    if (StopComputation()) return false;
  }
  return true;
}

bool ValidCovArgument(MatrixHandle m, SInt16 n, Handle deviations) {
  if (n < 1 || !ValidHandle(m) || GetHandleSize(m) < kMatrixHeaderSize) return false;
  const MatrixHeader& h = *MatHeaderOf(m);
  if (h.elementType != kMatExtended || h.rows < UInt32(n) || h.columns < UInt32(n)) return false;
  if (h.storageKind != kMatFull && h.rows != h.columns) return false;
  const Size stored = Size(MatStoredElementCount(h.storageKind, h.rows, h.columns));
  if (GetHandleSize(m) < kMatrixHeaderSize + stored * Size(sizeof(double))) return false;
  return ValidHandle(deviations) && GetHandleSize(deviations) >= Size(n) * Size(sizeof(double));
}

}  // namespace

extern "C" OSErr ComputeCovMatrix(AccessMethod am, MatrixHandle* matrix, SInt16 n, SInt32* rowsUsed,
                                  UInt8 wantDeviations, Handle* deviations, SInt32* rowsSkipped) {
  if (matrix == nullptr || (wantDeviations != 0 && deviations == nullptr)) return paramErr;
  *matrix = nullptr;
  if (deviations != nullptr) *deviations = nullptr;
  if (rowsUsed != nullptr) *rowsUsed = 0;
  if (rowsSkipped != nullptr) *rowsSkipped = 0;
  const SInt16 start = ReturnVarAccessIndex(am, kFirstRole, 1);
  if (n < 1 || start < 1 || SInt32(start) + n - 1 > 32767 || ReturnAccessVarID(am, SInt16(start + n - 1)) == 0)
    return paramErr;

  SetAnalysisNote(kAnalysisNotes, kNoteComputingCovariances);
  if (MinMemCheck(CovMemoryNeed(n, wantDeviations != 0))) return kSupportNoMemory;

  CovWork work(n);
  if (work.block == nullptr) return kSupportNoMemory;
  for (SInt32 i = 0; i < n; ++i) {
    work.minima()[i] = DBL_MAX;
    work.maxima()[i] = -DBL_MAX;
  }
  MatrixHandle m = NewSizedMatrix(kMatExtended, kMatSymmetric, UInt32(n), UInt32(n));
  if (m == nullptr) return kSupportNoMemory;
  Handle sd = nullptr;
  if (wantDeviations != 0) {
    sd = NiceNewHandleClear(Size(n) * Size(sizeof(double)));
    if (sd == nullptr) {
      DisposeHandle(m);
      return kSupportNoMemory;
    }
  }
  *matrix = m;

  SInt32 used = 0, skipped = 0;
  bool stopped = false;
  for (Boolean more = AccessFirstRow(am); more && !stopped; more = AccessNextRow(am)) {
    if (IsCurrentRowExcluded(am)) {
      /* passed over, neither used nor skipped */
    } else if (IsAnyOfRowMissing(am)) {
      ++skipped;
    } else {
      ++used;
      stopped = !AccumulateRow(am, start, work, used, m);
    }
    if (!stopped) stopped = StopComputation();
  }
  if (!stopped) stopped = StopComputation();
  if (rowsUsed != nullptr) *rowsUsed = used;
  if (rowsSkipped != nullptr) *rowsSkipped = skipped;

  OSErr status = noErr;
  if (stopped) {
    status = kSupportStopped;
  } else if (used < 2) {
    status = kSupportTooFewRows;
  } else if (!FinishCovariances(work, used, m, sd)) {
    status = kSupportStopped;
  }
  if (status != noErr) {
    if (sd != nullptr) DisposeHandle(sd);
    return status;
  }
  if (deviations != nullptr) *deviations = sd;
  return noErr;
}

extern "C" OSErr ConvertCovToCor(MatrixHandle matrix, SInt16 n, Handle deviations, UInt8 stopAtZeroVariance) {
  if (!ValidCovArgument(matrix, n, deviations)) return paramErr;
  SetAnalysisNote(kAnalysisNotes, kNoteComputingCorrelations);
  bool badSeen = false;
  for (SInt32 i = 1; i <= n; ++i) {
    const double si = reinterpret_cast<const double*>(*deviations)[i - 1];
    if (!badSeen && (si == 0.0 || IsMissingExtended(si))) {
      badSeen = true;
      if (stopAtZeroVariance != 0) return kSupportZeroVariance;
    }
    for (SInt32 j = 1; j <= i; ++j) {
      const double sj = reinterpret_cast<const double*>(*deviations)[j - 1];
      double* e = reinterpret_cast<double*>(GetElement(matrix, UInt32(i), UInt32(j)));
      *e = *e / si / sj;
      if (StopComputation()) return kSupportStopped;
    }
    if (StopComputation()) return kSupportStopped;
  }
  return badSeen ? kSupportZeroVariance : OSErr(noErr);
}
