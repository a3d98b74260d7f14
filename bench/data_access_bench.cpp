// One pass of an access method over a million rows of ten columns, two of
// them split variables: each row is tested for exclusion and missing
// values, its subset cell found and its eight numbers read. Reported per
// row; the pass allocates nothing.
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

void BM_AccessPass(benchmark::State& state) {
  static World world;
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
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_AccessPass)->Unit(benchmark::kMillisecond);

}  // namespace
