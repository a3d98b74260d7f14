/*
** A fixture plot for the graph and legend tests: the display fixture's
** innard answering the plot questions a graph and its legend ask, from a
** set-up each plot is given: axis kinds, gathered bounds, equal axes,
** axis titles and legend entries of one style kind. Its entries take a
** remembered style from the legend's list when the list has room and the
** kind matches, as the plots' style assignment does.
*/
#ifndef NB_TESTS_GRAPH_GRAPH_TEST_PLOT_H
#define NB_TESTS_GRAPH_GRAPH_TEST_PLOT_H

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fuzz/fuzz_objects.h"
#include "graphs.h"
#include "tests/draw/display_fixture.h"

namespace graphplot {

struct PlotSetup {
  UInt32 kinds[4] = {6, 6, 0, 0};
  PlotAxisBounds bounds[2]{};
  UInt8 equal = 0;
  std::string titles[2];
  SInt32 entries = 1;
  UInt32 styleKind = 2;
  /* filled by the plot */
  std::vector<LegendStyleEntry> styles;
  int restyled = 0;
};

inline std::map<ObjectID, PlotSetup>& Plots() {
  static std::map<ObjectID, PlotSetup> plots;
  return plots;
}
/* What the next plot made starts with. */
inline PlotSetup& NextPlot() {
  static PlotSetup next;
  return next;
}

inline void Widen(PlotAxisBounds& into, const PlotAxisBounds& b) {
  if (b.lower < into.lower) into.lower = b.lower;
  if (b.upper > into.upper) into.upper = b.upper;
  if (b.axisVariable != 0) into.axisVariable = b.axisVariable;
}

/* A fresh style: the kind, then a byte telling the entry apart. */
inline LegendStyleEntry FreshStyle(UInt32 kind, int serial) {
  LegendStyleEntry e{};
  std::memcpy(e.bytes, &kind, sizeof kind);
  e.bytes[20] = UInt8(serial);
  return e;
}

inline OMStatus TestPlot(OMMessage* m) {
  if (m->code == kOMCreate && m->target != 0) Plots()[m->target] = NextPlot();
  auto it = Plots().find(m->target);
  if (m->target == 0 || it == Plots().end()) return drawtest::TestInnard(m);
  PlotSetup& p = it->second;
  switch (m->code) {
    case kPlotAxisKinds: std::memcpy(OMArgs<PlotAxisKindsMessage>(m).kinds, p.kinds, sizeof p.kinds); return kOMDone;
    case kPlotAxisBounds: {
      PlotAxisBounds* b = OMArgs<PlotAxisBoundsMessage>(m).bounds;
      Widen(b[0], p.bounds[0]);
      Widen(b[1], p.bounds[1]);
      return kOMDone;
    }
    case kPlotWantsEqualAxes: OMArgs<ItemByteMessage>(m).value = p.equal; return kOMDone;
    case kPlotAxisTitle: {
      auto& a = OMArgs<PlotAxisTitleMessage>(m);
      const std::string& t = p.titles[a.dimension == 0 ? 0 : 1];
      a.title[0] = UInt8(t.size());
      std::memcpy(a.title + 1, t.data(), t.size());
      return kOMDone;
    }
    case kPlotLegendEntryCount: OMArgs<PlotEntryCountMessage>(m).count = p.entries; return kOMDone;
    case kPlotLegendEntries: {
      auto& a = OMArgs<PlotLegendEntriesMessage>(m);
      a.tally->kindCounts[p.styleKind - 1] = SInt16(a.tally->kindCounts[p.styleKind - 1] + p.entries);
      p.styles.clear();
      Handle list = a.styles;
      for (SInt32 i = 0; i < p.entries; ++i) {
        const SInt16 capacity = LegendStylesCapacity(list), used = LegendStylesCount(list);
        LegendStyleEntry e = FreshStyle(p.styleKind, 100 + used);
        if (used < capacity) {
          const auto* stored = reinterpret_cast<const LegendStyleEntry*>(*list + kLegendStylesHeader) + used;
          UInt32 kind;
          std::memcpy(&kind, stored->bytes, sizeof kind);
          if (kind == p.styleKind) e = *stored;
        } else {
          SetHandleSize(list, Size(kLegendStylesHeader + kLegendStyleEntrySize * UInt32(used + 1)));
          reinterpret_cast<SInt16*>(*list)[0] = SInt16(used + 1);
        }
        reinterpret_cast<LegendStyleEntry*>(*list + kLegendStylesHeader)[used] = e;
        reinterpret_cast<SInt16*>(*list)[1] = SInt16(used + 1);
        p.styles.push_back(e);
      }
      a.count = p.entries;
      return kOMDone;
    }
    case kPlotLegendEntry: {
      auto& a = OMArgs<PlotLegendEntryMessage>(m);
      if (a.entry < 1 || a.entry > SInt16(p.styles.size())) return kOMNotHandled;
      *a.style = p.styles[size_t(a.entry - 1)];
      const std::string label = "Entry " + std::to_string(a.entry);
      a.label[0] = UInt8(label.size());
      std::memcpy(a.label + 1, label.data(), label.size());
      return kOMDone;
    }
    case kItemSetStyle: {
      /* A restyled entry takes the mark 77. */
      const SInt16 entry = OMArgs<PlotEntryStyleMessage>(m).entry;
      if (entry >= 1 && entry <= SInt16(p.styles.size())) p.styles[size_t(entry - 1)].bytes[20] = 77;
      p.restyled += 1;
      return kOMDone;
    }
    case kInnardGetBlock: OMArgs<DisplaySourceMessage>(m).source = DisplaySourceRecord{}; return kOMDone;
    /* Undo restores a plot from its stored state. */
    case kOMUnflatten: return drawtest::TestItem(m);
    case kOMDispose: {
      const OMStatus status = drawtest::TestInnard(m);
      Plots().erase(m->target);
      return status;
    }
    default: return drawtest::TestInnard(m);
  }
}

/* The object's stored form, bytes as written. */
inline std::vector<UInt8> StoredBytes(ObjectID object) {
  ObjectID stream = nbfuzz::NewMemoryStream();
  FlattenMessage f{};
  f.header.target = object;
  f.header.code = kOMFlatten;
  f.stream = stream;
  EXPECT_EQ(OMSendMessage(&f.header), kOMDone);
  SInt32 length = 0;
  ReturnStreamLength(stream, &length);
  std::vector<UInt8> bytes(static_cast<size_t>(length));
  nbfuzz::Rewind(stream);
  EXPECT_EQ(DataStreamRead(stream, bytes.data(), UInt32(length)), kOMDone);
  OMDisposeObject(&stream);
  return bytes;
}

/* Reads `bytes` into the object over its record. */
inline OMStatus ReadBytes(ObjectID object, const std::vector<UInt8>& bytes) {
  ObjectID in = nbfuzz::InputStream(bytes.data(), bytes.size());
  nbfuzz::Rewind(in);
  UnflattenMessage u{};
  u.header.target = object;
  u.header.code = kOMUnflatten;
  u.stream = in;
  u.data = OMGetObjectData(object);
  const OMStatus status = OMSendMessage(&u.header);
  OMDisposeObject(&in);
  return status;
}

inline PlotAxisBounds Range(float lower, float upper) {
  PlotAxisBounds b{};
  b.lower = lower;
  b.upper = upper;
  return b;
}

/* The graph tests' fixture: the display world with the fixture plot's
   class, the plots forgotten before each test. */
class GraphPlotTest : public drawtest::DisplayTestBase {
 protected:
  void SetUp() override {
    DisplayTestBase::SetUp();
    Plots().clear();
    NextPlot() = PlotSetup{};
    plotClass_ = AddClass(TestPlot, innardClass_, "TestPlot", 'TPlt');
  }
  /* A graph of one plot gathering these bounds, laid out on `area`. */
  ObjectID NewLaidOutGraph(const PlotAxisBounds& x, const PlotAxisBounds& y, Rect area) {
    NextPlot().bounds[0] = x;
    NextPlot().bounds[1] = y;
    const ObjectID graph = NewDisplay(kTGraphClass, plotClass_, area);
    SetBounds(graph, area);
    EXPECT_EQ(OMSendSimpleMsg(graph, kDisplayObjectSync), kOMDone);
    return graph;
  }
  static GraphRecord& Graph(ObjectID graph) { return *GraphRecordOf(OMGetObjectData(graph)); }
  /* The first axis of a dimension (0 x, 1 y), 0 for none. */
  static ObjectID Axis(ObjectID graph, int d) {
    Handle list = d == 0 ? Graph(graph).xAxes : Graph(graph).yAxes;
    return list == nullptr ? 0 : *reinterpret_cast<ObjectID*>(*list);
  }

  ClassID plotClass_ = 0;
};

}  // namespace graphplot

#endif
