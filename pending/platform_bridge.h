/*
** Temporary bridge to platform calls that are being built elsewhere (the
** international utilities and their resources). Declared with the Toolbox
** signatures the program calls; the minimal bodies here are replaced, and
** this file deleted, when the real calls arrive.
*/
#ifndef NB_PENDING_PLATFORM_BRIDGE_H
#define NB_PENDING_PLATFORM_BRIDGE_H

#include "platform/types.h"

extern "C" {

/* The international resource of that number ('itl0' = 0, 'itl1' = 1), nil when missing. */
Handle GetIntlResource(short theID);

/* Ordering of two texts with case and diacritical marks secondary: -1, 0, 1. */
short IUCompString(ConstStr255Param aStr, ConstStr255Param bStr);
short IUMagString(const void* aPtr, const void* bPtr, short aLen, short bLen);
/* 0 when the texts are identical (case and diacritics counting), else 1. */
short IUMagIDString(const void* aPtr, const void* bPtr, short aLen, short bLen);
/* Equality of two strings with the given significance of case and marks. */
/* Item `index` of string list `strListID`; empty when the list or the item is missing. */
void GetIndString(StringPtr theString, short strListID, short index);
Boolean EqualString(ConstStr255Param str1, ConstStr255Param str2, Boolean caseSensitive,
                    Boolean diacSensitive);
}

#endif
