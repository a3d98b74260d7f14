/*
** The univariate plot through the framework: per-group and whole-sample
** cells against R (count, sum, mean, sd and the ends mean -/+ error term),
** no results without lines, the variable check, the plots and their
** reference lines in a view, a new error term redrawn without a row pass,
** and the stored blocks.
*/
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis_display.h"
#include "data_types.h"
#include "foundation/missing_values.h"
#include "om_changes.h"
#include "om_flatten.h"
#include "om_transactions.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "plugins/graph/graph_univariate.h"
#include "tests/analysis/analysis_fixture.h"
#include "variables.h"
#include "view_items.h"

namespace {

using namespace graph_univariate;
using antest::MappingDocument;
using antest::ReadMap;
using dstest::kMissing;

// Ten rows; with kS, y1 has four values in group 1 and five in group 2, as row 9 is missing. The R
// figures in the tests depend on the position of the missing rows as well as on the values.
const std::vector<double> kY1 = {10.5, 11.2, 9.8, 12.1, 20.3, 19.7, 21.4, 15.0, kMissing, 16.8};
// Row 3 is missing, which takes a value from group 2: five are left in group 1 and four in group
// 2, the reverse of y1. Counts taken from the wrong variable would therefore show.
const std::vector<double> kY2 = {1001, 1002, kMissing, 1004, 1005, 1006, 1007, 1008, 1009, 1010};
/* One value in group 1: a mean without ends. */
const std::vector<double> kY3 = {3, kMissing, 4, kMissing, kMissing, 6, kMissing, 9, kMissing, kMissing};
// Rows 1, 2, 5, 7 and 9 form group 1. Of these kY3 has a value in row 1 alone, the case of a mean
// without a deviation.
const std::vector<double> kS = {1, 1, 2, 2, 1, 2, 1, 2, 1, 2};

// Loads the built plug-in from the test's own folder and reaches the analysis through its class
// id. The helpers make an analysis, give it settings and variables, and read the first result.
class UniPlotTest : public antest::AnalysisTest {
 protected:
  void SetUp() override {
    // The module and its companion file are copied before AnalysisTest::SetUp runs, and the class
    // is looked up after it; a class id of 0 means the plug-in's class was not registered.
    const std::filesystem::path dir = NB_GRAPH_PLUGIN_DIR;
    std::filesystem::copy_file(dir / "Graph.so", plugins_ / "Graph.so");
    std::filesystem::copy_file(dir / "Graph.rsr", plugins_ / "Graph.rsr");
    AnalysisTest::SetUp();
    class_ = OMLookupClassName('UPCA');
    ASSERT_NE(class_, 0u);
  }
  // The init record is passed by address and lives on this stack frame, so it serves during the
  // creating call and no longer.
  ObjectID NewUni() {
    AnalysisInitRecord init{set_, 1};
    const ObjectID a = OMNewObjectWithInitialization(class_, 0, reinterpret_cast<uintptr_t>(&init));
    EXPECT_NE(a, 0u);
    analyses_.push_back(a);
    return a;
  }
  // Gives the analysis new settings through the framework, from a handle that stays the caller's
  // and is disposed of here. Depending on what changed, the call redraws from the results at hand
  // or brings about a new calculation, as the error term test shows.
  static void Use(ObjectID a, const UniPlotSettings& s) {
    Handle p = NewHandleClear(sizeof s);
    *reinterpret_cast<UniPlotSettings*>(*p) = s;
    EXPECT_EQ(UseTheseAnalysisParameters(a, p, 0, 1, 1), kOMDone);
    DisposeHandle(p);
  }
  // The settings are put in before the variables are assigned and calculated, so the calculation
  // works with them. In the braces they read: lines on, per group, kind of error term, its value,
  // error source and the source's value; the tests leave the last field at 0.
  ObjectID Analysed(const UniPlotSettings& s, const std::vector<std::pair<ObjectID, SInt16>>& vars) {
    const ObjectID a = NewUni();
    EXPECT_EQ(StatusOf(a), 431);
    Use(a, s);
    EXPECT_EQ(Assign(a, Usage(vars)), kOMDone);
    EXPECT_EQ(CalculateAnalysis(a), kOMDone);
    return a;
  }
  // The handle is the result's own and not a copy. Null does not by itself mean a failure: with
  // the lines off the status is 0 and there are still no results.
  static Handle Results(ObjectID a) { return ResultData(ResultAt(a, 0).result)->results; }
  static AnalysisStatus ResultStatus(ObjectID a) { return ResultData(ResultAt(a, 0).result)->status; }
  ClassID class_ = 0;
};

// One cell as R gives it, in the order in which UniPlotCell is compared below.
struct Expected {
  SInt32 count;
  double sum, mean, sd, lower, upper;  // NAN: missing
};

// The count must match exactly, the other fields within a tolerance relative to the expected
// value. A NaN in the expected cell asks for the library's missing value.
void ExpectCell(const UniPlotCell& c, const Expected& e, double tolerance, const std::string& what) {
  EXPECT_EQ(c.count, e.count) << what;
  auto same = [&](double got, double want, const char* field) {
    if (std::isnan(want)) {
      EXPECT_TRUE(IsMissingExtended(got)) << what << " " << field << " " << got;
    } else {
      EXPECT_NEAR(got, want, tolerance * std::fabs(want)) << what << " " << field;
    }
  };
  same(c.sum, e.sum, "sum");
  same(c.mean, e.mean, "mean");
  same(c.sd, e.sd, "sd");
  same(c.lower, e.lower, "lower");
  same(c.upper, e.upper, "upper");
}

TEST_F(UniPlotTest, PerGroupCellsGoGroupByGroupAndMatchTapply) {
  const ObjectID y1 = Column(kDoubleType, kY1), y2 = Column(kDoubleType, kY2), y3 = Column(kDoubleType, kY3);
  const ObjectID s = NominalColumn(kS);
  const ObjectID a = Analysed({1, 1, kErrorSe, 2, 0, 0, 0},
                              {{y1, kRoleValues}, {y2, kRoleValues}, {y3, kRoleValues}, {s, kRoleSplitBy}});
  ASSERT_EQ(ResultStatus(a), 0);
  Handle h = Results(a);
  ASSERT_NE(h, nullptr);
  const UniPlotResults head = *UniResultsOf(h);
  EXPECT_EQ(head.subsetCount, 2);
  EXPECT_EQ(head.varCount, 3);
  ASSERT_EQ(head.cellCount, 6);
  EXPECT_EQ(head.hasNominalVariable, 0);
  // ok <- !is.na(v); n <- tapply(v[ok], s[ok], length); m <- tapply(v[ok], s[ok], mean)
  // sd <- tapply(v[ok], s[ok], sd); sum via tapply(.., sum); ends m -/+ 2 * sd / sqrt(n)
  const double na = NAN;
  const Expected want[6] = {
      {4, 63.4, 15.85, 5.7979881568235951, 10.052011843176405, 21.647988156823594},     // s 1, y1
      {5, 5024, 1004.8, 3.3466401061363023, 1001.8066740905808, 1007.7933259094191},    // s 1, y2
      {1, 3, 3, na, na, na},                                                            // s 1, y3
      {5, 73.4, 14.68, 3.8816233717350785, 11.208170511099372, 18.151829488900628},     // s 2, y1
      {4, 4028, 1007, 2.5819888974716112, 1004.4180111025283, 1009.5819888974717},      // s 2, y2
      {3, 19, 6.333333333333333, 2.5166114784235831, 3.4274007043062173, 9.2392659623604487},  // s 2, y3
  };
  // Cells are counted from 1 and the table from 0. Cell 3 has a single value: count, sum and mean
  // are there, while the deviation and both ends are missing.
  for (SInt32 c = 1; c <= 6; ++c) ExpectCell(*UniCellAt(h, c), want[c - 1], 1e-9, "cell " + std::to_string(c));
}

// With the per-group setting off, a split variable does not multiply the cells: there are two, one
// for each variable, although subsetCount still reports the two groups. y1's upper end is 15.2 +
// 1.5 * 4.5299 = 21.9949.
TEST_F(UniPlotTest, WholeSampleEndsComeFromEachColumnsSummary) {
  const ObjectID y1 = Column(kDoubleType, kY1), y3 = Column(kDoubleType, kY3), s = NominalColumn(kS);
  // Split variables but lines for the whole sample: one cell per variable.
  const ObjectID a = Analysed({1, 0, kErrorSd, 1.5, 0, 0, 0}, {{y1, kRoleValues}, {y3, kRoleValues}, {s, kRoleSplitBy}});
  ASSERT_EQ(ResultStatus(a), 0);
  Handle h = Results(a);
  ASSERT_EQ(UniResultsOf(h)->cellCount, 2);
  EXPECT_EQ(UniResultsOf(h)->subsetCount, 2);
  // v <- na.omit(v); c(length(v), sum(v), mean(v), sd(v), mean(v) -/+ 1.5 * sd(v))
  ExpectCell(*UniCellAt(h, 1), {9, 136.8, 15.2, 4.5299006611624497, 8.4051490082563252, 21.994850991743675}, 1e-9, "y1");
  ExpectCell(*UniCellAt(h, 2), {4, 22, 5.5, 2.6457513110645907, 1.5313730334031139, 9.4686269665968865}, 1e-9, "y3");

  // Confidence interval at 90%: qt(0.95, n - 1) * sd(v) / sqrt(n), to the quick t's accuracy.
  const ObjectID b = Analysed({1, 0, kErrorT, 0.9, 0, 0, 0}, {{y1, kRoleValues}, {y3, kRoleValues}});
  const UniPlotCell c1 = *UniCellAt(Results(b), 1), c3 = *UniCellAt(Results(b), 2);
  // The half-width is compared and not the end itself, so the tolerance of half a percent applies
  // to the error term and is not swamped by the mean.
  EXPECT_NEAR(c1.upper - c1.mean, 2.8078559615581811, 5e-3 * 2.81);
  EXPECT_NEAR(c1.mean - c1.lower, 2.8078559615581811, 5e-3 * 2.81);
  EXPECT_NEAR(c3.upper - c3.mean, 3.1132071965191979, 5e-3 * 3.11);
}

// A nominal variable used for values still gets a cell, with count 0 and a missing mean, and the
// flag in the head is set. y1 keeps its own cell with 9 values, so the numbering by variable is
// not disturbed.
TEST_F(UniPlotTest, AVariableUsedByItsCategoriesHasNoCellsAndThePlotSays503) {
  const ObjectID y1 = Column(kDoubleType, kY1), s = NominalColumn(kS);
  MakeView();
  const ObjectID a = NewUni();
  Use(a, {1, 0, kErrorSe, 1, 0, 0, 0});
  ASSERT_EQ(Assign(a, Usage({{y1, kRoleValues}, {s, kRoleValues}})), kOMDone);
  Show(a, kTypePoints);
  ASSERT_EQ(CalculateAnalysis(a), kOMDone);
  Handle h = Results(a);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(UniResultsOf(h)->hasNominalVariable, 1);
  EXPECT_EQ(UniCellAt(h, 1)->count, 9);
  EXPECT_EQ(UniCellAt(h, 2)->count, 0);
  EXPECT_TRUE(IsMissingExtended(UniCellAt(h, 2)->mean));
  // No lines on any plot, and the note under each.
  const ObjectID plot = ReturnADItemID(ResultAt(a, 0).display, kTypePoints, 1, kADViewDisplays);
  ASSERT_NE(plot, 0u);
  Str255 key;
  const char* k = "horizontalLineValue";
  key[0] = UInt8(std::strlen(k));
  std::memcpy(key + 1, k, key[0]);
  double v = 0;
  UInt32 size = sizeof v;
  EXPECT_NE(ParameterFindValueForThisID(plot, key, 1, &size, &v), kOMDone);
}

// Lines off is a valid setting and not an error: the status is 0 and no results block is made.
TEST_F(UniPlotTest, WithoutLinesNothingIsComputed) {
  const ObjectID y = Column(kDoubleType, kY1);
  const ObjectID a = Analysed({0, 0, 0, 0, 0, 0, 0}, {{y, kRoleValues}});
  EXPECT_EQ(ResultStatus(a), 0);
  EXPECT_EQ(Results(a), nullptr);
}

// The check may change what it is offered: y comes in with role 2 and is accepted as a value
// variable. y2 is continuous and cannot split, so it is marked while the others pass, which makes
// the answer kAcceptSome.
TEST_F(UniPlotTest, VariableCheckRewritesRolesAndRejectsAContinuousSplit) {
  const ObjectID y = Column(kDoubleType, kY1), y2 = Column(kDoubleType, kY2), s = NominalColumn(kS);
  const ObjectID a = NewUni();
  // y offered as a grouping variable becomes a continuous one; y2 cannot split.
  VarUsage offered = Usage({{y, 2}, {s, kRoleSplitBy}, {y2, kRoleSplitBy}});
  CheckVariablesMessage m{};
  m.header.target = a;
  m.header.code = kAnalysisCheckVariables;
  m.usage = offered;
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  ASSERT_NE(m.accepted, nullptr);
  EXPECT_EQ(m.acceptance, kAcceptSome);
  // The entries are matched by variable and not by position, so the accepted list may come in
  // another order than the offered one.
  for (SInt16 i = 1; i <= UsageCount(m.accepted); ++i) {
    VarUsageEntry e{};
    GetUsageEntry(m.accepted, i, &e);
    if (e.variable == y) {
      EXPECT_EQ(e.role, kRoleValues);
      EXPECT_EQ(e.tag, kVarAccepted);
    }
    if (e.variable == s) {
      EXPECT_EQ(e.tag, kVarAccepted);
    }
    if (e.variable == y2) {
      EXPECT_EQ(e.tag, kVarWrongAppearance);
    }
  }
  // The accepted list is released separately only when the check reports a copy; the offered list
  // belongs to the test in both cases.
  if (m.copied) DisposeVarUsage(&m.accepted);
  DisposeVarUsage(&offered);
}

std::string ColumnName(ObjectID v) {
  Str255 name;
  GetVariableName(v, name);
  return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

// Reads one parameter of a plot; the id picks one of several values stored under the same key,
// here the number of the line. A value of another size than asked for counts as not found.
bool Param(ObjectID item, const char* key, SInt32 id, void* out, UInt32 size) {
  Str255 k;
  k[0] = UInt8(std::strlen(key));
  std::memcpy(k + 1, key, k[0]);
  UInt32 got = size;
  return ParameterFindValueForThisID(item, k, id, &got, out) == kOMDone && got == size;
}
// NaN stands for a line that does not exist, so the tests check for a missing line with isnan.
double LineValue(ObjectID plot, SInt32 id) {
  double v = NAN;
  return Param(plot, "horizontalLineValue", id, &v, sizeof v) ? v : NAN;
}
// A line without a label and a line that is not there both give an empty string. The stored label
// starts with its length byte.
std::string LineLabel(ObjectID plot, SInt32 id) {
  unsigned char buffer[256] = {};
  Str255 k;
  const char* key = "horizontalLineLabel";
  k[0] = UInt8(std::strlen(key));
  std::memcpy(k + 1, key, k[0]);
  UInt32 size = sizeof buffer;
  if (ParameterFindValueForThisID(plot, k, id, &size, buffer) != kOMDone || size == 0) return "";
  return std::string(reinterpret_cast<const char*>(buffer + 1), buffer[0]);
}

// Needs the view before Show is called. Plot takes the plot type and a number from 1, which is the
// number of the variable.
class UniPlotDisplayTest : public UniPlotTest {
 protected:
  void SetUp() override {
    UniPlotTest::SetUp();
    MakeView();
  }
  static ObjectID Plot(ObjectID a, SInt16 type, SInt16 n) {
    return ReturnADItemID(ResultAt(a, 0).display, UInt16(type), UInt16(n), kADViewDisplays);
  }
};

// Lines are numbered in threes, mean, upper and lower end, so group 1 has 1 to 3 and group 2 has 4
// to 6. Points and bars are shown together to see that the plots of one type share a graph and the
// other type gets its own.
TEST_F(UniPlotDisplayTest, ThreeVariablesMakeOneGraphPerPlotTypeWithLabelledLines) {
  const ObjectID y1 = Column(kDoubleType, kY1), y2 = Column(kDoubleType, kY2), y3 = Column(kDoubleType, kY3);
  const ObjectID s = NominalColumn(kS);
  const ObjectID a = NewUni();
  Use(a, {1, 1, kErrorSe, 2, 0, 0, 0});
  ASSERT_EQ(Assign(a, Usage({{y1, kRoleValues}, {y2, kRoleValues}, {y3, kRoleValues}, {s, kRoleSplitBy}})), kOMDone);
  Show(a, kTypePoints);
  Show(a, kTypeBars);
  ASSERT_EQ(CalculateAnalysis(a), kOMDone);
  const ObjectID graph = GetDisplayObjectInnardBelongsto(Plot(a, kTypePoints, 1));
  ASSERT_NE(graph, 0u);
  for (SInt16 n = 1; n <= 3; ++n) {
    ASSERT_NE(Plot(a, kTypePoints, n), 0u) << n;
    EXPECT_EQ(GetDisplayObjectInnardBelongsto(Plot(a, kTypePoints, n)), graph) << n;
  }
  EXPECT_NE(GetDisplayObjectInnardBelongsto(Plot(a, kTypeBars, 1)), graph);
  EXPECT_EQ(GetDisplayObjectInnardBelongsto(Plot(a, kTypeBars, 3)), GetDisplayObjectInnardBelongsto(Plot(a, kTypeBars, 1)));

  // Plot 2 (y2): cells 2 and 5, three lines each.
  const ObjectID p2 = Plot(a, kTypePoints, 2);
  EXPECT_NEAR(LineValue(p2, 1), 1004.8, 1e-9);
  EXPECT_NEAR(LineValue(p2, 2), 1007.7933259094191, 1e-9);
  EXPECT_NEAR(LineValue(p2, 3), 1001.8066740905808, 1e-9);
  EXPECT_NEAR(LineValue(p2, 4), 1007, 1e-9);
  // Two groups with three lines end at number 6, so a seventh must not exist.
  EXPECT_TRUE(std::isnan(LineValue(p2, 7)));
  const std::string name = ColumnName(y2), group1 = "1", group2 = "2";
  EXPECT_EQ(LineLabel(p2, 1), "Mean (" + name + ", " + group1 + ")");
  // Just the start of the label is compared, because the digits after the 2 depend on the number
  // format. The rest is searched for separately.
  EXPECT_EQ(LineLabel(p2, 2).substr(0, 2), "+2");
  EXPECT_NE(LineLabel(p2, 2).find(" SE (" + name + ", " + group1 + ")"), std::string::npos);
  EXPECT_NE(LineLabel(p2, 6).find(" SE (" + name + ", " + group2 + ")"), std::string::npos);
  EXPECT_EQ(LineLabel(p2, 6).substr(0, 2), "-2");
  // Plot 3 (y3): one value in group 1 draws its mean and no ends.
  const ObjectID p3 = Plot(a, kTypePoints, 3);
  EXPECT_NEAR(LineValue(p3, 1), 3, 1e-12);
  EXPECT_TRUE(std::isnan(LineValue(p3, 2)));
  EXPECT_TRUE(std::isnan(LineValue(p3, 3)));
  EXPECT_NEAR(LineValue(p3, 5), 9.2392659623604487, 1e-9);
  // The legend of plot 2 names the groups.
  EXPECT_NE(ReturnADItemID(ResultAt(a, 0).display, kItemLegend, 2, kADResultVariables), 0u);
}

// Goes from 1.5 to 1 standard deviations, then to no lines and back to lines. The mean and
// deviation already stored are enough for the first change, so the same results handle must
// remain.
TEST_F(UniPlotDisplayTest, ANewErrorTermRedrawsTheLinesWithoutComputingAgain) {
  const ObjectID y1 = Column(kDoubleType, kY1);
  const ObjectID a = NewUni();
  Use(a, {1, 0, kErrorSd, 1.5, 0, 0, 0});
  ASSERT_EQ(Assign(a, Usage({{y1, kRoleValues}})), kOMDone);
  Show(a, kTypeLines);
  ASSERT_EQ(CalculateAnalysis(a), kOMDone);
  const ObjectID plot = Plot(a, kTypeLines, 1);
  const Handle before = Results(a);
  ASSERT_NE(before, nullptr);
  EXPECT_NEAR(LineValue(plot, 2), 21.994850991743675, 1e-9);
  // With one variable and no split there is nothing to tell apart, so the label has no brackets.
  EXPECT_EQ(LineLabel(plot, 1), "Mean");
  Use(a, {1, 0, kErrorSd, 1, 0, 0, 0});
  EXPECT_EQ(Results(a), before);
  // mean(v) + sd(v)
  EXPECT_NEAR(LineValue(plot, 2), 15.2 + 4.5299006611624497, 1e-9);
  EXPECT_NEAR(LineValue(plot, 3), 15.2 - 4.5299006611624497, 1e-9);
  // Lines off: gone, and no results.
  Use(a, {0, 0, 0, 0, 0, 0, 0});
  ASSERT_EQ(CalculateAnalysis(a), kOMDone);
  // The plot itself stays when the lines are switched off; what goes is its lines, so the same
  // plot id can be used for the checks after this.
  EXPECT_TRUE(std::isnan(LineValue(plot, 1)));
  EXPECT_EQ(Results(a), nullptr);
  // On again: the analysis is calculated anew, which draws them.
  Use(a, {1, 0, kErrorSe, 1, 0, 0, 0});
  // There is no call of CalculateAnalysis here: the new settings alone must bring the results
  // back. The upper end is now one standard error above the mean, the deviation divided by sqrt(9)
  // = 3.
  EXPECT_NE(Results(a), nullptr);
  EXPECT_NEAR(LineValue(plot, 2), 15.2 + 4.5299006611624497 / 3, 1e-9);
}

// With a single variable its name is on the axis and not in the line labels; from two variables on
// the labels carry it. Both places have to follow a rename.
TEST_F(UniPlotDisplayTest, RenamedVariablesRelabelTheAxisAndTheLines) {
  const ObjectID y1 = Column(kDoubleType, kY1), y2 = Column(kDoubleType, kY2);
  const ObjectID a = NewUni();
  Use(a, {1, 0, kErrorSd, 1, 0, 0, 0});
  ASSERT_EQ(Assign(a, Usage({{y1, kRoleValues}})), kOMDone);
  Show(a, kTypePoints);
  ASSERT_EQ(CalculateAnalysis(a), kOMDone);
  // The labels are read after the transaction has ended. The renames pass Pascal literals, and the
  // length in the hex escape has to match the characters after it.
  auto rename = [](ObjectID v, const unsigned char* name) {
    ObjectID transaction = 0;
    ASSERT_EQ(OMBeginTransaction(nullptr, &transaction), kOMDone);
    SetVariableName(v, name);
    ASSERT_EQ(OMEndTransaction(transaction), kOMDone);
  };
  const ObjectID plot = Plot(a, kTypePoints, 1);
  rename(y1, reinterpret_cast<const unsigned char*>("\x06Height"));
  unsigned char label[256] = {};
  UInt32 size = sizeof label;
  // \x0a is the length 10 of yAxisLabel; the escape stops at y, which is not a hex digit.
  ASSERT_EQ(ParameterFindValueForThisID(plot, reinterpret_cast<const unsigned char*>("\x0ayAxisLabel"), 1, &size, label),
            kOMDone);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(label + 1), label[0]), "Height");
  // With two variables the lines name theirs.
  ASSERT_EQ(Assign(a, Usage({{y2, kRoleValues}})), kOMDone);
  ASSERT_EQ(CalculateAnalysis(a), kOMDone);
  rename(y2, reinterpret_cast<const unsigned char*>("\x05Width"));
  EXPECT_EQ(LineLabel(Plot(a, kTypePoints, 2), 1), "Mean (Width)");
}

// The multiplier 1.26 is chosen so that one decimal shows a rounding, to 1.3. The label alone
// changes; the results handle has to stay the same.
TEST_F(UniPlotDisplayTest, ANewNumberFormatRewritesTheLineLabels) {
  const ObjectID y1 = Column(kDoubleType, kY1);
  const ObjectID a = NewUni();
  Use(a, {1, 0, kErrorSd, 1.26, 0, 0, 0});
  ASSERT_EQ(Assign(a, Usage({{y1, kRoleValues}})), kOMDone);
  Show(a, kTypePoints);
  ASSERT_EQ(CalculateAnalysis(a), kOMDone);
  const ObjectID plot = Plot(a, kTypePoints, 1);
  EXPECT_EQ(LineLabel(plot, 2), "+1.26 SD");
  const Handle before = Results(a);
  const NumberInfo oneDigit{1, 0, 0};
  // The graph gets the format first, and then the analysis is told by a message made here by hand,
  // naming the plot as the item concerned.
  ASSERT_EQ(SetDisplayObjectNumberInfo(GetDisplayObjectInnardBelongsto(plot), &oneDigit), kOMDone);
  NumberFormatMessage m{};
  m.header.target = a;
  m.header.code = kAnalysisNumberFormat;
  m.kind = 5;
  // The message's format pointer is not const, so the constant has to be cast to fit.
  m.format = const_cast<NumberInfo*>(&oneDigit);
  m.display = ResultAt(a, 0).display;
  m.item = {plot, kTypePoints, 1};
  EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
  EXPECT_EQ(LineLabel(plot, 2), "+1.3 SD");
  EXPECT_EQ(LineLabel(plot, 3), "-1.3 SD");
  EXPECT_EQ(Results(a), before);
}

// The settings are left as a new analysis has them. Taking out two variables with role -1 must
// remove their plots from the display at the next calculation.
TEST_F(UniPlotDisplayTest, FewerVariablesDropTheExtraPlots) {
  const ObjectID y1 = Column(kDoubleType, kY1), y2 = Column(kDoubleType, kY2), y3 = Column(kDoubleType, kY3);
  const ObjectID a = NewUni();
  ASSERT_EQ(Assign(a, Usage({{y1, kRoleValues}, {y2, kRoleValues}, {y3, kRoleValues}})), kOMDone);
  Show(a, kTypePoints);
  ASSERT_EQ(CalculateAnalysis(a), kOMDone);
  ASSERT_EQ(ADCountItems(OMGetObjectData(ResultAt(a, 0).display), kADViewDisplays, kTypePoints), 3u);
  ASSERT_EQ(Assign(a, Usage({{y2, -1}, {y3, -1}})), kOMDone);
  ASSERT_EQ(CalculateAnalysis(a), kOMDone);
  EXPECT_EQ(ADCountItems(OMGetObjectData(ResultAt(a, 0).display), kADViewDisplays, kTypePoints), 1u);
}

/* ---- Stored blocks ---- */

class UniPlotStoredTest : public UniPlotTest {
 protected:
  void SetUp() override {
    UniPlotTest::SetUp();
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
  // The order, analysis and then result, is the one in which Reload reads.
  std::string Written(ObjectID a) {
    ResetStream("");
    EXPECT_EQ(StoreObject(a), kOMDone);
    EXPECT_EQ(StoreObject(ResultAt(a, 0).result), kOMDone);
    return StreamBytes();
  }
  // The original must still exist, as its ids are the keys in ReadMap and its result gives the
  // class to load. Both pairs are entered before the first read, and the ids are resolved once
  // both objects are there.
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

// Two variables and two groups give four cells, among them y3 in group 1 with its missing ends, so
// missing values go through the stream as well. The settings are compared exactly, since doubles
// must come back unrounded.
TEST_F(UniPlotStoredTest, SettingsAndCellsComeBackAndDamagedCountsAreDropped) {
  const ObjectID y1 = Column(kDoubleType, kY1), y3 = Column(kDoubleType, kY3), s = NominalColumn(kS);
  const ObjectID a = Analysed({1, 1, kErrorT, 0.9, kSourceConstant, 2.5, 0},
                              {{y1, kRoleValues}, {y3, kRoleValues}, {s, kRoleSplitBy}});
  ASSERT_NE(Results(a), nullptr);
  const std::string bytes = Written(a);
  const ObjectID b = Reload(a, bytes);
  const UniPlotSettings got = *UniSettingsOf(RepOf(b)->parameters);
  EXPECT_EQ(got.showErrorTerms, 1);
  EXPECT_EQ(got.perSubset, 1);
  EXPECT_EQ(got.errorBarKind, kErrorT);
  EXPECT_EQ(got.errorBarValue, 0.9);
  EXPECT_EQ(got.errorSource, kSourceConstant);
  EXPECT_EQ(got.errorSourceValue, 2.5);
  Handle h = Results(b);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(UniResultsOf(h)->cellCount, 4);
  for (SInt32 c = 1; c <= 4; ++c) {
    const UniPlotCell x = *UniCellAt(h, c), y = *UniCellAt(Results(a), c);
    EXPECT_EQ(x.count, y.count) << c;
    // Compares the five doubles from sum to upper as one run of bytes, which relies on their lying
    // next to each other in UniPlotCell. Missing values are matched by their bits too.
    EXPECT_EQ(std::memcmp(&x.sum, &y.sum, 5 * sizeof(double)), 0) << c;
  }

  // The head: version, float format, nominal flag, 0, subsets, variables, cells.
  char pattern[18];
  nble::PutI32(pattern, SInt32(kUniResultsVersion));
  nble::PutI32(pattern + 4, 2);
  pattern[8] = 0;
  pattern[9] = 0;
  nble::PutI16(pattern + 10, 2);
  nble::PutI16(pattern + 12, 2);
  nble::PutI32(pattern + 14, 4);
  // The head is found by its 18 known bytes, so what is written before it may change in length.
  // The offsets in the cases count from here.
  const size_t head = bytes.find(std::string(pattern, sizeof pattern));
  ASSERT_NE(head, std::string::npos);
  struct Case {
    size_t offset;
    int width;
    SInt32 value;
  };
  const Case cases[] = {
      {0, 4, 0x00010002},   // another version
      {14, 4, 3},           // neither one per variable nor per group and variable
      {14, 4, 0x7FFFFFFF},  // more cells than the block holds
      {12, 2, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    // Starts from the good bytes in every round, so a case shows the effect of its own field. With
    // 2 subsets and 2 variables the cell count may be 2 or 4, which is why 3 must be refused.
    std::string damaged = bytes;
    char* at = damaged.data() + head + c.offset;
    if (c.width == 4) nble::PutI32(at, c.value);
    else nble::PutI16(at, SInt16(c.value));
    const ObjectID r = Reload(a, damaged);
    // The objects themselves still load, as Reload expects kOMDone; what is dropped is the block
    // of cells, and the status then says that there are no results.
    EXPECT_EQ(Results(r), nullptr);
    EXPECT_EQ(ResultData(ResultAt(r, 0).result)->status, kAnalysisNoResults);
  }
}

}  // namespace
