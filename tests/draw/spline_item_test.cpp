// Splines as items: made leg by leg from scripted clicks, stored after the
// shape's block and read back, moved with their bounds, hit on the curve or
// inside when filled, and cloned with their own curve.
#include <cstring>
#include <string>

#include "platform/events/events_internal.h"
#include "shape_fixture.h"
#include "support/qd_ascii.h"
#include "view_text.h"

namespace drawtest {
namespace {

// Fixture for spline items. A test makes a spline through Click, which plays scripted clicks, or
// WithPoints, which hands over finished nodes, then changes it with messages such as the one
// Reshape sends, and compares its node list as text through Nodes.
class Splines : public ClickedShapeTest {
 protected:
  ObjectID Click(Point first, const std::vector<Point>& clicks) { return ClickOut(kTSplineClass, first, clicks); }
  // Sends the points as a bare array without a count, so the number of nodes has to follow from
  // the handle's size. The handle is disposed as soon as the message returns, so the spline may
  // not go on using it.
  ObjectID WithPoints(const std::vector<Point>& v) {
    ObjectID spline = NewShape(kTSplineClass);
    Handle h = NewHandle(Size(v.size() * sizeof(Point)));
    std::memcpy(*h, v.data(), v.size() * sizeof(Point));
    ItemHandleMessage m{};
    m.header.target = spline;
    m.header.code = kItemSetContent;
    m.handle = h;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    DisposeHandle(h);
    return spline;
  }
  SplineCurveHandle CurveOf(ObjectID spline) { return Record<SplineRecord>(spline).curve; }
  std::string Nodes(ObjectID spline) {
    std::string s;
    // The callback comes with one untyped argument, so the lambda captures nothing and reaches the
    // string through that pointer.
    CurveForEachNode(
        CurveOf(spline),
        [](CurveNodeHandle n, void* d) {
          // Point lists v before h, while the text puts h first: Point{10, 60} shows up in the
          // expected strings as "(60,10)".
          const Point p = CurveNodeIntPoint(n);
          *static_cast<std::string*>(d) += "(" + std::to_string(p.h) + "," + std::to_string(p.v) + ")";
        },
        &s);
    return s;
  }
  // Single selection mode is on just while the message runs, and the answer is the message's
  // changed field. An empty track stands for a click without a drag.
  UInt8 Reshape(ObjectID spline, Point at, bool option, bool command, const std::vector<Point>& track = {}) {
    ViewSetSingleSelectionMode(view_, true);
    ViewScriptMouseForTesting(track);
    ItemClickMessage m{};
    m.header.target = spline;
    m.header.code = kItemReshape;
    m.point = at;
    m.optionKey = option ? 1 : 0;
    m.commandKey = command ? 1 : 0;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    ViewSetSingleSelectionMode(view_, false);
    return m.changed;
  }
};

TEST_F(Splines, ClicksEndAtADoubleClickOrNearTheFirstPoint) {
  // The repeated Point{60, 60} is the double click. It ends the spline without adding a node, so
  // four points in give three nodes.
  ObjectID open = Click(Point{10, 10}, {Point{10, 60}, Point{60, 60}, Point{60, 60}});
  ASSERT_NE(CurveOf(open), nullptr);
  EXPECT_EQ(Nodes(open), "(10,10)(60,10)(60,60)");
  EXPECT_EQ((*CurveOf(open))->closed, 0);
  EXPECT_EQ(Flags(open), kItemPlacedByUser | kItemMadeByUser);

  // The last click lies one pixel from the first point in both directions. It closes the curve and
  // adds no node of its own.
  ObjectID closed = Click(Point{10, 10}, {Point{10, 60}, Point{60, 60}, Point{11, 11}});
  EXPECT_EQ(Nodes(closed), "(10,10)(60,10)(60,60)");
  EXPECT_EQ((*CurveOf(closed))->closed, 1);
  Draw(closed);
}

TEST_F(Splines, StoredBlockFollowsTheShapeAndReadsBack) {
  // The stored rectangle shows how many bytes come before the spline's own block, so the test
  // finds that block without knowing the length of the shape's part.
  ObjectID rect = NewShape(kTRectangleClass, Rect{0, 0, 10, 10});
  ObjectID spline = WithPoints({Point{10, 10}, Point{10, 60}, Point{60, 60}, Point{60, 10}, Point{30, 30}});
  EXPECT_EQ(Stored(spline).size(), Stored(rect).size() + 140);
  ObjectID copy = ReadBack(spline);
  EXPECT_EQ(Nodes(copy), Nodes(spline));

  std::string damaged = Stored(spline);
  // The node count is a two-byte number, 18 bytes into the spline's block.
  const size_t countAt = Stored(rect).size() + 18;
  damaged[countAt] = char(0xFF);
  damaged[countAt + 1] = char(0xFF);  /* -1 nodes */
  ObjectID refused = NewShape(kTSplineClass);
  EXPECT_NE(Read(refused, damaged), kOMDone);
  // Low byte first, so 6 and 0 read as six nodes where the data holds five. The read goes into the
  // object that has already refused one block.
  damaged[countAt] = 6;
  damaged[countAt + 1] = 0;  /* more nodes than bytes */
  EXPECT_NE(Read(refused, damaged), kOMDone);
}

TEST_F(Splines, MovesWithItsBoundsAndHitsItsCurve) {
  ObjectID spline = WithPoints({Point{20, 20}, Point{20, 120}});
  const Rect before = Bounds(spline);
  Rect after = before;
  // The bounds move 20 to the right and keep their size, so each node gains 20 in h: 20 becomes 40
  // and 120 becomes 140.
  OffsetRect(&after, 20, 0);
  EXPECT_EQ(Map(spline, before, after), 1);
  EXPECT_EQ(Nodes(spline), "(40,20)(140,20)");
  // The curve runs level at v 20 from h 40 to 140. A point 3 pixels below it still counts as a
  // hit, one 10 pixels below does not.
  EXPECT_EQ(Hit(spline, 70, 23), kHitInside);
  EXPECT_EQ(Hit(spline, 70, 30), kHitNothing);

  ObjectID twin = OMCloneObject(spline, document_);
  ASSERT_NE(twin, 0u);
  // The handles must differ while the nodes agree. With a shared curve, reshaping one spline would
  // change the other.
  EXPECT_NE(CurveOf(twin), CurveOf(spline));
  EXPECT_EQ(Nodes(twin), Nodes(spline));
}

TEST_F(Splines, ReshapeInsertsDeletesOpensAndClosesNodes) {
  ObjectID spline = WithPoints({Point{20, 20}, Point{20, 120}});
  // The segment runs from (20,20) to (120,20), so the click at (70,20) is on its middle and the
  // new node lands there. The same click then meets that node and deletes it.
  Reshape(spline, Point{20, 70}, true, false);  /* Option on the segment */
  EXPECT_EQ(Nodes(spline), "(20,20)(70,20)(120,20)");
  Reshape(spline, Point{20, 70}, true, false);  /* Option on a node of three */
  EXPECT_EQ(Nodes(spline), "(20,20)(120,20)");
  Reshape(spline, Point{20, 120}, true, false); /* two nodes: nothing goes */
  EXPECT_EQ(Nodes(spline), "(20,20)(120,20)");

  ObjectID open = WithPoints({Point{20, 20}, Point{20, 120}, Point{120, 120}});
  Reshape(open, Point{21, 21}, true, true);  /* Option-Command on the first node */
  EXPECT_EQ((*CurveOf(open))->closed, 1);
  CurveNodeHandle second = (*(*CurveOf(open))->first)->next;
  // The segment's points are read from the node's polygon, so it is built first. This segment runs
  // from the second node to the third.
  CurveNodeBuildPolygon(second);
  PolyPtr seg = *(*second)->polygon;
  // A polygon has 10 bytes of size and bounding box before its 4-byte points, so dividing the rest
  // by 8 gives the middle index: 21 points make 84 / 8 = 10. The point is copied before Reshape
  // can move or rebuild the polygon.
  const Point onSegment = seg->polyPoints[(seg->polySize - 10) / 8];
  Reshape(open, onSegment, true, true);  /* Option-Command on a segment */
  EXPECT_EQ((*CurveOf(open))->closed, 0);
  // Opening removes the segment between (120,20) and (120,120). The node after the gap becomes the
  // first, and the former first node follows the former last one.
  EXPECT_EQ(Nodes(open), "(120,120)(20,20)(120,20)");
}

TEST_F(Splines, DraggingAHandleSixtyPixelsDoublesItsScale) {
  ObjectID spline = WithPoints({Point{100, 40}, Point{100, 140}});
  Reshape(spline, Point{100, 40}, false, false);  /* select the first node */
  CurveNodeHandle first = (*CurveOf(spline))->first;
  // The next drag aims at a handle of the current node, so the test stops here if the first click
  // did not select it.
  ASSERT_EQ((*CurveOf(spline))->current, first);
  /* Its outgoing handle lies 30 pixels along the chord; drag it to 60. */
  Reshape(spline, Point{100, 70}, false, false, {Point{100, 80}, Point{100, 100}});
  // The drag ends at h 100, 60 pixels from the node at h 40. 60 / 30 gives a scale of 2, and since
  // the mouse stayed on the chord the angle remains 0.
  EXPECT_EQ((*first)->outScale, 2 * kFixedOne);
  EXPECT_EQ((*first)->outAngle, 0);
  EXPECT_EQ(Nodes(spline), "(40,100)(140,100)");
}

TEST_F(Splines, DraggingANodePaintsTheOldCurveAwayAndFollowsTheMouse) {
  ObjectID spline = WithPoints({Point{100, 40}, Point{100, 140}});
  Draw(spline);
  // The corner pixel lies away from the curve and gives the background colour to compare with.
  const uint32_t white = nbtest::PortPixel(port_, 0, 0);
  /* Whether columns 88 to 92 have ink between two rows (XOR feedback
     leaves a pixel out where two of its edges meet). */
  auto inkAt90 = [&](SInt16 from, SInt16 to) {
    for (SInt16 v = from; v <= to; ++v) {
      for (SInt16 h = 88; h <= 92; ++h) {
        if (nbtest::PortPixel(port_, h, v) != white) return true;
      }
    }
    return false;
  };
  ASSERT_TRUE(inkAt90(100, 100));
  Reshape(spline, Point{100, 140}, false, false);  /* select the last node */
  /* Down 50, then 80: the segment's middle passes (90, 125) for (90, 140). */
  Reshape(spline, Point{100, 140}, false, false, {Point{150, 140}, Point{180, 140}});
  EXPECT_EQ(Nodes(spline), "(40,100)(140,180)");
  // After the move the curve crosses these columns near row 140, so ink around row 100 could only
  // be left over from the curve drawn first.
  EXPECT_FALSE(inkAt90(98, 102)) << "the curve as it was is painted away";
  // With the last node at v 150 the middle of the segment was near (100 + 150) / 2 = 125. Ink here
  // would mean that this intermediate feedback was not erased.
  EXPECT_FALSE(inkAt90(118, 132)) << "each feedback is removed before the next";
  EXPECT_TRUE(inkAt90(135, 145)) << "the segment where the mouse left it";
}

/* What the feedback of a move draws: lines (an outline traced point by
   point) and framed rectangles (the bounds). */
struct Strokes {
  int lines = 0;
  int framedRects = 0;
};
// The drawing procedures are plain functions without an argument for the test's data, so they
// share this one counter. It must be reset before each case.
Strokes& Counted() {
  static Strokes s;
  return s;
}
// Passes the line on after counting it, so the feedback is still drawn as usual.
void CountLine(Point p) {
  ++Counted().lines;
  StdLine(p);
}
void CountRect(GrafVerb verb, const Rect* r) {
  if (verb == kFrame) ++Counted().framedRects;
  StdRect(verb, r);
}

TEST_F(Splines, MovingOrResizingShowsTheWholeCurveAndAnswersTheBoundsMapping) {
  ObjectID spline = WithPoints({Point{40, 40}, Point{40, 140}, Point{120, 90}});
  const Rect bounds = Bounds(spline);
  QDProcs procs;
  // The standard procedures fill the whole record first, because QuickDraw calls through it for
  // the other drawing operations too.
  SetStdProcs(&procs);
  procs.lineProc = CountLine;
  procs.rectProc = CountRect;
  SetPort(port_);
  port_->grafProcs = &procs;
  struct Case {
    SInt32 code;
    UInt32 handle;
    Rect expected;
  };
  Rect moved = bounds;
  OffsetRect(&moved, 20, 10);
  const Rect grown{bounds.top, bounds.left, SInt16(bounds.bottom + 10), SInt16(bounds.right + 20)};
  /* Handle 4, the bottom-right corner, dragged 20 right and 10 down. */
  const Point corner{bounds.bottom, bounds.right};
  const Case cases[] = {{kItemDrag, 0, moved}, {kItemResize, 4, grown}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Counted() = Strokes{};
    // The drag goes from (80,90) to (100,100), 20 right and 10 down, the same offset that made the
    // expected rectangle.
    const Point from = c.code == kItemDrag ? Point{90, 80} : corner;
    const Point to = c.code == kItemDrag ? Point{100, 100} : Point{SInt16(corner.v + 10), SInt16(corner.h + 20)};
    ViewScriptMouseForTesting({from, to});
    ItemClickMessage m{};
    m.header.target = spline;
    m.header.code = c.code;
    m.point = from;
    m.handle = c.handle;
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
    EXPECT_EQ(m.changed, 1);
    // Both cases expect the same source, so the drag has to answer its mapping without moving the
    // item. Otherwise the resize would start from other bounds.
    EXPECT_EQ(m.mapping.source, bounds);
    EXPECT_EQ(m.mapping.destination, c.expected);
    // Three nodes joined by straight chords would need far fewer lines, so more than 20 shows that
    // the curve itself is traced.
    EXPECT_GT(Counted().lines, 20) << "the curve's outline, drawn and erased";
    EXPECT_EQ(Counted().framedRects, 0) << "no bounds rectangle";
  }
  // The port must let go of the record before it goes out of scope with this test.
  port_->grafProcs = nullptr;
}

}  // namespace
}  // namespace drawtest
