/*
** Stand-ins for the views and results tables' routines the analysis
** framework calls, until that work is built (and the declarations of the
** default role lists and the busy mark, which the views define).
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
/* Declared here for the analysis layer below the views, which defines
   them (view/view_analyses.cpp): message 1000's default answer (roles 1,
   -1 and 8), message 1753's (roles 1, 2, -1 and 8), and a calculation the
   user stopped, which pauses the view's calculation. */
OMStatus DefaultRoleDescriptions(SInt16* count, Handle* descriptions);
OMStatus DefaultRoleSummary(SInt16* count, Handle* entries);
void ViewBeginBusy(ObjectID view);
}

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

#endif
