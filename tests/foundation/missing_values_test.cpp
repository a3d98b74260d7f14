// The bit patterns that stand for missing values of the floating and integer types.
#include "foundation/missing_values.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>

TEST(MissingValues, FloatingMissingHasItsCanonicalBitsAndEveryNonFiniteCounts) {
  EXPECT_EQ(std::bit_cast<UInt64>(ReturnMissingDouble()), 0xFFF80000000000FFull);
  EXPECT_EQ(std::bit_cast<UInt64>(ReturnMissingExtended()), 0xFFF80000000000FFull);
  EXPECT_EQ(std::bit_cast<UInt32>(ReturnMissingSingle()), 0xFFC000FFu);
  EXPECT_EQ(std::bit_cast<UInt64>(ReturnMissingDouble()), std::bit_cast<UInt64>(-std::nan("255")));

  const double inf = std::numeric_limits<double>::infinity();
  for (double v : {ReturnMissingDouble(), inf, -inf, std::nan(""), -std::nan("7")}) {
    EXPECT_TRUE(IsMissingDouble(v));
    EXPECT_TRUE(IsMissingExtended(v));
  }
  for (double v : {DBL_MAX, -DBL_MAX, 0.0, DBL_TRUE_MIN}) {
    EXPECT_FALSE(IsMissingDouble(v));
  }
  EXPECT_TRUE(IsMissingSingle(ReturnMissingSingle()));
  EXPECT_TRUE(IsMissingSingle(std::numeric_limits<float>::infinity()));
  EXPECT_FALSE(IsMissingSingle(FLT_MAX));
}

TEST(MissingValues, IntegerMissingIsTheMostNegativeValueOnly) {
  EXPECT_EQ(ReturnMissingLong(), -2147483647 - 1);
  EXPECT_EQ(ReturnMissingInt(), -32768);
  EXPECT_TRUE(IsMissingLong(-2147483647 - 1));
  EXPECT_FALSE(IsMissingLong(-2147483647));
  EXPECT_TRUE(IsMissingInt(-32768));
  EXPECT_FALSE(IsMissingInt(-32767));
}
