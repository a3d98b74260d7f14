/*
** Stand-in object manager services: no objects, a settable status word.
*/
#include "pending/object_names.h"

namespace {

UInt32 gClassCacheStatus = 0;

}  // namespace

extern "C" {

void OMGetNameString(ObjectID, StringPtr destination) { destination[0] = 0; }

UInt32 GetClassCacheStatus(void) { return gClassCacheStatus; }
}

void PendingSetClassCacheStatus(UInt32 status) { gClassCacheStatus = status; }
