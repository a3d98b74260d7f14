/*
** The nominal axis settings dialog, driven through its steps: Apply then
** Cancel gives the axis back, OK without a change leaves no undo step and
** with one leaves one, and values out of their ranges are not taken.
*/
#include <gtest/gtest.h>

#include "graph_axes.h"
#include "om_classes.h"
#include "om_documents.h"
#include "om_transactions.h"
#include "tests/graph/category_axes_fixture.h"

namespace graphtest {
namespace {

// Drives a dialog run by hand and checks the axis and the document after each step. Begin opens a
// run on the axis, Take offers it a set of values, Apply stores them, and Finish ends the run,
// with true for OK and false for Cancel. The fixture makes a new axis for each test and reads its
// record back in the dialog's own form, so that states before and after can be compared.
class NominalAxisDialog : public CategoryAxisTest {
 protected:
  void SetUp() override {
    CategoryAxisTest::SetUp();
    axis_ = NewAxis(kTNominalAxisClass, Point{300, 40}, Point{300, 440}, 1);
    ASSERT_NE(axis_, 0u);
  }
  // The reference points into the object's handle block, so it is fetched anew for each use and
  // not kept across calls that may move the block.
  NominalAxisRecord& Nominal() const { return reinterpret_cast<NominalAxisData*>(*OMGetObjectData(axis_))->nominal; }
  // Gives a copy, so a value taken before the dialog runs still holds the old settings after the
  // axis changes.
  NominalAxisDialogValues Shown() const {
    const NominalAxisRecord& n = Nominal();
    return NominalAxisDialogValues{UInt8(n.nomGridPlacement), n.nomShowEvery, n.nomTickAttributes.placement,
                                   n.nomStagger};
  }
  // Zero means that the document holds no undo step.
  ObjectID DocumentTransaction() const {
    ObjectID t = 0;
    EXPECT_EQ(GetDocumentsTransaction(document_, &t), kOMDone);
    return t;
  }
  ObjectID axis_ = 0;
};

bool Same(const NominalAxisDialogValues& a, const NominalAxisDialogValues& b) {
  return a.grid == b.grid && a.showEvery == b.showEvery && a.tickKind == b.tickKind && a.stagger == b.stagger;
}

TEST_F(NominalAxisDialog, ApplyStoresAndCancelGivesTheAxisBack) {
  const NominalAxisDialogValues before = Shown();
  NominalAxisDialogRun run;
  ASSERT_EQ(NominalAxisDialogBegin(&run, axis_), kOMDone);
  const NominalAxisDialogValues wanted{1, 3, 5, 2};
  NominalAxisDialogTake(&run, &wanted);
  EXPECT_EQ(run.unapplied, 1);
  ASSERT_EQ(NominalAxisDialogApply(&run), kOMDone);
  EXPECT_TRUE(Same(Shown(), wanted));
  EXPECT_EQ(Nominal().nomGridPlacement, 1);
  EXPECT_EQ(run.unapplied, 0);
  // The values are already in the axis here, so Cancel has to put the old ones back, not just drop
  // pending ones.
  ASSERT_EQ(NominalAxisDialogFinish(&run, false), kOMDone);
  EXPECT_TRUE(Same(Shown(), before));
  EXPECT_EQ(DocumentTransaction(), 0u);
}

TEST_F(NominalAxisDialog, OKIsOneUndoStepAndNoneWithoutAChange) {
  const NominalAxisDialogValues before = Shown();
  NominalAxisDialogRun run;
  ASSERT_EQ(NominalAxisDialogBegin(&run, axis_), kOMDone);
  NominalAxisDialogTake(&run, &before);
  EXPECT_EQ(run.changed, 0);
  ASSERT_EQ(NominalAxisDialogFinish(&run, true), kOMDone);
  EXPECT_EQ(DocumentTransaction(), 0u);

  ASSERT_EQ(NominalAxisDialogBegin(&run, axis_), kOMDone);
  const NominalAxisDialogValues wanted{0, 2, 3, 1};
  NominalAxisDialogTake(&run, &wanted);
  ASSERT_EQ(NominalAxisDialogFinish(&run, true), kOMDone);   // stored by OK
  EXPECT_TRUE(Same(Shown(), wanted));
  const ObjectID t = DocumentTransaction();
  ASSERT_NE(t, 0u);
  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  EXPECT_TRUE(Same(Shown(), before));
  if (redo != 0) OMDisposeObject(&redo);
}

TEST_F(NominalAxisDialog, ValuesOutOfTheirRangesAreNotTaken) {
  NominalAxisDialogRun run;
  ASSERT_EQ(NominalAxisDialogBegin(&run, axis_), kOMDone);
  const NominalAxisDialogValues start = run.values;
  // Each set spoils one field: showEvery with 0 and 20, tickKind with -1 and 6, stagger with 0 and
  // 20.
  const NominalAxisDialogValues cases[] = {
      {0, 0, 1, 1}, {0, 20, 1, 1}, {0, 1, -1, 1}, {0, 1, 6, 1}, {0, 1, 1, 0}, {0, 1, 1, 20},
  };
  for (const auto& c : cases) {
    NominalAxisDialogTake(&run, &c);
    EXPECT_TRUE(Same(run.values, start)) << c.showEvery << " " << c.tickKind << " " << c.stagger;
  }
  EXPECT_EQ(run.changed, 0);
  ASSERT_EQ(NominalAxisDialogFinish(&run, false), kOMDone);
}

}  // namespace
}  // namespace graphtest
