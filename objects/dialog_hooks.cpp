/*
** The program's dialogs as lower layers run them (dialog_hooks.h). The record is
** constant-initialised, so an installation made while the library's other
** globals are still being built always lands.
*/
#include "dialog_hooks.h"

#include "om.h"

namespace {

// Holds the one table of dialog callbacks and calls through it, so that code below the dialog
// layer needs no link to it. Each wrapper tests its own pointer, so a partly filled table works
// and an empty slot gives a fixed answer. The two text option dialogs then answer noErr, which
// lets a transfer go on with the options as they are; the others answer a status or 0 that says no
// dialog ran.
constinit DialogHooks gDialogs = {};

}  // namespace

extern "C" void InstallDialogHooks(const DialogHooks* hooks, DialogHooks* previous) {
  // The old table is copied out before the new one is read, so the two pointers must not name the
  // same record: the old hooks would be installed again. A caller that adds one field starts from
  // the whole previous table, as the assignment below replaces every field.
  if (previous != nullptr) *previous = gDialogs;
  gDialogs = hooks == nullptr ? DialogHooks{} : *hooks;
}

namespace nbhooks {

OSErr TextImportOptionsDialog(TextImportOptions* options) {
  return gDialogs.textImportOptions == nullptr ? OSErr(noErr) : gDialogs.textImportOptions(options);
}

OSErr TextExportOptionsDialog(TextExportOptions* options) {
  return gDialogs.textExportOptions == nullptr ? OSErr(noErr) : gDialogs.textExportOptions(options);
}

OSErr LevelOrderDialog(UInt32 document, SInt32 count, Handle variables, StringPtr name, SInt16* depths,
                       Handle* categories) {
  if (gDialogs.levelOrder == nullptr) return OSErr(kOMNotHandled);
  return gDialogs.levelOrder(document, count, variables, name, depths, categories);
}

OSErr ApplicationPreferencesDialog() {
  return gDialogs.applicationPreferences == nullptr ? OSErr(kOMNotHandled) : gDialogs.applicationPreferences();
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
  return gDialogs.hintSettings == nullptr ? OSErr(kOMNotHandled) : gDialogs.hintSettings(settings);
}

OSErr DataSetSettingsDialog(DataSetSettings* settings) {
  return gDialogs.dataSetSettings == nullptr ? OSErr(kOMNotHandled) : gDialogs.dataSetSettings(settings);
}

void DrawPopUpBox(StringPtr text, const Rect* rect) {
  if (gDialogs.drawPopUpBox != nullptr) gDialogs.drawPopUpBox(text, rect);
}

}  // namespace nbhooks
