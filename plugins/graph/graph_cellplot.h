/*
** The cell plot of the Graph module: continuous variables (role 1)
** summarised per cell of the grouping variables (role 2, along the x axis),
** repeated for each group of the split variables (role 8, one series per
** group). Cell c of split group s, grouping cell g and variable v is
** ((s - 1) x groupCount + (g - 1)) x varCount + v.
**
** These records live only in memory; their stored forms are written field
** by field (cellplot_compute.cpp).
*/
#ifndef NB_PLUGINS_GRAPH_CELLPLOT_H
#define NB_PLUGINS_GRAPH_CELLPLOT_H

#include "analysis.h"
#include "analysis_display.h"
#include "data_access.h"
#include "plugins/common/analysis_skeleton.h"
#include "plugins/common/graph_shell.h"

namespace graph_cellplot {

inline constexpr const nbplugin::GraphAnalysisShell& kCellShell = nbplugin::kGraphShells[nbplugin::kGraphCellPlot];

enum : SInt16 { kRoleValues = 1, kRoleGroups = 2, kRoleSplitBy = 8 };

/* Display types. */
enum : SInt16 { kTypePoints = 1, kTypeLines = 2, kTypeBars = 3, kCellDisplayTypes = 3 };

/* Error-bar kinds. */
enum : SInt32 { kErrorNone = 0, kErrorSd = 1, kErrorSe = 2, kErrorT = 3 };

struct CellPlotSettings {
  UInt8 showSums;
  SInt32 errorBarKind;
  double errorBarValue;
};

struct CellPlotCell {
  SInt32 count;
  double sum;
  double mean; /* the shift while accumulating */
  double sd;   /* squares about the shift while accumulating */
  double se;
};

struct CellPlotResults {
  SInt16 subsetCount;
  SInt16 groupCount;
  SInt16 varCount;
  SInt32 cellCount;
  SubsetInfoHandle groupInfo;
};

constexpr UInt32 kCellSettingsVersion = 0x00010001;
constexpr UInt32 kCellResultsVersion = 0x00010001;
constexpr SInt32 kMaxCells = 32766;

inline Size CellResultsSize(SInt64 cellCount) {
  return Size(sizeof(CellPlotResults) + sizeof(CellPlotCell) * size_t(cellCount < 0 ? 0 : cellCount));
}
inline CellPlotResults* CellResultsOf(Handle h) { return reinterpret_cast<CellPlotResults*>(*h); }
/* Cell c, 1-based. */
inline CellPlotCell* CellAt(Handle h, SInt32 c) {
  return reinterpret_cast<CellPlotCell*>(*h + sizeof(CellPlotResults)) + (c - 1);
}
inline const CellPlotSettings* CellSettingsOf(Handle h) { return reinterpret_cast<const CellPlotSettings*>(*h); }

/* Turns a cell's sums about its shift into its statistics. */
void FinishCell(CellPlotCell* cell);
/* The error term of a cell for the settings; missing when it has none. */
double CellErrorTerm(const CellPlotCell& cell, SInt32 kind, double value);
/* Drops the split groups in which no cell has a value (see boxplot.h's
   twin); 402 when a map cannot be made, -50 for cells that do not match. */
OSErr DropEmptyCellGroups(Handle results, SubsetInfoHandle split);

void ComputeCellPlot(nbplugin::ComputeContext& c);
void FreeCellResults(Handle results);
void WriteCellResults(nbplugin::BlockWriter& w, Handle results);
Handle ReadCellResults(nbplugin::BlockReader& r, ExtFormat format);
void WriteCellSettings(nbplugin::BlockWriter& w, Handle settings);
Handle ReadCellSettings(nbplugin::BlockReader& r, UInt32 version);
Handle NewCellSettings();

/* 1058: the legend (kind 2) and error (kind 3) variables. */
OMStatus ResyncCellResult(Handle resultData, UInt32 kind, uintptr_t argument, Handle rep);

/* Display (cellplot_display.cpp). */
OMStatus CellVariableCallback(const ADItem* item, const ADUpdateContext* u);
OMStatus CellPlotCallback(const ADItem* item, const ADUpdateContext* u);
ClassID CellViewClass(SInt16 type);
/* Result variables of the display: list-1 item types. */
enum : SInt16 { kItemValues = 1, kItemLabels = 2, kItemLegend = 3, kItemErrors = 4 };
/* Creates a result variable of an item type for the display, made
   dependent for each existing plot; 0 when it cannot be made. */
ObjectID MakeCellVariable(ObjectID display, SInt16 itemType);

extern const nbplugin::AnalysisClassDesc kCellPlotDesc;
OMStatus TCellPlotComp(OMMessage* m);
OMStatus TCellPlotCompResult(OMMessage* m);
OMStatus TCellPlotCompDisplay(OMMessage* m);

}  // namespace graph_cellplot

#endif
