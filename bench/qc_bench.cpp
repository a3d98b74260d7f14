// The control charts' computations on large data: an individuals chart of
// a million values with its moving ranges, limits, the eight special-cause
// tests, the cusum and the capability indices; and an X-bar/R chart of
// 32,000 subgroups of 5 (level numbers are 16-bit throughout the program,
// so a subgroup variable holds at most 32,767 levels). Each iteration is a whole first computation
// (gathering through the access method included) into a fresh record.
// When Rscript is installed the same data go to R in the same run, where
// the same numbers are computed in base R (mean, sd, diff, a cusum by
// Reduce(accumulate = TRUE), the capability counts; tapply for the
// subgroup means and ranges); the counter "times_faster_than_R" is R's
// elapsed time over ours. The goal is at least 5.
//
// The Pareto chart counts a million rows of 50 categories, once from the
// category's level map (no count variable) and once by reading the rows
// with a count variable; R does the same with sort(table(x), decreasing =
// TRUE) and sort(tapply(w, x, sum), decreasing = TRUE).
//
// The individuals chart of a million values is also built whole in a view
// (its line chart and its results table, standard tests on), and refilled
// after one value changes: the change, the recalculation, the refill of
// every result variable and the dressing of the graph and the table. The
// counter "allocations" is the mean number of blocks the whole program
// asked of the C heap during one such step (handles, pointers, string
// stores and C++ objects all come from there), counted by a malloc that
// forwards to the C library's. The chart's fill takes no block per point:
// with the table alone the count is the marker texts' (a few blocks per
// failed point stored or renumbered), far below one per point; the line
// chart's category axis reads and measures its labels in one stack buffer
// and adds a few thousand blocks in all, none per point.
//
// Columns: doubles made in place, not the extended reals a text import makes
// (first_calculation_bench.cpp and BM_AccessBlockRead time imported columns).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis.h"
#include "analysis_display.h"
#include "analysis_sets.h"
#include "data_access.h"
#include "data_types.h"
#include "om_classes.h"
#include "om_transactions.h"
#include "platform/memory/memory.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "plugins/qc/qc_compute.h"
#include "plugins/qc/qc_pareto.h"
#include "shell/resource_byte_order.h"
#include "variable_usage.h"
#include "variables.h"
#include "view_set.h"

/* The allocation count: every block the program takes from the C heap goes
   through malloc, calloc or realloc. A sanitizer build brings its own
   allocator, so there the count is left out. */
#if !defined(__SANITIZE_ADDRESS__)
namespace {
std::atomic<bool> gCountBlocks{false};
std::atomic<long> gBlocks{0};
}  // namespace
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* malloc(size_t size) {
  if (gCountBlocks.load(std::memory_order_relaxed)) gBlocks.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  if (gCountBlocks.load(std::memory_order_relaxed)) gBlocks.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
  if (gCountBlocks.load(std::memory_order_relaxed)) gBlocks.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(block, size);
}
}
#define NB_QC_BENCH_COUNTS_BLOCKS 1
#endif

namespace {

constexpr SInt32 kRows = 1'000'000;
constexpr SInt32 kSubgroupSize = 5;
constexpr SInt32 kSubgroups = 32'000;
constexpr SInt32 kSubgroupRows = kSubgroups * kSubgroupSize;
constexpr SInt16 kDisplayTypes = 25;

/* Roughly normal values (a sum of four uniforms) from a 64-bit LCG. */
std::vector<double> MakeValues(UInt64 state) {
  std::vector<double> v(static_cast<size_t>(kRows));
  for (double& x : v) {
    double sum = 0;
    for (int k = 0; k < 4; ++k) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      sum += double(state >> 11) / double(1ULL << 53);
    }
    x = 10 + (sum - 2);
  }
  return v;
}

ObjectID NewColumn(const std::vector<double>& values, UInt32 appearance) {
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

/* A representation as the framework hands it to the result. */
Handle NewRep(qc::ChartFamily family, const std::vector<std::pair<ObjectID, SInt16>>& variables,
              const std::vector<SInt16>& requested) {
  Handle rep = NewHandleClear(AnalysisRepSize(1));
  AnalysisRep& r = *reinterpret_cast<AnalysisRep*>(*rep);
  r.parameters = NewHandleClear(Size(qc::ChartSettingsSize(family)));
  qc::SetDefaultChartSettings(family, *r.parameters);
  auto* common = reinterpret_cast<qc::QCCommonSettings*>(*r.parameters);
  common->tests.testMode = qc::kTestsStandard;
  if (family == qc::kChartIndividual) {
    qc::CapabilitySettings& c = reinterpret_cast<qc::QCIndividualChartSettings*>(*r.parameters)->variable.capabilitySettings;
    c.showIndices = c.showPercentages = c.useUpperSpec = c.useLowerSpec = 1;
    c.upperSpec = 11.5;
    c.lowerSpec = 8.5;
  }
  r.usage = NewVarUsage(SInt16(variables.size()));
  for (size_t i = 0; i < variables.size(); ++i) {
    VarUsageEntry e{variables[i].first, variables[i].second, kUsageOwnAppearance, 0};
    SetUsageEntry(r.usage, SInt16(i + 1), &e);
  }
  CreateAccessMethod(r.usage, 0, 1, &r.accessMethod);
  r.requests.displayTypeCount = kDisplayTypes;
  r.requests.requestCounts = NewHandleClear(kDisplayTypes * Size(sizeof(SInt32)));
  for (SInt16 t : requested) reinterpret_cast<SInt32*>(*r.requests.requestCounts)[t - 1] = 1;
  return rep;
}

/* R's elapsed seconds for the two computations; 0 without R. */
void TimeR(const std::vector<double>& x, const std::vector<double>& y, double seconds[2]) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "nb_qc_bench";
  std::filesystem::create_directories(dir);
  const auto dump = [&](const char* name, const std::vector<double>& v) {
    FILE* f = std::fopen((dir / name).c_str(), "wb");
    if (f == nullptr) return;
    std::fwrite(v.data(), sizeof(double), v.size(), f);
    std::fclose(f);
  };
  dump("x", x);
  dump("y", y);
  const std::string n = std::to_string(kRows);
  const std::string script =
      "d <- '" + dir.string() + "'; rd <- function(f) readBin(file.path(d, f), 'double', " + n + ");"
      "x <- rd('x'); y <- rd('y')[1:" + std::to_string(kSubgroupRows) + "];"
      " g <- rep(seq_len(" + std::to_string(kSubgroups) + "), each = 5);"
      "t1 <- system.time({ m <- mean(x); s <- sd(x); mr <- abs(diff(x)); mrbar <- mean(mr);"
      " sig <- s / (sqrt(2/(length(x)-1))*exp(lgamma(length(x)/2)-lgamma((length(x)-1)/2)));"
      " ucl <- m + 3*sig; lcl <- m - 3*sig; z <- (x - m)/sig;"
      " up <- Reduce(function(a, b) max(0, b - 0.5 + a), z, accumulate = TRUE);"
      " lo <- Reduce(function(a, b) max(0, -b - 0.5 + a), z, accumulate = TRUE);"
      " cp <- 3/(6*sig); above <- mean(x > 11.5); below <- mean(x < 8.5) })[['elapsed']];"
      "t2 <- system.time({ mm <- tapply(y, g, mean); rr <- tapply(y, g, function(v) max(v) - min(v));"
      " gm <- mean(y); rbar <- mean(rr) })[['elapsed']];"
      "cat(t1, t2, '\\n')";
  const std::filesystem::path file = dir / "time.R";
  seconds[0] = seconds[1] = 0;
  if (FILE* f = std::fopen(file.c_str(), "w")) {
    std::fputs(script.c_str(), f);
    std::fclose(f);
    if (FILE* r = popen(("Rscript " + file.string() + " 2>/dev/null").c_str(), "r")) {
      if (std::fscanf(r, "%lf %lf", &seconds[0], &seconds[1]) != 2) seconds[0] = seconds[1] = 0;
      pclose(r);
    }
  }
  std::filesystem::remove_all(dir);
}

constexpr SInt32 kCategories = 50;

/* R's elapsed seconds for the Pareto counts, plain and weighted; 0 without R. */
void TimeRPareto(const std::vector<double>& categories, const std::vector<double>& weights, double seconds[2]) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "nb_qc_pareto_bench";
  std::filesystem::create_directories(dir);
  const auto dump = [&](const char* name, const std::vector<double>& v) {
    FILE* f = std::fopen((dir / name).c_str(), "wb");
    if (f == nullptr) return;
    std::fwrite(v.data(), sizeof(double), v.size(), f);
    std::fclose(f);
  };
  dump("x", categories);
  dump("w", weights);
  const std::string n = std::to_string(categories.size());
  const std::string script =
      "d <- '" + dir.string() + "'; rd <- function(f) readBin(file.path(d, f), 'double', " + n + ");"
      "x <- rd('x'); w <- rd('w');"
      "t1 <- system.time(p <- sort(table(x), decreasing = TRUE))[['elapsed']];"
      "t2 <- system.time(q <- sort(tapply(w, x, sum), decreasing = TRUE))[['elapsed']];"
      "cat(t1, t2, '\\n')";
  const std::filesystem::path file = dir / "time.R";
  seconds[0] = seconds[1] = 0;
  if (FILE* f = std::fopen(file.c_str(), "w")) {
    std::fputs(script.c_str(), f);
    std::fclose(f);
    if (FILE* r = popen(("Rscript " + file.string() + " 2>/dev/null").c_str(), "r")) {
      if (std::fscanf(r, "%lf %lf", &seconds[0], &seconds[1]) != 2) seconds[0] = seconds[1] = 0;
      pclose(r);
    }
  }
  std::filesystem::remove_all(dir);
}

/* A Pareto chart's representation: its settings and an access method over
   the category (and count) variable. */
Handle NewParetoRep(const std::vector<std::pair<ObjectID, SInt16>>& variables) {
  Handle rep = NewHandleClear(AnalysisRepSize(1));
  AnalysisRep& r = *reinterpret_cast<AnalysisRep*>(*rep);
  r.parameters = qc::NewParetoSettings();
  r.usage = NewVarUsage(SInt16(variables.size()));
  for (size_t i = 0; i < variables.size(); ++i) {
    VarUsageEntry e{variables[i].first, variables[i].second, kUsageOwnAppearance, 0};
    SetUsageEntry(r.usage, SInt16(i + 1), &e);
  }
  CreateAccessMethod(r.usage, 0, 1, &r.accessMethod);
  return rep;
}

struct World {
  World() {
    OMInitGlobals();
    registry = OMCreateRegistry();
    OMInstallClasses(registry);
    InitDataTypeTable();
    OMBuildClassHash(registry);
    ASI_SetResourceByteOrder(ProgramResourceTypes, ConvertResourceByteOrder);
    PlatformOpenResFilePath(NB_BENCH_QC_RSR, 1);
    const std::vector<double> x = MakeValues(1), y = MakeValues(2);
    const std::vector<double> ySubgroups(y.begin(), y.begin() + kSubgroupRows);
    std::vector<double> levels(static_cast<size_t>(kSubgroupRows));
    for (SInt32 i = 0; i < kSubgroupRows; ++i) levels[size_t(i)] = double(i / kSubgroupSize + 1);
    individuals = NewRep(qc::kChartIndividual, {{NewColumn(x, kAppearanceContinuous), qc::kChartRoleValue}},
                         {1, 6, 11, 18});
    subgroups = NewRep(qc::kChartSubgroup,
                       {{NewColumn(ySubgroups, kAppearanceContinuous), qc::kChartRoleValue},
                        {NewColumn(levels, kAppearanceNominal), qc::kChartRoleGroup}},
                       {1, 6});
    TimeR(x, y, rSeconds);
    std::vector<double> categories(static_cast<size_t>(kRows)), weights(static_cast<size_t>(kRows));
    UInt64 state = 3;
    for (SInt32 i = 0; i < kRows; ++i) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      categories[size_t(i)] = double((state >> 33) % kCategories + 1);
      weights[size_t(i)] = double((state >> 20) % 4);
    }
    const ObjectID category = NewColumn(categories, kAppearanceNominal);
    paretoPlain = NewParetoRep({{category, kRoleNominal}});
    paretoWeighted = NewParetoRep({{category, kRoleNominal}, {NewColumn(weights, kAppearanceContinuous), kRoleContinuous}});
    TimeRPareto(categories, weights, rPareto);
  }
  ~World() { OMDisposeRegistry(&registry, false); }

  OMRegistry* registry = nullptr;
  Handle individuals = nullptr;
  Handle subgroups = nullptr;
  double rSeconds[2] = {0, 0};
  Handle paretoPlain = nullptr;
  Handle paretoWeighted = nullptr;
  double rPareto[2] = {0, 0};
};

World& TheWorld() {
  static World world;
  return world;
}

template <class Compute, class Dispose>
void TimeCompute(benchmark::State& state, Handle rep, double rSeconds, SInt32 rows, Compute compute,
                 Dispose dispose) {
  Handle parts = NewHandleClear(6);
  double seconds = 0;
  OMStatus status = 0;
  for (auto _ : state) {
    AnalysisRep& r = *reinterpret_cast<AnalysisRep*>(*rep);
    state.PauseTiming();
    dispose(&r.lentResults);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    status = compute(rep, parts);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  DisposeHandle(parts);
  if (status != 0) state.SkipWithError(("not computed: " + std::to_string(status)).c_str());
  if (rSeconds > 0 && seconds > 0) state.counters["times_faster_than_R"] = rSeconds / (seconds / double(state.iterations()));
  state.SetItemsProcessed(state.iterations() * rows);
}

void BM_IndividualsTestsCusumCapability(benchmark::State& s) {
  World& w = TheWorld();
  TimeCompute(s, w.individuals, w.rSeconds[0], kRows, qc::ComputeIndividuals, qc::DisposeIndividualsResults);
}

void BM_XbarR32000Subgroups(benchmark::State& s) {
  World& w = TheWorld();
  TimeCompute(s, w.subgroups, w.rSeconds[1], kSubgroupRows, qc::ComputeSubgroups, qc::DisposeSubgroupResults);
}

/* One whole first count into a fresh results record, as the result's
   computation makes it. */
void TimePareto(benchmark::State& state, Handle rep, double rSeconds) {
  Handle flag = NewHandleClear(1);
  double seconds = 0;
  OMStatus status = 0;
  for (auto _ : state) {
    nbplugin::ComputeContext c{};
    c.rep = rep;
    c.privateData = flag;
    c.results = NewHandleClear(sizeof(qc::ParetoResults));
    c.madeResults = true;
    const auto start = std::chrono::steady_clock::now();
    status = nbplugin::RunInFailContext(c.fail, [&] { qc::ComputePareto(c); });
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    if (c.results != nullptr) {
      qc::FreeParetoResults(c.results);
      DisposeHandle(c.results);
    }
    state.ResumeTiming();
  }
  DisposeHandle(flag);
  if (status != 0) state.SkipWithError(("not computed: " + std::to_string(status)).c_str());
  if (rSeconds > 0 && seconds > 0) state.counters["times_faster_than_R"] = rSeconds / (seconds / double(state.iterations()));
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ParetoCounts50Categories(benchmark::State& s) {
  World& w = TheWorld();
  TimePareto(s, w.paretoPlain, w.rPareto[0]);
}

void BM_ParetoWeightedCounts50Categories(benchmark::State& s) {
  World& w = TheWorld();
  TimePareto(s, w.paretoWeighted, w.rPareto[1]);
}

/* ---- The individuals chart in a view ---- */

/* The analysis set the chart belongs to: it names the view the chart's
   displays go to and keeps every analysis calculated. */
ObjectID gChartView = 0;

OMStatus BenchSet(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMCreate:
    case kSetAddAnalysis: return kOMDone;
    case kSetGetView: OMArgs<AnalysisSetObjectMessage>(m).object = gChartView; return kOMDone;
    case kAnalysisGetCalculationState: OMArgs<CalculationStateMessage>(m).state = 1; return kOMDone;
    default: return kOMNotHandled;
  }
}

OMStatus BenchView(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMCreate: return kOMDone;
    default: return kOMNotHandled;
  }
}

ClassID AddBenchClass(OMRegistry* registry, OMDispatcher dispatcher, UInt32 code, const char* name) {
  Str255 pascal;
  pascal[0] = UInt8(std::strlen(name));
  std::memcpy(pascal + 1, name, pascal[0]);
  const ClassID c = OMAddClass(registry, dispatcher, kTObjectClass, code, pascal);
  if (c != 0) OMInitializeClass(c);
  return c;
}

/* The outputs asked for: the individuals chart's results table, and with
   it its line chart. */
constexpr SInt16 kChartOutputs[] = {5, 1};

struct ChartViewWorld {
  ChartViewWorld() {
    World& w = TheWorld();
    InitGraf(&qd.thePort);
    Rect bounds = {0, 0, 16, 16};
    /* Titles and notes are text items, measured in the current port. */
    if (NewGWorld(&port, 32, &bounds, nullptr, nullptr, 0) == noErr) SetPort(port);
    SetAnalysisComputationSwitch(1);
    const ClassID setClass = AddBenchClass(w.registry, BenchSet, 'BSet', "BenchSet");
    const ClassID viewClass = AddBenchClass(w.registry, BenchView, 'BVew', "BenchView");
    OMBuildClassHash(w.registry);
    gChartView = OMNewObject(viewClass, 0);
    if (ViewAttachForTesting(gChartView) == nullptr) gChartView = 0;
    set = OMNewObject(setClass, 0);
    values = MakeValues(1);
    x = NewColumn(values, kAppearanceContinuous);
  }

  /* A new individuals chart of x, standard tests on, not shown yet. */
  ObjectID NewChart() const {
    AnalysisInitRecord init{set, 1};
    const ObjectID a = OMNewObjectWithInitialization(OMLookupClassName('QCIM'), 0, reinterpret_cast<uintptr_t>(&init));
    if (a == 0) return 0;
    VarUsage usage = NewVarUsage(1);
    VarUsageEntry e{x, qc::kChartRoleValue, kUsageOwnAppearance, 0};
    SetUsageEntry(usage, 1, &e);
    UseTheseVarsAndClone(a, usage, 0, 0);
    DisposeVarUsage(&usage);
    Handle settings = reinterpret_cast<AnalysisRep*>(*OMGetObjectData(a))->parameters;
    Handle copy = NewHandle(GetHandleSize(settings));
    std::memcpy(*copy, *settings, size_t(GetHandleSize(settings)));
    reinterpret_cast<qc::QCCommonSettings*>(*copy)->tests.testMode = qc::kTestsStandard;
    UseTheseAnalysisParameters(a, copy, 0, 1, 1);
    DisposeHandle(copy);
    return a;
  }

  /* Shows the table (and the line chart); the calculation fills them. */
  static OMStatus Show(ObjectID a, bool lineChart) {
    const SInt16 count = lineChart ? 2 : 1;
    Handle types = NewHandle(count * Size(sizeof(SInt16)));
    std::memcpy(*types, kChartOutputs, size_t(count) * sizeof(SInt16));
    UInt8 added = 0;
    OMStatus status = RequestDisplays(a, gChartView, count, types, 0, 0, &added);
    DisposeHandle(types);
    if (status == kOMDone) status = CalculateAnalysis(a);
    return status;
  }

  /* The number of rows the results table's body holds (0 when empty). */
  static SInt32 TableRows(ObjectID a) {
    AnalysisRep* r = reinterpret_cast<AnalysisRep*>(*OMGetObjectData(a));
    if (r->resultCount < 1) return 0;
    const ObjectID display = AnalysisRepResults(r)[0].display;
    const ObjectID body = ReturnADItemID(display, 5, 1, kADResultVariables);
    Handle h = body == 0 ? nullptr : ReturnVariablesDataHandle(body);
    return h == nullptr ? 0 : SInt32(GetHandleSize(h) / Size(5 * sizeof(double)));
  }

  GWorldPtr port = nullptr;
  ObjectID set = 0;
  ObjectID x = 0;
  std::vector<double> values;
};

ChartViewWorld& TheChartView() {
  static ChartViewWorld world;
  return world;
}

void SetOneValue(ObjectID v, SInt32 row, double value) {
  Finger f;
  ClearFinger(&f);
  f.type = kDoubleType;
  std::memcpy(f.value, &value, sizeof value);
  const UInt32 index[4] = {UInt32(row), 0, 0, 0};
  SendVariableSetValue(v, &f, 1, index);
}

void CountBlocks(bool on) {
#if defined(NB_QC_BENCH_COUNTS_BLOCKS)
  if (on) gBlocks = 0;
  gCountBlocks = on;
#else
  (void)on;
#endif
}

double BlocksCounted() {
#if defined(NB_QC_BENCH_COUNTS_BLOCKS)
  return double(gBlocks.load());
#else
  return -1;
#endif
}

/* Each iteration makes a new chart (not timed), shows its table (argument
   0) or its table and line chart (1) and calculates: the build, the
   computation and the first fill. */
void BM_IndividualsChartAndTableBuiltInAView(benchmark::State& state) {
  ChartViewWorld& w = TheChartView();
  if (gChartView == 0) {
    state.SkipWithError("no view");
    return;
  }
  OMStatus status = 0;
  SInt32 rows = 0;
  double blocks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ObjectID a = w.NewChart();
    state.ResumeTiming();
    CountBlocks(true);
    status = a == 0 ? OMStatus(memFullErr) : ChartViewWorld::Show(a, state.range(0) != 0);
    CountBlocks(false);
    blocks += BlocksCounted();
    state.PauseTiming();
    rows = a == 0 ? 0 : ChartViewWorld::TableRows(a);
    if (a != 0) OMDisposeObject(&a);
    state.ResumeTiming();
  }
  if (status != kOMDone || rows != kRows) state.SkipWithError(("not shown: " + std::to_string(status)).c_str());
  state.counters["allocations"] = blocks / double(state.iterations());
  state.SetItemsProcessed(state.iterations() * kRows);
}

/* One value of a shown chart (its table, argument 0; with its line chart,
   1) changes inside a transaction: the chart is calculated again and its
   variables, table and graph refilled. */
void BM_IndividualsChartRefillAfterOneValue(benchmark::State& state) {
  ChartViewWorld& w = TheChartView();
  ObjectID chart = gChartView == 0 ? 0 : w.NewChart();
  if (chart == 0 || ChartViewWorld::Show(chart, state.range(0) != 0) != kOMDone) {
    if (chart != 0) OMDisposeObject(&chart);
    state.SkipWithError("no chart");
    return;
  }
  constexpr SInt32 kRow = kRows / 2;
  const double original = w.values[size_t(kRow - 1)];
  double blocks = 0;
  int k = 0;
  for (auto _ : state) {
    CountBlocks(true);
    ObjectID transaction = 0;
    OMBeginTransaction(nullptr, &transaction);
    SetOneValue(w.x, kRow, ++k % 2 == 1 ? original + 0.5 : original);
    OMEndTransaction(transaction);
    CountBlocks(false);
    blocks += BlocksCounted();
  }
  const AnalysisRep& r = *reinterpret_cast<const AnalysisRep*>(*OMGetObjectData(chart));
  if (r.status != kAnalysisComputed || ChartViewWorld::TableRows(chart) != kRows) state.SkipWithError("not refilled");
  /* The next run's chart must be the only one the value feeds. */
  OMDisposeObject(&chart);
  state.counters["allocations"] = blocks / double(state.iterations());
  state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_IndividualsChartAndTableBuiltInAView)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_IndividualsChartRefillAfterOneValue)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParetoCounts50Categories)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParetoWeightedCounts50Categories)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndividualsTestsCusumCapability)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XbarR32000Subgroups)->Unit(benchmark::kMillisecond);

}  // namespace
