/*
** Stand-ins for the views and results tables' routines the analysis
** framework calls, until that work is built: the default role lists (real
** logic over the string lists), the view's busy mark and drawing
** suspension, which without views only count for tests, and the view
** class's store-results setting.
*/
#ifndef NB_PENDING_VIEWS_H
#define NB_PENDING_VIEWS_H

#include "om.h"

extern "C" {
/* Message 1000's default answer: roles 1, -1 and 8. */
OMStatus DefaultRoleDescriptions(SInt16* count, Handle* descriptions);
/* Message 1753's default answer: roles 1, 2, -1 and 8. */
OMStatus DefaultRoleSummary(SInt16* count, Handle* entries);
/* Marks the view busy-stopped, which switches its analysis set's
   calculation off. */
void ViewBeginBusy(ObjectID view);
void ViewSuspendDrawing(ObjectID view);
void ViewResumeDrawing(ObjectID view);
void ViewFlushPendingInval(ObjectID view);
void ViewForceDrawingOn(ObjectID view, SInt16* count);
void ViewSetDrawingRequestCount(ObjectID view, SInt16 count);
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

#endif
