/*
** Services of higher layers that the foundations and the object manager
** call. The foundations lie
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

#include "platform/files/paths.h"
#include "platform/types.h"
#include "platform/windows/windows.h"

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

/* The shell's window layer, for the object manager's alerts and the busy
   loop's window moves. The alert kind is 's'top, 'c'aution, 'n'ote or
   'p'lain. */
struct WindowLayerHooks {
  SInt16 (*alert)(char kind, SInt16 alertID);
  WindowPtr (*frontNonFloatingWindow)(void);
  void (*selectWindow)(WindowPtr window);
  void (*dragWindow)(WindowPtr window, Point start, const Rect* limit);
  WindowPtr (*progressWindow)(void);
};

/* The shell's services that the file classes call: a file error shown as
   an alert hint, the Open dialog (class filter 0: every window class),
   and whether temporary files go to the system's temporary folder. */
struct ShellServiceHooks {
  void (*alertHint)(SInt32 length, const unsigned char* text);
  void (*chooseFileToOpen)(UInt32 classID, ConstStr255Param prompt, StandardFileReply* reply);
  Boolean (*tempFilesInSystemFolder)(void);
};

extern "C" {

/* The records are copied; nullptr removes what was installed. */
void InstallBusySignalHooks(const BusySignalHooks* hooks);
void InstallObjectManagerHooks(const ObjectManagerHooks* hooks);
void InstallWindowLayerHooks(const WindowLayerHooks* hooks);
/* Only the alert, so that a test can answer alerts itself; the previous
   one is answered. */
typedef SInt16 (*LayerAlertProc)(char kind, SInt16 alertID);
LayerAlertProc InstallLayerAlert(LayerAlertProc alert);
/* The previous record is copied to `previous` when it is not nil. */
void InstallShellServiceHooks(const ShellServiceHooks* hooks, ShellServiceHooks* previous);
}

namespace nbhooks {

bool StopComputation();
SInt32 BusyNestingLevel();
void SignalStart();
void SignalEnd();
void RemoveSignals();
bool ObjectRegistryExists();
void ObjectName(UInt32 object, StringPtr dest);

/* Without a window layer no alert is shown (-1), the front window is the
   Toolbox's, windows move the Toolbox's way and there is no progress
   window. */
SInt16 StopAlert(SInt16 alertID);
SInt16 CautionAlert(SInt16 alertID);
SInt16 NoteAlert(SInt16 alertID);
SInt16 PlainAlert(SInt16 alertID);
WindowPtr FrontNonFloatingWindow();
void SelectWindow(WindowPtr window);
void DragWindow(WindowPtr window, Point start, const Rect* limit);
WindowPtr ProgressWindow();

/* Without a shell no hint is shown, the Open dialog answers cancelled and
   temporary files go to the system's temporary folder. */
void AlertHint(SInt32 length, const unsigned char* text);
void ChooseFileToOpen(UInt32 classID, ConstStr255Param prompt, StandardFileReply* reply);
bool TempFilesInSystemFolder();

}  // namespace nbhooks

#endif
