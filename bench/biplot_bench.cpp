// The scatter plot's computation over a million rows: regression lines of
// nine y columns on one x, then the natural spline and the three-span
// smoother of each pair, and LOWESS (n times its neighbours) over ten
// thousand rows. Each is timed through the framework's calculation (access
// method, both passes, the sorts and fits). When R is installed, the same
// data are fitted there in the same run (lm, splinefun with the natural
// method, supsmu, lowess with delta 0) and the counter r_ratio reports R's
// time over ours; the goal is at least 5.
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
#include "plugins/graph/graph_biplot.h"
#include "variables.h"

namespace {

using namespace graph_biplot;

constexpr SInt32 kRows = 1'000'000;
constexpr SInt32 kLoessRows = 10'000;
constexpr int kYColumns = 9;

/* Untied x and nine y columns on it, the same formulas as the R side. */
double XAt(SInt32 row) { return row * 1e-3 + std::sin(double(row)); }
double YAt(int k, SInt32 row) { return (k + 1) * XAt(row) + 3 * std::sin(row * 0.37 * (k + 1)); }

ObjectID NewColumn(SInt32 rows) {
  ObjectID v = OMNewObject(kTDataVariableClass, 0);
  SetVariableAttributeFields(v, kDoubleType, 0, kAppearanceContinuous, 2, 0);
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
  static const unsigned char kName[] = {4, 'B', 'i', 'P', 'l'};
  ClassID c = OMAddClass(registry, dispatcher, parent, code, kName);
  OMInitializeClass(c);
  return c;
}

/* Seconds R takes for the fits named by `what` on the same data; 0 when R
   cannot be run. */
double RSeconds(SInt32 rows, const char* what) {
  const std::string program =
      "N <- " + std::to_string(rows) + "; x <- (1:N) * 1e-3 + sin(1:N); ys <- lapply(1:9, function(k) k * x + 3 * sin((1:N) * 0.37 * k)); "
      "t <- system.time({" + std::string(what) + "})[[\"elapsed\"]]; cat(t)";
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
    analysisClass = Register(registry, TBiPlotComp, kTAnalysisClass, kBiPlotShell.analysisCode);
    Register(registry, TBiPlotCompResult, kTAnalysisResultClass, kBiPlotShell.resultCode);
    Register(registry, TBiPlotCompDisplay, kTAnalysisDisplayClass, kBiPlotShell.displayCode);
    OMBuildClassHash(registry);
  }
  ~World() { OMDisposeRegistry(&registry, false); }

  /* An analysis of x against the y columns over `rows` rows. */
  ObjectID Analysis(UInt32 fitKind, SInt32 rows, int yColumns) {
    ObjectID x = NewColumn(rows);
    for (SInt32 row = 1; row <= rows; ++row) SetValue(x, row, XAt(row));
    VarUsage usage = NewVarUsage(SInt16(1 + yColumns));
    VarUsageEntry e{x, kRoleX, kUsageOwnAppearance, 0};
    SetUsageEntry(usage, 1, &e);
    for (int k = 0; k < yColumns; ++k) {
      ObjectID y = NewColumn(rows);
      for (SInt32 row = 1; row <= rows; ++row) SetValue(y, row, YAt(k, row));
      e = VarUsageEntry{y, kRoleY, kUsageOwnAppearance, 0};
      SetUsageEntry(usage, SInt16(2 + k), &e);
    }
    AnalysisInitRecord init{0, 1};
    ObjectID a = OMNewObjectWithInitialization(analysisClass, 0, reinterpret_cast<uintptr_t>(&init));
    Handle p = NewHandleClear(sizeof(BiPlotSettings));
    auto* s = reinterpret_cast<BiPlotSettings*>(*p);
    s->fitKind = fitKind;
    s->confidenceLevel = kDefaultConfidenceLevel;
    s->loessSpan = 0.3;
    UseTheseAnalysisParameters(a, p, 0, 1, 0);
    DisposeHandle(p);
    UseTheseVarsAndClone(a, usage, 0, 0);
    DisposeVarUsage(&usage);
    return a;
  }
  OMRegistry* registry = nullptr;
  ClassID analysisClass = 0;
};

World& TheWorld() {
  static World world;
  return world;
}

void Run(benchmark::State& state, UInt32 fitKind, SInt32 rows, int yColumns, const char* rFits) {
  const ObjectID a = TheWorld().Analysis(fitKind, rows, yColumns);
  Handle rep = OMGetObjectData(a);
  for (auto _ : state) {
    TossAllResults(rep);
    CalculateAnalysis(a);
    rep = OMGetObjectData(a);
  }
  if (reinterpret_cast<const AnalysisRep*>(*rep)->status != kAnalysisComputed) state.SkipWithError("not computed");
  state.SetItemsProcessed(state.iterations() * rows * yColumns);
  const double r = RSeconds(rows, rFits);
  state.counters["r_seconds"] = r;
  state.counters["r_ratio"] = benchmark::Counter(r * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RegressionNineColumns(benchmark::State& state) {
  Run(state, kFitRegression, kRows, kYColumns, "for (y in ys) lm(y ~ x)");
}
void BM_NaturalSplineNineColumns(benchmark::State& state) {
  Run(state, kFitSpline, kRows, kYColumns, "for (y in ys) splinefun(x, y, method = \"natural\")");
}
void BM_ThreeSpanNineColumns(benchmark::State& state) {
  Run(state, kFitThreeSpan, kRows, kYColumns, "for (y in ys) supsmu(x, y)");
}
void BM_LoessTenThousandRows(benchmark::State& state) {
  Run(state, kFitLoess, kLoessRows, 1, "lowess(x, ys[[1]], f = 0.3, iter = 1, delta = 0)");
}

BENCHMARK(BM_RegressionNineColumns)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NaturalSplineNineColumns)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ThreeSpanNineColumns)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LoessTenThousandRows)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
