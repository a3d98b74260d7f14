/*
** Stand-ins for the transaction stack the registry asks about.
*/
#ifndef NB_PENDING_TRANSACTIONS_H
#define NB_PENDING_TRANSACTIONS_H

#include "om.h"

extern "C" {
/* False for the classes whose objects never record changes and their
   descendants, true otherwise (also for class 0). */
Boolean OMClassRecordsChanges(ClassID classID);
/* The innermost open transaction, 0 when none. */
ObjectID OMReturnTopTransaction(void);
/* Test control: the transaction the stand-in reports as open. */
void PendingSetTopTransaction(ObjectID transaction);
/* Clears and drops every transaction that refers to one of the n objects
   (a disposed document's); the stand-in records only that it was asked. */
void DropTransactionsReferringTo(UInt32 n, Handle objects);
UInt32 PendingDroppedTransactionRequests(void);
}

#endif
