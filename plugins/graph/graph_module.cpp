/*
** The Graph module's exports: graph tools. Its class table lists the
** classes built so far, in the table's order (the bivariate plot's
** analysis, result and display, then the box plot's, the cell plot's, the
** comparative percentile plot's and the univariate plot's);
** each row names its dispatcher's export ordinal.
*/
#include "plugins/common/module_exports.h"
#include "plugins/graph/graph_biplot.h"
#include "plugins/graph/graph_boxplot.h"
#include "plugins/graph/graph_cellplot.h"
#include "plugins/graph/graph_comparative.h"
#include "plugins/graph/graph_univariate.h"

namespace {

using graph_boxplot::kBoxShell;
using graph_cellplot::kCellShell;
using graph_comparative::kCompShell;
using graph_biplot::kBiPlotShell;
using nbplugin::kAnalysisClassVersion;
using nbplugin::kParentAnalysis;
using nbplugin::kParentDisplay;
using nbplugin::kParentResult;
using graph_univariate::kUniShell;

#pragma pack(push, 2)
const struct {
  uint16_t count;
  ClassTableEntry entries[15];
} kClassTable = {
    15,
    {{kBiPlotShell.analysisCode, kBiPlotShell.nameID, 0, kParentAnalysis, kAnalysisClassVersion,
      kBiPlotShell.firstOrdinal},
     {kBiPlotShell.resultCode, int16_t(kBiPlotShell.nameID + 1), 0, kParentResult, kAnalysisClassVersion,
      uint16_t(kBiPlotShell.firstOrdinal + 1)},
     {kBiPlotShell.displayCode, int16_t(kBiPlotShell.nameID + 2), 0, kParentDisplay, kAnalysisClassVersion,
      uint16_t(kBiPlotShell.firstOrdinal + 2)},
     {kBoxShell.analysisCode, kBoxShell.nameID, 0, kParentAnalysis, kAnalysisClassVersion, kBoxShell.firstOrdinal},
     {kBoxShell.resultCode, int16_t(kBoxShell.nameID + 1), 0, kParentResult, kAnalysisClassVersion,
      uint16_t(kBoxShell.firstOrdinal + 1)},
     {kBoxShell.displayCode, int16_t(kBoxShell.nameID + 2), 0, kParentDisplay, kAnalysisClassVersion,
      uint16_t(kBoxShell.firstOrdinal + 2)},
     {kCellShell.analysisCode, kCellShell.nameID, 0, kParentAnalysis, kAnalysisClassVersion,
      kCellShell.firstOrdinal},
     {kCellShell.resultCode, int16_t(kCellShell.nameID + 1), 0, kParentResult,
      kAnalysisClassVersion, uint16_t(kCellShell.firstOrdinal + 1)},
     {kCellShell.displayCode, int16_t(kCellShell.nameID + 2), 0, kParentDisplay,
      kAnalysisClassVersion, uint16_t(kCellShell.firstOrdinal + 2)},
     {kCompShell.analysisCode, kCompShell.nameID, 0, kParentAnalysis, kAnalysisClassVersion, kCompShell.firstOrdinal},
     {kCompShell.resultCode, int16_t(kCompShell.nameID + 1), 0, kParentResult, kAnalysisClassVersion,
      uint16_t(kCompShell.firstOrdinal + 1)},
     {kCompShell.displayCode, int16_t(kCompShell.nameID + 2), 0, kParentDisplay, kAnalysisClassVersion,
      uint16_t(kCompShell.firstOrdinal + 2)},
     {kUniShell.analysisCode, kUniShell.nameID, 0, kParentAnalysis, kAnalysisClassVersion, kUniShell.firstOrdinal},
     {kUniShell.resultCode, int16_t(kUniShell.nameID + 1), 0, kParentResult, kAnalysisClassVersion,
      uint16_t(kUniShell.firstOrdinal + 1)},
     {kUniShell.displayCode, int16_t(kUniShell.nameID + 2), 0, kParentDisplay, kAnalysisClassVersion,
      uint16_t(kUniShell.firstOrdinal + 2)}}};
#pragma pack(pop)

}  // namespace

NB_PLUGIN_EXPORT const ClassTable* ExplainWinClassStructure(void) {
  return reinterpret_cast<const ClassTable*>(&kClassTable);
}

NB_PLUGIN_EXPORT void* NumbrookExportByOrdinal(uint16_t ordinal) {
  static const nbplugin::OrdinalExport kExports[] = {
      {kPluginOrdinalClassTable, reinterpret_cast<void*>(&ExplainWinClassStructure)},
      {kBiPlotShell.firstOrdinal, reinterpret_cast<void*>(&graph_biplot::TBiPlotComp)},
      {uint16_t(kBiPlotShell.firstOrdinal + 1), reinterpret_cast<void*>(&graph_biplot::TBiPlotCompResult)},
      {uint16_t(kBiPlotShell.firstOrdinal + 2), reinterpret_cast<void*>(&graph_biplot::TBiPlotCompDisplay)},
      {kBoxShell.firstOrdinal, reinterpret_cast<void*>(&graph_boxplot::TBoxPlotComp)},
      {uint16_t(kBoxShell.firstOrdinal + 1), reinterpret_cast<void*>(&graph_boxplot::TBoxPlotCompResult)},
      {uint16_t(kBoxShell.firstOrdinal + 2), reinterpret_cast<void*>(&graph_boxplot::TBoxPlotCompDisplay)},
      {kCellShell.firstOrdinal, reinterpret_cast<void*>(&graph_cellplot::TCellPlotComp)},
      {uint16_t(kCellShell.firstOrdinal + 1), reinterpret_cast<void*>(&graph_cellplot::TCellPlotCompResult)},
      {uint16_t(kCellShell.firstOrdinal + 2), reinterpret_cast<void*>(&graph_cellplot::TCellPlotCompDisplay)},
      {kCompShell.firstOrdinal, reinterpret_cast<void*>(&graph_comparative::TCompPerc)},
      {uint16_t(kCompShell.firstOrdinal + 1), reinterpret_cast<void*>(&graph_comparative::TCompPercResult)},
      {uint16_t(kCompShell.firstOrdinal + 2), reinterpret_cast<void*>(&graph_comparative::TCompPercDisplay)},
      {kUniShell.firstOrdinal, reinterpret_cast<void*>(&graph_univariate::TUniPlotComp)},
      {uint16_t(kUniShell.firstOrdinal + 1), reinterpret_cast<void*>(&graph_univariate::TUniPlotCompResult)},
      {uint16_t(kUniShell.firstOrdinal + 2), reinterpret_cast<void*>(&graph_univariate::TUniPlotCompDisplay)},
  };
  return nbplugin::FindOrdinal(kExports, sizeof kExports / sizeof kExports[0], ordinal);
}
