// Decimal conversions: correctly rounded digits, rounding directions, fixed style and specials.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/numerics/decimal.h"
#include "platform/numerics/fenv.h"

/* Expected digit strings were derived independently of this code, from the
   doubles' exact binary values with an arbitrary-precision decimal library. */

namespace {

// Holds a rounding direction for one scope. The destructor goes back to nearest, not to the
// direction found on entry, so an inner guard would end an outer one's direction early.
class RoundingGuard {
 public:
  explicit RoundingGuard(SInt16 direction) { EXPECT_EQ(ToolboxSetRound(direction), 0); }
  ~RoundingGuard() { ToolboxSetRound(kRoundToNearest); }
};

/* "-digits" with the exponent beside it, so one comparison shows all three fields. */
std::string Show(const decimal& d) {
  // The sign comes from its own field, so negative zero shows as "-0e0" and stays distinct from
  // "0e0".
  std::string s = d.sgn ? "-" : "";
  // The digits are counted by the length field, so the append takes exactly that many characters
  // and looks for no terminator.
  s.append(reinterpret_cast<const char*>(d.sig.text), d.sig.length);
  return s + "e" + std::to_string(d.exp);
}

// For FLOATDECIMAL, digits counts significant digits; for FIXEDDECIMAL it counts decimal places
// and may be negative. The record starts uninitialized, so num2dec has to fill every field that
// Show reads.
std::string Num2Dec(double x, SInt8 style, SInt16 digits) {
  const decform f{style, 0, digits};
  decimal d;
  num2dec(&f, x, &d);
  return Show(d);
}

// Builds the value digits x 10^exp, so "1" with exponent -1 is 0.1. The length is not checked
// against the record, so callers must pass text that fits.
decimal MakeDecimal(bool negative, const char* digits, SInt16 exp) {
  decimal d{};
  d.sgn = negative ? 1 : 0;
  d.exp = exp;
  d.sig.length = static_cast<UInt8>(std::strlen(digits));
  std::memcpy(d.sig.text, digits, d.sig.length);
  return d;
}

// Comparing bits tells -0.0 from 0.0 and lets a NaN match itself, neither of which == on doubles
// does.
uint64_t Bits(double x) { return std::bit_cast<uint64_t>(x); }

double FromBits(uint64_t b) { return std::bit_cast<double>(b); }

// Twenty digits go past the 17 that identify a double, so they show the stored binary value: 1e23
// reads 99999999999999991611e3, not a one and zeros.
TEST(NumericsDecimal, FloatStyleGivesCorrectlyRoundedTwentyDigits) {
  struct Case {
    double x;
    const char* expected;
  };
  const Case cases[] = {
      {0.1, "10000000000000000555e-20"},
      {1.0 / 3.0, "33333333333333331483e-20"},
      {2.0 / 3.0, "66666666666666662966e-20"},
      {M_PI, "31415926535897931160e-19"},
      {5e-324, "49406564584124654418e-343"},
      {DBL_MAX, "17976931348623157081e289"},
      {1e23, "99999999999999991611e3"},
      {DBL_MIN, "22250738585072013831e-327"},
      {-0.1, "-10000000000000000555e-20"},
  };
  for (const Case& c : cases) EXPECT_EQ(Num2Dec(c.x, FLOATDECIMAL, 20), c.expected) << c.x;
}

TEST(NumericsDecimal, FloatStyleKeepsTrailingZerosCarriesAndClampsDigits) {
  EXPECT_EQ(Num2Dec(1.5, FLOATDECIMAL, 3), "150e-2");
  // Rounding to three digits carries out of 999 into 1000. The record keeps three digits and
  // raises the exponent instead, giving 100e-1, which is 10.0.
  EXPECT_EQ(Num2Dec(9.99999, FLOATDECIMAL, 3), "100e-1");
  EXPECT_EQ(Num2Dec(0.125, FLOATDECIMAL, 2), "12e-2"); /* exact tie goes to even */
  // Also an exact tie, but here the even neighbour of 37|5 is above, so the result goes up to 38.
  EXPECT_EQ(Num2Dec(0.375, FLOATDECIMAL, 2), "38e-2");
  // A request for 40 digits is cut to 20, and the request for 0 below is raised to 1.
  EXPECT_EQ(Num2Dec(0.1, FLOATDECIMAL, 40), "10000000000000000555e-20");
  EXPECT_EQ(Num2Dec(0.1, FLOATDECIMAL, 0), "1e-1");
}

// Directions apply to the signed value, not to its magnitude. The double 0.1 lies slightly above
// one tenth, so rounding up gives 10001 and rounding down 10000; for -0.1 the two swap, and
// downward moves away from zero.
TEST(NumericsDecimal, RoundingFollowsTheCurrentDirection) {
  struct Case {
    SInt16 direction;
    double x;
    SInt8 style;
    SInt16 digits;
    const char* expected;
  };
  const Case cases[] = {
      {kRoundUpward, 0.1, FLOATDECIMAL, 5, "10001e-5"},
      {kRoundDownward, 0.1, FLOATDECIMAL, 5, "10000e-5"},
      {kRoundDownward, -0.1, FLOATDECIMAL, 5, "-10001e-5"},
      {kRoundUpward, -0.1, FLOATDECIMAL, 5, "-10000e-5"},
      {kRoundTowardZero, -0.1, FLOATDECIMAL, 5, "-10000e-5"},
      {kRoundUpward, 0.125, FLOATDECIMAL, 2, "13e-2"},
      {kRoundDownward, -2.5, FIXEDDECIMAL, 0, "-3e0"},
      {kRoundUpward, 0.001, FIXEDDECIMAL, 2, "1e-2"},
      {kRoundTowardZero, 0.999, FIXEDDECIMAL, 0, "0e0"},
  };
  for (const Case& c : cases) {
    RoundingGuard guard(c.direction);
    EXPECT_EQ(Num2Dec(c.x, c.style, c.digits), c.expected) << c.direction << " " << c.x;
  }
}

TEST(NumericsDecimal, FixedStyleRoundsAtTheDecimalPlace) {
  struct Case {
    double x;
    SInt16 decimals;
    const char* expected;
  };
  const Case cases[] = {
      {1234.5678, 2, "123457e-2"},
      {0.005, 2, "1e-2"}, /* the double lies just above 0.005 */
      {99.995, 2, "10000e-2"},
      {9.5, 0, "10e0"},
      {2.5, 0, "2e0"},
      {3.5, 0, "4e0"},
      {12345.0, -2, "123e2"},
      {100.0, 2, "10000e-2"},
      {12345678901234567890.0, 0, "12345678901234567168e0"},
      {0.001, 2, "0e-2"}, /* rounds to zero */
      {0.0, 3, "0e-3"},
      {-0.0, 0, "-0e0"},
      /* more digits than the record holds: trailing zeros give way, else "?" */
      {12345678901234567890.0, 1, "12345678901234567168e0"},
      {1e20, 2, "10000000000000000000e1"},
      {1e23, 0, "?e0"}, /* 99999999999999991611392 */
      {1e300, 2, "?e0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Num2Dec(c.x, FIXEDDECIMAL, c.decimals), c.expected) << c.x;
}

// A NaN is "N" followed by the 13 hex digits of its 52-bit fraction, with the sign kept in its own
// field. Infinity is "I", and both carry exponent 0.
TEST(NumericsDecimal, SpecialValuesSpellIAndN) {
  EXPECT_EQ(Num2Dec(HUGE_VAL, FLOATDECIMAL, 5), "Ie0");
  EXPECT_EQ(Num2Dec(-HUGE_VAL, FIXEDDECIMAL, 2), "-Ie0");
  EXPECT_EQ(Num2Dec(0.0, FLOATDECIMAL, 5), "0e0");
  const double missing = FromBits(0xFFF80000000000FFull);
  EXPECT_EQ(Num2Dec(missing, FLOATDECIMAL, 5), "-N80000000000FFe0");
}

TEST(NumericsDecimal, Dec2NumRoundsCorrectlyAndKeepsNaNPayloads) {
  decimal d = MakeDecimal(false, "1", -1);
  EXPECT_EQ(dec2num(&d), 0.1);
  // These digits are cut slightly below the exact DBL_MAX, so the conversion must round to it
  // without overflowing.
  d = MakeDecimal(false, "17976931348623157081", 289);
  EXPECT_EQ(dec2num(&d), DBL_MAX);
  d = MakeDecimal(false, "24703282292062327209", -343); /* just above half the least subnormal */
  EXPECT_EQ(dec2num(&d), 5e-324);
  d = MakeDecimal(false, "24703282292062327208", -343); /* just below */
  EXPECT_EQ(dec2num(&d), 0.0);
  d = MakeDecimal(true, "9007199254740993", 0); /* halfway between two doubles */
  EXPECT_EQ(dec2num(&d), -9007199254740992.0);
  {
    // The same record is converted again: 2^53 + 1 lies between ...992 and ...994, and for the
    // negative value downward means the larger magnitude. The block ends the guard, so the
    // conversions below round to nearest again.
    RoundingGuard guard(kRoundDownward);
    EXPECT_EQ(dec2num(&d), -9007199254740994.0);
  }
  d = MakeDecimal(false, "1", 400);
  EXPECT_EQ(dec2num(&d), HUGE_VAL);
  d = MakeDecimal(true, "I", 0);
  EXPECT_EQ(dec2num(&d), -HUGE_VAL);
  d = MakeDecimal(true, "N80000000000FF", 0);
  EXPECT_EQ(Bits(dec2num(&d)), 0xFFF80000000000FFull);
  // A stray character makes the whole record a NaN; the leading 12 is not used.
  d = MakeDecimal(false, "12x", 0);
  EXPECT_TRUE(std::isnan(dec2num(&d)));
}

TEST(NumericsDecimal, DoublesSurviveNum2DecAndDec2Num) {
  const double values[] = {0.1, 1.0 / 3.0, M_PI, 5e-324, DBL_MAX, DBL_MIN, -123.456, 1e23, -0.0};
  // Seventeen significant digits are enough to bring any finite double back exactly under rounding
  // to nearest.
  const decform f{FLOATDECIMAL, 0, 17};
  for (double x : values) {
    decimal d;
    num2dec(&f, x, &d);
    EXPECT_EQ(Bits(dec2num(&d)), Bits(x)) << x;
  }
  decimal d;
  num2dec(&f, FromBits(0xFFF80000000000FFull), &d);
  EXPECT_EQ(Bits(dec2num(&d)), 0xFFF80000000000FFull);
}

TEST(NumericsDecimal, Dec2FRoundsOnceToFloat) {
  /* Just below the halfway point above 1 + 2^-23: through a double it would
     land exactly on the halfway point and round up to the even 1 + 2^-22. */
  decimal d = MakeDecimal(false, "10000001788139343261", -19);
  const float f = dec2f(&d);
  EXPECT_EQ(std::bit_cast<uint32_t>(f), 0x3F800001u);
  d = MakeDecimal(true, "N80000000000FF", 0);
  const float missing = dec2f(&d);
  // The payload's low bits FF stay in the float's low bits. An ordinary narrowing keeps the top
  // fraction bits and would lose them.
  EXPECT_EQ(std::bit_cast<uint32_t>(missing), 0xFFC000FFu);
}

// The index is an absolute position, moved from the start to just past the number: "x42" read from
// 1 ends at 3. The prefix flag is 1 when the text is a number or could still grow into one, so
// "12e" gives 1 and "12e+x" gives 0, both stopping at index 2.
TEST(NumericsDecimal, Str2DecReportsIndexPrefixAndRecord) {
  struct Case {
    const char* text;
    SInt16 start;
    SInt16 index;
    SInt16 validPrefix;
    const char* record;
  };
  // Leading and trailing zeros are stripped, and the exponent stops at 32767. In the 24-digit row
  // the first 20 digits end in 890, but the record ends in 891 because the dropped 1234 is not
  // zero.
  const Case cases[] = {
      {"12", 0, 2, 1, "12e0"},
      {"-1.25e3", 0, 7, 1, "-125e1"},
      {"  .5", 0, 4, 1, "5e-1"},
      {"5.", 0, 2, 1, "5e0"},
      {"0.00120", 0, 7, 1, "12e-4"},
      {"12e", 0, 2, 1, "12e0"},
      {"12e+x", 0, 2, 0, "12e0"},
      {"1.2.3", 0, 3, 0, "12e-1"},
      {"abc", 0, 0, 0, "0e0"},
      {"-", 0, 0, 1, "-0e0"},
      {"", 0, 0, 1, "0e0"},
      {"x42", 1, 3, 1, "42e0"},
      {"INF", 0, 3, 1, "Ie0"},
      {"-inf", 0, 4, 1, "-Ie0"},
      {"IN", 0, 0, 1, "0e0"},
      {"NAN(255)", 0, 8, 1, "N80000000000FFe0"},
      {"nan", 0, 3, 1, "N8000000000000e0"},
      {"1e99999", 0, 7, 1, "1e32767"},
      {"123456789012345678901234", 0, 24, 1, "12345678901234567891e4"},
  };
  for (const Case& c : cases) {
    SInt16 ix = c.start;
    // No row expects -1, so a flag that str2dec failed to write would be noticed.
    SInt16 vp = -1;
    decimal d;
    str2dec(c.text, &ix, &d, &vp);
    EXPECT_EQ(ix, c.index) << c.text;
    EXPECT_EQ(vp, c.validPrefix) << c.text;
    EXPECT_EQ(Show(d), c.record) << c.text;
  }
}

TEST(NumericsDecimal, Str2DecKeepsTheHalfwayDecisionOfDroppedDigits) {
  /* 9007199254740993 is halfway between two doubles; any further non-zero
     digit must push the result up even though the record cannot hold it. */
  SInt16 ix = 0;
  SInt16 vp = 0;
  decimal d;
  str2dec("9007199254740993.0000000001", &ix, &d, &vp);
  EXPECT_EQ(dec2num(&d), 9007199254740994.0);
  // The first call moved the index to the end of its text, so it must be reset before reading
  // again. With only zeros dropped the tie remains and goes to the even ...992.
  ix = 0;
  str2dec("9007199254740993.0000000000", &ix, &d, &vp);
  EXPECT_EQ(dec2num(&d), 9007199254740992.0);
}

}  // namespace
