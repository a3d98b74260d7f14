// The timed row pass of a compiled formula into a result column, shared by
// the formula benchmarks. The pass must allocate nothing: while it runs the
// Memory Manager's limit is the heap in use, so any allocation reaches the
// grow-zone procedure, which counts it (reported as "allocations"; a pass
// that allocated is marked as an error). The evaluation's start, which
// makes the value stack and the column readers once, lies outside that
// window.
#ifndef NB_BENCH_ROW_PASS_H
#define NB_BENCH_ROW_PASS_H

#include <benchmark/benchmark.h>

#include "data_set.h"
#include "data_types.h"
#include "formula_engine.h"
#include "om.h"
#include "om_classes.h"
#include "platform/memory/memory.h"

namespace nbbench {

/* A registry of its own with one document holding an empty data set. */
struct BenchDataSet {
  BenchDataSet() {
    OMInitGlobals();
    registry = OMCreateRegistry();
    OMInstallClasses(registry);
    InitDataTypeTable();
    document = OMNewObject(kTDocumentClass, 0);
    const unsigned char name[] = "\x05" "Bench";
    CreateNewDataSet(document, kTDataSetClass, name, &dataSet);
  }
  ~BenchDataSet() {
    OMDisposeObject(&document);
    OMDisposeRegistry(&registry, false);
  }
  BenchDataSet(const BenchDataSet&) = delete;
  BenchDataSet& operator=(const BenchDataSet&) = delete;
  OMRegistry* registry = nullptr;
  ObjectID document = 0, dataSet = 0;
};

inline long gShortfalls = 0;

inline long CountShortfall(Size) {
  ++gShortfalls;
  return 0;
}

inline void TimeRowPasses(benchmark::State& state, ObjectID expression, ObjectID result, SInt64 rows) {
  const size_t limit = PlatformGetAllocationLimit();
  gShortfalls = 0;
  for (auto _ : state) {
    FormulaEvalContext context;
    if (!StartEvaluation(OMGetObjectData(expression), result, 0, &context)) {
      state.SkipWithError("the evaluation did not start");
      break;
    }
    SetGrowZone(CountShortfall);
    PlatformSetAllocationLimit(PlatformBytesInUse());
    while (EvaluateNextRow(&context)) continue;
    PlatformSetAllocationLimit(limit);
    SetGrowZone(nullptr);
    EndEvaluation(&context);
  }
  state.counters["allocations"] = double(gShortfalls);
  if (gShortfalls != 0) state.SkipWithError("the row pass allocated");
  state.SetItemsProcessed(state.iterations() * rows);
}

/* The same pass a block of rows at a time, where the code allows it (a
   formula the block path cannot run goes row by row, and the
   "blocks" counter says 0). */
inline void TimeBlockPasses(benchmark::State& state, ObjectID expression, ObjectID result, SInt64 rows) {
  const size_t limit = PlatformGetAllocationLimit();
  gShortfalls = 0;
  bool blocks = false;
  for (auto _ : state) {
    FormulaEvalContext context;
    if (!StartEvaluation(OMGetObjectData(expression), result, 0, &context)) {
      state.SkipWithError("the evaluation did not start");
      break;
    }
    blocks = context.blocks != nullptr;
    SetGrowZone(CountShortfall);
    PlatformSetAllocationLimit(PlatformBytesInUse());
    EvaluateRemainingRows(&context);
    PlatformSetAllocationLimit(limit);
    SetGrowZone(nullptr);
  }
  state.counters["allocations"] = double(gShortfalls);
  state.counters["blocks"] = blocks ? 1 : 0;
  if (gShortfalls != 0) state.SkipWithError("the pass allocated");
  state.SetItemsProcessed(state.iterations() * rows);
}

}  // namespace nbbench

#endif
