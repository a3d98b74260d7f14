/*
** The CrossTab module's exports: the class table of the contingency table
** analysis and its three dispatchers.
*/
#include "plugins/common/module_table.h"
#include "plugins/crosstab/crosstab.h"

namespace {

constexpr uint16_t kFirstOrdinal = kPluginOrdinalFirstDispatcher;

const nbplugin::ModuleClassTable<3> kClassTable = nbplugin::OneAnalysisClassTable(
    crosstab::kAnalysisCode, crosstab::kResultCode, crosstab::kDisplayCode, crosstab::kNameID, kFirstOrdinal);

}  // namespace

NB_PLUGIN_MODULE_EXPORTS(kClassTable, nbplugin::DispatcherExport(kFirstOrdinal, crosstab::AnalysisDispatch),
                         nbplugin::DispatcherExport(uint16_t(kFirstOrdinal + 1), crosstab::ResultDispatch),
                         nbplugin::DispatcherExport(uint16_t(kFirstOrdinal + 2), crosstab::DisplayDispatch))
