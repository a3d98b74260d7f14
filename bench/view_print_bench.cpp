// A view of 2 x 3 pages holding 100 results tables and graphs (50 of
// each, laid out over all six pages): printing every page to a PDF, and
// exporting the whole view as a picture file, a Windows metafile, an
// enhanced metafile and text. The budget is one second for each.
//
// Columns: none; the tables and graphs are made with their cells and
// items, not from data columns.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <unistd.h>

#include "om_classes.h"
#include "om_flatten.h"
#include "platform/printing/printing.h"
#include "platform/resources/resource_manager.h"
#include "view/view_output_world.h"
#include "view_set.h"
#include "window_world.h"

namespace {

constexpr int kDisplays = 100;

// Building the whole world in the constructor keeps the set-up outside the timed loops. A null
// view afterwards marks a failed set-up, which the benchmarks test before they use anything else
// here.
struct PrintWorld {
  PrintWorld() {
    OMInitGlobals();
    registry = OMCreateRegistry();
    OMInstallClasses(registry);
    resources = nbbench::OpenProgramResources();
    SetViewDrawingLimits(nullptr);
    document = OMNewObject(kTDocumentClass, 0);
    viewObject = OMNewObject(kTViewSetClass, document);
    view = GetViewPtrFromId(viewObject);
    // Clearing the pointer when the page count is refused gives both failures the same sign. The
    // early return also leaves the stream at 0, so nothing may use it without checking the view
    // first.
    if (view == nullptr || !ViewSetPageCount(view, 2, 3)) {
      view = nullptr;
      return;
    }
    viewout::OutputWorld world(registry, view);
    const SInt16 across = 7;
    for (int i = 0; i < kDisplays; ++i) {
      // Cells are 162 pixels apart across and 140 down, so the 150 by 100 boxes never overlap. The
      // last one, i = 99, falls in column 1 of row 14: left 174, top 1972. As a row holds an odd
      // number of cells, tables and graphs alternate down the columns too.
      const SInt16 left = SInt16(12 + (i % across) * 162);
      const SInt16 top = SInt16(12 + (i / across) * 140);
      const Rect at{top, left, SInt16(top + 100), SInt16(left + 150)};
      if (i % 2 == 0) {
        world.NewTable(at, 4, 3);
      } else {
        world.NewGraph(at);
      }
    }
    stream = OMNewObject(kTStreamClass, 0);
    ObjectID file = OMNewObject(kTMemoryFileClass, 0);
    StreamRedirect(stream, file);
  }
  // The view goes before the document it was made in, and the registry last, since the disposals
  // before it still work on its objects.
  ~PrintWorld() {
    if (OMValidObjectID(viewObject)) OMDisposeObject(&viewObject);
    OMDisposeObject(&document);
    if (resources > 0) CloseResFile(resources);
    ASI_SetResourceByteOrder(nullptr, nullptr);
    OMDisposeRegistry(&registry, false);
  }
  PrintWorld(const PrintWorld&) = delete;
  PrintWorld& operator=(const PrintWorld&) = delete;

  // As a member, the screen is constructed before the constructor's body runs, so the graphics and
  // window managers are up before any view is made.
  nbbench::Screen screen;
  OMRegistry* registry = nullptr;
  SInt16 resources = -1;
  ObjectID document = 0;
  ObjectID viewObject = 0;
  ObjectID stream = 0;
  ViewRecord* view = nullptr;
};

// The static is built on the first call and then shared, so whichever benchmark runs first pays
// for the set-up, before its timing starts.
PrintWorld& World() {
  static PrintWorld world;
  return world;
}

void BM_ViewPrintSixPagesToPdf(benchmark::State& state) {
  PrintWorld& world = World();
  if (world.view == nullptr) {
    state.SkipWithError("no view");
    return;
  }
  // The process id keeps two runs at the same time from writing to one file.
  const std::string pdf = "/tmp/nb-view-print-bench-" + std::to_string(getpid()) + ".pdf";
  PlatformSetPrintOutput(pdf.c_str());
  PlatformSetPrintDialogAnswer(true);
  auto& job = (**reinterpret_cast<THPrint>(world.view->printRecord)).prJob;
  job.iFstPage = 1;
  job.iLstPage = 9999;
  job.iCopies = 1;
  for (auto _ : state) {
    if (!ViewPrint(world.view)) state.SkipWithError("not printed");
  }
  state.counters["pages"] = double(ViewPagesAcross(world.view) * ViewPagesDown(world.view));
  state.counters["sheets"] = double(PlatformPrintedSheets());
  PlatformSetPrintOutput("");
  std::remove(pdf.c_str());
}
BENCHMARK(BM_ViewPrintSixPagesToPdf)->Unit(benchmark::kMillisecond);

void Export(benchmark::State& state, OSType flavour) {
  PrintWorld& world = World();
  if (world.view == nullptr) {
    state.SkipWithError("no view");
    return;
  }
  ViewExportMessage m{};
  m.header.target = world.viewObject;
  m.header.code = kWinWriteByType;
  m.flavour = flavour;
  m.stream = world.stream;
  SInt32 length = 0;
  for (auto _ : state) {
    // Without the rewind each round would write after the previous one's bytes, and the stream
    // would grow with the number of iterations.
    PositionStream(world.stream, 0);
    if (OMSendMessage(&m.header) != kOMDone) state.SkipWithError("not written");
  }
  ReturnStreamLength(world.stream, &length);
  state.counters["bytes"] = double(length);
}

void BM_ViewExportPicture(benchmark::State& state) { Export(state, kViewFlavourPicture); }
BENCHMARK(BM_ViewExportPicture)->Unit(benchmark::kMillisecond);

void BM_ViewExportWinMetafile(benchmark::State& state) { Export(state, kViewFlavourWinMetafile); }
BENCHMARK(BM_ViewExportWinMetafile)->Unit(benchmark::kMillisecond);

void BM_ViewExportEnhMetafile(benchmark::State& state) { Export(state, kViewFlavourEnhMetafile); }
BENCHMARK(BM_ViewExportEnhMetafile)->Unit(benchmark::kMillisecond);

void BM_ViewExportText(benchmark::State& state) { Export(state, kViewFlavourText); }
BENCHMARK(BM_ViewExportText)->Unit(benchmark::kMillisecond);

}  // namespace
