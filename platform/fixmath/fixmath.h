/*
** Fixed-point mathematics: Fixed is signed 16.16, Fract signed 2.30. Pixel
** positions of arrowheads, curves, axes and rulers derive from these results,
** so every rounding is fixed here:
**  - products, quotients and narrowing conversions round to nearest, halves
**    away from zero (the magnitude is rounded and the sign put back);
**  - FixRound rounds halves up (toward +infinity); callers pass magnitudes;
**  - a result too large for 32 bits saturates to 0x7FFFFFFF, or 0x80000000
**    when negative; a division by zero gives 0x80000000 for a negative
**    dividend and 0x7FFFFFFF otherwise (so 0/0 is 0x7FFFFFFF).
**  - The trigonometric routines work with pi/4 = 0xC910 (pi = 0x32440,
**    3.1416015625): angles are reduced by multiples of that quarter-circle
**    and the reduced angle's sine or cosine is rounded to nearest, so
**    FracCos(0x32440) is exactly -1, FixATan2(1, 1) is 0xC910 and
**    FixATan2(-1, 0) is 0x32440.
*/
#ifndef NB_PLATFORM_FIXMATH_FIXMATH_H
#define NB_PLATFORM_FIXMATH_FIXMATH_H

#include "platform/types.h"

constexpr Fixed kFixedOne = 0x10000;
constexpr Fract kFractOne = 0x40000000;
constexpr Fixed kFixedPiOver4 = 0xC910;
constexpr Fixed kFixedMax = 0x7FFFFFFF;
constexpr Fixed kFixedMin = INT32_MIN;

extern "C" {

Fixed FixRatio(SInt16 numer, SInt16 denom);
Fixed FixMul(Fixed a, Fixed b);
Fixed FixDiv(Fixed a, Fixed b);
SInt16 FixRound(Fixed x);
Fract FracMul(Fract a, Fract b);
Fract FracDiv(Fract a, Fract b);

SInt32 Fix2Long(Fixed x);
Fixed Long2Fix(SInt32 x);
Fract Fix2Frac(Fixed x);
Fixed Frac2Fix(Fract x);
/* A NaN gives 0x80000000. */
Fixed X2Fix(double x);
double Fix2X(Fixed x);

/* Angle of the vector (x, y), y / x, in Fixed radians -pi..pi; 0 for (0, 0). */
Fixed FixATan2(SInt32 x, SInt32 y);
Fract FracSin(Fixed x);
Fract FracCos(Fixed x);
}

#endif
