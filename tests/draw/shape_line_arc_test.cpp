/*
** Lines and arcs: creation by dragging, direction kept under mappings,
** extents, end handles and hits, names, the arc tool's ellipse and
** angles, the mirror rule, end dragging in the reshape mode, and undo.
*/
#include <cstring>

#include "platform/little_endian.h"
#include "platform/resources/resource_manager.h"
#include "shape_fixture.h"
#include "support/string_lists.h"

namespace drawtest {
namespace {

using Lines = ShapeTest;
using Arcs = ShapeTest;

// Points are written vertical first, so Point{160, 40} is 160 down and 40 across.
bool SamePoint(Point a, Point b) { return a.h == b.h && a.v == b.v; }

// The drag ends below and to the left of the click, and the record then holds the release point as
// first and the click as second. The bounds are put in order whichever way the line runs. With
// shift the release at 110 down is held to the click's 100, which leaves bounds of zero height.
TEST_F(Lines, DraggingKeepsTheDirectionAndShiftMakesItHorizontal) {
  ObjectID line = Create(kTLineClass, Point{100, 100}, {Point{130, 70}, Point{160, 40}});
  const LineRecord r = Record<LineRecord>(line);
  EXPECT_TRUE(SamePoint(r.first, Point{160, 40}));
  EXPECT_TRUE(SamePoint(r.second, Point{100, 100}));
  EXPECT_EQ(Bounds(line), (Rect{100, 40, 160, 100}));
  ObjectID flat = Create(kTLineClass, Point{100, 100}, {Point{110, 150}}, true);
  EXPECT_EQ(Bounds(flat), (Rect{100, 100, 100, 150}));
  EXPECT_EQ(Flags(flat), kItemPlacedByUser | kItemMadeByUser);
}

TEST_F(Lines, MappingsMoveThePairSoArrowheadsStayAtTheirEndsAndUndo) {
  // A shape takes its style from the view when attached, so this has to be set before the line is
  // made.
  view_->arrowheads = 2;
  ObjectID line = Create(kTLineClass, Point{100, 100}, {Point{160, 40}});   // rising to the left
  EXPECT_EQ(Record<LineRecord>(line).arrowheads, 2u);
  const Rect before = Bounds(line);
  ObjectID redo = DoThenUndo([&] { EXPECT_EQ(Map(line, before, Rect{100, 50, 160, 110}), 1); },
                             [&] {
                               const LineRecord r = Record<LineRecord>(line);
                               EXPECT_TRUE(SamePoint(r.first, Point{160, 50}));
                               EXPECT_TRUE(SamePoint(r.second, Point{100, 110}));
                             });
  const LineRecord back = Record<LineRecord>(line);
  EXPECT_TRUE(SamePoint(back.first, Point{160, 40}));
  EXPECT_TRUE(SamePoint(back.second, Point{100, 100}));
  OMDisposeObject(&redo);
  // Setting the bounds makes it fall from the rect's top-left corner.
  ASSERT_EQ(SetBounds(line, Rect{0, 0, 10, 20}), kOMDone);
  EXPECT_TRUE(SamePoint(Record<LineRecord>(line).first, Point{0, 0}));
  EXPECT_TRUE(SamePoint(Record<LineRecord>(line).second, Point{10, 20}));
}

// The line lies at 50 down, from 50 to 150 across, and its extent reaches 3 pixels beyond it on
// each side. Hits agree with that: 53 down is still on the line and 54 is off it. Arrowheads widen
// the margin to 4.
TEST_F(Lines, ExtentEndHandlesAndHitsFollowThePen) {
  ObjectID line = NewShape(kTLineClass, Rect{50, 50, 50, 150});
  EXPECT_EQ(Extent(line), (Rect{47, 47, 53, 153}));
  EXPECT_EQ(Hit(line, 100, 53), kHitInside);
  EXPECT_EQ(Hit(line, 100, 54), kHitNothing);
  EXPECT_EQ(Hit(line, 50, 50), kHitHandle);
  ItemStyleAttributes heads{};
  heads.present = kStyleArrowheads;
  heads.lineEnds = 1;
  SetStyle(line, heads);
  EXPECT_EQ(Extent(line), (Rect{46, 46, 54, 154}));
  EXPECT_EQ(Style(line).lineEnds, 1u);
  SetPenWidth(line, 0x00060000);
  // A 6-pixel pen: 4-by-4 handles at the outer corners of the pen squares.
  ItemPointMessage m{};
  m.header.target = line;
  m.header.code = kItemHandleAt;
  // The pen squares run from 47 to 53 and from 147 to 153. A 4-pixel handle at the left covers 47
  // to 50, so 51 misses; at the right it starts at 149, so 148 misses. The same message is used
  // for each probe, and the handle number is looked at only when one was found.
  for (const auto& [h, v, found, handle] : std::vector<std::tuple<SInt16, SInt16, UInt8, UInt32>>{
           {47, 47, 1, 0}, {51, 47, 0, 0}, {152, 47, 1, 4}, {148, 47, 0, 0}}) {
    m.point = Point{v, h};
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
    EXPECT_EQ(m.found, found) << h << "," << v;
    if (found != 0) {
      EXPECT_EQ(m.value, handle);
    }
  }
}

// The resize message only tracks the mouse and answers a source and destination; the line changes
// when that mapping is applied. Undo proves it, as it returns the second end to (50, 50), where it
// was before the drag. The last tracked point decides, not the one on the way.
TEST_F(Lines, MovingAnEndAnswersAMappingOfThePair) {
  ObjectID line = NewShape(kTLineClass, Rect{10, 10, 50, 50});
  ItemClickMessage m{};
  m.header.target = line;
  m.header.code = kItemResize;
  m.point = Point{50, 50};
  m.handle = 4;
  ViewScriptMouseForTesting({Point{40, 80}, Point{30, 90}});
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  ASSERT_EQ(m.changed, 1);
  ObjectID redo = DoThenUndo([&] { EXPECT_EQ(Map(line, m.mapping.source, m.mapping.destination), 1); }, [&] {
    EXPECT_TRUE(SamePoint(Record<LineRecord>(line).second, Point{30, 90}));
    EXPECT_TRUE(SamePoint(Record<LineRecord>(line).first, Point{10, 10}));
  });
  EXPECT_TRUE(SamePoint(Record<LineRecord>(line).second, Point{50, 50}));
  OMDisposeObject(&redo);
}

TEST_F(Lines, TheNameGivesBothEnds) {
  nbtest::SetIndString(616, 2, "^0");   // the program's placeholders
  nbtest::SetIndString(616, 3, "^1");
  nbtest::SetIndString(20103, 14, "Line ^0 - ^1");
  // The first end is 20 down and 10 across, and the name puts the horizontal first, so it reads
  // (10, 20).
  ObjectID line = NewShape(kTLineClass, Rect{20, 10, 40, 30});
  unsigned char text[256] = {};
  OMGetNameMessage m{};
  m.header.target = line;
  m.header.code = kOMGetName;
  m.text = text;
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  // The string is built from the length the message answers, not from a terminating zero.
  const std::string name(reinterpret_cast<char*>(text), m.length);
  EXPECT_NE(name.find("HV (10, 20)"), std::string::npos) << name;
  EXPECT_NE(name.find("HV (30, 40)"), std::string::npos) << name;
  EXPECT_EQ(name, "Line HV (10, 20) - HV (30, 40)");
  // The strings were set for this test alone and are dropped so that later tests do not see them.
  nbtest::ForgetIndStrings();
}

// Angles run clockwise from 12 o'clock. The click is the top or bottom of the ellipse and the
// release is its side, so a release at (180, 150) puts the centre at (180, 100) with radii of 80
// and 50. That arc goes from 0 to 3 o'clock, an extent of 90. Dragging upwards makes the click the
// bottom, so the start is 180.
TEST_F(Arcs, TheToolDragsAQuarterEllipseWhoseAnglesFollowTheDirection) {
  struct Case {
    Point to;
    Rect bounds;
    SInt16 start, extent;
  };
  const Case cases[] = {
      {{180, 150}, {100, 50, 260, 150}, 0, 90},
      {{180, 50}, {100, 50, 260, 150}, 0, -90},
      {{60, 150}, {20, 50, 100, 150}, 180, -90},
      {{60, 50}, {20, 50, 100, 150}, 180, 90},
  };
  for (const Case& c : cases) {
    ObjectID arc = Create(kTArcClass, Point{100, 100}, {Point{110, 105}, c.to});
    const ArcRecord r = Record<ArcRecord>(arc);
    EXPECT_EQ(r.shape.item.bounds, c.bounds);
    EXPECT_EQ(r.startAngle, c.start);
    EXPECT_EQ(r.arcExtent, c.extent);
    EXPECT_EQ(Flags(arc), kItemPlacedByUser | kItemMadeByUser);
  }
}

TEST_F(Arcs, MirrorRuleAndAHorizontalFlipThroughAMapping) {
  struct Case {
    Rect r;
    SInt16 s, e, start, extent;
  };
  // A rectangle with its sides swapped stands for a flip. Left and right swapped negate both start
  // and extent; top and bottom swapped turn the start into 180 less itself and negate the extent;
  // both together add 180 to the start and keep the extent.
  const Case cases[] = {
      {{0, 100, 100, 0}, 0, 90, 0, -90},
      {{100, 0, 0, 100}, 0, 90, 180, -90},
      {{100, 100, 0, 0}, 0, 90, 180, 90},
      {{0, 100, 100, 0}, 45, 90, -45, -90},   // stays negative
      {{100, 100, 0, 0}, 270, 90, 90, 90},    // 450 wraps to 90
  };
  for (const Case& c : cases) {
    SInt16 s = c.s, e = c.e;
    ArcMirrorAngles(&c.r, &s, &e);
    EXPECT_EQ(s, c.start) << c.r;
    EXPECT_EQ(e, c.extent) << c.r;
  }
  ObjectID arc = NewShape(kTArcClass, Rect{0, 0, 100, 100});
  reinterpret_cast<ArcRecord*>(*OMGetObjectData(arc))->arcExtent = 90;
  const Rect frame = Bounds(arc);   // 517: the upper-right quarter
  EXPECT_EQ(frame, (Rect{0, 50, 50, 100}));
  // The mapping is given for the whole ellipse, not for the quarter that Bounds answers. The flip
  // must end up in the angles, and the stored bounds must come out in order again.
  ObjectID redo = DoThenUndo([&] { Map(arc, Rect{0, 0, 100, 100}, Rect{0, 100, 100, 0}); }, [&] {
    const ArcRecord r = Record<ArcRecord>(arc);
    EXPECT_EQ(r.startAngle, 0);
    EXPECT_EQ(r.arcExtent, -90);
    EXPECT_EQ(r.shape.item.bounds, (Rect{0, 0, 100, 100}));
  });
  EXPECT_EQ(Record<ArcRecord>(arc).arcExtent, 90);
  OMDisposeObject(&redo);
}

TEST_F(Arcs, DraggingTheFarEndInReshapeModeChangesTheExtent) {
  ObjectID arc = NewShape(kTArcClass, Rect{0, 0, 100, 100});
  reinterpret_cast<ArcRecord*>(*OMGetObjectData(arc))->arcExtent = 90;
  ViewSetSingleSelectionMode(view_, true);
  EXPECT_EQ(Hit(arc, 100, 50), kHitHandle);   // far end square, 3 o'clock
  struct Step {
    Point to;
    SInt16 extent;
  };
  // The steps build on each other: the arc starts at 90, is dragged to 6 o'clock for 180, then on
  // to 9 o'clock. That last must give 270 and not -90, so the extent keeps its direction past the
  // half turn.
  for (const Step& s : {Step{{100, 50}, 180}, Step{{50, 0}, 270}}) {
    ItemClickMessage m{};
    m.header.target = arc;
    m.header.code = kItemReshape;
    const ArcRecord r = Record<ArcRecord>(arc);
    Point end;
    // The end has moved since the last step, so the point to grab is worked out from the current
    // angles.
    OvalPointAtAngle(&r.shape.item.bounds, SInt16(r.startAngle + r.arcExtent), &end);
    m.point = end;
    ViewScriptMouseForTesting({s.to});
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
    ASSERT_EQ(m.changed, 1);
    EXPECT_EQ(m.mapping.kind, 1);
    ObjectID t = 0;
    ASSERT_EQ(OMBeginTransaction(nbtest::PStr("Angles"), &t), kOMDone);
    // The message is built by hand because Map passes only two rectangles, while this mapping also
    // carries its kind.
    ItemMappingMessage apply{};
    apply.header.target = arc;
    apply.header.code = kItemMapByUser;
    apply.mapping = m.mapping;
    ASSERT_EQ(OMSendMessage(&apply.header), kOMDone);
    ASSERT_EQ(OMEndTransaction(t), kOMDone);
    OMDisposeObject(&t);
    EXPECT_EQ(Record<ArcRecord>(arc).arcExtent, s.extent);
  }
  ViewSetSingleSelectionMode(view_, false);
}

TEST_F(Arcs, ExtentHitsAndTheStoredBlock) {
  // Set before the shape is made, so that the arc is attached with a fill and counts as a wedge
  // for hits.
  view_->fillPattern = 1;
  ObjectID wedge = NewShape(kTArcClass, Rect{0, 0, 100, 100});
  auto* r = reinterpret_cast<ArcRecord*>(*OMGetObjectData(wedge));
  r->arcExtent = 90;
  r->arrowheads = 2;
  // The angles were written straight into the record, so the extent kept there is marked stale and
  // is worked out again when asked for.
  r->shape.item.extentValid = 0;
  EXPECT_EQ(Extent(wedge), (Rect{-3, 47, 53, 103}));   // the frame reaches the centre
  // Hit takes across, then down. The centre is (50, 50), so (70, 30) is up and to the right of it,
  // in the quarter from 0 to 90, and (30, 70) is its mirror image through the centre.
  EXPECT_EQ(Hit(wedge, 70, 30), kHitInside);   // inside the filled wedge
  EXPECT_EQ(Hit(wedge, 30, 70), kHitNothing);  // the opposite quarter
  EXPECT_EQ(Style(wedge).present, 0x00C8 | 0x0320);
  const std::string bytes = Stored(wedge);
  ASSERT_EQ(bytes.size(), kViewItemBlockSize + kShapeBlockSize + kArcBlockSize);
  // The stored form is the view item's block, the shape's block and then the arc's. Within the
  // arc's block the arrowheads are at 4, the start angle at 8 and the extent at 10, little-endian
  // whatever the machine, so moving one breaks stored documents.
  const auto* a = reinterpret_cast<const UInt8*>(bytes.data()) + kViewItemBlockSize + kShapeBlockSize;
  EXPECT_EQ(nble::GetU32(a + 4), 2u);
  EXPECT_EQ(nble::GetI16(a + 8), 0);
  EXPECT_EQ(nble::GetI16(a + 10), 90);
  EXPECT_EQ(Record<ArcRecord>(ReadBack(wedge)).arcExtent, 90);
}

}  // namespace
}  // namespace drawtest
