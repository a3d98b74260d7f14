// Lag, Difference, the running functions, MovingAverage and Groups: their
// answers to 394 and 395, the compile-time checks, and their values over
// the rows of columns with missing values.
#include <cmath>

#include "rows_library_fixture.h"

namespace {

using namespace nbtest;
using namespace rowstest;

TEST(LaggedAttributes, AnswerTheirHelpNumbersFlagsAndGroups) {
  const Described cases[] = {
      {"Lag", UserLag, 146, 0x82, kDefaultPrecedence, 0x10000},
      {"Difference", UserDifference, 145, 0x82, kDefaultPrecedence, 0x10000},
      {"CumSum", UserCumSum, 243, 0x2, kDefaultPrecedence, 0x10000},
      {"CumProduct", UserCumProd, 245, 0x2, kDefaultPrecedence, 0x10000},
      {"CumSumSquares", UserCumSumSquares, 244, 0x2, kDefaultPrecedence, 0x10000},
      {"MovingAverage", UserMovingAverage, 263, 0x82, kDefaultPrecedence, 0x10000},
      {"Groups", UserGroups, 252, 0x83, kDefaultPrecedence, 0x20000},
  };
  for (const Described& d : cases) ExpectDescribed(d);
}

// The last column is the one-based position of the refused argument, or 0 when the argument count
// is wrong or the call is accepted. kCheckRowByRowToo is the accepting answer here.
TEST(LaggedCheck, CountsAndRefusedArguments) {
  // Both stand for column-like arguments, but these functions accept only the column itself: the
  // subexpression is refused where the column passes.
  const Finger col = Column(77), sub = SubExpression();
  const CheckCase cases[] = {
      {"Lag()", UserLag, {}, kCheckTooFewArguments, 0},
      {"Lag(col)", UserLag, {col}, kCheckRowByRowToo, 0},
      {"Lag(col, 2)", UserLag, {col, Num(2)}, kCheckRowByRowToo, 0},
      {"Lag(col, 2, 3)", UserLag, {col, Num(2), Num(3)}, kCheckTooManyArguments, 0},
      {"Lag(1)", UserLag, {Num(1)}, kCheckWrongType, 1},
      {"Lag(sub)", UserLag, {sub}, kCheckWrongType, 1},
      {"Lag(col, col)", UserLag, {col, col}, kCheckWrongType, 2},
      {"Difference(col, 1, 2)", UserDifference, {col, Num(1), Num(2)}, kCheckRowByRowToo, 0},
      {"Difference(col, 1, 2, 3)", UserDifference, {col, Num(1), Num(2), Num(3)}, kCheckTooManyArguments, 0},
      {"Difference(sub)", UserDifference, {sub}, kCheckWrongType, 1},
      {"Difference(col, 1, sub)", UserDifference, {col, Num(1), sub}, kCheckWrongType, 3},
      {"CumSum(col)", UserCumSum, {col}, kCheckRowByRowToo, 0},
      {"CumSum()", UserCumSum, {}, kCheckTooFewArguments, 0},
      {"CumProduct(col, col)", UserCumProd, {col, col}, kCheckTooManyArguments, 0},
      {"CumSumSquares(2)", UserCumSumSquares, {Num(2)}, kCheckWrongType, 1},
      {"MovingAverage(col)", UserMovingAverage, {col}, kCheckTooFewArguments, 0},
      {"MovingAverage(col, 3)", UserMovingAverage, {col, Num(3)}, kCheckRowByRowToo, 0},
      {"MovingAverage(col, col)", UserMovingAverage, {col, col}, kCheckWrongType, 2},
      {"MovingAverage(2, 3)", UserMovingAverage, {Num(2), Num(3)}, kCheckWrongType, 1},
      {"Groups(col)", UserGroups, {col}, kCheckTooFewArguments, 0},
      {"Groups(col, col, col)", UserGroups, {col, col, col}, kCheckRowByRowToo, 0},
      {"Groups(col, sub, 1)", UserGroups, {col, sub, Num(1)}, kCheckWrongType, 2},
  };
  for (const CheckCase& c : cases) ExpectCheck(c);
}

class LaggedTest : public RowsLibraryTest {
 protected:
  // The base fixture is set up before any column is named. The squares in x make differences easy
  // to check: first differences are odd numbers, second ones 2 and third ones 0. In m, row 2 is
  // missing.
  void SetUp() override {
    RowsLibraryTest::SetUp();
    NamedColumn("x", {1, 4, 9, 16, 25, 36});
    NamedColumn("m", {1, M, 2, 3, 4, 5});
  }
};

TEST_F(LaggedTest, LagsAndDifferences) {
  struct Case {
    const char* text;
    std::vector<double> rows;
  };
  // Lag(x, k) reads k rows back and is missing outside the column; a negative k reads ahead.
  // Difference repeats the lagged subtraction as often as its third argument says, and 0 there
  // acts like 1. For Difference(m, 1, 2), the first pass gives three missing rows and then 1, 1,
  // 1; the second leaves 0 in the last two rows only.
  const Case cases[] = {
      {"Lag(x)", {M, 1, 4, 9, 16, 25}},
      {"Lag(x, 1)", {M, 1, 4, 9, 16, 25}},
      {"Lag(x, 2)", {M, M, 1, 4, 9, 16}},
      {"Lag(x, 0)", {1, 4, 9, 16, 25, 36}},
      {"Lag(x, -1)", {4, 9, 16, 25, 36, M}},
      {"Lag(x, 6)", {M, M, M, M, M, M}},
      {"Lag(m, 1)", {M, 1, M, 2, 3, 4}},
      {"Lag(x, 0/0)", {M, M, M, M, M, M}},
      {"Difference(x)", {M, 3, 5, 7, 9, 11}},
      {"Difference(x, 1, 2)", {M, M, 2, 2, 2, 2}},
      {"Difference(x, 1, 0)", {M, 3, 5, 7, 9, 11}},
      {"Difference(x, 2)", {M, M, 8, 12, 16, 20}},
      {"Difference(x, 1, 3)", {M, M, M, 0, 0, 0}},
      {"Difference(x, -1)", {-3, -5, -7, -9, -11, M}},
      {"Difference(x, 0, 4)", {0, 0, 0, 0, 0, 0}},
      {"Difference(m, 1, 2)", {M, M, M, M, 0, 0}},
      {"Difference(x, 1, 2000)", {M, M, M, M, M, M}},
  };
  for (const Case& c : cases) {
    // The message is built only on failure, so the formula is evaluated a second time only then.
    EXPECT_TRUE(Near(Rows(c.text, 6), c.rows)) << c.text << ": " << ::testing::PrintToString(Rows(c.text, 6));
  }
}

TEST_F(LaggedTest, LagOfATextColumnIsTextAndOfADateColumnNumbers) {
  const ObjectID names = TextColumn({"ant", "bee", "", "doe"});
  ftest::World().columns["t"] = names;
  // Row 4 reads the empty string of row 3, which counts as missing text.
  EXPECT_EQ(Texts("Lag(t)", 4), (std::vector<std::string>{"<missing>", "ant", "bee", "<missing>"}));
  EXPECT_EQ(Texts("Lag(t, -3)", 4), (std::vector<std::string>{"doe", "<missing>", "<missing>", "<missing>"}));
  // The values exceed the signed 32-bit range, so the lag must carry them without narrowing. They
  // lie 86400 apart, one day in seconds.
  NamedColumn("d", {3000000000.0, 3000086400.0, M}, kDateType);
  EXPECT_TRUE(Near(Rows("Lag(d)", 3), {M, 3000000000.0, 3000086400.0}));
}

TEST_F(LaggedTest, RunningFunctionsSkipMissingRows) {
  NamedColumn("p", {2, 3, 4});
  NamedColumn("q", {1, M, 2});
  struct Case {
    const char* text;
    SInt32 rows;
    std::vector<double> values;
  };
  // A missing row answers missing but does not reset the running value: CumSumSquares(m) goes 1,
  // missing, then 1 + 4 = 5 and 5 + 9 = 14. The last case uses a running sum inside a larger
  // expression; in row 3 it gives 14 - 9 = 5.
  const Case cases[] = {
      {"CumSum(q)", 3, {1, M, 3}},
      {"CumProduct(p)", 3, {2, 6, 24}},
      {"CumSumSquares(m)", 6, {1, M, 5, 14, 30, 55}},
      {"CumProduct(q)", 3, {1, M, 2}},
      {"CumSum(x) - x", 6, {0, 1, 5, 14, 30, 55}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Near(Rows(c.text, c.rows), c.values)) << c.text << ": "
                                                      << ::testing::PrintToString(Rows(c.text, c.rows));
  }
}

TEST_F(LaggedTest, MovingAveragesOverTrailingWindows) {
  NamedColumn("w", {1, 2, 3, 4, M, 5, 6, 7, 8});
  // Each window ends at its own row and needs all its values. Row 3 averages 1, 2 and 3; the
  // missing row 5 blanks rows 5 to 7, and row 8 is (5 + 6 + 7) / 3 = 6.
  EXPECT_TRUE(Near(Rows("MovingAverage(w, 3)", 9), {M, M, 2, 3, M, M, M, 6, 7}));
  EXPECT_TRUE(Near(Rows("MovingAverage(w, 1)", 9), {1, 2, 3, 4, M, 5, 6, 7, 8}));
  EXPECT_TRUE(Near(Rows("MovingAverage(w, 2)", 9), {M, 1.5, 2.5, 3.5, M, M, 5.5, 6.5, 7.5}));
  // A window as long as the column is still allowed and fills only the last row, with the mean of
  // the six squares, 91 / 6.
  EXPECT_TRUE(Near(Rows("MovingAverage(x, 6)", 6), {M, M, M, M, M, 91.0 / 6}));
}

TEST_F(LaggedTest, AMovingAverageWindowOutsideTheColumnFailsAtBegin) {
  NamedColumn("w", {1, 2, 3});
  // With three rows the window must lie between 1 and 3, so these try zero, one too many and a
  // negative width. Each makes the evaluation fail as a whole instead of answering missing rows.
  for (const char* text : {"MovingAverage(w, 0)", "MovingAverage(w, 4)", "MovingAverage(w, -1)"}) {
    const ObjectID target = Column(kDoubleType, std::vector<double>(3, -1));
    EXPECT_FALSE(EvaluateInto(text, target)) << text;
  }
}

/* Levels are counted among the included rows in ascending order; the first
   column is the most significant digit. */
TEST_F(LaggedTest, GroupsNumberTheLevelCombinations) {
  NamedColumn("a", {10, 10, 10, 20, 20, 20, M});
  NamedColumn("b", {7, 5, 6, 5, 7, 6, 5});
  // Column a has levels 10 and 20, b has 5, 6 and 7, so the number is three times a's zero-based
  // level plus b's one-based level. Row 1 (10, 7) gives 0 + 3 = 3 and row 4 (20, 5) gives 3 + 1 =
  // 4. Row 7 is missing because a is.
  EXPECT_TRUE(Near(Rows("Groups(a, b)", 7), {3, 1, 2, 4, 6, 5, M}));
  // With b first, its level counts in steps of two, the number of levels in a: row 1 gives 2 * 2 +
  // 1 = 5.
  EXPECT_TRUE(Near(Rows("Groups(b, a)", 7), {5, 1, 3, 2, 6, 4, M}));
}

}  // namespace
