/*
** The low-memory reserve and the grow-zone procedure: three 8 KB blocks held
** back for the moment the Memory Manager runs short, released one at a time
** with a warning once everything cheaper has been freed, and an orderly
** shutdown when nothing is left. Apart from them, a cushion is held from
** the start for the alert that says memory ran out: released while an
** alert's text, item list and window are made, and taken back after, so a
** failure for want of memory is never a silent one.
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
/* Around the making and showing of an alert (they nest): the cushion is
   free from the first Begin to the last End, then reserved again (or at the
   next refill, when memory is still short). */
void BeginAlertRoom(void);
void EndAlertRoom(void);
}

#endif
