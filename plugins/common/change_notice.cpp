/*
** The change notice of the analyses that tell their displays which roles'
** variables were renamed.
*/
#include "plugins/common/change_notice.h"

#include <cstring>

#include "analysis.h"
#include "om_changes.h"
#include "om_classes.h"
#include "platform/memory/memory.h"
#include "plugins/common/change_notes.h"
#include "plugins/common/rep_access.h"
#include "variable_usage.h"

namespace nbplugin {

// Validates the message, reads its notes into a UsageChanges record while forRole sets flags for
// renamed variables, then updates the outputs before following data changes. A rep without a usage
// is answered as done.
OMStatus RenameAwareChangeNotice(OMChangeNoticeMessage& m, RenameFlagsForRole forRole, RenameFlagsFinish finish) {
  Handle rep = m.header.data;
  if (!ValidRep(rep) || !IsAChangeEnquirer(m.enquirer))
    return kAnalysisNotAnswered;
  VarUsage usage = RepOf(rep)->usage;
  if (usage == nullptr) return kOMDone;
  const ObjectID analysis = m.header.target;
  UInt8 flags[kMaxRenameFlags] = {};
  UsageChanges c = ReadUsageChanges(m.enquirer, rep, [&](const VarUsageEntry& e) {
    if (forRole != nullptr) forRole(e.role, flags);
  });
  if (c.edited) {
    if (finish != nullptr) finish(rep, flags);
    UpdateOutputsForRenames(rep, flags);
  }
  // Needed even when nothing was renamed, since it disposes c.removal; it takes the analysis id
  // because the updates above may have disposed the rep.
  FollowDataChanges(analysis, c.greatest, &c.removal);
  return kOMDone;
}

}  // namespace nbplugin
