/*
** Stand-ins for view items and drawing objects, until that work is built:
** class dispatchers that inherit everything (pending_classes.h).
*/
#include "pending/drawing.h"

#include "pending/pending_classes.h"
#include "om_transactions.h"

namespace nbpending {
OMStatus TMetafileDispatcher(OMMessage* message) { return PendingClassDispatch(message); }
OMStatus TMetafileTextHolderDispatcher(OMMessage* message) { return PendingClassDispatch(message); }
}  // namespace nbpending


extern "C" ObjectID ItemToMetafileItem(ViewRecord*, ObjectID item, ObjectID owner) {
  ObjectID copy = OMCloneObject(item, owner == 0 ? 0 : OMGetObjectDocument(owner));
  if (copy == 0) return 0;
  ItemIdsMessage attach{};
  attach.header.target = copy;
  attach.header.code = kItemSetOwner;
  attach.first = owner;
  OMSendMessage(&attach.header);
  return copy;
}
