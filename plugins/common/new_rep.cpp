#include "plugins/common/new_rep.h"

#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "plugins/common/rep_access.h"

namespace nbplugin {

OMStatus CreateAnalysisRep(OMCreateMessage& m, const RepInitialiser& initialise) {
  Handle rep = NiceNewHandleClear(AnalysisRepSize(1));
  if (!ValidRep(rep)) {
    if (rep != nullptr) DisposeHandle(rep);
    return memFullErr;
  }
  const OMStatus status = initialise(rep, m.header.target, reinterpret_cast<const AnalysisInitRecord*>(m.initArg));
  if (status != kOMDone) {
    TossAnalysisRep(rep);
    DisposeHandle(rep);
    return status;
  }
  m.data = rep;
  return kOMDone;
}

}  // namespace nbplugin
