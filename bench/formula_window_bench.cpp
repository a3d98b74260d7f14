// Typing into the general formula window: a 2,000-character formula over a
// data set of 10,000 columns, each key going through the window's key
// handler with name completion tried against the columns and the functions
// and the text's scroll bar kept in step. One iteration is a key that
// starts a column name ("C", which several columns fit, so every lookup
// runs) and the Backspace that takes it back; the goal is one 60 Hz frame
// (16 ms) per key.
//
// Columns: doubles made in place, not the extended reals a text import makes
// (first_calculation_bench.cpp and BM_AccessBlockRead time imported columns).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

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
constexpr size_t kFormulaLength = 2'000;

struct FormulaWindowWorld {
  nbbench::Screen screen;
  nbbench::BenchDataSet data;
  FormulaWindowWorld() {
    resources = nbbench::OpenProgramResources();
    nbbench::AddNamedColumns(data.document, data.dataSet, kColumns, kDoubleType, 0);
    result = OMNewObject(kTDataVariableClass, data.document);
    SetVariableAttributeFields(result, kDoubleType, 0, kAppearanceContinuous, 2, 0);
    OMSetNameString(result, reinterpret_cast<const unsigned char*>("\x06" "Result"));
    Handle one = NewHandle(sizeof result);
    std::memcpy(*one, &result, sizeof result);
    TackVariablesOntoDataSet(data.dataSet, 1, one, -2);
    DisposeHandle(one);
    std::string text;
    for (int c = 1; text.size() < kFormulaLength; ++c) text += "\"Column " + std::to_string(c) + "\" * 2 + ";
    text.resize(kFormulaLength);
    formula = OMNewObject(kTGenericExpressionClass, data.document);
    ExpressionSetText(formula, UInt32(text.size()), text.data());
    ready = resources > 0 && ExpressionOpenWindow(formula, result, data.dataSet, 0) == kOMDone;
    window = FindWindowObjectOfClass(kTGenericExpressionWindowClass);
    record = ExpressionWindowOf(window);
    ready = ready && record != nullptr && record->editor != nullptr && record->completionEnabled != 0;
    if (ready) TESetSelect(32767, 32767, record->editor);
  }
  OMStatus Key(UInt8 ch) {
    when += 100;
    EventContext c{};
    c.event.what = keyDown;
    c.event.message = ch;
    c.event.when = when;
    c.character = ch;
    WinEventMessage m{};
    m.header.target = window;
    m.header.code = kWinKey;
    m.context = &c;
    return OMSendMessage(&m.header);
  }
  SInt16 resources = -1;
  ObjectID result = 0, formula = 0, window = 0;
  ExpressionWindowRecord* record = nullptr;
  UInt32 when = 1000;
  bool ready = false;
};

FormulaWindowWorld& World() {
  static FormulaWindowWorld world;
  return world;
}

void BM_FormulaWindowKeystroke(benchmark::State& state) {
  FormulaWindowWorld& w = World();
  if (!w.ready) {
    state.SkipWithError("the formula window did not open");
    return;
  }
  for (auto _ : state) {
    w.Key('C');
    w.Key(8);
  }
  state.SetItemsProcessed(state.iterations() * 2);
  state.counters["per_key"] =
      benchmark::Counter(double(state.iterations()) * 2, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["text_length"] = double((**w.record->editor).teLength);
}
BENCHMARK(BM_FormulaWindowKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
