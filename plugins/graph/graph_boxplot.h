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

#include "analysis_display.h"
#include "data_access.h"
#include "platform/types.h"
#include "plugins/common/analysis_skeleton.h"
#include "plugins/common/graph_shell.h"

namespace graph_boxplot {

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

inline constexpr const nbplugin::GraphAnalysisShell& kBoxShell = nbplugin::kGraphShells[nbplugin::kGraphBoxPlot];

/* Lists of the companion file (B = 15300). */
enum : SInt16 {
  kBoxStatusTexts = 15300,
  kBoxNames = 15301,
  kBoxOutputNames = 15302,
  kBoxTitles = 15303,
  kBoxHelp = 15304,
  kBoxItemHelp = 15305,
  kBoxVariableNames = 15306,
};
/* The one display type, and the result variables of list 1. */
enum : SInt16 { kBoxDisplay = 1 };
enum : SInt16 { kBoxValuesItem = 1, kBoxLabelsItem = 2, kBoxLegendItem = 3 };
enum : SInt16 { kRoleBoxValues = 5003, kRoleBoxLabels = 5005, kRoleBoxLegend = 5006 };

/* The change record of new variables (1021 kind 2). */
struct BoxVarChange {
  UInt8 splitPresenceChanged;
  UInt8 splitPresent;
  UInt8 oneVariableWithGroupsChanged;
  UInt8 groupCountChanged;
  UInt8 splitCountChanged;
};
/* The rename marks of update kind 0, by role: 1, 2 and 8. */
struct BoxRenameFlags {
  UInt8 continuous;
  UInt8 grouping;
  UInt8 split;
  UInt8 spare;
};

/* Frees every cell's arrays and the grouping subset information (not the
   block). */
void FreeBoxPlotResults(Handle results);
/* The result's computation (1057). */
void ComputeBoxPlot(nbplugin::ComputeContext& c);
/* The stored results after the result's inherited part; damaged counts
   answer 7. */
OMStatus FlattenBoxPlotResults(Handle results, ObjectID owner, ObjectID stream, UInt32 mode);
OMStatus UnflattenBoxPlotResults(Handle* results, ObjectID stream);

extern const nbplugin::AnalysisClassDesc kBoxDesc;
/* Display pieces (boxplot_display.cpp). */
OMStatus BoxVariableCallback(const ADItem* item, const ADUpdateContext* u);
OMStatus BoxPlotCallback(const ADItem* item, const ADUpdateContext* u);
OMStatus BuildBoxPlot(OMMessage* m);
OMStatus BoxMemberVariables(ObjectID display, Handle displayData, Handle results);
OMStatus BoxMapSpecs(OMMessage* m);
/* The legend variable's name. */
void BoxLegendName(StringPtr name);

OMStatus TBoxPlotComp(OMMessage* m);
OMStatus TBoxPlotCompResult(OMMessage* m);
OMStatus TBoxPlotCompDisplay(OMMessage* m);

}  // namespace graph_boxplot

#endif
