// A data set of a million rows and twenty double columns: a column inserted
// and a block of 1,000 rows deleted from every column, each inside its own
// transaction, then each undone. Edit and undo are timed apart; the set-up
// of each round (making the column, ending the transaction) is not.
//
// Columns: doubles made in place, not the extended reals a text import makes
// (first_calculation_bench.cpp and BM_AccessBlockRead time imported columns).
#include <benchmark/benchmark.h>

#include <cstring>

#include "data_column.h"
#include "data_set.h"
#include "data_types.h"
#include "om_classes.h"
#include "om_transactions.h"
#include "platform/memory/memory.h"
#include "variables.h"

namespace {

constexpr SInt32 kRows = 1'000'000;
constexpr SInt32 kColumns = 20;
constexpr SInt32 kCut = 1'000;

ObjectID NewColumn() {
  ObjectID v = OMNewObject(kTDataVariableClass, 0);
  SetVariableAttributeFields(v, kDoubleType, 0, kAppearanceContinuous, 2, 0);
  SetVariableRowCount(v, kRows);
  return v;
}

struct World {
  World() {
    OMInitGlobals();
    registry = OMCreateRegistry();
    OMInstallClasses(registry);
    InitDataTypeTable();
    dataSet = OMNewObject(kTDataSetClass, 0);
    Handle ids = NewHandle(kColumns * 4);
    for (SInt32 i = 0; i < kColumns; ++i) reinterpret_cast<ObjectID*>(*ids)[i] = NewColumn();
    TackVariablesOntoDataSet(dataSet, kColumns, ids, -2);
    DisposeHandle(ids);
  }
  ~World() { OMDisposeRegistry(&registry, false); }

  ObjectID Begin() {
    ObjectID t = 0;
    const unsigned char name[] = "\004Edit";
    OMBeginTransaction(name, &t);
    return t;
  }

  /* Rows kCut from row 500,000 out of every column, then the sheet's count. */
  void DeleteRows() {
    for (SInt32 c = 1; c <= kColumns; ++c) {
      ObjectID v = GetDataSetColumnVariable(dataSet, c);
      ObjectID s = OMNewObject(kTDataVariableSelectionClass, 0);
      SetSelectionVariable(s, v);
      SetVariableSelectionRanges(s, 500'000, 500'000 + kCut - 1);
      RowEditMessage m{};
      m.header.target = v;
      m.header.code = kColDeleteRows;
      m.selection = s;
      OMSendMessage(&m.header);
      OMDisposeObject(&s);
    }
    OMSendSimpleMsg(dataSet, kDSRecomputeRowCount);
  }

  OMRegistry* registry;
  ObjectID dataSet;
};

/* Each round: the edit inside a transaction, then its undo; one of the two
   timed. `prepare` runs untimed before the edit. */
template <typename Prepare, typename Edit>
void TimeEditAndUndo(benchmark::State& state, World& w, Prepare prepare, Edit edit) {
  const bool timeUndo = state.range(0) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    prepare();
    ObjectID t = w.Begin();
    if (!timeUndo) state.ResumeTiming();
    edit();
    if (!timeUndo) state.PauseTiming();
    OMEndTransaction(t);
    ObjectID redo = 0;
    if (timeUndo) state.ResumeTiming();
    OMUndoTransaction(t, &redo);
    if (timeUndo) state.PauseTiming();
    OMDisposeObject(&t);
    if (redo != 0) OMDisposeObject(&redo);
    state.ResumeTiming();
  }
}

void BM_DataSetInsertColumn(benchmark::State& state) {
  World w;
  ObjectID column = 0;
  TimeEditAndUndo(
      state, w, [&] { column = NewColumn(); },
      [&] {
        Handle ids = NewHandle(4);
        *reinterpret_cast<ObjectID*>(*ids) = column;
        TackVariablesOntoDataSet(w.dataSet, 1, ids, 10);
        DisposeHandle(ids);
      });
}
BENCHMARK(BM_DataSetInsertColumn)->Arg(0)->Arg(1)->ArgName("undo")->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DataSetDeleteRows(benchmark::State& state) {
  World w;
  TimeEditAndUndo(state, w, [] {}, [&] { w.DeleteRows(); });
}
BENCHMARK(BM_DataSetDeleteRows)->Arg(0)->Arg(1)->ArgName("undo")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
