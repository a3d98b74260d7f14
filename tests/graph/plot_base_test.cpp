/*
** The plot base: a new plot asks nothing of the axes; the hit map's cells
** and hit testing; the stored block with its old and wrong tags; fixed
** bounds and reference-line ranges from named parameters; a line clipped
** to the plot area; and a drawing pass cut into steps of 50 rows, ending
** with the subclass's finish, a valid hit map and the plot off its page's
** list.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "om_changes.h"
#include "platform/little_endian.h"
#include "tests/graph/graph_test_plot.h"
#include "tests/graph/plot_fixture.h"

namespace plottest {
namespace {

/* A plot subclass that draws the values of (5003, 1) at (v, v) and counts
   what the base hands it. */
struct Counter {
  int rows = 0;
  int finishes = 0;
  std::vector<double> values;
};
// The row callback and the class procedure are plain functions with no access to the fixture, so
// they report through this one static counter. It outlives a test, and SetUp has to clear it.
Counter& Count() {
  static Counter c;
  return c;
}

// Called once for each row. The values handle starts with a Finger, which ConvertType turns into a
// double, and the cache handle holds the draw context. The same value goes through the x and the y
// map, so the marks lie on the line y = x. Returning true lets the pass go on to the next row.
Boolean CountRow(UInt32, Handle, Handle values, Handle cache) {
  auto* c = reinterpret_cast<PlotDrawContext*>(*cache);
  const Finger f = *reinterpret_cast<const Finger*>(*values);
  double x = 0;
  ConvertType(&f, &x);
  Count().rows += 1;
  Count().values.push_back(x);
  const SInt16 h = FixRound(PlotMapValue(c->xMapContext, float(x), c->xMap));
  const SInt16 v = FixRound(PlotMapValue(c->yMapContext, float(x), c->yMap));
  // Rect takes top, left, bottom, right, so the vertical coordinate comes first. The mark is a
  // square reaching one pixel to each side of the mapped point.
  const Rect r{SInt16(v - 1), SInt16(h - 1), SInt16(v + 1), SInt16(h + 1)};
  if (c->markHitMap) HitMapMarkRect(&r, &c->hitMap);
  return true;
}

// Class procedure of the counting subclass. It answers the questions about kinds, bounds and
// variables with fixed values, hooks its row callback into drawing, and passes everything else to
// kTPlotClass, so the tests exercise the base's own pass.
OMStatus CountingPlot(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kPlotAxisKinds: {
      auto& a = OMArgs<PlotAxisKindsMessage>(m);
      a.kinds[0] = a.kinds[1] = kAxisKindReal;
      return kOMDone;
    }
    // Fixed bounds of 0 to 200 on both axes make the mapping independent of the column a test
    // supplies. The values used in the drawing tests, such as 10 to 129, all fall inside.
    case kPlotRecomputeBounds: {
      PlotData* d = PlotDataOf(m->data);
      d->plot.xBounds.lower = d->plot.yBounds.lower = 0;
      d->plot.xBounds.upper = d->plot.yBounds.upper = 200;
      return kOMDone;
    }
    // The base answers 1 here for a new plot, so the subclass has to say that it does have data.
    case kPlotHasNoData: OMArgs<ItemByteMessage>(m).value = 0; return kOMDone;
    case kInnardGatherList: {
      auto& a = OMArgs<InnardGatherListMessage>(m);
      // One variable is asked for, under the key (kPlotItemValues, 1). The tests must put their
      // column into World().output under the same key for rows to arrive. The handle leaves
      // through the message and is not freed here.
      a.count = 1;
      a.pairs = NewHandle(sizeof(VarSpec));
      *reinterpret_cast<VarSpec*>(*a.pairs) = VarSpec{kPlotItemValues, 1};
      return kOMDone;
    }
    case kPlotDraw: {
      PlotData* d = PlotDataOf(m->data);
      // The cache is allocated, zeroed, on the first draw only; later draws reuse the handle kept
      // in the record.
      if (d->plot.drawCache == nullptr) d->plot.drawCache = NewHandleClear(sizeof(PlotDrawContext));
      d = PlotDataOf(m->data);
      Handle cache = d->plot.drawCache;
      // A false answer ends the message here: no callback is set and the inherited draw is never
      // reached, yet the sender still gets kOMDone.
      if (!PlotBeginDrawing(m->data, m->target, reinterpret_cast<PlotDrawContext*>(*cache))) return kOMDone;
      // The callback goes into the record before the inherited handler runs, because the pass
      // finds its row function there. The rows themselves come later, with kOMRunTask.
      PlotDataOf(m->data)->plot.rowCallback = CountRow;
      return OMInheritMessage(m);
    }
    case kPlotFinishDrawing: Count().finishes += 1; return kOMDone;
    default: return OMInheritMessage(m);
  }
}

class PlotBaseTest : public PlotTest {
 protected:
  void SetUp() override {
    PlotTest::SetUp();
    // Without this reset the rows of an earlier test would be added to the next one's, and exact
    // counts such as 50 or 120 would fail.
    Count() = Counter{};
    countingClass_ = AddClass(CountingPlot, kTPlotClass, "CountingPlot", 'CPlt');
  }
  ClassID countingClass_ = 0;
};

TEST_F(PlotBaseTest, ANewPlotAsksNothingOfTheAxesAndHasNoData) {
  const ObjectID plot = NewPlot(kTPlotClass);
  PlotAxisBounds pair[2];
  Bounds(plot, pair);
  for (const PlotAxisBounds& b : pair) {
    EXPECT_EQ(b.lower, kPlotBoundsResetLower);
    EXPECT_EQ(b.upper, kPlotBoundsResetUpper);
    // The OR is 0 only if neither end is locked.
    EXPECT_EQ(b.lowerLocked | b.upperLocked, 0);
  }
  EXPECT_EQ(AskByte(plot, kPlotHasNoData), 1);
  EXPECT_EQ(AskByte(plot, kPlotIncludesZero), 0);
  EXPECT_EQ(AskByte(plot, kPlotTakesNoAxes), 0);
  const PlotRecord& r = Data(plot).plot;
  EXPECT_EQ(r.drawDone, 1);
  // The AND chain is 1 only if each of the four flags is 1, so a single cleared flag fails the
  // check.
  EXPECT_EQ(r.axesRefreshed & r.legendRefreshed & r.marksRefreshed & r.labelsRefreshed, 1);
  EXPECT_EQ(r.labelsRect.top, -32000);
  const Rect margin = PlotGetMargin(plot);
  EXPECT_TRUE(margin.top == 0 && margin.left == 0 && margin.bottom == 0 && margin.right == 0);
}

TEST(PlotHitMap, CellsFollowTheFrameInThirtyTwoStepsAndClampAtTheEdges) {
  PlotHitMap map;
  // The rectangle is top, left, bottom, right: 320 high and 64 wide, which gives 320 / 32 = 10 and
  // 64 / 32 = 2. The expected cells count from 1 inside the frame: v = 25 gives 25 / 10 + 1 = 3
  // and h = 7 gives 7 / 2 + 1 = 4.
  const Rect frame{0, 0, 320, 64};   /* 2 pixels a column, 10 a row */
  HitMapClear(&map, &frame);
  const Rect mark{25, 5, 34, 7};     /* columns 3..4, rows 3..4 */
  HitMapMarkRect(&mark, &map);
  const struct {
    Point p;
    bool set;
  } cases[] = {
      {{25, 5}, true},   {{39, 7}, true},   {{20, 4}, true},    /* row 3 starts at 20, column 3 at 4 */
      {{19, 5}, false},  {{40, 5}, false},  {{25, 3}, false},  {{25, 8}, false},
      {{-50, -9}, false}, {{999, 999}, false},
  };
  // The cases probe both sides of each border of the marked block. v = 39 is still row 4 while 40
  // is row 5; h = 3 is column 2 and h = 8 is column 5. The two far points clamp to edge cells,
  // which are unmarked here.
  for (const auto& c : cases) EXPECT_EQ(HitMapTest(c.p, &map), c.set) << c.p;
  /* Cell (x, y) is bit y & 7 of byte 8 + 6x + y / 8 of the stored map. */
  UInt8 bytes[kHitMapSize];
  HitMapToBytes(&map, bytes);
  // Column 3 starts at byte 8 + 18 = 26. Rows 3 and 4 both have y / 8 = 0, so they are bits 3 and
  // 4 of that first byte.
  EXPECT_EQ(bytes[8 + 6 * 3], (1 << 3) | (1 << 4));
  EXPECT_EQ(bytes[8 + 6 * 4], (1 << 3) | (1 << 4));
  // The first eight bytes hold the frame as four 16-bit values, so offset 4 is its bottom.
  EXPECT_EQ(nble::GetI16(bytes + 4), 320);
  /* A tall mark sets the cells it crosses in every byte: column 3, rows
     6..20. */
  HitMapClear(&map, &frame);
  const Rect tall{50, 4, 195, 5};
  HitMapMarkRect(&tall, &map);
  HitMapToBytes(&map, bytes);
  // Rows 6 and 7 are the top two bits of the first byte, rows 8 to 15 fill the second, and rows 16
  // to 20 are the low five bits of the third, 0x1F. The fourth byte and the neighbouring column
  // must stay empty.
  EXPECT_EQ(bytes[8 + 6 * 3], 0xC0);
  EXPECT_EQ(bytes[8 + 6 * 3 + 1], 0xFF);
  EXPECT_EQ(bytes[8 + 6 * 3 + 2], 0x1F);
  EXPECT_EQ(bytes[8 + 6 * 3 + 3], 0);
  EXPECT_EQ(bytes[8 + 6 * 2 + 1], 0);
  /* Points beyond the frame fall into the edge cells. */
  HitMapClear(&map, &frame);
  const Rect outside{-100, -100, -90, -90};
  HitMapMarkRect(&outside, &map);
  // The mark at -100 was clamped into the first cell, so the frame's corner hits. Ten pixels down
  // is already the next row and must not.
  EXPECT_TRUE(HitMapTest(Point{0, 0}, &map));
  EXPECT_FALSE(HitMapTest(Point{10, 0}, &map));
}

TEST_F(PlotBaseTest, APassDrawsFiftyRowsATurnAndLeavesAValidHitMap) {
  std::vector<double> values(120);
  // The values run from 10 to 129 in row order, so the first and last value seen show that the
  // pass kept the order and reached the end.
  for (int i = 0; i < 120; ++i) values[size_t(i)] = 10 + i;
  World().output = {{kPlotItemValues, 1, Column(values)}};
  const ObjectID plot = NewPlot(countingClass_);
  ASSERT_EQ(OMSendSimpleMsg(plot, kPlotDraw), kOMDone);
  // The draw message only sets the pass up. It returns with the gather state in place and the
  // drawing still open.
  EXPECT_EQ(Data(plot).plot.drawDone, 0);
  EXPECT_NE(Data(plot).plot.gatherState, nullptr);
  std::vector<int> seen;
  // The limit of ten turns stops the loop if a pass never reports itself done.
  while (Data(plot).plot.drawDone == 0 && seen.size() < 10) {
    ASSERT_EQ(OMSendSimpleMsg(plot, kOMRunTask), kOMDone);
    seen.push_back(Count().rows);
  }
  // 120 rows at 50 a turn make two full turns and a last one of 20. That last turn also finishes
  // the plot, so no extra empty turn follows.
  EXPECT_EQ(seen, (std::vector<int>{50, 100, 120}));
  EXPECT_EQ(Count().values.front(), 10);
  EXPECT_EQ(Count().values.back(), 129);
  EXPECT_EQ(Count().finishes, 1);
  const PlotRecord& r = Data(plot).plot;
  EXPECT_EQ(r.drawnCompletely, 1);
  EXPECT_EQ(r.hitMapValid, 1);
  EXPECT_EQ(r.gatherState, nullptr);
  /* Hit testing reads the map: a drawn point hits, an empty corner not. */
  auto* c = reinterpret_cast<PlotDrawContext*>(*r.drawCache);
  // Point takes v before h, so the y map comes first. The value 100 is one of the drawn rows.
  const Point drawn{FixRound(PlotMapValue(c->yMapContext, 100, c->yMap)),
                    FixRound(PlotMapValue(c->xMapContext, 100, c->xMap))};
  // All marks lie on y = x, so the place of x = 10, y = 190 is far from every one of them.
  const Point empty{FixRound(PlotMapValue(c->yMapContext, 190, c->yMap)),
                    FixRound(PlotMapValue(c->xMapContext, 10, c->xMap))};
  for (const auto& [p, part] : {std::pair{drawn, kHitInside}, std::pair{empty, kHitNothing}}) {
    ItemPointMessage hit{};
    hit.header.target = plot;
    hit.header.code = kItemHitTest;
    hit.point = p;
    ASSERT_EQ(OMSendMessage(&hit.header), kOMDone);
    EXPECT_EQ(hit.value, part) << p;
  }
}

TEST_F(PlotBaseTest, AGraphDrawingInsideItsViewsDrawingBracketStartsThePass) {
  World().output = {{kPlotItemValues, 1, Column({1, 2, 3})}};
  const ObjectID plot = NewPlot(countingClass_);
  // The draw message arrives while the view's own bracket is open. The pass must survive the
  // closing of that bracket, since its rows are drawn only in the later kOMRunTask.
  ViewBeginDrawing(view_);
  ASSERT_EQ(OMSendSimpleMsg(plot, kPlotDraw), kOMDone);
  ViewEndDrawing(view_);
  EXPECT_EQ(Data(plot).plot.drawDone, 0);
  ASSERT_EQ(OMSendSimpleMsg(plot, kOMRunTask), kOMDone);
  EXPECT_EQ(Count().rows, 3);
  EXPECT_EQ(Data(plot).plot.drawnCompletely, 1);
}

TEST_F(PlotBaseTest, APlotWithoutAnAnalysisDisplayCountsAsDrawnAndStartsNoPass) {
  const ObjectID plot = NewPlot(countingClass_);
  // The zeroed message names no source, so the plot is left without a display to draw from.
  DisplaySourceMessage none{};
  none.header.target = plot;
  none.header.code = kInnardTakeSource;
  ASSERT_EQ(OMSendMessage(&none.header), kOMDone);
  ASSERT_EQ(OMSendSimpleMsg(plot, kPlotDraw), kOMDone);
  EXPECT_EQ(Data(plot).plot.drawnCompletely, 1);
  // With drawDone at 1 and no gather state, nothing is left waiting for a task turn.
  EXPECT_EQ(Data(plot).plot.drawDone, 1);
  EXPECT_EQ(Data(plot).plot.gatherState, nullptr);
}

TEST_F(PlotBaseTest, DisposingAPlotInTheMiddleOfAPassEndsIt) {
  World().output = {{kPlotItemValues, 1, Column(std::vector<double>(200, 5.0))}};
  ObjectID plot = NewPlot(countingClass_);
  ASSERT_EQ(OMSendSimpleMsg(plot, kPlotDraw), kOMDone);
  ASSERT_EQ(OMSendSimpleMsg(plot, kOMRunTask), kOMDone);
  // One turn has drawn 50 of 200 rows, so the plot is disposed of while the pass still holds its
  // gather state.
  EXPECT_EQ(Count().rows, 50);
  OMDisposeObject(&plot);   /* the sanitizer build checks that nothing leaks */
}

/* ---- Stored block ---- */

TEST_F(PlotBaseTest, TheStoredBlockReadsBackAndTheOldTagReadsAsFinished) {
  const ObjectID plot = NewPlot(kTPlotClass);
  PlotRecord& r = Data(plot).plot;
  r.xBounds = graphplot::Range(-1.5f, 2.5f);
  r.xBounds.lowerLocked = 1;
  r.yBounds = graphplot::Range(3, 4);
  r.yBounds.barAxis = 1;
  r.labelsRect = Rect{1, 2, 3, 4};
  const Rect frame{20, 30, 220, 230};
  HitMapClear(&r.hitMap, &frame);
  const Rect mark{100, 100, 101, 101};
  HitMapMarkRect(&mark, &r.hitMap);
  r.hitMapValid = 1;
  r.drawnCompletely = 1;
  std::vector<UInt8> bytes = graphplot::StoredBytes(plot);
  ASSERT_GE(bytes.size(), kPlotBlockSize);
  // The plot block is the last part of the stored bytes, so it is found by counting back from the
  // end, whatever precedes it.
  const UInt8* block = bytes.data() + bytes.size() - kPlotBlockSize;
  EXPECT_EQ(nble::GetU32(block), kPlotBlockTag);
  EXPECT_EQ(block[4], 1);
  float lower = 0;
  // The float is read as a little-endian word and its bits are copied. Offset 6 is not aligned for
  // a float, so a pointer cast would not do.
  const UInt32 bits = nble::GetU32(block + 6);
  std::memcpy(&lower, &bits, 4);
  EXPECT_EQ(lower, -1.5f);
  EXPECT_EQ(block[20 + 14], 1);
  // The label rectangle starts at 36, and its fourth 16-bit value is right, here 4. The hit map
  // starts at 44 with its frame, whose second value is left, here 30.
  EXPECT_EQ(nble::GetI16(block + 36 + 6), 4);
  EXPECT_EQ(nble::GetI16(block + 44 + 2), 30);
  EXPECT_EQ(block[250], 1);
  EXPECT_EQ(block[255], 1);
  EXPECT_EQ(block[256], 1);
  for (UInt32 i = 257; i < kPlotBlockSize; ++i) EXPECT_EQ(block[i], 0) << i;

  const ObjectID copy = NewPlot(kTPlotClass);
  ASSERT_EQ(graphplot::ReadBytes(copy, bytes), kOMDone);
  const PlotRecord& c = Data(copy).plot;
  EXPECT_EQ(c.xBounds.lower, -1.5f);
  EXPECT_EQ(c.xBounds.lowerLocked, 1);
  EXPECT_EQ(c.yBounds.barAxis, 1);
  EXPECT_TRUE(HitMapTest(Point{100, 100}, &c.hitMap));
  EXPECT_EQ(c.drawnCompletely, 1);
  EXPECT_EQ(c.drawCache, nullptr);

  /* An older block keeps no pass state. */
  std::vector<UInt8> old = bytes;
  UInt8* oldBlock = old.data() + old.size() - kPlotBlockSize;
  nble::PutU32(oldBlock, kPlotBlockOldTag);
  oldBlock[255] = 0;
  ASSERT_EQ(graphplot::ReadBytes(copy, old), kOMDone);
  // The copy had drawnCompletely = 1 from the read before, so the 0 below shows that reading an
  // old block resets it and does not just leave it alone.
  EXPECT_EQ(Data(copy).plot.drawDone, 1);
  EXPECT_EQ(Data(copy).plot.drawnCompletely, 0);
}

TEST_F(PlotBaseTest, AnUnknownTagOrAShortBlockIsRefusedAndTheRecordKept) {
  const ObjectID plot = NewPlot(kTPlotClass);
  // The source gets bounds unlike the reset values, so a refused block that was partly taken over
  // would show up as a lower bound of 7.
  Data(plot).plot.xBounds = graphplot::Range(7, 8);
  std::vector<UInt8> bytes = graphplot::StoredBytes(plot);
  const ObjectID other = NewPlot(kTPlotClass);
  std::vector<UInt8> wrong = bytes;
  nble::PutU32(wrong.data() + wrong.size() - kPlotBlockSize, 0x00010003);
  EXPECT_EQ(graphplot::ReadBytes(other, wrong), kOMWrongRecordVersion);
  EXPECT_EQ(Data(other).plot.xBounds.lower, kPlotBoundsResetLower);
  // The plot block comes last, so dropping ten bytes shortens exactly that block.
  std::vector<UInt8> cut(bytes.begin(), bytes.end() - 10);
  EXPECT_NE(graphplot::ReadBytes(other, cut), kOMDone);
  EXPECT_EQ(Data(other).plot.xBounds.lower, kPlotBoundsResetLower);
}

/* ---- Named parameters ---- */

TEST_F(PlotBaseTest, AxisLocksFixOnlyTheBoundsGivenAndOnlyWhenLocked) {
  const struct {
    int locked;   /* -1 absent */
    bool lower, upper;
    UInt8 lowerLocked, upperLocked;
  } cases[] = {
      {-1, true, true, 0, 0},
      {0, true, true, 0, 0},
      {1, true, false, 1, 0},
      {1, false, true, 0, 1},
      {1, true, true, 1, 1},
  };
  // Each case gets a new plot, so locks and parameters cannot carry over from the case before.
  for (const auto& c : cases) {
    const ObjectID plot = NewPlot(kTPlotClass);
    const ObjectID store = Parameters(plot);
    if (c.locked >= 0) {
      ASSERT_EQ(PlotParamAddBoolean(store, nbtest::PStr("xAxisLocked").bytes, 1, c.locked != 0), noErr);
    }
    if (c.lower) {
      ASSERT_EQ(PlotParamAddDouble(store, nbtest::PStr("xAxisLowerBound").bytes, 1, -2.0), noErr);
    }
    if (c.upper) {
      ASSERT_EQ(PlotParamAddDouble(store, nbtest::PStr("xAxisUpperBound").bytes, 1, 9.0), noErr);
    }
    PlotReadAxisLocks(OMGetObjectData(plot));
    const PlotAxisBounds& x = Data(plot).plot.xBounds;
    EXPECT_EQ(x.lowerLocked, c.lowerLocked) << c.locked << c.lower << c.upper;
    EXPECT_EQ(x.upperLocked, c.upperLocked) << c.locked << c.lower << c.upper;
    // A bound that is given but not locked must be ignored altogether: in the case {0, true, true}
    // the parameters hold -2 and 9, yet the record keeps its reset values.
    EXPECT_EQ(x.lower, c.lowerLocked ? -2.0f : kPlotBoundsResetLower);
    EXPECT_EQ(x.upper, c.upperLocked ? 9.0f : kPlotBoundsResetUpper);
    EXPECT_EQ(Data(plot).plot.yBounds.lowerLocked, 0);
  }
}

TEST_F(PlotBaseTest, ReferenceLineRangesStopAtTheFirstGapAndTakeVariableLines) {
  World().output = {{kPlotItemValues, 1, Column({1, 2})}, {20, 1, Column({12, kMissing, 14})}};
  const ObjectID plot = NewPlot(kTPlotClass);
  const ObjectID store = Parameters(plot);
  const nbtest::PStr h("horizontalLineValue"), v("verticalLineValue"), vu("vLineVU");
  ASSERT_EQ(PlotParamAddDouble(store, h.bytes, 1, 10.0), noErr);
  // Index 2 is absent, so the search ends after index 1 and the horizontal range is 10 to 10.
  ASSERT_EQ(PlotParamAddDouble(store, h.bytes, 3, 99.0), noErr);   /* after the gap: not a line */
  ASSERT_EQ(PlotParamAddDouble(store, v.bytes, 1, 10.0), noErr);
  // The pair is the key (20, 1) of the second output column, so that variable's values become
  // vertical lines.
  const SInt16 pair[2] = {20, 1};
  ASSERT_EQ(ParameterAddValue(store, vu.bytes, 2, 4, pair), kOMDone);
  float lo = 0, hi = 0;
  EXPECT_TRUE(PlotRefLineRange(OMGetObjectData(plot), plot, true, &lo, &hi));
  EXPECT_EQ(lo, 10);
  EXPECT_EQ(hi, 10);
  // The vertical range joins the single line at 10 with the variable's 12 and 14. The missing
  // value between them is skipped and, unlike a gap in the indexes, does not end the search.
  EXPECT_TRUE(PlotRefLineRange(OMGetObjectData(plot), plot, false, &lo, &hi));
  EXPECT_EQ(lo, 10);
  EXPECT_EQ(hi, 14);
  const ObjectID bare = NewPlot(kTPlotClass);
  EXPECT_FALSE(PlotRefLineRange(OMGetObjectData(bare), bare, true, &lo, &hi));
}

TEST_F(PlotBaseTest, AnEqualAxesParameterAnswers658AndAxisLabelsComeFromParameters) {
  const ObjectID plot = NewPlot(kTPlotClass);
  EXPECT_EQ(PlotAxesAreEqual(plot), 0);
  const ObjectID store = Parameters(plot);
  ASSERT_EQ(PlotParamAddBoolean(store, nbtest::PStr("axesAreEqual").bytes, 1, true), noErr);
  ASSERT_EQ(PlotParamAddText(store, nbtest::PStr("yAxisLabel").bytes, 1, nbtest::PStr("Weight").bytes), noErr);
  EXPECT_EQ(PlotAxesAreEqual(plot), 1);
  Str255 label{};
  PlotGetAxisLabel(plot, 1, label);
  // A Pascal string keeps its length in byte 0 and its text from byte 1.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(label + 1), label[0]), "Weight");
  // Axis 0 is x, which has no label parameter. The buffer still holds "Weight", so a length of 0
  // shows that the call empties it. Axis 2 does not exist and must give the same result.
  PlotGetAxisLabel(plot, 0, label);
  EXPECT_EQ(label[0], 0);
  PlotGetAxisLabel(plot, 2, label);
  EXPECT_EQ(label[0], 0);
}

/* ---- Lines across the plot area ---- */

TEST_F(PlotBaseTest, LineEndPointsAreClippedToTheAxisRanges) {
  World().output = {{kPlotItemValues, 1, Column({0, 200})}};
  const ObjectID plot = NewPlot(countingClass_);
  Handle h = OMGetObjectData(plot);
  // This context lives on the stack, apart from the plot's own cache. It supplies the maps for the
  // expected pixels, and PlotEndDrawing must close it at the end.
  PlotDrawContext c{};
  ASSERT_TRUE(PlotBeginDrawing(h, plot, &c));
  float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  ObjectID xAxis = 0, yAxis = 0;
  PlotGetAxes(h, &xAxis, &yAxis);
  AxisGetRange(xAxis, &x0, &x1);
  AxisGetRange(yAxis, &y0, &y1);
  auto pixel = [&](float x, float y) {
    return Point{FixRound(PlotMapValue(c.yMapContext, y, c.yMap)), FixRound(PlotMapValue(c.xMapContext, x, c.xMap))};
  };
  Point p1{}, p2{};
  /* y = x runs corner to corner of a square range. */
  ASSERT_TRUE(PlotLineEndPoints(h, plot, 1, 0, &p1, &p2));
  // The line enters where both coordinates are in range, at the larger of the lower ends, and
  // leaves at the smaller of the upper ends. With x from 0 and y from 5 it would start at (5, 5).
  EXPECT_EQ(p1, pixel(std::max(x0, y0), std::max(x0, y0)));
  EXPECT_EQ(p2, pixel(std::min(x1, y1), std::min(x1, y1)));
  /* A steep line is cut where it leaves the y range. */
  const float mid = (x0 + x1) / 2;
  // The intercept sends the line through the middle of the area. For ranges of 0 to 200 that is y
  // = 100x - 9900, which meets y = 0 at x = 99 and y = 200 at x = 101, well inside the x range.
  ASSERT_TRUE(PlotLineEndPoints(h, plot, 100, -100 * mid + (y0 + y1) / 2, &p1, &p2));
  EXPECT_EQ(p1.v, pixel(0, y0).v);
  EXPECT_EQ(p2.v, pixel(0, y1).v);
  /* A vertical line (the missing slope) exists only inside the x range. */
  ASSERT_TRUE(PlotLineEndPoints(h, plot, NAN, mid, &p1, &p2));
  // With a missing slope the next argument is the x position, not an intercept.
  EXPECT_EQ(p1, pixel(mid, y0));
  EXPECT_FALSE(PlotLineEndPoints(h, plot, NAN, x1 + 1, &p1, &p2));
  /* A horizontal line above the range misses. */
  EXPECT_FALSE(PlotLineEndPoints(h, plot, 0, y1 + 5, &p1, &p2));
  PlotEndDrawing(&c);
}

TEST_F(PlotBaseTest, LabelsOfHorizontalLinesStandRightOfTheExtentAndPreLabelsLeftOfIt) {
  const ObjectID plot = NewPlot(kTPlotClass);
  const ObjectID store = Parameters(plot);
  ASSERT_EQ(PlotParamAddDouble(store, nbtest::PStr("horizontalLineValue").bytes, 1, 1.0), noErr);
  ASSERT_EQ(PlotParamAddText(store, nbtest::PStr("horizontalLineLabel").bytes, 1, nbtest::PStr("Mean").bytes),
            noErr);
  ASSERT_EQ(PlotParamAddText(store, nbtest::PStr("hLinePreLabel").bytes, 1, nbtest::PStr("Target").bytes), noErr);
  PlotComputeLabelsRect(OMGetObjectData(plot));
  const Rect bounds = Data(plot).innard.item.bounds;
  const Rect labels = Data(plot).plot.labelsRect;
  EXPECT_EQ(labels.top, bounds.top - 1);
  EXPECT_EQ(labels.bottom, bounds.bottom + 1);
  EXPECT_EQ(labels.left, bounds.left - 1);
  // The text width depends on the font, so only a lower limit is checked: the label must reach
  // beyond the one-pixel border and six pixels more.
  EXPECT_GT(labels.right, bounds.right + 1 + 6);
  /* The plot's extent (518) takes the labels in. */
  ItemRectMessage extent{};
  extent.header.target = plot;
  extent.header.code = kItemGetExtent2;
  ASSERT_EQ(OMSendMessage(&extent.header), kOMDone);
  EXPECT_EQ(extent.rect.right, labels.right);
}

}  // namespace
}  // namespace plottest
