/*
** The object layer's services to the foundations below it: the busy signals
** (user stop, busy phases) and the object manager's registry test and object
** names. They are installed while the library loads, so every caller, the
** program's start-up and each test alike, finds them in place.
*/
#include "busy_signals.h"
#include "foundation/layer_hooks.h"
#include "om.h"

namespace {

void ObjectNameOf(UInt32 object, StringPtr dest) { OMGetNameString(ObjectID(object), dest); }

bool InstallObjectLayerHooks() {
  const BusySignalHooks busy = {StopComputation, SignalNestingLevel, SignalStart, SignalEnd, RemoveSignals};
  InstallBusySignalHooks(&busy);
  const ObjectManagerHooks objects = {OMValidate, ObjectNameOf};
  InstallObjectManagerHooks(&objects);
  return true;
}

const bool gObjectLayerHooksInstalled = InstallObjectLayerHooks();

}  // namespace
