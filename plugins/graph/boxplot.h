/*
** The box plot of the Graph module: each continuous variable (role 1) in
** each cell of the grouping variables (role 2) and each group of the split
** variables (role 8) summarised by its 10th, 25th, 50th, 75th and 90th
** percentiles, a notch around the median, and the values outside the
** 10th-90th range as separate points. Cell c for split group s, grouping
** cell g and variable v is ((s - 1) x groupCount + (g - 1)) x varCount + v.
**
** These records live only in memory; their stored forms are written field
** by field.
*/
#ifndef NB_PLUGINS_GRAPH_BOXPLOT_H
#define NB_PLUGINS_GRAPH_BOXPLOT_H

#include "data_access.h"
#include "platform/types.h"

namespace boxplot {

enum : UInt32 { kBoxCode = 'BOXP', kBoxResultCode = 'BOXR', kBoxDisplayCode = 'BOXD' };

/* A cell's status until it is finished. */
constexpr SInt16 kCellUnfinished = 400;

/* The fixed part of boxStats: p10, p25, median - notch, median,
   median + notch, p75, p90; the outliers follow. */
enum : SInt32 {
  kBoxP10 = 0,
  kBoxP25,
  kBoxNotchLow,
  kBoxMedian,
  kBoxNotchHigh,
  kBoxP75,
  kBoxP90,
  kBoxFixedCount
};

/* The notch half-width is kNotchFactor x (p75 - p25) / sqrt(n). */
constexpr double kNotchFactor = 1.57;

struct BoxCell {
  SInt16 status;
  SInt32 outlierCount;
  Handle boxStats; /* kBoxFixedCount + outlierCount f64 */
  Handle values;   /* the gathered values until the cell is finished */
};

struct BoxPlotResults {
  SInt16 subsetCount;
  SInt16 groupCount;
  SInt16 varCount;
  SInt32 cellCount;
  SubsetInfoHandle groupInfo;
};

inline Size BoxPlotResultsSize(SInt64 cellCount) {
  return Size(sizeof(BoxPlotResults) + sizeof(BoxCell) * size_t(cellCount < 0 ? 0 : cellCount));
}
inline BoxPlotResults* BoxResultsOf(Handle results) { return reinterpret_cast<BoxPlotResults*>(*results); }
/* Cell c, 1-based. */
inline BoxCell* BoxCellOf(Handle results, SInt32 c) {
  return reinterpret_cast<BoxCell*>(*results + sizeof(BoxPlotResults)) + (c - 1);
}

/* Sorts a cell's values and makes its statistics and outliers, then frees
   the values (status 0). A cell without values is left as it is; when the
   statistics cannot be allocated the status is 402, no outliers are
   counted and the values stay. */
void FinishBoxCell(BoxCell* cell);

/* Drops the split groups in which no cell got a value, moving the later
   groups' cells down; the split subset information gets its non-empty
   count and its two maps (none when every group is kept), and
   subsetCount, cellCount and the block shrink. 402 when a map cannot be
   made; -50 when the cells do not match the subset information. */
OSErr DropEmptyBoxGroups(Handle results, SubsetInfoHandle split);

}  // namespace boxplot

#endif
