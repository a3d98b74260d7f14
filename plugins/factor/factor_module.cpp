/*
** The Factor module's exports: factor analysis. The class table lists the
** analysis, its result, the result's two calculation classes (after their
** parent) and the display, with their dispatchers at the ordinals from
** 128 on.
*/
#include "plugins/common/module_table.h"
#include "plugins/factor/factor_classes.h"

namespace {

using namespace factor;

constexpr nbplugin::ModuleClass kClasses[] = {
    {kFactorCode, 1301, 'ANLY', &TFactor},
    {kFactorResultCode, 1302, 'ANLR', &TFactorResult},
    {kFactorCalcCode, 1303, kFactorResultCode, &TFactorResultCalc},
    {kFactorSetupCode, 1304, kFactorResultCode, &TFactorResultCalcSetup},
    {kFactorDisplayCode, 1305, 'ANLD', &TFactorDisplay},
};
constexpr nbplugin::ModuleTable<5> kModule(kClasses, nbplugin::kPluginClassVersion);

}  // namespace

NB_PLUGIN_EXPORT const ClassTable* ExplainWinClassStructure(void) { return kModule.Table(); }

NB_PLUGIN_EXPORT void* NumbrookExportByOrdinal(uint16_t ordinal) {
  return kModule.Export(ordinal, reinterpret_cast<void*>(&ExplainWinClassStructure));
}
