// The univariate plot's lines per split group and the comparative
// percentile plot's 19 percentiles, each over nine columns of a million
// rows, timed through the framework's calculation (access method, one pass,
// the finish). When R is installed the same data are summarised there in
// the same run (tapply with mean and sd per group of a four-level column;
// tapply with quantile(type = 5) at the 19 fractions per group of a
// two-level column) and the counter r_ratio reports R's time over ours; the
// goal is at least 5.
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
#include "plugins/graph/graph_comparative.h"
#include "plugins/graph/graph_univariate.h"
#include "variables.h"

namespace {

constexpr SInt32 kRows = 1'000'000;
constexpr int kColumns = 9;

/* The same formulas as the R side. */
double ValueAt(int k, SInt32 row) { return (k + 1) * 10 + std::sin(row * 0.37 * (k + 1)); }
double SplitAt(SInt32 row) { return double(row / 7 % 4 + 1); }
double GroupAt(SInt32 row) { return double(row % 2 + 1); }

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
  static const unsigned char kName[] = {4, 'G', 'r', 'L', 'n'};
  ClassID c = OMAddClass(registry, dispatcher, parent, code, kName);
  OMInitializeClass(c);
  return c;
}

double RSeconds(const std::string& work) {
  const std::string program = "N <- " + std::to_string(kRows) +
                              "; r <- 1:N; s <- factor((r %/% 7) %% 4 + 1); g <- factor(r %% 2 + 1); "
                              "p <- c(0.01, 0.02, 0.03, 0.04, 0.05, 1:9 / 10, 0.95, 0.96, 0.97, 0.98, 0.99); "
                              "ys <- lapply(1:9, function(k) k * 10 + sin(r * 0.37 * k)); "
                              "t <- system.time(for (y in ys) { " + work + " })[[\"elapsed\"]]; cat(t)";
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
    uniClass = Register(registry, graph_univariate::TUniPlotComp, kTAnalysisClass, graph_univariate::kUniShell.analysisCode);
    Register(registry, graph_univariate::TUniPlotCompResult, kTAnalysisResultClass, graph_univariate::kUniShell.resultCode);
    Register(registry, graph_univariate::TUniPlotCompDisplay, kTAnalysisDisplayClass, graph_univariate::kUniShell.displayCode);
    compClass = Register(registry, graph_comparative::TCompPerc, kTAnalysisClass, graph_comparative::kCompShell.analysisCode);
    Register(registry, graph_comparative::TCompPercResult, kTAnalysisResultClass, graph_comparative::kCompShell.resultCode);
    Register(registry, graph_comparative::TCompPercDisplay, kTAnalysisDisplayClass, graph_comparative::kCompShell.displayCode);
    OMBuildClassHash(registry);
    usage = NewVarUsage(SInt16(kColumns + 1));
    for (int k = 0; k < kColumns; ++k) {
      ObjectID y = NewColumn(kRows, kAppearanceContinuous);
      for (SInt32 row = 1; row <= kRows; ++row) SetValue(y, row, ValueAt(k, row));
      VarUsageEntry e{y, 1, kUsageOwnAppearance, 0};
      SetUsageEntry(usage, SInt16(1 + k), &e);
    }
    split = NewColumn(kRows, kAppearanceNominal);
    group = NewColumn(kRows, kAppearanceNominal);
    for (SInt32 row = 1; row <= kRows; ++row) {
      SetValue(split, row, SplitAt(row));
      SetValue(group, row, GroupAt(row));
    }
  }
  ~World() {
    DisposeVarUsage(&usage);
    OMDisposeRegistry(&registry, false);
  }

  /* The nine columns and one more, in the role given. */
  ObjectID Analysis(ClassID c, ObjectID last, SInt16 role, Handle settings) {
    VarUsageEntry e{last, role, kUsageOwnAppearance, 0};
    SetUsageEntry(usage, SInt16(kColumns + 1), &e);
    AnalysisInitRecord init{0, 1};
    ObjectID a = OMNewObjectWithInitialization(c, 0, reinterpret_cast<uintptr_t>(&init));
    if (settings != nullptr) UseTheseAnalysisParameters(a, settings, 0, 1, 0);
    UseTheseVarsAndClone(a, usage, 0, 0);
    return a;
  }
  OMRegistry* registry = nullptr;
  ClassID uniClass = 0, compClass = 0;
  VarUsage usage = nullptr;
  ObjectID split = 0, group = 0;
};

World& TheWorld() {
  static World world;
  return world;
}

void Time(benchmark::State& state, ObjectID a, const std::string& rWork) {
  Handle rep = OMGetObjectData(a);
  for (auto _ : state) {
    TossAllResults(rep);
    CalculateAnalysis(a);
    rep = OMGetObjectData(a);
  }
  if (reinterpret_cast<const AnalysisRep*>(*rep)->status != kAnalysisComputed) state.SkipWithError("not computed");
  state.SetItemsProcessed(state.iterations() * kRows * kColumns);
  const double r = RSeconds(rWork);
  state.counters["r_seconds"] = r;
  state.counters["r_ratio"] = benchmark::Counter(r * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_UnivariateLinesPerGroupNineColumns(benchmark::State& state) {
  World& w = TheWorld();
  Handle p = NewHandleClear(sizeof(graph_univariate::UniPlotSettings));
  auto* s = reinterpret_cast<graph_univariate::UniPlotSettings*>(*p);
  s->showErrorTerms = 1;
  s->perSubset = 1;
  s->errorBarKind = graph_univariate::kErrorSe;
  s->errorBarValue = 1;
  const ObjectID a = w.Analysis(w.uniClass, w.split, graph_univariate::kRoleSplitBy, p);
  DisposeHandle(p);
  Time(state, a, "tapply(y, s, mean); tapply(y, s, sd);");
}

void BM_ComparativePercentilesNineColumns(benchmark::State& state) {
  World& w = TheWorld();
  const ObjectID a = w.Analysis(w.compClass, w.group, graph_comparative::kRoleGroups, nullptr);
  Time(state, a, "tapply(y, g, quantile, p, type = 5);");
}

BENCHMARK(BM_UnivariateLinesPerGroupNineColumns)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ComparativePercentilesNineColumns)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
