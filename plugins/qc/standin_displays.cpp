/*
** Stand-in for the display classes of the control charts, until their
** tables and graphs are built: every requested display type shows one
** small table of the settings the chart is drawn with (the control-limit
** parameter, the special-cause tests mode, the sigma zone lines), so a user sees a chart's
** options take effect in its view.
*/
#include "analysis_display.h"
#include "platform/resources/resource_manager.h"
#include "plugins/common/analysis_skeleton.h"
#include "plugins/qc/qc_classes.h"
#include "result_variables.h"

namespace qc {

using namespace nbplugin;

namespace {

constexpr SInt16 kStandInTexts = 17030;
constexpr SInt16 kTableNameItem = 4;
constexpr SInt16 kColumnNameItem = 5;
constexpr SInt16 kRows = 3;
/* Row and column headers take item types after every display type. */
constexpr SInt16 kRowHeaderOffset = 100;
constexpr SInt16 kColumnHeaderOffset = 200;

Boolean SetUpVariables(BuildContext& c, SInt16 type) {
  TableVarsRequest q{};
  q.bodyType = type;
  q.bodyNumber = 1;
  q.rows = kRows;
  q.columns = 1;
  GetIndString(q.name, kStandInTexts, kTableNameItem);
  q.rowMajor = 1;
  q.rowHeaderType = SInt16(kRowHeaderOffset + type);
  q.rowHeaderNumber = 1;
  q.columnHeaderType = SInt16(kColumnHeaderOffset + type);
  q.columnHeaderNumber = 1;
  q.bodyKind = kTableBodyTwoD;
  q.dataType = kDoubleType;
  q.dataVariable = 1;
  return SetUpTableVars(&q, c.request.analysisDisplay, c.usage, nullptr, c.displayData) == kOMDone;
}

OMStatus FillVariable(const ADItem* item, const ADUpdateContext* u) {
  if (item->type > kColumnHeaderOffset) {
    if (u->changeKind == 1)
      FillHeaderWithIndStrings(item->object, kStandInTexts, kColumnNameItem, kColumnNameItem, nullptr, kHeaderNoExtra);
    return kOMDone;
  }
  if (item->type > kRowHeaderOffset) {
    if (u->changeKind == 1) FillHeaderWithIndStrings(item->object, kStandInTexts, 1, kRows, nullptr, kHeaderNoExtra);
    return kOMDone;
  }
  Handle settings = u->rep == nullptr ? nullptr : RepOf(u->rep)->parameters;
  const QCCommonSettings* s = CommonOf(settings);
  if (s == nullptr) {
    ClearAGVariable(item->object);
    return kOMDone;
  }
  const double values[kRows] = {s->limitParameter, double(s->tests.testMode), double(s->showSigmaZones)};
  Adjust2DAGVarDimensions(item->object, kRows, 1);
  return CopyDataToVariable(item->object, values, SInt32(sizeof values));
}

/* The table finds its body and headers through the display (1939/1940). */
SInt16 MappedVariable(SInt16 displayType, SInt16 code) {
  if (displayType < 1 || displayType > kRowHeaderOffset - 1) return -1;
  switch (code) {
    case kVarSpecTableBody: return displayType;
    case kVarSpecRowHeader: return SInt16(kRowHeaderOffset + displayType);
    case kVarSpecColumnHeader: return SInt16(kColumnHeaderOffset + displayType);
    default: return 0;
  }
}

AnalysisClassDesc DisplayDesc(ChartFamily family) {
  const FamilyInfo& f = InfoOf(family);
  AnalysisClassDesc d{};
  d.analysisCode = f.analysisCode;
  d.resultCode = f.resultCode;
  d.displayCode = f.displayCode;
  d.nameID = SInt16(f.base - 10000 + 1);
  d.displayTypeCount = f.displayTypeCount;
  d.itemDescriptionList = SInt16(f.base + 4);
  d.setUpVariables = SetUpVariables;
  d.variableCallback = FillVariable;
  d.mappedVariable = MappedVariable;
  return d;
}

const AnalysisClassDesc& DescOf(ChartFamily family) {
  static const AnalysisClassDesc descs[] = {DisplayDesc(kChartCU), DisplayDesc(kChartPNP),
                                            DisplayDesc(kChartIndividual), DisplayDesc(kChartSubgroup)};
  return descs[family - 1];
}

}  // namespace

OMStatus TQCCUDisplay(OMMessage* m) { return DispatchDisplay(DescOf(kChartCU), m); }
OMStatus TQCPNPDisplay(OMMessage* m) { return DispatchDisplay(DescOf(kChartPNP), m); }
OMStatus TQCIndividualDisplay(OMMessage* m) { return DispatchDisplay(DescOf(kChartIndividual), m); }
OMStatus TQCSubgroupDisplay(OMMessage* m) { return DispatchDisplay(DescOf(kChartSubgroup), m); }

}  // namespace qc
