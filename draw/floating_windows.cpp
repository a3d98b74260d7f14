/*
** The floating windows' services as the items and views reach them: one
** record the windows install (include/draw/floating_windows.h). The record
** is plain static storage, empty until the windows' library code installs
** it.
*/
#include "floating_windows.h"

namespace {

// Forwards each request to a function held in one record, and gives a fixed answer where the
// record has none, so callers need not check whether the windows are installed.
FloatingWindowHooks gFloating;

}  // namespace

// The record is copied, so the caller's own need not outlive the call. A null pointer empties it
// and brings the fixed answers back.
extern "C" void InstallFloatingWindowHooks(const FloatingWindowHooks* hooks) {
  gFloating = hooks == nullptr ? FloatingWindowHooks{} : *hooks;
}

namespace nbfloating {

// Without an installed function the request fails, since nothing was configured.
OMStatus ConfigureVariableBrowser(ObjectID object) {
  return gFloating.configureVariableBrowser != nullptr ? gFloating.configureVariableBrowser(object)
                                                       : OMStatus(kOMInvalidObject);
}

OMStatus ConfigureResultsBrowser(ObjectID object) {
  return gFloating.configureResultsBrowser != nullptr ? gFloating.configureResultsBrowser(object)
                                                      : OMStatus(kOMInvalidObject);
}

ObjectID ResultsBrowser() { return gFloating.resultsBrowser != nullptr ? gFloating.resultsBrowser() : 0; }

OMStatus GrazerGetWindow(ObjectID browser, ObjectID* window) {
  if (gFloating.grazerGetWindow != nullptr) return gFloating.grazerGetWindow(browser, window);
  // Cleared so that the caller does not take an old id for an answer; a null pointer is accepted
  // here.
  if (window != nullptr) *window = 0;
  return kOMInvalidObject;
}

// Unlike the configure calls, a missing function counts as success here and in
// DeactivateBrowserTile.
OMStatus ActivateBrowserTile(ObjectID tile) {
  return gFloating.activateBrowserTile != nullptr ? gFloating.activateBrowserTile(tile) : OMStatus(kOMDone);
}

OMStatus DeactivateBrowserTile(ObjectID tile) {
  return gFloating.deactivateBrowserTile != nullptr ? gFloating.deactivateBrowserTile(tile) : OMStatus(kOMDone);
}

void DrawPaletteRedrawTools(ViewRecord* view) {
  if (gFloating.redrawPaletteTools != nullptr) gFloating.redrawPaletteTools(view);
}

void DrawPaletteSelectTool(ViewRecord* view, SInt16 tool) {
  if (gFloating.selectPaletteTool != nullptr) gFloating.selectPaletteTool(view, tool);
}

SInt16 DrawPaletteLastMenuItem() {
  return gFloating.lastPaletteMenuItem != nullptr ? gFloating.lastPaletteMenuItem() : SInt16(0);
}

}  // namespace nbfloating
