// Fixed-point ratios, products, quotients, rounding, conversions and angles.
#include <gtest/gtest.h>

#include "platform/fixmath/fixmath.h"

/* Expected values are exact rational results rounded by hand (halves away
   from zero), or the documented saturation values. */

namespace {

// Holds rows of label, result and expected value that a loop compares, so a failure names its row.
// A Fixed counts units of 1/65536, so 0x10000 is 1; a Fract counts units of 2^-30. Results must
// match to the last unit, which makes the rounding rule and the saturation limits part of what is
// tested. This factor is a Fract: pi/180 times 2^30, rounded. Multiplying it by a Fixed number of
// degrees therefore gives Fixed radians.
constexpr Fract kPiOver180 = 18740330; /* the drawing code's degrees-to-radians factor */

// The half-unit rows fix the rule: 1 times 0x8000 is 32768, which over 65536 is exactly 0.5 and
// goes to 1, while -0.5 goes to -1. Adding a half and shifting down would turn -0.5 into 0. A long
// times a Fixed gives a long, and two longs divided give a Fixed, because the scale factors
// cancel.
TEST(Fixmath, RatiosProductsAndQuotientsRoundHalvesAwayFromZero) {
  const struct {
    const char* what;
    // The calls run while the table is built, so a row stores a finished result; Fixed, Fract and
    // long results share the one column.
    SInt32 got;
    SInt32 expected;
  } cases[] = {
      {"1/3", FixRatio(1, 3), 21845},         /* 21845.33 */
      {"2/3", FixRatio(2, 3), 43691},         /* 43690.67 */
      {"-2/3", FixRatio(-2, 3), -43691},
      {"1/2", FixRatio(1, 2), 0x8000},
      {"1.5 x 1.5", FixMul(0x18000, 0x18000), 0x24000},
      {"half unit up", FixMul(1, 0x8000), 1},
      {"half unit down", FixMul(-1, 0x8000), -1},
      {"long x Fixed", FixMul(5, 0x18000), 8}, /* 7.5 as a long */
      {"1/3 as Fixed", FixDiv(0x10000, 0x30000), 21845},
      {"-2/3 as Fixed", FixDiv(-0x20000, 0x30000), -43691},
      {"2/3 of longs", FixDiv(2, 3), 43691},
      {"Fract square", FracMul(kFractOne, kFractOne), kFractOne},
      {"Fract 1/3", FracDiv(0x10000, 0x30000), 357913941},
      {"25 degrees", FracMul(Long2Fix(25), kPiOver180), 28595}, /* 28595.45 */
  };
  // EXPECT lets the loop go on after a mismatch, so one run reports all the wrong rows.
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

// On division by zero the numerator's sign picks the limit, and 0/0 counts as positive. Otherwise
// the true result lies outside the range: -32768/-1 is 32768, one unit past kFixedMax, and 30000
// divided by 0.5 is 60000. As Fracts the two minimum values are -2 each, and their product 4 is
// far above the largest Fract, just under 2.
TEST(Fixmath, OverflowAndDivisionByZeroSaturate) {
  const struct {
    const char* what;
    SInt32 got;
    SInt32 expected;
  } cases[] = {
      {"FixRatio n/0", FixRatio(1, 0), kFixedMax},
      {"FixRatio -n/0", FixRatio(-1, 0), kFixedMin},
      {"FixRatio 0/0", FixRatio(0, 0), kFixedMax},
      {"FixRatio -32768/-1", FixRatio(-32768, -1), kFixedMax},
      {"FixDiv n/0", FixDiv(0x10000, 0), kFixedMax},
      {"FixDiv -n/0", FixDiv(-0x10000, 0), kFixedMin},
      {"FixDiv 0/0", FixDiv(0, 0), kFixedMax},
      {"FixDiv big", FixDiv(Long2Fix(30000), 0x8000), kFixedMax},
      {"FixDiv big negative", FixDiv(Long2Fix(-30000), 0x8000), kFixedMin},
      {"FixMul big", FixMul(kFixedMax, 0x20000), kFixedMax},
      {"FixMul big negative", FixMul(kFixedMax, -0x20000), kFixedMin},
      {"FracMul -2 x -2", FracMul(kFixedMin, kFixedMin), kFixedMax},
      {"FracDiv n/0", FracDiv(-1, 0), kFixedMin},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

// FixRound and Fix2Long part ways on negative halves: -1.5 gives -1 in the first and -2 in the
// second. -32768 and the Fract -2 are exactly the lowest value, so they fit without clamping,
// while 32768 and 2 are one unit too large. A Fixed unit is 0x4000 Fract units, which makes 0x2000
// the half that must round away from zero.
TEST(Fixmath, RoundingAndConversions) {
  const struct {
    const char* what;
    SInt32 got;
    SInt32 expected;
  } cases[] = {
      {"FixRound 1.5", FixRound(0x18000), 2},
      {"FixRound 2.5", FixRound(0x28000), 3}, /* halves up, not to even */
      {"FixRound 1.49998", FixRound(0x17FFF), 1},
      {"FixRound -1.5", FixRound(-0x18000), -1},
      {"FixRound max", FixRound(kFixedMax), 32767},
      {"Fix2Long 1.5", Fix2Long(0x18000), 2},
      {"Fix2Long -1.5", Fix2Long(-0x18000), -2},
      {"Fix2Long 1.49998", Fix2Long(0x17FFF), 1},
      {"Long2Fix 32767", Long2Fix(32767), 0x7FFF0000},
      {"Long2Fix 32768", Long2Fix(32768), kFixedMax},
      {"Long2Fix -32768", Long2Fix(-32768), kFixedMin},
      {"Long2Fix -32769", Long2Fix(-32769), kFixedMin},
      {"Fix2Frac 1", Fix2Frac(0x10000), kFractOne},
      {"Fix2Frac 2", Fix2Frac(0x20000), kFixedMax},
      {"Fix2Frac -2", Fix2Frac(-0x20000), kFixedMin},
      {"Frac2Fix 1", Frac2Fix(kFractOne), 0x10000},
      {"Frac2Fix half unit", Frac2Fix(0x2000), 1},
      {"Frac2Fix -half unit", Frac2Fix(-0x2000), -1},
      {"X2Fix pi", X2Fix(3.14159265358979323846), 0x3243F},
      {"X2Fix 1.5", X2Fix(1.5), 0x18000},
      {"X2Fix half unit", X2Fix(0.5 / 65536), 1},
      {"X2Fix -half unit", X2Fix(-0.5 / 65536), -1},
      {"X2Fix big", X2Fix(1e10), kFixedMax},
      {"X2Fix -big", X2Fix(-1e10), kFixedMin},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
  // Exact comparison of doubles is sound here, since a 32-bit integer over 65536 has an exact
  // double value.
  EXPECT_EQ(Fix2X(0x3243F), 3.1415863037109375);
  EXPECT_EQ(Fix2X(-0x8000), -0.5);
}

// FixATan2 takes x before y, as (0, 1) giving pi/2 shows. Angles are Fixed radians, sines and
// cosines are Fracts.
TEST(Fixmath, AnglesAreRoundedFromTheExactArgument) {
  /* Expected values: the true angle or sine times 2^16 or 2^30, rounded. */
  const struct {
    const char* what;
    SInt32 got;
    SInt32 expected;
  } cases[] = {
      {"atan2 (1, 1)", FixATan2(1, 1), 0xC910},      /* pi/4 = 51471.85 units */
      {"atan2 (1, 0)", FixATan2(1, 0), 0},
      {"atan2 (0, 1)", FixATan2(0, 1), 0x19220},     /* pi/2 = 102943.71 */
      {"atan2 (-1, 0)", FixATan2(-1, 0), kFixedPi},  /* pi = 205887.42 */
      {"atan2 (0, -1)", FixATan2(0, -1), -0x19220},
      {"atan2 (-1, -1)", FixATan2(-1, -1), -0x25B30}, /* 3pi/4 = 154415.56 */
      {"atan2 (0, 0)", FixATan2(0, 0), 0},
      {"atan2 (2, 1)", FixATan2(2, 1), 30386},        /* atan(1/2) = 30385.61 */
      {"atan2 (1, 2)", FixATan2(1, 2), 72558},        /* atan(2) = 72558.09 */
      {"atan2 (-2, -1)", FixATan2(-2, -1), -175502},  /* -(pi - atan(1/2)) = -175501.81 */
      {"sin 0", FracSin(0), 0},
      {"cos 0", FracCos(0), kFractOne},
      {"sin 0x19220", FracSin(0x19220), kFractOne},   /* 1073741823.989 */
      {"cos 0x19220", FracCos(0x19220), -4783},       /* the argument is 4.45e-6 past pi/2 */
      {"cos pi", FracCos(kFixedPi), -kFractOne},
      {"sin pi", FracSin(kFixedPi), 6818},            /* the argument is 6.35e-6 short of pi */
      {"sin 0.5", FracSin(0x8000), 514779252},        /* sin(0.5) x 2^30 */
      {"cos 0.5", FracCos(0x8000), 942297101},
      {"sin -0.5", FracSin(-0x8000), -514779252},
      {"sin 25 deg", FracSin(28595), 453775858},
      {"cos 25 deg", FracCos(28595), 973143862},
      {"sin 2.0", FracSin(0x20000), 976350678},       /* 976350677.64 */
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

}  // namespace
