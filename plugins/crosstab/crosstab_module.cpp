/*
** The CrossTab module's exports: the class table of the contingency table
** analysis and its three dispatchers.
*/
#include "plugins/common/graph_shell.h"
#include "plugins/common/module_table.h"
#include "plugins/crosstab/crosstab.h"

namespace {

using namespace crosstab;

constexpr nbplugin::ModuleClass kClasses[] = {
    {kAnalysisCode, kNameID, 'ANLY', &AnalysisDispatch},
    {kResultCode, kNameID + 1, 'ANLR', &ResultDispatch},
    {kDisplayCode, kNameID + 2, 'ANLD', &DisplayDispatch},
};
constexpr nbplugin::ModuleTable<3> kModule(kClasses, nbplugin::kPluginClassVersion);

}  // namespace

NB_PLUGIN_EXPORT const ClassTable* ExplainWinClassStructure(void) { return kModule.Table(); }

NB_PLUGIN_EXPORT void* NumbrookExportByOrdinal(uint16_t ordinal) {
  return kModule.Export(ordinal, reinterpret_cast<void*>(&ExplainWinClassStructure));
}
