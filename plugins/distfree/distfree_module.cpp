/*
** The Distfree module's exports: the class table of the distribution-free
** tests (analysis, result and display) and the dispatchers at the
** table's ordinals.
*/
#include "plugins/common/module_table.h"
#include "plugins/distfree/distfree_classes.h"

namespace {

using namespace distfree;


constexpr nbplugin::ModuleClass kClasses[] = {
    {kAnalysisCode, kNameID, 'ANLY', &TDistfree},
    {kResultCode, kNameID + 1, 'ANLR', &TDistfreeResult},
    {kDisplayCode, kNameID + 2, 'ANLD', &TDistfreeDisplay},
};
constexpr nbplugin::ModuleTable<3> kModule(kClasses, nbplugin::kPluginClassVersion);

}  // namespace

NB_PLUGIN_EXPORT const ClassTable* ExplainWinClassStructure(void) { return kModule.Table(); }

NB_PLUGIN_EXPORT void* NumbrookExportByOrdinal(uint16_t ordinal) {
  return kModule.Export(ordinal, reinterpret_cast<void*>(&ExplainWinClassStructure));
}
