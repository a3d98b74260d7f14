/*
** The dispatchers of the windows' and browsers' built-in classes, named by the class
** table ui/ui_classes.cpp installs (objects/om_classes.h holds
** their ids).
*/
#ifndef NB_UI_UI_CLASSES_H
#define NB_UI_UI_CLASSES_H

#include "om.h"

extern "C" {
OMStatus TGrazer(OMMessage* message);
OMStatus TDrawPalette(OMMessage* message);
OMStatus TExpressionWindow(OMMessage* message);
OMStatus TGenericExpressionWindow(OMMessage* message);
OMStatus TCriteriaWindow(OMMessage* message);
OMStatus TComplexCriteriaWindow(OMMessage* message);
OMStatus TSeriesWindow(OMMessage* message);
OMStatus TRandomSeriesWindow(OMMessage* message);
OMStatus TRecodeMissingWindow(OMMessage* message);
OMStatus TRecodeContinWindow(OMMessage* message);
OMStatus TBrowserTile(OMMessage* message);
OMStatus TVariableGrazer(OMMessage* message);
OMStatus TBrowserTileWindow(OMMessage* message);
OMStatus TMapVarGrazer(OMMessage* message);
OMStatus TResultsGrazer(OMMessage* message);
}

#endif
