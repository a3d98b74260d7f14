/*
** The fill entry of the individuals and subgroup displays. Until their
** fillers are written every variable of those displays is emptied, so a
** graph or table shows no stale numbers.
*/
#include "plugins/qc/qc_display.h"
#include "result_variables.h"

namespace qc {

void FillVariableChartItem(ChartFamily, const ADItem* item, const DisplayUpdateContext*) {
  if (item == nullptr || item->number != 1 || item->object == 0) return;
  ClearAGVariable(item->object);
}

}  // namespace qc
