// A formula column computed over a million rows: (a + b) * 2 > c and d,
// with a, b, c real columns and d a truth column, compiled from text with
// the function library from the plug-in folder and a data set resolving
// the names. One pass evaluates every row into the result column (four
// handler calls per row through the object manager). Reported per row.
// The row pass must allocate nothing (see row_pass.h).
//
// Ln(a) * 2 + Sqrt(b) over a million rows of two uniform columns, the
// ways the evaluator has: row by row (one message per call per row), a
// block of rows at a time (EvaluateFormula's way: typed values between the
// calls, the blocks on several threads), the typed blocks on one thread,
// and the blocks with value records between the calls; none may allocate.
// The CPU time is the calling thread's: with threads, the real time is the
// one to compare.
//
// Columns: doubles (and shorts where named) made in place, not the extended
// reals a text import makes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include "bench/row_pass.h"
#include "data_set.h"
#include "data_types.h"
#include "expressions.h"
#include "formula_engine.h"
#include "om_classes.h"
#include "platform/memory/memory.h"
#include "variables.h"

namespace {

constexpr SInt32 kRows = 1'000'000;
constexpr char kFormula[] = "(a + b) * 2 > c and d";

struct FormulaWorld : nbbench::BenchDataSet {
  FormulaWorld() {
    std::mt19937_64 random(25);
    std::uniform_real_distribution<double> uniform(0, 1);
    ObjectID columns[5];
    const char* names[5] = {"a", "b", "c", "d", "result"};
    for (int k = 0; k < 5; ++k) {
      ObjectID v = OMNewObject(kTDataVariableClass, document);
      SetVariableAttributeFields(v, k == 3 ? kShortType : kDoubleType, 0, kAppearanceContinuous, 2, 0);
      unsigned char text[8] = {UInt8(std::strlen(names[k]))};
      std::memcpy(text + 1, names[k], text[0]);
      OMSetNameString(v, text);
      SetVariableRowCount(v, kRows);
      columns[k] = v;
    }
    Finger f;
    ClearFinger(&f);
    f.type = kDoubleType;
    for (SInt32 row = 1; row <= kRows; ++row) {
      const UInt32 index[4] = {UInt32(row), 0, 0, 0};
      for (int k = 0; k < 4; ++k) {
        const double x = k == 3 ? double(uniform(random) > 0.5) : uniform(random);
        std::memcpy(f.value, &x, sizeof x);
        SendVariableSetValue(columns[k], &f, 1, index);
      }
    }
    Handle ids = NewHandle(Size(sizeof columns));
    std::memcpy(*ids, columns, sizeof columns);
    TackVariablesOntoDataSet(dataSet, 5, ids, -2);
    DisposeHandle(ids);
    result = columns[4];
    expression = OMNewObject(kTGenericExpressionClass, document);
    ExpressionSetText(expression, UInt32(std::strlen(kFormula)), kFormula);
    compiled = ExpressionCompile(expression, dataSet, 0) == kOMDone && ExpressionHasCode(expression);
  }
  ObjectID result = 0, expression = 0;
  bool compiled = false;
};

void BM_FormulaColumn(benchmark::State& state) {
  static FormulaWorld world;
  if (!world.compiled) {
    state.SkipWithError("the formula did not compile (is UserFunc.so in the plug-in folder?)");
    return;
  }
  nbbench::TimeRowPasses(state, world.expression, world.result, kRows);
}
BENCHMARK(BM_FormulaColumn)->Unit(benchmark::kMillisecond);

constexpr char kLnSqrt[] = "Ln(a) * 2 + Sqrt(b)";

struct LnSqrtWorld : nbbench::BenchDataSet {
  LnSqrtWorld() {
    std::mt19937_64 random(60);
    std::uniform_real_distribution<double> uniform(0, 1);
    ObjectID columns[3];
    const char* names[3] = {"a", "b", "result"};
    Finger f;
    ClearFinger(&f);
    f.type = kDoubleType;
    for (int k = 0; k < 3; ++k) {
      ObjectID v = OMNewObject(kTDataVariableClass, document);
      SetVariableAttributeFields(v, kDoubleType, 0, kAppearanceContinuous, 2, 0);
      unsigned char text[8] = {UInt8(std::strlen(names[k]))};
      std::memcpy(text + 1, names[k], text[0]);
      OMSetNameString(v, text);
      SetVariableRowCount(v, kRows);
      for (SInt32 row = 1; k < 2 && row <= kRows; ++row) {
        const UInt32 index[4] = {UInt32(row), 0, 0, 0};
        const double x = uniform(random);
        std::memcpy(f.value, &x, sizeof x);
        SendVariableSetValue(v, &f, 1, index);
      }
      columns[k] = v;
    }
    Handle ids = NewHandle(Size(sizeof columns));
    std::memcpy(*ids, columns, sizeof columns);
    TackVariablesOntoDataSet(dataSet, 3, ids, -2);
    DisposeHandle(ids);
    result = columns[2];
    expression = OMNewObject(kTGenericExpressionClass, document);
    ExpressionSetText(expression, UInt32(std::strlen(kLnSqrt)), kLnSqrt);
    compiled = ExpressionCompile(expression, dataSet, 0) == kOMDone && ExpressionHasCode(expression);
  }
  ObjectID result = 0, expression = 0;
  bool compiled = false;
};

LnSqrtWorld* LnSqrt(benchmark::State& state) {
  static LnSqrtWorld world;
  if (world.compiled) return &world;
  state.SkipWithError("the formula did not compile (is UserFunc.so in the plug-in folder?)");
  return nullptr;
}

void BM_LnSqrtRowByRow(benchmark::State& state) {
  if (LnSqrtWorld* w = LnSqrt(state)) nbbench::TimeRowPasses(state, w->expression, w->result, kRows);
}
BENCHMARK(BM_LnSqrtRowByRow)->Unit(benchmark::kMillisecond);

void BM_LnSqrtBlocks(benchmark::State& state) {
  if (LnSqrtWorld* w = LnSqrt(state)) nbbench::TimeBlockPasses(state, w->expression, w->result, kRows);
}
BENCHMARK(BM_LnSqrtBlocks)->Unit(benchmark::kMillisecond);

// The typed blocks on the calling thread alone.
void BM_LnSqrtOneThread(benchmark::State& state) {
  LnSqrtWorld* w = LnSqrt(state);
  if (w == nullptr) return;
  SetFormulaThreads(1, 0);
  nbbench::TimeBlockPasses(state, w->expression, w->result, kRows);
  SetFormulaThreads(0, 0);
}
BENCHMARK(BM_LnSqrtOneThread)->Unit(benchmark::kMillisecond);

// The same blocks with value records between the calls (no typed forms).
void BM_LnSqrtRecordBlocks(benchmark::State& state) {
  LnSqrtWorld* w = LnSqrt(state);
  if (w == nullptr) return;
  SetTypedFormulaBlocks(false);
  nbbench::TimeBlockPasses(state, w->expression, w->result, kRows);
  SetTypedFormulaBlocks(true);
}
BENCHMARK(BM_LnSqrtRecordBlocks)->Unit(benchmark::kMillisecond);

}  // namespace
