// The cell plot's computation over a million rows: means and standard
// errors of nine columns per cell of a five-level grouping column and a
// four-level split column, timed through the framework's calculation
// (access method, one pass, the finish). When R is installed the same data
// are summarised there in the same run (tapply with length, mean and sd
// per column) and the counter r_ratio reports R's time over ours; the goal
// is at least 5.
//
// Columns: doubles made in place, not the extended reals a text import makes
// (first_calculation_bench.cpp and BM_AccessBlockRead time imported columns).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "analysis.h"
#include "data_column.h"
#include "data_types.h"
#include "om_classes.h"
#include "platform/memory/memory.h"
#include "plugins/graph/graph_cellplot.h"
#include "variables.h"

namespace {

using namespace graph_cellplot;

constexpr SInt32 kRows = 1'000'000;
constexpr int kColumns = 9;

/* The same formulas as the R side. */
double ValueAt(int k, SInt32 row) { return (k + 1) * 10 + std::sin(row * 0.37 * (k + 1)); }
double GroupAt(SInt32 row) { return double(row % 5 + 1); }
double SplitAt(SInt32 row) { return double(row / 7 % 4 + 1); }

ObjectID NewColumn(SInt32 rows, UInt32 appearance) {
  ObjectID v = OMNewObject(kTDataVariableClass, 0);
  SetVariableAttributeFields(v, kDoubleType, 0, appearance, 2, 0);
  SetVariableRowCount(v, rows);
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

ClassID Register(OMRegistry* registry, OMDispatcher dispatcher, ClassID parent, UInt32 code) {
  static const unsigned char kName[] = {4, 'C', 'e', 'P', 'l'};
  ClassID c = OMAddClass(registry, dispatcher, parent, code, kName);
  OMInitializeClass(c);
  return c;
}

double RSeconds() {
  const std::string program =
      "N <- " + std::to_string(kRows) +
      "; r <- 1:N; g <- r %% 5 + 1; s <- (r %/% 7) %% 4 + 1; "
      "ys <- lapply(1:9, function(k) k * 10 + sin(r * 0.37 * k)); f <- list(factor(s), factor(g)); "
      "t <- system.time(for (y in ys) { tapply(y, f, length); tapply(y, f, mean); "
      "tapply(y, f, sd) })[[\"elapsed\"]]; cat(t)";
  std::string command = "Rscript -e '" + program + "' 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return 0;
  double seconds = 0;
  if (std::fscanf(p, "%lf", &seconds) != 1) seconds = 0;
  pclose(p);
  return seconds;
}

struct World {
  World() {
    OMInitGlobals();
    registry = OMCreateRegistry();
    OMInstallClasses(registry);
    InitDataTypeTable();
    analysisClass = Register(registry, TCellPlotComp, kTAnalysisClass, kCellShell.analysisCode);
    Register(registry, TCellPlotCompResult, kTAnalysisResultClass, kCellShell.resultCode);
    Register(registry, TCellPlotCompDisplay, kTAnalysisDisplayClass, kCellShell.displayCode);
    OMBuildClassHash(registry);
  }
  ~World() { OMDisposeRegistry(&registry, false); }

  ObjectID Analysis() {
    VarUsage usage = NewVarUsage(SInt16(kColumns + 2));
    for (int k = 0; k < kColumns; ++k) {
      ObjectID y = NewColumn(kRows, kAppearanceContinuous);
      for (SInt32 row = 1; row <= kRows; ++row) SetValue(y, row, ValueAt(k, row));
      VarUsageEntry e{y, kRoleValues, kUsageOwnAppearance, 0};
      SetUsageEntry(usage, SInt16(1 + k), &e);
    }
    ObjectID g = NewColumn(kRows, kAppearanceNominal), s = NewColumn(kRows, kAppearanceNominal);
    for (SInt32 row = 1; row <= kRows; ++row) {
      SetValue(g, row, GroupAt(row));
      SetValue(s, row, SplitAt(row));
    }
    VarUsageEntry e{g, kRoleGroups, kUsageOwnAppearance, 0};
    SetUsageEntry(usage, SInt16(kColumns + 1), &e);
    e = VarUsageEntry{s, kRoleSplitBy, kUsageOwnAppearance, 0};
    SetUsageEntry(usage, SInt16(kColumns + 2), &e);
    AnalysisInitRecord init{0, 1};
    ObjectID a = OMNewObjectWithInitialization(analysisClass, 0, reinterpret_cast<uintptr_t>(&init));
    Handle p = NewHandleClear(sizeof(CellPlotSettings));
    reinterpret_cast<CellPlotSettings*>(*p)->errorBarKind = kErrorSe;
    reinterpret_cast<CellPlotSettings*>(*p)->errorBarValue = 1;
    UseTheseAnalysisParameters(a, p, 0, 1, 0);
    DisposeHandle(p);
    UseTheseVarsAndClone(a, usage, 0, 0);
    DisposeVarUsage(&usage);
    return a;
  }
  OMRegistry* registry = nullptr;
  ClassID analysisClass = 0;
};

void BM_CellMeansNineColumns(benchmark::State& state) {
  static World world;
  const ObjectID a = world.Analysis();
  Handle rep = OMGetObjectData(a);
  for (auto _ : state) {
    TossAllResults(rep);
    CalculateAnalysis(a);
    rep = OMGetObjectData(a);
  }
  if (reinterpret_cast<const AnalysisRep*>(*rep)->status != kAnalysisComputed) state.SkipWithError("not computed");
  state.SetItemsProcessed(state.iterations() * kRows * kColumns);
  const double r = RSeconds();
  state.counters["r_seconds"] = r;
  state.counters["r_ratio"] = benchmark::Counter(r * double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_CellMeansNineColumns)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
