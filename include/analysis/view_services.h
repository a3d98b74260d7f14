/*
** What the analysis framework and the shell ask of the view windows above
** them, as a hook record the views install while the library loads
** (view/view_service_hooks.cpp). A view is named by its object id, never
** by its record, so nothing below the views knows their layout.
** Uninstalled, each call answers as a program without views would: nothing
** happens, a query answers 0, a request answers kOMNotHandled.
*/
#ifndef NB_INCLUDE_VIEW_SERVICES_H
#define NB_INCLUDE_VIEW_SERVICES_H

#include "om.h"

struct ViewServiceHooks {
  /* Message 1000's default answer (roles 1, -1 and 8) and message 1753's
     (roles 1, 2, -1 and 8) for analysis classes that do not answer them. */
  OMStatus (*defaultRoleDescriptions)(SInt16* count, Handle* descriptions);
  OMStatus (*defaultRoleSummary)(SInt16* count, Handle* entries);
  /* A calculation the user stopped pauses the view's calculation. */
  void (*beginBusy)(ObjectID view);
  /* The view class's keepResults byte (on when the class has no
     settings), which decides whether a document keeps analysis results. */
  UInt8 (*keepResultsSetting)(void);
  /* Message 1456 with an object to a view's page composite, when the
     view has one. */
  void (*send1456)(ObjectID view, ObjectID object);
  /* Nestable suspension of a view's drawing (resuming never goes below
     zero); invalidations are collected meanwhile and flushed on request.
     Setting the request count to 0 turns drawing on; forcing it on
     answers the count it had and invalidates what was missed. */
  void (*suspendDrawing)(ObjectID view);
  void (*resumeDrawing)(ObjectID view);
  void (*flushPendingInval)(ObjectID view);
  void (*setDrawingRequestCount)(ObjectID view, SInt16 count);
  void (*forceDrawingOn)(ObjectID view, SInt16* count);
  /* The view class's setting that views from templates take the class's
     text font and size, and applying it to the front view. */
  UInt8 (*templateFontSetting)(void);
  void (*templateFromFrontView)(void);
  /* Display objects: the view's page composite (false when the object is
     no view), placing an item on top of the page (1525), invalidating a
     rect of the view, attaching an item (501), its extent (516), selecting
     it (560), a graph's setting (613) and taking an item off its view. */
  Boolean (*pageComposite)(ObjectID view, ObjectID* composite);
  void (*placeAndAddItem)(ObjectID view, ObjectID item);
  void (*invalRect)(ObjectID view, const Rect* rect);
  OMStatus (*itemAttach)(ObjectID item, ObjectID view, ObjectID owner);
  OMStatus (*itemExtent)(ObjectID item, Rect* extent);
  void (*selectItem)(ObjectID item);
  void (*graphStoreSetting)(ObjectID graph, UInt8 setting);
  void (*itemTakeOffView)(ObjectID item);
};

extern "C" {
/* The record is copied; nullptr removes what was installed. */
void InstallViewServiceHooks(const ViewServiceHooks* hooks);
}

/* The calls through the record, named as the views name the services. */
namespace nbviews {
OMStatus DefaultRoleDescriptions(SInt16* count, Handle* descriptions);
OMStatus DefaultRoleSummary(SInt16* count, Handle* entries);
void ViewBeginBusy(ObjectID view);
UInt8 ViewSetClassFlag14();
void ViewSend1456(ObjectID view, ObjectID object);
void ViewSuspendDrawing(ObjectID view);
void ViewResumeDrawing(ObjectID view);
void ViewFlushPendingInval(ObjectID view);
void ViewSetDrawingRequestCount(ObjectID view, SInt16 count);
void ViewForceDrawingOn(ObjectID view, SInt16* count);
UInt8 ViewSetClassFlag15();
void ViewTemplateFromFrontView();
bool ViewPageComposite(ObjectID view, ObjectID* composite);
void ViewPlaceAndAddItem(ObjectID view, ObjectID item);
void ViewInvalRect(ObjectID view, const Rect* rect);
OMStatus ViewItemAttach(ObjectID item, ObjectID view, ObjectID owner);
OMStatus ViewItemExtent(ObjectID item, Rect* extent);
void SelectViewItem(ObjectID item);
void GraphStoreSetting(ObjectID graph, UInt8 setting);
void ViewItemTakeOffView(ObjectID item);
}  // namespace nbviews

#endif
