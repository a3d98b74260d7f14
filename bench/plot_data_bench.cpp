// Row gathering of plot data: a million rows of three numeric columns
// handed to a callback in mode 2 with their values copied. Reported per
// row. The walk must allocate nothing per row: while the step runs the
// Memory Manager's limit is the heap in use, so any allocation reaches the
// grow-zone procedure, which counts it (reported as "allocations"; a walk
// that allocated is marked as an error). Beginning and ending the
// gathering (the state, the access method) lie outside that window.
//
// Columns: doubles made in place, not the extended reals a text import makes
// (first_calculation_bench.cpp and BM_AccessBlockRead time imported columns).
#include <benchmark/benchmark.h>

#include <cstring>

#include "data_column.h"
#include "data_types.h"
#include "innards.h"
#include "om_classes.h"
#include "platform/memory/memory.h"
#include "row_pass.h"
#include "variables.h"

namespace {

constexpr SInt32 kRows = 1'000'000;
constexpr SInt16 kColumns = 3;

VarUsage gUsage = nullptr;

/* The analysis display of the benchmark: every item is the three columns. */
OMStatus BenchOutput(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMCreate: return kOMDone;
    case kDisplayMapVarSpecToUsage:
      OMArgs<VarSpecMapMessage>(m).answer = CopyVarUsage(gUsage);
      return kOMDone;
    default: return kOMNotHandled;
  }
}

/* The benchmark's registry (bench/row_pass.h) with three columns and an
   output showing them. */
struct World : nbbench::BenchDataSet {
  World() {
    gUsage = NewVarUsage(kColumns);
    for (SInt16 i = 0; i < kColumns; ++i) {
      ObjectID v = OMNewObject(kTDataVariableClass, document);
      SetVariableAttributeFields(v, kDoubleType, 0, kAppearanceContinuous, 2, 0);
      SetVariableRowCount(v, kRows);
      Finger f;
      ClearFinger(&f);
      f.type = kDoubleType;
      for (SInt32 row = 1; row <= kRows; ++row) {
        const double x = double(row % 1009) * 0.5 + i;
        std::memcpy(f.value, &x, sizeof x);
        const UInt32 index[4] = {UInt32(row), 0, 0, 0};
        SendVariableSetValue(v, &f, 1, index);
      }
      const VarUsageEntry e{v, 1, kUsageOwnAppearance, 0};
      SetUsageEntry(gUsage, SInt16(i + 1), &e);
    }
    const unsigned char name[] = "\x0b" "BenchOutput";
    ClassID outputClass = OMAddClass(registry, BenchOutput, kTObjectClass, 'BOut', name);
    OMInitializeClass(outputClass);
    output = OMNewObject(outputClass, document);
  }
  ~World() { DisposeVarUsage(&gUsage); }
  ObjectID output = 0;
};

Boolean Sum(UInt32, Handle, Handle values, void* context) {
  const auto* f = reinterpret_cast<const Finger*>(*values);
  double x = 0;
  for (SInt16 i = 0; i < kColumns; ++i) {
    double v;
    std::memcpy(&v, f[i].value, sizeof v);
    x += v;
  }
  *static_cast<double*>(context) += x;
  return 1;
}

void BM_GatherRows(benchmark::State& state) {
  static World world;
  const GatherRequest request{0, world.output, 5003, 1, kGatherRows, 0};
  const size_t limit = PlatformGetAllocationLimit();
  nbbench::gShortfalls = 0;
  for (auto _ : state) {
    state.PauseTiming();
    GatherState gathering = nullptr;
    if (GatherRowsBegin(&request, 0, 0, 0, nullptr, 0, kGatherValues, &gathering) != kOMDone) {
      state.SkipWithError("the gathering did not begin");
      break;
    }
    double sum = 0;
    UInt32 rows = 0;
    SetGrowZone(nbbench::CountShortfall);
    PlatformSetAllocationLimit(PlatformBytesInUse());
    state.ResumeTiming();
    GatherRowsStep(&request, kGatherNoLimit, gathering, Sum, &sum, &rows);
    state.PauseTiming();
    PlatformSetAllocationLimit(limit);
    SetGrowZone(nullptr);
    GatherRowsEnd(&gathering);
    if (rows != UInt32(kRows)) state.SkipWithError("not every row was gathered");
    benchmark::DoNotOptimize(sum);
    state.ResumeTiming();
  }
  state.counters["allocations"] = double(nbbench::gShortfalls);
  if (nbbench::gShortfalls != 0) state.SkipWithError("the walk allocated");
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_GatherRows)->Unit(benchmark::kMillisecond);

}  // namespace
