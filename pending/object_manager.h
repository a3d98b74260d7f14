/*
** Stand-in for the object manager's services to the foundations and the
** numerical library until it lands: the user-stop poll, the busy phases and
** the registry lookup.
*/
#ifndef NB_PENDING_OBJECT_MANAGER_H
#define NB_PENDING_OBJECT_MANAGER_H

#include "platform/types.h"

extern "C" {

/* True when the user asked the running computation to stop; the stand-in never stops. */
Boolean StopComputation(void);

void SignalStart(void);
void SignalEnd(void);
void RemoveSignals(void);
/* Busy phases not yet ended; the low-memory procedure ends one around its question. */
SInt32 SignalNestingLevel(void);
/* The object registry, nil while there is none. */
Handle OMReturnObjectsRegistry(void);
}

#endif
