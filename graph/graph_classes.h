/*
** The dispatchers of the graphs' built-in classes, named by the class
** table graph/graph_classes.cpp installs (objects/om_classes.h holds
** their ids).
*/
#ifndef NB_GRAPH_GRAPH_CLASSES_H
#define NB_GRAPH_GRAPH_CLASSES_H

#include "om.h"

extern "C" {
/* These functions share one signature because their addresses fill the rows of kGraphClasses. A
   new graph class needs its dispatcher declared where graph_classes.cpp can see it and a row in
   that table, placed so that the rows stay in ascending order, which a static_assert checks while
   compiling. */
OMStatus TInnard(OMMessage* message);
OMStatus TAxis(OMMessage* message);
OMStatus TNumericAxis(OMMessage* message);
OMStatus TIntegerAxis(OMMessage* message);
OMStatus TDataRowAxis(OMMessage* message);
OMStatus TRealAxis(OMMessage* message);
OMStatus TNominalAxis(OMMessage* message);
OMStatus TLevelAxis(OMMessage* message);
OMStatus TPlot(OMMessage* message);
OMStatus TRowPlot(OMMessage* message);
OMStatus TUnivariatePlot(OMMessage* message);
OMStatus TUniPointPlot(OMMessage* message);
OMStatus TUniLinePlot(OMMessage* message);
OMStatus TUniBarPlot(OMMessage* message);
OMStatus TBiVariatePlot(OMMessage* message);
OMStatus TBiPointPlot(OMMessage* message);
OMStatus TBiLinePlot(OMMessage* message);
OMStatus TCellPlot(OMMessage* message);
OMStatus TCellRefPlot(OMMessage* message);
/* The order of the declarations says nothing about inheritance. The parent is named in the table
   row: this class stands under kTCellRefPlotClass, which in turn stands under kTCellPlotClass. */
OMStatus TCellBarPlot(OMMessage* message);
OMStatus TCellBoxPlot(OMMessage* message);
OMStatus TCellLinePlot(OMMessage* message);
OMStatus TCellPointPlot(OMMessage* message);
OMStatus TCellNeedlePlot(OMMessage* message);
OMStatus THistogram(OMMessage* message);
OMStatus TPieChart(OMMessage* message);
OMStatus TPlottedLine(OMMessage* message);
OMStatus TPlottedStraightLine(OMMessage* message);
OMStatus TPlottedCurve(OMMessage* message);
OMStatus TPlottedNominalCurve(OMMessage* message);
}

#endif
