// A scroll click in a view whose page holds a scatter plot of 9,995 points
// made from imported columns (text-imported extended reals, as a user's
// data reach the program): the view scrolls down or back up by one line
// (32 pixels), which moves its pixels and redraws the uncovered strip;
// the plot's drawing pass then runs its idle steps (at most 50 rows each)
// back to back, as the program's idle turns would, until every point is
// drawn again. Target: each redraw, scroll and pass together, under 100 ms.
// The view, the columns and the graph are made once, outside the timing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis_display.h"
#include "app_paths.h"
#include "bench/imported_columns.h"
#include "bench/plot_output.h"
#include "bench/view_world.h"
#include "graphs.h"
#include "innards.h"
#include "objects/om_tasks.h"
#include "om_classes.h"
#include "platform/display/headless.h"
#include "platform/memory/memory.h"
#include "platform/menus/menus.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "platform/windows/windows.h"
#include "plots.h"
#include "shell/resource_byte_order.h"
#include "variable_usage.h"
#include "view_set.h"

namespace {

constexpr SInt32 kScrollPlotRows = 9'995;
constexpr SInt16 kScrollLine = 32;

/* x: a sawtooth over 0..100; y: a sine wave with a small ripple; as text,
   tab-separated under a names line. */
std::string ScatterText() {
  std::string text = "x\ty\n";
  char line[64];
  for (SInt32 r = 1; r <= kScrollPlotRows; ++r) {
    std::snprintf(line, sizeof line, "%d\t%.4f\n", int(r % 101), 50 * std::sin(r * 0.01) + double(r % 7));
    text += line;
  }
  return text;
}

struct ScrollPlotWorld : nbbench::ViewWorld {
  ScrollPlotWorld() : ViewWorld(0) {
    if (view == nullptr) return;
    const std::vector<ObjectID> columns = nbbench::ImportColumns(ScatterText());
    if (columns.size() != 2) return;
    static const unsigned char kName[] = "\5Bench";
    const ClassID outputClass = OMAddClass(registry, nbbench::PlotOutputDispatch, kTObjectClass, 'BSOu', kName);
    OMInitializeClass(outputClass);
    output = OMNewObject(outputClass, document);
    nbbench::PlotOutputColumns() = {{kPlotItemX, columns[0]}, {kPlotItemY, columns[1]}};
    plot = NewScatterPlot();
    ViewUpdate(view);
    FinishPass();
  }

  /* A 400 x 300 graph at the page's top-left holding the scatter plot, laid
     out and attached to the view; answers the plot. */
  ObjectID NewScatterPlot() {
    const ObjectID graph = OMNewObject(kTGraphClass, document);
    PutOnPage(graph);
    return nbbench::MakePlotInGraph(graph, kTBiPointPlotClass, output, Rect{20, 20, 320, 420});
  }

  /* The idle turns of a drawing pass, back to back; answers the steps. */
  SInt64 FinishPass() {
    SInt64 steps = 0;
    while (IsThereATaskOnQueue() && steps < 1'000'000) {
      ExecuteNextTask();
      ++steps;
    }
    return steps;
  }

  const PlotData* Data() const { return plot == 0 ? nullptr : PlotDataOf(OMGetObjectData(plot)); }

  ObjectID output = 0, plot = 0;
};

void BM_ViewScrollRedrawsImported9995PointScatterPlot(benchmark::State& state) {
  ScrollPlotWorld world;
  if (world.view == nullptr || world.Data() == nullptr) {
    state.SkipWithError("no view with a plot");
    return;
  }
  SInt64 steps = 0;
  bool down = true;
  for (auto _ : state) {
    ViewScrollBy(world.view, 0, down ? kScrollLine : SInt16(-kScrollLine));
    steps += world.FinishPass();
    down = !down;
  }
  if (world.Data()->plot.drawnCompletely != 1) state.SkipWithError("the pass did not finish");
  state.counters["steps"] = double(steps) / double(state.iterations());
}
BENCHMARK(BM_ViewScrollRedrawsImported9995PointScatterPlot)->Unit(benchmark::kMillisecond);

}  // namespace
