/*
** Percentiles through the framework and the built module: the computation
** against R's quantile(type = 5) pooled and per split cell, the table and
** plot variables, the number of plots following variables and cells, the
** reference lines, the catalogue and outputs, and the stored results with
** their checked counts.
*/
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analysis_browser.h"
#include "om_changes.h"
#include "om_flatten.h"
#include "platform/memory/memory.h"
#include "plots.h"
#include "plugins/basicstat/basicstat_percentiles.h"
#include "result_variables.h"
#include "tests/plugins/basicstat/descfreq_fixture.h"

namespace {

using namespace basicstat_percentiles;
using bstest::Near;
using dstest::kMissing;

// A null or emptied handle gives an empty vector instead of a read through it. The handle's byte
// size divided by 8 gives the count, so the result is a copy that stays valid when the handle is
// later disposed.
std::vector<double> DoublesOf(Handle h) {
  std::vector<double> out;
  if (h == nullptr || *h == nullptr) return out;
  out.resize(size_t(GetHandleSize(h)) / 8);
  std::memcpy(out.data(), *h, out.size() * 8);
  return out;
}

::testing::AssertionResult NearAll(const std::vector<double>& got, const std::vector<double>& want) {
  // The lengths are compared before anything else, because the loop indexes want by got's size. A
  // record with too few or too many percentiles fails here with both counts.
  if (got.size() != want.size()) return ::testing::AssertionFailure() << got.size() << " values, not " << want.size();
  for (size_t i = 0; i < got.size(); ++i) {
    ::testing::AssertionResult one = Near(got[i], want[i], 1e-12);
    // Stops at the first differing entry and gives its index, counted from 0.
    if (!one) return ::testing::AssertionFailure() << "entry " << i << ": " << one.message();
  }
  return ::testing::AssertionSuccess();
}

/* x <- c(12.5, 3.2, 7.7, 9.1, 15.0, 4.4, 8.8, 10.2, 6.6, 11.9,
          2.5, 7.3, 13.4, 9.9, 5.0, 8.1, 40.0, 6.2, 9.5, 7.0)
   g <- rep(c("A", "B"), 10); p <- c(.1, .25, .5, .75, .9)
   quantile(x, p, type = 5)                  3.8  6.4  8.45 11.05 14.2
   tapply(x, g, quantile, probs = p, type = 5)
     A: 3.75 6.6 9.15 13.4 27.5    B: 3.8 6.2 7.7 9.9 11.05 */
const std::vector<double> kX = {12.5, 3.2, 7.7, 9.1, 15.0, 4.4, 8.8, 10.2, 6.6, 11.9,
                                2.5,  7.3, 13.4, 9.9, 5.0,  8.1, 40.0, 6.2, 9.5, 7.0};
// Levels 1 and 2 stand for A and B of the R code. They alternate, so the even indexes of kX belong
// to level 1 and the odd ones to level 2.
const std::vector<double> kGroups = {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2};
// Worked for p = 0.1: the position is 20 * 0.1 + 0.5 = 2.5, halfway between the second and third
// sorted values 3.2 and 4.4, which gives 3.8.
const std::vector<double> kPooled = {3.8, 6.4, 8.45, 11.05, 14.2};
// Ten values per group: for p = 0.9 the position is 9.5, halfway between 15 and 40, hence 27.5.
const std::vector<double> kA = {3.75, 6.6, 9.15, 13.4, 27.5};
// For p = 0.25 the position is 10 * 0.25 + 0.5 = 3 exactly, so the third sorted value 6.2 is taken
// without interpolation.
const std::vector<double> kB = {3.8, 6.2, 7.7, 9.9, 11.05};

class PercentilesTest : public bstest::BasicStatTest {
 protected:
  // The expectations here do not end the test, and a computation that fails still counts as a
  // completed call: the test for 404 runs through this helper too. Callers therefore look at
  // ResultStatus before they read results.
  ObjectID Analysed(const std::vector<std::pair<ObjectID, SInt16>>& vars) {
    const ObjectID a = New(kPercCode);
    EXPECT_EQ(Assign(a, Usage(vars)), kOMDone);
    EXPECT_EQ(CalculateAnalysis(a), kOMDone);
    return a;
  }
  // Gives null when the analysis holds no results, so callers assert on it before reading the
  // totals.
  static const PercentileResults* Head(ObjectID a) {
    Handle h = ResultsHandle(a);
    return h == nullptr ? nullptr : PercResultsOf(h);
  }
  // Record r counts from 1 and runs through the variables within each cell: r = cell * variables +
  // variable, with the pooled cell as 0. With two variables, record 4 is the second variable in
  // the first split cell. Results must exist, since nothing is checked for null here.
  static std::vector<double> Percentiles(ObjectID a, SInt32 r) {
    return DoublesOf(PercRecordOf(ResultsHandle(a), r)->percentileValues);
  }
  /* New settings as a stored block or an accepted dialog would give them. */
  static void SetSettings(ObjectID a, UInt8 lines, const std::vector<double>& list) {
    // Layout of the block: the line switch in byte 0, the count as a 16-bit integer at byte 2, and
    // the list of doubles from kSettingsHeader on. Clearing the block leaves byte 1 as zero.
    Handle p = NewHandleClear(Size(kSettingsHeader + 8 * list.size()));
    (*p)[0] = char(lines);
    const SInt16 count = SInt16(list.size());
    std::memcpy(*p + 2, &count, 2);
    if (!list.empty()) std::memcpy(*p + kSettingsHeader, list.data(), 8 * list.size());
    // The block stays the property of this helper, which disposes it after the call.
    EXPECT_EQ(UseTheseAnalysisParameters(a, p, 0, 1, 1), kOMDone);
    DisposeHandle(p);
  }
};

TEST_F(PercentilesTest, PercentilesAgreeWithRWhereTheyAreDefined) {
  struct Case {
    const char* name;
    std::vector<double> values;
    std::vector<double> expected;
  };
  const double m = kMissing;
  const Case cases[] = {
      /* quantile(1:10, p, type = 5) */
      {"one to ten", {3, 1, 2, 10, 9, 8, 7, 6, 5, 4}, {1.5, 3, 5.5, 8, 9.5}},
      /* quantile(1:4, c(.25, .5, .75), type = 5): 1.5 2.5 3.5; positions 0.9 and 4.1 lie outside */
      {"four values", {4, 2, 3, 1}, {m, 1.5, 2.5, 3.5, m}},
      {"one value", {7}, {m, m, 7, m, m}},
      {"twenty", kX, kPooled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ObjectID x = Column(kDoubleType, c.values);
    const ObjectID a = Analysed({{x, kRoleContinuous}});
    ASSERT_EQ(ResultStatus(a), 0);
    ASSERT_NE(Head(a), nullptr);
    // Without a split variable there is just the pooled cell, and one variable in it makes one
    // record.
    EXPECT_EQ(Head(a)->cellTotal, 1);
    EXPECT_EQ(Head(a)->recordTotal, 1);
    EXPECT_TRUE(NearAll(Percentiles(a, 1), c.expected));
    EXPECT_EQ(PercRecordOf(ResultsHandle(a), 1)->valueCount, c.values.size());
    // The record keeps the values themselves in ascending order for the plots. Sorting changes no
    // value, so the comparison below is exact and not within a tolerance.
    std::vector<double> sorted = c.values;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(DoublesOf(PercRecordOf(ResultsHandle(a), 1)->sortedValues), sorted);
  }
}

/* The split cells follow the pooled cell; a row with a missing split value
   counts in the pooled cell only, and a missing value of one variable does
   not keep the row's other variable out. Level 3 of the split variable
   has only a row whose values are both missing, so its cell is dropped. */
TEST_F(PercentilesTest, SplitCellsComeAfterThePooledCellAndEmptyOnesAreDropped) {
  // y is x reversed. With twenty rows the first row receives the last one's value, so reversing
  // swaps the values of the two groups.
  std::vector<double> x = kX, y(kX.rbegin(), kX.rend()), g = kGroups;
  x.push_back(100);  /* pooled only: the split value is missing */
  y.push_back(kMissing);
  g.push_back(kMissing);
  x.push_back(kMissing);  /* the only row of level 3 */
  y.push_back(kMissing);
  g.push_back(3);
  const ObjectID vx = Column(kDoubleType, x), vy = Column(kDoubleType, y), vg = NominalColumn(g);
  // The order of the list numbers the variables: vx is variable 1 and vy variable 2 in each cell.
  const ObjectID a = Analysed({{vx, kRoleContinuous}, {vy, kRoleContinuous}, {vg, kRoleSplit}});
  ASSERT_EQ(ResultStatus(a), 0);
  const PercentileResults* h = Head(a);
  ASSERT_NE(h, nullptr);
  // Just the row with 100 lacks its split value. The level 3 row has one, so it does not count
  // here even though both its variables are missing.
  EXPECT_EQ(h->missingGroupRows, 1);
  // Pooled, level 1 and level 2 remain, and three cells times two variables make the six records.
  EXPECT_EQ(h->cellTotal, 3);
  EXPECT_EQ(h->variableTotal, 2);
  EXPECT_EQ(h->recordTotal, 6);
  /* quantile(c(x, 100), p, type = 5): 3.92 6.5 8.8 12.05 25 */
  EXPECT_TRUE(NearAll(Percentiles(a, 1), {3.92, 6.5, 8.8, 12.05, 25}));
  // Record 3 is cell 1 * 2 + variable 1. The value 100 has not reached it, since its row belongs
  // to no split cell.
  EXPECT_TRUE(NearAll(Percentiles(a, 3), kA));
  EXPECT_TRUE(NearAll(Percentiles(a, 5), kB));
  /* rev(x) puts the B values at the A rows: y's A cell is x's B cell */
  EXPECT_TRUE(NearAll(Percentiles(a, 4), kB));
  EXPECT_TRUE(NearAll(Percentiles(a, 2), kPooled));
  const SubsetInfo& info = *reinterpret_cast<const SubsetInfo*>(*RepOf(a)->subsetInfo);
  // This count covers the split cells alone, while cellTotal above also includes the pooled one.
  EXPECT_EQ(info.nonEmptyCount, 2);
  ASSERT_NE(info.cellToNonEmpty, nullptr);
  // Index 2 is the third level. Kept cells are numbered from 1 in this map, so 0 marks a dropped
  // cell.
  EXPECT_EQ(reinterpret_cast<const SInt32*>(*info.cellToNonEmpty)[2], 0);
}

/* A new value recomputes; Undo brings the old value and, once
   calculated, the old percentiles back.
   quantile(c(3, 1, 2, 10, 9, 8, 7, 6, 5, 4), p, type = 5) = 1.5 3 5.5 8 9.5;
   quantile(c(30, 1, 2, 10, 9, 8, 7, 6, 5, 4), p, type = 5) = 1.5 4 6.5 9 20 */
TEST_F(PercentilesTest, NewValueRecomputesAndUndoRestores) {
  const ObjectID x = Column(kDoubleType, {3, 1, 2, 10, 9, 8, 7, 6, 5, 4});
  const ObjectID a = Analysed({{x, kRoleContinuous}});
  ObjectID t = 0;
  // The change is made inside a transaction so that it can be undone as one step.
  ASSERT_EQ(OMBeginTransaction(nullptr, &t), kOMDone);
  SetNumber(x, 1, 30);
  // Nothing calls CalculateAnalysis after this, so the new results read below must come from
  // ending the transaction.
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  ASSERT_NE(ResultsHandle(a), nullptr);
  // With 30 in place of 3 the sorted values are 1, 2, 4, 5, 6, 7, 8, 9, 10, 30. Position 9.5 lies
  // between 10 and 30, hence 20, while position 1.5 still gives 1.5.
  EXPECT_TRUE(NearAll(Percentiles(a, 1), {1.5, 4, 6.5, 9, 20}));
  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  // The undo may hand back a transaction for redoing. The test has no use for it and disposes it.
  if (redo != 0) OMDisposeObject(&redo);
  // Undo may leave the analysis with or without valid results, and both are accepted. A
  // calculation is asked for just when results are absent or carry an error.
  if (ResultsHandle(a) == nullptr || ResultStatus(a) != 0) {
    ASSERT_EQ(CalculateAnalysis(a), kOMDone);
  }
  EXPECT_TRUE(NearAll(Percentiles(a, 1), {1.5, 3, 5.5, 8, 9.5}));
}

TEST_F(PercentilesTest, NoValueAtAllFailsWith404AndKeepsNoResults) {
  const ObjectID x = Column(kDoubleType, {kMissing, kMissing, kMissing});
  const ObjectID a = Analysed({{x, kRoleContinuous}});
  // With every value missing not even the pooled cell has anything to compute, so the whole
  // analysis fails instead of giving a table of missing entries.
  EXPECT_EQ(ResultStatus(a), 404);
  EXPECT_EQ(ResultsHandle(a), nullptr);
}

/* Memory running out at any step of the computation (records, the value
   arrays, the split maps) leaves 402 and no results, and the next
   calculation with memory enough succeeds. */
TEST_F(PercentilesTest, EveryFailedAllocationLeavesNoResults) {
  const ObjectID x = Column(kDoubleType, kX), g = NominalColumn(kGroups);
  const ObjectID a = Analysed({{x, kRoleContinuous}, {g, kRoleSplit}});
  int outOfMemory = 0;
  // Each round allows 16 bytes more than the last, so the failure moves step by step to later
  // allocations until one round succeeds.
  for (size_t extra = 0; extra < 262144; extra += 16) {
    // Old results go first. Otherwise those of an earlier calculation could pass for a success,
    // and their memory would count in the limit set on the next line.
    TossAllResults(OMGetObjectData(a));
    PlatformSetAllocationLimit(PlatformBytesInUse() + extra);
    CalculateAnalysis(a);
    // The limit is lifted before any check, since the test framework and the checks themselves may
    // need memory.
    PlatformSetAllocationLimit(SIZE_MAX);
    if (ResultStatus(a) == 0 && ResultsHandle(a) != nullptr) break;
    EXPECT_EQ(ResultsHandle(a), nullptr) << extra;
    // A failing round is counted here just when it reports lack of memory. The check after the
    // loop wants more than three such rounds, which shows that several different limits stopped
    // the computation.
    if (ResultStatus(a) == kAnalysisNoMemory) ++outOfMemory;
  }
  EXPECT_GT(outOfMemory, 3) << "the computation's own allocations failed";
  // The loop may also end by reaching its upper bound, and then this assertion fails.
  ASSERT_NE(ResultsHandle(a), nullptr);
  // With one variable, record 3 is cell 2 * 1 + 1, the cell of level 2.
  EXPECT_TRUE(NearAll(Percentiles(a, 3), kB));
}

// Ids are matched by range and not one by one: 3149 is accepted along with 3100, whereas 3150 is
// refused. Dividing by 50 gives 62 for the first two and 63 for the last.
TEST_F(PercentilesTest, OutputIdsAndDescriptionsGoByTheirQuotient) {
  const ObjectID a = New(kPercCode);
  struct Case {
    SInt16 kind;
    std::vector<UInt32> ids;
    std::vector<SInt16> types;
  };
  const Case cases[] = {
      {1, {3050, 3100, 3000, 6100}, {1, 2}},
      {201, {3050, 3100, 3000, 6100}, {2}},
      {101, {3050, 3100}, {}},
  };
  for (const Case& c : cases) {
    OutputsOfRequestMessage m{};
    m.outputID = c.kind;
    m.count = SInt16(c.ids.size());
    // The ids are stored as 4-byte integers. This handle belongs to the test, and so does the
    // displayTypes handle that comes back with the answer.
    m.outputItems = NewHandle(Size(c.ids.size() * 4));
    std::memcpy(*m.outputItems, c.ids.data(), c.ids.size() * 4);
    ASSERT_EQ(Send(a, kAnalysisOutputsOfRequest, &m.header), kOMDone);
    std::vector<SInt16> got(size_t(m.displayCount));
    // Kind 101 yields no types, so the copy is skipped for a zero count and displayTypes is
    // disposed below just when it is set.
    if (m.displayCount > 0) std::memcpy(got.data(), *m.displayTypes, got.size() * 2);
    // The comparison covers order as well as content. A kind without matching ids still answers
    // kOMDone, with an empty list.
    EXPECT_EQ(got, c.types) << "kind " << c.kind;
    DisposeHandle(m.outputItems);
    if (m.displayTypes != nullptr) DisposeHandle(m.displayTypes);
  }
  struct Help {
    SInt16 kind;
    UInt32 id;
    OMStatus status;
    SInt16 item;
  };
  // A refused id is answered with status 3 and leaves both item and list at 0. An accepted one
  // names kPercHelp as its list.
  for (const Help& c : {Help{1, 3149, kOMDone, 3}, Help{1, 3000, kOMDone, 1}, Help{1, 3150, 3, 0},
                        Help{201, 6100, kOMDone, 3}, Help{201, 6050, 3, 0}}) {
    OutputHelpMessage m{};
    m.outputID = c.kind;
    m.key = c.id;
    EXPECT_EQ(Send(a, kAnalysisOutputHelp, &m.header), c.status) << c.id;
    EXPECT_EQ(m.item, c.item) << c.id;
    EXPECT_EQ(m.listID, c.item == 0 ? 0 : kPercHelp) << c.id;
  }
  OutputItemMessage e{};
  e.outputID = 1;
  e.index = 2;
  ASSERT_EQ(Send(a, kAnalysisEntry, &e.header), kOMDone);
  EXPECT_EQ(e.parentKey, 3000u);
  EXPECT_EQ(e.key, 3100u);
  // Just the kind changes and the index stays 2, so the refusal comes from kind 201 having no
  // entry there.
  e.outputID = 201;
  EXPECT_EQ(Send(a, kAnalysisEntry, &e.header), 3);
}

TEST_F(PercentilesTest, RoleTwoIsRefused) {
  const ObjectID a = New(kPercCode);
  const ObjectID x = Column(kDoubleType, {1, 2}), y = Column(kDoubleType, {3, 4}), n = NominalColumn({1, 2});
  // The assignment as a whole succeeds. The refusal shows in the usage alone, which keeps both
  // continuous variables and leaves out the nominal one.
  EXPECT_EQ(Assign(a, Usage({{x, kRoleContinuous}, {y, kRoleContinuous}, {n, kRoleNominal}})), kOMDone);
  EXPECT_EQ(CountUsage(RepOf(a)->usage, kRoleContinuous), 2);
  EXPECT_EQ(CountUsage(RepOf(a)->usage, kRoleNominal), 0);
}

/* ---- Outputs ---- */

class PercentilesDisplayTest : public PercentilesTest {
 protected:
  // The outputs are shown in a view, which is made once the base fixture is ready.
  void SetUp() override {
    PercentilesTest::SetUp();
    MakeView();
  }
  void TearDown() override {
    // The queue is emptied before the base class tears down, so that no task is still waiting
    // while it does so.
    ClearTaskQueue();
    PercentilesTest::TearDown();
  }
  // Looks up a result variable of the first result's display by item type and number. Numbers
  // count from 1. A plot's X and Y variables carry the plot's number, a table has number 1.
  static ObjectID Variable(ObjectID a, SInt16 type, SInt16 number = 1) {
    return ReturnADItemID(ResultAt(a, 0).display, UInt16(type), UInt16(number), kADResultVariables);
  }
  static ObjectID Plot(ObjectID a, SInt16 k) {
    return ReturnADItemID(ResultAt(a, 0).display, kPercPlot, UInt16(k), kADViewDisplays);
  }
  // Rows count from 1. A row whose text can't be read becomes an empty string and is not left out,
  // so that the positions in the vector still match the rows.
  static std::vector<std::string> Strings(ObjectID variable) {
    std::vector<std::string> out;
    const SInt32 n = GetVariableRowCount(variable);
    for (SInt32 i = 1; i <= n; ++i) {
      Str255 text;
      // A Pascal string holds its length in byte 0, so this makes the text empty.
      if (GetValueAsText(variable, i, text) != noErr) text[0] = 0;
      out.push_back(bstest::PText(text));
    }
    return out;
  }
  static std::string Name(ObjectID object) {
    Str255 name;
    OMGetNameString(object, name);
    return bstest::PText(name);
  }
  // Reads the reference lines by their ids 1 to 5 and stops at the first id without a value. An
  // empty result therefore means no lines, while a line at a missing percentile still counts as an
  // entry.
  static std::vector<double> Lines(ObjectID plot) {
    std::vector<double> out;
    for (SInt32 i = 1; i <= 5; ++i) {
      double v = 0;
      UInt32 size = sizeof v;
      // The octal escape is the Pascal length byte: 023 is 19, the number of letters in the name.
      if (ParameterFindValueForThisID(plot, reinterpret_cast<const unsigned char*>("\023horizontalLineValue"), i,
                                      &size, &v) != kOMDone)
        break;
      out.push_back(v);
    }
    return out;
  }
};

// Records lie cell by cell, but the table runs through all cells of one variable before the next.
// The plots keep the order of the records, and both orders are checked here.
TEST_F(PercentilesDisplayTest, TableRunsVariableByVariableAndPlotsCellByCell) {
  const ObjectID v1 = Column(kDoubleType, kX), v2 = Column(kDoubleType, std::vector<double>(kX.rbegin(), kX.rend()));
  const ObjectID g = NominalColumn(kGroups);
  OMSetNameString(v1, reinterpret_cast<const unsigned char*>("\002V1"));
  OMSetNameString(v2, reinterpret_cast<const unsigned char*>("\002V2"));
  const ObjectID a = Analysed({{v1, kRoleContinuous}, {v2, kRoleContinuous}, {g, kRoleSplit}});
  ASSERT_NE(Show(a, kPercTable), 0u);
  ASSERT_NE(Show(a, kPercPlot), 0u);
  const std::vector<double> body = bstest::DoublesOf(Variable(a, kPercBodyItem));
  std::vector<double> want = kPooled;
  // V2 is V1 reversed, so its groups are swapped: its level 1 column holds kB and its level 2
  // column kA.
  for (const auto* part : {&kA, &kB, &kPooled, &kB, &kA}) want.insert(want.end(), part->begin(), part->end());
  EXPECT_TRUE(NearAll(body, want)) << "V1 pooled, A, B, then V2 pooled, A, B";
  EXPECT_EQ(Strings(Variable(a, kPercRowHeaderItem)), (std::vector<std::string>{"10", "25", "50", "75", "90"}));
  const std::vector<std::string> columns = Strings(Variable(a, kPercColumnHeaderItem));
  // Two variables times three cells. Columns 0 and 3 are the pooled ones, so index 1 is V1 at
  // level 1 and index 5 is V2 at level 2.
  ASSERT_EQ(columns.size(), 6u);
  EXPECT_EQ(columns[1], "V1: 1");
  EXPECT_EQ(columns[5], "V2: 2");
  /* One plot per variable and non-empty cell: V1 A, V2 A, V1 B, V2 B. */
  ASSERT_EQ(CountADItems(ResultAt(a, 0).display, kADViewDisplays, kPercPlot), 4u);
  EXPECT_EQ(Name(Variable(a, kPercPlotYItem, 1)), "V1: 1");
  EXPECT_EQ(Name(Variable(a, kPercPlotYItem, 2)), "V2: 1");
  EXPECT_EQ(Name(Variable(a, kPercPlotYItem, 3)), "V1: 2");
  // Collects the level 1 values from the even indexes of kX and sorts them, since the plot shows
  // the sorted values of its record.
  std::vector<double> aValues;
  for (size_t i = 0; i < kX.size(); i += 2) aValues.push_back(kX[i]);
  std::sort(aValues.begin(), aValues.end());
  EXPECT_EQ(bstest::DoublesOf(Variable(a, kPercPlotYItem, 1)), aValues);
  /* 100 * ppoints(10, a = 0.5) */
  const std::vector<double> positions = bstest::DoublesOf(Variable(a, kPercPlotXItem, 3));
  // The i-th of n points stands at 100 * (i - 0.5) / n: with ten values the first is at 5 and the
  // last at 95.
  ASSERT_EQ(positions.size(), 10u);
  EXPECT_DOUBLE_EQ(positions[0], 5);
  EXPECT_DOUBLE_EQ(positions[9], 95);

  /* Without the split variable one plot per variable remains. */
  ASSERT_EQ(Assign(a, Usage({{g, -1}})), kOMDone);
  // The role -1 has taken the split variable out. Now the pooled cell is plotted, which got no
  // plot of its own while split cells existed.
  ASSERT_EQ(CalculateAnalysis(a), kOMDone);
  EXPECT_EQ(CountADItems(ResultAt(a, 0).display, kADViewDisplays, kPercPlot), 2u);
}

/* A new number format of the table reformats its row header without a
   computation: the percent 12.34 with the general format's three digits,
   then with one digit. The labels drop trailing zeros (flavor 1), so only
   digits that matter change. */
TEST_F(PercentilesDisplayTest, TheRowHeaderFollowsTheTablesNumberFormat) {
  const ObjectID x = Column(kDoubleType, {1, 2, 3, 4});
  const ObjectID a = Analysed({{x, kRoleContinuous}});
  // 0.1234 becomes the label 12.34, long enough to be shortened by a format with one digit, while
  // 50 has no digits to lose.
  SetSettings(a, 0, {0.1234, 0.5});
  const ObjectID table = Show(a, kPercTable);
  ASSERT_NE(table, 0u);
  EXPECT_EQ(Strings(Variable(a, kPercRowHeaderItem)), (std::vector<std::string>{"12.34", "50"}));
  // The handle itself is kept, not its content: if it is still the same one after the format
  // change, no new results were put in place.
  Handle before = ResultsHandle(a);
  const NumberInfo oneDigit{1, 0, 0};
  ASSERT_EQ(SetDisplayObjectNumberInfo(GetDisplayObjectInnardBelongsto(table), &oneDigit), kOMDone);
  NumberFormatMessage m{};
  m.kind = 5;
  // The message's field is not a pointer to const, hence the cast.
  m.format = const_cast<NumberInfo*>(&oneDigit);
  m.display = ResultAt(a, 0).display;
  m.item = {table, kPercTable, 1};
  EXPECT_EQ(Send(a, kAnalysisNumberFormat, &m.header), kOMDone);
  EXPECT_EQ(ResultsHandle(a), before);
  EXPECT_EQ(Strings(Variable(a, kPercRowHeaderItem)), (std::vector<std::string>{"12.3", "50"}));
}

TEST_F(PercentilesDisplayTest, ReferenceLinesFollowTheSwitchWithoutRecomputing) {
  const ObjectID x = Column(kDoubleType, {4, 2, 3, 1});
  const ObjectID a = Analysed({{x, kRoleContinuous}});
  ASSERT_NE(Show(a, kPercPlot), 0u);
  // The plot is looked up once and read again after each change of settings, so the lines must
  // come and go on this same object.
  const ObjectID plot = Plot(a, 1);
  EXPECT_TRUE(Lines(plot).empty());
  Handle before = ResultsHandle(a);
  // The list equals the one the results were made with, so the switch is the sole difference.
  SetSettings(a, 1, {0.1, 0.25, 0.5, 0.75, 0.9});
  EXPECT_EQ(ResultsHandle(a), before) << "the lines need no new results";
  const double m = kMissing;
  // The first and last percentile are missing for four values. Their lines keep their places as
  // missing entries, so line j still belongs to percentile j.
  EXPECT_TRUE(NearAll(Lines(plot), {m, 1.5, 2.5, 3.5, m}));
  SInt16 saturation = 0;
  UInt32 size = sizeof saturation;
  ASSERT_EQ(ParameterFindValueForThisID(plot, reinterpret_cast<const unsigned char*>("\030horizontalLineSaturation"), 3,
                                        &size, &saturation),
            kOMDone);
  EXPECT_EQ(saturation, 100);
  SetSettings(a, 0, {0.1, 0.25, 0.5, 0.75, 0.9});
  EXPECT_TRUE(Lines(plot).empty());
}

/* A list read with another count than the results were made with: the
   table and the lines read each record only as far as its own count. */
TEST_F(PercentilesDisplayTest, ALongerListReadsNoRecordPastItsCount) {
  const ObjectID x = Column(kDoubleType, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  const ObjectID a = Analysed({{x, kRoleContinuous}});
  Handle before = ResultsHandle(a);
  // Seven entries now meet a record that was made with five.
  SetSettings(a, 1, {0.5, 0.1, 0.9, 0.25, 0.75, 0.05, 0.95});
  ASSERT_EQ(ResultsHandle(a), before) << "new settings alone keep the results";
  ASSERT_NE(Show(a, kPercTable), 0u);
  ASSERT_NE(Show(a, kPercPlot), 0u);
  const double m = kMissing;
  // The table has a row for each of the seven entries in the settings. The record fills the first
  // five in its own order, and the rows past its count are missing.
  EXPECT_TRUE(NearAll(bstest::DoublesOf(Variable(a, kPercBodyItem)), {1.5, 3, 5.5, 8, 9.5, m, m}));
  EXPECT_EQ(Strings(Variable(a, kPercRowHeaderItem)).size(), 7u);
  EXPECT_TRUE(NearAll(Lines(Plot(a, 1)), {1.5, 3, 5.5, 8, 9.5}));
  // With a shorter list the record's count still decides, so five lines remain.
  SetSettings(a, 1, {0.5, 0.9, 0.1});
  EXPECT_EQ(Lines(Plot(a, 1)).size(), 5u) << "the record still holds five";
}

// No calculation is needed first: the display answers from the item type and the dimension alone.
TEST_F(PercentilesDisplayTest, TheGraphAsksForAnEndInsetOnItsFirstAxisOnly) {
  const ObjectID a = New(kPercCode);
  DisplayGraphQueryMessage m{};
  m.dimension = 0;
  m.itemType = kPercPlot;
  EXPECT_EQ(Send(ResultAt(a, 0).display, kDisplayGraphQuery, &m.header), kOMDone);
  EXPECT_EQ(m.endInset, 10);
  EXPECT_EQ(m.noZeroLine, 0);
  m.dimension = 1;
  EXPECT_EQ(Send(ResultAt(a, 0).display, kDisplayGraphQuery, &m.header), 3);
  // The dimension goes back to 0, so this refusal is due to the item type.
  m.dimension = 0;
  m.itemType = kPercTable;
  EXPECT_EQ(Send(ResultAt(a, 0).display, kDisplayGraphQuery, &m.header), 3);
}

/* ---- Stored results ---- */

class PercentilesStoredTest : public PercentilesTest {
 protected:
  // Starts from an empty stream, so the returned bytes hold the one flattened block and offsets
  // can count from its beginning.
  std::string Stored(Handle results) {
    ResetStream("");
    EXPECT_EQ(FlattenPercentileResults(results, stream_, 1), kOMDone);
    return StreamBytes();
  }
  // On success the caller owns the new handle and must free the records' arrays and then the
  // block.
  OMStatus Read(const std::string& bytes, Handle* results) {
    ResetStream(bytes);
    return UnflattenPercentileResults(results, stream_);
  }
  // Overwrites four bytes in place, in the machine's own byte order. The length of the string
  // stays the same.
  static void Put32(std::string& s, size_t at, SInt32 v) { std::memcpy(&s[at], &v, 4); }
};

TEST_F(PercentilesStoredTest, ResultsComeBackWholeAndDamagedCountsAreRefused) {
  std::vector<double> twenty = kX;
  const ObjectID x = Column(kDoubleType, twenty);
  const ObjectID a = Analysed({{x, kRoleContinuous}});
  const std::string bytes = Stored(ResultsHandle(a));
  // One presence byte, a head of 42 bytes and a record head of 22, then five percentiles and
  // twenty values of 8 bytes each: 265 in all.
  ASSERT_EQ(bytes.size(), size_t(1 + 42 + 22 + 5 * 8 + 20 * 8));
  Handle back = nullptr;
  ASSERT_EQ(Read(bytes, &back), kOMDone);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(PercResultsOf(back)->recordTotal, 1);
  EXPECT_TRUE(NearAll(DoublesOf(PercRecordOf(back, 1)->percentileValues), kPooled));
  EXPECT_EQ(DoublesOf(PercRecordOf(back, 1)->sortedValues), DoublesOf(PercRecordOf(ResultsHandle(a), 1)->sortedValues));
  // This frees the arrays within the records. The block that holds the records is disposed
  // separately, and afterwards.
  FreePercentileResults(back);
  DisposeHandle(back);

  struct Damage {
    const char* name;
    size_t at;
    SInt32 value;
  };
  /* Offsets from the presence byte: head at 1, record head at 43. */
  const Damage damages[] = {
      {"another tag", 1, 0x00010002},
      {"record total not cells times variables", 1 + 14, 2},
      {"value count not the stored values", 43 + 2, 21},
      {"stored values past the block", 43 + 10, 1000000},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    // Each damage goes into a fresh copy, so that just one count is wrong at a time.
    std::string bad = bytes;
    Put32(bad, d.at, d.value);
    // Starts as a bogus non-null handle, so that the null found below proves that the reader
    // cleared it when it refused the block.
    Handle h = reinterpret_cast<Handle>(1);
    EXPECT_EQ(Read(bad, &h), 7);
    EXPECT_EQ(h, nullptr);
  }
  Handle none = nullptr;
  // A single zero as the presence byte stands for no results. That is a valid block and gives a
  // null handle without an error.
  EXPECT_EQ(Read(std::string(1, '\0'), &none), kOMDone);
  EXPECT_EQ(none, nullptr) << "a block without results";
}

}  // namespace
