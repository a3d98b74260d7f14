/*
** Fixed and Fract arithmetic. Every operation is computed exactly in 128-bit
** integers and rounded once (halves away from zero), then saturated; see the
** header for the rules callers rely on. The sine, cosine and arctangent use
** the host's correctly rounded libm on an angle reduced by exact integer
** arithmetic against the fixed quarter-circle 2 x 0xC910, and round the
** result to the nearest Fract or Fixed: error at most 1/2 unit in the last
** place plus libm's error (below 1 ulp of a double).
*/
#include "platform/fixmath/fixmath.h"

#include <cmath>

namespace {

constexpr int kFixedShift = 16;
constexpr int kFractShift = 30;
constexpr int kFixToFracShift = kFractShift - kFixedShift;
constexpr Fixed kFixedPiOver2 = 2 * kFixedPiOver4;
constexpr Fixed kFixedPi = 4 * kFixedPiOver4;

typedef __int128 Wide;

SInt32 Saturate(Wide v) {
  if (v > kFixedMax) return kFixedMax;
  if (v < kFixedMin) return kFixedMin;
  return static_cast<SInt32>(v);
}

/* num / den rounded to nearest, halves away from zero; den != 0. */
SInt32 RoundedQuotient(Wide num, Wide den) {
  const bool negative = (num < 0) != (den < 0);
  const Wide n = num < 0 ? -num : num;
  const Wide d = den < 0 ? -den : den;
  const Wide q = (2 * n + d) / (2 * d);
  return Saturate(negative ? -q : q);
}

SInt32 DivideOrSaturate(Wide num, Wide den) {
  if (den == 0) return num < 0 ? kFixedMin : kFixedMax;
  return RoundedQuotient(num, den);
}

Fract RoundToFract(double v) { return static_cast<Fract>(std::lround(v * kFractOne)); }

/* Splits a Fixed angle into a quarter-turn count and a remainder in
   [-pi/4, pi/4) of the fixed quarter-circle. */
void ReduceAngle(Fixed x, int* quadrant, double* radians) {
  const SInt64 shifted = SInt64(x) + kFixedPiOver4;
  SInt64 k = shifted / kFixedPiOver2;
  if (shifted % kFixedPiOver2 != 0 && shifted < 0) --k;
  const SInt64 r = SInt64(x) - k * kFixedPiOver2;
  *quadrant = static_cast<int>(((k % 4) + 4) % 4);
  *radians = double(r) / kFixedOne;
}

}  // namespace

extern "C" {

Fixed FixRatio(SInt16 numer, SInt16 denom) { return DivideOrSaturate(Wide(numer) << kFixedShift, denom); }

Fixed FixMul(Fixed a, Fixed b) { return RoundedQuotient(Wide(a) * b, Wide(1) << kFixedShift); }

Fixed FixDiv(Fixed a, Fixed b) { return DivideOrSaturate(Wide(a) << kFixedShift, b); }

SInt16 FixRound(Fixed x) {
  const SInt64 r = (SInt64(x) + (kFixedOne / 2)) >> kFixedShift;
  return static_cast<SInt16>(r > INT16_MAX ? INT16_MAX : r);
}

Fract FracMul(Fract a, Fract b) { return RoundedQuotient(Wide(a) * b, Wide(1) << kFractShift); }

Fract FracDiv(Fract a, Fract b) { return DivideOrSaturate(Wide(a) << kFractShift, b); }

SInt32 Fix2Long(Fixed x) { return RoundedQuotient(x, kFixedOne); }

Fixed Long2Fix(SInt32 x) { return Saturate(Wide(x) << kFixedShift); }

Fract Fix2Frac(Fixed x) { return Saturate(Wide(x) << kFixToFracShift); }

Fixed Frac2Fix(Fract x) { return RoundedQuotient(x, Wide(1) << kFixToFracShift); }

Fixed X2Fix(double x) {
  if (std::isnan(x)) return kFixedMin;
  const double scaled = std::round(x * kFixedOne); /* round() takes halves away from zero */
  if (scaled >= 2147483647.0) return kFixedMax;
  if (scaled <= -2147483648.0) return kFixedMin;
  return static_cast<Fixed>(scaled);
}

double Fix2X(Fixed x) { return double(x) / kFixedOne; }

Fixed FixATan2(SInt32 x, SInt32 y) {
  if (x == 0 && y == 0) return 0;
  const double ax = std::fabs(double(x));
  const double ay = std::fabs(double(y));
  Fixed angle;
  if (ax >= ay) angle = static_cast<Fixed>(std::lround(std::atan(ay / ax) * kFixedOne));
  else angle = kFixedPiOver2 - static_cast<Fixed>(std::lround(std::atan(ax / ay) * kFixedOne));
  if (x < 0) angle = kFixedPi - angle;
  return y < 0 ? -angle : angle;
}

Fract FracSin(Fixed x) {
  int quadrant;
  double r;
  ReduceAngle(x, &quadrant, &r);
  switch (quadrant) {
    case 0: return RoundToFract(std::sin(r));
    case 1: return RoundToFract(std::cos(r));
    case 2: return RoundToFract(-std::sin(r));
    default: return RoundToFract(-std::cos(r));
  }
}

Fract FracCos(Fixed x) {
  int quadrant;
  double r;
  ReduceAngle(x, &quadrant, &r);
  switch (quadrant) {
    case 0: return RoundToFract(std::cos(r));
    case 1: return RoundToFract(-std::sin(r));
    case 2: return RoundToFract(-std::cos(r));
    default: return RoundToFract(std::sin(r));
  }
}
}
