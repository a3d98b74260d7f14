// The distribution-free tests on a million rows (Mann-Whitney, Kruskal-
// Wallis with five groups, Spearman) and Kendall's quadratic pair count on
// ten thousand, each a whole calculation of the analysis (row pass, sort,
// ranks, statistics) after its results are tossed. When Rscript is
// installed the same data go to R in the same run and the counter
// "times_faster_than_R" reports R's elapsed time over ours for
// wilcox.test(exact = FALSE), kruskal.test, cor(method = "spearman") and
// cor(method = "kendall").
//
// Columns: doubles made in place, not the extended reals a text import makes
// (first_calculation_bench.cpp and BM_AccessBlockRead time imported columns).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis.h"
#include "data_types.h"
#include "om_classes.h"
#include "platform/memory/memory.h"
#include "plugins/distfree/distfree_classes.h"
#include "variables.h"

namespace {

// Builds one shared World holding the data columns, four analysis objects and R's timings, then
// times each analysis through TimeCalculation. The world is made on first use, as an argument of
// the first benchmark's call, so neither its construction nor the R run falls inside a timed loop.
// A benchmark finds its R figure by index, so the order of the calls in the R script, of rSeconds
// and of the indexes passed at the end of the file must agree.
constexpr SInt32 kRows = 1'000'000;
// The cost grows with the number of pairs: 10,000 rows make 49,995,000 pairs, where a million
// would make about 5e11. It must not exceed kRows, because the Kendall columns are cut from the
// front of x and y.
constexpr SInt32 kKendallRows = 10'000;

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
  static const unsigned char kName[] = {8, 'D', 'i', 's', 't', 'f', 'r', 'e', 'e'};
  ClassID c = OMAddClass(registry, dispatcher, parent, code, kName);
  OMInitializeClass(c);
  return c;
}

/* Uniform doubles in [0, 1) from a fixed linear congruential sequence. */
std::vector<double> Uniform(SInt32 n, UInt64 seed) {
  std::vector<double> out(static_cast<size_t>(n));
  for (double& v : out) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    // Dropping 11 of the 64 bits leaves 53, which a double holds exactly. The largest result is
    // (2^53 - 1) / 2^53, so 1 itself is never reached.
    v = double(seed >> 11) / double(1ULL << 53);
  }
  return out;
}

struct World {
  World() {
    OMInitGlobals();
    registry = OMCreateRegistry();
    OMInstallClasses(registry);
    InitDataTypeTable();
    analysisClass = Register(registry, distfree::TDistfree, kTAnalysisClass, distfree::kAnalysisCode);
    Register(registry, distfree::TDistfreeResult, kTAnalysisResultClass, distfree::kResultCode);
    Register(registry, distfree::TDistfreeDisplay, kTAnalysisDisplayClass, distfree::kDisplayCode);
    // The hash is built once the last of the three classes has been added.
    OMBuildClassHash(registry);
    x = Uniform(kRows, 1);
    const std::vector<double> noise = Uniform(kRows, 2);
    y.resize(x.size());
    g2.resize(x.size());
    g5.resize(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
      // Adding independent noise to x makes y rise with x without following it exactly, so the two
      // correlations have neither a perfect nor an unrelated pair to rank.
      y[i] = x[i] + noise[i];
      // Groups are numbered from 1 and take turns by row, which makes them equal in size: two of
      // 500,000 rows, and five of 200,000.
      g2[i] = double(i % 2 + 1);
      g5[i] = double(i % 5 + 1);
    }
    const ObjectID cx = NewColumn(kAppearanceContinuous, x), cy = NewColumn(kAppearanceContinuous, y);
    const ObjectID c2 = NewColumn(kAppearanceNominal, g2), c5 = NewColumn(kAppearanceNominal, g5);
    const std::vector<double> kx(x.begin(), x.begin() + kKendallRows), ky(y.begin(), y.begin() + kKendallRows);
    mannWhitney = Analysis(distfree::kMannWhitney, {{cx, kRoleContinuous}, {c2, kRoleNominal}});
    kruskalWallis = Analysis(distfree::kKruskalWallis, {{cx, kRoleContinuous}, {c5, kRoleNominal}});
    spearman = Analysis(distfree::kSpearman, {{cx, kRoleContinuous}, {cy, kRoleContinuous}});
    kendall = Analysis(distfree::kKendall, {{NewColumn(kAppearanceContinuous, kx), kRoleContinuous},
                                            {NewColumn(kAppearanceContinuous, ky), kRoleContinuous}});
    TimeR();
  }
  ~World() { OMDisposeRegistry(&registry, false); }

  ObjectID Analysis(SInt16 kind, const std::vector<std::pair<ObjectID, SInt16>>& entries) {
    AnalysisInitRecord init{0, 1};
    ObjectID a = OMNewObjectWithInitialization(analysisClass, 0, reinterpret_cast<uintptr_t>(&init));
    Handle p = NewHandleClear(sizeof(distfree::Settings));
    *reinterpret_cast<distfree::Settings*>(*p) = distfree::Settings{kind, 0};
    UseTheseAnalysisParameters(a, p, 0, 0, 0);
    DisposeHandle(p);
    VarUsage usage = NewVarUsage(SInt16(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
      VarUsageEntry e{entries[i].first, entries[i].second, kUsageOwnAppearance, 0};
      // Usage slots count from 1, so entries[0] goes into slot 1.
      SetUsageEntry(usage, SInt16(i + 1), &e);
    }
    UseTheseVarsAndClone(a, usage, 0, 0);
    DisposeVarUsage(&usage);
    return a;
  }

  /* R's elapsed seconds for the four calls on the same data; 0 without R. */
  void TimeR() {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "nb_distfree_bench";
    std::filesystem::create_directories(dir);
    const auto dump = [&](const char* name, const std::vector<double>& v) {
      // Raw doubles in the machine's own byte order, which is what readBin expects by default, so
      // R works on bit-identical values with no rounding through text.
      FILE* f = std::fopen((dir / name).c_str(), "wb");
      if (f == nullptr) return;
      std::fwrite(v.data(), sizeof(double), v.size(), f);
      std::fclose(f);
    };
    dump("x", x);
    dump("y", y);
    dump("g2", g2);
    dump("g5", g5);
    // R evaluates arguments lazily, so the test handed to t runs only inside system.time and is
    // measured there; reading the files comes earlier and is not counted. Kendall gets x[1:10000]
    // and y[1:10000], the same rows as kx and ky. cat prints the four times on one line for the
    // fscanf below.
    const std::string script =
        "d <- '" + dir.string() + "'; rd <- function(f) readBin(file.path(d, f), 'double', " +
        std::to_string(kRows) + ");"
        "x <- rd('x'); y <- rd('y'); g2 <- rd('g2'); g5 <- rd('g5');"
        "t <- function(e) system.time(e)[['elapsed']];"
        "cat(t(wilcox.test(x ~ g2, exact = FALSE)), t(kruskal.test(x, g5)),"
        " t(cor(x, y, method = 'spearman')),"
        " t(cor(x[1:" + std::to_string(kKendallRows) + "], y[1:" + std::to_string(kKendallRows) +
        "], method = 'kendall')), '\\n')";
    const std::filesystem::path file = dir / "time.R";
    FILE* f = std::fopen(file.c_str(), "w");
    if (f == nullptr) return;
    std::fputs(script.c_str(), f);
    std::fclose(f);
    FILE* r = popen(("Rscript " + file.string() + " 2>/dev/null").c_str(), "r");
    if (r == nullptr) return;
    // Without Rscript the shell still starts but prints nothing here, so fewer than four numbers
    // are read. A partial read clears all four, so a script that stopped after two tests leaves no
    // figure at all.
    if (std::fscanf(r, "%lf %lf %lf %lf", &rSeconds[0], &rSeconds[1], &rSeconds[2], &rSeconds[3]) != 4)
      for (double& s : rSeconds) s = 0;
    // pclose waits for R to end, so the directory is removed only when R has finished with the
    // files.
    pclose(r);
    std::filesystem::remove_all(dir);
  }

  OMRegistry* registry = nullptr;
  ClassID analysisClass = 0;
  std::vector<double> x, y, g2, g5;
  ObjectID mannWhitney = 0, kruskalWallis = 0, spearman = 0, kendall = 0;
  double rSeconds[4] = {0, 0, 0, 0};
};

World& TheWorld() {
  static World world;
  return world;
}

void TimeCalculation(benchmark::State& state, ObjectID analysis, int rIndex, SInt32 rows) {
  // Summed with a separate clock because the ratio to R needs the mean time here, inside the
  // function.
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TossAllResults(OMGetObjectData(analysis));
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    CalculateAnalysis(analysis);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // The handle is dereferenced after the loop, since a calculation may move the block it refers
  // to. The status is that of the last round.
  const auto* rep = reinterpret_cast<const AnalysisRep*>(*OMGetObjectData(analysis));
  if (rep->status != kAnalysisComputed) state.SkipWithError("not calculated");
  const double r = TheWorld().rSeconds[rIndex];
  // If R took 0.6 s and ten rounds took 2 s, the mean is 0.2 s and the counter shows 3. An R time
  // of 0 means there was none, and the counter is left out.
  if (r > 0 && seconds > 0) state.counters["times_faster_than_R"] = r / (seconds / double(state.iterations()));
  state.SetItemsProcessed(state.iterations() * rows);
}

void BM_MannWhitney(benchmark::State& s) { TimeCalculation(s, TheWorld().mannWhitney, 0, kRows); }
void BM_KruskalWallisFiveGroups(benchmark::State& s) { TimeCalculation(s, TheWorld().kruskalWallis, 1, kRows); }
void BM_Spearman(benchmark::State& s) { TimeCalculation(s, TheWorld().spearman, 2, kRows); }
// Items are rows here too, not pairs, so this rate cannot be set beside those of the million-row
// tests.
void BM_KendallTenThousand(benchmark::State& s) { TimeCalculation(s, TheWorld().kendall, 3, kKendallRows); }
BENCHMARK(BM_MannWhitney)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KruskalWallisFiveGroups)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Spearman)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KendallTenThousand)->Unit(benchmark::kMillisecond);

}  // namespace
