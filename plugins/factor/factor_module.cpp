/*
** The Factor module's exports: factor analysis. The class table lists the
** analysis, its result, the result's two calculation classes (after their
** parent) and the display, with their dispatchers at the ordinals from
** 128 on.
*/
#include "plugins/common/module_exports.h"
#include "plugins/factor/factor_classes.h"

namespace {

using namespace factor;

enum : uint16_t {
  kAnalysisOrdinal = kPluginOrdinalFirstDispatcher,
  kResultOrdinal,
  kCalcOrdinal,
  kSetupOrdinal,
  kDisplayOrdinal,
};

const struct {
  uint16_t count;
  ClassTableEntry entries[5];
} kClassTable = {5,
                 {{kFactorCode, 1301, 0, 'ANLY', kFactorClassVersion, kAnalysisOrdinal},
                  {kFactorResultCode, 1302, 0, 'ANLR', kFactorClassVersion, kResultOrdinal},
                  {kFactorCalcCode, 1303, 0, kFactorResultCode, kFactorClassVersion, kCalcOrdinal},
                  {kFactorSetupCode, 1304, 0, kFactorResultCode, kFactorClassVersion, kSetupOrdinal},
                  {kFactorDisplayCode, 1305, 0, 'ANLD', kFactorClassVersion, kDisplayOrdinal}}};

}  // namespace

NB_PLUGIN_EXPORT const ClassTable* ExplainWinClassStructure(void) {
  return reinterpret_cast<const ClassTable*>(&kClassTable);
}

NB_PLUGIN_EXPORT void* NumbrookExportByOrdinal(uint16_t ordinal) {
  static const nbplugin::OrdinalExport kExports[] = {
      {kPluginOrdinalClassTable, reinterpret_cast<void*>(&ExplainWinClassStructure)},
      {kAnalysisOrdinal, reinterpret_cast<void*>(&TFactor)},
      {kResultOrdinal, reinterpret_cast<void*>(&TFactorResult)},
      {kCalcOrdinal, reinterpret_cast<void*>(&TFactorResultCalc)},
      {kSetupOrdinal, reinterpret_cast<void*>(&TFactorResultCalcSetup)},
      {kDisplayOrdinal, reinterpret_cast<void*>(&TFactorDisplay)},
  };
  return nbplugin::FindOrdinal(kExports, sizeof kExports / sizeof kExports[0], ordinal);
}
