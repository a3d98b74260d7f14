/*
** Stand-ins for placing an item in a view and for the view item messages
** the analysis framework sends to display objects, until the view work is
** built; for tests, what a display object holds.
*/
#ifndef NB_PENDING_VIEW_DISPLAYS_H
#define NB_PENDING_VIEW_DISPLAYS_H

#include <string>
#include <vector>

#include <analysis_display.h>  /* the exported one, not this folder's */
#include "view_set.h"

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
}

/* Tests: what a display object was told; innards and notes (their texts,
   top to bottom) are read from the display's record. */
struct PendingDisplayObjectState {
  std::vector<ObjectID> innards;
  SInt32 syncs = 0;
  SInt32 volatileDrops = 0;
  UInt8 graphSetting = 0;
};
/* Nil when the object is none the stand-ins know. */
PendingDisplayObjectState* PendingDisplayObjectOf(ObjectID object);

#endif
