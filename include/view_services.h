/*
** What the analysis layer and the shell ask of the view windows above
** them. The views define these (view/view_analyses.cpp,
** view/view_drawing.cpp, view/view_records.cpp, view/view_class.cpp); they
** are named here so that the lower layers can call them without including
** the views' own headers.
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

/* The view class's setting that views from templates take the class's
   text font and size (0 when the class has no settings). */
UInt8 ViewSetClassFlag15(void);
/* The front view, when the front window is one, and each of its items
   take the class's text font and size; the view is redrawn. */
void ViewTemplateFromFrontView(void);
}

#endif
