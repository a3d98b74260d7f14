/*
** The scatter plot's display in a view: one graph per plot kind holding a
** plot per pair, the fitted items of every cell joining their plot's
** graph, the line parameters the items carry (regression and slope lines
** through the centroid), the axis labels and legend usage, and the items
** that follow a change of settings or variables.
*/
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "data_types.h"
#include "om_changes.h"
#include "probability.h"
#include "support/display_object_state.h"
#include "tests/plugins/graph/biplot_fixture.h"

namespace {

using namespace graph_biplot;
using bptest::BiPlotTest;

using bptest::kX;
using bptest::kY;

bool Param(ObjectID item, const char* key, SInt32 id, void* out, UInt32 size) {
  Str255 k;
  k[0] = UInt8(std::strlen(key));
  std::memcpy(k + 1, key, k[0]);
  UInt32 got = size;
  return ParameterFindValueForThisID(item, k, id, &got, out) == kOMDone && got == size;
}
double DoubleParam(ObjectID item, const char* key) {
  double v = NAN;
  return Param(item, key, 1, &v, sizeof v) ? v : NAN;
}
std::string TextParam(ObjectID item, const char* key) {
  unsigned char buffer[256] = {};
  Str255 k;
  k[0] = UInt8(std::strlen(key));
  std::memcpy(k + 1, key, k[0]);
  UInt32 size = sizeof buffer;
  if (ParameterFindValueForThisID(item, k, 1, &size, buffer) != kOMDone || size == 0) return "";
  return std::string(reinterpret_cast<const char*>(buffer + 1), buffer[0]);
}

class BiPlotDisplayTest : public BiPlotTest {
 protected:
  void SetUp() override {
    BiPlotTest::SetUp();
    view_ = MakeView();
  }
  ObjectID Display(ObjectID a) const { return ResultAt(a, 0).display; }
  ObjectID Item(ObjectID a, SInt16 type, SInt16 number) const {
    return ReturnADItemID(Display(a), UInt16(type), UInt16(number), kADViewDisplays);
  }
  UInt32 Count(ObjectID a, SInt16 type) const {
    return ADCountItems(OMGetObjectData(Display(a)), kADViewDisplays, type);
  }
  ObjectID GraphOf(ObjectID item) const { return GetDisplayObjectInnardBelongsto(item); }

  /* A plot of the kind shown for the analysis, calculated. */
  ObjectID Shown(const BiPlotSettings& s, const std::vector<std::pair<ObjectID, SInt16>>& vars, SInt16 kind) {
    const ObjectID a = NewBiPlot();
    SetSettings(a, s);
    EXPECT_EQ(Assign(a, Usage(vars)), kOMDone);
    Show(a, kind);
    EXPECT_EQ(CalculateAnalysis(a), kOMDone);
    return a;
  }
  ObjectID view_ = 0;
};

TEST_F(BiPlotDisplayTest, OneXThreeYMakeOneGraphOfThreePlotsWithTheirLines) {
  const ObjectID x = Column(kDoubleType, kX);
  std::vector<ObjectID> ys;
  for (double k : {1.0, -2.0, 0.5}) {
    std::vector<double> y(kY);
    for (double& v : y) v *= k;
    ys.push_back(Column(kDoubleType, y));
  }
  const ObjectID a =
      Shown(Fit(kFitRegression), {{x, kRoleX}, {ys[0], kRoleY}, {ys[1], kRoleY}, {ys[2], kRoleY}}, kTypePoints);
  ASSERT_EQ(ResultStatus(a), kAnalysisComputed);
  ASSERT_EQ(Count(a, kTypePoints), 3u);
  ASSERT_EQ(Count(a, kTypeLinePoints), 3u);
  const ObjectID graph = GraphOf(Item(a, kTypePoints, 1));
  ASSERT_NE(graph, 0u);
  for (SInt16 p = 1; p <= 3; ++p) {
    SCOPED_TRACE(p);
    const ObjectID plot = Item(a, kTypePoints, p), line = Item(a, kTypeLinePoints, p);
    EXPECT_EQ(GraphOf(plot), graph);
    EXPECT_EQ(GraphOf(line), graph);
    SInt16 legend = 0;
    EXPECT_TRUE(Param(plot, "LegendUsage", p, &legend, sizeof legend));
    EXPECT_EQ(legend, 4);
    /* lm(k * y ~ x): the slope scales with y. */
    const double k = p == 1 ? 1 : p == 2 ? -2 : 0.5;
    EXPECT_NEAR(DoubleParam(line, "lineSlope"), k * 0.92414618889380151, 1e-9);
    EXPECT_NEAR(DoubleParam(line, "lineIntercept"), k * 0.7917052811144214, 1e-9);
  }
  /* Axis labels on the first plot only: x's name and the y texts. */
  Str255 xName;
  OMGetNameString(x, xName);
  EXPECT_EQ(TextParam(Item(a, kTypePoints, 1), "xAxisLabel"),
            std::string(reinterpret_cast<const char*>(xName + 1), xName[0]));
  EXPECT_EQ(TextParam(Item(a, kTypePoints, 1), "yAxisLabel"), "Y variables");
  EXPECT_EQ(TextParam(Item(a, kTypePoints, 2), "xAxisLabel"), "");
  EXPECT_EQ(TextParam(Item(a, kTypePoints, 1), "Title"), "Scatter plot with regression line");
}

TEST_F(BiPlotDisplayTest, PerGroupLinesNumberTheirCellsAndSlopeLinesPassTheCentroid) {
  std::vector<double> g(kX.size());
  for (size_t i = 0; i < g.size(); ++i) g[i] = double(i % 3 + 1);
  const ObjectID x = Column(kDoubleType, kX), y = Column(kDoubleType, kY), y2 = Column(kDoubleType, kX);
  const ObjectID split = NominalColumn(g);
  BiPlotSettings s = Fit(kFitRegression);
  s.perGroup = 1;
  s.slopeBands = 1;
  s.confidenceLevel = 0.9;
  const ObjectID a = Shown(s, {{x, kRoleX}, {y, kRoleY}, {y2, kRoleY}, {split, kRoleSplit}}, kTypeLines);
  ASSERT_EQ(ResultStatus(a), kAnalysisComputed);
  ASSERT_EQ(Head(a)->cellCount, 6);
  ASSERT_EQ(Count(a, kTypeLines), 2u);
  EXPECT_EQ(Count(a, kTypeLineLines), 6u);
  /* The second pair's lines are cells 2, 4 and 6, in its plot's graph. */
  const ObjectID graph = GraphOf(Item(a, kTypeLines, 2));
  for (SInt16 c : {2, 4, 6}) EXPECT_EQ(GraphOf(Item(a, kTypeLineLines, c)), graph) << c;
  /* y2 = x: a perfect line in each group. */
  EXPECT_NEAR(DoubleParam(Item(a, kTypeLineLines, 4), "lineSlope"), 1, 1e-12);
  /* Slope lines: b -/+ t se(b), through (mean x, mean y). */
  const BiPlotCell c = Cell(a, 1);
  const double t = QuickReturnT(0.1, c.df);
  const ObjectID low = Item(a, kTypeSlopeLowLines, 1), high = Item(a, kTypeSlopeHighLines, 1);
  ASSERT_NE(low, 0u);
  ASSERT_NE(high, 0u);
  EXPECT_NEAR(DoubleParam(low, "lineSlope"), c.slope - t * c.slopeSe, 1e-12);
  const double b = DoubleParam(high, "lineSlope");
  EXPECT_NEAR(b, c.slope + t * c.slopeSe, 1e-12);
  EXPECT_NEAR(DoubleParam(high, "lineIntercept") + b * c.meanX, c.meanY, 1e-9);
  /* A legend variable per pair, with a string per group. */
  EXPECT_NE(ReturnADItemID(Display(a), 1, 1, kADResultVariables), 0u);
  EXPECT_NE(ReturnADItemID(Display(a), 1, 2, kADResultVariables), 0u);
}

TEST_F(BiPlotDisplayTest, SettingsChangesAddAndDropFittedItems) {
  const ObjectID x = Column(kDoubleType, kX), y = Column(kDoubleType, kY);
  const ObjectID a = Shown(Fit(kFitRegression), {{x, kRoleX}, {y, kRoleY}}, kTypePoints);
  ASSERT_EQ(Count(a, kTypeLinePoints), 1u);
  BiPlotSettings s = Fit(kFitSpline);
  SetSettings(a, s);
  ASSERT_EQ(ResultStatus(a), kAnalysisComputed);
  EXPECT_EQ(Count(a, kTypeLinePoints), 0u);
  EXPECT_EQ(Count(a, kTypeSplinePoints), 1u);
  s = Fit(kFitRegression);
  s.meanBands = 1;
  SetSettings(a, s);
  EXPECT_EQ(Count(a, kTypeSplinePoints), 0u);
  EXPECT_EQ(Count(a, kTypeLinePoints), 1u);
  EXPECT_EQ(Count(a, kTypeBandLowPoints), 1u);
  EXPECT_EQ(Count(a, kTypeBandHighPoints), 1u);
  /* A pair whose statistics are missing keeps its plot without line. */
  const ObjectID flat = Column(kDoubleType, std::vector<double>(kX.size(), 2.0));
  const ObjectID b = Shown(Fit(kFitRegression), {{flat, kRoleX}, {y, kRoleY}}, kTypePoints);
  ASSERT_NE(Item(b, kTypePoints, 1), 0u);
  const ObjectID line = Item(b, kTypeLinePoints, 1);
  ASSERT_NE(line, 0u);
  EXPECT_TRUE(std::isnan(DoubleParam(line, "lineSlope")));
}

TEST_F(BiPlotDisplayTest, AddedYVariableGetsItsPlotAndMapping) {
  const ObjectID x = Column(kDoubleType, kX), y = Column(kDoubleType, kY), y2 = Column(kDoubleType, kX);
  const ObjectID a = Shown(Fit(kFitRegression), {{x, kRoleX}, {y, kRoleY}}, kTypePoints);
  ASSERT_EQ(Count(a, kTypePoints), 1u);
  EXPECT_EQ(Assign(a, Usage({{y2, kRoleY}})), kOMDone);
  ASSERT_EQ(Count(a, kTypePoints), 2u);
  EXPECT_EQ(Count(a, kTypeLinePoints), 2u);
  /* The second plot maps to x and y2. */
  DisplayItemRef ref{Item(a, kTypePoints, 2), kTypePoints, 2};
  VarUsage usage = nullptr;
  ASSERT_EQ(MapVarSpecToVarUsage(Display(a), 0, nullptr, &ref, &usage), kOMDone);
  ASSERT_NE(usage, nullptr);
  EXPECT_EQ(Entries(usage), (std::vector<std::pair<ObjectID, SInt16>>{{x, kRoleX}, {y2, kRoleY}}));
  DisposeVarUsage(&usage);
}

TEST_F(BiPlotDisplayTest, ChangedValueRedrawsTheLineAndUndoRestoresTheFit) {
  const ObjectID x = Column(kDoubleType, kX), y = Column(kDoubleType, kY);
  const ObjectID a = Shown(Fit(kFitRegression), {{x, kRoleX}, {y, kRoleY}}, kTypePoints);
  const ObjectID line = Item(a, kTypeLinePoints, 1);
  ASSERT_NE(line, 0u);
  ObjectID t = 0;
  ASSERT_EQ(OMBeginTransaction(nullptr, &t), kOMDone);
  SetNumber(y, 20, 29.3);
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  /* y[20] <- 29.3; coef(lm(y ~ x)) */
  EXPECT_NEAR(DoubleParam(line, "lineSlope"), 1.06379193752697998, 1e-9);
  EXPECT_NEAR(DoubleParam(line, "lineIntercept"), -0.19342725559942989, 1e-9);
  /* A new fit in a transaction, undone: the regression line is back. */
  ASSERT_EQ(OMBeginTransaction(nullptr, &t), kOMDone);
  Handle p = NewHandleClear(sizeof(BiPlotSettings));
  *reinterpret_cast<BiPlotSettings*>(*p) = Fit(kFitSpline);
  ASSERT_EQ(UseTheseAnalysisParameters(a, p, 1, 1, 1), kOMDone);
  DisposeHandle(p);
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  EXPECT_EQ(Count(a, kTypeLinePoints), 0u);
  EXPECT_EQ(Count(a, kTypeSplinePoints), 1u);
  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  if (redo != 0) OMDisposeObject(&redo);
  EXPECT_EQ(SettingsOf(a).fitKind, kFitRegression);
  if (StatusOf(a) != kAnalysisComputed) {
    ASSERT_EQ(CalculateAnalysis(a), kOMDone);
  }
  const ObjectID back = Item(a, kTypeLinePoints, 1);
  ASSERT_NE(back, 0u);
  EXPECT_NEAR(DoubleParam(back, "lineSlope"), 1.06379193752697998, 1e-9);
}

TEST_F(BiPlotDisplayTest, PlotsFollowTheirPairsWhenTheCountsChange) {
  /* x1, x2 against y1, y2: matched pairs (x1, y1), (x2, y2). Without x1
     the one x meets both y: plot 1 shows (x2, y1) and depends on x2. */
  const ObjectID x1 = Column(kDoubleType, kX), x2 = Column(kDoubleType, kY);
  const ObjectID y1 = Column(kDoubleType, kY), y2 = Column(kDoubleType, kX);
  const ObjectID a = Shown(Fit(kFitNone), {{x1, kRoleX}, {x2, kRoleX}, {y1, kRoleY}, {y2, kRoleY}}, kTypePoints);
  ASSERT_EQ(Count(a, kTypePoints), 2u);
  const ObjectID plot = Item(a, kTypePoints, 1);
  auto dependsOn = [&](ObjectID v) {
    UInt32 count = 0;
    Handle list = nullptr;
    OMReturnObjectDependents(v, &count, &list);
    bool found = false;
    for (UInt32 i = 0; list != nullptr && i < count; ++i) found = found || reinterpret_cast<ObjectID*>(*list)[i] == plot;
    if (list != nullptr) DisposeHandle(list);
    return found;
  };
  ASSERT_TRUE(dependsOn(x1));
  EXPECT_FALSE(dependsOn(x2));
  EXPECT_EQ(Assign(a, Usage({{x1, kRoleRemove}})), kOMDone);
  EXPECT_FALSE(dependsOn(x1));
  EXPECT_TRUE(dependsOn(x2));
  EXPECT_TRUE(dependsOn(y1));
}

}  // namespace
