// The item interface: the line-width menu, front-to-back arrangement of the
// page's list, text style checks, the drawing tools' items, finding the item
// under a point, and moving or aligning a set of items as one undoable step.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "om_documents.h"
#include "shape_fixture.h"
#include "view_text.h"

namespace drawtest {
namespace {

using ItemInterface = ShapeTest;

// Makes a handle the caller must dispose. An empty list gives a handle of size 0 and skips the
// copy, since data() may then be null.
Handle ListOf(const std::vector<ObjectID>& ids) {
  Handle h = NewHandle(Size(ids.size() * sizeof(ObjectID)));
  if (!ids.empty()) std::memcpy(*h, ids.data(), ids.size() * sizeof(ObjectID));
  return h;
}

TEST(LineWidthMenu, WidthsMapToTheItemWhoseRangeHoldsThem) {
  // Each range ends at its own item's width: 0.5 still belongs to item 2, 1.5 to item 3 and 5.5 to
  // item 6, while 5.6 already falls to item 7. Widths of zero and below go to item 1, and large
  // ones stay at item 7.
  struct Case {
    double width;
    SInt16 item;
  } cases[] = {{-1, 1}, {0, 1}, {0.25, 2}, {0.5, 2}, {1.0, 3}, {1.5, 3}, {2.0, 4}, {3.0, 5}, {5.5, 6}, {5.6, 7}, {8.0, 7}};
  for (const Case& c : cases) EXPECT_EQ(MenuItemForLineWidth(X2Fix(c.width)), c.item) << c.width;
  const double widths[] = {0, 0.5, 1.5, 2.5, 3.5, 5.5, 7.5};
  // Menu items count from 1 and the array from 0. The round trip needs each item's width to lie
  // within that item's own range.
  for (SInt16 item = 1; item <= 7; ++item) {
    EXPECT_EQ(LineWidthForMenuItem(item), X2Fix(widths[item - 1]));
    EXPECT_EQ(MenuItemForLineWidth(LineWidthForMenuItem(item)), item);
  }
  // Items outside 1 to 7 give width 0, the same as item 1, so the result alone does not show that
  // the item was bad.
  EXPECT_EQ(LineWidthForMenuItem(0), 0);
  EXPECT_EQ(LineWidthForMenuItem(8), 0);
}

TEST(TextStyles, OnlyFontsSizesJustificationsAndQuarterTurnsInRangeAreValid) {
  // The cases sit on both sides of the limits: fonts 255 and 256, sizes 127 and 128,
  // justifications from -1 to 1 with 2 and -2 beyond. A full turn of 360 and a negative turn are
  // refused, not reduced to an equal angle.
  struct Case {
    SInt16 font, size, just, rotation;
    bool valid;
  } cases[] = {{3, 12, 0, 0, true},     {255, 127, -1, 270, true}, {256, 12, 0, 0, false}, {-1, 12, 0, 0, false},
               {3, 128, 0, 0, false},   {3, 12, 2, 0, false},      {3, 12, -2, 0, false},  {3, 12, 0, 45, false},
               {3, 12, 0, 360, false},  {3, 12, 0, -90, false},    {3, 12, 1, 180, true}};
  for (const Case& c : cases) {
    // The style is filled by position: the size is the fourth field, after the font and two zeros,
    // and the colour stands between size and justification.
    ItemTextStyle s{c.font, 0, 0, c.size, RGBColor{0, 0, 0}, c.just, c.rotation};
    EXPECT_EQ(TextStyleIsValid(&s) != 0, c.valid) << c.font << " " << c.size << " " << c.just << " " << c.rotation;
  }
  EXPECT_FALSE(TextStyleIsValid(nullptr));
}

TEST_F(ItemInterface, ArrangementGathersOrSwapsTheSelectedEntries) {
  std::vector<ObjectID> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(NewShape(kTRectangleClass, Rect{0, 0, 10, 10}));
  const ObjectID a = ids[0], b = ids[1], c = ids[2], d = ids[3], e = ids[4];
  // A swap moves an entry by one place. Toward the end, c trades with d while e is already last;
  // toward the start, c trades with b while a is already first and stays.
  struct Case {
    SInt32 code;
    std::vector<ObjectID> selected, expected;
  } cases[] = {
      {kComGatherAtEnd, {a, c}, {b, d, e, a, c}},
      {kComGatherAtEnd, {e, b}, {a, c, d, e, b}},   /* the last entry stays last of the selected */
      {kComGatherAtStart, {a, d}, {d, a, b, c, e}}, /* the first entry stays, the others go before it */
      {kComSwapTowardEnd, {c, e}, {a, b, d, c, e}}, /* the last entry never moves */
      {kComSwapTowardStart, {a, c}, {a, c, b, d, e}},
  };
  for (const Case& k : cases) {
    // ArrangeItemList reorders the items handle in place, so each case starts from a fresh copy of
    // a, b, c, d, e.
    Handle selected = ListOf(k.selected), items = ListOf(ids);
    ArrangeItemList(selected, items, k.code);
    EXPECT_EQ(Ids(items), k.expected) << k.code;
    DisposeHandle(selected);
    DisposeHandle(items);
  }
  // Items 10 to 13 each have their own code; item 1 shows that a number outside them falls back to
  // the code of item 10.
  struct MenuCase {
    SInt16 item;
    SInt32 code;
  } menu[] = {{10, 1470}, {11, 1468}, {12, 1471}, {13, 1469}, {1, 1470}};
  for (const MenuCase& m : menu) EXPECT_EQ(ArrangeCodeForMenuItem(m.item), m.code);
}

TEST_F(ItemInterface, ToolsMakeTheirItemsAndToolFourMakesNone) {
  EXPECT_EQ(ViewCreateShapeForTool(viewObject_, page_, 4, Point{10, 10}), 0u);
  EXPECT_EQ(ViewCreateShapeForTool(viewObject_, page_, 12, Point{10, 10}), 0u);
  const UInt32 before = ViewGetItemCount(viewObject_);
  // The scripted points must be set before the tool runs, because they stand for the drag it
  // follows. From {20, 30} to the last point {50, 80}, vertical first, the drag gives top 20, left
  // 30, bottom 50, right 80.
  ViewScriptMouseForTesting({Point{40, 60}, Point{50, 80}});
  ObjectID rect = ViewCreateShapeForTool(viewObject_, page_, 7, Point{20, 30});
  ASSERT_NE(rect, 0u);
  EXPECT_EQ(OMGetObjectClass(rect), ClassID(kTRectangleClass));
  EXPECT_EQ(ViewGetItemCount(viewObject_), before + 1);
  EXPECT_EQ(ViewGetSelectedItem(viewObject_), rect);
  const Rect b = ViewItemGetRect(rect, kItemGetBounds);
  EXPECT_EQ(b.left, 30);
  EXPECT_EQ(b.top, 20);
  EXPECT_EQ(b.right, 80);
  EXPECT_EQ(b.bottom, 50);

  UInt32 part = 0;
  EXPECT_EQ(ViewFindItemAt(viewObject_, Point{20, 60}, &part), rect);  /* on its frame */
  EXPECT_NE(part, 0u);
  // part still holds the previous hit, so the miss has to set it back to 0 and not just answer no
  // item.
  EXPECT_EQ(ViewFindItemAt(viewObject_, Point{300, 300}, &part), 0u);
  EXPECT_EQ(part, 0u);
}

TEST_F(ItemInterface, LockedItemsRefuseClicks) {
  ObjectID item = NewShape(kTRectangleClass, Rect{0, 0, 40, 40});
  ViewItemSendWithByte(item, kItemLocked, kItemSetFlags);
  // Confirmed first, so that the refused click is tested on an item known to be locked.
  EXPECT_TRUE(ViewItemIsLocked(item));
  ItemMapping mapping{};
  EXPECT_EQ(ViewItemClick(item, Point{20, 20}, 0, 0, 0, nullptr, &mapping), 0);
}

TEST_F(ItemInterface, ASetOfItemsMovesAsOneUndoableStep) {
  ObjectID a = NewShape(kTRectangleClass, Rect{0, 0, 20, 20});
  ObjectID b = NewShape(kTRectangleClass, Rect{50, 50, 70, 90});
  Handle list = ListOf({a, b});
  ItemMapping mapping;
  // Both rectangles are 20 by 20, so the mapping only shifts, by 10 down and 30 right. It applies
  // to b as well, although b lies outside the from rectangle: {50, 50, 70, 90} becomes {60, 80,
  // 80, 120}.
  const Rect from = {0, 0, 20, 20}, to = {10, 30, 30, 50};
  MappingInit(&mapping, &from, &to);
  ASSERT_EQ(ViewMoveItemsInTransaction(viewObject_, 2, list, &mapping), kOMDone);
  DisposeHandle(list);
  EXPECT_EQ(ViewItemGetRect(a, kItemGetBounds), (Rect{10, 30, 30, 50}));
  EXPECT_EQ(ViewItemGetRect(b, kItemGetBounds), (Rect{60, 80, 80, 120}));
  EXPECT_TRUE(ViewItemTestFlags(a, kItemPlacedByUser));
  EXPECT_TRUE(ViewItemTestFlags(b, kItemPlacedByUser));
  ObjectID t = DocumentTransaction(document_);
  ASSERT_NE(t, 0u);
  ObjectID redo = 0;
  // One undo brings back both items, which shows that they shared a single transaction. The undo
  // also hands out a redo object, which the test must dispose.
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  EXPECT_EQ(ViewItemGetRect(a, kItemGetBounds), (Rect{0, 0, 20, 20}));
  EXPECT_EQ(ViewItemGetRect(b, kItemGetBounds), (Rect{50, 50, 70, 90}));
  OMDisposeObject(&redo);
}

TEST_F(ItemInterface, CompositePartsAreUnitedAndMovedTogether) {
  ObjectID empty = NewComposite();
  EXPECT_EQ(ComUnionOfComponentRects(empty, kItemGetBounds), (Rect{0, 0, 0, 0}));
  ObjectID c = NewComposite();
  ObjectID a = NewItem(Rect{10, 10, 20, 30}, c);
  ObjectID b = NewItem(Rect{40, 50, 60, 70}, c);
  EXPECT_EQ(ComUnionOfComponentRects(c, kItemGetBounds), (Rect{10, 10, 60, 70}));
  // The target is the left and top of the parts' union, horizontal first. The union starts at 10,
  // 10, so every part shifts by 90 across and 190 down and the distances between parts stay the
  // same.
  ComMoveComponentsTo(c, 100, 200);
  EXPECT_EQ(ViewItemGetRect(a, kItemGetBounds), (Rect{200, 100, 210, 120}));
  EXPECT_EQ(ViewItemGetRect(b, kItemGetBounds), (Rect{230, 140, 250, 160}));
}

TEST(ArrangeRects, DistributeAndAlignAlongEachAxis) {
  // The first mode and kind act horizontally, the second pair vertically. The outer left edges, 10
  // and 200, stay, and the middle one goes halfway: 10 + 190 / 2 = 105.
  const AlignSettings leftEdges = {kAlignModeDistribute, kAlignNearEdges, kAlignModeNone, 0};
  Rect three[] = {{0, 10, 10, 30}, {0, 50, 10, 60}, {0, 200, 10, 240}};
  ArrangeRects(3, three, &leftEdges);
  EXPECT_EQ(three[0].left, 10);
  EXPECT_EQ(three[1].left, 105);
  EXPECT_EQ(three[1].right, 115);  /* moved, not resized */
  EXPECT_EQ(three[2].left, 200);

  const AlignSettings gaps = {kAlignModeDistribute, kAlignEqualGaps, kAlignModeNone, 0};
  Rect four[] = {{0, 0, 5, 10}, {0, 120, 5, 140}, {0, 20, 5, 50}, {0, 160, 5, 200}};
  // The gaps follow position, not array order: index 2 lies second from the left and index 1
  // third. Adding whole gaps of 33 would bring the last rectangle to 159, but it must stay at 160.
  ArrangeRects(4, four, &gaps);
  EXPECT_EQ(four[0].left, 0);
  /* Widths 10, 30, 20, 40 in left-edge order; each gap (200 - 100) / 3. */
  EXPECT_EQ(four[2].left, 43);  /* 10 + 33 */
  EXPECT_EQ(four[1].left, 43 + 30 + 33);
  EXPECT_EQ(four[3].left, 160);

  const AlignSettings centres = {kAlignModeAlign, kAlignCentres, kAlignModeAlign, kAlignFarEdges};
  Rect mixed[] = {{0, 10, 20, 30}, {40, 100, 90, 211}, {5, 60, 15, 80}};
  ArrangeRects(3, mixed, &centres);
  // The set spans 10 to 211, whose centre is 221 >> 1 = 110, and its lowest bottom is 90. The odd
  // width of 111 makes the halving inexact, so the width is checked separately below.
  for (const Rect& r : mixed) {
    EXPECT_EQ((r.left + r.right) >> 1, 110);
    EXPECT_EQ(r.bottom, 90);
  }
  EXPECT_EQ(mixed[1].right - mixed[1].left, 111);

  const AlignSettings none = {kAlignModeNone, 0, kAlignModeNone, 0};
  Rect same[] = {{0, 15, 20, 35}, {20, 40, 55, 60}};
  ArrangeRects(2, same, &none);
  EXPECT_EQ(same[0], (Rect{0, 15, 20, 35}));
  EXPECT_EQ(same[1], (Rect{20, 40, 55, 60}));
}

TEST_F(ItemInterface, AlignMovesUnlockedSelectedItemsInOneTransaction) {
  ObjectID a = NewShape(kTRectangleClass, Rect{0, 10, 10, 30});
  ObjectID b = NewShape(kTRectangleClass, Rect{20, 50, 30, 60});
  ObjectID c = NewShape(kTRectangleClass, Rect{40, 200, 50, 240});
  ObjectID locked = NewShape(kTRectangleClass, Rect{60, 120, 70, 130});
  for (ObjectID item : {a, b, c, locked}) ASSERT_EQ(OMSendSimpleMsg(item, kItemSelect), kOMDone);
  ViewItemSendWithByte(locked, kItemLocked, kItemSetFlags);
  // The locked item counts when the steps are worked out but is not moved: b goes to 10 + 63 = 73.
  // With the locked item left out, b would go to 105.
  const AlignSettings settings = {kAlignModeDistribute, kAlignNearEdges, kAlignModeNone, 0};
  ASSERT_EQ(AlignSelectedItems(viewObject_, &settings), kOMDone);
  /* Lefts 10, 50, 120 (locked), 200: steps of 190 / 3. */
  EXPECT_EQ(ViewItemGetRect(a, kItemGetBounds).left, 10);
  EXPECT_EQ(ViewItemGetRect(b, kItemGetBounds).left, 73);
  EXPECT_EQ(ViewItemGetRect(locked, kItemGetBounds).left, 120);
  EXPECT_EQ(ViewItemGetRect(c, kItemGetBounds).left, 200);
  ObjectID t = DocumentTransaction(document_);
  ASSERT_NE(t, 0u);
  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  EXPECT_EQ(ViewItemGetRect(b, kItemGetBounds).left, 50);
  OMDisposeObject(&redo);

  /* Both modes none: nothing moves and no transaction is left. */
  const AlignSettings none = {kAlignModeNone, 0, kAlignModeNone, 0};
  ASSERT_EQ(AlignSelectedItems(viewObject_, &none), kOMDone);
  EXPECT_EQ(ViewItemGetRect(b, kItemGetBounds).left, 50);
  // Nothing at all may be on top, so the transaction undone above must be gone too.
  EXPECT_EQ(OMReturnTopTransaction(), 0u);
}

}  // namespace
}  // namespace drawtest
