// Floating-point environment: rounding directions, class codes, NaN payloads and number text.
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "support/pascal_text.h"
#include "platform/numerics/fenv.h"
#include "platform/numerics/numtext.h"

namespace {

double FenvFromBits(uint64_t b) { return std::bit_cast<double>(b); }

float FloatFromBits(uint32_t b) { return std::bit_cast<float>(b); }

// The rounding mode outlives a test, so it is reset after each one, even a failed one. The reset
// calls the host directly and does not depend on the functions under test.
class NumericsFenv : public ::testing::Test {
 protected:
  void TearDown() override { std::fesetround(FE_TONEAREST); }
};

// Each code is checked through the host's own query as well as ToolboxGetRound, so a pair of
// setter and getter that were wrong in the same way would still fail.
TEST_F(NumericsFenv, DirectionCodesMapOntoTheHostModes) {
  const struct {
    SInt16 code;
    int host;
  } cases[] = {{kRoundToNearest, FE_TONEAREST},
               {kRoundTowardZero, FE_TOWARDZERO},
               {kRoundUpward, FE_UPWARD},
               {kRoundDownward, FE_DOWNWARD}};
  for (const auto& c : cases) {
    EXPECT_EQ(ToolboxSetRound(c.code), 0);
    EXPECT_EQ(std::fegetround(), c.host);
    EXPECT_EQ(ToolboxGetRound(), c.code);
  }
  EXPECT_NE(ToolboxSetRound(4), 0);
  // The refused code must leave the mode alone. This relies on kRoundDownward being the last row
  // of the table.
  EXPECT_EQ(ToolboxGetRound(), kRoundDownward);
}

// The direction sits in the bits 0x0C00: 0x0400 is down, 0x0800 up, both together toward zero, and
// neither nearest. The last row follows a toward-zero row, so it shows that clear bits really
// restore nearest.
TEST_F(NumericsFenv, ControlWordSetsOnlyTheRoundingBits) {
  const struct {
    UInt16 word;
    SInt16 code;
  } cases[] = {{0x01FE, kRoundToNearest},
               {0x0400 | 0x3F, kRoundDownward},
               {0x0800 | 0x3F, kRoundUpward},
               {0x0C00 | 0x3F, kRoundTowardZero},
               {0x01F4, kRoundToNearest}};
  for (const auto& c : cases) {
    SetFPUControlWord(c.word);
    EXPECT_EQ(ToolboxGetRound(), c.code) << std::hex << c.word;
  }
  /* Unmasked exception bits never make an invalid operation trap. */
  volatile double zero = 0.0;
  EXPECT_TRUE(std::isnan(zero / zero));
}

// Under nearest, ties go to the even integer: 2.5 gives 2 and 3.5 gives 4.
TEST_F(NumericsFenv, RintAndRinttolRoundInTheCurrentDirection) {
  const struct {
    SInt16 code;
    double x;
    double rint;
  } cases[] = {
      {kRoundToNearest, 2.5, 2}, {kRoundToNearest, 3.5, 4},   {kRoundToNearest, -2.5, -2},
      {kRoundTowardZero, 2.7, 2}, {kRoundTowardZero, -2.7, -2}, {kRoundUpward, 2.1, 3},
      {kRoundUpward, -2.9, -2},  {kRoundDownward, 2.9, 2},    {kRoundDownward, -2.1, -3},
  };
  for (const auto& c : cases) {
    ToolboxSetRound(c.code);
    EXPECT_EQ(Rint(c.x), c.rint) << c.code << " " << c.x;
    EXPECT_EQ(rinttol(c.x), SInt32(c.rint)) << c.code << " " << c.x;
  }
  // The loop ends in the downward direction, under which 2147483647.5 would still fit. The range
  // is judged after rounding: to nearest, .4 falls back to 2147483647, while .5 ties up to
  // 2147483648 and is out of range.
  ToolboxSetRound(kRoundToNearest);
  EXPECT_EQ(rinttol(2147483647.4), 2147483647);
  EXPECT_EQ(rinttol(2147483647.5), kRintToLongOutOfRange);
  EXPECT_EQ(rinttol(-2147483648.0), INT32_MIN);
  EXPECT_EQ(rinttol(-2147483649.0), kRintToLongOutOfRange);
  EXPECT_EQ(rinttol(1e300), kRintToLongOutOfRange);
  EXPECT_EQ(rinttol(std::nan("")), kRintToLongOutOfRange);
}

// The top fraction bit separates a quiet NaN from a signalling one, and the sign does not affect
// the class: 0x8000000000000000 is still zero.
TEST_F(NumericsFenv, ClassCodesOfDoublesAndFloats) {
  const struct {
    uint64_t bits;
    SInt16 cls;
  } doubles[] = {
      {0x7FF0000000000001ull, kFPSignalingNaN}, {0xFFF80000000000FFull, kFPQuietNaN},
      {0x7FF0000000000000ull, kFPInfinite},     {0x8000000000000000ull, kFPZero},
      {0x3FF0000000000000ull, kFPNormal},       {0x0000000000000001ull, kFPSubnormal},
  };
  for (const auto& c : doubles) EXPECT_EQ(FPClassifyD(FenvFromBits(c.bits)), c.cls) << std::hex << c.bits;
  const struct {
    uint32_t bits;
    SInt16 cls;
  } floats[] = {
      {0x7F800001u, kFPSignalingNaN}, {0xFFC000FFu, kFPQuietNaN}, {0xFF800000u, kFPInfinite},
      {0x00000000u, kFPZero},         {0x3F800000u, kFPNormal},   {0x007FFFFFu, kFPSubnormal},
  };
  for (const auto& c : floats) EXPECT_EQ(FPClassifyF(FloatFromBits(c.bits)), c.cls) << std::hex << c.bits;
  EXPECT_EQ(FPInfinity(), HUGE_VAL);
}

TEST_F(NumericsFenv, LibcNanCarriesThePayloadInTheLowBits) {
  /* The missing value is this NaN with the sign bit set. */
  EXPECT_EQ(std::bit_cast<uint64_t>(-std::nan("255")), 0xFFF80000000000FFull);
  EXPECT_EQ(std::bit_cast<uint32_t>(-std::nanf("255")), 0xFFC000FFu);
}

TEST(NumericsNumText, NumToStringAndStringToNum) {
  const struct {
    SInt32 value;
    const char* text;
  } cases[] = {{0, "0"}, {-1, "-1"}, {2147483647, "2147483647"}, {INT32_MIN, "-2147483648"}, {42, "42"}};
  for (const auto& c : cases) {
    Str255 s;
    NumToString(c.value, s);
    // The length is in s[0] and the text starts at s[1], so the string is built from a count.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s + 1), s[0]), c.text);
    SInt32 back = 0;
    StringToNum(s, &back);
    EXPECT_EQ(back, c.value);
  }
  // Text without digits reads as 0, and values too large wrap modulo 2^32: 4294967297 is 2^32 + 1
  // and gives 1.
  const struct {
    const char* text;
    SInt32 value;
  } reads[] = {{"+007", 7}, {"-0", 0}, {"", 0}, {"-", 0}, {"2147483648", INT32_MIN}, {"4294967297", 1}};
  for (const auto& r : reads) {
    Str255 s;
    nbtest::SetPascal(s, r.text);
    // No row expects 99, so a result left unwritten for "" or "-" would fail.
    SInt32 v = 99;
    StringToNum(s, &v);
    EXPECT_EQ(v, r.value) << r.text;
  }
}

}  // namespace
