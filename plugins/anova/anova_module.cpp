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

constexpr UInt16 kClassVersion = 0x454;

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

enum : uint16_t {
  kAnalysisOrdinal = kPluginOrdinalFirstDispatcher,
  kResultOrdinal,
  kResultCalcOrdinal,
  kDisplayOrdinal,
};

const ModuleClassTable<4> kClassTable = {4,
                 {{kAnalysisCode, kNameID, 0, 'ANLY', kClassVersion, kAnalysisOrdinal},
                  {kResultCode, kNameID + 1, 0, 'ANLR', kClassVersion, kResultOrdinal},
                  {kResultCalcCode, kNameID + 2, 0, kResultCode, kClassVersion, kResultCalcOrdinal},
                  {kDisplayCode, kNameID + 3, 0, 'ANLD', kClassVersion, kDisplayOrdinal}}};

}  // namespace

NB_PLUGIN_MODULE_EXPORTS(kClassTable, nbplugin::DispatcherExport(kAnalysisOrdinal, TAnova),
                         nbplugin::DispatcherExport(kResultOrdinal, TAnovaResult),
                         nbplugin::DispatcherExport(kResultCalcOrdinal, TAnovaResultCalc),
                         nbplugin::DispatcherExport(kDisplayOrdinal, TAnovaDisplay))
