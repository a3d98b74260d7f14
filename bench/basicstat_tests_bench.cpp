// BasicStat's test analyses over ten columns of a million rows: one-sample
// tests of the ten, paired comparison of their 45 pairs, and an unpaired
// comparison of one of them across a five-level column, each computed
// afresh. In the same run R computes the same statistics on the same data
// (t.test of each column; cor and a paired t.test of each pair; t.test and
// var.test of each pair of groups), and the counter "faster" says how many
// times less time the analysis took than R (0 when Rscript cannot be run).
//
// Columns: doubles made in place, not the extended reals a text import makes
// (first_calculation_bench.cpp and BM_AccessBlockRead time imported columns).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "analysis.h"
#include "data_column.h"
#include "data_types.h"
#include "om_classes.h"
#include "platform/memory/memory.h"
#include "variables.h"

extern "C" {
OMStatus TOneSample(OMMessage* m);
OMStatus TOneSampleResult(OMMessage* m);
OMStatus TOneSampleDisplay(OMMessage* m);
OMStatus TPairedComp(OMMessage* m);
OMStatus TPairedCompResult(OMMessage* m);
OMStatus TPairedCompDisplay(OMMessage* m);
OMStatus TUnpairedComp(OMMessage* m);
OMStatus TUnpairedCompResult(OMMessage* m);
OMStatus TUnpairedCompDisplay(OMMessage* m);
}

namespace {

constexpr SInt32 kRows = 1'000'000;
constexpr int kColumns = 10;
constexpr int kLevels = 5;

/* Column k's value in row r (1-based), the same formula as the R side's. */
double Value(int k, SInt32 r) { return double((SInt64(r) * (k + 3)) % 1009) * 0.37 + k; }
double Level(SInt32 r) { return double(r % kLevels + 1); }

ObjectID NewColumn(UInt32 appearance) {
  ObjectID v = OMNewObject(kTDataVariableClass, 0);
  SetVariableAttributeFields(v, kDoubleType, 0, appearance, 2, 0);
  SetVariableRowCount(v, kRows);
  return v;
}

void Fill(ObjectID v, double (*value)(int, SInt32), int k) {
  Handle data = GetVariableDataHandle(v);
  if (data != nullptr && GetHandleSize(data) == Size(kRows) * 8) {
    double* p = reinterpret_cast<double*>(*data);
    for (SInt32 r = 1; r <= kRows; ++r) p[r - 1] = value(k, r);
    VariableMarkDataChanged(v);
    return;
  }
  for (SInt32 r = 1; r <= kRows; ++r) {
    Finger f;
    ClearFinger(&f);
    f.type = kDoubleType;
    const double x = value(k, r);
    std::memcpy(f.value, &x, sizeof x);
    const UInt32 index[4] = {UInt32(r), 0, 0, 0};
    SendVariableSetValue(v, &f, 1, index);
  }
}

ClassID Register(OMRegistry* registry, OMDispatcher d, ClassID parent, UInt32 code) {
  static const unsigned char kName[] = {4, 'T', 'e', 's', 't'};
  ClassID c = OMAddClass(registry, d, parent, code, kName);
  OMInitializeClass(c);
  return c;
}

struct World {
  World() {
    OMInitGlobals();
    registry = OMCreateRegistry();
    OMInstallClasses(registry);
    InitDataTypeTable();
    one = Register(registry, TOneSample, kTAnalysisClass, 'ONES');
    Register(registry, TOneSampleResult, kTAnalysisResultClass, 'ONER');
    Register(registry, TOneSampleDisplay, kTAnalysisDisplayClass, 'ONED');
    paired = Register(registry, TPairedComp, kTAnalysisClass, 'PAIR');
    Register(registry, TPairedCompResult, kTAnalysisResultClass, 'PCMP');
    Register(registry, TPairedCompDisplay, kTAnalysisDisplayClass, 'PCMD');
    unpaired = Register(registry, TUnpairedComp, kTAnalysisClass, 'UNPC');
    Register(registry, TUnpairedCompResult, kTAnalysisResultClass, 'UNPR');
    Register(registry, TUnpairedCompDisplay, kTAnalysisDisplayClass, 'UNPD');
    OMBuildClassHash(registry);
    for (int k = 0; k < kColumns; ++k) {
      columns[k] = NewColumn(kAppearanceContinuous);
      Fill(columns[k], Value, k);
    }
    group = NewColumn(kAppearanceNominal);
    Fill(group, [](int, SInt32 r) { return Level(r); }, 0);
  }
  ~World() { OMDisposeRegistry(&registry, false); }

  ObjectID Analysis(ClassID c, int continuous, bool grouped) {
    AnalysisInitRecord init{0, 1};
    ObjectID a = OMNewObjectWithInitialization(c, 0, reinterpret_cast<uintptr_t>(&init));
    VarUsage usage = NewVarUsage(SInt16(continuous + (grouped ? 1 : 0)));
    for (int k = 0; k < continuous; ++k) {
      VarUsageEntry e{columns[k], kRoleContinuous, kUsageOwnAppearance, 0};
      SetUsageEntry(usage, SInt16(k + 1), &e);
    }
    if (grouped) {
      VarUsageEntry e{group, kRoleNominal, kUsageOwnAppearance, 0};
      SetUsageEntry(usage, SInt16(continuous + 1), &e);
    }
    UseTheseVarsAndClone(a, usage, 0, 0);
    DisposeVarUsage(&usage);
    return a;
  }

  OMRegistry* registry = nullptr;
  ClassID one = 0, paired = 0, unpaired = 0;
  ObjectID columns[kColumns] = {};
  ObjectID group = 0;
};

World& TheWorld() {
  static World world;
  return world;
}

/* Seconds R takes for the same statistics, the data made before timing. */
double RSeconds() {
  static double seconds = -1;
  if (seconds >= 0) return seconds;
  const std::string program =
      "n <- 1000000; r <- 1:n; "
      "x <- lapply(0:9, function(k) ((r * (k + 3)) %% 1009) * 0.37 + k); g <- r %% 5 + 1; "
      "t0 <- proc.time()[[3]]; "
      "for (k in 1:10) t.test(x[[k]]); "
      "for (i in 1:9) for (j in (i + 1):10) { cor(x[[i]], x[[j]]); t.test(x[[i]], x[[j]], paired = TRUE) }; "
      "for (i in 1:4) for (j in (i + 1):5) { a <- x[[1]][g == i]; b <- x[[1]][g == j]; "
      "t.test(a, b, var.equal = TRUE); var.test(a, b) }; "
      "cat(proc.time()[[3]] - t0)";
  const std::string command = "Rscript -e '" + program + "' 2>/dev/null";
  seconds = 0;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[64] = {};
    if (std::fgets(buffer, sizeof buffer, p) != nullptr) seconds = std::atof(buffer);
    pclose(p);
  }
  return seconds;
}

void BM_BasicStatTests(benchmark::State& state) {
  World& w = TheWorld();
  ObjectID one = w.Analysis(w.one, kColumns, false);
  ObjectID paired = w.Analysis(w.paired, kColumns, false);
  ObjectID unpaired = w.Analysis(w.unpaired, 1, true);
  double ours = 0, each[3] = {};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    int i = 0;
    for (ObjectID a : {one, paired, unpaired}) {
      const auto begin = std::chrono::steady_clock::now();
      TossAllResults(OMGetObjectData(a));
      CalculateAnalysis(a);
      if (reinterpret_cast<const AnalysisRep*>(*OMGetObjectData(a))->status != kAnalysisComputed)
        state.SkipWithError("not computed");
      each[i++] = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }
    ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["one_sample_s"] = each[0];
  state.counters["paired_s"] = each[1];
  state.counters["unpaired_s"] = each[2];
  const double r = RSeconds();
  state.counters["R_seconds"] = r;
  state.counters["faster"] = r > 0 && ours > 0 ? r / ours : 0;
  OMDisposeObject(&one);
  OMDisposeObject(&paired);
  OMDisposeObject(&unpaired);
}
BENCHMARK(BM_BasicStatTests)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
