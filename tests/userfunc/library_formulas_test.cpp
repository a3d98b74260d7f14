// The library through compiled formulas: row-set keywords, arguments that a
// pattern only suggests, value lists, the distribution exports, and one or
// two formulas of every family, with the real plug-in. Reference values
// were computed by hand or with R (pchisq, pf, pnorm, pt, qf, qnorm, qt).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "data_access.h"
#include "expressions.h"
#include "tests/formula/formula_test_fixture.h"

namespace {

constexpr double M = NAN;

class LibraryFormulaTest : public ftest::FormulaTest {
 protected:
  void SetUp() override {
    FormulaTest::SetUp();
    if (ExpressionCategory() == 0) {
      ASSERT_EQ(CreateExpressionCategory(), noErr);
    }
    ClassFunctionSetMessage m{};
    m.header.code = kGetClassFunctionSetMessage;
    ASSERT_EQ(OMSendMessageToClass(&m.header, kTUserFunctionClass), kOMDone);
    ASSERT_NE(m.set, 0u);
    fakeSet_ = set_;
    set_ = m.set;
    /* Rows 2 and 5 excluded; row 4 missing. */
    ObjectID x = NamedColumn("x", {2, 4, 9, M, 5});
    ASSERT_EQ(DataVariableSetInclusionVariable(x, Column(kDoubleType, {1, 0, 1, 1, 0})), noErr);
  }
  void TearDown() override {
    set_ = fakeSet_;
    FormulaTest::TearDown();
  }

  struct Case {
    const char* text;
    std::vector<double> rows;
    double tolerance = 1e-12;
  };
  void ExpectRows(std::initializer_list<Case> cases, SInt32 count = 5) {
    for (const Case& c : cases) {
      const std::vector<double> rows = Evaluate(c.text, count);
      ASSERT_EQ(rows.size(), c.rows.size()) << c.text;
      for (size_t i = 0; i < rows.size(); ++i) {
        if (std::isnan(c.rows[i])) {
          EXPECT_TRUE(std::isnan(rows[i])) << c.text << " row " << i + 1 << ": " << rows[i];
        } else {
          EXPECT_NEAR(rows[i], c.rows[i], c.tolerance * std::max(1.0, std::fabs(c.rows[i])))
              << c.text << " row " << i + 1;
        }
      }
    }
  }
  static std::vector<double> All(double v) { return std::vector<double>(5, v); }

  ObjectID fakeSet_ = 0;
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

}  // namespace
