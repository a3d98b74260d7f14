/*
** What the change classes ask of the data set layer, which lies above them:
** adding a range that covers a whole data set to a data selection. The data
** layer defines it (data/data_selection.cpp); the declaration stays here so
** the object manager can name it without an upward include.
**
** Stand-ins for what later sheet work gives (pending/datasheet.cpp): the
** window's recalculation preference.
*/
#ifndef NB_PENDING_DATASHEET_H
#define NB_PENDING_DATASHEET_H

#include "om.h"

extern "C" {
OMStatus ChangeAddWholeDataSetRange(ObjectID selection, ObjectID dataSet);

/* Whether an analysis (class 49), a data or inclusion variable (25, 27) or
   a compact (28) depends on the variable. */
OSErr GetVariableDependentKinds(ObjectID variable, UInt8* analysis, UInt8* dataVariable, UInt8* compact);

/* The data set preference for formulas after a document is read: 0
   evaluate at once, 1 mark the column for recalculation. The stand-in
   keeps 0 unless a test sets another. */
UInt8 DataSetRecalcPreference(void);

void PendingSetDataSetRecalcPreference(UInt8 value);

/* A column's width from its name in the current port's font (the data
   set window's own rule), until the window offers it by this name. */
void SetVariableDefaultWidth(ObjectID variable);
}

#endif
