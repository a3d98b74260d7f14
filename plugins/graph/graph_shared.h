/*
** What the graph plug-in's analyses share beyond the common skeleton: the
** display record behind a display's data handle, the request count of a
** display type, the change record that is one plain block, and the cell
** numbering of grouping levels and the summary statistics of a variable
** the computations read.
*/
#ifndef NB_PLUGINS_GRAPH_GRAPH_SHARED_H
#define NB_PLUGINS_GRAPH_GRAPH_SHARED_H

#include <vector>

#include "analysis.h"
#include "analysis_display.h"
#include "data_access.h"
#include "variables.h"

namespace graph {

/* The keys of the plot parameters the graph analyses set: the title, the
   axis labels and the usage of the legend variable (length-prefixed). */
inline constexpr unsigned char kTitleKey[] = "\x05" "Title";
inline constexpr unsigned char kXLabelKey[] = "\x0a" "xAxisLabel";
inline constexpr unsigned char kYLabelKey[] = "\x0a" "yAxisLabel";
inline constexpr unsigned char kLegendUsageKey[] = "\x0b" "LegendUsage";

/* The display record behind a display's data handle. */
inline AnalysisDisplayData* DisplayDataOf(Handle data) { return reinterpret_cast<AnalysisDisplayData*>(*data); }

/* How many view displays of `type` (from 1) the analysis was asked for;
   0 for a type outside its request counts. */
SInt32 RequestCountOf(Handle rep, SInt16 type);

/* 1023 for a change record that is one pointer block: frees it. */
OMStatus FreePlainChangeData(FreeChangeDataMessage& m);

/* The two maps of split groups a computation that drops empty groups
   keeps (kept number to group, group to kept number), 4 bytes a group and
   at least one, cleared; false, with neither made, when memory is short. */
bool NewGroupMaps(SInt32 groups, Handle* toGroup, Handle* toKept);

/* The grouping cell of a row from its grouping variables' levels, as
   IdentifyRowSubset numbers it: one variable's level, or the cell of
   several numbered with the last fastest; 0 when a level is missing. */
SInt32 GroupCellOfLevels(const std::vector<SubsetEntry>& entries, const SInt16* levels);

/* The summary of a variable's included rows, inside the handle
   GetVariablesUnivariates answers (left in *stats); nil when the variable
   has none. */
const UnivariateBlock* IncludedSummaryOf(ObjectID variable, Handle* stats);

}  // namespace graph

#endif
