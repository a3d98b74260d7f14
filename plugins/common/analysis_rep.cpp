/*
** An analysis's rep made and dropped; see analysis_rep.h.
*/
#include "plugins/common/analysis_rep.h"

#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "plugins/common/rep_access.h"

namespace nbplugin {

// Allocates a cleared rep with room for one result entry, runs the caller's initialiser on it and
// gives it to the message only on success; its counterpart below takes apart a rep that the parent
// class has already read.
OMStatus CreateAnalysisRep(OMCreateMessage& m, const RepInitialiser& initialise) {
  Handle rep = NiceNewHandleClear(AnalysisRepSize(1));
  if (!ValidRep(rep)) {
    if (rep != nullptr) DisposeHandle(rep);
    return memFullErr;
  }
  const OMStatus status = initialise(m.header.target, rep, reinterpret_cast<const AnalysisInitRecord*>(m.initArg));
  if (status != kOMDone) {
    TossAnalysisRep(rep);
    DisposeHandle(rep);
    return status;
  }
  m.data = rep;
  return kOMDone;
}

OMStatus DropUnmadeAnalysis(UnflattenMessage& m, OMStatus status) {
  Handle rep = m.data;
  const Size room = (GetHandleSize(rep) - Size(sizeof(AnalysisRep))) / Size(sizeof(AnalysisResultEntry));
  // Every slot the handle has room for is cleared, not just those counted by resultCount, before
  // the toss.
  for (Size i = 0; i < room; ++i) AnalysisRepResults(RepOf(rep))[i] = AnalysisResultEntry{0, 0};
  RepOf(rep)->resultCount = 0;
  TossAnalysisRep(rep);
  DisposeHandle(rep);
  m.data = nullptr;
  return status;
}

}  // namespace nbplugin
