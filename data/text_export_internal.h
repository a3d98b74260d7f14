/*
** What the text export's two files share: text_export_numbers.cpp lays
** out numbers as the shortest text that reads back as the same double (or
** with a column's fixed decimals), text_export.cpp writes the rows and
** fields around them.
*/
#ifndef NB_DATA_TEXT_EXPORT_INTERNAL_H
#define NB_DATA_TEXT_EXPORT_INTERNAL_H

#include <cstddef>
#include "finger.h"
#include "platform/types.h"

namespace nbexport {

/* The most characters a number laid out here takes: a sign, then the
   fixed layout, or 1 + kMostDecimals digits, a point and an exponent. */
constexpr size_t kLongestNumber = 64;

/* The decimals a value's shortest round-trip text has in the fixed layout. */
int RoundTripDecimals(double a, bool single);

/* The same into a text, for a value of a real type; false for others. */
bool RoundTripReal(const Finger& f, SInt16 digits, UInt8 decimalChar, bool toNearest, StringPtr text);

/* A plain number cell (a 'shor', 'long' or 'exte' of the column's width)
   laid out at `out`: the count of characters, 0 for a missing value, -1
   for a real left to the formatter. */
int LayNumber(UInt32 type, const UInt8* cell, SInt16 flavor, SInt16 digits, bool toNearest, UInt8 decimalChar,
              char* out);

/* LayNumber for `count` cells of `width` bytes from `cells`: cell k laid
   out at out + k * stride (stride at least kLongestNumber; what a cell
   writes past its characters, the next overwrites) and its answer in
   counts[k]. */
void LayNumbers(UInt32 type, const UInt8* cells, size_t width, size_t count, SInt16 flavor, SInt16 digits,
                bool toNearest, UInt8 decimalChar, char* out, size_t stride, SInt8* counts);

}  // namespace nbexport

#endif
