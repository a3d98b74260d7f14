/*
** A display's view displays built again; see display_rebuild.h.
*/
#include "plugins/common/display_rebuild.h"

#include "analysis_sets.h"
#include "platform/memory/memory.h"
#include "plugins/common/rep_access.h"

namespace nbplugin {

// Packs a rebuild request into one message and sends it to the display synchronously, so the
// answer is the build's own status. The types list is consumed whether or not the build succeeds.
OMStatus SendDisplayBuild(ObjectID display, Handle rep, AnalysisStatus status, Handle types, SInt16 count) {
  DisplayBuildMessage b{};
  b.header.target = display;
  b.header.code = kDisplayBuild;
  b.rep = rep;
  b.status = status;
  b.view = ReturnCompanionView(RepOf(rep)->analysisSet);
  b.count = count;
  b.displayTypes = types;
  const OMStatus answer = OMSendMessage(&b.header);
  DisposeHandle(types);
  return answer;
}

OMStatus RebuildWithLentResults(ObjectID display, Handle rep, Handle results, AnalysisStatus status, Handle types,
                                SInt16 count) {
  // Kept so that results already lent by an outer update are back in place after this build, even
  // a failed one.
  Handle lent = RepOf(rep)->lentResults;
  RepOf(rep)->lentResults = results;
  const OMStatus answer = SendDisplayBuild(display, rep, status, types, count);
  RepOf(rep)->lentResults = lent;
  return answer;
}

}  // namespace nbplugin
