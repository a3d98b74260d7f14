/*
** The setup pass of a factor calculation (message 1064, TFactorResultCalcSetup):
** it makes the result record when the result has none and fills it with the
** correlation matrix of the analysis variables, computed from raw data or
** read from variables that hold the lower triangle of a correlation matrix.
** A record that exists already keeps its matrix: the pass then does nothing.
*/
#include <cmath>
#include <cstring>

#include "analysis_support.h"
#include "busy_signals.h"
#include "platform/memory/memory.h"
#include "plugins/factor/factor_classes.h"
#include "plugins/factor/factor_compute.h"

namespace factor {

namespace {

void SetFlags(Handle flags, UInt8 value) {
  if (flags != nullptr && *flags != nullptr && GetHandleSize(flags) >= 2) std::memset(*flags, value, 2);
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
  OMStatus status = ComputeCovMatrix(am, matrix, p, rowsUsed, 1, &deviations, rowsMissing);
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
