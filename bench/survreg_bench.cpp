/*
** The survival regression fits on a million rows: a proportional hazards
** model with three covariates and two strata (Breslow ties), and a Weibull
** model on the same covariates. In the same run R's coxph and survreg fit
** the same rows, timed inside R so that reading the file does not count,
** and the ratio of R's time to ours is reported (the goal is five or more).
** Without Rscript or its survival package the ratio is left out.
**
** The whole calculation does the same two fits as analyses through the
** framework: the row pass over the access method, the record and its
** stored steps included.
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
#include "finger.h"
#include "om_classes.h"
#include "platform/memory/memory.h"
#include "plugins/survival/survival_reg_core.h"
#include "plugins/survival/survival_reg_result.h"
#include "variable_usage.h"
#include "variables.h"

namespace {

// Shared by the made rows, the file written for R and the items count, so both sides always fit
// the same number of rows.
constexpr int kRows = 1000000;

// One vector per column, index i being the same row in each; d is 1 for a failure and 0 for a
// censored time.
struct Rows {
  std::vector<double> t, x1, x2, x3;
  std::vector<int> d, s;
};

const Rows& Data() {
  // Built on the first call and kept, from a fixed seed, so both benchmarks and R see identical
  // rows. Adding or reordering a draw from gen changes every later value.
  static const Rows rows = [] {
    std::mt19937_64 gen(79);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Rows r;
    for (int i = 0; i < kRows; ++i) {
      const double a = normal(gen), b = normal(gen), c = unit(gen) < 0.4 ? 1.0 : 0.0;
      const double eta = 0.3 * a - 0.2 * b + 0.5 * c;
      // Weibull times with scale 0.7, rounded to a hundredth so that ties occur.
      const double w = std::log(-std::log(unit(gen)));
      // Solved for w this gives (log t - 2) / 0.7 + eta, so the hazard coefficients are those in
      // eta. With eta 0 and w 0, exp(2) = 7.389 becomes 7.39 and then 7.40. The added 0.01 keeps a
      // time that rounds to zero positive, as the Weibull model takes its logarithm.
      const double t = std::round(std::exp(2.0 - 0.7 * eta + 0.7 * w) * 100.0) / 100.0 + 0.01;
      r.t.push_back(t), r.x1.push_back(a), r.x2.push_back(b), r.x3.push_back(c);
      r.d.push_back(unit(gen) < 0.3 ? 0 : 1);
      r.s.push_back(1 + (i & 1));
    }
    return r;
  }();
  return rows;
}

// Returns the rows in the order they were made; the caller sorts them. For any model but
// proportional hazards every row goes into stratum 1, which matches R's survreg call without
// strata.
survival::SurvRegData Prepared(int model) {
  const Rows& r = Data();
  survival::SurvRegData data;
  data.model = model;
  data.q = 3;
  data.time = r.t;
  for (int i = 0; i < kRows; ++i) {
    data.censored.push_back(uint8_t(1 - r.d[i]));
    data.stratum.push_back(int16_t(model == survival::kPropHazards ? r.s[i] : 1));
    // The design is stored row by row, so covariate j of row i is at i * q + j; x3 of row 2 is
    // element 2 * 3 + 2 = 8.
    data.design.insert(data.design.end(), {r.x1[i], r.x2[i], r.x3[i]});
  }
  return data;
}

// R runs once per process and both benchmarks share the figure. Zero or less means there is no
// usable time, and the callers then add no ratio.
double RSeconds() {
  static const double seconds = [] {
    if (std::system("Rscript -e 'library(survival)' > /dev/null 2>&1") != 0) return -1.0;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "nb-survreg-bench";
    std::filesystem::create_directories(dir);
    const std::string csv = (dir / "rows.csv").string(), out = (dir / "seconds.txt").string();
    {
      // The inner block closes the stream, so the whole file is on disk before R opens it.
      std::ofstream f(csv);
      f << "t,d,s,x1,x2,x3\n";
      char line[160];
      const Rows& r = Data();
      for (int i = 0; i < kRows; ++i) {
        // 17 significant digits bring a double back exactly, so ties in R are the same as here; x3
        // is only 0 or 1 and needs no more than %g.
        std::snprintf(line, sizeof line, "%.17g,%d,%d,%.17g,%.17g,%g\n", r.t[i], r.d[i], r.s[i], r.x1[i], r.x2[i],
                      r.x3[i]);
        f << line;
      }
    }
    // The elapsed time covers both fits together. It comes back through a file because R's
    // standard output is discarded.
    const std::string command =
        "Rscript -e 'suppressMessages(library(survival)); d <- read.csv(\"" + csv +
        "\"); t <- system.time({ f <- coxph(Surv(t, d) ~ x1 + x2 + x3 + strata(s), d, ties = \"breslow\"); "
        "w <- survreg(Surv(t, d) ~ x1 + x2 + x3, d, dist = \"weibull\") })[\"elapsed\"]; "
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

void BM_SurvRegCoxAndWeibull(benchmark::State& state) {
  // Prepared outside the loop, so building the inputs is not timed.
  const survival::SurvRegData cox = Prepared(survival::kPropHazards), weibull = Prepared(survival::kWeibull);
  const std::vector<survival::SurvRegTerm> terms = {{1, 3}, {1, 3}, {1, 3}};
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // Sorting and centring change the data in place, so each pass needs fresh copies; the copying
    // counts in our time.
    survival::SurvRegData a = cox, b = weibull;
    survival::SortSurvRegData(&a);
    for (int j = 0; j < a.q; ++j) {  // the proportional hazards fit works on centred columns
      // The column's mean is taken off each value: 1, 0, 0, 1 has mean 0.5 and becomes 0.5, -0.5,
      // -0.5, 0.5. The Weibull copy is left uncentred.
      double m = 0;
      for (int32_t i = 0; i < a.Count(); ++i) m += a.design[size_t(i) * a.q + j];
      m /= a.Count();
      for (int32_t i = 0; i < a.Count(); ++i) a.design[size_t(i) * a.q + j] -= m;
    }
    survival::SortSurvRegData(&b);
    benchmark::DoNotOptimize(survival::FitSurvRegModel(a, terms, survival::SurvRegFitOptions()));
    benchmark::DoNotOptimize(survival::FitSurvRegModel(b, terms, survival::SurvRegFitOptions()));
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double r = RSeconds();
  // Total time is first divided by the passes: 4 s over 2 passes is 2 s, and 10 s in R then gives
  // 5.
  if (r > 0) state.counters["R_over_ours"] = r / (total / double(state.iterations()));
}
BENCHMARK(BM_SurvRegCoxAndWeibull)->Unit(benchmark::kMillisecond)->Iterations(2);

// The row count is set before the values go in one at a time, each as the raw bytes of a double in
// a Finger. Row indices start at 1, so values[0] goes to row 1.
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
  // A length byte followed by the text. Every class registered here gets this same name; the code
  // and the parent tell them apart.
  static const unsigned char kName[] = {10, 'R', 'e', 'g', 'r', 'e', 's', 's', 'i', 'o', 'n'};
  ClassID c = OMAddClass(registry, dispatcher, parent, code, kName);
  OMInitializeClass(c);
  return c;
}

/* A Cox analysis (three covariates, two strata) and a Weibull analysis
   (the same covariates) on the benchmark's rows. */
struct World {
  // The order matters: the registry and the built-in classes come first, a parent is registered
  // before its children since its ID is passed to them, and objects are made only after the class
  // hash is built.
  World() {
    OMInitGlobals();
    registry = OMCreateRegistry();
    OMInstallClasses(registry);
    InitDataTypeTable();
    const ClassID base = Register(registry, survival::TSurvival, kTAnalysisClass, survival::kSurvivalCode);
    const ClassID baseResult =
        Register(registry, survival::TSurvResult, kTAnalysisResultClass, survival::kSurvResultCode);
    const ClassID analysisClass = Register(registry, survival::TRMSurv, base, survival::kRMSurvCode);
    Register(registry, survival::TRMSurvResult, baseResult, survival::kRMSurvResultCode);
    Register(registry, survival::TRMSurvDisplay, kTAnalysisDisplayClass, survival::kRMSurvDisplayCode);
    OMBuildClassHash(registry);
    const Rows& r = Data();
    std::vector<double> c, s;
    // The censor column is the reverse of d: 1 marks a censored row.
    for (int i = 0; i < kRows; ++i) c.push_back(1 - r.d[i]), s.push_back(r.s[i]);
    const ObjectID t = NewColumn(kAppearanceContinuous, r.t), censor = NewColumn(kAppearanceNominal, c);
    const ObjectID x1 = NewColumn(kAppearanceContinuous, r.x1), x2 = NewColumn(kAppearanceContinuous, r.x2);
    const ObjectID x3 = NewColumn(kAppearanceContinuous, r.x3), strata = NewColumn(kAppearanceNominal, s);
    for (int k = 0; k < 2; ++k) {
      AnalysisInitRecord init{0, 1};
      analyses[k] = OMNewObjectWithInitialization(analysisClass, 0, reinterpret_cast<uintptr_t>(&init));
      // The first analysis keeps the parameters it was created with. The second gets a full copy
      // of its own with only the model changed, and the temporary handle is disposed of here.
      if (k == 1) {
        Handle rep = OMGetObjectData(analyses[k]);
        Handle p = NewHandleClear(sizeof(survival::SurvRegSettings));
        *survival::RMSettingsOf(p) = *survival::RMSettingsOf(reinterpret_cast<AnalysisRep*>(*rep)->parameters);
        survival::RMSettingsOf(p)->model = survival::kWeibull;
        UseTheseAnalysisParameters(analyses[k], p, 0, 0, 0);
        DisposeHandle(p);
      }
      const std::pair<ObjectID, SInt16> entries[] = {
          {t, survival::kRoleTime}, {censor, survival::kRoleCensor}, {x1, 9}, {x2, 9}, {x3, 9}, {strata, survival::kRoleStratum}};
      // Strata stand last in the list, so taking 5 entries instead of 6 leaves them out of the
      // Weibull analysis.
      const SInt16 n = k == 0 ? 6 : 5;
      VarUsage usage = NewVarUsage(n);
      for (SInt16 i = 0; i < n; ++i) {
        VarUsageEntry e{entries[i].first, entries[i].second, kUsageOwnAppearance, 0};
        SetUsageEntry(usage, SInt16(i + 1), &e);
      }
      UseTheseVarsAndClone(analyses[k], usage, 0, 0);
      DisposeVarUsage(&usage);
    }
  }
  ~World() { OMDisposeRegistry(&registry, false); }
  OMRegistry* registry = nullptr;
  ObjectID analyses[2] = {0, 0};
};

void BM_SurvRegWholeCalculation(benchmark::State& state) {
  // Static, so registering the classes and filling the columns happen once, before the timed loop;
  // the destructor runs at program exit.
  static World world;
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Earlier results are dropped with the clock paused, so each pass calculates both analyses
    // anew.
    for (ObjectID a : world.analyses) TossAllResults(OMGetObjectData(a));
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    for (ObjectID a : world.analyses) CalculateAnalysis(a);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  for (ObjectID a : world.analyses) {
    const auto* rep = reinterpret_cast<const AnalysisRep*>(*OMGetObjectData(a));
    if (rep->status != kAnalysisComputed) state.SkipWithError("not calculated");
  }
  const double r = RSeconds();
  if (r > 0) state.counters["R_over_ours"] = r / (total / double(state.iterations()));
  // A row counts once per pass although two analyses read it: 2 passes give 2,000,000 items.
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SurvRegWholeCalculation)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
