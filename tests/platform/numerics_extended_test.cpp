// Extended-precision forms: widening, narrowing and byte orders.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/numerics/extended.h"
#include "platform/numerics/fenv.h"

namespace {

uint64_t ExtendedBits(double x) { return std::bit_cast<uint64_t>(x); }

double ExtendedFromBits(uint64_t b) { return std::bit_cast<double>(b); }

extended80 Make80(UInt16 exp, uint64_t significand) {
  return extended80{exp,
                    {UInt16(significand >> 48), UInt16(significand >> 32), UInt16(significand >> 16),
                     UInt16(significand)}};
}

uint64_t Significand(const extended80& x) {
  return (uint64_t(x.man[0]) << 48) | (uint64_t(x.man[1]) << 32) | (uint64_t(x.man[2]) << 16) | x.man[3];
}

class ExtendedRoundingGuard {
 public:
  explicit ExtendedRoundingGuard(SInt16 direction) { ToolboxSetRound(direction); }
  ~ExtendedRoundingGuard() { ToolboxSetRound(kRoundToNearest); }
};

/* Bit patterns worked out by hand from the two formats' definitions. */
TEST(NumericsExtended, DoublesWidenToKnownPatterns) {
  struct Case {
    uint64_t doubleBits;
    UInt16 exp;
    uint64_t significand;
  };
  const Case cases[] = {
      {ExtendedBits(1.0), 0x3FFF, 0x8000000000000000ull},
      {ExtendedBits(-2.0), 0xC000, 0x8000000000000000ull},
      {ExtendedBits(0.1), 0x3FFB, 0xCCCCCCCCCCCCD000ull},
      {ExtendedBits(0.0), 0x0000, 0},
      {ExtendedBits(-0.0), 0x8000, 0},
      {ExtendedBits(HUGE_VAL), 0x7FFF, 0x8000000000000000ull},
      {ExtendedBits(-HUGE_VAL), 0xFFFF, 0x8000000000000000ull},
      {ExtendedBits(DBL_MAX), 0x43FE, 0xFFFFFFFFFFFFF800ull},
      {ExtendedBits(DBL_MIN), 0x3C01, 0x8000000000000000ull},
      {ExtendedBits(5e-324), 0x3BCD, 0x8000000000000000ull}, /* subnormal double, normal extended */
      {0x000FFFFFFFFFFFFFull, 0x3C00, 0xFFFFFFFFFFFFF000ull},
      {0xFFF80000000000FFull, 0xFFFF, 0xC00000000007F800ull}, /* the stored missing value */
      {0x7FF0000000000001ull, 0x7FFF, 0x8000000000000800ull}, /* signalling NaN */
  };
  for (const Case& c : cases) {
    const double x = ExtendedFromBits(c.doubleBits);
    extended80 e;
    ldtox80(&x, &e);
    EXPECT_EQ(e.exp, c.exp) << std::hex << c.doubleBits;
    EXPECT_EQ(Significand(e), c.significand) << std::hex << c.doubleBits;
    EXPECT_EQ(ExtendedBits(x80told(&e)), c.doubleBits) << std::hex << c.doubleBits;

    extended96 w;
    ldtox96(&x, &w);
    EXPECT_EQ(w.exp, c.exp);
    EXPECT_EQ(w.expCopy, c.exp);
    EXPECT_EQ(ExtendedBits(x96told(&w)), c.doubleBits);
  }
}

TEST(NumericsExtended, TwelveByteFormIgnoresTheCopiedWord) {
  const extended96 w{0x3FFF, 0x1234, {0xC000, 0, 0, 0}};
  EXPECT_EQ(x96told(&w), 1.5);
}

TEST(NumericsExtended, NarrowingRoundsOnceInTheCurrentDirection) {
  struct Case {
    SInt16 direction;
    UInt16 exp;
    uint64_t significand;
    uint64_t expectedBits;
  };
  const uint64_t one = ExtendedBits(1.0);
  const Case cases[] = {
      /* 1 + 2^-53: a tie, to the even 1.0 */
      {kRoundToNearest, 0x3FFF, 0x8000000000000400ull, one},
      /* 1 + 3 x 2^-53: a tie, to the even 1 + 2^-51 */
      {kRoundToNearest, 0x3FFF, 0x8000000000000C00ull, one + 2},
      /* 1 + 2^-53 + 2^-63: above the tie */
      {kRoundToNearest, 0x3FFF, 0x8000000000000401ull, one + 1},
      {kRoundUpward, 0x3FFF, 0x8000000000000001ull, one + 1},
      {kRoundDownward, 0xBFFF, 0x8000000000000001ull, ExtendedBits(-1.0) + 1},
      {kRoundTowardZero, 0x3FFF, 0xFFFFFFFFFFFFFFFFull, ExtendedBits(2.0) - 1},
      /* all ones rounds up into the next power of two */
      {kRoundToNearest, 0x3FFF, 0xFFFFFFFFFFFFFFFFull, ExtendedBits(2.0)},
      /* 2^1024 and above: overflow */
      {kRoundToNearest, 0x43FF, 0x8000000000000000ull, ExtendedBits(HUGE_VAL)},
      {kRoundTowardZero, 0x43FF, 0x8000000000000000ull, ExtendedBits(DBL_MAX)},
      {kRoundToNearest, 0x43FE, 0xFFFFFFFFFFFFFC00ull, ExtendedBits(HUGE_VAL)},
      /* 2^-1075 is half the least subnormal: a tie to zero; 1.5 x 2^-1075 rounds up */
      {kRoundToNearest, 0x3BCC, 0x8000000000000000ull, 0},
      {kRoundToNearest, 0x3BCC, 0xC000000000000000ull, 1},
      {kRoundUpward, 0x3BCC, 0x8000000000000000ull, 1},
      /* 3 x 2^-1075 is a tie between subnormals 1 and 2 units: to the even 2 */
      {kRoundToNearest, 0x3BCD, 0xC000000000000000ull, 2},
      /* a subnormal extended is far below the double range */
      {kRoundToNearest, 0x0000, 0x4000000000000000ull, 0},
      {kRoundUpward, 0x0000, 0x4000000000000000ull, 1},
      /* an unnormal (integer bit clear) is read by its value */
      {kRoundToNearest, 0x4000, 0x4000000000000000ull, one},
      /* a NaN whose payload lies only in the bits a double drops stays a NaN */
      {kRoundToNearest, 0x7FFF, 0x8000000000000001ull, 0x7FF8000000000000ull},
  };
  for (const Case& c : cases) {
    ExtendedRoundingGuard guard(c.direction);
    const extended80 e = Make80(c.exp, c.significand);
    EXPECT_EQ(ExtendedBits(x80told(&e)), c.expectedBits)
        << std::hex << c.direction << " " << c.exp << " " << c.significand;
  }
}

TEST(NumericsExtended, ByteOrdersOfTheTenByteForm) {
  UInt8 bytes[kExtended80Size];
  DoubleToX80Bytes(1.0, bytes, kTrue);
  const UInt8 big[kExtended80Size] = {0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(bytes, big, sizeof bytes), 0);
  DoubleToX80Bytes(1.0, bytes, kFalse);
  const UInt8 little[kExtended80Size] = {0xFF, 0x3F, 0x00, 0x80, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(bytes, little, sizeof bytes), 0);
  EXPECT_EQ(X80BytesToDouble(big, kTrue), 1.0);
  EXPECT_EQ(X80BytesToDouble(little, kFalse), 1.0);
  const UInt8 tenth[kExtended80Size] = {0x3F, 0xFB, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCD};
  EXPECT_EQ(X80BytesToDouble(tenth, kTrue), 0.1); /* 0.1 in full extended precision */
}

}  // namespace
