/*
** The change notice (message 25) of the analyses that tell their displays
** which role's names changed: the framework's reaction to data, disposal
** and inclusion changes, plus four rename flags by role that each analysis
** maps its own way.
*/
#ifndef NB_PLUGINS_COMMON_USAGE_CHANGE_NOTICE_H
#define NB_PLUGINS_COMMON_USAGE_CHANGE_NOTICE_H

#include "om.h"
#include "om_messages.h"

namespace nbplugin {

/* Sets the analysis's rename flags for a variable of `role` whose name or
   attributes changed. */
typedef void (*RenameFlagProc)(SInt16 role, UInt8 flags[4]);

/* Renames: every result updates its outputs with kind 0 and the four
   flags; data changes toss and recalculate (unless calculation is
   postponed); disposed variables leave the usage. Answers 3 for a handle
   that is not the analysis's or not a change list. */
OMStatus UsageChangeNotice(OMChangeNoticeMessage& m, RenameFlagProc flagsForRole);

}  // namespace nbplugin

#endif
