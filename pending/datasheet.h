/*
** What the change classes ask of the data set layer, which lies above them:
** adding a range that covers a whole data set to a data selection. The data
** layer defines it (data/data_selection.cpp); the declaration stays here so
** the object manager can name it without an upward include. And a stand-in
** for the data set window's recalculation preference.
*/
#ifndef NB_PENDING_DATASHEET_H
#define NB_PENDING_DATASHEET_H

#include "om.h"

extern "C" {
OMStatus ChangeAddWholeDataSetRange(ObjectID selection, ObjectID dataSet);

/* The data set preference for formulas after a document is read: 0
   evaluate at once, 1 mark the column for recalculation. The stand-in
   keeps 0 unless a test sets another. */
UInt8 DataSetRecalcPreference(void);
void PendingSetDataSetRecalcPreference(UInt8 value);
}

#endif
