/*
** The evaluator's two ways through the rows, side by side with the real
** function library: a row at a time (StartEvaluation, then EvaluateNextRow
** until it ends) and a block of rows at a time (EvaluateRemainingRows, which
** EvaluateFormula uses). Random formulas over columns of every kind the
** block path reads or refuses (doubles with missing values, infinities and
** signed zeros, whole numbers, truth values, singles, dates, text) must
** leave the result columns the same to the last bit, including which NaN a
** missing result is. The columns are longer than a block, so a block
** boundary falls inside them.
*/
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "data_set.h"
#include "foundation/finger_values.h"
#include "om_classes.h"
#include "tests/formula/formula_test_fixture.h"

namespace {

constexpr SInt32 kRows = 1030;

class BlockRowsTest : public ftest::FormulaTest {
 protected:
  void SetUp() override {
    FormulaTest::SetUp();
    ClassFunctionSetMessage m{};
    m.header.code = kGetClassFunctionSetMessage;
    ASSERT_EQ(OMSendMessageToClass(&m.header, kTUserFunctionClass), kOMDone);
    ASSERT_NE(m.set, 0u) << "the library's functions are registered";
    fakeSet_ = set_;
    set_ = m.set;
    std::mt19937_64 random(60);
    const double inf = std::numeric_limits<double>::infinity();
    /* Values where the paths could part: zeros of both signs, infinities,
       missing values, the ends of the domains, huge and tiny numbers. */
    const std::vector<double> pool = {0, -0.0, 1, -1, 0.5, 2, 3.75, -2.25, 10, 1e-300, 1e300, inf, -inf, NAN, NAN};
    auto values = [&](bool whole) {
      std::vector<double> v(kRows);
      std::uniform_real_distribution<double> uniform(-5, 5);
      for (double& x : v) {
        x = random() % 3 == 0 ? uniform(random) : pool[random() % pool.size()];
        if (whole && std::isfinite(x)) x = std::round(std::fmod(x, 30000.0));
      }
      return v;
    };
    NamedColumn("a", values(false));
    NamedColumn("b", values(false));
    NamedColumn("c", values(false), kExtendedType);
    NamedColumn("n", values(true), kLongType);
    NamedColumn("s", values(true), kShortType);
    NamedColumn("f", values(false), kSingleType);
    std::vector<double> truths(kRows);
    for (double& x : truths) x = random() % 5 == 0 ? NAN : double(random() % 2);
    NamedColumn("q", truths, kShortType);
    std::vector<double> days(kRows);
    for (double& x : days) x = random() % 7 == 0 ? NAN : 3.0e9 + double(random() % 100000000);
    NamedColumn("d", days, kDateType);
    std::vector<std::string> texts(kRows);
    const char* words[] = {"", "ab", "b", "10", "9", "x y", "AB"};
    for (std::string& t : texts) t = words[random() % 7];
    ftest::World().columns["t"] = TextColumn(texts);
  }
  void TearDown() override {
    set_ = fakeSet_;
    FormulaTest::TearDown();
  }

  /* The bytes a row holds: the text of a text column, else the element. */
  static std::string Bits(ObjectID v, SInt32 row) {
    Finger f;
    ClearFinger(&f);
    const UInt32 index[4] = {UInt32(row), 0, 0, 0};
    SendVariableGetValue(v, &f, 1, index);
    std::string bits;
    if (IsTextType(f.type)) {
      const unsigned char* s = nullptr;
      std::memcpy(&s, f.value, sizeof s);
      bits = s == nullptr ? std::string("<none>") : std::string(reinterpret_cast<const char*>(s) + 1, s[0]);
    } else {
      bits.assign(reinterpret_cast<const char*>(f.value), 8);
    }
    DisposeFinger(&f);
    return bits;
  }

  ObjectID ResultColumn(UInt32 type) {
    if (type == kTextType) return TextColumn(std::vector<std::string>(kRows, "old"));
    return Column(type, std::vector<double>(kRows, 7));
  }

  struct Outcome {
    bool compiled = false;
    bool blocks = false;
    bool typed = false;    /* some call ran in its typed block form */
    bool threaded = false; /* the rows went to several threads */
  };

  enum Way { kRecordBlocks, kTypedBlocks, kThreads };

  /* Evaluates the formula row by row, by blocks of value records, by
     typed blocks and by typed blocks on threads (forced onto these short
     columns, three threads) into fresh columns of the type and expects the
     same bytes in every row. */
  Outcome Compare(const std::string& text, UInt32 type, ObjectID subset = 0) {
    Outcome o;
    Handle h = NewRecord(text);
    if (!Compile(h).ok) return o;
    o.compiled = true;
    const ObjectID byRows = ResultColumn(type);
    FormulaEvalContext context;
    /* A function may refuse to begin (its 397 fails); then no way starts. */
    const bool started = StartEvaluation(h, byRows, subset, &context);
    while (started && EvaluateNextRow(&context)) {
    }
    for (const Way way : {kRecordBlocks, kTypedBlocks, kThreads}) {
      const ObjectID byBlocks = ResultColumn(type);
      SetTypedFormulaBlocks(way != kRecordBlocks);
      if (way == kThreads) SetFormulaThreads(3, 2);
      EXPECT_EQ(StartEvaluation(h, byBlocks, subset, &context), started) << text;
      SetTypedFormulaBlocks(true);
      SetFormulaThreads(0, 0);
      if (!started) return o;
      o.blocks = context.blocks != nullptr;
      if (way == kTypedBlocks) o.typed = TypedFormulaCalls(&context) > 0;
      const UInt32 runs = ThreadedFormulaRuns();
      EXPECT_TRUE(EvaluateRemainingRows(&context)) << text;
      if (way == kThreads) o.threaded = ThreadedFormulaRuns() > runs;
      const bool typed = way != kRecordBlocks;
      EXPECT_EQ(context.blocks, nullptr) << "the plan goes with the evaluation";
      for (SInt32 row = 1; row <= kRows; ++row) {
        const std::string x = Bits(byRows, row), y = Bits(byBlocks, row);
        if (x != y) {
          ADD_FAILURE() << text << " (result type " << type << "), row " << row << ": row path "
                        << ::testing::PrintToString(x) << ", "
                        << (way == kThreads ? "threaded" : typed ? "typed" : "record") << " block path "
                        << ::testing::PrintToString(y);
          break;
        }
      }
    }
    return o;
  }

  ObjectID fakeSet_ = 0;
};

/* Random formulas of the language: every operator, the elementary,
   distribution, date and text functions, lists and intervals, and the
   forms that keep the row path (the conditional, row numbers, lags,
   column summaries, text columns). */
class FormulaMaker {
 public:
  explicit FormulaMaker(UInt32 seed) : random_(seed) {}

  std::string Make(int depth) {
    if (depth <= 0 || Pick(5) == 0) return Leaf();
    static const char* const binary[] = {"+", "-", "*", "/", "^", "=", "<>", "<", "<=", ">", ">=",
                                         "AND", "OR", "XOR", "IS", "ISNOT", "**", "=>", "=<"};
    static const char* const unary[] = {
        "Abs",    "Ceil",    "Floor",  "Round",    "Trunc",    "Sqrt",    "Ln",      "Log",       "Erf",
        "Factorial", "LogOdds", "Sin", "Cos",      "Tan",      "Sec",     "Csc",     "Cot",       "ArcSin",
        "ArcCos", "ArcTan",  "ArcSec", "ArcCsc",   "ArcCot",   "Sinh",    "Cosh",    "Tanh",      "ArcSinh",
        "ArcCosh", "ArcTanh", "DegToRad", "RadToDeg", "NOT",   "IsMissing", "Year",  "Month",     "Day",
        "Weekday", "Hour",   "Minute", "Second",   "DayOfYear", "WeekOfYear", "Len", "CumSum",    "Lag"};
    static const char* const pairs[] = {"LogB",          "Combinations", "Permutations", "BoxCox",
                                        "Div",           "Mod",          "Remainder",    "ProbChiSquare",
                                        "Probt",         "ReturnChiSquare", "ReturnT",   "Concat",
                                        "MovingAverage"};
    static const char* const triples[] = {"ProbNormal", "ReturnNormal", "ProbF", "ReturnF", "ProbBinomial",
                                          "Date",       "Time",         "DateDifference", "Substring"};
    static const char* const lists[] = {"Sum", "Average", "SumIgnoreMissing", "AverageIgnoreMissing"};
    switch (Pick(14)) {
      case 0:
      case 1:
      case 2:
      case 3: return "(" + Make(depth - 1) + " " + binary[Pick(std::size(binary))] + " " + Make(depth - 1) + ")";
      case 4:
      case 5: return std::string(unary[Pick(std::size(unary))]) + "(" + Make(depth - 1) + ")";
      case 6: return std::string(pairs[Pick(std::size(pairs))]) + "(" + Make(depth - 1) + ", " + Make(depth - 1) + ")";
      case 7:
        return std::string(triples[Pick(std::size(triples))]) + "(" + Make(depth - 1) + ", " + Make(depth - 1) +
               ", " + Make(depth - 1) + ")";
      case 8: {
        std::string s = std::string(lists[Pick(std::size(lists))]) + "(" + Make(depth - 1);
        for (UInt32 k = Pick(3); k > 0; --k) s += ", " + Make(depth - 1);
        return s + ")";
      }
      case 9: return "-" + Make(depth - 1);
      case 10:
        return Pick(2) == 0 ? "(if " + Make(depth - 1) + " then " + Make(depth - 1) + " else " + Make(depth - 1) + ")"
                            : "(" + Make(depth - 1) + " ElementOf {1, 2, 0.5})";
      case 11: return "(" + Make(depth - 1) + " ElementOf " + (Pick(2) == 0 ? "[0:2])" : "(-1:0.5])");
      case 12: {
        static const char* const rows[] = {"RowNumber", "Lag(a, 1)", "NumberOfRows", "CumSum(s)"};
        return "(" + Make(depth - 1) + " + " + rows[Pick(std::size(rows))] + ")";
      }
      default: return "(" + Make(depth - 1) + ")";
    }
  }

 private:
  UInt32 Pick(size_t n) { return UInt32(random_() % n); }

  std::string Leaf() {
    static const char* const leaves[] = {"a", "a", "b", "b", "c", "n", "s", "f", "q", "q", "d", "t", "0", "1",
                                         "2", "0.5", "3.75", "1e300", "\"ab\"", "\"10\"", "true", "false", "pi", "e"};
    return leaves[Pick(std::size(leaves))];
  }

  std::mt19937 random_;
};

TEST_F(BlockRowsTest, RandomFormulasGiveTheSameBitsBothWays) {
  FormulaMaker maker(2026);
  const UInt32 types[] = {kDoubleType, kShortType, kTextType, kExtendedType};
  int compiled = 0, blocks = 0, typed = 0;
  for (int i = 0; i < 2500 && !HasFailure(); ++i) {
    const std::string text = maker.Make(1 + i % 4);
    const Outcome o = Compare(text, types[i % 4]);
    compiled += o.compiled;
    blocks += o.blocks;
    typed += o.typed;
  }
  /* Most formulas compile, and most of those take the block path, many
     with typed calls: a test whose formulas all fell back would prove
     nothing. */
  EXPECT_GT(compiled, 1500);
  EXPECT_GT(blocks, compiled / 3);
  EXPECT_GT(typed, 100);
}

/* Formulas mostly of the calls with a typed form (arithmetic, comparisons,
   AND, OR, NOT, the one-argument elementary functions) over double and
   truth columns, with now and then a call without one between them, so
   that typed values are made into records and records feed typed calls. */
class TypedFormulaMaker {
 public:
  explicit TypedFormulaMaker(UInt32 seed) : random_(seed) {}

  std::string Make(int depth) {
    if (depth <= 0 || Pick(6) == 0) return Leaf();
    static const char* const arithmetic[] = {"+", "-", "*", "/", "^"};
    static const char* const comparisons[] = {"=", "<>", "<", "<=", ">", ">=", "IS", "ISNOT"};
    static const char* const unary[] = {"Abs", "Sqrt", "Ln", "Log", "Round", "Floor", "Sin", "ArcTanh", "Erf", "LogOdds"};
    switch (Pick(9)) {
      case 0:
      case 1:
        return "(" + Make(depth - 1) + " " + arithmetic[Pick(std::size(arithmetic))] + " " + Make(depth - 1) + ")";
      case 2:
        return "(" + Make(depth - 1) + " " + comparisons[Pick(std::size(comparisons))] + " " + Make(depth - 1) + ")";
      case 3: return "(" + Make(depth - 1) + (Pick(2) == 0 ? " AND " : " OR ") + Make(depth - 1) + ")";
      case 4: return "NOT(" + Make(depth - 1) + ")";
      case 5:
      case 6: return std::string(unary[Pick(std::size(unary))]) + "(" + Make(depth - 1) + ")";
      case 7: return "-" + Make(depth - 1);
      default: {
        static const char* const others[] = {"XOR", "Mod", "ElementOf"};
        const char* other = others[Pick(std::size(others))];
        if (std::string(other) == "Mod") return "Mod(" + Make(depth - 1) + ", " + Make(depth - 1) + ")";
        if (std::string(other) == "ElementOf") return "(" + Make(depth - 1) + " ElementOf [0:2])";
        return "(" + Make(depth - 1) + " XOR " + Make(depth - 1) + ")";
      }
    }
  }

 private:
  UInt32 Pick(size_t n) { return UInt32(random_() % n); }

  std::string Leaf() {
    static const char* const leaves[] = {"a", "a", "b", "b", "c", "c", "q", "q", "s", "n", "0", "-0",
                                         "2", "0.5", "1e300", "\"ab\"", "true", "false", "pi"};
    return leaves[Pick(std::size(leaves))];
  }

  std::mt19937 random_;
};

TEST_F(BlockRowsTest, TypedBlocksGiveTheSameBitsAsRecordsAndRows) {
  TypedFormulaMaker maker(60);
  const UInt32 types[] = {kDoubleType, kShortType, kTextType, kExtendedType};
  int compiled = 0, typed = 0, threaded = 0;
  for (int i = 0; i < 1500 && !HasFailure(); ++i) {
    const Outcome o = Compare(maker.Make(1 + i % 5), types[i % 4]);
    compiled += o.compiled;
    typed += o.typed;
    threaded += o.threaded;
  }
  EXPECT_GT(compiled, 1200);
  EXPECT_GT(typed, compiled / 4);
  EXPECT_GT(threaded, 100);
}

TEST_F(BlockRowsTest, CommonFormulasTakeTheBlockPath) {
  struct Case {
    const char* text;
    bool blocks;
  };
  const Case cases[] = {
      {"Ln(a) * 2 + Sqrt(b)", true},
      {"a > 0.5 AND b < 0.3", true},
      {"(a + n) * 2 > c AND q", true},
      {"ProbNormal(a, 0, 1) - ReturnT(b, 3)", true},
      {"Year(d) + Len(\"abc\")", true},
      {"a < \"b\"", true},
      /* Text columns, conditionals, row numbers and column summaries
         keep the row path. */
      {"t = \"ab\"", false},
      {"if a > 0 then a else b", false},
      {"a + RowNumber", false},
      {"BoxCox(a, 0.5)", false},
      {"CumSum(a)", false},
  };
  for (const Case& c : cases) {
    const Outcome o = Compare(c.text, kDoubleType);
    ASSERT_TRUE(o.compiled) << c.text;
    EXPECT_EQ(o.blocks, c.blocks) << c.text;
  }
  /* The benchmark's formula and criteria run typed from column to result. */
  for (const char* text : {"Ln(a) * 2 + Sqrt(b)", "a > 0.5 AND b < 0.3", "NOT(q) OR c >= -1"}) {
    const Outcome o = Compare(text, kDoubleType);
    EXPECT_TRUE(o.typed) << text;
    EXPECT_TRUE(o.threaded) << text;
  }
  /* A text constant is converted with memory of its own: one thread. */
  EXPECT_FALSE(Compare("a < \"b\"", kDoubleType).threaded);
  /* Random draws come from one generator in the order the rows ask: two
     evaluations never agree, and a block path would reorder the draws of
     two calls. */
  Handle h = NewRecord("RandomUniform(0, 1) + RandomNormal(0, 1) * a");
  ASSERT_TRUE(Compile(h).ok);
  FormulaEvalContext context;
  ASSERT_TRUE(StartEvaluation(h, ResultColumn(kDoubleType), 0, &context));
  EXPECT_EQ(context.blocks, nullptr);
  EXPECT_TRUE(EvaluateRemainingRows(&context));
}

TEST_F(BlockRowsTest, SubsetsAndShortColumnsAgree) {
  /* Ranges that overlap, cross a block's end, start before row 1 and
     end past the column; the result longer than its inputs. */
  const std::vector<CellRange> ranges = {{-3, 1, 2, 1}, {1000, 1, 1100, 1}, {1020, 1, 1026, 1}, {7, 1, 7, 1}};
  const ObjectID subset = Keep(OMNewObject(kTDataSelectionClass, 0));
  ASSERT_NE(subset, 0u);
  for (const CellRange& r : ranges) {
    ASSERT_EQ(SelectionAddRange(subset, &r), kOMDone);
  }
  NamedColumn("short", {1, NAN, 3});
  for (const char* text : {"Ln(a) * 2 + Sqrt(b)", "a > 0.5 AND b < 0.3", "short + a", "(short < 2) OR q"}) {
    EXPECT_TRUE(Compare(text, kDoubleType, subset).blocks) << text;
    EXPECT_TRUE(Compare(text, kShortType).blocks) << text;
  }
}

/* A block whose rows run past a short column has those rows read one by
   one; a later range that goes back over the column must see the column's
   own values again, not what those reads left in the block. */
TEST_F(BlockRowsTest, RangesThatGoBackOverAShortColumnAgree) {
  const ObjectID subset = Keep(OMNewObject(kTDataSelectionClass, 0));
  ASSERT_NE(subset, 0u);
  for (const CellRange& r : {CellRange{3, 1, 9, 1}, CellRange{1, 1, 2, 1}, CellRange{2, 1, 5, 1}}) {
    ASSERT_EQ(SelectionAddRange(subset, &r), kOMDone);
  }
  NamedColumn("short", {1.5, -0.0, 3});
  NamedColumn("whole", {1, 2, 3}, kLongType);
  for (const char* text : {"short * 2", "whole + short", "whole > 1"}) {
    EXPECT_TRUE(Compare(text, kDoubleType, subset).blocks) << text;
  }
}

TEST_F(BlockRowsTest, CriteriaFillTheSameInclusionBits) {
  for (const char* text : {"a > 0.5 AND b < 0.3", "NOT(q) OR a <= n", "IsMissing(c) XOR s > 0", "a ElementOf [0:2]"}) {
    Handle h = NewRecord(text);
    ASSERT_TRUE(Compile(h).ok) << text;
    /* Row by row, by blocks, by blocks on two threads. */
    ObjectID results[3];
    for (int way = 0; way < 3; ++way) {
      results[way] = Keep(OMNewObject(kTInclusionVariableClass, 0));
      ASSERT_EQ(SetVariableRowCount(results[way], kRows), kOMDone);
      FormulaEvalContext context;
      if (way == 2) SetFormulaThreads(2, 2);
      const bool started = StartEvaluation(h, results[way], 0, &context);
      SetFormulaThreads(0, 0);
      ASSERT_TRUE(started) << text;
      EXPECT_TRUE(context.blocks != nullptr) << text;
      if (way == 0) {
        while (EvaluateNextRow(&context)) {
        }
      } else {
        EXPECT_TRUE(EvaluateRemainingRows(&context));
      }
    }
    for (SInt32 row = 1; row <= kRows; ++row) {
      ASSERT_EQ(Bits(results[0], row), Bits(results[1], row)) << text << " row " << row;
      ASSERT_EQ(Bits(results[0], row), Bits(results[2], row)) << text << " row " << row << " (threads)";
    }
  }
}

}  // namespace
