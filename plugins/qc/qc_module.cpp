/*
** The QC module's exports: the table of its eighteen classes, parents
** before their children, and the lookup of their dispatchers by ordinal
** (128 onwards, in table order). The table is static and never freed.
*/
#include "plugins/common/module_table.h"
#include "plugins/qc/qc_classes.h"

namespace {

using namespace qc;


constexpr nbplugin::ModuleClass kClasses[] = {
    {kRootCode, 7001, 'ANLY', &TQualityControl},
    {kVariableBaseCode, 7002, kRootCode, &TQCVariable},
    {kAttributeBaseCode, 7003, kRootCode, &TQCAttribute},
    {kCUCode, 7401, kAttributeBaseCode, &TQCCU},
    {kCUResultCode, 7402, 'ANLR', &TQCCUResult},
    {kCUDisplayCode, 7403, 'ANLD', &TQCCUDisplay},
    {kIndividualCode, 7201, kVariableBaseCode, &TQCIndividual},
    {kIndividualResultCode, 7202, 'ANLR', &TQCIndividualResult},
    {kIndividualDisplayCode, 7203, 'ANLD', &TQCIndividualDisplay},
    {kParetoCode, 7501, 'ANLY', &TQCPareto},
    {kParetoResultCode, 7502, 'ANLR', &TQCParetoResult},
    {kParetoDisplayCode, 7503, 'ANLD', &TQCParetoDisplay},
    {kPNPCode, 7301, kAttributeBaseCode, &TQCPNP},
    {kPNPResultCode, 7302, 'ANLR', &TQCPNPResult},
    {kPNPDisplayCode, 7303, 'ANLD', &TQCPNPDisplay},
    {kSubgroupCode, 7101, kVariableBaseCode, &TQCSubgroup},
    {kSubgroupResultCode, 7102, 'ANLR', &TQCSubgroupResult},
    {kSubgroupDisplayCode, 7103, 'ANLD', &TQCSubgroupDisplay},
};
constexpr nbplugin::ModuleTable<18> kModule(kClasses, nbplugin::kPluginClassVersion);

}  // namespace

NB_PLUGIN_EXPORT const ClassTable* ExplainWinClassStructure(void) { return kModule.Table(); }

NB_PLUGIN_EXPORT void* NumbrookExportByOrdinal(uint16_t ordinal) {
  return kModule.Export(ordinal, reinterpret_cast<void*>(&ExplainWinClassStructure));
}
