// The first calculations of a session on a million imported rows: a
// generated file (reals to six decimals, whole numbers for the groups and
// levels) goes through the text import, then one analysis is made and
// calculated, then calculated again after its results are tossed:
//
//   BM_FirstDescriptives      count, mean, minimum, maximum, median and
//                             interquartile range of the seven reals
//                             (R: summary())
//   BM_FirstRegression        y on five predictors (R: lm)
//   BM_FirstKaplanMeier       product-limit estimates of two groups with
//                             the log-rank test (R: survfit, survdiff)
//   BM_FirstContingencyTable  a 10 x 5 table with its statistics
//                             (R: chisq.test(table(a, b)))
//   BM_FirstAnova             y on the factors a (10 levels) and b (5
//                             levels) with their interaction: the analysis
//                             of the Anova module as the program loads it,
//                             its first calculation making the factors'
//                             level lists (R: summary(aov(y ~ factor(a) *
//                             factor(b))))
//
// Each runs once per process (bench/compare/compare.sh starts a process per
// job), so the counters are what a user meets: make_ms (the analysis made
// and given its settings), first_ms (its variables given, which calculates
// it, to the finished results: everything the first calculation sets up
// included), repeat_ms (a calculation after its results are tossed). What
// the first costs over the repeat is its set-up. The import is not timed. NB_FIRST_CALC_DATA names a file to write the generated rows to, so
// that R can time the same work on the same values.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "analysis.h"
#include "data_types.h"
#include "imported_columns.h"
#include "om_classes.h"
#include "plugin_interface.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/anova/anova_classes.h"
#include "plugins/anova/anova_engine.h"
#include "plugins/basicstat/basicstat_descriptive.h"
#include "plugins/crosstab/crosstab.h"
#include "plugins/regress/regress_analysis.h"
#include "plugins/survival/survival_classes.h"
#include "shell/resource_byte_order.h"
#include "variables.h"

namespace {

constexpr SInt32 kFirstCalcRows = 1'000'000;
constexpr int kRegressors = 5;

/* Column order of the generated rows. */
enum FirstCalcColumn { kY = 0, kX1 = 1, kTime = 6, kReals = 7, kCensored = 7, kGroup = 8, kLevelA = 9, kLevelB = 10, kFirstCalcColumns };

/* The rows: y a linear function of five uniform predictors plus noise,
   times rounded to a tenth (ties as in real data), about 30% censored,
   two groups, a with ten levels and b with five. A 64-bit LCG, so R reads
   the same values from the written file. */
const std::string& FirstCalcText() {
  static const std::string text = [] {
    std::string t = "y\tx1\tx2\tx3\tx4\tx5\ttime\tcensored\tgroup\ta\tb\n";
    t.reserve(size_t(kFirstCalcRows) * 90);
    UInt64 state = 0x2545f4914f6cdd1dull;
    auto next = [&] {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      return double(state >> 11) / double(1ull << 53);
    };
    char line[256];
    for (SInt32 r = 0; r < kFirstCalcRows; ++r) {
      double x[kRegressors], y = 3;
      for (int k = 0; k < kRegressors; ++k) {
        x[k] = 10 * next();
        y += 0.5 * (k + 1) * x[k];
      }
      y += 4 * (next() - 0.5);
      const int group = 1 + int(next() * 2);
      const double time = 0.1 * double(int(-std::log1p(-next()) * (group == 2 ? 120 : 100)));
      const int censored = next() < 0.3 ? 1 : 0;
      const int a = 1 + int(next() * 10), b = 1 + int(next() * 5);
      const int n = std::snprintf(line, sizeof line, "%.6f\t%.6f\t%.6f\t%.6f\t%.6f\t%.6f\t%.1f\t%d\t%d\t%d\t%d\n", y,
                                  x[0], x[1], x[2], x[3], x[4], time, censored, group, a, b);
      t.append(line, size_t(n));
    }
    if (const char* path = std::getenv("NB_FIRST_CALC_DATA"); path != nullptr && *path != 0) {
      if (FILE* f = std::fopen(path, "wb")) {
        std::fwrite(t.data(), 1, t.size(), f);
        std::fclose(f);
      }
    }
    return t;
  }();
  return text;
}

ClassID RegisterFirstCalc(OMRegistry* registry, OMDispatcher dispatcher, ClassID parent, UInt32 code) {
  static const unsigned char kName[] = {5, 'F', 'i', 'r', 's', 't'};
  ClassID c = OMAddClass(registry, dispatcher, parent, code, kName);
  OMInitializeClass(c);
  return c;
}

/* The Anova module's classes from the built module itself, as the program
   loads it (its class table and dispatchers stay in the module, so they
   are not linked in): the analysis class, or 0 when the module is not
   there. */
ClassID RegisterAnovaModule(OMRegistry* registry) {
  void* module = dlopen(NB_BENCH_ANOVA_MODULE, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) return 0;
  auto exportByOrdinal = reinterpret_cast<void* (*)(uint16_t)>(dlsym(module, "NumbrookExportByOrdinal"));
  if (exportByOrdinal == nullptr) return 0;
  const auto dispatcher = [&](uint16_t k) {
    return reinterpret_cast<OMDispatcher>(exportByOrdinal(uint16_t(kPluginOrdinalFirstDispatcher + k)));
  };
  ASI_SetResourceByteOrder(ProgramResourceTypes, ConvertResourceByteOrder);
  PlatformOpenResFilePath(NB_BENCH_ANOVA_RSR, 1);
  const ClassID analysis = RegisterFirstCalc(registry, dispatcher(0), kTAnalysisClass, anova::kAnalysisCode);
  const ClassID result = RegisterFirstCalc(registry, dispatcher(1), kTAnalysisResultClass, anova::kResultCode);
  RegisterFirstCalc(registry, dispatcher(2), result, anova::kResultCalcCode);
  RegisterFirstCalc(registry, dispatcher(3), kTAnalysisDisplayClass, anova::kDisplayCode);
  return analysis;
}

/* The classes of the analyses and the imported columns. */
struct FirstCalcWorld {
  FirstCalcWorld() {
    OMInitGlobals();
    registry = OMCreateRegistry();
    OMInstallClasses(registry);
    InitDataTypeTable();
    regression = RegisterFirstCalc(registry, regress::TRegression, kTAnalysisClass, regress::kRegressionCode);
    const ClassID regrResult =
        RegisterFirstCalc(registry, regress::TRegrResult, kTAnalysisResultClass, regress::kRegrResultCode);
    RegisterFirstCalc(registry, regress::TRegrResultCalc, regrResult, regress::kRegrResultCalcCode);
    RegisterFirstCalc(registry, regress::TRegrDisplay, kTAnalysisDisplayClass, regress::kRegrDisplayCode);
    const ClassID survivalBase =
        RegisterFirstCalc(registry, survival::TSurvival, kTAnalysisClass, survival::kSurvivalCode);
    const ClassID survivalResult =
        RegisterFirstCalc(registry, survival::TSurvResult, kTAnalysisResultClass, survival::kSurvResultCode);
    kaplanMeier = RegisterFirstCalc(registry, survival::TNPSurv, survivalBase, survival::kNPSurvCode);
    RegisterFirstCalc(registry, survival::TNPSurvResult, survivalResult, survival::kNPSurvResultCode);
    RegisterFirstCalc(registry, survival::TNPSurvDisplay, kTAnalysisDisplayClass, survival::kNPSurvDisplayCode);
    descriptives = RegisterFirstCalc(registry, TDescStats, kTAnalysisClass, basicstat_descriptive::kDescCode);
    RegisterFirstCalc(registry, TDescStatsResult, kTAnalysisResultClass, basicstat_descriptive::kDescResultCode);
    RegisterFirstCalc(registry, TDescStatsDisplay, kTAnalysisDisplayClass, basicstat_descriptive::kDescDisplayCode);
    table = RegisterFirstCalc(registry, crosstab::AnalysisDispatch, kTAnalysisClass, crosstab::kAnalysisCode);
    RegisterFirstCalc(registry, crosstab::ResultDispatch, kTAnalysisResultClass, crosstab::kResultCode);
    RegisterFirstCalc(registry, crosstab::DisplayDispatch, kTAnalysisDisplayClass, crosstab::kDisplayCode);
    anova = RegisterAnovaModule(registry);
    OMBuildClassHash(registry);
    columns = nbbench::ImportColumns(FirstCalcText());
  }
  ~FirstCalcWorld() { OMDisposeRegistry(&registry, false); }
  bool Ready() const { return columns.size() == kFirstCalcColumns; }
  OMRegistry* registry = nullptr;
  ClassID descriptives = 0, regression = 0, kaplanMeier = 0, table = 0, anova = 0;
  std::vector<ObjectID> columns;
};

FirstCalcWorld& TheFirstCalcWorld() {
  static FirstCalcWorld world;
  return world;
}

/* An analysis of class `c` and the variables it is to be given;
   `settings` adjusts its parameters. */
struct NewAnalysis {
  ObjectID analysis = 0;
  std::vector<VarUsageEntry> entries;
};

template <class Adjust>
NewAnalysis MakeAnalysis(ClassID c, const std::vector<VarUsageEntry>& entries, Adjust settings) {
  AnalysisInitRecord init{0, 1};
  const ObjectID analysis = OMNewObjectWithInitialization(c, 0, reinterpret_cast<uintptr_t>(&init));
  Handle parameters = reinterpret_cast<AnalysisRep*>(*OMGetObjectData(analysis))->parameters;
  HandToHand(&parameters);
  settings(*parameters);
  UseTheseAnalysisParameters(analysis, parameters, 0, 0, 0);
  DisposeHandle(parameters);
  return {analysis, entries};
}

void GiveVariables(const NewAnalysis& a) {
  VarUsage usage = NewVarUsage(SInt16(a.entries.size()));
  for (size_t i = 0; i < a.entries.size(); ++i) SetUsageEntry(usage, SInt16(i + 1), &a.entries[i]);
  UseTheseVarsAndClone(a.analysis, usage, 0, 0);
  DisposeVarUsage(&usage);
}

double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

/* Makes the analysis, gives it its variables and calculates it, then
   calculates again after tossing its results. */
template <class Make>
void FirstCalculation(benchmark::State& state, Make make) {
  FirstCalcWorld& world = TheFirstCalcWorld();
  if (!world.Ready()) {
    state.SkipWithError("import failed");
    return;
  }
  double made = 0, first = 0, again = 0;
  bool computed = true;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    const NewAnalysis a = make(world);
    ObjectID analysis = a.analysis;
    made += MsSince(start);
    start = std::chrono::steady_clock::now();
    GiveVariables(a);
    CalculateAnalysis(analysis);
    first += MsSince(start);
    start = std::chrono::steady_clock::now();
    TossAllResults(OMGetObjectData(analysis));
    CalculateAnalysis(analysis);
    again += MsSince(start);
    computed = computed && reinterpret_cast<const AnalysisRep*>(*OMGetObjectData(analysis))->status == kAnalysisComputed;
    OMDisposeObject(&analysis);
  }
  if (!computed) state.SkipWithError("not calculated");
  const double n = double(state.iterations());
  state.counters["make_ms"] = made / n;
  state.counters["first_ms"] = first / n;
  state.counters["repeat_ms"] = again / n;
  state.SetLabel("imported columns, reals of type " + std::to_string(GetVariableDataType(world.columns[kY])));
}

void BM_FirstDescriptives(benchmark::State& state) {
  FirstCalculation(state, [](FirstCalcWorld& w) {
    std::vector<VarUsageEntry> entries;
    for (int k = 0; k < kReals; ++k) entries.push_back({w.columns[size_t(k)], kRoleContinuous, kUsageOwnAppearance, 0});
    return MakeAnalysis(w.descriptives, entries, [](Ptr p) {
      auto& s = *reinterpret_cast<basicstat_descriptive::DescStatsSettings*>(p);
      s.statMask = 0;
      for (const int k : {basicstat_descriptive::kStatCount, basicstat_descriptive::kStatMean, basicstat_descriptive::kStatMinimum, basicstat_descriptive::kStatMaximum,
                          basicstat_descriptive::kStatMedian, basicstat_descriptive::kStatIQR}) {
        s.statMask |= UInt32(1) << k;
      }
      basicstat_descriptive::RebuildStatList(s);
    });
  });
}
BENCHMARK(BM_FirstDescriptives)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FirstRegression(benchmark::State& state) {
  FirstCalculation(state, [](FirstCalcWorld& w) {
    std::vector<VarUsageEntry> entries;
    for (int k = 0; k < kRegressors; ++k) {
      entries.push_back({w.columns[size_t(kX1 + k)], regress::kRoleIndependent, kUsageOwnAppearance, 0});
    }
    entries.push_back({w.columns[kY], regress::kRoleDependent, kUsageOwnAppearance, 0});
    return MakeAnalysis(w.regression, entries, [](Ptr p) {
      reinterpret_cast<regress::RegressionSettings*>(p)->modelType = regress::kMultipleLinear;
    });
  });
}
BENCHMARK(BM_FirstRegression)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FirstKaplanMeier(benchmark::State& state) {
  FirstCalculation(state, [](FirstCalcWorld& w) {
    return MakeAnalysis(w.kaplanMeier,
                        {{w.columns[kTime], survival::kRoleTime, kAppearanceContinuous, 0},
                         {w.columns[kCensored], survival::kRoleCensor, kAppearanceNominal, 0},
                         {w.columns[kGroup], survival::kRoleGroup, kAppearanceNominal, 0}},
                        [](Ptr p) { reinterpret_cast<survival::NPSurvSettings*>(p)->tests = 1; });
  });
}
BENCHMARK(BM_FirstKaplanMeier)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FirstContingencyTable(benchmark::State& state) {
  FirstCalculation(state, [](FirstCalcWorld& w) {
    return MakeAnalysis(w.table,
                        {{w.columns[kLevelA], kRoleNominal, kAppearanceNominal, 0},
                         {w.columns[kLevelB], kRoleNominal, kAppearanceNominal, 0}},
                        [](Ptr) {});
  });
}
BENCHMARK(BM_FirstContingencyTable)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FirstAnova(benchmark::State& state) {
  if (TheFirstCalcWorld().anova == 0) {
    state.SkipWithError("no Anova module");
    return;
  }
  FirstCalculation(state, [](FirstCalcWorld& w) {
    return MakeAnalysis(w.anova,
                        {{w.columns[kY], anova::kRoleDependent, kAppearanceContinuous, 0},
                         {w.columns[kLevelA], anova::kRoleIndependent, kAppearanceNominal, 0},
                         {w.columns[kLevelB], anova::kRoleIndependent, kAppearanceNominal, 0}},
                        [](Ptr) {});
  });
}
BENCHMARK(BM_FirstAnova)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
