// The criteria "x > 2 and y < 5" over a million rows (x, y double columns,
// compiled with the function library from the plug-in folder), filling the
// data set's inclusion variable:
// - the row pass alone, which must allocate nothing (see row_pass.h), and
//   the same pass a block of rows at a time (on several threads; on one;
//   with value records between the calls); with threads the calling
//   thread's CPU time understates the work, the real time is the one to
//   compare;
// - made active as the data set window does it: evaluated into the
//   inclusion variable, then made the active criteria (after making none
//   active, which includes every row again);
// - one cell of x changed inside a transaction while the criteria is
//   active: the change reaches the criteria through the inclusion variable
//   and the rows are evaluated again.
//
// Columns: doubles made in place, not the extended reals a text import makes
// (first_calculation_bench.cpp and BM_AccessBlockRead time imported columns).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "bench/row_pass.h"
#include "data_access.h"
#include "data_set.h"
#include "data_types.h"
#include "data_variables.h"
#include "expressions.h"
#include "formula_engine.h"
#include "om_classes.h"
#include "om_transactions.h"
#include "platform/memory/memory.h"
#include "variables.h"

namespace {

constexpr SInt32 kRows = 1'000'000;
constexpr char kCriteria[] = "x > 2 and y < 5";

void SetNumber(ObjectID v, SInt32 row, double x) {
  Finger f;
  ClearFinger(&f);
  f.type = kDoubleType;
  std::memcpy(f.value, &x, sizeof x);
  const UInt32 index[4] = {UInt32(row), 0, 0, 0};
  SendVariableSetValue(v, &f, 1, index);
}

struct CriteriaWorld : nbbench::BenchDataSet {
  CriteriaWorld() {
    std::mt19937_64 random(27);
    std::uniform_real_distribution<double> uniform(0, 10);
    ObjectID columns[2];
    const unsigned char* names[2] = {reinterpret_cast<const unsigned char*>("\x01x"),
                                     reinterpret_cast<const unsigned char*>("\x01y")};
    for (int k = 0; k < 2; ++k) {
      ObjectID v = OMNewObject(kTDataVariableClass, document);
      SetVariableAttributeFields(v, kDoubleType, 0, kAppearanceContinuous, 2, 0);
      OMSetNameString(v, names[k]);
      SetVariableRowCount(v, kRows);
      for (SInt32 row = 1; row <= kRows; ++row) SetNumber(v, row, uniform(random));
      columns[k] = v;
    }
    x = columns[0];
    Handle ids = NewHandle(Size(sizeof columns));
    std::memcpy(*ids, columns, sizeof columns);
    TackVariablesOntoDataSet(dataSet, 2, ids, -2);
    DisposeHandle(ids);
    SetDataSetRowCount(dataSet, kRows);
    const unsigned char criteriaName[] = "\x05" "Range";
    criteria = NewComplexCriteriaFromText(document, criteriaName, UInt32(std::strlen(kCriteria)), kCriteria);
    AddCriteriaToDataSet(dataSet, criteria);
    EnsureDataSetHasAnIncludeVar(dataSet, &inclusion);
    ready = criteria != 0 && inclusion != 0 && ExpressionCompile(criteria, dataSet, inclusion) == kOMDone &&
            ExpressionHasCode(criteria);
  }
  ObjectID x = 0, criteria = 0, inclusion = 0;
  bool ready = false;
};

CriteriaWorld& World() {
  static CriteriaWorld world;
  return world;
}

bool Ready(benchmark::State& state) {
  if (World().ready) return true;
  state.SkipWithError("the criteria did not compile (is UserFunc.so in the plug-in folder?)");
  return false;
}

void BM_CriteriaRowPass(benchmark::State& state) {
  if (Ready(state)) nbbench::TimeRowPasses(state, World().criteria, World().inclusion, kRows);
}
BENCHMARK(BM_CriteriaRowPass)->Unit(benchmark::kMillisecond);

void BM_CriteriaBlockPass(benchmark::State& state) {
  if (Ready(state)) nbbench::TimeBlockPasses(state, World().criteria, World().inclusion, kRows);
}
BENCHMARK(BM_CriteriaBlockPass)->Unit(benchmark::kMillisecond);

// The typed blocks on the calling thread alone.
void BM_CriteriaOneThreadPass(benchmark::State& state) {
  if (!Ready(state)) return;
  SetFormulaThreads(1, 0);
  nbbench::TimeBlockPasses(state, World().criteria, World().inclusion, kRows);
  SetFormulaThreads(0, 0);
}
BENCHMARK(BM_CriteriaOneThreadPass)->Unit(benchmark::kMillisecond);

// The same blocks with value records between the calls (no typed forms).
void BM_CriteriaRecordBlockPass(benchmark::State& state) {
  if (!Ready(state)) return;
  SetTypedFormulaBlocks(false);
  nbbench::TimeBlockPasses(state, World().criteria, World().inclusion, kRows);
  SetTypedFormulaBlocks(true);
}
BENCHMARK(BM_CriteriaRecordBlockPass)->Unit(benchmark::kMillisecond);

void BM_CriteriaMadeActive(benchmark::State& state) {
  if (!Ready(state)) return;
  CriteriaWorld& w = World();
  for (auto _ : state) {
    if (SetDataSetActiveCriteria(w.dataSet, 0) != kOMDone || ExpressionEvaluate(w.criteria, w.inclusion, 0) != kOMDone ||
        SetDataSetActiveCriteria(w.dataSet, w.criteria) != kOMDone) {
      state.SkipWithError("the criteria could not be made active");
      break;
    }
  }
  SInt32 included = 0;
  CountIncludedRows(w.inclusion, &included);
  state.counters["included"] = double(included);
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_CriteriaMadeActive)->Unit(benchmark::kMillisecond);

void BM_CriteriaOneCellChanged(benchmark::State& state) {
  if (!Ready(state)) return;
  CriteriaWorld& w = World();
  if (GetDataSetActiveCriteria(w.dataSet) != w.criteria &&
      (ExpressionEvaluate(w.criteria, w.inclusion, 0) != kOMDone ||
       SetDataSetActiveCriteria(w.dataSet, w.criteria) != kOMDone)) {
    state.SkipWithError("the criteria could not be made active");
    return;
  }
  const unsigned char edit[] = "\x04" "Edit";
  SInt32 row = 1;
  for (auto _ : state) {
    ObjectID t = 0;
    OMBeginTransaction(edit, &t);
    SetNumber(w.x, row, (row % 2) != 0 ? 1.0 : 3.0);
    OMEndTransaction(t);
    state.PauseTiming();
    if (OMValidObjectID(t)) OMDisposeObject(&t);
    row = (row + 7918) % kRows + 1;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CriteriaOneCellChanged)->Unit(benchmark::kMicrosecond);

}  // namespace
