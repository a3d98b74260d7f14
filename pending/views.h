/*
** Stand-ins for the views and results tables' routines the analysis
** framework calls, until that work is built: the default role lists (real
** logic over the string lists), the view's busy mark and drawing
** suspension, which without views only count for tests, and the view
** class's store-results setting.
**
** For item tests, a scripted mouse track over the headless display.
**
** ViewStandInAttach gives any object a real view record without a window
** and a page composite, so that items can be exercised on their own.
*/
#ifndef NB_PENDING_VIEWS_H
#define NB_PENDING_VIEWS_H

#include <string>
#include <vector>

#include "variable_usage.h"
#include "view_items.h"
#include "view_set.h"
#include "view_text.h" /* DoAlignItemsDialog, which the arrange menu runs */

extern "C" {
/* Message 1000's default answer: roles 1, -1 and 8. */
OMStatus DefaultRoleDescriptions(SInt16* count, Handle* descriptions);
/* Message 1753's default answer: roles 1, 2, -1 and 8. */
OMStatus DefaultRoleSummary(SInt16* count, Handle* entries);
/* Marks the view busy-stopped, which switches its analysis set's
   calculation off. */
void ViewBeginBusy(ObjectID view);
void ViewSend1456(ObjectID view, ObjectID object);
/* The view class's setting for storing analysis results with documents
   (on when the class has no settings, as now); tests may turn it off. */
Boolean ViewClassStoresResults(void);
void SetViewClassStoresResultsForTesting(Boolean on);
}

/* Tests: how often ViewBeginBusy ran, and the view of the last call. */
SInt32 PendingViewBusyCount();
ObjectID PendingLastBusyView();
void PendingViewsReset();

/* ---- Stand-in controls ---- */

/* Gives an object a view record and a page composite (in the object's
   document); answers the record, nil when the composite cannot be made. */
ViewRecord* ViewStandInAttach(ObjectID viewObject);
/* Forgets every view record (their page composites are disposed). */
void ViewStandInReset(void);
/* Scripts the headless display's mouse for the next tracking loop: the
   button goes down at the first point (that mouse-down is taken out of the
   queue at once), each point is seen by one poll of the loop, and the
   button comes up at the last. Points are screen points, which are the
   view coordinates of a view without a window. Shift is held throughout
   when asked (an empty track only sets the Shift state). */
void ViewStandInScriptMouse(const std::vector<Point>& track, bool shiftHeld = false);

/* What the results browser asks of a view until views are built: the
   messages' layouts, and the view's selection services, which note their
   calls for tests. */
enum : SInt32 {
  kViewReturnComposite = 1453,
  kViewSelectedToViewObject = 1455,
  kViewAnalysisDisplays = 1755,
  kItemSelectedByBrowser = 559,
};
struct ViewCompositeMessage { /* 1453 */
  OMMessage header;
  ObjectID composite; /* out */
};
struct ViewAnalysisDisplaysMessage { /* 1755 */
  OMMessage header;
  UInt32 one;
  UInt8 selectedOnly;
  SInt16 count;    /* out */
  Handle displays; /* out: u32 display identifiers */
  UInt8 made;      /* out: the handle is the caller's */
};

extern "C" {
OMStatus ViewSendToSelectedItem(ObjectID view, SInt32 code);
OMStatus ViewSendToViewObject(ObjectID view, SInt32 code);
OMStatus SelectViewItemOfObject(ObjectID view, ObjectID object);
OMStatus ViewScrollItemIntoView(ObjectID view, ObjectID object);
}

/* Tests: the calls above, one line each ("item 559", "view 1455",
   "select <id>", "scroll <id>"). */
std::vector<std::string>& PendingViewSelectionCalls();

/* What the analysis browser asks of a view until views are built: the
   distinct analyses behind the selected display objects (a new handle the
   caller disposes; count 0 and nil when none). Tests say what a view
   holds. */
extern "C" {
OMStatus DetermineSelectedAnalyses(ObjectID view, UInt8 unused, SInt32* count, Handle* analyses);
}
void PendingSetSelectedAnalyses(ObjectID view, const std::vector<ObjectID>& analyses);
void PendingClearViewSelections();


#endif
