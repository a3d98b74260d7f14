/*
** '$fmt' resource images for tests of the currency type: a u16 record
** count, then per record the decimal and thousands separators, a 3-byte
** symbol, the flags, the region and a zero-terminated name, each record
** padded to an even length.
*/
#ifndef NB_TESTS_SUPPORT_CURRENCY_IMAGES_H
#define NB_TESTS_SUPPORT_CURRENCY_IMAGES_H

#include <initializer_list>
#include <vector>

#include "platform/types.h"

namespace nbtest {

/* One record; `symbol` is cut to 3 characters. */
std::vector<unsigned char> CurrencyRecord(char decimal, char thousands, const char* symbol, UInt8 flags,
                                          SInt8 region, const char* name);

/* The image of these records, count first (in memory order, as the
   loader takes it). */
std::vector<unsigned char> CurrencyImage(std::initializer_list<std::vector<unsigned char>> records);

/* One format: '.' decimal, ',' thousands, "$", the given flags, named "Dollar". */
std::vector<unsigned char> DollarFormats(UInt8 flags);

}  // namespace nbtest

#endif
