/*
** The tick clock: sixtieths of a second since the system started, as an
** unsigned 32-bit count that wraps. Counting from system start rather than
** from program start keeps the count large at start-up, where the program
** divides the date by it to seed its random numbers.
*/
#ifndef NB_PLATFORM_SYSTEM_CLOCK_H
#define NB_PLATFORM_SYSTEM_CLOCK_H

#include "platform/types.h"

extern "C" {

UInt32 TickCount(void);
/* Waits at least numTicks sixtieths of a second; finalTicks, when not nil,
   receives the tick count at the end. */
void Delay(SInt32 numTicks, UInt32* finalTicks);
}

#endif
