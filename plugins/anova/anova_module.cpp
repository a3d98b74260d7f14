/*
** The Anova module's exports: the class table of the analysis of
** variance (analysis, result, calculation and display classes, in the
** order and with the ordinals stored documents and the class cache rely
** on) and its four dispatchers. The calculation class only computes; the
** result passes it the compute message.
*/
#include "plugins/anova/anova_classes.h"
#include "plugins/common/class_desc.h"
#include "plugins/common/module_table.h"

namespace {

using namespace anova;
using namespace nbplugin;


AnalysisClassDesc MakeDesc() {
  AnalysisClassDesc d = DescOfClasses(kAnalysisCode, kResultCode, kDisplayCode, kNameID);
  d.privateSize = kPrivateBytes;
  d.countRowsPerCell = 0;
  d.resultsPerCell = 1;
  d.displayTypeCount = kDisplayTypeCount;
  d.initialStatus = kStatusNothingAssigned;
  d.newSettings = NewAnovaSettings;
  d.readiness = AnovaReadiness;
  d.changes = AnovaChangeReactions();
  d.resultsSize = sizeof(AnovaResultRecord);
  d.compute = ComputeAnovaResult;
  d.freeResults = FreeAnovaRecord;
  d.writeResults = FlattenAnovaRecord;
  d.readResults = UnflattenAnovaRecord;
  DescribeAnovaDisplay(d);
  return d;
}

const AnalysisClassDesc& Desc() {
  static const AnalysisClassDesc desc = MakeDesc();
  return desc;
}

OMStatus TAnova(OMMessage* m) { return DispatchAnovaAnalysis(Desc(), m); }
OMStatus TAnovaResult(OMMessage* m) { return DispatchAnovaResult(Desc(), m); }

OMStatus TAnovaResultCalc(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kResultCompute: return DispatchResult(Desc(), m);
    default: return kAnalysisNotAnswered;
  }
}

OMStatus TAnovaDisplay(OMMessage* m) { return DispatchAnovaDisplay(Desc(), m); }

constexpr ModuleClass kClasses[] = {
    {kAnalysisCode, kNameID, 'ANLY', &TAnova},
    {kResultCode, kNameID + 1, 'ANLR', &TAnovaResult},
    {kResultCalcCode, kNameID + 2, kResultCode, &TAnovaResultCalc},
    {kDisplayCode, kNameID + 3, 'ANLD', &TAnovaDisplay},
};
constexpr ModuleTable<4> kModule(kClasses, nbplugin::kPluginClassVersion);

}  // namespace

NB_PLUGIN_EXPORT const ClassTable* ExplainWinClassStructure(void) { return kModule.Table(); }

NB_PLUGIN_EXPORT void* NumbrookExportByOrdinal(uint16_t ordinal) {
  return kModule.Export(ordinal, reinterpret_cast<void*>(&ExplainWinClassStructure));
}
