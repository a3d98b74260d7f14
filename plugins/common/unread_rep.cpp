#include "plugins/common/unread_rep.h"

#include "platform/memory/memory.h"
#include "plugins/common/rep_access.h"

namespace nbplugin {

void DropUnreadRep(UnflattenMessage& m) {
  Handle rep = m.data;
  const Size room = (GetHandleSize(rep) - Size(sizeof(AnalysisRep))) / Size(sizeof(AnalysisResultEntry));
  for (Size i = 0; i < room; ++i) AnalysisRepResults(RepOf(rep))[i] = AnalysisResultEntry{0, 0};
  RepOf(rep)->resultCount = 0;
  TossAnalysisRep(rep);
  DisposeHandle(rep);
  m.data = nullptr;
}

}  // namespace nbplugin
