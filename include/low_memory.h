/*
** The low-memory reserve and the grow-zone procedure: three 8 KB blocks held
** back for the moment the Memory Manager runs short, released one at a time
** with a warning once everything cheaper has been freed, and an orderly
** shutdown when nothing is left.
*/
#ifndef NB_INCLUDE_LOW_MEMORY_H
#define NB_INCLUDE_LOW_MEMORY_H

#include "platform/types.h"

extern "C" {

void InitMemoryReserve(void);
void RefillMemoryReserve(void);
void DisposeMemoryReserve(void);
/* Installed with SetGrowZone; answers 1 when something was freed. */
long LowMemoryProc(Size bytesNeeded);
void OutOfMemoryShutdown(void);
}

#endif
