/*
** The data set access interface's composites: removing, replacing and
** gathering columns through the data set's messages, new columns made like
** others, the sheet's checks and the row edits of selections.
*/
#include <gtest/gtest.h>

#include <vector>

#include "data_access.h"
#include "data_set.h"
#include "om_classes.h"
#include "data_variables.h"
#include "om_transactions.h"
#include "support/recorded_alerts.h"
#include "platform/memory/memory.h"
#include "tests/dataset/dataset_fixture.h"
#include "platform/win32/session.h"

namespace {

// Each test starts from a fresh data set with five double columns of three rows. Column i holds i,
// i + 0.5 and 7, so vars_[2] reads 2, 2.5, 7; the expected numbers below come from this. vars_
// keeps the order of creation and isn't updated when a test moves, replaces or removes columns, so
// the current order has to be read through Columns().
class DataAccessSetTest : public dstest::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    ds_ = Keep(OMNewObject(kTDataSetClass, 0));
    ASSERT_NE(ds_, 0u);
    for (int i = 0; i < 5; ++i) {
      vars_.push_back(Column(kDoubleType, {double(i), double(i) + 0.5, 7}));
      ASSERT_EQ(TackOneVariableOntoDataSet(ds_, vars_.back()), noErr);
    }
  }
  // The loop ends only when no top transaction is left, so each disposal has to take its object
  // off the top. It runs before the base class's teardown, while the objects the transactions may
  // refer to still exist.
  void TearDown() override {
    while (ObjectID t = OMReturnTopTransaction()) OMDisposeObject(&t);
    DataTest::TearDown();
  }

  // Reads the current order from the data set itself. Columns count from 1, and the loop stops one
  // short of the column count: with five variables the count is 6 and columns 1 to 5 are returned.
  std::vector<ObjectID> Columns() {
    std::vector<ObjectID> out;
    /* The last column is the sheet's input column. */
    for (SInt32 c = 1; c < GetDataSetColumnCount(ds_); ++c) out.push_back(GetDataSetVariableAtColumn(ds_, c));
    return out;
  }

  ObjectID ds_ = 0;
  std::vector<ObjectID> vars_;
};

TEST_F(DataAccessSetTest, ReplaceRemoveAndGatherKeepTheColumnOrder) {
  const auto& v = vars_;
  ASSERT_EQ(Columns(), (std::vector<ObjectID>{v[0], v[1], v[2], v[3], v[4]}));
  SInt32 firstRow, firstColumn, lastRow, lastColumn;
  ASSERT_EQ(GetDataSetBounds(ds_, &firstRow, &firstColumn, &lastRow, &lastColumn), noErr);
  EXPECT_EQ(lastRow, 3);
  // The bounds take in the input column that Columns() leaves out, so the last column is the full
  // count.
  EXPECT_EQ(lastColumn, GetDataSetColumnCount(ds_));

  ObjectID fresh = Column(kDoubleType, {1, 2, 3});
  ASSERT_EQ(ReplaceDataSetVariable(ds_, v[3], fresh), noErr);
  EXPECT_EQ(Columns(), (std::vector<ObjectID>{v[0], v[1], v[2], fresh, v[4]})) << "the new variable takes column 4";
  EXPECT_EQ(ReplaceDataSetVariable(ds_, v[3], fresh), 3) << "no longer a column";

  ObjectID stranger = Column(kDoubleType, {1});
  EXPECT_EQ(DSRemoveOneVariable(ds_, stranger, 0), 3);
  // A column stands here where the data set belongs. Both refusals answer 3, and the size check
  // that follows shows that neither took a column away.
  EXPECT_EQ(DSRemoveOneVariable(v[0], v[1], 0), 3) << "not a data set";
  EXPECT_EQ(Columns().size(), 5u);

  Handle list = NewHandle(3 * sizeof(ObjectID));
  const ObjectID order[] = {v[1], v[4], fresh};
  std::memcpy(*list, order, sizeof order);
  // The first listed column stays where it is and the others are placed behind it in list order.
  // From v0 v1 v2 fresh v4, gathering v1, v4, fresh gives v0 v1 v4 fresh v2, with the unlisted v2
  // pushed to the end.
  ASSERT_EQ(GatherDataSetColumns(ds_, 3, list), noErr);
  EXPECT_EQ(Columns(), (std::vector<ObjectID>{v[0], v[1], v[4], fresh, v[2]}));
  // Only the first entry of the handle is overwritten; the count of 1 keeps the old second and
  // third entries out of the request.
  std::memcpy(*list, &stranger, sizeof stranger);
  EXPECT_EQ(GatherDataSetColumns(ds_, 1, list), 3);
  EXPECT_EQ(GatherDataSetColumns(ds_, 0, list), 3);
  DisposeHandle(list);

  ASSERT_EQ(DSRemoveOneVariable(ds_, v[4], 0), noErr);
  EXPECT_EQ(Columns(), (std::vector<ObjectID>{v[0], v[1], fresh, v[2]}));
}

TEST_F(DataAccessSetTest, InclusionVariableIsMadeOnceAndColumnsReadDirectly) {
  ObjectID first = 0, second = 0;
  ASSERT_EQ(EnsureDataSetHasAnIncludeVar(ds_, &first), noErr);
  ASSERT_NE(first, 0u);
  EXPECT_EQ(GetVariableRowCount(first), 3);
  ASSERT_EQ(EnsureDataSetHasAnIncludeVar(ds_, &second), noErr);
  EXPECT_EQ(second, first) << "the second call finds the first one's variable";
  ObjectID none = 0;
  EXPECT_NE(EnsureDataSetHasAnIncludeVar(vars_[0], &none), noErr) << "not a data set";
  EXPECT_EQ(none, 0u);

  SInt32 rows = 0;
  ColumnValueReader reader = nullptr;
  Handle context = nullptr;
  ASSERT_EQ(VariableValueAccessor(vars_[2], &rows, &reader, &context), noErr);
  EXPECT_EQ(rows, 3);
  ASSERT_NE(reader, nullptr);
  Finger f;
  ClearFinger(&f);
  FingerMimic(&f, vars_[2]);
  // The reader takes its context, a row counted from 1 and a finger already set up for the
  // column's type. Row 2 of vars_[2] is 2.5.
  ASSERT_EQ(reader(context, 2, &f), kOMDone);
  double x = 0;
  ConvertType(&f, &x);
  EXPECT_EQ(x, 2.5);
  EXPECT_NE(VariableValueAccessor(0, &rows, &reader, &context), noErr);
  // rows and reader still hold the results of the successful call, so these checks show that a
  // failing call clears them.
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(reader, nullptr);
}

// A Str255 keeps its length in byte 0 and its characters from byte 1, with no terminating zero to
// rely on.
static std::string NameOf(ObjectID v) {
  Str255 s;
  GetVariableName(v, s);
  return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

TEST_F(DataAccessSetTest, NewVariablesTakeTheSourcesLookAndCopiesTheirSourcesData) {
  const ObjectID source = vars_[1];
  ASSERT_EQ(SetVariableName(source, nbtest::PStr("Weight")), noErr);
  ASSERT_EQ(SetVariableWidth(source, 90), noErr);
  // Kinds 0 and 1 are also passed on as the flag of NewVariableLike, while 2 selects
  // NewVariableLikeText. Five rows are asked for although the source has three, so the row count
  // must come from the argument and not from the source.
  struct Case {
    const char* what;
    int kind;  // 0 like, 1 like renamed, 2 text
    UInt32 type, appearance;
    UInt16 digits;
    const char* name;
  } cases[] = {
      {"like", 0, kDoubleType, kAppearanceContinuous, 2, "Weight"},
      {"renamed", 1, kDoubleType, kAppearanceContinuous, 2, "Part of Weight"},
      {"text", 2, kTextType, kAppearanceNotAnalysed, 0, "Headers of Weight"},
  };
  for (const Case& c : cases) {
    ObjectID made = 0;
    const OSErr status = c.kind == 2 ? NewVariableLikeText(source, 5, &made) : NewVariableLike(source, 5, UInt8(c.kind), &made);
    ASSERT_EQ(status, noErr) << c.what;
    Keep(made);
    VariableAttributes a;
    qimGetVariableAttributes(made, &a);
    EXPECT_EQ(a.dataType, c.type) << c.what;
    EXPECT_EQ(a.appearance, c.appearance) << c.what;
    EXPECT_EQ(a.digits, c.digits) << c.what;
    EXPECT_EQ(NameOf(made), c.name) << c.what;
    EXPECT_EQ(GetVariableWidth(made), 90) << c.what;
    EXPECT_EQ(GetVariableRowCount(made), 5) << c.what;
  }
  // Starting from 1 makes the zero below proof that the failing call wrote its result.
  ObjectID none = 1;
  EXPECT_NE(NewVariableLike(0, 5, 0, &none), noErr);
  EXPECT_EQ(none, 0u);

  /* A copy holds the data of the source's data source, with the source's
     rows, under a name no column has. */
  ObjectID copy = 1;
  EXPECT_EQ(DuplicateVariableInDataSet(ds_, source, &copy), 3) << "a plain column has no data source";
  EXPECT_EQ(copy, 0u);
  // derived has two rows and vars_[2], its data source, has three (2, 2.5, 7). The copy therefore
  // holds 2 and 2.5: values from the data source, cut to the rows of derived.
  ObjectID derived = Column(kDoubleType, {0, 0});
  ASSERT_EQ(SetVariableName(derived, nbtest::PStr("Derived")), noErr);
  SetVariablesDataSource(derived, vars_[2]);
  // This column takes the first name a copy would get, which forces the copy on to "Copy of
  // Derived 2".
  ObjectID taken = Column(kDoubleType, {1});
  ASSERT_EQ(SetVariableName(taken, nbtest::PStr("Copy of Derived")), noErr);
  ASSERT_EQ(TackOneVariableOntoDataSet(ds_, taken), noErr);
  ASSERT_EQ(DuplicateVariableInDataSet(ds_, derived, &copy), noErr);
  Keep(copy);
  EXPECT_EQ(NameOf(copy), "Copy of Derived 2");
  EXPECT_EQ(Numbers(copy), (std::vector<double>{2, 2.5}));
  EXPECT_EQ(DataSetCanPasteValue(ds_, 0, nbtest::PStr("Copy of Derived 2"), 0), 1) << "the copy is no column";
  EXPECT_EQ(DataSetCanPasteValue(ds_, 0, nbtest::PStr("Copy of Derived"), 0), 0);
  EXPECT_EQ(DataSetCanPasteValue(vars_[0], 0, nbtest::PStr("Free"), 0), 0) << "not a data set";
  EXPECT_EQ(DataSetCanPasteColumn(ds_, 0, nbtest::PStr("Copy of Derived"), 0), 1) << "no criteria has it";

  SInt16 codePage = 0;
  EXPECT_EQ(GetDataSetCodePage(ds_, &codePage), noErr);
  EXPECT_EQ(codePage, ASI_SystemValue(kSystemValueRead, 24, 0) != 0 ? 10000 : 1252) << "Roman: by the Mac characters setting";
  EXPECT_NE(GetDataSetCodePage(vars_[0], &codePage), noErr);
  EXPECT_EQ(codePage, 0);
  SInt16 pane = 1, part = 1;
  EXPECT_EQ(HitTestDataSetPane(ds_, Point{5, 5}, &pane, &part), 3) << "only the window answers";
  EXPECT_EQ(pane, 0);
  EXPECT_EQ(part, 0);
}

TEST_F(DataAccessSetTest, SelectedRowsAreIncludedOrExcludedAndSelectionsEditTheirRows) {
  ObjectID inclusion = 0;
  ASSERT_EQ(EnsureDataSetHasAnIncludeVar(ds_, &inclusion), noErr);
  EXPECT_EQ(SetSelectedRowsInclusion(ds_, 0), 3) << "nothing selected";
  ObjectID rows = Keep(OMNewObject(kTDataSelectionClass, 0));
  const CellRange second{2, 0, 2, 0};
  ASSERT_EQ(SelectionAddRange(rows, &second), kOMDone);
  ASSERT_EQ(SetDataSetSelection(ds_, rows), kOMDone);
  // The flag 0 excludes the selected rows and 1 includes them again. Only row 2 is selected, so
  // row 1 must stay included.
  ASSERT_EQ(SetSelectedRowsInclusion(ds_, 0), noErr);
  EXPECT_TRUE(IsRowExcludedInBitmap(GetInclusionBitmap(inclusion), 2));
  EXPECT_FALSE(IsRowExcludedInBitmap(GetInclusionBitmap(inclusion), 1));
  EXPECT_EQ(OMReturnTopTransaction(), 0u) << "the transaction is closed";

  /* With an active criteria the user is asked first; declining changes nothing. */
  const ObjectID criteria = Keep(OMNewObject(kTVariableClass, 0));
  ASSERT_EQ(AddCriteriaToDataSet(ds_, criteria), noErr);
  ASSERT_EQ(SetDataSetActiveCriteria(ds_, criteria), kOMDone);
  // The recorded answer 2 declines the alert and 1, further down, accepts it. Declining returns 5
  // and leaves both the bitmap and the active criteria as they were.
  nbtest::RecordAlerts(2);
  EXPECT_EQ(SetSelectedRowsInclusion(ds_, 1), 5);
  EXPECT_EQ(nbtest::LastAlert().id, 614);
  EXPECT_TRUE(IsRowExcludedInBitmap(GetInclusionBitmap(inclusion), 2));
  EXPECT_EQ(GetDataSetActiveCriteria(ds_), criteria);
  nbtest::RecordAlerts(1);
  ASSERT_EQ(SetSelectedRowsInclusion(ds_, 1), noErr);
  EXPECT_FALSE(IsRowExcludedInBitmap(GetInclusionBitmap(inclusion), 2));
  EXPECT_EQ(GetDataSetActiveCriteria(ds_), 0u) << "the criteria no longer decides";

  /* A data selection hands out one variable selection per column. */
  Handle one = NewHandle(sizeof(ObjectID));
  std::memcpy(*one, &vars_[1], sizeof(ObjectID));
  ASSERT_EQ(SelectDataSetColumns(ds_, 1, one), noErr);
  DisposeHandle(one);
  SInt32 count = 0;
  Handle list = nullptr;
  // The caller gets both a handle to dispose and the selection objects listed in it, which is why
  // the id is copied out and kept before the handle goes.
  ASSERT_EQ(GetSelectionVariables(GetDataSetSelection(ds_), &count, &list), noErr);
  ASSERT_EQ(count, 1);
  ObjectID perColumn;
  std::memcpy(&perColumn, *list, sizeof perColumn);
  Keep(perColumn);
  DisposeHandle(list);
  ObjectID copied = 0;
  ASSERT_EQ(DataVariableQuery1786(perColumn, &copied), noErr);
  Keep(copied);
  EXPECT_EQ(Numbers(copied), (std::vector<double>{1, 1.5, 7}));

  ObjectID first = Selection(vars_[0], {{1, 1}});
  ASSERT_EQ(VariableDeleteSelectedRows(first), noErr);
  EXPECT_EQ(Numbers(vars_[0]), (std::vector<double>{0.5, 7}));
  // fill has one row but two rows are selected, so its value is used for both: 2, 2.5, 7 becomes
  // 2, 9, 9.
  ObjectID fill = Column(kDoubleType, {9});
  ObjectID last = Selection(vars_[2], {{2, 3}});
  ASSERT_EQ(VariableReplaceSelectedRows(last, fill, 1), noErr);
  EXPECT_EQ(Numbers(vars_[2]), (std::vector<double>{2, 9, 9}));
  EXPECT_NE(VariableDeleteSelectedRows(vars_[0]), noErr) << "not a selection";
}

}  // namespace
