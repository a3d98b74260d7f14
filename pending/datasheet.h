/*
** What the change classes ask of the data set layer, which lies above them:
** adding a range that covers a whole data set to a data selection. The data
** layer defines it (data/data_selection.cpp); the declaration stays here so
** the object manager can name it without an upward include.
**
** Stand-ins for what later sheet work gives (pending/datasheet.cpp): the
** kinds of a variable's dependents and a column's default width.
*/
#ifndef NB_PENDING_DATASHEET_H
#define NB_PENDING_DATASHEET_H

#include "om.h"

extern "C" {
OMStatus ChangeAddWholeDataSetRange(ObjectID selection, ObjectID dataSet);

/* Whether an analysis (class 49), a data or inclusion variable (25, 27) or
   a compact (28) depends on the variable. */
OSErr GetVariableDependentKinds(ObjectID variable, UInt8* analysis, UInt8* dataVariable, UInt8* compact);

/* A column's width from its name in the current port's font (the data
   set window's own rule), until the window offers it by this name. */
void SetVariableDefaultWidth(ObjectID variable);
}

#endif
