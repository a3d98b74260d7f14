/*
** Stand-in for the display class of the analysis of variance, until its
** tables and plots are built: it shows the analysis-of-variance table of
** the first dependent (display type 8) as one results table with its
** column names, so a user sees the computed numbers in a view; every other
** display type makes no table. The options dialog stands in too: it
** accepts the settings as they are, so an analysis added from the
** analysis browser is kept.
*/
#include <cstring>
#include <vector>

#include "analysis_display.h"
#include "platform/resources/resource_manager.h"
#include "plugins/anova/anova_classes.h"
#include "result_variables.h"

namespace anova {

using namespace nbplugin;

namespace {

constexpr SInt16 kAnovaTableType = 8;
constexpr SInt16 kColumnHeaderType = 40;
constexpr SInt16 kTableNamesList = 10910;
constexpr SInt16 kColumnNamesList = 10911;
constexpr SInt16 kItemDescriptionList = 10910;

ClassID ViewClass(SInt16) { return kTableViewClass; }

Boolean SetUpVariables(BuildContext& c, SInt16 type) {
  if (type != kAnovaTableType) return false;
  TableVarsRequest q{};
  q.bodyType = type;
  q.bodyNumber = 1;
  q.rows = 1;
  q.columns = kAnovaColumns;
  GetIndString(q.name, kTableNamesList, type);
  q.rowMajor = 1;
  q.columnHeaderType = kColumnHeaderType;
  q.columnHeaderNumber = 1;
  q.bodyKind = kTableBodyTwoD;
  q.dataType = kDoubleType;
  q.dataVariable = 1;
  return SetUpTableVars(&q, c.request.analysisDisplay, c.usage, nullptr, c.displayData) == kOMDone;
}

OMStatus FillVariable(const ADItem* item, const ADUpdateContext* u) {
  if (item->type == kColumnHeaderType) {
    if (u->changeKind == 1) FillHeaderWithIndStrings(item->object, kColumnNamesList, 1, kAnovaColumns, nullptr, kHeaderNoExtra);
    return kOMDone;
  }
  if (item->type != kAnovaTableType) return kOMDone;
  Handle record = u->rep == nullptr ? nullptr : reinterpret_cast<AnalysisRep*>(*u->rep)->lentResults;
  if (record == nullptr || u->resultStatus != 0 || Rec(record)->anovaTableCount == 0) {
    ClearAGVariable(item->object);
    return kOMDone;
  }
  const AnovaTable& t = Items<AnovaTable>(Rec(record)->anovaTables)[0];
  const SInt32 count = t.rowCount * kAnovaColumns;
  std::vector<double> values(reinterpret_cast<const double*>(*t.values + kMatrixHeaderSize),
                             reinterpret_cast<const double*>(*t.values + kMatrixHeaderSize) + count);
  Adjust2DAGVarDimensions(item->object, t.rowCount, kAnovaColumns);
  return CopyDataToVariable(item->object, values.data(), SInt32(values.size() * sizeof(double)));
}

SInt16 MappedVariable(SInt16 displayType, SInt16 code) {
  if (displayType < 1 || displayType > kDisplayTypeCount) return -1;
  if (displayType != kAnovaTableType) return 0;
  switch (code) {
    case kVarSpecTableBody: return kAnovaTableType;
    case kVarSpecColumnHeader: return kColumnHeaderType;
    default: return 0;
  }
}

Boolean OptionsDialog(Handle, Handle) { return true; }
Boolean SettingsDiffer(Handle a, Handle b) { return std::memcmp(*a, *b, sizeof(AnovaSettings)) != 0; }

}  // namespace

void DescribeAnovaDisplay(AnalysisClassDesc& d) {
  d.optionsDialog = OptionsDialog;
  d.settingsDiffer = SettingsDiffer;
  d.itemDescriptionList = kItemDescriptionList;
  d.viewClass = ViewClass;
  d.setUpVariables = SetUpVariables;
  d.variableCallback = FillVariable;
  d.viewDisplayCallback = nullptr;
  d.mappedVariable = MappedVariable;
  d.mapItemNumber = 0;
}

}  // namespace anova
