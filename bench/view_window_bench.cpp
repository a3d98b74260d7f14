// A view window on a headless screen holding 200 rectangles on its first
// page: one full update of the window (frame, page, every item in drawing
// order, controls), and scrolling down and back up by one line (32 pixels),
// which moves the pixels and draws only the uncovered strip. The budget is
// 16 ms for the update and one frame for a line scroll.
//
// Columns: none; the items are shapes.
#include <benchmark/benchmark.h>

#include "bench/view_world.h"
#include "view_set.h"

namespace {

using nbbench::ViewWorld;

void BM_ViewFullUpdate200Items(benchmark::State& state) {
  ViewWorld world;
  if (world.view == nullptr) {
    state.SkipWithError("no view");
    return;
  }
  for (auto _ : state) ViewUpdate(world.view);
}
BENCHMARK(BM_ViewFullUpdate200Items)->Unit(benchmark::kMillisecond);

void BM_ViewScrollByOneLine(benchmark::State& state) {
  ViewWorld world;
  if (world.view == nullptr) {
    state.SkipWithError("no view");
    return;
  }
  ViewUpdate(world.view);
  bool down = true;
  for (auto _ : state) {
    ViewScrollBy(world.view, 0, down ? 32 : -32);
    down = !down;
  }
}
BENCHMARK(BM_ViewScrollByOneLine)->Unit(benchmark::kMicrosecond);

}  // namespace
