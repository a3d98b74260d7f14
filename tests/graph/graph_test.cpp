/*
** The graph: its axes chosen, scaled and laid out from a fixture plot,
** titles and legend, equal axes, a relayout over unchanged data that
** announces nothing, the stored block read back (and refused with another
** tag), and the class settings: their defaults and which stored 'GRAP'
** records are used.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graph_reactions.h"
#include "graphs.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_transactions.h"
#include "platform/little_endian.h"
#include "fuzz/fuzz_objects.h"
#include "tests/graph/graph_test_plot.h"
#include "tests/support/qd_ascii.h"

namespace drawtest {
namespace {

using graphplot::NextPlot;
using graphplot::Plots;
using graphplot::PlotSetup;
using graphplot::Range;

constexpr Rect kGraphPlotArea{20, 30, 120, 230};

class GraphTest : public graphplot::GraphPlotTest {
 protected:
  ObjectID NewGraph(const PlotSetup& setup) {
    NextPlot() = setup;
    return NewDisplay(kTGraphClass, plotClass_, kGraphPlotArea);
  }
  static const RealAxisData& RealAxis(ObjectID axis) {
    return *reinterpret_cast<const RealAxisData*>(*OMGetObjectData(axis));
  }
};

PlotSetup TwoRealAxes() {
  PlotSetup s;
  s.bounds[0] = Range(0, 10);
  s.bounds[1] = Range(-5, 5);
  s.titles[0] = "Height";
  s.titles[1] = "Weight";
  return s;
}

TEST_F(GraphTest, RelayoutMakesScalesAndLaysOutAxesWithTitlesAndAgainChangesNothing) {
  const ObjectID graph = NewGraph(TwoRealAxes());
  SetBounds(graph, kGraphPlotArea);
  ASSERT_EQ(OMSendSimpleMsg(graph, kDisplayObjectSync), kOMDone);
  const ObjectID x = Axis(graph, 0), y = Axis(graph, 1);
  ASSERT_NE(x, 0u);
  ASSERT_NE(y, 0u);
  EXPECT_EQ(OMGetObjectClass(x), kTRealAxisClass);
  EXPECT_EQ(Graph(graph).xAxisHidden, 0);
  EXPECT_EQ(Graph(graph).yAxisHidden, 0);
  const AxisRecord& xs = RealAxis(x).axis;
  const AxisRecord& ys = RealAxis(y).axis;
  EXPECT_EQ(xs.axGraph, graph);
  EXPECT_EQ(xs.axFramed, 1);   // frame kind 2 by default
  EXPECT_EQ(xs.axStart, (Point{120, 30}));
  EXPECT_EQ(xs.axEnd, (Point{120, 230}));
  EXPECT_EQ(xs.axLabelSide, 1);
  EXPECT_EQ(ys.axStart, (Point{120, 30}));
  EXPECT_EQ(ys.axEnd, (Point{20, 30}));
  EXPECT_EQ(ys.axLabelSide, 0);
  EXPECT_FLOAT_EQ(RealAxis(x).real.raDataMin, 0);
  EXPECT_FLOAT_EQ(RealAxis(x).real.raDataMax, 10);
  EXPECT_FLOAT_EQ(RealAxis(y).real.raDataMin, -5);
  EXPECT_FLOAT_EQ(RealAxis(y).real.raDataMax, 5);
  float lower = 0, upper = 0;
  AxisGetRange(x, &lower, &upper);
  EXPECT_LE(lower, 0);
  EXPECT_GE(upper, 10);
  AxisGetRange(y, &lower, &upper);
  EXPECT_LE(lower, -5);
  EXPECT_GE(upper, 5);
  ASSERT_NE(Graph(graph).xAxisTitle, 0u);
  EXPECT_TRUE(TextIs(Graph(graph).xAxisTitle, "Height"));
  EXPECT_TRUE(TextIs(Graph(graph).yAxisTitle, "Weight"));
  EXPECT_EQ(OMGetObjectClass(Graph(graph).xAxisTitle), kTAnchorTextClass);
  ASSERT_NE(Graph(graph).frame, 0u);
  EXPECT_EQ(Bounds(Graph(graph).frame), kGraphPlotArea);

  /* The same data again: nothing is announced, nothing is replaced. */
  const ObjectID xTitle = Graph(graph).xAxisTitle;
  const Point xStart = xs.axStart, xEnd = xs.axEnd;
  ObjectID t = 0;
  ASSERT_EQ(OMBeginTransaction(nbtest::PStr("Again"), &t), kOMDone);
  ASSERT_EQ(OMSendSimpleMsg(graph, kGraphRelayoutNow), kOMDone);
  GraphSetAxisTitles(OMGetObjectData(graph), graph);
  for (UInt32 kind : {kChangeSavedOnly, kChangeEdit, kChangeOtherEdit})
    EXPECT_FALSE(OMTransactionHasChangeKind(graph, kind)) << kind;
  OMEndTransaction(t);
  OMDisposeObject(&t);
  EXPECT_EQ(Axis(graph, 0), x);
  EXPECT_EQ(Graph(graph).xAxisTitle, xTitle);
  EXPECT_EQ(RealAxis(x).axis.axStart, xStart);
  EXPECT_EQ(RealAxis(x).axis.axEnd, xEnd);
}

TEST_F(GraphTest, AxisKindsDecideTheAxesAndEmptyDataHidesTheDimension) {
  struct Case {
    UInt32 x, y;
    ClassID xClass, yClass;
    UInt8 xHidden, yHidden;
  };
  const Case cases[] = {
      {6, 1, kTRealAxisClass, 0, 0, 1},            // kind 1: no axis, a bare line
      {3, 4, kTDataRowAxisClass, kTRealAxisClass, 0, 0},
      {7, 0, kTNominalAxisClass, 0, 0, 0},
  };
  for (const Case& c : cases) {
    PlotSetup s = TwoRealAxes();
    s.kinds[0] = c.x;
    s.kinds[1] = c.y;
    const ObjectID graph = NewGraph(s);
    GraphRelayout(OMGetObjectData(graph), graph);
    EXPECT_EQ(Axis(graph, 0) == 0 ? 0 : OMGetObjectClass(Axis(graph, 0)), c.xClass) << c.x;
    EXPECT_EQ(Axis(graph, 1) == 0 ? 0 : OMGetObjectClass(Axis(graph, 1)), c.yClass) << c.y;
    EXPECT_EQ(Graph(graph).xAxisHidden, c.xHidden) << c.x;
    EXPECT_EQ(Graph(graph).yAxisHidden, c.yHidden) << c.y;
  }
  /* Bounds no plot widened: the axis is still told, the dimension hidden. */
  PlotSetup empty;
  empty.bounds[0] = Range(kPlotBoundsResetLower, kPlotBoundsResetUpper);
  empty.bounds[1] = Range(1, 2);
  const ObjectID graph = NewGraph(empty);
  GraphRelayout(OMGetObjectData(graph), graph);
  ASSERT_NE(Axis(graph, 0), 0u);
  EXPECT_EQ(RealAxis(Axis(graph, 0)).real.raDataMin, kPlotBoundsResetLower);
  EXPECT_EQ(Graph(graph).xAxisHidden, 1);
  EXPECT_EQ(Graph(graph).yAxisHidden, 0);

  /* A cell plot widens only its value axis: its category axis, whose
     levels come from the source, stays shown with its labels. */
  PlotSetup cells = TwoRealAxes();
  cells.kinds[0] = 7;
  cells.bounds[0] = Range(kPlotBoundsResetLower, kPlotBoundsResetUpper);
  const ObjectID cellGraph = NewGraph(cells);
  GraphRelayout(OMGetObjectData(cellGraph), cellGraph);
  ASSERT_NE(Axis(cellGraph, 0), 0u);
  EXPECT_EQ(OMGetObjectClass(Axis(cellGraph, 0)), kTNominalAxisClass);
  EXPECT_EQ(Graph(cellGraph).xAxisHidden, 0);
}

TEST_F(GraphTest, TwoPlotsCombineTheirKinds) {
  /* Level axes over the same variable stay level axes; over different
     ones the dimension becomes real. */
  for (ObjectID second : {ObjectID(41), ObjectID(42)}) {
    PlotSetup s = TwoRealAxes();
    s.kinds[0] = 8;
    s.bounds[0].axisVariable = 41;
    const ObjectID graph = NewGraph(s);
    s.bounds[0].axisVariable = second;
    NextPlot() = s;
    AddInnard(graph, plotClass_, kGraphPlotArea);
    GraphRelayout(OMGetObjectData(graph), graph);
    EXPECT_EQ(OMGetObjectClass(Axis(graph, 0)), second == 41 ? kTLevelAxisClass : kTRealAxisClass);
  }
}

TEST_F(GraphTest, EqualAxesMakeTheDefaultSizeSquare) {
  PlotSetup s = TwoRealAxes();
  s.equal = 1;
  const ObjectID graph = NewGraph(s);
  /* 1409 when the plot was made: the class's 192 by 288, then square. */
  const Rect b = Bounds(graph);
  EXPECT_EQ(b.bottom - b.top, 192);
  EXPECT_EQ(b.right - b.left, 192);
  /* Without the plot's wish the default size stays. */
  const ObjectID plain = NewGraph(TwoRealAxes());
  EXPECT_EQ(Bounds(plain).right - Bounds(plain).left, 288);
}

/* A graph made for an analysis takes its size from 1409 and is moved into
   place by a mapping; no new bounds ever reach it. Its first layout makes
   the frame, so measuring its parts keeps the plot area as its bounds, and
   the frame's edges and the mirrored ticks are drawn on that area. */
TEST_F(GraphTest, AGraphNeverGivenBoundsKeepsItsPlotAreaAndDrawsItsFrameThere) {
  const ObjectID graph = NewGraph(TwoRealAxes());
  const Rect made = Bounds(graph);
  Rect moved = made;
  OffsetRect(&moved, 80, 60);
  Map(graph, made, moved);
  const Rect area = Bounds(graph);
  ASSERT_EQ(area, (Rect{60, 80, 252, 368}));
  ASSERT_EQ(OMSendSimpleMsg(graph, kDisplayObjectSync), kOMDone);
  ASSERT_NE(Graph(graph).frame, 0u);
  EXPECT_EQ(Bounds(Graph(graph).frame), area);
  OMSendSimpleMsg(graph, kItemInvalidateExtent);
  const Rect extent = Extent(graph);
  EXPECT_LT(extent.left, area.left);   // the y labels stand out left
  EXPECT_EQ(Bounds(graph), area);
  EXPECT_EQ(RealAxis(Axis(graph, 0)).axis.axStart, (Point{area.bottom, area.left}));
  EXPECT_EQ(RealAxis(Axis(graph, 1)).axis.axEnd, (Point{area.top, area.left}));

  GrafPtr saved = nullptr;
  GetPort(&saved);
  GWorldPtr port = nullptr;
  const Rect all{0, 0, 300, 420};
  ASSERT_EQ(NewGWorld(&port, 32, &all, nullptr, nullptr, 0), noErr);
  SetPort(port);
  EraseRect(&all);
  OMMessage draw{};
  draw.target = graph;
  draw.code = kItemDraw;
  EXPECT_EQ(OMSendMessage(&draw), kOMDone);
  auto ink = [&](int h, int v) { return (nbtest::PortPixel(port, SInt16(h), SInt16(v)) & 0xFFFFFFu) != 0xFFFFFFu; };
  auto inkInRow = [&](int v, int from, int to) {
    int n = 0;
    for (int h = from; h <= to; ++h) n += ink(h, v);
    return n;
  };
  auto inkInColumn = [&](int h, int from, int to) {
    int n = 0;
    for (int v = from; v <= to; ++v) n += ink(h, v);
    return n;
  };
  const int midH = (area.left + area.right) / 2, midV = (area.top + area.bottom) / 2;
  EXPECT_TRUE(ink(midH, area.top)) << "top edge";
  EXPECT_TRUE(ink(area.right, midV)) << "right edge";
  /* The x ticks repeated just above the top edge, the y ticks just right
     of the right edge, and nothing one margin further out. */
  EXPECT_GT(inkInRow(area.top - 2, area.left + 1, area.right - 1), 3);
  EXPECT_GT(inkInColumn(area.right + 2, area.top + 1, area.bottom - 1), 3);
  EXPECT_EQ(inkInRow(area.top - 12, area.left + 1, area.right - 1), 0);
  EXPECT_EQ(inkInColumn(area.right + 12, area.top + 1, area.bottom - 1), 0);
  /* The graph's own lines take the axes' pens, whatever pen the part drawn
     before them left behind (the frame item's is zero wide). */
  EraseRect(&all);
  PenSize(0, 0);
  EXPECT_EQ(OMSendSimpleMsg(graph, kComDrawOver), kOMDone);
  PenNormal();
  EXPECT_TRUE(ink(midH, area.top)) << "top edge in a zero-wide pen";
  EXPECT_TRUE(ink(area.right, midV)) << "right edge in a zero-wide pen";
  SetPort(saved);
  DisposeGWorld(port);
}

TEST_F(GraphTest, AnchorRectGrowsByTheOverhangsAndTakesThePlots) {
  const ObjectID graph = NewGraph(TwoRealAxes());
  SetBounds(graph, kGraphPlotArea);
  /* Frame kind 2 without axes: top up by 2, right out by 2. */
  Rect r = GraphAnchorRect(OMGetObjectData(graph), graph);
  EXPECT_EQ(r.top, kGraphPlotArea.top - 2);
  EXPECT_EQ(r.right, kGraphPlotArea.right + 2);
  /* Frame kind 0: the bounds united with the plot's extent. */
  Graph(graph).frameKind = 0;
  const ObjectID plot = reinterpret_cast<ObjectID*>(*Graph(graph).display.innards)[0];
  SetBounds(plot, Rect{10, 40, 100, 260});
  const Rect e = Extent(plot);
  r = GraphAnchorRect(OMGetObjectData(graph), graph);
  EXPECT_EQ(r, (Rect{e.top, kGraphPlotArea.left, kGraphPlotArea.bottom, e.right}));
}

TEST_F(GraphTest, StoredBlockReadsBackAndAnotherTagIsRefused) {
  const ObjectID graph = NewGraph(TwoRealAxes());
  GraphRelayout(OMGetObjectData(graph), graph);
  Graph(graph).legendChosen = 1;
  Graph(graph).rangeIncludesRefLines = 1;
  Graph(graph).axesExchanged = 1;
  const std::vector<UInt8> stored = graphplot::StoredBytes(graph);
  /* The graph's block comes before its two lists of one axis each. */
  const size_t at = stored.size() - 16 - kGraphBlockSize;
  ASSERT_EQ(nble::GetU32(stored.data() + at), kGraphBlockTag);

  /* The copy shares the parts: it forgets them before it goes. */
  const auto forget = [](ObjectID copy) {
    GraphRecord& c = Graph(copy);
    for (Handle* h : {&c.xAxes, &c.yAxes, &c.display.innards}) {
      if (*h != nullptr) DisposeHandle(*h);
      *h = nullptr;
    }
    c.xAxisCount = c.yAxisCount = 0;
    c.frame = c.xAxisTitle = c.yAxisTitle = c.legend = c.display.title = 0;
  };

  ObjectID copy = OMNewObject(kTGraphClass, document_);
  ASSERT_EQ(graphplot::ReadBytes(copy, stored), kOMDone);
  const GraphRecord& g = Graph(copy);
  EXPECT_EQ(g.xAxisCount, 1);
  EXPECT_EQ(g.yAxisCount, 1);
  EXPECT_EQ(g.frameKind, 2u);
  EXPECT_EQ(g.legendChosen, 1);
  EXPECT_EQ(g.rangeIncludesRefLines, 1);
  EXPECT_EQ(g.axesExchanged, 1);
  forget(copy);
  OMDisposeObject(&copy);

  std::vector<UInt8> damaged(stored);
  nble::PutU32(damaged.data() + at, 0x00010002);
  copy = OMNewObject(kTGraphClass, document_);
  EXPECT_EQ(graphplot::ReadBytes(copy, damaged), kOMWrongRecordVersion);
  /* A list count the stream cannot hold is refused before anything is
     made for it. */
  std::vector<UInt8> counted(stored);
  nble::PutU32(counted.data() + at + kGraphBlockSize, 0x10000000);
  EXPECT_EQ(graphplot::ReadBytes(copy, counted), OMStatus(eofErr));
  EXPECT_EQ(Graph(copy).xAxes, nullptr);
  forget(copy);
  OMDisposeObject(&copy);
}

TEST(GraphSettings, DefaultsAndOnlyRecordsOfTheirOwnSizeAreUsed) {
  UInt8 d[kGraphSettingsSize];
  GraphDefaultClassSettings(d);
  EXPECT_EQ(nble::GetU32(d), kGraphSettingsTag);
  EXPECT_EQ(nble::GetU16(d + kGraphSetDecimals), 3);
  EXPECT_EQ(nble::GetU16(d + kGraphSetFlavor), 1);
  EXPECT_EQ(nble::GetI16(d + kGraphSetHeight), 192);
  EXPECT_EQ(nble::GetI16(d + kGraphSetWidth), 288);
  EXPECT_EQ(nble::GetU32(d + kGraphSetFrameKind), 2u);
  EXPECT_EQ(nble::GetU32(d + kGraphSetSymbolSize), 0x00038000u);
  EXPECT_EQ(nble::GetU32(d + kGraphSetSymbols + 4 * 4), 15u);
  EXPECT_EQ(nble::GetI16(d + kGraphSetPatterns + 2 * 9), -2);

  std::vector<UInt8> current(kGraphSettingsSize);
  std::memcpy(current.data(), d, kGraphSettingsSize);
  nble::PutI16(current.data() + kGraphSetWidth, 300);
  std::vector<UInt8> old(kGraphSettingsOldSize, 0);
  nble::PutU32(old.data(), kGraphSettingsOldTag);
  nble::PutU16(old.data() + 8, 4);           // flavour
  old[12] = 1;                               // alternate form
  nble::PutI16(old.data() + 14, -3);         // first pattern
  nble::PutU32(old.data() + 46, 9);          // first symbol
  nble::PutI16(old.data() + 206, 150);       // height
  nble::PutI16(old.data() + 208, 250);       // width
  nble::PutU32(old.data() + 210, 1);         // frame kind
  old[222] = 0;
  struct Case {
    const std::vector<UInt8>* bytes;
    UInt32 size;
    UInt32 version;
    bool used;
  };
  const Case cases[] = {
      {&current, kGraphSettingsSize, kGraphSettingsTag, true},
      {&current, kGraphSettingsSize - 1, kGraphSettingsTag, false},
      {&current, kGraphSettingsOldSize, kGraphSettingsTag, false},
      {&old, kGraphSettingsOldSize, kGraphSettingsOldTag, true},
      {&old, kGraphSettingsOldSize - 2, kGraphSettingsOldTag, false},
      {&old, kGraphSettingsOldSize, kGraphSettingsTag, false},
  };
  for (const Case& c : cases) {
    std::vector<UInt8> bytes(*c.bytes);
    bytes.resize(std::max<size_t>(bytes.size(), c.size));
    UInt8 out[kGraphSettingsSize];
    std::memcpy(out, d, kGraphSettingsSize);
    EXPECT_EQ(GraphSettingsFromRecord(bytes.data(), c.size, c.version, out) != 0, c.used) << c.size;
    if (!c.used) {
      EXPECT_EQ(std::memcmp(out, d, kGraphSettingsSize), 0) << c.size;
    }
  }
  UInt8 out[kGraphSettingsSize];
  ASSERT_TRUE(GraphSettingsFromRecord(old.data(), kGraphSettingsOldSize, kGraphSettingsOldTag, out));
  EXPECT_EQ(nble::GetU32(out), kGraphSettingsTag);
  EXPECT_EQ(nble::GetU16(out + kGraphSetFlavor), 4);
  EXPECT_EQ(nble::GetU16(out + kGraphSetDecimals), 3);
  EXPECT_EQ(out[kGraphSetAlternate], 1);
  EXPECT_EQ(out[kGraphSetAlternateCopy], 1);
  EXPECT_EQ(nble::GetI16(out + kGraphSetPatterns), -3);
  EXPECT_EQ(nble::GetU32(out + kGraphSetSymbols), 9u);
  EXPECT_EQ(nble::GetI16(out + kGraphSetHeight), 150);
  EXPECT_EQ(nble::GetI16(out + kGraphSetWidth), 250);
  EXPECT_EQ(nble::GetU32(out + kGraphSetFrameKind), 1u);
}

}  // namespace
}  // namespace drawtest
