/*
** Stand-in object manager services: no registry, a nesting count for the
** busy phases, and a user who never asks to stop.
*/
#include "pending/object_manager.h"

namespace {
SInt32 gNesting = 0;
}

extern "C" {

Boolean StopComputation(void) { return kFalse; }

void SignalStart(void) { ++gNesting; }
void SignalEnd(void) {
  if (gNesting > 0) --gNesting;
}
void RemoveSignals(void) { gNesting = 0; }
SInt32 SignalNestingLevel(void) { return gNesting; }
Handle OMReturnObjectsRegistry(void) { return nullptr; }
}
