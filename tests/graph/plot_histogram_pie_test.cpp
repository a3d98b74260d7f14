/*
** Histogram and pie chart: bars over bins from the named parameters (a
** missing value's bin left empty), the histogram's bounds, its stored
** block; the slice angles of the pie (shares of the circle, the zero,
** negative and missing totals and values that give no slice).
*/
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "analysis_display.h"
#include "graph/plot_pie_internal.h"
#include "om_changes.h"
#include "view_shapes.h"
#include "platform/fixmath/fixmath.h"
#include "platform/little_endian.h"
#include "support/pascal_text.h"
#include "support/qd_ascii.h"
#include "support/string_lists.h"
#include "value_text.h"
#include "tests/graph/graph_fixture.h"
#include "tests/graph/plot_fixture.h"

namespace plottest {
namespace {

// Both chart kinds are tested in the same order: World().output is filled before NewPlot, named
// parameters go in afterwards because their store belongs to the plot, and Relayout then has the
// plot work out its bounds or slices again. Drawing is judged by pixels, with the expected places
// taken from the axes' own mapping functions.
class Charts : public PlotTest {
 protected:
  // Stores x as an eight-byte value with id 1. Parameters() sends a count message first, so the
  // store exists by the time the value is added.
  void SetDouble(ObjectID plot, const char* key, double x) {
    Str255 k;
    nbtest::SetPascal(k, key);
    ASSERT_EQ(ParameterAddValue(Parameters(plot), k, 1, sizeof x, &x), kOMDone);
  }
  /* The pixel of a value on the plot's axis of `dimension`. */
  static SInt16 Pixel(ObjectID plot, int dimension, float value) {
    // The mapping is asked of the axis itself, so expected positions follow wherever the layout
    // put it. The function gives a Fixed, rounded here to a whole pixel; an axis without a
    // function gives 0.
    ObjectID x = 0, y = 0;
    PlotGetAxes(OMGetObjectData(plot), &x, &y);
    AxisMappingMessage m{};
    m.header.target = dimension == 0 ? x : y;
    m.header.code = kAxisGetMapping;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return m.function == nullptr ? SInt16(0) : FixRound(m.function(m.context, value, nullptr));
  }
  /* The graph tests' stored-form helpers. */
  struct Blocks : graphtest::GraphTest {
    using GraphTest::Read;
    using GraphTest::Stored;
  };
  // Blocks republishes the two GraphTest helpers through using-declarations, so they can be called
  // here without Charts deriving from that fixture.
  static std::string Stored(ObjectID object) { return Blocks::Stored(object); }
  static OMStatus Read(ObjectID object, const std::string& bytes) { return Blocks::Read(object, bytes); }
  // Any colour that differs from the port's corner pixel counts as ink, so (0, 0) must stay
  // background. The plots' areas begin 20 down and 30 across, clear of it.
  bool Ink(int h, int v) const { return nbtest::PortPixel(port_, SInt16(h), SInt16(v)) != nbtest::PortPixel(port_, 0, 0); }
};

TEST_F(Charts, HistogramBarsStandOverTheirBinsAndAMissingValueLeavesItsBinEmpty) {
  World().output = {{kPlotItemValues, 1, Column({3, kMissing, 5})}};
  const ObjectID plot = NewPlot(kTHistogramClass, Rect{20, 30, 320, 330});
  // Three rows from edge 10 with width 2 give the bins 10 to 12, 12 to 14 and 14 to 16. The
  // missing row still takes its bin, so the x bounds end at 16 and not at 14.
  SetDouble(plot, "leftMostEdge", 10);
  SetDouble(plot, "constantWidth", 2);
  Relayout();
  PlotAxisBounds bounds[2];
  Bounds(plot, bounds);
  EXPECT_FLOAT_EQ(bounds[0].lower, 10);
  EXPECT_FLOAT_EQ(bounds[0].upper, 16);
  EXPECT_FLOAT_EQ(bounds[1].lower, 0);
  EXPECT_FLOAT_EQ(bounds[1].upper, 5);

  // No kOMRunTask steps follow, so the bars must all be on the port when this one message returns.
  ASSERT_EQ(OMSendSimpleMsg(plot, kPlotDraw), kOMDone);
  const SInt16 base = Pixel(plot, 1, 0), top3 = Pixel(plot, 1, 3), top5 = Pixel(plot, 1, 5);
  const SInt16 x10 = Pixel(plot, 0, 10), x12 = Pixel(plot, 0, 12), x14 = Pixel(plot, 0, 14), x16 = Pixel(plot, 0, 16);
  // The checks below keep a few pixels' distance from edges and tops; these two guards make sure
  // the bars are large enough for that to mean something.
  ASSERT_LT(x10 + 4, x12);
  ASSERT_LT(top5 + 4, top3);
  const int middle3 = (base + top3) / 2;
  /* Sides at the bins' edges, tops at the values, nothing over [12, 14]. */
  for (int h : {int(x10), int(x12), int(x14), int(x16)}) {
    // The edges at 10 and 12 belong to the bar of 3 and those at 14 and 16 to the bar of 5, so
    // each side is probed halfway up its own bar.
    const int v = h <= x12 ? middle3 : (base + top5) / 2;
    // A side may be drawn on the pixel at the edge or on the one just before it, so either counts.
    EXPECT_TRUE(Ink(h, v) || Ink(h - 1, v)) << h;
  }
  EXPECT_TRUE(Ink((x10 + x12) / 2, top3) || Ink((x10 + x12) / 2, top3 - 1));
  EXPECT_TRUE(Ink((x14 + x16) / 2, top5) || Ink((x14 + x16) / 2, top5 - 1));
  // The scan down the middle of the empty bin stops short of the base, where a line along zero
  // would count as ink.
  for (int v = top5 - 3; v < base - 2; ++v) EXPECT_FALSE(Ink((x12 + x14) / 2, v)) << v;
  for (int v = top5 - 3; v < top3 - 2; ++v) EXPECT_FALSE(Ink((x10 + x12) / 2, v)) << "above the first bar at " << v;

  /* Without one of the bin parameters nothing is drawn. */
  const Rect all{0, 0, 400, 400};
  // The bars of the first drawing must go, or the scan below would find their sides.
  EraseRect(&all);
  Str255 key;
  nbtest::SetPascal(key, "constantWidth");
  ParameterRemoveAllValues(Parameters(plot), key);
  ASSERT_EQ(OMSendSimpleMsg(plot, kPlotDraw), kOMDone);
  for (int h = x10 - 2; h <= x16 + 2; ++h) EXPECT_FALSE(Ink(h, middle3)) << h;
}

TEST_F(Charts, WithBinLabelsTheBarsFillTheCategoryBands) {
  World().output = {{kPlotItemValues, 1, Column({3, 5, 2})}, {kPlotItemCellNames, 1, Column({1, 2, 3})}};
  const ObjectID plot = NewPlot(kTHistogramClass, Rect{20, 30, 320, 330});
  /* Parameters do not count when the analysis gives bin labels. */
  SetDouble(plot, "leftMostEdge", 100);
  // Taken at their word, these values would put three bins over 100 to 250 on a numeric axis. The
  // nominal axis found below shows that the labels won.
  SetDouble(plot, "constantWidth", 50);
  Relayout();
  ObjectID x = 0, y = 0;
  PlotGetAxes(OMGetObjectData(plot), &x, &y);
  ASSERT_EQ(OMGetObjectClass(x), ObjectID(kTNominalAxisClass));
  ASSERT_EQ(OMSendSimpleMsg(plot, kPlotDraw), kOMDone);
  AxisMappingMessage m{};
  m.header.target = x;
  m.header.code = kAxisGetMapping;
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  // A nominal axis is asked by level, not by value: the level number travels as a two-byte key in
  // a handle and the value argument is a plain 0. The handle is this lambda's to dispose of.
  auto level = [&](SInt16 k) {
    Handle key = NewHandle(2);
    std::memcpy(*key, &k, 2);
    const double pixel = Fix2X(m.function(m.context, 0, reinterpret_cast<SInt16* const*>(key)));
    DisposeHandle(key);
    return pixel;
  };
  // The distance between neighbouring levels is the width of one band. It has to be well above the
  // two pixels of tolerance used at the outer edge.
  const double step = level(2) - level(1);
  ASSERT_GT(step, 10);
  // Halfway up to 2, the smallest of the three values, is a height that every bar covers.
  const int v = (Pixel(plot, 1, 0) + Pixel(plot, 1, 2)) / 2;
  /* The filled bars run side by side over the bands, from half a band
     before level 1 to half a band after level 3, and no further. */
  for (int h = int(std::lround(level(1))); h <= int(std::lround(level(3) + step / 2)) - 2; ++h)
    EXPECT_TRUE(Ink(h, v)) << h;
  for (int h = int(std::lround(level(3) + step / 2)) + 2; h < 400; ++h) EXPECT_FALSE(Ink(h, v)) << h;
}

TEST_F(Charts, HistogramStoredBlockIsATagAndZerosAndAnotherTagIsRefused) {
  World().output = {{kPlotItemValues, 1, Column({1, 2})}};
  const ObjectID plot = NewPlot(kTHistogramClass);
  const std::string stored = Stored(plot);
  // The size is checked before the substr below, which counts back from the end: the histogram's
  // own block is the last 24 bytes, a four-byte tag and 20 more.
  ASSERT_GE(stored.size(), 24u + kPlotBlockSize);
  std::string own = stored.substr(stored.size() - 24);
  EXPECT_EQ(nble::GetU32(reinterpret_cast<const UInt8*>(own.data())), 0x00010001u);
  EXPECT_EQ(own.substr(4), std::string(20, '\0'));
  EXPECT_EQ(Read(plot, stored), kOMDone);
  std::string wrong = stored;
  // Only the tag changes, so the refusal can come from nothing else in the block.
  nble::PutU32(reinterpret_cast<UInt8*>(wrong.data()) + wrong.size() - 24, 0x00010002);
  EXPECT_EQ(Read(plot, wrong), kOMWrongRecordVersion);
  // One byte short must be reported as the end of the data, not as a wrong version.
  EXPECT_EQ(Read(plot, stored.substr(0, stored.size() - 1)), eofErr);
}

/* The angles of the pie's slices, in slice order. */
std::vector<std::pair<int, int>> SliceAngles(ObjectID pie) {
  // The pie keeps a handle of slice object IDs directly behind its PlotData, four bytes to an ID.
  // A null handle means no slices and gives an empty list, which is what the bad totals expect.
  std::vector<std::pair<int, int>> out;
  Handle h = OMGetObjectData(pie);
  Handle slices = nullptr;
  std::memcpy(&slices, *h + sizeof(PlotData), sizeof slices);
  const size_t n = slices == nullptr ? 0 : size_t(GetHandleSize(slices) / 4);
  for (size_t i = 0; i < n; ++i) {
    const ObjectID slice = reinterpret_cast<const ObjectID*>(*slices)[i];
    EXPECT_EQ(OMGetObjectClass(slice), ObjectID(kTArcClass));
    const auto* arc = reinterpret_cast<const ArcRecord*>(*OMGetObjectData(slice));
    out.emplace_back(arc->startAngle, arc->arcExtent);
  }
  return out;
}

TEST_F(Charts, PieSlicesShareTheCircleAndABadTotalDrawsThePlainCircle) {
  struct Case {
    std::vector<double> values;
    std::vector<std::pair<int, int>> arcs;
  } cases[] = {
      {{1, 1, 2}, {{0, 90}, {90, 90}, {180, 180}}},
      {{2, kMissing, -1, 2}, {{0, 180}, {180, 180}}},  /* no slice for missing or negative values */
      {{0, 0}, {}},                                      /* total 0 */
      {{1, -4}, {}},                                     /* total below 0 */
  };
  // In the second case the 2s get 180 each because they share 4; had the -1 been taken off, each
  // would ask for 2/3 of the circle, or 240. In the last case the sum of 1 and -4 is -3, and that
  // refuses the slices although one value is positive.
  for (const Case& c : cases) {
    World().output = {{kPlotItemValues, 1, Column(c.values)}, {kPlotItemCellNames, 1, Column({1, 2, 3, 4})}};
    const ObjectID pie = NewPlot(kTPieChartClass, Rect{20, 30, 220, 230});
    Relayout();
    EXPECT_EQ(SliceAngles(pie), c.arcs) << c.values.size();
    EXPECT_EQ(AskByte(pie, kPlotTakesNoAxes), 1);
    const Rect all{0, 0, 400, 400};
    // Earlier cases drew in the same place, and their slices would ink the centre that the plain
    // circle must leave clear.
    EraseRect(&all);
    ASSERT_EQ(OMSendSimpleMsg(pie, kPlotDraw), kOMDone);
    const Rect b = Data(pie).innard.item.bounds;
    /* The plain circle is outlined: its leftmost point is inked, its
       centre is not. */
    if (c.arcs.empty()) {
      EXPECT_TRUE(Ink(b.left, (b.top + b.bottom) / 2));
      EXPECT_FALSE(Ink((b.left + b.right) / 2, (b.top + b.bottom) / 2));
    }
    // NewPlot overwrites graph_ on the next round, so each graph is disposed of here, through a
    // copy of its ID.
    ObjectID graph = graph_;
    OMDisposeObject(&graph);
  }
}

TEST_F(Charts, APieWithoutLabelsWritesItsOwnFromTheBins) {
  // The templates must be in place before the relayout that writes the labels.
  nbtest::SetIndString(616, 2, "^0");  /* the program's placeholders */
  nbtest::SetIndString(616, 3, "^1");
  nbtest::SetIndString(20105, 1, "^0 to ^1");
  World().output = {{kPlotItemValues, 1, Column({1, 3})}};
  const ObjectID pie = NewPlot(kTPieChartClass);
  // Two bins follow, 0 to 10 and 10 to 20. The values 1 and 3 share 4, so the slices are 90 and
  // 270 degrees.
  SetDouble(pie, "leftMostEdge", 0);
  SetDouble(pie, "constantWidth", 10);
  Relayout();
  EXPECT_EQ(SliceAngles(pie), (std::vector<std::pair<int, int>>{{0, 90}, {90, 270}}));
  ObjectID labels = 0;
  // The label variable's ID is read by its offset: behind PlotData come the handle of slices, four
  // more bytes and then the ID. A change to the pie's data layout has to be followed here and in
  // the next test.
  std::memcpy(&labels, *OMGetObjectData(pie) + sizeof(PlotData) + sizeof(Handle) + 4, sizeof labels);
  ASSERT_NE(labels, 0u);
  ASSERT_EQ(GetVariableRowCount(labels), 2);
  Str255 text{};
  // Rows count from 1, so row 2 is the bin from 10 to 20.
  ASSERT_EQ(GetValueAsText(labels, 2, text), noErr);
  const std::string second(reinterpret_cast<const char*>(text + 1), text[0]);
  EXPECT_NE(second.find("10"), std::string::npos) << second;
  EXPECT_NE(second.find("20"), std::string::npos) << second;
  PlotEntryCountMessage entries{};
  entries.header.target = pie;
  entries.header.code = kPlotLegendEntryCount;
  ASSERT_EQ(OMSendMessage(&entries.header), kOMDone);
  EXPECT_EQ(entries.count, 2) << "one legend entry per slice label";
  ObjectID graph = graph_;
  OMDisposeObject(&graph);
  EXPECT_FALSE(OMObjectIsReallyHere(labels)) << "the pie's own label variable goes with it";
  // The string lists outlive the fixture's world, so they are dropped before another test can meet
  // them.
  nbtest::ForgetIndStrings();
}

/* The bin labels take the number format of the pie's own graph, not the
   graph defaults', and follow it when the graph's format changes. */
TEST_F(Charts, APiesBinLabelsTakeItsGraphsNumberFormat) {
  nbtest::SetIndString(616, 2, "^0");
  nbtest::SetIndString(616, 3, "^1");
  nbtest::SetIndString(20105, 1, "^0 to ^1");
  World().output = {{kPlotItemValues, 1, Column({1, 3})}};
  const ObjectID pie = NewPlot(kTPieChartClass);
  // The bins run from 1.4 to 2.6 and from 2.6 to 3.8, numbers whose text differs with each count
  // of decimals below.
  SetDouble(pie, "leftMostEdge", 1.4);
  SetDouble(pie, "constantWidth", 1.2);
  // The variable's ID is fetched anew on each call, so the lambda still works if a format change
  // makes the pie replace the variable. No variable or no text gives an empty string, which
  // matches no case.
  auto label = [&](SInt32 row) {
    ObjectID labels = 0;
    std::memcpy(&labels, *OMGetObjectData(pie) + sizeof(PlotData) + sizeof(Handle) + 4, sizeof labels);
    Str255 text{};
    if (labels == 0 || GetValueAsText(labels, row, text) != noErr) return std::string();
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
  };
  struct Case {
    UInt16 digits;
    UInt8 flavor;
    const char* first;
    const char* second;
  } cases[] = {
      {2, kFlavorFixed, "1.40 to 2.60", "2.60 to 3.80"},
      {1, kFlavorFixed, "1.4 to 2.6", "2.6 to 3.8"},
      {4, kFlavorFixed, "1.4000 to 2.6000", "2.6000 to 3.8000"},
  };
  for (const Case& c : cases) {
    const NumberInfo info{c.digits, c.flavor, 0};
    ASSERT_EQ(SetDisplayObjectNumberInfo(graph_, &info), kOMDone);
    // The format is set on the graph but the sync goes to the pie alone, with no full relayout;
    // that must be enough to rewrite the labels.
    ASSERT_EQ(OMSendSimpleMsg(pie, kDisplayObjectSync), kOMDone);
    EXPECT_EQ(label(1), c.first) << c.digits;
    EXPECT_EQ(label(2), c.second) << c.digits;
  }
  ObjectID graph = graph_;
  OMDisposeObject(&graph);
  nbtest::ForgetIndStrings();
}

}  // namespace
}  // namespace plottest

namespace {

using nbpie::PieArc;

TEST(PieArcs, SlicesShareTheCircleInProportion) {
  struct Case {
    std::vector<double> values;
    std::vector<std::optional<std::pair<int, int>>> arcs;
  } cases[] = {
      {{1, 1, 2}, {{{0, 90}}, {{90, 90}}, {{180, 180}}}},
      {{1, 1, 1}, {{{0, 120}}, {{120, 120}}, {{240, 120}}}},
      {{1, 2}, {{{0, 120}}, {{120, 240}}}},
      /* Missing and negative values have no slice and take no angle. */
      {{1, NAN, 1, -3, 2}, {{{0, 90}}, std::nullopt, {{90, 90}}, std::nullopt, {{180, 180}}}},
      {{0, 3}, {{{0, 0}}, {{0, 360}}}},
  };
  // The slices are laid end to end. In the fourth case the total is 4, so each 1 gets 90 degrees,
  // and the third value starts at 90 because the missing one before it moved nothing on. A zero
  // beside a positive value does have a slice, of extent 0.
  for (const Case& c : cases) {
    double total = 0;
    for (double v : c.values)
      if (std::isfinite(v) && v > 0) total += v;
    const auto arcs = nbpie::PieArcs(c.values, total);
    // The result runs parallel to the values, with an empty entry where there is no slice, so
    // index i means the same row in both.
    ASSERT_EQ(arcs.size(), c.arcs.size());
    for (size_t i = 0; i < arcs.size(); ++i) {
      ASSERT_EQ(arcs[i].has_value(), c.arcs[i].has_value()) << i;
      if (!arcs[i]) continue;
      EXPECT_EQ(arcs[i]->start, c.arcs[i]->first) << i;
      EXPECT_EQ(arcs[i]->arc, c.arcs[i]->second) << i;
    }
  }
}

TEST(PieArcs, ATotalOfZeroNegativeOrNoNumberGivesNoSlices) {
  for (double total : {0.0, -4.0, double(NAN), double(INFINITY)}) {
    const auto arcs = nbpie::PieArcs({1, 1, 2}, total);
    // Even a refused total gives one entry per value, all of them empty.
    ASSERT_EQ(arcs.size(), 3u);
    for (const auto& a : arcs) EXPECT_FALSE(a.has_value()) << total;
  }
  // A good total is not enough: with no positive value among them, zeros get no slice either,
  // unlike the zero next to a 3 in the test above.
  for (const auto& a : nbpie::PieArcs({0, 0, NAN}, 1)) EXPECT_FALSE(a.has_value());
}

}  // namespace
