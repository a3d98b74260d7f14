/*
** Formatting and parsing one million doubles, as drawing or importing a
** million-row column does: FormatReal into a measured column width with
** the current port's font, and DoStatEdits of the resulting texts.
**
** Columns: doubles made in place, not the extended reals a text import makes
** (first_calculation_bench.cpp and BM_AccessBlockRead time imported columns).
*/
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "data_types.h"
#include "platform/quickdraw/quickdraw.h"
#include "value_text.h"

namespace {

constexpr size_t kCells = 1000000;
constexpr SInt16 kColumnWidth = 80;

struct Column {
  std::vector<double> values;
  std::vector<std::array<unsigned char, 256>> texts;
};

const Column& TheColumn() {
  static Column column = [] {
    Column c;
    std::mt19937_64 random(2024);
    std::uniform_real_distribution<double> mantissa(-1000, 1000);
    std::uniform_int_distribution<int> scale(-4, 6);
    c.values.resize(kCells);
    c.texts.resize(kCells);
    Finger f;
    std::memset(&f, 0, sizeof f);
    f.type = kDoubleType;
    for (size_t i = 0; i < kCells; ++i) {
      c.values[i] = mantissa(random) * std::pow(10.0, scale(random));
      std::memcpy(f.value, &c.values[i], sizeof(double));
      FormatReal(&f, c.texts[i].data(), 3, 32000, kFalse);
    }
    return c;
  }();
  return column;
}

GWorldPtr MeasuringPort() {
  static GWorldPtr port = [] {
    InitGraf(&qd.thePort);
    Rect bounds = {0, 0, 16, 16};
    GWorldPtr p = nullptr;
    NewGWorld(&p, 32, &bounds, nullptr, nullptr, 0);
    return p;
  }();
  SetPort(port);
  return port;
}

void BM_FormatRealMillion(benchmark::State& state) {
  InitDataTypeTable();
  const Column& column = TheColumn();
  MeasuringPort();
  Finger f;
  std::memset(&f, 0, sizeof f);
  f.type = kDoubleType;
  f.flavor = SInt16(state.range(0));
  Str255 text;
  for (auto _ : state) {
    for (double x : column.values) {
      std::memcpy(f.value, &x, sizeof x);
      FormatReal(&f, text, 3, kColumnWidth, kFalse);
      benchmark::DoNotOptimize(text[0]);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCells));
}
BENCHMARK(BM_FormatRealMillion)->Arg(kFlavorFixed)->Arg(kFlavorScientific)->Unit(benchmark::kMillisecond);

void BM_DoStatEditsMillion(benchmark::State& state) {
  InitDataTypeTable();
  const Column& column = TheColumn();
  Finger f;
  std::memset(&f, 0, sizeof f);
  for (auto _ : state) {
    for (const auto& text : column.texts) {
      benchmark::DoNotOptimize(DoStatEdits(text.data(), kDoubleType, 0, &f));
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCells));
}
BENCHMARK(BM_DoStatEditsMillion)->Unit(benchmark::kMillisecond);

}  // namespace
