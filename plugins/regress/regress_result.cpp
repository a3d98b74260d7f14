/*
** TRegrResult and TRegrResultCalc: the result of one cell keeps its
** RegrResults and writes them after its parent's part of the document.
*/
#include "plugins/regress/regress_analysis.h"
#include "plugins/regress/regress_engine.h"
#include "platform/memory/memory.h"

namespace regress {

using namespace nbplugin;

namespace {

/* A result's data that the parent read but that does not become an
   object. */
void DisposeUnmadeResult(Handle data) {
  AnalysisResultData* r = reinterpret_cast<AnalysisResultData*>(*data);
  CellDesc cell = r->cell;
  DisposeSubsetCellDesc(&cell);
  if (r->privateData != nullptr) DisposeHandle(r->privateData);
  if (r->results != nullptr) DisposeHandle(r->results);
  DisposeHandle(data);
}

OMStatus FlattenResult(OMMessage* m) {
  if (m->data == nullptr || !SetUpCurrentResult(m->data, nullptr)) return kAnalysisNotAnswered;
  auto& f = OMArgs<FlattenMessage>(m);
  const OMStatus status = OMInheritMessage(m);
  if (status != kOMDone) return status;
  return FlattenRegrResults(reinterpret_cast<AnalysisResultData*>(*m->data)->results, f.stream, f.mode);
}

OMStatus UnflattenResult(OMMessage* m) {
  auto& u = OMArgs<UnflattenMessage>(m);
  OMStatus status = OMInheritMessage(m);
  if (status != kOMDone) return status;
  Handle data = u.data;
  if (data == nullptr || !SetUpCurrentResult(data, nullptr)) return kAnalysisNotAnswered;
  if (u.merge != 0 || u.spare != 0) return kOMDone;
  AnalysisResultData* r = reinterpret_cast<AnalysisResultData*>(*data);
  AnalysisStatus resultStatus = r->status;
  Handle results = nullptr;
  status = UnflattenRegrResults(&results, &resultStatus, u.stream, u.mode);
  if (status != kOMDone) {
    DisposeUnmadeResult(data);
    u.data = nullptr;
    return status;
  }
  r = reinterpret_cast<AnalysisResultData*>(*data);
  r->status = resultStatus;
  r->results = results;
  return kOMDone;
}

}  // namespace

OMStatus TRegrResult(OMMessage* m) {
  switch (m->code) {
    case kOMFlatten: return FlattenResult(m);
    case kOMUnflatten: return UnflattenResult(m);
    default: return DispatchResult(kRegressionDesc, m);
  }
}

OMStatus TRegrResultCalc(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    default: return kAnalysisNotAnswered;
  }
}

}  // namespace regress
