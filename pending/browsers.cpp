/*
** Stand-ins for the browser tiles and browsers until that work is built:
** class dispatchers that inherit everything (pending_classes.h).
*/
#include "pending/pending_classes.h"

PENDING_CLASS(TGrazer)
PENDING_CLASS(TBrowserTile)
PENDING_CLASS(TVariableGrazer)
PENDING_CLASS(TBrowserTileWindow)
PENDING_CLASS(TMapVarGrazer)
PENDING_CLASS(TResultsGrazer)
