// A data set of a million rows and ten double columns in a document: a
// million cells (100,000 rows x 10 columns) pasted from the clipboard and
// the paste undone; and 100,000 whole rows cut to the clipboard. Each runs
// as the sheet's Edit command, in its own window transaction; the undo is
// timed apart from the paste, and the undo of the cut is not timed.
//
// Columns: doubles made in place, not the extended reals a text import makes
// (first_calculation_bench.cpp and BM_AccessBlockRead time imported columns).
#include <benchmark/benchmark.h>

#include "data_set.h"
#include "data_types.h"
#include "datasheet_editing.h"
#include "om_classes.h"
#include "om_transactions.h"
#include "app_shell.h"
#include "om_changes.h"
#include "platform/display/headless.h"
#include "platform/windows/windows.h"
#include "platform/memory/memory.h"
#include "variables.h"
#include "window_transactions.h"

namespace {

constexpr SInt32 kRows = 1'000'000;
constexpr SInt32 kColumns = 10;
constexpr SInt32 kPastedRows = 100'000;

ObjectID NumberColumn(ObjectID document, SInt32 rows, double offset) {
  ObjectID v = OMNewObject(kTDataVariableClass, document);
  SetVariableAttributeFields(v, kDoubleType, 0, kAppearanceContinuous, 2, 0);
  SetVariableRowCount(v, rows);
  Handle data = ReturnVariablesDataHandle(v);
  if (data != nullptr && GetHandleSize(data) >= Size(rows) * Size(sizeof(double))) {
    double* x = reinterpret_cast<double*>(*data);
    for (SInt32 r = 0; r < rows; ++r) x[r] = offset + r;
  }
  return v;
}

struct World {
  World() {
    OMInitGlobals();
    registry = OMCreateRegistry();
    OMInstallClasses(registry);
    InitDataTypeTable();
    document = OMNewObject(kTDocumentClass, 0);
    const unsigned char name[] = "\005Sheet";
    CreateNewDataSet(document, kTDataSetClass, name, &dataSet);
    Handle ids = NewHandle(kColumns * 4);
    for (SInt32 i = 0; i < kColumns; ++i) reinterpret_cast<ObjectID*>(*ids)[i] = NumberColumn(document, kRows, i);
    TackVariablesOntoDataSet(dataSet, kColumns, ids, -2);
    DisposeHandle(ids);
    nbdisplay::UseHeadless(400, 300);
    InitWindows();
    CreateAppClipboard();
    clipboard = AppClipboardObject();
  }
  ~World() {
    if (OMValidObjectID(clipboard)) OMDisposeObject(&clipboard);
    ForgetWindowUndo(dataSet);
    OMDisposeRegistry(&registry, false);
  }
  /* Ten columns of kPastedRows values, owned by the clipboard. */
  void FillClipboard() {
    Handle ids = NewHandle(kColumns * 4);
    for (SInt32 i = 0; i < kColumns; ++i) {
      reinterpret_cast<ObjectID*>(*ids)[i] = NumberColumn(0, kPastedRows, 1000.0 * i);
    }
    ClipboardData content{4, kTDataVariableClass, UInt32(kColumns), ids};
    ClipboardSetContent(clipboard, &content);
  }
  ObjectID Select(const CellRange& range) {
    const ObjectID selection = OMNewObject(kTDataSelectionClass, document);
    SelectionAddRange(selection, &range);
    SetDataSetSelection(dataSet, selection);
    return selection;
  }

  OMRegistry* registry;
  ObjectID document = 0, dataSet = 0, clipboard = 0;
};

void BM_SheetPasteMillionCells(benchmark::State& state) {
  World w;
  w.FillClipboard();
  const bool timeUndo = state.range(0) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    const ObjectID selection = w.Select({400'001, 1, 400'000 + kPastedRows, kColumns});
    if (!timeUndo) state.ResumeTiming();
    DataSelectionPaste(selection, w.clipboard, kFalse);
    if (!timeUndo) state.PauseTiming();
    if (timeUndo) state.ResumeTiming();
    UndoWindowTransaction(w.dataSet);
    if (timeUndo) state.PauseTiming();
    ForgetWindowUndo(w.dataSet);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SheetPasteMillionCells)->Arg(0)->Arg(1)->ArgName("undo")->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SheetCutRows(benchmark::State& state) {
  World w;
  for (auto _ : state) {
    state.PauseTiming();
    const ObjectID selection = w.Select({200'001, 0, 200'000 + kPastedRows, 0});
    state.ResumeTiming();
    DataSelectionCut(selection, w.clipboard);
    state.PauseTiming();
    UndoWindowTransaction(w.dataSet);
    ForgetWindowUndo(w.dataSet);
    ClearAppClipboard();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SheetCutRows)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
