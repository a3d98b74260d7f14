/*
** Character classes of the current font's script: a table of the Script
** Manager's character type for every byte value, filled again whenever the
** port's font belongs to another script, and the questions the date, time
** and currency conversions, the tokenizer and the drawing layer ask of it.
** Callers call InitCharTypeTable before a series of tests.
*/
#ifndef NB_INCLUDE_CHAR_CLASSES_H
#define NB_INCLUDE_CHAR_CLASSES_H

#include "platform/types.h"

extern "C" {

void InitCharTypeTable(void);
Boolean CharIsRomanLetter(UInt8 c);
Boolean CharIsLowerCase(UInt8 c);
Boolean CharIsDigitClass(UInt8 c);
/* Class blank; never the byte 0. */
Boolean CharIsBlank(UInt8 c);
Boolean CharIsEuroLetter(UInt8 c);
Boolean CharsEqualIgnoringCase(UInt8 a, UInt8 b);

}  // extern "C"

#endif
