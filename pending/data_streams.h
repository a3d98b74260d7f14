/*
** Stand-ins for the data-stream helpers the registry writes with: a write
** of raw bytes and of a list of ids as stored ids, both as messages to the
** stream object.
*/
#ifndef NB_PENDING_DATA_STREAMS_H
#define NB_PENDING_DATA_STREAMS_H

#include "om.h"

extern "C" {
OMStatus DataStreamWrite(ObjectID stream, const void* buffer, UInt32 count);
OMStatus FlattenIdArray(ObjectID writer, UInt32 n, const ObjectID* ids, ObjectID stream);
}

#endif
