// The library through compiled formulas: row-set keywords, arguments that a
// pattern only suggests, value lists, the distribution exports, and one or
// two formulas of every family, with the real plug-in. Reference values
// were computed by hand or with R (pchisq, pf, pnorm, pt, qf, qnorm, qt).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "data_access.h"
#include "expressions.h"
#include "random_seed.h"
#include "rows_library_fixture.h"

namespace {

using rowstest::M;

/* x = 2, 4, 9, missing, 5 with rows 2 and 5 excluded. */
class LibraryFormulaTest : public rowstest::RowsLibraryTest {
 protected:
  void SetUp() override {
    RowsLibraryTest::SetUp();
    if (ExpressionCategory() == 0) {
      ASSERT_EQ(CreateExpressionCategory(), noErr);
    }
    seed_ = GetSeedX();
    ObjectID x = NamedColumn("x", {2, 4, 9, M, 5});
    ASSERT_EQ(DataVariableSetInclusionVariable(x, Column(kDoubleType, {1, 0, 1, 1, 0})), noErr);
  }
  void TearDown() override {
    SetSeedX(seed_);
    RowsLibraryTest::TearDown();
  }
  void ExpectRows(std::initializer_list<RowsCase> cases) { RowsLibraryTest::ExpectRows(cases, 5); }
  static std::vector<double> All(double v) { return std::vector<double>(5, v); }

  double seed_ = 0;
};

TEST_F(LibraryFormulaTest, RowSetKeywordsBindAsLevelsOfTheKeywordCategory) {
  ExpectRows({
      {"Mean(x, AllRows)", All(5)},
      {"Mean(x, IncludedRows)", All(5.5)},
      {"Mean(x, ExcludedRows)", All(4.5)},
      {"mean(x, allrows)", All(5)},
      {"Count(x, IncludedRows) * 10 + Count(x, ExcludedRows)", All(22)},
      {"Median(x, AllRows)", All(4.5)},
  });
}

TEST_F(LibraryFormulaTest, SuggestedArgumentsAreValues) {
  ExpectRows({
      {"Find(\"abcabc\", \"c\", 1, false)", All(3)},
      {"Find(\"abcabc\", \"c\", 4, false)", All(6)},
      {"x ElementOf {1, 2, 3}", {1, 0, 0, M, 0}},
      {"x ElementOf [2:4)", {1, 0, 0, M, 0}},
  });
}

TEST_F(LibraryFormulaTest, ValueListsCompileAndANegatedListIsRefused) {
  ExpectRows({
      {"x ElementOf {4, 5}", {0, 1, 0, M, 1}},
      {"x ElementOf {9, 2, 2}", {1, 0, 1, M, 0}},
  });
  /* The list reaches the negation as its first argument, which it refuses. */
  ExpectErrors({{"-{1, 2}", kFormulaWrongType, 1, 7}});
}

TEST_F(LibraryFormulaTest, DistributionFunctionsAgreeWithR) {
  ExpectRows({
      {"ProbChiSquare(3.5, 2)", All(0.82622605654955483), 1e-9},
      {"ProbF(2.5, 3, 10)", All(0.88096043734172191), 1e-9},
      {"ProbNormal(1.3, 1, 2)", All(0.55961769237024250), 1e-9},
      {"Probt(-1.2, 5)", All(0.14194552835305113), 1e-9},
      {"Probt(2, 7)", All(0.95719033571851209), 1e-9},
      {"ReturnF(0.95, 3, 10)", All(3.70826481904684258), 1e-7},
      /* The probability library inverts the normal by a rational
         approximation good to 4.5e-4 in z. */
      {"ReturnNormal(0.9, 10, 3)", All(13.84465469663380333), 1e-4},
      {"ReturnT(0.975, 12)", All(2.17881282966722845), 1e-7},
      {"ReturnT(0.1, 4)", All(-1.53320627405894272), 1e-7},
      /* Row by row: pnorm(c(2, 4, 9, NA, 5), 5, 2). */
      {"ProbNormal(x, 5, 2)", {0.066807201268858057, 0.30853753872598688, 0.97724986805182079, M, 0.5}, 1e-9},
  });
}

/* One or two formulas of each family over x = 2, 4, 9, missing, 5 with rows
   2 and 5 excluded; references by hand or from R. */
TEST_F(LibraryFormulaTest, EveryFamilyThroughCompiledFormulas) {
  const double r2 = std::sqrt(2.0), r5 = std::sqrt(5.0);
  ExpectRows({
      /* elementary */
      {"Sqrt(x) + Ln(e)", {r2 + 1, 3, 4, M, r5 + 1}},
      {"Abs(-x) ^ 2", {4, 16, 81, M, 25}},
      /* column summaries: sd(c(2, 4, 9, 5)), sd(c(2, 9)), sd(c(4, 5)) */
      {"StandardDeviation(x, AllRows)", All(2.9439202887759488), 1e-12},
      {"StandardDeviation(x, IncludedRows)", All(4.9497474683058327), 1e-12},
      {"StandardDeviation(x, ExcludedRows)", All(0.70710678118654757), 1e-12},
      {"SumOfColumn(x, ExcludedRows)", All(9)},
      /* order statistics and extremes */
      {"Median(x, IncludedRows)", All(5.5)},
      {"Median(x, ExcludedRows)", All(4.5)},
      {"Maximum(x, IncludedRows) - Minimum(x, ExcludedRows)", All(5)},
      {"Range(x, AllRows)", All(7)},
      /* transforms: rank(c(2, 4, 9, 5)); (x - 5) / sd */
      {"Rank(x, AllRows)", {1, 2, 4, M, 3}},
      {"StandardScores(x, AllRows)", {-1.0190493307301203, -0.33968311024337, 1.3587324409734802, M, 0}, 1e-12},
      /* rows and series */
      {"RowNumber * 2", {2, 4, 6, 8, 10}},
      /* lagged */
      {"Lag(x, 1)", {M, 2, 4, 9, M}},
      {"Difference(x, 1, 1)", {M, 2, 5, M, M}},
      /* dates: 29 February 2024 is the 60th day of a leap year */
      {"DayOfYear(Date(2024, 2, 29)) + Year(Date(2024, 2, 29))", All(2084)},
      /* text */
      {"Len(Concat(\"ab\", \"cde\"))", All(5)},
      {"Find(\"banana\", \"an\", 3, false)", All(4)},
      /* random: the seed 12345 advanced by 16807 modulo 2^31 - 1 per row */
      {"RandomUniform(0, 10, 12345)",
       {0.9661652850760917, 8.339946273872604, 9.477024976851895, 0.35878594981449935, 0.11545853229028104}, 1e-12},
  });
}

}  // namespace
