/*
** The change notice (message 25) of the analyses whose displays are told
** which roles' variables were renamed: the framework's reaction to data,
** disposal and inclusion changes, plus a record of rename flags that each
** analysis sets its own way.
*/
#ifndef NB_PLUGINS_COMMON_CHANGE_NOTICE_H
#define NB_PLUGINS_COMMON_CHANGE_NOTICE_H

#include <cstddef>

#include "om.h"
#include "om_messages.h"

namespace nbplugin {

/* The longest rename record an analysis may ask for. */
constexpr size_t kMaxRenameFlags = 8;

/* Sets the flags for a variable of `role` whose name or attributes
   changed. */
typedef void (*RenameFlagsForRole)(SInt16 role, UInt8* flags);
/* Completes the flags once some rename was seen (nil: nothing to add). */
typedef void (*RenameFlagsFinish)(Handle rep, UInt8* flags);

/* Renames (of a variable of the usage or of a row inclusion variable):
   every result updates its outputs with kind 0 and the flags (a record
   of kMaxRenameFlags bytes);
   data changes toss and recalculate (unless calculation is postponed);
   disposed variables leave the usage. Answers 3 for a handle that is not
   the analysis's or not a change list. */
OMStatus RenameAwareChangeNotice(OMChangeNoticeMessage& m, RenameFlagsForRole forRole, RenameFlagsFinish finish);

}  // namespace nbplugin

#endif
