/*
** The one seed of the program's uniform random-number stream. Every random
** formula function draws from this single sequence, which continues across
** calls and documents for the whole run and is never stored.
**
** Contract of every user, for each number drawn: read the seed with
** GetSeedX, advance it with randomx (x <- 16807 x mod 2147483647 on the
** double), take x / 2147483647 as the uniform value, and store the advanced
** seed back with SetSeedX before returning. The eigenvector start vectors do
** not use this seed; they draw from the Toolbox Random.
*/
#ifndef NB_INCLUDE_RANDOM_SEED_H
#define NB_INCLUDE_RANDOM_SEED_H

#include "platform/types.h"

extern "C" {

/* Start-up: the date-time in seconds divided by the ticks since system start. */
void InitRandomSeed(void);
double GetSeedX(void);
/* Stores the new seed and answers the one it replaces. */
double SetSeedX(double seed);
}

#endif
