/*
** Alias Manager: on Linux an alias file is a symbolic link. Resolving one
** replaces the FSSpec by its target's, following a chain of links
** when asked.
*/
#ifndef NB_PLATFORM_FILES_ALIAS_H
#define NB_PLATFORM_FILES_ALIAS_H

#include "platform/files/files.h"

extern "C" {

/* fnfErr when the file or the link's target is missing, bdNamErr when the
   target's name has no Windows-1252 form; the FSSpec is then left as
   it was. */
OSErr ResolveAliasFile(FSSpec* theSpec, Boolean resolveAliasChains, Boolean* targetIsFolder, Boolean* wasAliased);

}

#endif
