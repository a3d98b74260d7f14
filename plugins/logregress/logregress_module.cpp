/*
** The LogRegress module's exports: the class table of its four classes
** (analysis, result, calculation, display) and the lookup of their
** dispatchers by ordinal. The table is static and never freed.
*/
#include "logregress_classes.h"
#include "plugins/common/module_exports.h"

namespace {

using namespace logregress;

constexpr uint16_t kClassVersion = 0x454;

enum : uint16_t {
  kAnalysisOrdinal = kPluginOrdinalFirstDispatcher,
  kResultOrdinal,
  kCalcOrdinal,
  kDisplayOrdinal,
};

const struct {
  uint16_t count;
  ClassTableEntry entries[4];
} kClassTable = {4,
                 {{kAnalysisCode, 11801, 0, 'ANLY', kClassVersion, kAnalysisOrdinal},
                  {kResultCode, 11802, 0, 'ANLR', kClassVersion, kResultOrdinal},
                  {kCalcCode, 11803, 0, kResultCode, kClassVersion, kCalcOrdinal},
                  {kDisplayCode, 11804, 0, 'ANLD', kClassVersion, kDisplayOrdinal}}};

}  // namespace

NB_PLUGIN_EXPORT const ClassTable* ExplainWinClassStructure(void) {
  return reinterpret_cast<const ClassTable*>(&kClassTable);
}

NB_PLUGIN_EXPORT void* NumbrookExportByOrdinal(uint16_t ordinal) {
  static const nbplugin::OrdinalExport kExports[] = {
      {kPluginOrdinalClassTable, reinterpret_cast<void*>(&ExplainWinClassStructure)},
      {kAnalysisOrdinal, reinterpret_cast<void*>(&TLogisticRegr)},
      {kResultOrdinal, reinterpret_cast<void*>(&TLogisticRegrResult)},
      {kCalcOrdinal, reinterpret_cast<void*>(&TLRegResultCalc)},
      {kDisplayOrdinal, reinterpret_cast<void*>(&TLogisticRegrDisplay)},
  };
  return nbplugin::FindOrdinal(kExports, sizeof kExports / sizeof kExports[0], ordinal);
}
