// The median and interquartile range of a column of 1,000,000 reals (six
// decimals, so with ties, as an import makes them): taken from the sorted
// values (/0), as every order statistic is, and by selection (/1), as
// they are when no other order statistic is asked for. Reported per
// column, the copy of the values into the working block included.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "platform/memory/memory.h"
#include "plugins/basicstat/basicstat_descriptive.h"

namespace {

void BM_MedianAndQuartiles(benchmark::State& state) {
  constexpr SInt32 kValues = 1'000'000;
  std::mt19937_64 random(20261217);
  std::uniform_real_distribution<double> uniform(0.0, 10.0);
  std::vector<double> x(static_cast<size_t>(kValues));
  for (double& v : x) v = std::round(uniform(random) * 1e6) / 1e6;
  Handle values = NewHandle(Size(kValues) * 8);
  const bool selection = state.range(0) != 0;
  basicstat_descriptive::OrderBlock o{};
  for (auto _ : state) {
    std::memcpy(*values, x.data(), x.size() * 8);
    if (selection) basicstat_descriptive::QuartileStatistics(values, kValues, o);
    else basicstat_descriptive::OrderStatistics(values, kValues, 0.1, o, nullptr, 0);
    benchmark::DoNotOptimize(o);
  }
  DisposeHandle(values);
}
BENCHMARK(BM_MedianAndQuartiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
