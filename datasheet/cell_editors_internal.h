/*
** What the sheet's key handling asks of the in-place editors.
*/
#ifndef NB_DATASHEET_CELL_EDITORS_INTERNAL_H
#define NB_DATASHEET_CELL_EDITORS_INTERNAL_H

#include "om.h"

/* Commits an editor's text; anything but 0 keeps the editor on its cell. */
extern "C" OMStatus EditorCommit(ObjectID editor);
/* A typed character for the sheet's selection: a one-cell data selection
   becomes a value editor first. False when no editor takes it. */
bool EditorTypeKey(ObjectID dataSet, SInt16 character, bool command, OMStatus* status);

#endif
