/*
** What an analysis's change notice (message 25) does once it has read its
** notes, whatever its displays are told about renames: data edited under
** it means new results, variables disposed of leave its usage.
*/
#ifndef NB_PLUGINS_COMMON_CHANGE_FOLLOWUP_H
#define NB_PLUGINS_COMMON_CHANGE_FOLLOWUP_H

#include "om.h"
#include "variable_usage.h"

namespace nbplugin {

/* With `greatest` the greatest change the notes hold: an edit of the data
   (kChangeOtherEdit) tosses the results and calculates again, unless
   calculation is postponed; a disposal (kChangeDisposed) takes the
   variables of `removal` out of the usage. `removal` is disposed in every
   case. */
void FollowDataChanges(ObjectID analysis, UInt32 greatest, VarUsage* removal);

}  // namespace nbplugin

#endif
