/*
** The axis settings dialogs, driven through their steps: the real axis's
** Apply, Cancel and OK in one transaction, the refit in the dialog after a
** change of scale or locks, parameter locks released by the user taking
** the plots' bound parameters with them, the step menu and the field
** refusals; the data row axis's Apply, Cancel and OK, and OK making the
** user's choice stick.
*/
#include <gtest/gtest.h>

#include <cstring>

#include "graphs.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_documents.h"
#include "om_transactions.h"
#include "tests/draw/shape_fixture.h"
#include "tests/graph/graph_test_plot.h"

namespace drawtest {
namespace {

using graphplot::Range;

// Drives the axis dialogs without a window, through the run record that holds their pending state.
// Begin loads a run from an axis, Take puts edited records into it, Apply stores them in the axis,
// and Finish ends the run as OK (true) or Cancel (false). The fixture lays out one graph and keeps
// a copy of its first axis, so a test can compare stored data with the starting point. The run,
// the axis and the document's undo transaction are checked separately, because a Take must change
// only the first.
constexpr Rect kPlotArea{20, 30, 320, 330};

class AxisDialogTest : public graphplot::GraphPlotTest {
 protected:
  void SetUp() override {
    GraphPlotTest::SetUp();
    graph_ = NewLaidOutGraph(Range(2, 50), Range(0, 1), kPlotArea);
    // The qualifier is needed because the Axis() declared below hides the base class's function of
    // that name.
    x_ = GraphPlotTest::Axis(graph_, 0);
    // A failed assertion leaves SetUp here, before the next line would dereference the data of
    // object 0.
    ASSERT_NE(x_, 0u);
    // Copied after the layout, so the baseline holds the bounds already fitted to the data.
    before_ = Axis();
  }
  // Looks the handle up on every call, so a test sees the current block even if a dialog step has
  // moved it.
  RealAxisData& Axis() { return *reinterpret_cast<RealAxisData*>(*OMGetObjectData(x_)); }
  bool AsBefore() {
    // Compares bytes, so a NaN equals itself and any field changed in these two parts counts. The
    // rest of the axis data is not compared.
    return std::memcmp(&Axis().real, &before_.real, sizeof before_.real) == 0 &&
           std::memcmp(&Axis().numeric, &before_.numeric, sizeof before_.numeric) == 0;
  }
  /* The change step with the user's bounds 10..40, both locked. */
  static void LockBounds(RealAxisDialogRun* run, float lower, float upper) {
    // Edits go into copies, because Take finds a change by comparing what it is given with what
    // the run holds.
    NumericAxisRecord n = run->numeric;
    RealAxisRecord r = run->real;
    n.numLowerLocked = n.numUpperLocked = 1;
    r.raLower = lower;
    r.raUpper = upper;
    // Marks both bounds as typed. The first flag stands for the lower lock box, as the parameter
    // lock test uses it.
    const RealAxisDialogHit typed{0, 0, 1, 1};
    EXPECT_TRUE(RealAxisDialogTake(run, &n, &r, &typed));
  }

  ObjectID graph_ = 0, x_ = 0;
  RealAxisData before_{};
};

TEST_F(AxisDialogTest, ApplyTwiceThenCancelRestoresTheAxisAndLeavesNoUndo) {
  RealAxisDialogRun run;
  ASSERT_EQ(RealAxisDialogBegin(&run, x_), kOMDone);
  LockBounds(&run, 10, 40);
  EXPECT_EQ(run.pending, 1);
  ASSERT_EQ(RealAxisDialogApply(&run), kOMDone);
  EXPECT_EQ(Axis().real.raLower, 10.0f);
  EXPECT_EQ(Axis().real.raUpper, 40.0f);
  EXPECT_EQ(Axis().numeric.numLowerLocked, 1);
  EXPECT_EQ(run.pending, 0);
  // A second Apply on top of 10..40 makes Cancel go back past both to the first state, not just to
  // the previous Apply.
  LockBounds(&run, 5, 45);
  ASSERT_EQ(RealAxisDialogApply(&run), kOMDone);
  EXPECT_EQ(Axis().real.raLower, 5.0f);
  ASSERT_EQ(RealAxisDialogFinish(&run, false), kOMDone);
  EXPECT_EQ(run.cancelled, 1);
  EXPECT_TRUE(AsBefore());
  // Neither an open transaction nor an undo step on the document may survive Cancel, even though
  // two Applies had stored data.
  EXPECT_EQ(OMReturnTopTransaction(), 0u);
  EXPECT_EQ(DocumentTransaction(document_), 0u);
}

TEST_F(AxisDialogTest, OKWithoutAChangeLeavesNoUndoAndWithOneLeavesOneStep) {
  RealAxisDialogRun run;
  ASSERT_EQ(RealAxisDialogBegin(&run, x_), kOMDone);
  const RealAxisDialogHit none{};
  // The run's own records come back with no item hit, so nothing differs and Take reports no
  // change.
  EXPECT_FALSE(RealAxisDialogTake(&run, &run.numeric, &run.real, &none));
  ASSERT_EQ(RealAxisDialogFinish(&run, true), kOMDone);
  EXPECT_EQ(DocumentTransaction(document_), 0u);
  EXPECT_TRUE(AsBefore());

  ASSERT_EQ(RealAxisDialogBegin(&run, x_), kOMDone);
  LockBounds(&run, 10, 40);
  ASSERT_EQ(RealAxisDialogFinish(&run, true), kOMDone);   // stored by OK
  EXPECT_EQ(Axis().real.raUpper, 40.0f);
  const ObjectID t = DocumentTransaction(document_);
  // The undo step must exist before it is undone; undoing this single one has to bring back the
  // whole starting state.
  ASSERT_NE(t, 0u);
  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  EXPECT_TRUE(AsBefore());
  if (redo != 0) OMDisposeObject(&redo);
}

TEST_F(AxisDialogTest, ALogarithmicScaleRefitsToPowersOfItsBase) {
  RealAxisDialogRun run;
  ASSERT_EQ(RealAxisDialogBegin(&run, x_), kOMDone);
  // The refit works from the data's extremes rather than the old bounds, so the expected values
  // below depend on 2 and 50.
  ASSERT_EQ(run.real.raDataMin, 2.0f);
  ASSERT_EQ(run.real.raDataMax, 50.0f);
  RealAxisRecord r = run.real;
  r.raScale = 1;
  r.raLogBase = 10.0f;
  const RealAxisDialogHit none{};
  ASSERT_TRUE(RealAxisDialogTake(&run, &run.numeric, &r, &none));
  // Bounds on a logarithmic scale are exponents: log10 of 2 is about 0.30 and goes down to 0,
  // log10 of 50 is about 1.70 and goes up to 2.
  EXPECT_EQ(run.real.raLower, 0.0f);   // 10^0 = 1 .. 10^2 = 100
  EXPECT_EQ(run.real.raUpper, 2.0f);
  EXPECT_EQ(run.real.raMajorStep, 1.0f);
  EXPECT_EQ(run.numeric.numNumMinorPerMajor, 9);
  EXPECT_EQ(run.graphNeedsRelayout, 1);
  EXPECT_TRUE(AsBefore());   // nothing stored before Apply
  ASSERT_EQ(RealAxisDialogFinish(&run, false), kOMDone);
}

TEST_F(AxisDialogTest, ParameterLocksStayUnlessTheUserReleasesThemAndThenThePlotsLoseTheirBounds) {
  Axis().numeric.numLowerParamLocked = 1;
  Axis().numeric.numLowerLocked = 0;
  Handle plots = Graph(graph_).display.innards;
  // The graph's innards handle begins with the id of its first plot. A missing handle gives 0,
  // which the assertion below catches.
  const ObjectID plot = plots == nullptr ? 0 : *reinterpret_cast<ObjectID*>(*plots);
  ASSERT_NE(plot, 0u);
  const double bound = 3;
  // Gives the plot the bound that stands behind the parameter lock, so its removal can be seen at
  // the end.
  ASSERT_EQ(ParameterAddValue(plot, nbtest::PStr("xAxisLowerBound").bytes, 1, sizeof bound, &bound), kOMDone);

  RealAxisDialogRun run;
  ASSERT_EQ(RealAxisDialogBegin(&run, x_), kOMDone);
  /* The box shows ticked for the parameter's sake; another item hit
     leaves the user lock clear. */
  NumericAxisRecord n = run.numeric;
  n.numLowerLocked = 1;
  n.numGridPlacement = 2;
  const RealAxisDialogHit other{};
  ASSERT_TRUE(RealAxisDialogTake(&run, &n, &run.real, &other));
  EXPECT_EQ(run.numeric.numLowerLocked, 0);
  EXPECT_EQ(run.numeric.numLowerParamLocked, 1);
  /* Unticking the box drops the parameter lock. */
  n = run.numeric;
  // The run's user lock is already 0, so the value alone shows no difference; the hit flag for the
  // box carries the release.
  n.numLowerLocked = 0;
  const RealAxisDialogHit box{1, 0, 0, 0};
  RealAxisDialogTake(&run, &n, &run.real, &box);
  EXPECT_EQ(run.numeric.numLowerParamLocked, 0);
  ASSERT_EQ(RealAxisDialogFinish(&run, true), kOMDone);
  EXPECT_EQ(Axis().numeric.numLowerParamLocked, 0);
  UInt32 size = sizeof(double);
  double found = 0;
  // The lookup has to fail: the plot's parameter is gone along with the lock.
  EXPECT_NE(ParameterFindValueForThisID(plot, nbtest::PStr("xAxisLowerBound").bytes, 1, &size, &found), kOMDone);
}

TEST(RealAxisDialogSteps, StepMenuAndFieldRefusals) {
  struct Menu {
    float step;
    double choices[5];
  };
  // Rows are five neighbours from 1, 2, 2.5, 5 times powers of ten. The quotients 0.25 and 0.5 are
  // exact in binary, so those steps stand third.
  const Menu menus[] = {{0.25f, {0.1, 0.2, 0.25, 0.5, 1}},
                        {0.5f, {0.2, 0.25, 0.5, 1, 2}},
                        /* The quotient is a single: 0.1f and 0.2f lie above
                           the candidates 0.1 and 0.2, so the step is second. */
                        {1.0f, {0.5, 1, 2, 2.5, 5}},
                        {2.0f, {1, 2, 2.5, 5, 10}},
                        {20.0f, {10, 20, 25, 50, 100}}};
  for (const Menu& m : menus) {
    double got[5];
    RealAxisStepChoices(m.step, got);
    // The tolerance is relative, so 0.1 and 100 are held to the same precision.
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(got[i], m.choices[i], 1e-9 * m.choices[i]) << m.step << " item " << i + 1;
  }

  RealAxisDialogRun linear{};
  linear.real.raLower = 1;
  linear.real.raUpper = 100;
  RealAxisDialogRun logarithmic = linear;
  logarithmic.real.raScale = 1;
  logarithmic.real.raLogBase = 10;
  logarithmic.real.raLower = 0;   // 1
  logarithmic.real.raUpper = 2;   // 100
  struct Check {
    const RealAxisDialogRun* run;
    int field;
    double value;
    bool shortForm;
    SInt16 refusal;
  };
  // Fields 1 and 2 are the lower and upper bound, and 0 means accepted. A bound equal to its
  // opposite is refused: lower 100 against upper 100 gives 1. Logarithmic bounds are typed as
  // plain values, so 0 has no logarithm and gives 3. An upper bound of -1 gives 3 in the short
  // form but 2 in the long one.
  const Check checks[] = {
      {&linear, 1, 50, true, 0},        {&linear, 1, 100, true, 1},       {&linear, 2, 1, false, 2},
      {&linear, 3, 0, true, 4},         {&linear, 4, -1, false, 5},       {&logarithmic, 1, 0, true, 3},
      {&logarithmic, 1, 0, false, 3},   {&logarithmic, 2, -1, true, 3},   {&logarithmic, 2, -1, false, 2},
      {&logarithmic, 2, 1000, false, 0},
  };
  for (const Check& c : checks)
    EXPECT_EQ(RealAxisFieldRefusal(c.run, c.field, c.value, c.shortForm), c.refusal)
        << "field " << c.field << " value " << c.value << (c.shortForm ? " short" : " long");
}

TEST_F(AxisDialogTest, DataRowAxisApplyCancelAndOKMakesTheChoiceTheUsers) {
  const ObjectID axis = OMNewObject(kTDataRowAxisClass, document_);
  ASSERT_NE(axis, 0u);
  // Returns a copy of the record, read afresh at each call, so no reference into the handle
  // outlives a dialog step.
  auto record = [&]() { return reinterpret_cast<DataRowAxisData*>(*OMGetObjectData(axis))->dataRow; };
  DataRowAxisDialogRun run;
  ASSERT_EQ(DataRowAxisDialogBegin(&run, axis), kOMDone);
  DataRowAxisDialogTake(&run, 1);
  ASSERT_EQ(DataRowAxisDialogApply(&run), kOMDone);
  EXPECT_EQ(record().drShowTicksAndValues, 1);
  ASSERT_EQ(DataRowAxisDialogFinish(&run, false), kOMDone);
  EXPECT_EQ(record().drShowTicksAndValues, 0);
  EXPECT_EQ(DocumentTransaction(document_), 0u);

  ASSERT_EQ(DataRowAxisDialogBegin(&run, axis), kOMDone);
  ASSERT_EQ(DataRowAxisDialogFinish(&run, true), kOMDone);
  EXPECT_EQ(DocumentTransaction(document_), 0u);
  // OK alone does not claim the setting for the user; the flag is set only in the run below, where
  // Take changed something.
  EXPECT_EQ(record().drUserSet, 0);

  ASSERT_EQ(DataRowAxisDialogBegin(&run, axis), kOMDone);
  DataRowAxisDialogTake(&run, 1);
  ASSERT_EQ(DataRowAxisDialogFinish(&run, true), kOMDone);
  EXPECT_EQ(record().drShowTicksAndValues, 1);
  EXPECT_EQ(record().drUserSet, 1);
  const ObjectID t = DocumentTransaction(document_);
  ASSERT_NE(t, 0u);
  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  // The setting and the user flag belong to the same step, so one undo takes back both.
  EXPECT_EQ(record().drShowTicksAndValues, 0);
  EXPECT_EQ(record().drUserSet, 0);
  if (redo != 0) OMDisposeObject(&redo);
}

}  // namespace
}  // namespace drawtest
