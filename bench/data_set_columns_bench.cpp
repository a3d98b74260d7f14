// Adding n one-row columns to a new data set, as a text or worksheet file
// of n columns is opened: every column is given its default name and made
// a predecessor of the data set. n runs from 256 (a full worksheet) to
// 16,384; a cost that grows with the columns already there shows as a
// time per column that grows with n. Making the columns is not timed.
// Then disposing of such a document (closing it): every column and the
// data set go, each losing its links; again the time per column should
// not grow with n. Last, removing the first half of the columns at once
// (a block selected and cleared): each leaves the data set's column and
// link lists, whose rest stays behind it.
//
// Columns: doubles made in place, not the extended reals a text import makes
// (first_calculation_bench.cpp and BM_AccessBlockRead time imported columns).
#include <benchmark/benchmark.h>

#include "data_set.h"
#include "data_types.h"
#include "om_classes.h"
#include "platform/memory/memory.h"
#include "variables.h"

namespace {

struct World {
  World() {
    OMInitGlobals();
    registry = OMCreateRegistry();
    OMInstallClasses(registry);
    InitDataTypeTable();
  }
  ~World() { OMDisposeRegistry(&registry, false); }
  OMRegistry* registry = nullptr;
};

World& TheWorld() {
  static World w;
  return w;
}

/* A new document with an empty data set and n one-row real columns of
   its own, not yet in the data set (their ids in `ids`). */
struct Columns {
  ObjectID document = 0;
  ObjectID dataSet = 0;
  Handle ids = nullptr;
};

Columns NewColumns(SInt32 n) {
  Columns c;
  c.document = OMNewObject(kTDocumentClass, 0);
  c.dataSet = OMNewObject(kTDataSetClass, c.document);
  c.ids = NewHandle(Size(n) * 4);
  for (SInt32 i = 0; i < n; ++i) {
    const ObjectID v = OMNewObject(kTDataVariableClass, c.document);
    SetVariableAttributeFields(v, kDoubleType, 0, kAppearanceContinuous, 2, 0);
    SetVariableRowCount(v, 1);
    reinterpret_cast<ObjectID*>(*c.ids)[i] = v;
  }
  return c;
}

/* `n` new columns already on their data set; the id list is gone. */
Columns NewTackedColumns(SInt32 n) {
  Columns c = NewColumns(n);
  TackVariablesOntoDataSet(c.dataSet, n, c.ids, -2);
  DisposeHandle(c.ids);
  c.ids = nullptr;
  return c;
}

/* Seconds per column handled, from the iteration's time. */
benchmark::Counter PerColumn(double columns) {
  return benchmark::Counter(columns, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_DataSetAddColumns(benchmark::State& state) {
  TheWorld();
  const SInt32 n = SInt32(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    const auto [document, dataSet, ids] = NewColumns(n);
    state.ResumeTiming();
    benchmark::DoNotOptimize(TackVariablesOntoDataSet(dataSet, n, ids, -2));
    state.PauseTiming();
    DisposeHandle(ids);
    ObjectID d = document;
    OMDisposeObject(&d);
    state.ResumeTiming();
  }
  state.counters["seconds_per_column"] = PerColumn(double(n));
}

void BM_DataSetDisposeColumns(benchmark::State& state) {
  TheWorld();
  const SInt32 n = SInt32(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    ObjectID d = NewTackedColumns(n).document;
    state.ResumeTiming();
    OMDisposeObject(&d);
  }
  state.counters["seconds_per_column"] = PerColumn(double(n));
}

void BM_DataSetRemoveColumns(benchmark::State& state) {
  TheWorld();
  const SInt32 n = SInt32(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    const Columns c = NewTackedColumns(n);
    state.ResumeTiming();
    benchmark::DoNotOptimize(YankVariablesFromDataSet(c.dataSet, 1, n / 2, 0));
    state.PauseTiming();
    ObjectID d = c.document;
    OMDisposeObject(&d);
    state.ResumeTiming();
  }
  state.counters["seconds_per_column"] = PerColumn(double(n / 2));
}

}  // namespace

BENCHMARK(BM_DataSetRemoveColumns)->RangeMultiplier(4)->Range(256, 16384)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DataSetDisposeColumns)->RangeMultiplier(4)->Range(256, 16384)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DataSetAddColumns)->RangeMultiplier(4)->Range(256, 16384)->Unit(benchmark::kMillisecond)->Iterations(1);
