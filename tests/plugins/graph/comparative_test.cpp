/*
** The comparative percentile plot through the framework: the two groups'
** percentiles at the 19 default fractions against R's quantile(type = 5)
** (missing where the rank falls outside the data), per split group with the
** groups lacking one side dropped, the statuses of a grouping without two
** levels and of a group without values, one grouping variable only, the
** plots in one graph with their variables and settings, and the stored
** results with their counts checked.
*/
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis_display.h"
#include "data_column.h"
#include "data_types.h"
#include "finger.h"
#include "foundation/missing_values.h"
#include "om_changes.h"
#include "om_flatten.h"
#include "om_transactions.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "plugins/graph/graph_comparative.h"
#include "tests/analysis/analysis_fixture.h"
#include "variables.h"
#include "view_items.h"

namespace {

using namespace graph_comparative;
using antest::MappingDocument;
using antest::ReadMap;
using dstest::kMissing;

// Rows alternate between the two groups, so each side has ten values. Sorted, group 1 is 3.3, 3.9,
// 4.2, 5.5, 5.8, 6.6, 7.2, 7.7, 8.1, 9.1 and group 2 is 2.2, 2.7, 4.8, 5.0, 5.3, 6.1, 6.4, 7.9,
// 8.8, 9.9. The expected tables below are worked out from these, so changing a value here means
// running the R code again.
const std::vector<double> kY1 = {4.2, 7.9, 5.5, 6.1, 3.3, 8.8, 9.1, 2.7, 6.6, 5.0,
                                 7.2, 4.8, 3.9, 9.9, 5.8, 6.4, 8.1, 2.2, 7.7, 5.3};
const std::vector<double> kG = {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2};
/* Split group 3 holds rows 17 and 19, both of group 1: dropped. */
const std::vector<double> kS = {1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 2, 3, 2};
/* Values in group 1 only. */
std::vector<double> OnlyGroupOne() {
  // The length stays at 20 because rows are matched with kG by position; the values of group 2 are
  // blanked, not removed.
  std::vector<double> v = kY1;
  for (size_t i = 0; i < v.size(); ++i)
    if (kG[i] == 2) v[i] = kMissing;
  return v;
}

// Marks a missing percentile in the expected tables. ExpectPercentiles turns it into a check with
// IsMissingExtended, so a computed value is not compared with this NaN.
const double na = NAN;
// q5 <- function(x, p) { n <- length(x); h <- n * p + 0.5
//   r <- quantile(x, p, type = 5, names = FALSE); r[h < 1 | h > n] <- NA; r }
// p <- c(0.01, 0.02, 0.03, 0.04, 0.05, 0.1, 0.2, ..., 0.9, 0.95, 0.96, 0.97, 0.98, 0.99)
// q5(y1[g == 1], p) and q5(y1[g == 2], p)
const std::vector<double> kGroup1 = {na, na, na, na, 3.3, 3.6, 4.05, 4.85, 5.65, 6.2,
                                     6.9, 7.45, 7.9, 8.6, 9.1, na, na, na, na};
// With n = 10 the rank is h = 10p + 0.5. At p = 0.04 it is 0.9, below the first value, hence
// missing; at 0.05 it is exactly 1 and gives 2.2; at 0.2 it is 2.5, halfway between 2.7 and 4.8,
// which is 3.75.
const std::vector<double> kGroup2 = {na, na, na, na, 2.2, 2.45, 3.75, 4.9, 5.15, 5.7,
                                     6.25, 7.15, 8.35, 9.35, 9.9, na, na, na, na};
// The same within split groups 1 and 2: q5(y1[g == 1 & s == k], p) ...
const std::vector<double> kSplit1Group1 = {na, na, na, na, na, na, 3.57, 3.93, 4.33, 4.85,
                                           5.37, 6.58, 8.02, na, na, na, na, na, na};
// Four values, 2.7, 6.1, 7.9 and 8.8, so h = 4p + 0.5. At p = 0.2 that is 1.3, giving 2.7 + 0.3 *
// 3.4 = 3.72; at 0.1 and at 0.9 the rank is 0.9 and 4.1, outside 1 to 4.
const std::vector<double> kSplit1Group2 = {na, na, na, na, na, na, 3.72, 5.08, 6.28, 7,
                                           7.72, 8.17, 8.53, na, na, na, na, na, na};
// Four values again (3.9, 5.8, 6.6, 7.2), since rows 17 and 19 went to split group 3; the missing
// entries therefore fall at the same fractions as in split group 1.
const std::vector<double> kSplit2Group1 = {na, na, na, na, na, na, 4.47, 5.23, 5.88, 6.2,
                                           6.52, 6.78, 7.02, na, na, na, na, na, na};
// Rows 18 and 20 belong to this split group too, so there are six values and h = 6p + 0.5. This
// reaches further out than the tables with four: p = 0.1 gives h = 1.1 and 2.2 + 0.1 * 2.6 = 2.46,
// and p = 0.9 gives h = 5.9 and 9.55.
const std::vector<double> kSplit2Group2 = {na, na, na, na, na, 2.46, 4.02, 4.86, 4.98, 5.15,
                                           5.41, 6.07, 7.45, 9.55, na, na, na, na, na};

// Compares the doubles at the start of the handle with the expected ones; the block may be longer
// than the list. The ASSERTs leave this helper and not the calling test, so the caller goes on
// after a failure here. `what` is the text that tells the calls apart.
void ExpectPercentiles(Handle h, const std::vector<double>& want, const std::string& what) {
  ASSERT_NE(h, nullptr) << what;
  ASSERT_GE(GetHandleSize(h), Size(want.size() * sizeof(double))) << what;
  const double* got = reinterpret_cast<const double*>(*h);
  for (size_t j = 0; j < want.size(); ++j) {
    if (std::isnan(want[j])) {
      EXPECT_TRUE(IsMissingExtended(got[j])) << what << " " << j << " " << got[j];
    } else {
      // The tolerance is relative, 1e-12 of the expected value, so an expected 0 would have to be
      // met exactly.
      EXPECT_NEAR(got[j], want[j], 1e-12 * std::fabs(want[j])) << what << " " << j;
    }
  }
}

// Runs the plot from the built plug-in and not from linked code: SetUp puts the module and its
// companion file into the test's own plug-in folder, and the helpers then reach the analysis
// through its class id and messages.
class CompPercTest : public antest::AnalysisTest {
 protected:
  void SetUp() override {
    const std::filesystem::path dir = NB_GRAPH_PLUGIN_DIR;
    // Both files have to be in place before AnalysisTest::SetUp, and the class is looked up after
    // it. copy_file without options throws when the target already exists, so plugins_ must not
    // hold a Graph.so yet.
    std::filesystem::copy_file(dir / "Graph.so", plugins_ / "Graph.so");
    std::filesystem::copy_file(dir / "Graph.rsr", plugins_ / "Graph.rsr");
    AnalysisTest::SetUp();
    class_ = OMLookupClassName('CMPA');
    ASSERT_NE(class_, 0u);
  }
  // The analysis receives the address of the local init record as an integer, so the record must
  // live until the creating call returns. The new id goes onto analyses_, as Reload does with the
  // analyses it reads back.
  ObjectID NewComp() {
    AnalysisInitRecord init{set_, 1};
    const ObjectID a = OMNewObjectWithInitialization(class_, 0, reinterpret_cast<uintptr_t>(&init));
    EXPECT_NE(a, 0u);
    analyses_.push_back(a);
    return a;
  }
  // Takes a new analysis through assigning and calculating. CalculateAnalysis is expected to
  // answer kOMDone even when the data cannot be plotted; that outcome is in ResultStatus, which
  // the caller checks. EXPECT is used because a gtest ASSERT cannot stand in a function that
  // returns a value.
  ObjectID Analysed(const std::vector<std::pair<ObjectID, SInt16>>& vars) {
    const ObjectID a = NewComp();
    EXPECT_EQ(StatusOf(a), 501);
    EXPECT_EQ(Assign(a, Usage(vars)), kOMDone);
    EXPECT_EQ(CalculateAnalysis(a), kOMDone);
    return a;
  }
  // Gives the handle held by the first result, not a copy, so the tests do not dispose of it. It
  // is null when the calculation left no results, and comparing it before and after a change shows
  // whether the results were replaced.
  static Handle Results(ObjectID a) { return ResultData(ResultAt(a, 0).result)->results; }
  static AnalysisStatus ResultStatus(ObjectID a) { return ResultData(ResultAt(a, 0).result)->status; }
  // Asks by message which status the analysis would give with its present variables, without
  // calculating.
  static AnalysisStatus Readiness(ObjectID a) {
    ReadinessMessage m{};
    m.header.target = a;
    m.header.code = kAnalysisReadiness;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return m.status;
  }
  ClassID class_ = 0;
};

// The size agrees with 19 fractions of 8 bytes, 152, and 4 bytes more, of which bytes 0 and 1 are
// the two flags that other tests clear directly. Fractions are counted from 0, unlike cells, which
// are counted from 1.
TEST_F(CompPercTest, DefaultSettingsHoldTheNineteenFractionsAndBothFlags) {
  const ObjectID a = NewComp();
  Handle s = RepOf(a)->parameters;
  ASSERT_EQ(GetHandleSize(s), 156);
  EXPECT_EQ(EqualAxes(s), 1);
  EXPECT_EQ(XEqualsYLine(s), 1);
  ASSERT_EQ(PercentileCount(s), 19);
  EXPECT_EQ(PercentileAt(s, 0), 0.01);
  EXPECT_EQ(PercentileAt(s, 9), 0.5);
  EXPECT_EQ(PercentileAt(s, 18), 0.99);
}

// y2 has no values in group 2, so its cell carries 502 while the result as a whole stays at 0: one
// variable that cannot be plotted does not spoil the other.
TEST_F(CompPercTest, GroupPercentilesMatchQuantileType5AndAGroupWithoutValuesIs502) {
  const ObjectID y1 = Column(kDoubleType, kY1), y2 = Column(kDoubleType, OnlyGroupOne());
  const ObjectID g = NominalColumn(kG);
  const ObjectID a = Analysed({{y1, kRoleValues}, {y2, kRoleValues}, {g, kRoleGroups}});
  ASSERT_EQ(ResultStatus(a), 0);
  Handle h = Results(a);
  ASSERT_NE(h, nullptr);
  const CompPercResults head = *CompResultsOf(h);
  EXPECT_EQ(head.subsetCount, 1);
  EXPECT_EQ(head.varCount, 2);
  ASSERT_EQ(head.cellCount, 2);
  // Cells are copied as structs, and the percentile handles inside the copies are still those of
  // the results. They are good as long as the results are and must not be disposed of here.
  const CompPercCell c1 = *CompCellAt(h, 1), c2 = *CompCellAt(h, 2);
  EXPECT_EQ(c1.status, 0);
  EXPECT_EQ(c1.count, 19);
  EXPECT_EQ(c1.values[0], nullptr);
  ExpectPercentiles(c1.percentiles[0], kGroup1, "group 1");
  ExpectPercentiles(c1.percentiles[1], kGroup2, "group 2");
  EXPECT_EQ(c2.status, 502);
}

// Split group 3 has no row of group 2, so one variable gives two cells, not three. The cells left
// are numbered without a gap.
TEST_F(CompPercTest, SplitGroupsWithoutBothSidesAreDropped) {
  const ObjectID y1 = Column(kDoubleType, kY1), g = NominalColumn(kG), s = NominalColumn(kS);
  const ObjectID a = Analysed({{y1, kRoleValues}, {g, kRoleGroups}, {s, kRoleSplitBy}});
  ASSERT_EQ(ResultStatus(a), 0);
  Handle h = Results(a);
  ASSERT_EQ(CompResultsOf(h)->subsetCount, 2);
  ASSERT_EQ(CompResultsOf(h)->cellCount, 2);
  ExpectPercentiles(CompCellAt(h, 1)->percentiles[0], kSplit1Group1, "split 1 group 1");
  ExpectPercentiles(CompCellAt(h, 1)->percentiles[1], kSplit1Group2, "split 1 group 2");
  ExpectPercentiles(CompCellAt(h, 2)->percentiles[0], kSplit2Group1, "split 2 group 1");
  ExpectPercentiles(CompCellAt(h, 2)->percentiles[1], kSplit2Group2, "split 2 group 2");
  // The analysis's own subset table has to agree with the results: the dropped split group is not
  // counted there either.
  const SubsetInfo* split = reinterpret_cast<const SubsetInfo*>(*RepOf(a)->subsetInfo);
  EXPECT_EQ(split->nonEmptyCount, 2);
}

// With 500 values a side, h = 500p + 0.5 runs from 5.5 to 495.5, so no percentile is missing. At
// these fractions 500p is a whole number, which makes every expected value the midpoint of two
// neighbours in the sorted data.
TEST_F(CompPercTest, LongGroupsGiveTheSortedValuesPercentiles) {
  // r <- 1:1000; y <- 10 * sin(r * 0.37) + r / 100; g <- r %% 2 + 1
  // quantile(y[g == k], p, type = 5) for k = 1, 2 (500 values each: every rank inside)
  std::vector<double> y, g;
  for (int r = 1; r <= 1000; ++r) {
    y.push_back(10 * std::sin(r * 0.37) + r / 100.0);
    // Even r go to group 1 and odd r to group 2. The sine leaves the values unsorted, so the
    // percentiles come out right only if the values are sorted first.
    g.push_back(r % 2 + 1);
  }
  const ObjectID a = Analysed({{Column(kDoubleType, y), kRoleValues}, {NominalColumn(g), kRoleGroups}});
  ASSERT_EQ(ResultStatus(a), 0);
  const std::vector<double> group1 = {
      -8.9172392707596018, -8.3339060037901049, -7.8093858486585734, -7.4154686456747063, -7.0050588995176017,
      -5.1531175818367014, -2.5723020026884695, -0.36754787620691221, 2.1439313403868412, 5.0813390248927206,
      7.8930093315270788,  10.351346204761343,  12.62497746568962,   15.243398210589881,  16.963865225781952,
      17.339766755703621,  17.833910286976149,  18.407143136000933,  18.968414342710275};
  const std::vector<double> group2 = {
      -8.904268617757257, -8.2884863016152686, -7.7967408574667116, -7.3741820128052478, -6.9503268691809925,
      -5.2247564489116449, -2.5351069780159143, -0.33872806330334226, 2.0932146070209421, 5.0102214425973832,
      7.8502398211035356,  10.336230127199354,  12.572443841054103,   15.207199584485467,  16.983600950606423,
      17.41933513066158,   17.754747635182284,  18.365229622798232,   18.901402286450825};
  ExpectPercentiles(CompCellAt(Results(a), 1)->percentiles[0], group1, "group 1");
  ExpectPercentiles(CompCellAt(Results(a), 1)->percentiles[1], group2, "group 2");
}

TEST_F(CompPercTest, OneValueInAGroupGivesOnlyItsMedian) {
  // Group 2 holds the single value 7: h = p + 0.5 lies in [1, 1] only at p = 0.5.
  const ObjectID y = Column(kDoubleType, {1, 2, 3, 7, 5});
  const ObjectID g = NominalColumn({1, 1, 1, 2, 1});
  const ObjectID a = Analysed({{y, kRoleValues}, {g, kRoleGroups}});
  ASSERT_EQ(ResultStatus(a), 0);
  std::vector<double> want(19, na);
  // Index 9 is the fraction 0.5. At its neighbours 0.4 and 0.6 the rank is 0.9 and 1.1, already
  // outside the single value.
  want[9] = 7;
  ExpectPercentiles(CompCellAt(Results(a), 1)->percentiles[1], want, "one value");
}

// Three levels and one level both give 500, while a grouping that is missing throughout gives 404.
// None of them leaves a results block, so Results has to be null and not merely hold empty cells.
TEST_F(CompPercTest, GroupingWithoutTwoLevelsFails) {
  const ObjectID y1 = Column(kDoubleType, kY1);
  std::vector<double> three = kG;
  // Row 5 is the one row with level 3, and the second half of the test depends on that.
  three[4] = 3;
  struct Case {
    std::vector<double> grouping;
    AnalysisStatus status;
  };
  const Case cases[] = {
      {three, 500},
      {std::vector<double>(kG.size(), 1), 500},
      {std::vector<double>(kG.size(), kMissing), 404},
  };
  for (const Case& c : cases) {
    const ObjectID a = Analysed({{y1, kRoleValues}, {NominalColumn(c.grouping), kRoleGroups}});
    EXPECT_EQ(ResultStatus(a), c.status);
    EXPECT_EQ(Results(a), nullptr);
  }
  // The third level only in an excluded row: two levels among the included rows.
  std::vector<double> included(kG.size(), 1);
  // Excludes row 5, the one with level 3. Both variables get the same inclusion values, and the
  // levels left are 1 and 2, so the grouping that failed above is now accepted.
  included[4] = 0;
  const ObjectID y = Column(kDoubleType, kY1), g = NominalColumn(three);
  ASSERT_EQ(DataVariableSetInclusionVariable(y, Column(kShortType, included)), noErr);
  ASSERT_EQ(DataVariableSetInclusionVariable(g, Column(kShortType, included)), noErr);
  const ObjectID a = Analysed({{y, kRoleValues}, {g, kRoleGroups}});
  EXPECT_EQ(ResultStatus(a), 0);
  ASSERT_NE(Results(a), nullptr);
  EXPECT_EQ(CompCellAt(Results(a), 1)->status, 0);
}

// The readiness status depends on what is missing: 501 with no variables, 428 with values but no
// grouping, 425 with a grouping but no values. In between, the variable check is offered two
// groupings and has to refuse the second.
TEST_F(CompPercTest, ReadinessAndOneGroupingVariable) {
  const ObjectID y1 = Column(kDoubleType, kY1), g = NominalColumn(kG), s = NominalColumn(kS);
  const ObjectID a = NewComp();
  EXPECT_EQ(Readiness(a), 501);
  VarUsage offered = Usage({{y1, kRoleValues}, {g, kRoleGroups}, {s, kRoleGroups}});
  CheckVariablesMessage m{};
  m.header.target = a;
  m.header.code = kAnalysisCheckVariables;
  m.usage = offered;
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  ASSERT_NE(m.accepted, nullptr);
  EXPECT_EQ(m.acceptance, kAcceptSome);
  // Entries are looked up by their variable, so the order of the accepted list does not matter. g,
  // offered first, keeps tag 0; s, the second grouping, gets tag 3.
  for (SInt16 i = 1; i <= UsageCount(m.accepted); ++i) {
    VarUsageEntry e{};
    GetUsageEntry(m.accepted, i, &e);
    EXPECT_EQ(e.tag, e.variable == s ? 3u : 0u) << i;
  }
  // m.copied says whether the accepted list needs a release of its own; the offered one is
  // released here in either case.
  if (m.copied) DisposeVarUsage(&m.accepted);
  DisposeVarUsage(&offered);
  ASSERT_EQ(Assign(a, Usage({{y1, kRoleValues}})), kOMDone);
  EXPECT_EQ(Readiness(a), 428);
  const ObjectID b = NewComp();
  ASSERT_EQ(Assign(b, Usage({{g, kRoleGroups}})), kOMDone);
  EXPECT_EQ(Readiness(b), 425);
}

/* ---- The plots ---- */

std::vector<double> Values(ObjectID v) {
  std::vector<double> out;
  for (SInt32 row = 1; row <= GetVariableRowCount(v); ++row) {
    Finger f{};
    ClearFinger(&f);
    const UInt32 index = UInt32(row);
    SendVariableGetValue(v, &f, 1, &index);
    double x = 0;
    ConvertType(&f, &x);
    out.push_back(x);
  }
  return out;
}

// Names are Pascal strings: byte 0 is the length and the characters start at byte 1, with no
// terminator to rely on.
std::string NameOf(ObjectID v) {
  Str255 name;
  GetVariableName(v, name);
  return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

// Tells whether the item carries the parameter under id 1; the value read is thrown away. The
// key's length has to fit the one length byte.
bool HasParam(ObjectID item, const char* key) {
  Str255 k;
  k[0] = UInt8(std::strlen(key));
  std::memcpy(k + 1, key, k[0]);
  unsigned char buffer[16];
  UInt32 size = sizeof buffer;
  return ParameterFindValueForThisID(item, k, 1, &size, buffer) == kOMDone;
}

// Adds a view after the base setup so that plots can be shown. Plot and Var take numbers from 1,
// and plot n belongs to cell n.
class CompPercDisplayTest : public CompPercTest {
 protected:
  void SetUp() override {
    CompPercTest::SetUp();
    MakeView();
  }
  static ObjectID Plot(ObjectID a, SInt16 n) {
    return ReturnADItemID(ResultAt(a, 0).display, kTypePlot, UInt16(n), kADViewDisplays);
  }
  static ObjectID Var(ObjectID a, SInt16 type, SInt16 n) {
    return ReturnADItemID(ResultAt(a, 0).display, UInt16(type), UInt16(n), kADResultVariables);
  }
};

// Plots run through the variables within a split group before the next group starts: 1 is y1 in
// group 1, 2 is y2 in group 1, 3 is y1 in group 2 and 4 is y2 in group 2. y2 is 10 - y1, so mixing
// up the variables would change the numbers.
TEST_F(CompPercDisplayTest, TwoVariablesByTwoSplitGroupsGiveFourPlotsInOneGraph) {
  std::vector<double> y2 = kY1;
  for (double& v : y2) v = 10 - v;
  const ObjectID a = NewComp();
  const ObjectID y1v = Column(kDoubleType, kY1), y2v = Column(kDoubleType, y2);
  const ObjectID g = NominalColumn(kG), s = NominalColumn({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2});
  ASSERT_EQ(Assign(a, Usage({{y1v, kRoleValues}, {y2v, kRoleValues}, {g, kRoleGroups}, {s, kRoleSplitBy}})), kOMDone);
  Show(a, kTypePlot);
  ASSERT_EQ(CalculateAnalysis(a), kOMDone);
  ASSERT_EQ(ADCountItems(OMGetObjectData(ResultAt(a, 0).display), kADViewDisplays, kTypePlot), 4u);
  const ObjectID graph = GetDisplayObjectInnardBelongsto(Plot(a, 1));
  for (SInt16 n = 2; n <= 4; ++n) EXPECT_EQ(GetDisplayObjectInnardBelongsto(Plot(a, n)), graph) << n;
  // Plot 3 is the first variable in split group 2.
  EXPECT_EQ(NameOf(Var(a, kItemGroup1, 3)), NameOf(y1v) + ": 2");
  EXPECT_EQ(NameOf(Var(a, kItemGroup2, 2)), NameOf(y2v) + ": 1");
  Handle h = Results(a);
  const std::vector<double> x3 = Values(Var(a, kItemGroup1, 3));
  ASSERT_EQ(x3.size(), 19u);
  // Comparing the bytes covers the missing entries too, which an ordinary comparison of doubles
  // might not.
  EXPECT_EQ(std::memcmp(x3.data(), *CompCellAt(h, 3)->percentiles[0], 19 * sizeof(double)), 0);
  EXPECT_TRUE(HasParam(Plot(a, 1), "axesAreEqual"));
  EXPECT_TRUE(HasParam(Plot(a, 1), "xEqualYLineSaturation"));

  // Both flags off: removed; the results stay.
  Handle p = NewHandleClear(GetHandleSize(RepOf(a)->parameters));
  std::memcpy(*p, *RepOf(a)->parameters, size_t(GetHandleSize(p)));
  (*p)[0] = 0;
  (*p)[1] = 0;
  // The settings are changed on a copy, since the analysis should get them through this call. The
  // copy stays the test's own and is disposed of afterwards.
  ASSERT_EQ(UseTheseAnalysisParameters(a, p, 0, 1, 1), kOMDone);
  DisposeHandle(p);
  EXPECT_FALSE(HasParam(Plot(a, 1), "axesAreEqual"));
  EXPECT_FALSE(HasParam(Plot(a, 1), "xEqualYLineSaturation"));
  EXPECT_EQ(Results(a), h);

  // One split group less: the extra plots go, and no plot reads past the cells.
  ASSERT_EQ(Assign(a, Usage({{s, -1}})), kOMDone);
  ASSERT_EQ(CalculateAnalysis(a), kOMDone);
  EXPECT_EQ(ADCountItems(OMGetObjectData(ResultAt(a, 0).display), kADViewDisplays, kTypePlot), 2u);
  EXPECT_EQ(NameOf(Var(a, kItemGroup1, 2)), NameOf(y2v));
}

// Returns an empty string when the plot has no title. In the key literal \x05 is the Pascal length
// byte; the hex escape ends at the T because T is not a hex digit.
std::string TitleOf(ObjectID plot) {
  UInt8 title[256] = {};
  UInt32 size = sizeof title;
  if (ParameterFindValueForThisID(plot, reinterpret_cast<const unsigned char*>("\x05Title"), 1, &size, title) != kOMDone)
    return "";
  return std::string(reinterpret_cast<const char*>(title + 1), title[0]);
}

TEST_F(CompPercDisplayTest, ARenamedVariableOrGroupingRenamesThePlotsVariablesAndTitle) {
  const ObjectID a = NewComp();
  const ObjectID y1 = Column(kDoubleType, kY1), y2 = Column(kDoubleType, kY1), g = NominalColumn(kG);
  ASSERT_EQ(Assign(a, Usage({{y1, kRoleValues}, {y2, kRoleValues}, {g, kRoleGroups}})), kOMDone);
  Show(a, kTypePlot);
  ASSERT_EQ(CalculateAnalysis(a), kOMDone);
  const Handle before = Results(a);
  // The name is set inside a transaction, and the plots are looked at after the transaction has
  // ended. The names passed in carry their length as a hex escape, so one that starts with a digit
  // or a letter from A to F would be swallowed by the escape.
  auto rename = [](ObjectID v, const unsigned char* name) {
    ObjectID transaction = 0;
    ASSERT_EQ(OMBeginTransaction(nullptr, &transaction), kOMDone);
    SetVariableName(v, name);
    ASSERT_EQ(OMEndTransaction(transaction), kOMDone);
  };
  rename(y1, reinterpret_cast<const unsigned char*>("\x06Height"));
  EXPECT_EQ(NameOf(Var(a, kItemGroup1, 1)), "Height");
  EXPECT_EQ(NameOf(Var(a, kItemGroup2, 1)), "Height");
  EXPECT_EQ(NameOf(Var(a, kItemGroup1, 2)), NameOf(y2));
  rename(g, reinterpret_cast<const unsigned char*>("\x03Sex"));
  const std::string title = TitleOf(Plot(a, 1));
  // The grouping's name is checked as the end of the title, whatever text stands before it.
  EXPECT_EQ(title.substr(title.size() - 3), "Sex") << title;
  // A name is no reason to compute again.
  EXPECT_EQ(Results(a), before);
}

/* ---- Stored results ---- */

class CompPercStoredTest : public CompPercTest {
 protected:
  void SetUp() override {
    CompPercTest::SetUp();
    ReadMap().clear();
    const ClassID c = AddClass(MappingDocument, kTDocumentClass, "TMappingDocument", 'TMpD');
    ASSERT_NE(c, 0u);
    doc_ = Keep(OMNewObject(c, 0));
    ASSERT_EQ(OMSetObjectDocument(stream_, doc_), kOMDone);
  }
  OMStatus StoreObject(ObjectID object) {
    FlattenMessage m{};
    m.header.target = object;
    m.header.code = kOMFlatten;
    m.stream = stream_;
    m.mode = 1;
    return OMSendMessage(&m.header);
  }
  // Takes one object id out of use without making an object for it; LoadInto later builds the
  // object under that id.
  static ObjectID Reserve() {
    Handle ids = OMReserveBlockOfObjectIDs(1, 0, nullptr);
    ObjectID o = reinterpret_cast<ObjectID*>(*ids)[0];
    DisposeHandle(ids);
    return o;
  }
  OMStatus LoadInto(ClassID c, ObjectID into) {
    UnflattenMessage m{};
    m.stream = stream_;
    m.mode = 1;
    return OMUnFlatten(c, into, &m);
  }
  // Writes the analysis first and its result second. Reload reads in the same order, so the two
  // must be changed together.
  std::string Written(ObjectID a) {
    ResetStream("");
    EXPECT_EQ(StoreObject(a), kOMDone);
    EXPECT_EQ(StoreObject(ResultAt(a, 0).result), kOMDone);
    return StreamBytes();
  }
  // Reads the bytes as a second analysis beside the original, which must still exist because its
  // ids and its result's class are used. ReadMap is filled before loading, and the stored ids are
  // resolved after both objects are there, since the two refer to each other.
  ObjectID Reload(ObjectID a, const std::string& bytes) {
    ResetStream(bytes);
    const ObjectID result = ResultAt(a, 0).result;
    const ObjectID na = Reserve(), nr = Reserve();
    ReadMap()[a] = na;
    ReadMap()[result] = nr;
    EXPECT_EQ(LoadInto(class_, na), kOMDone);
    analyses_.push_back(na);
    EXPECT_EQ(LoadInto(OMGetObjectClass(result), nr), kOMDone);
    ResolveIdentifiersMessage r{};
    r.header.code = kOMResolveStoredIds;
    r.header.target = na;
    EXPECT_EQ(OMSendMessage(&r.header), kOMDone);
    r.header.target = nr;
    EXPECT_EQ(OMSendMessage(&r.header), kOMDone);
    return na;
  }
  ObjectID doc_ = 0;
};

TEST_F(CompPercStoredTest, SettingsAndCellsComeBackAndDamagedCountsAreDropped) {
  const ObjectID y1 = Column(kDoubleType, kY1), y2 = Column(kDoubleType, OnlyGroupOne()), g = NominalColumn(kG);
  const ObjectID a = NewComp();
  (*RepOf(a)->parameters)[1] = 0;  // no x = y line: the second flag comes back as stored
  ASSERT_EQ(Assign(a, Usage({{y1, kRoleValues}, {y2, kRoleValues}, {g, kRoleGroups}})), kOMDone);
  ASSERT_EQ(CalculateAnalysis(a), kOMDone);
  const std::string bytes = Written(a);
  const ObjectID b = Reload(a, bytes);
  Handle s = RepOf(b)->parameters;
  EXPECT_EQ(EqualAxes(s), 1);
  EXPECT_EQ(XEqualsYLine(s), 0);
  EXPECT_EQ(PercentileCount(s), 19);
  Handle h = Results(b);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(CompResultsOf(h)->cellCount, 2);
  EXPECT_EQ(CompCellAt(h, 2)->status, 502);
  ExpectPercentiles(CompCellAt(h, 1)->percentiles[1], kGroup2, "read back");

  // The head: version, float format, grouping index, subsets, variables, cells.
  char pattern[18];
  nble::PutI32(pattern, SInt32(kCompResultsVersion));
  nble::PutI32(pattern + 4, 2);
  nble::PutI16(pattern + 8, CompResultsOf(Results(a))->groupIndex);
  nble::PutI16(pattern + 10, 1);
  nble::PutI16(pattern + 12, 2);
  nble::PutI32(pattern + 14, 2);
  // The 18 bytes of the head are built from the known values and searched for, so the test does
  // not depend on how much is written before them.
  const size_t head = bytes.find(std::string(pattern, sizeof pattern));
  ASSERT_NE(head, std::string::npos);
  // The first cell's record begins 50 bytes after the start of the head; its percentile count is
  // at byte 2 and its value count at byte 4.
  const size_t cell1 = head + 50;
  struct Case {
    size_t at;
    int width;
    SInt32 value;
  };
  const Case cases[] = {
      {head, 4, 0x00010002},       // another version
      {head + 14, 4, 3},           // cells that are not subsets x variables
      {head + 12, 2, 3},
      {cell1 + 2, 2, 400},         // more percentiles than the arrays hold
      {cell1 + 2, 2, -1},
      {cell1 + 4, 4, 0x7FFFFFFF},  // more values than the block holds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at - head);
    // Each case damages a fresh copy, so one wrong field is tested at a time. For example, 3
    // variables with 1 subset would need 3 cells, but the head still says 2.
    std::string damaged = bytes;
    char* at = damaged.data() + c.at;
    if (c.width == 4) nble::PutI32(at, c.value);
    else nble::PutI16(at, SInt16(c.value));
    const ObjectID r = Reload(a, damaged);
    // Reload itself expects kOMDone from the loading, so damaged counts must not fail the read:
    // the objects arrive, the cells are dropped and the status says there are no results.
    EXPECT_EQ(Results(r), nullptr);
    EXPECT_EQ(ResultData(ResultAt(r, 0).result)->status, kAnalysisNoResults);
  }
}

/* Runs `run` with the allocation limit raised step by step from what is in
   use until it succeeds; every failure must give a memory status and leave
   no memory behind. */
template <class Run, class Check>
void FailAtEachAllocation(Run run, Check check) {
  bool succeeded = false;
  int failures = 0;
  // The room grows by 16 bytes up to 4096 and by a sixteenth of itself from there, 256 bytes at
  // first, which keeps the number of runs small. The search gives up at 16 MB.
  for (size_t extra = 0; extra < (size_t(1) << 24) && !succeeded; extra += extra < 4096 ? 16 : extra / 16) {
    const size_t before = PlatformBytesInUse();
    PlatformSetAllocationLimit(before + extra);
    const OMStatus status = run();
    // The limit is lifted before anything is checked, so that the checks themselves cannot run out
    // of memory.
    PlatformSetAllocationLimit(SIZE_MAX);
    succeeded = status == kOMDone;
    if (!succeeded) {
      ++failures;
      check(status);
      // Less than before is allowed, because a run may free older results before it fails.
      EXPECT_LE(PlatformBytesInUse(), before) << "a failure with " << status << " left memory behind";
    }
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_TRUE(succeeded);
  // Without a single failure the limit would have had no effect and the test would prove nothing.
  EXPECT_GT(failures, 0);
}

TEST_F(CompPercStoredTest, FailureAtEachAllocationOfComputingAndReading) {
  const ObjectID y1 = Column(kDoubleType, kY1), g = NominalColumn(kG);
  const ObjectID a = NewComp();
  ASSERT_EQ(Assign(a, Usage({{y1, kRoleValues}, {g, kRoleGroups}})), kOMDone);
  ASSERT_EQ(CalculateAnalysis(a), kOMDone);
  Handle rep = OMGetObjectData(a);
  SCOPED_TRACE("compute");
  FailAtEachAllocation(
      [&] {
        // Old results are thrown away first, so each run has to allocate them anew. The object's
        // data is fetched again after the calculation for the next run to use.
        TossAllResults(rep);
        CalculateAnalysis(a);
        rep = OMGetObjectData(a);
        // The outcome is taken from the result's status and not from the return value of
        // CalculateAnalysis. It is passed on unchanged, so kAnalysisComputed has to equal kOMDone
        // for the loop to end.
        const AnalysisStatus status = ResultStatus(a);
        if (status != kAnalysisComputed) {
          EXPECT_EQ(Results(a), nullptr);
        }
        return OMStatus(status);
      },
      [](OMStatus st) { EXPECT_TRUE(st == kAnalysisNoMemory || st == kAnalysisNoResults || st == memFullErr) << st; });
  // The last run was the one that succeeded, so the results now present must be as good as if no
  // run had failed before it.
  ASSERT_NE(Results(a), nullptr);
  ExpectPercentiles(CompCellAt(Results(a), 1)->percentiles[1], kGroup2, "after the failures");

  SCOPED_TRACE("read");
  const ObjectID result = ResultAt(a, 0).result;
  ResetStream("");
  ASSERT_EQ(StoreObject(result), kOMDone);
  const std::string resultBytes = StreamBytes();
  /* A refused read leaves the id reserved, so one id serves every run. */
  const ObjectID r = Reserve();
  FailAtEachAllocation(
      [&] {
        // The stream is set back for each run, because a read that failed part of the way has
        // already used some of the bytes.
        ResetStream(resultBytes);
        return LoadInto(OMGetObjectClass(result), r);
      },
      [](OMStatus st) { EXPECT_TRUE(st == memFullErr || st == kAnalysisNoMemory) << st; });
}

}  // namespace
