/*
** The in-place editors in a shown sheet: a click on one cell leaves a value
** editor laid over it and a second click on a selected header a name
** editor; clicks, drags and double clicks in the text; what the editor
** draws; its cursor; a new sheet font; and Undo Typing through the window's
** Undo (code 422) before the window's own transactions.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app_shell.h"
#include "data_column.h"
#include "data_set.h"
#include "datasheet_selection.h"
#include "datasheet_window.h"
#include "om_transactions.h"
#include "platform/display/headless.h"
#include "platform/events/events.h"
#include "platform/little_endian.h"
#include "platform/menus/menus.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "platform/system/clock.h"
#include "tests/dataset/dataset_fixture.h"
#include "tests/support/recorded_alerts.h"
#include "window_class.h"
#include "window_transactions.h"

namespace {

using nbtest::PStr;

/* The text record's state as the editor stores it. */
struct TextState {
  std::string text;
  Rect view{};
  SInt16 selStart = 0, selEnd = 0, just = 0, size = 0, lineHeight = 0;
};

class CellEditorWindowTest : public dstest::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    InitGraf(&qd.thePort);
    display_ = &nbdisplay::UseHeadless(800, 600);
    InitWindows();
    nbtest::RecordAlerts(1);
    dataSet_ = Keep(OMNewObject(kTDataSetClass, 0));
    numbers_ = Column(kDoubleType, {11, 12, 13, 14});
    SetVariableName(numbers_, PStr("Weight").bytes);
    notes_ = TextColumn({"alpha beta", "", "gamma", "delta"});
    SetVariableName(notes_, PStr("Notes").bytes);
    (void)SetVariableWidth(notes_, 160);
    Handle h = NewHandle(2 * sizeof(ObjectID));
    reinterpret_cast<ObjectID*>(*h)[0] = numbers_;
    reinterpret_cast<ObjectID*>(*h)[1] = notes_;
    EXPECT_EQ(TackVariablesOntoDataSet(dataSet_, 2, h, -2), kOMDone);
    DisposeHandle(h);
    w_ = NewDataSetWindow(dataSet_, PStr("Sheet"));
    ASSERT_NE(w_, nullptr);
    ShowWindow(w_->port);
    SelectWindow(w_->port);
    DataSetUpdate(w_);
  }
  void TearDown() override {
    FlushEvents(everyEvent, 0);
    (void)SetDataSetSelection(dataSet_, 0);
    while (ObjectID t = OMReturnTopTransaction()) OMDisposeObject(&t);
    ForgetWindowUndo(dataSet_);
    if (DataSetWindow* w = FindDataSetWindow(dataSet_)) DisposeDataSetWindow(&w);
    nbtest::StopRecordingAlerts();
    DataTest::TearDown();
  }
  Point CellPoint(SInt32 column, SInt32 row) {
    RelayoutDataSetWindow(w_);
    const Rect r = PaneCellRect(w_->g, 2, column, row);
    return Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)};
  }
  Point HeaderPoint(SInt32 column) {
    RelayoutDataSetWindow(w_);
    const Rect h = w_->g.panes[0].header;
    return Point{SInt16((h.top + h.bottom) / 2), CellPoint(column, 1).h};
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
  OMStatus Click(Point local, bool shift = false) {
    EventContext e{};
    e.local = local;
    e.event.what = mouseDown;
    e.event.where = Global(local);
    e.shift = shift;
    return Send(kWinClick, e);
  }
  OMStatus Key(UInt8 character) {
    EventContext e{};
    e.event.what = keyDown;
    e.event.when = TickCount();
    e.character = character;
    return Send(kWinKey, e);
  }
  OMStatus Undo() {
    EventContext e{};
    return Send(kWinUndo, e);
  }
  ObjectID Editor() const { return GetDataSetSelection(dataSet_); }
  TextState State() {
    ResetStream("");
    EXPECT_EQ(Store(Editor()), kOMDone);
    const std::string bytes = StreamBytes();
    TextState s;
    if (bytes.size() < 24 + 294) {
      ADD_FAILURE() << "no stored editor";
      return s;
    }
    const auto* b = reinterpret_cast<const UInt8*>(bytes.data()) + 24;
    auto at = [&](size_t offset) { return SInt16(nble::GetU16(b + offset)); };
    s.text.assign(reinterpret_cast<const char*>(b + 5), b[4]);
    s.view = Rect{at(268), at(270), at(272), at(274)};
    s.selStart = at(276);
    s.selEnd = at(278);
    s.just = at(280);
    s.size = at(288);
    s.lineHeight = at(290);
    return s;
  }
  /* The sheet's font on the window's port, for measuring typed text. */
  SInt16 Width(const std::string& text) {
    SetPort(w_->port);
    TextFont(w_->font);
    TextSize(w_->size);
    return TextWidth(text.data(), 0, SInt16(text.size()));
  }
  uint32_t Pixel(Point local) {
    const Point g = Global(local);
    return display_->Pixel(g.h, g.v);
  }

  nbdisplay::HeadlessDisplay* display_ = nullptr;
  ObjectID dataSet_ = 0, numbers_ = 0, notes_ = 0;
  DataSetWindow* w_ = nullptr;
};

TEST_F(CellEditorWindowTest, AClickOnOneCellEditsItAndASecondHeaderClickEditsTheName) {
  const uint32_t white = Pixel(Point{SInt16(CellPoint(1, 2).v), SInt16(CellPoint(1, 2).h + 20)});
  ASSERT_EQ(Click(CellPoint(1, 2)), kOMDone);
  ASSERT_TRUE(OMIsMemberOf(Editor(), kTEditDataCellClass));
  TextState s = State();
  EXPECT_EQ(s.text, "12.00");
  EXPECT_EQ(s.selStart, 0);
  EXPECT_GE(s.selEnd, 2) << "the whole text is selected";
  /* The text lies over the cell, one pixel inside its grid lines. */
  RelayoutDataSetWindow(w_);
  Rect cell = DataSetCellRect(w_->g, 2, 1, 1, 2);
  InsetRect(&cell, 1, 1);
  EXPECT_TRUE(EqualRect(&s.view, &cell));
  /* Once the window is drawn the cell shows the editor, not an inverted
     cell: the blank right part of the cell stays white. */
  SetPort(w_->port);
  InvalRect(&w_->port->portRect);
  DataSetUpdate(w_);
  EXPECT_EQ(Pixel(Point{SInt16(CellPoint(1, 2).v), SInt16(CellPoint(1, 2).h + 20)}), white);

  /* A click on a header selects the column; a second one edits its name
     and posts the same click again for the new editor. */
  ASSERT_EQ(Click(HeaderPoint(1)), kOMDone);
  ASSERT_FALSE(OMIsMemberOf(Editor(), kTEditCellClass));
  FlushEvents(everyEvent, 0);
  ASSERT_EQ(Click(HeaderPoint(1)), kOMDone);
  ASSERT_TRUE(OMIsMemberOf(Editor(), kTColumnNameEditClass));
  EventRecord again{};
  EXPECT_TRUE(EventAvail(mDownMask, &again));
  s = State();
  EXPECT_EQ(s.text, "Weight");
  EXPECT_EQ(s.just, 1) << "a name is centred";
  /* One header line high, centred in the column's header cell. */
  const Rect header = w_->g.panes[0].header;
  const SInt16 line = HeaderLineHeight(w_->metrics);
  EXPECT_EQ(s.view.bottom - s.view.top, line);
  EXPECT_EQ(s.view.top, (header.top + header.bottom - 1 - line) / 2);
  EXPECT_EQ(s.view.left, cell.left);
  EXPECT_EQ(s.view.right, cell.right);
}

TEST_F(CellEditorWindowTest, ClicksInTheTextPlaceTheCaretExtendDragAndPickWords) {
  ASSERT_EQ(Click(CellPoint(2, 1)), kOMDone);
  TextState s = State();
  ASSERT_EQ(s.text, "alpha beta");
  const SInt16 left = SInt16(s.view.left + 4);
  const SInt16 v = SInt16((s.view.top + s.view.bottom) / 2);
  auto at = [&](size_t offset) { return Point{v, SInt16(left + Width(s.text.substr(0, offset)))}; };

  /* A click puts the caret at the nearest boundary. */
  ASSERT_EQ(Click(at(2)), kOMDone);
  ASSERT_TRUE(OMIsMemberOf(Editor(), kTEditDataCellClass)) << "the click stays in the editor";
  s = State();
  EXPECT_EQ(s.selStart, 2);
  EXPECT_EQ(s.selEnd, 2);

  /* Shift extends from the caret. */
  ASSERT_EQ(Click(at(8), true), kOMDone);
  s = State();
  EXPECT_EQ(s.selStart, 2);
  EXPECT_EQ(s.selEnd, 8);

  /* A drag selects what it passes over. */
  display_->MouseDown(Global(at(1)));
  display_->MouseMove(Global(at(4)));
  display_->MouseUp(Global(at(7)));
  EventRecord down{};
  ASSERT_TRUE(GetNextEvent(mDownMask, &down));
  ASSERT_EQ(Click(at(1)), kOMDone);
  s = State();
  EXPECT_EQ(s.selStart, 1) << s.selEnd;
  EXPECT_EQ(s.selEnd, 7);

  /* Two quick clicks in a word select the word. */
  ASSERT_EQ(Click(at(8)), kOMDone);
  ASSERT_EQ(Click(at(8)), kOMDone);
  s = State();
  EXPECT_EQ(s.selStart, 6);
  EXPECT_EQ(s.selEnd, 10);

  /* Typing replaces the selected word; leaving the cell stores the text. */
  ASSERT_EQ(Key('X'), kOMDone);
  ASSERT_EQ(Click(CellPoint(1, 1)), kOMDone);
  EXPECT_EQ(Text(notes_, 1), "alpha X");
}

TEST_F(CellEditorWindowTest, AnEmptyCellIsBlackUntilTheFirstKeyAndTheTextShowsAnIBeam) {
  const Point p = CellPoint(2, 2);
  const Point inside{p.v, SInt16(p.h + 30)};
  ASSERT_EQ(Click(p), kOMDone);
  ASSERT_TRUE(OMIsMemberOf(Editor(), kTEditDataCellClass));
  EXPECT_EQ(Pixel(inside) & 0xFFFFFFu, 0u) << "an empty current cell is painted black";
  ASSERT_EQ(Key('q'), kOMDone);
  EXPECT_EQ(Pixel(inside) & 0xFFFFFFu, 0xFFFFFFu) << "the typed text is shown on white";
  EXPECT_EQ(State().text, "q");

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
  EXPECT_TRUE(same(cursorAt(inside), 1)) << "the I-beam over the text";
  EXPECT_TRUE(same(cursorAt(CellPoint(1, 3)), 257)) << "the sheet's cell cursor elsewhere";
}

/* Typing into the input column turns it into a column and adds a new input
   column: the header strip and the attribute rows above must be drawn
   again, not only the cell. */
TEST_F(CellEditorWindowTest, TypingIntoTheInputColumnRedrawsTheHeaderAndTheTopPanes) {
  const SInt32 input = GetDataSetColumnCount(dataSet_);
  ASSERT_EQ(Click(CellPoint(input, 1)), kOMDone);
  DataSetUpdate(w_);
  ValidRect(&w_->port->portRect);
  ASSERT_EQ(Key('7'), kOMDone);
  EXPECT_EQ(GetDataSetColumnCount(dataSet_), input + 1);
  RgnHandle pending = reinterpret_cast<WindowPeek>(w_->port)->updateRgn;
  for (const SheetPane& p : w_->g.panes) {
    if (!p.shown || !p.hasColumnHeader) continue;
    const Point header = Global(Point{SInt16((p.header.top + p.header.bottom) / 2), CellPoint(input, 1).h});
    EXPECT_TRUE(PtInRgn(header, pending)) << "the header over the typed-in column";
  }
}

TEST_F(CellEditorWindowTest, ANewSheetFontReachesTheEditor) {
  ASSERT_EQ(Click(CellPoint(1, 1)), kOMDone);
  /* What the font commands do: the data set takes the font (and tells its
     selection), then the window takes its metrics and is drawn again. */
  const SInt16 oldSize = w_->size;
  DSFontMessage m{};
  m.header.target = dataSet_;
  m.header.code = kDSSetFont;
  m.font = w_->font;
  m.size = 18;
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  PullSheetState(w_);
  SetPort(w_->port);
  ApplySheetFontMetrics(w_, oldSize, 18);
  InvalRect(&w_->port->portRect);
  DataSetUpdate(w_);
  const TextState s = State();
  SetPort(w_->port);
  TextSize(18);
  FontInfo f;
  GetFontInfo(&f);
  EXPECT_EQ(s.size, 18);
  EXPECT_EQ(s.lineHeight, f.ascent + f.descent + f.leading);
  /* The record follows the cell's new rectangle. */
  RelayoutDataSetWindow(w_);
  Rect cell = DataSetCellRect(w_->g, 2, 1, 1, 1);
  InsetRect(&cell, 1, 1);
  EXPECT_TRUE(EqualRect(&s.view, &cell));
}

TEST_F(CellEditorWindowTest, TheWindowsUndoTakesBackTypingBeforeTransactions) {
  MenuHandle edit = NewMenu(3, PStr("Edit").bytes);
  AppendMenu(edit, PStr("Undo").bytes);
  InsertMenu(edit, 0);
  auto undoItem = [&] {
    Str255 text;
    GetMenuItemText(edit, 1, text);
    return nbtest::Text(text);
  };

  ASSERT_EQ(Click(CellPoint(1, 1)), kOMDone);
  ASSERT_EQ(Key('7'), kOMDone);
  EXPECT_EQ(undoItem(), "Undo Typing");
  ASSERT_EQ(Undo(), kOMDone);
  EXPECT_EQ(State().text, "11.00");
  AdjustMenus();  // as before the menus are shown
  EXPECT_EQ(undoItem(), "Redo Typing");
  ASSERT_EQ(Undo(), kOMDone);
  EXPECT_EQ(State().text, "7");
  EXPECT_EQ(OMReturnTopTransaction(), ObjectID(0)) << "typing opens no transaction";

  /* Leaving the cell commits; the new editor has no typing, so Undo is the
     window's and takes the value back. */
  ASSERT_EQ(Click(CellPoint(1, 3)), kOMDone);
  EXPECT_EQ(Number(numbers_, 1), 7);
  ASSERT_EQ(Undo(), kOMDone);
  EXPECT_EQ(Number(numbers_, 1), 11);

  DeleteMenu(3);
  DisposeMenu(edit);
}

}  // namespace
