/*
** Test controls of the editing commands' stand-ins (sheet_editing.cpp).
*/
#ifndef NB_PENDING_SHEET_EDITING_H
#define NB_PENDING_SHEET_EDITING_H

#include "om.h"

/* The category the stand-in chooser answers next (0: cancelled). */
void PendingSetChosenCategory(ObjectID category);
/* What the stand-in selection permissions answer (all false at first). */
void PendingSetSelectionPermissions(Boolean edit, Boolean copy, Boolean remove, Boolean inclusion);

#endif
