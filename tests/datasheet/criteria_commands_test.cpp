/*
** The data set's criteria commands and derived columns: the criteria
** pop-up's choices (all rows, a criteria applied, its rows selected with
** Command), the criteria list's buttons and what it does with several
** selected lines (deleting exactly the selected criteria), a number
** criteria that fails leaving nothing behind, new formula and recode
** columns, and the Data menu's not-available items.
**
** The fake function set and owner of the formula tests stand in for the
** function library and the data set's name lookup when criteria compile;
** the same set serves the formula windows new columns open, which the
** fixture's own screen shows whatever an earlier test left behind.
*/
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "data_access.h"
#include "data_column.h"
#include "data_set.h"
#include "data_variables.h"
#include "datasheet_commands.h"
#include "expressions.h"
#include "om_transactions.h"
#include "platform/display/headless.h"
#include "platform/menus/menus.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/textedit/textedit.h"
#include "platform/windows/windows.h"
#include "support/recorded_alerts.h"
#include "tests/formula/criteria_fixture.h"
#include "tests/formula/formula_test_fixture.h"
#include "user_functions.h"
#include "variables.h"
#include "window_class.h"
#include "window_transactions.h"

namespace {

using nbtest::PStr;

class CriteriaCommands : public ftest::CriteriaDataSetTest {
 protected:
  void SetUp() override {
    CriteriaDataSetTest::SetUp();
    ASSERT_EQ(EnsureDataSetHasAnIncludeVar(ds_, &inclusion_), noErr);
    /* New columns open their formula windows, as in the program. */
    InitGraf(&qd.thePort);
    nbdisplay::UseHeadless(640, 480);
    InitWindows();
    InitMenus();
    TEInit();
    /* The missing-value recode's window writes its skeleton from the
       general set's conditional and is-missing functions. */
    isMissing_ = AddFunction("IsMissing(?)", ftest::Op::Mean, kDefaultPrecedence, 0, kGroupMissingTest);
    savedGeneralSet_ = OMGetClassRefCon(kTGenericExpressionClass);
    OMSetClassRefCon(kTGenericExpressionClass, set_);
  }
  void TearDown() override {
    nbtest::StopRecordingAlerts();
    while (ObjectID t = OMReturnTopTransaction()) OMDisposeObject(&t);
    ForgetWindowUndo(ds_);
    for (ClassID c : {kTGenericExpressionWindowClass, kTSeriesWindowClass, kTRandomSeriesWindowClass,
                      kTRecodeMissingWindowClass, kTRecodeContinWindowClass}) {
      while (ObjectID w = FindWindowObjectOfClass(c)) OMDisposeObject(&w);
    }
    OMSetClassRefCon(kTGenericExpressionClass, savedGeneralSet_);
    CriteriaDataSetTest::TearDown();
    while (WindowPeek w = LMGetWindowList()) DisposeWindow(&w->port);
  }

  /* A criteria named "Criteria <name>" in the data set's list, compiled
     unless asked not to. */
  ObjectID Criteria(const std::string& name, const std::string& text, bool compiled = true) {
    ObjectID c = NewComplexCriteriaFromText(doc_, PStr(name), UInt32(text.size()), text.data());
    EXPECT_NE(c, 0u);
    EXPECT_EQ(AddCriteriaToDataSet(ds_, c), noErr);
    if (compiled) {
      EXPECT_EQ(ExpressionCompile(c, owner_, inclusion_), kOMDone);
    }
    return c;
  }
  std::vector<ObjectID> CriteriaOfDataSet() const {
    SInt32 count = 0;
    Handle list = nullptr;
    std::vector<ObjectID> out;
    if (GetDataSetCriteriaList(ds_, &count, &list) == noErr && list != nullptr) {
      out.assign(reinterpret_cast<ObjectID*>(*list), reinterpret_cast<ObjectID*>(*list) + count);
      DisposeHandle(list);
    }
    return out;
  }

  uintptr_t savedGeneralSet_ = 0;
  ObjectID isMissing_ = 0;
};

TEST_F(CriteriaCommands, PopUpItemsApplyClearAndSelectRows) {
  const ObjectID big = Criteria("zeta", "x > 2");
  const ObjectID small = Criteria("alpha", "x < 3");
  /* No active criteria: item 1 is current, and choosing it changes nothing. */
  EXPECT_EQ(CurrentCriteriaItem(ds_), kNoCriteriaItem);
  EXPECT_EQ(ChooseCriteriaItem(ds_, kNoCriteriaItem, false), kOMDone);
  EXPECT_EQ(GetDataSetActiveCriteria(ds_), 0u);

  /* Sorted by name: "Criteria alpha" is item 4, "Criteria zeta" item 5. */
  ASSERT_EQ(ChooseCriteriaItem(ds_, 5, false), kOMDone);
  EXPECT_EQ(GetDataSetActiveCriteria(ds_), big);
  EXPECT_EQ(CurrentCriteriaItem(ds_), 5);
  EXPECT_EQ(Included(), (std::vector<bool>{false, true, false, true, false}));

  /* Command-choosing selects the rows of a criteria; the active one and the
     inclusion stay. */
  ASSERT_EQ(ChooseCriteriaItem(ds_, 4, true), kOMDone);
  EXPECT_EQ(GetDataSetActiveCriteria(ds_), big);
  EXPECT_EQ(Included(), (std::vector<bool>{false, true, false, true, false}));
  SInt32 count = 0;
  Handle ranges = nullptr;
  ASSERT_EQ(SelectionGetRanges(GetDataSetSelection(ds_), &count, &ranges), kOMDone);
  std::vector<SInt32> rows;
  for (SInt32 i = 0; i < count; ++i) {
    const CellRange& r = reinterpret_cast<const CellRange*>(*ranges)[i];
    EXPECT_EQ(r.left, 0);
    for (SInt32 row = r.top; row <= r.bottom; ++row) rows.push_back(row);
  }
  DisposeHandle(ranges);
  EXPECT_EQ(rows, (std::vector<SInt32>{1, 5}));
  (void)small;

  /* Item 1 includes every row again. */
  ASSERT_EQ(ChooseCriteriaItem(ds_, kNoCriteriaItem, false), kOMDone);
  EXPECT_EQ(GetDataSetActiveCriteria(ds_), 0u);
  EXPECT_EQ(Included(), (std::vector<bool>(5, true)));
}

TEST_F(CriteriaCommands, ACriteriaThatCannotBeEvaluatedLeavesThePreviousOneInForce) {
  const ObjectID good = Criteria("a", "x > 2");
  const ObjectID bad = Criteria("b", "x >", false);
  ASSERT_EQ(ApplyCriteria(ds_, good), kOMDone);
  EXPECT_NE(ApplyCriteria(ds_, bad), kOMDone);
  EXPECT_EQ(GetDataSetActiveCriteria(ds_), good);
  EXPECT_EQ(Included(), (std::vector<bool>{false, true, false, true, false}));
}

TEST_F(CriteriaCommands, TheListsButtonsFollowTheSelectedLines) {
  Criteria("a", "x > 2");
  Criteria("b", "x >", false);
  struct Case {
    std::vector<SInt16> lines;
    UInt8 buttons; /* 1 apply, 2 edit, 4 delete */
  } cases[] = {
      {{1}, 1},       {{3}, 1},    {{4}, 1 | 2 | 4}, {{5}, 2 | 4},
      {{1, 4}, 0},    {{4, 5}, 6}, {{}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CriteriaListButtons(ds_, c.lines.data(), SInt32(c.lines.size())), c.buttons)
        << "first line " << (c.lines.empty() ? 0 : c.lines[0]) << " of " << c.lines.size();
  }
}

TEST_F(CriteriaCommands, DeletingSeveralLinesDeletesExactlyTheSelectedCriteria) {
  const ObjectID a = Criteria("a", "x > 1");
  Criteria("b", "x > 2");
  const ObjectID c = Criteria("c", "x > 3");
  const ObjectID d = Criteria("d", "x > 4");
  /* Lines 5 and 7: criteria b and d. Each deletion shortens the list, so
     positions read after the first would name c instead of d. */
  const SInt16 lines[] = {5, 7};
  ASSERT_EQ(ActOnCriteriaLines(ds_, 3, lines, 2), kOMDone);
  EXPECT_EQ(CriteriaOfDataSet(), (std::vector<ObjectID>{a, c}));
  EXPECT_TRUE(OMValidObjectID(c));
  EXPECT_FALSE(OMValidObjectID(d));
  EXPECT_EQ(nbtest::AlertCount(), 2);
}

TEST_F(CriteriaCommands, ARefusedDeletionKeepsTheCriteria) {
  const ObjectID a = Criteria("a", "x > 1");
  nbtest::RecordAlerts(2);
  const SInt16 line = 4;
  ASSERT_EQ(ActOnCriteriaLines(ds_, 3, &line, 1), kOMDone);
  EXPECT_EQ(CriteriaOfDataSet(), (std::vector<ObjectID>{a}));
}

TEST_F(CriteriaCommands, ApplyingLinesOneAndACriteria) {
  Criteria("a", "x > 2");
  const SInt16 apply = 4;
  ASSERT_EQ(ActOnCriteriaLines(ds_, 1, &apply, 1), kOMDone);
  EXPECT_EQ(Included(), (std::vector<bool>{false, true, false, true, false}));
  const SInt16 all = 1;
  ASSERT_EQ(ActOnCriteriaLines(ds_, 1, &all, 1), kOMDone);
  EXPECT_EQ(GetDataSetActiveCriteria(ds_), 0u);
  EXPECT_EQ(Included(), (std::vector<bool>(5, true)));
}

TEST_F(CriteriaCommands, ANumberCriteriaThatFailsLeavesNothingBehind) {
  /* The fake function set has no random numbers: compiling fails. */
  const std::vector<ObjectID> before = CriteriaOfDataSet();
  EXPECT_NE(MakeNumberCriteria(ds_, 0.25), kOMDone);
  EXPECT_EQ(CriteriaOfDataSet(), before);
  EXPECT_EQ(GetDataSetActiveCriteria(ds_), 0u);
}

TEST_F(CriteriaCommands, DerivedColumnsGetTheirClassesAttributes) {
  struct Case {
    ClassID expression;
    UInt32 type, appearance, calcState;
  } cases[] = {
      {kTGenericExpressionClass, kExtendedType, kAppearanceContinuous, kCalcOnChange},
      {kTSeriesExpressionClass, kExtendedType, kAppearanceContinuous, kCalcOnRequest},
      {kTRandomSeriesExpressionClass, kExtendedType, kAppearanceContinuous, kCalcOnRequest},
      {kTRecodeMissingExpressionClass, kExtendedType, kAppearanceContinuous, kCalcOnChange},
  };
  for (const Case& c : cases) {
    const SInt32 columns = GetDataSetColumnCount(ds_);
    const ObjectID source = c.expression == kTRecodeMissingExpressionClass ? x_ : 0;
    const ObjectID v = NewDerivedColumnFrom(ds_, c.expression, source);
    ASSERT_NE(v, 0u) << c.expression;
    EXPECT_EQ(GetDataSetColumnCount(ds_), columns + 1);
    EXPECT_EQ(GetDataSetColumnVariable(ds_, columns), v) << "the last data column";
    EXPECT_EQ(GetVariableDataType(v), c.type);
    EXPECT_EQ(GetVariableAppearance(v), c.appearance);
    EXPECT_EQ(GetVariablesCalcState(v), c.calcState);
    EXPECT_EQ(GetVariableRowCount(v), 5);
    const ObjectID expression = GetVariablesDataSource(v);
    EXPECT_EQ(OMGetObjectClass(expression), c.expression);
    if (source != 0) {
      EXPECT_EQ(ExpressionGetSourceVariable(expression), source);
    }
  }
  /* Not offered for undo. */
  EXPECT_EQ(OMReturnTopTransaction(), 0u);
}

TEST_F(CriteriaCommands, ARecodeWhoseWindowCannotBeMadeLeavesNoColumnBehind) {
  /* Without an is-missing function the recode's window cannot write its
     skeleton and goes, taking the new empty column with it. */
  ftest::World().functions[isMissing_].groups = kGroupArithmetic;
  const SInt32 columns = GetDataSetColumnCount(ds_);
  EXPECT_EQ(NewDerivedColumnFrom(ds_, kTRecodeMissingExpressionClass, x_), 0u);
  EXPECT_EQ(GetDataSetColumnCount(ds_), columns);
  EXPECT_EQ(FindWindowObjectOfClass(kTRecodeMissingWindowClass), 0u);
}

TEST_F(CriteriaCommands, RecodesOfNominalColumns) {
  ObjectID category = 0;
  ASSERT_EQ(CreateCategoryVariable(doc_, PStr("Sex"), 2, &category), noErr);
  const ObjectID nominal = OMNewObject(kTDataVariableClass, doc_);
  SetVariableAttributeFields(nominal, kEnumType, 0, kAppearanceNominal, 0, category);
  OMSetNameString(nominal, PStr("sex"));
  EXPECT_EQ(TackOneVariableOntoDataSet(ds_, nominal), noErr);
  /* A nominal source has only the missing-value recode, which keeps its
     type and category; not analysed columns are no sources. */
  EXPECT_FALSE(RecodeSourceAllowed(nominal, kTRecodeContinExpressionClass));
  EXPECT_TRUE(RecodeSourceAllowed(nominal, kTRecodeMissingExpressionClass));
  EXPECT_TRUE(RecodeSourceAllowed(x_, kTRecodeContinExpressionClass));
  const ObjectID missing = NewDerivedColumnFrom(ds_, kTRecodeMissingExpressionClass, nominal);
  ASSERT_NE(missing, 0u);
  EXPECT_EQ(GetVariableDataType(missing), UInt32(kEnumType));
  EXPECT_EQ(GetVariableAppearance(missing), UInt32(kAppearanceNominal));
  EXPECT_EQ(GetVariableCategory(missing), category);
  SetVariableAttributeFields(nominal, kEnumType, 0, kAppearanceNotAnalysed, 0, category);
  EXPECT_FALSE(RecodeSourceAllowed(nominal, kTRecodeMissingExpressionClass));
}

TEST_F(CriteriaCommands, TheDataMenusUnavailableItemsAnswerTheAlertAndChangeNothing) {
  for (SInt16 item : {3, 9, 12, 15, 17, 0}) {
    const int alerts = nbtest::AlertCount();
    EXPECT_EQ(DataSetDoDataMenu(ds_, item), kOMDone);
    EXPECT_EQ(nbtest::AlertCount(), alerts + 1) << item;
    EXPECT_EQ(nbtest::LastAlert().id, 600) << item;
  }
  EXPECT_EQ(GetDataSetColumnCount(ds_), 2);
  EXPECT_EQ(OMReturnTopTransaction(), 0u);
}

}  // namespace
