/*
** Stand-ins for the graph record and the graph services a graph's change
** reactions call, until the graphs work is built. The record is the
** display object's, then the graph's axis lists, legend, up-to-date flags
** and reaction-pending byte; the services note their calls for tests.
** Also the graph class settings the axes and level styles read.
*/
#ifndef NB_PENDING_GRAPHS_H
#define NB_PENDING_GRAPHS_H

#include "display_objects.h"
#include "platform/quickdraw/quickdraw.h"

struct GraphRecord {
  DisplayObjectRecord display;   /* its innard list is the plot list */
  Handle axes1;
  Handle axes2;
  ObjectID legend;
  UInt8 layoutCurrent;
  UInt8 legendCurrent;
  UInt8 axisScalesCurrent;
  UInt8 equalAxesCurrent;
  UInt8 changeDeferred;
};

/* Nil when the handle holds no graph record. */
GraphRecord* GraphRecordOf(Handle data);

extern "C" {
void GraphRelayout(Handle data, ObjectID graph);
void GraphUpdateLegend(Handle data, ObjectID graph);
void GraphEqualizeAxes(Handle data, ObjectID graph);
void GraphSetAxisTitles(Handle data, ObjectID graph);
/* Invalidates the item's bounds inset by 1 in its view. */
void InvalItemInterior(ObjectID item);
}

/* Tests: the stand-in services' calls. */
struct PendingGraphCalls {
  SInt32 relayouts = 0;
  SInt32 legendUpdates = 0;
  SInt32 equalizes = 0;
  SInt32 axisTitles = 0;
  SInt32 interiorInvals = 0;
};
PendingGraphCalls& PendingGraphCallsMade();

/* ---- Graph class settings (the level styles and default styles read
   them) until the graph class builds them: a 226-byte handle holding
   the tick labels' flavour 1 and 2 digits (offsets 8, 10), the default series fill patterns (offset 16), marker kinds (48),
   colours (112), marker size 3.5 (216) and variation mode 1 (220). ---- */
extern "C" Handle GraphGetClassSettings(void);

#endif
