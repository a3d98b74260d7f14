/*
** A result's data handle; see result_data.h.
*/
#include "plugins/common/result_data.h"

#include "data_access.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "plugins/common/object_blocks.h"
#include "plugins/common/rep_access.h"

namespace nbplugin {

OMStatus DropUnmadeResult(UnflattenMessage& m, OMStatus status, ResultsFreeProc freeParts) {
  Handle data = m.data;
  AnalysisResultData* r = ResultOf(data);
  CellDesc cell = r->cell;
  DisposeSubsetCellDesc(&cell);
  if (r->privateData != nullptr) DisposeHandle(r->privateData);
  if (r->results != nullptr) {
    Handle results = r->results;
    if (freeParts != nullptr) freeParts(results);
    DisposeHandle(results);
  }
  DisposeHandle(data);
  m.data = nullptr;
  return status;
}

OMStatus FlattenPresentResults(FlattenMessage& m, void (*write)(BlockWriter& writer, Handle results)) {
  Handle data = m.header.data;
  return FlattenAfterParent(m, ValidResult(data), kAnalysisNotAnswered, 0, [&](BlockWriter& w, FailContext&) {
    Handle results = ResultOf(data)->results;
    const UInt8 present = results != nullptr && AnalysisResultsShouldFlatten(m.mode) ? 1 : 0;
    w.U8(present);
    if (present) write(w, results);
  });
}

OMStatus BeginResultCompute(ResultComputeMessage& m) {
  if (!ValidResult(m.header.data)) return kAnalysisNotAnswered;
  const OMStatus status = OMImChanging(m.header.target, kChangeSavedOnly);
  if (status != kOMDone) return status;
  return ValidRep(m.rep) ? kOMDone : kAnalysisNotAnswered;
}

OMStatus ComputeWithLentResults(ResultComputeMessage& m, LentResultsComputation compute) {
  OMStatus status = BeginResultCompute(m);
  if (status != kOMDone) return status;
  Handle data = m.header.data;
  Handle rep = m.rep;
  RepOf(rep)->lentResults = ResultOf(data)->results;
  ResultOf(data)->results = nullptr;
  status = compute(rep, ResultOf(data)->privateData);
  ResultOf(data)->results = RepOf(rep)->lentResults;
  RepOf(rep)->lentResults = nullptr;
  ResultOf(data)->status = status;
  m.status = status;
  return status == kAnalysisStopped ? kAnalysisStopped : kOMDone;
}

}  // namespace nbplugin
