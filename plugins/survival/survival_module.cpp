/*
** The Survival module's exports: the class table of the survival base
** analysis and result, of the survival regression's analysis, result
** and display, and of the distribution-free survival analysis, result and
** display, and the dispatchers at the table's ordinals.
*/
#include "plugins/common/module_exports.h"
#include "plugins/survival/survival_classes.h"
#include "plugins/survival/survival_reg_result.h"

namespace {

using namespace survival;

constexpr UInt32 kClassVersion = 1108;
enum : uint16_t {
  kSurvivalOrdinal = 128,
  kSurvResultOrdinal = 129,
  kRMSurvOrdinal = 130,
  kRMSurvResultOrdinal = 131,
  kRMSurvDisplayOrdinal = 132,
  kNPSurvOrdinal = 133,
  kNPSurvResultOrdinal = 134,
  kNPSurvDisplayOrdinal = 135,
};

#pragma pack(push, 2)
const struct {
  uint16_t count;
  ClassTableEntry entries[8];
} kTable = {8,
            {{kSurvivalCode, 1401, 0, 'ANLY', kClassVersion, kSurvivalOrdinal},
             {kSurvResultCode, 1402, 0, 'ANLR', kClassVersion, kSurvResultOrdinal},
             {kRMSurvCode, 1601, 0, kSurvivalCode, kClassVersion, kRMSurvOrdinal},
             {kRMSurvResultCode, 1602, 0, kSurvResultCode, kClassVersion, kRMSurvResultOrdinal},
             {kRMSurvDisplayCode, 1603, 0, 'ANLD', kClassVersion, kRMSurvDisplayOrdinal},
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
      {kRMSurvOrdinal, reinterpret_cast<void*>(&TRMSurv)},
      {kRMSurvResultOrdinal, reinterpret_cast<void*>(&TRMSurvResult)},
      {kRMSurvDisplayOrdinal, reinterpret_cast<void*>(&TRMSurvDisplay)},
      {kNPSurvOrdinal, reinterpret_cast<void*>(&TNPSurv)},
      {kNPSurvResultOrdinal, reinterpret_cast<void*>(&TNPSurvResult)},
      {kNPSurvDisplayOrdinal, reinterpret_cast<void*>(&TNPSurvDisplay)},
  };
  return nbplugin::FindOrdinal(kExports, sizeof kExports / sizeof kExports[0], ordinal);
}
