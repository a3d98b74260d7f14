/*
** What the data set's files share: the record, id list access and the
** record's set-up.
*/
#ifndef NB_DATA_DATA_SET_INTERNAL_H
#define NB_DATA_DATA_SET_INTERNAL_H

#include "data_set.h"

namespace nbds {

inline DataSetRecord* Rec(Handle h) { return reinterpret_cast<DataSetRecord*>(*h); }

inline ObjectID* Ids(Handle list) { return list == nullptr ? nullptr : reinterpret_cast<ObjectID*>(*list); }

inline ObjectID IdAt(Handle list, SInt32 i) { return Ids(list)[i]; }

/* A cleared record with the initial geometry of a new sheet. */
Handle NewDataSetRecord(ObjectID dataSet);
void InitDataSetRecord(DataSetRecord* r, ObjectID dataSet);
/* Disposes the record's handles (not the objects they name). */
void FreeDataSetRecordLists(DataSetRecord* r);

/* The column maxima follow the column count, the row maximum the row count. */
void SettleColumnRanges(DataSetRecord* r);
void SettleRowRange(DataSetRecord* r);

OMStatus DataSetFlatten(OMMessage* m, Boolean generated);
OMStatus DataSetUnflatten(OMMessage* m);
OMStatus DataSetResolveReferences(OMMessage* m);
OMStatus DataSetObjectChanged(OMMessage* m);

}  // namespace nbds

#endif
