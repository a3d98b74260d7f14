// Splines as items: made leg by leg from scripted clicks, stored after the
// shape's block and read back, moved with their bounds, hit on the curve or
// inside when filled, and cloned with their own curve.
#include <cstring>
#include <string>

#include "platform/events/events_internal.h"
#include "shape_fixture.h"
#include "view_text.h"

namespace drawtest {
namespace {

class Splines : public ShapeTest {
 protected:
  void SetUp() override {
    ShapeTest::SetUp();
    port_ = nbtest::NewTestPort(200, 200);
    FlushEvents(everyEvent, 0);
  }
  void TearDown() override {
    FlushEvents(everyEvent, 0);
    nbtest::DisposeTestPort(port_);
    ShapeTest::TearDown();
  }
  /* The spline tool: a click at `first`, then mouse-downs at `clicks`. */
  ObjectID Click(Point first, const std::vector<Point>& clicks) {
    for (const Point& p : clicks) nbevents::PostEventAt(mouseDown, 0, p);
    ObjectID spline = NewShape(kTSplineClass);
    ItemPointMessage m{};
    m.header.target = spline;
    m.header.code = kItemCreateByDrag;
    m.point = first;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return spline;
  }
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
    CurveForEachNode(
        CurveOf(spline),
        [](CurveNodeHandle n, void* d) {
          const Point p = CurveNodeIntPoint(n);
          *static_cast<std::string*>(d) += "(" + std::to_string(p.h) + "," + std::to_string(p.v) + ")";
        },
        &s);
    return s;
  }
  GrafPtr port_ = nullptr;
};

TEST_F(Splines, ClicksEndAtADoubleClickOrNearTheFirstPoint) {
  ObjectID open = Click(Point{10, 10}, {Point{10, 60}, Point{60, 60}, Point{60, 60}});
  ASSERT_NE(CurveOf(open), nullptr);
  EXPECT_EQ(Nodes(open), "(10,10)(60,10)(60,60)");
  EXPECT_EQ((*CurveOf(open))->closed, 0);
  EXPECT_EQ(Flags(open), kItemPlacedByUser | kItemMadeByUser);

  ObjectID closed = Click(Point{10, 10}, {Point{10, 60}, Point{60, 60}, Point{11, 11}});
  EXPECT_EQ(Nodes(closed), "(10,10)(60,10)(60,60)");
  EXPECT_EQ((*CurveOf(closed))->closed, 1);
  Draw(closed);
}

TEST_F(Splines, StoredBlockFollowsTheShapeAndReadsBack) {
  ObjectID rect = NewShape(kTRectangleClass, Rect{0, 0, 10, 10});
  ObjectID spline = WithPoints({Point{10, 10}, Point{10, 60}, Point{60, 60}, Point{60, 10}, Point{30, 30}});
  EXPECT_EQ(Stored(spline).size(), Stored(rect).size() + 140);
  ObjectID copy = ReadBack(spline);
  EXPECT_EQ(Nodes(copy), Nodes(spline));

  std::string damaged = Stored(spline);
  const size_t countAt = Stored(rect).size() + 18;
  damaged[countAt] = char(0xFF);
  damaged[countAt + 1] = char(0xFF);  /* -1 nodes */
  ObjectID refused = NewShape(kTSplineClass);
  EXPECT_NE(Read(refused, damaged), kOMDone);
  damaged[countAt] = 6;
  damaged[countAt + 1] = 0;  /* more nodes than bytes */
  EXPECT_NE(Read(refused, damaged), kOMDone);
}

TEST_F(Splines, MovesWithItsBoundsAndHitsItsCurve) {
  ObjectID spline = WithPoints({Point{20, 20}, Point{20, 120}});
  const Rect before = Bounds(spline);
  Rect after = before;
  OffsetRect(&after, 20, 0);
  EXPECT_EQ(Map(spline, before, after), 1);
  EXPECT_EQ(Nodes(spline), "(40,20)(140,20)");
  EXPECT_EQ(Hit(spline, 70, 23), kHitInside);
  EXPECT_EQ(Hit(spline, 70, 30), kHitNothing);

  ObjectID twin = OMCloneObject(spline, document_);
  ASSERT_NE(twin, 0u);
  EXPECT_NE(CurveOf(twin), CurveOf(spline));
  EXPECT_EQ(Nodes(twin), Nodes(spline));
}

}  // namespace
}  // namespace drawtest
