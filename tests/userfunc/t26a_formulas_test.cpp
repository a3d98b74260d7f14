// Membership, the elementary functions and the distributions through
// compiled formulas with the real library (the built plug-in), over named
// columns with a missing row: what the compiler and evaluator make of the
// handlers' checks, folding and row values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/formula/formula_test_fixture.h"

namespace {

// Evaluates whole formulas over four-row columns and compares the rows, with NAN meaning missing.
// SetUp asks the user function class for its function set and puts it in place of the fixture's
// own, so names in the formulas resolve to the real handlers. ExpectRows then works through a
// table of formulas and expected rows.
constexpr double kMissingA = NAN;

class Formulas : public ftest::FormulaTest {
 protected:
  void SetUp() override {
    FormulaTest::SetUp();
    ClassFunctionSetMessage m{};
    m.header.code = kGetClassFunctionSetMessage;
    ASSERT_EQ(OMSendMessageToClass(&m.header, kTUserFunctionClass), kOMDone);
    ASSERT_NE(m.set, 0u);
    // Kept so that TearDown can put it back before the base class cleans up.
    fakeSet_ = set_;
    set_ = m.set;
    NamedColumn("a", {10, 20, 30, kMissingA});
    NamedColumn("b", {3, 4, 5, 6});
    NamedColumn("c", {2, 50, 1, 1});
    NamedColumn("d", {1, 1, 0, 1});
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
  // The tolerance is absolute up to 1 and relative above it: 720 may be off by 7.2e-10. NAN equals
  // nothing, itself included, so missing rows are tested separately.
  void ExpectRows(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
      const std::vector<double> rows = Evaluate(c.text, 4);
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

  ObjectID fakeSet_ = 0;
};

TEST_F(Formulas, MembershipInIntervalsAndOneSidedRanges) {
  // A bound may itself be a column, read row by row: b < c holds just in row 2, where 4 < 50.
  ExpectRows({
      {"a ElementOf [10:20]", {1, 1, 0, kMissingA}},
      {"a ElementOf [10:20)", {1, 0, 0, kMissingA}},
      {"b ElementOf (3:5]", {0, 1, 1, 0}},
      {"a ElementOf >=20", {0, 1, 1, kMissingA}},
      {"a ElementOf >20", {0, 0, 1, kMissingA}},
      {"b ElementOf <c", {0, 1, 0, 0}},
      {"a ElementOf >=b", {1, 1, 1, kMissingA}},
  });
  // The error span counts characters from 0 and excludes its end, so 1 to 2 covers the "a".
  ExpectErrors({{"[a:5]", kFormulaWrongType, 1, 2}});
}

TEST_F(Formulas, ElementaryFunctionsRowByRow) {
  // Halves round to the even number: 10 / 4 = 2.5 gives 2 and 30 / 4 = 7.5 gives 8. The
  // IgnoreMissing forms drop a's missing row, so row 4 averages (6 + 1) / 2 = 3.5.
  ExpectRows({
      {"Round(a / 4)", {2, 5, 8, kMissingA}},
      {"Sum(a, b)", {13, 24, 35, kMissingA}},
      {"SumIgnoreMissing(a, b)", {13, 24, 35, 6}},
      {"AverageIgnoreMissing(a, b, c)", {5, 74.0 / 3, 12, 3.5}},
      {"Average(a, b)", {6.5, 12, 17.5, kMissingA}},
      {"BoxCox(b, 0.5)", {1.4641016151377544, 2, 2.4721359549995796, 2.8989794855663558}},
      {"Factorial(b)", {6, 24, 120, 720}},
      {"Combinations(b, 2)", {3, 6, 10, 15}},
      {"Permutations(b, 2)", {6, 12, 20, 30}},
      {"pi * d", {3.141592653589793, 3.141592653589793, 0, 3.141592653589793}},
      {"Sqrt(b - 4)", {kMissingA, 0, 1, 1.4142135623730951}},
      {"LogB(a, 10)", {1, 1.3010299956639813, 1.4771212547196624, kMissingA}},
  });
  ExpectErrors({{"BoxCox(b, c)", kFormulaWrongType, 10, 11}});
}

TEST_F(Formulas, DistributionFunctionsRowByRow) {
  // The binomial value is cumulative: at most 1 success in 3 trials is (1 + 3) / 8 = 0.5. The
  // chi-square inverse gets a looser tolerance of 1e-7.
  ExpectRows({
      {"ProbBinomial(1, b, 0.5)", {0.5, 0.3125, 0.1875, 0.109375}},
      {"ReturnChiSquare(0.95, b)", {7.8147279032511792, 9.4877290367811540, 11.070497693516352, 12.591587243743978},
       1e-7},
  });
}

}  // namespace
