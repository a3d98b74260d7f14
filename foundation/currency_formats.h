/*
** The currency formats of the 'Curr' type: the records of the '$fmt' 1000
** resource, kept for the run. The loader is reachable on its own so that
** start-up and tests can hand it a resource image.
*/
#ifndef NB_FOUNDATION_CURRENCY_FORMATS_H
#define NB_FOUNDATION_CURRENCY_FORMATS_H

#include "data_types.h"

/* Flags byte of a currency format. */
enum : UInt8 {
  kCurrencySymbolFirst = 16,
  kCurrencyMinusSign = 32,
  kCurrencyKeepZeroDecimals = 64,
  kCurrencyLeadingZero = 128,
};

struct CurrencyFormat {
  unsigned char decimalSeparator;
  unsigned char thousandsSeparator;
  char symbol[4]; /* at most 3 characters, NUL-terminated here */
  UInt8 flags;
  SInt8 region;
  const char* name;
};

/* Replaces the formats by those of a '$fmt' image; answers the number of records read. */
SInt16 CurrencyLoadFormats(const void* bytes, Size length);
void CurrencyDisposeFormats();
SInt16 CurrencyFormatCount();
/* Format `index` (0-based), or false when there is none. */
bool CurrencyFormatAt(SInt16 index, CurrencyFormat* format);

#endif
