/*
** Stand-ins for the transfer files' services the data columns call until the
** transfer file work is built: the code page conversion.
*/
#ifndef NB_PENDING_DATA_SETS_H
#define NB_PENDING_DATA_SETS_H

#include "platform/types.h"

extern "C" {

/* Whether and in which direction texts of a transfer file are converted
   between its code page and the data set's: 0 none. The stand-in never
   converts. */
SInt16 ChooseCodePageConversion(SInt16 fileCodePage, SInt16 dataCodePage);
/* Converts the bytes in place in the direction chosen; the stand-in leaves
   them as they are. */
void ConvertCodePageText(SInt16 direction, UInt8* bytes, SInt32 length);
}

#endif
