/*
** A data set's window, when it is set up, compiles the formulas of its
** computed columns against the sheet; a document written with another
** floating format has those columns evaluated again and counts as changed.
*/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data_column.h"
#include "data_set.h"
#include "datasheet_window.h"
#include "expressions.h"
#include "om_classes.h"
#include "om_documents.h"
#include "om_flatten.h"
#include "om_transactions.h"
#include "platform/display/headless.h"
#include "platform/quickdraw/quickdraw.h"
#include "support/recalc_preference.h"
#include "support/recorded_alerts.h"
#include "tests/formula/formula_test_fixture.h"
#include "variables.h"

namespace {

using nbtest::PStr;

class SheetFormulas : public ftest::FormulaTest {
 protected:
  void SetUp() override {
    FormulaTest::SetUp();
    AddArithmetic();
    InitGraf(&qd.thePort);
    nbdisplay::UseHeadless(800, 600);
    InitWindows();
    savedSet_ = OMGetClassRefCon(kTGenericExpressionClass);
    OMSetClassRefCon(kTGenericExpressionClass, set_);
    nbtest::RecordAlerts(1);
    nbtest::UseRecalcPreference(0);
    doc_ = OMNewObject(kTDocumentClass, 0);
    ASSERT_EQ(CreateNewDataSet(doc_, kTDataSetClass, PStr("Survey"), &ds_), kOMDone);
    a_ = DocColumn("A", {1, 2, 3});
    twice_ = DocColumn("Twice", {0, 0, 0});
    formula_ = OMNewObject(kTGenericExpressionClass, doc_);
    const std::string text = "A * 2";
    ASSERT_EQ(ExpressionSetText(formula_, UInt32(text.size()), text.data()), kOMDone);
    SetVariablesDataSource(twice_, formula_);
    SetVariablesCalcState(twice_, kCalcOnChange);
    Handle ids = NewHandle(2 * sizeof(ObjectID));
    reinterpret_cast<ObjectID*>(*ids)[0] = a_;
    reinterpret_cast<ObjectID*>(*ids)[1] = twice_;
    ASSERT_EQ(TackVariablesOntoDataSet(ds_, 2, ids, -2), kOMDone);
    DisposeHandle(ids);
    ReturnDataSetPtr(ds_)->modified = 0;
  }
  void TearDown() override {
    if (DataSetWindow* w = FindDataSetWindow(ds_)) DisposeDataSetWindow(&w);
    while (ObjectID t = OMReturnTopTransaction()) OMDisposeObject(&t);
    OMSetClassRefCon(kTGenericExpressionClass, savedSet_);
    if (OMValidObjectID(doc_)) OMDisposeObject(&doc_);
    FormulaTest::TearDown();
  }
  ObjectID DocColumn(const char* name, const std::vector<double>& values) {
    ObjectID v = OMNewObject(kTDataVariableClass, doc_);
    SetVariableAttributeFields(v, kDoubleType, 0, kAppearanceContinuous, 2, 0);
    OMSetNameString(v, PStr(name));
    EXPECT_EQ(SetVariableRowCount(v, SInt32(values.size())), kOMDone);
    for (size_t i = 0; i < values.size(); ++i) SetNumber(v, SInt32(i + 1), values[i]);
    return v;
  }
  /* As if the document had been read from a file of that floating format. */
  void DocumentFloatFormat(UInt32 format) {
    reinterpret_cast<DocumentRecord*>(*OMGetObjectData(doc_))->floatFormat = format;
  }
  uintptr_t savedSet_ = 0;
  ObjectID doc_ = 0, ds_ = 0, a_ = 0, twice_ = 0, formula_ = 0;
};

TEST_F(SheetFormulas, SettingUpTheWindowCompilesComputedColumns) {
  struct Case {
    UInt32 format;
    std::vector<double> twice; /* the column after set-up */
    UInt8 modified;
  } cases[] = {
      {kExtFormatDouble, {0, 0, 0}, 0}, /* compiled only: the stored values stand */
      {kExtFormat80, {2, 4, 6}, 1},     /* another platform's values: evaluated again */
  };
  for (const Case& c : cases) {
    /* Each round starts from a formula never compiled. */
    formula_ = OMNewObject(kTGenericExpressionClass, doc_);
    const std::string text = "A * 2";
    ASSERT_EQ(ExpressionSetText(formula_, UInt32(text.size()), text.data()), kOMDone);
    SetVariablesDataSource(twice_, formula_);
    for (SInt32 row = 1; row <= 3; ++row) SetNumber(twice_, row, 0);
    ReturnDataSetPtr(ds_)->modified = 0;
    DocumentFloatFormat(c.format);
    ASSERT_FALSE(ExpressionHasCode(formula_));
    DataSetWindow* w = NewDataSetWindow(ds_, PStr("Survey"));
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(ExpressionHasCode(formula_)) << c.format;
    EXPECT_EQ(Values(twice_), c.twice) << c.format;
    EXPECT_EQ(ReturnDataSetPtr(ds_)->modified, c.modified) << c.format;
    DisposeDataSetWindow(&w);
  }
}

/* The compile error is the formula's to show; the sheet opens all the same. */
TEST_F(SheetFormulas, AFormulaThatNoLongerCompilesDoesNotStopTheSheet) {
  const std::string wrong = "A * Nowhere";
  ASSERT_EQ(ExpressionSetText(formula_, UInt32(wrong.size()), wrong.data()), kOMDone);
  DataSetWindow* w = NewDataSetWindow(ds_, PStr("Survey"));
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(ExpressionHasCode(formula_));
  EXPECT_EQ(Values(twice_), (std::vector<double>{0, 0, 0}));
}

}  // namespace
