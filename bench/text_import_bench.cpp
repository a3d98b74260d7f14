// Text import and export of a tab-separated file of 1,000,000 rows and 10
// columns (about 143 MB): a names line, then whole numbers, real numbers
// with 2 to 4 decimals and three text columns. The file is written once
// into a temporary folder, or at $NB_IMPORT_FILE when that is set (so that
// scripts/bench_import.sh can time another program on the same bytes). The
// export goes beside it and is removed, or to $NB_EXPORT_FILE and is kept
// (to compare the bytes two versions write).
//
// BM_TextImportNumbers reads a file of numbers alone (10 columns of whole
// numbers and reals, 1e5 or 1e6 rows) as a user's file is read.
//
// BM_TextExportFullDigits writes the reals of another generated file, of
// 1,000,000 rows: an id, seven reals printed to 15 significant digits (as
// a data file another program wrote holds them, more digits than the
// import's columns show), a count and a text of five levels.
//
// Reported beside the times: the input's MB/s, the bytes the imported
// columns hold on the heap against the bytes of their values (the element
// widths times the rows, plus the characters of the texts), and the
// export's MB/s. The engine is timed alone (the paste's and the clipboard
// copy's route) and as a file is imported and written, with the character
// set found and converted. $NB_IMPORT_THREADS sets the threads the import's
// scan may take (1: one thread; unset: as many as the processor has), so a
// comparison can give every program the same number.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "data/text_import_internal.h"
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
#include "platform/memory/memory.h"
#include "text_transfer.h"
#include "variables.h"

namespace {

constexpr SInt32 kRows = 1'000'000;
constexpr int kColumns = 10;

/* The file named by $NB_IMPORT_FILE, or one in a new temporary folder,
   which is then named in *madeFolder so that it goes at the end. */
std::string FilePath(std::string* madeFolder) {
  if (const char* path = std::getenv("NB_IMPORT_FILE"); path != nullptr && *path != 0) return path;
  char folder[] = "/tmp/nb_text_import_XXXXXX";
  if (mkdtemp(folder) == nullptr) return "";
  *madeFolder = folder;
  return std::string(folder) + "/rows.tsv";
}

/* The file: columns id, count, small, big, price, ratio, score, city, word, note. */
bool WriteFile(const std::string& path) {
  if (FILE* existing = std::fopen(path.c_str(), "rb"); existing != nullptr) {
    std::fclose(existing);
    return true;
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  static const char* const kCities[] = {"Amsterdam", "Berlin", "Cairo", "Dublin", "Edinburgh",
                                        "Florence", "Geneva", "Helsinki"};
  std::mt19937_64 random(20261214);
  std::fputs("id\tcount\tsmall\tbig\tprice\tratio\tscore\tcity\tword\tnote\n", f);
  char line[512];
  for (SInt32 r = 1; r <= kRows; ++r) {
    const unsigned long long x = random();
    const int n = std::snprintf(
        line, sizeof line, "%d\t%d\t%d\t%lld\t%.2f\t%.4f\t%.3f\t%s\tw%06llu\tnote %llu of row %d, kept as text with a remark long enough to fill the row\n", r,
        int(x % 1000), int(x % 7), 1000000000LL + (long long)(x % 1000000000ULL), double(x % 100000) / 100.0,
        double(x % 10000) / 10000.0, double(x % 1000000) / 1000.0 - 500.0, kCities[x % 8], x % 1000000ULL,
        (x >> 20) % 100000ULL, r);
    std::fwrite(line, 1, size_t(n), f);
  }
  return std::fclose(f) == 0;
}

struct World {
  World() {
    OMInitGlobals();
    registry = OMCreateRegistry();
    OMInstallClasses(registry);
    InitDataTypeTable();
    path = FilePath(&madeFolder);
    ready = !path.empty() && WriteFile(path);
    if (const char* threads = std::getenv("NB_IMPORT_THREADS"); threads != nullptr && *threads != 0) {
      nbtext_import::ScanThreads plan = nbtext_import::DefaultScanThreads();
      plan.threads = std::atoi(threads);
      nbtext_import::SetScanThreads(plan);
    }
  }
  ~World() {
    OMDisposeRegistry(&registry, false);
    if (!madeFolder.empty()) {
      std::remove(path.c_str());
      rmdir(madeFolder.c_str());
    }
  }

  /* A stream over the file, for reading or (new) for writing. */
  ObjectID Open(const std::string& at, bool write) {
    Close();
    FSSpec spec{};
    const size_t slash = at.rfind('/');
    if (slash == std::string::npos) return 0;
    if (ASI_DirIDFromPath(at.substr(0, slash).c_str(), &spec.vRefNum, &spec.parID) != noErr) return 0;
    CopyCStringToPascal(at.substr(slash + 1).c_str(), spec.name);
    ObjectID file = OMNewObject(kTFileClass, 0);
    ObjectID stream = OMNewObject(kTStreamClass, 0);
    FileSpecMessage m{};
    m.header.target = file;
    m.header.code = kFileSetSpec;
    m.spec = &spec;
    OMSendMessage(&m.header);
    if (write) OMSendSimpleMsg(file, kFileCreate);
    StreamRedirect(stream, file);
    StreamSetPermission(stream, write ? kStreamReadWrite : kStreamReadOnly);
    file_ = file;
    stream_ = stream;
    return stream;
  }

  /* The file object keeps its file open while idle: it goes with its stream. */
  void Close() {
    if (stream_ != 0) FlushStream(stream_);
    if (stream_ != 0 && OMObjectIsReallyHere(stream_)) OMDisposeObject(&stream_);
    if (file_ != 0 && OMObjectIsReallyHere(file_)) OMDisposeObject(&file_);
    stream_ = file_ = 0;
  }

  OMRegistry* registry = nullptr;
  ObjectID file_ = 0;
  ObjectID stream_ = 0;
  std::string path;
  std::string madeFolder;
  bool ready = false;
};

World& TheWorld() {
  static World world;
  return world;
}

/* The file of reals to 15 significant digits, written once into a
   temporary folder of its own and removed with it at the end; empty when
   it cannot be written. */
struct TemporaryFile {
  std::string folder, path;
  ~TemporaryFile() {
    if (!path.empty()) std::remove(path.c_str());
    if (!folder.empty()) rmdir(folder.c_str());
  }
};

const std::string& FullDigitsFile() {
  static TemporaryFile file;
  static const bool written = [] {
    char folder[] = "/tmp/nb_text_export_XXXXXX";
    if (mkdtemp(folder) == nullptr) return false;
    file.folder = folder;
    const std::string at = std::string(folder) + "/reals.tsv";
    FILE* f = std::fopen(at.c_str(), "wb");
    if (f == nullptr) return false;
    file.path = at;
    static const char* const kRegions[] = {"north-east", "north-west", "south-east", "south-west", "centre"};
    std::mt19937_64 random(20261216);
    std::uniform_real_distribution<double> unit(0, 1);
    std::normal_distribution<double> normal(0, 1);
    std::fputs("id\ta\tb\tc\td\te\tf\tg\tn\tgrp\n", f);
    char line[512];
    for (SInt32 r = 1; r <= kRows; ++r) {
      const double a = unit(random), b = normal(random), c = -std::log1p(-unit(random)) * 1000,
                   d = unit(random) * 2e6 - 1e6, e = 5000 + 1000 * normal(random), g = unit(random) * 1e-3;
      const double lognormal = std::exp(normal(random));
      const int n = std::snprintf(line, sizeof line, "%d\t%.15g\t%.15g\t%.15g\t%.15g\t%.15g\t%.15g\t%.15g\t%d\t%s\n",
                                  1000000000 + r, a, b, c, d, e, lognormal, g, int(random() % 1000000),
                                  kRegions[random() % 5]);
      std::fwrite(line, 1, size_t(n), f);
    }
    return std::fclose(f) == 0;
  }();
  static const std::string none;
  return written ? file.path : none;
}

size_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd; /* small blocks and mapped ones */
}

/* The bytes of the values: widths times rows, and the characters of texts. */
double ValueBytes(SInt32 count, Handle ids) {
  double bytes = 0;
  for (SInt32 i = 0; i < count; ++i) {
    const ObjectID v = reinterpret_cast<ObjectID*>(*ids)[i];
    const SInt32 rows = GetVariableRowCount(v);
    bytes += double(rows) * VariableElementWidth(GetVariableDataType(v));
    if (GetVariableDataType(v) == kTextType) {
      Str255 s;
      for (SInt32 r = 1; r <= rows; ++r) {
        GetValueAsText(v, r, s);
        bytes += s[0];
      }
    }
  }
  return bytes;
}

void DisposeColumns(SInt32 count, Handle ids) {
  for (SInt32 i = 0; i < count; ++i) {
    ObjectID v = reinterpret_cast<ObjectID*>(*ids)[i];
    OMDisposeObject(&v);
  }
  DisposeHandle(ids);
}

void BM_TextImport(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ready) {
    state.SkipWithError("no file");
    return;
  }
  const SInt64 bytes = nbbench::FileBytes(w.path);
  double held = 0, values = 0;
  for (auto _ : state) {
    ObjectID stream = w.Open(w.path, false);
    TextImportOptions options;
    InitTextImportOptions();
    GetTextImportOptions(&options);
    SInt32 count = 0;
    Handle ids = nullptr;
    const size_t before = HeapInUse();
    const OMStatus status = ImportTextStream(stream, &count, &ids, &options);
    w.Close();
    const size_t after = HeapInUse();
    if (status != noErr || count != kColumns) {
      const std::string why = "import failed: status " + std::to_string(status) + ", " + std::to_string(count) + " columns";
      state.SkipWithError(why.c_str());
      return;
    }
    state.PauseTiming();
    held = double(after - before);
    values = ValueBytes(count, ids);
    DisposeColumns(count, ids);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["held_MB"] = held / 1e6;
  state.counters["values_MB"] = values / 1e6;
  state.counters["held_per_value_byte"] = values > 0 ? held / values : 0;
}
BENCHMARK(BM_TextImport)->Unit(benchmark::kMillisecond)->Iterations(2);

/* The same file opened as a file: its character set found (a pass over
   the bytes) and converted as it is read, the columns tacked onto a data
   set. */
void BM_TextImportFile(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ready) {
    state.SkipWithError("no file");
    return;
  }
  const SInt64 bytes = nbbench::FileBytes(w.path);
  for (auto _ : state) {
    ObjectID document = OMNewObject(kTDocumentClass, 0);
    const ObjectID dataSet = OMNewObject(kTDataSetClass, document);
    ObjectID stream = w.Open(w.path, false);
    SetDocumentsDataStream(document, stream);
    TextImportOptions options;
    InitTextImportOptions();
    GetTextImportOptions(&options);
    const OMStatus status = ImportTextFileWithOptions(dataSet, &options);
    state.PauseTiming();
    SetDocumentsDataStream(document, 0);
    w.Close();
    const SInt32 columns = GetDataSetColumnCount(dataSet) - 1;
    OMDisposeObject(&document);
    state.ResumeTiming();
    if (status != noErr || columns != kColumns) {
      state.SkipWithError("import failed");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_TextImportFile)->Unit(benchmark::kMillisecond)->Iterations(2);
/* Once per process, for bench/compare (each run a fresh process). */
BENCHMARK(BM_TextImportFile)->Name("BM_TextImportFileOnce")->Unit(benchmark::kMillisecond)->Iterations(1);

/* A file of numbers alone, `rows` rows of 10 columns (written once into
   a temporary folder of its own, or at $NB_NUMBERS_FILE when that is set,
   so that another program can read the same bytes): an id, three reals
   with 2 decimals, three with 6 and three printed to 15 significant digits
   (as another program writes doubles), some negative. */
struct NumbersFile {
  std::string folder, path;
  bool made = false;
  ~NumbersFile() {
    if (!made) return;
    std::remove(path.c_str());
    rmdir(folder.c_str());
  }
};

const std::string& NumbersFileOf(SInt32 rows) {
  static std::map<SInt32, NumbersFile> files;
  NumbersFile& file = files[rows];
  if (!file.path.empty()) return file.path;
  if (const char* given = std::getenv("NB_NUMBERS_FILE"); given != nullptr && *given != 0) {
    file.path = given;
    if (FILE* existing = std::fopen(given, "rb"); existing != nullptr) {
      std::fclose(existing);
      return file.path;
    }
  } else {
    char folder[] = "/tmp/nb_numbers_XXXXXX";
    if (mkdtemp(folder) == nullptr) return file.path;
    file.folder = folder;
    file.path = file.folder + "/numbers.csv";
    file.made = true;
  }
  FILE* f = std::fopen(file.path.c_str(), "wb");
  if (f == nullptr) return file.path;
  std::mt19937_64 random(20261217);
  std::normal_distribution<double> normal(0, 1);
  std::fputs("id,a,b,c,d,e,f,g,h,i\n", f);
  char line[512];
  for (SInt32 r = 1; r <= rows; ++r) {
    const double x[9] = {normal(random) * 100, normal(random) * 1000, std::fabs(normal(random)) * 50,
                         normal(random),       normal(random) * 1e3,  std::fabs(normal(random)) * 1e-2,
                         normal(random),       normal(random) * 1e5,  std::fabs(normal(random)) * 1e-3};
    const int n = std::snprintf(line, sizeof line, "%d,%.2f,%.2f,%.2f,%.6f,%.6f,%.6f,%.15g,%.15g,%.15g\n", r, x[0],
                                x[1], x[2], x[3], x[4], x[5], x[6], x[7], x[8]);
    std::fwrite(line, 1, size_t(n), f);
  }
  std::fclose(f);
  return file.path;
}

/* The file of numbers opened as a user's file is, its columns tacked onto
   a data set. */
void BM_TextImportNumbers(benchmark::State& state) {
  World& w = TheWorld();
  const std::string& path = NumbersFileOf(SInt32(state.range(0)));
  if (path.empty()) {
    state.SkipWithError("no file");
    return;
  }
  const SInt64 bytes = nbbench::FileBytes(path);
  for (auto _ : state) {
    ObjectID document = OMNewObject(kTDocumentClass, 0);
    const ObjectID dataSet = OMNewObject(kTDataSetClass, document);
    ObjectID stream = w.Open(path, false);
    SetDocumentsDataStream(document, stream);
    TextImportOptions options;
    InitTextImportOptions();
    GetTextImportOptions(&options);
    options.commaDelimits = 1;
    const OMStatus status = ImportTextFileWithOptions(dataSet, &options);
    state.PauseTiming();
    SetDocumentsDataStream(document, 0);
    w.Close();
    const SInt32 columns = GetDataSetColumnCount(dataSet) - 1;
    OMDisposeObject(&document);
    state.ResumeTiming();
    if (status != noErr || columns != kColumns) {
      state.SkipWithError("import failed");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_TextImportNumbers)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);
/* Once per process, for a comparison of fresh processes. */
BENCHMARK(BM_TextImportNumbers)->Name("BM_TextImportNumbersOnce")->Arg(100'000)->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)->Iterations(1);

/* The rows of the file at `source`, imported once, written as the clipboard
   copy writes them (0) or as a file is (1, converted to its character set). */
void Export(benchmark::State& state, const std::string& source, bool asFile) {
  World& w = TheWorld();
  if (!w.ready || source.empty()) {
    state.SkipWithError("no file");
    return;
  }
  ObjectID in = w.Open(source, false);
  TextImportOptions options;
  InitTextImportOptions();
  GetTextImportOptions(&options);
  SInt32 count = 0;
  Handle ids = nullptr;
  if (ImportTextStream(in, &count, &ids, &options) != noErr) {
    state.SkipWithError("import failed");
    return;
  }
  (void)in;
  w.Close();
  const char* kept = std::getenv("NB_EXPORT_FILE");
  const std::string out = kept != nullptr && *kept != 0 ? kept : source + ".out";
  SInt64 written = 0;
  for (auto _ : state) {
    std::remove(out.c_str());
    ObjectID stream = w.Open(out, true);
    TextExportOptions o;
    InitTextExportOptions();
    GetTextExportOptions(&o);
    StreamStopChecksum(stream); /* as the file export does */
    if (WriteTextRows(stream, count, ids, kRows, &o, Boolean(asFile)) != noErr) {
      state.SkipWithError("export failed");
      return;
    }
    w.Close();
    written = nbbench::FileBytes(out);
  }
  state.SetBytesProcessed(state.iterations() * written);
  if (kept == nullptr || *kept == 0) std::remove(out.c_str());
  DisposeColumns(count, ids);
}

void BM_TextExport(benchmark::State& state) { Export(state, TheWorld().path, state.range(0) != 0); }
/* 0: as the clipboard copy writes (no conversion); 1: as a file is
   written, converted to its character set. */
BENCHMARK(BM_TextExport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_TextExport)->Name("BM_TextExportOnce")->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

/* Reals with more digits than their column shows, written as a file is. */
void BM_TextExportFullDigits(benchmark::State& state) { Export(state, FullDigitsFile(), true); }
BENCHMARK(BM_TextExportFullDigits)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
