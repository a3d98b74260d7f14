/*
** The Regress module's exports: linear and stepwise regression. The class
** table lists the analysis, its result, the result's calculation class
** (after its parent) and the display, with their dispatchers at the
** ordinals from 128 on.
*/
#include "plugins/common/module_table.h"
#include "plugins/regress/regress_analysis.h"

namespace {

using namespace regress;

constexpr nbplugin::ModuleClass kClasses[] = {
    {kRegressionCode, 801, 'ANLY', &TRegression},
    {kRegrResultCode, 802, 'ANLR', &TRegrResult},
    {kRegrResultCalcCode, 803, kRegrResultCode, &TRegrResultCalc},
    {kRegrDisplayCode, 804, 'ANLD', &TRegrDisplay},
};
constexpr nbplugin::ModuleTable<4> kModule(kClasses, nbplugin::kPluginClassVersion);

}  // namespace

NB_PLUGIN_EXPORT const ClassTable* ExplainWinClassStructure(void) { return kModule.Table(); }

NB_PLUGIN_EXPORT void* NumbrookExportByOrdinal(uint16_t ordinal) {
  return kModule.Export(ordinal, reinterpret_cast<void*>(&ExplainWinClassStructure));
}
