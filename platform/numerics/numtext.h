/*
** Integer <-> decimal text as the Toolbox's number utilities do it: no
** grouping, a leading "-" for negatives, and a reader that trusts its text.
*/
#ifndef NB_PLATFORM_NUMERICS_NUMTEXT_H
#define NB_PLATFORM_NUMERICS_NUMTEXT_H

#include "platform/types.h"

extern "C" {

void NumToString(SInt32 theNum, Str255 theString);
/* An optional leading '+' or '-', then each further character taken as a
   digit (c - '0'); no error is reported and the value wraps modulo 2^32, so
   callers that need validity check the text first and overflow by writing the
   value back. */
void StringToNum(ConstStr255Param theString, SInt32* theNum);
}

#endif
