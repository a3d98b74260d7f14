/*
** Stand-in for the object manager's naming and start-up services to the
** foundations until the registry lands: object names and the start-up
** class-cache status word.
*/
#ifndef NB_PENDING_OBJECT_NAMES_H
#define NB_PENDING_OBJECT_NAMES_H

#include "platform/types.h"

typedef UInt32 ObjectID;

extern "C" {

/* Message 11's answer; the stand-in knows no objects and answers "". */
void OMGetNameString(ObjectID object, StringPtr destination);
/* The word in which the class cache, the preferences file and the formula
   functions note at start-up that their cached data cannot be used. */
UInt32 GetClassCacheStatus(void);
}

/* Test control of the stand-in. */
void PendingSetClassCacheStatus(UInt32 status);

#endif
