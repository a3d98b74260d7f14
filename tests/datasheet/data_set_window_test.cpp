/*
** The data set window on a headless screen: records from the pool and the
** heap, a new sheet's layout, font changes, scrolling with keys and bars,
** splits, balloon items, the size box, and the redraw of the areas a
** transaction recorded, on undo and redo too.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "application_object.h"
#include "data_column.h"
#include "data_access.h"
#include "data_set.h"
#include "datasheet_commands.h"
#include "datasheet_window.h"
#include "om_classes.h"
#include "om_selections.h"
#include "om_transactions.h"
#include "platform/display/headless.h"
#include "platform/fonts/fonts.h"
#include "platform/menus/menus.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "tests/dataset/dataset_fixture.h"
#include "tests/support/data_set_settings.h"
#include "dialog_hooks.h"

namespace {

using nbtest::PStr;

class DataSetWindowTest : public dstest::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    InitGraf(&qd.thePort);
    display_ = &nbdisplay::UseHeadless(800, 600);
    InitWindows();
  }
  void TearDown() override {
    while (ObjectID t = OMReturnTopTransaction()) OMDisposeObject(&t);
    /* By data set: a record may have been freed (and its slot reused). */
    for (ObjectID ds : sheets_) {
      if (DataSetWindow* w = FindDataSetWindow(ds)) DisposeDataSetWindow(&w);
    }
    SetDataSetWindowPoolOnly(false);
    DataTest::TearDown();
  }
  /* A data set of `columns` number columns of `rows` rows, in a window. */
  DataSetWindow* Sheet(SInt32 columns, SInt32 rows, ObjectID* dataSet = nullptr) {
    ObjectID ds = Keep(OMNewObject(kTDataSetClass, 0));
    EXPECT_NE(ds, 0u);
    if (columns > 0) {
      Handle h = NewHandle(Size(columns) * 4);
      for (SInt32 c = 0; c < columns; ++c) {
        std::vector<double> values(static_cast<size_t>(rows));
        for (SInt32 r = 0; r < rows; ++r) values[size_t(r)] = r + 1;
        reinterpret_cast<ObjectID*>(*h)[c] = Column(kDoubleType, values);
      }
      EXPECT_EQ(TackVariablesOntoDataSet(ds, columns, h, -2), kOMDone);
      DisposeHandle(h);
    }
    DataSetWindow* w = NewDataSetWindow(ds, PStr("Sheet"));
    sheets_.push_back(ds);
    if (dataSet != nullptr) *dataSet = ds;
    return w;
  }
  /* The window's pending update area in its own coordinates. */
  static RgnHandle PendingUpdate(DataSetWindow* w) {
    RgnHandle r = NewRgn();
    CopyRgn(reinterpret_cast<WindowPeek>(w->port)->updateRgn, r);
    SetPort(w->port);
    Point corner{0, 0};
    LocalToGlobal(&corner);
    OffsetRgn(r, SInt16(-corner.h), SInt16(-corner.v));
    return r;
  }
  static void ClearUpdate(DataSetWindow* w) {
    SetPort(w->port);
    ValidRect(&w->port->portRect);
  }
  std::vector<ObjectID> sheets_;
  nbdisplay::HeadlessDisplay* display_ = nullptr;
};

TEST_F(DataSetWindowTest, ANewSheetOpensWithFiveAttributeRowsAndTheInputRow) {
  DataSetWindow* w = Sheet(0, 0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->g.horizontalSplit, 5 * w->g.rowHeight + 1);
  EXPECT_TRUE(w->g.panes[0].shown && w->g.panes[1].shown);
  EXPECT_EQ(w->g.ranges[1].lastShown, 1);
  EXPECT_EQ(w->g.ranges[1].maximum, 1);
  for (ControlHandle bar : w->bars) EXPECT_NE(bar, nullptr);
  /* The data set's disposal closes its window and frees the record. */
  const SInt32 records = CountDataSetWindowRecords();
  ObjectID ds = w->dataSet;
  OMDisposeObject(&ds);
  EXPECT_EQ(FindDataSetWindow(w->dataSet), nullptr);
  EXPECT_EQ(CountDataSetWindowRecords(), records - 1);
}

TEST_F(DataSetWindowTest, TheNinthWindowTakesAHeapRecordAndFreedSlotsAreReused) {
  std::vector<DataSetWindow*> made;
  for (int i = 0; i < 9; ++i) made.push_back(Sheet(0, 0));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(made[size_t(i)]->allocation, kSlotPool);
  EXPECT_EQ(made[8]->allocation, kSlotHeap);
  DataSetWindow* third = made[2];
  DisposeDataSetWindow(&third);
  DataSetWindow* next = Sheet(0, 0);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->allocation, kSlotPool);
  /* Where only the pool may be used, the ninth has no record. */
  SetDataSetWindowPoolOnly(true);
  EXPECT_EQ(Sheet(0, 0), nullptr);
}

TEST_F(DataSetWindowTest, ColumnWidthsFollowTheSheetFont) {
  ObjectID ds = 0;
  DataSetWindow* w = Sheet(2, 3, &ds);
  ASSERT_NE(w, nullptr);
  const ObjectID first = GetDataSetColumnVariable(ds, 1);
  ASSERT_EQ(SetVariableWidth(first, 90), noErr);
  ApplySheetFontMetrics(w, 9, 12);
  EXPECT_EQ(GetVariableWidth(first), 120);
  EXPECT_EQ(ColumnWidthFromEdges(w->g, 1), 120);
}

TEST_F(DataSetWindowTest, ANewSheetTakesTheFontSizeAndDecimalPlacesOfThePreferences) {
  nbtest::DataSetSettingsInForce settings;
  struct Made {
    SInt16 font, size, rowHeight, headerHeight;
    UInt16 inputDigits;
  };
  auto make = [&](SInt16 font, SInt16 size, UInt16 digits) {
    settings.Use([&](DataSetSettings& s) {
      s.font = font;
      s.size = size;
      s.digits = digits;
    });
    ObjectID ds = 0;
    DataSetWindow* w = Sheet(1, 3, &ds);
    EXPECT_NE(w, nullptr);
    if (w == nullptr) return Made{};
    SInt16 storedFont = 0, storedSize = 0;
    GetDataSetFontNSize(ds, &storedFont, &storedSize);
    EXPECT_EQ(storedFont, font);
    EXPECT_EQ(storedSize, size);
    const ObjectID input = GetDataSetColumnVariable(ds, GetDataSetColumnCount(ds));
    VariableAttributes a{};
    qimGetVariableAttributes(input, &a);
    return Made{w->font, w->size, w->g.rowHeight, w->g.headerHeight, a.digits};
  };
  const Made small = make(nbfont::kGeneva, 8, 3);
  const Made large = make(nbfont::kCourier, 18, 5);
  EXPECT_EQ(small.font, nbfont::kGeneva);
  EXPECT_EQ(small.size, 8);
  EXPECT_EQ(large.font, nbfont::kCourier);
  EXPECT_EQ(large.size, 18);
  /* The window's metrics are those of the font it was given. */
  auto lineOf = [](SInt16 font, SInt16 size) {
    GrafPtr saved = nullptr;
    GetPort(&saved);
    GrafPort scratch{};
    OpenPort(&scratch);
    TextFont(font);
    TextSize(size);
    FontInfo f;
    GetFontInfo(&f);
    ClosePort(&scratch);
    SetPort(saved);
    return SInt16(f.ascent + f.descent + f.leading + 1);
  };
  EXPECT_EQ(small.rowHeight, lineOf(nbfont::kGeneva, 8));
  EXPECT_EQ(large.rowHeight, lineOf(nbfont::kCourier, 18));
  EXPECT_GT(large.headerHeight, small.headerHeight);
  EXPECT_EQ(small.inputDigits, 3);
  EXPECT_EQ(large.inputDigits, 5);
}

TEST_F(DataSetWindowTest, KeysAndBarsScrollTheRows) {
  /* In 9 points the window's last row is cut, which paging must show. */
  nbtest::DataSetSettingsInForce settings;
  settings.Use([](DataSetSettings& s) { s.size = 9; });
  DataSetWindow* w = Sheet(2, 5000);
  ASSERT_NE(w, nullptr);
  SetSplits(w, 0, 0);
  ASSERT_FALSE(w->g.panes[0].shown);
  const SheetRange& rows = w->g.ranges[1];
  const SInt32 oldLast = rows.lastShown;
  ASSERT_GT(oldLast, 5);
  ASSERT_NE(rows.lastCut, 0);
  /* Page down brings the cut last row fully into view near the top. */
  EXPECT_TRUE(DataSetKeyDown(w, 12, false, false));
  EXPECT_LE(rows.firstShown, oldLast);
  EXPECT_GE(rows.firstShown, oldLast - 2);
  EXPECT_GT(rows.lastShown, oldLast);
  EXPECT_TRUE(DataSetKeyDown(w, 4, false, false)); /* End */
  EXPECT_EQ(rows.lastShown, 5001);
  EXPECT_EQ(rows.lastCut, 0);
  EXPECT_TRUE(DataSetKeyDown(w, 1, false, false)); /* Home */
  EXPECT_EQ(rows.firstShown, 1);
  EXPECT_EQ(rows.firstHidden, 0);
  EXPECT_FALSE(DataSetKeyDown(w, 'a', false, false));
  /* The stored positions follow the window. */
  EXPECT_EQ(ReturnDataSetPtr(w->dataSet)->ranges[1].firstShown, 1);
  /* A scroll leaves nothing pending: what came into view is drawn at once,
     and so is an area that was waiting for the next update. */
  ClearUpdate(w);
  SetPort(w->port);
  const Rect waiting{SInt16(w->g.panes[1].cells.top + 40), 40, SInt16(w->g.panes[1].cells.top + 50), 60};
  InvalRect(&waiting);
  EXPECT_GT(ScrollDataSetRange(w, 2, 3), 0);
  RgnHandle after = PendingUpdate(w);
  EXPECT_TRUE(EmptyRgn(after));
  DisposeRgn(after);
}

TEST_F(DataSetWindowTest, ShowingAColumnScrollsItIntoTheActivePane) {
  DataSetWindow* w = Sheet(60, 3);
  ASSERT_NE(w, nullptr);
  SetSplits(w, 0, 0);
  const SheetRange& columns = w->g.ranges[PaneColumnRange(w->g.activePane) - 1];
  ASSERT_LT(columns.lastShown, 50);
  EXPECT_EQ(ShowDataSetColumn(w->dataSet, GetDataSetColumnVariable(w->dataSet, 50)), noErr);
  EXPECT_LE(columns.firstShown, 50);
  EXPECT_GE(columns.lastShown, 50);
  /* A variable that is no column of the set is refused and moves nothing. */
  const SInt32 before = columns.firstShown;
  EXPECT_NE(ShowDataSetColumn(w->dataSet, Column(kDoubleType, {1.0})), noErr);
  EXPECT_EQ(columns.firstShown, before);
}

TEST_F(DataSetWindowTest, SplitsShowTheirPanes) {
  DataSetWindow* w = Sheet(30, 10);
  ASSERT_NE(w, nullptr);
  SetSplits(w, 200, w->g.horizontalSplit);
  EXPECT_TRUE(w->g.panes[2].shown && w->g.panes[3].shown);
  EXPECT_EQ(ReturnDataSetPtr(w->dataSet)->verticalSplit, 200);
  /* Closer than the minimum band to the row numbers removes it. */
  SetSplits(w, 30, w->g.horizontalSplit);
  EXPECT_FALSE(w->g.panes[3].shown);
  /* Double-clicking the horizontal handle removes the automatic band and
     brings it back. */
  const Point handle{SInt16(w->g.horizontalHandle.top + 2), SInt16(w->g.horizontalHandle.left + 2)};
  TrackSplit(w, handle, kSplitHorizontal, true);
  EXPECT_EQ(w->g.horizontalSplit, 0);
  EXPECT_FALSE(w->g.panes[0].shown);
  TrackSplit(w, handle, kSplitHorizontal, true);
  EXPECT_EQ(w->g.horizontalSplit, 5 * w->g.rowHeight + 1);
}

/* The top bar's buttons are as wide as their resources say: their labels
   fit at the bar's size, instead of being cut to a couple of letters. */
TEST_F(DataSetWindowTest, TopBarButtonsFitTheirLabels) {
  DataSetWindow* w = Sheet(2, 10);
  ASSERT_NE(w, nullptr);
  const SheetGeometry& g = w->g;
  SetPort(w->port);
  SInt16 font = 0, size = 0;
  GetAppFontAndSize(&font, &size);
  TextFont(font);
  TextSize(9);
  struct Case {
    SInt16 label;
    Rect button;
  } cases[] = {{2, g.makeCompact}, {3, g.splitCompacts}};
  for (const Case& c : cases) {
    Str255 label;
    GetIndString(label, 1004, c.label);
    ASSERT_GT(label[0], 0);
    EXPECT_GE(c.button.right - c.button.left, StringWidth(label) + 6) << c.label;
  }
  EXPECT_EQ(g.splitCompacts.left, g.makeCompact.right + 10);
}

/* A new layout (a zoom, a resize) must not leave the criteria label drawn
   over the Split button: the bar's next drawing puts the pop-up back past
   the label. */
TEST_F(DataSetWindowTest, TheCriteriaLabelStaysClearOfSplitAfterANewLayout) {
  /* The pop-up's menu is the shell's; a test has none until it makes one. */
  MenuHandle made = nullptr;
  if (GetMenuHandle(kCriteriaMenu) == nullptr) {
    made = NewMenu(kCriteriaMenu, PStr("Criteria"));
    InsertMenu(made, -1);
  }
  DataSetWindow* w = Sheet(2, 10);
  ASSERT_NE(w, nullptr);
  SetPort(w->port);
  DrawTopBar(w);
  const Rect placed = w->g.criteriaPopUp;
  SizeWindow(w->port, SInt16(w->port->portRect.right + 200), SInt16(w->port->portRect.bottom + 100), true);
  LayoutDataSetScrollBars(w);
  DrawTopBar(w);
  EXPECT_EQ(w->g.criteriaPopUp.left, placed.left);
  EXPECT_EQ(w->g.criteriaPopUp.right, placed.right);
  ASSERT_NE(w->criteriaControl, nullptr);
  EXPECT_EQ((**w->criteriaControl).contrlRect.left, placed.left);
  EXPECT_GT(placed.left, w->g.splitCompacts.right + 10);
  if (made != nullptr) {
    DisposeDataSetWindow(&w);
    DeleteMenu(kCriteriaMenu);
    DisposeMenu(made);
  }
}

TEST_F(DataSetWindowTest, BalloonItemsByPlace) {
  DataSetWindow* w = Sheet(2, 10);
  ASSERT_NE(w, nullptr);
  const SheetGeometry& g = w->g;
  struct Case {
    Point pt;
    SInt16 item;
  } cases[] = {
      {{SInt16(g.cornerBox.top + 2), SInt16(g.cornerBox.left + 2)}, 5},
      {{SInt16(g.panes[1].cells.top + 3), SInt16(g.panes[1].cells.left + 3)}, 10},
      {{SInt16(g.panes[1].rowNumbers.top + 3), SInt16(g.panes[1].rowNumbers.left + 3)}, 8},
      {{SInt16(g.horizontalHandle.top + 2), SInt16(g.horizontalHandle.left + 2)}, 15},
      {{SInt16(g.makeCompact.top + 2), SInt16(g.makeCompact.left + 2)}, 1},
      {{SInt16(g.panes[0].cells.top + 2), SInt16(g.panes[0].cells.left + 3)}, 21},
  };
  for (const Case& c : cases) {
    Rect hot{};
    EXPECT_EQ(DataSetBalloonItem(w, c.pt, &hot), c.item) << c.pt.h << "," << c.pt.v;
    EXPECT_TRUE(PtInRect(c.pt, &hot));
  }
}

TEST_F(DataSetWindowTest, ARecordedAreaIsRedrawnAtOnceOutsideATransactionAndAgainOnUndoAndRedo) {
  ObjectID ds = 0;
  DataSetWindow* w = Sheet(2, 20, &ds);
  ASSERT_NE(w, nullptr);
  SetSplits(w, 0, 0);
  const ObjectID column = GetDataSetColumnVariable(ds, 2);
  Rect cell = PaneSelectionRect(w->g, 2, 4, 2, 4, 2, true, true);
  ASSERT_FALSE(EmptyRect(&cell));
  RgnHandle expected = NewRgn();
  RectRgn(expected, &cell);
  auto pendingIsTheCell = [&](const char* when) {
    RgnHandle pending = PendingUpdate(w);
    EXPECT_TRUE(EqualRgn(pending, expected)) << when << ": " << (*pending)->rgnBBox.top << ","
                                              << (*pending)->rgnBBox.left << "," << (*pending)->rgnBBox.bottom << ","
                                              << (*pending)->rgnBBox.right;
    DisposeRgn(pending);
    ClearUpdate(w);
  };
  ClearUpdate(w);
  /* Outside a transaction the cell is redrawn at once. */
  const CellRange typed{4, 2, 4, 2};
  ASSERT_EQ(InvalidateRowsAndColumns(ds, &typed, false), kOMDone);
  pendingIsTheCell("no transaction");
  ObjectID t = 0;
  ASSERT_EQ(OMBeginTransaction(PStr("Type"), &t), kOMDone);
  /* Typing records its cell before it changes the value. */
  ASSERT_EQ(InvalidateRowsAndColumns(ds, &typed, false), kOMDone);
  SetNumber(column, 4, 99.5);
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  pendingIsTheCell("change");
  ObjectID redo = 0, again = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  pendingIsTheCell("undo");
  ASSERT_EQ(OMUndoTransaction(redo, &again), kOMDone);
  pendingIsTheCell("redo");
  DisposeRgn(expected);
  for (ObjectID* o : {&t, &redo, &again}) {
    if (*o != 0 && OMValidObjectID(*o)) OMDisposeObject(o);
  }
}

TEST_F(DataSetWindowTest, InputCellsAndPaneRangesOfTheRecord) {
  ObjectID ds = 0;
  DataSetWindow* w = Sheet(2, 3, &ds);
  ASSERT_NE(w, nullptr);
  RelayoutDataSetWindow(w);
  EXPECT_TRUE(IsDataSetWindowRecord(w));
  DataSetWindow blank;
  EXPECT_FALSE(IsDataSetWindowRecord(&blank));
  EXPECT_FALSE(IsDataSetWindowRecord(nullptr));

  const SInt32 columns = GetDataSetColumnCount(ds);
  EXPECT_TRUE(IsInputColumn(w, columns));
  EXPECT_FALSE(IsInputColumn(w, 1));
  EXPECT_EQ(ColumnIndexOfVariable(w, GetDataSetWindowColumnVar(w, 2)), 2);
  struct Case {
    SInt32 column, row;
    bool input;
  } inputs[] = {{1, 3, false}, {1, 4, true}, {columns, 1, true}, {2, -9990, false}};
  for (const Case& c : inputs) EXPECT_EQ(IsInputCell(w, c.column, c.row), c.input) << c.column << "," << c.row;

  struct Shown {
    SInt16 pane;
    SInt32 column, row;
    bool shows;
  } shown[] = {{2, 1, 3, true},  {2, 1, 4, true},     {2, 1, 5, false}, {2, 1, -9990, false},
               {1, 1, -9990, true}, {1, 0, -10000, true}, {2, 0, 0, true},  {2, columns + 1, 1, false}};
  for (const Shown& c : shown) {
    EXPECT_EQ(PaneShowsCell(w, c.pane, c.column, c.row), c.shows) << c.pane << ":" << c.column << "," << c.row;
  }

  /* Marking for relayout redraws the whole window and lays it out anew. */
  ClearUpdate(w);
  MarkDataSetWindowForRelayout(w);
  EXPECT_EQ(ReturnDataSetPtr(ds)->relayout, 1);
  EXPECT_EQ(ReturnDataSetPtr(ds)->modified, 1);
  RgnHandle pending = PendingUpdate(w);
  EXPECT_TRUE(EqualRect(&(*pending)->rgnBBox, &w->port->portRect));
  DisposeRgn(pending);
}

TEST_F(DataSetWindowTest, ASelectionsAreaIsRecordedRangeByRange) {
  ObjectID ds = 0;
  DataSetWindow* w = Sheet(3, 10, &ds);
  ASSERT_NE(w, nullptr);
  const ObjectID selection = OMNewObject(kTDataSelectionClass, OMGetObjectDocument(ds));
  ASSERT_NE(selection, 0u);
  ASSERT_EQ(SelectionMessage1900(selection, ds), kOMDone);
  const CellRange ranges[] = {{2, 1, 3, 1}, {0, 3, 0, 3}};
  for (const CellRange& r : ranges) ASSERT_EQ(SelectionAddRange(selection, &r), kOMDone);
  /* Outside a transaction nothing is kept. */
  EXPECT_EQ(InvalidateSelectionArea(ds, selection, false), kOMDone);
  EXPECT_EQ(ReturnDataSetPtr(ds)->pendingChange, 0u);
  ObjectID t = 0;
  ASSERT_EQ(OMBeginTransaction(PStr("Type"), &t), kOMDone);
  ASSERT_EQ(InvalidateSelectionArea(ds, selection, false), kOMDone);
  ObjectID pending = 0;
  ASSERT_EQ(PendingInvalChange(ds, &pending), kOMDone);
  ASSERT_NE(pending, 0u);
  EXPECT_EQ(ReturnDataSetPtr(ds)->pendingChange, pending);
  DSListMessage areas{};
  areas.header.target = pending;
  areas.header.code = kInvalGetAreas;
  ASSERT_EQ(OMSendMessage(&areas.header), kOMDone);
  ASSERT_EQ(areas.count, 2);
  ASSERT_NE(areas.list, nullptr);
  const CellRange* got = reinterpret_cast<const CellRange*>(*areas.list);
  for (const CellRange& want : ranges) {
    EXPECT_TRUE(std::any_of(got, got + 2, [&](const CellRange& r) {
      return r.top == want.top && r.left == want.left && r.bottom == want.bottom && r.right == want.right;
    })) << want.top << "," << want.left;
  }
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  ObjectID s = selection;
  OMDisposeObject(&s);
  if (OMValidObjectID(t)) OMDisposeObject(&t);
}

/* The colours inside the size box, the window drawn afresh with its
   highlight as given. */
static std::set<uint32_t> SizeBoxColours(nbdisplay::HeadlessDisplay* display, DataSetWindow* w, bool front) {
  HiliteWindow(w->port, front);
  SetPort(w->port);
  InvalRect(&w->port->portRect);
  DataSetUpdate(w);
  SetPort(w->port);
  Point corner{w->port->portRect.bottom, w->port->portRect.right};
  LocalToGlobal(&corner);
  GrafPtr screen = display->ComposedScreen();
  const int pitch = (screen->portBits.rowBytes & kRowBytesMask) / 4;
  const auto* pixels = reinterpret_cast<const uint32_t*>(screen->portBits.baseAddr);
  std::set<uint32_t> colours;
  for (int v = corner.v - 14; v < corner.v - 2; ++v) {
    for (int h = corner.h - 14; h < corner.h - 2; ++h) colours.insert(pixels[size_t(v) * size_t(pitch) + size_t(h)] & 0xFFFFFFu);
  }
  return colours;
}

TEST_F(DataSetWindowTest, TheSizeBoxShowsRidgesOnlyInFront) {
  DataSetWindow* w = Sheet(1, 3);
  ASSERT_NE(w, nullptr);
  MoveWindow(w->port, 20, 60, false);
  ResizeDataSetWindow(w, 400, 300);
  ShowWindow(w->port);
  SelectWindow(w->port);
  EXPECT_EQ(SizeBoxColours(display_, w, true).size(), 3u) << "the face, and each ridge's light and dark line";
  EXPECT_EQ(SizeBoxColours(display_, w, false).size(), 1u) << "the face alone";
  /* The layout gives the hint box no room: nothing of it is drawn. */
  EXPECT_TRUE(EmptyRect(&w->g.hintBox));
}

}  // namespace
