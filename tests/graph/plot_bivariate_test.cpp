/*
** Bivariate plots: the bounds from the summaries or, when a value is
** missing, from a pass over the rows where both values exist; equal axes;
** nominal variables at their level numbers; marks drawn only for complete
** rows; the default legend text; and a change of a variable asking the
** graph for new axes.
*/
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "graph_reactions.h"
#include "om_changes.h"
#include "tests/graph/plot_fixture.h"

namespace plottest {
namespace {

class BivariateTest : public PlotTest {
 protected:
  // Replaces the whole output with one x and one y variable. It has to run before NewPlot, whose
  // bounds are computed from these columns.
  void Show(ObjectID x, ObjectID y) { World().output = {{kPlotItemX, 1, x}, {kPlotItemY, 1, y}}; }
};

TEST_F(BivariateTest, BoundsComeFromCompleteRowsOnly) {
  // In the second case y = 100 belongs to the row without x, so the upper y bound is 30, where a
  // summary of y alone would give 100. In the third the first row drops out and x starts at 3, not
  // 1.
  const struct {
    std::vector<double> x, y;
    float xLo, xHi, yLo, yHi;
  } cases[] = {
      {{1, 2, 3}, {10, 30, 20}, 1, 3, 10, 30},                     /* summaries */
      {{1, kMissing, 3}, {10, 100, 30}, 1, 3, 10, 30},             /* a missing x: the row pass */
      {{1, 5, 3}, {kMissing, 20, 30}, 3, 5, 20, 30},               /* a missing y */
  };
  for (const auto& c : cases) {
    Show(Column(c.x), Column(c.y));
    const ObjectID plot = NewPlot(kTBiPointPlotClass);
    const PlotRecord& r = Data(plot).plot;
    // The second x value is added to the message because it differs from case to case and so tells
    // which one failed.
    EXPECT_EQ(r.xBounds.lower, c.xLo) << c.x[1];
    EXPECT_EQ(r.xBounds.upper, c.xHi) << c.x[1];
    EXPECT_EQ(r.yBounds.lower, c.yLo) << c.x[1];
    EXPECT_EQ(r.yBounds.upper, c.yHi) << c.x[1];
  }
}

TEST_F(BivariateTest, EqualAxesTakeTheUnionOfBothRanges) {
  // The ranges are 0 to 1 and 5 to 10, so their union is 0 to 10 and neither axis alone supplies
  // both ends.
  Show(Column({0, 0.5, 1}), Column({5, 10, 7}));
  const ObjectID plot = NewPlot(kTBiPointPlotClass);
  ASSERT_EQ(PlotParamAddBoolean(Parameters(plot), nbtest::PStr("axesAreEqual").bytes, 1, true), noErr);
  // The parameter arrives after NewPlot has already set the bounds, so they must be computed again
  // for it to count.
  ASSERT_EQ(PlotRecomputeBounds(plot), kOMDone);
  PlotAxisBounds pair[2];
  Bounds(plot, pair);
  for (const PlotAxisBounds& b : pair) {
    EXPECT_EQ(b.lower, 0);
    EXPECT_EQ(b.upper, 10);
  }
  // Sharing a range does not merge the axes: each keeps its own variable.
  EXPECT_EQ(pair[0].axisVariable, World().output[0].variable);
  EXPECT_EQ(pair[1].axisVariable, World().output[1].variable);
}

TEST_F(BivariateTest, ANominalXSpansItsLevels) {
  // The distinct values 7, 8, 9 and 11 make four levels, so x runs from 1 to 4 and not from 7 to
  // 11. The repeated 7 adds no level.
  Show(Column({7, 9, 7, 8, 11}, kAppearanceNominal), Column({1, 2, 3, 4, 5}));
  const ObjectID plot = NewPlot(kTBiPointPlotClass);
  EXPECT_EQ(Data(plot).plot.xBounds.lower, 1);
  EXPECT_EQ(Data(plot).plot.xBounds.upper, 4);
  EXPECT_EQ(Data(plot).plot.yBounds.upper, 5);
}

TEST_F(BivariateTest, OnlyRowsWithBothValuesAreDrawn) {
  Show(Column({1, 2, kMissing, 4}), Column({10, kMissing, 30, 40}));
  const ObjectID plot = NewPlot(kTBiPointPlotClass);
  DrawAll(plot);
  // The pass is already over. This context is opened only to map data values to the pixels being
  // checked, and is closed again below.
  PlotDrawContext c{};
  ASSERT_TRUE(PlotBeginDrawing(OMGetObjectData(plot), plot, &c));
  auto inked = [&](float x, float y) {
    const SInt16 h = FixRound(PlotMapValue(c.xMapContext, x, c.xMap));
    const SInt16 v = FixRound(PlotMapValue(c.yMapContext, y, c.yMap));
    // The pixel at (399, 399) serves as the blank background, so any other colour counts as ink.
    return nbtest::PortPixel(port_, h, v) != nbtest::PortPixel(port_, 399, 399);
  };
  EXPECT_TRUE(inked(1, 10));
  EXPECT_TRUE(inked(4, 40));
  // Row 2 has no y and row 3 no x. The middle of the range, 25 for y and 2.5 for x, takes the
  // place of the missing coordinate.
  EXPECT_FALSE(inked(2, 25));
  EXPECT_FALSE(inked(2.5f, 30));
  PlotEndDrawing(&c);
}

/* A pass of many steps, with marks left out where they would change no
   pixel, must leave the picture of every complete row drawn in order. */
TEST_F(BivariateTest, APassOfManyStepsLeavesThePictureOfEveryRowDrawn) {
  std::vector<double> xs, ys;
  // The three cycles of 23, 19 and 3 repeat together after 1311 rows, so 2500 rows put many marks
  // on exactly the same spot. Those are the marks a pass may leave out. The missing values fall at
  // other intervals, in x and y separately.
  for (int i = 0; i < 2500; ++i) {
    xs.push_back(i % 13 == 5 ? kMissing : (i * 7) % 23);
    ys.push_back(i % 17 == 2 ? kMissing : (i * 5) % 19 + (i % 3) * 0.25);
  }
  Show(Column(xs), Column(ys));
  for (ClassID cls : {kTBiPointPlotClass, kTBiLinePlotClass}) {
    const ObjectID plot = NewPlot(cls);
    // Both classes draw into the same port, so the first picture must go before the second is
    // taken.
    EraseRect(&port_->portRect);
    // 2500 rows at 50 a step need about 50 steps, so a result above 40 shows that the pass really
    // was split.
    EXPECT_GT(DrawAll(plot), 40) << cls;
    const std::string drawn = PortPixels();

    std::vector<std::pair<float, float>> rows;
    for (size_t i = 0; i < xs.size(); ++i)
      if (!std::isnan(xs[i]) && !std::isnan(ys[i])) rows.emplace_back(float(xs[i]), float(ys[i]));
    // The pixels and this copy of the hit map are taken before the reference picture is drawn, so
    // that drawing cannot alter what it is compared with.
    const PlotHitMap passHits = Data(plot).plot.hitMap;
    PlotHitMap hits{};
    // The line plot needs the rows in order, since each segment starts where the row before it
    // ended. Comparing inside EXPECT_TRUE keeps a failure from printing both pixel strings.
    EXPECT_TRUE(drawn == RowByRowPicture(plot, rows, cls == kTBiLinePlotClass, &hits)) << cls;
    EXPECT_EQ(std::memcmp(passHits.cells, hits.cells, sizeof hits.cells), 0) << cls;
  }
}

TEST_F(BivariateTest, TheDefaultLegendTextFollowsLegendUsage) {
  const ObjectID x = Column({1, 2}), y = Column({3, 4});
  SetVariableName(x, nbtest::PStr("Age").bytes);
  SetVariableName(y, nbtest::PStr("Weight").bytes);
  Show(x, y);
  const ObjectID plot = NewPlot(kTBiLinePlotClass);
  // Without the parameter the text names y first, then x. Usage 4 leaves only the y name and usage
  // 3 only the x name.
  EXPECT_EQ(LegendLabel(plot), "Weight by Age");
  const ObjectID store = Parameters(plot);
  ASSERT_EQ(PlotParamAddShort(store, nbtest::PStr("LegendUsage").bytes, 1, 4), noErr);
  EXPECT_EQ(LegendLabel(plot), "Weight");
  // The name and index are the same as before, so the new value must take the place of the 4.
  ASSERT_EQ(PlotParamAddShort(store, nbtest::PStr("LegendUsage").bytes, 1, 3), noErr);
  EXPECT_EQ(LegendLabel(plot), "Age");
}

TEST_F(BivariateTest, AChangedYVariableAsksForNewAxesAndAMarkerVariableOnlyForARedraw) {
  const ObjectID x = Column({1, 2}), y = Column({3, 4}), labels = Column({5, 6});
  World().output = {{kPlotItemX, 1, x}, {kPlotItemY, 1, y}, {kPlotItemMarkerLabels, 1, labels}};
  const ObjectID plot = NewPlot(kTBiPointPlotClass);
  GraphRecord* g = GraphRecordOf(OMGetObjectData(graph_));
  // The flag is set by hand so that a request for new axes, which clears it, can be seen.
  g->layoutCurrent = 1;
  ASSERT_EQ(Notice(plot, {{labels, kChangeOtherEdit}}), kOMDone);
  // The graph record is looked up again after each notice and not read through g, because data
  // behind a handle may move while messages run.
  EXPECT_EQ(GraphRecordOf(OMGetObjectData(graph_))->layoutCurrent, 1);
  ASSERT_EQ(Notice(plot, {{y, kChangeOtherEdit}}), kOMDone);
  EXPECT_EQ(GraphRecordOf(OMGetObjectData(graph_))->layoutCurrent, 0);
  EXPECT_EQ(Data(plot).plot.axesRefreshed, 1);
}

}  // namespace
}  // namespace plottest
