/*
** The pie chart's slice angles, apart from the arc items that show them.
*/
#ifndef NB_GRAPH_PLOT_PIE_INTERNAL_H
#define NB_GRAPH_PLOT_PIE_INTERNAL_H

#include <optional>
#include <vector>

#include "platform/types.h"

namespace nbpie {

/* A slice in the arc item's degrees: 0 at twelve o'clock, clockwise. */
struct PieArc {
  SInt16 start;
  SInt16 arc;
};

/* One answer per value in row order. `total` is the values' total from
   their summary: when it is zero, negative or not a number there are no
   slices at all; a missing or negative value has no slice and takes no
   angle. The slices share 360 degrees in proportion to their values. */
std::vector<std::optional<PieArc>> PieArcs(const std::vector<double>& values, double total);

}  // namespace nbpie

#endif
