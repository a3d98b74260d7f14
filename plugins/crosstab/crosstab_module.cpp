/*
** The CrossTab module's exports: the class table of the contingency table
** analysis and its three dispatchers.
*/
#include "plugins/common/module_exports.h"
#include "plugins/crosstab/crosstab.h"

namespace {

enum : uint16_t {
  kAnalysisOrdinal = kPluginOrdinalFirstDispatcher,
  kResultOrdinal,
  kDisplayOrdinal,
};

constexpr UInt32 kClassVersion = 1108;

const struct {
  uint16_t count;
  ClassTableEntry entries[3];
} kClassTable = {3,
                 {{crosstab::kAnalysisCode, crosstab::kNameID, 0, 'ANLY', kClassVersion, kAnalysisOrdinal},
                  {crosstab::kResultCode, crosstab::kNameID + 1, 0, 'ANLR', kClassVersion, kResultOrdinal},
                  {crosstab::kDisplayCode, crosstab::kNameID + 2, 0, 'ANLD', kClassVersion, kDisplayOrdinal}}};

OMStatus TContTable(OMMessage* m) { return crosstab::AnalysisDispatch(m); }
OMStatus TContTableResult(OMMessage* m) { return crosstab::ResultDispatch(m); }
OMStatus TContTableDisplay(OMMessage* m) { return crosstab::DisplayDispatch(m); }

}  // namespace

NB_PLUGIN_EXPORT const ClassTable* ExplainWinClassStructure(void) {
  return reinterpret_cast<const ClassTable*>(&kClassTable);
}

NB_PLUGIN_EXPORT void* NumbrookExportByOrdinal(uint16_t ordinal) {
  static const nbplugin::OrdinalExport kExports[] = {
      {kPluginOrdinalClassTable, reinterpret_cast<void*>(&ExplainWinClassStructure)},
      {kAnalysisOrdinal, reinterpret_cast<void*>(&TContTable)},
      {kResultOrdinal, reinterpret_cast<void*>(&TContTableResult)},
      {kDisplayOrdinal, reinterpret_cast<void*>(&TContTableDisplay)},
  };
  return nbplugin::FindOrdinal(kExports, sizeof kExports / sizeof kExports[0], ordinal);
}
