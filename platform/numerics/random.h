/*
** The two pseudo-random generators of the Toolbox, both the Lehmer
** ("minimal standard", Park and Miller 1988) step x <- 16807 x mod (2^31 - 1).
**
** Random is QuickDraw's: its state is the 32-bit randSeed, 1 until someone
** sets it, and each call answers the low 16 bits of the new seed as a signed
** value, with -32768 answered as 0 (range -32767..32767). randSeed belongs in
** QuickDraw's globals record; until that record exists the generator keeps
** the seed itself, and QuickDraw joins by pointing the generator at its own
** field with PlatformSetRandSeedLocation.
**
** randomx is SANE's: the step on a double, for seeds that need not be whole.
*/
#ifndef NB_PLATFORM_NUMERICS_RANDOM_H
#define NB_PLATFORM_NUMERICS_RANDOM_H

#include "platform/types.h"

extern "C" {

SInt16 Random(void);
/* *x <- fmod(16807 * *x, 2147483647); answers the new *x. */
double randomx(double* x);

/* Where randSeed lives; never null. */
SInt32* RandSeedPtr(void);
/* Moves randSeed to the given field (its current value is not copied);
   null returns it to the generator's own storage. */
void PlatformSetRandSeedLocation(SInt32* seed);
}

#endif
