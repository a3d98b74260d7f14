/*
** International Utilities and Toolbox string comparisons over Mac Roman.
**
** Two families with different rules:
** - The international order (IUCompString, IUMagString): letters sort by
**   their base letter whatever their accent or case; only when two texts are
**   equal that way does the first accent difference, then the first case
**   difference, decide (unaccented before accented, upper before lower).
**   Ligatures sort as their two letters ("Æ" with "AE").
** - RelString and EqualString: byte order after folding as the flags say
**   (case-insensitive: as upper case; accent-insensitive: accents removed).
**
** IUMagIDString and IUEqualString answer whether two texts are identical,
** case and accents counting. A caller that wants a match without regard to
** case calls IntlMagIDStringIgnoringCase, which says so in its name.
**
** Results: order -1, 0, 1; the "ID" and "Equal" calls of the International
** Utilities answer 0 for equal and 1 for different, EqualString a Boolean.
** A nil string counts as empty; negative lengths count as 0.
*/
#ifndef NB_PLATFORM_INTL_COMPARE_H
#define NB_PLATFORM_INTL_COMPARE_H

#include "platform/types.h"

extern "C" {

short IUCompString(ConstStr255Param aStr, ConstStr255Param bStr);
short IUMagString(const void* aPtr, const void* bPtr, short aLen, short bLen);
short IUEqualString(ConstStr255Param aStr, ConstStr255Param bStr);
short IUMagIDString(const void* aPtr, const void* bPtr, short aLen, short bLen);

short RelString(ConstStr255Param aStr, ConstStr255Param bStr, Boolean caseSensitive,
                Boolean diacSensitive);
Boolean EqualString(ConstStr255Param aStr, ConstStr255Param bStr, Boolean caseSensitive,
                    Boolean diacSensitive);

/* 0 when the texts are equal once case is ignored (accents still count),
   else 1: the answer IUMagIDString gives, without regard to case. */
short IntlMagIDStringIgnoringCase(const void* aPtr, const void* bPtr, short aLen, short bLen);

}  // extern "C"

#include <cstdint>
#include <vector>

namespace nbintl {

/* The international order as bytes, for sorting many texts: the keys of two
   texts compare byte by byte (a key that is the start of a longer one
   first) as IUMagString compares the texts, and are equal exactly when it
   answers 0. The text's key is appended to `key`. */
void AppendSortKey(const void* text, short length, std::vector<uint8_t>* key);

}  // namespace nbintl

#endif
