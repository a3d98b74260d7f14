/*
** The logistic regression's whole calculation on a million rows: a binary
** response on six continuous and two nominal independent variables (ten
** parameters), from the rows in memory to the finished statistics. In the
** same run R fits the same rows with glm(family = binomial), timed inside R
** so that reading the file does not count, and the ratio of R's time to
** ours is reported (the goal is five or more). Without Rscript on the path
** the ratio is left out.
**
** Data: rows of doubles in memory handed to the calculation, no columns.
*/
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "logregress_results.h"
#include "platform/memory/memory.h"

namespace {

using namespace logregress;

constexpr SInt32 kRows = 1000000;
constexpr int kContinuous = 6;
/* y, six continuous columns, two nominal ones (3 and 2 levels), and a
   column the model leaves out: ten columns. */
constexpr int kColumns = 10;

struct Rows {
  std::vector<double> values;  /* kRows x kColumns, row after row */
};

/* A small generator of its own, so that the rows are the same everywhere. */
struct Generator {
  UInt64 state = 88172645463325252ull;
  double Uniform() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return (double(state >> 11) + 0.5) / 9007199254740992.0;
  }
  double Normal() { return std::sqrt(-2 * std::log(Uniform())) * std::cos(6.283185307179586 * Uniform()); }
};

const Rows& Data() {
  static Rows rows = [] {
    Rows r;
    r.values.resize(size_t(kRows) * kColumns);
    Generator g;
    const double beta[kContinuous] = {0.5, -0.25, 0.125, 0.3, -0.4, 0.05};
    for (SInt32 i = 0; i < kRows; ++i) {
      double* row = &r.values[size_t(i) * kColumns];
      double eta = -0.2;
      for (int j = 0; j < kContinuous; ++j) {
        row[1 + j] = g.Normal();
        eta += beta[j] * row[1 + j];
      }
      row[7] = double(int(g.Uniform() * 3));
      row[8] = double(int(g.Uniform() * 2));
      row[9] = g.Normal();
      eta += (row[7] == 1 ? 0.4 : row[7] == 2 ? -0.3 : 0) + 0.2 * row[8];
      row[0] = g.Uniform() < 1 / (1 + std::exp(-eta)) ? 1 : 0;
    }
    return r;
  }();
  return rows;
}

/* The loader: the response and the eight independent variables. */
SInt16 Load(LogisticData* d, void* context) {
  const Rows& r = *static_cast<const Rows*>(context);
  constexpr int kWidth = 9;
  *d = LogisticData{};
  d->variableCount = kWidth;
  d->rowsUsed = kRows;
  d->levelCounts = NewHandleClear(kWidth * 4);
  /* The program's loader's matrix, kept from one calculation for the next
     as the program keeps it. */
  d->data = NewLogisticRows(kRows, kWidth);
  if (d->levelCounts == nullptr || d->data == nullptr) return kLoadNoMemory;
  const SInt32 levels[kWidth] = {2, -1, -1, -1, -1, -1, -1, 3, 2};
  for (int j = 0; j < kWidth; ++j) reinterpret_cast<SInt32*>(*d->levelCounts)[j] = levels[j];
  double* out = reinterpret_cast<double*>(*d->data + kMatrixHeaderSize);
  for (SInt32 i = 0; i < kRows; ++i)
    for (int j = 0; j < kWidth; ++j) out[size_t(i) * kWidth + j] = r.values[size_t(i) * kColumns + j];
  return SortLogisticData(d);
}

/* R's time for glm on the same rows, in seconds; negative without R. */
double RSeconds() {
  static const double seconds = [] {
    if (std::system("Rscript --version > /dev/null 2>&1") != 0) return -1.0;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "nb-logregress-bench";
    std::filesystem::create_directories(dir);
    const std::string csv = (dir / "rows.csv").string(), out = (dir / "seconds.txt").string();
    {
      std::ofstream f(csv);
      f << "y,x1,x2,x3,x4,x5,x6,n1,n2,unused\n";
      const Rows& r = Data();
      char line[400];
      for (SInt32 i = 0; i < kRows; ++i) {
        const double* v = &r.values[size_t(i) * kColumns];
        std::snprintf(line, sizeof line, "%d,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%d,%d,%.17g\n", int(v[0]), v[1], v[2],
                      v[3], v[4], v[5], v[6], int(v[7]), int(v[8]), v[9]);
        f << line;
      }
    }
    const std::string command = "Rscript -e 'd <- read.csv(\"" + csv +
                                "\"); d$n1 <- factor(d$n1); d$n2 <- factor(d$n2); "
                                "t <- system.time(fit <- glm(y ~ x1 + x2 + x3 + x4 + x5 + x6 + n1 + n2, binomial, d))"
                                "[\"elapsed\"]; cat(t, file = \"" +
                                out + "\")' > /dev/null 2>&1";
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

void BM_LogisticWholeCalculation(benchmark::State& state) {
  const Rows& rows = Data();
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Handle record = nullptr;
    UInt8 flags[2] = {0, 0};
    const OMStatus status = RunLogisticCalculation(Load, const_cast<Rows*>(&rows), &record,
                                                   CalculationSettings{95.0, 30}, false, flags);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != 0) state.SkipWithError("the calculation failed");
    if (record != nullptr) {
      DisposeResultParts(record);
      DisposeHandle(record);
    }
  }
  const double r = RSeconds();
  if (r > 0) state.counters["R_over_ours"] = r / (total / double(state.iterations()));
}
BENCHMARK(BM_LogisticWholeCalculation)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
