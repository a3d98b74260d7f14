/*
** The shell's windows as the object manager sees them, as hook records the
** shell installs while the library loads, so that the object manager links
** without the shell above it: the window layer (shell/window_layer.cpp)
** answers the root object's front windows and brings forward the window a
** merged document lands in; the event loop (shell/event_loop.cpp) takes the
** events a busy poll reads that are not a stop key.
*/
#ifndef NB_OBJECTS_WINDOW_HOOKS_H
#define NB_OBJECTS_WINDOW_HOOKS_H

#include "platform/events/events.h"
#include "platform/types.h"
#include "platform/windows/windows.h"

struct ObjectWindowHooks {
  WindowPtr (*frontNonFloatingWindow)(void);
  WindowPtr (*firstVisibleFloatingWindow)(void);
  void (*selectObjectWindow)(UInt32 object);
};

struct BusyPollHooks {
  void (*polledEvent)(const EventRecord* event);
};

extern "C" {
/* The records are copied; nullptr removes what was installed. */
void InstallObjectWindowHooks(const ObjectWindowHooks* hooks);
void InstallBusyPollHooks(const BusyPollHooks* hooks);
}

namespace nbhooks {

/* Without the window layer the front window is the Toolbox's, no window
   floats and no object's window is selected. */
WindowPtr FrontNonFloatingWindow();
WindowPtr FirstVisibleFloatingWindow();
void SelectObjectWindow(UInt32 object);
/* Without the event loop a polled event only has its update cleared. */
void PolledEvent(const EventRecord& event);

}  // namespace nbhooks

#endif
