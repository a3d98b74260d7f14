/*
** An analysis's change notice (message 25): the change list read note by
** note, and what the notice does once it has read them, whatever its
** displays are told about renames: data edited under it means new
** results, variables disposed of leave its usage.
*/
#ifndef NB_PLUGINS_COMMON_CHANGE_NOTES_H
#define NB_PLUGINS_COMMON_CHANGE_NOTES_H

#include "om.h"
#include "om_changes.h"
#include "variable_usage.h"

namespace nbplugin {

/* How many notes the change list holds: its count, cut to what its
   handle has room for. */
UInt32 ChangeNoteCount(Handle enquirer);
/* Note i (from 0) of the change list; i below ChangeNoteCount. */
ChangeNote ChangeNoteAt(Handle enquirer, UInt32 i);
/* Adds a disposed variable to the usage that takes it away (made on the
   first one). */
void AddDisposedVariable(ObjectID variable, VarUsage* removal);

/* With `greatest` the greatest change the notes hold: an edit of the data
   (kChangeOtherEdit) tosses the results and calculates again, unless
   calculation is postponed; a disposal (kChangeDisposed) takes the
   variables of `removal` out of the usage. `removal` is disposed in every
   case. */
void FollowDataChanges(ObjectID analysis, UInt32 greatest, VarUsage* removal);

}  // namespace nbplugin

#endif
