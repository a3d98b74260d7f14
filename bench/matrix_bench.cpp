/*
** Timings of the matrix routines the analyses lean on hardest: sweeping a
** covariance matrix (stepwise regression) and the full eigen decomposition
** (factor analysis).
*/
#include <benchmark/benchmark.h>

#include "matrix.h"

namespace {

/* A well-conditioned symmetric matrix: diagonally dominant with a smooth
   off-diagonal pattern. */
double Entry(UInt32 i, UInt32 j, UInt32 n) {
  if (i == j) return double(n) + i;
  return 1.0 / (1.0 + double(i > j ? i - j : j - i)) + 0.001 * ((i * 7 + j * 13) % 17);
}

MatrixHandle MakeSymmetric(UInt32 kind, UInt32 n) {
  MatrixHandle m = NewSizedMatrix(kMatExtended, kind, n, n);
  for (UInt32 i = 1; i <= n; ++i)
    for (UInt32 j = 1; j <= (kind == kMatFull ? n : i); ++j)
      *reinterpret_cast<double*>(GetElement(m, i, j)) = Entry(i > j ? i : j, i > j ? j : i, n);
  return m;
}

void BM_SweepAllPivots(benchmark::State& state) {
  UInt32 n = UInt32(state.range(0));
  MatrixHandle a = MakeSymmetric(kMatFull, n);
  for (auto _ : state) {
    for (UInt32 k = 1; k <= n; ++k) Sweep(a, SInt32(k));
    benchmark::DoNotOptimize(*a);
  }
  state.counters["sweeps"] = benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate);
  KillMatrix(&a);
}
BENCHMARK(BM_SweepAllPivots)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_EigenAllPairs(benchmark::State& state) {
  UInt32 n = UInt32(state.range(0));
  MatrixHandle a = MakeSymmetric(kMatSymmetric, n);
  MatrixHandle values = NewMatrix(kMatExtended, kMatFull);
  MatrixHandle vectors = NewMatrix(kMatExtended, kMatFull);
  for (auto _ : state) {
    Eigen(a, values, vectors, SInt32(n));
    benchmark::DoNotOptimize(*vectors);
  }
  KillMatrix(&a);
  KillMatrix(&values);
  KillMatrix(&vectors);
}
BENCHMARK(BM_EigenAllPairs)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
