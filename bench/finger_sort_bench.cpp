/*
** Sorting one million Fingers, as sorting a column of a million-row data set
** does: QuickSort through CompareFingers, with one value in fifty missing.
**
** Columns: doubles and longs made in place, not the extended reals a text
** import makes.
*/
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "finger.h"
#include "index.h"

namespace {

constexpr int kRows = 1000000;

std::vector<Finger> MakeColumn(UInt32 type) {
  std::mt19937_64 random(20261213);
  std::uniform_real_distribution<double> uniform(-1e6, 1e6);
  std::vector<Finger> column(kRows);
  for (Finger& f : column) {
    ClearFinger(&f);
    f.type = type;
    if (random() % 50 == 0) {
      ReturnMissing(&f);
    } else {
      ExtendedToInternal(&f, uniform(random));
    }
  }
  return column;
}

Boolean Less(SortRecord* r, SInt32 i, SInt32 j) {
  auto* column = static_cast<Finger*>(r->context);
  return CompareFingers(&column[i - 1], &column[j - 1]) < 0;
}

void Swap(SortRecord* r, SInt32 i, SInt32 j) {
  auto* column = static_cast<Finger*>(r->context);
  Finger t = column[i - 1];
  column[i - 1] = column[j - 1];
  column[j - 1] = t;
}

void SortFingers(benchmark::State& state, UInt32 type) {
  InitDataTypeTable();
  const std::vector<Finger> original = MakeColumn(type);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<Finger> column = original;
    state.ResumeTiming();
    SortRecord record = {kRows, Less, Swap, column.data(), 0};
    benchmark::DoNotOptimize(QuickSort(&record));
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  DisposeDataTypeTable();
}

void BM_SortMillionDoubleFingers(benchmark::State& state) { SortFingers(state, kDoubleType); }
void BM_SortMillionLongFingers(benchmark::State& state) { SortFingers(state, kLongType); }

BENCHMARK(BM_SortMillionDoubleFingers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortMillionLongFingers)->Unit(benchmark::kMillisecond);

}  // namespace
