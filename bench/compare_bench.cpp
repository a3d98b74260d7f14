// The formula and the criteria as bench/compare/compare.sh times them
// beside R: on the columns of the file $NB_IMPORT_FILE (make_data.R's
// million rows: id, a, b, ... as the text import makes them, extended
// reals), tacked onto a data set, once per process (the script runs each in
// fresh processes and takes the median):
// - BM_CompareFormula: Ln(a) * 2 + Sqrt(b) evaluated into a new column made
//   in the timed part (its block, tacked onto the data set), the
//   evaluator's way (blocks of rows, on the program's threads), as R's
//   `d[, r := ...]` makes a new column of the table;
// - BM_CompareCriteria: "a > .5 and b < .3" evaluated into the inclusion
//   variable and made the active criteria, as the data set window does.
// - BM_ColumnSummaryWhole, BM_ColumnSummaryWithoutMeansOfLogs: the first
//   summary of the imported real columns, whole or without the geometric
//   and harmonic means (as the descriptives ask it for a list without
//   them), the processor time of all threads; once per process, since a
//   summary is kept.
// The import and the compile come before the clock, as R's fread does.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/row_pass.h"
#include "data_access.h"
#include "data_column.h"
#include "data_set.h"
#include "data_types.h"
#include "data_variables.h"
#include "expressions.h"
#include "formula_engine.h"
#include "imported_columns.h"
#include "om_classes.h"
#include "platform/memory/memory.h"
#include "variables.h"

namespace {

constexpr char kFormula[] = "Ln(a) * 2 + Sqrt(b)";
constexpr char kCriteria[] = "a > .5 and b < .3";

struct ImportedWorld : nbbench::BenchDataSet {
  ImportedWorld() {
    const char* path = std::getenv("NB_IMPORT_FILE");
    if (path == nullptr || *path == 0) return;
    columns = nbbench::ImportFileColumns(path, document);
    if (columns.size() < 3) return;
    rows = GetVariableRowCount(columns[0]);
    importedType = GetVariableDataType(columns[1]);
    Handle ids = NewHandle(Size(columns.size() * sizeof(ObjectID)));
    std::memcpy(*ids, columns.data(), columns.size() * sizeof(ObjectID));
    imported = TackVariablesOntoDataSet(dataSet, SInt32(columns.size()), ids, -2) == kOMDone;
    DisposeHandle(ids);
    SetDataSetRowCount(dataSet, rows);
  }
  /* A new column of doubles for the formula's results, tacked onto the
     data set. */
  ObjectID NewResultColumn() {
    const ObjectID result = OMNewObject(kTDataVariableClass, document);
    SetVariableAttributeFields(result, kDoubleType, 0, kAppearanceContinuous, 2, 0);
    OMSetNameString(result, reinterpret_cast<const unsigned char*>("\006result"));
    if (SetVariableRowCount(result, rows) != kOMDone) return 0;
    Handle ids = NewHandle(Size(sizeof(ObjectID)));
    std::memcpy(*ids, &result, sizeof result);
    const bool tacked = TackVariablesOntoDataSet(dataSet, 1, ids, -2) == kOMDone;
    DisposeHandle(ids);
    return tacked ? result : 0;
  }
  std::vector<ObjectID> columns;
  SInt32 rows = 0;
  UInt32 importedType = 0;
  bool imported = false;
};

ImportedWorld* World(benchmark::State& state) {
  static ImportedWorld world;
  if (world.imported) return &world;
  state.SkipWithError("no imported file ($NB_IMPORT_FILE)");
  return nullptr;
}

void BM_CompareFormula(benchmark::State& state) {
  ImportedWorld* w = World(state);
  if (w == nullptr) return;
  const ObjectID expression = OMNewObject(kTGenericExpressionClass, w->document);
  ExpressionSetText(expression, UInt32(std::strlen(kFormula)), kFormula);
  if (ExpressionCompile(expression, w->dataSet, 0) != kOMDone || !ExpressionHasCode(expression)) {
    state.SkipWithError("the formula did not compile (is UserFunc.so in the plug-in folder?)");
    return;
  }
  for (auto _ : state) {
    const ObjectID result = w->NewResultColumn();
    FormulaEvalContext context;
    if (result == 0 || !StartEvaluation(OMGetObjectData(expression), result, 0, &context)) {
      state.SkipWithError("the evaluation did not start");
      break;
    }
    EvaluateRemainingRows(&context);
  }
  state.SetLabel("imported columns, reals of type " + std::to_string(w->importedType));
}
BENCHMARK(BM_CompareFormula)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_CompareCriteria(benchmark::State& state) {
  ImportedWorld* w = World(state);
  if (w == nullptr) return;
  const unsigned char name[] = "\x05" "Range";
  const ObjectID criteria =
      NewComplexCriteriaFromText(w->document, name, UInt32(std::strlen(kCriteria)), kCriteria);
  ObjectID inclusion = 0;
  AddCriteriaToDataSet(w->dataSet, criteria);
  EnsureDataSetHasAnIncludeVar(w->dataSet, &inclusion);
  if (criteria == 0 || inclusion == 0 || ExpressionCompile(criteria, w->dataSet, inclusion) != kOMDone ||
      !ExpressionHasCode(criteria)) {
    state.SkipWithError("the criteria did not compile (is UserFunc.so in the plug-in folder?)");
    return;
  }
  for (auto _ : state) {
    if (SetDataSetActiveCriteria(w->dataSet, 0) != kOMDone || ExpressionEvaluate(criteria, inclusion, 0) != kOMDone ||
        SetDataSetActiveCriteria(w->dataSet, criteria) != kOMDone) {
      state.SkipWithError("the criteria could not be made active");
      break;
    }
  }
  SInt32 included = 0;
  CountIncludedRows(inclusion, &included);
  state.counters["included"] = double(included);
}
BENCHMARK(BM_CompareCriteria)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void ColumnSummaries(benchmark::State& state, Handle (*summary)(ObjectID)) {
  ImportedWorld* w = World(state);
  if (w == nullptr) return;
  SInt32 columns = 0;
  for (auto _ : state) {
    for (const ObjectID column : w->columns) {
      if (GetVariableDataType(column) != w->importedType) continue;
      benchmark::DoNotOptimize(summary(column));
      ++columns;
    }
  }
  state.counters["columns"] = double(columns);
}
void BM_ColumnSummaryWhole(benchmark::State& state) { ColumnSummaries(state, GetVariablesUnivariates); }
BENCHMARK(BM_ColumnSummaryWhole)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime();
void BM_ColumnSummaryWithoutMeansOfLogs(benchmark::State& state) {
  ColumnSummaries(state, GetVariablesUnivariatesWithoutMeansOfLogs);
}
BENCHMARK(BM_ColumnSummaryWithoutMeansOfLogs)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime();

}  // namespace
