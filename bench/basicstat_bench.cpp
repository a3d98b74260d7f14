// BasicStat over nine continuous columns of a million rows and a fifth
// column of five levels: all 21 descriptive statistics ungrouped and by the
// levels, and a frequency distribution of each column. The same data go to
// R in the same run (mean, sd, quantile(type = 5), mad, mean(trim = 0.1),
// tapply by group, table(cut(...))), timed inside R without the reading;
// each benchmark reports R's seconds and the ratio R / ours (the goal is 5
// or more). Without Rscript the R counters are left out.
//
// Columns: doubles made in place, not the extended reals a text import makes
// (first_calculation_bench.cpp and BM_AccessBlockRead time imported columns).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "analysis.h"
#include "data_column.h"
#include "data_types.h"
#include "om_classes.h"
#include "platform/memory/memory.h"
#include "plugins/basicstat/basicstat_descriptive.h"
#include "plugins/basicstat/basicstat_frequency.h"
#include "variables.h"

namespace {

constexpr SInt32 kRows = 1'000'000;
// The R script below has this count written into it as 1:9, with the group in column 10, so the
// two must change together.
constexpr SInt16 kColumns = 9;
constexpr SInt32 kLevels = 5;
// Bits 1 to 21 are set and bit 0 is clear, which makes the 21 statistics.
constexpr UInt32 kAllStatistics = 0x3FFFFE;

// The measured columns and the group column are both stored as doubles; only the appearance passed
// in tells them apart.
ObjectID NewColumn(UInt32 appearance) {
  ObjectID v = OMNewObject(kTDataVariableClass, 0);
  SetVariableAttributeFields(v, kDoubleType, 0, appearance, 2, 0);
  SetVariableRowCount(v, kRows);
  return v;
}

// The value travels as raw bytes in a Finger tagged with its type. Rows count from 1, and one
// index is in use, so the other three stay 0.
void SetValue(ObjectID v, SInt32 row, double x) {
  Finger f;
  ClearFinger(&f);
  f.type = kDoubleType;
  std::memcpy(f.value, &x, sizeof x);
  const UInt32 index[4] = {UInt32(row), 0, 0, 0};
  SendVariableSetValue(v, &f, 1, index);
}

ClassID Register(OMRegistry* registry, OMDispatcher dispatcher, ClassID parent, UInt32 code) {
  // A length byte followed by four letters. All the classes registered here share this name and
  // differ by their code.
  static const unsigned char kName[] = {4, 'T', 'e', 's', 't'};
  ClassID c = OMAddClass(registry, dispatcher, parent, code, kName);
  OMInitializeClass(c);
  return c;
}

/* A reproducible value of column c in a row: a mix of scales and shapes. */
double Value(SInt32 row, SInt16 c) {
  // Unsigned arithmetic wraps modulo 2^32, so the product may overflow and still give the same
  // value on every run.
  const UInt32 h = UInt32(row) * 2654435761u + UInt32(c) * 40503u;
  // u lies in [0, 1). For row 1 of column 0, h is 2654435761, the remainder is 427799 and u is
  // about 0.4278, so the value is about 42.78.
  const double u = double(h % 1000003) / 1000003.0;
  // The shapes repeat every three columns: even over 0 to 100, a squared distance from the middle
  // giving 50 to 150, and values from 1000 to 1010 crowded toward the low end.
  return c % 3 == 0 ? u * 100 : c % 3 == 1 ? 50 + (u - 0.5) * (u - 0.5) * 400 : 1000 + u * u * 10;
}

struct World {
  World() {
    OMInitGlobals();
    registry = OMCreateRegistry();
    OMInstallClasses(registry);
    InitDataTypeTable();
    desc = Register(registry, TDescStats, kTAnalysisClass, basicstat_descriptive::kDescCode);
    Register(registry, TDescStatsResult, kTAnalysisResultClass, basicstat_descriptive::kDescResultCode);
    Register(registry, TDescStatsDisplay, kTAnalysisDisplayClass, basicstat_descriptive::kDescDisplayCode);
    freq = Register(registry, TFreqDist, kTAnalysisClass, basicstat_frequency::kFreqCode);
    Register(registry, TFreqDistResult, kTAnalysisResultClass, basicstat_frequency::kFreqResultCode);
    Register(registry, TFreqDistDisplay, kTAnalysisDisplayClass, basicstat_frequency::kFreqDisplayCode);
    // Comes after the last Register call, so that all six classes are in the registry when the
    // hash is built.
    OMBuildClassHash(registry);
    // If the file cannot be opened the columns are still filled; R then fails on its read and
    // prints no times, so its counters are left out.
    std::FILE* csv = std::fopen(CsvPath().c_str(), "w");
    for (SInt16 c = 0; c < kColumns; ++c) columns[c] = NewColumn(kAppearanceContinuous);
    group = NewColumn(kAppearanceNominal);
    for (SInt32 row = 1; row <= kRows; ++row) {
      for (SInt16 c = 0; c < kColumns; ++c) {
        const double x = Value(row, c);
        SetValue(columns[c], row, x);
        // Seventeen significant digits bring a double back exactly, so R works on the same
        // numbers.
        if (csv != nullptr) std::fprintf(csv, "%.17g,", x);
      }
      // Codes run from 1 to 5: row 1 gets 2 and row 5 gets 1. Each level holds 200,000 rows.
      const double g = double(row % kLevels + 1);
      SetValue(group, row, g);
      if (csv != nullptr) std::fprintf(csv, "%g\n", g);
    }
    if (csv != nullptr) std::fclose(csv);
  }
  ~World() {
    std::remove(CsvPath().c_str());
    OMDisposeRegistry(&registry, false);
  }
  // The process id keeps runs at the same time apart, and the constructor, destructor and R script
  // all arrive at the same path.
  static std::string CsvPath() { return "/tmp/nb_basicstat_bench_" + std::to_string(getpid()) + ".csv"; }

  ObjectID NewAnalysis(ClassID c, const std::vector<std::pair<ObjectID, SInt16>>& uses) {
    AnalysisInitRecord init{0, 1};
    ObjectID a = OMNewObjectWithInitialization(c, 0, reinterpret_cast<uintptr_t>(&init));
    VarUsage usage = NewVarUsage(SInt16(uses.size()));
    for (size_t i = 0; i < uses.size(); ++i) {
      VarUsageEntry e{uses[i].first, uses[i].second, kUsageOwnAppearance, 0};
      // Usage entries count from 1, while the vector counts from 0.
      SetUsageEntry(usage, SInt16(i + 1), &e);
    }
    UseTheseVarsAndClone(a, usage, 0, 0);
    DisposeVarUsage(&usage);
    return a;
  }

  /* R's seconds for each task, measured once. */
  const std::map<std::string, double>& RSeconds() {
    if (!rDone) {
      // Set before R is run, so a failed attempt leaves the map empty and is not repeated.
      rDone = true;
      const std::string script = "/tmp/nb_basicstat_bench_" + std::to_string(getpid()) + ".R";
      std::ofstream r(script);
      // The read stands outside every system.time. The grouped task also computes the ungrouped
      // statistics, and the frequency task cuts at 11 breaks, giving 10 intervals. The names
      // printed at the end are the keys that Report looks up.
      r << "d <- as.matrix(read.csv('" << CsvPath() << "', header = FALSE))\n"
        << "x <- d[, 1:9]; g <- d[, 10]\n"
        << "st <- function(v) c(mean(v), sd(v), quantile(v, c(.25, .5, .75), type = 5), mad(v, constant = 1),"
           " mean(v, trim = 0.1), var(v), sum(v), sum(v^2), min(v), max(v))\n"
        << "t1 <- system.time(for (j in 1:9) st(x[, j]))[['elapsed']]\n"
        << "t2 <- system.time(for (j in 1:9) { st(x[, j]); tapply(x[, j], g, st) })[['elapsed']]\n"
        << "t3 <- system.time(for (j in 1:9) { v <- x[, j]; b <- seq(min(v), max(v), length.out = 11);"
           " table(cut(v, b, right = FALSE, include.lowest = TRUE)) })[['elapsed']]\n"
        << "cat('ungrouped', t1, '\\ngrouped', t2, '\\nfrequency', t3, '\\n')\n";
      r.close();
      const std::string command = "Rscript " + script + " 2>/dev/null";
      if (std::FILE* p = popen(command.c_str(), "r")) {
        // Holds the 31 characters the scan allows plus the terminator.
        char name[32];
        double seconds;
        while (std::fscanf(p, "%31s %lf", name, &seconds) == 2) r_[name] = seconds;
        pclose(p);
      }
      std::remove(script.c_str());
    }
    return r_;
  }

  OMRegistry* registry = nullptr;
  ClassID desc = 0, freq = 0;
  ObjectID columns[kColumns] = {};
  ObjectID group = 0;
  bool rDone = false;
  std::map<std::string, double> r_;
};

World& TheWorld() {
  static World world;
  return world;
}

void SetStatistics(ObjectID a) {
  Handle p = NewHandleClear(sizeof(basicstat_descriptive::DescStatsSettings));
  auto& s = *reinterpret_cast<basicstat_descriptive::DescStatsSettings*>(*p);
  // Starts from the analysis's present settings, so that only the mask and what RebuildStatList
  // changes differ from them.
  s = *reinterpret_cast<const basicstat_descriptive::DescStatsSettings*>(*ReturnAnalysisParameters(a));
  s.statMask = kAllStatistics;
  basicstat_descriptive::RebuildStatList(s);
  UseTheseAnalysisParameters(a, p, 0, 1, 0);
  DisposeHandle(p);
}

void Report(benchmark::State& state, const char* task, double ours) {
  // The first call runs R, which may take long; callers come here after their timed loops, so it
  // stays out of our figures.
  const auto& r = TheWorld().RSeconds();
  auto it = r.find(task);
  // Without a time from R, or with nothing to divide by, no counters are added. With 2 s for R and
  // 0.25 s for ours the ratio is 8.
  if (it == r.end() || ours <= 0) return;
  state.counters["R_s"] = it->second;
  state.counters["R_over_ours"] = it->second / ours;
}

void RunDescriptive(benchmark::State& state, bool grouped) {
  World& w = TheWorld();
  std::vector<std::pair<ObjectID, SInt16>> uses;
  for (ObjectID c : w.columns) uses.push_back({c, kRoleContinuous});
  if (grouped) uses.push_back({w.group, kRoleSplit});
  const ObjectID a = w.NewAnalysis(w.desc, uses);
  SetStatistics(a);
  double total = 0;
  for (auto _ : state) {
    // Without the toss, later iterations could find results already there. It comes before the
    // clock starts, so the total covers the calculation alone.
    TossAllResults(OMGetObjectData(a));
    const auto start = std::chrono::steady_clock::now();
    CalculateAnalysis(a);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const auto* rep = reinterpret_cast<const AnalysisRep*>(*OMGetObjectData(a));
  if (rep->status != kAnalysisComputed) state.SkipWithError("not computed");
  Report(state, grouped ? "grouped" : "ungrouped", total / double(state.iterations()));
  state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}

void BM_DescriptiveAllStatistics(benchmark::State& state) { RunDescriptive(state, false); }
void BM_DescriptiveAllStatisticsByGroup(benchmark::State& state) { RunDescriptive(state, true); }
BENCHMARK(BM_DescriptiveAllStatistics)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DescriptiveAllStatisticsByGroup)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FrequencyOfEachColumn(benchmark::State& state) {
  World& w = TheWorld();
  std::vector<ObjectID> analyses;
  // One analysis per column, made before the loop so that their setup is not timed.
  for (ObjectID c : w.columns) analyses.push_back(w.NewAnalysis(w.freq, {{c, kRoleContinuous}}));
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // The clock covers all nine columns, as R's frequency task does, and here it includes tossing
    // the old results.
    for (ObjectID a : analyses) {
      TossAllResults(OMGetObjectData(a));
      CalculateAnalysis(a);
    }
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  Report(state, "frequency", total / double(state.iterations()));
  state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}
BENCHMARK(BM_FrequencyOfEachColumn)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
