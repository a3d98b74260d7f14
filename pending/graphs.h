/*
** Stand-ins for the graphs' routines that other subsystems call, until the
** graphs work is built: the plot symbols the drawing palette shows.
*/
#ifndef NB_PENDING_GRAPHS_H
#define NB_PENDING_GRAPHS_H

#include "platform/quickdraw/quickdraw.h"

extern "C" {
/* A plot symbol of a kind and size centred on a point with the current
   pen; the stand-in frames a square of that size for every kind. */
void DrawPlotSymbol(UInt32 kind, SInt16 size, Point centre);
}

#endif
