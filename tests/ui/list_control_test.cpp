/*
** The list control on the headless screen: layout from the outer
** rectangle, the selection model and its highlight on the screen, clicks,
** drags with automatic scrolling, double clicks, the standard keys and
** type-ahead, scrolling with a cut line, and growing a list in place.
*/
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/display/display.h"
#include "platform/memory/memory.h"
#include "platform/system/clock.h"
#include "tests/ui/list_fixture.h"

namespace listtest {
namespace {

using Lines = std::vector<SInt32>;

TEST_F(ListScreen, LayoutShrinksToWholeLinesAndSizesTheScrollBar) {
  MakeList(20);
  const SInt16 lh = list_.lineHeight;
  ASSERT_GT(lh, 1);
  EXPECT_EQ(list_.visibleLines, (200 - 2) / lh);
  // The 4 is a margin of 2 pixels above and below the lines. With a line height of 16, 12 lines
  // would fit and the bottom would be 10 + 4 + 192 = 206.
  EXPECT_EQ(list_.listRect.bottom, 10 + 4 + lh * list_.visibleLines);
  ASSERT_NE(list_.scrollBar, nullptr);
  const Rect bar = (*list_.scrollBar)->contrlRect;
  EXPECT_EQ(bar.right, 149);
  EXPECT_EQ(bar.left, 149 - 16);
  EXPECT_EQ(list_.listRect.right, bar.left + 1);
  EXPECT_EQ(GetControlMaximum(list_.scrollBar), 20 - list_.visibleLines + 1);
  EXPECT_EQ((*list_.scrollBar)->contrlHilite, 0);
  /* A re-layout keeps the place: the grow box only shortens the bar. */
  const Rect area = list_.listRect;
  SetListGrowBoxState(&list_, true);
  EXPECT_TRUE(EqualRect(&area, &list_.listRect));
  EXPECT_EQ((*list_.scrollBar)->contrlRect.bottom, bar.bottom - 16);
  // The point is 5 pixels above the bar's old bottom, inside the 16 pixels the bar has just given
  // up.
  EXPECT_TRUE(HitInListGrowBox(&list_, Point{SInt16(bar.bottom - 5), SInt16(bar.left + 5)}));
}

TEST_F(ListScreen, EmptyListIgnoresClicksAndKeysAndKeepsItsScrollBarInactive) {
  MakeList(0);
  // A highlight of 255 is the Control Manager's inactive state, and 0 the normal active one.
  EXPECT_EQ((*list_.scrollBar)->contrlHilite, 255);
  EXPECT_FALSE(Click(Point{30, 40}));
  UInt32 last = 0;
  Str255 typed = {0};
  for (SInt16 key : {SInt16(1), SInt16(4), SInt16(30), SInt16(31), SInt16('l')}) ListDoStdKeys(&list_, key, &last, typed);
  EXPECT_EQ(list_.selCount, 0);
  EXPECT_EQ(ListFirstSelected(&list_), 0);
}

TEST_F(ListScreen, SelectionClampsSkipsUnselectableLinesAndStaysAscending) {
  MakeList(10);
  SetListSelection(&list_, 0);
  EXPECT_EQ(Selected(), Lines({1}));
  SetListSelection(&list_, 99);
  EXPECT_EQ(Selected(), Lines({10}));
  SetLineState(&list_, 4, false);
  // An unselectable target leaves the earlier selection alone instead of clearing it or moving to
  // a neighbour.
  SetListSelection(&list_, 4);
  EXPECT_EQ(Selected(), Lines({10}));
  AddToListSelection(&list_, 2);
  AddToListSelection(&list_, 6);
  EXPECT_EQ(Selected(), Lines({2, 6, 10}));
  ListCommitRange(&list_, 3, 5, false);
  EXPECT_EQ(Selected(), Lines({2, 3, 5, 6, 10}));
  RemoveFromListSelection(&list_, 5);
  EXPECT_EQ(Selected(), Lines({2, 3, 6, 10}));
  /* A pending range counts: removing 2..6 leaves one listed line. */
  list_.rangeFirst = 2;
  list_.rangeLast = 6;
  list_.rangeRemoves = 1;
  // The range is not committed yet, but the count and the first selected line already allow for
  // it. Of 2, 3, 6 and 10, removal leaves 10.
  EXPECT_EQ(GetListSelectCount(&list_), 1);
  EXPECT_EQ(ListFirstSelected(&list_), 10);
  list_.rangeRemoves = 0;
  EXPECT_EQ(GetListSelectCount(&list_), 6);
  // Zero means no range is pending. Left set, the range would still be counted by the calls below.
  list_.rangeFirst = list_.rangeLast = 0;
  // Switching to single selection empties the list's selection, and from then on adding a line
  // replaces the previous one.
  SetListsSelectionMethod(&list_, true, false);
  EXPECT_EQ(list_.selCount, 0);
  EXPECT_FALSE(list_.multiple);
  AddToListSelection(&list_, 3);
  AddToListSelection(&list_, 5);
  EXPECT_EQ(Selected(), Lines({5}));
}

TEST_F(ListScreen, HighlightFollowsTheSelectionOnTheScreen) {
  MakeList(6);
  SetListSelection(&list_, 2);
  EXPECT_TRUE(LooksSelected(2));
  EXPECT_FALSE(LooksSelected(3));
  AddToListSelection(&list_, 3);
  SetListSelection(&list_, 5);
  for (SInt16 n = 1; n <= 6; ++n) EXPECT_EQ(LooksSelected(n), n == 5) << "line " << n;
  SetListState(&list_, kListInactive);
  EXPECT_FALSE(LooksSelected(5));
  SetListState(&list_, kListActive);
  EXPECT_TRUE(LooksSelected(5));
  ListDeselect(&list_);
  EXPECT_FALSE(LooksSelected(5));
}

TEST_F(ListScreen, ClicksSelectExtendToggleAndDeselect) {
  MakeList(10);
  Click(Mid(3));
  EXPECT_EQ(Selected(), Lines({3}));
  Click(Mid(6), nbdisplay::kHostShift);
  EXPECT_EQ(Selected(), Lines({3, 4, 5, 6}));
  Click(Mid(4), nbdisplay::kHostCtrl);
  EXPECT_EQ(Selected(), Lines({3, 5, 6}));
  Click(Mid(8), nbdisplay::kHostCtrl);
  EXPECT_EQ(Selected(), Lines({3, 5, 6, 8}));
  for (SInt16 n = 1; n <= 10; ++n) {
    EXPECT_EQ(LooksSelected(n), n == 3 || n == 5 || n == 6 || n == 8) << "line " << n;
  }
  /* Shift and command together count as neither: a plain click. */
  Click(Mid(2), nbdisplay::kHostShift | nbdisplay::kHostCtrl);
  EXPECT_EQ(Selected(), Lines({2}));
  /* Below the last line (the list has room for more). */
  ListSetLineCount(&list_, 2);
  Boolean in = false;
  const Point below = Mid(2);
  EXPECT_FALSE(Press(Point{SInt16(below.v + 2 * list_.lineHeight), below.h}, 0,
                     [&] { display_->MouseUp(Global(below)); }, &in));
  EXPECT_TRUE(in);
  EXPECT_EQ(list_.selCount, 0);
  EXPECT_EQ(list_.rangeFirst, 0);
}

TEST_F(ListScreen, ShiftClickWithNothingSelectedActsAsAPlainClick) {
  MakeList(10);
  SetLineState(&list_, 5, false);
  Click(Mid(4), nbdisplay::kHostShift);
  EXPECT_EQ(Selected(), Lines({4}));
  Click(Mid(7), nbdisplay::kHostShift);
  EXPECT_EQ(Selected(), Lines({4, 6, 7}));
}

TEST_F(ListScreen, DoubleClickIsTheSecondClickOnTheSameLineInTime) {
  MakeList(10);
  struct Case {
    const char* what;
    SInt16 second;
    UInt16 mods;
    UInt32 later;
    bool twice;
  } cases[] = {
      {"same line in time", 3, 0, 1, true},
      {"other line", 4, 0, 1, false},
      {"too late", 3, 0, GetDblTime() + 1, false},
      {"command-click", 3, nbdisplay::kHostCtrl, 1, false},
  };
  for (const Case& c : cases) {
    ListDeselect(&list_);
    // Forgets the previous case's click, so that the first click below cannot pair with it and
    // count as a double click.
    list_.anchorLine = 0;
    EXPECT_FALSE(Click(Mid(3)));
    // Moves the recorded time of the first click back instead of waiting; GetDblTime() + 1 ticks
    // is just past the limit.
    list_.clickTicks -= c.later;
    EXPECT_EQ(Click(Mid(c.second), c.mods), c.twice) << c.what;
  }
}

TEST_F(ListScreen, RefusedMouseDownLeavesTheSelection) {
  MakeList(10);
  SetListSelection(&list_, 2);
  Log().mouseAnswer = 0;
  Click(Mid(5), nbdisplay::kHostCtrl);
  EXPECT_EQ(Selected(), Lines({2}));
  EXPECT_NE(std::find(Log().messages.begin(), Log().messages.end(), kListMouseUp), Log().messages.end());
}

TEST_F(ListScreen, DraggingAboveAScrolledListScrollsBackAndExtends) {
  MakeList(40);
  SetListControls(&list_, 5);
  DrawList(&list_);
  const SInt16 start = SInt16(list_.topLine + 2);
  const Point down = Mid(start);
  const Point above = Point{SInt16(list_.listRect.top - 20), down.h};
  Press(down, 0, [&] {
    for (int i = 0; i < 3; ++i) display_->MouseMove(Global(above));
    display_->MouseUp(Global(above));
  });
  EXPECT_LT(list_.topLine, 5);
  ASSERT_GE(list_.selCount, 4);
  EXPECT_EQ(Selected().front(), list_.topLine);
  EXPECT_EQ(Selected().back(), 7);
  EXPECT_EQ(list_.rangeFirst, 0);
  EXPECT_EQ(GetControlValue(list_.scrollBar), list_.topLine);
}

TEST_F(ListScreen, StandardKeysMoveTheSelectionAndPage) {
  MakeList(30);
  SetLineState(&list_, 1, false);
  SetLineState(&list_, 29, false);
  SetLineState(&list_, 30, false);
  UInt32 last = 0;
  Str255 typed = {0};
  struct Case {
    SInt16 key;
    SInt16 first;
  } cases[] = {{31, 0}, {1, 2}, {30, 2}, {31, 3}, {4, 28}, {31, 28}, {30, 27}};
  for (const Case& c : cases) {
    ListDoStdKeys(&list_, c.key, &last, typed);
    EXPECT_EQ(ListFirstSelected(&list_), c.first) << "key " << c.key;
  }
  EXPECT_TRUE(IsLineVisible(&list_, 27));
  SetListControls(&list_, 1);
  // Keys 12 and 11 move the top line by a page and leave the selection at 27, even when that line
  // is out of view.
  ListDoStdKeys(&list_, 12, &last, typed);
  EXPECT_EQ(list_.topLine, 1 + list_.visibleLines);
  ListDoStdKeys(&list_, 11, &last, typed);
  EXPECT_EQ(list_.topLine, 1);
  EXPECT_EQ(ListFirstSelected(&list_), 27);
}

TEST_F(ListScreen, TypingSelectsByPrefixAndAPauseStartsAgain) {
  Log().names = {"Apple", "banana", "Blue", "bLack", "cherry", "BLUEBERRY"};
  const Rect outer = {10, 10, 110, 150};
  InitList(&list_, window_, &outer, 6, NamesProc);
  // With "Blue" unselectable, typing b, l, U goes from "banana" to "bLack" and then to
  // "BLUEBERRY", whatever the case of the letters.
  SetLineState(&list_, 3, false);
  Str255 typed = {0};
  UInt32 last = TickCount();
  ListDoStdKeys(&list_, 'b', &last, typed);
  EXPECT_EQ(ListFirstSelected(&list_), 2);
  ListDoStdKeys(&list_, 'l', &last, typed);
  EXPECT_EQ(ListFirstSelected(&list_), 4);
  ListDoStdKeys(&list_, 'U', &last, typed);
  EXPECT_EQ(ListFirstSelected(&list_), 6);
  // Puts the last key 46 ticks into the past, which counts as a pause: the prefix restarts, and
  // its length byte is 1 after the c.
  last -= 46;
  ListDoStdKeys(&list_, 'c', &last, typed);
  EXPECT_EQ(ListFirstSelected(&list_), 5);
  EXPECT_EQ(typed[0], 1);
  SInt16 line = 0;
  Boolean unique = true;
  FindMatch(reinterpret_cast<ConstStr255Param>("\x02" "bl"), &list_, false, &line, &unique);
  EXPECT_EQ(line, 4);
  EXPECT_FALSE(unique);
  FindMatch(reinterpret_cast<ConstStr255Param>("\x04" "blue"), &list_, true, &line, &unique);
  EXPECT_EQ(line, 0);
}

TEST_F(ListScreen, KeptRectangleCutsTheTopLineAtTheEndAndPageUpRestoresIt) {
  MakeList(10);
  const SInt16 lh = 20;
  const Rect outer = {10, 10, SInt16(10 + 90 + 4), 150};
  // Keeps the outer rectangle instead of shrinking it. Its 90 pixels of lines hold four and a half
  // of 20 pixels, so five count as visible and the last overhangs by 10.
  MuckWithListSizes(&list_, &outer, lh, true);
  EXPECT_EQ(list_.visibleLines, 5);
  EXPECT_EQ(list_.bottomOverhang, 10);
  EXPECT_EQ(list_.topOffset, 0);
  const Rect area = list_.listRect;
  EXPECT_EQ(area.bottom, outer.bottom);
  auto act = [&](SInt16 part) {
    /* The action procedure answers only for the list being tracked, so
       drive it through a click on the scroll bar. */
    Rect bar = (*list_.scrollBar)->contrlRect;
    // Both points lie just past an arrow. The page-up point is where the thumb sits while the list
    // is at its top, so that part works after scrolling down.
    const Point at = part == inPageDown ? Point{SInt16(bar.bottom - 20), SInt16(bar.left + 8)}
                                        : Point{SInt16(bar.top + 20), SInt16(bar.left + 8)};
    Press(at, 0, [&] { display_->MouseUp(Global(at)); });
  };
  for (int i = 0; i < 3 && list_.topLine < 6; ++i) act(inPageDown);
  EXPECT_EQ(list_.topLine, 6);
  EXPECT_EQ(list_.topOffset, 10);
  EXPECT_EQ(list_.bottomOverhang, 0);
  Rect lastRect;
  GetListRect(&list_, 10, &lastRect);
  EXPECT_EQ(lastRect.bottom, area.bottom - 2);
  Rect topRect;
  GetListRect(&list_, 6, &topRect);
  EXPECT_EQ(topRect.top, area.top + 2 - 10);
  act(inPageUp);
  EXPECT_EQ(list_.topLine, 1);
  EXPECT_EQ(list_.topOffset, 0);
  EXPECT_EQ(list_.bottomOverhang, 10);
  /* Dragging the thumb to the end reaches the same end as paging. */
  const Rect bar = (*list_.scrollBar)->contrlRect;
  const Point thumb = {SInt16(bar.top + 16 + 8), SInt16(bar.left + 8)};
  const Point end = {SInt16(bar.bottom + 40), SInt16(bar.left + 8)};
  Press(thumb, 0, [&] {
    display_->MouseMove(Global(end));
    display_->MouseUp(Global(end));
  });
  EXPECT_EQ(GetControlValue(list_.scrollBar), 7);
  EXPECT_EQ(list_.topLine, 6);
  EXPECT_EQ(list_.topOffset, 10);
}

TEST_F(ListScreen, GrowingAListKeepsTheNewLinesSelectable) {
  MakeList(8);
  SetLineState(&list_, 8, false);
  ASSERT_EQ(GetHandleSize(list_.selectableBits), 1);
  Log().names.push_back("line 9");
  ListSetLineCount(&list_, 9);
  EXPECT_EQ(list_.lineCount, 9);
  EXPECT_EQ(GetHandleSize(list_.selectableBits), 2);
  EXPECT_TRUE(IsLineSelectable(&list_, 9));
  EXPECT_FALSE(IsLineSelectable(&list_, 8));
  EXPECT_EQ(ClampLineToVisible(&list_, 0), 1);
  EXPECT_EQ(ClampLineToVisible(&list_, 50), std::min<SInt16>(9, list_.visibleLines));
}

TEST_F(ListScreen, ReInitKeepsPlaceAndClientRefAndCleanUpFreesEverything) {
  MakeList(5);
  list_.clientRef = 77;
  const Rect area = list_.listRect;
  AddToListSelection(&list_, 2);
  SetLineState(&list_, 3, false);
  ReInitList(&list_, 12, NamesProc);
  EXPECT_TRUE(EqualRect(&area, &list_.listRect));
  EXPECT_EQ(list_.clientRef, 77u);
  EXPECT_EQ(list_.lineCount, 12);
  EXPECT_EQ(list_.selLines, nullptr);
  EXPECT_EQ(list_.selectableBits, nullptr);
  EXPECT_TRUE(ValidListRecord(&list_));
  // Remembers how many messages came earlier, so that the entry at this index is the first one
  // CleanUpList sends.
  const size_t seen = Log().messages.size();
  CleanUpList(&list_);
  ASSERT_GT(Log().messages.size(), seen);
  EXPECT_EQ(Log().messages[seen], kListDispose);
  EXPECT_EQ(list_.scrollBar, nullptr);
  list_.tag = 0;
}

}  // namespace
}  // namespace listtest
