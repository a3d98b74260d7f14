/*
** Toolbox rounding codes and value classes mapped onto the host's C library.
** The host keeps the one rounding state; nothing here caches it, so libc
** calls and these calls always agree. Traps are never enabled: 0/0 must give
** a NaN for the program's statistics to treat as missing.
*/
#include "platform/numerics/fenv.h"

#include <cfenv>
#include <cmath>
#include <cstring>

namespace {

/* x87 control word: rounding control occupies bits 10-11. */
constexpr unsigned kX87RoundingShift = 10;
constexpr unsigned kX87RoundingMask = 3;

int HostModeForDirection(SInt16 direction) {
  switch (direction) {
    case kRoundToNearest: return FE_TONEAREST;
    case kRoundTowardZero: return FE_TOWARDZERO;
    case kRoundUpward: return FE_UPWARD;
    case kRoundDownward: return FE_DOWNWARD;
    default: return -1;
  }
}

}  // namespace

extern "C" {

SInt16 ToolboxGetRound(void) {
  switch (std::fegetround()) {
    case FE_TOWARDZERO: return kRoundTowardZero;
    case FE_UPWARD: return kRoundUpward;
    case FE_DOWNWARD: return kRoundDownward;
    default: return kRoundToNearest;
  }
}

SInt16 ToolboxSetRound(SInt16 direction) {
  const int mode = HostModeForDirection(direction);
  if (mode < 0) return 1;
  return std::fesetround(mode) == 0 ? 0 : 1;
}

void SetFPUControlWord(UInt16 controlWord) {
  /* x87 numbering: 0 nearest, 1 down, 2 up, 3 toward zero. Exception masks
     and precision control are ignored: unmasking would make invalid
     operations trap, and arithmetic is always done in double. */
  static const SInt16 kDirectionForX87[4] = {kRoundToNearest, kRoundDownward, kRoundUpward,
                                             kRoundTowardZero};
  ToolboxSetRound(kDirectionForX87[(controlWord >> kX87RoundingShift) & kX87RoundingMask]);
}

double Rint(double x) { return std::nearbyint(x); }

SInt32 rinttol(double x) {
  const double r = std::nearbyint(x);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return kRintToLongOutOfRange;
  return static_cast<SInt32>(r);
}

SInt16 FPClassifyD(double x) {
  switch (std::fpclassify(x)) {
    case FP_NAN: {
      uint64_t bits;
      std::memcpy(&bits, &x, sizeof bits);
      return (bits & (uint64_t(1) << 51)) ? kFPQuietNaN : kFPSignalingNaN;
    }
    case FP_INFINITE: return kFPInfinite;
    case FP_ZERO: return kFPZero;
    case FP_SUBNORMAL: return kFPSubnormal;
    default: return kFPNormal;
  }
}

SInt16 FPClassifyF(float x) {
  switch (std::fpclassify(x)) {
    case FP_NAN: {
      uint32_t bits;
      std::memcpy(&bits, &x, sizeof bits);
      return (bits & (uint32_t(1) << 22)) ? kFPQuietNaN : kFPSignalingNaN;
    }
    case FP_INFINITE: return kFPInfinite;
    case FP_ZERO: return kFPZero;
    case FP_SUBNORMAL: return kFPSubnormal;
    default: return kFPNormal;
  }
}

double FPInfinity(void) { return HUGE_VAL; }
}
