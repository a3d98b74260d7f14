/*
** Browser tiles and the variable browsers that control them.
**
** A browser tile (class 53) is a pane of a window showing a hierarchical
** list under an optional column of buttons and stack of pop-ups. It knows
** nothing of its lines: each carries a 32-bit reference value, and the
** tile's controller draws and names the lines and hears of presses.
**
** A variable browser (class 65) is such a controller: it lists the
** variables of a data set (or the levels of one variable), keeps itself
** current through change notices and an idle task, and hands the variables
** the user picks to the object it serves, its source. The application's
** floating browser lives in a browser tile window (class 66); embedded
** browsers put their tile into a formula window or a dialog.
**
** Message arguments are C++ records in memory (every one starts with the
** OMMessage header), declared with the message codes in
** browser_messages.h; the stored forms are little-endian like every stored
** block of a document.
*/
#ifndef NB_INCLUDE_BROWSERS_H
#define NB_INCLUDE_BROWSERS_H

#include "browser_messages.h"
#include "list_control.h"
#include "om.h"
#include "om_protocols.h"
#include "platform/menus/menus.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/types.h"
#include "variable_usage.h"

struct EventContext;

extern "C" {

/* Tile interface functions: each sends one message and returns its status
   unless said otherwise. */
OMStatus BrowserTileAssignWindow(ObjectID tile, WindowPtr window);
OMStatus BrowserTileSetRect(ObjectID tile, const Rect* rect);
OMStatus BrowserTileAssignController(ObjectID tile, ObjectID controller, UInt32 data);
OMStatus BrowserTileSetFontNSize(ObjectID tile, SInt16 font, SInt16 size);
/* The tile takes the table. */
OMStatus BrowserTileConfigureButtons(ObjectID tile, SInt16 count, Handle table, SInt16 height, UInt32 style);
OMStatus BrowserTileConfigurePopUps(ObjectID tile, SInt16 count, Handle table);
OMStatus ConfigureBrowserTileList(ObjectID tile, Boolean growBox, Boolean multiple, Boolean extend);
OMStatus DrawBrowserTile(ObjectID tile);
OMStatus MouseOnBrowserTile(ObjectID tile, EventContext* context);
OMStatus BrowserTileSetActivation(ObjectID tile, UInt32 state);
OMStatus ActivateBrowserTile(ObjectID tile);
OMStatus DeactivateBrowserTile(ObjectID tile);
/* The current item of pop-up n; 0 when there is none. */
UInt16 ReturnCurrentPopUpItem(ObjectID tile, SInt16 n);
/* The selected lines as a new handle of u32 line numbers the caller
   disposes; 0 and nil on failure. */
OMStatus ReturnCurrentListSelection(ObjectID tile, UInt16* count, Handle* lines);
OMStatus InvalBrowserTileList(ObjectID tile);
/* The tile's own hierarchy (not a copy); nil on failure. */
OMStatus ReturnCurrentHierarchy(ObjectID tile, HierarchicalList* hierarchy);
OMStatus SelectThisBrowserTileLine(ObjectID tile, UInt16 line);
OMStatus UnselectThisBrowserTileLine(ObjectID tile, UInt16 line);
OMStatus BrowserTileCurrentPopUpItem(ObjectID tile, SInt16 n, UInt16* item);
/* The tile adopts the hierarchy, also when it refuses it. */
OMStatus SetCurrentHierarchy(ObjectID tile, HierarchicalList hierarchy);
OMStatus BrowserTileTellController(ObjectID tile, ObjectID* controller);
UInt32 BrowserTileReturnActivation(ObjectID tile);
OMStatus HideBrowserTileButtons(ObjectID tile);
OMStatus UnselectAllBrowserTileLines(ObjectID tile);
OMStatus TurnBrowserTileLineTrackingOn(ObjectID tile);
SInt16 ReturnListLineSelectedCount(ObjectID tile);
OMStatus ShowBTListSelection(ObjectID tile);
OMStatus RedrawBrowserTileLines(ObjectID tile, SInt32 count, Handle lines);
OMStatus SetCurrentPopUpItem(ObjectID tile, SInt16 n, SInt16 item);
/* A new region the caller disposes; nil on failure. */
RgnHandle GetBrowserTileLinesRgn(ObjectID tile, SInt32 count, Handle lines);

/* Browser creation and configuration. */
OMStatus CreateVariableBrowser(ObjectID* browser);
OMStatus PlaceVariableBrowserWindow(ObjectID browser);
OMStatus AttachVariableBrowserToWindow(WindowPtr window, ObjectID* browser);
OMStatus AttachVariableBrowserToDialog(WindowPtr window, ObjectID* browser);
OMStatus ToggleBrowserWindow(ObjectID browser);
OMStatus GetBrowserWindowObject(ObjectID windowObject, ObjectID* tile);
OMStatus GrazerSetSource(ObjectID browser, ObjectID object);
/* 2190: the browser takes the window as its source and asks it again what
   to list. */
OMStatus GrazerSetWindowSource(ObjectID browser, ObjectID window);
OMStatus GrazerRefreshNow(ObjectID browser, ObjectID object);
/* From now on a press on a variable's line is a drag that ends with 2195
   to the browser's window object. */
OMStatus GrazerStartDrags(ObjectID browser);
OMStatus GrazerSetOption2180(ObjectID browser, ClassID classID);
OMStatus GrazerSetOption2183(ObjectID browser, UInt32 mode);
OMStatus GrazerAddSourceClass(ObjectID browser, ClassID classID);
OMStatus GrazerGetSourceClasses(ObjectID browser, UInt32* count, Handle* classes);
OMStatus GrazerGetWindow(ObjectID browser, ObjectID* window);
OMStatus GrazerSetWindow(ObjectID browser, ObjectID window, Boolean floating);
OMStatus GrazerSetTile(ObjectID browser, ObjectID tile);
OMStatus GrazerSetWindowAndTile(ObjectID browser, ObjectID window, ObjectID tile, Boolean floating);
OMStatus GrazerUnselectAll(ObjectID browser);
OMStatus GrazerSelectVariable(ObjectID browser, ObjectID variable, SInt16 level);
ObjectID GrazerGetLineVariable(ObjectID browser, SInt16 line);

/* The application's floating variables browser (0 when none). */
ObjectID VariableBrowser(void);
void SetVariableBrowser(ObjectID browser);
OMStatus ConfigureVariableBrowser(ObjectID object);
OMStatus ConfigureAllFloatingBrowsers(ObjectID object);
ObjectID GetVariableBrowserSource(void);
/* Message 1752 with kind 2: the caller owns the handle (count 0 when it
   could not be copied). */
OMStatus TellMeYourVariables(ObjectID object, UInt32* count, Handle* variables);
Boolean GrazerIsHidden(ObjectID browser);

/* The application's floating results browser (0 when none); it lists the
   analyses of the view set it is pointed at. */
OMStatus CreateResultsBrowser(ObjectID* browser);
ObjectID ResultsBrowser(void);
OMStatus ConfigureResultsBrowser(ObjectID object);

/* One variable of the front data set chosen by the user; 0 when cancelled
   or when something failed. `accepted` has bit n set for appearance n. */
ObjectID GetUserSpecifiedVariable(ConstStr255Param prompt, UInt8 accepted);

}  // extern "C"

#endif
