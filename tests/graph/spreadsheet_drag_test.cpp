/*
** Dragging a column boundary of the results grid with a scripted mouse in
** a real view: which boundary a click takes, how far it may go, the size
** it gives the column, the undo step and the display object's notice.
*/
#include <gtest/gtest.h>

#include <vector>

#include "om_documents.h"
#include "results_table.h"
#include "tests/view/view_events_fixture.h"

namespace {

// The count sits in a function static because NoticeProbe is a plain class procedure with no
// access to the fixture. The reference returned lets the tests set it back to zero.
int& ExtentNotices() {
  static int n = 0;
  return n;
}

// Answers the extent notice and its own class and creation messages itself; all other codes go on
// to the parent class through OMInheritMessage.
OMStatus NoticeProbe(OMMessage* m) {
  if (m->code == kItemInvalidateExtent) {
    ++ExtentNotices();
    return kOMDone;
  }
  return m->code == kOMClassInitialize || m->code == kOMClassDispose || m->code == kOMCreate ? kOMDone
                                                                                            : OMInheritMessage(m);
}

class SpreadSheetDrag : public viewtest::ViewEventsTest {
 protected:
  void SetUp() override {
    ViewEventsTest::SetUp();
    ExtentNotices() = 0;
    probe_ = OMNewObject(AddClass(NoticeProbe, kTObjectClass, "NoticeProbe", 'TNtP'), document_);
    ASSERT_NE(probe_, 0u);
    grid_ = viewtest::AddShape(document_, view_, Rect{kTop, kLeft, kTop + 20, kLeft + 20}, true, kTSpreadSheetClass);
    ASSERT_NE(grid_, 0u);
  }
  void TearDown() override {
    // The grid lets go of the probe before the base fixture takes the objects down. The validity
    // check covers a SetUp that stopped before the grid was made.
    if (OMValidObjectID(grid_)) Grid().innard.display = 0;
    ViewEventsTest::TearDown();
  }

  SpreadSheetRecord& Grid() const { return *SpreadSheetOf(OMGetObjectData(grid_)); }
  ObjectID DocumentTransaction() const {
    ObjectID t = 0;
    EXPECT_EQ(GetDocumentsTransaction(document_, &t), kOMDone);
    return t;
  }

  /* One row of 15 pixels and columns of these widths (entry 0 the label
     band), the bounds fitted to them. */
  void Columns(const std::vector<SInt16>& widths) {
    SpreadSheetRecord& g = Grid();
    g.innard.display = probe_;
    // Entry 0 is the label band and is not counted: {0, 20, 30} gives two columns.
    g.columnCount = SInt16(widths.size() - 1);
    g.rowCount = 1;
    g.columnSizes = Sizes(widths);
    g.rowSizes = Sizes({0, 15});
    SpreadSheetFitBounds(grid_, OMGetObjectData(grid_), 0);
    // Reset last, so that a notice sent by the fitting above is not taken for one of the drag's.
    ExtentNotices() = 0;
  }
  // Each entry takes two bytes, so {0, 20, 30} makes a handle of 6 bytes; Widths() divides by the
  // same 2 to get the count back.
  static Handle Sizes(const std::vector<SInt16>& v) {
    Handle h = NewHandle(Size(v.size() * 2));
    for (size_t i = 0; i < v.size(); ++i) reinterpret_cast<SInt16*>(*h)[i] = v[i];
    return h;
  }
  std::vector<SInt16> Widths() const {
    Handle h = Grid().columnSizes;
    const auto* p = reinterpret_cast<const SInt16*>(*h);
    return std::vector<SInt16>(p, p + GetHandleSize(h) / 2);
  }

  /* Presses at `from` (view h), moves to `to` and releases there; the
     grid's answer to 580. */
  UInt8 DragAt(SInt16 from, SInt16 to) {
    const SInt16 v = kTop + 5;
    const Point start{v, from};
    display_->MouseDown(Global(At(start.h, start.v)), 0);
    EventRecord down;
    // The press is taken out of the queue here, since the grid learns of it from the message's
    // point and not from an event.
    EXPECT_TRUE(GetNextEvent(mDownMask, &down));
    for (SInt16 h : {from, SInt16((from + to) / 2), to}) {
      display_->MouseMove(Global(At(h, v)), 0);
      display_->MouseMove(Global(At(h, v)), 0);
    }
    // The whole gesture, release included, is scripted before the message goes out: OMSendMessage
    // returns only after the grid has answered, so nothing could be fed in during the tracking.
    display_->MouseUp(Global(At(to, v)), 0);
    ItemClickMessage m{};
    m.header.target = grid_;
    m.header.code = kItemHandlesMouse;
    m.point = start;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    // Leftover events and input are dropped, or the next DragAt of the same test would start with
    // them.
    FlushEvents(everyEvent, 0);
    display_->ClearInput();
    return m.outlineGiven;
  }

  static constexpr SInt16 kTop = 40;
  static constexpr SInt16 kLeft = 60;
  ObjectID grid_ = 0;
  ObjectID probe_ = 0;
};

/* With a gap of 1, column 1 of width 20 closes at left + 21. */
TEST_F(SpreadSheetDrag, ABoundaryTakesTheMoveWithinItsLimits) {
  ASSERT_EQ(Grid().lineWidth >> 16, 1) << "the cases assume a gap of 1";
  const struct {
    const char* what;
    std::vector<SInt16> widths;
    SInt16 from, to;  /* offsets from the grid's left */
    std::vector<SInt16> after;
  } cases[] = {
      {"widened", {0, 20, 30}, 21, 31, {0, 30, 30}},
      {"narrowed", {0, 20, 30}, 18, 8, {0, 10, 30}},
      {"held 3 right of the boundary before", {0, 20, 30}, 21, -40, {0, 3, 30}},
      {"the last boundary", {0, 20, 30}, 52, 70, {0, 20, 48}},
      {"the label band's boundary", {12, 20, 30}, 13, 23, {22, 20, 30}},
      {"a narrow column keeps its own boundary", {0, 20, 2}, 23, 28, {0, 20, 7}},
  };
  // A width changes by the distance moved, not to the place pressed: in "narrowed" the press at 18
  // is 3 left of the boundary at 21, and the move of -10 turns 20 into 10. In the last case the
  // boundaries lie at 21 and 24, and the press at 23 takes the nearer one.
  for (const auto& c : cases) {
    Columns(c.widths);
    EXPECT_EQ(DragAt(SInt16(kLeft + c.from), SInt16(kLeft + c.to)), 1) << c.what;
    EXPECT_EQ(Widths(), c.after) << c.what;
    // One pixel for the opening line, then each shown column with its closing line: {0, 30, 30}
    // gives 1 + 31 + 31 = 63. A width of 0 adds no line.
    SInt32 total = 1;
    for (SInt16 w : c.after) total += w == 0 ? 0 : w + 1;
    const Rect b = ViewItemGetRect(grid_, kItemGetBounds);
    EXPECT_EQ(b.right - b.left, total) << c.what;
    EXPECT_GE(ExtentNotices(), 1) << c.what;
    DisposeHandle(Grid().columnSizes);
    DisposeHandle(Grid().rowSizes);
    Grid().columnSizes = Grid().rowSizes = nullptr;
  }
}

TEST_F(SpreadSheetDrag, AStillClickLeavesNoUndoStepAndADragOne) {
  Columns({0, 20, 30});
  const ObjectID before = DocumentTransaction();
  EXPECT_EQ(DragAt(kLeft + 21, kLeft + 21), 1) << "a boundary was hit";
  EXPECT_EQ(Widths(), (std::vector<SInt16>{0, 20, 30}));
  EXPECT_EQ(DocumentTransaction(), before);
  // Even a click that moves nothing sends the display object one notice.
  EXPECT_EQ(ExtentNotices(), 1);

  // A move of 14 pixels, so column 1 goes from 20 to 34.
  ASSERT_EQ(DragAt(kLeft + 21, kLeft + 35), 1);
  ASSERT_EQ(Widths(), (std::vector<SInt16>{0, 34, 30}));
  const ObjectID t = DocumentTransaction();
  ASSERT_NE(t, before);
  ASSERT_NE(t, 0u);
  Undo();
  EXPECT_EQ(Widths(), (std::vector<SInt16>{0, 20, 30}));
  // The undo must bring back the bounds as well as the widths: 1 + 21 + 31 = 53.
  EXPECT_EQ(ViewItemGetRect(grid_, kItemGetBounds).right, kLeft + 53);
}

TEST_F(SpreadSheetDrag, AClickAwayFromEveryBoundaryIsLeftToTheView) {
  Columns({0, 20, 30});
  // The boundaries lie at 21 and 52, so these clicks are 11, 5 and 12 pixels from the nearest one;
  // 26 shows that 5 pixels is already out of reach.
  for (SInt16 dx : {10, 26, 40}) {
    EXPECT_EQ(DragAt(SInt16(kLeft + dx), SInt16(kLeft + dx + 10)), 0) << dx;
    EXPECT_EQ(Widths(), (std::vector<SInt16>{0, 20, 30})) << dx;
  }
  EXPECT_EQ(ExtentNotices(), 0);
}

}  // namespace
