/*
** The CorrCov module's exports: the class table of the correlation and
** covariance analysis and its three dispatchers.
*/
#include "plugins/common/module_exports.h"
#include "plugins/corrcov/corrcov.h"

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
                 {{corrcov::kAnalysisCode, corrcov::kNameID, 0, 'ANLY', kClassVersion, kAnalysisOrdinal},
                  {corrcov::kResultCode, corrcov::kNameID + 1, 0, 'ANLR', kClassVersion, kResultOrdinal},
                  {corrcov::kDisplayCode, corrcov::kNameID + 2, 0, 'ANLD', kClassVersion, kDisplayOrdinal}}};

OMStatus TCorrCov(OMMessage* m) { return corrcov::AnalysisDispatch(m); }
OMStatus TCorrCovResult(OMMessage* m) { return corrcov::ResultDispatch(m); }
OMStatus TCorrCovDisplay(OMMessage* m) { return corrcov::DisplayDispatch(m); }

}  // namespace

NB_PLUGIN_EXPORT const ClassTable* ExplainWinClassStructure(void) {
  return reinterpret_cast<const ClassTable*>(&kClassTable);
}

NB_PLUGIN_EXPORT void* NumbrookExportByOrdinal(uint16_t ordinal) {
  static const nbplugin::OrdinalExport kExports[] = {
      {kPluginOrdinalClassTable, reinterpret_cast<void*>(&ExplainWinClassStructure)},
      {kAnalysisOrdinal, reinterpret_cast<void*>(&TCorrCov)},
      {kResultOrdinal, reinterpret_cast<void*>(&TCorrCovResult)},
      {kDisplayOrdinal, reinterpret_cast<void*>(&TCorrCovDisplay)},
  };
  return nbplugin::FindOrdinal(kExports, sizeof kExports / sizeof kExports[0], ordinal);
}
