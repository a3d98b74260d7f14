/*
** The LogRegress module's exports: the class table of its four classes
** (analysis, result, calculation, display) and the lookup of their
** dispatchers by ordinal. The table is static and never freed.
*/
#include "plugins/common/module_table.h"
#include "plugins/logregress/logregress_classes.h"

namespace {

using namespace logregress;


constexpr nbplugin::ModuleClass kClasses[] = {
    {kAnalysisCode, 11801, 'ANLY', &TLogisticRegr},
    {kResultCode, 11802, 'ANLR', &TLogisticRegrResult},
    {kCalcCode, 11803, kResultCode, &TLRegResultCalc},
    {kDisplayCode, 11804, 'ANLD', &TLogisticRegrDisplay},
};
constexpr nbplugin::ModuleTable<4> kModule(kClasses, nbplugin::kPluginClassVersion);

}  // namespace

NB_PLUGIN_EXPORT const ClassTable* ExplainWinClassStructure(void) { return kModule.Table(); }

NB_PLUGIN_EXPORT void* NumbrookExportByOrdinal(uint16_t ordinal) {
  return kModule.Export(ordinal, reinterpret_cast<void*>(&ExplainWinClassStructure));
}
