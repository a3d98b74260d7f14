// Linear regression of a dependent on 8 predictors over a million rows of a
// ten-column table, as a multiple and as a forward stepwise model, with the
// residual pass for saved residuals and predictions: each iteration tosses
// the results and calculates again (access method, data pass, fit,
// statistics, residuals). The same data go to R once per run, where
// lm(y ~ x1 + ... + x8) is timed; the counter "r_over_us" is R's time over
// ours (0 when Rscript cannot be run). The goal is at least 5.
//
// Columns: doubles made in place, not the extended reals a text import makes
// (first_calculation_bench.cpp and BM_AccessBlockRead time imported columns).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "analysis.h"
#include "data_types.h"
#include "om_classes.h"
#include "platform/memory/memory.h"
#include "plugins/regress/regress_analysis.h"
#include "result_variables.h"
#include "variables.h"

namespace {

constexpr SInt32 kRows = 1'000'000;
constexpr int kColumns = 10;
constexpr int kPredictors = 8;

/* Deterministic data: predictors uniform on (0, 10) from a 64-bit LCG, y
   a linear function of them plus noise. Column 0 is y, columns 1-8 the
   predictors, column 9 unused. */
std::vector<double> MakeData() {
  std::vector<double> d(size_t(kRows) * kColumns);
  UInt64 state = 0x853c49e6748fea9bull;
  auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return double(state >> 11) / double(1ull << 53);
  };
  for (SInt32 r = 0; r < kRows; ++r) {
    double y = 3.0;
    for (int c = 1; c < kColumns; ++c) {
      const double x = 10 * next();
      d[size_t(c) * kRows + r] = x;
      if (c <= kPredictors) y += (c % 3 == 0 ? 0.0 : 0.5 * c) * x;
    }
    d[r] = y + 4 * (next() - 0.5);
  }
  return d;
}

ObjectID NewColumn(const double* values) {
  ObjectID v = OMNewObject(kTDataVariableClass, 0);
  SetVariableAttributeFields(v, kDoubleType, 0, kAppearanceContinuous, 2, 0);
  SetVariableRowCount(v, kRows);
  Handle h = NewHandle(Size(kRows) * 8);
  std::memcpy(*h, values, size_t(kRows) * 8);
  ReplaceVariableData(v, h, 0);
  return v;
}

ClassID Register(OMRegistry* registry, OMDispatcher dispatcher, ClassID parent, UInt32 code) {
  static const unsigned char kName[] = {5, 'R', 'e', 'g', 'r', 'B'};
  ClassID c = OMAddClass(registry, dispatcher, parent, code, kName);
  OMInitializeClass(c);
  return c;
}

/* Seconds R takes for lm() on the same data, 0 when it cannot be run. */
double TimeR(const std::vector<double>& data) {
  char name[] = "/tmp/nb-regress-bench-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return 0;
  FILE* f = fdopen(fd, "wb");
  std::fwrite(data.data(), 8, data.size(), f);
  std::fclose(f);
  const std::string script = "v <- readBin('" + std::string(name) + "', 'double', " +
                             std::to_string(data.size()) + "); d <- as.data.frame(matrix(v, ncol = " +
                             std::to_string(kColumns) +
                             ")); names(d) <- c('y', paste0('x', 1:9)); "
                             "t <- system.time(lm(y ~ x1 + x2 + x3 + x4 + x5 + x6 + x7 + x8, data = d))[['elapsed']]; "
                             "cat(t)";
  const std::string command = "Rscript -e \"" + script + "\" 2>/dev/null";
  double seconds = 0;
  if (FILE* p = popen(command.c_str(), "r")) {
    if (std::fscanf(p, "%lf", &seconds) != 1) seconds = 0;
    pclose(p);
  }
  std::remove(name);
  return seconds;
}

struct World {
  World() {
    OMInitGlobals();
    registry = OMCreateRegistry();
    OMInstallClasses(registry);
    InitDataTypeTable();
    ClassID analysisClass = Register(registry, regress::TRegression, kTAnalysisClass, regress::kRegressionCode);
    ClassID resultClass = Register(registry, regress::TRegrResult, kTAnalysisResultClass, regress::kRegrResultCode);
    Register(registry, regress::TRegrResultCalc, resultClass, regress::kRegrResultCalcCode);
    Register(registry, regress::TRegrDisplay, kTAnalysisDisplayClass, regress::kRegrDisplayCode);
    OMBuildClassHash(registry);
    const std::vector<double> data = MakeData();
    for (int c = 0; c < kColumns; ++c) columns[c] = NewColumn(&data[size_t(c) * kRows]);
    rSeconds = TimeR(data);
    for (int i = 0; i < 2; ++i) {
      AnalysisInitRecord init{0, 1};
      analyses[i] = OMNewObjectWithInitialization(analysisClass, 0, reinterpret_cast<uintptr_t>(&init));
      Handle settings = reinterpret_cast<AnalysisRep*>(*OMGetObjectData(analyses[i]))->parameters;
      HandToHand(&settings);
      auto* s = reinterpret_cast<regress::RegressionSettings*>(*settings);
      s->modelType = i == 0 ? regress::kMultipleLinear : regress::kStepwise;
      s->model.stepwise = {regress::kDefaultFToEnter, regress::kDefaultFToRemove};
      s->saveResiduals = s->savePredicted = 1;
      UseTheseAnalysisParameters(analyses[i], settings, 0, 0, 0);
      DisposeHandle(settings);
      VarUsage usage = NewVarUsage(kPredictors + 1);
      for (int c = 1; c <= kPredictors; ++c) {
        VarUsageEntry e{columns[c], regress::kRoleIndependent, kUsageOwnAppearance, 0};
        SetUsageEntry(usage, SInt16(c), &e);
      }
      VarUsageEntry y{columns[0], regress::kRoleDependent, kUsageOwnAppearance, 0};
      SetUsageEntry(usage, kPredictors + 1, &y);
      UseTheseVarsAndClone(analyses[i], usage, 0, 0);
      DisposeVarUsage(&usage);
    }
  }
  ~World() { OMDisposeRegistry(&registry, false); }
  OMRegistry* registry = nullptr;
  ObjectID columns[kColumns] = {};
  ObjectID analyses[2] = {};
  double rSeconds = 0;
};

World& TheWorld() {
  static World world;
  return world;
}

void BM_RegressionMillionRows(benchmark::State& state) {
  World& world = TheWorld();
  const ObjectID analysis = world.analyses[state.range(0)];
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    TossAllResults(OMGetObjectData(analysis));
    CalculateAnalysis(analysis);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const auto* rep = reinterpret_cast<const AnalysisRep*>(*OMGetObjectData(analysis));
  if (rep->status != kAnalysisComputed) state.SkipWithError("not calculated");
  const double ours = total / double(state.iterations());
  state.counters["r_seconds"] = world.rSeconds;
  state.counters["r_over_us"] = ours > 0 ? world.rSeconds / ours : 0;
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RegressionMillionRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
