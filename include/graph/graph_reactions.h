/*
** How a graph brings its layout, axes, legend and titles up to date after
** its plots or their data changed: its answers to a change notice (25), to
** the refresh request (1408) and to its analysis set's calculation switch
** (1304), and the reaction they share. While the graph's view is busy
** calculating only the first reaction runs; the others wait for 1304 or
** 1408, so a long calculation does not lay the graph out over and over.
**
** The graph's data handle is passed with the graph; its record (the
** display object's fields, then the axis lists, the legend, the four
** up-to-date flags and the reaction-pending byte) belongs to the graphs.
*/
#ifndef NB_INCLUDE_GRAPH_REACTIONS_H
#define NB_INCLUDE_GRAPH_REACTIONS_H

#include "om.h"

/* Messages a reaction sends, and the one that asks for it. */
enum : SInt32 {
  kGraphCalculationSwitch = 1304,
  kAxisUpdateScales = 633,
  kAxisUpdateTitles = 634,
  kPlottedLineUpdate = 665,
  kLegendRebuild = 1550,
  kLegendLayOut = 1551,
};

/* 665 to a plotted line: 0 when the graph brings all its parts up to
   date, 1 when a change notice touched the line. */
struct PlottedLineUpdateMessage {
  OMMessage header;
  UInt8 touched;
};

/* The busy note while a graph waits for its view: STR# 20100 item 3. */
constexpr SInt16 kGraphNotesList = 20100;
constexpr SInt16 kGraphBusyNote = 3;

extern "C" {

/* The common reaction: brings the flagged parts up to date (`enquirer`,
   when given, says which plotted lines a notice touched). */
OMStatus GraphReactToChanges(Handle data, ObjectID graph, UInt8 relayout, UInt8 interior, UInt8 axes, UInt8 titles,
                             Handle enquirer);
/* 25: forgets disposed plots, reacts to what is out of date, and passes
   the notice on to the display object. */
OMStatus GraphHandleChangeNotice(Handle data, ObjectID graph, Handle enquirer, OMMessage* message);
/* 1408: every part brought up to date. */
OMStatus GraphRefresh(Handle data, ObjectID graph);
/* 1304: the parts that are out of date brought up to date; 3 without data. */
OMStatus GraphCatchUp(Handle data, ObjectID graph);
/* The item's text size (536 with the size bit), else 0. */
SInt16 ItemTextSize(ObjectID item);

}  // extern "C"

#endif
