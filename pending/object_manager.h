/*
** Forward calls into the object manager, which is not built yet. Only what
** the numerical library polls is declared here.
*/
#ifndef NB_PENDING_OBJECT_MANAGER_H
#define NB_PENDING_OBJECT_MANAGER_H

#include "platform/types.h"

extern "C" {
/* True when the user asked the running computation to stop. */
Boolean StopComputation(void);
}

#endif
