/*
** The Anova module's exports: the class table of the analysis of
** variance (analysis, result, calculation and display classes, in the
** order and with the ordinals stored documents and the class cache rely
** on) and its four dispatchers. The calculation class only computes; the
** result passes it the compute message.
*/
#include "plugins/anova/anova_classes.h"
#include "plugins/common/module_exports.h"

namespace {

using namespace anova;
using namespace nbplugin;

constexpr UInt16 kClassVersion = 0x454;

AnalysisClassDesc MakeDesc() {
  AnalysisClassDesc d{};
  d.analysisCode = kAnalysisCode;
  d.resultCode = kResultCode;
  d.displayCode = kDisplayCode;
  d.nameID = kNameID;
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

const struct {
  uint16_t count;
  ClassTableEntry entries[4];
} kClassTable = {4,
                 {{kAnalysisCode, kNameID, 0, 'ANLY', kClassVersion, kAnalysisOrdinal},
                  {kResultCode, kNameID + 1, 0, 'ANLR', kClassVersion, kResultOrdinal},
                  {kResultCalcCode, kNameID + 2, 0, kResultCode, kClassVersion, kResultCalcOrdinal},
                  {kDisplayCode, kNameID + 3, 0, 'ANLD', kClassVersion, kDisplayOrdinal}}};

}  // namespace

NB_PLUGIN_EXPORT const ClassTable* ExplainWinClassStructure(void) {
  return reinterpret_cast<const ClassTable*>(&kClassTable);
}

NB_PLUGIN_EXPORT void* NumbrookExportByOrdinal(uint16_t ordinal) {
  static const nbplugin::OrdinalExport kExports[] = {
      {kPluginOrdinalClassTable, reinterpret_cast<void*>(&ExplainWinClassStructure)},
      {kAnalysisOrdinal, reinterpret_cast<void*>(&TAnova)},
      {kResultOrdinal, reinterpret_cast<void*>(&TAnovaResult)},
      {kResultCalcOrdinal, reinterpret_cast<void*>(&TAnovaResultCalc)},
      {kDisplayOrdinal, reinterpret_cast<void*>(&TAnovaDisplay)},
  };
  return nbplugin::FindOrdinal(kExports, sizeof kExports / sizeof kExports[0], ordinal);
}
