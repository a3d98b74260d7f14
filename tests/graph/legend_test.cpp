/*
** Legends: the rebuild makes one pair per plot entry (none for a single
** plot with a single entry) and decides whether the graph shows it;
** removing a plot removes exactly its pairs; each entry keeps its style
** across rebuilds; samples are sized from their style; and a stored
** styles list is used only when it fits its handle.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fuzz/fuzz_objects.h"
#include "graphs.h"
#include "om_classes.h"
#include "tests/graph/graph_test_plot.h"

namespace drawtest {
namespace {

using graphplot::NextPlot;
using graphplot::Plots;
using graphplot::PlotSetup;

// The edges run top, left, bottom, right, so the area is 100 high and 200 wide.
constexpr Rect kLegendPlotArea{20, 30, 120, 230};

class LegendTest : public graphplot::GraphPlotTest {
 protected:
  // Makes one plot per element, so {2, 2} gives two plots of two entries each. A plot copies
  // NextPlot() when it is created, which is why the set-up is written before each NewDisplay or
  // AddInnard. The list must not be empty, or there would be no graph to update. GraphUpdateLegend
  // comes last so that the graph has its legend before a test reads it.
  ObjectID NewGraph(std::vector<SInt32> entries, UInt32 kind = 2) {
    ObjectID graph = 0;
    for (SInt32 n : entries) {
      NextPlot() = PlotSetup{};
      NextPlot().entries = n;
      NextPlot().styleKind = kind;
      if (graph == 0) graph = NewDisplay(kTGraphClass, plotClass_, kLegendPlotArea);
      else AddInnard(graph, plotClass_, kLegendPlotArea);
    }
    GraphUpdateLegend(OMGetObjectData(graph), graph);
    return graph;
  }
  // The reference points into the legend's record, so take it afresh after messages rather than
  // keep it. The graph must already have a legend.
  static LegendRecord& Legend(ObjectID graph) {
    return *reinterpret_cast<LegendRecord*>(*OMGetObjectData(Graph(graph).legend));
  }
  // The count comes from the handle's size, and a nil handle gives an empty list. The ids are
  // copied, so they can be compared after later rebuilds.
  static std::vector<ObjectID> Pairs(ObjectID graph) {
    Handle h = Legend(graph).pairs;
    std::vector<ObjectID> ids;
    for (Size i = 0; h != nullptr && i < GetHandleSize(h) / Size(sizeof(ObjectID)); ++i)
      ids.push_back(reinterpret_cast<ObjectID*>(*h)[i]);
    return ids;
  }
  static LegendPairRecord& Pair(ObjectID pair) {
    return *reinterpret_cast<LegendPairRecord*>(*OMGetObjectData(pair));
  }
  // The receiver writes into storage lent by the caller. Both a pair and a bare legend symbol
  // answer this message.
  static LegendStyleEntry Sample(ObjectID pair) {
    LegendStyleEntry s{};
    LegendSampleMessage m{};
    m.header.target = pair;
    m.header.code = kLegendGetSample;
    m.sample = &s;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return s;
  }
  static OMStatus Rebuild(ObjectID graph) { return OMSendSimpleMsg(Graph(graph).legend, kLegendRebuildEntries); }
  static ObjectID PlotAt(ObjectID graph, UInt32 i) {
    return reinterpret_cast<ObjectID*>(*Graph(graph).display.innards)[i];
  }
};

TEST_F(LegendTest, OneEntryHasNoPairAndHidesTwoOfAKindShow) {
  const ObjectID single = NewGraph({1});
  // Set to shown first, so that the 0 found afterwards is the rebuild's own decision.
  Graph(single).legendShown = 1;
  ASSERT_EQ(Rebuild(single), kOMDone);
  EXPECT_TRUE(Pairs(single).empty());
  // With no pair to show, the style list still grows: TestPlot finds no room, enlarges the list to
  // one entry and stores its style there.
  EXPECT_EQ(Graph(single).legendShown, 0);
  /* The lone entry's style is still remembered. */
  EXPECT_EQ(LegendStylesCapacity(Legend(single).styles), 1);

  const ObjectID two = NewGraph({1, 1});
  ASSERT_EQ(Rebuild(two), kOMDone);
  const std::vector<ObjectID> pairs = Pairs(two);
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(Graph(two).legendShown, 1);
  EXPECT_EQ(Pair(pairs[0]).plot, PlotAt(two, 0));
  EXPECT_EQ(Pair(pairs[1]).plot, PlotAt(two, 1));
  EXPECT_TRUE(TextIs(Pair(pairs[0]).label, "Entry 1"));
  EXPECT_EQ(LegendStylesCount(Legend(two).styles), 2);
  /* The pairs stand one under the other. */
  EXPECT_GE(Bounds(pairs[1]).top, Bounds(pairs[0]).bottom);

  /* A choice the user made stands. */
  Graph(two).legendChosen = 1;
  Graph(two).legendShown = 0;
  ASSERT_EQ(Rebuild(two), kOMDone);
  EXPECT_EQ(Graph(two).legendShown, 0);
}

TEST_F(LegendTest, RemovingAPlotRemovesItsPairsAndReaddingAppendsThem) {
  const ObjectID graph = NewGraph({2, 2});
  ASSERT_EQ(Rebuild(graph), kOMDone);
  // The pairs stand plot by plot: 0 and 1 belong to the first plot, 2 and 3 to the second.
  const std::vector<ObjectID> before = Pairs(graph);
  ASSERT_EQ(before.size(), 4u);
  const ObjectID first = PlotAt(graph, 0), second = PlotAt(graph, 1);

  Handle onlySecond = NewHandle(sizeof(ObjectID));
  *reinterpret_cast<ObjectID*>(*onlySecond) = second;
  // The plots are replaced as a whole list, so leaving one out removes it. Pairs change at the
  // rebuild that follows. The test disposes both handles itself, after the last rebuild.
  LegendPlotsMessage set{};
  set.header.target = Graph(graph).legend;
  set.header.code = kLegendSetPlots;
  set.plots = onlySecond;
  ASSERT_EQ(OMSendMessage(&set.header), kOMDone);
  ASSERT_EQ(Rebuild(graph), kOMDone);
  // The ids must be the same ones, so the survivors are kept and not made anew.
  ASSERT_EQ(Pairs(graph), (std::vector<ObjectID>{before[2], before[3]}));
  EXPECT_FALSE(OMObjectIsReallyHere(before[0]));

  Handle both = NewHandle(2 * sizeof(ObjectID));
  reinterpret_cast<ObjectID*>(*both)[0] = first;
  reinterpret_cast<ObjectID*>(*both)[1] = second;
  set.plots = both;
  ASSERT_EQ(OMSendMessage(&set.header), kOMDone);
  ASSERT_EQ(Rebuild(graph), kOMDone);
  const std::vector<ObjectID> after = Pairs(graph);
  ASSERT_EQ(after.size(), 4u);
  // Pair order does not follow plot order: the list given was first, second, yet the pairs of the
  // returning plot go to the end, with entry indexes counted from 1.
  EXPECT_EQ(after[0], before[2]);   // the survivors keep their places
  EXPECT_EQ(after[1], before[3]);
  EXPECT_EQ(Pair(after[2]).plot, first);
  EXPECT_EQ(Pair(after[2]).entryIndex, 1);
  EXPECT_EQ(Pair(after[3]).entryIndex, 2);
  DisposeHandle(onlySecond);
  DisposeHandle(both);
}

TEST_F(LegendTest, RestylingAPairRestylesItsEntryWhichKeepsThatStyleAcrossRebuilds) {
  const ObjectID graph = NewGraph({1, 1});
  ASSERT_EQ(Rebuild(graph), kOMDone);
  ItemStyleAttributes style{};
  style.present = 0x08;
  ItemStyleMessage m{};
  m.header.target = Pairs(graph)[1];
  m.header.code = kItemSetStyle;
  m.style = &style;
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  // TestPlot counts the style messages it gets, so the pair passed the restyling on once, to its
  // own plot and to no other.
  EXPECT_EQ(Plots()[PlotAt(graph, 1)].restyled, 1);
  EXPECT_EQ(Plots()[PlotAt(graph, 0)].restyled, 0);
  EXPECT_EQ(style.present, 0x08);   // the caller's mask is given back
  /* The graph refreshes the legend after a restyle; the plots forget their
     styles at every rebuild and take them from the legend's list. */
  ASSERT_EQ(OMSendSimpleMsg(Graph(graph).legend, kLegendRefreshStyles), kOMDone);
  ASSERT_EQ(Rebuild(graph), kOMDone);
  // The second rebuild has to take back what the first one wrote, so a style that lasted only once
  // would be caught.
  ASSERT_EQ(Rebuild(graph), kOMDone);
  EXPECT_EQ(Sample(Pairs(graph)[1]).bytes[20], 77);
  EXPECT_EQ(Sample(Pairs(graph)[0]).bytes[20], 100);   // the first keeps its default
}

TEST_F(LegendTest, SamplesAreSizedFromTheirStyle) {
  struct Case {
    UInt32 kind;
    SInt16 marker;
    SInt16 height, width;
  };
  // Kinds 1 and 3 ignore the marker. The rest fit simple sums: kind 2 is twice the marker but at
  // least 12, so 3 gives 12 and 8 gives 16; kind 4 has that height and is 8 wider, 16 by 24 for
  // marker 8; kind 5 is twice the marker plus 10, so 8 gives 26.
  const Case cases[] = {{1, 9, 12, 12}, {3, 9, 12, 12}, {2, 3, 12, 12}, {2, 8, 16, 16},
                        {4, 3, 12, 20}, {4, 8, 16, 24}, {5, 3, 16, 16}, {5, 8, 26, 26}};
  for (const Case& c : cases) {
    ObjectID symbol = OMNewObject(kTLegendSymbolClass, document_);
    ASSERT_NE(symbol, 0u);
    EXPECT_EQ(Bounds(symbol), (Rect{0, 0, 12, 12}));
    LegendStyleEntry s{};
    std::memcpy(s.bytes, &c.kind, 4);
    // The size is 16.16 fixed point with a half added, so marker 8 is sent as 8.5. The expected 16
    // is twice 8 and not 17: the fraction is dropped before doubling.
    const Fixed size = Fixed(c.marker) << 16 | 0x8000;
    std::memcpy(s.bytes + 8, &size, 4);
    LegendSampleMessage m{};
    m.header.target = symbol;
    m.header.code = kLegendSymbolSetSample;
    m.sample = &s;
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
    const Rect b = Bounds(symbol);
    EXPECT_EQ(b.bottom - b.top, c.height) << c.kind << " " << c.marker;
    EXPECT_EQ(b.right - b.left, c.width) << c.kind << " " << c.marker;
    OMDisposeObject(&symbol);
  }
}

TEST_F(LegendTest, ASampleIsStyledThroughItsKindAndRefitsToANewMarkerSize) {
  ObjectID symbol = OMNewObject(kTLegendSymbolClass, document_);
  ASSERT_NE(symbol, 0u);
  LegendStyleEntry s{};
  const UInt32 kind = 4;   // a line with a marker
  std::memcpy(s.bytes, &kind, 4);
  const Fixed size = 3 << 16;
  std::memcpy(s.bytes + 8, &size, 4);
  LegendSampleMessage set{};
  set.header.target = symbol;
  set.header.code = kLegendSymbolSetSample;
  set.sample = &s;
  ASSERT_EQ(OMSendMessage(&set.header), kOMDone);

  ItemStyleAttributes a{};
  a.present = 0x4000 | 0x8000 | kStylePenWidth;   // marker kind and size, line width
  a.plotSymbol = 9;
  a.plotSymbolSize = 8 << 16;
  a.penWidth = 2 << 16;
  ItemStyleMessage m{};
  m.header.target = symbol;
  m.header.code = kItemSetStyle;
  m.style = &a;
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  const LegendStyleEntry now = Sample(symbol);
  // The style follows the four-byte kind, hence the offset of 4. The marker size written at byte 8
  // above is therefore four bytes into this struct.
  SymbolLineStyle style;
  std::memcpy(&style, now.bytes + 4, sizeof style);
  EXPECT_EQ(SInt32(style.symbol.kind), 9);
  EXPECT_EQ(Fixed(style.symbol.size), 8 << 16);
  EXPECT_EQ(Fixed(style.lineWidth), 2 << 16);
  // The sample was set with marker 3, which for this kind means 12 by 20. Restyling to 8 must
  // refit the bounds, not only store the size.
  EXPECT_EQ(Bounds(symbol), (Rect{0, 0, 16, 24}));

  // Starts with an empty mask, so the marker bit checked below was set by the symbol's answer.
  ItemStyleAttributes got{};
  m.header.code = kItemGetStyle;
  m.style = &got;
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  EXPECT_EQ(UInt32(got.plotSymbol), 9u);
  EXPECT_EQ(UInt32(got.plotSymbolSize), UInt32(8 << 16));
  EXPECT_EQ(Fixed(got.penWidth), 2 << 16);
  EXPECT_NE(got.present & 0x4000, 0);
  OMDisposeObject(&symbol);
}

/* The legend's stored form with its styles list replaced by `styles`. */
std::vector<UInt8> StoredWithStyles(ObjectID legend, const std::vector<UInt8>& styles) {
  // Works only for a legend without a styles list, whose stored form ends in that zero size. With
  // a list present, the cut would remove list data instead. The new size counts bytes, header
  // included, not entries.
  std::vector<UInt8> bytes = graphplot::StoredBytes(legend);
  /* The legend's list is nil: its last four bytes are a size of 0. */
  bytes.resize(bytes.size() - 4);
  const UInt32 size = UInt32(styles.size());
  bytes.insert(bytes.end(), reinterpret_cast<const UInt8*>(&size), reinterpret_cast<const UInt8*>(&size) + 4);
  bytes.insert(bytes.end(), styles.begin(), styles.end());
  return bytes;
}

TEST_F(LegendTest, AStoredStylesListIsUsedOnlyWhenItFitsItsHandle) {
  struct Case {
    SInt16 capacity, count;
    UInt32 entries;   /* entries actually stored */
    bool kept;
  };
  // A list is kept when neither number is negative, the count is within the capacity, and the
  // handle holds exactly the header plus capacity entries. Unused room is fine, as in {3, 1, 3},
  // and so is an empty list.
  const Case cases[] = {
      {2, 2, 2, true}, {3, 1, 3, true}, {0, 0, 0, true},
      {5, 2, 2, false},    // capacity beyond the handle
      {2, 3, 2, false},    // count beyond capacity
      {-1, 0, 0, false},   // negative capacity
      {1, -2, 1, false},   // negative count
      {1, 1, 2, false},    // a handle longer than its capacity
  };
  ObjectID legend = OMNewObject(kTLegendClass, document_);
  ASSERT_NE(legend, 0u);
  for (const Case& c : cases) {
    std::vector<UInt8> styles(kLegendStylesHeader + kLegendStyleEntrySize * c.entries, 0x11);
    std::memcpy(styles.data(), &c.capacity, 2);
    std::memcpy(styles.data() + 2, &c.count, 2);
    const std::vector<UInt8> bytes = StoredWithStyles(legend, styles);
    ObjectID copy = OMNewObject(kTLegendClass, document_);
    // Reading succeeds even for a bad list: the legend still loads, and only the list is dropped
    // to nil.
    ASSERT_EQ(graphplot::ReadBytes(copy, bytes), kOMDone) << c.capacity << " " << c.count;
    const LegendRecord& r = *reinterpret_cast<LegendRecord*>(*OMGetObjectData(copy));
    EXPECT_EQ(r.styles != nullptr, c.kept) << c.capacity << " " << c.count << " " << c.entries;
    if (c.kept) {
      EXPECT_EQ(LegendStylesCapacity(r.styles), c.capacity);
      EXPECT_EQ(LegendStylesCount(r.styles), c.count);
    }
    OMDisposeObject(&copy);
  }
  OMDisposeObject(&legend);
}

}  // namespace
}  // namespace drawtest
