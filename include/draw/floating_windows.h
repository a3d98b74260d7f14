/*
** What the drawing items and the views ask of the floating windows above
** them (the variables and results browsers, the drawing palette), as a
** hook record the windows install while the library loads
** (ui/floating_window_hooks.cpp), so that the items and views link without
** the windows: pointing the browsers at the object in front, finding the
** results browser's window, activating a browser tile that a view holds,
** and redrawing the palette's tools or choosing one. The calls keep the
** windows' names in `nbfloating`. Uninstalled, each answers as a program
** without floating windows would: there is no browser to point (1, not
** a valid object) or to find (0), a tile is left as it is (0), nothing is
** redrawn, and no palette menu item was chosen (0).
*/
#ifndef NB_INCLUDE_FLOATING_WINDOWS_H
#define NB_INCLUDE_FLOATING_WINDOWS_H

#include "om.h"
#include "platform/types.h"
#include "view_record.h"

extern "C" {

struct FloatingWindowHooks {
  /* The floating browsers take `object` as what they list. */
  OMStatus (*configureVariableBrowser)(ObjectID object);
  OMStatus (*configureResultsBrowser)(ObjectID object);
  /* The application's results browser (0 when none) and its window. */
  ObjectID (*resultsBrowser)(void);
  OMStatus (*grazerGetWindow)(ObjectID browser, ObjectID* window);
  /* A browser tile in a view's window follows the window's activation. */
  OMStatus (*activateBrowserTile)(ObjectID tile);
  OMStatus (*deactivateBrowserTile)(ObjectID tile);
  /* The palette shows the view's tool and selection style, or takes a
     tool; the item of its menu chosen last (part + 1, 0 none). */
  void (*redrawPaletteTools)(ViewRecord* view);
  void (*selectPaletteTool)(ViewRecord* view, SInt16 tool);
  SInt16 (*lastPaletteMenuItem)(void);
};

/* The record is copied; nullptr removes what was installed. */
void InstallFloatingWindowHooks(const FloatingWindowHooks* hooks);
}

/* The calls through the record, named as the windows name them. */
namespace nbfloating {
OMStatus ConfigureVariableBrowser(ObjectID object);
OMStatus ConfigureResultsBrowser(ObjectID object);
ObjectID ResultsBrowser();
OMStatus GrazerGetWindow(ObjectID browser, ObjectID* window);
OMStatus ActivateBrowserTile(ObjectID tile);
OMStatus DeactivateBrowserTile(ObjectID tile);
void DrawPaletteRedrawTools(ViewRecord* view);
void DrawPaletteSelectTool(ViewRecord* view, SInt16 tool);
SInt16 DrawPaletteLastMenuItem();
}  // namespace nbfloating

#endif
