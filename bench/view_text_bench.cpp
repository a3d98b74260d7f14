// Curves and text blocks: drawing a spline of 1e4 nodes from its cached
// segment polygons (the first pass builds them, later passes reuse them),
// and a styled text of 10,000 characters saved from TextEdit into its block
// and loaded back, the work one keystroke into a text item asks for.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/memory/memory.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/textedit/textedit.h"
#include "view_text.h"

namespace {

constexpr int kNodes = 10'000;
constexpr int kTextLength = 10'000;

struct Port {
  Port() {
    InitGraf(&qd.thePort);
    const Rect area{0, 0, 1000, 1000};
    NewGWorld(&port, 32, &area, nullptr, nullptr, 0);
    SetPort(port);
  }
  ~Port() { DisposeGWorld(port); }
  GWorldPtr port = nullptr;
};

void BM_DrawSplineFromCachedSegments(benchmark::State& state) {
  Port p;
  SplineCurveHandle curve = NewCurve(1);
  for (int i = 0; i < kNodes; ++i) CurveAppendPoint(curve, SInt16(10 + (i % 100) * 9), SInt16(10 + (i / 100) * 9 + (i % 2) * 4));
  DrawCurve(curve, 0);
  for (auto _ : state) DrawCurve(curve, 0);
  state.SetItemsProcessed(state.iterations() * kNodes);
  DisposeCurveSegments(curve);
}
BENCHMARK(BM_DrawSplineFromCachedSegments)->Unit(benchmark::kMillisecond);

void BM_KeystrokeIntoStyledText(benchmark::State& state) {
  Port p;
  TEInit();
  const Rect r{0, 0, 800, 400};
  TEHandle te = TEStyleNew(&r, &r);
  std::string text;
  for (int i = 0; i < kTextLength; ++i) text += (i % 60 == 59) ? '\r' : char('a' + i % 26);
  TEInsert(text.data(), SInt32(text.size()), te);
  Handle block = NewHandle(0);
  TextBlockFromTE(te, block);
  for (auto _ : state) {
    TESetSelect(5000, 5000, te);
    TEKey('x', te);
    TECalText(te);
    TEKey(8, te);
    TextBlockFromTE(te, block);
  }
  DisposeHandle(block);
  TEDispose(te);
}
BENCHMARK(BM_KeystrokeIntoStyledText)->Unit(benchmark::kMillisecond);

}  // namespace
