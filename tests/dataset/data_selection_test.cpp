/*
** Data selections: ranges and what they cover, the questions the sheet asks
** of them, clipping, per-column variable selections and the stored form.
*/
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data_set.h"
#include "om_classes.h"
#include "om_selections.h"
#include "platform/little_endian.h"
#include "tests/dataset/dataset_fixture.h"

/* Found by argument lookup for the range type of the data set header. */
static bool operator==(const CellRange& a, const CellRange& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}
// Lets a failed comparison print the cells. The order is top, left, bottom, right, rows before
// columns, as in the literals of the tests: {3,0,5,0} is rows 3 to 5 with the columns left open.
static std::ostream& operator<<(std::ostream& out, const CellRange& r) {
  return out << "{" << r.top << "," << r.left << "," << r.bottom << "," << r.right << "}";
}

namespace {

using dstest::DataTest;

// Gives each test a data set of four double columns with ten rows. Rows and columns count from 1,
// so vars_[0] is column 1. In a range, 0 for both column ends means whole rows and 0 for both row
// ends means whole columns.
class DataSelectionTest : public DataTest {
 protected:
  void SetUp() override {
    // The base class must be set up first, since Keep and Column belong to it.
    DataTest::SetUp();
    ds_ = Keep(OMNewObject(kTDataSetClass, 0));
    for (int i = 0; i < 4; ++i) vars_.push_back(Column(kDoubleType, {1, 0, 1, 1, 0, 1, 1, 1, 0, 1}));
    // Four object IDs of four bytes each. The handle is only a carrier for the call and is
    // disposed after it; vars_ keeps the IDs for the tests.
    Handle h = NewHandle(16);
    std::memcpy(*h, vars_.data(), 16);
    ASSERT_EQ(TackVariablesOntoDataSet(ds_, 4, h, -2), kOMDone);
    DisposeHandle(h);
  }

  // Ties the selection to the data set first and then adds the ranges in the order given. It
  // checks with EXPECT because the ASSERT macros return without a value and so cannot be used in a
  // function that returns one.
  ObjectID Sel(const std::vector<CellRange>& ranges) {
    ObjectID s = Keep(OMNewObject(kTDataSelectionClass, 0));
    EXPECT_EQ(SelectionMessage1900(s, ds_), kOMDone);
    for (const CellRange& r : ranges) EXPECT_EQ(SelectionAddRange(s, &r), kOMDone);
    return s;
  }

  // Copies the ranges in the order the selection holds them, so comparisons also check the order.
  // With a count of 0 the handle is not touched, as it may still be null.
  static std::vector<CellRange> Ranges(ObjectID s) {
    SInt32 n = 0;
    Handle h = nullptr;
    EXPECT_EQ(SelectionGetRanges(s, &n, &h), kOMDone);
    std::vector<CellRange> out(static_cast<size_t>(n));
    if (n > 0) std::memcpy(out.data(), *h, size_t(n) * sizeof(CellRange));
    return out;
  }

  // Asks for the variables the ranges cover. The list handle that comes back is disposed here, so
  // it belongs to the asker; it may be null when nothing is covered.
  static std::vector<ObjectID> Covered(ObjectID s, bool expand) {
    DSelVariablesMessage m{};
    m.header.target = s;
    m.header.code = kDSelVariables;
    m.expandCompacts = expand ? 1 : 0;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    std::vector<ObjectID> out(static_cast<size_t>(m.count));
    if (m.count > 0) std::memcpy(out.data(), *m.ids, size_t(m.count) * 4);
    if (m.ids != nullptr) DisposeHandle(m.ids);
    return out;
  }

  // Shared by the messages that answer with a number; the code chooses whole rows or whole
  // columns.
  static SInt32 Count(ObjectID s, SInt32 code) {
    DSelCountMessage m{};
    m.header.target = s;
    m.header.code = code;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return m.count;
  }

  // Shared by the yes-or-no questions. The flag starts at 0, so an answer of 1 must come from the
  // receiver.
  static UInt8 Ask(ObjectID s, SInt32 code) {
    DSelFlagMessage m{};
    m.header.target = s;
    m.header.code = code;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return m.flag;
  }

  ObjectID ds_ = 0;
  std::vector<ObjectID> vars_;
};

TEST_F(DataSelectionTest, WholeRowAndColumnCountsAndContainedRanges) {
  const ObjectID rows = Sel({{3, 0, 5, 0}});
  EXPECT_EQ(Count(rows, kDSelWholeRows), 3);
  EXPECT_EQ(Count(rows, kDSelWholeColumns), 0);
  const CellRange inner{4, 0, 4, 0};
  ASSERT_EQ(SelectionAddRange(rows, &inner), kOMDone);
  // Row 4 already lies inside rows 3 to 5, so adding it succeeds but leaves one range.
  EXPECT_EQ(Ranges(rows).size(), 1u);
  /* Ends in either order count alike. */
  EXPECT_EQ(Count(Sel({{5, 0, 3, 0}, {8, 0, 8, 0}}), kDSelWholeRows), 4);

  struct Case {
    const char* what;
    std::vector<CellRange> ranges;
    bool wholeRows, wholeColumns, oneCell, oneColumn;
  };
  // The whole-column answer needs every range to be a whole column: adding one cell turns it to
  // false. It holds for two columns as well, while the one-column answer does not.
  const Case cases[] = {
      {"one whole column", {{0, 2, 0, 2}}, false, true, false, true},
      {"column and cell", {{0, 2, 0, 2}, {3, 3, 3, 3}}, false, false, false, false},
      {"one cell", {{3, 3, 3, 3}}, false, false, true, false},
      {"two columns", {{0, 1, 0, 2}}, false, true, false, false},
  };
  for (const Case& k : cases) {
    const ObjectID s = Sel(k.ranges);
    EXPECT_EQ(bool(SelectionHasWholeRows(s)), k.wholeRows) << k.what;
    EXPECT_EQ(bool(SelectionHasWholeColumns(s)), k.wholeColumns) << k.what;
    EXPECT_EQ(bool(SelectionIsOneCell(s)), k.oneCell) << k.what;
    EXPECT_EQ(bool(SelectionIsOneWholeColumn(s)), k.oneColumn) << k.what;
  }
}

TEST_F(DataSelectionTest, CoveredVariablesComeOnceInColumnOrderWithCompactsExpandedWhenAsked) {
  // Column 4 is added before column 2, yet the answer follows the order of the data set.
  EXPECT_EQ(Covered(Sel({{0, 4, 0, 4}, {0, 2, 0, 2}}), false), (std::vector<ObjectID>{vars_[1], vars_[3]}));
  // Columns 1 to 3 and 2 to 4 overlap in 2 and 3, which must not be listed twice.
  EXPECT_EQ(Covered(Sel({{1, 1, 3, 3}, {2, 2, 9, 4}}), false), (std::vector<ObjectID>{vars_[0], vars_[1], vars_[2], vars_[3]}));
  const ObjectID compact = Keep(OMNewObject(kTCompactVariableClass, 0));
  // Columns 2 and 3 are made members of the compact before the data set is told of it. Column -1
  // in the selection below then stands for that compact.
  ASSERT_EQ(SetVariablesCompact(vars_[1], compact), kOMDone);
  ASSERT_EQ(SetVariablesCompact(vars_[2], compact), kOMDone);
  DSWordMessage add{};
  add.header.target = ds_;
  add.header.code = kDSAddCompact;
  add.word = compact;
  ASSERT_EQ(OMSendMessage(&add.header), kOMDone);
  const ObjectID s = Sel({{0, -1, 0, -1}});
  EXPECT_EQ(Covered(s, true), (std::vector<ObjectID>{vars_[1], vars_[2]}));
  EXPECT_EQ(Covered(s, false), (std::vector<ObjectID>{compact}));
  // Testing a member finds it through the selected compact, although the column itself is in no
  // range.
  EXPECT_EQ(SelectionTestItem(s, vars_[2]), 1);
  EXPECT_EQ(SelectionTestItem(s, vars_[0]), 0);
}

TEST_F(DataSelectionTest, ClippingCutsRangesToTheCommonCellsAndDropsTheRest) {
  const ObjectID s = Sel({{1, 0, 10, 0}});
  CellRangeMessage clip{};
  clip.header.target = s;
  clip.header.code = kDSelClip;
  clip.range = CellRange{0, 3, 0, 3};
  ASSERT_EQ(OMSendMessage(&clip.header), kOMDone);
  // Open ends take the limits of the other range: whole rows 1 to 10 cut with whole column 3 leave
  // the ten cells of that column.
  EXPECT_EQ(Ranges(s), (std::vector<CellRange>{{1, 3, 10, 3}}));

  const ObjectID t = Sel({{2, 1, 4, 2}, {6, 3, 8, 4}, {1, 4, 9, 4}});
  clip.header.target = t;
  clip.range = CellRange{3, 2, 7, 4};
  ASSERT_EQ(OMSendMessage(&clip.header), kOMDone);
  // Each range is cut on its own and keeps its place. Rows 2-4, columns 1-2 against rows 3-7,
  // columns 2-4 leave rows 3-4 of column 2, and the overlap of the other two results is not
  // merged.
  EXPECT_EQ(Ranges(t), (std::vector<CellRange>{{3, 2, 4, 2}, {6, 3, 7, 4}, {3, 4, 7, 4}}));
  // Zeros on all four sides do not mean the whole sheet here: this clip removes every range.
  clip.range = CellRange{0, 0, 0, 0};
  ASSERT_EQ(OMSendMessage(&clip.header), kOMDone);
  EXPECT_TRUE(Ranges(t).empty());
}

TEST_F(DataSelectionTest, TheSheetsQuestionsAboutInputCellsHeadersAndMarks) {
  // The input row is one past the last row, 11 here. For the input column the count is used as it
  // is, with nothing added.
  const SInt32 inputRow = GetDataSetRowCount(ds_) + 1, inputColumn = GetDataSetColumnCount(ds_);
  const ObjectID row = Sel({{inputRow, 1, inputRow, 3}});
  EXPECT_EQ(Ask(row, kDSelMayAppend), 1);
  EXPECT_EQ(Ask(row, kDSelMayPaste), 0);
  const ObjectID column = Sel({{0, inputColumn, 0, inputColumn}});
  EXPECT_EQ(Ask(column, kDSelMayAppend), 1);
  EXPECT_EQ(Ask(column, kDSelMayDelete), 0);
  const ObjectID rows = Sel({{2, 0, 4, 0}});
  EXPECT_EQ(Ask(rows, kDSelMayDelete), 1);
  EXPECT_EQ(Ask(rows, kDSelMayInclude), 1);
  EXPECT_EQ(Ask(rows, kDSelMayEdit), 1);
  const ObjectID header = Sel({{-9995, 1, -9990, 2}});
  EXPECT_EQ(Ask(header, kDSelMayEdit), 0);
  EXPECT_EQ(Ask(header, kDSelMayDelete), 0);
  const ObjectID cell = Sel({{2, 2, 2, 2}});
  // A single cell can be edited but not deleted, while the whole rows above allow both.
  EXPECT_EQ(Ask(cell, kDSelMayDelete), 0);
  EXPECT_EQ(Ask(cell, kDSelMayEdit), 1);
  /* A formula-driven column may be deleted whole but not edited. */
  SetVariablesCalcState(vars_[1], kCalcFromSource);
  EXPECT_EQ(Ask(cell, kDSelMayEdit), 0);
  EXPECT_EQ(Ask(Sel({{0, 2, 0, 2}}), kDSelMayDelete), 1);
  // Rows 2 to 4 could be deleted earlier. They run through column 2, which is now formula-driven,
  // so the same question gets a no.
  EXPECT_EQ(Ask(rows, kDSelMayDelete), 0);
  DSWordMessage mark{};
  mark.header.target = ds_;
  mark.header.code = kDSMark;
  ASSERT_EQ(OMSendMessage(&mark.header), kOMDone);
  // This selection allowed appending before the mark was set, so the mark alone changes the
  // answer. The same goes for deleting column 1, which has no formula.
  EXPECT_EQ(Ask(row, kDSelMayAppend), 0);
  EXPECT_EQ(Ask(Sel({{0, 1, 0, 1}}), kDSelMayDelete), 0);
}

// A data set without variables has no rows to tell apart from its input row, so selecting whole
// column 1 counts as being in it. Selecting all columns then depends on what was there: an
// existing {0,1,0,1} stays as it is, while a selection without ranges gets {0,1,0,0}.
TEST_F(DataSelectionTest, AnEmptySheetsInputRowIsAnyWholeColumnSelection) {
  const ObjectID empty = Keep(OMNewObject(kTDataSetClass, 0));
  const ObjectID s = Keep(OMNewObject(kTDataSelectionClass, 0));
  ASSERT_EQ(SelectionMessage1900(s, empty), kOMDone);
  const CellRange whole{0, 1, 0, 1};
  ASSERT_EQ(SelectionAddRange(s, &whole), kOMDone);
  EXPECT_TRUE(SelectionInInputRow(s));
  ASSERT_EQ(SelectAllColumnRanges(s), kOMDone);
  EXPECT_EQ(Ranges(s), (std::vector<CellRange>{{0, 1, 0, 1}}));
  const ObjectID t = Keep(OMNewObject(kTDataSelectionClass, 0));
  ASSERT_EQ(SelectionMessage1900(t, empty), kOMDone);
  ASSERT_EQ(SelectAllColumnRanges(t), kOMDone);
  EXPECT_EQ(Ranges(t), (std::vector<CellRange>{{0, 1, 0, 0}}));
}

TEST_F(DataSelectionTest, BuildersAndTheRowsWhereAVariableIsOne) {
  const ObjectID whole = Sel({});
  ASSERT_EQ(ChangeAddWholeDataSetRange(whole, ds_), kOMDone);
  // The right edge is 5 although there are four variables, so the range reaches one column past
  // the last of them.
  EXPECT_EQ(Ranges(whole), (std::vector<CellRange>{{1, 1, 10, 5}}));
  ObjectID s = 0;
  const ObjectID ones = Column(kDoubleType, {1, 1, 0, 1});
  ASSERT_EQ(SelectRowsWhereTrue(ones, &s), kOMDone);
  Keep(s);
  // Neighbouring rows holding 1 form one range: rows 1 and 2 together, row 4 alone after the 0 in
  // row 3. The column ends are 0, so these are whole rows.
  EXPECT_EQ(Ranges(s), (std::vector<CellRange>{{1, 0, 2, 0}, {4, 0, 4, 0}}));
  ObjectID none = 0;
  // An empty column is no failure; it still yields a selection, one without ranges.
  ASSERT_EQ(SelectRowsWhereTrue(Column(kDoubleType, {}), &none), kOMDone);
  Keep(none);
  EXPECT_TRUE(Ranges(none).empty());

  const ObjectID grow = Sel({{0, 2, 0, 2}, {3, 0, 4, 0}});
  EXPECT_EQ(SelectionExtendForAppend(grow, -1, 0), kOMNotHandled);
  ASSERT_EQ(SelectionExtendForAppend(grow, 2, 3), kOMDone);
  // Open ends become 1 before the two columns and three rows are added. Column 2 grows to 2-4 and
  // its rows from 1 to 1-4; rows 3-4 grow to 3-7 and their columns from 1 to 1-3. The refused call
  // with -1 must have changed nothing, or these numbers would differ.
  EXPECT_EQ(Ranges(grow), (std::vector<CellRange>{{1, 2, 4, 4}, {3, 1, 7, 3}}));
}

TEST_F(DataSelectionTest, QueriesComputedFromTheRanges) {
  const ObjectID columns = Sel({{0, 1, 0, 2}, {0, 4, 0, 4}});
  const ObjectID rows = Sel({{3, 0, 5, 0}});
  const ObjectID cells = Sel({{2, 2, 3, 3}});
  const ObjectID none = Sel({});
  struct Case {
    ObjectID s;
    SInt32 item;
    // Only whole columns include a column and only whole rows include a row. The block of cells
    // 2-3 by 2-3 therefore answers no to both for item 2.
    bool column, row;
  } cases[] = {{columns, 2, true, false}, {columns, 3, false, false}, {columns, 4, true, false},
               {rows, 4, false, true},     {rows, 6, false, false},    {cells, 2, false, false},
               {none, 1, false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(SelectionIncludesColumn(c.s, c.item) != 0, c.column) << c.s << " column " << c.item;
    EXPECT_EQ(SelectionIncludesRow(c.s, c.item) != 0, c.row) << c.s << " row " << c.item;
  }
  EXPECT_TRUE(SelectionIsCompactsOnly(none)) << "no ranges at all";
  EXPECT_FALSE(SelectionIsCompactsOnly(columns));
  // An ID of 0 answers no, although a selection without ranges answers yes.
  EXPECT_FALSE(SelectionIsCompactsOnly(0));
  EXPECT_TRUE(IsDataSelection(cells));
  EXPECT_FALSE(IsDataSelection(ds_));
  EXPECT_FALSE(IsColumnNameEditor(cells));

  SInt32 count = 0;
  Handle ids = nullptr;
  ASSERT_EQ(SelectionGetColumnVariables(columns, false, &count, &ids), kOMDone);
  ASSERT_EQ(count, 3);
  const ObjectID* got = reinterpret_cast<const ObjectID*>(*ids);
  EXPECT_EQ(got[0], vars_[0]);
  EXPECT_EQ(got[1], vars_[1]);
  EXPECT_EQ(got[2], vars_[3]);
  DisposeHandle(ids);

  /* The data set's first range, then one cell and a clip by the senders. */
  SInt32 column = -1, row = -1;
  SelectionFirstRange(ds_, &column, &row);
  EXPECT_EQ(column, 0);
  EXPECT_EQ(row, 0);
  const ObjectID shown = OMNewObject(kTDataSelectionClass, 0);
  ASSERT_EQ(SetDataSetSelection(ds_, shown), kOMDone);
  // The column comes before the row here, the reverse of the order in a range: this is column 3,
  // row 7.
  ASSERT_EQ(SelectionSetCell(shown, 3, 7), kOMDone);
  SelectionFirstRange(ds_, &column, &row);
  EXPECT_EQ(column, 3);
  EXPECT_EQ(row, 7);
  const CellRange big{1, 1, 8, 4};
  // Despite its name the call cuts the present ranges to the one given and does not replace them:
  // the larger {1,1,8,4} leaves the cells as they were, and {3,3,9,9} leaves only the shared
  // corner.
  ASSERT_EQ(SelectionSetRanges(cells, &big), kOMDone);
  EXPECT_EQ(Ranges(cells), (std::vector<CellRange>{{2, 2, 3, 3}}));
  const CellRange corner{3, 3, 9, 9};
  ASSERT_EQ(SelectionSetRanges(cells, &corner), kOMDone);
  EXPECT_EQ(Ranges(cells), (std::vector<CellRange>{{3, 3, 3, 3}}));
}

// The first range covers columns 1 and 2, the second only column 2. The answer is one variable
// selection per column: rows 2-3 for column 1, and rows 2-3 and 7-8 for column 2.
TEST_F(DataSelectionTest, PerColumnSelectionsHoldEachColumnsRows) {
  const ObjectID s = Sel({{2, 1, 3, 2}, {7, 2, 8, 2}});
  DSListMessage m{};
  m.header.target = s;
  m.header.code = kDSelVariableSelections;
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  ASSERT_EQ(m.count, 2);
  const ObjectID* ids = reinterpret_cast<const ObjectID*>(*m.list);
  std::vector<std::vector<RowRange>> got;
  for (SInt32 i = 0; i < m.count; ++i) {
    // The selections in the list are new objects and are handed to Keep one by one; the list
    // handle itself is disposed after the loop, when ids is no longer needed.
    Keep(ids[i]);
    EXPECT_EQ(GetSelectionVariable(ids[i]), vars_[size_t(i)]);
    SInt32 n = 0;
    Handle r = nullptr;
    ASSERT_EQ(GetVariableSelectionRanges(ids[i], &n, &r), kOMDone);
    std::vector<RowRange> rows(static_cast<size_t>(n));
    std::memcpy(rows.data(), *r, size_t(n) * sizeof(RowRange));
    got.push_back(rows);
  }
  DisposeHandle(m.list);
  ASSERT_EQ(got.size(), 2u);
  ASSERT_EQ(got[0].size(), 1u);
  EXPECT_EQ(got[0][0].first, 2);
  EXPECT_EQ(got[0][0].last, 3);
  ASSERT_EQ(got[1].size(), 2u);
  EXPECT_EQ(got[1][1].first, 7);
  EXPECT_EQ(got[1][1].last, 8);
}

TEST_F(DataSelectionTest, SelectingOneCellAndTheStoredForm) {
  const ObjectID s = Sel({{1, 1, 5, 5}, {0, 2, 0, 2}});
  DSelCellMessage cell{};
  cell.header.target = s;
  cell.header.code = kDSelSelectCell;
  cell.column = 3;
  cell.row = 7;
  ASSERT_EQ(OMSendMessage(&cell.header), kOMDone);
  // Selecting a cell replaces both earlier ranges instead of adding to them.
  EXPECT_EQ(Ranges(s), (std::vector<CellRange>{{7, 3, 7, 3}}));
  const CellRange more{0, 1, 0, 2};
  ASSERT_EQ(SelectionAddRange(s, &more), kOMDone);
  ASSERT_EQ(Store(s), kOMDone);
  const std::string bytes = StreamBytes();
  // 32 bytes come first, then a four-byte length, then two ranges of 16 bytes each. The offsets
  // patched below rely on this layout: the version at 0, the range count at 12 and the length at
  // 32.
  ASSERT_EQ(bytes.size(), 32u + 4 + 32);
  ResetStream(bytes);
  ObjectID back = 0;
  ASSERT_EQ(Load(kTDataSelectionClass, &back), kOMDone);
  EXPECT_EQ(Ranges(back), Ranges(s));

  struct Case {
    const char* what;
    size_t at;
    UInt32 value;
    OMStatus status;
  };
  // The stored count is 2, so 3 asks for one range more than the data holds. A later version has a
  // status of its own, apart from the one for damaged counts.
  const Case cases[] = {
      {"later version", 0, 0x00010002, 7},
      {"count beyond the ranges", 12, 3, kOMWrongRecordVersion},
      {"negative count", 12, 0xFFFFFFFF, kOMWrongRecordVersion},
  };
  for (const Case& k : cases) {
    // Each case starts from the intact bytes, so only one field is wrong at a time.
    std::string damaged = bytes;
    nble::PutU32(reinterpret_cast<UInt8*>(damaged.data()) + k.at, k.value);
    ResetStream(damaged);
    ObjectID o = 0;
    EXPECT_EQ(Load(kTDataSelectionClass, &o), k.status) << k.what;
  }
  /* 268,435,457 ranges of 16 bytes are 16 bytes in 32-bit arithmetic: one
     stored range must not pass for them. */
  std::string wrapped = bytes.substr(0, 32 + 4 + 16);
  nble::PutU32(reinterpret_cast<UInt8*>(wrapped.data()) + 12, 268435457u);
  // The length is set to match the single range that is left, so the count is the only thing that
  // contradicts the data.
  nble::PutU32(reinterpret_cast<UInt8*>(wrapped.data()) + 32, 16);
  ResetStream(wrapped);
  ObjectID o = 0;
  EXPECT_EQ(Load(kTDataSelectionClass, &o), kOMWrongRecordVersion);
}

TEST_F(DataSelectionTest, TheDataSetInstallsASelectionAndDisposesTheOldOne) {
  ObjectID first = OMNewObject(kTDataSelectionClass, 0);
  ASSERT_EQ(SetDataSetSelection(ds_, first), kOMDone);
  EXPECT_EQ(GetDataSetSelection(ds_), first);
  EXPECT_EQ(SelectionGetOwner(first), ds_);
  const ObjectID second = Keep(OMNewObject(kTDataSelectionClass, 0));
  ASSERT_EQ(SetDataSetSelection(ds_, second), kOMDone);
  // Installing the second selection ends the first, which is why the first is not given to Keep.
  // An ID held from before the change no longer names a live object.
  EXPECT_FALSE(OMObjectIsReallyHere(first));
  EXPECT_EQ(GetDataSetSelection(ds_), second);
}

}  // namespace
