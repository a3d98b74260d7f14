/*
** The Distfree module's exports: the class table of the distribution-free
** tests (analysis, result and display) and the dispatchers at the
** table's ordinals.
*/
#include "plugins/common/module_exports.h"
#include "plugins/distfree/distfree_classes.h"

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
} kTable = {3,
            {{distfree::kAnalysisCode, distfree::kNameID, 0, 'ANLY', kClassVersion, kAnalysisOrdinal},
             {distfree::kResultCode, distfree::kNameID + 1, 0, 'ANLR', kClassVersion, kResultOrdinal},
             {distfree::kDisplayCode, distfree::kNameID + 2, 0, 'ANLD', kClassVersion, kDisplayOrdinal}}};

}  // namespace

NB_PLUGIN_EXPORT const ClassTable* ExplainWinClassStructure(void) {
  return reinterpret_cast<const ClassTable*>(&kTable);
}

NB_PLUGIN_EXPORT void* NumbrookExportByOrdinal(uint16_t ordinal) {
  static const nbplugin::OrdinalExport kExports[] = {
      {kPluginOrdinalClassTable, reinterpret_cast<void*>(&ExplainWinClassStructure)},
      {kAnalysisOrdinal, reinterpret_cast<void*>(&distfree::TDistfree)},
      {kResultOrdinal, reinterpret_cast<void*>(&distfree::TDistfreeResult)},
      {kDisplayOrdinal, reinterpret_cast<void*>(&distfree::TDistfreeDisplay)},
  };
  return nbplugin::FindOrdinal(kExports, sizeof kExports / sizeof kExports[0], ordinal);
}
