/*
** Conversions between IEEE double and the 80-bit extended format (15-bit
** exponent, bias 16383, 64-bit significand with an explicit integer bit),
** done on the bits so that they hold on hosts whose long double is not the
** 80-bit format. Narrowing rounds once by the IEEE 754 rules of the current
** direction: the significand is cut at the double's precision (53 bits, or
** fewer for a subnormal result) and the cut bits decide, through a guard bit
** and a sticky bit, whether the kept part steps up.
*/
#include "platform/numerics/extended.h"

#include <cstring>

#include "platform/big_endian.h"
#include "platform/numerics/fenv.h"

namespace {

constexpr int kExtBias = 16383;
constexpr int kDoubleBias = 1023;
constexpr UInt16 kExtMaxExponent = 0x7FFF;
constexpr int kDoubleFractionBits = 52;
constexpr uint64_t kDoubleFractionMask = (uint64_t(1) << kDoubleFractionBits) - 1;
constexpr uint64_t kDoubleQuietBit = uint64_t(1) << 51;
constexpr uint64_t kExtIntegerBit = uint64_t(1) << 63;
constexpr int kDoubleMinExponent = -1022;
constexpr int kDoubleMaxExponent = 1023;
constexpr int kFractionShift = 63 - kDoubleFractionBits; /* 11 */

double FromBits(uint64_t bits) {
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

uint64_t ToBits(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

/* The largest finite double or infinity, as the direction decides for an overflow. */
double Overflow(bool negative) {
  const SInt16 dir = ToolboxGetRound();
  const bool toInfinity = dir == kRoundToNearest || (dir == kRoundUpward && !negative) ||
                          (dir == kRoundDownward && negative);
  const uint64_t magnitude = toInfinity ? uint64_t(0x7FF) << kDoubleFractionBits
                                        : (uint64_t(0x7FE) << kDoubleFractionBits) | kDoubleFractionMask;
  return FromBits((uint64_t(negative) << 63) | magnitude);
}

bool StepsUp(bool guard, bool sticky, bool lastOdd, bool negative) {
  switch (ToolboxGetRound()) {
    case kRoundTowardZero: return false;
    case kRoundUpward: return (guard || sticky) && !negative;
    case kRoundDownward: return (guard || sticky) && negative;
    default: return guard && (sticky || lastOdd);
  }
}

/* sign, biased 15-bit exponent and 64-bit significand -> double */
double ExtendedToDouble(bool negative, int biased, uint64_t significand) {
  const uint64_t sign = uint64_t(negative) << 63;
  if (biased == kExtMaxExponent) {
    const uint64_t fraction = significand & ~kExtIntegerBit;
    if (fraction == 0) return FromBits(sign | (uint64_t(0x7FF) << kDoubleFractionBits));
    uint64_t f = fraction >> kFractionShift;
    if (f == 0) f = kDoubleQuietBit; /* payload only in the cut bits: stay a NaN */
    return FromBits(sign | (uint64_t(0x7FF) << kDoubleFractionBits) | f);
  }
  if (significand == 0) return FromBits(sign);
  /* Normalise: the value is significand x 2^(e - 63) with the top bit set. */
  int e = (biased == 0 ? 1 : biased) - kExtBias;
  while ((significand & kExtIntegerBit) == 0) {
    significand <<= 1;
    --e;
  }
  if (e > kDoubleMaxExponent) return Overflow(negative);
  /* Bits of precision the result keeps: 53 when normal, fewer when subnormal. */
  const int precision = e >= kDoubleMinExponent ? 53 : 53 - (kDoubleMinExponent - e);
  uint64_t kept;
  bool guard;
  bool sticky;
  if (precision <= 0) {
    kept = 0;
    guard = precision == 0; /* the top bit is the guard exactly at the boundary */
    sticky = precision == 0 ? (significand << 1) != 0 : true;
  } else {
    const int drop = 64 - precision;
    kept = significand >> drop;
    guard = (significand >> (drop - 1)) & 1;
    sticky = (significand & ((uint64_t(1) << (drop - 1)) - 1)) != 0;
  }
  if (StepsUp(guard, sticky, kept & 1, negative)) ++kept;
  if (e >= kDoubleMinExponent) {
    if (kept >> 53) { /* carried into a new power of two */
      kept >>= 1;
      ++e;
      if (e > kDoubleMaxExponent) return Overflow(negative);
    }
    const uint64_t biasedOut = uint64_t(e + kDoubleBias);
    return FromBits(sign | (biasedOut << kDoubleFractionBits) | (kept & kDoubleFractionMask));
  }
  /* Subnormal: kept counts units of 2^-1074; a carry into bit 52 yields the
     smallest normal, which the same bit pattern already spells. */
  return FromBits(sign | kept);
}

void DoubleToExtended(double x, UInt16* exp, uint64_t* significand) {
  const uint64_t bits = ToBits(x);
  const UInt16 sign = static_cast<UInt16>((bits >> 63) << 15);
  const int biased = static_cast<int>((bits >> kDoubleFractionBits) & 0x7FF);
  uint64_t fraction = bits & kDoubleFractionMask;
  if (biased == 0x7FF) {
    *exp = sign | kExtMaxExponent;
    *significand = kExtIntegerBit | (fraction << kFractionShift);
    return;
  }
  if (biased == 0) {
    if (fraction == 0) {
      *exp = sign;
      *significand = 0;
      return;
    }
    /* Subnormal double: normalise, the extended range holds it as normal. */
    int e = kDoubleMinExponent;
    uint64_t m = fraction << kFractionShift;
    while ((m & kExtIntegerBit) == 0) {
      m <<= 1;
      --e;
    }
    *exp = sign | static_cast<UInt16>(e + kExtBias);
    *significand = m;
    return;
  }
  *exp = sign | static_cast<UInt16>(biased - kDoubleBias + kExtBias);
  *significand = kExtIntegerBit | (fraction << kFractionShift);
}

uint64_t JoinWords(const UInt16 man[4]) {
  return (uint64_t(man[0]) << 48) | (uint64_t(man[1]) << 32) | (uint64_t(man[2]) << 16) | man[3];
}

void SplitWords(uint64_t m, UInt16 man[4]) {
  for (int i = 0; i < 4; ++i) man[i] = static_cast<UInt16>(m >> (48 - 16 * i));
}

UInt16 ReadWord(const UInt8* p, bool bigEndian) {
  return bigEndian ? nbbe::GetU16(p) : static_cast<UInt16>((p[1] << 8) | p[0]);
}

void WriteWord(UInt8* p, UInt16 w, bool bigEndian) {
  if (bigEndian) {
    nbbe::PutU16(p, w);
    return;
  }
  p[0] = static_cast<UInt8>(w);
  p[1] = static_cast<UInt8>(w >> 8);
}

}  // namespace

extern "C" {

double x80told(const extended80* x80) {
  return ExtendedToDouble((x80->exp & 0x8000) != 0, x80->exp & kExtMaxExponent, JoinWords(x80->man));
}

void ldtox80(const double* x, extended80* x80) {
  uint64_t m;
  DoubleToExtended(*x, &x80->exp, &m);
  SplitWords(m, x80->man);
}

double x96told(const extended96* x96) {
  return ExtendedToDouble((x96->exp & 0x8000) != 0, x96->exp & kExtMaxExponent, JoinWords(x96->man));
}

void ldtox96(const double* x, extended96* x96) {
  uint64_t m;
  DoubleToExtended(*x, &x96->exp, &m);
  x96->expCopy = x96->exp;
  SplitWords(m, x96->man);
}

double X80BytesToDouble(const UInt8 bytes[kExtended80Size], Boolean bigEndian) {
  extended80 x;
  x.exp = ReadWord(bytes, bigEndian);
  for (int i = 0; i < 4; ++i) x.man[i] = ReadWord(bytes + 2 + 2 * i, bigEndian);
  return x80told(&x);
}

void DoubleToX80Bytes(double x, UInt8 bytes[kExtended80Size], Boolean bigEndian) {
  extended80 e;
  ldtox80(&x, &e);
  WriteWord(bytes, e.exp, bigEndian);
  for (int i = 0; i < 4; ++i) WriteWord(bytes + 2 + 2 * i, e.man[i], bigEndian);
}
}
