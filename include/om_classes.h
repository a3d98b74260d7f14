/*
** The classes of the executable: their fixed ids (registration order at
** start-up gives each class this id, and stored data and plug-ins rely on
** it), their dispatchers, and class installation.
*/
#ifndef NB_INCLUDE_OM_CLASSES_H
#define NB_INCLUDE_OM_CLASSES_H

#include "om.h"

enum : ClassID {
  kTFileClass = 1,
  kTResourceFileClass = 2,
  kTStreamClass = 3,
  kTResourceClass = 4,
  kTObjectClass = 5,
  kTApplicationClass = 6,
  kTDocumentClass = 7,
  kTWindowClass = 8,
  kTGrazerClass = 9,
  kTDataSetClass = 10,
  kTViewSetClass = 11,
  kTClipboardClass = 12,
  kTDialogCommandoClass = 13,
  kTInspectorClass = 14,
  kTAboutBoxClass = 15,
  kTHintsClass = 16,
  kTDrawPaletteClass = 17,
  kTThermometerClass = 18,
  kTFingerClass = 19,
  kTVariableClass = 20,
  kTContainerVariableClass = 21,
  kTMatrixVariableClass = 22,
  kTMultiVariableClass = 23,
  kTRecordVariableClass = 24,
  kTDataVariableClass = 25,
  kTInputColumnClass = 26,
  kTInclusionVariableClass = 27,
  kTCompactVariableClass = 28,
  kTClumpVariableClass = 29,
  kTUserFunctionSetClass = 30,
  kTUserFunctionClass = 31,
  kTExpressionClass = 32,
  kTGenericExpressionClass = 33,
  kTCriteriaClass = 34,
  kTComplexCriteriaClass = 35,
  kTSeriesExpressionClass = 36,
  kTRandomSeriesExpressionClass = 37,
  kTRecodeMissingExpressionClass = 38,
  kTRecodeContinExpressionClass = 39,
  kTExpressionWindowClass = 40,
  kTGenericExpressionWindowClass = 41,
  kTCriteriaWindowClass = 42,
  kTComplexCriteriaWindowClass = 43,
  kTSeriesWindowClass = 44,
  kTRandomSeriesWindowClass = 45,
  kTRecodeMissingWindowClass = 46,
  kTRecodeContinWindowClass = 47,
  kTViewItemClass = 48,
  kTAnalysisClass = 49,
  kTAnalysisResultClass = 50,
  kTAnalysisDisplayClass = 51,
  kTAnalysisSetClass = 52,
  kTBrowserTileClass = 53,
  kTDBVarIndexClass = 54,
  kTParameterClass = 55,
  kTCategoryTypeVariableClass = 56,
  kTTransactionClass = 57,
  kTChangeClass = 58,
  kTChangeDependencyClass = 59,
  kTSelectionClass = 60,
  kTDataSelectionClass = 61,
  kTSpecificChangeClass = 62,
  kTMemoryFileClass = 63,
  kTCalcVariableClass = 64,
  kTVariableGrazerClass = 65,
  kTBrowserTileWindowClass = 66,
  kTMapVarGrazerClass = 67,
  kTDataVariableSelectionClass = 68,
  kTVarIncidentalChangeClass = 69,
  kTNameChangeClass = 70,
  kTVariableValueChangeClass = 71,
  kTDataVariableChangeClass = 72,
  kTResultsGrazerClass = 73,
  kTChangeGrazerClass = 74,
  kTEditCellClass = 75,
  kTEditDataCellClass = 76,
  kTColumnNameEditClass = 77,
  kTAGDataSetClass = 78,
  kTDataSetChangeClass = 79,
  kTRowVariableClass = 80,
  kTDataSetInvalChangeClass = 81,
  kTViewSetChangeClass = 82,
  kTViewItemMoveChangeClass = 83,
  kTGroupClass = 84,
  kTShapeClass = 85,
  kTRectangleClass = 86,
  kTRoundRectClass = 87,
  kTOvalClass = 88,
  kTPictureClass = 89,
  kTLineClass = 90,
  kTArcClass = 91,
  kTPolygonClass = 92,
  kTPictureTextHolderClass = 93,
  kTSplineClass = 94,
  kTTextClass = 95,
  kTAnchorTextClass = 96,
  kTCompositeClass = 97,
  kTDisplayObjectClass = 98,
  kTGraphClass = 99,
  kTInnardClass = 100,
  kTTableClass = 101,
  kTSpreadSheetClass = 102,
  kTViewSetItemCompositeClass = 103,
  kTAxisClass = 104,
  kTNumericAxisClass = 105,
  kTIntegerAxisClass = 106,
  kTDataRowAxisClass = 107,
  kTRealAxisClass = 108,
  kTNominalAxisClass = 109,
  kTLevelAxisClass = 110,
  kTLegendClass = 111,
  kTLegendPairClass = 112,
  kTLegendSymbolClass = 113,
  kTLegendFrameClass = 114,
  kTPlotClass = 115,
  kTRowPlotClass = 116,
  kTUnivariatePlotClass = 117,
  kTUniPointPlotClass = 118,
  kTUniLinePlotClass = 119,
  kTUniBarPlotClass = 120,
  kTBiVariatePlotClass = 121,
  kTBiPointPlotClass = 122,
  kTBiLinePlotClass = 123,
  kTCellPlotClass = 124,
  kTCellRefPlotClass = 125,
  kTCellBarPlotClass = 126,
  kTCellBoxPlotClass = 127,
  kTCellLinePlotClass = 128,
  kTCellPointPlotClass = 129,
  kTCellNeedlePlotClass = 130,
  kTHistogramClass = 131,
  kTPieChartClass = 132,
  kTPlottedLineClass = 133,
  kTPlottedStraightLineClass = 134,
  kTPlottedCurveClass = 135,
  kTPlottedNominalCurveClass = 136,
  kTClipboardChangeClass = 137,
  kTParameterChangeClass = 138,
  kTRowNumberVariableClass = 139,
  kTDataSetSelectionChangeClass = 140,
  kTMetafileClass = 141,
  kTMetafileTextHolderClass = 142,
};

enum : UInt32 { kBuiltInClassCount = 142 };

/* Resources of class installation. */
enum : SInt16 {
  kClassNamesStringList = 617,
  kClassInitFailedAlert = 623,
};

extern "C" {

/* The dispatchers of the built-in classes, exported under the class names
   (the two metafile classes are not exported). */
OMStatus TFile(OMMessage* message);
OMStatus TResourceFile(OMMessage* message);
OMStatus TStream(OMMessage* message);
OMStatus TResource(OMMessage* message);
OMStatus TObject(OMMessage* message);
OMStatus TApplication(OMMessage* message);
OMStatus TDocument(OMMessage* message);
OMStatus TWindow(OMMessage* message);
OMStatus TGrazer(OMMessage* message);
OMStatus TDataSet(OMMessage* message);
OMStatus TViewSet(OMMessage* message);
OMStatus TClipboard(OMMessage* message);
OMStatus TDialogCommando(OMMessage* message);
OMStatus TInspector(OMMessage* message);
OMStatus TAboutBox(OMMessage* message);
OMStatus THints(OMMessage* message);
OMStatus TDrawPalette(OMMessage* message);
OMStatus TThermometer(OMMessage* message);
OMStatus TFinger(OMMessage* message);
OMStatus TVariable(OMMessage* message);
OMStatus TContainerVariable(OMMessage* message);
OMStatus TMatrixVariable(OMMessage* message);
OMStatus TMultiVariable(OMMessage* message);
OMStatus TRecordVariable(OMMessage* message);
OMStatus TDataVariable(OMMessage* message);
OMStatus TInputColumn(OMMessage* message);
OMStatus TInclusionVariable(OMMessage* message);
OMStatus TCompactVariable(OMMessage* message);
OMStatus TClumpVariable(OMMessage* message);
OMStatus TUserFunctionSet(OMMessage* message);
OMStatus TUserFunction(OMMessage* message);
OMStatus TExpression(OMMessage* message);
OMStatus TGenericExpression(OMMessage* message);
OMStatus TCriteria(OMMessage* message);
OMStatus TComplexCriteria(OMMessage* message);
OMStatus TSeriesExpression(OMMessage* message);
OMStatus TRandomSeriesExpression(OMMessage* message);
OMStatus TRecodeMissingExpression(OMMessage* message);
OMStatus TRecodeContinExpression(OMMessage* message);
OMStatus TExpressionWindow(OMMessage* message);
OMStatus TGenericExpressionWindow(OMMessage* message);
OMStatus TCriteriaWindow(OMMessage* message);
OMStatus TComplexCriteriaWindow(OMMessage* message);
OMStatus TSeriesWindow(OMMessage* message);
OMStatus TRandomSeriesWindow(OMMessage* message);
OMStatus TRecodeMissingWindow(OMMessage* message);
OMStatus TRecodeContinWindow(OMMessage* message);
OMStatus TViewItem(OMMessage* message);
OMStatus TAnalysis(OMMessage* message);
OMStatus TAnalysisResult(OMMessage* message);
OMStatus TAnalysisDisplay(OMMessage* message);
OMStatus TAnalysisSet(OMMessage* message);
OMStatus TBrowserTile(OMMessage* message);
OMStatus TDBVarIndex(OMMessage* message);
OMStatus TParameter(OMMessage* message);
OMStatus TCategoryTypeVariable(OMMessage* message);
OMStatus TTransaction(OMMessage* message);
OMStatus TChange(OMMessage* message);
OMStatus TChangeDependency(OMMessage* message);
OMStatus TSelection(OMMessage* message);
OMStatus TDataSelection(OMMessage* message);
OMStatus TSpecificChange(OMMessage* message);
OMStatus TMemoryFile(OMMessage* message);
OMStatus TCalcVariable(OMMessage* message);
OMStatus TVariableGrazer(OMMessage* message);
OMStatus TBrowserTileWindow(OMMessage* message);
OMStatus TMapVarGrazer(OMMessage* message);
OMStatus TDataVariableSelection(OMMessage* message);
OMStatus TVarIncidentalChange(OMMessage* message);
OMStatus TNameChange(OMMessage* message);
OMStatus TVariableValueChange(OMMessage* message);
OMStatus TDataVariableChange(OMMessage* message);
OMStatus TResultsGrazer(OMMessage* message);
OMStatus TChangeGrazer(OMMessage* message);
OMStatus TEditCell(OMMessage* message);
OMStatus TEditDataCell(OMMessage* message);
OMStatus TColumnNameEdit(OMMessage* message);
OMStatus TAGDataSet(OMMessage* message);
OMStatus TDataSetChange(OMMessage* message);
OMStatus TRowVariable(OMMessage* message);
OMStatus TDataSetInvalChange(OMMessage* message);
OMStatus TViewSetChange(OMMessage* message);
OMStatus TViewItemMoveChange(OMMessage* message);
OMStatus TGroup(OMMessage* message);
OMStatus TShape(OMMessage* message);
OMStatus TRectangle(OMMessage* message);
OMStatus TRoundRect(OMMessage* message);
OMStatus TOval(OMMessage* message);
OMStatus TPicture(OMMessage* message);
OMStatus TLine(OMMessage* message);
OMStatus TArc(OMMessage* message);
OMStatus TPolygon(OMMessage* message);
OMStatus TPictureTextHolder(OMMessage* message);
OMStatus TSpline(OMMessage* message);
OMStatus TText(OMMessage* message);
OMStatus TAnchorText(OMMessage* message);
OMStatus TComposite(OMMessage* message);
OMStatus TDisplayObject(OMMessage* message);
OMStatus TGraph(OMMessage* message);
OMStatus TInnard(OMMessage* message);
OMStatus TTable(OMMessage* message);
OMStatus TSpreadSheet(OMMessage* message);
OMStatus TViewSetItemComposite(OMMessage* message);
OMStatus TAxis(OMMessage* message);
OMStatus TNumericAxis(OMMessage* message);
OMStatus TIntegerAxis(OMMessage* message);
OMStatus TDataRowAxis(OMMessage* message);
OMStatus TRealAxis(OMMessage* message);
OMStatus TNominalAxis(OMMessage* message);
OMStatus TLevelAxis(OMMessage* message);
OMStatus TLegend(OMMessage* message);
OMStatus TLegendPair(OMMessage* message);
OMStatus TLegendSymbol(OMMessage* message);
OMStatus TLegendFrame(OMMessage* message);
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
OMStatus TClipboardChange(OMMessage* message);
OMStatus TParameterChange(OMMessage* message);
OMStatus TRowNumberVariable(OMMessage* message);
OMStatus TDataSetSelectionChange(OMMessage* message);

void RegisterBuiltInClasses(OMRegistry* registry);
OMStatus OMInstallClasses(OMRegistry* registry);

}  // extern "C"

/* Constant answers of the scripting queries 2650 to 2653. */
extern "C" {
Boolean ScriptQueryNo(UInt32 value);
SInt16 ScriptQueryKindYes(UInt32 value, SInt16 kind, void* pointer);
SInt16 ScriptQueryYes(void);
SInt16 ScriptQueryNotHandled(OMMessage* message, UInt32 value);
}

#endif
