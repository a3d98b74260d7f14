// A view's page composite holding 1e5 shapes of every kind (rectangles,
// ovals, rounded rectangles, legend frames, lines, arcs, polygons): drawing
// them all in one update into an off-screen port, and a hit test that
// misses every one (each shape asked with its own rule, front first).
//
// Columns: none; the shapes hold no data.
#include <benchmark/benchmark.h>

#include "platform/quickdraw/quickdraw.h"
#include "view_page.h"
#include "view_shapes.h"

namespace {

constexpr int kItems = 100'000;
constexpr ClassID kKinds[] = {kTRectangleClass, kTOvalClass,  kTRoundRectClass, kTLegendFrameClass,
                              kTLineClass,      kTArcClass,   kTPolygonClass};

/* Shapes of 8 by 8 pixels on a 10-pixel grid, 1000 to a row. */
struct Page : nbbench::ViewPage {
  Page() {
    InitGraf(&qd.thePort);
    const Rect area{0, 0, 1000, 1000};
    NewGWorld(&port, 32, &area, nullptr, nullptr, 0);
    SetPort(port);
    view->penWidth = 0x00010000;
    view->penPattern = 1;
    view->fillPattern = 1;
    Handle points = NewHandle(3 * sizeof(Point));
    for (int i = 0; i < kItems; ++i) {
      const ObjectID o = OMNewObject(kKinds[i % 7], 0);
      Attach(o);
      const Rect cell = Cell(i);
      if (kKinds[i % 7] == kTPolygonClass) {
        Point* p = reinterpret_cast<Point*>(*points);
        p[0] = Point{cell.top, cell.left}, p[1] = Point{cell.top, cell.right},
        p[2] = Point{cell.bottom, SInt16(cell.left + 4)};
        ItemHandleMessage set{};
        set.header.target = o;
        set.header.code = kItemSetContent;
        set.handle = points;
        OMSendMessage(&set.header);
      } else {
        ItemRectMessage bounds{};
        bounds.header.target = o;
        bounds.header.code = kItemSetBounds;
        bounds.rect = cell;
        OMSendMessage(&bounds.header);
      }
      Add(o);
    }
    DisposeHandle(points);
  }
  ~Page() { DisposeGWorld(port); }
  GWorldPtr port = nullptr;
};

void BM_DrawAllShapes(benchmark::State& state) {
  Page p;
  for (auto _ : state) OMSendSimpleMsg(p.page, kItemDraw);
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_DrawAllShapes)->Unit(benchmark::kMillisecond);

void BM_HitTestMissingEveryShape(benchmark::State& state) {
  Page p;
  for (auto _ : state) {
    UInt32 part = 0;
    benchmark::DoNotOptimize(ComFindItemAtPoint(p.page, Point{9, 9}, &part));
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_HitTestMissingEveryShape)->Unit(benchmark::kMillisecond);

}  // namespace
