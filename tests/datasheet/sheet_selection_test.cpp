/*
** Selecting in the sheet through the window codes the data set passes on:
** clicks, shift and command clicks, header and row-number clicks, drags,
** the keys that move the active cell, the highlight on screen, cursors,
** and the window the data set answers for itself.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app_shell.h"
#include "data_column.h"
#include "data_set.h"
#include "datasheet_selection.h"
#include "datasheet_window.h"
#include "om_selections.h"
#include "om_transactions.h"
#include "platform/cursors/cursors.h"
#include "platform/display/headless.h"
#include "platform/events/events.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "tests/dataset/dataset_fixture.h"
#include "tests/support/data_set_settings.h"
#include "window_class.h"
#include "dialog_hooks.h"

/* Found by argument lookup, so at the ranges' own (global) scope. */
static bool operator==(const CellRange& a, const CellRange& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

namespace {

using nbtest::PStr;

class SheetSelectionTest : public dstest::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    InitGraf(&qd.thePort);
    display_ = &nbdisplay::UseHeadless(800, 600);
    InitWindows();
    dataSet_ = Keep(OMNewObject(kTDataSetClass, 0));
    Handle h = NewHandle(3 * sizeof(ObjectID));
    for (SInt32 c = 0; c < 3; ++c) {
      reinterpret_cast<ObjectID*>(*h)[c] = Column(kDoubleType, {1, 2, 3, 4, 5, 6, 7, 8});
    }
    EXPECT_EQ(TackVariablesOntoDataSet(dataSet_, 3, h, -2), kOMDone);
    DisposeHandle(h);
    /* The window's place and size do not depend on how many windows the
       tests before this one opened (each new one is placed lower). */
    SetNextDataSetWindowPlace(Point{60, 20});
    w_ = NewDataSetWindow(dataSet_, PStr("Sheet"));
    ASSERT_NE(w_, nullptr);
    ShowWindow(w_->port);
    SelectWindow(w_->port);
    DataSetUpdate(w_);
  }
  void TearDown() override {
    while (ObjectID t = OMReturnTopTransaction()) OMDisposeObject(&t);
    if (DataSetWindow* w = FindDataSetWindow(dataSet_)) DisposeDataSetWindow(&w);
    DataTest::TearDown();
  }
  /* The centre of a cell of the bottom-left pane, in window coordinates. */
  Point CellPoint(SInt32 column, SInt32 row, SInt16 pane = 2) {
    RelayoutDataSetWindow(w_);
    const Rect r = PaneCellRect(w_->g, pane, column, row);
    return Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)};
  }
  Point Global(Point local) {
    SetPort(w_->port);
    LocalToGlobal(&local);
    return local;
  }
  OMStatus Send(SInt32 code, EventContext& e) {
    e.window = w_->port;
    e.object = dataSet_;
    WinEventMessage m{};
    m.header.target = dataSet_;
    m.header.code = code;
    m.context = &e;
    return OMSendMessage(&m.header);
  }
  OMStatus Click(Point local, bool shift = false, bool command = false) {
    EventContext e{};
    e.local = local;
    e.event.what = mouseDown;
    e.event.where = Global(local);
    e.shift = shift;
    e.command = command;
    return Send(kWinClick, e);
  }
  OMStatus Key(UInt8 character, bool shift = false) {
    EventContext e{};
    e.event.what = keyDown;
    e.character = character;
    e.shift = shift;
    return Send(kWinKey, e);
  }
  std::vector<CellRange> Selected() { return SelectionRanges(GetDataSetSelection(dataSet_)); }
  static std::vector<CellRange> Cell(SInt32 column, SInt32 row) { return {CellRange{row, column, row, column}}; }

  nbdisplay::HeadlessDisplay* display_ = nullptr;
  ObjectID dataSet_ = 0;
  DataSetWindow* w_ = nullptr;
};

TEST_F(SheetSelectionTest, ClicksSelectCellsColumnsRowsAndExtendByTheRules) {
  EXPECT_EQ(GetWindowPtrFromId(dataSet_), w_->port) << "the data set answers its sheet's window";

  ASSERT_EQ(Click(CellPoint(2, 3)), kOMDone);
  EXPECT_EQ(Selected(), Cell(2, 3));
  ASSERT_EQ(Click(CellPoint(3, 5), true), kOMDone);
  EXPECT_EQ(Selected(), (std::vector<CellRange>{{3, 2, 5, 3}})) << "shift extends from the anchor";
  ASSERT_EQ(Click(CellPoint(1, 1), false, true), kOMDone);
  EXPECT_EQ(Selected(), (std::vector<CellRange>{{3, 2, 5, 3}, {1, 1, 1, 1}})) << "command adds a range";
  ASSERT_EQ(Click(CellPoint(2, 4), false, true), kOMDone);
  EXPECT_EQ(Selected().size(), 2u) << "command inside a range changes nothing";

  /* Headers (in the top pane of a split sheet) select whole columns; a
     shift-click on a cell then starts afresh. */
  const SheetPane& p = w_->g.panes[0];
  const Point cell = CellPoint(2, 1);
  ASSERT_EQ(Click(Point{SInt16((p.header.top + p.header.bottom) / 2), cell.h}), kOMDone);
  EXPECT_EQ(Selected(), (std::vector<CellRange>{{0, 2, 0, 2}}));
  ASSERT_EQ(Click(CellPoint(1, 2), true), kOMDone);
  EXPECT_EQ(Selected(), Cell(1, 2));
  ASSERT_EQ(Click(Point{CellPoint(1, 4).v, SInt16(w_->g.panes[1].rowNumbers.left + 4)}), kOMDone);
  EXPECT_EQ(Selected(), (std::vector<CellRange>{{4, 0, 4, 0}}));

  /* Past the last row (the input row is row 9) nothing is selected. */
  const Rect input = PaneCellRect(w_->g, 2, 1, 9);
  ASSERT_EQ(Click(Point{SInt16(input.bottom + 20), CellPoint(1, 1).h}), kOMDone);
  EXPECT_TRUE(Selected().empty());
}

TEST_F(SheetSelectionTest, APlainSelectionTracksTheClickItIsGivenOnItsOwnSheet) {
  ObjectID whole = OMNewObject(kTDataSelectionClass, OMGetObjectDocument(dataSet_));
  ASSERT_NE(whole, 0u);
  const CellRange column{0, 2, 0, 2};
  ASSERT_EQ(SelectionAddRange(whole, &column), kOMDone);
  ASSERT_EQ(SetDataSetSelection(dataSet_, whole), kOMDone);
  EventContext e{};
  e.local = CellPoint(3, 5);
  e.event.what = mouseDown;
  e.event.where = Global(e.local);
  e.shift = 1;
  ASSERT_EQ(SelectionTrackClick(GetDataSetSelection(dataSet_), &e), kOMDone);
  EXPECT_EQ(Selected(), Cell(3, 5)) << "a shift-click on a cell after a whole column starts afresh";
  /* One cell clicked became a value editor; it turns back into a plain
     selection of the same cell, kept in its pane. */
  ASSERT_EQ(OMGetObjectClass(GetDataSetSelection(dataSet_)), kTEditDataCellClass);
  ASSERT_EQ(MakePlainDataSelection(w_, GetDataSetSelection(dataSet_), 2), kOMDone);
  EXPECT_EQ(OMGetObjectClass(GetDataSetSelection(dataSet_)), kTDataSelectionClass);
  EXPECT_EQ(Selected(), Cell(3, 5));

  /* A selection of a data set that has no sheet cannot track anything. */
  const ObjectID other = Keep(OMNewObject(kTDataSetClass, 0));
  const ObjectID stray = Keep(OMNewObject(kTDataSelectionClass, 0));
  ASSERT_EQ(SelectionSetOwner(stray, other), kOMDone);
  EXPECT_EQ(SelectionTrackClick(stray, &e), 3);
  EXPECT_EQ(SelectionTrackClickGuarded(stray, &e), 3);
  EXPECT_EQ(SelectionTrackClick(stray, nullptr), 3);
}

/* Show Active Cell scrolls the sheet back to a selected cell that was
   scrolled out of sight. */
TEST_F(SheetSelectionTest, ShowActiveCellScrollsTheSelectedCellIntoItsPane) {
  std::vector<double> many(400);
  for (size_t i = 0; i < many.size(); ++i) many[i] = double(i);
  Handle h = NewHandle(sizeof(ObjectID));
  reinterpret_cast<ObjectID*>(*h)[0] = Column(kDoubleType, many);
  ASSERT_EQ(TackVariablesOntoDataSet(dataSet_, 1, h, -2), kOMDone);
  DisposeHandle(h);
  DataSetUpdate(w_);
  ASSERT_EQ(Click(CellPoint(1, 2)), kOMDone);
  ASSERT_EQ(MakePlainDataSelection(w_, GetDataSetSelection(dataSet_), 2), kOMDone);
  const ObjectID selection = GetDataSetSelection(dataSet_);
  ASSERT_EQ(Selected(), Cell(1, 2));
  ScrollPaneToCell(w_, 2, 1, 390);
  RelayoutDataSetWindow(w_);
  ASSERT_FALSE(PaneCanShowCell(w_->g, 2, 1, 2)) << "the selected cell is scrolled out of sight";
  ASSERT_EQ(SelectionShowActiveCell(selection), kOMDone);
  RelayoutDataSetWindow(w_);
  EXPECT_TRUE(PaneCanShowCell(w_->g, 2, 1, 2));
  EXPECT_EQ(w_->g.activePane, 2);
  EXPECT_EQ(Selected(), Cell(1, 2)) << "showing the cell leaves the selection as it was";

  const ObjectID stray = Keep(OMNewObject(kTDataSelectionClass, 0));
  EXPECT_EQ(SelectionShowActiveCell(stray), kOMDone) << "a selection with no sheet has nothing to show";
}

TEST_F(SheetSelectionTest, TheHighlightRegionIsWhatTheSheetInvertsWhileItsWindowIsActive) {
  ASSERT_EQ(Click(CellPoint(2, 3)), kOMDone);
  ASSERT_EQ(MakePlainDataSelection(w_, GetDataSetSelection(dataSet_), 2), kOMDone);
  const ObjectID selection = GetDataSetSelection(dataSet_);
  RgnHandle expected = SelectionRegion(w_, Selected());
  ASSERT_FALSE(EmptyRgn(expected));

  /* Asked through the selection protocol, as any caller would. */
  RgnHandle region = reinterpret_cast<RgnHandle>(SelectionQuery1902(selection));
  ASSERT_NE(region, nullptr);
  EXPECT_TRUE(EqualRgn(region, expected));
  DisposeRgn(region);

  ASSERT_EQ(SelectionMessage1905(selection), kOMDone) << "its window is no longer the active one";
  region = NewRgn();
  ASSERT_EQ(SelectionHighlightRegion(selection, region), kOMDone);
  EXPECT_TRUE(EmptyRgn(region));
  ASSERT_EQ(SelectionMessage1904(selection), kOMDone);
  ASSERT_EQ(SelectionHighlightRegion(selection, region), kOMDone);
  EXPECT_TRUE(EqualRgn(region, expected));

  const ObjectID stray = Keep(OMNewObject(kTDataSelectionClass, 0));
  EXPECT_EQ(SelectionHighlightRegion(stray, region), kOMDone);
  EXPECT_TRUE(EmptyRgn(region)) << "a selection with no sheet covers nothing";
  EXPECT_EQ(SelectionHighlightRegion(dataSet_, region), 4) << "a data set is no selection";
  DisposeRgn(region);
  DisposeRgn(expected);
}

TEST_F(SheetSelectionTest, ADragSelectsARectangleAndStopsBeforeTheInputRow) {
  const Point from = CellPoint(1, 2);
  const Point to = CellPoint(2, 9);
  display_->MouseDown(Global(from));
  display_->MouseMove(Global(CellPoint(2, 5)));
  display_->MouseMove(Global(to));
  display_->MouseUp(Global(to));
  /* The event loop takes the mouse-down before the click reaches the sheet. */
  EventRecord down{};
  ASSERT_TRUE(GetNextEvent(mDownMask, &down));
  ASSERT_EQ(Click(from), kOMDone);
  EXPECT_EQ(Selected(), (std::vector<CellRange>{{2, 1, 8, 2}}));
}

TEST_F(SheetSelectionTest, TabReturnAndArrowsMoveTheActiveCell) {
  /* Nothing selected: Return takes the first cell, shift-Return the input row. */
  ASSERT_EQ(Key(13), kOMDone);
  EXPECT_EQ(Selected(), Cell(1, 1));
  ASSERT_EQ(SetDataSetSelection(dataSet_, 0), kOMDone);
  ASSERT_EQ(Key(13, true), kOMDone);
  EXPECT_EQ(Selected(), Cell(1, 9));

  struct Case {
    SInt32 column, row;
    UInt8 key;
    bool shift;
    SInt32 toColumn, toRow;
  };
  /* Four columns: three data columns and the input column. */
  const Case cases[] = {
      {1, 1, 9, false, 2, 1},  {4, 1, 9, false, 1, 2},  {1, 2, 9, true, 4, 1},  {2, 3, 13, false, 2, 4},
      {2, 3, 13, true, 2, 2},  {2, 3, 28, false, 1, 3}, {2, 3, 28, true, 3, 3}, {2, 3, 31, false, 2, 4},
      {2, 3, 30, false, 2, 2}, {4, 9, 9, false, 4, 9},  {1, 1, 9, true, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.column << "," << c.row << " key " << int(c.key) << (c.shift ? " shift" : ""));
    ASSERT_EQ(Click(CellPoint(c.column, c.row)), kOMDone);
    ASSERT_EQ(Key(c.key, c.shift), kOMDone);
    EXPECT_EQ(Selected(), Cell(c.toColumn, c.toRow));
  }
}

TEST_F(SheetSelectionTest, EnterMovesAsTheDataSetPreferencesSay) {
  nbtest::DataSetSettingsInForce settings;
  struct Case {
    UInt32 mode;
    bool shift;
    SInt32 toColumn, toRow;
  };
  /* 0 moves as Tab, 1 as Return, any other value commits in place. */
  const Case cases[] = {
      {0, false, 3, 3}, {0, true, 1, 3}, {1, false, 2, 4}, {1, true, 2, 2}, {2, false, 2, 3}, {7, true, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.shift ? " shift" : ""));
    settings.Use([&](DataSetSettings& s) { s.enterMode = c.mode; });
    ASSERT_EQ(Click(CellPoint(2, 3)), kOMDone);
    ASSERT_EQ(Key(3, c.shift), kOMDone);
    EXPECT_EQ(Selected(), Cell(c.toColumn, c.toRow));
  }
  /* Without a selection Enter as itself still takes the first cell. */
  ASSERT_EQ(SetDataSetSelection(dataSet_, 0), kOMDone);
  ASSERT_EQ(Key(3), kOMDone);
  EXPECT_EQ(Selected(), Cell(1, 1));
}

TEST_F(SheetSelectionTest, TheSelectionIsShownInvertedAndRedrawnSo) {
  const Point p = CellPoint(2, 3);
  const Point g = Global(Point{SInt16(p.v), SInt16(p.h + 20)});
  const uint32_t plain = display_->Pixel(g.h, g.v);
  /* One clicked cell is edited in place; a range is shown inverted. */
  ASSERT_EQ(Click(p), kOMDone);
  ASSERT_EQ(Click(CellPoint(3, 4), true), kOMDone);
  SetPort(w_->port);
  InvalRect(&w_->port->portRect);
  DataSetUpdate(w_);
  const uint32_t selected = display_->Pixel(g.h, g.v);
  EXPECT_NE(selected, plain);
  /* A full redraw shows the same highlight. */
  SetPort(w_->port);
  InvalRect(&w_->port->portRect);
  DataSetUpdate(w_);
  EXPECT_EQ(display_->Pixel(g.h, g.v), selected);
  ASSERT_EQ(Click(CellPoint(1, 1)), kOMDone);
  EXPECT_EQ(display_->Pixel(g.h, g.v), plain);
}

TEST_F(SheetSelectionTest, TheCursorFollowsWhatLiesUnderIt) {
  auto cursorAt = [&](Point local) {
    EventContext e{};
    e.local = local;
    e.event.where = Global(local);
    EXPECT_EQ(Send(kWinAdjustCursor, e), kOMDone);
    return display_->Pointer();
  };
  auto same = [](const Cursor& a, SInt16 id) {
    CursHandle c = GetCursor(id);
    return c != nullptr && std::memcmp(&a, *c, sizeof(Cursor)) == 0;
  };
  EXPECT_TRUE(same(cursorAt(CellPoint(2, 3)), 257));
  RelayoutDataSetWindow(w_);
  const Rect typeRow = PaneCellRect(w_->g, 1, 1, -10000);
  EXPECT_TRUE(same(cursorAt(Point{SInt16(typeRow.top + 3), SInt16(typeRow.left + 5)}), 265));
  const Rect header = w_->g.panes[0].header;
  const Rect first = PaneCellRect(w_->g, 2, 1, 1);
  EXPECT_TRUE(same(cursorAt(Point{SInt16((header.top + header.bottom) / 2), SInt16(first.right - 1)}), 256));
}

TEST_F(SheetSelectionTest, HeaderBoundariesResizeAndInsertColumns) {
  RelayoutDataSetWindow(w_);
  const ObjectID first = GetDataSetColumnVariable(dataSet_, 1);
  const UInt16 width = GetVariableWidth(first);
  const Rect header = w_->g.panes[0].header;
  const Point edge{SInt16((header.top + header.bottom) / 2), SInt16(PaneCellRect(w_->g, 2, 1, 1).right - 1)};
  /* Dragging the edge 20 pixels right widens the column by 20. */
  display_->MouseDown(Global(edge));
  display_->MouseMove(Global(Point{edge.v, SInt16(edge.h + 10)}));
  display_->MouseUp(Global(Point{edge.v, SInt16(edge.h + 20)}));
  EventRecord down{};
  ASSERT_TRUE(GetNextEvent(mDownMask, &down));
  ASSERT_EQ(Click(edge), kOMDone);
  EXPECT_EQ(GetVariableWidth(first), width + 20);

  /* Command on the boundary inserts a new empty column after it, undoably. */
  RelayoutDataSetWindow(w_);
  const Point edge2{edge.v, SInt16(PaneCellRect(w_->g, 2, 1, 1).right - 1)};
  ASSERT_EQ(Click(edge2, false, true), kOMDone);
  ASSERT_EQ(GetDataSetColumnCount(dataSet_), 5);
  const ObjectID made = GetDataSetColumnVariable(dataSet_, 2);
  Str255 name;
  GetVariableName(made, name);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(name + 1), name[0]), "Column 4");
  EXPECT_EQ(GetVariableRowCount(made), 8);
}

}  // namespace
