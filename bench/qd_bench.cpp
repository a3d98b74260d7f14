// QuickDraw throughput: filling a large port, many thin lines, and a full
// redraw of a data sheet's worth of text cells with grid lines.
//
// Columns: none; the drawing is timed alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "platform/quickdraw/quickdraw.h"

namespace {

constexpr int16_t kWidth = 1000;
constexpr int16_t kHeight = 800;

// Building the port makes it the current one, so the drawing calls below, which name no port, land
// in it. Each benchmark makes its own before its loop, leaving setup untimed.
struct BenchPort {
  BenchPort() {
    InitGraf(&qd.thePort);
    Rect bounds = {0, 0, kHeight, kWidth};
    NewGWorld(&port, 32, &bounds, nullptr, nullptr, 0);
    SetPort(port);
  }
  ~BenchPort() { DisposeGWorld(port); }
  GWorldPtr port = nullptr;
};

void BM_FillPort1000x800(benchmark::State& state) {
  BenchPort p;
  bool dark = false;
  for (auto _ : state) {
    // Alternating black and gray makes each fill change pixels rather than repeat the picture
    // already there.
    FillRect(&p.port->portRect, dark ? &qd.black : &qd.gray);
    dark = !dark;
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_FillPort1000x800)->Unit(benchmark::kMillisecond);

void BM_OneHundredThousandLines(benchmark::State& state) {
  BenchPort p;
  for (auto _ : state) {
    // Reseeding in each iteration repeats the same lines, so iterations stay comparable.
    uint32_t seed = 12345;
    auto next = [&seed](int range) {
      seed = seed * 1103515245u + 12345u;
      // The upper half of the state is used because the low bits of such a generator have short
      // periods.
      return int16_t((seed >> 16) % uint32_t(range));
    };
    for (int i = 0; i < 100000; ++i) {
      int16_t h = next(kWidth), v = next(kHeight);
      MoveTo(h, v);
      // Each offset runs from -20 to 20, so lines starting near an edge can leave the port and
      // need clipping.
      LineTo(int16_t(h + next(41) - 20), int16_t(v + next(41) - 20));
    }
  }
}
BENCHMARK(BM_OneHundredThousandLines)->Unit(benchmark::kMillisecond);

void BM_SheetRedraw40x10Cells(benchmark::State& state) {
  constexpr int kRows = 40, kCols = 10;
  constexpr int16_t kCellW = kWidth / kCols, kCellH = kHeight / kRows;
  BenchPort p;
  char cells[kRows][kCols][11];
  // Width 10 fits the largest value, 39 * 37.25 + 9 * 1.5 = 1466.25, so each text fills 10
  // characters plus the terminator.
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) std::snprintf(cells[r][c], sizeof cells[r][c], "%10.4f", r * 37.25 + c * 1.5);
  TextFont(3);
  TextSize(9);
  FontInfo info;
  GetFontInfo(&info);
  for (auto _ : state) {
    EraseRect(&p.port->portRect);
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        // Text is drawn from its baseline, hence the added ascent: row 1 has its baseline at 20 +
        // 3 + ascent.
        MoveTo(int16_t(c * kCellW + 3), int16_t(r * kCellH + 3 + info.ascent));
        DrawText(cells[r][c], 0, 10);
      }
    for (int r = 0; r <= kRows; ++r) {
      MoveTo(0, int16_t(r * kCellH));
      LineTo(kWidth - 1, int16_t(r * kCellH));
    }
    for (int c = 0; c <= kCols; ++c) {
      MoveTo(int16_t(c * kCellW), 0);
      LineTo(int16_t(c * kCellW), kHeight - 1);
    }
  }
}
BENCHMARK(BM_SheetRedraw40x10Cells)->Unit(benchmark::kMillisecond);

/* Shapes far larger than a small port: the cost follows the port. */
struct SmallPort {
  SmallPort() {
    InitGraf(&qd.thePort);
    Rect bounds = {0, 0, 64, 64};
    NewGWorld(&port, 32, &bounds, nullptr, nullptr, 0);
    SetPort(port);
  }
  ~SmallPort() {
    PenNormal();
    DisposeGWorld(port);
  }
  GWorldPtr port = nullptr;
};

void BM_HugeArcIntoSmallPort(benchmark::State& state) {
  SmallPort p;
  // The corners fit 16-bit coordinates, but the width of 64000 does not fit a signed 16-bit value.
  Rect huge = {-32000, -32000, 32000, 32000};
  for (auto _ : state) PaintArc(&huge, 0, 135);
}
BENCHMARK(BM_HugeArcIntoSmallPort)->Unit(benchmark::kMicrosecond);

void BM_FatPenLineIntoSmallPort(benchmark::State& state) {
  SmallPort p;
  // The pen hangs below and right of its position, so at (-2000, -2000) it already covers the
  // whole port.
  PenSize(4000, 4000);
  for (auto _ : state) {
    MoveTo(-2000, -2000);
    LineTo(2000, 2000);
  }
}
BENCHMARK(BM_FatPenLineIntoSmallPort)->Unit(benchmark::kMicrosecond);

}  // namespace
