/*
** The CorrCov module's exports: the class table of the correlation and
** covariance analysis and its three dispatchers.
*/
#include "plugins/common/module_table.h"
#include "plugins/corrcov/corrcov.h"

namespace {

constexpr uint16_t kFirstOrdinal = kPluginOrdinalFirstDispatcher;

const nbplugin::ModuleClassTable<3> kClassTable = nbplugin::OneAnalysisClassTable(
    corrcov::kAnalysisCode, corrcov::kResultCode, corrcov::kDisplayCode, corrcov::kNameID, kFirstOrdinal);

}  // namespace

NB_PLUGIN_MODULE_EXPORTS(kClassTable, nbplugin::DispatcherExport(kFirstOrdinal, corrcov::AnalysisDispatch),
                         nbplugin::DispatcherExport(uint16_t(kFirstOrdinal + 1), corrcov::ResultDispatch),
                         nbplugin::DispatcherExport(uint16_t(kFirstOrdinal + 2), corrcov::DisplayDispatch))
