// A view's page composite holding 1e5 items: a hit test that misses every
// item (the worst case, all parts asked front first), a marquee over half
// of them, and drawing them all back to front.
//
// Columns: none; the items are shapes.
#include <benchmark/benchmark.h>

#include "view_page.h"

namespace {

constexpr int kItems = 100'000;

OMStatus BenchItem(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kItemDraw: return kOMDone;
    case kOMCreate: {
      auto& a = OMArgs<OMCreateMessage>(m);
      a.data = NewHandleClear(sizeof(ViewItemRecord));
      if (a.data == nullptr) return memFullErr;
      m->code = kOMInitializeData;
      OMStatus status = OMInheritMessage(m);
      m->code = kOMCreate;
      return status;
    }
    default: return OMInheritMessage(m);
  }
}

/* Items of 8 by 8 pixels on a 10-pixel grid, 1000 to a row. */
struct Page : nbbench::ViewPage {
  Page() {
    const ClassID item = AddClass(BenchItem, kTViewItemClass, 'BITM');
    for (int i = 0; i < kItems; ++i) {
      const ObjectID o = OMNewObject(item, 0);
      Attach(o);
      ItemRectMessage bounds{};
      bounds.header.target = o;
      bounds.header.code = kItemSetBounds;
      bounds.rect = Cell(i);
      OMSendMessage(&bounds.header);
      Add(o);
    }
  }
};

void BM_HitTestMissingEveryItem(benchmark::State& state) {
  Page p;
  for (auto _ : state) {
    UInt32 part = 0;
    benchmark::DoNotOptimize(ComFindItemAtPoint(p.page, Point{9, 9}, &part));
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_HitTestMissingEveryItem)->Unit(benchmark::kMillisecond);

void BM_MarqueeOverHalfTheItems(benchmark::State& state) {
  Page p;
  for (auto _ : state) {
    ItemRectMessage m{};
    m.header.target = p.page;
    m.header.code = kItemSelectByRect;
    m.rect = Rect{-1, -1, 500, 10000};
    OMSendMessage(&m.header);
    state.PauseTiming();
    OMSendSimpleMsg(p.page, kItemDeselect);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_MarqueeOverHalfTheItems)->Unit(benchmark::kMillisecond);

void BM_DrawAllItems(benchmark::State& state) {
  Page p;
  for (auto _ : state) OMSendSimpleMsg(p.page, kItemDraw);
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_DrawAllItems)->Unit(benchmark::kMillisecond);

}  // namespace
