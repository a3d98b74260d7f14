/*
** The preferences file: one resource file of the user's settings, opened at
** start-up before the classes are installed and closed at quit. It holds
** the classes' named preference records ('PREF'), the class cache ('XCls'
** 0), the user's colour tables and whatever else classes store through
** PreferencesFileObject.
**
** A named preference is a 'PREF' resource named by its owner, stored
** little-endian: u32 version of the owner's format, u32 checksum (the sum
** of every other byte of the record taken as signed 8-bit values), then
** the owner's fields.
*/
#ifndef NB_INCLUDE_OM_PREFERENCES_H
#define NB_INCLUDE_OM_PREFERENCES_H

#include "om.h"

enum : ResType {
  kPreferenceType = 'PREF',
  kPreferencesFileType = 'Sets',
  kPreferencesFileCreator = 'Rand',
  /* The program's own colour-table type: 0xB7 then "ctb". */
  kAppColorTableType = 0xB7637462,
};

enum : SInt16 {
  kPreferencesNameList = 602,
  kPreferencesNameItem = 1,
  kFirstAppColorTable = 1,
  kLastAppColorTable = 3,
};

/* A record that exists but has another version or a wrong checksum. */
constexpr OMStatus kPreferenceUnusable = 800;

extern "C" {

/* The preferences file's resource reference number, -1 while none is open. */
extern SInt16 PreferencesRefNum;
/* The program's own resource file as the start routine found it, 0 before
   then; the class cache's stamp is that file's modification date. */
extern SInt16 ProgramResourceFile;
SInt16 PreferencesFileRefNum(void);

/* Opens the preferences file, or makes it anew when it does not open as a
   resource file; without one the program runs on its defaults. A new or
   missing file sets kCacheStateNoCache in ProgramCacheState. */
void OpenPreferencesFile(void);
/* Adds the colour tables, writes the file out and closes it. */
void ClosePreferencesFile(void);

/* A copy of the named 'PREF' record of that version (the caller owns it):
   0; -192 when there is none; 800 when it has another version or a wrong
   checksum, and it is then removed from the file. *record is nil unless 0. */
OMStatus GetNamedPreference(ConstStr255Param name, UInt32 version, Handle* record);
/* The version word of the named 'PREF' record as stored, 0 when there is
   none. Asking GetNamedPreference for the wrong version removes the record,
   so a reader that converts older versions asks for the stored one. */
UInt32 StoredPreferenceVersion(ConstStr255Param name);
/* Answers message 225 for a class with one preferences topic, named by
   item `item` of STR# `list` (stored in the message's string store). */
struct OMPreferencePanelsMessage;
OMStatus AnswerOnePreferenceTopic(OMPreferencePanelsMessage* m, SInt16 list, SInt16 item);
/* Whether stored bytes are a sound named preference of that version. */
Boolean NamedPreferenceIsSound(const void* bytes, UInt32 size, UInt32 version);
/* Sets the version and checksum fields of a record the caller filled. */
OMStatus SealNamedPreference(Handle record, UInt32 version);

}  // extern "C"

#endif
