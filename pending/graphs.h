/*
** Stand-ins for the graph and its plot drawing primitives, until that work
** is built.
*/
#ifndef NB_PENDING_GRAPHS_H
#define NB_PENDING_GRAPHS_H

#include "finger.h"
#include "om.h"
#include "platform/quickdraw/quickdraw.h"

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
void InvalItemInterior(ObjectID item);
void FormatPlotNumber(float value, UInt8 alternate, const Finger* format, Str255 text);

}  // extern "C"

#endif
