/*
** Stand-ins for the browser tiles and browsers until that work is built:
** class dispatchers that inherit everything (pending_classes.h), and the
** browsers, keyword categories and templates menu the application object
** makes at start, recorded only.
*/
#include "pending/browsers.h"

#include <string>

#include "pending/pending_classes.h"

PENDING_CLASS(TGrazer)
PENDING_CLASS(TBrowserTile)
PENDING_CLASS(TVariableGrazer)
PENDING_CLASS(TBrowserTileWindow)
PENDING_CLASS(TMapVarGrazer)
PENDING_CLASS(TResultsGrazer)

namespace {
std::string gCalls;
}  // namespace

const char* PendingBrowserCalls() { return gCalls.c_str(); }
void PendingBrowsersReset() { gCalls.clear(); }

extern "C" {
OMStatus CreateVariablesBrowser(ObjectID* browser) {
  gCalls += 'V';
  *browser = 0;
  return kOMDone;
}
OMStatus CreateResultsBrowser(ObjectID* browser) {
  gCalls += 'R';
  *browser = 0;
  return kOMDone;
}
ObjectID CreateKeywordCategorySet(ConstStr255Param) {
  gCalls += 'K';
  return 0;
}
void BuildTemplatesMenu(void) { gCalls += 'T'; }
}

extern "C" {
OMStatus BrowserTileAssignWindow(ObjectID, WindowPtr) { return kOMDone; }
OMStatus BrowserTileSetRect(ObjectID, const Rect*) { return kOMDone; }
OMStatus BrowserTileAssignController(ObjectID, ObjectID, UInt32) { return kOMDone; }
OMStatus BrowserTileSetFontNSize(ObjectID, SInt16, SInt16) { return kOMDone; }
OMStatus DrawBrowserTile(ObjectID) { return kOMDone; }
OMStatus MouseOnBrowserTile(ObjectID, EventContext*) { return kOMDone; }
OMStatus BrowserTileSetActivation(ObjectID, UInt32) { return kOMDone; }
OMStatus HideBrowserTileButtons(ObjectID) { return kOMDone; }
OMStatus AttachVariableBrowserToWindow(WindowPtr, ObjectID* browser) {
  *browser = 0;
  return kOMDone;
}
OMStatus GrazerSetOption2180(ObjectID, UInt32) { return kOMDone; }
OMStatus GrazerSetOption2183(ObjectID, UInt32) { return kOMDone; }
}
