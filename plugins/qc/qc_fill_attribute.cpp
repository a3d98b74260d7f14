/*
** The fill routine of the c/u and p/np displays.
*/
#include "plugins/qc/qc_display.h"
#include "result_variables.h"

namespace qc {

Boolean AttributeItemNeedsRefill(SInt16, UInt32, uintptr_t) { return true; }

void FillAttributeChartItem(ChartFamily, const ADItem* item, const DisplayUpdateContext*) {
  if (item == nullptr || item->number != 1 || item->object == 0) return;
  ClearAGVariable(item->object);
}

}  // namespace qc
