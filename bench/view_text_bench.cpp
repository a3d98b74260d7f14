// Curves and text blocks: drawing a spline of 1e4 nodes from its cached
// segment polygons (the first pass builds them, later passes reuse them),
// a styled text of 10,000 characters saved from TextEdit into its block and
// loaded back, and a keystroke into such a text as a text item types it
// (the key invisibly, the box refitted, the key again visibly; over a
// selection the record is first saved so that the key can be taken back).
// A keystroke must fit in one frame, 16 ms.
//
// Columns: none; curves and text blocks only.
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

/* A styled record of kTextLength characters in lines of 60, two styles
   alternating every 500 characters. */
TEHandle StyledRecord() {
  TEInit();
  const Rect r{0, 0, 800, 400};
  TEHandle te = TEStyleNew(&r, &r);
  std::string text;
  for (int i = 0; i < kTextLength; ++i) text += (i % 60 == 59) ? '\r' : char('a' + i % 26);
  TEInsert(text.data(), SInt32(text.size()), te);
  for (int at = 0; at < kTextLength; at += 1000) {
    TESetSelect(at, at + 500, te);
    TextStyle bold{};
    bold.tsFace = 1;
    TESetStyle(doFace, &bold, false, te);
  }
  return te;
}

void BM_KeystrokeIntoStyledText(benchmark::State& state) {
  Port p;
  TEHandle te = StyledRecord();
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

/* One typed key and its backspace, each through the item's typing path. */
void BM_TextItemKeystroke(benchmark::State& state) {
  Port p;
  TEHandle te = StyledRecord();
  const Rect box = (*te)->destRect;
  for (auto _ : state) {
    TESetSelect(5000, 5000, te);
    TextEditKey(nullptr, 'x', te, false);
    TEKey(8, te);
    TextEditRefit(nullptr, te, &box, false);
  }
  state.SetItemsProcessed(state.iterations());
  TEDispose(te);
}
BENCHMARK(BM_TextItemKeystroke)->Unit(benchmark::kMillisecond);

/* A key typed over a selection of ten characters: the record is saved as a
   block, the key typed and refitted invisibly, the block loaded back and
   the key typed again. The text is put back outside the timing. */
void BM_TextItemKeystrokeOverSelection(benchmark::State& state) {
  Port p;
  TEHandle te = StyledRecord();
  Handle original = NewHandle(0);
  TextBlockFromTE(te, original);
  for (auto _ : state) {
    TESetSelect(5000, 5010, te);
    TextEditKey(nullptr, 'x', te, false);
    state.PauseTiming();
    TextBlockToTE(te, original);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations());
  DisposeHandle(original);
  TEDispose(te);
}
BENCHMARK(BM_TextItemKeystrokeOverSelection)->Unit(benchmark::kMillisecond);

}  // namespace
