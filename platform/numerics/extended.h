/*
** 80-bit and 96-bit extended values as older documents store them, and
** their conversion to and from doubles. The 10-byte form is the sign and
** biased exponent word followed by the 64-bit significand with its explicit
** integer bit, held as four 16-bit words, most significant first; the 12-byte
** form has the exponent word twice (the copy is ignored when read) before the
** significand. Every word is in the processor's byte order, the order in
** which documents are written and read back on this platform; the
** ...Bytes variants take an explicit byte order for data from a machine of
** the other order.
**
** Double to extended is exact. Extended to double rounds once in the current
** rounding direction (to a subnormal where needed). A NaN keeps its sign and
** its payload: the double's 52 fraction bits sit just below the integer bit,
** so the stored missing value (payload 255) survives a round trip unchanged.
*/
#ifndef NB_PLATFORM_NUMERICS_EXTENDED_H
#define NB_PLATFORM_NUMERICS_EXTENDED_H

#include "platform/types.h"

struct extended80 {
  UInt16 exp;
  UInt16 man[4];
};

struct extended96 {
  UInt16 exp;
  UInt16 expCopy;
  UInt16 man[4];
};

constexpr int kExtended80Size = 10;
constexpr int kExtended96Size = 12;

static_assert(sizeof(extended80) == kExtended80Size, "stored 10-byte form");
static_assert(sizeof(extended96) == kExtended96Size, "stored 12-byte form");

extern "C" {

double x80told(const extended80* x80);
void ldtox80(const double* x, extended80* x80);
double x96told(const extended96* x96);
void ldtox96(const double* x, extended96* x96);

/* The 10-byte form in an explicit byte order (bigEndian 0 = little-endian). */
double X80BytesToDouble(const UInt8 bytes[kExtended80Size], Boolean bigEndian);
void DoubleToX80Bytes(double x, UInt8 bytes[kExtended80Size], Boolean bigEndian);
}

#endif
