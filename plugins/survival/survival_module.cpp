/*
** The Survival module's exports: the class table of the survival base
** analysis and result, of the survival regression's analysis, result
** and display, and of the distribution-free survival analysis, result and
** display, and the dispatchers at the table's ordinals.
*/
#include "plugins/common/module_table.h"
#include "plugins/survival/survival_classes.h"
#include "plugins/survival/survival_reg_result.h"

namespace {

using namespace survival;


constexpr nbplugin::ModuleClass kClasses[] = {
    {kSurvivalCode, 1401, 'ANLY', &TSurvival},
    {kSurvResultCode, 1402, 'ANLR', &TSurvResult},
    {kRMSurvCode, 1601, kSurvivalCode, &TRMSurv},
    {kRMSurvResultCode, 1602, kSurvResultCode, &TRMSurvResult},
    {kRMSurvDisplayCode, 1603, 'ANLD', &TRMSurvDisplay},
    {kNPSurvCode, 1501, kSurvivalCode, &TNPSurv},
    {kNPSurvResultCode, 1502, kSurvResultCode, &TNPSurvResult},
    {kNPSurvDisplayCode, 1503, 'ANLD', &TNPSurvDisplay},
};
constexpr nbplugin::ModuleTable<8> kModule(kClasses, nbplugin::kPluginClassVersion);

}  // namespace

NB_PLUGIN_EXPORT const ClassTable* ExplainWinClassStructure(void) { return kModule.Table(); }

NB_PLUGIN_EXPORT void* NumbrookExportByOrdinal(uint16_t ordinal) {
  return kModule.Export(ordinal, reinterpret_cast<void*>(&ExplainWinClassStructure));
}
