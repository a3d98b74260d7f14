/*
** The registry that loaded a plug-in disposed before the test ends, as at
** quit: the module goes with it, and memory running short afterwards must
** call none of its code. A fixture wraps the plug-in's own fixture so its
** tear-down runs once, early; the probe asks past the allocation limit with
** the low-memory procedure installed, so every holder of kept memory that
** is still listed is called.
*/
#ifndef NB_TESTS_SUPPORT_REGISTRY_GONE_H
#define NB_TESTS_SUPPORT_REGISTRY_GONE_H

#include <cstddef>

#include "low_memory.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"

namespace nbtest {

template <class Fixture>
class RegistryGone : public Fixture {
 protected:
  void TearDown() override {
    if (!registryGone_) Fixture::TearDown();
  }
  void DisposeRegistry() {
    Fixture::TearDown();
    registryGone_ = true;
  }
  bool registryGone_ = false;
};

/* A megabyte asked for with no room left: the low-memory procedure releases
   what it can, then the request fails (nothing is left to release). */
inline Handle AskPastTheLimit() {
  const size_t limit = PlatformGetAllocationLimit();
  PlatformSetAllocationLimit(PlatformBytesInUse() + 1024);
  SetGrowZone(LowMemoryProc);
  Handle h = NiceNewHandle(Size(1) << 20);
  SetGrowZone(nullptr);
  PlatformSetAllocationLimit(limit);
  return h;
}

}  // namespace nbtest

#endif
