// Analysis of variance over a million rows of a ten-column table: a one-way
// design of 5 groups and a 5 x 4 design with its interaction, the whole
// computation as a calculation runs it (data pass through the access
// method, cell statistics, SSCP, partial sums of squares, coefficients and
// the multiple comparisons). The same data go to R once per run, where
// aov(y ~ g) and lm(y ~ A*B) with drop1(., ~., test = "F") (sum-to-zero
// contrasts) are timed; the counter "r_over_us" is R's time over ours (0
// when Rscript cannot be run). The goal is at least 5. An untimed
// calculation comes first (the factors' level lists are made at their
// first use, as R's factors are made before its clock). One more run after
// the timed ones takes the stages apart (CPU milliseconds): read_ms the
// data pass, cells_ms the cell tables, sscp_ms the cross products (these
// two take each block of rows as the pass reads it), fit_ms the sweeps,
// tables and comparisons; access_ms and dispose_ms the access method's
// making and the freeing of everything.
//
// Columns: doubles made in place, not the extended reals a text import makes
// (first_calculation_bench.cpp and BM_AccessBlockRead time imported columns).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "analysis.h"
#include "data_access.h"
#include "data_types.h"
#include "om_classes.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/anova/anova_engine.h"
#include "result_variables.h"
#include "shell/resource_byte_order.h"
#include "variables.h"

namespace {

constexpr SInt32 kRows = 1'000'000;
constexpr int kColumns = 10;
constexpr SInt16 kRoleIndependent = 3, kRoleDependent = 4;

/* Deterministic data from a 64-bit LCG: column 0 is y, column 1 a group
   of 5 levels, columns 2 and 3 factors of 5 and 4 levels, the rest noise
   columns the analyses do not use. Levels are 1-based codes. */
std::vector<double> MakeData() {
  std::vector<double> d(size_t(kRows) * kColumns);
  UInt64 state = 0x853c49e6748fea9bull;
  auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return double(state >> 11) / double(1ull << 53);
  };
  for (SInt32 r = 0; r < kRows; ++r) {
    const int g = int(next() * 5), a = int(next() * 5), b = int(next() * 4);
    d[size_t(1) * kRows + r] = g + 1;
    d[size_t(2) * kRows + r] = a + 1;
    d[size_t(3) * kRows + r] = b + 1;
    for (int c = 4; c < kColumns; ++c) d[size_t(c) * kRows + r] = next();
    d[r] = 10 + 0.3 * g + 0.2 * a - 0.1 * b + 0.05 * a * b + (next() - 0.5) * 4;
  }
  return d;
}

ObjectID NewColumn(const double* values, UInt32 appearance) {
  ObjectID v = OMNewObject(kTDataVariableClass, 0);
  SetVariableAttributeFields(v, kDoubleType, 0, appearance, 2, 0);
  SetVariableRowCount(v, kRows);
  Handle h = NewHandle(Size(kRows) * 8);
  std::memcpy(*h, values, size_t(kRows) * 8);
  ReplaceVariableData(v, h, 0);
  return v;
}

/* Seconds R takes for both fits on the same data, 0 when it cannot run. */
double TimeR(const std::vector<double>& data, bool oneWay) {
  char name[] = "/tmp/nb-anova-bench-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return 0;
  FILE* f = fdopen(fd, "wb");
  std::fwrite(data.data(), 8, data.size(), f);
  std::fclose(f);
  const std::string fit = oneWay ? "summary(aov(y ~ g, data = d))"
                                 : "drop1(lm(y ~ A*B, data = d, contrasts = list(A = 'contr.sum', B = "
                                   "'contr.sum')), ~., test = 'F')";
  const std::string script = "v <- readBin('" + std::string(name) + "', 'double', " + std::to_string(data.size()) +
                             "); m <- matrix(v, ncol = " + std::to_string(kColumns) +
                             "); d <- data.frame(y = m[, 1], g = factor(m[, 2]), A = factor(m[, 3]), "
                             "B = factor(m[, 4])); t <- system.time(" + fit + ")[['elapsed']]; cat(t)";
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
    OMBuildClassHash(registry);
    ASI_SetResourceByteOrder(ProgramResourceTypes, ConvertResourceByteOrder);
    PlatformOpenResFilePath(NB_BENCH_ANOVA_RSR, 1);
    const std::vector<double> data = MakeData();
    for (int c = 0; c < kColumns; ++c)
      columns[c] = NewColumn(&data[size_t(c) * kRows], c >= 1 && c <= 3 ? kAppearanceNominal : kAppearanceContinuous);
    for (int i = 0; i < 2; ++i) {
      rSeconds[i] = TimeR(data, i == 0);
      usage[i] = NewVarUsage(i == 0 ? 2 : 3);
      VarUsageEntry y{columns[0], kRoleDependent, kUsageOwnAppearance, 0};
      SetUsageEntry(usage[i], 1, &y);
      for (int k = 0; k < (i == 0 ? 1 : 2); ++k) {
        VarUsageEntry e{columns[i == 0 ? 1 : 2 + k], kRoleIndependent, kUsageOwnAppearance, 0};
        SetUsageEntry(usage[i], SInt16(k + 2), &e);
      }
    }
  }
  ~World() { OMDisposeRegistry(&registry, false); }
  OMRegistry* registry = nullptr;
  ObjectID columns[kColumns] = {};
  VarUsage usage[2] = {};
  double rSeconds[2] = {};
};

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

/* The CPU milliseconds of each stage of one whole calculation, the rows
   streamed as the calculation streams them: the data pass's own time, and
   the cell tables' and cross products' shares of each block. */
void TimeStages(benchmark::State& state, VarUsage usage, const anova::AnovaSettings& settings, Handle record) {
  anova::DisposeAnovaRecord(record);
  double at = CpuMs(), cells = 0, sscp = 0;
  const auto lap = [&](const char* name) {
    const double now = CpuMs();
    state.counters[name] = now - at;
    at = now;
  };
  AccessMethod am = nullptr;
  CreateAccessMethod(usage, 0, 1, &am);
  anova::DesignHandle context = anova::NewDesignContext();
  anova::BuildDesignContext(context, usage, anova::kMaxOrder);
  anova::Rec(record)->designContext = context;
  lap("access_ms");
  anova::AnovaData* data = reinterpret_cast<anova::AnovaData*>(NewPtrClear(sizeof(anova::AnovaData)));
  anova::AnovaLeastSquares ls{};
  anova::CrossProducts products;
  anova::AnovaRowSink sink;
  sink.open = [&]() -> SInt16 {
    anova::AttachDesignData(context, data, false);
    return SInt16(anova::InitCellTables(record, context) != 0 || products.Begin(&ls, context) != 0);
  };
  sink.block = [&](anova::AnovaData*) -> SInt16 {
    const double t0 = CpuMs();
    anova::AddCellRows(record, context);
    const double t1 = CpuMs();
    const SInt16 code = products.Add(&ls, context);
    cells += t1 - t0;
    sscp += CpuMs() - t1;
    return code;
  };
  if (anova::StreamAnovaData(data, am, sink) == 0) {
    const double now = CpuMs();
    state.counters["read_ms"] = now - at - cells - sscp;
    at = now;
    anova::FinishCellTables(record);
    cells += CpuMs() - at;
    at = CpuMs();
    products.Finish(&ls, data->rowCount);
    sscp += CpuMs() - at;
    state.counters["cells_ms"] = cells;
    state.counters["sscp_ms"] = sscp;
    at = CpuMs();
    anova::FitBetweenSubjects(context, &ls, record, settings.alphaPercent);
    lap("fit_ms");
  } else {
    state.SkipWithError("the rows could not be streamed");
  }
  anova::DisposeLeastSquares(&ls);
  anova::DisposeAnovaRecord(record);
  TrashAccessMethod(&am);
  lap("dispose_ms");
}

World& TheWorld() {
  static World world;
  return world;
}

void BM_AnovaMillionRows(benchmark::State& state) {
  World& world = TheWorld();
  const int design = int(state.range(0));
  anova::AnovaSettings settings{0, 5.0, 1, 0, 0, 0.0, 0};
  Handle record = NewHandleClear(sizeof(anova::AnovaResultRecord));
  /* One calculation before the clock: the factor columns' level lists are
     made at their first use and kept while the columns stand, as R's
     factor() is made before its clock in the data frame. */
  {
    AccessMethod am = nullptr;
    CreateAccessMethod(world.usage[design], 0, 1, &am);
    anova::ComputeAnova(world.usage[design], am, settings, record);
    TrashAccessMethod(&am);
  }
  double total = 0;
  SInt16 status = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    AccessMethod am = nullptr;
    CreateAccessMethod(world.usage[design], 0, 1, &am);
    status = anova::ComputeAnova(world.usage[design], am, settings, record);
    TrashAccessMethod(&am);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  if (status != 0) state.SkipWithError("not calculated");
  TimeStages(state, world.usage[design], settings, record);
  anova::DisposeAnovaRecord(record);
  DisposeHandle(record);
  const double ours = total / double(state.iterations());
  state.counters["r_seconds"] = world.rSeconds[design];
  state.counters["r_over_us"] = ours > 0 ? world.rSeconds[design] / ours : 0;
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_AnovaMillionRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
