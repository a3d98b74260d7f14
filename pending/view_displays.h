/*
** Stand-ins for the plots the analysis framework makes in graphs, and for
** placing an item in a view, until the plots are built. The plots keep
** their display object and source record.
*/
#ifndef NB_PENDING_VIEW_DISPLAYS_H
#define NB_PENDING_VIEW_DISPLAYS_H

#include <string>
#include <vector>

#include <analysis_display.h>  /* the exported one, not this folder's */
#include "pending/views.h"

extern "C" {
/* Places an item in the view and adds it on top of the page (1525). */
void ViewPlaceAndAddItem(ViewRecord* view, ObjectID item);
/* Attaching an item to a view and an owner (501): defined by the drawing
   layer's item interface, named here for the analysis layer below it. */
OMStatus ViewItemAttach(ObjectID item, ObjectID view, ObjectID owner);
/* The view item messages the framework sends to display objects: the
   extent (516), select (560), a graph's setting (613), and taking an item
   off its view (519 its view, 545 invalidate, 1526 off the view's page). */
OMStatus ViewItemExtent(ObjectID item, Rect* extent);
void SelectViewItem(ObjectID item);
void GraphStoreSetting(ObjectID graph, UInt8 setting);
void ViewItemTakeOffView(ObjectID item);
OMStatus PendingInnardDispatch(OMMessage* message);
}

/* Tests: what a display object or innard was told; innards and notes
   (their texts, top to bottom) are read from the display's record. */
struct PendingDisplayObjectState {
  std::vector<ObjectID> innards;
  SInt32 syncs = 0;
  SInt32 volatileDrops = 0;
  UInt8 graphSetting = 0;
};
struct PendingInnardState {
  ObjectID owner = 0;
  DisplaySourceRecord source{};
};
/* Nil when the object is none the stand-ins know. */
PendingDisplayObjectState* PendingDisplayObjectOf(ObjectID object);
PendingInnardState* PendingInnardOf(ObjectID innard);

#endif
