/*
** A view window's clicks and keys as a user makes them: selecting by
** click, Shift-click and rubber band; moving and resizing items, each one
** step that Undo reverts and Redo restores; several selected items moving
** together and a double click opening one; nudging by a pixel or a grid
** step; shapes and texts made with the palette's tools; the single-
** selection mode and the Control key; the cursor by tool.
*/
#include <gtest/gtest.h>

#include <string>

#include <cstring>

#include "draw_palette.h"
#include "platform/cursors/cursors.h"
#include "platform/resources/resource_manager.h"
#include "tests/view/view_events_fixture.h"

namespace {

using viewtest::ViewEventsTest;

/* Points on the shapes' frames (unfilled shapes are hit on their frame),
   away from the handles. */
const Rect kA{20, 20, 60, 80};
const Rect kB{100, 100, 150, 200};
const Point kOnA{20, 35};
const Point kOnB{100, 130};

TEST_F(ViewEventsTest, ClicksShiftClicksAndBandsSelect) {
  const ObjectID a = Shape(kA);
  const ObjectID b = Shape(kB);
  Click(kOnA);
  EXPECT_TRUE(IsSelected(a));
  EXPECT_FALSE(IsSelected(b));
  Click(kOnB, nbdisplay::kHostShift);
  EXPECT_TRUE(IsSelected(a)) << "Shift adds";
  EXPECT_TRUE(IsSelected(b));
  EXPECT_EQ(Bounds(b), kB) << "a Shift-click does not drag";
  Click(Point{300, 300});
  EXPECT_EQ(SelectedCount(), 0u) << "a click on empty space deselects";

  Drag(Point{10, 10}, Point{70, 90});
  EXPECT_TRUE(IsSelected(a));
  EXPECT_FALSE(IsSelected(b)) << "only what the band encloses";
  Drag(Point{90, 90}, Point{160, 210}, nbdisplay::kHostShift);
  EXPECT_TRUE(IsSelected(a)) << "Shift extends by the band";
  EXPECT_TRUE(IsSelected(b));
  Drag(Point{90, 90}, Point{160, 210});
  EXPECT_FALSE(IsSelected(a)) << "without Shift the band starts afresh";
  EXPECT_TRUE(IsSelected(b));
}

TEST_F(ViewEventsTest, AMoveAndAResizeAreEachOneUndoableStep) {
  const ObjectID a = Shape(kA);
  Drag(kOnA, Point{SInt16(kOnA.v + 20), SInt16(kOnA.h + 30)});
  const Rect moved{40, 50, 80, 110};
  EXPECT_EQ(Bounds(a), moved);
  Undo();
  EXPECT_EQ(Bounds(a), kA);
  Undo();   // redo
  EXPECT_EQ(Bounds(a), moved);

  ASSERT_TRUE(IsSelected(a));
  EXPECT_EQ(ViewItemGetView(a), object_) << "undo and redo keep the item in its view";
  Drag(Point{80, 110}, Point{100, 150});   // the bottom-right handle
  EXPECT_EQ(Bounds(a), (Rect{40, 50, 100, 150}));
  Undo();
  EXPECT_EQ(Bounds(a), moved);
}

TEST_F(ViewEventsTest, SeveralSelectedMoveTogetherAndADoubleClickOpensOne) {
  struct Opened {
    int count = 0;
    UInt8 mode = 0xFF;
  };
  static Opened opened;
  opened = Opened{};
  const ClassID recording = AddClass(
      [](OMMessage* m) -> OMStatus {
        if (m->code == kOMClassInitialize || m->code == kOMClassDispose) return kOMDone;
        if (m->code != kItemOptionsAgain) return OMInheritMessage(m);
        ++opened.count;
        opened.mode = OMArgs<ItemByteMessage>(m).value;
        return kOMDone;
      },
      kTRectangleClass, "Opening rectangle", 'TOpn');
  const ObjectID a = Shape(kA, recording);
  const ObjectID b = Shape(kB, recording);
  Click(kOnA);
  Click(kOnB, nbdisplay::kHostShift);
  Click(kOnA, 0, true);
  EXPECT_EQ(opened.count, 0) << "with two selected a double click drags";
  Drag(kOnA, Point{SInt16(kOnA.v + 10), SInt16(kOnA.h + 5)});
  EXPECT_EQ(Bounds(a), (Rect{30, 25, 70, 85}));
  EXPECT_EQ(Bounds(b), (Rect{110, 105, 160, 205}));
  Undo();
  EXPECT_EQ(Bounds(a), kA) << "both in one step";
  EXPECT_EQ(Bounds(b), kB);

  Click(Point{300, 300});
  Click(kOnA);
  Click(kOnA, 0, true);
  EXPECT_EQ(opened.count, 1);
  EXPECT_EQ(opened.mode, 1) << "the item's own settings";
  Click(kOnA, nbdisplay::kHostAlt, true);
  EXPECT_EQ(opened.mode, 0) << "Option asks for the other kind";
}

TEST_F(ViewEventsTest, ArrowsNudgeByAPixelOrAGridStep) {
  const ObjectID a = Shape(kA);
  Click(kOnA);
  Key(29);   // right
  EXPECT_EQ(Bounds(a), (Rect{20, 21, 60, 81}));
  Key(30);   // up
  EXPECT_EQ(Bounds(a), (Rect{19, 21, 59, 81}));
  Undo();
  EXPECT_EQ(Bounds(a), (Rect{20, 21, 60, 81})) << "each nudge is a step";
  Grid(9);
  Key(31);   // down
  EXPECT_EQ(Bounds(a), (Rect{29, 21, 69, 81}));
  Key(28);   // left
  EXPECT_EQ(Bounds(a), (Rect{29, 12, 69, 72}));
}

TEST_F(ViewEventsTest, NudgesOffThePagesAndLockedItemsAreRefused) {
  RecordAlerts();
  const ObjectID a = Shape(Rect{0, 0, 30, 40});
  Click(Point{0, 20});
  ASSERT_TRUE(IsSelected(a));
  Grid(9);
  Key(30);   // up, off the pages
  EXPECT_EQ(Bounds(a), (Rect{0, 0, 30, 40}));
  Str255 alert;
  GetIndString(alert, 1125, 1);
  EXPECT_NE(LastAlertText().find(std::string(reinterpret_cast<const char*>(alert + 1), alert[0])), std::string::npos);

  ItemByteMessage lock{};
  lock.header.target = a;
  lock.header.code = kItemSetFlags;
  lock.value = kItemLocked;
  OMSendMessage(&lock.header);
  const int beeps = display_->Beeps();
  Key(31);
  EXPECT_EQ(Bounds(a), (Rect{0, 0, 30, 40}));
  EXPECT_EQ(display_->Beeps(), beeps + 1);
  const size_t items = Items().size();
  Key(127);
  EXPECT_EQ(Items().size(), items) << "locked: no Clear";
}

TEST_F(ViewEventsTest, DeleteClearsTheSelectionAndCommandArrowsPage) {
  Shape(kA);
  const size_t items = Items().size();
  Key(8);
  EXPECT_EQ(Items().size(), items) << "nothing selected";
  Click(kOnA);
  Key(8);
  EXPECT_EQ(Items().size(), items - 1);
  const SInt16 top = view_->visibleRect.top;
  Key(31, true);   // Command-down: a page down
  EXPECT_GT(view_->visibleRect.top, top);
  Key(1);   // Home
  EXPECT_EQ(view_->visibleRect.top, 0);
}

/* What an analysis adds is selected; once added, the view is asked to show
   its selected item without naming it. */
TEST_F(ViewEventsTest, ScrollingToNoItemShowsTheFirstSelected) {
  const SInt16 bottom = view_->drawingArea.bottom;
  const Rect far{SInt16(bottom - 80), 40, SInt16(bottom - 20), 140};
  const ObjectID added = Shape(far);
  ASSERT_EQ(view_->visibleRect.top, 0);
  ASSERT_GT(far.top, view_->visibleRect.bottom) << "the fixture's pages reach below the visible part";
  EXPECT_EQ(ViewScrollItemIntoView(object_, 0), kOMDone);
  EXPECT_EQ(view_->visibleRect.top, 0) << "nothing selected: nothing to show";
  Select(added);
  ASSERT_TRUE(IsSelected(added));
  EXPECT_EQ(ViewScrollItemIntoView(object_, 0), kOMDone);
  Rect seen{};
  EXPECT_TRUE(SectRect(&far, &view_->visibleRect, &seen));
  EXPECT_EQ(seen, far) << "the selected item is shown whole";
}

TEST_F(ViewEventsTest, ToolsMakeShapesAndTextsUndoably) {
  const size_t before = Items().size();
  ViewToolsOf(view_)->tool = kToolRectangle;
  Drag(Point{200, 100}, Point{260, 220});
  ASSERT_EQ(Items().size(), before + 1);
  bool found = false;
  for (ObjectID item : Items()) found = found || Bounds(item) == (Rect{200, 100, 260, 220});
  EXPECT_TRUE(found);
  EXPECT_EQ(ViewToolsOf(view_)->tool, kToolArrow) << "back to the arrow";
  Undo();
  EXPECT_EQ(Items().size(), before);
  Undo();   // redo
  EXPECT_EQ(Items().size(), before + 1);

  ViewToolsOf(view_)->tool = kToolText;
  Click(Point{300, 300});
  ASSERT_EQ(Items().size(), before + 2);
  Undo();
  EXPECT_EQ(Items().size(), before + 1);
}

/* Text typed with the text tool is drawn on the page where it was typed,
   not at the window's corner coordinates, and the new text with its typing
   is one step Undo takes back. */
TEST_F(ViewEventsTest, TypedTextDrawsOnThePageAndIsOneUndoableStep) {
  const size_t before = Items().size();
  const Point typedAt{300, 300};
  /* Where the text would land if drawn in window coordinates (sampled:
     each pixel read composes the screen). */
  auto darkAtWindowCorner = [&] {
    int dark = 0;
    for (SInt16 v = SInt16(typedAt.v - 10); v < typedAt.v + 6; v = SInt16(v + 2))
      for (SInt16 h = typedAt.h; h < typedAt.h + 30; ++h) {
        const Point g = Global(Point{v, h});
        if ((display_->Pixel(g.h, g.v) & 0xFFFFFFu) == 0) ++dark;
      }
    return dark;
  };
  ViewToolsOf(view_)->tool = kToolText;
  Click(typedAt);
  ASSERT_EQ(Items().size(), before + 1);
  const int darkBefore = darkAtWindowCorner();
  for (char c : std::string("Hello")) Key(UInt8(c));
  EXPECT_EQ(darkAtWindowCorner(), darkBefore) << "nothing drawn off the page's place";
  ViewToolsOf(view_)->tool = kToolArrow;
  Click(Point{500, 500});
  EXPECT_EQ(Items().size(), before + 1) << "the typed text stays";
  Undo();
  EXPECT_EQ(Items().size(), before) << "the new text and its typing are one step";
}

/* On with several selected keeps the first; the Control key flips the
   mode while it is held. */
TEST_F(ViewEventsTest, SingleSelectionKeepsOneAndFollowsTheControlKey) {
  const ObjectID a = Shape(kA);
  const ObjectID b = Shape(kB);
  Click(kOnA);
  Click(kOnB, nbdisplay::kHostShift);
  ASSERT_EQ(SelectedCount(), 2u);
  ViewSetSingleSelectionMode(view_, true);
  EXPECT_EQ(SelectedCount(), 1u);
  EXPECT_TRUE(IsSelected(a));
  EXPECT_FALSE(IsSelected(b));
  ViewSetSingleSelectionMode(view_, false);
  EXPECT_TRUE(IsSelected(a));

  Click(Point{300, 300}, nbdisplay::kHostSuper);
  EXPECT_TRUE(ViewGetSingleSelectionMode(view_));
  Click(Point{300, 300}, nbdisplay::kHostSuper);
  EXPECT_TRUE(ViewGetSingleSelectionMode(view_)) << "still held";
  Click(Point{300, 300});
  EXPECT_FALSE(ViewGetSingleSelectionMode(view_));
}

TEST_F(ViewEventsTest, TheCursorFollowsTheTool) {
  auto cursorFor = [&](SInt16 tool, Point window) {
    ViewToolsOf(view_)->tool = tool;
    EventContext c = Context(window, 0);
    Send(kWinAdjustCursor, c);
    return display_->Pointer();
  };
  auto same = [](const Cursor& a, const Cursor& b) { return std::memcmp(a.data, b.data, sizeof a.data) == 0; };
  auto resource = [](SInt16 id) {
    CursHandle h = GetCursor(id);
    return h != nullptr ? **h : Cursor{};
  };
  const Point inside = At(300, 300);
  EXPECT_TRUE(same(cursorFor(kToolArrow, inside), qd.arrow));
  EXPECT_TRUE(same(cursorFor(kToolText, inside), resource(1)));
  EXPECT_TRUE(same(cursorFor(kToolOval, inside), resource(2)));
  EXPECT_TRUE(same(cursorFor(kToolOval, Point{SInt16(view_->paneRect.top + 20), 10}), qd.arrow)) << "off the pages";
  view_->singleSelection = 1;
  EXPECT_TRUE(same(cursorFor(kToolArrow, inside), resource(264)));
}

}  // namespace
