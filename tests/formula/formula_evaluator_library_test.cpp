/*
** Compilation and evaluation with the real function library: the plug-in
** found in the plug-in folder, its functions registered as function
** objects, and the class's function set holding them all.
*/
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "tests/formula/formula_test_fixture.h"

namespace {

constexpr double kLibMissing = NAN;

class LibraryTest : public ftest::FormulaTest {
 protected:
  void SetUp() override {
    FormulaTest::SetUp();
    ClassFunctionSetMessage m{};
    m.header.code = kGetClassFunctionSetMessage;
    ASSERT_EQ(OMSendMessageToClass(&m.header, kTUserFunctionClass), kOMDone);
    ASSERT_NE(m.set, 0u) << "the library's functions are registered";
    fakeSet_ = set_;
    set_ = m.set;
    NamedColumn("a", {10, 20, 30, kLibMissing});
    NamedColumn("b", {3, 4, 5, 6});
    NamedColumn("c", {2, 50, 1, 1});
    NamedColumn("d", {1, 1, 0, 1});
  }
  void TearDown() override {
    /* The class's set is the class's to dispose. */
    set_ = fakeSet_;
    FormulaTest::TearDown();
  }

  static bool Same(const std::vector<double>& x, const std::vector<double>& y) {
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i) {
      if (std::isnan(x[i]) != std::isnan(y[i]) || (!std::isnan(x[i]) && std::fabs(x[i] - y[i]) > 1e-12)) {
        return false;
      }
    }
    return true;
  }

  ObjectID fakeSet_ = 0;
};

TEST_F(LibraryTest, OperatorsGroupAndEvaluate) {
  struct Case {
    const char* text;
    std::vector<double> rows;
  };
  const Case cases[] = {
      {"a - b - c", {5, -34, 24, kLibMissing}},
      {"2 ^ 3 ^ 2", {512, 512, 512, 512}},
      {"a * - b", {-30, -80, -150, kLibMissing}},
      {"a - b", {7, 16, 25, kLibMissing}},
      {"((a + b)) * 2", {26, 48, 70, kLibMissing}},
      {"(a + b) * 2 > c and d", {1, 0, 0, kLibMissing}},
      {"b < = 4", {1, 1, 0, 0}},
      {"b <= 4", {1, 1, 0, 0}},
      {"a / b * b", {10, 20, 30, kLibMissing}},
  };
  for (const Case& c : cases) {
    const std::vector<double> rows = Evaluate(c.text, 4);
    EXPECT_TRUE(Same(rows, c.rows)) << c.text << ": " << ::testing::PrintToString(rows);
  }
}

TEST_F(LibraryTest, ConstantsFold) {
  Handle h = NewRecord("2 ^ 3 ^ 2 - (1)");
  ASSERT_TRUE(Compile(h).ok);
  ASSERT_EQ(Record(h)->instructionCount, 1);
  EXPECT_EQ(Code(h)[0].opcode, kOpConstant);
  EXPECT_EQ(ftest::Number(Code(h)[0].constant), 511);
}

/* The conditional's condition is called alone (398 with one argument). */
TEST_F(LibraryTest, Conditional) {
  EXPECT_TRUE(Same(Evaluate("if a > 15 then b else c", 4, 0, -1), {2, 4, 5, kLibMissing}));
  EXPECT_TRUE(Same(Evaluate("if a > 15 then b - 1 else c", 4), {2, 3, 4, kLibMissing}));
  /* The library spells the conditional with its else only; the two-argument
     form is reached through the fake language's second spelling. */
  ExpectErrors({{"if a > 15 then b", kFormulaNoOperator, 0, 16}});
}

TEST_F(LibraryTest, CommaDecimalNumbers) {
  std::vector<double> rows;
  {
    ftest::CommaDecimal comma;
    rows = Evaluate(",5 + b", 4);
  }
  EXPECT_TRUE(Same(rows, {3.5, 4.5, 5.5, 6.5})) << ::testing::PrintToString(rows);
}

/* A function may fold a call to its argument unchanged (unary plus on a
   text): the folded constant holds a text of its own, since the quoted
   text's block goes with the parse. */
TEST_F(LibraryTest, AFoldedTextKeepsATextOfItsOwn) {
  for (const char* text : {"+\"&\"", "+(+\"&\")"}) {
    Handle h = NewRecord(text);
    ASSERT_TRUE(Compile(h).ok) << text;
    ASSERT_EQ(Record(h)->instructionCount, 1) << text;
    const Finger& constant = Code(h)[0].constant;
    ASSERT_EQ(Code(h)[0].opcode, kOpConstant) << text;
    ASSERT_EQ(constant.type, kTextType) << text;
    EXPECT_NE(constant.owns, 0) << text;
    const unsigned char* value = nullptr;
    std::memcpy(&value, constant.value, sizeof value);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(ftest::Text(value + 1, value[0]), "&") << text;
  }
}

TEST_F(LibraryTest, Errors) {
  ftest::World().ambiguous.push_back("dup");
  ExpectErrors({
      {"", kFormulaNoText, 0, 32767},
      {" ", kFormulaNoOperand, 0, 1},
      {"dup * 2", kFormulaAmbiguousName, 0, 3},
      {"a + nothing", kFormulaUnknownName, 4, 11},
  });
}

}  // namespace
