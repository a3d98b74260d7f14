/*
** The installed services of higher layers (see layer_hooks.h). The records
** are constant-initialised, so an installation made while the library's
** other globals are still being built always lands.
*/
#include "layer_hooks.h"

#include "platform/windows/windows.h"
#include "finger.h"

namespace {

constinit BusySignalHooks gBusy = {};
constinit ObjectManagerHooks gObjects = {};
constinit WindowLayerHooks gWindows = {};
constinit ShellHooks gShell = {};
constinit VariableHooks gVariables = {};
constinit FormulaLayerHooks gFormula = {};

constexpr SInt16 kNoAlertShown = -1;
/* The object manager's "not handled", which this layer cannot name: what a
   missing variable, dialog or data set window answers. */
constexpr OSErr kNotHandled = 3;

SInt16 Alert(char kind, SInt16 alertID) {
  return gWindows.alert == nullptr ? kNoAlertShown : gWindows.alert(kind, alertID);
}

}  // namespace

extern "C" {

void InstallBusySignalHooks(const BusySignalHooks* hooks) { gBusy = hooks == nullptr ? BusySignalHooks{} : *hooks; }

void InstallObjectManagerHooks(const ObjectManagerHooks* hooks) {
  gObjects = hooks == nullptr ? ObjectManagerHooks{} : *hooks;
}

void InstallWindowLayerHooks(const WindowLayerHooks* hooks) {
  gWindows = hooks == nullptr ? WindowLayerHooks{} : *hooks;
}

LayerAlertProc InstallLayerAlert(LayerAlertProc alert) {
  LayerAlertProc previous = gWindows.alert;
  gWindows.alert = alert;
  return previous;
}

void InstallShellHooks(const ShellHooks* hooks) { gShell = hooks == nullptr ? ShellHooks{} : *hooks; }
ShellHooks InstalledShellHooks(void) { return gShell; }

void InstallVariableHooks(const VariableHooks* hooks) { gVariables = hooks == nullptr ? VariableHooks{} : *hooks; }

VariableHooks InstalledVariableHooks(void) { return gVariables; }

void InstallFormulaLayerHooks(const FormulaLayerHooks* hooks) {
  gFormula = hooks == nullptr ? FormulaLayerHooks{} : *hooks;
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

SInt16 StopAlert(SInt16 alertID) { return Alert('s', alertID); }
SInt16 CautionAlert(SInt16 alertID) { return Alert('c', alertID); }
SInt16 NoteAlert(SInt16 alertID) { return Alert('n', alertID); }
SInt16 PlainAlert(SInt16 alertID) { return Alert('p', alertID); }

void ShutDownApplication() {
  if (gShell.shutDown != nullptr) gShell.shutDown();
}

bool ScrapInUse() { return gShell.scrapInUse != nullptr && gShell.scrapInUse() != kFalse; }

bool ClipboardTransferInUse() {
  return gShell.clipboardTransferInUse != nullptr && gShell.clipboardTransferInUse() != kFalse;
}

bool AppClipboardHasData() { return gShell.appClipboardHasData != nullptr && gShell.appClipboardHasData() != kFalse; }

void ClearAppClipboard() {
  if (gShell.clearAppClipboard != nullptr) gShell.clearAppClipboard();
}

bool WindowNeedsSaving() { return gShell.windowNeedsSaving != nullptr && gShell.windowNeedsSaving() != kFalse; }

void CloseWindowsSavingFirst() {
  if (gShell.closeWindowsSavingFirst != nullptr) gShell.closeWindowsSavingFirst();
}

SInt32 VariableRowCount(UInt32 variable) {
  return gVariables.rowCount == nullptr ? 0 : gVariables.rowCount(variable);
}

OSErr SetVariableRowCount(UInt32 variable, SInt32 count) {
  return gVariables.setRowCount == nullptr ? kNotHandled : gVariables.setRowCount(variable, count);
}

void VariableAttributeFields(UInt32 variable, UInt32* dataType, UInt8* flavor, UInt32* appearance, UInt16* digits,
                             UInt32* category) {
  *dataType = 0;
  *flavor = 0;
  *appearance = 3;
  *digits = 0;
  *category = 0;
  if (gVariables.attributes != nullptr) gVariables.attributes(variable, dataType, flavor, appearance, digits, category);
}

OSErr GetVariableValue(UInt32 variable, Finger* f, SInt16 indexCount, const UInt32* indices) {
  return gVariables.getValue == nullptr ? kNotHandled : gVariables.getValue(variable, f, indexCount, indices);
}

OSErr SetVariableValue(UInt32 variable, const Finger* f, SInt16 indexCount, const UInt32 indices[4]) {
  return gVariables.setValue == nullptr ? kNotHandled : gVariables.setValue(variable, f, indexCount, indices);
}

OSErr VariableValueAsText(UInt32 variable, SInt32 row, StringPtr dest) {
  dest[0] = 0;
  return gVariables.valueAsText == nullptr ? kNotHandled : gVariables.valueAsText(variable, row, dest);
}

void DefaultLevelName(SInt16 level, StringPtr dest) {
  dest[0] = 0;
  if (gVariables.defaultLevelName != nullptr) gVariables.defaultLevelName(level, dest);
}

bool IntlResourcesUsable() {
  return gFormula.checkIntlResources == nullptr || gFormula.checkIntlResources() != kFalse;
}

}  // namespace nbhooks
