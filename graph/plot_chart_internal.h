/*
** What the histogram and the pie chart share: the sorting of a change
** notice into the plot base's refreshes, their stored blocks' frame, the
** key-1 record of a one-key index table, and the plot's name.
*/
#ifndef NB_GRAPH_PLOT_CHART_INTERNAL_H
#define NB_GRAPH_PLOT_CHART_INTERNAL_H

#include <vector>

#include "plots.h"

namespace nbchart {

/* Refresh groups a change can flag. */
enum : UInt8 { kChartAxes = 1, kChartLegend = 2, kChartMarks = 4, kChartLabels = 8, kChartAll = 15 };

struct KeyRule {
  const char* key;
  UInt8 flags;
};
struct RoleRule {
  SInt16 role;
  UInt8 flags;
};
/* How one chart sorts its changes: parameter keys, roles of its variables,
   the role whose absence makes an outside disposal flag the legend, and
   the order of the refreshes (kRefresh* bits, first to last). */
struct ChangeRules {
  std::vector<KeyRule> keys;
  std::vector<RoleRule> roles;
  SInt16 legendRole;
  std::vector<UInt8> order;
};

/* 25: sorts the notice's changes, announces one change (kind 3) when any
   group is flagged and runs the plot base's refreshes in the rules' order;
   the busy note shows meanwhile. 3 for a handle that is not a plot's or
   an enquirer. */
OMStatus HandleChangeNotice(OMMessage* message, const ChangeRules& rules);

/* The block after the parent's: `size` bytes, tag first, the rest zero
   unless `fill` writes it. The reader makes a cleared record of
   `recordSize` when given none and disposes it when reading fails. */
OMStatus ReadBlock(UnflattenMessage& m, Size recordSize, UInt8* block, UInt32 size, bool* made);
void EndRead(UnflattenMessage& m, OMStatus status, bool made);

/* The key-1 record of a one-number key table; false when absent. */
bool LookUpKey(ObjectID index, SInt32 key, void* record, UInt32 size);
OSErr StoreKey(ObjectID index, SInt32 key, const void* record, UInt32 size);

/* The bounds of the display object holding the plot (517). */
bool DisplayBounds(ObjectID display, Rect* bounds);

/* 11: STR# 20103 item `item`, ^0 the display object's decimal id. */
OMStatus AnswerPlotName(OMMessage* message, SInt16 item);

}  // namespace nbchart

#endif
