/*
** Cut, copy, paste, paste transposed, clear and delete of a data
** selection: the values that land where, the rows and columns made when
** pasting into the input row or column, Undo of each command, and the
** refusals that change nothing.
*/
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "data_access.h"
#include "data_column.h"
#include "data_set.h"
#include "data_variables.h"
#include "datasheet_editing.h"
#include "om_documents.h"
#include "om_transactions.h"
#include "support/app_clipboard.h"
#include "platform/quickdraw/quickdraw.h"
#include "tests/dataset/dataset_fixture.h"
#include "tests/support/qd_ascii.h"
#include "tests/support/recorded_alerts.h"
#include "window_transactions.h"

namespace {

using nbtest::PStr;
using Grid = std::vector<std::vector<double>>;  // [column][row]

// Fixture for the selection commands: a test fills a sheet with numbers that tell where they came
// from, runs a command on the selection made by Select, and compares Values() or the clipboard's
// columns with what it expects. Rows and columns count from 1 in the sheet but from 0 in a Grid,
// so column c, row r is g[c - 1][r - 1].
class SheetClipboardTest : public dstest::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    InitGraf(&qd.thePort);
    nbtest::RecordAlerts(1);
    // The test clipboard has to exist before AppClipboardObject is asked for its object below.
    appClipboard_ = std::make_unique<nbtest::TestAppClipboard>();
    document_ = OMNewObject(kTDocumentClass, 0);
    clipboard_ = AppClipboardObject();
    ASSERT_EQ(CreateNewDataSet(document_, kTDataSetClass, PStr("Sheet"), &dataSet_), kOMDone);
  }
  void TearDown() override {
    nbtest::StopRecordingAlerts();
    while (ObjectID t = OMReturnTopTransaction()) OMDisposeObject(&t);
    ForgetWindowUndo(dataSet_);
    appClipboard_.reset();
    if (OMValidObjectID(document_)) OMDisposeObject(&document_);
    DataTest::TearDown();
  }
  /* Columns of `rows` values, column c row r holding 10 c + r. */
  void Fill(int columns, int rows) {
    // With no columns the sheet is left as created, with only its input column.
    if (columns == 0) return;
    Handle ids = NewHandle(columns * sizeof(ObjectID));
    for (int c = 1; c <= columns; ++c) {
      const ObjectID v = OMNewObject(kTDataVariableClass, document_);
      SetVariableAttributeFields(v, kDoubleType, 0, kAppearanceContinuous, 2, 0);
      EXPECT_EQ(SetVariableRowCount(v, rows), kOMDone);
      // Column 2, row 3 holds 23. The values stay distinct for up to 10 rows; with 11, column 1
      // would end in 21, the same as column 2, row 1.
      for (SInt32 r = 1; r <= rows; ++r) SetNumber(v, r, 10 * c + r);
      reinterpret_cast<ObjectID*>(*ids)[c - 1] = v;
    }
    ASSERT_EQ(TackVariablesOntoDataSet(dataSet_, columns, ids, -2), kOMDone);
    DisposeHandle(ids);
  }
  // Makes a new selection the data set's current one and returns it for the command. A range is
  // given as top, left, bottom, right: {1, 1, 3, 2} is rows 1 to 3 of columns 1 and 2. Zeros for
  // the rows select whole columns, as in {0, 2, 0, 2}, and zeros for the columns select whole
  // rows, as in {2, 0, 3, 0}.
  ObjectID Select(const CellRange& range) {
    const ObjectID selection = OMNewObject(kTDataSelectionClass, document_);
    EXPECT_EQ(SelectionAddRange(selection, &range), kOMDone);
    EXPECT_EQ(SetDataSetSelection(dataSet_, selection), kOMDone);
    return selection;
  }
  // The input column is part of the data set's count but holds no data, so it is left out.
  SInt32 DataColumns() const { return GetDataSetColumnCount(dataSet_) - 1; }
  Grid Values() const {
    Grid g;
    for (SInt32 c = 1; c <= DataColumns(); ++c) g.push_back(Numbers(GetDataSetColumnVariable(dataSet_, c)));
    return g;
  }
  std::vector<ObjectID> ClipboardColumns() const { return nbtest::TestAppClipboard::Objects(); }
  /* Copies of the columns, owned by the clipboard. */
  void PutOnClipboard(const std::vector<ObjectID>& columns) {
    Handle ids = NewHandle(Size(columns.size() * sizeof(ObjectID)));
    // The clones let the test's own columns live and die apart from the clipboard's content.
    // Unlike in Fill, the list is not disposed here, as it goes to the clipboard with the content.
    for (size_t i = 0; i < columns.size(); ++i) reinterpret_cast<ObjectID*>(*ids)[i] = OMCloneObject(columns[i], 0);
    ClipboardData content{4, kTDataVariableClass, UInt32(columns.size()), ids};
    ASSERT_EQ(ClipboardSetContent(clipboard_, &content), kOMDone);
  }
  // A missing value reads back as NaN, which is unequal even to itself. Cells expected to be
  // missing are therefore tested one by one, never by comparing whole columns or grids.
  static bool Missing(double x) { return std::isnan(x); }
  std::unique_ptr<nbtest::TestAppClipboard> appClipboard_;
  ObjectID document_ = 0, dataSet_ = 0, clipboard_ = 0;
};

TEST_F(SheetClipboardTest, ABlockTilesAcrossAndDownOrFillsWhatItCannotTileWithMissing) {
  Fill(6, 6);
  const Grid before = Values();
  ASSERT_EQ(DataSelectionCopy(Select({1, 1, 3, 2}), clipboard_), kOMDone);
  ASSERT_EQ(ClipboardColumns().size(), 2u);

  /* 4 x 6 is 2 x 2 copies of the 2 x 3 block. */
  ASSERT_EQ(DataSelectionPaste(Select({1, 3, 6, 6}), clipboard_, kFalse), kOMDone);
  Grid g = Values();
  for (int c = 3; c <= 6; ++c) {
    // Column 5 gives (5 - 3) % 2 + 1 = 1, and row 5 below gives (5 - 1) % 3 + 1 = 2, so that cell
    // must repeat column 1, row 2, which is 12.
    const int from = (c - 3) % 2 + 1;
    for (int r = 1; r <= 6; ++r) EXPECT_EQ(g[c - 1][r - 1], 10 * from + (r - 1) % 3 + 1) << c << "," << r;
  }
  EXPECT_EQ(g[0], before[0]);
  UndoWindowTransaction(dataSet_);
  EXPECT_EQ(Values(), before);

  /* Three columns are not a multiple of two: the third gets missing. */
  ASSERT_EQ(DataSelectionPaste(Select({1, 4, 3, 6}), clipboard_, kFalse), kOMDone);
  g = Values();
  for (int r = 1; r <= 3; ++r) {
    EXPECT_EQ(g[3][r - 1], 10 + r);
    EXPECT_EQ(g[4][r - 1], 20 + r);
    EXPECT_TRUE(Missing(g[5][r - 1]));
    // Rows 4 to 6 of column 6 lie below the selection and keep their values: r = 1 reads row 4,
    // still 64.
    EXPECT_EQ(g[5][r + 2], 60 + r + 3);
  }
}

TEST_F(SheetClipboardTest, CutAndClearOfCellsLeaveMissingValuesAndUndo) {
  Fill(2, 4);
  const Grid before = Values();
  ASSERT_EQ(DataSelectionCut(Select({2, 2, 3, 2}), clipboard_), kOMDone);
  Grid g = Values();
  EXPECT_EQ(g[1][0], 21);
  EXPECT_TRUE(Missing(g[1][1]) && Missing(g[1][2]));
  ASSERT_EQ(ClipboardColumns().size(), 1u);
  // The clipboard column holds just the two cut cells, not the full length of the column they came
  // from.
  EXPECT_EQ(Numbers(ClipboardColumns()[0]), (std::vector<double>{22, 23}));
  UndoWindowTransaction(dataSet_);
  EXPECT_EQ(Values(), before);

  ASSERT_EQ(DataSelectionClear(Select({1, 1, 4, 1})), kOMDone);
  g = Values();
  for (double x : g[0]) EXPECT_TRUE(Missing(x));
  UndoWindowTransaction(dataSet_);
  EXPECT_EQ(Values(), before);

  /* Delete of cells clears them. */
  ASSERT_EQ(DataSelectionDelete(Select({4, 1, 4, 2})), kOMDone);
  EXPECT_TRUE(Missing(Values()[0][3]) && Missing(Values()[1][3]));
  // Only the contents go; a range of cells that spans every column still does not remove its row.
  EXPECT_EQ(GetDataSetRowCount(dataSet_), 4);
}

TEST_F(SheetClipboardTest, CuttingRowsKeepsEachRowsInclusionAndUndoes) {
  Fill(2, 10);
  ObjectID inclusion = 0;
  ASSERT_EQ(EnsureDataSetHasAnIncludeVar(dataSet_, &inclusion), noErr);
  /* Row 5 is excluded: after rows 2-3 go it is row 3. */
  ObjectID five = OMNewObject(kTDataSelectionClass, document_);
  // Zero for both columns makes this the whole of row 5, which is what gets excluded.
  const CellRange row5{5, 0, 5, 0};
  ASSERT_EQ(SelectionAddRange(five, &row5), kOMDone);
  ASSERT_EQ(SetSelectedRowsExcluded(five, inclusion, 0), noErr);
  OMDisposeObject(&five);

  ASSERT_EQ(DataSelectionCut(Select({2, 0, 3, 0}), clipboard_), kOMDone);
  EXPECT_EQ(GetDataSetRowCount(dataSet_), 8);
  EXPECT_EQ(Values()[0], (std::vector<double>{11, 14, 15, 16, 17, 18, 19, 20}));
  // Exclusion has to travel with its row: the old row 5 is now row 3, and no other row may have
  // become excluded.
  for (SInt32 r = 1; r <= 8; ++r) {
    EXPECT_EQ(IsRowExcludedInBitmap(GetInclusionBitmap(inclusion), r), r == 3) << r;
  }
  // The selected rows are gone, so no selection may be left pointing at them.
  EXPECT_EQ(GetDataSetSelection(dataSet_), ObjectID(0));
  const std::vector<ObjectID> clip = ClipboardColumns();
  ASSERT_EQ(clip.size(), 2u);
  EXPECT_EQ(Numbers(clip[1]), (std::vector<double>{22, 23}));

  UndoWindowTransaction(dataSet_);
  EXPECT_EQ(GetDataSetRowCount(dataSet_), 10);
  EXPECT_EQ(Values()[0][1], 12);
  // Undo must put the exclusion back at row 5 along with the values, not leave it at row 3.
  EXPECT_TRUE(IsRowExcludedInBitmap(GetInclusionBitmap(inclusion), 5));
}

TEST_F(SheetClipboardTest, WholeColumnsCutOrDeletedLeaveTheSheetAndComeBackOnUndo) {
  Fill(3, 2);
  ASSERT_EQ(DataSelectionCut(Select({0, 2, 0, 2}), clipboard_), kOMDone);
  EXPECT_EQ(DataColumns(), 2);
  EXPECT_EQ(Values(), (Grid{{11, 12}, {31, 32}}));
  ASSERT_EQ(ClipboardColumns().size(), 1u);
  EXPECT_EQ(Numbers(ClipboardColumns()[0]), (std::vector<double>{21, 22}));
  UndoWindowTransaction(dataSet_);
  EXPECT_EQ(Values(), (Grid{{11, 12}, {21, 22}, {31, 32}}));

  ASSERT_EQ(DataSelectionDelete(Select({0, 1, 0, 2})), kOMDone);
  EXPECT_EQ(Values(), (Grid{{31, 32}}));
  EXPECT_EQ(GetDataSetSelection(dataSet_), ObjectID(0));
  UndoWindowTransaction(dataSet_);
  EXPECT_EQ(DataColumns(), 3);

  // A whole row, unlike a range of cells, is removed from the sheet, so each column shrinks from
  // two values to one.
  ASSERT_EQ(DataSelectionDelete(Select({2, 0, 2, 0})), kOMDone);
  EXPECT_EQ(Values(), (Grid{{11}, {21}, {31}}));
}

TEST_F(SheetClipboardTest, RefusalsReportOnceAndLeaveNoTransaction) {
  Fill(2, 2);
  const Grid before = Values();
  /* An empty clipboard. */
  const int alerts = nbtest::AlertCount();
  EXPECT_EQ(DataSelectionPaste(Select({1, 1, 1, 1}), clipboard_, kFalse), kClipboardEmptyErr);
  EXPECT_EQ(nbtest::AlertCount(), alerts + 1);
  EXPECT_NE(nbtest::LastAlert().text.find("nothing"), std::string::npos);
  EXPECT_EQ(OMReturnTopTransaction(), ObjectID(0));

  /* Columns of a locked data set may not go. */
  DSWordMessage lock{};
  lock.header.target = dataSet_;
  lock.header.code = kDSMark;
  ASSERT_EQ(OMSendMessage(&lock.header), kOMDone);
  EXPECT_EQ(DataSelectionCut(Select({0, 1, 0, 1}), clipboard_), kColumnsKeptErr);
  EXPECT_EQ(nbtest::AlertCount(), alerts + 2);
  EXPECT_EQ(DataSelectionDelete(Select({0, 1, 0, 1})), kColumnsKeptErr);
  EXPECT_EQ(OMReturnTopTransaction(), ObjectID(0));
  EXPECT_EQ(Values(), before);
  // The clipboard was empty from the start, so this shows that the refused cut did not copy its
  // column before giving up.
  EXPECT_TRUE(ClipboardColumns().empty());
}

TEST_F(SheetClipboardTest, PastingIntoTheInputRowOrColumnMakesTheCells) {
  Fill(2, 3);
  ASSERT_EQ(DataSelectionCopy(Select({1, 1, 3, 2}), clipboard_), kOMDone);

  /* The input row: three new rows; the selection grows down, not across. */
  ASSERT_EQ(DataSelectionPaste(Select({4, 1, 4, 1}), clipboard_, kFalse), kOMDone);
  EXPECT_EQ(GetDataSetRowCount(dataSet_), 6);
  Grid g = Values();
  EXPECT_EQ(g[0], (std::vector<double>{11, 12, 13, 11, 12, 13}));
  EXPECT_TRUE(Missing(g[1][3]) && Missing(g[1][5]));
  UndoWindowTransaction(dataSet_);
  EXPECT_EQ(GetDataSetRowCount(dataSet_), 3);

  /* The corner cell: two columns of N + M rows. */
  ASSERT_EQ(DataSelectionPaste(Select({4, 3, 4, 3}), clipboard_, kFalse), kOMDone);
  EXPECT_EQ(DataColumns(), 4);
  EXPECT_EQ(GetDataSetRowCount(dataSet_), 6);
  g = Values();
  EXPECT_EQ(std::vector<double>(g[2].begin() + 3, g[2].end()), (std::vector<double>{11, 12, 13}));
  EXPECT_EQ(std::vector<double>(g[3].begin() + 3, g[3].end()), (std::vector<double>{21, 22, 23}));
  EXPECT_TRUE(Missing(g[2][0]));
  UndoWindowTransaction(dataSet_);
  EXPECT_EQ(DataColumns(), 2);
  EXPECT_EQ(GetDataSetRowCount(dataSet_), 3);
}

TEST_F(SheetClipboardTest, AWholeColumnPasteIntoAnEmptySheetTakesTheLongestColumn) {
  Fill(0, 0);
  const ObjectID a = Keep(Column(kDoubleType, {1, 2}));
  const ObjectID b = Keep(Column(kDoubleType, {5, 6, 7, 8}));
  PutOnClipboard({a, b});
  // Column 1 is the input column here, as the sheet has no data. The clipboard columns have 2 and
  // 4 values; the sheet takes 4 rows and the shorter column is filled up with missing.
  ASSERT_EQ(DataSelectionPaste(Select({0, 1, 0, 1}), clipboard_, kFalse), kOMDone);
  EXPECT_EQ(GetDataSetRowCount(dataSet_), 4);
  ASSERT_EQ(DataColumns(), 2);
  const Grid g = Values();
  EXPECT_EQ(g[1], (std::vector<double>{5, 6, 7, 8}));
  EXPECT_EQ(g[0][0], 1);
  EXPECT_TRUE(Missing(g[0][2]) && Missing(g[0][3]));
}

TEST_F(SheetClipboardTest, PasteTransposedTurnsColumnsIntoRows) {
  Fill(3, 5);
  ASSERT_EQ(DataSelectionCopy(Select({0, 1, 0, 3}), clipboard_), kOMDone);
  // Three columns of five rows turn into five columns of three rows. Column 4 is the input column,
  // so they are added after the existing three, making 8.
  ASSERT_EQ(DataSelectionPaste(Select({1, 4, 3, 4}), clipboard_, kTrue), kOMDone);
  ASSERT_EQ(DataColumns(), 8);
  const Grid g = Values();
  for (int c = 1; c <= 5; ++c) {
    // Guards the indexing below. The sheet already has five rows, so a new column may well be
    // longer than the three values pasted.
    ASSERT_GE(g[2 + c].size(), 3u);
    // Clipboard column r, row c lands in sheet column 3 + c, row r. For c = 2 and r = 3 that is
    // column 5, row 3, which must hold 32.
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(g[2 + c][r - 1], 10 * r + c) << c << "," << r;
  }
  UndoWindowTransaction(dataSet_);
  EXPECT_EQ(DataColumns(), 3);

  /* Mixed types make 'any ' rows, pasted as text columns. */
  const ObjectID words = Keep(TextColumn({"a", "b"}));
  const ObjectID numbers = Keep(Column(kDoubleType, {1, 2}));
  PutOnClipboard({words, numbers});
  ASSERT_EQ(DataSelectionPaste(Select({1, 4, 2, 4}), clipboard_, kTrue), kOMDone);
  ASSERT_EQ(DataColumns(), 5);
  EXPECT_EQ(GetVariableDataType(GetDataSetColumnVariable(dataSet_, 4)), UInt32(kTextType));
  EXPECT_EQ(Text(GetDataSetColumnVariable(dataSet_, 4), 1), "a");
  // rfind with position 0 tests whether the text begins with "2", so the test does not depend on
  // how many decimals the number is written with.
  EXPECT_EQ(Text(GetDataSetColumnVariable(dataSet_, 5), 2).rfind("2", 0), 0u);
}

TEST_F(SheetClipboardTest, TheClipboardAsksTheDataSetForItsKindsTextAndPreview) {
  Fill(2, 3);
  (void)Select(CellRange{1, 1, 3, 2});
  ASSERT_EQ(DataSelectionCopy(GetDataSetSelection(dataSet_), clipboard_), kOMDone);
  ClipboardData content{};
  ASSERT_EQ(ClipboardGetContentDescriptor(clipboard_, &content), kOMDone);
  // The columns were copied as variables, but the messages below go to the class named here, with
  // the count and ids passed along in each message because no object receives them.
  ASSERT_EQ(content.classID, kTDataSetClass) << "the class the clipboard asks";

  DataSetClipboardKindsMessage kinds{};
  kinds.count = content.count;
  kinds.ids = content.ids;
  kinds.header.code = kDataSetClipboardKinds;
  ASSERT_EQ(OMSendMessageToClass(&kinds.header, content.classID), kOMDone);
  EXPECT_EQ(kinds.kinds, 4);
  EXPECT_EQ(kinds.preferred, 2u);

  /* Kind 2 writes the columns as text, row by row; other kinds nothing. */
  DataSetClipboardWriteMessage write{};
  write.header.code = kDataSetClipboardWrite;
  write.kind = 2;
  write.count = content.count;
  write.ids = content.ids;
  write.stream = stream_;
  ASSERT_EQ(OMSendMessageToClass(&write.header, content.classID), kOMDone);
  const std::string text = StreamBytes();
  const size_t first = text.find("11"), second = text.find("21"), next = text.find("12");
  ASSERT_NE(first, std::string::npos) << text;
  // Row by row order puts 11 and 21, the first row, before 12; column by column order would put 12
  // before 21.
  EXPECT_TRUE(first < second && second < next) << text;
  EXPECT_EQ(text.substr(first, second - first), "11.00\t") << "a row's values are tab separated";
  write.kind = 1;
  EXPECT_EQ(OMSendMessageToClass(&write.header, content.classID), 3);

  /* The preview: a caption, a rule, then the values column by column, no
     further than the rectangle it is given. */
  GrafPtr port = nbtest::NewTestPort(200, 120);
  FontInfo f;
  // GetFontInfo measures the font of the current port, so the port is made first, and the
  // positions below follow from its metrics rather than from fixed pixels.
  GetFontInfo(&f);
  const SInt16 line = SInt16(f.ascent + f.descent + f.leading);
  const SInt16 valuesTop = SInt16(line + f.descent + 4);
  DataSetClipboardDrawMessage draw{};
  draw.header.code = kDataSetClipboardDraw;
  // Room for two of the three copied rows and 60 of the port's 200 pixels across, so that drawing
  // past the bottom or the right edge would show up as ink outside.
  draw.rect = Rect{0, 0, SInt16(valuesTop + 2 * line), 60};
  draw.count = content.count;
  draw.ids = content.ids;
  ASSERT_EQ(OMSendMessageToClass(&draw.header, content.classID), kOMDone);
  // Tells whether any pixel differs from white, with bottom and right themselves excluded. The
  // mask drops the top byte, so only the colour is compared.
  auto inked = [&](SInt16 top, SInt16 bottom, SInt16 left, SInt16 right) {
    for (SInt16 v = top; v < bottom; ++v) {
      for (SInt16 h = left; h < right; ++h) {
        if ((nbtest::PortPixel(port, h, v) & 0xFFFFFFu) != 0xFFFFFFu) return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(inked(0, SInt16(line), 5, 60)) << "the caption";
  EXPECT_TRUE(inked(valuesTop, SInt16(valuesTop + line), 5, 40)) << "row 1 of the first column";
  EXPECT_TRUE(inked(SInt16(valuesTop + line), SInt16(valuesTop + 2 * line), 5, 40)) << "row 2";
  EXPECT_FALSE(inked(valuesTop, 120, 60, 200)) << "nothing right of the rectangle";
  EXPECT_FALSE(inked(draw.rect.bottom, 120, 0, 200)) << "the third row is below the rectangle";
  nbtest::DisposeTestPort(port);
}

}  // namespace
