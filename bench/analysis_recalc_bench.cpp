// Recalculation of the test analysis (a mean and a count per cell) over a
// million rows split into four cells, after one value of its variable
// changes: the change notice tosses the results, and the calculation
// rebuilds the access method, finds the cells again and computes each one.
// Reported per recalculation.
//
// Columns: doubles made in place, not the extended reals a text import makes
// (first_calculation_bench.cpp and BM_AccessBlockRead time imported columns).
#include <benchmark/benchmark.h>

#include <cstring>

#include "analysis.h"
#include "data_column.h"
#include "data_types.h"
#include "om_classes.h"
#include "om_transactions.h"
#include "platform/memory/memory.h"
#include "plugin_interface.h"
#include "plugins/meancount/meancount.h"
#include "variables.h"

extern "C" void* NumbrookExportByOrdinal(uint16_t ordinal);

namespace {

constexpr SInt32 kRows = 1'000'000;
constexpr SInt32 kCells = 4;

ObjectID NewColumn(UInt32 appearance) {
  ObjectID v = OMNewObject(kTDataVariableClass, 0);
  SetVariableAttributeFields(v, kDoubleType, 0, appearance, 2, 0);
  SetVariableRowCount(v, kRows);
  return v;
}

void SetValue(ObjectID v, SInt32 row, double x) {
  Finger f;
  ClearFinger(&f);
  f.type = kDoubleType;
  std::memcpy(f.value, &x, sizeof x);
  const UInt32 index[4] = {UInt32(row), 0, 0, 0};
  SendVariableSetValue(v, &f, 1, index);
}

ClassID Register(OMRegistry* registry, uint16_t ordinal, ClassID parent, UInt32 code) {
  auto dispatcher = reinterpret_cast<OMDispatcher>(NumbrookExportByOrdinal(ordinal));
  static const unsigned char kName[] = {4, 'T', 'e', 's', 't'};
  ClassID c = OMAddClass(registry, dispatcher, parent, code, kName);
  OMInitializeClass(c);
  return c;
}

struct World {
  World() {
    OMInitGlobals();
    registry = OMCreateRegistry();
    OMInstallClasses(registry);
    InitDataTypeTable();
    ClassID analysisClass =
        Register(registry, kPluginOrdinalFirstDispatcher, kTAnalysisClass, meancount::kAnalysisCode);
    Register(registry, kPluginOrdinalFirstDispatcher + 1, kTAnalysisResultClass, meancount::kResultCode);
    Register(registry, kPluginOrdinalFirstDispatcher + 2, kTAnalysisDisplayClass, meancount::kDisplayCode);
    OMBuildClassHash(registry);
    x = NewColumn(kAppearanceContinuous);
    ObjectID g = NewColumn(kAppearanceNominal);
    for (SInt32 row = 1; row <= kRows; ++row) {
      SetValue(x, row, double(row % 997) * 0.25);
      SetValue(g, row, double(row % kCells + 1));
    }
    AnalysisInitRecord init{0, 1};
    analysis = OMNewObjectWithInitialization(analysisClass, 0, reinterpret_cast<uintptr_t>(&init));
    VarUsage usage = NewVarUsage(2);
    VarUsageEntry e{x, kRoleContinuous, kUsageOwnAppearance, 0};
    SetUsageEntry(usage, 1, &e);
    e = VarUsageEntry{g, kRoleSplit, kUsageOwnAppearance, 0};
    SetUsageEntry(usage, 2, &e);
    UseTheseVarsAndClone(analysis, usage, 0, 0);
    DisposeVarUsage(&usage);
  }
  ~World() { OMDisposeRegistry(&registry, false); }
  OMRegistry* registry = nullptr;
  ObjectID x = 0;
  ObjectID analysis = 0;
};

void BM_RecalculateAfterOneCell(benchmark::State& state) {
  static World world;
  double value = 0;
  for (auto _ : state) {
    ObjectID transaction = 0;
    OMBeginTransaction(nullptr, &transaction);
    SetValue(world.x, 1, value += 1);
    OMEndTransaction(transaction);
  }
  const auto* rep = reinterpret_cast<const AnalysisRep*>(*OMGetObjectData(world.analysis));
  if (rep->status != kAnalysisComputed || rep->resultCount != kCells) state.SkipWithError("not recalculated");
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RecalculateAfterOneCell)->Unit(benchmark::kMillisecond);

}  // namespace
