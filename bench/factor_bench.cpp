// The factor analysis's whole calculation on a million rows: ten columns
// made from three factors and noise, principal components with three
// factors, varimax, and orthogonal factor scores for every row, after the
// results are tossed. R computes the same solution on the same values in
// the same run (psych's principal() by its formulas: cor, eigen, varimax,
// scores from scale(x) %*% solve(R, loadings)); the counters R_ms and
// speedup (R's time over ours) report the comparison when Rscript is
// installed.
//
// Columns: doubles made in place, not the extended reals a text import makes
// (first_calculation_bench.cpp and BM_AccessBlockRead time imported columns).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analysis.h"
#include "data_types.h"
#include "om_classes.h"
#include "platform/memory/memory.h"
#include "plugins/factor/factor_classes.h"
#include "plugins/factor/factor_compute.h"
#include "variables.h"

namespace {

constexpr SInt32 kRows = 1'000'000;
constexpr int kColumns = 10;

/* The values, written the same way in R below (row from 1). */
double Part(SInt64 row, SInt64 multiplier, SInt64 modulus) {
  return double((row * multiplier) % modulus) / double(modulus);
}
double Value(SInt32 row, int k) {
  const double f[3] = {Part(row, 7919, 10007), Part(row, 104729, 10009), Part(row, 1299709, 10037)};
  return f[k % 3] * (1 + 0.1 * k) + 0.5 * Part(row, SInt64(k + 3) * 7919, 10007);
}

const char* kRScript =
    "n <- 1000000; r <- 1:n; p <- function(m, q) ((r * m) %% q) / q;"
    " f <- cbind(p(7919, 10007), p(104729, 10009), p(1299709, 10037));"
    " x <- sapply(0:9, function(k) f[, k %% 3 + 1] * (1 + 0.1 * k) + 0.5 * p((k + 3) * 7919, 10007));"
    " t <- system.time({ R <- cor(x); e <- eigen(R, symmetric = TRUE);"
    " L <- e[['vectors']][, 1:3] %*% diag(sqrt(e[['values']][1:3])); V <- varimax(L)[['loadings']];"
    " S <- scale(x) %*% solve(R, V) })[[3]]; cat(t, '\\n')";

/* R's seconds, or negative without R. */
double SecondsOfR() {
  static const double seconds = [] {
    double s = -1;
    const std::string command = std::string("Rscript -e \"") + kRScript + "\" 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return s;
    if (std::fscanf(pipe, "%lf", &s) != 1) s = -1;
    pclose(pipe);
    return s;
  }();
  return seconds;
}

ClassID Register(OMRegistry* registry, OMDispatcher dispatcher, ClassID parent, UInt32 code) {
  static const unsigned char kName[] = {4, 'B', 'e', 'n', 'c'};
  ClassID c = OMAddClass(registry, dispatcher, parent, code, kName);
  OMInitializeClass(c);
  return c;
}

void SetValue(ObjectID v, SInt32 row, double x) {
  Finger f;
  ClearFinger(&f);
  f.type = kDoubleType;
  std::memcpy(f.value, &x, sizeof x);
  const UInt32 index[4] = {UInt32(row), 0, 0, 0};
  SendVariableSetValue(v, &f, 1, index);
}

struct World {
  World() {
    OMInitGlobals();
    registry = OMCreateRegistry();
    OMInstallClasses(registry);
    InitDataTypeTable();
    const ClassID analysisClass = Register(registry, factor::TFactor, kTAnalysisClass, factor::kFactorCode);
    const ClassID resultClass = Register(registry, factor::TFactorResult, kTAnalysisResultClass, factor::kFactorResultCode);
    Register(registry, factor::TFactorResultCalc, resultClass, factor::kFactorCalcCode);
    Register(registry, factor::TFactorResultCalcSetup, resultClass, factor::kFactorSetupCode);
    Register(registry, factor::TFactorDisplay, kTAnalysisDisplayClass, factor::kFactorDisplayCode);
    OMBuildClassHash(registry);
    VarUsage usage = NewVarUsage(kColumns);
    for (int k = 0; k < kColumns; ++k) {
      const ObjectID v = OMNewObject(kTDataVariableClass, 0);
      SetVariableAttributeFields(v, kDoubleType, 0, kAppearanceContinuous, 2, 0);
      SetVariableRowCount(v, kRows);
      for (SInt32 row = 1; row <= kRows; ++row) SetValue(v, row, Value(row, k));
      VarUsageEntry e{v, factor::kRoleAnalysis, kUsageOwnAppearance, 0};
      SetUsageEntry(usage, SInt16(k + 1), &e);
    }
    AnalysisInitRecord init{0, 1};
    analysis = OMNewObjectWithInitialization(analysisClass, 0, reinterpret_cast<uintptr_t>(&init));
    factor::FactorSettings s{};
    s.priorCommunality = factor::kStartSmc;
    s.factorCountRule = factor::kRuleCount;
    s.factorCount = 3;
    s.rotation = factor::kVarimax;
    s.scoreKind = factor::kOrthogonalScores;
    Handle p = NewHandleClear(sizeof s);
    std::memcpy(*p, &s, sizeof s);
    UseTheseAnalysisParameters(analysis, p, 0, 0, 0);
    DisposeHandle(p);
    UseTheseVarsAndClone(analysis, usage, 0, 0);
    DisposeVarUsage(&usage);
  }
  ~World() { OMDisposeRegistry(&registry, false); }
  OMRegistry* registry = nullptr;
  ObjectID analysis = 0;
};

World& TheWorld() {
  static World world;
  return world;
}

void BM_FactorComponentsVarimaxScores(benchmark::State& state) {
  const ObjectID analysis = TheWorld().analysis;
  for (auto _ : state) {
    TossAllResults(OMGetObjectData(analysis));
    CalculateAnalysis(analysis);
  }
  const auto* rep = reinterpret_cast<const AnalysisRep*>(*OMGetObjectData(analysis));
  if (rep->status != kAnalysisComputed) state.SkipWithError("not calculated");
  state.SetItemsProcessed(state.iterations() * kRows);
  const double r = SecondsOfR();
  if (r < 0) return;
  state.counters["R_ms"] = r * 1000;
  state.counters["speedup"] = benchmark::Counter(r * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FactorComponentsVarimaxScores)->Unit(benchmark::kMillisecond);

}  // namespace
