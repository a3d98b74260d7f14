// Drawing a plot of a million rows: a scatter plot of 1e6 (x, y) points and
// a univariate line plot of 1e6 values, each in a 400 x 300 graph on a
// view's page. A drawing request (650) starts the pass; the idle steps
// (14) of at most 50 rows each are then run back to back until the pass is
// done, as the view's idle turns would run them. Target: within 100 ms a
// plot. The columns and the graph are made once, outside the timing.
// (A view's scroll redraw of a 9,995-point plot: view_plot_scroll_bench.cpp.)
//
// Columns: doubles made in place, not the extended reals a text import makes
// (first_calculation_bench.cpp and BM_AccessBlockRead time imported columns).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "analysis_display.h"
#include "bench/plot_output.h"
#include "data_types.h"
#include "graphs.h"
#include "innards.h"
#include "om_classes.h"
#include "platform/memory/memory.h"
#include "plots.h"
#include "variable_usage.h"
#include "variables.h"
#include "view_page.h"

namespace {

constexpr SInt32 kRows = 1'000'000;

struct World : nbbench::ViewPage {
  World() {
    InitDataTypeTable();
    const Rect bounds{0, 0, 400, 500};
    NewGWorld(&port, 32, &bounds, nullptr, nullptr, 0);
    SetPort(port);
    document = OMNewObject(kTDocumentClass, 0);
    output = OMNewObject(AddClass(nbbench::PlotOutputDispatch, kTObjectClass, 'BOut'), document);
    /* x: a sawtooth over 0..1000; y: a sine wave; values: a random walk. */
    x = Column([](SInt32 r) { return double(r % 1001); });
    y = Column([](SInt32 r) { return 50 * std::sin(r * 0.001) + double(r % 7); });
    values = Column([](SInt32 r) { return std::fmod(r * 0.6180339887, 100.0); });
  }
  ~World() {
    OMDisposeObject(&document);
    DisposeGWorld(port);
  }
  template <typename F>
  ObjectID Column(F value, SInt32 rows = kRows) {
    ObjectID v = OMNewObject(kTDataVariableClass, 0);
    SetVariableAttributeFields(v, kDoubleType, 0, kAppearanceContinuous, 2, 0);
    SetVariableRowCount(v, rows);
    Finger f;
    ClearFinger(&f);
    f.type = kDoubleType;
    for (SInt32 row = 1; row <= rows; ++row) {
      const double d = value(row);
      std::memcpy(f.value, &d, sizeof d);
      const UInt32 index[4] = {UInt32(row), 0, 0, 0};
      SendVariableSetValue(v, &f, 1, index);
    }
    return v;
  }
  /* A graph on the page holding a plot of `plotClass`, laid out. */
  ObjectID NewPlot(ClassID plotClass) {
    ObjectID graph = OMNewObject(kTGraphClass, document);
    Attach(graph);
    Add(graph);
    return nbbench::MakePlotInGraph(graph, plotClass, output, Rect{40, 60, 340, 460});
  }
  GWorldPtr port = nullptr;
  ObjectID document = 0, output = 0, x = 0, y = 0, values = 0;
};

World& TheWorld() {
  static World world;
  return world;
}

void DrawPasses(benchmark::State& state, ObjectID plot, SInt32 rows = kRows) {
  const PlotData* d = PlotDataOf(OMGetObjectData(plot));
  if (d == nullptr) {
    state.SkipWithError("no plot");
    return;
  }
  SInt64 steps = 0;
  for (auto _ : state) {
    OMSendSimpleMsg(plot, kPlotDraw);
    while (PlotDataOf(OMGetObjectData(plot))->plot.drawDone == 0) {
      OMSendSimpleMsg(plot, kOMRunTask);
      ++steps;
    }
  }
  if (PlotDataOf(OMGetObjectData(plot))->plot.drawnCompletely != 1) state.SkipWithError("the pass did not finish");
  state.counters["steps"] = double(steps) / double(state.iterations());
  state.SetItemsProcessed(state.iterations() * rows);
}

void BM_ScatterPlotMillionPoints(benchmark::State& state) {
  World& w = TheWorld();
  nbbench::PlotOutputColumns() = {{kPlotItemX, w.x}, {kPlotItemY, w.y}};
  static const ObjectID plot = w.NewPlot(kTBiPointPlotClass);
  nbbench::PlotOutputColumns() = {{kPlotItemX, w.x}, {kPlotItemY, w.y}};
  DrawPasses(state, plot);
}
BENCHMARK(BM_ScatterPlotMillionPoints)->Unit(benchmark::kMillisecond);

void BM_UnivariateLinePlotMillionValues(benchmark::State& state) {
  World& w = TheWorld();
  nbbench::PlotOutputColumns() = {{kPlotItemValues, w.values}};
  static const ObjectID plot = w.NewPlot(kTUniLinePlotClass);
  nbbench::PlotOutputColumns() = {{kPlotItemValues, w.values}};
  DrawPasses(state, plot);
}
BENCHMARK(BM_UnivariateLinePlotMillionValues)->Unit(benchmark::kMillisecond);

}  // namespace
