/*
** Numeric helpers: comparisons of doubles by classification, the small
** integer and float family, logarithms, angle and unit normalisation.
**
** The comparisons treat a double's class as part of its value, as the C
** runtime of the original platform classified them: signalling NaN, quiet
** NaN, and for numbers the kind (infinite, normal, subnormal, zero) together
** with the sign. So +0 and -0 differ, two quiet NaNs are equal whatever their
** payloads, and a NaN never equals a number.
*/
#include "numeric_helpers.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

/* The quiet bit of an IEEE double: the top bit of the significand. */
constexpr uint64_t kQuietNaNBit = uint64_t(1) << 51;
constexpr int kDegreesPerTurn = 360;
constexpr int kFixedHalf = 0x8000;
constexpr int kFixedShift = 16;

const double kLn10 = std::log(10.0);

int DoubleClass(double x) {
  if (std::isnan(x)) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits & kQuietNaNBit) != 0 ? 1 : 0;
  }
  int kind = 2 + std::fpclassify(x);  // a distinct positive code per kind
  return std::signbit(x) ? -kind : kind + 100;
}

}  // namespace

extern "C" {

Boolean DoublesEqual(double a, double b) {
  if (a < b || a > b) return kFalse;
  return DoubleClass(a) == DoubleClass(b);
}

Boolean DoublesLessThan(double a, double b) { return a < b; }

Boolean DoublesLTE(double a, double b) { return DoublesLessThan(a, b) || DoublesEqual(a, b); }

/* Relative to the mean magnitude, so the test holds for negative numbers too. */
Boolean DoublesNearlyEqual(double a, double b, double tolerance) {
  return std::fabs(a - b) <= (std::fabs(a) + std::fabs(b)) * tolerance / 2;
}

double ReturnBiggestDoubleT(void) { return DBL_MAX; }
double ReturnSmallestDoubleT(void) { return DBL_MIN; }

SInt16 iMin(SInt16 a, SInt16 b) { return a < b ? a : b; }
SInt16 iMax(SInt16 a, SInt16 b) { return a > b ? a : b; }
SInt32 LMin(SInt32 a, SInt32 b) { return a < b ? a : b; }
SInt32 LMax(SInt32 a, SInt32 b) { return a > b ? a : b; }

float FMin(float a, float b) {
  if (b <= a || std::isnan(a) || std::isnan(b)) return b;
  return a;
}

float FMax(float a, float b) { return b >= a ? b : a; }

float FloatFloor(float x) { return std::floor(x); }

SInt16 iSign(SInt16 x) { return SInt16((x > 0) - (x < 0)); }
SInt32 iAbs(SInt16 x) { return x < 0 ? -SInt32(x) : SInt32(x); }
/* The magnitude of the most negative long does not fit; it comes back unchanged. */
SInt32 LAbs(SInt32 x) { return SInt32(x < 0 ? -int64_t(x) : int64_t(x)); }
double DAbs(double x) { return x >= 0 ? x : -x; }

double Log10(double x) { return std::log(x) / kLn10; }

double LogBase(double base, double x) {
  if (base == 10) return Log10(x);
  return std::log(x) / std::log(base);
}

/* Values that do not fit a long give the missing long rather than an undefined cast. */
SInt32 RoundToLong(double x) {
  double rounded = x >= 0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5);
  if (!(rounded >= double(INT32_MIN) && rounded <= double(INT32_MAX))) return INT32_MIN;
  return SInt32(rounded);
}

double nkPower(double x, double y) { return std::pow(x, y); }

SInt16 SignedFixRound(Fixed x) {
  int64_t magnitude = x < 0 ? -int64_t(x) : int64_t(x);
  int64_t rounded = (magnitude + kFixedHalf) >> kFixedShift;
  return SInt16(x < 0 ? -rounded : rounded);
}

Boolean IsNanOrInfinite(double x) { return std::isnan(x) || std::isinf(x); }

SInt16 NormalizeDegrees(SInt16 angle) {
  int a = angle;
  while (a < 0) a += kDegreesPerTurn;
  return SInt16(a % kDegreesPerTurn);
}

void NormalizeUnits(SInt16* major, SInt16* minor, SInt16 minorPerMajor, Boolean oneBased) {
  int n = minorPerMajor;
  if (n <= 0) return;
  int base = oneBased ? 1 : 0;
  int offset = *minor - base;
  if (offset >= 0 && offset < n) return;
  int carry = offset / n;
  int rest = offset % n;
  if (rest < 0) {
    rest += n;
    carry -= 1;
  }
  *major = SInt16(*major + carry);
  *minor = SInt16(base + rest);
}

void GetRectSize(const Rect* r, SInt16* width, SInt16* height) {
  *width = SInt16(r->right - r->left);
  *height = SInt16(r->bottom - r->top);
}

void GetRectCenter(const Rect* r, SInt16* h, SInt16* v) {
  *h = SInt16((r->left + r->right) >> 1);
  *v = SInt16((r->top + r->bottom) >> 1);
}

}  // extern "C"
