// Moving the caret through a criteria of 50 conditions in the criteria
// window over a data set of 10,000 columns. One iteration puts the caret on
// the next segment and re-cuts the text: every name looked up in the data
// set or the relation and connective sets, and the editor of the segment
// under the caret loaded (the range editor reads its column's range). The
// goal is one 60 Hz frame (16 ms) per caret move.
//
// Columns: extended reals, the type a text import makes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app_shell.h"
#include "bench/row_pass.h"
#include "bench/window_world.h"
#include "data_access.h"
#include "data_set.h"
#include "data_types.h"
#include "expressions.h"
#include "formula_windows.h"
#include "om_classes.h"
#include "app_paths.h"
#include "platform/display/headless.h"
#include "platform/menus/menus.h"
#include "platform/memory/memory.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "platform/textedit/textedit.h"
#include "platform/windows/windows.h"
#include "shell/resource_byte_order.h"
#include "variables.h"
#include "window_class.h"

namespace {

constexpr SInt32 kColumns = 10'000;
constexpr SInt32 kRows = 20;
constexpr int kConditions = 50;

struct CriteriaWindowWorld {
  nbbench::Screen screen;
  nbbench::BenchDataSet data;
  CriteriaWindowWorld() {
    resources = nbbench::OpenProgramResources();
    nbbench::AddNamedColumns(data.document, data.dataSet, kColumns, kExtendedType, kRows);
    SetDataSetRowCount(data.dataSet, kRows);
    std::string text;
    for (int c = 1; c <= kConditions; ++c) {
      if (c > 1) text += c % 2 == 0 ? " AND " : " OR ";
      /* Columns spread over the whole data set, so lookups cross it. */
      text += "\"Column " + std::to_string(c * (kColumns / kConditions)) + "\" < " + std::to_string(c);
    }
    ObjectID criteria = 0;
    ready = resources > 0 && NewCriteriaWithWindow(data.dataSet, &criteria) == kOMDone;
    window = FindWindowObjectOfClass(kTCriteriaWindowClass);
    record = CriteriaWindowOf(window);
    ready = ready && record != nullptr && record->base.editor != nullptr;
    if (!ready) return;
    ExprWinFocusMessage focus{};
    focus.header.target = window;
    focus.header.code = kExprWinFocusField;
    focus.field = 0;
    OMSendMessage(&focus.header);
    TESetText(text.data(), SInt32(text.size()), record->base.editor);
    TESetSelect(0, 0, record->base.editor);
    CriteriaSegmentAction(record, kCriteriaReparse, nullptr, nullptr);
    for (SInt16 i = 0; i < record->segmentCount; ++i) starts.push_back(reinterpret_cast<CriteriaSegment*>(*record->segments)[i].start);
    ready = record->segmentCount == kConditions * 4 - 1;
  }
  SInt16 resources = -1;
  ObjectID window = 0;
  CriteriaWindowRecord* record = nullptr;
  std::vector<SInt16> starts;
  bool ready = false;
};

CriteriaWindowWorld& World() {
  static CriteriaWindowWorld world;
  return world;
}

void BM_CriteriaCaretMove(benchmark::State& state) {
  CriteriaWindowWorld& w = World();
  if (!w.ready) {
    state.SkipWithError("the criteria window did not open or did not cut the text");
    return;
  }
  size_t next = 0;
  for (auto _ : state) {
    const SInt16 at = w.starts[next];
    next = (next + 1) % w.starts.size();
    TESetSelect(at, at, w.record->base.editor);
    CriteriaSegmentAction(w.record, kCriteriaReparse, nullptr, nullptr);
  }
  state.counters["segments"] = double(w.record->segmentCount);
  state.counters["text_length"] = double((**w.record->base.editor).teLength);
}
BENCHMARK(BM_CriteriaCaretMove)->Unit(benchmark::kMillisecond);

}  // namespace
