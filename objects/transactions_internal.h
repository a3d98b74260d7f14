/*
** What the change emission and propagation share with the transactions:
** the transaction's data record and the walk of an object's records.
*/
#ifndef NB_OBJECTS_TRANSACTIONS_INTERNAL_H
#define NB_OBJECTS_TRANSACTIONS_INTERNAL_H

#include "objects/registry_internal.h"
#include "om_documents.h"
#include "om_transactions.h"

namespace nbom {

/* The TTransaction data handle: the document's record, then its own. */
struct TransactionData {
  DocumentRecord document;
  unsigned char name[256];
  UInt8 undoDirection;
  UInt8 undoable;
  UInt8 dead;
  UInt32 capacity;
  UInt32 count;
  Handle records;       /* TransactionChangeRecord[capacity] */
  UInt32 hashMask;
  UInt32 hashSize;
  UInt32 insertions;
  Handle slots;         /* u32 record index per slot, 0 = empty */
  ObjectID partner;
  UInt32 pass;
  /* The last answer to "is a snapshot of this object and kind recorded in
     this pass?" and the record count it covered; a repeated question looks
     only at the records added since. */
  UInt8 coveredValid;
  UInt8 coveredAnswer;
  ObjectID coveredObject;
  UInt32 coveredKind;
  UInt32 coveredPass;
  UInt32 coveredSeen;
};

/* The record of a transaction, nil when it has none (fetch again after any
   call that may allocate). */
NB_OM_INTERNAL TransactionData* TransactionOf(ObjectID transaction);
/* Record i (1-based) of a transaction's data. */
inline TransactionChangeRecord* RecordAt(TransactionData* t, UInt32 i) {
  return reinterpret_cast<TransactionChangeRecord*>(*t->records) + (i - 1);
}
/* The index of an object's head record, 0 when it has none. */
NB_OM_INTERNAL UInt32 HeadRecordOf(TransactionData* t, ObjectID object);

/* Message 2001: the propagation of a transaction's changes. */
NB_OM_INTERNAL OMStatus PropagateTransaction(ObjectID transaction);

/* A transaction whose change notice failed: marked dead and undone at once,
   its redo transaction disposed. */
NB_OM_INTERNAL void KillAndUndo(ObjectID transaction);

}  // namespace nbom

#endif
