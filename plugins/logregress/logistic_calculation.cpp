/*
** The logistic calculation: read the rows, build and fit the model
** (recording every iteration), fit the intercept-only model, compute the
** standard errors and the statistics and, while the display asks for
** them, the likelihood-ratio tests of the independent variables.
**
** A calculation leaves a complete record (status 0), a record that holds
** only the iteration history (505, the fit did not converge: the user
** still sees how far it went), or no record at all. The tests are costly
** (one refit per variable), so they are computed only while their table
** is requested; a record computed without them keeps tests status 400,
** and a later calculation that finds that and a request computes the
** whole record again.
*/
#include "analysis.h"
#include "logregress_results.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"

namespace logregress {

namespace {

void FreeRecord(Handle* slot) {
  if (*slot == nullptr) return;
  DisposeResultParts(*slot);
  DisposeAndClear(slot);
}

struct Calculation {
  LogisticData data{};
  LogisticModel model{};
  bool haveData = false;
  bool haveModel = false;
};

OMStatus ComputeAll(Calculation& c, LogisticDataLoader load, void* loadContext, Handle* slot,
                    const CalculationSettings& settings, bool testsWanted, UInt8 flags[2]) {
  SetAnalysisNote(kProgressList, kNoteReading);
  SInt16 result = load(&c.data, loadContext);
  if (result != kLoadDone) return LogisticLoadStatus(result);
  c.haveData = true;
  SetAnalysisNote(kProgressList, kNoteBuilding);
  SInt16 code = BuildLogisticModel(&c.model, &c.data, nullptr);
  c.haveModel = true;
  if (code != kFitDone) return LogisticFitStatus(code);
  *slot = NiceNewHandleClear(sizeof(LogisticResultRecord));
  if (*slot == nullptr) return kOMComputationOutOfMemory;
  RecordOf<LogisticResultRecord>(*slot)->status = kNoResults;
  RecordOf<LogisticResultRecord>(*slot)->testsStatus = kNoResults;
  Handle history = nullptr;
  OMStatus status = InitIterationHistory(&history, &c.model, settings.iterationLimit + 1);
  if (status != 0) return status;
  RecordOf<LogisticResultRecord>(*slot)->history = history;

  SetAnalysisNote(kProgressList, kNoteFitting);
  SetModelIterationLimit(&c.model, settings.iterationLimit);
  IterationRecorder recorder{&c.model, history};
  const ProgressOperation progress{&recorder, RecordIteration};
  code = FitLogisticModel(&c.model, nullptr, &progress);
  AppendHistoryPoint(history, c.model.parameters, c.model.logLikelihood);
  status = TrimHistory(history);
  if (status != 0) return status;
  status = LogisticFitStatus(code);
  if (status != 0) return status;

  status = LogisticFitStatus(FitInterceptOnly(&c.model));
  if (status == 0) status = LogisticFitStatus(ComputeStandardErrors(&c.model));
  if (status != 0) return status;
  SetAnalysisNote(kProgressList, kNoteStatistics);
  status = ComputeStatistics(*slot, &c.model, &c.data, settings.confidenceLevel);
  if (status != 0) return status;
  flags[0] = 1;
  if (testsWanted) {
    SetAnalysisNote(kProgressList, kNoteTests);
    flags[1] = 1;
    status = ComputePredictorTests(*slot, &c.model, &c.data);
    RecordOf<LogisticResultRecord>(*slot)->testsStatus = status;
  }
  return status;
}

}  // namespace

OMStatus RunLogisticCalculation(LogisticDataLoader load, void* loadContext, Handle* slot,
                                const CalculationSettings& settings, bool testsWanted, UInt8 flags[2]) {
  flags[0] = flags[1] = 0;
  if (*slot != nullptr) {
    const LogisticResultRecord& r = *RecordOf<LogisticResultRecord>(*slot);
    if (r.testsStatus != kNoResults || !testsWanted) {
      /* Nothing changed that the record depends on. A record kept for its
         history stays what it was: a fit that did not converge must not
         turn into a success by being asked again. */
      return r.status == kStatusNotConverged ? kStatusNotConverged : 0;
    }
    FreeRecord(slot);
  }
  Calculation c;
  const OMStatus status = ComputeAll(c, load, loadContext, slot, settings, testsWanted, flags);
  if (*slot != nullptr) RecordOf<LogisticResultRecord>(*slot)->status = SInt16(status);
  if (c.haveModel) FreeLogisticModel(&c.model);
  if (c.haveData) FreeLogisticData(&c.data);
  if (status != 0) {
    flags[0] = flags[1] = 1;
    if (status != kStatusNotConverged) FreeRecord(slot);
  }
  SetAnalysisNote(kProgressList, kNoteIdle);
  return status;
}

}  // namespace logregress
