/*
** The parser's trees: pattern mode on spellings and formulas, the bracket
** rules, merged operators and numbers, and the nesting limit.
*/
#include <gtest/gtest.h>

#include <string>

#include "tests/formula/formula_test_fixture.h"

namespace {

using ftest::FormulaTest;

class ParserTest : public FormulaTest {
 protected:
  void TearDown() override {
    DisposeParseContext(&context_);
    FormulaTest::TearDown();
  }

  /* Pattern mode, fresh context; the parse status. */
  SInt16 Parse(const std::string& text) {
    // The request hands back a new context, so the old one is released first or its handles would
    // be lost.
    DisposeParseContext(&context_);
    FormulaCompileRequest r{};
    r.functionSet = set_;
    r.expressionMode = kCompilePatternMode;
    r.text = reinterpret_cast<const unsigned char*>(text.data());
    r.textLength = UInt32(text.size());
    // Even a text with too many brackets must answer true here; the error arrives in errorCode,
    // not in the result.
    EXPECT_TRUE(CompileFormula(&r));
    context_ = r.context;
    start_ = r.errorStart;
    end_ = r.errorEnd;
    return r.errorCode;
  }

  // Node numbers start at 1, and 0 ends a list. The reference points into the context's handle, so
  // it is lost with the next Parse.
  const FormulaParseNode& N(UInt32 n) {
    return reinterpret_cast<const FormulaParseNode*>(*context_.nodes)[n - 1];
  }
  std::string TextOf(UInt32 n) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(*context_.pool) + N(n).text;
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
  }

  /* The tree as text: kind:text for leaves, {...} for groups. */
  std::string Tree(UInt32 group) {
    std::string out;
    // A group's value is its first child, and next links the siblings.
    for (UInt32 k = N(group).value; k != 0; k = N(k).next) {
      if (!out.empty()) out += " ";
      if (N(k).kind == kNodeGroup) {
        out += "{" + Tree(k) + "}";
      } else {
        out += std::to_string(N(k).kind) + ":" + TextOf(k);
      }
    }
    return out;
  }

  FormulaParseContext context_{};
  UInt32 start_ = 0, end_ = 0;
};

TEST_F(ParserTest, PatternTrees) {
  struct Case {
    const char* text;
    const char* tree;
  };
  // Round brackets become a group, even when closed by a square one, but stay plain nodes around a
  // colon; the square and curly brackets here stay plain nodes too. A split "< =" merges into one
  // "<=".
  const Case cases[] = {
      {"? + ?", "1004:? 9:+ 1004:?"},
      {"Mean(?, AllRows)", "9:Mean {1004:? 9:, 9:AllRows}"},
      {"{?,\xC9}", "9:{ 1006:?,\xC9 9:}"},
      {"a < = b", "9:a 9:<= 9:b"},
      {"a <> b", "9:a 9:<> 9:b"},
      {"a >= b", "9:a 9:>= 9:b"},
      {"(a]", "{9:a}"},
      {"[a]", "9:[ 9:a 9:]"},
      {"(a:b)", "9:( 9:a 9:: 9:b 9:)"},
      {"((a))", "{{9:a}}"},
      {"a)", "9:a 9:)"},
      {"3.5 * x", "5:3.5 9:* 9:x"},
      {"? \xC9", "1004:? 1005:\xC9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Parse(c.text), 0) << c.text;
    EXPECT_EQ(Tree(context_.root), c.tree) << c.text;
  }
}

TEST_F(ParserTest, SpansCoverTheTextOfEachNode) {
  ASSERT_EQ(Parse("f(a, \"b c\")"), 0);
  const UInt32 group = N(N(context_.root).value).next;
  EXPECT_EQ(N(group).kind, kNodeGroup);
  // Offsets count from 0 with the end exclusive: the group runs from "(" at 1 to just after ")" at
  // 10. The literal's range includes its quotes, though its text does not.
  EXPECT_EQ(N(group).textStart, 1u);
  EXPECT_EQ(N(group).textEnd, 11u);
  UInt32 literal = N(group).value;
  while (N(literal).next != 0) literal = N(literal).next;
  EXPECT_EQ(TextOf(literal), "b c");
  EXPECT_EQ(N(literal).flag, 1);
  EXPECT_EQ(N(literal).textStart, 5u);
  EXPECT_EQ(N(literal).textEnd, 10u);
}

TEST_F(ParserTest, AppendedSpellingsShareOneContext) {
  ObjectID plus = AddFunction("? + ?", ftest::Op::Add, 10);
  ObjectID mean = AddFunction("Mean(?)", ftest::Op::Mean, 40);
  const ftest::FakeWorld& w = ftest::World();
  EXPECT_NE(w.functions.at(plus).patternRoot, w.functions.at(mean).patternRoot);
  EXPECT_EQ(w.functions.at(mean).words, std::vector<std::string>{"Mean"});
  EXPECT_EQ(w.functions.at(plus).words, std::vector<std::string>{"+"});
}

TEST_F(ParserTest, CommaDecimalNumberStartsWithTheDecimal) {
  // Lives until the end of the test, so the number format is in place for the parse and restored
  // afterwards.
  ftest::CommaDecimal comma;
  EXPECT_EQ(Parse(",5 + 1"), 0);
  const UInt32 first = N(context_.root).value;
  EXPECT_EQ(TextOf(first), ",5");
  EXPECT_EQ(N(first).kind, 5);
  EXPECT_EQ(N(first).textStart, 0u);
  EXPECT_EQ(N(first).textEnd, 2u);
}

TEST_F(ParserTest, FiftyOpenBracketsParseTheFiftyFirstIsRefused) {
  const std::string fifty = std::string(50, '(') + "a" + std::string(50, ')');
  EXPECT_EQ(Parse(fifty), 0);
  UInt32 depth = 0;
  // Follows the first child of each group down and stops at the word a.
  for (UInt32 g = context_.root; N(g).kind == kNodeGroup; g = N(g).value) ++depth;
  EXPECT_EQ(depth, 51u) << "the root and fifty groups";

  const std::string deeper = std::string(51, '(') + "a" + std::string(51, ')');
  EXPECT_EQ(Parse(deeper), kFormulaTooManyBrackets);
  // Only the bracket that went too deep is reported, the 51st at offset 50.
  EXPECT_EQ(start_, 50u);
  EXPECT_EQ(end_, 51u);
  /* Openers that close again do not count. */
  std::string wide;
  for (int i = 0; i < 60; ++i) wide += "(a)+";
  wide += "a";
  EXPECT_EQ(Parse(wide), 0);
}

TEST_F(ParserTest, WhiteSpaceLeavesAnEmptyRoot) {
  EXPECT_EQ(Parse("  \t "), 0);
  // No children, but the root still spans the four characters.
  EXPECT_EQ(N(context_.root).value, 0u);
  EXPECT_EQ(N(context_.root).textEnd, 4u);
}

}  // namespace
