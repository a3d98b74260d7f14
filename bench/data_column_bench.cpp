// A column of a million doubles: filled and edited cell by cell, rows
// inserted into the middle, rows cut, and its univariates and level map
// built; each reported per row. Then the same edits recorded in one
// transaction and undone, at 1e3 to 1e6 rows.
//
// Columns: doubles made in place, not the extended reals a text import makes
// (first_calculation_bench.cpp and BM_AccessBlockRead time imported columns).
#include <benchmark/benchmark.h>

#include <cstring>

#include "data_column.h"
#include "data_types.h"
#include "om_classes.h"
#include "om_transactions.h"
#include "variables.h"

namespace {

// Drives one double column through cell writes, row messages and summary reads. Every benchmark
// makes its own World, so no column passes from one to another, and each round leaves the column
// with the row count it began with. The recorded and undone benchmarks share RecordEdits: both
// edit, undo and dispose in that order, and differ only in which step the timer sees.
constexpr SInt32 kRows = 1'000'000;

struct World {
  explicit World(SInt32 rows = kRows) : rows(rows) {
    OMInitGlobals();
    registry = OMCreateRegistry();
    OMInstallClasses(registry);
    InitDataTypeTable();
    column = OMNewObject(kTDataVariableClass, 0);
    SetVariableAttributeFields(column, kDoubleType, 0, kAppearanceContinuous, 2, 0);
    SetVariableRowCount(column, rows);
  }
  ~World() { OMDisposeRegistry(&registry, false); }

  void Fill() {
    PrepVariableForAccess(column);
    Finger f;
    ClearFinger(&f);
    f.type = kDoubleType;
    for (SInt32 row = 1; row <= rows; ++row) {
      // Values repeat every 1,000 rows in steps of 0.5: row 999 gives 499.5 and row 1,000 gives 0.
      // A million rows therefore hold 1,000 distinct values, each 1,000 times.
      const double x = double(row % 1000) * 0.5;
      std::memcpy(f.value, &x, sizeof x);
      const UInt32 index[4] = {UInt32(row), 0, 0, 0};
      SendVariableSetValue(column, &f, 1, index);
    }
    UnprepVariableForAccess(column);
  }

  SInt32 rows;
  OMRegistry* registry;
  ObjectID column;
};

void SetCell(ObjectID column, SInt32 row, double x) {
  Finger f;
  ClearFinger(&f);
  f.type = kDoubleType;
  std::memcpy(f.value, &x, sizeof x);
  const UInt32 index[4] = {UInt32(row), 0, 0, 0};
  SendVariableSetValue(column, &f, 1, index);
}

/* One transaction: every tenth cell rewritten, a tenth of the rows inserted
   into the middle and as many cut from the start. */
ObjectID RecordEdits(World& w) {
  ObjectID t = 0;
  const unsigned char name[] = {4, 'E', 'd', 'i', 't'};
  OMBeginTransaction(name, &t);
  // Fill stores nothing below zero, so the negated row number changes every cell it is written to:
  // row 11 goes from 5.5 to -11.
  for (SInt32 row = 1; row <= w.rows; row += 10) SetCell(w.column, row, -double(row));
  InsertRowsMessage insert{};
  insert.header.target = w.column;
  insert.header.code = kColInsertRows;
  // With 1,000 rows, 100 go in after row 500, so old row 501 becomes 601; the cut below then takes
  // rows 1 to 100 and the count is 1,000 again.
  insert.count = w.rows / 10;
  insert.afterRow = w.rows / 2;
  OMSendMessage(&insert.header);
  ObjectID selection = OMNewObject(kTDataVariableSelectionClass, 0);
  SetSelectionVariable(selection, w.column);
  SetVariableSelectionRanges(selection, 1, w.rows / 10);
  RowEditMessage cut{};
  cut.header.target = w.column;
  cut.header.code = kColDeleteRows;
  cut.selection = selection;
  OMSendMessage(&cut.header);
  OMDisposeObject(&selection);
  OMEndTransaction(t);
  return t;
}

void BM_ColumnEditsRecorded(benchmark::State& state) {
  World w(SInt32(state.range(0)));
  w.Fill();
  for (auto _ : state) {
    ObjectID t = RecordEdits(w);
    state.PauseTiming();
    ObjectID redo = 0;
    // The untimed undo gives the next round the filled column back, so every round records the
    // same edits. It also hands over a redo transaction, which is disposed of along with t.
    OMUndoTransaction(t, &redo);
    OMDisposeObject(&t);
    OMDisposeObject(&redo);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ColumnEditsRecorded)->RangeMultiplier(10)->Range(1'000, 1'000'000)->Unit(benchmark::kMillisecond);

void BM_ColumnEditsUndone(benchmark::State& state) {
  World w(SInt32(state.range(0)));
  w.Fill();
  for (auto _ : state) {
    state.PauseTiming();
    ObjectID t = RecordEdits(w);
    state.ResumeTiming();
    ObjectID redo = 0;
    OMUndoTransaction(t, &redo);
    state.PauseTiming();
    OMDisposeObject(&t);
    OMDisposeObject(&redo);
    // The timer has to be running when the round ends, since the next one opens with PauseTiming.
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ColumnEditsUndone)->RangeMultiplier(10)->Range(1'000, 1'000'000)->Unit(benchmark::kMillisecond);

void BM_ColumnEditCellByCell(benchmark::State& state) {
  World w;
  // There is no fill before the loop: the first round writes cells that were never set, the later
  // ones write the same values over them.
  for (auto _ : state) w.Fill();
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ColumnEditCellByCell)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ColumnUnivariates(benchmark::State& state) {
  World w;
  w.Fill();
  for (auto _ : state) {
    ColumnWordMessage m{};
    m.header.target = w.column;
    m.header.code = kColInclusionChanged;
    OMSendMessage(&m.header);
    benchmark::DoNotOptimize(GetVariablesUnivariates(w.column));
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ColumnUnivariates)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ColumnLevelMap(benchmark::State& state) {
  World w;
  w.Fill();
  // The refill is inside the timed region, so the figure covers a fill and the map together;
  // BM_ColumnEditCellByCell times the fill alone.
  for (auto _ : state) {
    w.Fill();  // marks the maps out of date
    benchmark::DoNotOptimize(GetVariableNumLevels(w.column, 0));
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ColumnLevelMap)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ColumnInsertAndCutRows(benchmark::State& state) {
  World w;
  w.Fill();
  for (auto _ : state) {
    InsertRowsMessage insert{};
    insert.header.target = w.column;
    insert.header.code = kColInsertRows;
    insert.count = 1000;
    insert.afterRow = kRows / 2;
    OMSendMessage(&insert.header);
    ObjectID selection = OMNewObject(kTDataVariableSelectionClass, 0);
    SetSelectionVariable(selection, w.column);
    // Rows 500,001 to 501,000 are exactly the ones just inserted after row 500,000, so the column
    // returns to its filled state without a transaction or an undo.
    SetVariableSelectionRanges(selection, kRows / 2 + 1, kRows / 2 + 1000);
    RowEditMessage cut{};
    cut.header.target = w.column;
    cut.header.code = kColDeleteRows;
    cut.selection = selection;
    OMSendMessage(&cut.header);
    OMDisposeObject(&selection);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ColumnInsertAndCutRows)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
