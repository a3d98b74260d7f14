/*
** The graphs' rows of the built-in class table, installed in the object
** manager while the library loads, before any registry exists. Each row
** keeps the id, code and parent its class has always had (stored data and
** plug-ins rely on them); the object manager registers the rows of every
** layer together in id order.
*/
#include <iterator>

#include "graph/graph_classes.h"
#include "graphs.h"
#include "om_classes.h"
#include "results_table.h"

namespace {

constexpr BuiltInClassRow kGraphClasses[] = {
    {kTGraphClass, TGraph, 'GRAP', kTDisplayObjectClass},
    {kTInnardClass, TInnard, 'INRD', kTViewItemClass},
    {kTTableClass, TTable, 'TABL', kTDisplayObjectClass},
    {kTSpreadSheetClass, TSpreadSheet, 'SPSH', kTInnardClass},
    {kTAxisClass, TAxis, 'AXIS', kTViewItemClass},
    {kTNumericAxisClass, TNumericAxis, 'NUMX', kTAxisClass},
    {kTIntegerAxisClass, TIntegerAxis, 'INTX', kTNumericAxisClass},
    {kTDataRowAxisClass, TDataRowAxis, 'DTRX', kTIntegerAxisClass},
    {kTRealAxisClass, TRealAxis, 'REAX', kTNumericAxisClass},
    {kTNominalAxisClass, TNominalAxis, 'NOMX', kTAxisClass},
    {kTLevelAxisClass, TLevelAxis, 'LEVX', kTNominalAxisClass},
    {kTLegendClass, TLegend, 'LEGD', kTCompositeClass},
    {kTLegendPairClass, TLegendPair, 'LEGP', kTCompositeClass},
    {kTLegendSymbolClass, TLegendSymbol, 'LEGS', kTViewItemClass},
    {kTPlotClass, TPlot, 'PLOT', kTInnardClass},
    {kTRowPlotClass, TRowPlot, 'RWPT', kTPlotClass},
    {kTUnivariatePlotClass, TUnivariatePlot, 'UVPT', kTRowPlotClass},
    {kTUniPointPlotClass, TUniPointPlot, 'UVPP', kTUnivariatePlotClass},
    {kTUniLinePlotClass, TUniLinePlot, 'UVLP', kTUnivariatePlotClass},
    {kTUniBarPlotClass, TUniBarPlot, 'UVBP', kTUnivariatePlotClass},
    {kTBiVariatePlotClass, TBiVariatePlot, 'BVPT', kTRowPlotClass},
    {kTBiPointPlotClass, TBiPointPlot, 'BVPP', kTBiVariatePlotClass},
    {kTBiLinePlotClass, TBiLinePlot, 'BVLP', kTBiVariatePlotClass},
    {kTCellPlotClass, TCellPlot, 'CELL', kTPlotClass},
    {kTCellRefPlotClass, TCellRefPlot, 'CLRF', kTCellPlotClass},
    {kTCellBarPlotClass, TCellBarPlot, 'CLBR', kTCellRefPlotClass},
    {kTCellBoxPlotClass, TCellBoxPlot, 'CLBX', kTCellPlotClass},
    {kTCellLinePlotClass, TCellLinePlot, 'CLLN', kTCellPlotClass},
    {kTCellPointPlotClass, TCellPointPlot, 'CLPT', kTCellPlotClass},
    {kTCellNeedlePlotClass, TCellNeedlePlot, 'CLND', kTCellRefPlotClass},
    {kTHistogramClass, THistogram, 'HIST', kTPlotClass},
    {kTPieChartClass, TPieChart, 'PIEC', kTPlotClass},
    {kTPlottedLineClass, TPlottedLine, 'PLTL', kTPlotClass},
    {kTPlottedStraightLineClass, TPlottedStraightLine, 'PLSL', kTPlottedLineClass},
    {kTPlottedCurveClass, TPlottedCurve, 'PLTC', kTPlottedLineClass},
    {kTPlottedNominalCurveClass, TPlottedNominalCurve, 'PLNC', kTPlottedLineClass},
};
static_assert(BuiltInClassRowsAscending(kGraphClasses));

const bool gGraphClassesInstalled = (InstallBuiltInClassRows(kGraphClasses, std::size(kGraphClasses)), true);

}  // namespace
