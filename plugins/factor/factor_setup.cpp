/*
** The setup pass of a factor calculation (message 1064, TFactorResultCalcSetup):
** it makes the result record when the result has none and fills it with the
** correlation matrix of the analysis variables, computed from raw data or
** read from variables that hold the lower triangle of a correlation matrix.
** A record that exists already keeps its matrix: the pass then does nothing.
*/
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "analysis_support.h"
#include "busy_signals.h"
#include "data_access.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "plugins/factor/factor_classes.h"
#include "plugins/factor/factor_compute.h"

namespace factor {

namespace {

void SetFlags(Handle flags, UInt8 value) {
  if (flags != nullptr && *flags != nullptr && GetHandleSize(flags) >= 2) std::memset(*flags, value, 2);
}

constexpr SInt16 kSupportNotes = 7701;
constexpr SInt16 kNoteComputingCovariances = 7;

/* Packed lower storage, row by row: (i, j) with j <= i, both from 0. */
size_t PackedAt(SInt32 i, SInt32 j) { return size_t(i) * size_t(i + 1) / 2 + size_t(j); }

/* The program's covariance pass (ComputeCovMatrix) over rows read in blocks
   of numbers instead of one cursor step and value message at a time: the
   same deviations from the first used row, added in the same order, the
   same shift removed at the end, so every element comes out the same. It
   polls for a stop once a block. */
OMStatus CovariancesByBlocks(AccessMethod am, MatrixHandle* matrix, SInt16 p, SInt32* rowsUsed, Handle* deviations,
                             SInt32* rowsSkipped) {
  *matrix = nullptr;
  *deviations = nullptr;
  *rowsUsed = 0;
  *rowsSkipped = 0;
  const SInt16 start = ReturnVarAccessIndex(am, kRoleAnalysis, 1);
  if (p < 1 || start < 1 || SInt32(start) + p - 1 > 32767 || ReturnAccessVarID(am, SInt16(start + p - 1)) == 0)
    return paramErr;
  SetAnalysisNote(kSupportNotes, kNoteComputingCovariances);
  const size_t n = size_t(p);
  std::vector<SInt16> indexes(n);
  std::vector<double> block, first(n), shifted(n, 0.0), minima(n, DBL_MAX), maxima(n, -DBL_MAX), d(n),
      packed(n * (n + 1) / 2, 0.0);
  std::vector<UInt8> flags(static_cast<size_t>(kBlockRows));
  try {
    block.resize(size_t(kBlockRows) * n);
  } catch (const std::bad_alloc&) {
    return kSupportNoMemory;
  }
  for (size_t i = 0; i < n; ++i) indexes[i] = SInt16(start + SInt16(i));
  MatrixHandle m = NewSizedMatrix(kMatExtended, kMatSymmetric, UInt32(p), UInt32(p));
  if (m == nullptr) return kSupportNoMemory;
  Handle sd = NiceNewHandleClear(Size(p) * Size(sizeof(double)));
  if (sd == nullptr) {
    DisposeHandle(m);
    return kSupportNoMemory;
  }
  *matrix = m;
  SInt32 used = 0, skipped = 0, got = 0;
  bool stopped = false;
  Boolean firstBlock = true;
  do {
    got = AccessReadContinuousRows(am, firstBlock, kBlockRows, p, indexes.data(), block.data(), flags.data());
    firstBlock = false;
    for (SInt32 r = 0; r < got; ++r) {
      if (flags[size_t(r)] & kAccessRowExcluded) continue;
      if (flags[size_t(r)] & kAccessRowMissing) {
        ++skipped;
        continue;
      }
      const double* x = &block[size_t(r) * n];
      if (++used == 1) std::copy(x, x + n, first.begin());
      for (size_t i = 0; i < n; ++i) {
        d[i] = x[i] - first[i];
        shifted[i] += d[i];
        if (x[i] > maxima[i]) maxima[i] = x[i];
        if (x[i] < minima[i]) minima[i] = x[i];
        double* row = &packed[PackedAt(SInt32(i), 0)];
        for (size_t j = 0; j <= i; ++j) row[j] += d[j] * d[i];
      }
    }
    stopped = StopComputation();
  } while (got == kBlockRows && !stopped);
  *rowsUsed = used;
  *rowsSkipped = skipped;
  OSErr status = noErr;
  if (stopped) {
    status = kSupportStopped;
  } else if (used < 2) {
    status = kSupportTooFewRows;
  } else {
    const double count = double(used);
    double* out = reinterpret_cast<double*>(*m + kMatrixHeaderSize);
    for (SInt32 i = 0; i < p && !stopped; ++i) {
      const bool constant = maxima[size_t(i)] == minima[size_t(i)];
      const double ai = -shifted[size_t(i)] / count;
      for (SInt32 j = 0; j <= i; ++j) {
        const double aj = -shifted[size_t(j)] / count;
        const size_t at = PackedAt(i, j);
        out[at] = constant ? 0.0 : (packed[at] - count * aj * ai) / (count - 1.0);
      }
      /* Rounding can leave a nearly constant variable a variance a hair
         below zero; its deviation is 0, not undefined. */
      if (out[PackedAt(i, i)] < 0.0) out[PackedAt(i, i)] = 0.0;
      reinterpret_cast<double*>(*sd)[i] = std::sqrt(out[PackedAt(i, i)]);
      stopped = StopComputation();
    }
    if (stopped) status = kSupportStopped;
  }
  if (status != noErr) {
    DisposeHandle(sd);
    return status;
  }
  *deviations = sd;
  return noErr;
}

}  // namespace

bool CorrelationEntryIsInvalid(double value, bool diagonal) {
  const double d = diagonal ? std::fabs(value - 1.0) : std::fabs(value) - 1.0;
  /* A NaN compares false everywhere; it is no correlation either. */
  return !(d <= 1e-10);
}

OMStatus CorrelationsFromData(AccessMethod am, MatrixHandle* matrix, SInt16 p, SInt32* rowsUsed,
                              SInt32* rowsMissing, Boolean fatal) {
  Handle deviations = nullptr;
  OMStatus status = CovariancesByBlocks(am, matrix, p, rowsUsed, &deviations, rowsMissing);
  if (status != 0) return status;
  status = ConvertCovToCor(*matrix, p, deviations, fatal);
  DisposeHandle(deviations);
  return status;
}

OMStatus ReadCorrelationInput(AccessMethod am, MatrixHandle* matrix, SInt16 p) {
  SetAnalysisNote(kAnalysisNotesList, kNoteReadingMatrix);
  *matrix = NewSizedMatrix(kMatExtended, kMatSymmetric, UInt32(p), UInt32(p));
  if (*matrix == nullptr) return MatErrorToStatus(MatError());
  SInt16 i = 1;
  const SInt16 first = ReturnVarAccessIndex(am, kRoleAnalysis, 1);
  bool stopped = false;
  for (Boolean more = AccessFirstRow(am); more && i <= p && !stopped; more = AccessNextRow(am)) {
    if (IsCurrentRowExcluded(am)) continue;
    for (SInt16 j = 1; j <= i; ++j) {
      double value = 0.0;
      if (!GetContinuousValue(am, SInt16(first + j - 1), &value) || CorrelationEntryIsInvalid(value, j == i))
        return kNotCorrelations;
      MatRef(*matrix, UInt32(i), UInt32(j)) = value;
      if (StopComputation()) {
        stopped = true;
        break;
      }
    }
    ++i;
    if (!stopped) stopped = StopComputation();
  }
  if (stopped) return kAnalysisStopped;
  return i - 1 != p ? kNotCorrelations : 0;
}

OMStatus ComputeFactorCorrelations(Handle rep, Handle flags) {
  SetFlags(flags, 0);
  if (RepOf(rep)->lentResults != nullptr) return 0;
  SetAnalysisNote(kAnalysisNotesList, kNoteNewRecord);
  Handle record = nullptr;
  OMStatus status = NewFactorResultRecord(&record);
  if (status == 0) {
    RepOf(rep)->lentResults = record;
    AccessMethod am = RepOf(rep)->accessMethod;
    const SInt16 p = ReturnAccessUsageCount(am, kRoleAnalysis);
    RecordOf(record)->variableCount = p;
    const FactorSettings s = *SettingsOf(RepOf(rep)->parameters);
    MatrixHandle r = nullptr;
    if (s.inputKind == kRawData) {
      SInt32 used = 0, missing = 0;
      status = CorrelationsFromData(am, &r, p, &used, &missing, true);
      RecordOf(record)->rowsUsed = used;
      RecordOf(record)->rowsMissing = missing;
    } else {
      RecordOf(record)->rowsUsed = s.matrixObservationCount;
      status = s.matrixObservationCount < 2 ? kAnalysisTooFewRows : ReadCorrelationInput(am, &r, p);
    }
    RecordOf(record)->correlations = r;
  }
  if (status != 0) SetFlags(flags, 1);
  return status;
}

OMStatus TFactorResultCalcSetup(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassNotice: return kOMDone;
    case kFactorSetupPass: {
      auto& q = OMArgs<ResultComputeMessage>(m);
      if (m->data == nullptr || !SetUpCurrentResult(m->data, nullptr)) return kAnalysisBadRep;
      Handle privateData = reinterpret_cast<AnalysisResultData*>(*m->data)->privateData;
      q.status = AnalysisStatus(ComputeFactorCorrelations(q.rep, privateData));
      return kOMDone;
    }
    default: return kAnalysisNotAnswered;
  }
}

}  // namespace factor
