// A column of a million doubles: filled and edited cell by cell, rows
// inserted into the middle, rows cut, and its univariates and level map
// built; each reported per row. Undoing the edits is added when
// transactions record column edits.
#include <benchmark/benchmark.h>

#include <cstring>

#include "data_column.h"
#include "data_types.h"
#include "om_classes.h"
#include "variables.h"

namespace {

constexpr SInt32 kRows = 1'000'000;

struct World {
  World() {
    OMInitGlobals();
    registry = OMCreateRegistry();
    OMInstallClasses(registry);
    InitDataTypeTable();
    column = OMNewObject(kTDataVariableClass, 0);
    SetVariableAttributeFields(column, kDoubleType, 0, kAppearanceContinuous, 2, 0);
    SetVariableRowCount(column, kRows);
  }
  ~World() { OMDisposeRegistry(&registry, false); }

  void Fill() {
    PrepVariableForAccess(column);
    Finger f;
    ClearFinger(&f);
    f.type = kDoubleType;
    for (SInt32 row = 1; row <= kRows; ++row) {
      const double x = double(row % 1000) * 0.5;
      std::memcpy(f.value, &x, sizeof x);
      const UInt32 index[4] = {UInt32(row), 0, 0, 0};
      SendVariableSetValue(column, &f, 1, index);
    }
    UnprepVariableForAccess(column);
  }

  OMRegistry* registry;
  ObjectID column;
};

void BM_ColumnEditCellByCell(benchmark::State& state) {
  World w;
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
