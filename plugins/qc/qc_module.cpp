/*
** The QC module's exports: the table of its eighteen classes, parents
** before their children, and the lookup of their dispatchers by ordinal
** (128 onwards, in table order). The table is static and never freed.
*/
#include "plugins/common/module_exports.h"
#include "plugins/qc/qc_classes.h"

namespace {

using namespace qc;

constexpr uint16_t kClassVersion = 0x454;
constexpr uint16_t kClassCount = 18;

const struct {
  uint16_t count;
  ClassTableEntry entries[kClassCount];
} kClassTable = {kClassCount,
                 {{kRootCode, 7001, 0, 'ANLY', kClassVersion, 128},
                  {kVariableBaseCode, 7002, 0, kRootCode, kClassVersion, 129},
                  {kAttributeBaseCode, 7003, 0, kRootCode, kClassVersion, 130},
                  {kCUCode, 7401, 0, kAttributeBaseCode, kClassVersion, 131},
                  {kCUResultCode, 7402, 0, 'ANLR', kClassVersion, 132},
                  {kCUDisplayCode, 7403, 0, 'ANLD', kClassVersion, 133},
                  {kIndividualCode, 7201, 0, kVariableBaseCode, kClassVersion, 134},
                  {kIndividualResultCode, 7202, 0, 'ANLR', kClassVersion, 135},
                  {kIndividualDisplayCode, 7203, 0, 'ANLD', kClassVersion, 136},
                  {kParetoCode, 7501, 0, 'ANLY', kClassVersion, 137},
                  {kParetoResultCode, 7502, 0, 'ANLR', kClassVersion, 138},
                  {kParetoDisplayCode, 7503, 0, 'ANLD', kClassVersion, 139},
                  {kPNPCode, 7301, 0, kAttributeBaseCode, kClassVersion, 140},
                  {kPNPResultCode, 7302, 0, 'ANLR', kClassVersion, 141},
                  {kPNPDisplayCode, 7303, 0, 'ANLD', kClassVersion, 142},
                  {kSubgroupCode, 7101, 0, kVariableBaseCode, kClassVersion, 143},
                  {kSubgroupResultCode, 7102, 0, 'ANLR', kClassVersion, 144},
                  {kSubgroupDisplayCode, 7103, 0, 'ANLD', kClassVersion, 145}}};

}  // namespace

NB_PLUGIN_EXPORT const ClassTable* ExplainWinClassStructure(void) {
  return reinterpret_cast<const ClassTable*>(&kClassTable);
}

NB_PLUGIN_EXPORT void* NumbrookExportByOrdinal(uint16_t ordinal) {
  static const nbplugin::OrdinalExport kExports[] = {
      {kPluginOrdinalClassTable, reinterpret_cast<void*>(&ExplainWinClassStructure)},
      {128, reinterpret_cast<void*>(&TQualityControl)},
      {129, reinterpret_cast<void*>(&TQCVariable)},
      {130, reinterpret_cast<void*>(&TQCAttribute)},
      {131, reinterpret_cast<void*>(&TQCCU)},
      {132, reinterpret_cast<void*>(&TQCCUResult)},
      {133, reinterpret_cast<void*>(&TQCCUDisplay)},
      {134, reinterpret_cast<void*>(&TQCIndividual)},
      {135, reinterpret_cast<void*>(&TQCIndividualResult)},
      {136, reinterpret_cast<void*>(&TQCIndividualDisplay)},
      {137, reinterpret_cast<void*>(&TQCPareto)},
      {138, reinterpret_cast<void*>(&TQCParetoResult)},
      {139, reinterpret_cast<void*>(&TQCParetoDisplay)},
      {140, reinterpret_cast<void*>(&TQCPNP)},
      {141, reinterpret_cast<void*>(&TQCPNPResult)},
      {142, reinterpret_cast<void*>(&TQCPNPDisplay)},
      {143, reinterpret_cast<void*>(&TQCSubgroup)},
      {144, reinterpret_cast<void*>(&TQCSubgroupResult)},
      {145, reinterpret_cast<void*>(&TQCSubgroupDisplay)},
  };
  return nbplugin::FindOrdinal(kExports, sizeof kExports / sizeof kExports[0], ordinal);
}
