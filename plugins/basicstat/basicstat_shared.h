/*
** What the basic statistics analyses share beyond the common skeleton:
** the fields of the rep their display fills read (the results it lends
** them, its subset information) and the cleared replies a change kind
** starts from.
*/
#ifndef NB_PLUGINS_BASICSTAT_BASICSTAT_SHARED_H
#define NB_PLUGINS_BASICSTAT_BASICSTAT_SHARED_H

#include "analysis.h"
#include "analysis_display.h"
#include "plugins/common/rep_access.h"

namespace basicstat {

/* The results the rep lends a display's fill; nil without a rep. */
inline Handle LentResultsOf(const ADUpdateContext* u) {
  return u->rep == nullptr ? nullptr : nbplugin::RepOf(u->rep)->lentResults;
}
/* The rep's subset information; nil without a rep. */
inline SubsetInfoHandle SubsetsOfRep(Handle rep) { return rep == nullptr ? nullptr : nbplugin::RepOf(rep)->subsetInfo; }

/* A 1021 reply with nothing to add, drop, update or recalculate. */
inline void ClearChangeReplies(ChangeKindMessage& m) {
  m.changeData = nullptr;
  m.updateOutputs = 0;
  m.recalculate = 0;
  m.addCount = m.dropCount = 0;
  m.addTypes = m.dropTypes = nullptr;
}

}  // namespace basicstat

#endif
