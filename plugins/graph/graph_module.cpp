/*
** The Graph module's exports: graph tools. Its class table lists the
** classes built so far, in the table's order (the bivariate plot's
** analysis, result and display, then the box plot's, the cell plot's, the
** comparative percentile plot's and the univariate plot's);
** a row's place gives its dispatcher's export ordinal, as the shells name it.
*/
#include "plugins/common/module_table.h"
#include "plugins/graph/graph_biplot.h"
#include "plugins/graph/graph_boxplot.h"
#include "plugins/graph/graph_cellplot.h"
#include "plugins/graph/graph_comparative.h"
#include "plugins/graph/graph_univariate.h"

namespace {

using nbplugin::kGraphAnalysisCount;
using nbplugin::kGraphShells;
using nbplugin::kParentAnalysis;
using nbplugin::kParentDisplay;
using nbplugin::kParentResult;

/* An analysis's three rows: its analysis, result and display classes,
   named by 'STR ' ids S, S+1, S+2. */
#define NB_GRAPH_CLASSES(shell, analysis)                                        \
  {(shell).analysisCode, (shell).nameID, kParentAnalysis, &analysis},            \
      {(shell).resultCode, int16_t((shell).nameID + 1), kParentResult, &analysis##Result}, \
      {(shell).displayCode, int16_t((shell).nameID + 2), kParentDisplay, &analysis##Display}

constexpr nbplugin::ModuleClass kClasses[] = {
    NB_GRAPH_CLASSES(graph_biplot::kBiPlotShell, graph_biplot::TBiPlotComp),
    NB_GRAPH_CLASSES(graph_boxplot::kBoxShell, graph_boxplot::TBoxPlotComp),
    NB_GRAPH_CLASSES(graph_cellplot::kCellShell, graph_cellplot::TCellPlotComp),
    NB_GRAPH_CLASSES(graph_comparative::kCompShell, graph_comparative::TCompPerc),
    NB_GRAPH_CLASSES(graph_univariate::kUniShell, graph_univariate::TUniPlotComp),
};
constexpr nbplugin::ModuleTable<3 * kGraphAnalysisCount> kModule(kClasses, nbplugin::kPluginClassVersion);

/* The table gives each analysis the ordinals of its place; the shells
   name the same ones. */
constexpr bool ShellsFollowTheTable() {
  for (size_t a = 0; a < kGraphAnalysisCount; ++a)
    if (kGraphShells[a].firstOrdinal != kPluginOrdinalFirstDispatcher + 3 * a) return false;
  return true;
}
static_assert(ShellsFollowTheTable());

}  // namespace

NB_PLUGIN_EXPORT const ClassTable* ExplainWinClassStructure(void) { return kModule.Table(); }

NB_PLUGIN_EXPORT void* NumbrookExportByOrdinal(uint16_t ordinal) {
  return kModule.Export(ordinal, reinterpret_cast<void*>(&ExplainWinClassStructure));
}
