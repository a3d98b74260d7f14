/*
** The distribution-free survival arithmetic on a million rows (two groups,
** two strata, about 30% censored): the order, the product-limit estimates
** and quartiles of the four leaf cells and all five rank tests. In the same
** run R's survfit and survdiff (one per test) work on the same rows, timed
** inside R so that reading the file does not count, and the ratio of R's
** time to ours is reported (the goal is five or more). Without Rscript or
** its survival package the ratio is left out. A second benchmark runs the
** same rows as columns of a data set through the whole calculation of the
** analysis (row pass over the access method, record, estimates, quartiles
** and the five tests) after its results are tossed.
**
** Columns: doubles made in place, not the extended reals a text import makes
** (first_calculation_bench.cpp and BM_AccessBlockRead time imported columns).
*/
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "analysis.h"
#include "data_types.h"
#include "om_classes.h"
#include "platform/memory/memory.h"
#include "plugins/survival/survival_np_display.h"
#include "plugins/survival/survival_classes.h"
#include "plugins/survival/survival_core.h"
#include "variables.h"

namespace {

using survival::Observation;

constexpr int kRows = 1000000;

const std::vector<Observation>& Data() {
  static const std::vector<Observation> rows = [] {
    std::mt19937_64 gen(77);
    std::exponential_distribution<double> life(0.1);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Observation> v(kRows);
    for (int i = 0; i < kRows; ++i) {
      const int16_t g = int16_t(1 + (i & 1)), s = int16_t(1 + ((i >> 1) & 1));
      // Times rounded to a tenth so that ties occur as in real data.
      const double t = std::round(life(gen) * (g == 2 ? 1.2 : 1.0) * 10.0) / 10.0;
      v[i] = {i + 1, t, uint8_t(unit(gen) < 0.3), s, g};
    }
    return v;
  }();
  return rows;
}

double RSeconds() {
  static const double seconds = [] {
    if (std::system("Rscript -e 'library(survival)' > /dev/null 2>&1") != 0) return -1.0;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "nb-survival-bench";
    std::filesystem::create_directories(dir);
    const std::string csv = (dir / "rows.csv").string(), out = (dir / "seconds.txt").string();
    {
      std::ofstream f(csv);
      f << "t,d,g,s\n";
      char line[100];
      for (const Observation& o : Data()) {
        std::snprintf(line, sizeof line, "%.17g,%d,%d,%d\n", o.time, 1 - o.censored, o.group, o.stratum);
        f << line;
      }
    }
    const std::string command =
        "Rscript -e 'suppressMessages(library(survival)); d <- read.csv(\"" + csv +
        "\"); t <- system.time({ f <- survfit(Surv(t, d) ~ g + s, d); q <- quantile(f); "
        "for (r in c(0, 0.5, 1, 0.25, 2)) x <- survdiff(Surv(t, d) ~ g + strata(s), d, rho = r) })[\"elapsed\"]; "
        "cat(t, file = \"" + out + "\")' > /dev/null 2>&1";
    double s = -1;
    if (std::system(command.c_str()) == 0) {
      std::ifstream in(out);
      in >> s;
    }
    std::filesystem::remove_all(dir);
    return s;
  }();
  return seconds;
}

void BM_SurvivalEstimatesAndTests(benchmark::State& state) {
  const std::vector<Observation>& rows = Data();
  std::vector<double> s(kRows), se(kRows);
  std::vector<int32_t> left(kRows);
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<Observation> obs = rows;
    survival::SortObservations(obs, true);
    survival::CurveExtremes extremes;
    size_t first = 0;
    while (first < obs.size()) {
      size_t end = first;
      while (end < obs.size() && obs[end].stratum == obs[first].stratum && obs[end].group == obs[first].group) ++end;
      const auto n = int32_t(end - first);
      survival::ProductLimitCell(&obs[first], n, &s[first], &se[first], &left[first], &extremes);
      benchmark::DoNotOptimize(survival::ProductLimitQuartiles(&obs[first], n, &s[first]));
      first = end;
    }
    survival::SortObservations(obs, false);
    for (int w = 0; w < 5; ++w) {
      survival::ChiSquare c;
      std::vector<survival::ObservedExpected> pairs(4);
      survival::RankTest(obs, 2, 2, survival::RankWeight(w), 0.5, {}, &c, pairs.data());
      benchmark::DoNotOptimize(c);
    }
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double r = RSeconds();
  if (r > 0) state.counters["R_over_ours"] = r / (total / double(state.iterations()));
}
BENCHMARK(BM_SurvivalEstimatesAndTests)->Unit(benchmark::kMillisecond)->Iterations(3);

ObjectID NewColumn(UInt32 appearance, const std::vector<double>& values) {
  ObjectID v = OMNewObject(kTDataVariableClass, 0);
  SetVariableAttributeFields(v, kDoubleType, 0, appearance, 2, 0);
  SetVariableRowCount(v, SInt32(values.size()));
  for (size_t i = 0; i < values.size(); ++i) {
    Finger f;
    ClearFinger(&f);
    f.type = kDoubleType;
    std::memcpy(f.value, &values[i], sizeof(double));
    const UInt32 index[4] = {UInt32(i + 1), 0, 0, 0};
    SendVariableSetValue(v, &f, 1, index);
  }
  return v;
}

ClassID Register(OMRegistry* registry, OMDispatcher dispatcher, ClassID parent, UInt32 code) {
  static const unsigned char kName[] = {8, 'S', 'u', 'r', 'v', 'i', 'v', 'a', 'l'};
  ClassID c = OMAddClass(registry, dispatcher, parent, code, kName);
  OMInitializeClass(c);
  return c;
}

/* The analysis on the benchmark's rows: time, censor (1 censored), group
   and stratum columns, all five tests, the quartiles' table requested. */
struct World {
  World() {
    OMInitGlobals();
    registry = OMCreateRegistry();
    OMInstallClasses(registry);
    InitDataTypeTable();
    const ClassID base = Register(registry, survival::TSurvival, kTAnalysisClass, survival::kSurvivalCode);
    const ClassID baseResult =
        Register(registry, survival::TSurvResult, kTAnalysisResultClass, survival::kSurvResultCode);
    const ClassID analysisClass = Register(registry, survival::TNPSurv, base, survival::kNPSurvCode);
    Register(registry, survival::TNPSurvResult, baseResult, survival::kNPSurvResultCode);
    Register(registry, survival::TNPSurvDisplay, kTAnalysisDisplayClass, survival::kNPSurvDisplayCode);
    OMBuildClassHash(registry);
    std::vector<double> t, c, g, s;
    for (const Observation& o : Data()) {
      t.push_back(o.time);
      c.push_back(o.censored);
      g.push_back(o.group);
      s.push_back(o.stratum);
    }
    AnalysisInitRecord init{0, 1};
    analysis = OMNewObjectWithInitialization(analysisClass, 0, reinterpret_cast<uintptr_t>(&init));
    Handle rep = OMGetObjectData(analysis);
    Handle p = NewHandleClear(sizeof(survival::NPSurvSettings));
    *survival::NPSettingsOf(p) = *survival::NPSettingsOf(reinterpret_cast<AnalysisRep*>(*rep)->parameters);
    survival::NPSettingsOf(p)->tests = 0x1F;
    UseTheseAnalysisParameters(analysis, p, 0, 0, 0);
    DisposeHandle(p);
    UpdateDisplayRequests(OMGetObjectData(analysis), 2, 1, 0);
    const std::pair<ObjectID, SInt16> entries[] = {{NewColumn(kAppearanceContinuous, t), survival::kRoleTime},
                                                   {NewColumn(kAppearanceNominal, c), survival::kRoleCensor},
                                                   {NewColumn(kAppearanceNominal, g), survival::kRoleGroup},
                                                   {NewColumn(kAppearanceNominal, s), survival::kRoleStratum}};
    VarUsage usage = NewVarUsage(4);
    for (SInt16 i = 0; i < 4; ++i) {
      VarUsageEntry e{entries[i].first, entries[i].second, kUsageOwnAppearance, 0};
      SetUsageEntry(usage, SInt16(i + 1), &e);
    }
    UseTheseVarsAndClone(analysis, usage, 0, 0);
    DisposeVarUsage(&usage);
  }
  ~World() { OMDisposeRegistry(&registry, false); }
  OMRegistry* registry = nullptr;
  ObjectID analysis = 0;
};

void BM_SurvivalWholeCalculation(benchmark::State& state) {
  static World world;
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TossAllResults(OMGetObjectData(world.analysis));
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    CalculateAnalysis(world.analysis);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const auto* rep = reinterpret_cast<const AnalysisRep*>(*OMGetObjectData(world.analysis));
  if (rep->status != kAnalysisComputed) state.SkipWithError("not calculated");
  const double r = RSeconds();
  if (r > 0) state.counters["R_over_ours"] = r / (total / double(state.iterations()));
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SurvivalWholeCalculation)->Unit(benchmark::kMillisecond)->Iterations(3);

/* Refilling the estimates table from the calculated record: every
   product-limit column with its bounds, each leaf cell into one reused
   array (no allocation per row). */
void BM_SurvivalEstimatesRefill(benchmark::State& state) {
  static World world;
  Handle rep = OMGetObjectData(world.analysis);
  if (reinterpret_cast<const AnalysisRep*>(*rep)->status != kAnalysisComputed) CalculateAnalysis(world.analysis);
  AnalysisRep* r = reinterpret_cast<AnalysisRep*>(*rep);
  Handle data = r->resultCount > 0 ? OMGetObjectData(AnalysisRepResults(r)[0].result) : nullptr;
  Handle record = data == nullptr ? nullptr : reinterpret_cast<const AnalysisResultData*>(*data)->results;
  if (record == nullptr) {
    state.SkipWithError("no record");
    return;
  }
  survival::NPSurvSettings settings = *survival::NPSettingsOf(r->parameters);
  settings.common.savedMask = survival::kPLAllMask & ~(1u << 9);
  settings.timeOrder = 1;
  std::vector<double> out;
  out.reserve(size_t(kRows + 1) * 10);
  SInt64 rows = 0;
  for (auto _ : state) {
    for (SInt32 k = 1; k <= survival::NPRecordOf(record)->leafCells; ++k) {
      survival::NPSurvEstimateTable(record, settings, k, out);
      rows += SInt64(out.size() / 10);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(rows);
}
BENCHMARK(BM_SurvivalEstimatesRefill)->Unit(benchmark::kMillisecond)->Iterations(3);

/* Refilling the survival plot's x and y variables (the step curve of
   each leaf cell) and its failure and censor marks from the calculated
   record, into reused arrays (no allocation per row). */
void BM_SurvivalPlotRefill(benchmark::State& state) {
  static World world;
  Handle rep = OMGetObjectData(world.analysis);
  if (reinterpret_cast<const AnalysisRep*>(*rep)->status != kAnalysisComputed) CalculateAnalysis(world.analysis);
  AnalysisRep* r = reinterpret_cast<AnalysisRep*>(*rep);
  Handle data = r->resultCount > 0 ? OMGetObjectData(AnalysisRepResults(r)[0].result) : nullptr;
  Handle record = data == nullptr ? nullptr : reinterpret_cast<const AnalysisResultData*>(*data)->results;
  if (record == nullptr) {
    state.SkipWithError("no record");
    return;
  }
  const survival::NPSurvSettings settings = *survival::NPSettingsOf(r->parameters);
  std::vector<double> out;
  out.reserve(size_t(kRows) * 2 + 2);
  SInt64 values = 0;
  for (auto _ : state) {
    for (SInt32 k = 1; k <= survival::NPRecordOf(record)->leafCells; ++k) {
      for (const SInt16 itemType : {15, 19, 17, 20, 18, 21}) {
        survival::NPSurvPlotValues(record, settings, itemType, k, out);
        values += SInt64(out.size());
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(values);
}
BENCHMARK(BM_SurvivalPlotRefill)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
