/*
** Plotted lines and curves over a graph (TPlottedLine 133, the straight
** line 134, the curve 135 and the category curve 136): what an analysis
** that wants a curve drawn answers. The plot sends 1060 to its analysis
** display, which passes it to the result behind it; the result gives its
** evaluator and a context, and 1061 (CurveReleaseMessage of analysis.h:
** the plot, the item type and number as two i16 in `second`, the context
** in `block`) releases the context when the sampling is over.
**
** An evaluator answers y for x (or t across the levels of a category
** axis); a NaN or an infinite answer means the curve has no point there.
*/
#ifndef NB_INCLUDE_PLOTTED_LINES_H
#define NB_INCLUDE_PLOTTED_LINES_H

#include "analysis.h"
#include "om.h"

typedef double (*CurveEvaluatorProc)(double x, Ptr context);

/* 1060 {plot, item type, item number; evaluator, context and given out}. */
struct CurveRequestMessage {
  OMMessage header;
  ObjectID plot;
  SInt16 itemType;
  SInt16 itemNumber;
  CurveEvaluatorProc evaluator;
  Ptr context;
  UInt8 given;
};

#endif
