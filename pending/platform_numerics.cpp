/*
** Stand-in for the platform's 16-bit generator: one Lehmer step
** (seed <- 16807 * seed mod 2^31 - 1) per call on a private seed that
** starts at 1, answering the low 16 bits of the new seed as a signed
** value, with -32768 folded to 0 so that the range is symmetric.
*/
#include "pending/platform_numerics.h"

namespace {

constexpr UInt64 kLehmerMultiplier = 16807;
constexpr UInt64 kLehmerModulus = 2147483647;

UInt64 gRandomSeed = 1;

}  // namespace

extern "C" {

SInt16 Random(void) {
  gRandomSeed = (gRandomSeed * kLehmerMultiplier) % kLehmerModulus;
  SInt16 value = SInt16(UInt16(gRandomSeed & 0xFFFF));
  return value == -32768 ? SInt16(0) : value;
}
}
