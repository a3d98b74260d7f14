/*
** The browser tiles and hierarchical lists, for the function sets that
** fill the formula windows' function tile, as a hook record the browsers
** install while the library loads (ui/function_browser_hooks.cpp), so that
** the formula layer links without the browsers above it.
**
** A list is an opaque handle: the tile adopts it (also when it refuses
** it), else the caller disposes it. Headings are top-level slots; entries
** go under a heading slot (0: top level). The button is hidden when asked,
** else its shown state stays. A pop-up with no items clears the tile's
** pop-ups.
*/
#ifndef NB_INCLUDE_FUNCTION_BROWSER_SERVICES_H
#define NB_INCLUDE_FUNCTION_BROWSER_SERVICES_H

#include "platform/types.h"

struct FunctionBrowserHooks {
  Handle (*newList)(void);
  SInt16 (*newHeading)(Handle list, UInt32 reference);
  SInt16 (*newEntry)(Handle list, SInt16 headingSlot, UInt32 reference);
  void (*disposeList)(Handle list);
  OSErr (*setHierarchy)(UInt32 tile, Handle list);
  /* The reference of the first selected line; 0 when none is selected. */
  UInt32 (*selectedReference)(UInt32 tile);
  OSErr (*configureButton)(UInt32 tile, ConstStr255Param title, Boolean hidden);
  OSErr (*configurePopUp)(UInt32 tile, ConstStr255Param title, SInt16 itemCount, const StringPtr* items,
                          SInt16 current);
  /* 1129 to a formula window: the object's name inserted into its text. */
  OSErr (*insertObject)(UInt32 window, UInt32 object, Boolean isFunction);
};

extern "C" {
/* The record is copied; nullptr removes what was installed. */
void InstallFunctionBrowserHooks(const FunctionBrowserHooks* hooks);
/* What is installed now (every field nil without the browser layer). */
FunctionBrowserHooks InstalledFunctionBrowserHooks(void);
}

#endif
