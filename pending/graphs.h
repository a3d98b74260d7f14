/*
** Stand-ins for the graphs' axes, plots and plot drawing, until that work
** is built: the axis base answers the axis protocol as its base class does
** and keeps what it was told (for tests), the two routines of the plot
** drawing and axis base the graph layout calls, and the plot symbols the
** drawing palette shows.
*/
#ifndef NB_PENDING_GRAPHS_H
#define NB_PENDING_GRAPHS_H

#include "om.h"
#include "platform/quickdraw/quickdraw.h"

/* What an axis stand-in was told. */
struct PendingAxisState {
  ObjectID graph = 0;
  Point start{};
  Point end{};
  SInt32 labelSide = -1;
  SInt32 lineCount = 0;      /* 620s that changed the line */
  double lower = 0;
  double upper = 0;
  SInt32 fits = 0;           /* 621 and 644 */
  UInt8 framed = 0;
  SInt16 endInset = 0;
};
/* Nil for an object no axis stand-in answered. */
PendingAxisState* PendingAxisOf(ObjectID axis);

extern "C" {
/* Two plots' axis kinds combined into the kind both can be drawn on. */
SInt32 CombineAxisKinds(SInt32 a, SInt32 b);
/* Gives two axes the same range: the lower lower and the higher upper. */
void AxisUnifyRanges(ObjectID x, ObjectID y);
/* A plot symbol of a kind and size centred on a point with the current
   pen; the stand-in frames a square of that size for every kind. */
void DrawPlotSymbol(UInt32 kind, SInt16 size, Point centre);
}

#endif
