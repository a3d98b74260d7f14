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
constinit ShellServiceHooks gServices = {};
constinit ClipboardHooks gClipboard = {};
constinit VariableHooks gVariables = {};
constinit FunctionLibraryHooks gFunctionLibraries = {};
constinit DataSheetHooks gDataSheet = {};
constinit DialogHooks gDialogs = {};
constinit DrawingHooks gDrawing = {};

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

void InstallClipboardHooks(const ClipboardHooks* hooks) {
  gClipboard = hooks == nullptr ? ClipboardHooks{} : *hooks;
}

void InstallShellServiceHooks(const ShellServiceHooks* hooks, ShellServiceHooks* previous) {
  if (previous != nullptr) *previous = gServices;
  gServices = hooks == nullptr ? ShellServiceHooks{} : *hooks;
}

void InstallDialogHooks(const DialogHooks* hooks, DialogHooks* previous) {
  if (previous != nullptr) *previous = gDialogs;
  gDialogs = hooks == nullptr ? DialogHooks{} : *hooks;
}

void InstallDrawingHooks(const DrawingHooks* hooks) { gDrawing = hooks == nullptr ? DrawingHooks{} : *hooks; }

LayerAlertProc InstallLayerAlert(LayerAlertProc alert) {
  LayerAlertProc previous = gWindows.alert;
  gWindows.alert = alert;
  return previous;
}

void InstallShellHooks(const ShellHooks* hooks) { gShell = hooks == nullptr ? ShellHooks{} : *hooks; }

void InstallVariableHooks(const VariableHooks* hooks) { gVariables = hooks == nullptr ? VariableHooks{} : *hooks; }

VariableHooks InstalledVariableHooks(void) { return gVariables; }

void InstallDataSheetHooks(const DataSheetHooks* hooks) { gDataSheet = hooks == nullptr ? DataSheetHooks{} : *hooks; }

void InstallFunctionLibraryHooks(const FunctionLibraryHooks* hooks) {
  gFunctionLibraries = hooks == nullptr ? FunctionLibraryHooks{} : *hooks;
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

WindowPtr FirstVisibleFloatingWindow() {
  return gWindows.firstVisibleFloatingWindow == nullptr ? nullptr : gWindows.firstVisibleFloatingWindow();
}

void SelectObjectWindow(UInt32 object) {
  if (gWindows.selectObjectWindow != nullptr) gWindows.selectObjectWindow(object);
}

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

/* Without a shell an update still has to be cleared, or the Window Manager
   would offer it again at every poll. */
void PolledEvent(const EventRecord& event) {
  if (gShell.polledEvent != nullptr) {
    gShell.polledEvent(&event);
  } else if (event.what == updateEvt) {
    WindowPtr window = reinterpret_cast<WindowPtr>(event.message);
    BeginUpdate(window);
    EndUpdate(window);
  }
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

void AlertHint(SInt32 length, const unsigned char* text) {
  if (gServices.alertHint != nullptr) gServices.alertHint(length, text);
}

void InformationalHint(SInt32 length, const unsigned char* text) {
  if (gServices.informationalHint != nullptr) gServices.informationalHint(length, text);
}

void RelativePath(const char* from, const char* to, char* out, size_t size) {
  if (size == 0) return;
  out[0] = 0;
  if (gServices.relativePath != nullptr) gServices.relativePath(from, to, out, size);
}

SInt16 ClipboardContent(UInt32 clipboard, struct ClipboardData* content) {
  return gClipboard.getContent == nullptr ? kNotHandled : gClipboard.getContent(clipboard, content);
}

void ClipboardReleaseContent(UInt32 clipboard, bool keep) {
  if (gClipboard.releaseContent != nullptr) gClipboard.releaseContent(clipboard, keep ? kTrue : kFalse);
}

SInt16 ClipboardSetContent(UInt32 clipboard, const struct ClipboardData* content) {
  return gClipboard.setContent == nullptr ? kNotHandled : gClipboard.setContent(clipboard, content);
}

OSErr ClipboardText(UInt32 clipboard, Handle* text, Boolean* copied) {
  *text = nullptr;
  *copied = kFalse;
  return gClipboard.getText == nullptr ? kNotHandled : gClipboard.getText(clipboard, text, copied);
}

void ChooseFileToOpen(UInt32 classID, ConstStr255Param prompt, StandardFileReply* reply) {
  *reply = StandardFileReply{};
  if (gServices.chooseFileToOpen != nullptr) gServices.chooseFileToOpen(classID, prompt, reply);
}

void* ShowProgress(ConstStr255Param title, SInt32 maximum) {
  return gServices.showProgress == nullptr ? nullptr : gServices.showProgress(title, maximum);
}

void ProgressValue(void* indicator, SInt32 value) {
  if (indicator != nullptr && gServices.progressValue != nullptr) gServices.progressValue(indicator, value);
}

void RemoveProgress(void* indicator) {
  if (indicator != nullptr && gServices.removeProgress != nullptr) gServices.removeProgress(indicator);
}

UInt32 LookupFileTypeClasses(const FSSpec* spec, OSType fileType, UInt8* container, UInt32* translator) {
  *container = 1;
  *translator = 0;
  if (gServices.lookupFileTypeClasses == nullptr) return 0;
  *container = 0;
  return gServices.lookupFileTypeClasses(spec, fileType, container, translator);
}

bool TempFilesInSystemFolder() {
  return gServices.tempFilesInSystemFolder == nullptr || gServices.tempFilesInSystemFolder() != kFalse;
}

bool RegisterFunctionLibrary(void* module) {
  return gFunctionLibraries.registerLibrary != nullptr && gFunctionLibraries.registerLibrary(module);
}

bool IntlResourcesUsable() {
  return gFunctionLibraries.checkIntlResources == nullptr || gFunctionLibraries.checkIntlResources() != kFalse;
}

void MakeDataSetPortCurrent(UInt32 dataSet) {
  if (gDataSheet.makeCurrentPort != nullptr) gDataSheet.makeCurrentPort(dataSet);
}

bool IsDataSetFrontWindow(UInt32 dataSet) {
  return gDataSheet.isFrontWindow != nullptr && gDataSheet.isFrontWindow(dataSet);
}

void RedrawDataSetWindow(UInt32 dataSet) {
  if (gDataSheet.redraw != nullptr) gDataSheet.redraw(dataSet);
}

void InvalidateDataSetAreas(UInt32 dataSet, SInt32 count, const SInt32* ranges, bool stretch, bool rowNumbers) {
  if (gDataSheet.invalidateAreas != nullptr) gDataSheet.invalidateAreas(dataSet, count, ranges, stretch, rowNumbers);
}

void DataSetDisposed(UInt32 dataSet) {
  if (gDataSheet.disposed != nullptr) gDataSheet.disposed(dataSet);
}

SInt16 CheckColumnName(UInt32 dataSet, UInt32 variable, StringPtr name, bool showAlerts) {
  if (gDataSheet.checkColumnName != nullptr) return gDataSheet.checkColumnName(dataSet, variable, name, showAlerts);
  return name == nullptr || name[0] == 0 ? 1 : 0;
}

void NameNewColumns(UInt32 dataSet, SInt32 count, const UInt32* variables) {
  if (gDataSheet.nameNewColumns != nullptr && count > 0) gDataSheet.nameNewColumns(dataSet, count, variables);
}

SInt32 DataSetWindowMessage(struct OMMessage* message) {
  return gDataSheet.windowMessage != nullptr ? gDataSheet.windowMessage(message) : kNotHandled;
}

OSErr TextImportOptionsDialog(TextImportOptions* options) {
  return gDialogs.textImportOptions == nullptr ? OSErr(noErr) : gDialogs.textImportOptions(options);
}

OSErr TextExportOptionsDialog(TextExportOptions* options) {
  return gDialogs.textExportOptions == nullptr ? OSErr(noErr) : gDialogs.textExportOptions(options);
}

OSErr LevelOrderDialog(UInt32 document, SInt32 count, Handle variables, StringPtr name, SInt16* depths,
                       Handle* categories) {
  if (gDialogs.levelOrder == nullptr) return kNotHandled;
  return gDialogs.levelOrder(document, count, variables, name, depths, categories);
}

OSErr ApplicationPreferencesDialog() {
  return gDialogs.applicationPreferences == nullptr ? kNotHandled : gDialogs.applicationPreferences();
}

UInt32 NewSubstituteVariable(UInt32 found) {
  return gDialogs.newSubstitute == nullptr ? 0 : gDialogs.newSubstitute(found);
}

SInt16 SubstitutionDialog(UInt32 document, Handle substitutes, UInt32 count, const UInt32* usages) {
  return gDialogs.substitution == nullptr ? 0 : gDialogs.substitution(document, substitutes, count, usages);
}

SInt16 OpenIntoDialog(UInt32* mergeTarget, UInt8* substitution, UInt8* replace) {
  return gDialogs.openInto == nullptr ? SInt16(kOpenIntoNotAsked) : gDialogs.openInto(mergeTarget, substitution, replace);
}

OSErr HintSettingsDialog(HintSettings* settings) {
  return gDialogs.hintSettings == nullptr ? kNotHandled : gDialogs.hintSettings(settings);
}

OSErr DataSetSettingsDialog(DataSetSettings* settings) {
  return gDialogs.dataSetSettings == nullptr ? kNotHandled : gDialogs.dataSetSettings(settings);
}

bool RunToolbox(bool automation) {
  if (gDrawing.runToolbox == nullptr) return false;
  gDrawing.runToolbox(automation);
  return true;
}

void ReleaseDrawingCaches() {
  if (gDrawing.releaseGdiCaches != nullptr) gDrawing.releaseGdiCaches();
}

OSErr CodePageOfFont(SInt16 font, SInt16 size, SInt16* codePage) {
  if (gDrawing.codePageOfFont != nullptr) return gDrawing.codePageOfFont(font, size, codePage);
  *codePage = 0;
  return noErr;
}

void DrawPopUpBox(StringPtr text, const Rect* rect) {
  if (gDialogs.drawPopUpBox != nullptr) gDialogs.drawPopUpBox(text, rect);
}

void SetVariableDefaultWidth(UInt32 variable) {
  if (gDataSheet.setDefaultWidth != nullptr) gDataSheet.setDefaultWidth(variable);
}

}  // namespace nbhooks
