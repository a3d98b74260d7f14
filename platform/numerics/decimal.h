/*
** Decimal records and the conversions between them, doubles and text.
** A decimal record holds (-1)^sgn x sig x 10^exp with at most
** kDecimalMaxDigits digit characters. num2dec and dec2num round correctly in
** the current rounding direction: num2dec works on the double's exact
** decimal expansion, dec2num on the C library's correctly rounded strtod.
** Special digit strings: "0" zero (or a value that rounds to zero), "?" a
** fixed-style result with more digits than the record holds, "I" infinity,
** "N" followed by the NaN's 52 fraction bits in hexadecimal (13 digits).
*/
#ifndef NB_PLATFORM_NUMERICS_DECIMAL_H
#define NB_PLATFORM_NUMERICS_DECIMAL_H

#include "platform/types.h"

constexpr int kDecimalMaxDigits = 20;

/* Styles of a decform. */
enum : SInt8 {
  FLOATDECIMAL = 0, /* digits = significant digits (1..20) */
  FIXEDDECIMAL = 1, /* digits = decimals after the point (may be negative) */
};

struct decimal {
  SInt8 sgn; /* 1 = negative */
  SInt8 unused;
  SInt16 exp;
  struct {
    UInt8 length;
    UInt8 text[kDecimalMaxDigits];
    UInt8 unused;
  } sig;
};

struct decform {
  SInt8 style;
  SInt8 unused;
  SInt16 digits;
};

extern "C" {

void num2dec(const decform* f, double x, decimal* d);
double dec2num(const decimal* d);
float dec2f(const decimal* d);

/* Reads a number from s starting at *ix: leading blanks, a sign, digits with
   an optional point and exponent, or INF, NAN, NAN(code), letters in either
   case. *ix becomes the index just past the longest number read; *vp is 1
   when everything from the starting index to the end of s is a prefix of a
   number (so a caller that needs the whole text tests s[*ix] == 0 too).
   Digits beyond the record's 20 are dropped, and a dropped non-zero digit
   lifts a final 0 or 5 by one so that dec2num still rounds the way the
   full text would at a halfway point. */
void str2dec(const char* s, SInt16* ix, decimal* d, SInt16* vp);
}

#endif
