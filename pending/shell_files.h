/*
** Stand-ins for the application shell's services that the file classes
** call, until the shell lands: relative paths, and the two resource files
** the start routine notes (the program's and the preferences file).
*/
#ifndef NB_PENDING_SHELL_FILES_H
#define NB_PENDING_SHELL_FILES_H

#include <string>

#include "om.h"
#include "platform/files/paths.h"

extern "C" {

/* The target's path relative to the origin file's folder (all zero-ended,
   `out` holds 256 bytes); empty when the drives differ. */
void MakeRelativePath(const char* origin, const char* target, char* out);

/* The program's resource file as the start routine noted it. */
SInt16 ProgramResourceFileRefNum(void);
/* The preferences file's resource reference number, -1 when none is open. */
SInt16 PreferencesFileRefNum(void);
}

/* What the stand-ins will answer, for tests. */
void PendingShellFilesReset();
void PendingSetPreferencesFileRefNum(SInt16 refNum);

#endif
