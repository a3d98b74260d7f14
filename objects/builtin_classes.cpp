/*
** The built-in class table and class installation at start-up.
**
** Rows are registered in table order so that each class receives the id in
** its row; a row that does not get its id ends the registration there and
** the classes after it stay missing. Classes are then initialised in id
** order, so a parent is always ready before its children and every
** built-in class before any plug-in class.
*/
#include <cstring>

#include "objects/registry_internal.h"
#include "om_classes.h"
#include "om_plugins.h"
#include "layer_hooks.h"
#include "platform/dialogs/dialogs.h"
#include "platform/resources/resource_manager.h"
#include "pending/app_paths.h"
#include "pending/drawing.h"

namespace {

struct BuiltInClass {
  ClassID id;
  OMDispatcher dispatcher;
  UInt32 code;
  ClassID parent;
};


UInt16 OMClassFlags(ClassID c) {
  OMRegistry* r = nbom::Registry();
  return r != nullptr && c >= 1 && c <= r->classCount ? nbom::ClassAt(r, c)->flags : 0;
}

const BuiltInClass kBuiltInClasses[] = {
    {1, TFile, 'FILE', 0},
    {2, TResourceFile, 'RFIL', 1},
    {3, TStream, 'STRM', 0},
    {4, TResource, 'RSRC', 3},
    {5, TObject, 'OBJ!', 0},
    {6, TApplication, 'APPL', 5},
    {7, TDocument, 'DOC ', 5},
    {8, TWindow, 'WIND', 5},
    {9, TGrazer, 'GRAZ', 8},
    {10, TDataSet, 'DSET', 8},
    {11, TViewSet, 'VIEW', 8},
    {12, TClipboard, 'CLIP', 8},
    {13, TDialogCommando, 'DCmd', 8},
    {14, TInspector, 'INSP', 8},
    {15, TAboutBox, 'ABOU', 8},
    {16, THints, 'HINT', 8},
    {17, TDrawPalette, 'DRAW', 8},
    {18, TThermometer, 'Ther', 8},
    {19, TFinger, 'FING', 5},
    {20, TVariable, 'VAR ', 5},
    {21, TContainerVariable, 'CONT', 20},
    {22, TMatrixVariable, 'MTRX', 20},
    {23, TMultiVariable, 'MULT', 20},
    {24, TRecordVariable, 'REC ', 20},
    {25, TDataVariable, 'DVAR', 20},
    {26, TInputColumn, 'ICOL', 25},
    {27, TInclusionVariable, 'IVAR', 20},
    {28, TCompactVariable, 'COMP', 25},
    {29, TClumpVariable, 'CLMP', 25},
    {30, TUserFunctionSet, 'USet', 5},
    {31, TUserFunction, 'UFN ', 5},
    {32, TExpression, 'EXPR', 5},
    {33, TGenericExpression, 'GEXP', 32},
    {34, TCriteria, 'Crit', 32},
    {35, TComplexCriteria, 'CpxC', 34},
    {36, TSeriesExpression, 'SEXP', 32},
    {37, TRandomSeriesExpression, 'REXP', 32},
    {38, TRecodeMissingExpression, 'RMEX', 32},
    {39, TRecodeContinExpression, 'RCEX', 32},
    {40, TExpressionWindow, 'EXPW', 8},
    {41, TGenericExpressionWindow, 'GEXW', 40},
    {42, TCriteriaWindow, 'CrtW', 40},
    {43, TComplexCriteriaWindow, 'CpxW', 41},
    {44, TSeriesWindow, 'SEXW', 40},
    {45, TRandomSeriesWindow, 'REXW', 44},
    {46, TRecodeMissingWindow, 'RMEW', 40},
    {47, TRecodeContinWindow, 'RCEW', 40},
    {48, TViewItem, 'VITM', 5},
    {49, TAnalysis, 'ANLY', 5},
    {50, TAnalysisResult, 'ANLR', 5},
    {51, TAnalysisDisplay, 'ANLD', 5},
    {52, TAnalysisSet, 'ASET', 5},
    {53, TBrowserTile, 'TILE', 5},
    {54, TDBVarIndex, 'DBVI', 5},
    {55, TParameter, 'PARM', 5},
    {56, TCategoryTypeVariable, 'CATS', 20},
    {57, TTransaction, 'TRAN', 7},
    {58, TChange, 'CHNG', 5},
    {59, TChangeDependency, 'DCHG', 58},
    {60, TSelection, 'SELT', 5},
    {61, TDataSelection, 'DSEL', 60},
    {62, TSpecificChange, 'SPCG', 58},
    {63, TMemoryFile, 'MFIL', 1},
    {64, TCalcVariable, 'CVAR', 25},
    {65, TVariableGrazer, 'VGzr', 9},
    {66, TBrowserTileWindow, 'BrWn', 8},
    {67, TMapVarGrazer, 'MVGz', 65},
    {68, TDataVariableSelection, 'DVSL', 60},
    {69, TVarIncidentalChange, 'IVCG', 58},
    {70, TNameChange, 'NMCG', 58},
    {71, TVariableValueChange, 'VVCG', 58},
    {72, TDataVariableChange, 'DVCG', 62},
    {73, TResultsGrazer, 'RGrz', 65},
    {74, TChangeGrazer, 'GrzC', 58},
    {75, TEditCell, 'Edit', 61},
    {76, TEditDataCell, 'EdCl', 75},
    {77, TColumnNameEdit, 'EdNm', 75},
    {78, TAGDataSet, 'AGDS', 10},
    {79, TDataSetChange, 'DSCG', 62},
    {80, TRowVariable, 'RVAR', 25},
    {81, TDataSetInvalChange, 'DSIn', 62},
    {82, TViewSetChange, 'VSCG', 62},
    {83, TViewItemMoveChange, 'VIMC', 58},
    {84, TGroup, 'GRUP', 48},
    {85, TShape, 'SHAP', 48},
    {86, TRectangle, 'RECT', 85},
    {87, TRoundRect, 'RRCT', 86},
    {88, TOval, 'OVAL', 86},
    {89, TPicture, 'PICT', 85},
    {90, TLine, 'LINE', 85},
    {91, TArc, 'ARC ', 85},
    {92, TPolygon, 'POLY', 85},
    {93, TPictureTextHolder, 'PCTX', 89},
    {94, TSpline, 'SPLN', 85},
    {95, TText, 'TEXT', 85},
    {96, TAnchorText, 'ATXT', 95},
    {97, TComposite, 'CMPS', 48},
    {98, TDisplayObject, 'DISP', 97},
    {99, TGraph, 'GRAP', 98},
    {100, TInnard, 'INRD', 48},
    {101, TTable, 'TABL', 98},
    {102, TSpreadSheet, 'SPSH', 100},
    {103, TViewSetItemComposite, 'VSCM', 97},
    {104, TAxis, 'AXIS', 48},
    {105, TNumericAxis, 'NUMX', 104},
    {106, TIntegerAxis, 'INTX', 105},
    {107, TDataRowAxis, 'DTRX', 106},
    {108, TRealAxis, 'REAX', 105},
    {109, TNominalAxis, 'NOMX', 104},
    {110, TLevelAxis, 'LEVX', 109},
    {111, TLegend, 'LEGD', 97},
    {112, TLegendPair, 'LEGP', 97},
    {113, TLegendSymbol, 'LEGS', 48},
    {114, TLegendFrame, 'LGFR', 87},
    {115, TPlot, 'PLOT', 100},
    {116, TRowPlot, 'RWPT', 115},
    {117, TUnivariatePlot, 'UVPT', 116},
    {118, TUniPointPlot, 'UVPP', 117},
    {119, TUniLinePlot, 'UVLP', 117},
    {120, TUniBarPlot, 'UVBP', 117},
    {121, TBiVariatePlot, 'BVPT', 116},
    {122, TBiPointPlot, 'BVPP', 121},
    {123, TBiLinePlot, 'BVLP', 121},
    {124, TCellPlot, 'CELL', 115},
    {125, TCellRefPlot, 'CLRF', 124},
    {126, TCellBarPlot, 'CLBR', 125},
    {127, TCellBoxPlot, 'CLBX', 124},
    {128, TCellLinePlot, 'CLLN', 124},
    {129, TCellPointPlot, 'CLPT', 124},
    {130, TCellNeedlePlot, 'CLND', 125},
    {131, THistogram, 'HIST', 115},
    {132, TPieChart, 'PIEC', 115},
    {133, TPlottedLine, 'PLTL', 115},
    {134, TPlottedStraightLine, 'PLSL', 133},
    {135, TPlottedCurve, 'PLTC', 133},
    {136, TPlottedNominalCurve, 'PLNC', 133},
    {137, TClipboardChange, 'ClCg', 62},
    {138, TParameterChange, 'PrmC', 62},
    {139, TRowNumberVariable, 'RNum', 20},
    {140, TDataSetSelectionChange, 'DSSC', 62},
    {141, TMetafile, 'MTFL', 85},
    {142, TMetafileTextHolder, 'MFLX', 141},
};

static_assert(sizeof kBuiltInClasses / sizeof kBuiltInClasses[0] == kBuiltInClassCount);

}  // namespace

extern "C" void RegisterBuiltInClasses(OMRegistry* registry) {
  for (const BuiltInClass& row : kBuiltInClasses) {
    Str255 name;
    GetIndString(name, kClassNamesStringList, SInt16(row.id));
    if (OMAddClass(registry, row.dispatcher, row.parent, row.code, name) != row.id) return;
  }
}


extern "C" OMStatus OMInstallClasses(OMRegistry* registry) {
  StartupClassList list;
  if (registry == nullptr || !NewStartupClassList(&list)) return memFullErr;
  bool fromCache = LoadClassCache(registry, &list);
  if (!fromCache) {
    RegisterBuiltInClasses(registry);
    CopyBuiltInClassesToList(registry, &list);
    ScanPluginFolder(&list);
    AddClassRecordsParentsFirst(registry, &list);
  }
  OMBuildClassHash(registry);

  OMStatus result = kOMDone;
  /* A class left uninitialised by a missing resource must not be cached as
     it is: the next start would trust the cached flags and never retry it. */
  bool allInitialised = true;
  const auto* records = reinterpret_cast<const PluginClassRecord*>(*list.classes);
  for (ClassID c = 1; c <= registry->classCount; ++c) {
    if ((OMClassFlags(c) & kOMClassDisplaced) != 0) continue;
    if (c <= list.classCount && (records[c - 1].flags & kPluginRecordInitializeAtStart) == 0) continue;
    OMStatus status = OMInitializeClass(c);
    records = reinterpret_cast<const PluginClassRecord*>(*list.classes);
    if (status == kOMDone) continue;
    if (status == resNotFound) {
      allInitialised = false;
      continue;
    }
    Str255 className;
    Str255 resourceFile;
    OMGetNameOfClass(c, true, className);
    PendingApplicationResourceName(resourceFile);
    static const unsigned char kNone[1] = {0};
    ParamText(className, resourceFile, kNone, kNone);
    nbhooks::StopAlert(kClassInitFailedAlert);
    result = status;
    break;
  }
  if (result == kOMDone && allInitialised && !fromCache) WriteClassCache(registry, &list);
  DisposeStartupClassList(&list);
  return result;
}
