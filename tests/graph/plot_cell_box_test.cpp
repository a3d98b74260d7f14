/*
** Cell box plots and the settings dialogs of box and line plots: bounds
** from the statistics rows with and without the outliers, the box, its
** whiskers and outliers read back from the port, cells that draw nothing,
** and the dialog sessions (Apply then Cancel restores, OK is one undo).
*/
#include <cmath>
#include <cstring>
#include <vector>

#include "om_documents.h"
#include "om_transactions.h"
#include "plot_cell_fixture.h"

namespace plottest {
namespace {

// Checks how a cell box plot turns rows of statistics into value bounds and pixels, and how a
// settings session stores, restores and undoes a choice. The helpers wrap numeric columns in a
// column of object ids, install it as the output and create a plot over it. Bounds are asked of
// the plot itself, while the drawing tests hand columns straight to the box step, over axes of the
// test's own. The dialog tests go through begin, choose, an optional apply and finish, in that
// order, and read the plot's record and the document's transaction afterwards.
class CellBoxTest : public CellPlotTest {
 protected:
  /* A column whose rows are the ids of the cells' statistics columns. */
  ObjectID CellColumns(const std::vector<ObjectID>& columns) {
    ObjectID v = OMNewObject(kTDataVariableClass, 0);
    EXPECT_NE(v, 0u);
    columns_.push_back(v);
    SetVariableAttributeFields(v, kObjectType, 0, kAppearanceContinuous, 0, 0);
    EXPECT_EQ(SetVariableRowCount(v, SInt32(columns.size())), kOMDone);
    for (size_t i = 0; i < columns.size(); ++i) {
      Finger f;
      ClearFinger(&f);
      f.type = kObjectType;
      std::memcpy(f.value, &columns[i], sizeof(ObjectID));
      // Rows count from 1, so columns[0] goes to row 1; the other index places stay 0.
      const UInt32 index[4] = {UInt32(i + 1), 0, 0, 0};
      EXPECT_EQ(SendVariableSetValue(v, &f, 1, index), kOMDone);
    }
    return v;
  }

  // Each inner vector becomes one numeric column, and the ids of those columns become the rows of
  // the single 5003 entry. The output has to be in place before NewCellPlot, which hands it to the
  // plot as its source and lays the graph out.
  ObjectID NewBoxPlot(const std::vector<std::vector<double>>& cells) {
    std::vector<ObjectID> columns;
    for (const auto& c : cells) columns.push_back(Column(c));
    World().output = {{5003, 1, CellColumns(columns)}};
    return NewCellPlot(kTCellBoxPlotClass);
  }

  // Returns 0 when the document holds no transaction, which is how the tests recognise that
  // nothing can be undone.
  static ObjectID DocumentTransaction(ObjectID document) {
    ObjectID t = 0;
    EXPECT_EQ(GetDocumentsTransaction(document, &t), kOMDone);
    return t;
  }

  // The reference points into the block behind a handle, and such a block can move. Call this
  // again for each access instead of keeping the reference across messages or dialog calls.
  static nbcell::CellBoxData& Box(ObjectID plot) {
    return *reinterpret_cast<nbcell::CellBoxData*>(*OMGetObjectData(plot));
  }
};

/* Whisker 1, quartiles 2 and 4, notches 2.5 and 3.5, median 3, whisker 5;
   outliers 0.2 and 9. */
const std::vector<double> kCell = {1, 2, 2.5, 3, 3.5, 4, 5, 0.2, 9};

TEST_F(CellBoxTest, BoundsTakeTheSevenStatisticsAndTheOutliersOnlyWhenShown) {
  struct Case {
    std::vector<double> cell;
    UInt8 showOutliers;
    float lower, upper;
  } cases[] = {
      {kCell, 1, 0.2f, 9},
      {kCell, 0, 1, 5},
      {{1, 2, 2.5, 3, 3.5, 4, 5}, 1, 1, 5},
      {{1, 2, 2.5, 3, 3.5, 4, 5}, 0, 1, 5},
      {{7, kMissing, 6}, 0, 6, 7},   /* too short to draw, yet counted */
  };
  for (const Case& k : cases) {
    const ObjectID plot = NewBoxPlot({k.cell});
    // The flag is written straight into the record, so it must be set before YBounds, which sends
    // the recompute message. With kCell the flag moves the range from 1..5 to 0.2..9.
    Box(plot).showOutliers = k.showOutliers;
    const PlotAxisBounds y = YBounds(plot);
    EXPECT_FLOAT_EQ(y.lower, k.lower) << int(k.showOutliers) << " " << k.cell.size();
    EXPECT_FLOAT_EQ(y.upper, k.upper) << int(k.showOutliers) << " " << k.cell.size();
  }
}

TEST_F(CellBoxTest, ABoxHasItsOutlineWhiskersAndOutliersAndAShortColumnDrawsNothing) {
  const ObjectID plot = NewBoxPlot({kCell});
  const ObjectID full = Column(kCell), shortColumn = Column({1, 2, 3});
  /* Half a box is 7/16 of the 20-pixel category. */
  const SInt16 c = CellH(1), left = SInt16(c - 9), right = SInt16(c + 9);
  nbcell::CellPlotDrawState s = TestPass(plot);
  // These cells carry an object id and no values, so RunCells packs the column's id as the one
  // value the step receives.
  Pixels p = RunCells(&s, nbcell::BoxCell, {{{1}, {}, full}, {{2}, {}, shortColumn}});
  EXPECT_TRUE(p.Inked(left, ValueV(3.5))) << "the box's left side";
  EXPECT_TRUE(p.Inked(right, ValueV(2.5))) << "its right side";
  // Probed 4 pixels off the centre, so that ink from a whisker on the centre line could not pass
  // for the median.
  EXPECT_TRUE(p.Inked(SInt16(c - 4), ValueV(3))) << "the median";
  EXPECT_TRUE(p.Inked(c, ValueV(4.5))) << "the upper whisker";
  EXPECT_TRUE(p.Inked(c, ValueV(1.5))) << "the lower whisker";
  EXPECT_TRUE(p.Inked(SInt16(c - 2), ValueV(5))) << "its cap";
  EXPECT_FALSE(p.Inked(left, ValueV(4.5))) << "the box ends at the quartile";
  EXPECT_TRUE(p.Inked(c, ValueV(9))) << "an outlier";
  // 7 lies between the whisker's end at 5 and the outlier at 9, so ink here would mean that the
  // whisker runs on to the outlier.
  EXPECT_FALSE(p.Inked(c, ValueV(7)));
  EXPECT_EQ(p.InkIn(SInt16(CellH(2) - 12), SInt16(CellH(2) + 12), 0, 300), 0) << "fewer than seven rows";

  /* A category 3 pixels wide still gives a box 4 pixels wide. */
  nbcell::CellPlotDrawState narrow = TestPass(plot);
  // 7/16 of 3 pixels is about 1.3 on either side, so the minimum width decides: the sides stand at
  // c - 2 and c + 2, and the probes at 4 pixels must stay white.
  narrow.categoryWidth = 3;
  p = RunCells(&narrow, nbcell::BoxCell, {{{1}, {}, full}});
  EXPECT_TRUE(p.Inked(SInt16(c - 2), ValueV(3.5)));
  EXPECT_TRUE(p.Inked(SInt16(c + 2), ValueV(3.5)));
  EXPECT_FALSE(p.Inked(SInt16(c - 4), ValueV(3.5)));
  EXPECT_FALSE(p.Inked(SInt16(c + 4), ValueV(3.5)));

  Box(plot).showOutliers = 0;
  nbcell::CellPlotDrawState hidden = TestPass(plot);
  p = RunCells(&hidden, nbcell::BoxCell, {{{1}, {}, full}});
  EXPECT_FALSE(p.Inked(c, ValueV(9))) << "outliers hidden";
  EXPECT_TRUE(p.Inked(left, ValueV(3.5)));
}

TEST_F(CellBoxTest, NotchesPinchTheBoxAtTheMedianAndAMissingNotchEndStandsAtItsQuartile) {
  const ObjectID plot = NewBoxPlot({kCell});
  Box(plot).notched = 1;
  const SInt16 c = CellH(1), left = SInt16(c - 9);
  nbcell::CellPlotDrawState s = TestPass(plot);
  std::vector<double> noLowerNotch = kCell;
  // Index 2 is the lower notch end in the order whisker, quartile, notch, median, notch, quartile,
  // whisker. The column still has its seven rows, so the box is drawn.
  noLowerNotch[2] = kMissing;
  const Pixels p =
      RunCells(&s, nbcell::BoxCell, {{{1}, {}, Column(kCell)}, {{2}, {}, Column(noLowerNotch)}});
  // The side is straight from the quartile at 2 to the notch end at 2.5, and 2.2 falls inside that
  // stretch. In the second cell the notch end falls back to 2, so the slant has already left the
  // edge at 2.2.
  EXPECT_TRUE(p.Inked(left, ValueV(2.2))) << "straight below the lower notch";
  EXPECT_FALSE(p.Inked(left, ValueV(3))) << "pinched at the median";
  // The median line is shorter than the box is wide, but it still covers 4 pixels to the left of
  // the centre.
  EXPECT_TRUE(p.Inked(SInt16(c - 4), ValueV(3)));
  const SInt16 left2 = SInt16(CellH(2) - 9);
  EXPECT_FALSE(p.Inked(left2, ValueV(2.2))) << "no lower notch end: no straight side above the quartile";
  EXPECT_TRUE(p.Inked(left2, ValueV(3.8))) << "the upper notch keeps its straight side";
  EXPECT_FALSE(p.Inked(left2, ValueV(3))) << "and the pinch";
}

TEST_F(CellBoxTest, ApplyThenCancelRestoresAndOKIsOneUndoStep) {
  // The arguments are the notch flag and the outlier flag. A new plot has 0 and 1, item 4; item 7
  // is notches on and outliers off, the choice made in the sessions below.
  EXPECT_EQ(nbcell::BoxSettingsItem(0, 1), 4);
  EXPECT_EQ(nbcell::BoxSettingsItem(1, 0), 7);
  ObjectID plot = NewBoxPlot({kCell});
  // Brings the bounds to the state with outliers, upper end 9, so that the changes to 5 and back
  // are the dialog's doing.
  OMSendSimpleMsg(plot, kPlotRecomputeBounds);

  nbcell::CellDialogSession s;
  ASSERT_EQ(nbcell::CellDialogBegin(&s, plot, true), kOMDone);
  nbcell::CellDialogChoose(&s, 7, true);
  EXPECT_TRUE(s.pending);
  ASSERT_EQ(nbcell::CellDialogApply(&s, true), kOMDone);
  EXPECT_EQ(Box(plot).notched, 1);
  EXPECT_EQ(Box(plot).showOutliers, 0);
  EXPECT_FLOAT_EQ(Data(plot).plot.yBounds.upper, 5) << "the hidden outliers leave the bounds at once";
  // The second argument is false for Cancel and true for OK; the last one is true for the box
  // dialog and false for the line dialog.
  ASSERT_EQ(nbcell::CellDialogFinish(&s, false, true), kOMDone);
  EXPECT_EQ(Box(plot).notched, 0);
  EXPECT_EQ(Box(plot).showOutliers, 1);
  EXPECT_EQ(Data(plot).innard.display, graph_) << "the restored plot keeps its graph";
  EXPECT_EQ(Data(plot).innard.analysisDisplay, output_);
  EXPECT_FLOAT_EQ(Data(plot).plot.yBounds.upper, 9) << "and its outliers' bounds";
  // A cancelled session must leave neither an open transaction nor an undo step in the document,
  // even though Apply had already changed the plot.
  EXPECT_EQ(OMReturnTopTransaction(), 0u);
  EXPECT_EQ(DocumentTransaction(document_), 0u);

  // A second plot starts from the default settings again, and the same session variable is begun
  // anew.
  plot = NewBoxPlot({kCell});
  OMSendSimpleMsg(plot, kPlotRecomputeBounds);
  ASSERT_EQ(nbcell::CellDialogBegin(&s, plot, true), kOMDone);
  nbcell::CellDialogChoose(&s, 7, true);
  ASSERT_EQ(nbcell::CellDialogFinish(&s, true, true), kOMDone);   /* stored by OK */
  EXPECT_EQ(Box(plot).notched, 1);
  EXPECT_EQ(Box(plot).showOutliers, 0);
  EXPECT_FLOAT_EQ(Data(plot).plot.yBounds.upper, 5);
  ObjectID t = DocumentTransaction(document_);
  ASSERT_NE(t, 0u);
  ObjectID redo = 0;
  // One undo has to bring back both flags, which shows that they were stored as a single step. The
  // call also hands back a redo object, which the test disposes of itself.
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  EXPECT_EQ(Box(plot).notched, 0);
  EXPECT_EQ(Box(plot).showOutliers, 1);
  OMDisposeObject(&redo);

  /* A choice taken back before OK stores nothing. */
  plot = NewBoxPlot({kCell});
  ASSERT_EQ(nbcell::CellDialogBegin(&s, plot, true), kOMDone);
  nbcell::CellDialogChoose(&s, 5, true);
  // Item 4 is the setting the plot began with, so choosing it again must clear the pending state
  // that another choice would set.
  nbcell::CellDialogChoose(&s, 4, true);
  EXPECT_FALSE(s.pending);
  ASSERT_EQ(nbcell::CellDialogFinish(&s, true, true), kOMDone);
  EXPECT_EQ(Box(plot).showOutliers, 1);
  EXPECT_EQ(OMReturnTopTransaction(), 0u);
}

TEST_F(CellBoxTest, TheLinePlotsJoinSettingFollowsTheSameTransactionRules) {
  Show({1, 2, 3});
  const ObjectID plot = NewCellPlot(kTCellLinePlotClass);
  // Goes through the object's handle on each call, so it reads the current record even after
  // Cancel or undo has rewritten it.
  auto join = [&] { return reinterpret_cast<nbcell::CellLineData*>(*OMGetObjectData(plot))->joinCells; };
  EXPECT_EQ(AskByte(plot, kItemHasOptions), 1);
  EXPECT_EQ(AskByte(NewCellPlot(kTCellPointPlotClass), kItemHasOptions), 0);

  nbcell::CellDialogSession s;
  ASSERT_EQ(nbcell::CellDialogBegin(&s, plot, false), kOMDone);
  // Item 0 turns joining off; the plot starts with joining on, so Cancel and undo must both bring
  // back 1.
  nbcell::CellDialogChoose(&s, 0, false);
  ASSERT_EQ(nbcell::CellDialogApply(&s, false), kOMDone);
  EXPECT_EQ(join(), 0);
  ASSERT_EQ(nbcell::CellDialogFinish(&s, false, false), kOMDone);
  EXPECT_EQ(join(), 1);

  ASSERT_EQ(nbcell::CellDialogBegin(&s, plot, false), kOMDone);
  nbcell::CellDialogChoose(&s, 0, false);
  // OK comes without an Apply before it, so Finish itself has to store the choice and leave the
  // one transaction that is undone below.
  ASSERT_EQ(nbcell::CellDialogFinish(&s, true, false), kOMDone);
  EXPECT_EQ(join(), 0);
  ObjectID t = DocumentTransaction(document_);
  ASSERT_NE(t, 0u);
  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  EXPECT_EQ(join(), 1);
  OMDisposeObject(&redo);
}

}  // namespace
}  // namespace plottest
