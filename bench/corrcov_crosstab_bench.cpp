// The correlation matrix of nine columns over a million rows, with
// casewise and with pairwise deletion of the missing values, and a 5 x 4
// contingency table with its statistics over the same rows: each a full
// calculation after the results are tossed. R computes
// cor(x, use = "complete.obs") (plain cor(x) leaves every column with a
// missing value missing), cor(x, use = "pairwise.complete.obs") and
// chisq.test(table(a, b)) on the same values in the same run (when Rscript
// is installed); the counters R_ms and speedup (R's time over ours)
// report the comparison.
//
// Columns: doubles made in place, not the extended reals a text import makes
// (first_calculation_bench.cpp and BM_AccessBlockRead time imported columns).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "analysis.h"
#include "data_types.h"
#include "om_classes.h"
#include "platform/memory/memory.h"
#include "plugins/corrcov/corrcov.h"
#include "plugins/crosstab/crosstab.h"
#include "variables.h"

namespace {

constexpr SInt32 kRows = 1'000'000;
constexpr int kContinuous = 9;
constexpr UInt32 kMissingEvery = 97;

/* The values, written the same way in R below (row from 1). */
double Value(SInt32 row, int k) { return double((SInt64(row) * (k + 3) * 7919) % 10007) / 100 + k * 0.5; }
bool IsMissingAt(SInt32 row, int k) { return (row + k) % kMissingEvery == 0; }
double LevelA(SInt32 row) { return row % 5 + 1; }
double LevelB(SInt32 row) { return (SInt64(row) * 7) % 4 + 1; }

const char* kRScript =
    "n <- 1000000; r <- 1:n; x <- sapply(0:8, function(k) { v <- ((r * (k + 3) * 7919) %% 10007) / 100 + k * 0.5;"
    " v[(r + k) %% 97 == 0] <- NA; v }); a <- r %% 5 + 1; b <- (r * 7) %% 4 + 1;"
    " t1 <- system.time(cor(x, use = 'complete.obs'))[[3]]; t2 <- system.time(cor(x, use = 'pairwise.complete.obs'))[[3]];"
    " t3 <- system.time(chisq.test(table(a, b)))[[3]]; cat(t1, t2, t3, '\\n')";

/* R's seconds for the three computations, or negative without R. */
struct RTimes {
  double casewise = -1, pairwise = -1, table = -1;
};
const RTimes& TimesOfR() {
  static const RTimes times = [] {
    RTimes t;
    const std::string command = std::string("Rscript -e \"") + kRScript + "\" 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return t;
    if (std::fscanf(pipe, "%lf %lf %lf", &t.casewise, &t.pairwise, &t.table) != 3) t = RTimes{};
    pclose(pipe);
    return t;
  }();
  return times;
}

ClassID Register(OMRegistry* registry, OMDispatcher dispatcher, ClassID parent, UInt32 code) {
  static const unsigned char kName[] = {4, 'B', 'e', 'n', 'c'};
  ClassID c = OMAddClass(registry, dispatcher, parent, code, kName);
  OMInitializeClass(c);
  return c;
}

void SetValue(ObjectID v, SInt32 row, double x, bool missing) {
  Finger f;
  ClearFinger(&f);
  f.type = kDoubleType;
  std::memcpy(f.value, &x, sizeof x);
  if (missing) ReturnMissing(&f);
  const UInt32 index[4] = {UInt32(row), 0, 0, 0};
  SendVariableSetValue(v, &f, 1, index);
}

ObjectID NewColumn(UInt32 appearance) {
  ObjectID v = OMNewObject(kTDataVariableClass, 0);
  SetVariableAttributeFields(v, kDoubleType, 0, appearance, 2, 0);
  SetVariableRowCount(v, kRows);
  return v;
}

template <class S>
void Put(ObjectID analysis, const S& settings) {
  Handle p = NewHandleClear(sizeof settings);
  std::memcpy(*p, &settings, sizeof settings);
  UseTheseAnalysisParameters(analysis, p, 0, 0, 0);
  DisposeHandle(p);
}

ObjectID NewAnalysis(ClassID c, const std::vector<std::pair<ObjectID, SInt16>>& entries) {
  AnalysisInitRecord init{0, 1};
  ObjectID a = OMNewObjectWithInitialization(c, 0, reinterpret_cast<uintptr_t>(&init));
  VarUsage usage = NewVarUsage(SInt16(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    VarUsageEntry e{entries[i].first, entries[i].second, kUsageOwnAppearance, 0};
    SetUsageEntry(usage, SInt16(i + 1), &e);
  }
  UseTheseVarsAndClone(a, usage, 0, 0);
  DisposeVarUsage(&usage);
  return a;
}

struct World {
  World() {
    OMInitGlobals();
    registry = OMCreateRegistry();
    OMInstallClasses(registry);
    InitDataTypeTable();
    const ClassID cc = Register(registry, corrcov::AnalysisDispatch, kTAnalysisClass, corrcov::kAnalysisCode);
    Register(registry, corrcov::ResultDispatch, kTAnalysisResultClass, corrcov::kResultCode);
    Register(registry, corrcov::DisplayDispatch, kTAnalysisDisplayClass, corrcov::kDisplayCode);
    const ClassID ct = Register(registry, crosstab::AnalysisDispatch, kTAnalysisClass, crosstab::kAnalysisCode);
    Register(registry, crosstab::ResultDispatch, kTAnalysisResultClass, crosstab::kResultCode);
    Register(registry, crosstab::DisplayDispatch, kTAnalysisDisplayClass, crosstab::kDisplayCode);
    OMBuildClassHash(registry);
    std::vector<std::pair<ObjectID, SInt16>> columns;
    for (int k = 0; k < kContinuous; ++k) {
      const ObjectID v = NewColumn(kAppearanceContinuous);
      for (SInt32 row = 1; row <= kRows; ++row) SetValue(v, row, Value(row, k), IsMissingAt(row, k));
      columns.emplace_back(v, kRoleContinuous);
    }
    const ObjectID a = NewColumn(kAppearanceNominal), b = NewColumn(kAppearanceNominal);
    for (SInt32 row = 1; row <= kRows; ++row) {
      SetValue(a, row, LevelA(row), false);
      SetValue(b, row, LevelB(row), false);
    }
    casewise = NewAnalysis(cc, columns);
    pairwise = NewAnalysis(cc, columns);
    corrcov::CorrCovSettings s{};
    s.s[corrcov::kShowCorrelations] = 1;
    s.level = 95;
    Put(casewise, s);
    s.s[corrcov::kPairwise] = 1;
    Put(pairwise, s);
    table = NewAnalysis(ct, {{a, kRoleNominal}, {b, kRoleNominal}});
  }
  ~World() { OMDisposeRegistry(&registry, false); }
  OMRegistry* registry = nullptr;
  ObjectID casewise = 0, pairwise = 0, table = 0;
};

World& TheWorld() {
  static World world;
  return world;
}

void Recalculate(benchmark::State& state, ObjectID analysis, double rSeconds) {
  for (auto _ : state) {
    TossAllResults(OMGetObjectData(analysis));
    CalculateAnalysis(analysis);
  }
  const auto* rep = reinterpret_cast<const AnalysisRep*>(*OMGetObjectData(analysis));
  if (rep->status != kAnalysisComputed) state.SkipWithError("not calculated");
  state.SetItemsProcessed(state.iterations() * kRows);
  if (rSeconds < 0) return;
  state.counters["R_ms"] = rSeconds * 1000;
  state.counters["speedup"] = benchmark::Counter(rSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_CorrelationCasewise(benchmark::State& state) {
  Recalculate(state, TheWorld().casewise, TimesOfR().casewise);
}
BENCHMARK(BM_CorrelationCasewise)->Unit(benchmark::kMillisecond);

void BM_CorrelationPairwise(benchmark::State& state) {
  Recalculate(state, TheWorld().pairwise, TimesOfR().pairwise);
}
BENCHMARK(BM_CorrelationPairwise)->Unit(benchmark::kMillisecond);

void BM_ContingencyTable5x4(benchmark::State& state) { Recalculate(state, TheWorld().table, TimesOfR().table); }
BENCHMARK(BM_ContingencyTable5x4)->Unit(benchmark::kMillisecond);

}  // namespace
