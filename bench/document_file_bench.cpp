// A document holding a data set of 1,000,000 rows and 10 columns saved as
// the Save command saves it (the root's save, through a fresh file) and
// opened again as the Open command opens it. The data set is the text
// import of $NB_IMPORT_FILE when that is set (so that bench/compare/ can
// time R on the same values), else ten columns of random doubles. The
// document goes to $NB_DOCUMENT_FILE when that is set, else beside the
// benchmark's own temporary folder, and is removed at the end. With
// $NB_DOCUMENT_OPEN_ONLY set no data set is made: BM_DocumentOpenOnce then
// opens the document another process saved, once, as a user's first Open
// meets it (fresh pages, nothing of the file's data in the heap yet).
// BM_DocumentSave also reports the system calls its saves made on the
// file per megabyte saved (writes_per_MB; calls_per_MB counts the reads,
// changes of length and questions about the file's length too).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "data_set.h"
#include "data_types.h"
#include "imported_columns.h"
#include "om_classes.h"
#include "om_documents.h"
#include "om_flatten.h"
#include "om_streams.h"
#include "pascal_strings.h"
#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/files/simulate.h"
#include "platform/memory/memory.h"
#include "text_transfer.h"
#include "variables.h"

namespace {

constexpr SInt32 kRows = 1'000'000;
constexpr SInt32 kColumns = 10;

struct World {
  World() {
    OMInitGlobals();
    registry = OMCreateRegistry();
    OMInstallClasses(registry);
    InitDataTypeTable();
    if (const char* p = std::getenv("NB_DOCUMENT_FILE"); p != nullptr && *p != 0) {
      path = p;
    } else {
      char folder[] = "/tmp/nb_document_XXXXXX";
      if (mkdtemp(folder) == nullptr) return;
      path = std::string(folder) + "/rows.nbd";
    }
    document = OMNewObject(kTDocumentClass, 0);
    if (CreateNewDataSet(document, kTDataSetClass, reinterpret_cast<const UInt8*>("\004Rows"), &dataSet) != kOMDone) {
      return;
    }
    if (const char* only = std::getenv("NB_DOCUMENT_OPEN_ONLY"); only != nullptr && *only != 0) {
      ready = nbbench::FileBytes(path) > 0;
      return;
    }
    const char* text = std::getenv("NB_IMPORT_FILE");
    ready = text != nullptr && *text != 0 ? Import(text) : Synthesize();
  }
  ~World() {
    if (document != 0 && OMObjectIsReallyHere(document)) OMDisposeObject(&document);
    OMDisposeRegistry(&registry, false);
  }

  bool Import(const std::string& file) {
    const std::vector<ObjectID> columns = nbbench::ImportFileColumns(file, document);
    if (columns.empty()) return false;
    Handle ids = NewHandle(Size(columns.size() * sizeof(ObjectID)));
    std::memcpy(*ids, columns.data(), columns.size() * sizeof(ObjectID));
    const bool ok = TackVariablesOntoDataSet(dataSet, SInt32(columns.size()), ids, -2) == kOMDone;
    DisposeHandle(ids);
    return ok;
  }

  bool Synthesize() {
    std::mt19937_64 random(20261215);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    Handle ids = NewHandle(kColumns * sizeof(ObjectID));
    for (SInt32 c = 0; c < kColumns; ++c) {
      ObjectID v = OMNewObject(kTDataVariableClass, document);
      SetVariableAttributeFields(v, kDoubleType, 0, kAppearanceContinuous, 4, 0);
      Handle data = NewHandle(Size(kRows) * 8);
      double* x = reinterpret_cast<double*>(*data);
      for (SInt32 r = 0; r < kRows; ++r) x[r] = uniform(random);
      VariableDataMessage m{};
      m.header.target = v;
      m.header.code = kVarReplaceData;
      m.data = data;
      OMSendMessage(&m.header);
      reinterpret_cast<ObjectID*>(*ids)[c] = v;
    }
    const bool ok = TackVariablesOntoDataSet(dataSet, kColumns, ids, -2) == kOMDone;
    DisposeHandle(ids);
    return ok && SetDataSetRowCount(dataSet, kRows) == kOMDone;
  }

  /* Saved as the Save command saves a document with a file. */
  bool Save() {
    std::remove(path.c_str());
    FSSpec spec;
    if (!nbbench::SpecOf(path, &spec)) return false;
    ObjectID stream = 0;
    OMStatus s = CreateDataFileStream(&spec, 'NUMB', 'DOBJ', document, &stream);
    if (s == kOMDone) s = SetDocumentsDataStream(document, stream);
    if (s == kOMDone) s = OMSendSimpleMsg(dataSet, kOMSave);
    return s == kOMDone;
  }

  /* Opened as the Open command opens a file; the document is disposed. */
  bool Open() {
    FileOpenRecord record{};
    if (!nbbench::SpecOf(path, &record.spec)) return false;
    OMOpenDocumentMessage m{};
    m.header.target = OMGetDefaultDocument();
    m.header.code = kOMOpenDocument;
    m.record = &record;
    const OMStatus s = OMSendMessage(&m.header);
    opened = record.document;
    return s == kOMDone && opened != 0;
  }

  void CloseOpened() {
    if (opened != 0 && OMObjectIsReallyHere(opened)) OMDisposeObject(&opened);
    opened = 0;
  }

  OMRegistry* registry = nullptr;
  ObjectID document = 0;
  ObjectID dataSet = 0;
  ObjectID opened = 0;
  std::string path;
  bool ready = false;
};

World& TheWorld() {
  static World world;
  return world;
}

void BM_DocumentSave(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ready) {
    state.SkipWithError("no data set");
    return;
  }
  PlatformResetForkCallCounts();
  for (auto _ : state) {
    if (!w.Save()) {
      state.SkipWithError("save failed");
      return;
    }
  }
  const PlatformForkCalls calls = PlatformForkCallCounts();
  const double megabytes = double(state.iterations()) * double(nbbench::FileBytes(w.path)) / double(1 << 20);
  state.counters["writes_per_MB"] = double(calls.writes) / megabytes;
  state.counters["calls_per_MB"] = double(calls.writes + calls.reads + calls.lengthChanges + calls.states) / megabytes;
  state.SetBytesProcessed(state.iterations() * nbbench::FileBytes(w.path));
}
BENCHMARK(BM_DocumentSave)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DocumentSave)->Name("BM_DocumentSaveOnce")->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DocumentOpen(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ready || (nbbench::FileBytes(w.path) == 0 && !w.Save())) {
    state.SkipWithError("no document");
    return;
  }
  for (auto _ : state) {
    if (!w.Open()) {
      state.SkipWithError("open failed");
      return;
    }
    state.PauseTiming();
    w.CloseOpened();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * nbbench::FileBytes(w.path));
  if (std::getenv("NB_DOCUMENT_FILE") == nullptr) std::remove(w.path.c_str());
}
BENCHMARK(BM_DocumentOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DocumentOpenOnce(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ready || nbbench::FileBytes(w.path) == 0) {
    state.SkipWithError("no document");
    return;
  }
  for (auto _ : state) {
    if (!w.Open()) {
      state.SkipWithError("open failed");
      return;
    }
  }
  w.CloseOpened();
  state.SetBytesProcessed(state.iterations() * nbbench::FileBytes(w.path));
}
BENCHMARK(BM_DocumentOpenOnce)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
