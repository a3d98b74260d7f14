/*
** Stand-in for the text of typed values until the value parser and
** formatter land: plain numbers read and written in C locale form, text
** values as they are, everything else refused or left empty.
*/
#ifndef NB_PENDING_VALUE_TEXT_H
#define NB_PENDING_VALUE_TEXT_H

#include "finger.h"

extern "C" {

/* 0 when the Finger now holds the value, 2 when the text is not a value of the type. */
SInt16 DoStatEdits(ConstStr255Param text, UInt32 type, ObjectID owner, Finger* f);
/* The value's text; sets the Finger's digits first. */
void MString(StringPtr destination, Finger* f, SInt16 digits, SInt32 width);
}

#endif
