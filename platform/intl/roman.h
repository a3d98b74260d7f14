/*
** What the layer knows about each byte of Mac Roman, the one script it runs:
** its Script Manager character type, its token type for the tokenizer, its
** upper-case and unaccented forms for the Toolbox string comparisons, and
** its place in the international sort order. One table built once, so that
** the tokenizer, CharType and the comparisons can never disagree about what
** is a letter.
**
** Internal to platform/intl; the program reaches it only through the
** Toolbox-style calls.
*/
#ifndef NB_PLATFORM_INTL_ROMAN_H
#define NB_PLATFORM_INTL_ROMAN_H

#include <cstdint>

namespace nbintl {

/* One unit of the international sort key. A ligature (Æ, ß, ﬁ) gives two
   units, so "Æ" sorts with "AE"; every other byte gives one. */
struct SortUnit {
  uint16_t primary;   /* base letter, case and accent removed */
  uint16_t accent;    /* 0 unaccented; else which accent (or ligature) */
  uint8_t lowerCase;  /* 1 for a lower-case letter: upper case sorts first */
};

struct RomanChar {
  uint16_t charType;   /* the CharType word */
  int16_t tokenType;   /* the tokenizer's type of a one-byte token */
  uint8_t upper;       /* upper-case form; the byte itself when it has none */
  uint8_t unaccented;  /* the byte with its accent removed, case kept */
  uint8_t unitCount;   /* 1, or 2 for a ligature */
  SortUnit units[2];
};

const RomanChar& RomanInfo(uint8_t byte);

}  // namespace nbintl

#endif
