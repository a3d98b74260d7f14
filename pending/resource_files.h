/*
** Stand-ins for the Resource Manager and module string tables that the
** plug-in loader uses, until the Resource Manager joins this line of work.
*/
#ifndef NB_PENDING_RESOURCE_FILES_H
#define NB_PENDING_RESOURCE_FILES_H

#include "platform/types.h"

extern "C" {
SInt16 OpenResFile(ConstStr255Param fileName);
StringHandle GetString(SInt16 stringID);
}

namespace win32 {
struct HINSTANCE__;
int LoadStringA(HINSTANCE__* module, unsigned int id, char* buffer, int size);
}  // namespace win32

/* Test control: the companion resource files the stand-in was asked to open. */
int PendingOpenedResourceFileCount(const char* path);

#endif
