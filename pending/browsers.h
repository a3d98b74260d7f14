/*
** Stand-ins for the floating browsers and the formula keyword categories
** that the application object makes at program start, until they are
** built: nothing is made and each answers 0. Calls are counted for tests.
*/
#ifndef NB_PENDING_BROWSERS_H
#define NB_PENDING_BROWSERS_H

#include "om.h"
#include "platform/windows/windows.h"

extern "C" {
OMStatus CreateVariablesBrowser(ObjectID* browser);
OMStatus CreateResultsBrowser(ObjectID* browser);
/* The keyword category set of that name (formulas). */
ObjectID CreateKeywordCategorySet(ConstStr255Param name);
/* The templates menu (File menu). */
void BuildTemplatesMenu(void);
}

/* The browser tiles a formula window keeps, until the tiles are built:
   each answers 0 and does nothing; no variables browser is attached. */
struct EventContext;
extern "C" {
OMStatus BrowserTileAssignWindow(ObjectID tile, WindowPtr window);
OMStatus BrowserTileSetRect(ObjectID tile, const Rect* rect);
OMStatus BrowserTileAssignController(ObjectID tile, ObjectID controller, UInt32 data);
OMStatus BrowserTileSetFontNSize(ObjectID tile, SInt16 font, SInt16 size);
OMStatus DrawBrowserTile(ObjectID tile);
OMStatus MouseOnBrowserTile(ObjectID tile, EventContext* context);
OMStatus BrowserTileSetActivation(ObjectID tile, UInt32 state);
OMStatus HideBrowserTileButtons(ObjectID tile);
OMStatus AttachVariableBrowserToWindow(WindowPtr window, ObjectID* browser);
/* A columns browser's options: 2180 adds a class to the classes it lists,
   2183 switches what it lists (5: the levels of its source's variable). */
OMStatus GrazerSetOption2180(ObjectID grazer, UInt32 value);
OMStatus GrazerSetOption2183(ObjectID grazer, UInt32 value);
}

/* The order in which the stand-ins were called, one letter each:
   'T' templates, 'V' variables, 'R' results, 'K' keywords. */
const char* PendingBrowserCalls();
void PendingBrowsersReset();

#endif
