/*
** What the graph analyses share; see graph_shared.h.
*/
#include "plugins/graph/graph_shared.h"

#include "data_column.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "plugins/common/rep_access.h"

namespace graph {

SInt32 RequestCountOf(Handle rep, SInt16 type) {
  const AnalysisRep* r = nbplugin::RepOf(rep);
  Handle counts = r->requests.requestCounts;
  // Types count from 1, so type 3 needs at least 12 bytes of counts and reads element 2; the size
  // test covers a handle shorter than displayTypeCount implies.
  if (counts == nullptr || type < 1 || type > r->requests.displayTypeCount || GetHandleSize(counts) < Size(type) * 4)
    return 0;
  return reinterpret_cast<const SInt32*>(*counts)[type - 1];
}

OMStatus FreePlainChangeData(FreeChangeDataMessage& m) {
  if (m.changeData != nullptr) DisposePtr(m.changeData);
  // Clearing the field makes a repeated call on the same message free nothing.
  m.changeData = nullptr;
  return kOMDone;
}

bool NewGroupMaps(SInt32 groups, Handle* toGroup, Handle* toKept) {
  const Size mapBytes = Size(groups < 1 ? 1 : groups) * 4;
  *toGroup = NiceNewHandleClear(mapBytes);
  *toKept = NiceNewHandleClear(mapBytes);
  if (*toGroup != nullptr && *toKept != nullptr) return true;
  // One of the two may have been made, so both are released and the caller never holds half a
  // pair.
  DisposeAndClear(toGroup);
  DisposeAndClear(toKept);
  return false;
}

SInt32 GroupCellOfLevels(const std::vector<SubsetEntry>& entries, const SInt16* levels) {
  if (entries.size() == 1) return levels[0];
  SInt32 cell = 1;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (levels[i] < 1 || levels[i] > entries[i].levelCount) return 0;
    // With level counts 2 and 3 and strides 3 and 1, levels (2, 3) give 1 + 3 + 2 = cell 6.
    cell += (levels[i] - 1) * entries[i].stride;
  }
  return cell;
}

const UnivariateBlock* IncludedSummaryOf(ObjectID variable, Handle* stats) {
  *stats = variable == 0 ? nullptr : GetVariablesUnivariates(variable);
  if (*stats == nullptr || **stats == nullptr || GetHandleSize(*stats) < Size(sizeof(UnivariateStats))) return nullptr;
  // The pointer goes into the handle's block, so it holds only while *stats is neither disposed
  // nor resized.
  return &reinterpret_cast<const UnivariateStats*>(**stats)->included;
}

}  // namespace graph
