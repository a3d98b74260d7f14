/*
** One million evaluations each of the F, t and chi-square tail functions
** over a spread of arguments, as a table of p-values would call them.
**
** Columns: none; the functions are called with arguments directly.
*/
#include <benchmark/benchmark.h>

#include "probability.h"

namespace {

constexpr int kEvaluations = 1000000;

void BM_ProbF(benchmark::State& state) {
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < kEvaluations; ++i) sum += ProbF(1 + i % 12, 5 + i % 40, 0.1 + (i % 97) * 0.05, 0);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ProbF)->Unit(benchmark::kMillisecond);

void BM_ProbT(benchmark::State& state) {
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < kEvaluations; ++i) sum += ProbT(1 + i % 60, 0.05 + (i % 89) * 0.04, 0);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ProbT)->Unit(benchmark::kMillisecond);

void BM_ProbChi(benchmark::State& state) {
  for (auto _ : state) {
    double sum = 0, density = 0;
    SInt16 status = 0;
    for (int i = 0; i < kEvaluations; ++i)
      sum += ProbChi(0.2 + (i % 101) * 0.3, 1 + i % 30, &density, &status, 0);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ProbChi)->Unit(benchmark::kMillisecond);

}  // namespace
