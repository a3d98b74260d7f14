/*
** Stand-ins for change emission and dependency links: announcements do
** nothing, and links are kept in the registry's dependency records without
** any transaction recording them.
*/
#ifndef NB_PENDING_DEPENDENCIES_H
#define NB_PENDING_DEPENDENCIES_H

#include "om.h"

extern "C" {
OMStatus OMImChanging(ObjectID object, UInt32 kind);
OMStatus OMMakeDependent(ObjectID predecessor, ObjectID dependent);
OMStatus OMRemoveDependency(ObjectID predecessor, ObjectID dependent);
}

#endif
