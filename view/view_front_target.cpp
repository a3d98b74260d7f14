/*
** The front-view search: where a newly opened data set window goes.
**
** The walk starts behind the floating windows and passes over modal
** windows, which always stay in front. With the search flag clear it stops
** at the first document window, so the new window opens in front of the
** documents; with it set it goes on to the first view window and answers
** it, so the new window opens right behind that view. The flag is a byte
** for the length of one pick, never kept.
*/
#include "view_front_target.h"

#include "om.h"
#include "om_classes.h"
#include "window_class.h"
#include "window_layer.h"

namespace {

bool gSearchToFrontView = false;

WindowPeek NextVisibleWindow(WindowPeek w) {
  for (w = w->nextWindow; w != nullptr; w = w->nextWindow) {
    if (w->visible) return w;
  }
  return nullptr;
}

WindowPeek FirstVisibleWindow() {
  for (WindowPeek w = LMGetWindowList(); w != nullptr; w = w->nextWindow) {
    if (w->visible) return w;
  }
  return nullptr;
}

/* The last floating window of the list, shown or not: floaters lead it. */
WindowPeek FindLastFloatingWindow() {
  WindowPeek last = nullptr;
  for (WindowPeek w = LMGetWindowList(); w != nullptr; w = w->nextWindow) {
    if (WLWindowIsAFloater(&w->port)) last = w;
  }
  return last;
}

bool IsViewWindow(WindowPeek w) {
  const ObjectID owner = GetWindowObjectID(&w->port);
  return owner != 0 && OMValidObjectID(owner) && OMIsMemberOf(owner, kTViewSetClass);
}

}  // namespace

extern "C" {

void SetFrontViewSearch(void) { gSearchToFrontView = true; }

void ClearFrontViewSearch(void) { gSearchToFrontView = false; }

WindowPtr FindFrontTargetWindow(void) {
  WindowPeek current = FindLastFloatingWindow();
  for (WindowPeek next = current != nullptr ? NextVisibleWindow(current) : FirstVisibleWindow(); next != nullptr;
       next = NextVisibleWindow(next)) {
    if (WLWindowIsModal(&next->port)) {
      current = next;
      continue;
    }
    if (!gSearchToFrontView) break;
    if (IsViewWindow(next)) return &next->port;
    current = next;
  }
  return current != nullptr ? &current->port : kWLInFront;
}

}  // extern "C"
