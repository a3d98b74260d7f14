/*
** Calculation over an access method: the mean and count per split cell
** worked out by hand, the statuses every result receives when the analysis
** cannot compute, user stops, notes, and recalculation when values,
** parameters or variables change.
*/
#include <gtest/gtest.h>

#include <cmath>

#include "analysis_fixture.h"
#include "display_objects.h"
#include "om_transactions.h"
#include "view_set.h"
#include "support/exported_text.h"

namespace antest {
namespace {

/* The texts of a display object's notes, top to bottom, as they export. */
std::vector<std::string> NoteTexts(ObjectID displayObject) {
  std::vector<std::string> texts;
  Handle h = OMGetObjectData(displayObject);
  // An object without data answers an empty list, so the caller's size check fails instead of a
  // null handle being read.
  if (h == nullptr) return texts;
  const auto* r = reinterpret_cast<const DisplayObjectRecord*>(*h);
  for (SInt16 i = 0; i < r->noteCount; ++i) {
    const ObjectID note = reinterpret_cast<const DisplayNoteEntry*>(*r->notes)[i].note;
    texts.push_back(nbtest::ExportedText(note));
  }
  return texts;
}

// The missing sixth value leaves the last cell with two rows but one usable value, so counting
// rows and counting values give different answers.
class CalculationTest : public AnalysisTest {
 protected:
  /* x = 1..6 split by g = 1 1 2 2 3 3 (row 6 of x missing). */
  void SetUp() override {
    AnalysisTest::SetUp();
    x_ = Column(kDoubleType, {1, 2, 3, 4, 5, dstest::kMissing});
    g_ = NominalColumn({1, 1, 2, 2, 3, 3});
  }
  // Assigning already calculates, because NewAnalysis passes calculation state 1 and the fixture
  // turned the computation switch on. EXPECT is used because gtest's ASSERT macros need a function
  // that returns void.
  ObjectID Split() {
    ObjectID a = NewAnalysis();
    EXPECT_EQ(Assign(a, Usage({{x_, kRoleContinuous}, {g_, kRoleSplit}})), kOMDone);
    return a;
  }
  ObjectID x_ = 0, g_ = 0;
};

TEST_F(CalculationTest, EachSplitCellGetsItsOwnMeanAndCount) {
  ObjectID a = Split();
  EXPECT_EQ(StatusOf(a), kAnalysisComputed);
  ASSERT_EQ(ResultCount(a), 3);
  // Cell 1 is (1 + 2) / 2 = 1.5 and cell 2 is (3 + 4) / 2 = 3.5. Cell 3 holds rows 5 and 6, but
  // row 6 is missing, so its mean is 5.0 over a count of 1.
  const double means[] = {1.5, 3.5, 5.0};
  const SInt32 counts[] = {2, 2, 1};
  for (SInt32 i = 0; i < 3; ++i) {
    AnalysisResultEntry e = ResultAt(a, i);
    ASSERT_NE(ValuesOf(e.result), nullptr);
    EXPECT_DOUBLE_EQ(ValuesOf(e.result)->mean, means[i]) << "cell " << i + 1;
    EXPECT_EQ(ValuesOf(e.result)->count, counts[i]);
    EXPECT_EQ(ResultData(e.result)->status, kAnalysisComputed);
    EXPECT_EQ(DisplayLogOf(e.display)->lastKind, kUpdateAfterCalculation);
  }
  // The representation must not keep the access method once the calculation has ended.
  EXPECT_EQ(RepOf(a)->accessMethod, nullptr);
}

TEST_F(CalculationTest, UnsplitAnalysisKeepsOneResult) {
  ObjectID a = NewAnalysis();
  ASSERT_EQ(Assign(a, Usage({{x_, kRoleContinuous}})), kOMDone);
  ASSERT_EQ(ResultCount(a), 1);
  EXPECT_DOUBLE_EQ(ValuesOf(ResultAt(a, 0).result)->mean, 3.0);
  EXPECT_EQ(ValuesOf(ResultAt(a, 0).result)->count, 5);
}

TEST_F(CalculationTest, ComputedAnalysisIsNotComputedAgain) {
  ObjectID a = Split();
  ObjectID r = ResultAt(a, 0).result;
  EXPECT_EQ(CalculateAnalysis(a), kOMDone);
  // The counter lives in the result's values and would read 2 if the second request had computed
  // into them again.
  EXPECT_EQ(ValuesOf(r)->computations, 1);
}

TEST_F(CalculationTest, ViewCalculationOffPostponesEveryResult) {
  ObjectID a = NewAnalysis(0);
  ASSERT_EQ(Assign(a, Usage({{x_, kRoleContinuous}})), kOMDone);
  EXPECT_EQ(StatusOf(a), kAnalysisPostponed);
  ObjectID r = ResultAt(a, 0).result;
  EXPECT_EQ(ValuesOf(r), nullptr);
  EXPECT_EQ(ResultData(r)->status, kAnalysisPostponed);
  EXPECT_EQ(DisplayLogOf(ResultAt(a, 0).display)->lastStatus, kAnalysisPostponed);

  /* Switching the state on and asking again computes. */
  SetCalculationState(a, 1, 0);
  EXPECT_EQ(CalculateAnalysis(a), kOMDone);
  EXPECT_EQ(StatusOf(a), kAnalysisComputed);
  EXPECT_DOUBLE_EQ(ValuesOf(ResultAt(a, 0).result)->mean, 3.0);
}

TEST_F(CalculationTest, ComputationSwitchOffOnlyPrepares) {
  ObjectID a = NewAnalysis();
  // This switch is global, unlike the calculation state of one analysis. With it off, Assign
  // builds the result but leaves the status at kAnalysisNoResults, not postponed, and the display
  // gets no update. SetUp turns it on for each test, even after a failed assertion here.
  SetAnalysisComputationSwitch(0);
  ASSERT_EQ(Assign(a, Usage({{x_, kRoleContinuous}})), kOMDone);
  SetAnalysisComputationSwitch(1);
  EXPECT_EQ(StatusOf(a), kAnalysisNoResults);
  ObjectID r = ResultAt(a, 0).result;
  EXPECT_EQ(ValuesOf(r), nullptr);
  EXPECT_EQ(ResultData(r)->status, kAnalysisNoResults);
  EXPECT_EQ(DisplayLogOf(ResultAt(a, 0).display)->updates, 0);
  EXPECT_EQ(RepOf(a)->accessMethod, nullptr);
}

TEST_F(CalculationTest, NotReadyGivesEveryResultThePluginStatus) {
  ObjectID a = NewAnalysis();
  // The call itself succeeds; why nothing was computed is told by the status, here one of the
  // plug-in's own.
  EXPECT_EQ(CalculateAnalysis(a), kOMDone);
  EXPECT_EQ(StatusOf(a), meancount::kNeedsVariable);
  EXPECT_EQ(ResultData(ResultAt(a, 0).result)->status, meancount::kNeedsVariable);
}

TEST_F(CalculationTest, StopDuringThirdOfFiveCells) {
  ObjectID y = Column(kDoubleType, {1, 2, 3, 4, 5});
  ObjectID five = NominalColumn({1, 2, 3, 4, 5});
  MakeView();
  ObjectID a = NewAnalysis();
  // With the switch off, Assign builds the five cells without computing them. Otherwise they would
  // all be computed before the stop is set.
  SetAnalysisComputationSwitch(0);
  ASSERT_EQ(Assign(a, Usage({{y, kRoleContinuous}, {five, kRoleSplit}})), kOMDone);
  SetAnalysisComputationSwitch(1);
  ASSERT_EQ(ResultCount(a), 5);
  ASSERT_TRUE(ViewCalculationIsOn(CompanionView()));
  // New parameters start the calculation, which stops at cell 3. Cells 1 and 2 keep their values,
  // each the mean of a single row, and cells 3 to 5 are marked stopped.
  SetParameters(a, 1.0, 3);
  EXPECT_EQ(StatusOf(a), kAnalysisStopped);
  for (SInt32 i = 0; i < 5; ++i) {
    ObjectID r = ResultAt(a, i).result;
    if (i < 2) {
      EXPECT_EQ(ResultData(r)->status, kAnalysisComputed) << i;
      EXPECT_DOUBLE_EQ(ValuesOf(r)->mean, double(i + 1));
    } else {
      EXPECT_EQ(ResultData(r)->status, kAnalysisStopped) << i;
    }
  }
  /* The stop pauses the calculation of the view the analysis shows in. */
  EXPECT_FALSE(ViewCalculationIsOn(CompanionView()));
  /* The answer of the calculation itself. */
  TossAllResults(OMGetObjectData(a));
  // The parameters still ask for a stop at cell 3, so once the results are tossed the calculation
  // stops again, and this time its own return value can be seen.
  EXPECT_EQ(CalculateAnalysis(a), kAnalysisUserStopped);
}

TEST_F(CalculationTest, DifferentRowCountsAddANoteToEveryViewDisplay) {
  ObjectID shorter = Column(kDoubleType, {1, 2, 3});
  MakeView();
  ObjectID a = NewAnalysis();
  // The display has to exist before the assignment, because the note is added to view displays
  // while calculating.
  ObjectID innard = Show(a, 1);
  ASSERT_NE(innard, 0u);
  ASSERT_EQ(Assign(a, Usage({{x_, kRoleContinuous}, {shorter, kRoleContinuous}})), kOMDone);
  const std::vector<std::string> notes = NoteTexts(GetDisplayObjectInnardBelongsto(innard));
  Str255 text;
  GetNKAErrorString(kAnalysisNoteRowCountsDiffer, text);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], std::string(reinterpret_cast<char*>(text + 1), text[0]));
}

TEST_F(CalculationTest, ChangedValueRecalculatesThroughTheChangeNotice) {
  ObjectID a = Split();
  ObjectID transaction = 0;
  ASSERT_EQ(OMBeginTransaction(nullptr, &transaction), kOMDone);
  SetNumber(x_, 1, 11);
  ASSERT_EQ(OMEndTransaction(transaction), kOMDone);
  EXPECT_EQ(StatusOf(a), kAnalysisComputed);
  // Row numbers start at 1, so cell 1 becomes (11 + 2) / 2 = 6.5 while cell 2 stays as it was. No
  // calculation is asked for here; ending the transaction brings it about.
  EXPECT_DOUBLE_EQ(ValuesOf(ResultAt(a, 0).result)->mean, 6.5);
  EXPECT_DOUBLE_EQ(ValuesOf(ResultAt(a, 1).result)->mean, 3.5);
}

TEST_F(CalculationTest, NewParametersRecalculate) {
  ObjectID a = Split();
  SetParameters(a, 2.0, 0);
  EXPECT_EQ(StatusOf(a), kAnalysisComputed);
  // The scale multiplies the mean: 3.5 * 2.0 = 7.0.
  EXPECT_DOUBLE_EQ(ValuesOf(ResultAt(a, 1).result)->mean, 7.0);
}

TEST_F(CalculationTest, CellThatFillsLaterGetsAResultWithDisplays) {
  ObjectID h = NominalColumn({1, 1, 2, 2, 2, 2});
  ObjectID a = NewAnalysis();
  UInt8 added = 0;
  Handle types = NewHandle(2);
  *reinterpret_cast<SInt16*>(*types) = 1;
  ASSERT_EQ(RequestDisplays(a, kTestView, 1, types, 0, 0, &added), kOMDone);
  DisposeHandle(types);
  ASSERT_EQ(Assign(a, Usage({{x_, kRoleContinuous}, {h, kRoleSplit}})), kOMDone);
  ASSERT_EQ(ResultCount(a), 2);

  /* Level 3 appears: a third cell, whose result asks for its display. */
  ObjectID transaction = 0;
  ASSERT_EQ(OMBeginTransaction(nullptr, &transaction), kOMDone);
  SetNumber(h, 5, 3);
  ASSERT_EQ(OMEndTransaction(transaction), kOMDone);
  // A computed analysis is not computed again, so the status is set back to make the next call do
  // the work.
  RepOf(a)->status = kAnalysisNoResults;
  ASSERT_EQ(CalculateAnalysis(a), kOMDone);
  ASSERT_EQ(ResultCount(a), 3);
  // Row 5 alone moved to level 3, giving a count of 1. Level 2 keeps rows 3, 4 and 6, and row 6
  // has no value, so it counts 2.
  EXPECT_EQ(ValuesOf(ResultAt(a, 2).result)->count, 1);
  EXPECT_EQ(ValuesOf(ResultAt(a, 1).result)->count, 2);
  EXPECT_GE(DisplayLogOf(ResultAt(a, 2).display)->builds, 1);
}

/* Every one of 200 x 200 cells holds a row: 40,000 non-empty cells, past
   what one result per cell can count. */
TEST_F(CalculationTest, SplitWithTooManyNonEmptyCellsIsRefused) {
  std::vector<double> outer(40000), inner(40000);
  for (size_t i = 0; i < outer.size(); ++i) {
    // Quotient and remainder give each row its own pair of levels: row index 201 becomes (1, 1),
    // and 39999 becomes (199, 199).
    outer[i] = double(i / 200);
    inner[i] = double(i % 200);
  }
  ObjectID a = NewAnalysis();
  EXPECT_EQ(Assign(a, Usage({{Column(kDoubleType, outer), kRoleContinuous},
                             {NominalColumn(outer), kRoleSplit},
                             {NominalColumn(inner), kRoleSplit}})),
            kOMDone);
  EXPECT_EQ(StatusOf(a), kAnalysisTooManyCells);
  EXPECT_EQ(ResultData(ResultAt(a, 0).result)->status, kAnalysisTooManyCells);
}

}  // namespace
}  // namespace antest
