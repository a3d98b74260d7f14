/*
** Services of higher layers that the foundations call. The foundations lie
** below the object manager and its busy signals, so they cannot call them by
** name; the layer that owns each service installs it here when the library
** is loaded, before any caller runs. A record the foundations do not call
** lives with its lowest caller instead.
**
** With nothing installed each call answers as a program without that layer
** would: nothing is busy and no stop is asked, there is no object registry,
** an object has no name, and there is no shell to end or clipboard to free.
*/
#ifndef NB_INCLUDE_LAYER_HOOKS_H
#define NB_INCLUDE_LAYER_HOOKS_H

#include <cstddef>

#include "platform/events/events.h"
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

/* The shell's window layer, for the lower layers' alerts. The alert kind
   is 's'top, 'c'aution, 'n'ote or 'p'lain. (The windows the object
   manager asks for are in objects/window_hooks.h.) */
struct WindowLayerHooks {
  SInt16 (*alert)(char kind, SInt16 alertID);
};

/* The application shell, for the low-memory procedure and the busy poll. */
struct ShellHooks {
  void (*shutDown)(void);
  Boolean (*scrapInUse)(void);
  Boolean (*clipboardTransferInUse)(void);
  Boolean (*appClipboardHasData)(void);
  void (*clearAppClipboard)(void);
  /* The out-of-memory shutdown: whether a data set or view window needs
     saving, and the closing of the windows, each asking to be saved. */
  Boolean (*windowNeedsSaving)(void);
  void (*closeWindowsSavingFirst)(void);
};

struct Finger;

/* The data layer's variables, for typed values that read and write them
   and name the levels of a category. */
struct VariableHooks {
  SInt32 (*rowCount)(UInt32 variable);
  OSErr (*setRowCount)(UInt32 variable, SInt32 count);
  void (*attributes)(UInt32 variable, UInt32* dataType, UInt8* flavor, UInt32* appearance, UInt16* digits,
                     UInt32* category);
  OSErr (*getValue)(UInt32 variable, struct Finger* f, SInt16 indexCount, const UInt32* indices);
  OSErr (*setValue)(UInt32 variable, const struct Finger* f, SInt16 indexCount, const UInt32 indices[4]);
  OSErr (*valueAsText)(UInt32 variable, SInt32 row, StringPtr dest);
  void (*defaultLevelName)(SInt16 level, StringPtr dest);
};

/* The formula layer, for the data type table: are the international
   records the formulas read there? (The plug-in scan's question to the
   formula layer is in objects/om_plugins.h.) */
struct FormulaLayerHooks {
  Boolean (*checkIntlResources)(void);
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
void InstallShellHooks(const ShellHooks* hooks);
void InstallVariableHooks(const VariableHooks* hooks);
void InstallFormulaLayerHooks(const FormulaLayerHooks* hooks);
/* What is installed now, so that a test can put it back. */
VariableHooks InstalledVariableHooks(void);
ShellHooks InstalledShellHooks(void);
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
   empty clipboard and no window. */
void ShutDownApplication();
bool ScrapInUse();
bool ClipboardTransferInUse();
bool AppClipboardHasData();
void ClearAppClipboard();
/* Without a shell no window needs saving. */
bool WindowNeedsSaving();
void CloseWindowsSavingFirst();

/* Without a window layer no alert is shown (-1). */
SInt16 StopAlert(SInt16 alertID);
SInt16 CautionAlert(SInt16 alertID);
SInt16 NoteAlert(SInt16 alertID);
SInt16 PlainAlert(SInt16 alertID);
/* Without the data layer there are no variables: no rows, no attributes
   (appearance 3), and every value message fails with status 3. */
SInt32 VariableRowCount(UInt32 variable);
OSErr SetVariableRowCount(UInt32 variable, SInt32 count);
void VariableAttributeFields(UInt32 variable, UInt32* dataType, UInt8* flavor, UInt32* appearance, UInt16* digits,
                             UInt32* category);
OSErr GetVariableValue(UInt32 variable, struct Finger* f, SInt16 indexCount, const UInt32* indices);
OSErr SetVariableValue(UInt32 variable, const struct Finger* f, SInt16 indexCount, const UInt32 indices[4]);
OSErr VariableValueAsText(UInt32 variable, SInt32 row, StringPtr dest);
void DefaultLevelName(SInt16 level, StringPtr dest);
/* Without the formula layer nothing reads the international records that
   the check is about. */
bool IntlResourcesUsable();

}  // namespace nbhooks

#endif
