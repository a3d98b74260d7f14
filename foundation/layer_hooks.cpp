/*
** The installed services of higher layers (see layer_hooks.h). The records
** are constant-initialised, so an installation made while the library's
** other globals are still being built always lands.
*/
#include "layer_hooks.h"

namespace {

constinit BusySignalHooks gBusy = {};
constinit ObjectManagerHooks gObjects = {};

}  // namespace

extern "C" {

void InstallBusySignalHooks(const BusySignalHooks* hooks) { gBusy = hooks == nullptr ? BusySignalHooks{} : *hooks; }

void InstallObjectManagerHooks(const ObjectManagerHooks* hooks) {
  gObjects = hooks == nullptr ? ObjectManagerHooks{} : *hooks;
}
}

namespace nbhooks {

bool StopComputation() { return gBusy.stopComputation != nullptr && gBusy.stopComputation() != kFalse; }

SInt32 BusyNestingLevel() { return gBusy.nestingLevel == nullptr ? 0 : gBusy.nestingLevel(); }

void SignalStart() {
  if (gBusy.signalStart != nullptr) gBusy.signalStart();
}

void SignalEnd() {
  if (gBusy.signalEnd != nullptr) gBusy.signalEnd();
}

void RemoveSignals() {
  if (gBusy.removeSignals != nullptr) gBusy.removeSignals();
}

bool ObjectRegistryExists() { return gObjects.registryExists != nullptr && gObjects.registryExists() != kFalse; }

void ObjectName(UInt32 object, StringPtr dest) {
  dest[0] = 0;
  if (gObjects.nameOf != nullptr) gObjects.nameOf(object, dest);
}

}  // namespace nbhooks
