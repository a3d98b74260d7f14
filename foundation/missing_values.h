/*
** Missing values of the numeric data types. A missing observation is a
** value that statistics skip, formulas propagate and tables show as the
** missing-value text. Each type has one value that is written as missing;
** the floating types accept any NaN or infinity as missing, because a
** computation that overflowed or failed must never pass for a number.
**
** This file holds the numeric constructors and tests; the data type table
** and the typed-value record they belong to live beside them.
*/
#ifndef NB_FOUNDATION_MISSING_VALUES_H
#define NB_FOUNDATION_MISSING_VALUES_H

#include "platform/types.h"

/* Bits of the floating missing values: the quiet NaN with payload 255 and
   the sign bit set, as nan("255") gives it. */
constexpr UInt64 kMissingDoubleBits = 0xFFF80000000000FFull;
constexpr UInt32 kMissingSingleBits = 0xFFC000FFu;
constexpr SInt32 kMissingLong = -2147483647 - 1;
constexpr SInt16 kMissingInt = -32768;

extern "C" {

double ReturnMissingExtended(void);
double ReturnMissingDouble(void);
float ReturnMissingSingle(void);
SInt32 ReturnMissingLong(void);
SInt16 ReturnMissingInt(void);

Boolean IsMissingExtended(double value);
Boolean IsMissingDouble(double value);
Boolean IsMissingSingle(float value);
Boolean IsMissingLong(SInt32 value);
Boolean IsMissingInt(SInt16 value);
}

#endif
