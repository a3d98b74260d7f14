// Dates, texts and random numbers through compiled formulas with the real
// library: row values from columns, constants folded once, and the random
// sequence over the rows of one evaluation and across evaluations.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/datetime/datetime.h"
#include "random_seed.h"
#include "tests/formula/formula_test_fixture.h"

namespace {

// A fixture replaces the formula fixture's function set with the one the real class hands out,
// freezes the clock and adds two four-row columns; the tests then compile and evaluate formula
// text against them. Rows are compared by position, with NaN standing for missing. The set, clock,
// zone offset and random seed are shared state, so teardown restores or clears them before the
// base fixture goes down.
constexpr double kMissingD = NAN;

// The same moment as row 2 of the column when, moved to the 1970 epoch the clock hook uses.
// Without the subtraction Year(Now) would be 2066, not 2000.
SInt64 FixedClockD() { return 3034676730 - kSecondsFrom1904To1970; }
SInt32 UtcD(SInt64) { return 0; }

class LibraryFormulas : public ftest::FormulaTest {
 protected:
  void SetUp() override {
    FormulaTest::SetUp();
    ClassFunctionSetMessage m{};
    m.header.code = kGetClassFunctionSetMessage;
    ASSERT_EQ(OMSendMessageToClass(&m.header, kTUserFunctionClass), kOMDone);
    ASSERT_NE(m.set, 0u);
    fakeSet_ = set_;
    set_ = m.set;
    PlatformSetClock(FixedClockD);
    PlatformSetZoneOffset(UtcD);
    seed_ = GetSeedX();
    /* 1 March 2000, 29 February 2000 13:45:30, missing, 31 December 2024. */
    NamedColumn("when", {3034713600.0, 3034676730.0, kMissingD, 3818534400.0 - 1}, kDateType);
    NamedColumn("n", {1998, 14, 2040, kMissingD});
  }
  void TearDown() override {
    SetSeedX(seed_);
    PlatformSetClock(nullptr);
    PlatformSetZoneOffset(nullptr);
    set_ = fakeSet_;
    FormulaTest::TearDown();
  }

  static void ExpectRows(const std::vector<double>& got, const std::vector<double>& want, const char* text) {
    ASSERT_EQ(got.size(), want.size()) << text;
    for (size_t i = 0; i < got.size(); ++i) {
      // NaN equals nothing, itself included, so a missing row needs its own branch. The tolerance
      // below still catches a date difference wrong by one second, about 1.16e-5 day.
      if (std::isnan(want[i])) {
        EXPECT_TRUE(std::isnan(got[i])) << text << " row " << i + 1 << ": " << got[i];
      } else {
        EXPECT_NEAR(got[i], want[i], 1e-9) << text << " row " << i + 1;
      }
    }
  }

  ObjectID fakeSet_ = 0;
  double seed_ = 0;
};

TEST_F(LibraryFormulas, DatePartsAndDifferencesRowByRow) {
  struct Case {
    const char* text;
    std::vector<double> rows;
  };
  // Weekdays count from Sunday as 1, so Wednesday 1 March 2000 gives 4. Month 14 of 2000 rolls
  // over to February 2001, while month 1998 gives missing.
  const Case cases[] = {
      {"Year(when)", {2000, 2000, kMissingD, 2024}},
      {"Month(when)", {3, 2, kMissingD, 12}},
      {"DayOfWeek(when)", {4, 3, kMissingD, 3}},
      {"DayOfYear(when)", {61, 60, kMissingD, 366}},
      {"Hour(when) * 100 + Minute(when)", {0, 1345, kMissingD, 2359}},
      {"DateDifference(when, Date(2000, 1, 1))", {60, 59 + 49530.0 / 86400, kMissingD, 9131 + 86399.0 / 86400}},
      {"Year(Date(n, 1, 1))", {1998, kMissingD, 2040, kMissingD}},
      {"Year(Date(2000, n, 1))", {kMissingD, 2001, kMissingD, kMissingD}},
  };
  for (const Case& c : cases) ExpectRows(Evaluate(c.text, 4), c.rows, c.text);
}

TEST_F(LibraryFormulas, NowAndConstantCallsFold) {
  Handle h = NewRecord("Year(Now) + Len(\"abcd\")");
  ASSERT_TRUE(Compile(h).ok);
  // One constant instruction shows that both calls ran during compilation: 2000 from the fixed
  // clock plus 4 for the length.
  ASSERT_EQ(Record(h)->instructionCount, 1);
  EXPECT_EQ(Code(h)[0].opcode, kOpConstant);
  ExpectRows(Evaluate("Year(Now) + Len(\"abcd\")", 4), {2004, 2004, 2004, 2004}, "folded");
  ExpectRows(Evaluate("Find(\"banana\", \"an\", n - 1996, 0)", 4), {2, 0, 0, 0}, "Find by rows");
}

TEST_F(LibraryFormulas, RandomRowsDifferAndASeedRepeatsTheEvaluation) {
  const std::vector<double> first = Evaluate("RandomUniform(0, 1, 4242)", 4);
  const std::vector<double> again = Evaluate("RandomUniform(0, 1, 4242)", 4);
  EXPECT_EQ(first, again);
  double x = 4242;
  for (double v : first) {
    // The product stays below 2^53, so doubles hold it exactly and equality can be tested. The
    // first state is 16807 * 4242 = 71295294, giving about 0.0332; row 2 continues from it, so the
    // seed is applied once per evaluation, not per row.
    x = std::fmod(16807 * x, 2147483647.0);
    EXPECT_EQ(v, x / 2147483647.0);
  }
  EXPECT_NE(Evaluate("RandomUniform(0, 1)", 4), first);
  ExpectRows(Evaluate("RandomNormal(10, 0) + 1", 4), {11, 11, 11, 11}, "sd 0");
  ExpectRows(Evaluate("RandomUniform(5, 4)", 4), {kMissingD, kMissingD, kMissingD, kMissingD}, "refused");

  const Compiled column = Compile("RandomNormal(n, 1)");
  EXPECT_FALSE(column.ok) << "every argument must be a constant";
  EXPECT_FALSE(Compile("RandomUniform(0, 1, 0)").ok) << "the seed 0 would stall the generator";
  EXPECT_FALSE(Compile("RandomInclusion(150)").ok);
}

}  // namespace
