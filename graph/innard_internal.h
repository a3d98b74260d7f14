/*
** What the innard's files share: the record accessor, the handlers of the
** stored block, kept beside the dispatcher in graph/innard.cpp, and the
** naming of references in stored blocks, which the innard classes, the
** plots, the axes and the legend share.
*/
#ifndef NB_GRAPH_INNARD_INTERNAL_H
#define NB_GRAPH_INNARD_INTERNAL_H

#include "innards.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "platform/memory/memory.h"

namespace nbinnard {

/* The record, or nil when the handle is missing or too short for it. */
inline InnardRecord* InnardOf(Handle h) {
  return h == nullptr || *h == nullptr || GetHandleSize(h) < Size(sizeof(InnardRecord))
             ? nullptr
             : reinterpret_cast<InnardRecord*>(*h);
}

/* A reference written into `stream` as a stored id, and read back: named
   through the transaction in a transaction's undo stream, through the
   document of `self` otherwise. 0 stands for no object. */
OMStatus StoredId(ObjectID self, ObjectID stream, ObjectID object, UInt32* stored);
ObjectID LiveId(ObjectID self, ObjectID stream, UInt32 stored);
/* The stored id, or 0 when the object cannot be named: for blocks that
   read back without the reference. */
UInt32 StoredIdOrNone(ObjectID self, ObjectID stream, ObjectID object);

OMStatus FlattenInnard(FlattenMessage& m);
OMStatus UnflattenInnard(UnflattenMessage& m);
OMStatus ValidateInnard(OMValidateMessage& m);
OMStatus ResolveInnard(OMMessage* message);

}  // namespace nbinnard

#endif
