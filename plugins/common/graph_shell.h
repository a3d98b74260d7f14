/*
** What the graph analyses share: their class table rows, the resource
** lists of each analysis, the output-id bases of its catalogue kinds and
** the plot view classes its displays place. An output id is its kind's
** base plus 50 times a display type; 1014 turns an id back into a display
** type by integer division, keeping only the types the analysis knows.
*/
#ifndef NB_PLUGINS_COMMON_GRAPH_SHELL_H
#define NB_PLUGINS_COMMON_GRAPH_SHELL_H

#include "analysis.h"
#include "om_classes.h"
#include "plugin_interface.h"
#include "plugins/common/module_exports.h"

namespace nbplugin {

/* The parents of the analysis, result and display classes. */
constexpr uint32_t kParentAnalysis = 'ANLY';
constexpr uint32_t kParentResult = 'ANLR';
constexpr uint32_t kParentDisplay = 'ANLD';

/* One graph analysis: its three codes and name ids, its lists and its
   output-id bases (0: the kind is not offered). */
struct GraphAnalysisShell {
  uint32_t analysisCode, resultCode, displayCode;
  int16_t nameID;               /* S; B = 10000 + S - 1 */
  uint16_t firstOrdinal;        /* of the analysis row; result and display follow */
  int16_t statusTexts;          /* STR# B */
  int16_t names;                /* STR# B+1 */
  int16_t optionsDialog;        /* 'DCmd', 0 none */
  int16_t itemDescriptions;     /* 1756 */
  uint32_t kindOrdinaryBase;    /* kind 1 */
  uint32_t kindSecondBase;      /* kind 201 */
  uint32_t kindFirstBase;       /* kind 101 */
  ClassID plotClasses[3];       /* view classes of the displays, 0 unused */
};

constexpr uint32_t kOutputIdStep = 50;

enum : size_t {
  kGraphBivariate = 0,
  kGraphBoxPlot = 1,
  kGraphCellPlot = 2,
  kGraphCompPercentile = 3,
  kGraphUnivariate = 4,
  kGraphAnalysisCount = 5,
};

/* In the order of the Graph module's class table. */
inline constexpr GraphAnalysisShell kGraphShells[kGraphAnalysisCount] = {
    {'BPCA', 'BPCR', 'BPCD', 5101, 128, 15100, 15101, 15105, 15107, 51000, 3000, 4000, {kTBiPointPlotClass, kTBiLinePlotClass, 0}},
    {'BOXP', 'BOXR', 'BOXD', 5301, 131, 15300, 15301, 0, 15305, 53000, 5000, 0, {kTCellBoxPlotClass, 0, 0}},
    {'CPCA', 'CPCR', 'CPCD', 5201, 134, 15200, 15201, 15205, 15207, 52000, 4000, 8000, {kTCellBarPlotClass, kTCellLinePlotClass, kTCellPointPlotClass}},
    {'CMPA', 'CMPR', 'CMPD', 5401, 137, 15400, 15401, 15402, 15406, 54000, 7000, 0, {kTBiPointPlotClass, 0, 0}},
    {'UPCA', 'UPCR', 'UPCD', 5001, 140, 15000, 15001, 15005, 15007, 50000, 1000, 3000, {kTUniPointPlotClass, kTUniLinePlotClass, kTUniBarPlotClass}},
};

/* The fitted line and curve classes of the bivariate plot. */
constexpr ClassID kStraightLineViewClass = kTPlottedStraightLineClass;
constexpr ClassID kCurveViewClass = kTPlottedCurveClass;

/* The output-id base of a catalogue kind, 0 when the analysis has none. */
constexpr uint32_t GraphOutputBase(const GraphAnalysisShell& shell, SInt16 kind) {
  return kind == kOutputOrdinary ? shell.kindOrdinaryBase
         : kind == kOutputSpecialSecond ? shell.kindSecondBase
         : kind == kOutputSpecialFirst ? shell.kindFirstBase
                                       : 0;
}

/* The display type an output id of a kind names, 0 when it names none:
   (id - base) / 50, kept when it lies in 1..typeCount. */
SInt16 GraphDisplayTypeOfOutput(const GraphAnalysisShell& shell, SInt16 kind, uint32_t outputID, SInt16 typeCount);

/* The three class table rows of a graph analysis, in table order. */
void GraphClassRows(const GraphAnalysisShell& shell, ClassTableEntry rows[3]);

}  // namespace nbplugin

#endif
