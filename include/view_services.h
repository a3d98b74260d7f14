/*
** What the analysis layer asks of the view windows above it. The views
** define these (view/view_analyses.cpp, view/view_drawing.cpp); they are named here so that the
** analyses can call them without including the views' own headers.
*/
#ifndef NB_INCLUDE_VIEW_SERVICES_H
#define NB_INCLUDE_VIEW_SERVICES_H

#include "om.h"

extern "C" {
/* Message 1000's default answer (roles 1, -1 and 8) and message 1753's
   (roles 1, 2, -1 and 8) for analysis classes that do not answer them. */
OMStatus DefaultRoleDescriptions(SInt16* count, Handle* descriptions);
OMStatus DefaultRoleSummary(SInt16* count, Handle* entries);
/* A calculation the user stopped pauses the view's calculation. */
void ViewBeginBusy(ObjectID view);
/* The view class's keepResults byte (on when the class has no settings),
   which decides whether a document keeps analysis results. */
UInt8 ViewSetClassFlag14(void);
/* Message 1456 with an object to a view's page composite, when the view
   has one. */
void ViewSend1456(ObjectID view, ObjectID object);

/* Nestable suspension of a view's drawing (resuming never goes below
   zero); invalidations are collected meanwhile and flushed on request. */
void ViewSuspendDrawing(ObjectID view);
void ViewResumeDrawing(ObjectID view);
void ViewFlushPendingInval(ObjectID view);
/* Sets the request count; 0 turns drawing on. */
void ViewSetDrawingRequestCount(ObjectID view, SInt16 count);
/* Turns drawing on at once, answers the count it had, and invalidates
   what was missed meanwhile. */
void ViewForceDrawingOn(ObjectID view, SInt16* count);
}

#endif
