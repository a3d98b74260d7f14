/*
** Univariate plots: values against running numbers with missing values
** skipped, the value range of bar plots reaching 0 and the locks bars
** below 0 free, the stored blocks of the class chain, the legend entry,
** and the line plots' options dialog (Apply then Cancel restores, OK is
** one step to undo).
*/
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "graph/plot_row_internal.h"
#include "om_documents.h"
#include "om_transactions.h"
#include "platform/little_endian.h"
#include "tests/graph/graph_test_plot.h"
#include "tests/graph/plot_fixture.h"

namespace plottest {
namespace {

// The transaction the document now holds for undo, or 0 when it has none.
ObjectID DocumentTransaction(ObjectID document) {
  ObjectID t = 0;
  EXPECT_EQ(GetDocumentsTransaction(document, &t), kOMDone);
  return t;
}

class RowPlotTest : public PlotTest {
 protected:
  /* The pixel of an axis value pair, as the plot's axes map it. */
  Point PixelOf(ObjectID plot, float x, float y) {
    // The maps come from the same drawing context a pass uses, so expected pixels and drawn ones
    // agree by construction. Each PlotBeginDrawing needs its PlotEndDrawing, and Point takes the
    // vertical place first.
    PlotDrawContext c{};
    EXPECT_TRUE(PlotBeginDrawing(OMGetObjectData(plot), plot, &c));
    const Point p{FixRound(PlotMapValue(c.yMapContext, y, c.yMap)), FixRound(PlotMapValue(c.xMapContext, x, c.xMap))};
    PlotEndDrawing(&c);
    return p;
  }
  // Background is whatever stands at (399, 399), which therefore has to stay clear of every plot.
  bool Inked(Point p) const { return nbtest::PortPixel(port_, p.h, p.v) != nbtest::PortPixel(port_, 399, 399); }
  /* Inked at the point or a pixel above or below it (a line's rounding). */
  bool InkedNear(Point p) const {
    return Inked(p) || Inked(Point{SInt16(p.v - 1), p.h}) || Inked(Point{SInt16(p.v + 1), p.h});
  }
};

TEST_F(RowPlotTest, MissingValuesTakeNoRunningNumberAndTheLineJoinsTheirNeighbours) {
  World().output = {{kPlotItemValues, 1, Column({3, kMissing, 5})}};
  const ObjectID plot = NewPlot(kTUniLinePlotClass);
  EXPECT_EQ(AskByte(plot, kPlotHasNoData), 0);
  const PlotRecord& r = Data(plot).plot;
  // Only the two present values are numbered, 1 and 2, and the upper x bound lies half a number
  // past the last, at 2.5. Had the missing row been counted, it would be 3.5.
  EXPECT_EQ(r.xBounds.lower, 1);
  EXPECT_EQ(r.xBounds.upper, 2.5f);
  EXPECT_EQ(r.yBounds.lower, 3);
  EXPECT_EQ(r.yBounds.upper, 5);
  // Three rows fit in a single step, so the pass ends with the first kOMRunTask.
  EXPECT_EQ(DrawAll(plot), 1);
  const Point first = PixelOf(plot, 1, 3), second = PixelOf(plot, 2, 5);
  EXPECT_TRUE(Inked(first)) << first;
  EXPECT_TRUE(Inked(second)) << second;
  // The line is sampled halfway between the two marks, where a break at the missing row would
  // show.
  const Point middle{SInt16((first.v + second.v) / 2), SInt16((first.h + second.h) / 2)};
  EXPECT_TRUE(InkedNear(middle)) << middle;
  /* Nothing stands where a third running number would be. */
  const Point third = PixelOf(plot, 3, 5);
  EXPECT_FALSE(Inked(third)) << third;
  EXPECT_EQ(Data(plot).plot.hitMapValid, 1);
}

TEST_F(RowPlotTest, PointsStandAtTheirRunningNumbers) {
  World().output = {{kPlotItemValues, 1, Column({3, kMissing, 5, 4})}};
  const ObjectID plot = NewPlot(kTUniPointPlotClass);
  DrawAll(plot);
  for (const auto& [x, y] : {std::pair{1.f, 3.f}, std::pair{2.f, 5.f}, std::pair{3.f, 4.f}})
    EXPECT_TRUE(Inked(PixelOf(plot, x, y))) << x;
  // Halfway from (1, 3) to (2, 5): a joining line would pass exactly here, so clear paper shows
  // that the point plot draws none.
  const Point gap = PixelOf(plot, 1.5f, 4);
  EXPECT_FALSE(Inked(gap)) << gap;
}

TEST_F(RowPlotTest, ANominalValueVariableSpansItsLevelNumbers) {
  World().output = {{kPlotItemValues, 1, Column({30, 10, 20, 10}, kAppearanceNominal)}};
  const ObjectID plot = NewPlot(kTUniPointPlotClass);
  // The four rows hold three distinct values, so the y bounds are the level numbers 1 to 3 and not
  // 10 to 30. The x axis still counts rows, giving 4.5.
  EXPECT_EQ(Data(plot).plot.yBounds.lower, 1);
  EXPECT_EQ(Data(plot).plot.yBounds.upper, 3);
  EXPECT_EQ(Data(plot).plot.xBounds.upper, 4.5f);
  /* The marks' positions on the level axis are the axis's to test. */
}

TEST_F(RowPlotTest, BarBoundsReachZeroAndBarsBelowZeroFreeTheLocks) {
  const struct {
    std::vector<double> values;
    float lower, upper;
  } cases[] = {{{2, 4}, 0, 4}, {{-3, -1}, -3, 0}, {{-2, 6}, -2, 6}};
  for (const auto& c : cases) {
    World().output = {{kPlotItemValues, 1, Column(c.values)}};
    const ObjectID plot = NewPlot(kTUniBarPlotClass);
    EXPECT_EQ(AskByte(plot, kPlotIncludesZero), 1);
    EXPECT_EQ(Data(plot).plot.yBounds.lower, c.lower) << c.values[0];
    EXPECT_EQ(Data(plot).plot.yBounds.upper, c.upper) << c.values[0];
    PlotAxisBounds pair[2];
    PlotResetBounds(pair);
    // Both locks start set, so a 0 afterwards can only come from the plot. The lower one is freed
    // for the cases starting at -3 and -2. The upper one stays in all three, since no upper bound
    // here falls below 0.
    pair[1].lowerLocked = pair[1].upperLocked = 1;
    PlotAxisBoundsMessage m{};
    m.header.target = plot;
    m.header.code = kPlotAxisBounds;
    m.bounds = pair;
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
    EXPECT_EQ(pair[0].barAxis, 1);
    EXPECT_EQ(pair[1].lowerLocked, c.lower < 0 ? 0 : 1);
    EXPECT_EQ(pair[1].upperLocked, c.upper < 0 ? 0 : 1);
    EXPECT_EQ(pair[1].axisVariable, World().output[0].variable);
  }
  /* A bar reaches from zero to its value. */
  World().output = {{kPlotItemValues, 1, Column({2, 4})}};
  const ObjectID plot = NewPlot(kTUniBarPlotClass);
  DrawAll(plot);
  // At x = 2 the bar reaches 4, so 0.5 and 3.5 both lie inside it; at x = 1 the bar ends at 2, so
  // 3 is above it.
  const Point low = PixelOf(plot, 2, 0.5f), high = PixelOf(plot, 2, 3.5f), above = PixelOf(plot, 1, 3);
  EXPECT_TRUE(Inked(low));
  EXPECT_TRUE(Inked(high));
  EXPECT_FALSE(Inked(above));
}

TEST_F(RowPlotTest, NoValuesMeansNoDataNoPassAndResetBounds) {
  World().output = {{kPlotItemValues, 1, Column({kMissing, kMissing})}};
  const ObjectID plot = NewPlot(kTUniPointPlotClass);
  EXPECT_EQ(AskByte(plot, kPlotHasNoData), 1);
  EXPECT_EQ(Data(plot).plot.xBounds.lower, kPlotBoundsResetLower);
  // With nothing to draw the message itself ends the pass: drawDone is set at once and no gather
  // state is left waiting for a step.
  ASSERT_EQ(OMSendSimpleMsg(plot, kPlotDraw), kOMDone);
  EXPECT_EQ(Data(plot).plot.drawDone, 1);
  EXPECT_EQ(Data(plot).plot.gatherState, nullptr);
}

TEST_F(RowPlotTest, BlocksFollowTheClassChainAndKeepTheLineSetting) {
  World().output = {{kPlotItemValues, 1, Column({1, 2})}};
  const ObjectID plot = NewPlot(kTUniLinePlotClass);
  *LinePlotSeparateLines(plot) = 0;
  const std::vector<UInt8> bytes = graphplot::StoredBytes(plot);
  // The row, univariate and leaf blocks end the stored bytes in that order, with the general plot
  // block just ahead of them. Every position below is counted back from the end through these
  // sizes.
  const size_t tail = kRowPlotBlockSize + kUnivariateBlockSize + kRowLeafBlockSize;
  ASSERT_GT(bytes.size(), tail + kPlotBlockSize);
  const UInt8* row = bytes.data() + bytes.size() - tail;
  EXPECT_EQ(nble::GetU32(row - kPlotBlockSize), kPlotBlockTag);
  EXPECT_EQ(nble::GetU32(row), kRowPlotBlockTag);
  EXPECT_EQ(nble::GetU32(row + kRowPlotBlockSize), kRowPlotBlockTag);
  const UInt8* leaf = row + kRowPlotBlockSize + kUnivariateBlockSize;
  EXPECT_EQ(nble::GetU32(leaf), kRowPlotBlockTag);
  // The line setting is the byte right behind the leaf's four-byte tag.
  EXPECT_EQ(leaf[4], 0);

  const ObjectID copy = NewPlot(kTUniLinePlotClass);
  // A new line plot starts with the setting at 1, so the 0 found after reading must come from the
  // stored bytes.
  EXPECT_EQ(*LinePlotSeparateLines(copy), 1);
  ASSERT_EQ(graphplot::ReadBytes(copy, bytes), kOMDone);
  EXPECT_EQ(*LinePlotSeparateLines(copy), 0);
  /* Each class checks its own tag. */
  for (size_t at : {bytes.size() - tail, bytes.size() - tail + kRowPlotBlockSize, bytes.size() - kRowLeafBlockSize}) {
    std::vector<UInt8> wrong = bytes;
    nble::PutU32(wrong.data() + at, 0x00010002);
    EXPECT_EQ(graphplot::ReadBytes(copy, wrong), kOMWrongRecordVersion) << at;
  }
}

TEST_F(RowPlotTest, AnUnnamedLegendEntryTakesTheValueVariablesName) {
  const ObjectID values = Column({1, 2});
  // No legend text is stored for the plot, so the label has to fall back on this name.
  SetVariableName(values, nbtest::PStr("Height").bytes);
  World().output = {{kPlotItemValues, 1, values}};
  const ObjectID plot = NewPlot(kTUniPointPlotClass);
  UInt32 kind = 0;
  EXPECT_EQ(LegendLabel(plot, 1, &kind), "Height");
  EXPECT_EQ(kind, 2u);
}

/* Drawing a mark once per pixel must leave the picture that drawing every
   row gives, and the hit map every row's marks give: the plot's pass
   against the primitives called row by row, over many rows that fill the
   map and over fewer that leave most of it clear. */
TEST_F(RowPlotTest, MarksDrawnOncePerPixelLeaveThePictureOfEveryRowDrawn) {
  // At 3000 rows on a plot 200 pixels wide, about 15 rows share each pixel column and many marks
  // coincide. Rows where i % missingEvery is 3 are missing; the others take whole values from 0 to
  // 10, so with step 37 row 1 is 37 % 11 = 4.
  const struct {
    int rows, missingEvery, step;
    bool sparse;
  } cases[] = {{3000, 7, 37, false}, {400, 9, 7, true}};
  for (const auto& k : cases) {
    std::vector<double> values;
    for (int i = 0; i < k.rows; ++i) values.push_back(i % k.missingEvery == 3 ? kMissing : (i * k.step) % 11);
    World().output = {{kPlotItemValues, 1, Column(values)}};
    for (ClassID cls : {kTUniPointPlotClass, kTUniLinePlotClass}) {
      const ObjectID plot = NewPlot(cls);
      // The port still shows the plots of earlier rounds, while the comparison picture begins on
      // an erased one.
      EraseRect(&port_->portRect);
      DrawAll(plot);
      const std::string drawn = PortPixels();
      // Copied by value, so it keeps the marks of the plot's own pass whatever is drawn
      // afterwards.
      const PlotHitMap passHits = Data(plot).plot.hitMap;

      std::vector<std::pair<float, float>> rows;
      // The running number is taken from the rows kept so far, so a missing value uses none, just
      // as in the plot.
      for (double y : values)
        if (!std::isnan(y)) rows.emplace_back(float(rows.size() + 1), float(y));
      PlotHitMap hits{};
      // Compared inside EXPECT_TRUE because EXPECT_EQ would print both pixel dumps when they
      // differ.
      EXPECT_TRUE(drawn == RowByRowPicture(plot, rows, cls == kTUniLinePlotClass, &hits)) << cls;
      EXPECT_EQ(std::memcmp(passHits.cells, hits.cells, sizeof hits.cells), 0) << cls;
      int set = 0;
      // Counts the marked bits. More than 10 rules out two empty maps agreeing, and under 900 in
      // the sparse case shows that much of the map really stayed clear.
      for (UInt8 byte : hits.cells) set += __builtin_popcount(byte);
      EXPECT_GT(set, 10) << cls;
      if (k.sparse) {
        EXPECT_LT(set, 900) << cls;
      }
    }
  }
}

TEST_F(RowPlotTest, ALinePlotDisposedOrReadOverInTheMiddleOfAPassKeepsNothing) {
  World().output = {{kPlotItemValues, 1, Column(std::vector<double>(300, 2.0))}};
  ObjectID plot = NewPlot(kTUniLinePlotClass);
  // Taken before any pass starts, so reading them back later replaces a plot that is halfway
  // through its drawing.
  const std::vector<UInt8> bytes = graphplot::StoredBytes(plot);
  ASSERT_EQ(OMSendSimpleMsg(plot, kPlotDraw), kOMDone);
  ASSERT_EQ(OMSendSimpleMsg(plot, kOMRunTask), kOMDone);
  // After one step of 300 rows the pass must still hold its line states; without them the rest of
  // the test would prove nothing.
  ASSERT_NE(RowPlotCacheOf(Data(plot).plot.drawCache)->lineStates, nullptr);
  // Reading over the plot must drop both the drawing cache and the gather state, as they belong to
  // the pass that was interrupted.
  ASSERT_EQ(graphplot::ReadBytes(plot, bytes), kOMDone);
  EXPECT_EQ(Data(plot).plot.drawCache, nullptr);
  EXPECT_EQ(Data(plot).plot.gatherState, nullptr);
  // A second pass is started and left unfinished, this time to be ended by disposing of the plot.
  ASSERT_EQ(OMSendSimpleMsg(plot, kPlotDraw), kOMDone);
  ASSERT_EQ(OMSendSimpleMsg(plot, kOMRunTask), kOMDone);
  OMDisposeObject(&plot);   /* the sanitizer build checks that nothing leaks */
}

/* ---- The options dialog ---- */

TEST_F(RowPlotTest, ApplyThenCancelShowsTheNewSettingThenTheOldOne) {
  World().output = {{kPlotItemValues, 1, Column({1, 2})}};
  const ObjectID plot = NewPlot(kTUniLinePlotClass);
  nbrowplot::LinePlotDialogState s{};
  ASSERT_EQ(nbrowplot::LinePlotDialogSaveState(&s, plot, graph_, LinePlotSeparateLines(plot)), kOMDone);
  // Taking a setting changes only the dialog's state; the plot keeps its 1 until Apply.
  nbrowplot::LinePlotDialogTake(&s, 0);
  EXPECT_EQ(*LinePlotSeparateLines(plot), 1);
  nbrowplot::LinePlotDialogApply(&s);
  EXPECT_EQ(*LinePlotSeparateLines(plot), 0);
  // Item 3 cancels: it answers 1 and puts back the setting from before Apply.
  EXPECT_EQ(nbrowplot::LinePlotDialogUpdate(&s, 3), 1);
  EXPECT_EQ(*LinePlotSeparateLines(plot), 1);
  // Cancel leaves no transaction open and gives the document none, so there is nothing to undo.
  EXPECT_EQ(OMReturnTopTransaction(), 0u);
  EXPECT_EQ(DocumentTransaction(document_), 0u);
}

TEST_F(RowPlotTest, OKIsOneUndoStepAndAToggleBackChangesNothing) {
  World().output = {{kPlotItemValues, 1, Column({1, 2})}};
  const ObjectID plot = NewPlot(kTBiLinePlotClass);
  nbrowplot::LinePlotDialogState s{};
  ASSERT_EQ(nbrowplot::LinePlotDialogSaveState(&s, plot, graph_, LinePlotSeparateLines(plot)), kOMDone);
  nbrowplot::LinePlotDialogTake(&s, 0);
  EXPECT_EQ(nbrowplot::LinePlotDialogUpdate(&s, 1), 0);   /* applied by OK */
  EXPECT_EQ(*LinePlotSeparateLines(plot), 0);
  ObjectID t = DocumentTransaction(document_);
  ASSERT_NE(t, 0u);
  ObjectID redo = 0;
  // Undoing gives back a transaction for redo, which is the caller's to dispose of.
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  EXPECT_EQ(*LinePlotSeparateLines(plot), 1);
  if (redo != 0) OMDisposeObject(&redo);

  /* Toggled twice: the value is the old one, yet the dialog's transaction
     becomes the document's. */
  ASSERT_EQ(nbrowplot::LinePlotDialogSaveState(&s, plot, graph_, LinePlotSeparateLines(plot)), kOMDone);
  // Noted before OK closes the dialog, so it can be compared with the document's transaction
  // afterwards.
  const ObjectID mine = s.transaction;
  nbrowplot::LinePlotDialogTake(&s, 0);
  nbrowplot::LinePlotDialogTake(&s, 1);
  EXPECT_EQ(nbrowplot::LinePlotDialogUpdate(&s, 1), 0);
  EXPECT_EQ(*LinePlotSeparateLines(plot), 1);
  EXPECT_EQ(DocumentTransaction(document_), mine);
  /* Without a touch, OK leaves no step to undo. */
  ASSERT_EQ(nbrowplot::LinePlotDialogSaveState(&s, plot, graph_, LinePlotSeparateLines(plot)), kOMDone);
  EXPECT_EQ(nbrowplot::LinePlotDialogUpdate(&s, 1), 0);
  EXPECT_EQ(OMReturnTopTransaction(), 0u);
  // The untouched dialog leaves the document's earlier step in place, so undo still reaches the
  // toggle before it.
  EXPECT_EQ(DocumentTransaction(document_), mine);
}

TEST_F(RowPlotTest, OnlyLinePlotsOfferTheOptionsDialog) {
  // The bivariate classes are asked too: the options go with drawing lines, not with the number of
  // variables.
  for (ClassID c : {kTUniLinePlotClass, kTBiLinePlotClass}) EXPECT_EQ(AskByte(NewPlot(c), kItemHasOptions), 1);
  for (ClassID c : {kTUniPointPlotClass, kTUniBarPlotClass, kTBiPointPlotClass})
    EXPECT_EQ(AskByte(NewPlot(c), kItemHasOptions), 0);
}

}  // namespace
}  // namespace plottest
