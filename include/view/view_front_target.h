/*
** Where a newly opened data set window goes in the window order. While a
** pick that may open a data set from a view runs (the variable pickers and
** the embedded browsers' source pop-ups), the search for that place skips
** to the first view window, so the data set opens behind the view the user
** works in rather than in front of it.
*/
#ifndef NB_INCLUDE_VIEW_FRONT_TARGET_H
#define NB_INCLUDE_VIEW_FRONT_TARGET_H

#include "platform/windows/windows.h"

extern "C" {
void SetFrontViewSearch(void);
void ClearFrontViewSearch(void);
/* The window behind which a newly opened data set window is placed:
   kWLInFront (window_layer.h) when no floating or modal window comes
   before the document windows and the search stops at once. */
WindowPtr FindFrontTargetWindow(void);
}

/* The search set for a scope, cleared on every way out. */
class FrontViewSearch {
 public:
  FrontViewSearch() { SetFrontViewSearch(); }
  ~FrontViewSearch() { ClearFrontViewSearch(); }
  FrontViewSearch(const FrontViewSearch&) = delete;
  FrontViewSearch& operator=(const FrontViewSearch&) = delete;
};

#endif
