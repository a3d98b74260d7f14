// Cost of one message through the dispatch core: a send to a trivial
// dispatcher, and a message inherited three levels up to the class that
// answers it.
//
// Columns: none; only messages are timed.
#include <benchmark/benchmark.h>

#include "om.h"

namespace {

constexpr SInt32 kProbe = 77;

OMStatus Trivial(OMMessage* m) {
  return m->code == kProbe || m->code == kOMClassInitialize || m->code == kOMCreate ? kOMDone
                                                                                    : kOMNotHandled;
}

OMStatus PassUp(OMMessage* m) {
  return m->code == kOMClassInitialize || m->code == kOMCreate ? kOMDone : OMInheritMessage(m);
}

struct Registry {
  Registry() {
    OMInitGlobals();
    registry = OMCreateRegistry();
    static const unsigned char kName[] = "\4Test";
    root = OMAddClass(registry, Trivial, 0, 'Root', kName);
    ClassID parent = root;
    for (int level = 0; level < 3; ++level) parent = OMAddClass(registry, PassUp, parent, 'Levl', kName);
    leaf = parent;
    for (ClassID c = 1; c <= leaf; ++c) OMInitializeClass(c);
    direct = OMNewObject(root, 0);
    deep = OMNewObject(leaf, 0);
  }
  ~Registry() { OMDisposeRegistry(&registry, false); }
  OMRegistry* registry;
  ClassID root, leaf;
  ObjectID direct, deep;
};

void BM_OMSendMessageTrivial(benchmark::State& state) {
  Registry r;
  OMMessage m{};
  for (auto _ : state) {
    for (int i = 0; i < 10'000'000; ++i) {
      m.target = r.direct;
      m.code = kProbe;
      benchmark::DoNotOptimize(OMSendMessage(&m));
    }
  }
  state.SetItemsProcessed(state.iterations() * 10'000'000);
}
BENCHMARK(BM_OMSendMessageTrivial)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_OMInheritMessageThreeLevels(benchmark::State& state) {
  Registry r;
  OMMessage m{};
  for (auto _ : state) {
    m.target = r.deep;
    m.code = kProbe;
    benchmark::DoNotOptimize(OMSendMessage(&m));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OMInheritMessageThreeLevels);

}  // namespace
