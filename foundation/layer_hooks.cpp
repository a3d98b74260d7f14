/*
** The installed services of higher layers (see layer_hooks.h). The records
** are constant-initialised, so an installation made while the library's
** other globals are still being built always lands.
*/
#include "layer_hooks.h"

namespace {

constinit BusySignalHooks gBusy = {};
constinit ObjectManagerHooks gObjects = {};
constinit WindowLayerHooks gWindows = {};
constinit ShellServiceHooks gShell = {};

constexpr SInt16 kNoAlertShown = -1;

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

void InstallShellServiceHooks(const ShellServiceHooks* hooks, ShellServiceHooks* previous) {
  if (previous != nullptr) *previous = gShell;
  gShell = hooks == nullptr ? ShellServiceHooks{} : *hooks;
}

LayerAlertProc InstallLayerAlert(LayerAlertProc alert) {
  LayerAlertProc previous = gWindows.alert;
  gWindows.alert = alert;
  return previous;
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

WindowPtr FrontNonFloatingWindow() {
  return gWindows.frontNonFloatingWindow == nullptr ? FrontWindow() : gWindows.frontNonFloatingWindow();
}

void SelectWindow(WindowPtr window) {
  if (gWindows.selectWindow == nullptr) {
    ::SelectWindow(window);
  } else {
    gWindows.selectWindow(window);
  }
}

void DragWindow(WindowPtr window, Point start, const Rect* limit) {
  if (gWindows.dragWindow == nullptr) {
    ::DragWindow(window, start, limit);
  } else {
    gWindows.dragWindow(window, start, limit);
  }
}

WindowPtr ProgressWindow() { return gWindows.progressWindow == nullptr ? nullptr : gWindows.progressWindow(); }

void AlertHint(SInt32 length, const unsigned char* text) {
  if (gShell.alertHint != nullptr) gShell.alertHint(length, text);
}

void ChooseFileToOpen(UInt32 classID, ConstStr255Param prompt, StandardFileReply* reply) {
  *reply = StandardFileReply{};
  if (gShell.chooseFileToOpen != nullptr) gShell.chooseFileToOpen(classID, prompt, reply);
}

bool TempFilesInSystemFolder() {
  return gShell.tempFilesInSystemFolder == nullptr || gShell.tempFilesInSystemFolder() != kFalse;
}

}  // namespace nbhooks
