/*
** Forward calls into the platform's numerics (the Toolbox-style random
** number generator), which is not built yet.
*/
#ifndef NB_PENDING_PLATFORM_NUMERICS_H
#define NB_PENDING_PLATFORM_NUMERICS_H

#include "platform/types.h"

extern "C" {
/* A signed 16-bit pseudo-random value from the platform's own seed. */
SInt16 Random(void);
}

#endif
