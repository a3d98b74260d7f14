/*
** A formula column of a data set from end to end: a data variable with calc
** state 2 whose data source is a general formula, compiled and evaluated,
** recalculated by the transaction's change propagation when a column it
** reads changes (only the changed rows), left alone by a lesser change,
** marked for recalculation after asking once when a column it reads goes,
** and kept in a document file.
**
** The fake function set and owner of the formula tests stand in for the
** function library and for the data set's name lookup.
*/
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data_set.h"
#include "expressions.h"
#include "tests/formula/expression_test_text.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_transactions.h"
#include "support/recalc_preference.h"
#include "support/recorded_alerts.h"
#include "platform/resources/resource_manager.h"
#include "tests/formula/formula_test_fixture.h"
#include "tests/objects/document_files_fixture.h"
#include "variables.h"

namespace {

using extest::TextOf;

using nbtest::PStr;

// Fixture for the tests of a live formula column. Each test starts with column A holding 1 to 4
// and column Twice holding zeros, whose data source is the text "A * 2 + 1", not yet compiled. A
// test that needs propagation calls CompileAndEvaluate first, because compiling is what ties Twice
// to A.
class FormulaColumn : public ftest::FormulaTest {
 protected:
  void SetUp() override {
    FormulaTest::SetUp();
    AddArithmetic();
    // The class's reference constant is shared by every generic expression, so the old value is
    // kept here and put back in TearDown. Otherwise later tests would compile with this fixture's
    // function set.
    savedSet_ = OMGetClassRefCon(kTGenericExpressionClass);
    OMSetClassRefCon(kTGenericExpressionClass, set_);
    // The number is the answer that recorded alerts get: with 1 the rebuild question is accepted,
    // with 2 it is refused.
    nbtest::RecordAlerts(1);
    nbtest::UseRecalcPreference(0);
    doc_ = OMNewObject(kTDocumentClass, 0);
    ASSERT_EQ(CreateNewDataSet(doc_, kTDataSetClass, PStr("Survey"), &ds_), kOMDone);
    a_ = DocColumn("A", {1, 2, 3, 4});
    // The fake owner finds the name "A" through this map, so without the entry the formula would
    // not compile.
    ftest::World().columns["A"] = a_;
    r_ = DocColumn("Twice", {0, 0, 0, 0});
    expr_ = OMNewObject(kTGenericExpressionClass, doc_);
    const std::string text = "A * 2 + 1";
    ASSERT_EQ(ExpressionSetText(expr_, UInt32(text.size()), text.data()), kOMDone);
    SetVariablesDataSource(r_, expr_);
    SetVariablesCalcState(r_, kCalcOnChange);
    // The ids stand in column order, A before Twice. The handle stays the caller's and is disposed
    // of after the call.
    Handle ids = NewHandle(2 * sizeof(ObjectID));
    reinterpret_cast<ObjectID*>(*ids)[0] = a_;
    reinterpret_cast<ObjectID*>(*ids)[1] = r_;
    ASSERT_EQ(TackVariablesOntoDataSet(ds_, 2, ids, -2), kOMDone);
    DisposeHandle(ids);
    ASSERT_EQ(SetDataSetRowCount(ds_, 4), kOMDone);
  }

  // Some tests leave their transactions alive, so those go first, while the document they worked
  // on still exists. The loop ends when no top transaction is left.
  void TearDown() override {
    while (ObjectID t = OMReturnTopTransaction()) OMDisposeObject(&t);
    OMSetClassRefCon(kTGenericExpressionClass, savedSet_);
    // The document may be missing if SetUp stopped early at a failed assertion, hence the check.
    if (OMValidObjectID(doc_)) OMDisposeObject(&doc_);
    FormulaTest::TearDown();
  }

  // Makes a numeric column in the document. Rows count from 1, so values[0] lands in row 1, and
  // the row count is set first so that the rows exist to be written.
  ObjectID DocColumn(const char* name, const std::vector<double>& values) {
    ObjectID v = OMNewObject(kTDataVariableClass, doc_);
    SetVariableAttributeFields(v, kDoubleType, 0, kAppearanceContinuous, 2, 0);
    OMSetNameString(v, PStr(name));
    EXPECT_EQ(SetVariableRowCount(v, SInt32(values.size())), kOMDone);
    for (size_t i = 0; i < values.size(); ++i) SetNumber(v, SInt32(i + 1), values[i]);
    return v;
  }

  // Compiles before evaluating and checks the starting result: 1, 2, 3, 4 give 3, 5, 7, 9. A
  // failed assertion here leaves only this helper, and the calling test runs on.
  void CompileAndEvaluate() {
    ASSERT_EQ(ExpressionCompile(expr_, owner_, r_), kOMDone);
    ASSERT_EQ(ExpressionEvaluate(expr_, r_, 0), kOMDone);
    ASSERT_EQ(Values(r_), (std::vector<double>{3, 5, 7, 9}));
  }

  /* Rows a recalculation should not touch get values the formula never gives. */
  void Poison(std::initializer_list<SInt32> rows) {
    // With A * 2 + 1 a result of -1 would need A to be -1, which no test stores. A row that still
    // reads -1 was therefore not recomputed.
    for (SInt32 row : rows) SetNumber(r_, row, -1);
  }

  // Runs the edit between the begin and the end of one transaction, so the recalculation it causes
  // has been done when this returns. The transaction is returned alive: the caller may undo and
  // dispose of it, or leave it to TearDown. EXPECT is used because ASSERT cannot be used in a
  // function that returns a value.
  template <typename Edit>
  ObjectID InTransaction(const char* name, Edit edit) {
    ObjectID t = 0;
    EXPECT_EQ(OMBeginTransaction(PStr(name), &t), kOMDone);
    edit();
    EXPECT_EQ(OMEndTransaction(t), kOMDone);
    return t;
  }

  // Looks only at the direct predecessors, while FormulaDependsOn also follows chains. The list
  // can be null, and the caller must dispose of it.
  static bool DependsOn(ObjectID dependent, ObjectID predecessor) {
    UInt32 n = 0;
    Handle list = nullptr;
    OMReturnObjectPredecessors(dependent, &n, &list);
    bool found = false;
    for (UInt32 i = 0; list != nullptr && i < n; ++i) found |= reinterpret_cast<ObjectID*>(*list)[i] == predecessor;
    if (list != nullptr) DisposeHandle(list);
    return found;
  }

  uintptr_t savedSet_ = 0;
  ObjectID doc_ = 0, ds_ = 0, a_ = 0, r_ = 0, expr_ = 0;
};

TEST_F(FormulaColumn, CompiledFormulaFillsItsColumnAndTiesItToItsSource) {
  CompileAndEvaluate();
  EXPECT_TRUE(ExpressionHasCode(expr_));
  EXPECT_TRUE(DependsOn(r_, a_));
  EXPECT_TRUE(FormulaDependsOn(r_, a_));
  EXPECT_FALSE(FormulaDependsOn(a_, r_));
  // Twice is computed by a formula and still gets false here, so this call must not be used to ask
  // whether a column has a formula of its own.
  EXPECT_FALSE(VariableFollowsFormula(r_));
}

TEST_F(FormulaColumn, ASourceEditRecomputesExactlyTheChangedRows) {
  CompileAndEvaluate();
  // Rows 1 and 3 are not edited below and must stay at -1. A full recalculation would turn them
  // into 3 and 7. The edited rows become 10 * 2 + 1 = 21 and 20 * 2 + 1 = 41.
  Poison({1, 3});
  InTransaction("Edit", [&] {
    SetNumber(a_, 2, 10);
    SetNumber(a_, 4, 20);
  });
  EXPECT_EQ(Values(r_), (std::vector<double>{-1, 21, -1, 41}));
}

TEST_F(FormulaColumn, ALesserChangeLeavesTheColumnUntouched) {
  CompileAndEvaluate();
  // All four rows are spoiled, so a recalculation of even one of them would show in either of the
  // checks below.
  Poison({1, 2, 3, 4});
  InTransaction("Look", [&] { EXPECT_EQ(OMImChanging(a_, kChangeEdit), kOMDone); });
  EXPECT_EQ(Values(r_), (std::vector<double>{-1, -1, -1, -1}));
  // An edit that names no rows leaves nothing to recompute, and is no failure.
  InTransaction("Touch", [&] { EXPECT_EQ(OMImChanging(a_, kChangeOtherEdit), kOMDone); });
  EXPECT_EQ(Values(r_), (std::vector<double>{-1, -1, -1, -1}));
}

TEST_F(FormulaColumn, RemovingASourceAsksOnceAndMarksTheColumnForLater) {
  CompileAndEvaluate();
  // Column indexes start at 1, so a result of 0 or less would mean that A is not in the data set,
  // and the range passed to the removal would be wrong.
  const SInt32 column = GetColumnIndexFromId(ds_, a_);
  ASSERT_GT(column, 0);
  ObjectID t = InTransaction("Clear", [&] {
    SetNumber(a_, 1, 5);   // undoable work before the column goes
    ASSERT_EQ(YankVariablesFromDataSet(ds_, column, column, 0), kOMDone);
    // The disposal takes the address of an id, so it gets a copy and the fixture's own member is
    // left alone.
    ObjectID gone = a_;
    OMDisposeObject(&gone);
  });
  // The column is edited, taken out and disposed of in one transaction, and still the question
  // comes once.
  EXPECT_EQ(nbtest::AlertCount(), 1);
  const nbtest::RecordedAlert alert = nbtest::LastAlert();
  EXPECT_EQ(alert.id, kExpressionRebuildAlert);
  Str255 text;
  GetIndString(text, kExpressionTextList, kExpressionRebuildItem);
  // A Str255 keeps its length in byte 0 and its characters from byte 1.
  EXPECT_EQ(alert.text, std::string(reinterpret_cast<char*>(text + 1), text[0]));
  EXPECT_EQ(GetVariablesCalcState(r_), UInt32(kCalcOnRequest));

  ObjectID redo = 0;
  // Undoing must also restore the calc state, which shows that the change to on-request was
  // recorded in the same transaction as the removal.
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  OMDisposeObject(&t);
  EXPECT_EQ(GetVariablesCalcState(r_), UInt32(kCalcOnChange));
  if (redo != 0) OMDisposeObject(&redo);
}

TEST_F(FormulaColumn, ARefusedRebuildKeepsTheColumnFollowingItsFormula) {
  CompileAndEvaluate();
  // From here on the rebuild question is answered with a refusal.
  nbtest::RecordAlerts(2);
  // The message is sent directly instead of waiting for propagation, so that the test can see the
  // status it returns.
  ExpressionRecalcMessage m{};
  m.header.target = expr_;
  m.header.code = kExprRecalculate;
  m.variable = r_;
  ObjectID t = 0;
  ASSERT_EQ(OMBeginTransaction(PStr("Clear"), &t), kOMDone);
  SetNumber(a_, 1, 5);
  // An enquirer that reports the source as disposed.
  Handle enquirer = NewHandleClear(Size(kChangeEnquirerHeaderSize + sizeof(ChangeNote)));
  const UInt32 tag = kChangeEnquirerTag, count = 1;
  // The block starts with a 4-byte tag and a 4-byte count of notes. The notes follow at
  // kChangeEnquirerHeaderSize, and the rest of the header stays zero from NewHandleClear.
  std::memcpy(*enquirer, &tag, 4);
  std::memcpy(*enquirer + 4, &count, 4);
  // A itself still exists. Only the note says that it was disposed of, and that is enough to raise
  // the question.
  ChangeNote note{0, a_, SInt32(kChangeDisposed), 0};
  std::memcpy(*enquirer + kChangeEnquirerHeaderSize, &note, sizeof note);
  m.enquirer = enquirer;
  // A refusal comes back as a cancel, and the calc state must not have been lowered by then.
  EXPECT_EQ(OMSendMessage(&m.header), kOMCancelled);
  EXPECT_EQ(nbtest::AlertCount(), 1);
  EXPECT_EQ(GetVariablesCalcState(r_), UInt32(kCalcOnChange));
  DisposeHandle(enquirer);
  EXPECT_EQ(OMEndTransaction(t), kOMDone);
}

TEST_F(FormulaColumn, RecalcPolicyFollowsThePreference) {
  // The first three fields are the inputs in the order evaluate, now, preference. They are
  // followed by the calc state before the call, whether the column gets filled, and the calc state
  // after it.
  struct Case {
    UInt8 evaluate, now, preference;
    UInt32 calcState;
    bool filled;
    UInt32 stateAfter;
  };
  // Without evaluate the formula is only compiled. With now set, the column is filled even under
  // preference 1. Without now, preference 1 leaves the values alone and lowers the state to
  // on-request, and a column already on request is not filled even under preference 0.
  const Case cases[] = {
      {0, 0, 0, kCalcOnChange, false, kCalcOnChange},  {1, 1, 1, kCalcOnChange, true, kCalcOnChange},
      {1, 0, 0, kCalcOnChange, true, kCalcOnChange},   {1, 0, 1, kCalcOnChange, false, kCalcOnRequest},
      {1, 0, 0, kCalcOnRequest, false, kCalcOnRequest},
      // A stored choice beyond the two the panel offers defers as well.
      {1, 0, 2, kCalcOnChange, false, kCalcOnRequest},
  };
  // Values, calc state and preference are set again for each case, so no case depends on the
  // results of the one before.
  for (const Case& c : cases) {
    Poison({1, 2, 3, 4});
    SetVariablesCalcState(r_, c.calcState);
    nbtest::UseRecalcPreference(c.preference);
    EXPECT_EQ(RecalcExpressionPerPolicy(owner_, r_, expr_, c.evaluate, c.now), kOMDone);
    EXPECT_TRUE(ExpressionHasCode(expr_));
    // Row 1 stands for the column: 1 * 2 + 1 = 3 if filled, -1 if not. The casts to int keep the
    // UInt8 fields from printing as characters.
    EXPECT_EQ(Values(r_)[0], c.filled ? 3 : -1) << int(c.evaluate) << int(c.now) << int(c.preference);
    EXPECT_EQ(GetVariablesCalcState(r_), c.stateAfter);
  }
  nbtest::UseRecalcPreference(0);
  // A formula that does not compile asks for its window, which cannot be
  // made here (no screen, no window template): the failure is passed on.
  const std::string wrong = "Unknown * 2";
  ASSERT_EQ(ExpressionSetText(expr_, UInt32(wrong.size()), wrong.data()), kOMDone);
  EXPECT_NE(RecalcExpressionPerPolicy(owner_, r_, expr_, 1, 1), kOMDone);
  // The code of the earlier, good formula must be gone too, or the column could be computed from a
  // text it no longer has.
  EXPECT_FALSE(ExpressionHasCode(expr_));
}

/* The data set in a file: the formula column keeps its formula, calc state
   and, for a recode, the column it is built on. */
class FormulaColumnDocument : public omtest::DocumentFiles {
 protected:
  void SetUp() override {
    DocumentFiles::SetUp();
    InitDataTypeTable();
  }
  void TearDown() override {
    while (ObjectID t = OMReturnTopTransaction()) OMDisposeObject(&t);
    DocumentFiles::TearDown();
  }

  /* The reopened document's data set: the one of its class in it. */
  static ObjectID FindDataSet(ObjectID d) {
    // The list covers every data set that exists, not just this document's, so the owner document
    // decides. The ids are copied out so that the handle can go at once, and an empty list is
    // never dereferenced.
    UInt32 n = 0;
    Handle all = nullptr;
    OMCreateObjectList(kTDataSetClass, &n, &all);
    std::vector<ObjectID> sets(n);
    if (n > 0) std::memcpy(sets.data(), *all, n * sizeof(ObjectID));
    if (all != nullptr) DisposeHandle(all);
    auto it = std::find_if(sets.begin(), sets.end(), [d](ObjectID o) { return OMGetObjectDocument(o) == d; });
    return it == sets.end() ? 0 : *it;
  }

  // Returns the first column with exactly this name, or 0 if there is none. Columns count from 1
  // to the count inclusive.
  static ObjectID ColumnNamed(ObjectID ds, const std::string& name) {
    for (SInt32 c = 1; c <= GetDataSetColumnCount(ds); ++c) {
      ObjectID v = GetDataSetColumnVariable(ds, c);
      if (NameOfObject(v) == name) return v;
    }
    return 0;
  }

};

// Nothing is compiled before saving, so what comes back can only rest on the text, the calc states
// and the recode's source.
TEST_F(FormulaColumnDocument, ReopenedFormulaColumnKeepsItsFormula) {
  ObjectID d = OMNewObject(kTDocumentClass, 0);
  ObjectID ds = 0;
  ASSERT_EQ(CreateNewDataSet(d, kTDataSetClass, PStr("Survey"), &ds), kOMDone);
  std::vector<ObjectID> columns;
  for (const char* name : {"Income", "Twice", "Recoded"}) {
    ObjectID v = OMNewObject(kTDataVariableClass, d);
    SetVariableAttributeFields(v, kDoubleType, 0, kAppearanceContinuous, 2, 0);
    OMSetNameString(v, PStr(name));
    ASSERT_EQ(SetVariableRowCount(v, 3), kOMDone);
    columns.push_back(v);
  }
  ObjectID formula = OMNewObject(kTGenericExpressionClass, d);
  const std::string text = "Income * 2";
  ASSERT_EQ(ExpressionSetText(formula, UInt32(text.size()), text.data()), kOMDone);
  SetVariablesDataSource(columns[1], formula);
  SetVariablesCalcState(columns[1], kCalcOnChange);
  ObjectID recode = OMNewObject(kTRecodeMissingExpressionClass, d);
  const std::string recodeText = "if Income > 3 then 1 else 0";
  ASSERT_EQ(ExpressionSetText(recode, UInt32(recodeText.size()), recodeText.data()), kOMDone);
  ASSERT_EQ(ExpressionSetSourceVariable(recode, columns[0]), kOMDone);
  SetVariablesDataSource(columns[2], recode);
  SetVariablesCalcState(columns[2], kCalcOnRequest);
  Handle ids = NewHandle(Size(columns.size() * sizeof(ObjectID)));
  std::memcpy(*ids, columns.data(), columns.size() * sizeof(ObjectID));
  ASSERT_EQ(TackVariablesOntoDataSet(ds, SInt32(columns.size()), ids, -2), kOMDone);
  DisposeHandle(ids);

  ASSERT_EQ(SaveAs(d, ds, "formulas.nkd"), kOMDone);
  // The original goes before the file is opened, so the columns checked below cannot be the old
  // ones.
  OMDisposeObject(&d);
  OMStatus status = kOMDone;
  ObjectID back = OpenFile("formulas.nkd", &status);
  ASSERT_EQ(status, kOMDone);
  ASSERT_NE(back, 0u);
  ObjectID ds2 = FindDataSet(back);
  ASSERT_NE(ds2, 0u);
  ObjectID income = ColumnNamed(ds2, "Income"), twice = ColumnNamed(ds2, "Twice"),
           recoded = ColumnNamed(ds2, "Recoded");
  ASSERT_NE(income, 0u);
  ASSERT_NE(twice, 0u);
  ASSERT_NE(recoded, 0u);

  ObjectID formula2 = GetVariablesDataSource(twice);
  EXPECT_EQ(OMGetObjectClass(formula2), ClassID(kTGenericExpressionClass));
  EXPECT_EQ(TextOf(formula2), text);
  EXPECT_FALSE(ExpressionHasCode(formula2)) << "the code is compiled again, never stored";
  EXPECT_EQ(GetVariablesCalcState(twice), UInt32(kCalcOnChange));
  EXPECT_TRUE(VariableHasFormula(twice));

  ObjectID recode2 = GetVariablesDataSource(recoded);
  EXPECT_EQ(OMGetObjectClass(recode2), ClassID(kTRecodeMissingExpressionClass));
  EXPECT_EQ(TextOf(recode2), recodeText);
  // The source must be the Income column of the reopened document, so the stored reference has to
  // be resolved to the new object.
  EXPECT_EQ(ExpressionGetSourceVariable(recode2), income);
  EXPECT_EQ(GetVariablesCalcState(recoded), UInt32(kCalcOnRequest));
  OMDisposeObject(&back);
}

}  // namespace
