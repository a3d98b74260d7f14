// Growth of the transaction machinery: propagation down a chain of
// dependents (each recomputes from its predecessor and announces its own
// change, which reaches the next one in the same pass), and one transaction
// recording many small changes with their undo forms. Both should grow
// linearly with the count.
//
// Columns: none; the chain and the recorded changes are plain objects.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "om_changes.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "om_transactions.h"
#include "platform/memory/memory.h"

namespace {

SInt32 ValueOf(ObjectID o) { return *reinterpret_cast<SInt32*>(*OMGetObjectData(o)); }

void SetValue(ObjectID o, SInt32 v) {
  OMImChanging(o, kChangeOtherEdit);
  *reinterpret_cast<SInt32*>(*OMGetObjectData(o)) = v;
}

OMStatus Cell(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kOMCreate:
      OMArgs<OMCreateMessage>(m).data = NewHandleClear(sizeof(SInt32));
      return kOMDone;
    case kOMDispose:
      DisposeHandle(m->data);
      return kOMDone;
    case kOMFlatten: {
      SInt32 v = ValueOf(m->target);
      return DataStreamWrite(OMArgs<FlattenMessage>(m).stream, &v, sizeof v);
    }
    case kOMChangeNotice: {
      UInt32 n = 0;
      Handle preds = nullptr;
      OMReturnObjectPredecessors(m->target, &n, &preds);
      SInt32 v = n > 0 ? ValueOf(*reinterpret_cast<ObjectID*>(*preds)) + 1 : 0;
      if (preds != nullptr) DisposeHandle(preds);
      SetValue(m->target, v);
      return kOMDone;
    }
    default: return OMInheritMessage(m);
  }
}

struct World {
  explicit World(int n, bool chained) {
    OMInitGlobals();
    registry = OMCreateRegistry();
    OMInstallClasses(registry);
    static const unsigned char kName[] = "\4Cell";
    ClassID cell = OMAddClass(registry, Cell, kTObjectClass, 'Cell', kName);
    OMInitializeClass(cell);
    for (int i = 0; i < n; ++i) {
      cells.push_back(OMNewObject(cell, 0));
      if (chained && i > 0) OMMakeDependent(cells[size_t(i) - 1], cells[size_t(i)]);
    }
  }
  ~World() { OMDisposeRegistry(&registry, false); }
  OMRegistry* registry;
  std::vector<ObjectID> cells;
};

const unsigned char kEdit[] = "\4Edit";

void BM_PropagateDownAChain(benchmark::State& state) {
  const int n = int(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto world = std::make_unique<World>(n, true);
    state.ResumeTiming();
    ObjectID t = 0;
    OMBeginTransaction(kEdit, &t);
    SetValue(world->cells.front(), 1);
    OMEndTransaction(t);
    state.PauseTiming();
    if (ValueOf(world->cells.back()) != n) state.SkipWithError("the chain did not recompute");
    OMDisposeObject(&t);
    world.reset();  // the registry's teardown is not what is measured
    state.ResumeTiming();
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_PropagateDownAChain)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_RecordSmallChanges(benchmark::State& state) {
  const int n = int(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto world = std::make_unique<World>(n, false);
    state.ResumeTiming();
    ObjectID t = 0;
    OMBeginTransaction(kEdit, &t);
    for (ObjectID c : world->cells) SetValue(c, 7);
    OMEndTransaction(t);
    state.PauseTiming();
    OMDisposeObject(&t);
    world.reset();  // the registry's teardown is not what is measured
    state.ResumeTiming();
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_RecordSmallChanges)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
