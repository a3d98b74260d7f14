/*
** The base item under the mouse: bounds and extent, handles and hit tests,
** selection with its notices, tracked drags and resizes, the undo of a
** move, and the stored forms of items and move changes.
*/
#include "draw_fixture.h"
#include "support/qd_ascii.h"

namespace drawtest {
namespace {

using ViewItem = DrawTest;

// Rects here read top, left, bottom, right. The extent is derived from the bounds, one pixel
// further out on each side, so {10, 20, 40, 60} gives {9, 19, 41, 61}.
TEST_F(ViewItem, BoundsSetOnlyWhenChangedAndExtentIsBoundsGrownByOne) {
  ObjectID item = NewItem(Rect{10, 20, 40, 60});
  EXPECT_EQ(Bounds(item), (Rect{10, 20, 40, 60}));
  EXPECT_EQ(Extent(item), (Rect{9, 19, 41, 61}));
  ObjectID t = 0;
  ASSERT_EQ(OMBeginTransaction(nbtest::PStr("Same"), &t), kOMDone);
  // Equal bounds are accepted with kOMDone but must leave no change in the open transaction;
  // otherwise a move to the same place would become something to undo.
  ASSERT_EQ(SetBounds(item, Rect{10, 20, 40, 60}), kOMDone);
  EXPECT_FALSE(OMTransactionHasChangeKind(item, 0));   // nothing announced
  OMEndTransaction(t);
  OMDisposeObject(&t);
}

// The corner case works out as follows: the bottom-right handle sits at h 100, v 40, and its
// square still takes h 103, v 43, while one pixel further both ways hits nothing. For the flat
// item, h 10 lies on an end handle, but h 40 is clear of the ends and of the middle at 45.
TEST_F(ViewItem, HandlesSixWhenTenPixelsWideOrLessAndHitTestsPreferHandles) {
  struct Case {
    Rect bounds;
    SInt16 h, v;
    UInt32 part;
  };
  const Case cases[] = {
      {{0, 0, 40, 11}, 5, 0, kHitHandle},      // middle top handle of an 11-wide item
      {{0, 0, 40, 10}, 5, 0, kHitInside},      // no middle top handle at width 10
      {{0, 0, 40, 100}, 50, 20, kHitInside},
      {{0, 0, 40, 100}, 103, 43, kHitHandle},  // corner pixel h+3 of the grown square
      {{0, 0, 40, 100}, 104, 44, kHitNothing},
      {{10, 10, 10, 80}, 40, 10, kHitNothing}, // a flat item is never hit inside
      {{10, 10, 10, 80}, 10, 10, kHitHandle},
  };
  for (const Case& c : cases) {
    ObjectID item = NewItem(c.bounds);
    EXPECT_EQ(Hit(item, c.h, c.v), c.part) << c.bounds << " at " << c.h << "," << c.v;
  }
  // The array needs room for eight points even when some are not shown. Indexes 1 and 5 are the
  // middles of the top and bottom edges; at width 10 they are parked at h -32000, out of reach of
  // a hit, so the other indexes keep their meaning.
  Point points[8];
  const Rect narrow{0, 0, 40, 10};
  ItemHandlePoints(&narrow, points);
  EXPECT_EQ(points[1].h, -32000);
  EXPECT_EQ(points[5].h, -32000);
  EXPECT_EQ(points[3].v, 20);
  const Rect wide{0, 0, 40, 11};
  ItemHandlePoints(&wide, points);
  EXPECT_EQ(points[1].h, 5);
  EXPECT_EQ(points[7].v, 20);
  // The shift matters for negative coordinates: -3 / 2 would truncate to -1, while -3 >> 1 gives
  // -2. Halving by division would shift middle points by a pixel on one side of zero.
  const Rect odd{-3, -3, 0, 0};
  EXPECT_EQ(RectReferencePoint(&odd, 1).h, -2);   // (-3 + 0) >> 1 rounds down
}

TEST_F(ViewItem, HandleUnderPointIsTheLowestNumberedAndEndSquaresOfAFlatItem) {
  // A 4 by 4 item is so small that its handle squares overlap around the point 2, 2, which forces
  // a choice between them.
  ObjectID item = NewItem(Rect{0, 0, 4, 4});
  ItemPointMessage m{};
  m.header.target = item;
  m.header.code = kItemHandleAt;
  m.point = Point{2, 2};
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  // Handle 0 is a real answer, so value alone cannot tell it from no handle; found has to be
  // checked first.
  EXPECT_EQ(m.found, 1);
  EXPECT_EQ(m.value, 0u);
  Rect squares[2];
  // Both squares are 4 pixels on a side. With 1 as the third argument each starts one pixel above
  // and left of its point: 10 - 1 = 9, and 9 + 4 = 13.
  ASSERT_EQ(ItemEndHandleRects(Point{10, 10}, Point{10, 80}, 1, squares), 2);
  EXPECT_EQ(squares[0], (Rect{9, 9, 13, 13}));
  EXPECT_EQ(squares[1], (Rect{9, 79, 13, 83}));
  // With 8 the squares fall on opposite sides of their points: the first ends at 10, 10 and the
  // second begins at 30, 40.
  ASSERT_EQ(ItemEndHandleRects(Point{10, 10}, Point{30, 40}, 8, squares), 2);
  EXPECT_EQ(squares[0], (Rect{6, 6, 10, 10}));     // p0 keeps its top-left corner
  EXPECT_EQ(squares[1], (Rect{30, 40, 34, 44}));   // p1 its bottom-right one
}

// SelectByRect reports whether the selection changed, not whether the item lies in the rectangle.
// Of the six calls three return true, and these must match the three notices at the end, so a call
// that changes nothing also sends nothing.
TEST_F(ViewItem, MarqueeEnclosesFlatItemsAndSelectionNoticesReachTheOwner) {
  ObjectID flat = NewItem(Rect{10, 10, 10, 80});
  ObjectID box = NewItem(Rect{100, 100, 150, 150});
  EXPECT_TRUE(SelectByRect(flat, Rect{0, 0, 20, 90}));
  EXPECT_TRUE(Selected(flat));
  EXPECT_FALSE(SelectByRect(box, Rect{0, 0, 20, 90}));
  EXPECT_EQ(SelectedParts(page_), std::vector<ObjectID>{flat});
  EXPECT_FALSE(SelectByRect(flat, Rect{0, 0, 20, 90}));              // already selected
  EXPECT_TRUE(SelectByRect(flat, Rect{0, 0, 20, 90}, true));         // toggled off
  EXPECT_FALSE(Selected(flat));
  EXPECT_TRUE(SelectedParts(page_).empty());
  // An empty rectangle stands for a click and needs to lie within the item, whereas a marquee has
  // to enclose it. 120, 120 is within the box; 160, 160 is beyond its extent, which ends at 151.
  EXPECT_TRUE(SelectByRect(box, Rect{120, 120, 120, 120}));          // a click in the extent
  EXPECT_EQ(SelectedParts(page_), std::vector<ObjectID>{box});
  EXPECT_FALSE(SelectByRect(box, Rect{160, 160, 160, 160}));
  EXPECT_EQ(NoticeCodes(), (std::vector<SInt32>{kItemSelectionChanged, kItemSelectionChanged,
                                                kItemSelectionChanged}));
}

// Selection is held twice, as a flag on the item and as an entry in the owner's list, and both
// must agree after every step.
TEST_F(ViewItem, SelectAndDeselectKeepFlagAndOwnerListInStep) {
  ObjectID item = NewItem(Rect{0, 0, 20, 20});
  ASSERT_EQ(OMSendSimpleMsg(item, kItemSelect), kOMDone);
  EXPECT_TRUE(Selected(item));
  EXPECT_EQ(SelectedParts(page_), std::vector<ObjectID>{item});
  ASSERT_EQ(OMSendSimpleMsg(item, kItemSelect), kOMDone);   // again: still listed once
  EXPECT_EQ(SelectedParts(page_), std::vector<ObjectID>{item});
  ASSERT_EQ(OMSendSimpleMsg(item, kItemDeselect), kOMDone);
  EXPECT_FALSE(Selected(item));
  // The item is already deselected here, and the call must still succeed. With no selected part
  // left, the page itself no longer counts as selected, and the last notice names the page, not
  // the item.
  ASSERT_EQ(CompositeDeselectPart(page_, item), kOMDone);
  EXPECT_TRUE(SelectedParts(page_).empty());
  EXPECT_FALSE(Selected(page_));
  ASSERT_FALSE(Seen().notices.empty());
  EXPECT_EQ(Seen().notices.back().code, kItemPartLeft);
  EXPECT_EQ(Seen().notices.back().part, page_);
}

TEST_F(ViewItem, HandlesAreDrawnInXorOnlyInsideADrawingBracket) {
  GrafPtr port = nbtest::NewTestPort(16, 16);
  view_->port = port;
  ObjectID item = NewItem(Rect{4, 4, 12, 12});
  ItemByteMessage draw{};
  draw.header.target = item;
  draw.header.code = kItemDrawHandles;
  ASSERT_EQ(OMSendMessage(&draw.header), kOMDone);   // no bracket: nothing
  EXPECT_EQ(nbtest::PortAscii(port).find('#'), std::string::npos);
  // Selecting draws the handles by itself, with no separate draw message. Because drawing is XOR,
  // each drawing needs exactly one matching second one; an extra or a skipped one would leave
  // squares on the port.
  ASSERT_EQ(OMSendSimpleMsg(item, kItemSelect), kOMDone);
  EXPECT_NE(nbtest::PortAscii(port).find('#'), std::string::npos);
  EXPECT_EQ(nbtest::PortPixel(port, 2, 2) & 0xFFFFFF, 0u);    // the top-left square
  ASSERT_EQ(OMSendSimpleMsg(item, kItemDeselect), kOMDone);   // XOR again erases
  EXPECT_EQ(nbtest::PortAscii(port).find('#'), std::string::npos);
  // The view must let go of the port before it is disposed, or it would keep a pointer to freed
  // memory.
  view_->port = nullptr;
  nbtest::DisposeTestPort(port);
}

TEST_F(ViewItem, DragAndResizeByScriptedTracksGiveMappings) {
  ObjectID item = NewItem(Rect{10, 10, 50, 50});
  // Points read v, h. The last scripted point decides: from 30, 30 to 35, 40 is 5 down and 10
  // right, so {10, 10, 50, 50} maps to {15, 20, 55, 60}.
  ViewScriptMouseForTesting({Point{30, 31}, Point{35, 40}});
  ItemClickMessage drag = Click(item, 30, 30);
  EXPECT_EQ(drag.changed, 1);
  EXPECT_EQ(drag.mapping.source, (Rect{10, 10, 50, 50}));
  EXPECT_EQ(drag.mapping.destination, (Rect{15, 20, 55, 60}));
  EXPECT_EQ(Bounds(item), (Rect{10, 10, 50, 50}));   // tracking never moves the item

  // Since the drag left the bounds alone, the corner is still at 50, 50. The resize takes it to
  // 60, 70 while the top-left corner stays fixed.
  ViewScriptMouseForTesting({Point{52, 55}, Point{60, 70}});   // handle 4, bottom-right
  ItemClickMessage resize = Click(item, 50, 50);
  EXPECT_EQ(resize.handle, 4u);
  EXPECT_EQ(resize.changed, 1);
  EXPECT_EQ(resize.mapping.destination, (Rect{10, 10, 60, 70}));

  // Going away and coming back counts as no change, as does a script without points: changed
  // compares the end with the start, not whether the mouse moved on the way.
  ViewScriptMouseForTesting({Point{35, 40}, Point{30, 30}});   // back to the start
  EXPECT_EQ(Click(item, 30, 30).changed, 0);
  ViewScriptMouseForTesting({});
  EXPECT_EQ(Click(item, 30, 30).changed, 0);
  ViewScriptMouseForTesting({Point{60, 70}, Point{50, 50}});
  EXPECT_EQ(Click(item, 50, 50).changed, 0);                 // resized back

  ViewSetSingleSelectionMode(view_, true);   // reshape mode tracks with 582, by the handle given
  ViewScriptMouseForTesting({Point{40, 40}});
  // Handle 0 is the top-left corner, so it follows the mouse to 40, 40 and the bottom-right corner
  // stays at 50, 50.
  ItemClickMessage reshape = Click(item, 10, 10);   // at handle 0
  EXPECT_EQ(reshape.changed, 1);
  EXPECT_EQ(reshape.mapping.destination, (Rect{40, 40, 50, 50}));
}

TEST_F(ViewItem, ShiftConstrainsTheDragToAnAxisOrADiagonal) {
  struct Case {
    Point to;
    Point expected;
  };
  const Case cases[] = {
      {{5, 40}, {0, 40}},     // mostly horizontal
      {{40, 5}, {40, 0}},     // mostly vertical
      {{-20, 30}, {-20, 20}}, // diagonal: the smaller magnitude, signs kept
  };
  for (const Case& c : cases) {
    // The second argument holds Shift down. It is set on every pass and released after the loop,
    // so that later tracking is not constrained.
    ViewScriptMouseForTesting({}, true);
    const Point p = ConstrainPoint(c.to, Point{0, 0});
    EXPECT_EQ(p.h, c.expected.h);
    EXPECT_EQ(p.v, c.expected.v);
  }
  ViewScriptMouseForTesting({}, false);
}

// The mapping also resizes, from 40 by 40 to 47 high and 82 wide, so a plain shift back would not
// restore the item. Each undo hands out a new transaction that reverses it, which stays usable
// after the one it came from is disposed.
TEST_F(ViewItem, AMoveUndoneAndRedoneRestoresTheExactBounds) {
  ObjectID item = NewItem(Rect{10, 10, 50, 50});
  ObjectID t = 0;
  ASSERT_EQ(OMBeginTransaction(nbtest::PStr("Move"), &t), kOMDone);
  EXPECT_EQ(Map(item, Rect{10, 10, 50, 50}, Rect{33, 17, 80, 99}), 1);
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  EXPECT_EQ(Bounds(item), (Rect{33, 17, 80, 99}));
  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  EXPECT_EQ(Bounds(item), (Rect{10, 10, 50, 50}));
  EXPECT_EQ(Extent(item), (Rect{9, 9, 51, 51}));
  OMDisposeObject(&t);
  ObjectID again = 0;
  ASSERT_EQ(OMUndoTransaction(redo, &again), kOMDone);
  EXPECT_EQ(Bounds(item), (Rect{33, 17, 80, 99}));
  OMDisposeObject(&redo);
  OMDisposeObject(&again);
}

TEST_F(ViewItem, MappingsScaleProportionallyAndOtherKindsAreRefused) {
  ObjectID item = NewItem(Rect{10, 10, 20, 20});
  // Each axis scales on its own: vertically 200 / 100 doubles 10 and 20 to 20 and 40, horizontally
  // 50 / 100 halves them to 5 and 10.
  EXPECT_EQ(Map(item, Rect{0, 0, 100, 100}, Rect{0, 0, 200, 50}), 1);
  EXPECT_EQ(Bounds(item), (Rect{20, 5, 40, 10}));
  ItemMappingMessage arc{};
  arc.header.target = item;
  arc.header.code = kItemMapByUser;
  arc.mapping.kind = 1;
  // A refused kind must leave changed at 0, so a caller that reads just that field sees no
  // movement.
  EXPECT_EQ(OMSendMessage(&arc.header), kOMNotHandled);
  EXPECT_EQ(arc.changed, 0);
  ItemMapping m;
  const Rect from{0, 0, 10, 10};
  const Rect to{0, 0, 10, 20};
  MappingInit(&m, &from, &to);
  EXPECT_TRUE(MappingChangesSize(&m));
}

TEST_F(ViewItem, PlacingByAReferencePointMovesWithoutResizing) {
  ObjectID item = NewItem(Rect{10, 10, 30, 50});
  ItemPlaceMessage m{};
  m.header.target = item;
  m.header.code = kItemPlaceByPoint;
  m.reference = 3;   // middle of the right edge
  // The middle of the right edge is at v 20, h 50. Bringing it to v 100, h 200 adds 80 and 150 to
  // the bounds, and the item stays 20 high and 40 wide.
  m.point = Point{100, 200};
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  EXPECT_EQ(Bounds(item), (Rect{90, 160, 110, 200}));
}

TEST_F(ViewItem, FlagsAnnounceOnlyRealChangesAndValidationChecksRotation) {
  ObjectID item = NewItem(Rect{0, 0, 5, 5});
  ItemByteMessage set{};
  set.header.target = item;
  set.header.code = kItemSetFlags;
  set.value = kItemLocked | kItemPlacedByUser;
  ASSERT_EQ(OMSendMessage(&set.header), kOMDone);
  EXPECT_EQ(Flags(item), kItemLocked | kItemPlacedByUser);
  ItemByteMessage test{};
  test.header.target = item;
  test.header.code = kItemTestFlags;
  // The answer is the part of the mask that is set, not a yes or no: the item is locked but not
  // selected, so the locked bit alone comes back.
  test.value = kItemLocked | kItemSelected;
  ASSERT_EQ(OMSendMessage(&test.header), kOMDone);
  EXPECT_EQ(test.result, kItemLocked);
  // Setting a style accepts any angle; the check comes with validation. 45 fails as no multiple of
  // 90, and 360 fails because the range ends below it.
  for (SInt16 rotation : {SInt16(0), SInt16(270), SInt16(45), SInt16(360)}) {
    ItemStyleAttributes style{};
    style.present = kStyleRotateBy;
    style.rotateBy = rotation;
    ItemStyleMessage s{};
    s.header.target = item;
    s.header.code = kItemSetStyle;
    s.style = &style;
    ASSERT_EQ(OMSendMessage(&s.header), kOMDone);
    OMValidateMessage v{};
    v.header.target = item;
    v.header.code = kOMValidate;
    ASSERT_EQ(OMSendMessage(&v.header), kOMDone);
    EXPECT_EQ(v.valid, rotation % 90 == 0 && rotation < 360 ? 1 : 0) << rotation;
  }
}

TEST_F(ViewItem, ACloneBecomesTopLevelInItsView) {
  ObjectID group = NewComposite();
  ObjectID item = NewItem(Rect{0, 0, 5, 5}, group);
  ObjectID clone = OMCloneObject(item, document_);
  ASSERT_NE(clone, 0u);
  ItemByteMessage top{};
  top.header.target = clone;
  top.header.code = kItemIsTopLevel;
  ASSERT_EQ(OMSendMessage(&top.header), kOMDone);
  EXPECT_EQ(top.value, 1);
  // The same message is sent again with value still 1 from the clone, so the handler has to write
  // 0 for the grouped item rather than leave the field alone.
  top.header.target = item;
  ASSERT_EQ(OMSendMessage(&top.header), kOMDone);
  EXPECT_EQ(top.value, 0);
}

TEST_F(ViewItem, StoredItemsReadBackByteForByteAndDamageIsRefused) {
  // The bounds include a negative number and some above 255, so a lost sign or high byte would
  // show up after reading.
  ObjectID item = NewItem(Rect{-7, 3, 300, 4000});
  ItemIdsMessage detach{};   // stored ids of no object read back as themselves
  detach.header.target = item;
  detach.header.code = kItemAttach;
  ASSERT_EQ(OMSendMessage(&detach.header), kOMDone);
  ItemByteMessage set{};
  set.header.target = item;
  set.header.code = kItemSetFlags;
  set.value = kItemLocked | 0x40;
  OMSendMessage(&set.header);
  const std::string stored = Stored(item);
  ASSERT_EQ(stored.size(), kViewItemBlockSize);
  EXPECT_EQ(stored.substr(0, 4), std::string("\x01\x00\x01\x00", 4));
  // The copy starts with different bounds, so matching ones can only have come from the stored
  // block.
  ObjectID copy = NewItem(Rect{0, 0, 1, 1});
  ASSERT_EQ(Read(copy, stored), kOMDone);
  EXPECT_EQ(Bounds(copy), (Rect{-7, 3, 300, 4000}));
  EXPECT_EQ(Stored(copy), stored);

  std::string wrongTag = stored;
  wrongTag[0] = 2;
  EXPECT_EQ(Read(copy, wrongTag), kOMWrongRecordVersion);
  EXPECT_NE(Read(copy, stored.substr(0, 49)), kOMDone);
  EXPECT_EQ(Stored(copy), stored);   // a failed read left the record as it was
}

TEST_F(ViewItem, StoredMoveChangeReadsBackByteForByte) {
  ObjectID item = NewItem(Rect{10, 10, 50, 50});
  ObjectID change = OMNewObject(kTViewItemMoveChangeClass, 0);
  ChangeInfoMessage info{};
  info.header.target = change;
  info.header.code = kChangeSet;
  info.object = item;
  info.flag = 2;
  ASSERT_EQ(OMSendMessage(&info.header), kOMDone);
  const std::string stored = Stored(change);
  // The size is checked before the subtraction below, which is unsigned and would wrap on a
  // shorter block.
  ASSERT_GE(stored.size(), kMoveChangeBlockSize);
  const std::string tail = stored.substr(stored.size() - kMoveChangeBlockSize);
  // The last eight bytes are the item's bounds, low byte first: 0A 00 is 10 and 32 00 is 50. The
  // change thus keeps the rectangle itself, not a distance.
  EXPECT_EQ(tail, std::string("\x01\x00\x01\x00\x0A\x00\x0A\x00\x32\x00\x32\x00", 12));
  ObjectID copy = OMNewObject(kTViewItemMoveChangeClass, 0);
  ASSERT_EQ(Read(copy, stored), kOMDone);
  const std::string again = Stored(copy);
  ASSERT_GE(again.size(), kMoveChangeBlockSize);
  EXPECT_EQ(again.substr(again.size() - kMoveChangeBlockSize), tail);
  std::string bad = stored;
  // The byte damaged is the first of the tail, not of the whole block, so the refusal comes from
  // the move change's own tag.
  bad[stored.size() - kMoveChangeBlockSize] = 9;
  EXPECT_EQ(Read(copy, bad), kOMWrongRecordVersion);
  OMDisposeObject(&change);
  OMDisposeObject(&copy);
}

}  // namespace
}  // namespace drawtest
