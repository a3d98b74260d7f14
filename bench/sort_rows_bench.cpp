// Sorting a data set of a million rows by a text key (ascending) and a
// numeric key (descending) in one window transaction, and undoing it. Sort
// and undo are timed apart; each round starts from the unsorted rows. The
// keys are read once as numbers (the text key as the ranks of its distinct
// texts) and a permutation is sorted.
//
// Then a million rows of 11 columns (10 numbers, 1 text of 5,000 distinct
// values), sorted by one numeric column and by the text column, the undo
// record included; the same numbers go to R once per run, where
// d[order(d$a), ] is timed (user and system CPU seconds, the median of three
// runs); the counter "r_over_us" is R's time over ours (0 when Rscript
// cannot be run). The goal is at least 5 for the numeric key, and the text
// key within twice the numeric one.
//
// Columns: doubles and texts made in place, not the extended reals a text
// import makes.
//
// BM_SortImportedByText (BM_SortImportedByNumber: by the first real) sorts
// a million imported rows (ten reals to six
// decimals and a key text of 5,000 distinct values, a generated file read
// by the text import as a user's file is: extended reals and a text
// column) by the key, ascending, once, with its undo record: the first sort
// of a process, as bench/compare/compare.sh runs it beside R (setorder or
// order() on the same file). $NB_SORT_DATA names a file to write the rows
// to, so that R reads the same values; they are then imported from that
// file (the process's peak memory is then the import's or the sort's, not
// also that of the generated text).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

#include "data_set.h"
#include "data_types.h"
#include "datasheet_commands.h"
#include "imported_columns.h"
#include "finger.h"
#include "om_classes.h"
#include "om_transactions.h"
#include "platform/memory/memory.h"
#include "variables.h"
#include "window_transactions.h"
#include "window_world.h"

namespace {

constexpr SInt32 kRows = 1'000'000;
constexpr SInt32 kDistinctTexts = 5'000;

/* A fixed linear congruential sequence, so every run sorts the same rows. */
UInt32 Next(UInt32* state) {
  *state = *state * 1664525u + 1013904223u;
  return *state >> 8;
}

struct World {
  World() {
    /* The undo streams need the program's temporary folder, which its
       resources name. */
    nbbench::OpenProgramResources();
    OMInitGlobals();
    registry = OMCreateRegistry();
    OMInstallClasses(registry);
    InitDataTypeTable();
    document = OMNewObject(kTDocumentClass, 0);
    CreateNewDataSet(document, kTDataSetClass, reinterpret_cast<const unsigned char*>("\005Bench"), &dataSet);
    text = OMNewObject(kTDataVariableClass, document);
    SetVariableAttributeFields(text, kTextType, 0, kAppearanceContinuous, 0, 0);
    number = OMNewObject(kTDataVariableClass, document);
    SetVariableAttributeFields(number, kDoubleType, 0, kAppearanceContinuous, 2, 0);
    SetVariableRowCount(text, kRows);
    SetVariableRowCount(number, kRows);
    UInt32 state = 12345;
    for (SInt32 row = 1; row <= kRows; ++row) {
      Str255 s;
      s[0] = UInt8(std::snprintf(reinterpret_cast<char*>(s + 1), 32, "key %05u", unsigned(Next(&state) % kDistinctTexts)));
      Finger f;
      PointFingerAtString(&f, s);
      SetValue(&f, text, UInt32(row));
      ClearFinger(&f);
      f.type = kDoubleType;
      const double x = double(Next(&state)) / 65536.0;
      std::memcpy(f.value, &x, sizeof x);
      SetValue(&f, number, UInt32(row));
    }
    Handle ids = NewHandle(2 * sizeof(ObjectID));
    reinterpret_cast<ObjectID*>(*ids)[0] = text;
    reinterpret_cast<ObjectID*>(*ids)[1] = number;
    TackVariablesOntoDataSet(dataSet, 2, ids, -2);
    DisposeHandle(ids);
  }
  ~World() { OMDisposeRegistry(&registry, false); }

  void Sort() {
    const SortKey keys[] = {{text, 1}, {number, 0}};
    SortDataSetRows(dataSet, keys, 2, reinterpret_cast<const unsigned char*>("\004Sort"));
  }
  void Undo() {
    UndoWindowTransaction(dataSet);
    ForgetWindowUndo(dataSet);
  }

  OMRegistry* registry = nullptr;
  ObjectID document = 0, dataSet = 0, text = 0, number = 0;
};

World& TheWorld() {
  static World w;
  return w;
}

void BM_SortRowsByTextAndNumber(benchmark::State& state) {
  World& w = TheWorld();
  for (auto _ : state) {
    w.Sort();
    state.PauseTiming();
    w.Undo();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SortRowsByTextAndNumber)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UndoSortRows(benchmark::State& state) {
  World& w = TheWorld();
  for (auto _ : state) {
    state.PauseTiming();
    w.Sort();
    state.ResumeTiming();
    w.Undo();
  }
}
BENCHMARK(BM_UndoSortRows)->Unit(benchmark::kMillisecond)->Iterations(3);

constexpr int kNumberColumns = 10;

/* R's CPU seconds for d[order(d$a), ] over the same numbers (the text column
   left out: R's order of a character column is another job). */
double TimeR(const std::vector<double>& data) {
  char name[] = "/tmp/nb_sort_rows_XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return 0;
  FILE* f = fdopen(fd, "wb");
  std::fwrite(data.data(), sizeof(double), data.size(), f);
  std::fclose(f);
  const std::string script = "v <- readBin('" + std::string(name) + "', 'double', " + std::to_string(data.size()) +
                             "); d <- as.data.frame(matrix(v, ncol = " + std::to_string(kNumberColumns) +
                             ")); names(d)[1] <- 'a'; d[['t']] <- sprintf('key %05d', seq_len(nrow(d)) %% 5000L); "
                             "s <- sapply(1:3, function(i) sum(system.time(e <- d[order(d[['a']]), ])[1:2])); "
                             "cat(median(s))";
  const std::string command = "Rscript -e \"" + script + "\" 2>/dev/null";
  double seconds = 0;
  if (FILE* p = popen(command.c_str(), "r")) {
    if (std::fscanf(p, "%lf", &seconds) != 1) seconds = 0;
    pclose(p);
  }
  std::remove(name);
  return seconds;
}

struct WideWorld {
  WideWorld() {
    TheWorld();  // the registry and the class table
    document = OMNewObject(kTDocumentClass, 0);
    CreateNewDataSet(document, kTDataSetClass, reinterpret_cast<const unsigned char*>("\004Wide"), &dataSet);
    std::vector<double> data(size_t(kRows) * kNumberColumns);
    UInt32 state = 54321;
    for (double& x : data) x = double(Next(&state)) / 65536.0;
    Handle ids = NewHandle((kNumberColumns + 1) * sizeof(ObjectID));
    for (int c = 0; c < kNumberColumns; ++c) {
      const ObjectID v = OMNewObject(kTDataVariableClass, document);
      SetVariableAttributeFields(v, kDoubleType, 0, kAppearanceContinuous, 2, 0);
      SetVariableRowCount(v, kRows);
      Finger f;
      ClearFinger(&f);
      f.type = kDoubleType;
      for (SInt32 row = 1; row <= kRows; ++row) {
        std::memcpy(f.value, &data[size_t(c) * kRows + size_t(row - 1)], sizeof(double));
        SetValue(&f, v, UInt32(row));
      }
      reinterpret_cast<ObjectID*>(*ids)[c] = v;
      if (c == 0) number = v;
    }
    text = OMNewObject(kTDataVariableClass, document);
    SetVariableAttributeFields(text, kTextType, 0, kAppearanceContinuous, 0, 0);
    SetVariableRowCount(text, kRows);
    for (SInt32 row = 1; row <= kRows; ++row) {
      Str255 s;
      s[0] = UInt8(std::snprintf(reinterpret_cast<char*>(s + 1), 32, "key %05u", unsigned(Next(&state) % kDistinctTexts)));
      Finger f;
      PointFingerAtString(&f, s);
      SetValue(&f, text, UInt32(row));
    }
    reinterpret_cast<ObjectID*>(*ids)[kNumberColumns] = text;
    TackVariablesOntoDataSet(dataSet, kNumberColumns + 1, ids, -2);
    DisposeHandle(ids);
    rSeconds = TimeR(data);
  }

  void Sort(ObjectID key) {
    const SortKey keys[] = {{key, 1}};
    SortDataSetRows(dataSet, keys, 1, reinterpret_cast<const unsigned char*>("\004Sort"));
  }
  void Undo() {
    UndoWindowTransaction(dataSet);
    ForgetWindowUndo(dataSet);
  }

  ObjectID document = 0, dataSet = 0, number = 0, text = 0;
  double rSeconds = 0;
};

WideWorld& TheWideWorld() {
  static WideWorld w;
  return w;
}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void SortWide(benchmark::State& state, bool byText) {
  WideWorld& w = TheWideWorld();
  std::vector<double> seconds;
  for (auto _ : state) {
    const double start = CpuSeconds();
    w.Sort(byText ? w.text : w.number);
    seconds.push_back(CpuSeconds() - start);
    state.PauseTiming();
    w.Undo();
    state.ResumeTiming();
  }
  std::sort(seconds.begin(), seconds.end());
  const double median = seconds.empty() ? 0 : seconds[seconds.size() / 2];
  state.counters["cpu_ms_median"] = median * 1e3;
  state.counters["r_over_us"] = median > 0 ? w.rSeconds / median : 0;
}

void BM_SortElevenColumnsByNumber(benchmark::State& state) { SortWide(state, false); }
BENCHMARK(BM_SortElevenColumnsByNumber)->Unit(benchmark::kMillisecond)->Iterations(9)->MeasureProcessCPUTime();

void BM_SortElevenColumnsByText(benchmark::State& state) { SortWide(state, true); }
BENCHMARK(BM_SortElevenColumnsByText)->Unit(benchmark::kMillisecond)->Iterations(9)->MeasureProcessCPUTime();

double FirstNumber(ObjectID v) {
  Finger f;
  ClearFinger(&f);
  GetValue(&f, v, 1, 0, nullptr);
  double x = 0;
  std::memcpy(&x, f.value, sizeof x);
  return x;
}

void BM_UndoSortElevenColumns(benchmark::State& state) {
  WideWorld& w = TheWideWorld();
  const double first = FirstNumber(w.number);
  for (auto _ : state) {
    state.PauseTiming();
    w.Sort(w.number);
    if (FirstNumber(w.number) == first) state.SkipWithError("the rows were not sorted");
    state.ResumeTiming();
    w.Undo();
  }
  if (FirstNumber(w.number) != first) state.SkipWithError("the undo did not put the rows back");
}
BENCHMARK(BM_UndoSortElevenColumns)->Unit(benchmark::kMillisecond)->Iterations(9)->MeasureProcessCPUTime();

/* The rows BM_SortImportedByText imports: ten reals and the key. */
std::string SortRowsText() {
  std::string t = "x1\tx2\tx3\tx4\tx5\tx6\tx7\tx8\tx9\tx10\tkey\n";
  t.reserve(size_t(kRows) * 170); /* 161 bytes a row: not copied as it grows */
  UInt32 state = 24680;
  char line[256];
  for (SInt32 r = 0; r < kRows; ++r) {
    int n = 0;
    for (int c = 0; c < kNumberColumns; ++c) {
      n += std::snprintf(line + n, sizeof line - size_t(n), "%.6f\t", double(Next(&state) % 100000000) / 1e6);
    }
    n += std::snprintf(line + n, sizeof line - size_t(n), "key %05u\n", unsigned(Next(&state) % kDistinctTexts));
    t.append(line, size_t(n));
  }
  return t;
}

/* The sort's columns: with $NB_SORT_DATA the rows are written to that file
   (for R to read the same values) and imported from it, as a user's file
   is, the generated text let go first; otherwise imported from memory. */
std::vector<ObjectID> SortRowsColumns(ObjectID document) {
  const char* path = std::getenv("NB_SORT_DATA");
  if (path == nullptr || *path == 0) return nbbench::ImportColumns(SortRowsText(), document);
  {
    const std::string text = SortRowsText();
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return {};
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (std::fclose(f) != 0 || !written) return {};
  }
  return nbbench::ImportFileColumns(path, document);
}

/* The imported rows sorted by the key text (`byText`) or by the first
   real, once. */
void SortImported(benchmark::State& state, bool byText) {
  /* The program's resources (the undo streams' temporary folder), the
     registry and the class table, without the other benchmarks' rows. */
  static OMRegistry* const registry = [] {
    nbbench::OpenProgramResources();
    OMInitGlobals();
    OMRegistry* r = OMCreateRegistry();
    OMInstallClasses(r);
    InitDataTypeTable();
    return r;
  }();
  (void)registry;
  ObjectID document = OMNewObject(kTDocumentClass, 0);
  ObjectID dataSet = 0;
  CreateNewDataSet(document, kTDataSetClass, reinterpret_cast<const unsigned char*>("\006Import"), &dataSet);
  const std::vector<ObjectID> columns = SortRowsColumns(document);
  if (columns.size() != size_t(kNumberColumns + 1)) {
    state.SkipWithError("import failed");
    return;
  }
  Handle ids = NewHandle(Size(columns.size() * sizeof(ObjectID)));
  std::memcpy(*ids, columns.data(), columns.size() * sizeof(ObjectID));
  const bool tacked = TackVariablesOntoDataSet(dataSet, SInt32(columns.size()), ids, -2) == kOMDone;
  DisposeHandle(ids);
  if (!tacked) {
    state.SkipWithError("the columns were not tacked on");
    return;
  }
  const ObjectID key = byText ? columns.back() : columns.front();
  for (auto _ : state) {
    const SortKey keys[] = {{key, 1}};
    if (SortDataSetRows(dataSet, keys, 1, reinterpret_cast<const unsigned char*>("\004Sort")) != kOMDone) {
      state.SkipWithError("the sort failed");
    }
  }
  state.SetLabel("imported columns, reals of type " + std::to_string(GetVariableDataType(columns.front())) +
                 ", key of type " + std::to_string(GetVariableDataType(key)));
  OMDisposeObject(&document);
}
void BM_SortImportedByText(benchmark::State& state) { SortImported(state, true); }
/* Once per process: a second sort would find the rows sorted. */
BENCHMARK(BM_SortImportedByText)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_SortImportedByNumber(benchmark::State& state) { SortImported(state, false); }
BENCHMARK(BM_SortImportedByNumber)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
