/*
** Services of higher layers that the foundations call. The foundations lie
** below the object manager and its busy signals, so they cannot call them by
** name; the layer that owns each service installs it here when the library
** is loaded, before any caller runs.
**
** With nothing installed each call answers as a program without that layer
** would: nothing is busy and no stop is asked, there is no object registry,
** and an object has no name.
*/
#ifndef NB_INCLUDE_LAYER_HOOKS_H
#define NB_INCLUDE_LAYER_HOOKS_H

#include "platform/types.h"

/* The busy signals, for the long computations and the low-memory procedure. */
struct BusySignalHooks {
  Boolean (*stopComputation)(void);
  SInt32 (*nestingLevel)(void);
  void (*signalStart)(void);
  void (*signalEnd)(void);
  void (*removeSignals)(void);
};

/* The object manager, for the text of object values and the shutdown. */
struct ObjectManagerHooks {
  Boolean (*registryExists)(void);
  void (*nameOf)(UInt32 object, StringPtr dest);
};

extern "C" {

/* The records are copied; nullptr removes what was installed. */
void InstallBusySignalHooks(const BusySignalHooks* hooks);
void InstallObjectManagerHooks(const ObjectManagerHooks* hooks);
}

namespace nbhooks {

bool StopComputation();
SInt32 BusyNestingLevel();
void SignalStart();
void SignalEnd();
void RemoveSignals();
bool ObjectRegistryExists();
void ObjectName(UInt32 object, StringPtr dest);

}  // namespace nbhooks

#endif
