/*
 * Takes apart analysis and result data that was read in but will not become an object, freeing the
 * inner handles before the handle that holds them.
 */
#include "plugins/common/unread_rep.h"

#include "data_access.h"
#include "platform/memory/memory.h"
#include "plugins/common/rep_access.h"

namespace nbplugin {

void DropUnreadRep(UnflattenMessage& m) {
  Handle rep = m.data;
  // The room comes from the handle's size, not from resultCount, so every entry slot is zeroed
  // before the toss.
  const Size room = (GetHandleSize(rep) - Size(sizeof(AnalysisRep))) / Size(sizeof(AnalysisResultEntry));
  for (Size i = 0; i < room; ++i) AnalysisRepResults(RepOf(rep))[i] = AnalysisResultEntry{0, 0};
  RepOf(rep)->resultCount = 0;
  TossAnalysisRep(rep);
  DisposeHandle(rep);
  m.data = nullptr;
}

void DisposeUnreadResult(Handle data, ResultsFreeProc freeParts) {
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
}

}  // namespace nbplugin
