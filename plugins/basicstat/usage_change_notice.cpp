/*
** The BasicStat analyses' change notice: the plug-ins' shared one, with
** the rename flags by role that let a display refill only the headers
** whose names changed.
*/
#include "plugins/basicstat/usage_change_notice.h"

#include "plugins/common/change_notice.h"

namespace basicstat {

OMStatus UsageChangeNotice(OMChangeNoticeMessage& m, RenameFlagProc flagsForRole) {
  return nbplugin::RenameAwareChangeNotice(m, flagsForRole, nullptr);
}

}  // namespace basicstat
