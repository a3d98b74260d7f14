// A view of many small items saved as the Save command saves it (the
// root's save, through a fresh file): 5,000 rectangles, each a block of
// its own, so the save is many small writes into the stream. Reported:
// the time of a save and the system calls the saves made on the file per
// megabyte saved (writes_per_MB; calls_per_MB counts the reads, changes
// of length and questions about the file's length too).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "imported_columns.h"
#include "om_documents.h"
#include "om_flatten.h"
#include "om_streams.h"
#include "platform/files/simulate.h"
#include "view_world.h"

namespace {

constexpr int kViewSaveItems = 5000;

void BM_ViewSave(benchmark::State& state) {
  nbbench::ViewWorld world(kViewSaveItems);
  char folder[] = "/tmp/nb_view_save_XXXXXX";
  if (world.view == nullptr || mkdtemp(folder) == nullptr) {
    state.SkipWithError("no view");
    return;
  }
  const std::string path = std::string(folder) + "/items.nkv";
  FSSpec spec;
  ObjectID stream = 0;
  if (!nbbench::SpecOf(path, &spec) || CreateDataFileStream(&spec, 'NUMB', 'DOBJ', world.document, &stream) != kOMDone ||
      SetDocumentsDataStream(world.document, stream) != kOMDone) {
    state.SkipWithError("no file");
    return;
  }
  PlatformResetForkCallCounts();
  for (auto _ : state) {
    if (OMSendSimpleMsg(world.viewObject, kOMSave) != kOMDone) {
      state.SkipWithError("save failed");
      break;
    }
  }
  const PlatformForkCalls calls = PlatformForkCallCounts();
  const SInt64 bytes = nbbench::FileBytes(path);
  const double megabytes = double(state.iterations()) * double(bytes) / double(1 << 20);
  state.counters["writes_per_MB"] = double(calls.writes) / megabytes;
  state.counters["calls_per_MB"] = double(calls.writes + calls.reads + calls.lengthChanges + calls.states) / megabytes;
  state.counters["file_MB"] = double(bytes) / double(1 << 20);
  SetDocumentsDataStream(world.document, 0);
  std::remove(path.c_str());
  rmdir(folder);
}
BENCHMARK(BM_ViewSave)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
