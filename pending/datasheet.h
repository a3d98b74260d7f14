/*
** Stand-in for what the change classes ask of the data set window: adding
** a range that covers a whole data set to a data selection (answers 3
** until that window exists).
*/
#ifndef NB_PENDING_DATASHEET_H
#define NB_PENDING_DATASHEET_H

#include "om.h"

extern "C" {
OMStatus ChangeAddWholeDataSetRange(ObjectID selection, ObjectID dataSet);
}

#endif
