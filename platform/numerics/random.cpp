/*
** Lehmer generators (D. H. Lehmer 1951; multiplier 16807 and modulus
** 2^31 - 1 from S. K. Park and K. W. Miller, "Random number generators: good
** ones are hard to find", CACM 31(10), 1988).
**
** Random reduces the 47-bit product the way QuickDraw does, with one fold:
** low 31 bits plus the bits above them. For seeds 1..2^31-2 that is the exact
** residue except when the fold lands on or above the modulus, where the seed
** keeps the unreduced value; the sequence continues identically modulo
** 2^31 - 1, and bit-for-bit with QuickDraw's.
*/
#include "platform/numerics/random.h"

#include <cmath>

namespace {

constexpr UInt32 kLehmerMultiplier = 16807;
constexpr UInt32 kLow31Bits = 0x7FFFFFFF;
constexpr double kLehmerModulus = 2147483647.0;
constexpr UInt32 kRandomMinInt16Bits = 0x8000;

SInt32 gOwnSeed = 1;
SInt32* gSeed = &gOwnSeed;

}  // namespace

extern "C" {

SInt16 Random(void) {
  const UInt64 product = UInt64(static_cast<UInt32>(*gSeed)) * kLehmerMultiplier;
  const UInt32 next = static_cast<UInt32>((product & kLow31Bits) + (product >> 31));
  *gSeed = static_cast<SInt32>(next);
  const UInt32 low = next & 0xFFFF;
  if (low == kRandomMinInt16Bits) return 0;
  return static_cast<SInt16>(low);
}

double randomx(double* x) {
  *x = std::fmod(kLehmerMultiplier * *x, kLehmerModulus);
  return *x;
}

SInt32* RandSeedPtr(void) { return gSeed; }

void PlatformSetRandSeedLocation(SInt32* seed) { gSeed = seed ? seed : &gOwnSeed; }
}
