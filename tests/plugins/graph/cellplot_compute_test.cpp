/*
** The cell plot's computation through the framework: count, sum, mean,
** standard deviation and standard error per split group, grouping cell and
** variable against R's tapply, the split group without values dropped,
** the summary shortcut without groupings, and the error terms.
*/
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "data_types.h"
#include "foundation/missing_values.h"
#include "platform/memory/memory.h"
#include "plugins/graph/graph_cellplot.h"
#include "tests/analysis/analysis_fixture.h"
#include "finger.h"
#include "variables.h"
#include "graphs.h"
#include "analysis_display.h"
#include "view_items.h"

namespace {

using namespace graph_cellplot;
using dstest::kMissing;

/* Row 12 has no grouping level and is the only row of split level 2; y2
   sits far from zero, where squares about zero would lose digits. */
const std::vector<double> kY = {10.5, 11.2, 9.8, 12.1, 20.3, 19.7, 21.4, 15.0, 14.2, kMissing, 16.8, 13.3};
const std::vector<double> kY2 = {1001, 1002, kMissing, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012};
const std::vector<double> kG = {1, 1, 1, 2, 2, 2, 3, 3, 1, 2, 3, kMissing};
const std::vector<double> kS = {1, 1, 3, 3, 1, 3, 1, 3, 1, 3, 3, 2};

class CellPlotTest : public antest::AnalysisTest {
 protected:
  void SetUp() override {
    const std::filesystem::path dir = NB_GRAPH_PLUGIN_DIR;
    std::filesystem::copy_file(dir / "Graph.so", plugins_ / "Graph.so");
    std::filesystem::copy_file(dir / "Graph.rsr", plugins_ / "Graph.rsr");
    AnalysisTest::SetUp();
    class_ = OMLookupClassName('CPCA');
    ASSERT_NE(class_, 0u);
  }
  ObjectID Analysed(const std::vector<std::pair<ObjectID, SInt16>>& vars) {
    AnalysisInitRecord init{set_, 1};
    const ObjectID a = OMNewObjectWithInitialization(class_, 0, reinterpret_cast<uintptr_t>(&init));
    EXPECT_NE(a, 0u);
    analyses_.push_back(a);
    EXPECT_EQ(StatusOf(a), 425);
    EXPECT_EQ(Assign(a, Usage(vars)), kOMDone);
    EXPECT_EQ(CalculateAnalysis(a), kOMDone);
    return a;
  }
  static Handle Results(ObjectID a) { return ResultData(ResultAt(a, 0).result)->results; }
  static AnalysisStatus ResultStatus(ObjectID a) { return ResultData(ResultAt(a, 0).result)->status; }
  ClassID class_ = 0;
};

struct Expected {
  SInt32 count;
  double sum, mean, sd, se;  // NAN: missing
};

void ExpectCell(const CellPlotCell& c, const Expected& e, const char* what) {
  EXPECT_EQ(c.count, e.count) << what;
  auto same = [&](double got, double want, const char* field) {
    if (std::isnan(want)) {
      EXPECT_TRUE(IsMissingExtended(got)) << what << " " << field << " " << got;
    } else {
      EXPECT_NEAR(got, want, 1e-9 * std::fabs(want)) << what << " " << field;
    }
  };
  if (e.count > 0) same(c.sum, e.sum, "sum");
  same(c.mean, e.mean, "mean");
  same(c.sd, e.sd, "sd");
  same(c.se, e.se, "se");
}

TEST_F(CellPlotTest, CellsPerSplitGroupGroupingCellAndVariableMatchTapply) {
  const ObjectID y = Column(kDoubleType, kY), y2 = Column(kDoubleType, kY2);
  const ObjectID g = NominalColumn(kG), s = NominalColumn(kS);
  const ObjectID a = Analysed({{y, kRoleValues}, {y2, kRoleValues}, {g, kRoleGroups}, {s, kRoleSplitBy}});
  ASSERT_EQ(ResultStatus(a), 0);
  Handle h = Results(a);
  ASSERT_NE(h, nullptr);
  const CellPlotResults head = *CellResultsOf(h);
  // Split level 2 holds only row 12, whose grouping level is missing: dropped.
  EXPECT_EQ(head.subsetCount, 2);
  EXPECT_EQ(head.groupCount, 3);
  EXPECT_EQ(head.varCount, 2);
  ASSERT_EQ(head.cellCount, 12);
  const SubsetInfo* split = reinterpret_cast<const SubsetInfo*>(*RepOf(a)->subsetInfo);
  EXPECT_EQ(split->nonEmptyCount, 2);
  ASSERT_NE(split->nonEmptyToCell, nullptr);
  EXPECT_EQ(reinterpret_cast<const SInt32*>(*split->nonEmptyToCell)[1], 3);

  // ok <- !is.na(v) & !is.na(g); f <- list(factor(s[ok], levels = c(1, 3)), factor(g[ok]))
  // tapply(v[ok], f, length / sum / mean / sd / function(x) sd(x) / sqrt(length(x)))
  const double na = NAN;
  const Expected want[12] = {
      {3, 35.9, 11.966666666666667, 1.9655363983740755, 1.1348029687032801},  // s 1, g 1, y
      {3, 3012, 1004, 4.358898943540674, 2.5166114784235836},                 // s 1, g 1, y2
      {1, 20.3, 20.3, na, na},                                                 // s 1, g 2, y
      {1, 1005, 1005, na, na},                                                 // s 1, g 2, y2
      {1, 21.4, 21.4, na, na},                                                 // s 1, g 3, y
      {1, 1007, 1007, na, na},                                                 // s 1, g 3, y2
      {1, 9.8, 9.8, na, na},                                                   // s 3, g 1, y
      {0, 0, na, na, na},                                                      // s 3, g 1, y2
      {2, 31.8, 15.9, 5.3740115370177612, 3.8},                                // s 3, g 2, y
      {3, 3020, 1006.6666666666666, 3.0550504633038935, 1.763834207376394},    // s 3, g 2, y2
      {2, 31.8, 15.9, 1.2727922061357859, 0.9},                                // s 3, g 3, y
      {2, 2019, 1009.5, 2.1213203435596424, 1.5},                              // s 3, g 3, y2
  };
  for (SInt32 c = 1; c <= 12; ++c) ExpectCell(*CellAt(h, c), want[c - 1], ("cell " + std::to_string(c)).c_str());
}

TEST_F(CellPlotTest, TwoGroupingVariablesMakeTheirCombinedCellsLastFastest) {
  // Row 12 has no level of a; row 10 has no y.
  const std::vector<double> kA = {1, 1, 1, 2, 2, 2, 1, 1, 2, 2, 1, kMissing};
  const std::vector<double> kB = {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 2, 1};
  const ObjectID y = Column(kDoubleType, kY);
  const ObjectID a = NominalColumn(kA), b = NominalColumn(kB);
  const ObjectID an = Analysed({{y, kRoleValues}, {a, kRoleGroups}, {b, kRoleGroups}});
  ASSERT_EQ(ResultStatus(an), 0);
  Handle h = Results(an);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(CellResultsOf(h)->groupCount, 4);
  ASSERT_EQ(CellResultsOf(h)->cellCount, 4);
  // ok <- !is.na(y) & !is.na(a); f <- list(factor(a[ok]), factor(b[ok]))
  // tapply(y[ok], f, length / sum / mean / sd / function(x) sd(x) / sqrt(length(x)))
  const Expected want[4] = {
      {3, 41.7, 13.9, 6.5046137471797651, 3.7554404979087779},               // a 1, b 1
      {3, 43.0, 14.333333333333334, 2.8589042189855429, 1.65058912041866},    // a 1, b 2
      {2, 34.5, 17.25, 4.3133513652379412, 3.0500000000000007},              // a 2, b 1
      {2, 31.8, 15.9, 5.3740115370177612, 3.8},                               // a 2, b 2
  };
  for (SInt32 c = 1; c <= 4; ++c) ExpectCell(*CellAt(h, c), want[c - 1], ("cell " + std::to_string(c)).c_str());
}

TEST_F(CellPlotTest, WithoutGroupingsEachVariableIsItsSummary) {
  const ObjectID y = Column(kDoubleType, kY), y2 = Column(kDoubleType, kY2);
  const ObjectID a = Analysed({{y, kRoleValues}, {y2, kRoleValues}});
  ASSERT_EQ(ResultStatus(a), 0);
  Handle h = Results(a);
  ASSERT_EQ(CellResultsOf(h)->cellCount, 2);
  // c(length(na.omit(y)), sum(y, na.rm = TRUE), mean(y, na.rm = TRUE), sd(y, na.rm = TRUE), sd / sqrt(n))
  ExpectCell(*CellAt(h, 1), {11, 164.3, 14.936363636363636, 4.0988468444850987, 1.2358488232990257}, "y");
  ExpectCell(*CellAt(h, 2), {11, 11075, 1006.8181818181819, 3.6005050150827955, 1.0855931082565948}, "y2");
}

TEST_F(CellPlotTest, NoValueAtAllReports404) {
  const ObjectID y = Column(kDoubleType, std::vector<double>(4, kMissing));
  const ObjectID a = Analysed({{y, kRoleValues}});
  EXPECT_EQ(ResultStatus(a), 404);
}

std::vector<std::string> Texts(ObjectID v) {
  std::vector<std::string> out;
  for (SInt32 row = 1; row <= GetVariableRowCount(v); ++row) {
    Str255 t;
    GetValueAsText(v, row, t);
    out.emplace_back(reinterpret_cast<const char*>(t + 1), t[0]);
  }
  return out;
}

TEST_F(CellPlotTest, GraphVariablesHoldTheValuesLabelsAndLegend) {
  const ObjectID y = Column(kDoubleType, kY);
  const ObjectID g = NominalColumn(kG), s = NominalColumn(kS);
  const ObjectID a = Analysed({{y, kRoleValues}, {g, kRoleGroups}, {s, kRoleSplitBy}});
  MakeView();
  const ObjectID plot = Show(a, kTypeBars);
  ASSERT_NE(plot, 0u);
  ItemByteMessage empty{};
  empty.header.target = plot;
  empty.header.code = 662;
  ASSERT_EQ(OMSendMessage(&empty.header), kOMDone);
  EXPECT_EQ(empty.value, 0);
  Handle display = OMGetObjectData(ResultAt(a, 0).display);
  const ObjectID values = ADGetItemID(display, kADResultVariables, kItemValues, 1, nullptr, 0);
  const ObjectID labels = ADGetItemID(display, kADResultVariables, kItemLabels, 1, nullptr, 0);
  const ObjectID legend = ADGetItemID(display, kADResultVariables, kItemLegend, 1, nullptr, 0);
  ASSERT_NE(values, 0u);
  ASSERT_NE(labels, 0u);
  ASSERT_NE(legend, 0u);
  EXPECT_EQ(ADGetItemID(display, kADResultVariables, kItemErrors, 1, nullptr, 0), 0u);
  EXPECT_EQ(Texts(legend), (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(Texts(labels), (std::vector<std::string>{"1", "2", "3"}));
  // Split group (kept 2), variable, grouping cell, as the graphs read them.
  VariableShapeAddressMessage shape{};
  shape.header.target = values;
  shape.header.code = kVarGetShapeByAddress;
  ASSERT_EQ(OMSendMessage(&shape.header), kOMDone);
  ASSERT_EQ(shape.dimensionCount, 3);
  EXPECT_EQ(std::vector<SInt32>(shape.upper, shape.upper + 3), (std::vector<SInt32>{2, 1, 3}));
  VariableValueAtMessage at{};
  Finger f{};
  ClearFinger(&f);
  at.header.target = values;
  at.header.code = kVarGetValueAt;
  at.value = &f;
  at.indexCount = 3;
  const SInt32 index[3] = {2, 1, 2};
  at.indexes = index;
  ASSERT_EQ(OMSendMessage(&at.header), kOMDone);
  double got = 0;
  ConvertType(&f, &got);
  EXPECT_NEAR(got, 15.9, 1e-12);  // tapply(y, list(s, g), mean)["3", "2"]
}

TEST_F(CellPlotTest, NewSettingsRedrawWithoutRecomputingAndBringTheErrorVariable) {
  const ObjectID y = Column(kDoubleType, kY), g = NominalColumn(kG);
  const ObjectID a = Analysed({{y, kRoleValues}, {g, kRoleGroups}});
  MakeView();
  ASSERT_NE(Show(a, kTypePoints), 0u);
  const Handle before = Results(a);
  ASSERT_NE(before, nullptr);
  auto use = [&](const CellPlotSettings& s) {
    Handle p = NewHandleClear(sizeof s);
    *reinterpret_cast<CellPlotSettings*>(*p) = s;
    EXPECT_EQ(UseTheseAnalysisParameters(a, p, 0, 1, 1), kOMDone);
    DisposeHandle(p);
  };
  auto errorVariable = [&] {
    return ADGetItemID(OMGetObjectData(ResultAt(a, 0).display), kADResultVariables, kItemErrors, 1, nullptr, 0);
  };
  EXPECT_EQ(errorVariable(), 0u);
  use({0, kErrorSe, 2});
  EXPECT_NE(errorVariable(), 0u);
  use({1, kErrorNone, 0});
  EXPECT_EQ(errorVariable(), 0u);
  // The cells do not depend on the settings.
  EXPECT_EQ(Results(a), before);
}

TEST(CellPlotErrorTerm, KindsScaleSdSeOrTheTQuantile) {
  CellPlotCell c{3, 35.9, 11.966666666666667, 1.9655363983740755, 1.1348029687032801};
  EXPECT_DOUBLE_EQ(CellErrorTerm(c, kErrorSd, 2), 2 * c.sd);
  EXPECT_DOUBLE_EQ(CellErrorTerm(c, kErrorSe, 1.5), 1.5 * c.se);
  // qt(0.975, 2) * 1.1348029687032801 = 4.882645...; the quick t is good to about three decimals.
  EXPECT_NEAR(CellErrorTerm(c, kErrorT, 0.95), 4.3026527297494619 * c.se, 5e-3 * 4.88);
  EXPECT_TRUE(IsMissingExtended(CellErrorTerm(c, kErrorNone, 1)));
  c.count = 1;
  EXPECT_TRUE(IsMissingExtended(CellErrorTerm(c, kErrorSe, 1)));
}

}  // namespace
