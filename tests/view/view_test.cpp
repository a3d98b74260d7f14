/*
** The view window: geometry and mappings, the page grid and the placement
** of new items, rulers and snapping, the stored block (its versions and the
** damaged fields it mends), the pane layout, and a whole view on a headless
** screen: opening, drawing its items in order, suspension, scrolling,
** growth of a display and saving and reading back.
*/
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "fuzz/fuzz_objects.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_transactions.h"
#include "view_set.h"
#include "platform/display/headless.h"
#include "platform/fixmath/fixmath.h"
#include "platform/little_endian.h"
#include "platform/printing/printing.h"
#include "platform/quickdraw/quickdraw.h"
#include "shell/resource_byte_order.h"
#include "tests/objects/streams_fixture.h"
#include "tests/support/qd_ascii.h"
#include "window_class.h"
#include "view_set.h"
#include "tests/support/qd_compare.h"

namespace {

/* ---- Geometry ---- */

TEST(ViewGeometry, UnionsTreatALeftOfMinus32000AsAbsent) {
  // Rect fields run top, left, bottom, right, so b has left 30 and right 40; the union with a
  // takes the smaller top and left and the larger bottom and right, giving {5, 10, 20, 40}.
  const Rect a{10, 10, 20, 20};
  const Rect b{5, 30, 8, 40};
  const Rect topOnly{-32000, 0, 1, 1};   // top -32000 but another left: takes part
  EXPECT_EQ(UnionRectIgnoringEmpty(&kViewEmptyRect, &a), a);
  EXPECT_EQ(UnionRectIgnoringEmpty(&a, &kViewEmptyRect), a);
  EXPECT_EQ(UnionRectIgnoringEmpty(&a, &b), (Rect{5, 10, 20, 40}));
  EXPECT_EQ(UnionRectIgnoringEmpty(&a, &topOnly), (Rect{-32000, 0, 20, 20}));
  const Rect other{-32000, -32000, 0, 0};
  EXPECT_EQ(UnionRectIgnoringEmpty(&kViewEmptyRect, &other), other);   // two absent: the second
}

TEST(ViewGeometry, LinesAreClippedToTheRectOrRefused) {
  const Rect r{0, 0, 100, 100};
  Fixed x1 = Long2Fix(-20), y1 = Long2Fix(10), x2 = Long2Fix(-5), y2 = Long2Fix(90);
  // Both ends lie left of x 0, so no part of the line can cross the rect; a refusal must leave the
  // four coordinates as the caller passed them.
  EXPECT_FALSE(ClipLineToRect(&x1, &y1, &x2, &y2, &r));
  EXPECT_EQ(x1, Long2Fix(-20));   // untouched
  EXPECT_EQ(y2, Long2Fix(90));
  x1 = Long2Fix(-50), y1 = Long2Fix(50), x2 = Long2Fix(150), y2 = Long2Fix(50);
  ASSERT_TRUE(ClipLineToRect(&x1, &y1, &x2, &y2, &r));
  EXPECT_EQ(x1, 0);
  EXPECT_EQ(x2, Long2Fix(100));
  // A diagonal is cut by two edges at once. The ends are compared after rounding, since the slope
  // arithmetic may leave a small fraction.
  x1 = Long2Fix(-10), y1 = Long2Fix(-10), x2 = Long2Fix(110), y2 = Long2Fix(110);
  ASSERT_TRUE(ClipLineToRect(&x1, &y1, &x2, &y2, &r));
  EXPECT_EQ(FixRound(x1), 0);
  EXPECT_EQ(FixRound(y1), 0);
  EXPECT_EQ(FixRound(x2), 100);
  EXPECT_EQ(FixRound(y2), 100);
  // Ends at the far corners of the Fixed range (values plotted near the
  // largest doubles): their differences pass 32 bits, the clip still holds.
  x1 = INT32_MIN, y1 = INT32_MIN, x2 = INT32_MAX, y2 = INT32_MAX;
  ASSERT_TRUE(ClipLineToRect(&x1, &y1, &x2, &y2, &r));
  EXPECT_EQ(FixRound(x1), 0);
  EXPECT_EQ(FixRound(y1), 0);
  EXPECT_EQ(FixRound(x2), 100);
  EXPECT_EQ(FixRound(y2), 100);
  // A horizontal line across the full Fixed range has a width of 2^32 - 1, too much for a signed
  // 32-bit difference, yet its clipped ends must be exact.
  x1 = INT32_MIN, y1 = Long2Fix(50), x2 = INT32_MAX, y2 = Long2Fix(50);
  ASSERT_TRUE(ClipLineToRect(&x1, &y1, &x2, &y2, &r));
  EXPECT_EQ(x1, 0);
  EXPECT_EQ(x2, Long2Fix(100));
}

TEST(ViewGeometry, QuarterTurnsAndOvalPoints) {
  // The turn is about the rect's centre, here v 20, h 30. At an odd quarter turn the 20 by 60 rect
  // becomes 60 high and 20 wide, so top is 20 - 30 = -10 and left is 30 - 10 = 20. An angle of 450
  // counts as 90, and 270 and -90 give the same rect; 0 and 180 leave it alone.
  struct Case {
    SInt16 angle;
    Rect expected;
  } cases[] = {{90, Rect{-10, 20, 50, 40}}, {450, Rect{-10, 20, 50, 40}}, {270, Rect{-10, 20, 50, 40}},
               {-90, Rect{-10, 20, 50, 40}}, {180, Rect{10, 0, 30, 60}}, {0, Rect{10, 0, 30, 60}}};
  for (const Case& c : cases) {
    Rect r{10, 0, 30, 60};
    RotateRectQuarterTurn(&r, c.angle);
    EXPECT_EQ(r, c.expected) << c.angle;
  }
  // Angles run clockwise from the top of the oval: 0 is the top middle, 90 the right and 180 the
  // bottom. The centre is at h 100, v 50.
  const Rect wide{0, 0, 100, 200};
  Point p;
  OvalPointAtAngle(&wide, 90, &p);
  EXPECT_EQ(p.h, 200);   // the middle of the right edge
  EXPECT_EQ(p.v, 50);
  OvalPointAtAngle(&wide, 0, &p);
  EXPECT_EQ(p.h, 100);
  EXPECT_EQ(p.v, 0);
  OvalPointAtAngle(&wide, 180, &p);
  EXPECT_EQ(p.v, 100);
  // An oval without extent has just one point, its corner at v 5, h 7, whatever the angle.
  const Rect none{5, 7, 5, 7};
  OvalPointAtAngle(&none, 45, &p);
  EXPECT_EQ(p.h, 7);
  EXPECT_EQ(p.v, 5);
}

TEST(ViewGeometry, MappingsScaleTranslateAndMapLines) {
  ItemMapping m;
  const Rect source{0, 0, 100, 100};
  const Rect dest{10, 20, 60, 220};
  MappingInit(&m, &source, &dest);
  EXPECT_TRUE(MappingChangesSize(&m));
  const Rect inner{50, 50, 100, 100};
  // Heights halve (100 to 50) and widths double (100 to 200): top 50 becomes 10 + 25 = 35 and left
  // 50 becomes 20 + 100 = 120.
  EXPECT_EQ(MappingMapRect(&m, &inner), (Rect{35, 120, 60, 220}));
  EXPECT_EQ(MappingMapRect(&m, &source), dest);
  // Kind 2 has no rect mapping: it answers the empty rect, and even with these unequal source and
  // destination sizes it does not count as a change of size.
  m.kind = 2;
  EXPECT_EQ(MappingMapRect(&m, &inner), kViewEmptyRect);
  EXPECT_FALSE(MappingChangesSize(&m));
  EXPECT_EQ(MappingMapPoint(&m, Point{5, 5}).h, 0);   // other kinds: the source's corner
  MappingInitDefault(&m);
  EXPECT_FALSE(MappingChangesSize(&m));
  // The default mapping moves without stretching: h 4 becomes 14, shifted by the destination's
  // left of 10. Point fields run v, then h.
  m.destination = Rect{10, 10, 510, 510};
  EXPECT_EQ(MappingMapPoint(&m, Point{3, 4}).h, 14);
  /* The rounded mapping, and a source of no extent. */
  EXPECT_EQ(MapCoordinateRounded(30, 10, 110, 10, 60), 20);
  // 60 lies 50 into a source of length 100, so it lands 25 into the destination of length 50: 10 +
  // 25 = 35.
  EXPECT_EQ(MapCoordinateRounded(60, 10, 110, 10, 60), 35);
  // With no source length there is no ratio to scale by: 7 is 2 past the source's 5 and comes out
  // 2 past the destination's end, 40.
  EXPECT_EQ(MapCoordinateRounded(7, 5, 5, 0, 40), 42);
  /* A horizontal line keeps its place; along it its length scales. */
  const Rect line{50, 10, 50, 60};
  const Rect src{0, 0, 100, 100};
  const Rect sameHeight{0, 0, 100, 200};
  // The left end stays at 10 instead of moving to 20; the length of 50 doubles to 100, which puts
  // the right end at 110.
  EXPECT_EQ(MapRectBetweenRects(&line, &src, &sameHeight), (Rect{50, 10, 50, 110}));
  const Rect zeroSource{0, 0, 100, 0};
  const Rect vline{10, 0, 20, 0};
  const Rect r = MapRectBetweenRects(&vline, &zeroSource, &sameHeight);   // no division by 0
  EXPECT_EQ(r.top, 10);
}

TEST(ViewGeometry, PointsNearLinesAndRects) {
  // A line whose ends coincide answers near, although this point is about 7 pixels away and the
  // tolerance is 1.
  EXPECT_TRUE(PointNearLine(Point{5, 5}, Point{0, 0}, Point{0, 0}, 1));
  // The line is horizontal at v 0, so the point's distance is simply its v: 2 is within the
  // tolerance of 3, 4 is not.
  EXPECT_TRUE(PointNearLine(Point{2, 50}, Point{0, 0}, Point{0, 100}, 3));
  EXPECT_FALSE(PointNearLine(Point{4, 50}, Point{0, 0}, Point{0, 100}, 3));
  // Far points and a wide tolerance: the squares pass 64 bits.
  EXPECT_TRUE(PointNearLine(Point{21000, -21000}, Point{-32768, -32768}, Point{32767, 32767}, 32767));
  // The distance from this diagonal is |v - h| / sqrt(2). The point above is 42000 / 1.414, about
  // 29700 away, and within 32767; this one is 65535 / 1.414, about 46340 away, and outside it.
  EXPECT_FALSE(PointNearLine(Point{32767, -32768}, Point{-32768, -32768}, Point{32767, 32767}, 32767));
  const Rect r{0, 0, 10, 10};
  // The Fixed point is rounded to whole pixels first: 9.4 becomes 9 and is inside, while 9.6
  // becomes 10, which is the right edge and no longer belongs to the rect.
  EXPECT_TRUE(FixedPtInRect(X2Fix(9.4), X2Fix(9.4), &r));
  EXPECT_FALSE(FixedPtInRect(X2Fix(9.6), X2Fix(2.0), &r));
  const Rect outer{0, 0, 100, 100};
  const Rect edge{0, 0, 100, 100};
  EXPECT_TRUE(RectInsideRect(&edge, &outer));
  const Rect flat{100, 10, 100, 20};   // grown by 1, it leaves the outer rect
  EXPECT_FALSE(RectEnclosedBy(&flat, &outer));
  const Rect big{0, 0, 40, 60};
  // The 40 by 60 rect is centred in 100 by 100: top is (100 - 40) / 2 = 30 and left is (100 - 60)
  // / 2 = 20.
  EXPECT_EQ(CentredRect(&outer, &big), (Rect{30, 20, 70, 80}));
  Point p{0, 90};
  const Rect dragged{0, 0, 10, 20};
  // The dragged rect is 20 wide, so its right edge reaches 100 after a move of 80; the wish for 90
  // is cut to that.
  ConstrainDragPoint(&outer, &p, Point{0, 0}, &dragged);
  EXPECT_EQ(p.h, 80);
}

/* ---- Records without windows ---- */

class BareView : public ::testing::Test {
 protected:
  // Gives each test a view record without a window, ruled at 96 pixels to the unit with 8
  // subdivisions, which makes a grid step of 12. ViewComputeRulers has to run after the fields are
  // set, because it derives the step from them.
  void SetUp() override {
    SetViewDrawingLimits(nullptr);
    view_ = ViewAllocateRecord(0);
    ASSERT_NE(view_, nullptr);
    ViewInitRecordDefaults(view_, 0, 9);
    view_->rulers.unit = 0;
    view_->rulers.pixelsPerUnit = X2Fix(96.0);
    view_->rulers.subdivisions = 8;
    ViewComputeRulers(view_);
  }
  void TearDown() override {
    if (print_ != nullptr) DisposeHandle(print_);
    ViewReleaseRecord(view_);
  }
  // Hangs a zeroed print record with the given page on the view. The fixture owns the handle, so a
  // test that calls this twice must dispose of the first one itself, as the loop over damaged
  // pages does.
  void SetPage(Rect page) {
    print_ = NewHandleClear(sizeof(TPrint));
    reinterpret_cast<TPrint*>(*print_)->prInfo.rPage = page;
    view_->printRecord = print_;
  }
  ViewRecord* view_ = nullptr;
  Handle print_ = nullptr;
};

TEST_F(BareView, PagesAreNumberedDownEachColumnFirst) {
  ASSERT_TRUE(ViewSetPageCount(view_, 2, 3));
  // Without a print record a page is 720 wide and 960 high, so 2 across and 3 down make 1440 by
  // 2880.
  EXPECT_EQ(view_->drawingArea, (Rect{0, 0, 2880, 1440}));
  // Page numbers start at 0 and use column * 3 + row. The point at h 730 is in the second column,
  // first row, hence 3; the one at v 970 is in the first column, second row, hence 1.
  EXPECT_EQ(ViewPageIndexAtPoint(view_, Point{10, 730}), 3);
  EXPECT_EQ(ViewPageIndexAtPoint(view_, Point{970, 10}), 1);
  EXPECT_EQ(ViewPagesAcross(view_), 2);
  EXPECT_EQ(ViewPagesDown(view_), 3);
  // 30 pages would be 21600 pixels wide; the refusal must leave the earlier counts standing.
  EXPECT_FALSE(ViewSetPageCount(view_, 30, 1));   // beyond the maximum drawing area
  EXPECT_EQ(ViewPagesAcross(view_), 2);
}

TEST_F(BareView, FittingGrowsPastAnEdgeWhileGrowingToARectReachesIt) {
  view_->rulers.snapToGrid = 0;
  // The right edge of 1440 is 2 * 720. Fitting wants room beyond an edge that is touched and takes
  // a third column; growing is content with two.
  Rect r{10, 100, 50, 1440};   // right edge exactly two page widths from the left
  ASSERT_TRUE(ViewFitRectInDrawingArea(view_, &r));
  EXPECT_EQ(ViewPagesAcross(view_), 3);
  // Sets the grid to one column and three rows, so that the next call has to add a column and drop
  // rows.
  ViewSetPageCount(view_, 1, 3);
  ASSERT_TRUE(ViewGrowToRect(view_, &r));
  EXPECT_EQ(ViewPagesAcross(view_), 2);
  EXPECT_EQ(ViewPagesDown(view_), 1);   // the counts the rect needs, rows may shrink
  Rect outside{0, 0, 10, 30000};
  EXPECT_FALSE(ViewFitRectInDrawingArea(view_, &outside));
  Rect huge{0, 0, 16000, 16000};
  EXPECT_FALSE(ViewGrowToHoldRect(view_, &huge));
}

TEST_F(BareView, ADamagedPrintRecordPageIsTheDefaultPage) {
  // The first four pages are empty, have no width, end above their top or are too tall, and fall
  // back to 720 by 960. The last one is sound: its corner is negative, but its size is a plain
  // difference, 592 + 20 = 612 by 772 + 20 = 792.
  struct Case {
    Rect page;
    SInt16 width, height;
  } cases[] = {{Rect{0, 0, 0, 0}, 720, 960},
               {Rect{0, 0, 500, 0}, 720, 960},
               {Rect{10, 10, 5, 600}, 720, 960},
               {Rect{0, 0, 20000, 600}, 720, 960},
               {Rect{-20, -20, 772, 592}, 612, 792}};
  for (const Case& c : cases) {
    SetPage(c.page);
    SInt16 w, h;
    ViewPageSize(view_, &w, &h);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_GE(ViewPagesForWidth(view_, 1000), 1);   // never divides by 0
    DisposeHandle(print_);
    print_ = nullptr;
    // The record must not keep a handle that has just been disposed of; the next pass installs a
    // new one.
    view_->printRecord = nullptr;
  }
}

TEST_F(BareView, RulerMetricsFollowUnitsAndZoom) {
  EXPECT_EQ(view_->rulers.pixelsPerUnit, X2Fix(96.0));
  // Each zoom step is a factor of two: 1 doubles the 96 pixels per unit to 192, and -1 halves them
  // to 48.
  view_->zoom = 1;
  ViewComputeRulers(view_);
  EXPECT_EQ(view_->rulers.pixelsPerUnit, X2Fix(192.0));
  view_->zoom = -1;
  ViewComputeRulers(view_);
  EXPECT_EQ(view_->rulers.pixelsPerUnit, X2Fix(48.0));
  view_->zoom = 0;
  // Unit 1 is the centimetre: 96 / 2.54 is about 37.8 pixels, and a fifth of that, about 7.56, is
  // the grid step. The expected step is computed with FixDiv so that it matches to the last Fixed
  // bit.
  view_->rulers.unit = 1;
  view_->rulers.subdivisions = 5;
  ViewComputeRulers(view_);
  EXPECT_EQ(view_->rulers.pixelsPerUnit, X2Fix(96.0 / 2.54));
  EXPECT_EQ(view_->rulers.gridStep, FixDiv(X2Fix(96.0 / 2.54), Long2Fix(5)));
}

TEST_F(BareView, SubdivisionsStayWithinOneToSixteen) {
  // The count is the divisor of the grid step, so 0 has to become 1; at the other end 60000 is
  // held at 16, the size of the tick table.
  ViewApplyRulerSettings(view_, 0, 0, RGBColor{1, 2, 3}, RGBColor{4, 5, 6});
  EXPECT_EQ(view_->rulers.subdivisions, 1);
  ViewApplyRulerSettings(view_, 0, 60000, RGBColor{1, 2, 3}, RGBColor{4, 5, 6});
  EXPECT_EQ(view_->rulers.subdivisions, 16);
  EXPECT_GT(view_->rulers.gridStep, 0);
  UInt8 bytes[kViewRulerSettingsBytes];
  ViewRulerSettingsToBytes(&view_->rulers, bytes);
  // Zeroes are planted in the stored bytes as damage would leave them; the reader must again come
  // up with one subdivision and a positive step.
  nble::PutU16(bytes + 38, 0);
  nble::PutI32(bytes + 12, 0);
  ViewRulerSettings read{};
  ViewRulerSettingsFromBytes(bytes, &read);
  EXPECT_EQ(read.subdivisions, 1);
  EXPECT_GT(read.gridStep, 0);
}

TEST_F(BareView, TickLengthsByUnitAndCount) {
  // Entry 0 is the tick at the unit mark itself, 15 long. For unit 0 with 8 subdivisions the half
  // is 6, the quarters 3 and the eighths 2; ten subdivisions have just a longer middle. Unit 1
  // with 16 uses shorter ticks than unit 0, and a unit of 7 gets plain ticks of 2.
  struct Case {
    UInt16 s;
    UInt32 unit;
    std::vector<SInt16> first;
  } cases[] = {{8, 0, {15, 2, 3, 2, 6, 2, 3, 2}},
               {16, 0, {15, 2, 4, 2, 6, 2, 4, 2, 8, 2, 4, 2, 6, 2, 4, 2}},
               {10, 0, {15, 4, 4, 4, 4, 8, 4, 4, 4, 4}},
               {5, 1, {15, 4, 4, 4, 4}},
               {16, 1, {15, 2, 3, 2, 4, 2, 3, 2, 6}},
               {3, 0, {15, 2, 2}},
               {8, 7, {15, 2, 2, 2}}};
  for (const Case& c : cases) {
    SInt16 table[16];
    ViewRulerTickTable(c.s, c.unit, table);
    // Compares as many entries as the case lists, which may be fewer than its subdivisions.
    for (size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(table[i], c.first[i]) << c.s << " " << c.unit << " " << i;
  }
}

TEST_F(BareView, SnappingRoundsHalvesAwayFromTheZeroPointAndClamps) {
  // The step is written directly; calling ViewComputeRulers afterwards would derive it anew.
  view_->rulers.gridStep = Long2Fix(12);
  view_->rulers.zeroH = 0;
  view_->rulers.zeroV = 0;
  EXPECT_EQ(ViewGridPoint(view_, Point{18, 6}).h, 12);   // half a step: away from zero
  // v 18 is one and a half steps and goes on to 24. Below zero the same rule goes downwards: -6
  // becomes -12, while -5 is less than half a step and becomes 0.
  EXPECT_EQ(ViewGridPoint(view_, Point{18, 6}).v, 24);
  EXPECT_EQ(ViewGridPoint(view_, Point{-6, -5}).v, -12);
  EXPECT_EQ(ViewGridPoint(view_, Point{-6, -5}).h, 0);
  view_->rulers.zeroH = 5;
  // Distances count from the zero point: 16 is 11 away from 5, the nearest multiple is 12, and 5 +
  // 12 = 17.
  EXPECT_EQ(ViewGridPoint(view_, Point{0, 16}).h, 17);
  view_->rulers.snapToGrid = 0;
  Point p{-40, 1000};
  ViewSnapPointToGrid(view_, &p);
  EXPECT_EQ(p.v, 0);
  EXPECT_EQ(p.h, 720);   // only clamped into the drawing area
  Rect r{3, 3, 13, 23};
  ViewSnapRectToGrid(view_, &r);
  EXPECT_EQ(r, (Rect{3, 3, 13, 23}));
}

TEST_F(BareView, ArrangeMenuTextsFollowTheSettings) {
  EXPECT_EQ(ViewArrangeMenuText(view_, 1), 3);
  EXPECT_EQ(ViewArrangeMenuText(view_, 2), 2);
  EXPECT_EQ(ViewArrangeMenuText(view_, 3), 5);
  EXPECT_EQ(ViewArrangeMenuText(view_, 4), 8);
  // Commands 2, 3 and 4 each flip a setting, and the text number of the same menu item changes
  // with it: 2 to 1, 5 to 6 and 8 to 7.
  DoArrangeCommand(view_, 2);
  DoArrangeCommand(view_, 3);
  DoArrangeCommand(view_, 4);
  EXPECT_EQ(ViewArrangeMenuText(view_, 2), 1);
  EXPECT_EQ(ViewArrangeMenuText(view_, 3), 6);
  EXPECT_EQ(ViewArrangeMenuText(view_, 4), 7);
}

TEST_F(BareView, TheLayoutPlacesThePanesAndKeepsTheMinimumSize) {
  const Rect port{0, 0, 400, 600};
  view_->paneWidth = 140;
  // 16 is the scroll bar thickness and 80 the check box width. The content ends at 400 - 16 = 384
  // and 600 - 16 = 584, and the check box is centred in the 140 wide box: (140 - 80) / 2 = 30.
  ViewLayoutRects(view_, &port, 16, 80);
  EXPECT_EQ(view_->calcBoxRect, (Rect{0, 0, 30, 140}));
  EXPECT_EQ(view_->checkBoxRect, (Rect{7, 30, 22, 110}));
  EXPECT_EQ(view_->topStripRect, (Rect{0, 139, 30, 600}));
  EXPECT_EQ(view_->paneRect, (Rect{30, 0, 400, 140}));
  EXPECT_EQ(view_->contentRect, (Rect{31, 141, 384, 584}));
  SInt16 w, h;
  ViewMinimumSize(view_, &w, &h);
  EXPECT_EQ(w, 225);
  EXPECT_EQ(h, 90);
  view_->rulers.rulersShown = 1;
  ViewLayoutRects(view_, &port, 16, 80);
  // Showing the rulers moves the content's top and left by 15, from 31 to 46 and from 141 to 156;
  // its bottom and right stay.
  EXPECT_EQ(view_->contentRect, (Rect{46, 156, 384, 584}));
  EXPECT_EQ(view_->rulers.hRuler.bottom, 45);
  view_->rulers.rulersShown = 0;
  view_->paneWidth = -1;
  ViewLayoutRects(view_, &port, 16, 80);
  EXPECT_EQ(view_->zoomBoxRect.left, -1);
  EXPECT_EQ(view_->visibleRect.left, 0);   // the area fits: scrolled back to 0
}

/* ---- Stored block ---- */

TEST_F(BareView, TheStoredBlockReadsBackAndMendsDamagedFields) {
  SetPage(Rect{0, 0, 960, 720});
  view_->rulers.gridShown = 1;
  view_->rulers.zeroH = 33;
  view_->rulers.subdivisions = 10;
  view_->paneWidth = 120;
  view_->textSize = 12;
  view_->cornerOvalWidth = Long2Fix(7);
  ViewSetPageCount(view_, 2, 2);
  const Rect user{40, 50, 400, 600};
  UInt8 block[kViewBlockBytes];
  // The arguments after the user rect are no fields of the view record; the 3 is read back below
  // as the text font and the 12 as the analysis set.
  ViewBuildStoredBlock(view_, false, &user, 3, 11, 12, 13, block);
  EXPECT_EQ(nble::GetU32(block), 0x00010003u);
  EXPECT_EQ(nble::GetU16(block + 188), 0x0FFF);
  EXPECT_EQ(nble::GetU16(block + 268), 96);
  ViewStoredState st{};
  ASSERT_EQ(ViewParseStoredBlock(std::span<const UInt8>(block, kViewBlockBytes), &st), noErr);
  EXPECT_EQ(st.drawingArea, view_->drawingArea);
  EXPECT_EQ(st.userState, user);
  EXPECT_EQ(st.rulers.zeroH, 33);
  EXPECT_EQ(st.rulers.subdivisions, 10);
  EXPECT_EQ(st.rulers.gridShown, 1);
  EXPECT_EQ(st.paneWidth, 120);
  EXPECT_EQ(st.textFont, 3);
  EXPECT_EQ(st.cornerOvalWidth, Long2Fix(7));
  EXPECT_EQ(st.storedAnalysisSet, 12u);

  // The tag's high half must be 1, otherwise the parser answers 819. The low half is the version:
  // 1 asks for deriveCalcOff, 2 does not, and for 5 the stored pane width of 120 gives way to 140,
  // the width a new view opens with.
  struct Case {
    UInt32 tag;
    OMStatus status;
    SInt16 pane;
    UInt8 derive;
  } cases[] = {{0x00010001, noErr, 120, 1}, {0x00010002, noErr, 120, 0}, {0x00010005, noErr, 140, 0},
               {0x00020003, 819, 0, 0}, {0x00000003, 819, 0, 0}};
  for (const Case& c : cases) {
    UInt8 copy[kViewBlockBytes];
    std::memcpy(copy, block, sizeof copy);
    nble::PutU32(copy, c.tag);
    ViewStoredState out{};
    ASSERT_EQ(ViewParseStoredBlock(std::span<const UInt8>(copy, sizeof copy), &out), c.status) << std::hex << c.tag;
    if (c.status != noErr) continue;
    EXPECT_EQ(out.paneWidth, c.pane);
    EXPECT_EQ(out.deriveCalcOff, c.derive);
  }
  // A block cut short is refused with eofErr before its fields are used.
  EXPECT_EQ(ViewParseStoredBlock(std::span<const UInt8>(block, 291), &st), eofErr);

  UInt8 damaged[kViewBlockBytes];
  std::memcpy(damaged, block, sizeof damaged);
  nble::PutU16(damaged + 164, 0);   // subdivisions
  // The print record starts at byte 14 of the block and its page rect 8 bytes further in.
  std::memset(damaged + 14 + 8, 0, 8);   // an empty page
  nble::PutI16(damaged + 134 + 6, -5);   // a drawing area of negative width
  // Damaged fields do not fail the read: each gets a usable value, and the drawing area falls back
  // to one default page.
  ASSERT_EQ(ViewParseStoredBlock(std::span<const UInt8>(damaged, sizeof damaged), &st), noErr);
  EXPECT_EQ(st.rulers.subdivisions, 1);
  const Rect page = ViewCheckedPage(st.printRecord, sizeof st.printRecord);
  EXPECT_EQ(page, (Rect{0, 0, 960, 720}));
  EXPECT_EQ(st.drawingArea, (Rect{0, 0, 960, 720}));

  /* A page no wider or taller than a page may be, but larger than the
     largest drawing area, has no place in it: the default page stands. */
  const Rect max = ViewMaxDrawingRect();
  // Offset of the page rect inside the print record. The record is held as plain bytes, so the
  // rect is copied in with memcpy and not written through a TPrint pointer.
  const size_t at = offsetof(TPrint, prInfo) + offsetof(TPrInfo, rPage);
  struct PageCase {
    Rect stored;
    bool kept;
  } const pages[] = {{Rect{0, 0, 800, SInt16(max.right)}, true},
                     {Rect{0, 0, 800, SInt16(max.right + 1)}, false},
                     {Rect{0, 0, SInt16(max.bottom + 1), 600}, false}};
  for (const PageCase& c : pages) {
    UInt8 record[sizeof st.printRecord];
    std::memcpy(record, st.printRecord, sizeof record);
    std::memcpy(record + at, &c.stored, sizeof c.stored);
    const Rect expected = c.kept ? c.stored : Rect{0, 0, 960, 720};
    EXPECT_EQ(ViewCheckedPage(record, sizeof record), expected) << c.stored.right;
  }
}

/* ---- A whole view on a headless screen ---- */

class ViewWindowTest : public omtest::StreamsTest {
 protected:
  // InitGraf comes before InitWindows, because the Window Manager needs QuickDraw's globals; the
  // headless 900 by 700 screen is chosen between the two, so the windows open there.
  void SetUp() override {
    StreamsTest::SetUp();
    ASI_SetResourceByteOrder(ProgramResourceTypes, ConvertResourceByteOrder);
    InitGraf(&qd.thePort);
    nbdisplay::UseHeadless(900, 700);
    InitWindows();
    document_ = OMNewObject(kTDocumentClass, 0);
  }
  // Undoes the set-up backwards: open transactions from the top down, then the views, then the
  // document they were made under. Ids are checked first, since a test may hold one that is no
  // longer valid.
  void TearDown() override {
    while (ObjectID t = OMReturnTopTransaction()) OMDisposeObject(&t);
    for (ObjectID v : views_) {
      if (OMValidObjectID(v)) OMDisposeObject(&v);
    }
    if (OMValidObjectID(document_)) OMDisposeObject(&document_);
    // The converter is global state and would otherwise stay in force for later tests.
    ASI_SetResourceByteOrder(nullptr, nullptr);
    StreamsTest::TearDown();
  }
  // Makes a view under the document and notes its id for TearDown. The check is an EXPECT, because
  // gtest's ASSERT macros work only in functions returning void; callers test the pointer
  // themselves.
  ViewRecord* NewView() {
    ObjectID v = OMNewObject(kTViewSetClass, document_);
    EXPECT_NE(v, 0u);
    views_.push_back(v);
    return GetViewPtrFromId(v);
  }
  // Builds a rectangle item in three messages: attach it to the view and its page composite, set
  // its bounds, then add it to the composite, which thus receives an item that already has its
  // place.
  ObjectID NewShape(ViewRecord* view, Rect bounds) {
    ObjectID item = OMNewObject(kTRectangleClass, document_);
    EXPECT_NE(item, 0u);
    ItemIdsMessage attach{};
    attach.header.target = item;
    attach.header.code = kItemAttach;
    attach.first = view->viewObject;
    attach.second = view->pageComposite;
    EXPECT_EQ(OMSendMessage(&attach.header), kOMDone);
    ItemRectMessage set{};
    set.header.target = item;
    set.header.code = kItemSetBounds;
    set.rect = bounds;
    EXPECT_EQ(OMSendMessage(&set.header), kOMDone);
    ComPartMessage add{};
    add.header.target = view->pageComposite;
    add.header.code = kComAddItem;
    add.part = item;
    EXPECT_EQ(OMSendMessage(&add.header), kOMDone);
    return item;
  }
  // Copies the composite's list of 4-byte ids into a vector and disposes of the handle; no list
  // gives an empty vector.
  static std::vector<ObjectID> Items(const ViewRecord* view) {
    Handle list = ComGetComponentList(view->pageComposite, true);
    std::vector<ObjectID> ids;
    for (UInt32 i = 0; list != nullptr && i < UInt32(GetHandleSize(list) / 4); ++i) {
      ids.push_back(reinterpret_cast<ObjectID*>(*list)[i]);
    }
    if (list != nullptr) DisposeHandle(list);
    return ids;
  }
  // Answers a copy of the window's update region in local coordinates; the caller disposes of it.
  // The Window Manager keeps that region in global coordinates, so it is shifted back by the
  // port's origin, and LocalToGlobal needs the port to be current.
  static RgnHandle PendingUpdate(const ViewRecord* view) {
    RgnHandle r = NewRgn();
    CopyRgn(reinterpret_cast<WindowPeek>(view->port)->updateRgn, r);
    SetPort(view->port);
    Point corner{0, 0};
    LocalToGlobal(&corner);
    OffsetRgn(r, SInt16(-corner.h), SInt16(-corner.v));
    return r;
  }
  // The mask drops the top byte, leaving red, green and blue: 0 is black and 0xFFFFFF white.
  static UInt32 PixelAt(const ViewRecord* view, SInt16 h, SInt16 v) {
    return nbtest::PortPixel(view->port, h, v) & 0xFFFFFFu;
  }
  ObjectID document_ = 0;
  std::vector<ObjectID> views_;
};

TEST_F(ViewWindowTest, AViewOpensWithItsPaneCheckBoxScrollBarsAndPageArea) {
  ViewRecord* view = NewView();
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->port, nullptr);
  EXPECT_TRUE(reinterpret_cast<WindowPeek>(view->port)->visible);
  EXPECT_NE(view->pageComposite, 0u);
  EXPECT_NE(view->analysisSet, 0u);
  EXPECT_NE(view->browserTile, 0u);
  ASSERT_NE(view->calcCheckBox, nullptr);
  EXPECT_EQ(GetControlValue(view->calcCheckBox), 1);
  ASSERT_NE(view->hScrollBar, nullptr);
  ASSERT_NE(view->vScrollBar, nullptr);
  EXPECT_EQ(view->paneRect.right - view->paneRect.left, 140);
  EXPECT_EQ(view->calcBoxRect, (Rect{0, 0, 30, 140}));
  EXPECT_EQ(view->contentRect.left, 141);
  EXPECT_EQ(view->contentRect.top, 31);
  // At normal zoom the visible part of the drawing area is exactly as wide as the content rect.
  EXPECT_EQ(view->visibleRect.right - view->visibleRect.left, view->contentRect.right - view->contentRect.left);
  SInt16 w, h;
  ViewPageSize(view, &w, &h);
  EXPECT_EQ(view->drawingArea, (Rect{0, 0, h, w}));
  WinSizeMessage min{};
  min.header.target = view->viewObject;
  min.header.code = kWinMinimumSize;
  ASSERT_EQ(OMSendMessage(&min.header), kOMDone);
  EXPECT_EQ(min.width, 225);
  EXPECT_EQ(min.height, 90);
  /* A second view opens 10 pixels lower and to the right. */
  ViewRecord* second = NewView();
  ASSERT_NE(second, nullptr);
  // The content region is in global coordinates, so the two boxes can be compared as places on the
  // screen.
  const Rect a = (**reinterpret_cast<WindowPeek>(view->port)->contRgn).rgnBBox;
  const Rect b = (**reinterpret_cast<WindowPeek>(second->port)->contRgn).rgnBBox;
  EXPECT_EQ(b.left - a.left, 10) << a << " " << b << " " << ViewStaggerPoint().h;
  EXPECT_EQ(b.top - a.top, 10);
}

TEST_F(ViewWindowTest, ItemsDrawInOrderAndNothingDrawsWhileSuspended) {
  ViewRecord* view = NewView();
  ASSERT_NE(view, nullptr);
  // Page break lines are switched off so that they cannot colour the pixels tested here.
  view->rulers.pageBreaksShown = 0;
  const ObjectID under = NewShape(view, Rect{20, 20, 120, 220});
  const ObjectID over = NewShape(view, Rect{60, 60, 100, 100});
  EXPECT_EQ(Items(view), (std::vector<ObjectID>{over, under}));   // front first
  ViewUpdate(view);
  // The view is not scrolled, so view point (20, 20), the corner of the lower shape, lies 20
  // pixels in from the content's corner.
  const SInt16 h = SInt16(view->contentRect.left + 20);
  const SInt16 v = SInt16(view->contentRect.top + 20);
  EXPECT_EQ(PixelAt(view, h, v), 0u);   // the frame of the lower shape

  SetPort(view->port);
  // Empties the update region first, so that whatever is pending later comes from the suspended
  // drawing.
  ValidRect(&view->port->portRect);
  // Two requests are outstanding: one resume leaves the view suspended, and forcing drawing on
  // reports the remaining 1 and clears it.
  ViewSetDrawingRequestCount(view->viewObject, 2);
  EXPECT_EQ(view->drawingSuspended, 1);
  // Wipes the content to white; had the update drawn anything, the frame pixel would be black
  // again.
  EraseRect(&view->contentRect);
  ViewUpdate(view);
  EXPECT_EQ(PixelAt(view, h, v), 0xFFFFFFu);   // nothing drawn
  ViewResumeDrawing(view->viewObject);
  EXPECT_EQ(view->drawingSuspended, 1);
  SInt16 count = 0;
  ViewForceDrawingOn(view->viewObject, &count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(view->drawingSuspended, 0);
  RgnHandle pending = PendingUpdate(view);
  EXPECT_TRUE(PtInRgn(Point{v, h}, pending));   // what was missed is invalid
  DisposeRgn(pending);
  ViewResumeDrawing(view->viewObject);
  EXPECT_EQ(view->drawingRequests, 0);   // never below 0
}

TEST_F(ViewWindowTest, NewItemsArePlacedBelowTheOthersAndTheGridGrows) {
  ViewRecord* view = NewView();
  ASSERT_NE(view, nullptr);
  view->rulers.snapToGrid = 0;
  Rect first{0, 0, 100, 200};
  ViewPlaceRect(view, &first);
  EXPECT_EQ(first.left, 18);
  EXPECT_GE(first.top, 18);   // the empty column's 18-pixel band
  NewShape(view, Rect{18, 18, 900, 300});
  Rect next{0, 0, 100, 200};
  ViewPlaceRect(view, &next);
  EXPECT_EQ(next.left, 18);
  // The shape ends at 900 and the gap is 18, hence 918. With a height of 100 the new rect reaches
  // at least 1018, past a 960 high page, so a second row is needed.
  EXPECT_GE(next.top, 918);
  EXPECT_GE(ViewPagesDown(view), 2);   // grown to hold it
}

TEST_F(ViewWindowTest, ScrollingMovesTheVisibleRectWithinTheDrawingArea) {
  ViewRecord* view = NewView();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(ViewSetPageCount(view, 2, 2));
  ViewScrollTo(view, 100, 200);
  EXPECT_EQ(view->visibleRect.left, 100);
  EXPECT_EQ(view->visibleRect.top, 200);
  EXPECT_EQ(GetControlValue(view->hScrollBar), 100);
  ViewClickScrollBar(view, view->vScrollBar, inDownButton);
  // One click on the arrow scrolls by 32: 200 + 32 = 232.
  EXPECT_EQ(view->visibleRect.top, 232);
  ViewScrollTo(view, 30000, 30000);
  EXPECT_EQ(view->visibleRect.right, view->drawingArea.right);
  EXPECT_EQ(view->visibleRect.bottom, view->drawingArea.bottom);
  const SInt16 top = view->visibleRect.top;
  ViewClickScrollBar(view, view->vScrollBar, inDownButton);   // at the maximum
  EXPECT_EQ(view->visibleRect.top, top);
  // The view is scrolled to its far corner here, so the round trip has a real offset to add and
  // take away again.
  Point p{50, 50};
  ViewToWindowPoint(view, &p);
  ViewWindowToViewPoint(view, &p);
  EXPECT_EQ(p.h, 50);
  EXPECT_EQ(p.v, 50);
}

TEST_F(ViewWindowTest, AGrowingDisplayPushesTheItemsBelowItDown) {
  ViewRecord* view = NewView();
  ASSERT_NE(view, nullptr);
  const ObjectID table = NewShape(view, Rect{20, 20, 120, 300});
  const ObjectID beside = NewShape(view, Rect{60, 320, 100, 400});
  const ObjectID below = NewShape(view, Rect{200, 20, 260, 300});
  // Growth is handled in two steps: this message only records the old and new bounds, and the
  // change notice then lays the items out. The table's bottom goes from 120 to 170, so the item
  // below moves by 50, from 200 to 250.
  ViewGrowthMessage grow{};
  grow.header.target = view->pageComposite;
  grow.header.code = kViewRecordGrowth;
  grow.object = table;
  grow.oldBounds = Rect{20, 20, 120, 300};
  grow.newBounds = Rect{20, 20, 170, 300};
  ASSERT_EQ(OMSendMessage(&grow.header), kOMDone);
  ASSERT_EQ(OMSendSimpleMsg(view->pageComposite, kOMChangeNotice), kOMDone);
  auto bounds = [](ObjectID item) {
    ItemRectMessage m{};
    m.header.target = item;
    m.header.code = kItemGetBounds;
    OMSendMessage(&m.header);
    return m.rect;
  };
  EXPECT_EQ(bounds(below).top, 250);
  EXPECT_EQ(bounds(beside).top, 60);   // beside the table: it keeps its place
  /* The records are gone after the layout: a second notice moves nothing. */
  ASSERT_EQ(OMSendSimpleMsg(view->pageComposite, kOMChangeNotice), kOMDone);
  EXPECT_EQ(bounds(below).top, 250);
}

TEST_F(ViewWindowTest, AViewIsSavedAndReadBackIdentical) {
  ViewRecord* view = NewView();
  ASSERT_NE(view, nullptr);
  view->rulers.rulersShown = 1;
  view->rulers.zeroV = 17;
  view->rulers.subdivisions = 4;
  ASSERT_TRUE(ViewSetPageCount(view, 2, 1));
  ObjectID stream = nbfuzz::NewMemoryStream();
  FlattenMessage f{};
  f.header.target = view->viewObject;
  f.header.code = kOMFlatten;
  f.stream = stream;
  ASSERT_EQ(OMSendMessage(&f.header), kOMDone);
  // Writing leaves the stream at its end; reading has to begin at the start.
  nbfuzz::Rewind(stream);
  // An object is read back under an id reserved beforehand. The id is taken out of the handle
  // before the handle is disposed of.
  const UInt32 index = 1;
  Handle reserved = OMReserveBlockOfObjectIDs(1, document_, &index);
  ASSERT_NE(reserved, nullptr);
  const ObjectID copy = reinterpret_cast<ObjectID*>(*reserved)[0];
  DisposeHandle(reserved);
  UnflattenMessage u{};
  u.stream = stream;
  ASSERT_EQ(OMUnFlatten(kTViewSetClass, copy, &u), kOMDone);
  ViewRecord* read = reinterpret_cast<ViewRecord*>(u.data);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->drawingArea, view->drawingArea);
  EXPECT_EQ(read->rulers.rulersShown, 1);
  EXPECT_EQ(read->rulers.zeroV, 17);
  EXPECT_EQ(read->rulers.subdivisions, 4);
  EXPECT_EQ(read->paneWidth, 140);
  // The copy is a full view object, so it joins the list that TearDown disposes of.
  views_.push_back(read->viewObject);
}

}  // namespace
