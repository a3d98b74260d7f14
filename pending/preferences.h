/*
** Stand-ins for the preferences file, until it is built: the check before
** saving over an older file (per class code, "do not ask again" kept for
** the run), and the file's resources (named 'PREF' records and numbered
** resources such as the 'FTyp' cache), kept in memory for the run.
**
** A named preference is stored little-endian: u32 version, u32 checksum
** (the sum of every other byte taken as signed 8-bit values), then the
** owner's fields.
*/
#ifndef NB_PENDING_PREFERENCES_H
#define NB_PENDING_PREFERENCES_H

#include <string>

#include "om.h"

Boolean PendingAskBeforeOlderSave(UInt32 classCode);
void PendingStopAskingBeforeOlderSave(UInt32 classCode);
void PendingPreferencesReset(void);

/* A record that exists but has another version or a wrong checksum. */
constexpr OMStatus kPreferenceUnusable = 800;

extern "C" {
/* A copy of the named 'PREF' record of that version (the caller owns it):
   0; -192 when there is none; 800 when it has another version or a wrong
   checksum, and it is then removed. *record is nil unless 0. */
OMStatus GetNamedPreference(ConstStr255Param name, UInt32 version, Handle* record);
Boolean NamedPreferenceIsSound(const void* bytes, UInt32 size, UInt32 version);
/* Sets the version and checksum fields of a record the caller filled. */
OMStatus SealNamedPreference(Handle record, UInt32 version);
}

/* Writing the preferences file: a named 'PREF' record replacing any of
   that name, and a numbered resource replacing any of that type and id
   (nil removes it). *record is taken over and cleared. */
OMStatus PutNamedPreference(ConstStr255Param name, Handle* record);
OMStatus PutPreferencesResource(ResType type, SInt16 id, Handle* resource);
/* A copy of a numbered resource of the preferences file (nil: none). */
Handle GetPreferencesResource(ResType type, SInt16 id);

/* Tests: what the file holds. */
std::string PendingNamedPreferenceBytes(const std::string& name);
void PendingSetNamedPreferenceBytes(const std::string& name, const std::string& bytes);
int PendingPreferenceWrites(void);

#endif
