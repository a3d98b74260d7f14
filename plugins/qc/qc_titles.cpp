/*
** The titles of the control-chart graphs and tables.
*/
#include "plugins/qc/qc_display.h"

namespace qc {

Boolean ChartTitleNeedsUpdate(ChartFamily, SInt16, UInt32, uintptr_t) { return false; }
void BuildChartTitle(ChartFamily, const ADItem&, VarUsage, Handle, CellDesc) {}
void DescribeChartLimits(ChartFamily, SInt16, Handle, const NumberInfo&, Str255 text) { text[0] = 0; }
void DescribeComputedLimits(ChartFamily, const QCCommonSettings&, const NumberInfo&, Str255 text) { text[0] = 0; }
void DescribeLimitSource(ChartFamily, const LimitSource&, Str255 text) { text[0] = 0; }
void FormatDisplayNumber(double, const NumberInfo&, Str255 text) { text[0] = 0; }

}  // namespace qc
