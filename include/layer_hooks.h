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

/* The formula layer, for the plug-in scan (is a library a function
   library? it is recorded when it is) and the data type table (are the
   international records the formulas read there?). */
struct FunctionLibraryHooks {
  bool (*registerLibrary)(void* module);
  Boolean (*checkIntlResources)(void);
};

extern "C" {

/* The records are copied; nullptr removes what was installed. */
void InstallBusySignalHooks(const BusySignalHooks* hooks);
void InstallObjectManagerHooks(const ObjectManagerHooks* hooks);
void InstallVariableHooks(const VariableHooks* hooks);
void InstallFunctionLibraryHooks(const FunctionLibraryHooks* hooks);
/* What is installed now, so that a test can put it back. */
VariableHooks InstalledVariableHooks(void);
}

namespace nbhooks {

bool StopComputation();
SInt32 BusyNestingLevel();
void SignalStart();
void SignalEnd();
void RemoveSignals();
bool ObjectRegistryExists();
void ObjectName(UInt32 object, StringPtr dest);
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
/* Without the formula layer no library is a function library, and nothing
   reads the international records that the check is about. */
bool RegisterFunctionLibrary(void* module);
bool IntlResourcesUsable();

}  // namespace nbhooks

#endif
