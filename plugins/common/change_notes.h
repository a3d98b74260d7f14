/*
** An analysis's change notice (message 25): the change list read note by
** note, and what the notice does once it has read them, whatever its
** displays are told about renames: data edited under it means new
** results, variables disposed of leave its usage.
*/
#ifndef NB_PLUGINS_COMMON_CHANGE_NOTES_H
#define NB_PLUGINS_COMMON_CHANGE_NOTES_H

#include <functional>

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

/* What a change list says of an analysis's usage. The notes counted are
   those of the row inclusion variable (its data edited, its name or
   attributes changed) and of the usage's variables; the others are passed
   over. */
struct UsageChanges {
  UInt32 greatest = kChangeSavedOnly;  /* the greatest change counted */
  bool edited = false;                 /* a counted name or attributes changed */
  VarUsage removal = nullptr;          /* the disposed variables, for FollowDataChanges */
};
/* Reads the notes against the rep's usage; `edited` is called with the
   usage entry of each variable of the usage whose name or attributes
   changed. */
UsageChanges ReadUsageChanges(Handle enquirer, Handle rep, const std::function<void(const VarUsageEntry& entry)>& edited);

/* Every result of the rep updates its outputs cosmetically (kind 0) with
   the rename record `flags`. */
void UpdateOutputsForRenames(Handle rep, const UInt8* flags);

/* With `greatest` the greatest change the notes hold: an edit of the data
   (kChangeOtherEdit) tosses the results and calculates again, unless
   calculation is postponed or the analysis has no rep left (a rename's
   updates may have disposed it); a disposal (kChangeDisposed) takes the
   variables of `removal` out of the usage. `removal` is disposed in every
   case. */
void FollowDataChanges(ObjectID analysis, UInt32 greatest, VarUsage* removal);

}  // namespace nbplugin

#endif
