// A graph's update drawing: a 400 by 300 graph with two real axes (major
// and minor ticks, grid lines at the major ticks, labels, titles), its
// frame and a legend of 16 entries, drawn whole as the view's update draws
// it. The plot itself draws nothing, so the time is the graph's own: it
// must stay within 2 ms. Also timed: a relayout of the same graph over
// unchanged data (which changes nothing).
//
// Columns: none; the plot draws nothing and reads no data.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "graphs.h"
#include "innards.h"
#include "platform/quickdraw/quickdraw.h"
#include "graph/two_real_axes_plot.h"
#include "view_page.h"

namespace {

constexpr SInt32 kEntries = 16;
constexpr Rect kPlotArea{40, 60, 340, 460};

void Put(StringPtr into, const std::string& text) {
  into[0] = UInt8(text.size());
  std::memcpy(into + 1, text.data(), text.size());
}

LegendStyleEntry MarkerStyle(SInt32 entry) {
  LegendStyleEntry e{};
  const UInt32 kind = kLevelSymbolStyle;
  std::memcpy(e.bytes, &kind, 4);
  const SymbolStyle symbol{SInt32(entry % 16 + 1), 0x00038000, RGBColor{UInt16(entry * 4000), 0, 0}};
  std::memcpy(e.bytes + 4, &symbol, sizeof symbol);
  return e;
}

/* A plot over data 0..100 by -5..5 with two real axes and 16 entries. */
OMStatus BenchPlot(OMMessage* m) {
  if (graphplot::AnswerTwoRealAxes(m, 0, 100, -5, 5)) return kOMDone;
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kPlotDraw: return kOMDone;
    case kPlotAxisTitle: {
      auto& a = OMArgs<PlotAxisTitleMessage>(m);
      Put(a.title, a.dimension == 0 ? "Dose (mg)" : "Response");
      return kOMDone;
    }
    case kPlotLegendEntryCount: OMArgs<PlotEntryCountMessage>(m).count = kEntries; return kOMDone;
    case kPlotLegendEntries: {
      auto& a = OMArgs<PlotLegendEntriesMessage>(m);
      a.tally->kindCounts[kLevelSymbolStyle - 1] = SInt16(a.tally->kindCounts[kLevelSymbolStyle - 1] + kEntries);
      a.count = kEntries;
      return kOMDone;
    }
    case kPlotLegendEntry: {
      auto& a = OMArgs<PlotLegendEntryMessage>(m);
      *a.style = MarkerStyle(a.entry);
      Put(a.label, "Group " + std::to_string(a.entry));
      return kOMDone;
    }
    default: return OMInheritMessage(m);
  }
}

struct GraphPage : nbbench::ViewPage {
  GraphPage() {
    InitGraf(&qd.thePort);
    const Rect area{0, 0, 600, 700};
    NewGWorld(&port, 32, &area, nullptr, nullptr, 0);
    SetPort(port);
    document = OMNewObject(kTDocumentClass, 0);
    const ClassID plot = AddClass(BenchPlot, kTInnardClass, 'BPLT');
    graph = OMNewObject(kTGraphClass, document);
    Attach(graph);
    Add(graph);
    DisplaySourceMessage create{};
    create.header.target = graph;
    create.header.code = kDisplayObjectCreateInnard;
    create.innardClass = plot;
    OMSendMessage(&create.header);
    ItemRectMessage bounds{};
    bounds.header.target = graph;
    bounds.header.code = kItemSetBounds;
    bounds.rect = kPlotArea;
    OMSendMessage(&bounds.header);
    OMSendSimpleMsg(graph, kDisplayObjectSync);
    const GraphRecord* g = GraphRecordOf(OMGetObjectData(graph));
    for (Handle axes : {g->xAxes, g->yAxes}) {
      if (axes == nullptr) continue;
      auto* d = reinterpret_cast<RealAxisData*>(*OMGetObjectData(*reinterpret_cast<ObjectID*>(*axes)));
      d->numeric.numGridPlacement = 2;
    }
    OMSendSimpleMsg(g->legend, kLegendRebuildEntries);
    OMSendSimpleMsg(graph, kGraphShowLegend);
  }
  ~GraphPage() {
    OMDisposeObject(&document);
    DisposeGWorld(port);
  }
  GWorldPtr port = nullptr;
  ObjectID document = 0, graph = 0;
};

/* The port's pixels that are not white: what the drawing covered. */
double InkedPixels(GWorldPtr port) {
  const GrafPtr g = reinterpret_cast<GrafPtr>(port);
  const Rect& b = g->portBits.bounds;
  const size_t pitch = size_t(g->portBits.rowBytes & 0x3FFF) / 4;
  const auto* pixels = reinterpret_cast<const UInt32*>(g->portBits.baseAddr);
  double inked = 0;
  for (int v = 0; v < b.bottom - b.top; ++v)
    for (int h = 0; h < b.right - b.left; ++h) inked += (pixels[size_t(v) * pitch + size_t(h)] & 0xFFFFFF) != 0xFFFFFF;
  return inked;
}

void BM_GraphUpdateDrawing(benchmark::State& state) {
  GraphPage p;
  for (auto _ : state) OMSendSimpleMsg(p.graph, kItemDraw);
  state.counters["inked pixels"] = InkedPixels(p.port);
  const Handle pairs = reinterpret_cast<LegendRecord*>(*OMGetObjectData(GraphRecordOf(OMGetObjectData(p.graph))->legend))->pairs;
  state.counters["legend entries"] = double(pairs == nullptr ? 0 : GetHandleSize(pairs) / Size(sizeof(ObjectID)));
}
BENCHMARK(BM_GraphUpdateDrawing)->Unit(benchmark::kMicrosecond);

void BM_GraphRelayoutOverUnchangedData(benchmark::State& state) {
  GraphPage p;
  for (auto _ : state) OMSendSimpleMsg(p.graph, kGraphRelayoutNow);
}
BENCHMARK(BM_GraphRelayoutOverUnchangedData)->Unit(benchmark::kMicrosecond);

}  // namespace
