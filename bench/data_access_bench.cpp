// One pass of an access method over a million rows of ten columns, two of
// them split variables: each row is tested for exclusion and missing
// values, its subset cell found and its eight numbers read. Reported per
// row. The pass must allocate nothing: during it the Memory Manager's limit
// is the heap in use, so any allocation reaches the grow-zone procedure,
// which counts it (reported as "allocations"; a pass that allocated is
// marked as an error).
#include <benchmark/benchmark.h>

#include <cstring>

#include "data_access.h"
#include "data_column.h"
#include "data_types.h"
#include "om_classes.h"
#include "platform/memory/memory.h"
#include "variables.h"

namespace {

constexpr SInt32 kRows = 1'000'000;
constexpr SInt16 kNumbers = 8;

struct World {
  World() {
    OMInitGlobals();
    registry = OMCreateRegistry();
    OMInstallClasses(registry);
    InitDataTypeTable();
    usage = NewVarUsage(kNumbers + 2);
    for (SInt16 i = 0; i < kNumbers + 2; ++i) {
      const bool split = i >= kNumbers;
      ObjectID v = OMNewObject(kTDataVariableClass, 0);
      SetVariableAttributeFields(v, split ? kShortType : kDoubleType, 0,
                                 split ? kAppearanceNominal : kAppearanceContinuous, 2, 0);
      SetVariableRowCount(v, kRows);
      Finger f;
      ClearFinger(&f);
      f.type = kDoubleType;
      for (SInt32 row = 1; row <= kRows; ++row) {
        const double x = split ? double(row % (i == kNumbers ? 3 : 4) + 1) : double(row % 997) * 0.25 + i;
        std::memcpy(f.value, &x, sizeof x);
        const UInt32 index[4] = {UInt32(row), 0, 0, 0};
        SendVariableSetValue(v, &f, 1, index);
      }
      VarUsageEntry e{v, SInt16(split ? 8 : 1), kUsageOwnAppearance, 0};
      SetUsageEntry(usage, SInt16(i + 1), &e);
    }
    CreateAccessMethod(usage, 0, 0, &am);
    OSErr status;
    info = CreateSubsetInfoFromAccessUsage(am, 8, &status);
    LinkSubsetInfoAndAccessMethod(info, am, 0, 1, 1, 0);
    levels = NewHandleClear(4);
  }
  ~World() {
    DisposeHandle(levels);
    DisposeSubsetInfo(&info);
    TrashAccessMethod(&am);
    DisposeVarUsage(&usage);
    OMDisposeRegistry(&registry, false);
  }
  OMRegistry* registry = nullptr;
  VarUsage usage = nullptr;
  AccessMethod am = nullptr;
  SubsetInfoHandle info = nullptr;
  Handle levels = nullptr;
};

long gShortfalls = 0;
long CountShortfall(Size) {
  ++gShortfalls;
  return 0;
}

void BM_AccessPass(benchmark::State& state) {
  static World world;
  const size_t limit = PlatformGetAllocationLimit();
  gShortfalls = 0;
  SetGrowZone(CountShortfall);
  PlatformSetAllocationLimit(PlatformBytesInUse());
  for (auto _ : state) {
    double sum = 0;
    SInt64 cells = 0;
    for (Boolean more = AccessFirstRow(world.am); more; more = AccessNextRow(world.am)) {
      if (IsCurrentRowExcluded(world.am) || IsAnyOfRowMissing(world.am)) continue;
      cells += IdentifyRowSubset(world.info, world.am, world.levels, 1);
      for (SInt16 i = 1; i <= kNumbers; ++i) sum += ReturnContinuousValue(world.am, i);
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(cells);
  }
  PlatformSetAllocationLimit(limit);
  SetGrowZone(nullptr);
  state.counters["allocations"] = double(gShortfalls);
  if (gShortfalls != 0) state.SkipWithError("the pass allocated");
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_AccessPass)->Unit(benchmark::kMillisecond);

}  // namespace
