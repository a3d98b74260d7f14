/*
** The shape base and the box shapes: style defaults and attachment, the
** extent following the pen, validation (legend frames with their
** background fill), stored blocks, creation by dragging, hit tests of
** rectangles, ovals and rounded rectangles, corner ovals and legend
** shadows.
*/
#include <cstring>

#include "platform/little_endian.h"
#include "shape_fixture.h"
#include "view_items_gdi.h"

namespace drawtest {
namespace {

using Shapes = ShapeTest;

// Checks rectangles, ovals, rounded rectangles and legend frames against literal values and
// reference drawings. A new shape takes its style from the view, so tests set the view's fields
// first and create the shape afterwards; values that are out of range are written directly into
// the record. Changes go through messages, and their undo is checked by running the change,
// testing the result and then testing the record again. Stored bytes are examined at fixed offsets
// and read back into a second shape. Drawing goes into a small port whose pixels are compared as
// text or probed one by one.
TEST_F(Shapes, NewShapeHasDefaultStyleAndTakesTheViewsStyleWhenAttached) {
  // Created without being placed in the view, so it shows the type's own defaults: a border of 1.0
  // in 16.16 fixed point, no fill, a black pen and a white fill colour.
  ObjectID loose = OMNewObject(kTRectangleClass, document_);
  const ShapeStyle s = Record<ShapeRecord>(loose).style;
  EXPECT_EQ(s.shPen, 1);
  EXPECT_EQ(s.shBorder, 0x00010000);
  EXPECT_EQ(s.shFill, 0);
  EXPECT_EQ(s.penColor.red, 0);
  EXPECT_EQ(s.fillColor.blue, 0xFFFF);

  // 0x00028000 is 2.5 in 16.16 fixed point. The fraction has to arrive in the record unrounded;
  // only drawing and the extent deal in whole pixels.
  view_->penWidth = 0x00028000;
  view_->fillPattern = 3;
  view_->penColor = RGBColor{0x1111, 0x2222, 0x3333};
  view_->cornerKind = 1;
  ObjectID round = NewShape(kTRoundRectClass);
  const RoundRectRecord r = Record<RoundRectRecord>(round);
  EXPECT_EQ(r.shape.style.shBorder, 0x00028000);
  EXPECT_EQ(r.shape.style.shFill, 3);
  EXPECT_EQ(r.shape.style.penColor.green, 0x2222);
  EXPECT_EQ(r.cornerKind, 1u);
}

TEST_F(Shapes, ExtentFollowsThePenAndAStyleChangeRepaintsOldAndNewAreas) {
  ObjectID item = NewShape(kTRectangleClass, Rect{100, 100, 200, 200});
  EXPECT_EQ(Extent(item), (Rect{97, 97, 203, 203}));
  // Forgets the areas reported while the shape was made, so that only the style changes below are
  // counted.
  view_->invalidated.clear();
  SetStyle(item, ItemStyleAttributes{});   // mask 0
  EXPECT_TRUE(view_->invalidated.empty());
  SetPenWidth(item, 0x00010000);           // same width: nothing to do
  EXPECT_TRUE(view_->invalidated.empty());
  SetPenWidth(item, 0x00020000);
  EXPECT_EQ(Extent(item), (Rect{96, 96, 204, 204}));
  ASSERT_GE(view_->invalidated.size(), 2u);
  // The extent depends on the pen, so the old area must be reported before the width changes and
  // the new one after it. Further areas may lie between the two.
  EXPECT_EQ(view_->invalidated.front(), (Rect{97, 97, 203, 203}));
  EXPECT_EQ(view_->invalidated.back(), (Rect{96, 96, 204, 204}));
  SetPenWidth(item, 0);                    // no outline, still 3 about the bounds
  EXPECT_EQ(Extent(item), (Rect{97, 97, 203, 203}));
  EXPECT_EQ(PenWidthPixels(0), 0);
  // A quarter of a pixel still gives one pixel, so a thin outline does not vanish; only a width of
  // exactly 0 does. 2.5 gives 3.
  EXPECT_EQ(PenWidthPixels(0x00004000), 1);
  EXPECT_EQ(PenWidthPixels(0x00028000), 3);
}

TEST_F(Shapes, AStyleChangeUndoesAndTheStyleReadBackHasItsFields) {
  ObjectID item = NewShape(kTOvalClass, Rect{0, 0, 50, 50});
  ItemStyleAttributes a{};
  // Only the fields named in this mask are applied. The pen colour and width are left out, so the
  // zeros in them do not reach the shape.
  a.present = kStyleFillPattern | kStyleFillColor | kStylePenPattern;
  a.fillPattern = 4;
  a.penPattern = 7;
  a.fillColor = RGBColor{1, 2, 3};
  ObjectID redo = DoThenUndo([&] { SetStyle(item, a); },
                             [&] {
                               const ItemStyleAttributes got = Style(item);
                               // The reply has the bits 0x02E8, which describe what the shape can
                               // report and not just what was changed. With a single shape, what
                               // is present and what all have must be the same.
                               EXPECT_EQ(got.present, 0x00C8 | 0x0220);
                               EXPECT_EQ(got.allHave, got.present);
                               EXPECT_EQ(got.fillPattern, 4);
                               EXPECT_EQ(got.penPattern, 7);
                               EXPECT_EQ(got.fillColor.blue, 3);
                             });
  EXPECT_EQ(Record<ShapeRecord>(item).style.shFill, 0);
  EXPECT_EQ(Record<ShapeRecord>(item).style.shPen, 1);
  OMDisposeObject(&redo);
}

TEST_F(Shapes, ValidationChecksRangesAndAcceptsTheLegendFramesBackgroundFill) {
  struct Case {
    ClassID c;
    SInt16 pen;
    Fixed border;
    SInt16 fill;
    bool valid;
  };
  // The border's upper limit is exclusive, as 20.0 is refused, and so is a negative border.
  // Negative fills are refused too, except for -8 in a legend frame; -7 fails even there, so it is
  // a single extra value and not a wider range.
  const Case cases[] = {
      {kTRectangleClass, 1, 0x0013FD71, 0, true},   // 19.99
      {kTRectangleClass, 1, 0x00140000, 0, false},  // 20.0
      {kTRectangleClass, 256, 0x00010000, 0, false},
      {kTRectangleClass, 1, 0x00010000, -1, false},
      {kTRectangleClass, 1, 0x00010000, -8, false},
      {kTRectangleClass, 1, -1, 0, false},
      {kTLegendFrameClass, 1, 0x00010000, -8, true},
      {kTLegendFrameClass, 1, 0x00010000, -7, false},
  };
  for (const Case& c : cases) {
    ObjectID item = NewShape(c.c, Rect{0, 0, 10, 10});
    // Writing to the record goes round the style messages, so the validity check alone has to
    // judge the values.
    auto* r = reinterpret_cast<ShapeRecord*>(*OMGetObjectData(item));
    r->style.shPen = c.pen;
    r->style.shBorder = c.border;
    r->style.shFill = c.fill;
    EXPECT_EQ(Valid(item), c.valid) << "class " << c.c << " pen " << c.pen << " border " << c.border << " fill " << c.fill;
  }
  ObjectID legend = NewShape(kTLegendFrameClass, Rect{0, 0, 10, 10});
  // A new legend frame starts out with -8, so a check that refused this value would reject every
  // frame just created.
  EXPECT_EQ(Record<ShapeRecord>(legend).style.shFill, -8);
  EXPECT_TRUE(Valid(legend));
  ObjectID round = NewShape(kTRoundRectClass, Rect{0, 0, 10, 10});
  // The style is in range here and only the corner kind is not, so a rounded rectangle has to
  // check its own field as well as the common ones.
  reinterpret_cast<RoundRectRecord*>(*OMGetObjectData(round))->cornerKind = 2;
  EXPECT_FALSE(Valid(round));
}

TEST_F(Shapes, StoredBlocksFollowTheItemsBlockByteForByte) {
  view_->cornerOvalHeight = 0x00088000;
  view_->cornerOvalWidth = 0x00040000;
  view_->cornerKind = 1;
  // Every byte of the pen colour is different, so swapped bytes or swapped channels would show in
  // the comparison.
  view_->penColor = RGBColor{0x0102, 0x0304, 0x0506};
  ObjectID round = NewShape(kTRoundRectClass, Rect{10, 20, 30, 40});
  const std::string bytes = Stored(round);
  ASSERT_EQ(bytes.size(), kViewItemBlockSize + kShapeBlockSize + kRoundRectBlockSize);
  // The shape's block begins where the item's ends. The offsets below count from its tag: pen
  // colour from 4, pen pattern at 10, border at 12, fill colour from 16.
  const auto* s = reinterpret_cast<const UInt8*>(bytes.data()) + kViewItemBlockSize;
  EXPECT_EQ(nble::GetU32(s), kShapeBlockTag);
  EXPECT_EQ(nble::GetU16(s + 4), 0x0102);
  EXPECT_EQ(nble::GetU16(s + 8), 0x0506);
  EXPECT_EQ(nble::GetI16(s + 10), 1);
  EXPECT_EQ(nble::GetI32(s + 12), 0x00010000);
  EXPECT_EQ(nble::GetU16(s + 16), 0xFFFF);
  // The 16 bytes from offset 24 have to be written as zeros.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s) + 24, 16), std::string(16, '\0'));
  // The rounded rectangle adds a block of its own, which opens with the same tag value. The
  // corner's height comes before its width, and the two differ here so that an exchange would be
  // noticed.
  const UInt8* c = s + kShapeBlockSize;
  EXPECT_EQ(nble::GetU32(c), kShapeBlockTag);
  EXPECT_EQ(nble::GetI32(c + 4), 0x00088000);
  EXPECT_EQ(nble::GetI32(c + 8), 0x00040000);
  EXPECT_EQ(nble::GetU32(c + 12), 1u);
  ObjectID copy = ReadBack(round);
  EXPECT_EQ(Record<RoundRectRecord>(copy).cornerOvalHeight, 0x00088000);

  ObjectID legend = NewShape(kTLegendFrameClass, Rect{10, 20, 30, 40});
  ItemByteMessage shadow{};
  shadow.header.target = legend;
  shadow.header.code = kItemSetShadow;
  shadow.value = 1;
  ASSERT_EQ(OMSendMessage(&shadow.header), kOMDone);
  const std::string legendBytes = Stored(legend);
  // A legend frame stores four blocks in a row: item, shape, rounded rectangle and its own, with
  // the shadow byte at offset 4 of the last.
  ASSERT_EQ(legendBytes.size(), kViewItemBlockSize + kShapeBlockSize + kRoundRectBlockSize + kLegendFrameBlockSize);
  EXPECT_EQ(UInt8(legendBytes[kViewItemBlockSize + kShapeBlockSize + kRoundRectBlockSize + 4]), 1);
  EXPECT_EQ(Record<LegendFrameRecord>(ReadBack(legend)).shadow, 1);
}

TEST_F(Shapes, AWrongTagOrAShortBlockIsRefusedAndLeavesTheStyle) {
  ObjectID item = NewShape(kTRectangleClass, Rect{10, 20, 30, 40});
  std::string bytes = Stored(item);
  bytes[kViewItemBlockSize] = 2;   // tag 0x00010002
  ObjectID target = NewShape(kTRectangleClass, Rect{0, 0, 5, 5});
  // 9 serves as a marker: the stored shape has pen 1, so a read that copied anything before
  // refusing would overwrite it.
  reinterpret_cast<ShapeRecord*>(*OMGetObjectData(target))->style.shPen = 9;
  EXPECT_EQ(Read(target, bytes), kOMWrongRecordVersion);
  EXPECT_EQ(Record<ShapeRecord>(target).style.shPen, 9);
  // The cut leaves 20 bytes of the shape's block, enough to include the tag and the pen. They must
  // still not be applied, so the whole block has to be there before any field is copied.
  EXPECT_NE(Read(target, Stored(item).substr(0, kViewItemBlockSize + 20)), kOMDone);
  EXPECT_EQ(Record<ShapeRecord>(target).style.shPen, 9);
}

TEST_F(Shapes, DraggingMakesNormalisedBoundsAndShiftKeepsSquares) {
  struct Case {
    ClassID c;
    Point click;
    Point to;
    bool shift;
    Rect bounds;
  };
  // Points and rectangles are v first. With shift held, 30 right and 20 down gives a square with
  // the shorter side of 20, while 30 right and 10 down is flattened to a height of 0.
  const Case cases[] = {
      {kTRectangleClass, {100, 100}, {150, 180}, false, {100, 100, 150, 180}},
      {kTRectangleClass, {100, 100}, {50, 20}, false, {50, 20, 100, 100}},   // up and left
      {kTOvalClass, {100, 100}, {120, 130}, true, {100, 100, 120, 120}},     // 30 right, 20 down: diagonal
      {kTRoundRectClass, {100, 100}, {110, 130}, true, {100, 100, 100, 130}},// 30 right, 10 down: horizontal
      {kTRectangleClass, {100, 100}, {100, 100}, false, {100, 100, 100, 100}},
  };
  for (const Case& c : cases) {
    // The mouse first moves 3 down and 2 right and only then to the target. The bounds, and the
    // direction that shift settles on, must follow the last position and not this first small
    // move.
    ObjectID item = Create(c.c, c.click, {Point{SInt16(c.click.v + 3), SInt16(c.click.h + 2)}, c.to}, c.shift);
    EXPECT_EQ(Bounds(item), c.bounds) << c.c;
    EXPECT_EQ(Flags(item), kItemPlacedByUser | kItemMadeByUser);
  }
}

TEST_F(Shapes, BoxesAreHitByTheirOwnRules) {
  struct Case {
    ClassID c;
    SInt16 fill;
    // These are h before v, in the order Hit takes them and the reverse of Point and Rect.
    SInt16 h, v;
    UInt32 part;
  };
  // Bounds (100,100)-(200,200), pen width 1.
  const Case cases[] = {
      {kTRectangleClass, 0, 97, 130, kHitInside},    // 3 outside the left edge
      {kTRectangleClass, 0, 103, 130, kHitInside},   // 3 inside
      {kTRectangleClass, 0, 150, 150, kHitNothing},  // centre of an empty frame
      {kTRectangleClass, 0, 92, 130, kHitNothing},
      {kTRectangleClass, 1, 150, 150, kHitInside},
      {kTRectangleClass, 1, 95, 130, kHitNothing},
      {kTRectangleClass, 0, 100, 100, kHitHandle},
      {kTOvalClass, 0, 106, 106, kHitNothing},       // corner of the bounds
      {kTOvalClass, 0, 150, 150, kHitNothing},
      {kTOvalClass, 0, 130, 102, kHitInside},        // near the top of the ellipse
      {kTOvalClass, 1, 106, 106, kHitInside},        // filled: the bounds
      {kTRoundRectClass, 0, 130, 101, kHitInside},
      {kTRoundRectClass, 0, 150, 150, kHitNothing},
      {kTRoundRectClass, 1, 150, 150, kHitInside},
  };
  for (const Case& c : cases) {
    // Has to come before the shape is made, since the fill is taken over at creation.
    view_->fillPattern = c.fill;
    ObjectID item = NewShape(c.c, Rect{100, 100, 200, 200});
    EXPECT_EQ(Hit(item, c.h, c.v), c.part) << c.c << " fill " << c.fill << " at " << c.h << "," << c.v;
  }
}

TEST_F(Shapes, RoundedCornersAndCapsulesAreHitOnTheirCurves) {
  view_->cornerOvalHeight = view_->cornerOvalWidth = 0x00140000;   // 20 by 20
  ObjectID round = NewShape(kTRoundRectClass, Rect{100, 100, 200, 200});
  // The corner's curve has radius 10 about (110,110). This point is about 5.7 from that centre, so
  // it is 4.3 short of the curve and out of reach.
  EXPECT_EQ(Hit(round, 106, 106), kHitNothing);   // inside the top-left corner's wedge, unfilled
  EXPECT_EQ(Hit(round, 130, 100), kHitInside);
  view_->cornerKind = 1;
  ObjectID capsule = NewShape(kTRoundRectClass, Rect{100, 100, 150, 300});   // wide: ends of diameter 50
  EXPECT_EQ(Hit(capsule, 180, 101), kHitInside);  // top straight side
  EXPECT_EQ(Hit(capsule, 200, 125), kHitNothing); // middle, unfilled
  // The left end has radius 25 about (125,125). This point is 23 left and 10 up, about 25.1 away,
  // and so on the curve. The next one, 20 left and 21 up, is 29 away and misses it by 4.
  EXPECT_EQ(Hit(capsule, 102, 115), kHitInside);  // left end's curve
  EXPECT_EQ(Hit(capsule, 105, 104), kHitNothing); // outside the half circle near the corner
}

/* Draws `item` into a fresh port and answers its pixels. */
std::string Pixels(ObjectID item) {
  GrafPtr port = nbtest::NewTestPort(40, 40);
  OMSendSimpleMsg(item, kItemDraw);
  std::string ascii = nbtest::PortAscii(port);
  nbtest::DisposeTestPort(port);
  return ascii;
}

// Makes the reference image for Pixels. Both use a port of the same size, so the two texts can be
// compared directly, and both take the text before the port is disposed.
template <typename F>
std::string PixelsOf(F draw) {
  GrafPtr port = nbtest::NewTestPort(40, 40);
  draw();
  std::string ascii = nbtest::PortAscii(port);
  nbtest::DisposeTestPort(port);
  return ascii;
}

TEST_F(Shapes, CornerOvalsFillTruncatedAndFrameRounded) {
  const RGBColor black{0, 0, 0};
  // Reaches one pixel further right and down than the shape's bounds of 5 to 30, which is the area
  // the shape is expected to draw.
  const Rect f{5, 5, 31, 31};
  for (const Fixed corner : {Fixed(0x00088000), Fixed(0x00108000)}) {   // 8.5 and 16.5
    const SInt16 truncated = SInt16(corner >> 16);
    view_->cornerOvalHeight = view_->cornerOvalWidth = corner;
    view_->fillPattern = 1;
    view_->fillColor = black;
    // With no outline only the fill is drawn; the second half does the reverse, so each corner
    // size is seen by itself.
    view_->penWidth = 0;
    ObjectID filled = NewShape(kTRoundRectClass, Rect{5, 5, 30, 30});
    EXPECT_EQ(Pixels(filled), PixelsOf([&] { GdiFillRoundRectWithPattern(&black, 1, &f, truncated, truncated); }));
    view_->fillPattern = 0;
    view_->penWidth = 0x00010000;
    ObjectID framed = NewShape(kTRoundRectClass, Rect{5, 5, 30, 30});
    // Adding 1 equals rounding here only because both sizes end in exactly .5: 8.5 gives 9 and
    // 16.5 gives 17. Another fraction in the list would need a real rounding.
    const SInt16 rounded = SInt16(truncated + 1);
    EXPECT_EQ(Pixels(framed), PixelsOf([&] { FrameRoundRect(&f, rounded, rounded); }));
  }
  // At 16.5 the two sizes draw differently, so the choice is seen.
  EXPECT_NE(PixelsOf([&] { FrameRoundRect(&f, 16, 16); }), PixelsOf([&] { FrameRoundRect(&f, 17, 17); }));
}

bool BlackAt(ObjectID item, SInt16 h, SInt16 v) {
  GrafPtr port = nbtest::NewTestPort(40, 40);
  OMSendSimpleMsg(item, kItemDraw);
  // Black here means different from the pixel at (39,39), the far corner of the port, which stands
  // for the background. An item that reached that corner would spoil the answer.
  const bool black = nbtest::PortPixel(port, h, v) != nbtest::PortPixel(port, 39, 39);
  nbtest::DisposeTestPort(port);
  return black;
}

TEST_F(Shapes, ALegendFramesShadowWidensItsExtentAndShowsBelowRight) {
  ObjectID legend = NewShape(kTLegendFrameClass, Rect{5, 5, 20, 20});
  const Rect plain = Extent(legend);
  ItemByteMessage m{};
  m.header.target = legend;
  m.header.code = kItemSetShadow;
  m.value = 1;
  ObjectID redo = DoThenUndo([&] { ASSERT_EQ(OMSendMessage(&m.header), kOMDone); },
                             [&] {
                               const Rect shadowed = Extent(legend);
                               // The shadow adds 2 on the right and at the bottom only; the top
                               // edge stays where it was.
                               EXPECT_EQ(shadowed.right, plain.right + 2);
                               EXPECT_EQ(shadowed.bottom, plain.bottom + 2);
                               EXPECT_EQ(shadowed.top, plain.top);
                               EXPECT_TRUE(BlackAt(legend, 22, 22));   // 2 beyond the frame's corner
                               EXPECT_FALSE(BlackAt(legend, 12, 12));  // the frame is filled with the background
                             });
  EXPECT_EQ(Record<LegendFrameRecord>(legend).shadow, 0);
  EXPECT_FALSE(BlackAt(legend, 22, 22));
  OMDisposeObject(&redo);
  ItemByteMessage options{};
  options.header.target = legend;
  options.header.code = kItemHasOptions;
  ASSERT_EQ(OMSendMessage(&options.header), kOMDone);
  EXPECT_EQ(options.value, 0);
  // The same message goes to a plain rounded rectangle. It answers 1, while the legend frame
  // answers 0 although it also stores a rounded rectangle's block.
  options.header.target = NewShape(kTRoundRectClass, Rect{0, 0, 5, 5});
  ASSERT_EQ(OMSendMessage(&options.header), kOMDone);
  EXPECT_EQ(options.value, 1);
}

}  // namespace
}  // namespace drawtest
