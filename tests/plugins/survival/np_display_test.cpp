/*
** What the distribution-free survival display plots: the step curves,
** marks and transformed curves of each leaf cell of a calculated record,
** the life table's intervals, the layout of curves into graphs, the axis
** rounding and the display's axis defaults. Records come from the built
** module through the framework; survival values are checked against R's
** survival package (the command beside each).
*/
#include <cfenv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/missing_values.h"
#include "analysis_display.h"
#include "finger.h"
#include "om_classes.h"
#include "om_tasks.h"
#include "string_store.h"
#include "plots.h"
#include "plugins/survival/survival_np_display.h"
#include "plugins/survival/survival_classes.h"
#include "tests/analysis/analysis_fixture.h"
#include "variables.h"

namespace {

using namespace survival;

// Each test describes a small data set as columns with roles, lets Run make and calculate an
// analysis from it, then either hands the stored record and settings to the display's value
// functions or asks for displays and reads back the items made. Record, Settings and Values fetch
// from the analysis anew at each call, so they show what the latest calculation left. The tests on
// axes and layout call plain functions and need no fixture.
class NPSurvDisplayTest : public antest::AnalysisTest {
 protected:
  // The module and its companion file go into plugins_ before the base SetUp runs, and the class
  // is looked up only after it. Keep that order, or the lookup has no module to find. copy_file
  // without options throws when the target already exists, so plugins_ must not hold these files
  // yet.
  void SetUp() override {
    const std::filesystem::path dir(NB_SURVIVAL_PLUGIN_DIR);
    std::filesystem::copy_file(dir / "Survival.so", plugins_ / "Survival.so");
    std::filesystem::copy_file(dir / "Survival.rsr", plugins_ / "Survival.rsr");
    AnalysisTest::SetUp();
    class_ = OMLookupClassName(kNPSurvCode);
    ASSERT_NE(class_, 0u);
  }
  // Starts from the settings the new analysis already carries, so `edit` names only what differs
  // from the defaults. Settings go in before the variables, and the calculation comes last. The
  // checks are EXPECTs because an ASSERT cannot be used in a function that returns a value; after
  // a failure the ID is still returned and later checks in the test run on.
  template <class Edit>
  ObjectID Run(const std::vector<std::pair<ObjectID, SInt16>>& entries, Edit edit) {
    AnalysisInitRecord init{set_, 1};
    ObjectID a = OMNewObjectWithInitialization(class_, 0, reinterpret_cast<uintptr_t>(&init));
    EXPECT_NE(a, 0u);
    analyses_.push_back(a);
    Handle p = NewHandleClear(sizeof(NPSurvSettings));
    *NPSettingsOf(p) = *NPSettingsOf(RepOf(a)->parameters);
    edit(*NPSettingsOf(p));
    EXPECT_EQ(UseTheseAnalysisParameters(a, p, 0, 1, 1), kOMDone);
    DisposeHandle(p);
    EXPECT_EQ(Assign(a, Usage(entries)), kOMDone);
    CalculateAnalysis(a);
    // A caller may rely on status 0 here: data meant to make the calculation fail cannot go
    // through Run.
    EXPECT_EQ(ResultData(ResultAt(a, 0).result)->status, 0);
    return a;
  }
  static Handle Record(ObjectID a) { return ResultData(ResultAt(a, 0).result)->results; }
  static NPSurvSettings Settings(ObjectID a) { return *NPSettingsOf(RepOf(a)->parameters); }
  // A refusal by NPSurvPlotValues is turned into the single value -999, which keeps it apart from
  // an accepted request with an empty result. Tests expect {-999} wherever an item has nothing to
  // plot.
  static std::vector<double> Values(ObjectID a, SInt16 itemType, SInt32 number) {
    std::vector<double> out;
    if (!NPSurvPlotValues(Record(a), Settings(a), itemType, number, out)) out = {-999};
    return out;
  }
  // `column` is a bit number in columnSet, not a position. Rows hold just the columns whose bit is
  // set, in bit order, so the position is the count of set bits below it. With bits 0, 2 and 3
  // set, column 3 has two set bits below it and sits at position 2; in row 1 of three columns that
  // is element 1 x 3 + 2 = 5. The column's own bit must be set, or a neighbour's value is read.
  static double Float(Handle record, SInt32 row, int column) {
    const NPSurvResultRecord r = *NPRecordOf(record);
    const int at = __builtin_popcount(r.header.columnSet & ((1u << column) - 1u));
    return reinterpret_cast<const double*>(*r.header.values)[size_t(row) * size_t(r.header.columnCount) + size_t(at)];
  }
  ClassID class_ = 0;
};

// The size is checked first because the loop indexes `got` by the length of `want`. That ASSERT
// leaves this helper only, so the calling test goes on with its next line.
void ExpectValues(const std::vector<double>& got, const std::vector<double>& want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    // Infinities are compared for equality: the difference of two equal infinities is not a number
    // and cannot be held against a tolerance.
    if (std::isinf(want[i])) EXPECT_EQ(got[i], want[i]) << what << " " << i;
    else EXPECT_NEAR(got[i], want[i], 1e-12) << what << " " << i;
  }
}

/* Group 1: failures at 2 and 5, censored last at 7; group 2: failures at
   1, 4 and 6 with a censored row at 3. */
TEST_F(NPSurvDisplayTest, ProductLimitCurvesAndMarksPerGroup) {
  const ObjectID a = Run({{Column(kDoubleType, {2, 5, 7, 1, 3, 4, 6}), kRoleTime},
                          {NominalColumn({0, 0, 1, 0, 1, 0, 0}), kRoleCensor},
                          {NominalColumn({1, 1, 1, 2, 2, 2, 2}), kRoleGroup}},
                         [](NPSurvSettings&) {});
  /* survfit(Surv(c(2, 5, 7), c(1, 1, 0)) ~ 1)$surv: 2/3, 1/3, 1/3;
     survfit(Surv(c(1, 3, 4, 6), c(1, 0, 1, 1)) ~ 1)$surv: 0.75, 0.75, 0.375, 0. */
  const double s1 = 2.0 / 3, s2 = 1.0 / 3;
  // Each failure time stands twice in x so that y can hold the level before and after the drop: at
  // 2 from 1 to 2/3, at 5 from 2/3 to 1/3. The closing point at 7 is the last censored time, which
  // carries the level 1/3 on without a drop.
  ExpectValues(Values(a, 15, 1), {0, 2, 2, 5, 5, 7}, "step x");
  ExpectValues(Values(a, 19, 1), {1, 1, s1, s1, s2, s2}, "step y");
  ExpectValues(Values(a, 17, 1), {2, 5}, "failure x");
  ExpectValues(Values(a, 20, 1), {s1, s2}, "failure y");
  ExpectValues(Values(a, 18, 1), {7}, "censored x");
  ExpectValues(Values(a, 21, 1), {s2}, "censored y");
  // The transformed curves have one point per failure, not a pair. At time 2 the survival is 2/3,
  // so the hazard curve shows -ln(2/3), about 0.405, and the log-log curve pairs ln 2 with ln
  // 0.405, about -0.903.
  ExpectValues(Values(a, 31, 1), {2, 5}, "hazard x");
  ExpectValues(Values(a, 22, 1), {-std::log(s1), -std::log(s2)}, "hazard y");
  ExpectValues(Values(a, 16, 1), {std::log(2.0), std::log(5.0)}, "log-log x");
  ExpectValues(Values(a, 23, 1), {std::log(-std::log(s1)), std::log(-std::log(s2))}, "log-log y");
  /* The second group ends with a failure: no closing point. */
  ExpectValues(Values(a, 15, 2), {0, 1, 1, 4, 4, 6, 6}, "group 2 step x");
  // Four are at risk at time 1, which leaves 3/4. The row censored at 3 makes no step but leaves
  // the risk set, so the failure at 4 is one of two and halves the level to 0.375; the last row
  // fails at 6 and brings it to 0.
  ExpectValues(Values(a, 19, 2), {1, 1, 0.75, 0.75, 0.375, 0.375, 0}, "group 2 step y");
  ExpectValues(Values(a, 21, 2), {0.75}, "group 2 censored y");
  /* Hazard and density curves are the life table's; a leaf cell past
     the last has nothing. */
  ExpectValues(Values(a, 24, 1), {-999}, "product-limit hazard");
  ExpectValues(Values(a, 26, 1), {-999}, "product-limit midpoints");
  ExpectValues(Values(a, 15, 3), {-999}, "no third group");
}

TEST_F(NPSurvDisplayTest, CellWithoutFailuresEndsAtItsLastCensoredTime) {
  const ObjectID a = Run({{Column(kDoubleType, {3, 8, 2, 4}), kRoleTime},
                          {NominalColumn({1, 1, 0, 1}), kRoleCensor},
                          {NominalColumn({1, 1, 2, 2}), kRoleGroup}},
                         [](NPSurvSettings&) {});
  // Without a failure the level stays 1, so two points are enough: the start and the later
  // censored time, 8. The earlier one at 3 adds no point to the step curve.
  ExpectValues(Values(a, 15, 1), {0, 8}, "x");
  ExpectValues(Values(a, 19, 1), {1, 1}, "y");
  ExpectValues(Values(a, 17, 1), {-999}, "no failure marks");
}

/* Times 1 to 10 in intervals of width 3 (the actuarial table of the
   analysis tests): marks sit on the step of their interval, and a time
   at an interval's end belongs to the next one. */
TEST_F(NPSurvDisplayTest, LifeTableStepsAndMarks) {
  const ObjectID a = Run({{Column(kDoubleType, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), kRoleTime},
                          {NominalColumn({0, 1, 0, 0, 1, 0, 0, 1, 0, 0}), kRoleCensor}},
                         [](NPSurvSettings& s) {
                           s.estimator = kLifeTable;
                           // With intervalsByCount at 0 the width is what counts. A width of 3
                           // puts the starts at 0, 3, 6 and 9, and the fourth interval, up to 12,
                           // takes in the last time, 10.
                           s.intervalsByCount = 0;
                           s.intervals.width = 3;
                           s.common.savedMask = kLTAllMask;
                         });
  Handle r = Record(a);
  // N is 4, yet five rows are read below: the row after the last interval starts at 12 and holds
  // the level the curve ends on. It also gives the fifth midpoint, 13.5.
  ASSERT_EQ(+NPRecordOf(r)->N, 4);
  double S[5];
  for (SInt32 j = 0; j < 5; ++j) S[j] = Float(r, j, 11);
  ExpectValues(Values(a, 15, 1), {0, 3, 3, 6, 6, 9, 9, 12, 12}, "step x");
  ExpectValues(Values(a, 19, 1), {S[0], S[0], S[1], S[1], S[2], S[2], S[3], S[3], S[4]}, "step y");
  ExpectValues(Values(a, 26, 1), {1.5, 4.5, 7.5, 10.5, 13.5}, "midpoints");
  ExpectValues(Values(a, 31, 1), {0, 3, 6, 9, 12}, "interval starts");
  const std::vector<double> logX = Values(a, 16, 1);
  ASSERT_EQ(logX.size(), 5u);
  // The first interval starts at 0, whose logarithm is minus infinity. The point is kept, not
  // dropped, so the log values stay in step with the five interval starts.
  EXPECT_EQ(logX[0], -HUGE_VAL);
  EXPECT_NEAR(logX[1], std::log(3.0), 1e-15);
  /* Failures at 1, 3, 4, 6, 7, 9, 10. */
  ExpectValues(Values(a, 17, 1), {1, 3, 4, 6, 7, 9, 10}, "failure x");
  // A mark takes the level of the row found by dividing its time by 3 and rounding down: 1 gives
  // row 0, 3 and 4 give row 1, 6 and 7 row 2, 9 and 10 row 3. The censored times 2, 5 and 8 fall
  // in rows 0, 1 and 2 in the same way.
  ExpectValues(Values(a, 20, 1), {S[0], S[1], S[1], S[2], S[2], S[3], S[3]}, "failure y");
  ExpectValues(Values(a, 21, 1), {S[0], S[1], S[2]}, "censored y at 2, 5, 8");
  /* Hazard and density straight from their columns. */
  const std::vector<double> hazard = Values(a, 24, 1);
  ASSERT_EQ(hazard.size(), 5u);
  // Equality is exact because the plot should pass column 14 through unaltered. The fifth value
  // counts towards the size but is not compared.
  for (SInt32 j = 0; j < 4; ++j) EXPECT_EQ(hazard[size_t(j)], Float(r, j, 14)) << j;
  EXPECT_EQ(Values(a, 25, 1).size(), 5u);
}

TEST(NPSurvAxes, NiceBoundsRoundOutAndKeepTheRoundingMode) {
  struct Case {
    bool log;
    double lo, hi, wantLo, wantHi;
  } const cases[] = {
      {false, 0, 87, 0, 90},       /* m 0.87, range 87.87, step 10 */
      {false, 0, 161, 0, 180},     /* range 162.61, step 20 */
      {false, 0, 1, 0, 1.2},       /* range 1.01, step 0.2 */
      {true, 0, 4.5, -0.5, 5},     /* m 0.09, range 4.68, step 0.5 */
  };
  for (const Case& c : cases) {
    // An unusual rounding mode is set on purpose, since a function that left its own mode behind
    // would go unnoticed under the default one. The test goes back to nearest before it compares,
    // so the checks and later tests are not affected.
    std::fesetround(FE_UPWARD);
    double b[2] = {c.lo, c.hi};
    NiceAxisBounds(c.log, b);
    EXPECT_EQ(std::fegetround(), FE_UPWARD);
    std::fesetround(FE_TONEAREST);
    EXPECT_NEAR(b[0], c.wantLo, 1e-12) << c.hi;
    EXPECT_NEAR(b[1], c.wantHi, 1e-12) << c.hi;
  }
  /* One point on a log axis: m = 2/50, range 0.08, unit 0.01; the
     bounds land on -2.04 and -1.96 (or one unit out). */
  double same[2] = {-2, -2};
  // A quotient such as -2.04 / 0.01 can land a hair to either side of a whole number, and rounding
  // outwards then adds a unit. Each bound is therefore held to a range one unit wide instead of
  // one value.
  NiceAxisBounds(true, same);
  EXPECT_LE(same[0], -2.04 + 1e-12);
  EXPECT_GE(same[0], -2.05 - 1e-12);
  EXPECT_GE(same[1], -1.96 - 1e-12);
  EXPECT_LE(same[1], -1.95 + 1e-12);
  /* 10^(floor(log10(4 x 3)) - 10) */
  EXPECT_DOUBLE_EQ(NPSurvTimeTolerance(4, 3), 1e-9);
  // 10 x 16.1 is 161, whose log10 of about 2.2 rounds down to 2, which gives 10^(2 - 10).
  EXPECT_DOUBLE_EQ(NPSurvTimeTolerance(10, 16.1), 1e-8);
}

// In each layout case graphs times perGraph equals the product of the two counts, so no curve is
// lost or drawn twice. Grouping 0 uses one graph unless both counts exceed 1: 3 and 2 give three
// graphs of two curves. Grouping 1 puts all six in one graph, and grouping 2 makes a graph for
// each of the three even if it holds a single curve.
TEST(NPSurvLayout, CurvesGraphsTestsAndLevels) {
  struct Case {
    SInt32 grouping, G, S, graphs, perGraph, dotGraphs;
  } const cases[] = {
      {0, 1, 1, 1, 1, 1}, {0, 3, 1, 1, 3, 1}, {0, 1, 2, 1, 2, 1}, {0, 3, 2, 3, 2, 3},
      {1, 3, 2, 1, 6, 1}, {2, 3, 2, 3, 2, 3}, {2, 3, 1, 3, 1, 3},
  };
  for (const Case& c : cases) {
    SInt32 graphs = 0, perGraph = 0;
    NPSurvCurveLayout(c.grouping, c.G, c.S, &graphs, &perGraph);
    EXPECT_EQ(graphs, c.graphs) << c.grouping << c.G << c.S;
    EXPECT_EQ(perGraph, c.perGraph) << c.grouping << c.G << c.S;
    EXPECT_EQ(NPSurvDotGraphCount(c.grouping, c.G, c.S), c.dotGraphs) << c.grouping << c.G << c.S;
  }
  /* Log-rank and Tarone-Ware: detail table 2 is Tarone-Ware; the tests
     table stands for no single test. */
  EXPECT_EQ(NPSurvSelectedTest(5, 1, 0x05), 1);
  EXPECT_EQ(NPSurvSelectedTest(5, 2, 0x05), 3);
  EXPECT_EQ(NPSurvSelectedTest(5, 3, 0x05), 0);
  EXPECT_EQ(NPSurvSelectedTest(4, 1, 0x05), 0);
  EXPECT_EQ(NPSurvSelectedTest(4, 1, 0x10), 5);
  SInt32 stratum = 0, group = 0;
  // Items count through the groups within a stratum first. Item 4 of 3 strata with 2 groups is 3
  // counted from zero: 3 / 2 is 1 and the remainder is 1, so both levels are 2 counted from one. A
  // level of 0 means that the factor does not apply, as for the single stratum or the dot plot of
  // a whole stratum below.
  NPSurvItemLevels(3, 4, 0, 3, 2, &stratum, &group);
  EXPECT_EQ(stratum, 2);
  EXPECT_EQ(group, 2);
  NPSurvItemLevels(6, 2, 0, 1, 3, &stratum, &group);
  EXPECT_EQ(stratum, 0);
  EXPECT_EQ(group, 2);
  NPSurvItemLevels(11, 2, 2, 3, 2, &stratum, &group);
  EXPECT_EQ(stratum, 2);
  EXPECT_EQ(group, 0);
  /* Curves by role; the hazard and density curves share their x. */
  EXPECT_EQ(NPSurvItemTypeFor(6, kRolePlotX, false), 15);
  EXPECT_EQ(NPSurvItemTypeFor(6, kRolePlotY, false), 19);
  EXPECT_EQ(NPSurvItemTypeFor(9, kRolePlotX, false), NPSurvItemTypeFor(10, kRolePlotX, false));
  EXPECT_EQ(NPSurvItemTypeFor(12, kRolePlotY, false), 27);
  EXPECT_EQ(NPSurvItemTypeFor(47, kRoleSaved, false), 83);
  // A role that an item type has no variable for gives 0, which callers can tell from the real
  // item types above.
  EXPECT_EQ(NPSurvItemTypeFor(3, kRoleRows, false), 0);
  EXPECT_EQ(NPSurvItemTypeFor(6, kRoleBody, false), 0);
}

TEST_F(NPSurvDisplayTest, AxisDefaultsOfThePlots) {
  const ObjectID a = Run({{Column(kDoubleType, {2, 5, 7}), kRoleTime}, {NominalColumn({0, 0, 1}), kRoleCensor}},
                         [](NPSurvSettings&) {});
  const ObjectID display = ResultData(ResultAt(a, 0).result)->display;
  ASSERT_NE(display, 0u);
  struct Case {
    SInt16 type;
    UInt32 dimension;
    OMStatus status;
    SInt16 inset;
  } const cases[] = {{6, 0, kOMDone, 10}, {6, 1, kOMDone, 10}, {8, 0, kOMDone, 0},  {8, 1, kOMDone, 0},
                     {9, 1, kOMDone, 10}, {12, 0, kOMDone, 10}, {12, 1, kOMDone, 0}, {3, 0, 3, -1},
                     {6, 2, 3, -1}};
  for (const Case& c : cases) {
    DisplayGraphQueryMessage m{};
    m.header.target = display;
    m.header.code = 1944;
    m.dimension = c.dimension;
    m.itemType = c.type;
    m.itemNumber = 1;
    // Preset to a value that no accepted case expects, so a refused query can be seen to leave the
    // field untouched. The refused cases are a table, type 3, and dimension 2 of a plot.
    m.endInset = -1;
    EXPECT_EQ(OMSendMessage(&m.header), c.status) << c.type << " " << c.dimension;
    EXPECT_EQ(m.endInset, c.inset) << c.type << " " << c.dimension;
    if (c.status == kOMDone) {
      EXPECT_EQ(+m.noZeroLine, 1);
    }
  }
}

/* Group 1 rows 1-3 at times 5, 2 (failures), 7 (censored); group 2 rows
   4-7 at 4, 1, 6 (failures) and 3 (censored). */
TEST_F(NPSurvDisplayTest, SavedColumnsInTimeOrderAndInRowOrder) {
  auto run = [this](UInt8 timeOrder) {
    return Run({{Column(kDoubleType, {5, 2, 7, 4, 1, 6, 3}), kRoleTime},
                {NominalColumn({0, 0, 1, 0, 0, 0, 1}), kRoleCensor},
                {NominalColumn({1, 1, 1, 2, 2, 2, 2}), kRoleGroup}},
               [timeOrder](NPSurvSettings& s) { s.timeOrder = timeOrder; });
  };
  const double m = ReturnMissingExtended();
  // `zero` is passed on as the flag that a code of 0 means censored; it is off unless a check asks
  // for it.
  auto saved = [](ObjectID a, SInt16 t, UInt8 zero = 0) {
    std::vector<double> out;
    if (!NPSurvSavedValues(Record(a), Settings(a), t, zero, out)) out = {-999};
    return out;
  };
  // Missing values are matched by not being finite instead of by value, since a NaN equals
  // nothing, itself included. This is why ExpectValues will not do here.
  auto expect = [](const std::vector<double>& got, const std::vector<double>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
      if (!std::isfinite(want[i])) EXPECT_FALSE(std::isfinite(got[i])) << what << " " << i;
      else EXPECT_NEAR(got[i], want[i], 1e-12) << what << " " << i;
    }
  };
  /* survfit(Surv(c(5, 2, 7), c(1, 1, 0)) ~ 1)$surv: 2/3, 1/3, 1/3;
     survfit(Surv(c(4, 1, 6, 3), c(1, 1, 1, 0)) ~ 1)$surv: 0.75, 0.75, 0.375, 0. */
  const double a1 = 2.0 / 3, a2 = 1.0 / 3;
  const ObjectID inTime = run(1);
  // Seven rows give nine values because each group opens with an entry at time 0, before any
  // event. Its survival is 1, the whole group remains (3, then 4), and as no data row stands
  // behind it, its row number and censor code are missing.
  expect(saved(inTime, 18), {0, 2, 5, 7, 0, 1, 3, 4, 6}, "time");
  expect(saved(inTime, 17), {m, 2, 1, 3, m, 5, 7, 4, 6}, "row");
  expect(saved(inTime, 30), {1, a1, a2, a2, 1, 0.75, 0.75, 0.375, 0}, "survival");
  expect(saved(inTime, 35), {3, 2, 1, 0, 4, 3, 2, 1, 0}, "remaining");
  expect(saved(inTime, 33), {0, 1, 2, 2, 0, 1, 1, 2, 3}, "failures so far");
  expect(saved(inTime, 19), {m, 0, 0, 1, m, 0, 1, 0, 0}, "censor code");
  // With the flag set, the codes 0 and 1 change places, while the opening entries stay missing.
  expect(saved(inTime, 19, 1), {m, 1, 1, 0, m, 1, 0, 1, 1}, "censor code, zero means censored");
  expect(saved(inTime, 16), {1, 1, 1, 1, 2, 2, 2, 2, 2}, "group");
  expect(saved(inTime, 15), {0, 0, 0, 0, 0, 0, 0, 0, 0}, "no stratum");
  expect(saved(inTime, 20), {-999}, "no life-table column");
  /* Row order: each value back on its own row within its group. */
  const ObjectID inRows = run(0);
  expect(saved(inRows, 17), {1, 2, 3, 4, 5, 6, 7}, "row order");
  expect(saved(inRows, 18), {5, 2, 7, 4, 1, 6, 3}, "row-order time");
  // The opening entries at time 0 are gone and the values follow the sheet. Row 1 failed at 5,
  // after row 2 at 2, so it shows 1/3 and row 2 shows 2/3; row 6 has the last failure of its group
  // and shows 0.
  expect(saved(inRows, 30), {a2, a1, a2, 0.375, 0.75, 0, 0.75}, "row-order survival");
  // The count still runs along time and is only then put back on the rows. Row 4, at time 4,
  // already shows 1, because row 7 was censored at 3 although it stands lower in the sheet.
  expect(saved(inRows, 34), {0, 0, 1, 1, 0, 1, 1}, "censored so far, in time order");
}

TEST_F(NPSurvDisplayTest, SavedLifeTableColumnsAndBounds) {
  const ObjectID a = Run({{Column(kDoubleType, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), kRoleTime},
                          {NominalColumn({0, 1, 0, 0, 1, 0, 0, 1, 0, 0}), kRoleCensor}},
                         [](NPSurvSettings& s) {
                           s.estimator = kLifeTable;
                           s.intervalsByCount = 0;
                           s.intervals.width = 3;
                           s.common.savedMask = kLTAllMask;
                         });
  Handle r = Record(a);
  std::vector<double> end, survival, lower, upper, failing;
  ASSERT_TRUE(NPSurvSavedValues(r, Settings(a), 21, 0, end));
  ASSERT_TRUE(NPSurvSavedValues(r, Settings(a), 30, 0, survival));
  ASSERT_TRUE(NPSurvSavedValues(r, Settings(a), 42, 0, lower));
  ASSERT_TRUE(NPSurvSavedValues(r, Settings(a), 43, 0, upper));
  ASSERT_TRUE(NPSurvSavedValues(r, Settings(a), 25, 0, failing));
  ASSERT_EQ(end.size(), 5u);
  EXPECT_EQ(end[0], 3);
  EXPECT_EQ(end[3], 12);
  // The row after the last interval has no end, so its value is missing; it also has no failures,
  // which is the closing 0 in the list below.
  EXPECT_FALSE(std::isfinite(end[4]));
  EXPECT_EQ(failing, (std::vector<double>{1, 2, 2, 2, 0}));
  /* qnorm(0.025) = -1.959963984540054: S + z se, then S - z se. */
  const double z = -1.959963984540054;
  for (SInt32 j = 1; j < 4; ++j) {
    EXPECT_EQ(survival[size_t(j)], Float(r, j, 11)) << j;
    // z is negative, so adding z times the standard error in column 13 gives the lower bound and
    // subtracting it the upper. Two-sided 95% confidence leaves 2.5% in each tail, hence the
    // 0.025. Only rows 1 to 3 are compared.
    EXPECT_NEAR(lower[size_t(j)], Float(r, j, 11) + z * Float(r, j, 13), 1e-12) << j;
    EXPECT_NEAR(upper[size_t(j)], Float(r, j, 11) - z * Float(r, j, 13), 1e-12) << j;
  }
  std::vector<double> none;
  // Item 18 is the product-limit time column, which a life table refuses, just as the
  // product-limit record above refuses item 20.
  EXPECT_FALSE(NPSurvSavedValues(r, Settings(a), 18, 0, none));
}

/* Two groups: an estimates table per group, a detail table per selected
   test, and per group a survival curve with its failure and censor
   layers, all in one graph. */
TEST_F(NPSurvDisplayTest, BuildMakesOneOutputPerCellTestAndLayer) {
  const ObjectID a = Run({{Column(kDoubleType, {2, 5, 7, 1, 3, 4, 6}), kRoleTime},
                          {NominalColumn({0, 0, 1, 0, 1, 0, 0}), kRoleCensor},
                          {NominalColumn({1, 1, 1, 2, 2, 2, 2}), kRoleGroup}},
                         [](NPSurvSettings& s) {
                           s.common.failureMarks = 1;
                           s.common.censorMarks = 1;
                           // Bits 0 and 2 select two tests, so two detail tables are due. Their
                           // number matching the two groups is a coincidence of this data.
                           s.tests = 0x05;
                           s.observedExpected = 1;
                         });
  MakeView();
  // Two bytes for each of the three item types; the count passed to RequestDisplays has to agree
  // with this size.
  Handle types = NewHandle(6);
  const SInt16 wanted[3] = {3, 5, 6};
  std::memcpy(*types, wanted, sizeof wanted);
  UInt8 added = 0;
  ASSERT_EQ(RequestDisplays(a, antest::CompanionView(), 3, types, 1, 0, &added), kOMDone);
  DisposeHandle(types);
  // `added` is a flag, not a count: it is 1 for a request that makes several tables and curves.
  EXPECT_EQ(added, 1);
  const ObjectID display = ResultAt(a, 0).display;
  // Types 13 and 14 were not requested. They come along with the curves of type 6 because the
  // failure and censor marks are switched on in the settings.
  for (SInt16 type : {3, 5, 6, 13, 14}) {
    EXPECT_NE(ReturnADItemID(display, UInt16(type), 1, kADViewDisplays), 0u) << type;
    EXPECT_NE(ReturnADItemID(display, UInt16(type), 2, kADViewDisplays), 0u) << type;
    EXPECT_EQ(ReturnADItemID(display, UInt16(type), 3, kADViewDisplays), 0u) << type;
  }
  const ObjectID graph = GetDisplayObjectInnardBelongsto(ReturnADItemID(display, 6, 1, kADViewDisplays));
  EXPECT_NE(graph, 0u);
  EXPECT_EQ(GetDisplayObjectInnardBelongsto(ReturnADItemID(display, 6, 2, kADViewDisplays)), graph);
  EXPECT_EQ(GetDisplayObjectInnardBelongsto(ReturnADItemID(display, 14, 2, kADViewDisplays)), graph);
  /* The second estimates table: its own body, the shared column header. */
  VarSpecMapMessage ids{};
  ids.header.target = display;
  ids.header.code = kDisplayMapVarSpecToIDs;
  ids.item = DisplayItemRef{0, 3, 2};
  ASSERT_EQ(OMSendMessage(&ids.header), kOMDone);
  // The answer is two four-byte IDs, the body first and the header second. The header is looked up
  // as number 1 even for the second table, since one header serves them all.
  ASSERT_EQ(GetHandleSize(ids.answer), 8);
  const UInt32* got = reinterpret_cast<const UInt32*>(*ids.answer);
  EXPECT_EQ(got[0], ReturnADItemID(display, 7, 2, kADResultVariables));
  EXPECT_EQ(got[1], ReturnADItemID(display, 8, 1, kADResultVariables));
  EXPECT_NE(got[0], 0u);
  DisposeHandle(ids.answer);
  /* The second detail table names its test; the estimates table of the
     second group its group. */
  auto describe = [display](SInt16 type, SInt16 number) {
    ItemDescriptionMessage d{};
    d.header.target = display;
    d.header.code = kDisplayDescribeItem;
    d.store = SSCreate();
    d.item = ADItem{0, type, number, 0};
    EXPECT_EQ(OMSendMessage(&d.header), kOMDone);
    Str255 text;
    text[0] = 0;
    if (d.description != 0) SSGetString(d.store, d.description, text);
    SSDispose(&d.store);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
  };
  const std::string detail = describe(5, 2), estimates = describe(3, 2);
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(detail.rfind("Observed and expected values ", 0), 0u) << detail;
  EXPECT_NE(detail.find("Tarone-Ware"), std::string::npos) << detail;
  EXPECT_EQ(estimates.rfind("Survival estimates ", 0), 0u) << estimates;
  EXPECT_NE(estimates.find('2'), std::string::npos) << estimates;
  /* A second request adds nothing. */
  types = NewHandle(2);
  *reinterpret_cast<SInt16*>(*types) = 6;
  added = 0;
  ASSERT_EQ(RequestDisplays(a, antest::CompanionView(), 1, types, 1, 0, &added), kOMDone);
  DisposeHandle(types);
  EXPECT_EQ(added, 0);
  ClearTaskQueue();
}

/* A later calculation with fewer cells drops the tables and curves of the
   cells that went; one graph per stratum that would now hold the curves of
   two strata is built again, a graph each. */
TEST_F(NPSurvDisplayTest, FewerCellsDropTheirTablesAndCurves) {
  // With both factors there are four cells of two rows each: curves 1 and 2 belong to stratum 1,
  // curves 3 and 4 to stratum 2. Without the group the cells are the two strata, with four rows
  // each.
  const ObjectID time = Column(kDoubleType, {2, 5, 7, 1, 3, 4, 6, 8});
  const ObjectID censor = NominalColumn({0, 0, 1, 0, 1, 0, 0, 0});
  const ObjectID stratum = NominalColumn({1, 1, 1, 1, 2, 2, 2, 2});
  const ObjectID group = NominalColumn({1, 2, 1, 2, 1, 2, 1, 2});
  const ObjectID a = Run({{time, kRoleTime}, {censor, kRoleCensor}, {stratum, kRoleStratum}, {group, kRoleGroup}},
                         [](NPSurvSettings& s) {
                           s.common.failureMarks = 1;
                           s.plotGrouping = 2;
                         });
  MakeView();
  Handle types = NewHandle(4);
  const SInt16 wanted[2] = {3, 6};
  std::memcpy(*types, wanted, sizeof wanted);
  UInt8 added = 0;
  ASSERT_EQ(RequestDisplays(a, antest::CompanionView(), 2, types, 1, 0, &added), kOMDone);
  DisposeHandle(types);
  const ObjectID display = ResultAt(a, 0).display;
  auto item = [display](SInt16 type, SInt16 number) { return ReturnADItemID(display, UInt16(type), UInt16(number), 3); };
  // The graph is looked up at each call and not remembered, because the second calculation can put
  // a curve into another graph.
  auto graph = [&](SInt16 number) { return GetDisplayObjectInnardBelongsto(item(6, number)); };
  for (SInt16 type : {3, 6, 13}) {
    EXPECT_NE(item(type, 4), 0u) << type;
    EXPECT_EQ(item(type, 5), 0u) << type;
  }
  EXPECT_EQ(graph(1), graph(2));
  EXPECT_NE(graph(1), graph(3));

  ASSERT_EQ(Assign(a, Usage({{group, kRoleRemove}})), kOMDone);
  ASSERT_EQ(CountUsage(RepOf(a)->usage, kRoleGroup), 0);
  CalculateAnalysis(a);
  ASSERT_EQ(ResultData(ResultAt(a, 0).result)->status, 0);
  for (SInt16 type : {3, 6, 13}) {
    EXPECT_NE(item(type, 2), 0u) << type;
    EXPECT_EQ(item(type, 3), 0u) << type;
  }
  // Curves 1 and 2 shared the first stratum's graph before; now they stand for strata 1 and 2.
  // Dropping only curves 3 and 4 would leave both strata in one graph.
  ASSERT_NE(graph(1), 0u);
  EXPECT_NE(graph(1), graph(2)) << "a graph per stratum";
  EXPECT_EQ(GetDisplayObjectInnardBelongsto(item(13, 2)), graph(2));
  /* The second curve is the second stratum's: times 3 (censored), 4, 6, 8. */
  const ObjectID x = ReturnADItemID(display, 15, 2, kADResultVariables);
  ASSERT_NE(x, 0u);
  std::vector<double> xs;
  // The curve's length is not known here, so reading stops at the first error or missing value.
  // Twenty is ample: four rows make at most a start, two points per failure and a closing point.
  for (UInt32 i = 1; i <= 20; ++i) {
    Finger f;
    ClearFinger(&f);
    const UInt32 index[1] = {i};
    if (SendVariableGetValue(x, &f, 1, index) != noErr || IsMissing(&f)) break;
    double v = 0;
    std::memcpy(&v, f.value, sizeof v);
    xs.push_back(v);
  }
  ASSERT_FALSE(xs.empty());
  EXPECT_EQ(xs.back(), 8.0);
  // 7 is a time of stratum 1 only, so finding it here would mean that the curve still holds the
  // other stratum's rows.
  EXPECT_EQ(std::count(xs.begin(), xs.end(), 7.0), 0);
  ClearTaskQueue();
}

/* A survival plot asked for before there is anything to calculate shows
   its curve once the analysis has variables and is calculated. */
TEST_F(NPSurvDisplayTest, CurveMadeBeforeTheFirstCalculationTakesItsValues) {
  // Run cannot be used, since it assigns variables and calculates before it returns. The display
  // has to be requested while the analysis is still empty.
  AnalysisInitRecord init{set_, 1};
  const ObjectID a = OMNewObjectWithInitialization(class_, 0, reinterpret_cast<uintptr_t>(&init));
  ASSERT_NE(a, 0u);
  analyses_.push_back(a);
  MakeView();
  Handle types = NewHandle(2);
  *reinterpret_cast<SInt16*>(*types) = 6;
  UInt8 added = 0;
  RequestDisplays(a, antest::CompanionView(), 1, types, 0, 0, &added);
  DisposeHandle(types);
  const ObjectID display = ResultAt(a, 0).display;
  // The ID is taken before the calculation and read through afterwards, so the values must arrive
  // in this same variable and not in a replacement.
  const ObjectID y = ReturnADItemID(display, 19, 1, kADResultVariables);
  ASSERT_NE(y, 0u);
  ASSERT_EQ(Assign(a, Usage({{Column(kDoubleType, {2, 5, 7}), kRoleTime}, {NominalColumn({0, 0, 1}), kRoleCensor}})),
            kOMDone);
  CalculateAnalysis(a);
  ASSERT_EQ(ResultData(ResultAt(a, 0).result)->status, 0);
  /* y: 1, 1, 2/3, 2/3, 1/3, 1/3 */
  for (UInt32 i = 1; i <= 6; ++i) {
    Finger f;
    ClearFinger(&f);
    const UInt32 index[1] = {i};
    ASSERT_EQ(SendVariableGetValue(y, &f, 1, index), noErr) << i;
    double v = 0;
    std::memcpy(&v, f.value, sizeof v);
    const double want[] = {1, 1, 2.0 / 3, 2.0 / 3, 1.0 / 3, 1.0 / 3};
    EXPECT_NEAR(v, want[i - 1], 1e-12) << i;
  }
  ClearTaskQueue();
}

/* Strata 1 and 2 with two groups each: the dot plots show a stratum per
   graph unless all curves share one graph. */
TEST_F(NPSurvDisplayTest, DotPlotsCoverAStratumOrAllRows) {
  const ObjectID a = Run({{Column(kDoubleType, {2, 5, 7, 1, 3, 4, 6, 8}), kRoleTime},
                          {NominalColumn({0, 0, 1, 0, 1, 0, 0, 1}), kRoleCensor},
                          {NominalColumn({1, 1, 2, 2, 1, 1, 2, 2}), kRoleGroup},
                          {NominalColumn({1, 1, 1, 1, 2, 2, 2, 2}), kRoleStratum}},
                         [](NPSurvSettings& s) { s.plotGrouping = 0; });
  Handle r = Record(a);
  ASSERT_EQ(+NPRecordOf(r)->G, 2);
  ASSERT_EQ(+NPRecordOf(r)->S, 2);
  struct Case {
    SInt32 grouping, number, first, count;
    bool all;
  } const cases[] = {{0, 1, 0, 4, false}, {0, 2, 4, 4, false}, {2, 2, 4, 4, false}, {1, 1, 0, 8, true}};
  // `first` counts from zero in the record's stored rows: the second stratum starts at 4 and has 4
  // rows. Grouping 1 has a single graph over all 8 rows, the one case in which `all` is true.
  for (const Case& c : cases) {
    SInt32 first = -1, count = -1;
    bool all = false;
    ASSERT_TRUE(NPSurvDotRange(r, c.grouping, c.number, &first, &count, &all));
    EXPECT_EQ(first, c.first) << c.grouping << " " << c.number;
    EXPECT_EQ(count, c.count) << c.grouping << " " << c.number;
    EXPECT_EQ(all, c.all) << c.grouping << " " << c.number;
  }
  SInt32 first = 0, count = 0;
  bool all = false;
  // With two strata there is no third dot plot, and the function says so by its result.
  EXPECT_FALSE(NPSurvDotRange(r, 0, 3, &first, &count, &all));
  /* The failure times of stratum 2 (rows 5 to 8: 3 censored, 4, 6
     failed, 8 censored) in stored order: group 1 then group 2. */
  MakeView();
  Handle types = NewHandle(2);
  *reinterpret_cast<SInt16*>(*types) = 12;
  UInt8 added = 0;
  ASSERT_EQ(RequestDisplays(a, antest::CompanionView(), 1, types, 1, 0, &added), kOMDone);
  DisposeHandle(types);
  const ObjectID display = ResultAt(a, 0).display;
  EXPECT_NE(ReturnADItemID(display, 12, 1, kADViewDisplays), 0u);
  EXPECT_NE(ReturnADItemID(display, 12, 2, kADViewDisplays), 0u);
  EXPECT_EQ(added, 1);
  const ObjectID x = ReturnADItemID(display, 29, 2, kADResultVariables);
  ASSERT_NE(x, 0u);
  // Stratum 2 is stored as group 1 with 3 (censored) and 4, then group 2 with 6 and 8 (censored),
  // so its failures read 4, 6.
  const double want[] = {4, 6};
  for (UInt32 i = 1; i <= 2; ++i) {
    Finger f;
    ClearFinger(&f);
    const UInt32 index[1] = {i};
    ASSERT_EQ(SendVariableGetValue(x, &f, 1, index), noErr) << i;
    double v = 0;
    std::memcpy(&v, f.value, sizeof v);
    EXPECT_EQ(v, want[i - 1]) << i;
  }
  ClearTaskQueue();
}

TEST_F(NPSurvDisplayTest, NotesOfTablesAndPlots) {
  /* One cell ending censored; no group variable. */
  const ObjectID one = Run({{Column(kDoubleType, {2, 5, 7}), kRoleTime}, {NominalColumn({0, 0, 1}), kRoleCensor}},
                           [](NPSurvSettings& s) { s.tests = 0x01; });
  /* Two groups, the first ending censored. */
  const ObjectID two = Run({{Column(kDoubleType, {2, 5, 7, 1, 3, 4, 6}), kRoleTime},
                            {NominalColumn({0, 0, 1, 0, 1, 0, 0}), kRoleCensor},
                            {NominalColumn({1, 1, 1, 2, 2, 2, 2}), kRoleGroup}},
                           [](NPSurvSettings&) {});
  /* Quartiles are made only while their table is asked for. */
  bool none = false;
  // Checked before the request in the loop below, as the first calculation was made without the
  // quartiles.
  EXPECT_EQ(NPSurvItemStatus(Record(one), Settings(one), 2, 1, &none), 402);
  for (const ObjectID a : {one, two}) {
    UpdateDisplayRequests(OMGetObjectData(a), 2, 1, 0);
    // The status goes back to having no results before the second calculation, which has to fill
    // in the quartiles that were just requested.
    RepOf(a)->status = kAnalysisNoResults;
    CalculateAnalysis(a);
  }
  struct Case {
    ObjectID analysis;
    SInt16 type;
    SInt32 number;
    AnalysisStatus status;
  } const cases[] = {
      {one, 1, 1, 0},    {one, 2, 1, 554}, {two, 2, 1, 555}, {one, 4, 1, 558}, {one, 5, 1, 558},
      {one, 9, 1, 556},  {one, 10, 1, 557}, {two, 6, 2, 0},   {two, 3, 2, 0},   {two, 3, 3, 404},
  };
  for (const Case& c : cases) {
    // Starts as true so that the check after the call proves the function clears it, even when the
    // status is a nonzero note.
    bool warning = true;
    EXPECT_EQ(NPSurvItemStatus(Record(c.analysis), Settings(c.analysis), c.type, c.number, &warning), c.status)
        << c.type << " " << c.number;
    EXPECT_FALSE(warning);
  }
  bool warning = false;
  // A null record is allowed and has its own status, so the function must test for it before it
  // reads a field.
  EXPECT_EQ(NPSurvItemStatus(nullptr, Settings(one), 1, 1, &warning), 416);
}

}  // namespace
