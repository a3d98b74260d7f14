/*
** Services of higher layers that the foundations call. The foundations lie
** below the object manager and its busy signals, so they cannot call them by
** name; the layer that owns each service installs it here when the library
** is loaded, before any caller runs.
**
** With nothing installed each call answers as a program without that layer
** would: nothing is busy and no stop is asked, there is no object registry,
** an object has no name, and there is no shell to end or clipboard to free.
*/
#ifndef NB_INCLUDE_LAYER_HOOKS_H
#define NB_INCLUDE_LAYER_HOOKS_H

#include "platform/events/events.h"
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

/* The application shell, for the low-memory procedure and the busy poll. */
struct ShellHooks {
  void (*shutDown)(void);
  Boolean (*scrapInUse)(void);
  Boolean (*clipboardTransferInUse)(void);
  Boolean (*appClipboardHasData)(void);
  void (*clearAppClipboard)(void);
  /* An event the busy poll took that is not a stop key. */
  void (*polledEvent)(const EventRecord* event);
};

extern "C" {

/* The records are copied; nullptr removes what was installed. */
void InstallBusySignalHooks(const BusySignalHooks* hooks);
void InstallObjectManagerHooks(const ObjectManagerHooks* hooks);
void InstallShellHooks(const ShellHooks* hooks);
}

namespace nbhooks {

bool StopComputation();
SInt32 BusyNestingLevel();
void SignalStart();
void SignalEnd();
void RemoveSignals();
bool ObjectRegistryExists();
void ObjectName(UInt32 object, StringPtr dest);
/* Without a shell: nothing to shut down, no scrap or clipboard in use, an
   empty clipboard, and a polled event only has its update cleared. */
void ShutDownApplication();
bool ScrapInUse();
bool ClipboardTransferInUse();
bool AppClipboardHasData();
void ClearAppClipboard();
void PolledEvent(const EventRecord& event);

}  // namespace nbhooks

#endif
