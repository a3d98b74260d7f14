// Dragging an item across a view of 200 items on a headless screen: each
// tracking step (reading the mouse, snapping to the grid, the auto-scroll
// test, erasing and drawing the XOR feedback) within 2 ms, reported per
// step; and the redraw of what the drop invalidated within a frame (16 ms).
//
// Columns: none; the items are shapes.
#include <benchmark/benchmark.h>

#include "bench/view_world.h"
#include "platform/events/events.h"
#include "platform/memory/memory.h"
#include "view_set.h"
#include "window_class.h"

namespace {

using nbbench::ViewWorld;

constexpr int kSteps = 40;

struct Outline {
  Rect base;
  Rect shown;
  Point start;
};

void FrameOutline(void* arg) {
  auto* o = static_cast<Outline*>(arg);
  FrameRect(&o->shown);
}

void MoveOutline(Point p, void* arg) {
  auto* o = static_cast<Outline*>(arg);
  o->shown = o->base;
  OffsetRect(&o->shown, SInt16(p.h - o->start.h), SInt16(p.v - o->start.v));
  FrameRect(&o->shown);
}

Point Global(ViewRecord* view, SInt16 h, SInt16 v) {
  Point p{v, h};
  ViewToWindowPoint(view, &p);
  SetPort(view->port);
  SetOrigin(0, 0);
  LocalToGlobal(&p);
  return p;
}

void BM_ViewDragStep200Items(benchmark::State& state) {
  ViewWorld world;
  if (world.view == nullptr) {
    state.SkipWithError("no view");
    return;
  }
  auto& display = static_cast<nbdisplay::HeadlessDisplay&>(*nbdisplay::Current());
  ViewUpdate(world.view);
  const Rect item{20, 20, 50, 70};
  const Point start{35, 45};
  for (auto _ : state) {
    state.PauseTiming();
    display.MouseDown(Global(world.view, start.h, start.v));
    EventRecord down;
    GetNextEvent(mDownMask, &down);
    for (int i = 1; i <= kSteps; ++i) {
      const Point p = Global(world.view, SInt16(start.h + i * 9), SInt16(start.v + i * 5));
      display.MouseMove(p);
      display.MouseMove(p);
    }
    display.MouseUp(Global(world.view, SInt16(start.h + kSteps * 9), SInt16(start.v + kSteps * 5)));
    Outline outline{item, item, start};
    state.ResumeTiming();
    const Point last = TrackDragItem(world.view, start, FrameOutline, MoveOutline, ViewConstrainCallback, true, &item,
                                     &outline, &outline, nullptr);
    if (last.h == start.h && last.v == start.v) {
      state.SkipWithError("the drag did not move");
      break;
    }
  }
  state.counters["per_step"] =
      benchmark::Counter(double(state.iterations()) * kSteps, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ViewDragStep200Items)->Unit(benchmark::kMillisecond);

/* The drop: the item moves (548) and the window's update draws what the
   move invalidated. */
void BM_ViewRedrawAfterDrop200Items(benchmark::State& state) {
  ViewWorld world;
  if (world.view == nullptr) {
    state.SkipWithError("no view");
    return;
  }
  ViewUpdate(world.view);
  Handle items = ComGetComponentList(world.view->pageComposite, true);
  const ObjectID moved = items != nullptr ? reinterpret_cast<ObjectID*>(*items)[0] : 0;
  if (items != nullptr) DisposeHandle(items);
  bool there = true;
  for (auto _ : state) {
    const Rect from = ViewItemGetRect(moved, kItemGetBounds);
    Rect to = from;
    OffsetRect(&to, SInt16(there ? 200 : -200), SInt16(there ? 120 : -120));
    there = !there;
    ItemMapping mapping;
    MappingInit(&mapping, &from, &to);
    ViewItemApplyMapping(moved, &mapping);
    WinEventMessage update{};
    update.header.target = world.viewObject;
    update.header.code = kWinUpdate;
    OMSendMessage(&update.header);
  }
}
BENCHMARK(BM_ViewRedrawAfterDrop200Items)->Unit(benchmark::kMillisecond);

}  // namespace
