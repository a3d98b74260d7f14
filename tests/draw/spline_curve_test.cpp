// Curve geometry and editing: automatic tangents along the circle through
// three nodes, tangent handles, bounds and hit tests of flattened segments,
// mapping between rectangles, the chain operations, and the stored block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/fixmath/fixmath.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "support/wm_fixture.h"
#include "view_text.h"

namespace {

// Tests curves as chains of node handles linked both ways, where each node also describes the
// segment that leaves it: the angle at its start, the angle at its far end and the flattened
// polygon. Angles are fixed-point radians and are turned into degrees where that reads better. The
// fixture appends points, closes the ring if asked and keeps the curve for disposal at the end.
// The tests then build polygons, map curves or relink nodes and check the links, angles and
// pixels. A segment's polygon has to be built before a test reads it.
double Degrees(Fixed angle) { return Fix2X(angle) * 180.0 / M_PI; }

class Curve : public nbtest::HeadlessScreen {
 protected:
  void SetUp() override {
    // The base sets up the screen first, because the window is opened on it. The window then
    // becomes the current port for the drawing test.
    HeadlessScreen::SetUp();
    window_ = MakeWindow({40, 40, 440, 640});
    SetPort(window_);
  }
  void TearDown() override {
    // Curves go before the base is torn down. Every curve in the list is disposed here, so a test
    // must not dispose one itself, and a curve obtained in another way has to be added to the
    // list.
    for (SplineCurveHandle c : curves_) DisposeCurveSegments(c);
    HeadlessScreen::TearDown();
  }
  SplineCurveHandle Make(const std::vector<Point>& points, SInt16 penWidth = 1, bool closed = false) {
    SplineCurveHandle c = NewCurve(penWidth);
    EXPECT_NE(c, nullptr);
    for (Point p : points) CurveAppendPoint(c, p.h, p.v);
    // Closing comes after the last point, when the first and last nodes to be joined are known.
    if (closed) CurveSetClosed(c, 1, 1);
    curves_.push_back(c);
    return c;
  }
  static std::vector<Point> Nodes(SplineCurveHandle c) {
    std::vector<Point> out;
    CurveForEachNode(c, [](CurveNodeHandle n, void* d) { static_cast<std::vector<Point>*>(d)->push_back(CurveNodeIntPoint(n)); },
                     &out);
    return out;
  }
  // Follows the links without checking for the end, so the index must be below the node count of
  // an open curve; on a ring it would simply go round.
  static CurveNodeHandle Nth(SplineCurveHandle c, int i) {
    CurveNodeHandle n = (*c)->first;
    while (i-- > 0) n = (*n)->next;
    return n;
  }
  WindowPtr window_ = nullptr;
  std::vector<SplineCurveHandle> curves_;
};

bool Eq(Point a, Point b) { return a.h == b.h && a.v == b.v; }

TEST_F(Curve, AutomaticTangentsFollowTheCircleThroughThreeNodes) {
  SplineCurveHandle c = Make({{0, 100}, {100, 0}, {0, -100}});  /* Points are {v, h} */
  CurveNodeHandle middle = Nth(c, 1);
  // The three nodes lie on a circle of radius 100 about the origin. At its lowest point, with v
  // growing downward, the path runs straight left, which is an angle of pi. The tolerance is 2
  // units of fixed point.
  EXPECT_NEAR((*middle)->outAngle, kFixedPi, 2);
  EXPECT_EQ((*middle)->outScale, kFixedOne);
  /* The first segment leaves along its chord toward the middle node. */
  EXPECT_NEAR(Degrees((*Nth(c, 0))->outAngle), 135.0, 0.01);

  CurveFixedPoint a = {0, 0}, b = {Long2Fix(10), 0};
  EXPECT_EQ(AutoTangentAngle(&a, &b, &a), 0);  /* previous and next coincide */
}

TEST_F(Curve, TwoNodesGiveAStraightSegment) {
  SplineCurveHandle c = Make({{10, 10}, {70, 130}});
  CurveNodeHandle first = (*c)->first;
  // The polygon is made on request, so without this call there would be nothing to inspect.
  CurveNodeBuildPolygon(first);
  ASSERT_NE((*first)->polygon, nullptr);
  PolyPtr poly = *(*first)->polygon;
  const int count = (poly->polySize - 10) / 4;
  ASSERT_GE(count, 2);
  for (int i = 0; i < count; ++i) {
    const Point p = poly->polyPoints[i];
    /* On the line v = 10 + (h - 10) / 2 within a pixel. */
    EXPECT_NEAR(p.v, 10 + (p.h - 10) / 2.0, 1.0) << i;
  }
  EXPECT_TRUE(Eq(poly->polyPoints[0], Point{10, 10}));
  EXPECT_TRUE(Eq(poly->polyPoints[count - 1], Point{70, 130}));
}

TEST_F(Curve, TangentHandlesLieThirtyPixelsPerUnitScale) {
  struct Case {
    Fixed angle, scale;
    // One unit of scale is 30 pixels: half a unit at pi / 2 goes 15 down, from v 50 to 65, and two
    // units at pi go 60 left, from h 50 to -10. Positive angles turn clockwise on the screen
    // because v grows downward.
    Point expected;
  } cases[] = {
      {0, kFixedOne, {50, 80}},
      {kFixedPi / 2, kFixedOne / 2, {65, 50}},
      {kFixedPi, 2 * kFixedOne, {50, -10}},
  };
  for (const Case& k : cases) {
    const Point p = TangentHandlePoint(Point{50, 50}, k.angle, k.scale);
    EXPECT_TRUE(Eq(p, k.expected)) << p.h << "," << p.v;
  }
}

TEST_F(Curve, BoundsAndHitsOfTheFlattenedSegments) {
  SplineCurveHandle one = Make({{20, 10}});
  const Rect b = CurveBounds(one);
  // A lone node at h 10, v 20 has no segment, but still gets a box 5 pixels square around it, so
  // its area is not empty. The right and bottom edges are exclusive.
  EXPECT_EQ(b.left, 8);
  EXPECT_EQ(b.top, 18);
  EXPECT_EQ(b.right, 13);
  EXPECT_EQ(b.bottom, 23);

  // Two nodes in one place give a chord without direction or length; every flattened point has to
  // stay on that place.
  SplineCurveHandle coincide = Make({{30, 30}, {30, 30}});
  CurveNodeBuildPolygon((*coincide)->first);
  PolyPtr poly = *(*(*coincide)->first)->polygon;
  for (int i = 0; i < (poly->polySize - 10) / 4; ++i) EXPECT_TRUE(Eq(poly->polyPoints[i], Point{30, 30}));

  struct Case {
    SInt16 pen, distance;
    // The expected reach is 3 pixels plus half the pen, rounded down: 3 for a pen of 1, and 3 + 2
    // = 5 for a pen of 5.
    bool hits;
  } cases[] = {{1, 3, true}, {1, 4, false}, {5, 5, true}, {5, 6, false}};
  for (const Case& k : cases) {
    SplineCurveHandle line = Make({{100, 50}, {100, 250}}, k.pen);
    EXPECT_EQ(CurveHit(line, Point{SInt16(100 + k.distance), 150}, 0) != 0, k.hits) << k.pen << " " << k.distance;
  }
}

TEST_F(Curve, AClosedCurveEnclosesItsRegionAndAnOpenOneIsClosedByItsChord) {
  SplineCurveHandle open = Make({{100, 100}, {100, 200}, {200, 200}});
  // With a last argument of 1 the enclosed area counts as well; with 0 only the line does, which
  // is why the same point misses further down. The chord is the diagonal where h equals v.
  EXPECT_TRUE(CurveHit(open, Point{130, 180}, 1));   /* between the curve and its chord */
  EXPECT_FALSE(CurveHit(open, Point{180, 120}, 1));  /* beyond the chord */
  EXPECT_FALSE(CurveHit(open, Point{130, 180}, 0));
}

TEST_F(Curve, MappingStretchesPositionsAndTangentDirections) {
  SplineCurveHandle c = Make({{0, 0}, {100, 100}});
  CurveNodeSetOutTangent((*c)->first, kFixedOne, kFixedPi / 4);
  const Rect from = {0, 0, 100, 100}, to = {0, 0, 100, 50};
  MapCurve(c, &from, &to);
  EXPECT_EQ(CurveNodeIntPoint(Nth(c, 1)).h, 50);
  EXPECT_EQ(CurveNodeIntPoint(Nth(c, 1)).v, 100);
  // The tangent starts at 45 degrees, equal parts right and down. Halving the width leaves half a
  // part right to one part down, and the arc tangent of 2 is 63.435 degrees.
  EXPECT_NEAR(Degrees((*(*c)->first)->outAngle), 63.435, 0.01);

  /* A source with no width keeps that axis's scale at 1 and moves it only. */
  SplineCurveHandle flat = Make({{0, 20}, {100, 20}});
  const Fixed before = (*(*flat)->first)->outAngle;
  // The source is 0 wide, so no horizontal scale can be divided out of it. The curve moves by 10
  // in h, while v still doubles from 100 to 200. Its vertical direction is therefore unchanged.
  const Rect line = {0, 20, 100, 20}, moved = {0, 30, 200, 60};
  MapCurve(flat, &line, &moved);
  EXPECT_EQ(CurveNodeIntPoint(Nth(flat, 0)).h, 30);
  EXPECT_EQ(CurveNodeIntPoint(Nth(flat, 1)).v, 200);
  EXPECT_NEAR((*(*flat)->first)->outAngle, before, 2);
}

TEST_F(Curve, NewNodesHaveDefinedTangents) {
  CurveNodeHandle n = NewCurveNode(5, 6);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ((*n)->outAngle, 0);
  EXPECT_EQ((*n)->inAngle, 0);
  EXPECT_EQ((*n)->outScale, kFixedOne);
  EXPECT_EQ((*n)->inScale, kFixedOne);
  // This node belongs to no curve, so the disposal at the end of the test would not reach it.
  DisposeCurveNode(n);
}

TEST_F(Curve, ChainOperationsKeepTheRingAndTheTangents) {
  SplineCurveHandle single = Make({{5, 5}});
  // Taking away the only node must clear both ends of the chain. The empty curve stays in the
  // list, so disposal has to cope with it.
  CurveRemoveLastNode(single);
  EXPECT_EQ((*single)->first, nullptr);
  EXPECT_EQ((*single)->last, nullptr);

  /* Closing by a click on the first node; a click on the middle one closes nothing. */
  SplineCurveHandle c = Make({{10, 10}, {10, 60}, {60, 60}});
  EXPECT_FALSE(CurveCloseAt(0, c, Point{10, 60}));
  ASSERT_TRUE(CurveCloseAt(0, c, Point{11, 11}));
  EXPECT_TRUE((*c)->closed);
  // The ring is linked in both directions and no node is added, although the click lies 1 pixel
  // off the first node.
  EXPECT_EQ((*(*c)->last)->next, (*c)->first);
  EXPECT_EQ((*(*c)->first)->previous, (*c)->last);
  // The closing segment leaves the last node, so its arriving angle is kept there. It has to equal
  // the angle at which the first node departs, or the ring would show a corner at the join.
  EXPECT_EQ((*(*c)->last)->inAngle, (*(*c)->first)->outAngle);
  EXPECT_EQ(CurveCountNodes(c), 3);

  /* Opening a ring at the segment from node 2 to node 3. */
  SplineCurveHandle ring = Make({{100, 100}, {100, 200}, {200, 200}, {200, 100}}, 1, true);
  CurveNodeHandle second = Nth(ring, 1), third = Nth(ring, 2);
  CurveNodeBuildPolygon(second);
  PolyPtr seg = *(*second)->polygon;
  // Dividing by 8 instead of 4 gives half the number of points, and so an index near the middle of
  // the segment, away from both nodes.
  const Point onSegment = seg->polyPoints[(seg->polySize - 10) / 8];
  ASSERT_TRUE(CurveOpenAt(0, ring, onSegment));
  // The opened segment ran from the second node to the third, so the chain now starts at the third
  // and goes round to the second, with null links at both ends.
  EXPECT_EQ((*ring)->first, third);
  EXPECT_EQ((*ring)->last, second);
  EXPECT_EQ((*third)->previous, nullptr);
  EXPECT_EQ((*second)->next, nullptr);

  /* Inserting in the middle of a straight segment keeps both halves straight. */
  SplineCurveHandle line = Make({{50, 50}, {50, 150}});
  CurveNodeHandle made = nullptr;
  Rect area;
  ASSERT_TRUE(CurveInsertPointAt(0, line, Point{50, 100}, &made, &area));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(CurveCountNodes(line), 3);
  EXPECT_NEAR((*made)->outAngle, 0, 2);
  EXPECT_NEAR((*(*line)->first)->inAngle, 0, 2);

  /* Deleting the middle node: the joined segment arrives as the removed one did. */
  SplineCurveHandle three = Make({{10, 10}, {60, 40}, {10, 90}});
  CurveNodeHandle middle = Nth(three, 1);
  // Read before the deletion, as the node must not be used after it. The arriving angle of the
  // middle node's segment has to move to the first node, which now owns the joined segment.
  const Fixed arriving = (*middle)->inAngle, leaving = (*(*three)->first)->outAngle;
  CurveDeleteNode(three, middle, &area);
  EXPECT_EQ(CurveCountNodes(three), 2);
  EXPECT_EQ((*(*three)->first)->inAngle, arriving);
  EXPECT_EQ((*(*three)->first)->outAngle, leaving);
  EXPECT_EQ((*(*three)->last)->previous, (*three)->first);

  SplineCurveHandle copy = CopyCurve(ring);
  ASSERT_NE(copy, nullptr);
  curves_.push_back(copy);
  EXPECT_EQ(CurveCountNodes(copy), 4);
  // The copy's first node comes without a polygon, so its segment has to be built anew before use.
  EXPECT_EQ((*(*copy)->first)->polygon, nullptr);
}

TEST_F(Curve, PlacingPreviewTailErasesItselfAndLeavesTheFirstSegmentAlone) {
  /* Left side, bottom, right side: the tail is the bottom and the right,
     the settled segment the bottom, the first segment the left side. */
  SplineCurveHandle c = Make({{20, 20}, {120, 20}, {120, 120}, {20, 120}});
  EraseRect(&window_->portRect);
  // The drawing calls below rely on the port's pen. In this mode, black over the erased white
  // shows up black and a second pass turns it white again.
  PenMode(patXor);
  PenPat(&qd.black);
  /* Each probe is a narrow band across a segment (reading the screen is
     slow): a few rows through the left side, a few columns through the
     bottom, wide enough for the steps between the flattened points. */
  const Rect leftSide = {66, 0, 74, 45}, bottom = {100, 66, 160, 74};
  // Counts black pixels in a rectangle given in window coordinates, shifting it by the window's
  // content origin to read the screen. The mask drops the top byte, so only the colour is
  // compared.
  auto dark = [&](const Rect& local) {
    const Rect content = ContentOf(window_);
    int n = 0;
    for (SInt16 v = local.top; v < local.bottom; ++v)
      for (SInt16 h = local.left; h < local.right; ++h)
        if ((display_->Pixel(SInt16(content.left + h), SInt16(content.top + v)) & 0xFFFFFFu) == 0) ++n;
    return n;
  };
  DrawCurveTail(c);
  EXPECT_GT(dark(bottom), 0);
  EXPECT_EQ(dark(leftSide), 0) << "the first segment is no part of a four-node tail";
  DrawCurveTail(c);
  EXPECT_EQ(dark(bottom), 0) << "drawn twice in XOR the preview is gone";
  DrawCurveSettledSegment(c);
  EXPECT_GT(dark(bottom), 0);
  DrawCurveFirstSegment(c);
  EXPECT_GT(dark(leftSide), 0);
  PenNormal();
}

TEST_F(Curve, StoredBlockKeepsEveryNodeAndRefusesImpossibleCounts) {
  SplineCurveHandle c = Make({{10, 10}, {10, 60}, {60, 60}, {60, 10}, {30, 30}}, 2, true);
  Handle block = nullptr;
  ASSERT_EQ(SplineBlockWrite(c, 0x3, &block), noErr);
  // A header of 20 bytes is followed by 24 for each node: 20 + 5 * 24 = 140.
  ASSERT_EQ(GetHandleSize(block), 140);
  const UInt8* b = reinterpret_cast<const UInt8*>(*block);
  for (int i = 9; i < 18; ++i) EXPECT_EQ(b[i], 0) << i;
  SplineCurveHandle back = nullptr;
  UInt32 arrows = 0;
  Size used = 0;
  ASSERT_EQ(SplineBlockRead(b, 140, 2, &arrows, &back, &used), noErr);
  curves_.push_back(back);
  EXPECT_EQ(used, 140);
  EXPECT_EQ(arrows, 0x3u);
  EXPECT_TRUE((*back)->closed);
  Handle again = nullptr;
  ASSERT_EQ(SplineBlockWrite(back, 0x3, &again), noErr);
  // Writing the curve that was read back and comparing all bytes catches any stored field that
  // reading drops or alters.
  EXPECT_EQ(std::memcmp(*again, *block, 140), 0);
  DisposeHandle(again);

  struct Case {
    const char* what;
    SInt16 count;
    Size size;
    OSErr status;
  } cases[] = {
      {"negative count", -1, 140, paramErr},
      {"more nodes than bytes", 6, 140, paramErr},
      {"header cut short", 5, 19, eofErr},
  };
  for (const Case& k : cases) {
    std::vector<UInt8> bytes(b, b + 140);
    nble::PutI16(bytes.data() + 18, uint16_t(k.count));
    SplineCurveHandle none = nullptr;
    // The arrows and the used size are passed as null here, so a caller may leave them out. After
    // a refusal the curve pointer must still be null.
    EXPECT_EQ(SplineBlockRead(bytes.data(), k.size, 1, nullptr, &none, nullptr), k.status) << k.what;
    EXPECT_EQ(none, nullptr);
  }
  std::vector<UInt8> wrongTag(b, b + 140);
  wrongTag[0] = 2;
  SplineCurveHandle none = nullptr;
  EXPECT_EQ(SplineBlockRead(wrongTag.data(), 140, 1, nullptr, &none, nullptr), 807);
  // Disposed last, because the damaged copies above are all made from its bytes.
  DisposeHandle(block);
}

}  // namespace
