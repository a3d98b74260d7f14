/*
** Stand-ins for view items and drawing objects, until that work is built:
** class dispatchers that inherit everything (pending_classes.h).
*/
#include "pending/drawing.h"

#include "pending/pending_classes.h"
#include "om_transactions.h"

PENDING_CLASS(TGroup)
PENDING_CLASS(TSpline)
PENDING_CLASS(TText)
PENDING_CLASS(TAnchorText)
PENDING_CLASS(TDisplayObject)
PENDING_CLASS(TInnard)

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

extern "C" OMStatus ViewMoveItemsInTransaction(ObjectID, UInt32 count, Handle items, const ItemMapping* mapping) {
  ObjectID transaction = 0;
  const bool opened = OMReturnTopTransaction() == 0;
  if (opened) {
    OMStatus status = OMBeginTransaction(nullptr, &transaction);
    if (status != kOMDone) return status;
  }
  for (UInt32 i = 0; i < count; ++i) {
    const ObjectID item = reinterpret_cast<ObjectID*>(*items)[i];
    ItemMappingMessage move{};
    move.header.target = item;
    move.header.code = kItemMapByUser;
    move.mapping = *mapping;
    OMSendMessage(&move.header);
    ItemByteMessage placed{};
    placed.header.target = item;
    placed.header.code = kItemSetFlags;
    placed.value = kItemPlacedByUser;
    OMSendMessage(&placed.header);
  }
  return opened ? OMEndTransaction(transaction) : kOMDone;
}
