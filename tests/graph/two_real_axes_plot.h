/*
** A plot's answers to its graph for two real axes, shared by the graph
** tests and the graph benchmark: the axis kinds and the gathered bounds.
*/
#ifndef NB_TESTS_GRAPH_TWO_REAL_AXES_PLOT_H
#define NB_TESTS_GRAPH_TWO_REAL_AXES_PLOT_H

#include "graphs.h"

namespace graphplot {

/* Answers a graph's questions of a plot drawn against two real axes over
   the given x and y ranges: the axis kinds and the gathered bounds. False
   for any other code. */
inline bool AnswerTwoRealAxes(OMMessage* m, float xLow, float xHigh, float yLow, float yHigh) {
  if (m->code == kPlotAxisKinds) {
    auto& a = OMArgs<PlotAxisKindsMessage>(m);
    a.kinds[0] = a.kinds[1] = kAxisKindReal;
    return true;
  }
  if (m->code != kPlotAxisBounds) return false;
  PlotAxisBounds* b = OMArgs<PlotAxisBoundsMessage>(m).bounds;
  b[0].lower = xLow;
  b[0].upper = xHigh;
  b[1].lower = yLow;
  b[1].upper = yHigh;
  return true;
}

}  // namespace graphplot

#endif
