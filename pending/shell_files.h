/*
** Stand-ins for the application shell's services that the file classes
** call, until the shell provides them: relative paths, and the program's
** resource file as the start routine notes it.
*/
#ifndef NB_PENDING_SHELL_FILES_H
#define NB_PENDING_SHELL_FILES_H

#include "om.h"
#include "platform/files/paths.h"

extern "C" {

/* The target's path relative to the origin file's folder (all zero-ended,
   `out` holds 256 bytes); empty when the drives differ. */
void MakeRelativePath(const char* origin, const char* target, char* out);

/* The program's resource file as the start routine noted it. */
SInt16 ProgramResourceFileRefNum(void);
}

#endif
