/*
** The view update routine of the chart displays: what a graph or table
** shows besides its data.
*/
#include "plugins/qc/qc_display.h"

namespace qc {

void UpdateChartView(ChartFamily, const ADItem*, const DisplayUpdateContext*) {}
Boolean AxisLabelNeedsUpdate(ChartFamily, SInt16, UInt32, uintptr_t, bool) { return false; }
Boolean ControlLinesNeedUpdate(ChartFamily, SInt16, UInt32, uintptr_t) { return false; }
Boolean SigmaZonesNeedUpdate(ChartFamily, SInt16, UInt32, uintptr_t) { return false; }
Boolean ReferenceLineNeedsUpdate(ChartFamily, SInt16, UInt32, uintptr_t) { return false; }
Boolean TableMarksNeedUpdate(ChartFamily, SInt16, UInt32, uintptr_t) { return false; }
void SetChartAxisLabel(ChartFamily, const ADItem&, VarUsage, bool) {}
void SetControlLine(ChartFamily, const ADItem&, SInt16, Handle) {}
void SetSigmaZoneLines(ChartFamily, const ADItem&, Handle) {}
void SetChartReferenceLine(ChartFamily, const ADItem&, Handle) {}
void SetTableMarks(ChartFamily, const ADItem&, Handle, UInt32) {}
SInt16 ViewDisplayStatus(ChartFamily, Handle, SInt16) { return 0; }
bool SigmaZoneSpacing(ChartFamily, SInt16, Handle, double*, double*) { return false; }

}  // namespace qc
