/*
** The data changes a change notice follows; see change_followup.h.
*/
#include "plugins/common/change_followup.h"

#include "analysis.h"
#include "om_changes.h"
#include "plugins/common/rep_access.h"

namespace nbplugin {

// Answers a data edit by tossing the old results before calculating again, and a disposal by
// passing the removal usage to UseTheseVariables; the removal usage is disposed whichever branch
// ran.
void FollowDataChanges(ObjectID analysis, UInt32 greatest, VarUsage* removal) {
  Handle rep = OMGetObjectData(analysis);
  // Both conditions must hold to keep the results: calculation state 0 and the postponed status.
  if (greatest == kChangeOtherEdit && !(RepOf(rep)->calculationState == 0 && RepOf(rep)->status == kAnalysisPostponed)) {
    TossAllResults(rep);
    CalculateAnalysis(analysis);
  }
  if (greatest == kChangeDisposed && *removal != nullptr) {
    VarUsage rejected = nullptr;
    UInt32 acceptance = 0;
    UseTheseVariables(analysis, *removal, 0, &rejected, &acceptance);
    DisposeVarUsage(&rejected);
  }
  DisposeVarUsage(removal);
}

}  // namespace nbplugin
