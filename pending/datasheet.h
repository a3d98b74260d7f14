/*
** What the change classes ask of the data set layer, which lies above them:
** adding a range that covers a whole data set to a data selection. The data
** layer defines it (data/data_selection.cpp); the declaration stays here so
** the object manager can name it without an upward include.
*/
#ifndef NB_PENDING_DATASHEET_H
#define NB_PENDING_DATASHEET_H

#include "om.h"

extern "C" {
OMStatus ChangeAddWholeDataSetRange(ObjectID selection, ObjectID dataSet);
}

#endif
