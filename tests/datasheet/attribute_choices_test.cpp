/*
** Applying an attribute row's choice: to one column or to every selected
** whole column in one undoable step; refusals and failures leave every
** column as it was.
*/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data_access.h"
#include "data_set.h"
#include "datasheet_attributes.h"
#include "om_documents.h"
#include "om_transactions.h"
#include "platform/quickdraw/quickdraw.h"
#include "tests/dataset/dataset_fixture.h"
#include "tests/support/recorded_alerts.h"
#include "window_transactions.h"

namespace {

using nbtest::PStr;

// Each test starts from one data set with three double columns of three rows, two decimals each
// and no selection. Column c holds multiples of c, so the second holds 2, 4 and 6. The columns
// belong to the document, which is disposed of at the end, so they are not registered one by one.
class AttributeChoicesTest : public dstest::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    InitGraf(&qd.thePort);
    // Alerts are recorded and answered with item 1, which accepts the question in these tests. A
    // test that wants a refusal switches the answer to 2.
    nbtest::RecordAlerts(1);
    document_ = OMNewObject(kTDocumentClass, 0);
    ASSERT_EQ(CreateNewDataSet(document_, kTDataSetClass, PStr("Sheet"), &dataSet_), kOMDone);
    Handle ids = NewHandle(3 * sizeof(ObjectID));
    for (int c = 0; c < 3; ++c) {
      const ObjectID v = OMNewObject(kTDataVariableClass, document_);
      SetVariableAttributeFields(v, kDoubleType, 0, kAppearanceContinuous, 2, 0);
      EXPECT_EQ(SetVariableRowCount(v, 3), kOMDone);
      for (SInt32 row = 1; row <= 3; ++row) SetNumber(v, row, row * (c + 1));
      columns_.push_back(v);
      reinterpret_cast<ObjectID*>(*ids)[c] = v;
    }
    EXPECT_EQ(TackVariablesOntoDataSet(dataSet_, 3, ids, -2), kOMDone);
    DisposeHandle(ids);
  }
  // The order matters: transactions still open go first, then the undo kept for the data set, and
  // only then the document that holds the data set. The base class comes last. The ID is checked
  // because this also runs when SetUp stopped early.
  void TearDown() override {
    nbtest::StopRecordingAlerts();
    while (ObjectID t = OMReturnTopTransaction()) OMDisposeObject(&t);
    ForgetWindowUndo(dataSet_);
    if (OMValidObjectID(document_)) OMDisposeObject(&document_);
    DataTest::TearDown();
  }
  void SelectColumns(SInt32 first, SInt32 last) {
    const ObjectID selection = OMNewObject(kTDataSelectionClass, document_);
    // Row 0 to row 0 makes the range stand for whole columns, which is what lets a choice spread
    // over the selection.
    const CellRange range{0, first, 0, last};
    ASSERT_EQ(SelectionAddRange(selection, &range), kOMDone);
    ASSERT_EQ(SetDataSetSelection(dataSet_, selection), kOMDone);
  }
  std::vector<UInt16> Digits() const {
    std::vector<UInt16> out;
    for (ObjectID v : columns_) {
      VariableAttributes a{};
      qimGetVariableAttributes(v, &a);
      out.push_back(a.digits);
    }
    return out;
  }
  // The menu starts at zero decimals with item 1, so the item is one more than the digits: 5
  // digits are item 6. The rows array starts at the type row, hence the subtraction. Rows left at
  // zero carry no choice.
  static AttributeChoices DigitsChoice(UInt16 digits) {
    AttributeChoices c{};
    c.rows[kAttrDigitsRow - kAttrTypeRow] = {kDigitsMenu, UInt16(digits + 1)};
    return c;
  }
  ObjectID document_ = 0, dataSet_ = 0;
  std::vector<ObjectID> columns_;
};

TEST_F(AttributeChoicesTest, OneChoiceChangesEverySelectedColumnInOneUndoableStep) {
  SelectColumns(1, 3);
  // The clicked column is the middle one and lies inside the selection, so all three change. A
  // single undo then has to restore all three, which shows that they were changed in one step.
  ASSERT_EQ(ApplyAttributeChoices(dataSet_, columns_[1], DigitsChoice(5), true), kOMDone);
  EXPECT_EQ(Digits(), (std::vector<UInt16>{5, 5, 5}));
  UndoWindowTransaction(dataSet_);
  EXPECT_EQ(Digits(), (std::vector<UInt16>{2, 2, 2}));

  /* A column outside the selection changes alone. */
  SelectColumns(1, 2);
  ASSERT_EQ(ApplyAttributeChoices(dataSet_, columns_[2], DigitsChoice(4), true), kOMDone);
  EXPECT_EQ(Digits(), (std::vector<UInt16>{2, 2, 4}));
}

TEST_F(AttributeChoicesTest, AFailurePartWayThroughSeveralColumnsUndoesThemAll) {
  /* The last column is computed by an analysis: making it data again is
     not offered, so applying fails after the first two changed. */
  SetVariablesCalcState(columns_[2], kCalcFromSource);
  SelectColumns(1, 3);
  // Digits are chosen along with the calc state so that the first two columns really change before
  // the third fails. Without the rollback they would show 6.
  AttributeChoices c = DigitsChoice(6);
  c.rows[kAttrCalcStateRow - kAttrTypeRow] = {kCalcStateMenu, 1};
  EXPECT_EQ(ApplyAttributeChoices(dataSet_, columns_[0], c, true), 3);
  EXPECT_EQ(Digits(), (std::vector<UInt16>{2, 2, 2}));
  EXPECT_EQ(GetVariablesCalcState(columns_[2]), UInt32(kCalcFromSource));
}

TEST_F(AttributeChoicesTest, AnAnalysisColumnMadeDataIsReplacedByACopyOfItsValues) {
  /* The third column is filled from a source that holds 7, 8 and 9. */
  const ObjectID source = OMNewObject(kTDataVariableClass, document_);
  SetVariableAttributeFields(source, kDoubleType, 0, kAppearanceContinuous, 2, 0);
  ASSERT_EQ(SetVariableRowCount(source, 3), kOMDone);
  for (SInt32 row = 1; row <= 3; ++row) SetNumber(source, row, 6 + row);
  SetVariablesDataSource(columns_[2], source);
  SetVariablesCalcState(columns_[2], kCalcFromSource);
  // Nothing is selected, so the choice concerns this column alone. That is the case in which an
  // analysis column can be made data, after a question; among several columns the same choice
  // fails.
  AttributeChoices c{};
  c.rows[kAttrCalcStateRow - kAttrTypeRow] = {kCalcStateMenu, 1};
  ASSERT_EQ(ApplyAttributeChoices(dataSet_, columns_[2], c, true), kOMDone);
  EXPECT_EQ(nbtest::LastAlert().id, 608) << "asked first";

  // The column's place in the data set now holds a new variable, and columns_[2] is a dead ID from
  // here on, so helpers that walk columns_ must not be used any more in this test.
  const ObjectID copy = GetDataSetVariableAtColumn(dataSet_, 3);
  ASSERT_NE(copy, columns_[2]);
  EXPECT_FALSE(OMValidObjectID(columns_[2])) << "the analysis's own column is gone";
  EXPECT_EQ(GetVariablesCalcState(copy), UInt32(kCalcPlain));
  EXPECT_EQ(Numbers(copy), (std::vector<double>{7, 8, 9}));
  Str255 name;
  GetVariableName(copy, name);
  // A search allowed to start only at position 0 is a test for a prefix: it gives 0 when the name
  // begins with "Copy of " and npos otherwise.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(name + 1), name[0]).rfind("Copy of ", 0), 0u);

  UndoWindowTransaction(dataSet_);
  EXPECT_EQ(GetDataSetVariableAtColumn(dataSet_, 3), copy) << "nothing to undo";
}

TEST_F(AttributeChoicesTest, RefusalsShowTheirAlertAndChangeNothing) {
  struct Case {
    const char* what;
    bool lock;
    bool compact;
    SInt16 typeItem;
    OMStatus expected;
  };
  const Case cases[] = {
      {"compact member", false, true, 5, kAttrCompactMember},
      {"locked data set", true, false, 5, kAttrLocked},
  };
  // The cases share one data set and build on each other, so their order counts. The second column
  // is still a compact member when the data set is locked, and the second case therefore also
  // shows that the lock is reported ahead of the compact member.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    if (k.lock) {
      DSWordMessage m{};
      m.header.target = dataSet_;
      m.header.code = kDSMark;
      ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
    }
    if (k.compact) {
      ASSERT_EQ(SetVariablesCompact(columns_[1], OMNewObject(kTCompactVariableClass, document_)), kOMDone);
    }
    SelectColumns(1, 3);
    AttributeChoices c{};
    c.rows[0] = {kTypeMenu, UInt16(k.typeItem)};
    const int alerts = nbtest::AlertCount();
    // The clicked column is not the compact member; the second column of the selection is. One
    // column that cannot change refuses the choice for all of them.
    EXPECT_EQ(ApplyAttributeChoices(dataSet_, columns_[0], c, true), k.expected);
    EXPECT_EQ(nbtest::AlertCount(), alerts + 1);
    EXPECT_EQ(nbtest::LastAlert().id, 600);
    for (ObjectID v : columns_) {
      EXPECT_EQ(GetVariableDataType(v), UInt32(kDoubleType));
    }
  }
}

TEST_F(AttributeChoicesTest, ATypeThatMayLoseDataAsksFirstForSeveralColumns) {
  SelectColumns(1, 3);
  AttributeChoices c{};
  // Going from double to short can drop fractions and large values, which is why the question
  // comes. Answer 2 must leave all three columns double; answer 1 to the same choice then converts
  // them.
  c.rows[0] = {kTypeMenu, UInt16(TypeToTypeMenuItem(kShortType))};
  nbtest::RecordAlerts(2);
  EXPECT_EQ(ApplyAttributeChoices(dataSet_, columns_[0], c, true), kAttrTypeChangeRefused);
  EXPECT_EQ(nbtest::LastAlert().id, 608);
  for (ObjectID v : columns_) {
    EXPECT_EQ(GetVariableDataType(v), UInt32(kDoubleType));
  }
  nbtest::RecordAlerts(1);
  EXPECT_EQ(ApplyAttributeChoices(dataSet_, columns_[0], c, true), kOMDone);
  for (ObjectID v : columns_) {
    EXPECT_EQ(GetVariableDataType(v), UInt32(kShortType));
  }
}

TEST_F(AttributeChoicesTest, OneColumnWithValuesAsksToo) {
  AttributeChoices c{};
  c.rows[0] = {kTypeMenu, UInt16(TypeToTypeMenuItem(kShortType))};
  Str255 name;
  // The name is read beforehand so that the text of the question can be searched for it.
  GetVariableName(columns_[1], name);
  nbtest::RecordAlerts(2);
  EXPECT_EQ(ApplyAttributeChoices(dataSet_, columns_[1], c, true), kAttrTypeChangeRefused);
  EXPECT_EQ(nbtest::LastAlert().id, 608);
  EXPECT_NE(nbtest::LastAlert().text.find(std::string(reinterpret_cast<const char*>(name + 1), name[0])),
            std::string::npos)
      << "the question names the column: " << nbtest::LastAlert().text;
  EXPECT_EQ(GetVariableDataType(columns_[1]), UInt32(kDoubleType));
  nbtest::RecordAlerts(1);
  EXPECT_EQ(ApplyAttributeChoices(dataSet_, columns_[1], c, true), kOMDone);
  EXPECT_EQ(GetVariableDataType(columns_[1]), UInt32(kShortType));
  EXPECT_EQ(GetVariableDataType(columns_[0]), UInt32(kDoubleType)) << "only the clicked column changes";

  /* A column without values has nothing to lose: no question. */
  ObjectID empty = 0;
  // Looks one place past the counted columns, because the empty input column may stand behind
  // them, and stops at the first one found.
  for (SInt32 column = 1; column <= GetDataSetColumnCount(dataSet_) + 1 && empty == 0; ++column) {
    const ObjectID v = GetDataSetColumnVariable(dataSet_, column);
    if (v != 0 && ItsAnInputColumn(v)) empty = v;
  }
  ASSERT_NE(empty, 0u) << "the grey new column";
  // Answer 2 would turn any question into a refusal, so the choice can succeed only if none is
  // asked. The alert count, taken just before, confirms it.
  nbtest::RecordAlerts(2);
  const int before = nbtest::AlertCount();
  c.rows[0] = {kTypeMenu, UInt16(TypeToTypeMenuItem(kTextType))};
  EXPECT_EQ(ApplyAttributeChoices(dataSet_, empty, c, true), kOMDone);
  EXPECT_EQ(nbtest::AlertCount(), before);
  EXPECT_EQ(GetVariableDataType(empty), UInt32(kTextType));
}

/* A text column becomes a category whose levels are its own texts: no
   value is lost, so nothing is asked, and every row keeps its text. */
TEST_F(AttributeChoicesTest, TextBecomesACategoryWithoutAQuestion) {
  const ObjectID v = OMNewObject(kTDataVariableClass, document_);
  SetVariableAttributeFields(v, kTextType, 0, kAppearanceNominal, 0, 0);
  // Five rows with only two different texts, so several rows must share a level and still read
  // back their own text.
  const std::vector<std::string> texts = {"red", "blue", "red", "blue", "blue"};
  ASSERT_EQ(SetVariableRowCount(v, SInt32(texts.size())), kOMDone);
  for (size_t i = 0; i < texts.size(); ++i) SetText(v, SInt32(i + 1), texts[i]);
  Handle ids = NewHandle(sizeof(ObjectID));
  *reinterpret_cast<ObjectID*>(*ids) = v;
  ASSERT_EQ(TackVariablesOntoDataSet(dataSet_, 1, ids, -2), kOMDone);
  DisposeHandle(ids);
  AttributeChoices c{};
  c.rows[0] = {kTypeMenu, UInt16(TypeToTypeMenuItem(kEnumType))};
  nbtest::RecordAlerts(2);
  const int before = nbtest::AlertCount();
  EXPECT_EQ(ApplyAttributeChoices(dataSet_, v, c, true), kOMDone);
  EXPECT_EQ(nbtest::AlertCount(), before) << nbtest::LastAlert().text;
  EXPECT_EQ(GetVariableDataType(v), UInt32(kEnumType));
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(Text(v, SInt32(i + 1)), texts[i]) << "row " << i + 1;
}

}  // namespace
