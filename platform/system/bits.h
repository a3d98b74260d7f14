/*
** Bit arrays in the Toolbox numbering: bit n is in byte n div 8, counted
** from that byte's most significant bit. Stored bit arrays (inclusion
** bitmaps, control-chart flags, survival group bits) depend on it.
*/
#ifndef NB_PLATFORM_SYSTEM_BITS_H
#define NB_PLATFORM_SYSTEM_BITS_H

#include "platform/types.h"

extern "C" {

Boolean BitTst(const void* bytePtr, SInt32 bitNum);
void BitSet(void* bytePtr, SInt32 bitNum);
void BitClr(void* bytePtr, SInt32 bitNum);
}

#endif
