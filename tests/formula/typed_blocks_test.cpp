/*
** The typed block form's way back: a function whose typed form declines
** some blocks (here a fake whose typed form declines a block holding 13)
** has those blocks computed with value records, on one thread and when
** the rows went to threads, and every row ends as the row path leaves it.
*/
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/formula/formula_test_fixture.h"

namespace {

constexpr SInt32 kTypedRows = 3000;

class TypedBlocksTest : public ftest::FormulaTest {
 protected:
  void SetUp() override {
    FormulaTest::SetUp();
    const ObjectID plus = AddFunction("? plus ?", ftest::Op::Add, 10);
    ftest::World().functions[plus].typed = true;
    ftest::World().functions[plus].declineAt = 13;
    std::vector<double> a(kTypedRows), b(kTypedRows);
    for (SInt32 r = 0; r < kTypedRows; ++r) {
      a[size_t(r)] = 0.25 * r;
      b[size_t(r)] = 1.0 / (r + 1);
    }
    /* 13 in the second block of rows and in the last, a missing value in
       the first (a result the typed form cannot give). */
    a[1500] = 13;
    a[2999] = 13;
    b[7] = NAN;
    NamedColumn("a", a);
    NamedColumn("b", b);
  }

  std::vector<double> Evaluate(const std::string& text, bool rows, UInt32* typedCalls = nullptr) {
    Handle h = NewRecord(text);
    EXPECT_TRUE(Compile(h).ok) << text;
    const ObjectID result = Column(kDoubleType, std::vector<double>(kTypedRows, 7));
    FormulaEvalContext context;
    EXPECT_TRUE(StartEvaluation(h, result, 0, &context)) << text;
    if (typedCalls != nullptr) *typedCalls = TypedFormulaCalls(&context);
    if (rows) {
      while (EvaluateNextRow(&context)) {
      }
    } else {
      EXPECT_TRUE(EvaluateRemainingRows(&context));
    }
    return Values(result);
  }

  static std::vector<double> Values(ObjectID v) {
    std::vector<double> out;
    for (SInt32 row = 1; row <= kTypedRows; ++row) {
      Finger f;
      ClearFinger(&f);
      const UInt32 index[4] = {UInt32(row), 0, 0, 0};
      SendVariableGetValue(v, &f, 1, index);
      double x;
      std::memcpy(&x, f.value, sizeof x);
      out.push_back(x);
    }
    return out;
  }

  static void ExpectSameBits(const std::vector<double>& x, const std::vector<double>& y, const char* what) {
    ASSERT_EQ(x.size(), y.size());
    for (size_t r = 0; r < x.size(); ++r) {
      ASSERT_EQ(std::memcmp(&x[r], &y[r], sizeof(double)), 0) << what << ", row " << r + 1;
    }
  }
};

TEST_F(TypedBlocksTest, DeclinedBlocksRunWithRecords) {
  struct Case {
    const char* text;
    double added; /* the constant the formula adds to a + b */
  };
  for (const Case& c : {Case{"a plus b", 0}, Case{"(a plus 1) plus b", 1}, Case{"b plus (2 plus a)", 2}}) {
    const std::vector<double> byRows = Evaluate(c.text, true);
    EXPECT_EQ(byRows[2000], 0.25 * 2000 + 1.0 / 2001 + c.added) << c.text;
    UInt32 typed = 0;
    ExpectSameBits(byRows, Evaluate(c.text, false, &typed), c.text);
    EXPECT_GE(typed, 1u) << c.text;
    /* Threads forced: a block that declines ends the threaded run, and the
       one-thread way finishes the rows from there. */
    SetFormulaThreads(3, 2);
    const UInt32 runs = ThreadedFormulaRuns();
    const std::vector<double> byThreads = Evaluate(c.text, false);
    SetFormulaThreads(0, 0);
    EXPECT_GT(ThreadedFormulaRuns(), runs) << c.text;
    ExpectSameBits(byRows, byThreads, c.text);
  }
}

}  // namespace
