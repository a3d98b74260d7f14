/*
** Missing values of the floating types. The written value is exactly what
** nan("255") with the sign set gives, so stored files and every comparison
** see one bit pattern; the test accepts any NaN or infinity because
** arithmetic on missing values produces other NaNs and overflow produces
** infinities, and statistics must skip both.
*/
#include "foundation/missing_values.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr uint64_t kMissingDoubleBits = 0xFFF80000000000FFull;
constexpr uint32_t kMissingSingleBits = 0xFFC000FFu;

}  // namespace

extern "C" {

double ReturnMissingDouble(void) {
  double x;
  std::memcpy(&x, &kMissingDoubleBits, sizeof x);
  return x;
}

double ReturnMissingExtended(void) { return ReturnMissingDouble(); }

float ReturnMissingSingle(void) {
  float x;
  std::memcpy(&x, &kMissingSingleBits, sizeof x);
  return x;
}

Boolean IsMissingDouble(double x) { return !std::isfinite(x); }
Boolean IsMissingExtended(double x) { return IsMissingDouble(x); }
Boolean IsMissingSingle(float x) { return !std::isfinite(x); }
}
