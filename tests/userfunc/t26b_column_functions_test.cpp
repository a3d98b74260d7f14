// The column functions: summaries, order statistics, extremes, transforms
// and two-column statistics over all, included and excluded rows, driven
// through begin / row / end as the evaluator does, with real data columns
// and inclusion variables; the compile-time checks; and the calls without
// a row-set keyword through compiled formulas. Reference values were
// computed with R (var, sd, mad(constant = 1), quantile type 5 inside its
// range, rank, cor, cov, pchisq) or by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "data_access.h"
#include "expressions.h"
#include "foundation/missing_values.h"
#include "tests/formula/formula_test_fixture.h"
#include "userfunc_calls.h"

namespace {

using nbtest::Num;

// Takes each column handler through begin, the row calls and end on one HandlerCall, whose message
// carries the handler's state from call to call. Included builds data with an inclusion variable,
// Keyword builds the row-set argument, Run sends the messages and gathers the answers, and
// ExpectRows compares them, with NAN standing for missing. ExpectSummaries wraps this for
// functions that give the same answer in each row. The formula fixture at the end swaps in the
// real function set and reaches the handlers through the compiler instead.
constexpr double kMissingB = NAN;

class ColumnFunctionTest : public ftest::FormulaTest {
 protected:
  void SetUp() override {
    FormulaTest::SetUp();
    // The category is created just once, by the first test that finds none. It must exist before
    // Keyword runs, because Keyword stamps its id on the row-set arguments.
    if (ExpressionCategory() == 0) {
      ASSERT_EQ(CreateExpressionCategory(), noErr);
    }
  }

  /* A column whose inclusion variable holds `keep` (0 excludes a row). */
  ObjectID Included(const std::vector<double>& values, const std::vector<double>& keep) {
    // The inclusion variable is an ordinary column of the same length, attached to the data
    // column, so a handler that gets just the data column can still find it.
    ObjectID v = Column(kDoubleType, values);
    EXPECT_EQ(DataVariableSetInclusionVariable(v, Column(kDoubleType, keep)), noErr);
    return v;
  }
  ObjectID Plain(const std::vector<double>& values) { return Column(kDoubleType, values); }
  static Finger Ref(ObjectID v) { return nbtest::Column(v); }

  // The enum type and the owning category are what make this a row-set keyword. A plain number of
  // the same value is not accepted: the compile-time checks refuse Num(1) where All() passes.
  static Finger Keyword(UInt8 level) {
    Finger f;
    ClearFinger(&f);
    f.type = kEnumType;
    f.owner = ExpressionCategory();
    f.value[1] = level;
    return f;
  }
  static Finger All() { return Keyword(1); }
  static Finger In() { return Keyword(2); }
  static Finger Ex() { return Keyword(3); }

  // When begin fails, rows stays empty, so a caller that indexes it has to check first.
  struct Outcome {
    SInt32 begin;
    std::vector<double> rows;
  };
  /* Begin, one row per row of `target` and end, as the evaluator sends
     them. With `rowValues` the first argument holds the row's value at
     each row, as for functions called without column references. */
  Outcome Run(UserFunctionHandler handler, std::vector<Finger> args, ObjectID target, bool rowValues = false) {
    // One call object serves the whole sequence, and just its message code and row change, so the
    // state set by begin reaches the row and end calls. The arguments are copied in, since args is
    // read again below.
    nbtest::HandlerCall call(kUserFunctionBegin, args);
    // The target decides how many rows are asked for. It need not be the column being summarised.
    call.message.targetVariable = target;
    call.message.state = 0;
    Outcome out{call.Send(handler), {}};
    // No end message follows a failed begin, so anything still held in the state at this point
    // would never be released.
    if (out.begin != 0) {
      EXPECT_EQ(call.message.state, 0u) << "a failed begin keeps nothing";
      return out;
    }
    // Taken from the untouched local arguments, because with rowValues the call's own first
    // argument is overwritten in the loop.
    const ObjectID column = userfunc::VariableIdOf(&args[0]);
    // Rows are numbered from 1, and the last row is included.
    for (SInt32 row = 1; row <= GetVariableRowCount(target); ++row) {
      call.message.header.code = kUserFunctionRow;
      call.message.position.row = row;
      // The arguments sit behind a handle, whose block may move, so the pointer is fetched afresh
      // for each row.
      Finger* a = reinterpret_cast<Finger*>(*call.message.args);
      if (rowValues) {
        ClearFinger(&a[0]);
        EXPECT_EQ(GetValue(&a[0], column, UInt32(row), 0, nullptr), noErr);
      }
      // Cleared so that the previous row's answer cannot pass for this one if the handler writes
      // nothing.
      call.result = nbtest::Typed(kNoneType);
      EXPECT_EQ(call.Send(handler), 0);
      const UInt32 type = call.result.type; /* a packed field: compared by value */
      EXPECT_EQ(type, UInt32(kExtendedType));
      out.rows.push_back(IsMissing(&call.result) ? kMissingB : call.Number());
    }
    call.message.header.code = kUserFunctionEnd;
    call.Send(handler);
    // End has to leave the state at zero, which shows that the handler let go of what begin had
    // stored.
    EXPECT_EQ(call.message.state, 0u);
    return out;
  }

  static void ExpectRows(const std::vector<double>& got, const std::vector<double>& expected, const std::string& what) {
    // A failed assertion leaves just this helper; the calling test goes on with its next case. It
    // also keeps the loop from reading past the shorter vector.
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
      if (std::isnan(expected[i])) {
        EXPECT_TRUE(std::isnan(got[i])) << what << " row " << i + 1 << " gave " << got[i];
      } else {
        // The allowed error is 1e-12 for values up to 1 and grows with larger ones, so 3000000000
        // may be off by 0.003.
        EXPECT_NEAR(got[i], expected[i], 1e-12 * std::max(1.0, std::fabs(expected[i]))) << what << " row " << i + 1;
      }
    }
  }

  struct Summary {
    const char* name;
    UserFunctionHandler handler;
    ObjectID column;
    // An extra argument, such as a percentage, goes between the column and the row-set keyword.
    Finger extra; /* type 0: none */
    Finger set;
    double expected;
  };
  /* Each summary answers its expected value in every row. */
  void ExpectSummaries(const std::vector<Summary>& cases) {
    for (const Summary& c : cases) {
      std::vector<Finger> args{Ref(c.column)};
      if (c.extra.type != 0) args.push_back(c.extra);
      args.push_back(c.set);
      const Outcome o = Run(c.handler, args, c.column);
      EXPECT_EQ(o.begin, 0) << c.name;
      // The expected vector has as many entries as the column has rows, so the summary must also
      // appear in rows that are excluded or missing.
      ExpectRows(o.rows, std::vector<double>(size_t(GetVariableRowCount(c.column)), c.expected), c.name);
    }
  }

  static Finger None() {
    Finger f;
    ClearFinger(&f);
    // Type 0 is the mark ExpectSummaries looks at to leave the argument out.
    f.type = 0;
    return f;
  }
};

TEST_F(ColumnFunctionTest, MomentsOverEachRowSet) {
  // Here the name gives the excluded value, 4, whereas in twoOut and threeOut it gives the number
  // of excluded rows: {3, 4} and {2, 3, 4}.
  const ObjectID fourOut = Included({1, 2, 3, 4}, {1, 1, 1, 0});
  const ObjectID twoOut = Included({1, 2, 3, 4}, {1, 1, 0, 0});
  const ObjectID threeOut = Included({1, 2, 3, 4}, {1, 0, 0, 0});
  const ObjectID allOut = Included({1, 2, 3, 4}, {0, 0, 0, 0});
  // The missing value is in an included row and the excluded row holds 3. So two included values
  // remain, 1 and 4, and the excluded rows have none missing.
  const ObjectID gap = Included({1, kMissingB, 3, 4}, {1, 1, 0, 1});
  const ObjectID open = Plain({1, 2, 3, 4});
  const double sd = 1.2909944487358056;
  // Over no rows the sums and the norm are 0 but the means are missing, and a variance needs two
  // values. For the excluded {3, 4} the variance is 0.5, the standard error sqrt(0.5 / 2) = 0.5
  // and the coefficient of variation 0.7071 / 3.5 = 0.2020. With every row excluded, the excluded
  // set gives the same answers as the whole column.
  ExpectSummaries({
      {"Count all", UserCount, fourOut, None(), All(), 4},
      {"Count excluded", UserCount, fourOut, None(), Ex(), 1},
      {"Count included with a gap", UserCount, gap, None(), In(), 2},
      {"NumberMissing all", UserNumMissing, gap, None(), All(), 1},
      {"NumberMissing excluded", UserNumMissing, gap, None(), Ex(), 0},
      {"SumOfColumn excluded", UserSumColumn, fourOut, None(), Ex(), 4},
      {"SumOfSquares all", UserSumSquares, fourOut, None(), All(), 30},
      {"Norm all", UserNorm, fourOut, None(), All(), 5.4772255750516612},
      {"Norm of no excluded row", UserNorm, open, None(), Ex(), 0},
      {"SumOfColumn of no excluded row", UserSumColumn, open, None(), Ex(), 0},
      {"Mean all", UserMean, fourOut, None(), All(), 2.5},
      {"Mean included", UserMean, fourOut, None(), In(), 2},
      {"Mean excluded", UserMean, fourOut, None(), Ex(), 4},
      {"Mean of no excluded row", UserMean, open, None(), Ex(), kMissingB},
      {"Mean with a gap", UserMean, gap, None(), All(), 8.0 / 3},
      {"Variance all", UserVariance, fourOut, None(), All(), 1.6666666666666667},
      {"Variance of one excluded", UserVariance, fourOut, None(), Ex(), kMissingB},
      {"Variance of two excluded", UserVariance, twoOut, None(), Ex(), 0.5},
      {"StandardDeviation of two excluded", UserStdDeviation, twoOut, None(), Ex(), 0.70710678118654757},
      {"StandardError of two excluded", UserStdError, twoOut, None(), Ex(), 0.5},
      {"CoeffOfVariation of two excluded", UserCoeffVariation, twoOut, None(), Ex(), 0.20203050891044216},
      {"Variance of three excluded, one included", UserVariance, threeOut, None(), Ex(), 1},
      {"StandardError of three excluded", UserStdError, threeOut, None(), Ex(), 0.57735026918962584},
      {"Variance with every row excluded", UserVariance, allOut, None(), Ex(), 1.6666666666666667},
      {"Mean with every row excluded", UserMean, allOut, None(), Ex(), 2.5},
      {"StandardDeviation all", UserStdDeviation, fourOut, None(), All(), sd},
      {"StandardError all", UserStdError, fourOut, None(), All(), sd / 2},
      {"CoeffOfVariation all", UserCoeffVariation, fourOut, None(), All(), sd / 2.5},
      {"GeometricMean all", UserGeometricMean, fourOut, None(), All(), 2.2133638394006434},
      {"HarmonicMean all", UserHarmonicMean, fourOut, None(), All(), 1.92},
      {"GeometricMean excluded", UserGeometricMean, twoOut, None(), Ex(), 3.4641016151377548},
      {"HarmonicMean excluded", UserHarmonicMean, twoOut, None(), Ex(), 3.4285714285714288},
      {"GeometricMean of no excluded row", UserGeometricMean, open, None(), Ex(), kMissingB},
  });
}

TEST_F(ColumnFunctionTest, EmptyAndNonPositiveColumns) {
  // A column without a single value still counts and sums to 0; the mean, median and maximum have
  // no answer and are missing.
  const ObjectID empty = Plain({kMissingB, kMissingB, kMissingB});
  // The zero is the excluded row. It spoils the geometric mean over all rows and the harmonic mean
  // over the excluded one, while the included 2 and 8 give sqrt(16) = 4.
  const ObjectID withZero = Included({2, 0, 8}, {1, 0, 1});
  ExpectSummaries({
      {"Count of missing values", UserCount, empty, None(), All(), 0},
      {"SumOfColumn of missing values", UserSumColumn, empty, None(), All(), 0},
      {"SumOfSquares of missing values", UserSumSquares, empty, None(), All(), 0},
      {"Norm of missing values", UserNorm, empty, None(), All(), 0},
      {"NumberMissing of missing values", UserNumMissing, empty, None(), All(), 3},
      {"Mean of missing values", UserMean, empty, None(), All(), kMissingB},
      {"Median of missing values", UserMedian, empty, None(), All(), kMissingB},
      {"Maximum of missing values", UserMaximum, empty, None(), In(), kMissingB},
      {"GeometricMean with a zero", UserGeometricMean, withZero, None(), All(), kMissingB},
      {"HarmonicMean with an excluded zero", UserHarmonicMean, withZero, None(), Ex(), kMissingB},
      {"GeometricMean without the zero", UserGeometricMean, withZero, None(), In(), 4},
  });
}

TEST_F(ColumnFunctionTest, OrderStatistics) {
  const ObjectID odd = Plain({5, 1, 3});
  // A percentile's position is n * p / 100 + 0.5, and it must lie between 1 and n. With four
  // values, 25 gives 1.5, halfway between 1 and 2, and 87.5 gives exactly 4; 10 gives 0.9 and 90
  // gives 4.1, which are both outside and so missing.
  const ObjectID even = Plain({4, 1, 3, 2});
  // The median is 3 and the distances from it are 2, 1, 0, 1 and 97, so the MAD is 1. Trimming 20
  // percent drops one value at each end and leaves 2, 3, 4; trimming 10 percent comes to half a
  // value, drops none and gives 110 / 5 = 22.
  const ObjectID outlier = Plain({1, 2, 3, 4, 100});
  // The included rows hold 3, 1, 4, 2 and a gap, and the one excluded row holds 100, so an answer
  // that mixed up the sets or counted the gap would stand out.
  const ObjectID mixed = Included({100, kMissingB, 3, 1, 4, 2}, {0, 1, 1, 1, 1, 1});
  // A mode must be a single winner: tied values give missing, and so do values that occur once
  // each, but a lone value is its own mode. Trimming 50 percent of an even count removes
  // everything, of an odd count leaves the middle value, and more than 50 is refused with a
  // missing answer.
  ExpectSummaries({
      {"Median odd", UserMedian, odd, None(), All(), 3},
      {"Median even", UserMedian, even, None(), All(), 2.5},
      {"Median of included with a gap", UserMedian, mixed, None(), In(), 2.5},
      {"Median of one excluded", UserMedian, mixed, None(), Ex(), 100},
      {"MAD", UserMAD, outlier, None(), All(), 1},
      {"MAD of one value", UserMAD, mixed, None(), Ex(), 0},
      {"MAD of included", UserMAD, mixed, None(), In(), 1},
      {"Mode", UserMode, Plain({1, 2, 2, 3}), None(), All(), 2},
      {"Mode tied", UserMode, Plain({1, 1, 2, 2}), None(), All(), kMissingB},
      {"Mode of one value", UserMode, Plain({7}), None(), All(), 7},
      {"Mode of distinct values", UserMode, Plain({1, 2, 3}), None(), All(), kMissingB},
      {"Percentile 50", UserPercentile, even, Num(50), All(), 2.5},
      {"Percentile 25", UserPercentile, even, Num(25), All(), 1.5},
      {"Percentile 87.5", UserPercentile, even, Num(87.5), All(), 4},
      {"Percentile 10", UserPercentile, even, Num(10), All(), kMissingB},
      {"Percentile 90", UserPercentile, even, Num(90), All(), kMissingB},
      {"Percentile 0", UserPercentile, even, Num(0), All(), kMissingB},
      {"Percentile 100", UserPercentile, even, Num(100), All(), kMissingB},
      {"Percentile missing", UserPercentile, even, nbtest::MissingNum(), All(), kMissingB},
      {"Percentile 50 of one value", UserPercentile, Plain({7}), Num(50), All(), 7},
      {"Percentile 49 of one value", UserPercentile, Plain({7}), Num(49), All(), kMissingB},
      {"Percentile 50 of included", UserPercentile, mixed, Num(50), In(), 2.5},
      {"TrimmedMean 20", UserTrimmedMean, outlier, Num(20), All(), 3},
      {"TrimmedMean 10", UserTrimmedMean, outlier, Num(10), All(), 22},
      {"TrimmedMean 50 odd", UserTrimmedMean, outlier, Num(50), All(), 3},
      {"TrimmedMean 50 even", UserTrimmedMean, even, Num(50), All(), kMissingB},
      {"TrimmedMean 51", UserTrimmedMean, outlier, Num(51), All(), kMissingB},
      {"TrimmedMean of included", UserTrimmedMean, mixed, Num(25), In(), 2.5},
  });
}

/* The median, the MAD and a percentile are found by selection: to the bit
   what the sorted values give by the same rules (the ranks' values, the
   same interpolation), on columns of many ties, odd and even counts,
   excluded rows and the percentile's end ranks. */
TEST_F(ColumnFunctionTest, SelectedOrderStatisticsAreTheSortedValuesOnes) {
  // Comparing bits makes a difference in the last place fail, which a tolerance would let through.
  auto bitsOf = [](double x) {
    UInt64 b;
    std::memcpy(&b, &x, sizeof b);
    return b;
  };
  // Expects sorted values and at least one of them. An even count averages the two middle ones;
  // with four values k is 2, so these are x[1] and x[2].
  auto median = [](const std::vector<double>& x) {
    const size_t n = x.size(), k = n / 2;
    return n % 2 == 1 ? x[k] : (x[k - 1] + x[k]) * 0.5;
  };
  auto percentile = [](const std::vector<double>& x, double p) {
    const SInt32 n = SInt32(x.size());
    // Ten values at 33.3 percent give position 3.83, so the answer is 0.17 times the third value
    // plus 0.83 times the fourth.
    const double position = n * p / 100 + 0.5;
    if (position < 1 || position > n) return kMissingB;
    const SInt32 k = SInt32(position);
    const double f = position - k;
    double answer = (1 - f) * x[size_t(k - 1)];
    // The position is at most n, so when k equals n the fraction is 0, and the test avoids reading
    // one past the end.
    if (k < n) answer += f * x[size_t(k)];
    return answer;
  };
  UInt32 seed = 12345;
  // A linear congruential generator with a fixed seed, so each run sees the same columns. Unsigned
  // overflow wraps, which the method relies on, and the shift drops the low bits, which repeat
  // soonest.
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (SInt32 n : {1, 2, 3, 4, 7, 10, 61, 200, 333}) {
    // A spread of 3 leaves at most three distinct values and so many ties; 1000 leaves few.
    for (UInt32 spread : {3u, 1000u}) {
      SCOPED_TRACE(std::to_string(n) + " values in " + std::to_string(spread));
      std::vector<double> values, keep, included;
      for (SInt32 i = 0; i < n; ++i) {
        // Shifting by a third of the spread gives negative values too: a spread of 3 yields
        // -0.125, 0 and 0.125.
        values.push_back((double(next() % spread) - spread / 3.0) / 8);
        // About one row in five is excluded. The included values are gathered alongside as the
        // reference for In().
        keep.push_back(next() % 5 == 0 ? 0 : 1);
        if (keep.back() != 0) included.push_back(values.back());
      }
      const ObjectID column = Included(values, keep);
      // The pair is copied for each pass, so sorting changes that copy and leaves the reference
      // vectors alone.
      for (auto [set, present] : {std::pair{All(), values}, std::pair{In(), included}}) {
        // A small column can lose all its rows to exclusion, and the reference median cannot take
        // an empty vector.
        if (present.empty()) continue;
        std::sort(present.begin(), present.end());
        const double m = median(present);
        std::vector<double> deviations;
        for (double v : present) deviations.push_back(std::fabs(v - m));
        std::sort(deviations.begin(), deviations.end());
        struct Asked {
          UserFunctionHandler handler;
          double p;
          double expected;
        };
        // A negative p marks the functions that take no percentage argument.
        std::vector<Asked> asked{{UserMedian, -1, m}, {UserMAD, -1, median(deviations)}};
        // At 0.1 and 99.9 even the largest column falls outside the ranks: 333 * 0.001 + 0.5 =
        // 0.833 is below 1. Those cases expect missing, while 1 and 99 reach the end ranks once
        // there are 50 values.
        for (double p : {0.1, 1.0, 25.0, 33.3, 50.0, 62.5, 90.0, 99.0, 99.9})
          asked.push_back({UserPercentile, p, percentile(present, p)});
        for (const Asked& a : asked) {
          std::vector<Finger> args{Ref(column)};
          if (a.p >= 0) args.push_back(Num(a.p));
          args.push_back(set);
          const Outcome o = Run(a.handler, args, column);
          ASSERT_EQ(o.begin, 0);
          ASSERT_FALSE(o.rows.empty());
          // Missing answers are tested apart, because two NANs need not have the same bits.
          if (std::isnan(a.expected)) EXPECT_TRUE(std::isnan(o.rows[0])) << a.p;
          else EXPECT_EQ(bitsOf(o.rows[0]), bitsOf(a.expected)) << a.p << ": " << o.rows[0] << " vs " << a.expected;
        }
      }
    }
  }
}

TEST_F(ColumnFunctionTest, PercentileFromAColumnOfPercentagesAnswersEachRow) {
  const ObjectID values = Plain({1, 2, 3, 4});
  // The percentage is read anew at each row. The missing one gives a missing answer, and so does
  // 120, whose position 4 * 1.2 + 0.5 = 5.3 is past the last value.
  const ObjectID percentages = Plain({50, 25, kMissingB, 120});
  const Outcome o = Run(UserPercentile, {Ref(values), Ref(percentages), All()}, values);
  EXPECT_EQ(o.begin, 0);
  ExpectRows(o.rows, {2.5, 1.5, kMissingB, kMissingB}, "per-row percentiles");
}

TEST_F(ColumnFunctionTest, Extremes) {
  // If the extreme over all rows differs from the included one, it must come from an excluded row:
  // 9 against 5 settles the excluded maximum. If the two are equal, as the minimum 3 is here, they
  // say nothing about the excluded rows, which then have to be read. The next column turns the two
  // cases round.
  const ObjectID nineOut = Included({3, 9, 5}, {1, 0, 1});
  const ObjectID threeOut = Included({3, 9, 5}, {0, 1, 1});
  const ObjectID open = Plain({3, 9, 5});
  ExpectSummaries({
      {"Maximum all", UserMaximum, nineOut, None(), All(), 9},
      {"Minimum all", UserMinimum, nineOut, None(), All(), 3},
      {"Range all", UserRange, nineOut, None(), All(), 6},
      {"Maximum included", UserMaximum, nineOut, None(), In(), 5},
      {"Range included", UserRange, nineOut, None(), In(), 2},
      {"Maximum excluded, held by the all-rows block", UserMaximum, nineOut, None(), Ex(), 9},
      {"Minimum excluded, walked", UserMinimum, nineOut, None(), Ex(), 9},
      {"Range excluded", UserRange, nineOut, None(), Ex(), 0},
      {"Minimum excluded, held by the all-rows block", UserMinimum, threeOut, None(), Ex(), 3},
      {"Maximum excluded, walked", UserMaximum, threeOut, None(), Ex(), 3},
      {"Maximum of no excluded row", UserMaximum, open, None(), Ex(), kMissingB},
      {"Range of no excluded row", UserRange, open, None(), Ex(), kMissingB},
  });

  /* Dates are unsigned seconds; single floats widen; nominal columns have no extremes. */
  const ObjectID dates = Column(kDateType, {3000000000.0, 100});
  const ObjectID singles = Column(kSingleType, {0.5, -1.25});
  ObjectID nominal = Column(kDoubleType, {1, 2, 3});
  // The values stay 1, 2, 3; the nominal appearance alone makes the extremes missing.
  SetVariableAttributeFields(nominal, kDoubleType, 0, kAppearanceNominal, 2, 0);
  // 3000000000 is above 2147483647, the largest signed 32-bit number, so reading the dates as
  // signed would turn the maximum negative.
  ExpectSummaries({
      {"Maximum of a date column", UserMaximum, dates, None(), All(), 3000000000.0},
      {"Range of a date column", UserRange, dates, None(), All(), 3000000000.0 - 100},
      {"Minimum of a single column", UserMinimum, singles, None(), All(), -1.25},
      {"Maximum of a nominal column", UserMaximum, nominal, None(), All(), kMissingB},
      {"Minimum of a nominal column", UserMinimum, nominal, None(), In(), kMissingB},
  });
}

TEST_F(ColumnFunctionTest, ALaterEvaluationSeesAChangedCell) {
  const ObjectID x = Plain({1, 2, 3});
  ExpectSummaries({{"Count before", UserCount, x, None(), All(), 3}, {"Mean before", UserMean, x, None(), All(), 2}});
  // The mean of 1 and 3 is still 2, so the count is what shows that the summary was worked out
  // again.
  SetNumber(x, 2, kMissingB);
  ExpectSummaries({{"Count after", UserCount, x, None(), All(), 2}, {"Mean after", UserMean, x, None(), All(), 2}});
  // Leaves 1 and 9, so the sum becomes 10 and the median 5. The median is checked as well because
  // it depends on the order of the values, not just on their sums.
  SetNumber(x, 3, 9);
  ExpectSummaries({{"SumOfColumn after", UserSumColumn, x, None(), All(), 10},
                   {"Median after", UserMedian, x, None(), All(), 5}});
}

TEST_F(ColumnFunctionTest, RanksOverRowSets) {
  struct Case {
    const char* name;
    ObjectID column;
    Finger set;
    std::vector<double> ranks;
  };
  // Tied values share the mean of the positions they fill: the two 20s take 2 and 3 and get 2.5
  // each, and three equal values get 2. Positions are counted within the chosen set, so 30 ranks
  // second among the included 20, 30 and 40. Rows outside the set are missing.
  const Case cases[] = {
      {"ties share their mean position", Plain({10, 20, 20, 30}), All(), {1, 2.5, 2.5, 4}},
      {"a missing value has no rank", Plain({10, kMissingB, 20, 20}), All(), {1, kMissingB, 2.5, 2.5}},
      {"a run of ties up to the last value", Included({5, 5, 5}, {1, 1, 1}), In(), {2, 2, 2}},
      {"excluded rows have no included rank", Included({30, 10, 20, 40}, {1, 0, 1, 1}), In(), {2, kMissingB, 1, 3}},
      {"only excluded rows are ranked", Included({30, 10, 20, 40}, {0, 1, 0, 1}), Ex(), {2, kMissingB, 1, kMissingB}},
      {"an empty set ranks nothing", Plain({1, 2}), Ex(), {kMissingB, kMissingB}},
  };
  for (const Case& c : cases) {
    const Outcome o = Run(UserRank, {Ref(c.column), c.set}, c.column);
    EXPECT_EQ(o.begin, 0) << c.name;
    ExpectRows(o.rows, c.ranks, c.name);
  }
}

TEST_F(ColumnFunctionTest, StandardScoresAndPercentagesScaleEveryRow) {
  const ObjectID x = Included({1, 2, 3, 4}, {1, 1, 1, 0});
  // The last argument makes Run put the row's own value in place of the column reference, since
  // these functions scale that value by what begin worked out. The first score is (1 - 2.5) /
  // 1.29099 = -1.1619.
  Outcome o = Run(UserStandardScores, {Ref(x), All()}, x, true);
  ExpectRows(o.rows, {-1.1618950038622251, -0.3872983346207417, 0.3872983346207417, 1.1618950038622251}, "scores");
  // The included rows have mean 2 and deviation 1, and the excluded 4 is still scored, as (4 - 2)
  // / 1 = 2.
  o = Run(UserStandardScores, {Ref(x), In()}, x, true);
  ExpectRows(o.rows, {-1, 0, 1, 2}, "scores from the included rows, excluded rows too");
  // The deviation is 0, so there is nothing to divide by and the scores are missing.
  const ObjectID flat = Plain({2, 2, 2});
  o = Run(UserStandardScores, {Ref(flat), All()}, flat, true);
  ExpectRows(o.rows, {kMissingB, kMissingB, kMissingB}, "scores of a constant column");

  // The total is 8 over all rows but 4 over the included ones, so 1 goes from 12.5 to 25 percent.
  // Unlike the standard scores, rows outside the chosen set are missing here.
  const ObjectID p = Included({1, 3, 4}, {1, 1, 0});
  o = Run(UserPercentages, {Ref(p), All()}, p, true);
  ExpectRows(o.rows, {12.5, 37.5, 50}, "percentages of all rows");
  o = Run(UserPercentages, {Ref(p), In()}, p, true);
  ExpectRows(o.rows, {25, 75, kMissingB}, "percentages of the included rows");
  o = Run(UserPercentages, {Ref(p), Ex()}, p, true);
  ExpectRows(o.rows, {kMissingB, kMissingB, 100}, "percentages of the excluded rows");
  // The values cancel to a total of 0, which cannot be divided by.
  const ObjectID zero = Plain({1, -1});
  o = Run(UserPercentages, {Ref(zero), All()}, zero, true);
  ExpectRows(o.rows, {kMissingB, kMissingB}, "percentages of a zero total");
}

TEST_F(ColumnFunctionTest, TwoColumnStatistics) {
  // The inclusion variable hangs on the first column alone, yet it removes the whole pair (5, 3)
  // from the included rows.
  const ObjectID a = Included({1, 2, 3, 5, 8}, {1, 1, 1, 0, 1});
  const ObjectID b = Plain({2, 1, 4, 3, 7});
  const ObjectID twice = Plain({2, 4, 6, 10, 16});
  // The pairs stop at row 3, the end of the shorter column, and the surplus rows of the other
  // column are ignored.
  const ObjectID shortB = Plain({2, 1, 4});
  // The same numbers as the first column moved up by 1e9, so the variance stays 30.8 / 4 = 7.7.
  // Sums of raw squares near 1e18 would lose it, since doubles hold whole numbers exactly just up
  // to about 9e15.
  const ObjectID big = Plain({1e9 + 1, 1e9 + 2, 1e9 + 3, 1e9 + 5, 1e9 + 8});
  struct Case {
    const char* name;
    UserFunctionHandler handler;
    ObjectID x, y;
    Finger set;
    double expected;
  };
  const Case cases[] = {
      {"correlation", UserCorrelation, a, b, All(), 0.87660658682315951},
      {"covariance", UserCovariance, a, b, All(), 5.6},
      {"correlation with a multiple", UserCorrelation, a, twice, All(), 1},
      {"up to the shorter column", UserCorrelation, a, shortB, All(), 0.65465367070797709},
      {"covariance up to the shorter column", UserCovariance, a, shortB, All(), 1},
      {"included rows", UserCovariance, a, b, In(), 23.0 / 3},
      {"large values keep their precision", UserCovariance, big, big, All(), 7.7},
  };
  for (const Case& c : cases) {
    const Outcome o = Run(c.handler, {Ref(c.x), Ref(c.y), c.set}, c.x);
    EXPECT_EQ(o.begin, 0) << c.name;
    // The expected vector takes its length from the answer, so the check on begin above is what
    // catches a run that gave no rows.
    ExpectRows(o.rows, std::vector<double>(o.rows.size(), c.expected), c.name);
  }
  // Just one row is excluded, and one pair is too few for a correlation. This fails in begin,
  // whereas the variance of one value begins normally and answers missing.
  EXPECT_EQ(Run(UserCorrelation, {Ref(a), Ref(b), Ex()}, a).begin, kCheckFailed10) << "one pair";

  const ObjectID observed = Plain({10, 20, 30, kMissingB});
  const ObjectID expected = Plain({20, 20, 20, 5});
  // The last argument picks the answer: 0 for the statistic, 1 for its probability. The statistic
  // is 100 / 20 + 0 + 100 / 20 = 10; the fourth pair has a missing value and is left out.
  Outcome o = Run(UserOneGpChiSquare, {Ref(observed), Ref(expected), Num(0)}, observed);
  ExpectRows(o.rows, {10, 10, 10, 10}, "chi-square");
  o = Run(UserOneGpChiSquare, {Ref(observed), Ref(expected), Num(1)}, observed);
  // Three usable pairs leave two degrees of freedom, for which the upper tail is exp(-10 / 2) =
  // 0.0067379.
  ExpectRows(o.rows, std::vector<double>(4, 0.006737946999085467), "its upper-tail probability");
  // An expected count of 0 would be a divisor, so begin fails before any row is asked for.
  const ObjectID zeroExpected = Plain({20, 0});
  EXPECT_EQ(Run(UserOneGpChiSquare, {Ref(observed), Ref(zeroExpected), Num(0)}, observed).begin, kCheckFailed10);

  // The observed column serves here just as a target with four rows; the product is 4 + 10 + 18 =
  // 32.
  o = Run(UserDotProd, {Ref(Plain({1, 2, 3, kMissingB})), Ref(Plain({4, 5, 6, 7}))}, observed);
  ExpectRows(o.rows, {32, 32, 32, 32}, "dot product skips a missing value");
}

TEST_F(ColumnFunctionTest, MissingUnivariatesFailBeginOrAnswerMissing) {
  /* An object that is no column answers no univariates. */
  const ObjectID bare = owner_;
  // The object under test is no column, so a real one is needed as the target for the row count.
  const ObjectID rows = Plain({1, 2});
  for (UserFunctionHandler h : {UserMean, UserMedian, UserMaximum, UserRank, UserStandardScores, UserPercentages}) {
    nbtest::HandlerCall call(kUserFunctionBegin, {Ref(bare), All()});
    call.message.targetVariable = rows;
    EXPECT_EQ(call.Send(h), kCheckFailed11);
    // Checked here directly, because a failed begin gets no end call that could release anything.
    EXPECT_EQ(call.message.state, 0u);
  }
  // The count differs from the others: it begins normally and then answers missing in each row,
  // not 0.
  const Outcome count = Run(UserCount, {Ref(bare), All()}, rows);
  EXPECT_EQ(count.begin, 0);
  ExpectRows(count.rows, {kMissingB, kMissingB}, "counts without univariates");
}

TEST_F(ColumnFunctionTest, CompileTimeChecks) {
  const ObjectID x = Plain({1, 2});
  struct Case {
    const char* name;
    UserFunctionHandler handler;
    std::vector<Finger> args;
    SInt32 status;
    SInt16 position;
  };
  // A number in the keyword's place is refused even when it equals a keyword's level. A percentile
  // may take its percentage from a column, but a trimmed mean and the chi-square flag may not, and
  // a computed column is accepted in neither of the places tried here. The dot product, which has
  // no keyword, answers with a status of its own.
  const Case cases[] = {
      {"mean", UserMean, {Ref(x), All()}, 0, 0},
      {"mean of a number", UserMean, {Num(1), All()}, kCheckWrongType, 1},
      {"mean of a computed column", UserMean, {nbtest::SubExpression(), All()}, kCheckWrongType, 1},
      {"mean without a keyword", UserMean, {Ref(x), Num(1)}, kCheckWrongType, 2},
      {"mean with another category's level", UserMean, {Ref(x), Num(2)}, kCheckWrongType, 2},
      {"mean of three", UserMean, {Ref(x), All(), All()}, kCheckTooManyArguments, 0},
      {"percentile of two", UserPercentile, {Ref(x), All()}, kCheckTooFewArguments, 0},
      {"percentile of a column", UserPercentile, {Ref(x), Ref(x), In()}, 0, 0},
      {"percentile of a computed percentage", UserPercentile, {Ref(x), nbtest::SubExpression(), In()},
       kCheckWrongType, 2},
      {"percentile without a keyword", UserPercentile, {Ref(x), Num(5), Num(1)}, kCheckWrongType, 3},
      {"trimmed mean by a column", UserTrimmedMean, {Ref(x), Ref(x), All()}, kCheckWrongType, 2},
      {"correlation of a number", UserCorrelation, {Ref(x), Num(1), All()}, kCheckWrongType, 2},
      {"dot product", UserDotProd, {Ref(x), Ref(x)}, kCheckRowByRowToo, 0},
      {"chi-square flag from a column", UserOneGpChiSquare, {Ref(x), Ref(x), Ref(x)}, kCheckWrongType, 3},
      {"chi-square", UserOneGpChiSquare, {Ref(x), Ref(x), Num(1)}, 0, 0},
  };
  for (const Case& c : cases) {
    nbtest::HandlerCall call(kUserFunctionCheck, c.args);
    EXPECT_EQ(call.Send(c.handler), c.status) << c.name;
    const UInt32 type = call.result.type;
    // The result type is set even when the check refuses the arguments.
    EXPECT_EQ(type, UInt32(kExtendedType)) << c.name;
    // After a wrong type the result's first short holds the argument's position, counted from 1.
    // For other statuses it is not compared.
    if (c.status == kCheckWrongType) {
      EXPECT_EQ(call.Truth(), c.position) << c.name;
    }
  }

  struct Attributes {
    UserFunctionHandler handler;
    UInt32 flags, groups;
    SInt16 help;
  };
  // The two functions that are run with row values above, the scores and the percentages, differ
  // from the other three in the flag bit 0x80.
  for (const Attributes& a : {Attributes{UserMean, 0x82, 0x24000, 193}, Attributes{UserNorm, 0x82, 0x14000, 241},
                              Attributes{UserStandardScores, 0x2, 0x20000, 158},
                              Attributes{UserPercentages, 0x2, 0x10000, 147}, Attributes{UserDotProd, 0x82, 0x10000, 251}}) {
    nbtest::HandlerCall call(kUserFunctionAttributes, {});
    call.Send(a.handler);
    EXPECT_EQ(call.message.flags, a.flags);
    EXPECT_EQ(call.message.groups, a.groups);
    nbtest::HandlerCall help(kUserFunctionHelp, {});
    help.Send(a.handler);
    EXPECT_EQ(help.message.helpNumber, a.help);
  }
}

/* Calls without a row-set keyword compile with the real library; the
   evaluator hands them column references at begin. */
class ColumnFormulaTest : public ColumnFunctionTest {
 protected:
  // The base class has to run first, because it sets up the function set that is saved and
  // replaced here.
  void SetUp() override {
    ColumnFunctionTest::SetUp();
    ClassFunctionSetMessage m{};
    m.header.code = kGetClassFunctionSetMessage;
    ASSERT_EQ(OMSendMessageToClass(&m.header, kTUserFunctionClass), kOMDone);
    ASSERT_NE(m.set, 0u);
    fakeSet_ = set_;
    set_ = m.set;
  }
  void TearDown() override {
    // Put back before the base teardown, so that it finds the set it started with.
    set_ = fakeSet_;
    ColumnFunctionTest::TearDown();
  }
  ObjectID fakeSet_ = 0;
};

TEST_F(ColumnFormulaTest, TwoColumnCallsEvaluateOverTheirColumns) {
  NamedColumn("o", {10, 20, 30});
  NamedColumn("e", {20, 20, 20});
  // The products add up to 200 + 400 + 600 = 1200, and each row gets that total.
  ExpectRows(Evaluate("DotProduct(o, e)", 3), {1200, 1200, 1200}, "dot product");
  // The statistic is (100 + 0 + 100) / 20 = 10; adding 1 shows that the call's answer can be used
  // inside a larger expression.
  ExpectRows(Evaluate("OneGroupChiSquare(o, e, 0) + 1", 3), {11, 11, 11}, "chi-square in an expression");
  // A computed argument is refused because the function needs a column to read. The span, counted
  // from 0 with its end left out, covers "o + 1".
  ExpectErrors({{"DotProduct(o + 1, e)", kFormulaWrongType, 11, 16}});
}

}  // namespace
