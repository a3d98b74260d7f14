/*
** The Regress module's exports: linear and stepwise regression. The class
** table lists the analysis, its result, the result's calculation class
** (after its parent) and the display, with their dispatchers at the
** ordinals from 128 on.
*/
#include "plugins/common/module_exports.h"
#include "plugins/regress/regress_analysis.h"

namespace {

using namespace regress;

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
                 {{kRegressionCode, 801, 0, 'ANLY', kRegressClassVersion, kAnalysisOrdinal},
                  {kRegrResultCode, 802, 0, 'ANLR', kRegressClassVersion, kResultOrdinal},
                  {kRegrResultCalcCode, 803, 0, kRegrResultCode, kRegressClassVersion, kResultCalcOrdinal},
                  {kRegrDisplayCode, 804, 0, 'ANLD', kRegressClassVersion, kDisplayOrdinal}}};

}  // namespace

NB_PLUGIN_EXPORT const ClassTable* ExplainWinClassStructure(void) {
  return reinterpret_cast<const ClassTable*>(&kClassTable);
}

NB_PLUGIN_EXPORT void* NumbrookExportByOrdinal(uint16_t ordinal) {
  static const nbplugin::OrdinalExport kExports[] = {
      {kPluginOrdinalClassTable, reinterpret_cast<void*>(&ExplainWinClassStructure)},
      {kAnalysisOrdinal, reinterpret_cast<void*>(&TRegression)},
      {kResultOrdinal, reinterpret_cast<void*>(&TRegrResult)},
      {kResultCalcOrdinal, reinterpret_cast<void*>(&TRegrResultCalc)},
      {kDisplayOrdinal, reinterpret_cast<void*>(&TRegrDisplay)},
  };
  return nbplugin::FindOrdinal(kExports, sizeof kExports / sizeof kExports[0], ordinal);
}
