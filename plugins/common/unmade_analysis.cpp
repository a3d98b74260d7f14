/*
** Dropping an analysis that is not made; see unmade_analysis.h.
*/
#include "plugins/common/unmade_analysis.h"

#include "platform/memory/memory.h"
#include "plugins/common/rep_access.h"

namespace nbplugin {

void DisposeUnmadeAnalysis(Handle rep) {
  const Size room = (GetHandleSize(rep) - Size(sizeof(AnalysisRep))) / Size(sizeof(AnalysisResultEntry));
  for (Size i = 0; i < room; ++i) AnalysisRepResults(RepOf(rep))[i] = AnalysisResultEntry{0, 0};
  RepOf(rep)->resultCount = 0;
  TossAnalysisRep(rep);
  DisposeHandle(rep);
}

}  // namespace nbplugin
