// Reading and writing a full worksheet: 16,383 rows (and the names row) by
// 256 columns, half of them numbers with decimals and half short texts,
// about 78 MB of BIFF4 records. The data set is made once; the write goes to
// a file in a temporary folder, and the read opens that file as the
// program opens a worksheet (a new document whose data stream is the file,
// a new data set in it). Reported beside the times: the file's MB/s over
// the wall-clock time, which is what compares with the disk's speed, and
// for the read the first round's time apart from the later rounds': the
// first touches the new data set's memory for the first time, the later
// ones get memory the process has freed.
//
// Columns: extended reals and texts, the types a worksheet read makes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "browsers.h"
#include "data_set.h"
#include "data_types.h"
#include "finger.h"
#include "om_classes.h"
#include "om_documents.h"
#include "om_flatten.h"
#include "om_streams.h"
#include "pascal_strings.h"
#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/excel/excel.h"
#include "variables.h"

namespace {

constexpr SInt32 kRows = 16383;
constexpr SInt32 kColumns = 256;

struct World {
  World() {
    OMInitGlobals();
    registry = OMCreateRegistry();
    OMInstallClasses(registry);
    InitDataTypeTable();
    companion = PlatformOpenResFilePath(NB_BENCH_EXCEL_RSR, 1);
    char folder[] = "/tmp/nb_worksheet_XXXXXX";
    if (mkdtemp(folder) != nullptr) path = std::string(folder) + "/sheet.xls";
    ready = companion > 0 && !path.empty() && MakeDataSet();
  }
  ~World() {
    Close();
    std::remove(path.c_str());
    OMDisposeRegistry(&registry, false);
  }

  bool MakeDataSet() {
    const ObjectID document = OMNewObject(kTDocumentClass, 0);
    dataSet = OMNewObject(kTDataSetClass, document);
    Handle ids = NewHandle(Size(kColumns) * Size(sizeof(ObjectID)));
    if (dataSet == 0 || ids == nullptr) return false;
    static const char* const kWords[] = {"Amsterdam", "Berlin", "Cairo", "Dublin", "Edinburgh", "Florence"};
    for (SInt32 c = 0; c < kColumns; ++c) {
      const bool text = c % 2 == 1;
      const ObjectID v = OMNewObject(kTDataVariableClass, document);
      SetVariableAttributeFields(v, text ? kTextType : kExtendedType, 0, kAppearanceContinuous, text ? 0 : 3, 0);
      SetVariableRowCount(v, kRows);
      for (SInt32 r = 1; r <= kRows; ++r) {
        Finger f;
        ClearFinger(&f);
        Str255 word;
        if (text) {
          CopyCStringToPascal(kWords[(r + c) % 6], word);
          PointFingerAtString(&f, word);
        } else {
          f.type = kExtendedType;
          ExtendedToInternal(&f, r * 0.125 + c);
        }
        if (SetValue(&f, v, UInt32(r)) != noErr) return false;
      }
      reinterpret_cast<ObjectID*>(*ids)[c] = v;
    }
    const bool tacked = TackVariablesOntoDataSet(dataSet, kColumns, ids, -2) == kOMDone;
    DisposeHandle(ids);
    return tacked;
  }

  /* A stream over the file, for reading or (new) for writing. */
  ObjectID Open(bool write) {
    Close();
    FSSpec spec{};
    const size_t slash = path.rfind('/');
    if (ASI_DirIDFromPath(path.substr(0, slash).c_str(), &spec.vRefNum, &spec.parID) != noErr) return 0;
    CopyCStringToPascal(path.substr(slash + 1).c_str(), spec.name);
    file_ = OMNewObject(kTFileClass, 0);
    stream_ = OMNewObject(kTStreamClass, 0);
    FileSpecMessage m{};
    m.header.target = file_;
    m.header.code = kFileSetSpec;
    m.spec = &spec;
    OMSendMessage(&m.header);
    if (write) OMSendSimpleMsg(file_, kFileCreate);
    StreamRedirect(stream_, file_);
    StreamSetPermission(stream_, write ? kStreamReadWrite : kStreamReadOnly);
    return stream_;
  }
  void Close() {
    if (stream_ != 0 && OMObjectIsReallyHere(stream_)) {
      FlushStream(stream_);
      OMDisposeObject(&stream_);
    }
    if (file_ != 0 && OMObjectIsReallyHere(file_)) OMDisposeObject(&file_);
    stream_ = file_ = 0;
  }

  SInt64 FileBytes() const {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return 0;
    std::fseek(f, 0, SEEK_END);
    const long n = std::ftell(f);
    std::fclose(f);
    return n;
  }

  OMRegistry* registry = nullptr;
  SInt16 companion = 0;
  ObjectID dataSet = 0;
  ObjectID file_ = 0;
  ObjectID stream_ = 0;
  std::string path;
  bool ready = false;
};

World& TheWorld() {
  static World world;
  return world;
}

void BM_WriteFullWorksheet(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ready) {
    state.SkipWithError("the data set or the companion file could not be made");
    return;
  }
  for (auto _ : state) {
    const ObjectID stream = w.Open(true);
    if (excel::WriteWorksheet(w.dataSet, stream) != kOMDone) state.SkipWithError("the worksheet was not written");
    w.Close();
  }
  state.SetBytesProcessed(state.iterations() * w.FileBytes());
}
BENCHMARK(BM_WriteFullWorksheet)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ReadFullWorksheet(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ready) {
    state.SkipWithError("the data set or the companion file could not be made");
    return;
  }
  if (w.FileBytes() == 0) {
    const ObjectID stream = w.Open(true);
    excel::WriteWorksheet(w.dataSet, stream);
    w.Close();
  }
  double firstMs = 0, laterMs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    ObjectID document = OMNewObject(kTDocumentClass, 0);
    SetDocumentsDataStream(document, w.Open(false));
    const ObjectID dataSet = OMNewObject(kTDataSetClass, document);
    if (excel::ReadWorksheet(nullptr, dataSet) != kOMDone) state.SkipWithError("the worksheet was not read");
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    (firstMs == 0 ? firstMs : laterMs) += ms;
    state.PauseTiming();
    SetDocumentsDataStream(document, 0);
    OMDisposeObject(&document);
    w.Close();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * w.FileBytes());
  state.counters["first_ms"] = firstMs;
  if (state.iterations() > 1) state.counters["later_ms"] = laterMs / double(state.iterations() - 1);
}
BENCHMARK(BM_ReadFullWorksheet)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
