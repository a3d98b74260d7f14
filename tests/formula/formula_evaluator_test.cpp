/*
** The evaluator over rows: subsets, the conditional's missing and false
** conditions, failing functions, element access and the call protocol.
*/
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "data_set.h"
#include "platform/memory/memory.h"
#include "tests/formula/formula_test_fixture.h"

namespace {

using ftest::FormulaTest;
using ftest::Op;

/* A row subset answering its ranges (top, left, bottom, right). */
std::vector<CellRange>& SubsetRanges() {
  static std::vector<CellRange> ranges;
  return ranges;
}
// Owned by the fixture: Subset() replaces it and TearDown disposes it, while the fake class only
// lends it out in its answer.
Handle gSubsetHandle = nullptr;

OMStatus FakeSubsetClass(OMMessage* m) {
  if (ftest::Lifecycle(m->code)) return kOMDone;
  switch (m->code) {
    case kDSelRanges: {
      auto& a = OMArgs<DSListMessage>(m);
      a.count = SInt32(SubsetRanges().size());
      a.list = gSubsetHandle;
      return kOMDone;
    }
    default: return OMInheritMessage(m);
  }
}

class EvaluatorTest : public FormulaTest {
 protected:
  void SetUp() override {
    FormulaTest::SetUp();
    AddArithmetic();
    NamedColumn("a", {10, 20, 30, 40, 50, 60});
    NamedColumn("b", {1, 2, 3, 4, 5, 6});
    NamedColumn("m", {NAN, 1, 3, 2, 9, 4});
    subsetClass_ = AddClass(FakeSubsetClass, kTObjectClass, "FakeSubset", 'FkSb');
  }
  void TearDown() override {
    if (gSubsetHandle != nullptr) DisposeHandle(gSubsetHandle);
    gSubsetHandle = nullptr;
    FormulaTest::TearDown();
  }

  // Every subset object answers from the same globals, so a second call also changes what an
  // earlier subset reports. Use one subset at a time.
  ObjectID Subset(const std::vector<CellRange>& ranges) {
    SubsetRanges() = ranges;
    if (gSubsetHandle != nullptr) DisposeHandle(gSubsetHandle);
    gSubsetHandle = NewHandle(Size(ranges.size() * sizeof(CellRange)));
    if (!ranges.empty()) std::memcpy(*gSubsetHandle, ranges.data(), ranges.size() * sizeof(CellRange));
    return Keep(OMNewObject(subsetClass_, 0));
  }

  ClassID subsetClass_ = 0;
};

constexpr double kMissing = NAN;

bool SameRows(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // NaN never equals itself, so rows are first compared for being missing and only then by
    // value.
    if (std::isnan(a[i]) != std::isnan(b[i]) || (!std::isnan(a[i]) && a[i] != b[i])) return false;
  }
  return true;
}

// Variadic because the preprocessor splits a braced list such as {-1, 22, 33} at its commas;
// __VA_ARGS__ puts it back together.
#define EXPECT_ROWS(actual, ...)                                             \
  do {                                                                       \
    const std::vector<double> expected_ = __VA_ARGS__;                       \
    const std::vector<double> actual_ = (actual);                            \
    EXPECT_TRUE(SameRows(actual_, expected_)) << ::testing::PrintToString(actual_); \
  } while (0)

TEST_F(EvaluatorTest, SubsetRangesChooseTheRows) {
  // Rows 2 to 3 and 5 to 9 of a six-row result: row 2 gives 20 + 2 = 22, the second range ends at
  // row 6, and rows 1 and 4 keep the initial -1.
  ObjectID subset = Subset({{2, 1, 3, 1}, {5, 1, 9, 1}});
  EXPECT_ROWS(Evaluate("a + b", 6, subset, -1), {-1, 22, 33, -1, 55, 66});
  /* Ranges past the result column are never visited. */
  subset = Subset({{8, 1, 9, 1}});
  EXPECT_ROWS(Evaluate("a + b", 6, subset, -1), {-1, -1, -1, -1, -1, -1});
  /* A subset without ranges does not start. */
  subset = Subset({});
  Handle h = NewRecord("a");
  ASSERT_TRUE(Compile(h).ok);
  EXPECT_FALSE(EvaluateFormula(h, subset, Column(kDoubleType, {0, 0})));
}

TEST_F(EvaluatorTest, WholeColumnFormulasIgnoreTheSubset) {
  // Op::Count answers the row number, so 1, 2, 3, 4 shows that each row was visited although the
  // subset holds only row 2.
  AddFunction("Rows(?)", Op::Count, kDefaultPrecedence, kFunctionReadsWholeColumns);
  ObjectID subset = Subset({{2, 1, 2, 1}});
  Handle h = NewRecord("Rows(a)");
  ASSERT_TRUE(Compile(h).ok);
  EXPECT_EQ(Record(h)->flags & kExpressionReadsWholeColumns, kExpressionReadsWholeColumns);
  EXPECT_ROWS(Evaluate("Rows(a)", 4, subset, -1), {1, 2, 3, 4});
}

TEST_F(EvaluatorTest, ConditionalRows) {
  /* A false condition without else leaves the row as it was; a missing
     condition leaves a missing value. */
  EXPECT_ROWS(Evaluate("if a > 25 then b", 6, 0, -1), {-1, -1, 3, 4, 5, 6});
  // m is missing, 1, 3, 2, 9, 4. Row 2 is false and takes b = 2, row 3 is true and takes a = 30,
  // and row 1 is missing whichever branches exist.
  EXPECT_ROWS(Evaluate("if m > 2 then a else b", 6, 0, -1), {kMissing, 2, 30, 4, 50, 60});
  EXPECT_ROWS(Evaluate("if m > 2 then a", 6, 0, -1), {kMissing, -1, 30, -1, 50, 60});
}

TEST_F(EvaluatorTest, AFailingRowLeavesOnlyThatRowMissing) {
  AddFunction("Flaky(?)", Op::FailOnRow2, kDefaultPrecedence);
  // Row 2 answers kCheckFailed9, and the addition around it leaves the row missing instead of 21;
  // rows 3 and 4 go on as usual.
  EXPECT_ROWS(Evaluate("Flaky(a) + 1", 4, 0, -1), {11, kMissing, 31, 41});
}

TEST_F(EvaluatorTest, ElementAccess) {
  AddFunction("? [ ? ]", Op::Element, 45);
  Handle h = NewRecord("a[3]");
  ASSERT_TRUE(Compile(h).ok);
  ASSERT_EQ(Record(h)->instructionCount, 2);
  EXPECT_EQ(Code(h)[1].opcode, kOpColumn);
  EXPECT_EQ(Code(h)[1].subscriptCount, 1);
  EXPECT_ROWS(Evaluate("a[3]", 3), {30, 30, 30});
  /* A missing subscript makes the row missing; one past the column too. */
  EXPECT_ROWS(Evaluate("a[m] + 0", 6), {kMissing, 10, 30, 20, kMissing, 40});
}

TEST_F(EvaluatorTest, EveryCallSiteIsPreparedAndFinishedOnce) {
  ObjectID mean = AddFunction("Avg(?)", Op::Mean, kDefaultPrecedence);
  ftest::World().functions[mean].folds = false;
  ftest::World().rowCalls = 0;
  // Row 1 is (10 + 1) / 2 + 1 = 6.5.
  EXPECT_ROWS(Evaluate("Avg(a, b) + Avg(b)", 3), {6.5, 13, 19.5});
  const std::vector<SInt32> seen = ftest::World().functions[mean].seen;
  const std::vector<SInt32> expected = {kUserFunctionCheck, kUserFunctionCheck, kUserFunctionBegin,
                                        kUserFunctionBegin, kUserFunctionEnd, kUserFunctionEnd};
  EXPECT_EQ(seen, expected);
  // Three rows times three calls, because the addition counts as well as the two Avg calls.
  EXPECT_EQ(ftest::World().rowCalls, 9u);
  /* The argument handles were released at the end. */
  for (Handle h : records_) {
    for (SInt16 i = 0; i < Record(h)->instructionCount; ++i) EXPECT_EQ(Code(h)[i].args, nullptr);
  }
}

TEST_F(EvaluatorTest, RowsAllocateNothing) {
  std::vector<double> a(200), b(200), c(200);
  for (size_t i = 0; i < a.size(); ++i) {
    a[i] = double(i);
    b[i] = double(i % 7);
    c[i] = double(i % 5) * 40;
  }
  NamedColumn("x", a);
  NamedColumn("y", b);
  NamedColumn("z", c);
  NamedColumn("t", std::vector<double>(200, 1));
  Handle h = NewRecord("(x + y) * 2 > z and t");
  ASSERT_TRUE(Compile(h).ok);
  ObjectID out = Column(kDoubleType, std::vector<double>(200, -1));
  FormulaEvalContext context;
  // The result column and the start come before the limit is set, because they may allocate; only
  // the row loop runs under it.
  ASSERT_TRUE(StartEvaluation(h, out, 0, &context));
  /* From here on every allocation fails. */
  PlatformSetAllocationLimit(PlatformBytesInUse());
  SInt32 rows = 0;
  while (rows < 200 && EvaluateNextRow(&context)) ++rows;
  PlatformSetAllocationLimit(SIZE_MAX);
  // The loop counts calls that answer true. The call that finishes row 200 answers false, which
  // leaves 199, and the values below show that row 200 was computed too.
  EXPECT_EQ(rows, 199);
  const std::vector<double> values = Values(out);
  for (size_t i = 0; i < values.size(); ++i) {
    // Index 1 is (1 + 1) * 2 = 4 against 40, so 0; t is 1 throughout, so the comparison alone
    // decides.
    EXPECT_EQ(values[i], (a[i] + b[i]) * 2 > c[i] ? 1 : 0) << i;
  }
}

TEST_F(EvaluatorTest, RefusedStarts) {
  Handle h = NewRecord("a");
  ASSERT_TRUE(Compile(h).ok);
  EXPECT_FALSE(EvaluateFormula(nullptr, 0, Column(kDoubleType, {0})));
  EXPECT_FALSE(EvaluateFormula(h, 0, 0));
  EXPECT_FALSE(EvaluateFormula(h, 0, set_)) << "the result must be a variable";
  Record(h)->signature = 0;
  EXPECT_FALSE(EvaluateFormula(h, 0, Column(kDoubleType, {0})));
  Record(h)->signature = kExpressionSignature;
  FormulaEvalContext c;
  ObjectID empty = Column(kDoubleType, {});
  ASSERT_TRUE(StartEvaluation(h, empty, 0, &c));
  EXPECT_FALSE(EvaluateNextRow(&c)) << "no rows: straight to the end";
}

}  // namespace
