/*
** Stand-ins for dialogs, browser tiles and browsers, until that work is built:
** the missing-value text switch, and class dispatchers that inherit
** everything (pending_classes.h).
*/
#include "pending/dialogs.h"
#include "pending/pending_classes.h"

#include "value_text.h"

extern "C" {

void UseAltMissingText(void) { SetAlternateMissingText(kTrue); }

void UseStdMissingText(void) { SetAlternateMissingText(kFalse); }
}

PENDING_CLASS(TGrazer)
PENDING_CLASS(TDialogCommando)
PENDING_CLASS(TBrowserTile)
PENDING_CLASS(TVariableGrazer)
PENDING_CLASS(TBrowserTileWindow)
PENDING_CLASS(TMapVarGrazer)
PENDING_CLASS(TResultsGrazer)
