// A graph copied as a picture: a stand-in graph item whose innard draws
// 1e5 points is recorded as a metafile item, the item is stored, read back
// into a new item and drawn into a window. Each step is also timed alone.
//
// Columns: none; the stand-in graph draws its points without data columns.
#include <benchmark/benchmark.h>

#include "om_flatten.h"
#include "om_streams.h"
#include "view_items_metafiles.h"
#include "view_page.h"
#include "window_world.h"

namespace {

constexpr int kPoints = 100'000;
constexpr SInt16 kWidth = 400;
constexpr SInt16 kHeight = 300;

/* A graph as copying sees it: copied as a picture, drawing its points. */
OMStatus BenchGraph(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kOMCreate: {
      auto& a = OMArgs<OMCreateMessage>(m);
      a.data = NewHandleClear(sizeof(ViewItemRecord));
      if (a.data == nullptr) return memFullErr;
      m->code = kOMInitializeData;
      OMStatus status = OMInheritMessage(m);
      m->code = kOMCreate;
      return status;
    }
    case kItemCopyAsPicture: OMArgs<ItemByteMessage>(m).value = 1; return kOMDone;
    case kItemDraw:
      for (int i = 0; i < kPoints; ++i) {
        const SInt16 h = SInt16((SInt64(i) * 7919) % kWidth);
        const SInt16 v = SInt16((SInt64(i) * 104729) % kHeight);
        MoveTo(h, v);
        LineTo(h, v);
      }
      return kOMDone;
    default: return OMInheritMessage(m);
  }
}

struct World : nbbench::Screen, nbbench::ViewPage {
  World() {
    graph = OMNewObject(AddClass(BenchGraph, kTViewItemClass, 'BGRF'), 0);
    Attach(graph);
    ItemRectMessage bounds{};
    bounds.header.target = graph;
    bounds.header.code = kItemSetBounds;
    bounds.rect = Rect{0, 0, kHeight, kWidth};
    OMSendMessage(&bounds.header);
    Add(graph);
    const Rect frame{40, 40, SInt16(40 + kHeight), SInt16(40 + kWidth)};
    window = NewCWindow(nullptr, &frame, reinterpret_cast<const unsigned char*>("\0"), false, 0, nullptr, false, 0);
    SetPort(window);
  }
  ~World() { DisposeWindow(window); }

  ObjectID Copy() const { return ItemToMetafileItem(view, graph, 0); }
  static ObjectID Store(ObjectID item) {
    ObjectID stream = NewMemoryStream();
    FlattenMessage f{};
    f.header.target = item;
    f.header.code = kOMFlatten;
    f.stream = stream;
    OMSendMessage(&f.header);
    return stream;
  }
  static ObjectID ReadBack(ObjectID stream) {
    PositionStream(stream, 0);
    ObjectID item = OMNewObject(kTMetafileClass, 0);
    UnflattenMessage u{};
    u.header.target = item;
    u.header.code = kOMUnflatten;
    u.stream = stream;
    u.data = OMGetObjectData(item);
    OMSendMessage(&u.header);
    return item;
  }

  ObjectID graph = 0;
  WindowPtr window = nullptr;
};

void BM_CopyStoreReadAndDrawAGraphPicture(benchmark::State& state) {
  World w;
  for (auto _ : state) {
    ObjectID copy = w.Copy();
    ObjectID stream = World::Store(copy);
    ObjectID back = World::ReadBack(stream);
    OMSendSimpleMsg(back, kItemDraw);
    DisposeMemoryStream(stream);
    OMDisposeObject(&back);
    OMDisposeObject(&copy);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_CopyStoreReadAndDrawAGraphPicture)->Unit(benchmark::kMillisecond);

void BM_DrawAGraphPicture(benchmark::State& state) {
  World w;
  ObjectID copy = w.Copy();
  for (auto _ : state) OMSendSimpleMsg(copy, kItemDraw);
  OMDisposeObject(&copy);
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_DrawAGraphPicture)->Unit(benchmark::kMillisecond);

}  // namespace
