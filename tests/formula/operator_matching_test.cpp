/*
** Compilation end to end with the fake language: grouping by precedence and
** associativity, folding, redundant brackets, the call checks' errors and
** their ranges, and the names.
*/
#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "expressions.h"
#include "stored_finger.h"
#include "tests/formula/formula_test_fixture.h"

namespace {

using ftest::FormulaTest;
using ftest::Op;

// Gives each test the fake language's arithmetic and six columns of three rows. The values are
// chosen so that a wrong grouping changes a result, m begins with a missing value, and "my col"
// has a blank and so can be named only in quotes.
class CompileTest : public FormulaTest {
 protected:
  void SetUp() override {
    FormulaTest::SetUp();
    AddArithmetic();
    a_ = NamedColumn("a", {10, 20, 30});
    NamedColumn("b", {3, 4, 5});
    NamedColumn("c", {2, 50, 1});
    NamedColumn("d", {1, 1, 0});
    NamedColumn("my col", {7, 8, 9});
    NamedColumn("m", {NAN, 1, 3});
  }
  ObjectID a_ = 0;
};

TEST_F(CompileTest, GroupingFollowsPrecedenceAndAssociativity) {
  struct Case {
    const char* text;
    std::vector<double> rows;
  };
  // For row 1, where a = 10, b = 3, c = 2 and d = 1: a - b - c is 5 from the left, but would be 9
  // from the right. 2 ^ 3 ^ 2 is 2 ^ 9 = 512, not 64. - a + b is -7, since the minus takes only a;
  // over the sum it would be -13. In the comparison with c and d, row 2 fails on 48 > 50 and row 3
  // on d = 0.
  const Case cases[] = {
      {"a - b - c", {5, -34, 24}},
      {"a + b * c", {16, 220, 35}},
      {"a * - b", {-30, -80, -150}},
      {"a - b", {7, 16, 25}},
      {"- a + b", {-7, -16, -25}},
      {"2 ^ 3 ^ 2", {512, 512, 512}},
      {"((a + b)) * 2", {26, 48, 70}},
      {"(a + b) * 2 > c and d", {1, 0, 0}},
      {"Mean((a))", {10, 20, 30}},
      {"a < = b", {0, 0, 0}},
      {"b <= 4", {1, 1, 0}},
      {"\"my col\" + 1", {8, 9, 10}},
      {"MEAN(a)", {10, 20, 30}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Evaluate(c.text, 3), c.rows) << c.text;
  }
}

/* Precedence climbing over the same operators (+ - at 10, * at 20, ^ at 30
   right-associative, unary minus at 50), the grouping the compiler must
   reach through its operator walk. */
class ReferenceValue {
 public:
  // Keeps references to both vectors and copies neither, so the caller must hold them for as long
  // as this object is used.
  ReferenceValue(const std::vector<std::string>& tokens, const std::vector<double>& columns)
      : tokens_(tokens), columns_(columns) {}
  // Works once per object: at_ moves along the tokens and is not set back.
  double Whole() { return Sum(); }

 private:
  // Past the last token this gives an empty string, which equals no operator, so each loop ends
  // there without a check of its own.
  const std::string& Peek() const {
    static const std::string end;
    return at_ < tokens_.size() ? tokens_[at_] : end;
  }
  // One method per level of precedence, each calling the next tighter one for its operands. The
  // loop adds to x as it goes, which groups from the left, and it steps over the sign before
  // Product reads the operand behind it.
  double Sum() {
    double x = Product();
    while (Peek() == "+" || Peek() == "-") x = tokens_[at_++] == "+" ? x + Product() : x - Product();
    return x;
  }
  double Product() {
    double x = Power();
    while (Peek() == "*") {
      ++at_;
      x *= Power();
    }
    return x;
  }
  // Calling itself for the exponent groups from the right: 2 ^ 3 ^ 2 takes base 2, then gets 9
  // from the inner call. The base comes from Unary, so a minus binds tighter than the power, and -
  // a ^ 2 with a = 10 is 100.
  double Power() {
    const double base = Unary();
    if (Peek() != "^") return base;
    ++at_;
    return std::pow(base, Power());
  }
  double Unary() {
    if (Peek() == "-") {
      ++at_;
      return -Unary();
    }
    if (Peek() == "(") {
      ++at_;
      const double x = Sum();
      // Steps over the closing bracket without looking at it, which holds because RandomFormula
      // writes its brackets in pairs.
      ++at_;
      return x;
    }
    const std::string& t = tokens_[at_++];
    // The letters a to d pick columns 0 to 3; any other token is read as a number.
    return t[0] >= 'a' && t[0] <= 'd' ? columns_[size_t(t[0] - 'a')] : std::stod(t);
  }
  const std::vector<std::string>& tokens_;
  const std::vector<double>& columns_;
  size_t at_ = 0;
};

/* A random formula of `terms` operands: sums and differences of products
   of powers, with unary minus and brackets. Exponents stay 1 or 2 and the
   operands small, so every value is an exact integer. */
std::vector<std::string> RandomFormula(std::mt19937& random, int terms, int depth) {
  std::vector<std::string> out;
  // The remainder is taken directly because the standard fixes the output of mt19937 but not that
  // of its distributions, so a seed gives the same formulas with every library.
  auto pick = [&](int n) { return int(random() % unsigned(n)); };
  for (int t = 0; t < terms; ++t) {
    if (t > 0) out.push_back(pick(2) == 0 ? "+" : "-");
    const int factors = 1 + pick(3);
    for (int f = 0; f < factors; ++f) {
      if (f > 0) out.push_back("*");
      if (pick(4) == 0) out.push_back("-");
      // One operand in eight becomes a bracketed formula of up to four terms. The depth drops by
      // one at each level, and at 0 no more brackets are opened, so the recursion ends.
      if (depth > 0 && pick(8) == 0) {
        out.push_back("(");
        for (const std::string& s : RandomFormula(random, 1 + pick(4), depth - 1)) out.push_back(s);
        out.push_back(")");
      } else {
        out.push_back(pick(3) == 0 ? std::to_string(1 + pick(3)) : std::string(1, char('a' + pick(4))));
      }
      if (pick(6) == 0) {
        out.push_back("^");
        out.push_back(std::to_string(1 + pick(2)));
        // The second exponent is 1, so a chain such as x ^ 2 ^ 1 occurs without making the value
        // any larger.
        if (pick(3) == 0) {
          out.push_back("^");
          out.push_back("1");
        }
      }
    }
  }
  return out;
}

TEST_F(CompileTest, LongMixedFormulasGroupAsPrecedenceSays) {
  std::mt19937 random(58);
  // The first row of columns a to d in SetUp; the two must be changed together.
  const std::vector<double> row1 = {10, 3, 2, 1};
  for (int round = 0; round < 20; ++round) {
    // The rounds go from 5 terms to 195, with brackets at most two deep.
    const std::vector<std::string> tokens = RandomFormula(random, 5 + round * 10, 2);
    std::string text;
    for (const std::string& t : tokens) text += (text.empty() ? "" : " ") + t;
    ReferenceValue reference(tokens, row1);
    const std::vector<double> got = Evaluate(text, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], reference.Whole()) << text;
  }
}

/* A chain of 16,000 additions nests 16,000 groups deep; checking and
   writing the calls must not take stack per level, so the compile runs on
   a thread with an ordinary stack (smaller than the main thread's), in
   the sanitizer build too. */
constexpr size_t kDeepFormulaStack = size_t(1) << 20;

// The work is handed over by address, not copied, so the join below is what keeps it alive for the
// thread. It also ensures that the caller sees the results when this returns.
template <class Work>
void RunWithStack(size_t bytes, Work work) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, bytes), 0);
  pthread_t thread;
  // pthread_create takes a plain function pointer, so this lambda captures nothing and gets the
  // work through its argument.
  auto body = [](void* arg) -> void* {
    (*static_cast<Work*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, body, &work), 0);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attributes);
}

/* The operator walk must not rescan the whole group after every match: a
   formula of 16,000 additions, near the text limit, compiles in well under
   the time a rescan would take (minutes) even in a sanitizer build. */
TEST_F(CompileTest, SixteenThousandAdditionsCompileInLinearTime) {
  std::string text = "a";
  for (int i = 0; i < 16000; ++i) text += i % 2 == 0 ? "+b" : "+a";
  // One character for the first a and two for each of the 16,000 additions.
  ASSERT_EQ(text.size(), 32001u);
  Handle h = NewRecord(text);
  const auto started = std::chrono::steady_clock::now();
  bool compiled = false;
  RunWithStack(kDeepFormulaStack, [&] { compiled = Compile(h).ok; });
  ASSERT_TRUE(compiled);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_LT(seconds, 20.0);
  // 16,001 operands and 16,000 calls make 32,001 instructions, so the last call is at index
  // 32,000. Index 2 is already a call because the left grouping adds a and b at once; from the
  // right, a third operand would stand there.
  ASSERT_EQ(Record(h)->instructionCount, 32001);
  EXPECT_EQ(Code(h)[32000].opcode, kOpCallRowValues);
  EXPECT_EQ(Code(h)[32000].function, plus_);
  EXPECT_EQ(Code(h)[2].opcode, kOpCallRowValues) << "the first two operands are added first";
}

TEST_F(CompileTest, ConstantCallsFoldAndRedundantBracketsVanish) {
  // All operands are constants, so the calls are computed while compiling: 2 ^ 9 + 1 = 513 is left
  // as a single instruction, and the brackets around 1 leave none.
  Handle folded = NewRecord("2 ^ 3 ^ 2 + (1)");
  ASSERT_TRUE(Compile(folded).ok);
  ASSERT_EQ(Record(folded)->instructionCount, 1);
  EXPECT_EQ(Code(folded)[0].opcode, kOpConstant);
  EXPECT_EQ(ftest::Number(Code(folded)[0].constant), 513);

  Handle column = NewRecord("(((a)))");
  ASSERT_TRUE(Compile(column).ok);
  ASSERT_EQ(Record(column)->instructionCount, 1);
  EXPECT_EQ(Code(column)[0].opcode, kOpColumn);
  EXPECT_EQ(Code(column)[0].variable, a_);

  /* Operands first, then the call with its argument count. */
  Handle call = NewRecord("a + 1");
  ASSERT_TRUE(Compile(call).ok);
  ASSERT_EQ(Record(call)->instructionCount, 3);
  EXPECT_EQ(Code(call)[0].opcode, kOpColumn);
  EXPECT_EQ(Code(call)[1].opcode, kOpConstant);
  EXPECT_EQ(Code(call)[2].opcode, kOpCallRowValues);
  EXPECT_EQ(Code(call)[2].function, plus_);
  EXPECT_EQ(Code(call)[2].argCount, 2);
}

TEST_F(CompileTest, ErrorsAndTheirRanges) {
  ftest::World().ambiguous.push_back("dup");
  // Start is the first character selected and end the one after the last: in "a + zzz" the name
  // covers 4 to 7. Where an operator is missing, both operands are selected, with the brackets
  // around them if there are any. An empty text gives 0 to 32767 instead of an empty range.
  ExpectErrors({
      {"", kFormulaNoText, 0, 32767},
      {"  \t ", kFormulaNoOperand, 0, 4},
      {"a b", kFormulaNoOperator, 0, 3},
      {"a + (b c)", kFormulaNoOperator, 4, 9},
      {"a + ()", kFormulaNoOperand, 4, 6},
      {"dup + 1", kFormulaAmbiguousName, 0, 3},
      {"a + zzz", kFormulaUnknownName, 4, 7},
      {"Mean", kFormulaNoOperand, 0, 4},
  });
}

TEST_F(CompileTest, TooManyOpenBracketsSelectTheFiftyFirst) {
  const std::string text = "a + " + std::string(51, '(') + "1" + std::string(51, ')');
  const Compiled r = Compile(text);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, kFormulaTooManyBrackets);
  // The text "a + " takes four characters, so the first bracket is at 4 and the 51st at 54. Fifty
  // brackets still compile, as the last check shows.
  EXPECT_EQ(r.start, 54u);
  EXPECT_EQ(r.end, 55u);
  EXPECT_TRUE(Compile("a + " + std::string(50, '(') + "1" + std::string(50, ')')).ok);
}

TEST_F(CompileTest, WrongTypeSelectsTheArgument) {
  ObjectID pick = AddFunction("Pick(?)", Op::Mean, kDefaultPrecedence);
  ftest::World().functions[pick].checkStatus = kCheckWrongType;
  ftest::World().functions[pick].wrongPosition = 3;
  // There is a column "my col" but none named "my". The unknown name is reported although the
  // function's check would fail as well, so names are settled before calls are checked.
  Compiled r = Compile("Pick(a, b, my)");
  EXPECT_EQ(r.error, kFormulaUnknownName) << "names are bound first";
  r = Compile("Pick(a, b, (c))");
  EXPECT_EQ(r.error, kFormulaWrongType);
  // The position counts from 1, so 3 is the last argument, and its range 11 to 14 takes in the
  // brackets of "(c)" as well.
  EXPECT_EQ(r.start, 11u);
  EXPECT_EQ(r.end, 14u);
  ftest::World().functions[pick].wrongPosition = 9;
  r = Compile("Pick(a, b, c)");
  EXPECT_EQ(r.start, 0u) << "a position out of range selects the call";
  EXPECT_EQ(r.end, 13u);
  /* The other statuses map to their errors over the call. */
  const std::pair<SInt32, SInt16> statuses[] = {{kCheckTooFewArguments, kFormulaNoOperand},
                                                {kCheckTooManyArguments, kFormulaNoOperator},
                                                {kCheckBranchTypesDiffer, kFormulaBranchTypesDiffer},
                                                {kCheckNoMemory, kFormulaNoMemory},
                                                {kCheckFailed9, kFormulaFailed5},
                                                {kCheckFailed11, kFormulaFailed7},
                                                {kCheckWrongType12, kFormulaWrongType},
                                                {77, kFormulaUnknownName}};
  // The position is 0 here, which picks no argument, so the error covers the call: "Pick(a)"
  // begins after "1 + " at 4 and ends at 11. The status 77 at the end of the table has no name of
  // its own and comes out as kFormulaUnknownName.
  for (const auto& [status, error] : statuses) {
    ftest::World().functions[pick].checkStatus = status;
    ftest::World().functions[pick].wrongPosition = 0;
    r = Compile("1 + Pick(a)");
    EXPECT_EQ(r.error, error) << status;
    EXPECT_EQ(r.start, 4u) << status;
    EXPECT_EQ(r.end, 11u) << status;
  }
}

// Quotes name a column only when the text is more than one word: "my col" is a column in the
// grouping test, while "a" here stays text although column a exists.
TEST_F(CompileTest, QuotedOneWordIsTextEvenWhenAColumnHasTheName) {
  Handle h = NewRecord("\"a\"");
  ASSERT_TRUE(Compile(h).ok);
  ASSERT_EQ(Record(h)->instructionCount, 1);
  EXPECT_EQ(Code(h)[0].opcode, kOpConstant);
  EXPECT_EQ(Code(h)[0].constant.type, kTextType);
  const unsigned char* s = nullptr;
  // The constant holds a pointer to a Pascal string in its raw value bytes, so the pointer is
  // copied out; s[0] is then the length and the text begins at s + 1.
  std::memcpy(&s, Code(h)[0].constant.value, sizeof s);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(ftest::Text(s + 1, s[0]), "a");
}

TEST_F(CompileTest, ConditionalEmitsItsJumps) {
  Handle h = NewRecord("if a > 15 then b else c");
  ASSERT_TRUE(Compile(h).ok);
  std::vector<UInt32> ops;
  for (SInt16 i = 0; i < Record(h)->instructionCount; ++i) ops.push_back(Code(h)[i].opcode);
  const std::vector<UInt32> expected = {kOpColumn, kOpConstant, kOpCallRowValues, kOpCallRowValues,
                                        kOpJumpIfMissing, kOpPopJumpIfFalse, kOpColumn, kOpJump, kOpColumn};
  ASSERT_EQ(ops, expected);
  EXPECT_EQ(Code(h)[3].argCount, 1);
  // A skip counts from the instruction after the jump. From index 4, a skip of 4 leads to 9, the
  // end of the nine instructions; from 5, a skip of 2 leads to 8, the column c; from 7, a skip of
  // 1 leads to 9 again.
  EXPECT_EQ(Code(h)[4].skip, 4) << "a missing condition ends the code";
  EXPECT_EQ(Code(h)[5].skip, 2) << "false goes to the else branch";
  EXPECT_EQ(Code(h)[7].skip, 1) << "the then branch jumps over the else branch";
  // Row 1 has a = 10, which is not above 15, so c gives 2; rows 2 and 3 take b and give 4 and 5.
  EXPECT_EQ(Evaluate("if a > 15 then b else c", 3), (std::vector<double>{2, 4, 5}));
}

TEST_F(CompileTest, RecompilingReplacesTheCode) {
  Handle h = NewRecord("a + b");
  ASSERT_TRUE(Compile(h).ok);
  EXPECT_EQ(Record(h)->instructionCount, 3);
  /* A failing recompilation keeps the code that was there. */
  std::memcpy(*Record(h)->text, "a + ?", 5);
  EXPECT_FALSE(Compile(h).ok);
  EXPECT_EQ(Record(h)->instructionCount, 3);
  // Each new text has five characters like the first, so it can be written over the old one in
  // place without touching the length. This one folds to a single constant, which proves that the
  // code was replaced.
  std::memcpy(*Record(h)->text, "1 + 2", 5);
  ASSERT_TRUE(Compile(h).ok);
  EXPECT_EQ(Record(h)->instructionCount, 1);
}

/* A row-set keyword other than "all rows" makes the formula follow the
   inclusion state (record flag 2); "all rows" and plain numbers do not. */
TEST_F(CompileTest, RowSetKeywordsOtherThanAllRowsMarkTheInclusionDependence) {
  // The category has to exist before the table below, because a keyword is recognized by having it
  // as owner.
  ASSERT_EQ(CreateExpressionCategory(), noErr);
  const ObjectID category = Keep(ExpressionCategory());
  ASSERT_NE(category, 0u);
  struct Case {
    const char* name;
    UInt8 level;
    ObjectID owner;
    bool dependsOnInclusion;
  };
  // Two things must hold for the flag: the owner is the category and the level is not that of all
  // rows. The last case has level 2, like "included", but column a as owner, and so counts as an
  // ordinary value.
  const Case cases[] = {
      {"allrows", kExpressionKeywordAllRows, category, false},
      {"included", 2, category, true},
      {"excluded", 3, category, true},
      {"otherlevel", 2, a_, false},
  };
  for (const Case& c : cases) {
    const ObjectID keyword = Keep(OMNewObject(kTFingerClass, 0));
    Finger f;
    ClearFinger(&f);
    f.type = kEnumType;
    f.owner = c.owner;
    f.value[1] = c.level;
    ASSERT_EQ(SetFingerObjectValueRaw(keyword, &f), kOMDone);
    // Binds the name to the keyword object in the fake world, so that the compiler finds it as it
    // would find a column.
    ftest::World().columns[c.name] = keyword;
    Handle h = NewRecord(std::string("a + ") + c.name);
    ASSERT_TRUE(Compile(h).ok) << c.name;
    EXPECT_EQ((Record(h)->flags & kExpressionDependsOnInclusion) != 0, c.dependsOnInclusion) << c.name;
  }
}

}  // namespace
