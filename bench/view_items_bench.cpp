// A view's page composite holding 1e5 items: a hit test that misses every
// item (the worst case, all parts asked front first), a marquee over half
// of them, and drawing them all back to front.
#include <benchmark/benchmark.h>

#include "om.h"
#include "om_classes.h"
#include "om_messages.h"
#include "pending/views.h"
#include "platform/memory/memory.h"
#include "view_items.h"

namespace {

constexpr int kItems = 100'000;
constexpr SInt16 kColumns = 1000;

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

OMStatus BenchView(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kOMCreate: OMArgs<OMCreateMessage>(m).data = NewHandleClear(4); return kOMDone;
    default: return kOMDone;
  }
}

/* Items of 8 by 8 pixels on a 10-pixel grid, 1000 to a row. */
struct Page {
  Page() {
    OMInitGlobals();
    registry = OMCreateRegistry();
    OMInstallClasses(registry);
    static const unsigned char kName[] = "\5Bench";
    const ClassID item = OMAddClass(registry, BenchItem, kTViewItemClass, 'BITM', kName);
    const ClassID view = OMAddClass(registry, BenchView, kTObjectClass, 'BVEW', kName);
    OMInitializeClass(item);
    OMInitializeClass(view);
    const ObjectID viewObject = OMNewObject(view, 0);
    page = ViewStandInAttach(viewObject)->pageComposite;
    for (int i = 0; i < kItems; ++i) {
      const ObjectID o = OMNewObject(item, 0);
      ItemIdsMessage attach{};
      attach.header.target = o;
      attach.header.code = kItemAttach;
      attach.first = viewObject;
      attach.second = page;
      OMSendMessage(&attach.header);
      ItemRectMessage bounds{};
      bounds.header.target = o;
      bounds.header.code = kItemSetBounds;
      const SInt16 h = SInt16((i % kColumns) * 10);
      const SInt16 v = SInt16((i / kColumns) * 10);
      bounds.rect = Rect{v, h, SInt16(v + 8), SInt16(h + 8)};
      OMSendMessage(&bounds.header);
      ComPartMessage add{};
      add.header.target = page;
      add.header.code = kComAddItem;
      add.part = o;
      OMSendMessage(&add.header);
    }
  }
  ~Page() {
    ViewStandInReset();
    OMDisposeRegistry(&registry, false);
  }
  OMRegistry* registry;
  ObjectID page;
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
