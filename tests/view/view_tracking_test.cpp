/*
** The view's tracking loops driven by a scripted mouse: the Shift
** constraint, a click that never drags, dragging with snapping and the
** drawing area's limit, XOR feedback that leaves no trace, resizing by a
** handle (the edges each handle moves, the minimum size, the drawing
** area, resizing about the centre), the rubber band, dragging a point
** within limits, and auto-scroll.
*/
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/qd_ascii.h"
#include "view_items.h"
#include "view_shapes.h"
#include "view_text.h"
#include "tests/view/view_events_fixture.h"

namespace {

using viewtest::ViewEventsTest;

class ViewTrackingTest : public ViewEventsTest {
 protected:
  /* The button goes down at the first view point and comes up at the last;
     the tracker is then run. */
  void Script(const std::vector<Point>& track, UInt16 mods = 0) {
    ASSERT_FALSE(track.empty());
    display_->MouseDown(Global(At(track.front().h, track.front().v)), mods);
    EventRecord down;
    ASSERT_TRUE(GetNextEvent(mDownMask, &down));
    for (Point p : track) {
      display_->MouseMove(Global(At(p.h, p.v)), mods);
      display_->MouseMove(Global(At(p.h, p.v)), mods);
    }
    display_->MouseUp(Global(At(track.back().h, track.back().v)), mods);
  }
  void HoldShift(bool on) {
    display_->MouseMove(Point{1, 1}, on ? nbdisplay::kHostShift : 0);
    Point ignored;
    GetMouse(&ignored);
  }
  struct Feedback {
    int erased = 0;
    int drawn = 0;
    std::vector<Point> points;
    std::vector<Rect> rects;
  };
  static void Erase(void* f) { ++static_cast<Feedback*>(f)->erased; }
  static void DrawPoint(Point p, void* f) {
    ++static_cast<Feedback*>(f)->drawn;
    static_cast<Feedback*>(f)->points.push_back(p);
  }
  static void DrawRect(const Rect* r, void* f) {
    ++static_cast<Feedback*>(f)->drawn;
    static_cast<Feedback*>(f)->rects.push_back(*r);
  }
  Point DragFrom(Point start, const std::vector<Point>& track, Feedback* f, const Rect* item = nullptr,
                 bool showRect = false, UInt16 mods = 0) {
    Script(track, mods);
    const Point last = TrackDragItem(view_, start, Erase, DrawPoint, ViewConstrainCallback, showRect, item, f, f,
                                     nullptr);
    FlushEvents(everyEvent, 0);
    return last;
  }
  Rect Resize(SInt32 handle, const Rect& start, const std::vector<Point>& track, Feedback* f,
              Point minimum = Point{0, 0}) {
    Script(track);
    const Point anchor = track.front();
    const Rect r = TrackResizeItem(view_, anchor, handle, &start, Erase, DrawRect, nullptr, false, &start, minimum,
                                   f, f, nullptr);
    FlushEvents(everyEvent, 0);
    return r;
  }
  std::vector<uint32_t> ContentPixels() const {
    std::vector<uint32_t> out;
    const Rect& c = view_->contentRect;
    for (SInt16 v = c.top; v < c.bottom; v += 3)
      for (SInt16 h = c.left; h < c.right; h += 3) out.push_back(nbtest::PortPixel(view_->port, h, v));
    return out;
  }
};

/* (10, 4) keeps to the horizontal, (10, 7) becomes the diagonal (7, 7);
   each axis keeps its own sign; forcing makes any move diagonal; without
   Shift nothing changes. */
TEST_F(ViewTrackingTest, ShiftConstrainsMovesToAnAxisOrTheDiagonal) {
  struct Case {
    Point move;   // {v, h}
    bool force;
    Point expected;
  } cases[] = {
      {{4, 10}, false, {0, 10}},    {{7, 10}, false, {7, 7}},    {{7, -10}, false, {7, -7}},
      {{-10, 3}, false, {-10, 0}},  {{-5, -10}, false, {-5, -5}}, {{4, 10}, true, {4, 4}},
      {{0, 0}, false, {0, 0}},
  };
  const Point origin{100, 50};
  HoldShift(true);
  for (const Case& c : cases) {
    Point p{SInt16(origin.v + c.move.v), SInt16(origin.h + c.move.h)};
    ConstrainDragDelta(&p, origin, c.force);
    EXPECT_EQ(p, (Point{SInt16(origin.v + c.expected.v), SInt16(origin.h + c.expected.h)}))
        << c.move.h << "," << c.move.v;
  }
  HoldShift(false);
  Point p{107, 60};
  ConstrainDragDelta(&p, origin, true);
  EXPECT_EQ(p, (Point{107, 60})) << "no Shift, no constraint";
}

TEST_F(ViewTrackingTest, AClickOnTheSpotDrawsNothingAndAnswersTheStart) {
  Feedback f;
  const Point start{40, 30};
  EXPECT_EQ(DragFrom(start, {start}, &f), start);
  EXPECT_EQ(f.drawn, 0);
  EXPECT_EQ(f.erased, 0);
}

/* Each step erases the feedback before drawing it again; points snap to
   the grid and Shift constrains them relative to the start. */
TEST_F(ViewTrackingTest, DraggingSnapsConstrainsAndErasesBeforeEachDraw) {
  Feedback plain;
  EXPECT_EQ(DragFrom(Point{40, 30}, {Point{40, 31}, Point{50, 45}, Point{60, 52}}, &plain), (Point{60, 52}));
  EXPECT_EQ(plain.drawn, 2) << "the first move only tells a drag from a click";
  EXPECT_EQ(plain.erased, 1) << "the caller erases the last feedback";

  Grid(9);
  Feedback snapped;
  EXPECT_EQ(DragFrom(Point{36, 27}, {Point{40, 31}, Point{50, 44}}, &snapped), (Point{54, 45}));
  for (Point p : snapped.points) {
    EXPECT_EQ(p.h % 9, 0);
    EXPECT_EQ(p.v % 9, 0);
  }
  view_->rulers.snapToGrid = 0;

  Feedback shifted;
  EXPECT_EQ(DragFrom(Point{100, 100}, {Point{101, 100}, Point{104, 110}}, &shifted, nullptr, false,
                     nbdisplay::kHostShift),
            (Point{100, 110}))
      << "(10, 4) is horizontal";
}

TEST_F(ViewTrackingTest, TheDraggedRectStaysInTheDrawingArea) {
  Feedback f;
  const Rect item{20, 20, 60, 80};   // top, left, bottom, right
  const Point last = DragFrom(Point{30, 30}, {Point{31, 30}, Point{-50, 10}}, &f, &item);
  EXPECT_EQ(last, (Point{10, 10})) << "held at the top of the drawing area";
}

/* With the rect shown, every frame drawn is erased again: the window looks
   as before. */
TEST_F(ViewTrackingTest, XorFeedbackLeavesNoTrace) {
  Shape(Rect{20, 20, 60, 80});
  EventContext c = Context(Point{0, 0}, 0);
  Send(kWinUpdate, c);
  const std::vector<uint32_t> before = ContentPixels();
  Feedback f;
  const Rect item{20, 20, 60, 80};
  DragFrom(Point{30, 30}, {Point{31, 30}, Point{50, 45}, Point{90, 70}}, &f, &item, true);
  EXPECT_EQ(ContentPixels(), before);
  Script({Point{10, 10}, Point{30, 40}, Point{60, 80}});
  Rect band{};
  ViewRubberBand(view_, Point{10, 10}, &band);
  FlushEvents(everyEvent, 0);
  EXPECT_EQ(ContentPixels(), before);
}

/* Handles run clockwise from the top-left; a handle moves only its own
   edges by the mouse's move, never closer than the minimum size. */
TEST_F(ViewTrackingTest, EachHandleMovesItsOwnEdges) {
  const Rect start{100, 100, 200, 300};   // top, left, bottom, right
  struct Case {
    SInt32 handle;
    Point from, to;   // {v, h}
    Rect expected;
  } cases[] = {
      {0, {100, 100}, {90, 80}, {90, 80, 200, 300}},
      {1, {100, 200}, {80, 250}, {80, 100, 200, 300}},
      {2, {100, 300}, {110, 320}, {110, 100, 200, 320}},
      {3, {150, 300}, {170, 310}, {100, 100, 200, 310}},
      {4, {200, 300}, {230, 340}, {100, 100, 230, 340}},
      {5, {200, 200}, {190, 0}, {100, 100, 190, 300}},
      {6, {200, 100}, {210, 90}, {100, 90, 210, 300}},
      {7, {150, 100}, {10, 150}, {100, 150, 200, 300}},
  };
  for (const Case& c : cases) {
    Feedback f;
    EXPECT_EQ(Resize(c.handle, start, {c.from, c.to}, &f), c.expected) << "handle " << c.handle;
  }
  Feedback f;
  EXPECT_EQ(Resize(4, start, {Point{200, 300}, Point{105, 110}}, &f, Point{20, 30}), (Rect{100, 100, 120, 130}))
      << "the minimum size (20 high, 30 wide)";
}

/* Resizing about the centre, a step that would take the top-left corner
   off the pages is refused; the next one that fits is taken. */
TEST_F(ViewTrackingTest, AResizeOffThePagesKeepsTheFeedbackWhereItWas) {
  ViewToolsOf(view_)->resizeFromCentre = 1;
  Feedback f;
  EXPECT_EQ(Resize(4, Rect{10, 10, 50, 50}, {Point{50, 50}, Point{60, 70}, Point{55, 55}}, &f),
            (Rect{5, 5, 55, 55}));
  EXPECT_EQ(f.drawn, 1);
  ViewToolsOf(view_)->resizeFromCentre = 0;
}

TEST_F(ViewTrackingTest, ResizingFromTheCentreMovesTheOppositeHandleBack) {
  ViewToolsOf(view_)->resizeFromCentre = 1;
  Feedback f;
  EXPECT_EQ(Resize(4, Rect{100, 100, 200, 300}, {Point{200, 300}, Point{210, 320}}, &f), (Rect{90, 80, 210, 320}));
  ViewToolsOf(view_)->resizeFromCentre = 0;
}

TEST_F(ViewTrackingTest, TheRubberBandIsNormalised) {
  Script({Point{80, 120}, Point{60, 90}, Point{40, 50}});
  Rect band{};
  ViewRubberBand(view_, Point{80, 120}, &band);
  EXPECT_EQ(band, (Rect{40, 50, 80, 120}));
}

/* Axis 1 keeps the start's v; the point stays so that the feedback rect
   keeps within the limit; ending outside the accept rect answers no move. */
TEST_F(ViewTrackingTest, APointDragsWithinItsLimitsOrNotAtAll) {
  const Rect feedback{50, 100, 150, 100};   // a vertical line at h 100
  const Rect limit{0, 60, 400, 300};
  const Rect accept{0, 0, 400, 600};
  Script({Point{100, 100}, Point{130, 120}, Point{160, 500}});
  EXPECT_EQ(ViewTrackLimitedDrag(view_, &feedback, Point{100, 100}, &limit, &accept, 1, false), (Point{0, 200}));
  FlushEvents(everyEvent, 0);
  Script({Point{100, 100}, Point{100, 40}});
  EXPECT_EQ(ViewTrackLimitedDrag(view_, &feedback, Point{100, 100}, &limit, &accept, 1, false), (Point{0, -40}))
      << "held at the limit's left";
  FlushEvents(everyEvent, 0);
  const Rect small{0, 0, 120, 120};
  Script({Point{100, 100}, Point{110, 110}, Point{200, 100}});
  EXPECT_EQ(ViewTrackLimitedDrag(view_, &feedback, Point{100, 100}, &limit, &small, 2, false), (Point{0, 0}));
  FlushEvents(everyEvent, 0);
}

/* A mouse held just below the page area scrolls the view down while the
   item is dragged. */
TEST_F(ViewTrackingTest, TheViewScrollsWhileTheMouseIsBelowThePageArea) {
  ASSERT_EQ(view_->visibleRect.top, 0);
  const Rect& c = view_->contentRect;
  Point below{SInt16(c.bottom + 10), SInt16(c.left + 40)};
  ViewWindowToViewPoint(view_, &below);
  std::vector<Point> track{Point{30, 30}, Point{40, 40}};
  for (int i = 0; i < 5; ++i) track.push_back(below);
  Feedback f;
  DragFrom(Point{30, 30}, track, &f);
  EXPECT_GT(view_->visibleRect.top, 0);
}

/* A polygon's corners, clicked with grid snap on, lie on the grid (12
   pixels: eight to the inch), the first corner too; the double click
   that ends it adds no corner. */
TEST_F(ViewTrackingTest, PolygonCornersClickedWithGridSnapLieOnTheGrid) {
  view_->rulers.unit = 0;
  view_->rulers.subdivisions = 8;
  view_->rulers.snapToGrid = 1;
  ViewComputeRulers(view_);
  const Point corners[] = {{35, 100}, {40, 203}, {141, 196}};
  for (size_t i = 1; i < 3; ++i) {
    display_->MouseDown(Global(At(corners[i].h, corners[i].v)), 0);
    display_->MouseUp(Global(At(corners[i].h, corners[i].v)), 0);
  }
  display_->MouseDown(Global(At(corners[2].h, corners[2].v)), 0);
  display_->MouseUp(Global(At(corners[2].h, corners[2].v)), 0);
  ViewBeginDrawing(view_);
  ViewSetUpPort(view_);
  const ObjectID polygon = ViewCreateShapeForTool(view_->viewObject, view_->pageComposite, 10, corners[0]);
  ViewEndDrawing(view_);
  FlushEvents(everyEvent, 0);
  ASSERT_NE(polygon, 0u);
  const PolygonRecord* r = reinterpret_cast<const PolygonRecord*>(*OMGetObjectData(polygon));
  ASSERT_NE(r->points, nullptr);
  const SInt32 n = ((*r->points)->polySize - 10) / 4;
  ASSERT_EQ(n, 3);
  const Point expected[] = {{36, 96}, {36, 204}, {144, 192}};
  for (SInt32 i = 0; i < n; ++i) {
    const Point p = (*r->points)->polyPoints[i];
    EXPECT_EQ(p.h, expected[i].h) << i;
    EXPECT_EQ(p.v, expected[i].v) << i;
  }
}

}  // namespace
