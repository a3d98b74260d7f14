// A view's page composite holding 1e5 shapes of every kind (rectangles,
// ovals, rounded rectangles, legend frames, lines, arcs, polygons): drawing
// them all in one update into an off-screen port, and a hit test that
// misses every one (each shape asked with its own rule, front first).
#include <benchmark/benchmark.h>

#include "om.h"
#include "om_classes.h"
#include "om_messages.h"
#include "pending/views.h"
#include "platform/memory/memory.h"
#include "platform/quickdraw/quickdraw.h"
#include "view_shapes.h"

namespace {

constexpr int kItems = 100'000;
constexpr SInt16 kColumns = 1000;
constexpr ClassID kKinds[] = {kTRectangleClass, kTOvalClass,  kTRoundRectClass, kTLegendFrameClass,
                              kTLineClass,      kTArcClass,   kTPolygonClass};

OMStatus BenchView(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kOMCreate: OMArgs<OMCreateMessage>(m).data = NewHandleClear(4); return kOMDone;
    default: return kOMDone;
  }
}

/* Shapes of 8 by 8 pixels on a 10-pixel grid, 1000 to a row. */
struct Page {
  Page() {
    OMInitGlobals();
    registry = OMCreateRegistry();
    OMInstallClasses(registry);
    InitGraf(&qd.thePort);
    const Rect area{0, 0, 1000, 1000};
    NewGWorld(&port, 32, &area, nullptr, nullptr, 0);
    SetPort(port);
    static const unsigned char kName[] = "\5Bench";
    const ClassID view = OMAddClass(registry, BenchView, kTObjectClass, 'BVEW', kName);
    OMInitializeClass(view);
    const ObjectID viewObject = OMNewObject(view, 0);
    ViewRecord* record = ViewStandInAttach(viewObject);
    record->penWidth = 0x00010000;
    record->penPattern = 1;
    record->fillPattern = 1;
    page = record->pageComposite;
    Handle points = NewHandle(3 * sizeof(Point));
    for (int i = 0; i < kItems; ++i) {
      const ObjectID o = OMNewObject(kKinds[i % 7], 0);
      ItemIdsMessage attach{};
      attach.header.target = o;
      attach.header.code = kItemAttach;
      attach.first = viewObject;
      attach.second = page;
      OMSendMessage(&attach.header);
      const SInt16 h = SInt16((i % kColumns) * 10);
      const SInt16 v = SInt16((i / kColumns) * 10);
      if (kKinds[i % 7] == kTPolygonClass) {
        Point* p = reinterpret_cast<Point*>(*points);
        p[0] = Point{v, h}, p[1] = Point{v, SInt16(h + 8)}, p[2] = Point{SInt16(v + 8), SInt16(h + 4)};
        ItemHandleMessage set{};
        set.header.target = o;
        set.header.code = kItemSetContent;
        set.handle = points;
        OMSendMessage(&set.header);
      } else {
        ItemRectMessage bounds{};
        bounds.header.target = o;
        bounds.header.code = kItemSetBounds;
        bounds.rect = Rect{v, h, SInt16(v + 8), SInt16(h + 8)};
        OMSendMessage(&bounds.header);
      }
      ComPartMessage add{};
      add.header.target = page;
      add.header.code = kComAddItem;
      add.part = o;
      OMSendMessage(&add.header);
    }
    DisposeHandle(points);
  }
  ~Page() {
    ViewStandInReset();
    OMDisposeRegistry(&registry, false);
    DisposeGWorld(port);
  }
  OMRegistry* registry;
  ObjectID page;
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
