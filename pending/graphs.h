/*
** Stand-ins for the graph record and the graph services a graph's change
** reactions call, until the graphs work is built. The record is the
** display object's, then the graph's axis lists, legend, up-to-date flags
** and reaction-pending byte; the services note their calls for tests.
** Also the plot symbols the drawing palette shows, and the graph class
** settings and the plot drawing primitives the axes use.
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

extern "C" {
/* A plot symbol of a kind and size centred on a point with the current
   pen; the stand-in frames a square of that size for every kind. */
void DrawPlotSymbol(UInt32 kind, SInt16 size, Point centre);
}

#include "finger.h"
#include "om.h"

/* ---- Axes' block: the graph class settings and the drawing primitives
   the axes use ---- */

/* The pen of a plot line: colour, Fixed width, item of 'PAT#' 128. */
struct LineStyle {
  RGBColor color;
  Fixed width;
  SInt16 pattern;
};

extern "C" {

/* The graph class's settings handle; nil until the graph class exists. */
Handle GraphGetClassSettings(void);

void MakeLineStyle(const RGBColor* color, Fixed width, SInt16 pattern, LineStyle* style);
Boolean LineStyleWidthIsValid(Fixed width);
void PushLineStyle(const LineStyle* style, PenState* saved);
void SetPenSaturation(SInt16 percent);
void DrawDottedStroke(UInt8 vertical, SInt16 length);
void FormatPlotNumber(float value, UInt8 alternate, const Finger* format, Str255 text);

}  // extern "C"

#endif
