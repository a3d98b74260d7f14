// One pass of an access method over a million rows of ten columns, two of
// them split variables: each row is tested for exclusion and missing
// values, its subset cell found and its eight numbers read. Reported per
// row. The pass must allocate nothing: during it the Memory Manager's limit
// is the heap in use, so any allocation reaches the grow-zone procedure,
// which counts it (reported as "allocations"; a pass that allocated is
// marked as an error). Its columns are doubles and short integers.
//
// Then a block read (AccessReadContinuousColumns, 4,096 rows a block) of
// eight real columns as the text import makes them: a generated file of a
// million rows is imported, which gives extended numbers. Argument 1 reads
// the same numbers copied into double columns, for the comparison.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data_access.h"
#include "data_column.h"
#include "data_types.h"
#include "imported_columns.h"
#include "objects/om_flatten.h"
#include "objects/streams_internal.h"
#include "om_classes.h"
#include "om_streams.h"
#include "platform/memory/memory.h"
#include "text_transfer.h"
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

constexpr SInt16 kReals = 8;

/* The imported columns, and the same numbers in double columns. */
struct ImportedWorld {
  ImportedWorld() {
    OMInitGlobals();
    registry = OMCreateRegistry();
    OMInstallClasses(registry);
    InitDataTypeTable();
    std::string text;
    text.reserve(size_t(kRows) * kReals * 10);
    char line[256];
    for (SInt32 r = 1; r <= kRows; ++r) {
      const unsigned x = unsigned(r) * 2654435761u;
      int n = 0;
      for (SInt16 c = 0; c < kReals; ++c) {
        const double v = double((x >> (c * 3)) % 100000) / (c % 2 == 0 ? 100.0 : 1000.0) - 20.0 * c;
        n += std::snprintf(line + n, sizeof line - size_t(n), c + 1 < kReals ? "%.*f\t" : "%.*f\n", 2 + c % 2, v);
      }
      text.append(line, size_t(n));
    }
    imported = nbbench::ImportColumns(text);
    ok = imported.size() == size_t(kReals);
    for (SInt16 c = 0; ok && c < kReals; ++c) {
      const ObjectID v = imported[size_t(c)];
      type = GetVariableDataType(v);
      ObjectID d = OMNewObject(kTDataVariableClass, 0);
      SetVariableAttributeFields(d, kDoubleType, 0, kAppearanceContinuous, 2, 0);
      SetVariableRowCount(d, kRows);
      Finger f;
      ClearFinger(&f);
      f.type = kDoubleType;
      for (SInt32 row = 1; row <= kRows; ++row) {
        GetValue(&f, v, UInt32(row), 0, nullptr);
        const UInt32 index[4] = {UInt32(row), 0, 0, 0};
        SendVariableSetValue(d, &f, 1, index);
      }
      doubles.push_back(d);
    }
  }
  ~ImportedWorld() { OMDisposeRegistry(&registry, false); }
  OMRegistry* registry = nullptr;
  std::vector<ObjectID> imported, doubles;
  UInt32 type = 0;
  bool ok = false;
};

void BM_AccessBlockRead(benchmark::State& state) {
  static ImportedWorld world;
  if (!world.ok) {
    state.SkipWithError("import failed");
    return;
  }
  const std::vector<ObjectID>& columns = state.range(0) == 0 ? world.imported : world.doubles;
  VarUsage usage = NewVarUsage(kReals);
  for (SInt16 i = 0; i < kReals; ++i) {
    VarUsageEntry e{columns[size_t(i)], 1, kUsageOwnAppearance, 0};
    SetUsageEntry(usage, SInt16(i + 1), &e);
  }
  AccessMethod am = nullptr;
  CreateAccessMethod(usage, 0, 0, &am);
  constexpr SInt32 kBlock = 4096;
  std::vector<double> values(size_t(kBlock) * kReals);
  std::vector<UInt8> flags(kBlock);
  SInt16 indexes[kReals];
  for (SInt16 i = 0; i < kReals; ++i) indexes[i] = SInt16(i + 1);
  for (auto _ : state) {
    double sum = 0;
    for (Boolean first = true;; first = false) {
      const SInt32 got =
          AccessReadContinuousColumns(am, first, kBlock, kReals, indexes, values.data(), flags.data());
      for (SInt32 k = 0; k < kReals; ++k)
        for (SInt32 r = 0; r < got; ++r)
          if (flags[size_t(r)] == 0) sum += values[size_t(k) * kBlock + size_t(r)];
      if (got < kBlock) break;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetLabel(state.range(0) == 0 ? "imported, type " + std::to_string(world.type) : "doubles");
  TrashAccessMethod(&am);
  DisposeVarUsage(&usage);
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_AccessBlockRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
