/*
** The Survival module's exports: the class table of the survival base
** analysis and result and of the distribution-free survival analysis,
** result and display, and the dispatchers at the table's ordinals. The
** regression's three classes (ordinals 130 to 132) join the table when
** they are built.
*/
#include "plugins/common/module_exports.h"
#include "plugins/survival/survival_classes.h"

namespace {

using namespace survival;

constexpr UInt32 kClassVersion = 1108;
enum : uint16_t {
  kSurvivalOrdinal = 128,
  kSurvResultOrdinal = 129,
  kNPSurvOrdinal = 133,
  kNPSurvResultOrdinal = 134,
  kNPSurvDisplayOrdinal = 135,
};

#pragma pack(push, 2)
const struct {
  uint16_t count;
  ClassTableEntry entries[5];
} kTable = {5,
            {{kSurvivalCode, 1401, 0, 'ANLY', kClassVersion, kSurvivalOrdinal},
             {kSurvResultCode, 1402, 0, 'ANLR', kClassVersion, kSurvResultOrdinal},
             {kNPSurvCode, 1501, 0, kSurvivalCode, kClassVersion, kNPSurvOrdinal},
             {kNPSurvResultCode, 1502, 0, kSurvResultCode, kClassVersion, kNPSurvResultOrdinal},
             {kNPSurvDisplayCode, 1503, 0, 'ANLD', kClassVersion, kNPSurvDisplayOrdinal}}};
#pragma pack(pop)

}  // namespace

NB_PLUGIN_EXPORT const ClassTable* ExplainWinClassStructure(void) {
  return reinterpret_cast<const ClassTable*>(&kTable);
}

NB_PLUGIN_EXPORT void* NumbrookExportByOrdinal(uint16_t ordinal) {
  static const nbplugin::OrdinalExport kExports[] = {
      {kPluginOrdinalClassTable, reinterpret_cast<void*>(&ExplainWinClassStructure)},
      {kSurvivalOrdinal, reinterpret_cast<void*>(&TSurvival)},
      {kSurvResultOrdinal, reinterpret_cast<void*>(&TSurvResult)},
      {kNPSurvOrdinal, reinterpret_cast<void*>(&TNPSurv)},
      {kNPSurvResultOrdinal, reinterpret_cast<void*>(&TNPSurvResult)},
      {kNPSurvDisplayOrdinal, reinterpret_cast<void*>(&TNPSurvDisplay)},
  };
  return nbplugin::FindOrdinal(kExports, sizeof kExports / sizeof kExports[0], ordinal);
}
