/*
** A display's view displays built again; see display_rebuild.h.
*/
#include "plugins/common/display_rebuild.h"

#include "analysis_sets.h"
#include "platform/memory/memory.h"
#include "plugins/common/rep_access.h"

namespace nbplugin {

OMStatus RebuildWithLentResults(ObjectID display, Handle rep, Handle results, AnalysisStatus status, Handle types,
                                SInt16 count) {
  DisplayBuildMessage b{};
  b.header.target = display;
  b.header.code = kDisplayBuild;
  b.rep = rep;
  b.status = status;
  b.view = ReturnCompanionView(RepOf(rep)->analysisSet);
  b.count = count;
  b.displayTypes = types;
  Handle lent = RepOf(rep)->lentResults;
  RepOf(rep)->lentResults = results;
  const OMStatus answer = OMSendMessage(&b.header);
  RepOf(rep)->lentResults = lent;
  DisposeHandle(types);
  return answer;
}

}  // namespace nbplugin
