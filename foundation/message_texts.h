/*
** Message texts: values put in for the placeholders of a text, and the
** standard answer to a command that is not available.
*/
#ifndef NB_INCLUDE_MESSAGE_TEXTS_H
#define NB_INCLUDE_MESSAGE_TEXTS_H

#include "platform/types.h"

extern "C" {

/* Replaces each placeholder of the program's string list in s by the
   matching text (nullptr removes it); inserted texts are not scanned again. */
void ParamTextInPlace(StringPtr s, ConstStr255Param r1, ConstStr255Param r2, ConstStr255Param r3,
                      ConstStr255Param r4);
/* Shows the "not available" stop alert and answers its item. */
SInt16 SorryGuy(void);
}

#endif
