/*
** The Graph module's exports: graph tools. Its class table lists the
** classes built so far, in the table's order (the bivariate plot's
** analysis, result and display, then the box plot's, the cell plot's, the
** comparative percentile plot's and the univariate plot's);
** each row names its dispatcher's export ordinal.
*/
#include "plugins/common/module_table.h"
#include "plugins/graph/graph_biplot.h"
#include "plugins/graph/graph_boxplot.h"
#include "plugins/graph/graph_cellplot.h"
#include "plugins/graph/graph_comparative.h"
#include "plugins/graph/graph_univariate.h"

namespace {

using nbplugin::GraphAnalysisShell;
using nbplugin::kGraphAnalysisCount;
using nbplugin::kGraphShells;
using nbplugin::ModuleClassTable;

/* Each analysis's three rows, in the order of the shells. */
constexpr ModuleClassTable<3 * kGraphAnalysisCount> GraphClassTable() {
  ModuleClassTable<3 * kGraphAnalysisCount> table{uint16_t(3 * kGraphAnalysisCount), {}};
  for (size_t a = 0; a < kGraphAnalysisCount; ++a) {
    const GraphAnalysisShell& s = kGraphShells[a];
    const auto rows =
        nbplugin::OneAnalysisClassTable(s.analysisCode, s.resultCode, s.displayCode, s.nameID, s.firstOrdinal);
    for (size_t k = 0; k < 3; ++k) table.entries[3 * a + k] = rows.entries[k];
  }
  return table;
}

constexpr ModuleClassTable<3 * kGraphAnalysisCount> kClassTable = GraphClassTable();

/* An analysis's three dispatchers at its shell's ordinals. */
#define NB_GRAPH_DISPATCHERS(shell, analysis, result, display)                          \
  nbplugin::DispatcherExport((shell).firstOrdinal, analysis),                           \
      nbplugin::DispatcherExport(uint16_t((shell).firstOrdinal + 1), result),           \
      nbplugin::DispatcherExport(uint16_t((shell).firstOrdinal + 2), display)

}  // namespace

NB_PLUGIN_MODULE_EXPORTS(
    kClassTable,
    NB_GRAPH_DISPATCHERS(graph_biplot::kBiPlotShell, graph_biplot::TBiPlotComp, graph_biplot::TBiPlotCompResult,
                         graph_biplot::TBiPlotCompDisplay),
    NB_GRAPH_DISPATCHERS(graph_boxplot::kBoxShell, graph_boxplot::TBoxPlotComp, graph_boxplot::TBoxPlotCompResult,
                         graph_boxplot::TBoxPlotCompDisplay),
    NB_GRAPH_DISPATCHERS(graph_cellplot::kCellShell, graph_cellplot::TCellPlotComp,
                         graph_cellplot::TCellPlotCompResult, graph_cellplot::TCellPlotCompDisplay),
    NB_GRAPH_DISPATCHERS(graph_comparative::kCompShell, graph_comparative::TCompPerc,
                         graph_comparative::TCompPercResult, graph_comparative::TCompPercDisplay),
    NB_GRAPH_DISPATCHERS(graph_univariate::kUniShell, graph_univariate::TUniPlotComp,
                         graph_univariate::TUniPlotCompResult, graph_univariate::TUniPlotCompDisplay))
