// Sorting a data set of a million rows by a text key (ascending) and a
// numeric key (descending) in one window transaction, and undoing it. Sort
// and undo are timed apart; each round starts from the unsorted rows. The
// text key is ranked once before the sort; the comparison reads the ranks
// and the numbers in place and allocates nothing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "data_set.h"
#include "data_types.h"
#include "datasheet_commands.h"
#include "finger.h"
#include "om_classes.h"
#include "om_transactions.h"
#include "platform/memory/memory.h"
#include "variables.h"
#include "window_transactions.h"

namespace {

constexpr SInt32 kRows = 1'000'000;
constexpr SInt32 kDistinctTexts = 5'000;

/* A fixed linear congruential sequence, so every run sorts the same rows. */
UInt32 Next(UInt32* state) {
  *state = *state * 1664525u + 1013904223u;
  return *state >> 8;
}

struct World {
  World() {
    OMInitGlobals();
    registry = OMCreateRegistry();
    OMInstallClasses(registry);
    InitDataTypeTable();
    document = OMNewObject(kTDocumentClass, 0);
    CreateNewDataSet(document, kTDataSetClass, reinterpret_cast<const unsigned char*>("\005Bench"), &dataSet);
    text = OMNewObject(kTDataVariableClass, document);
    SetVariableAttributeFields(text, kTextType, 0, kAppearanceContinuous, 0, 0);
    number = OMNewObject(kTDataVariableClass, document);
    SetVariableAttributeFields(number, kDoubleType, 0, kAppearanceContinuous, 2, 0);
    SetVariableRowCount(text, kRows);
    SetVariableRowCount(number, kRows);
    UInt32 state = 12345;
    for (SInt32 row = 1; row <= kRows; ++row) {
      Str255 s;
      s[0] = UInt8(std::snprintf(reinterpret_cast<char*>(s + 1), 32, "key %05u", unsigned(Next(&state) % kDistinctTexts)));
      Finger f;
      PointFingerAtString(&f, s);
      SetValue(&f, text, UInt32(row));
      ClearFinger(&f);
      f.type = kDoubleType;
      const double x = double(Next(&state)) / 65536.0;
      std::memcpy(f.value, &x, sizeof x);
      SetValue(&f, number, UInt32(row));
    }
    Handle ids = NewHandle(2 * sizeof(ObjectID));
    reinterpret_cast<ObjectID*>(*ids)[0] = text;
    reinterpret_cast<ObjectID*>(*ids)[1] = number;
    TackVariablesOntoDataSet(dataSet, 2, ids, -2);
    DisposeHandle(ids);
  }
  ~World() { OMDisposeRegistry(&registry, false); }

  void Sort() {
    const SortKey keys[] = {{text, 1}, {number, 0}};
    SortDataSetRows(dataSet, keys, 2, reinterpret_cast<const unsigned char*>("\004Sort"));
  }
  void Undo() {
    UndoWindowTransaction(dataSet);
    ForgetWindowUndo(dataSet);
  }

  OMRegistry* registry = nullptr;
  ObjectID document = 0, dataSet = 0, text = 0, number = 0;
};

World& TheWorld() {
  static World w;
  return w;
}

void BM_SortRowsByTextAndNumber(benchmark::State& state) {
  World& w = TheWorld();
  for (auto _ : state) {
    w.Sort();
    state.PauseTiming();
    w.Undo();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SortRowsByTextAndNumber)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UndoSortRows(benchmark::State& state) {
  World& w = TheWorld();
  for (auto _ : state) {
    state.PauseTiming();
    w.Sort();
    state.ResumeTiming();
    w.Undo();
  }
}
BENCHMARK(BM_UndoSortRows)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
