/*
** The shell's windows for the object manager (window_hooks.h). The records
** are constant-initialised, so an installation made while the library's
** other globals are still being built always lands.
*/
#include "window_hooks.h"

namespace {

constinit ObjectWindowHooks gWindows = {};
constinit BusyPollHooks gPoll = {};

}  // namespace

extern "C" {

void InstallObjectWindowHooks(const ObjectWindowHooks* hooks) {
  gWindows = hooks == nullptr ? ObjectWindowHooks{} : *hooks;
}

void InstallBusyPollHooks(const BusyPollHooks* hooks) { gPoll = hooks == nullptr ? BusyPollHooks{} : *hooks; }
}

namespace nbhooks {

WindowPtr FrontNonFloatingWindow() {
  return gWindows.frontNonFloatingWindow == nullptr ? FrontWindow() : gWindows.frontNonFloatingWindow();
}

WindowPtr FirstVisibleFloatingWindow() {
  return gWindows.firstVisibleFloatingWindow == nullptr ? nullptr : gWindows.firstVisibleFloatingWindow();
}

void SelectObjectWindow(UInt32 object) {
  if (gWindows.selectObjectWindow != nullptr) gWindows.selectObjectWindow(object);
}

/* Without the event loop an update still has to be cleared, or the Window
   Manager would offer it again at every poll. */
void PolledEvent(const EventRecord& event) {
  if (gPoll.polledEvent != nullptr) {
    gPoll.polledEvent(&event);
  } else if (event.what == updateEvt) {
    WindowPtr window = reinterpret_cast<WindowPtr>(event.message);
    BeginUpdate(window);
    EndUpdate(window);
  }
}

}  // namespace nbhooks
