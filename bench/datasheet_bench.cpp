// The data sheet: a full redraw of the visible cells after scrolling to any
// place of a 1e7-row x 20-column sheet (target 16 ms a redraw), and paging
// and thumb scrolling through it. Values come from a synthetic source that
// formats numbers as the columns would, so the cost is the sheet's own.
//
// Columns: none; a synthetic source formats the cells as number columns
// would, so no data column or its type is involved.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

#include "datasheet_draw.h"
#include "platform/quickdraw/quickdraw.h"

namespace {

constexpr SInt32 kRows = 10000000;
constexpr SInt32 kColumns = 20;  // plus the input column
constexpr int16_t kWidth = 1200, kHeight = 900;

class NumberSource : public SheetSource {
 public:
  SInt32 ColumnCount() const override { return kColumns + 1; }
  void ColumnName(SInt32 column, StringPtr name) const override {
    name[0] = UInt8(std::snprintf(reinterpret_cast<char*>(name + 1), 254, "Column %d", int(column)));
  }
  bool CellText(SInt32 column, SInt32 row, StringPtr text, bool* left) const override {
    *left = false;
    text[0] = UInt8(std::snprintf(reinterpret_cast<char*>(text + 1), 254, "%.3f", row * 0.5 + column));
    return true;
  }
  bool RowExcluded(SInt32 row) const override { return row % 7 == 0; }
  void AttributeText(SInt32, SInt32, StringPtr text) const override { text[0] = 0; }
};

struct Sheet {
  Sheet() {
    InitGraf(&qd.thePort);
    Rect bounds = {0, 0, kHeight, kWidth};
    NewGWorld(&port, 32, &bounds, nullptr, nullptr, 0);
    SetPort(port);
    TextFont(0);
    TextSize(12);
    ResetDataSetPanes(g);
    FontInfo f;
    GetFontInfo(&f);
    g.rowHeight = RowHeightFor(f);
    g.headerHeight = ColumnHeaderHeight(f, 0);
    g.rowNumberWidth = 80;
    SetColumnWidths(g, std::vector<SInt16>(kColumns + 1, 70));
    g.ranges[0].maximum = g.ranges[2].maximum = kColumns + 1;
    g.ranges[1].maximum = kRows + 1;
    LayoutDataSetWindow(g, bounds, SheetChromeMetrics{});
    SetRangeExtents(g);
  }
  ~Sheet() { DisposeGWorld(port); }
  GWorldPtr port = nullptr;
  SheetGeometry g;
  NumberSource source;
};

void BM_RedrawAfterScrollingAnywhere(benchmark::State& state) {
  Sheet s;
  uint32_t seed = 12345;
  for (auto _ : state) {
    seed = seed * 1103515245u + 12345u;
    const SInt32 row = SInt32(seed % kRows) + 1;
    bool columns = false, rows = false;
    RevealCellInPane(s.g, 2, SInt32(seed % kColumns) + 1, row, &columns, &rows);
    DrawDataSetGrid(s.g, s.source, s.g.content);
  }
}
BENCHMARK(BM_RedrawAfterScrollingAnywhere)->Unit(benchmark::kMillisecond);

// One page down and the rows that come into view drawn (the rest moves).
void BM_PageDown(benchmark::State& state) {
  Sheet s;
  for (auto _ : state) {
    const SInt64 steps = ScrollPartSteps(s.g, 2, kPartPageDown, 0);
    if (steps == 0) {
      ScrollRangeBy(s.g, 2, -kRows);
      continue;
    }
    const SInt32 pixels = ScrollRangeBy(s.g, 2, steps);
    Rect uncovered = s.g.panes[1].cells;
    uncovered.top = SInt16(std::max<SInt32>(uncovered.top, uncovered.bottom - pixels));
    DrawDataSetPane(s.g, s.source, 2, uncovered, true);
  }
}
BENCHMARK(BM_PageDown)->Unit(benchmark::kMillisecond);

// The thumb released at random places: the steps it stands for, then the
// whole pane redrawn.
void BM_ThumbScroll(benchmark::State& state) {
  Sheet s;
  uint32_t seed = 777;
  for (auto _ : state) {
    seed = seed * 1103515245u + 12345u;
    const ScrollBarSetting bar = RangeScrollBarSetting(s.g, 2);
    const SInt32 span = bar.maximum - bar.minimum + 1;
    const SInt16 value = SInt16(bar.minimum + SInt32(seed % UInt32(span)));
    ScrollRangeBy(s.g, 2, ScrollPartSteps(s.g, 2, kPartThumb, value));
    DrawDataSetGrid(s.g, s.source, s.g.content);
  }
}
BENCHMARK(BM_ThumbScroll)->Unit(benchmark::kMillisecond);

}  // namespace
