/*
** The Graph module's exports: graph tools. Its class table lists the
** classes built so far, in the table's order (the bivariate plot's
** analysis, result and display first); each row names its dispatcher's
** export ordinal.
*/
#include "plugins/common/module_exports.h"
#include "plugins/graph/biplot.h"
#include "plugins/graph/cellplot.h"

namespace {

using graphplug::kBiPlotShell;
using nbplugin::kAnalysisClassVersion;
using nbplugin::kParentAnalysis;
using nbplugin::kParentDisplay;
using nbplugin::kParentResult;

#pragma pack(push, 2)
const struct {
  uint16_t count;
  ClassTableEntry entries[6];
} kClassTable = {
    6,
    {{kBiPlotShell.analysisCode, kBiPlotShell.nameID, 0, kParentAnalysis, kAnalysisClassVersion,
      kBiPlotShell.firstOrdinal},
     {kBiPlotShell.resultCode, int16_t(kBiPlotShell.nameID + 1), 0, kParentResult, kAnalysisClassVersion,
      uint16_t(kBiPlotShell.firstOrdinal + 1)},
     {kBiPlotShell.displayCode, int16_t(kBiPlotShell.nameID + 2), 0, kParentDisplay, kAnalysisClassVersion,
      uint16_t(kBiPlotShell.firstOrdinal + 2)},
     {cellplot::kCellShell.analysisCode, cellplot::kCellShell.nameID, 0, kParentAnalysis, kAnalysisClassVersion,
      cellplot::kCellShell.firstOrdinal},
     {cellplot::kCellShell.resultCode, int16_t(cellplot::kCellShell.nameID + 1), 0, kParentResult,
      kAnalysisClassVersion, uint16_t(cellplot::kCellShell.firstOrdinal + 1)},
     {cellplot::kCellShell.displayCode, int16_t(cellplot::kCellShell.nameID + 2), 0, kParentDisplay,
      kAnalysisClassVersion, uint16_t(cellplot::kCellShell.firstOrdinal + 2)}}};
#pragma pack(pop)

}  // namespace

NB_PLUGIN_EXPORT const ClassTable* ExplainWinClassStructure(void) {
  return reinterpret_cast<const ClassTable*>(&kClassTable);
}

NB_PLUGIN_EXPORT void* NumbrookExportByOrdinal(uint16_t ordinal) {
  static const nbplugin::OrdinalExport kExports[] = {
      {kPluginOrdinalClassTable, reinterpret_cast<void*>(&ExplainWinClassStructure)},
      {kBiPlotShell.firstOrdinal, reinterpret_cast<void*>(&graphplug::TBiPlotComp)},
      {uint16_t(kBiPlotShell.firstOrdinal + 1), reinterpret_cast<void*>(&graphplug::TBiPlotCompResult)},
      {uint16_t(kBiPlotShell.firstOrdinal + 2), reinterpret_cast<void*>(&graphplug::TBiPlotCompDisplay)},
      {cellplot::kCellShell.firstOrdinal, reinterpret_cast<void*>(&cellplot::TCellPlotComp)},
      {uint16_t(cellplot::kCellShell.firstOrdinal + 1), reinterpret_cast<void*>(&cellplot::TCellPlotCompResult)},
      {uint16_t(cellplot::kCellShell.firstOrdinal + 2), reinterpret_cast<void*>(&cellplot::TCellPlotCompDisplay)},
  };
  return nbplugin::FindOrdinal(kExports, sizeof kExports / sizeof kExports[0], ordinal);
}
