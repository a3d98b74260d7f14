/*
** The windows' and browsers' rows of the built-in class table, installed in the object
** manager while the library loads, before any registry exists. Each row
** keeps the id, code and parent its class has always had (stored data and
** plug-ins rely on them); the object manager registers the rows of every
** layer together in id order.
*/
#include <iterator>

#include "om_classes.h"
#include "ui/ui_classes.h"

namespace {

constexpr BuiltInClassRow kUiClasses[] = {
    {kTGrazerClass, TGrazer, 'GRAZ', kTWindowClass},
    {kTDrawPaletteClass, TDrawPalette, 'DRAW', kTWindowClass},
    {kTExpressionWindowClass, TExpressionWindow, 'EXPW', kTWindowClass},
    {kTGenericExpressionWindowClass, TGenericExpressionWindow, 'GEXW', kTExpressionWindowClass},
    {kTCriteriaWindowClass, TCriteriaWindow, 'CrtW', kTExpressionWindowClass},
    {kTComplexCriteriaWindowClass, TComplexCriteriaWindow, 'CpxW', kTGenericExpressionWindowClass},
    {kTSeriesWindowClass, TSeriesWindow, 'SEXW', kTExpressionWindowClass},
    {kTRandomSeriesWindowClass, TRandomSeriesWindow, 'REXW', kTSeriesWindowClass},
    {kTRecodeMissingWindowClass, TRecodeMissingWindow, 'RMEW', kTExpressionWindowClass},
    {kTRecodeContinWindowClass, TRecodeContinWindow, 'RCEW', kTExpressionWindowClass},
    {kTBrowserTileClass, TBrowserTile, 'TILE', kTObjectClass},
    {kTVariableGrazerClass, TVariableGrazer, 'VGzr', kTGrazerClass},
    {kTBrowserTileWindowClass, TBrowserTileWindow, 'BrWn', kTWindowClass},
    {kTMapVarGrazerClass, TMapVarGrazer, 'MVGz', kTVariableGrazerClass},
    {kTResultsGrazerClass, TResultsGrazer, 'RGrz', kTVariableGrazerClass},
};
static_assert(BuiltInClassRowsAscending(kUiClasses));

const bool gUiClassesInstalled = (InstallBuiltInClassRows(kUiClasses, std::size(kUiClasses)), true);

}  // namespace
