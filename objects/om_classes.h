/*
** The classes of the executable: their fixed ids (registration order at
** start-up gives each class this id, and stored data and plug-ins rely on
** it), the rows each layer installs for its own classes, and class
** installation. The dispatchers are declared by the layers that define them.
*/
#ifndef NB_INCLUDE_OM_CLASSES_H
#define NB_INCLUDE_OM_CLASSES_H

#include <cstddef>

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

/* A row of the built-in class table: each layer keeps the rows of the
   classes it defines and installs them while the library loads; the object
   manager registers the rows of all layers together, in id order. */
struct BuiltInClassRow {
  ClassID id;
  OMDispatcher dispatcher;
  UInt32 code;
  ClassID parent;
};

/* Called from a layer's static initialiser. An id outside the table, or
   one installed twice, leaves its slot unusable, so registration ends there
   as it does for a row that does not receive its id. */
void InstallBuiltInClassRows(const BuiltInClassRow* rows, size_t count);

void RegisterBuiltInClasses(OMRegistry* registry);
OMStatus OMInstallClasses(OMRegistry* registry);

}  // extern "C"

/* A layer's rows go up by id, so a row pasted out of place shows at
   compile time; the installation finds ids that two layers claim. */
template <size_t N>
constexpr bool BuiltInClassRowsAscending(const BuiltInClassRow (&rows)[N]) {
  for (size_t i = 1; i < N; ++i) {
    if (rows[i].id <= rows[i - 1].id) return false;
  }
  return rows[0].id >= 1 && rows[N - 1].id <= kBuiltInClassCount;
}

/* Constant answers of the scripting queries 2650 to 2653. */
extern "C" {
Boolean ScriptQueryNo(UInt32 value);
SInt16 ScriptQueryKindYes(UInt32 value, SInt16 kind, void* pointer);
SInt16 ScriptQueryYes(void);
SInt16 ScriptQueryNotHandled(OMMessage* message, UInt32 value);
}

#endif
