/*
** Stand-ins for the object manager's transaction calls until the
** transactions land: a transaction is an object of the transaction class
** (a test may name a class of its own that answers the transaction
** messages), kept on a stack whose top OMReturnTopTransaction reports.
*/
#ifndef NB_PENDING_TRANSACTIONS_API_H
#define NB_PENDING_TRANSACTIONS_API_H

#include "om.h"

extern "C" {

/* Makes and opens a transaction with that name; -108 when it cannot. */
OMStatus OMBeginTransaction(ConstStr255Param name, ObjectID* id);
/* 1 for an invalid id, 4 when it is not the innermost; else sends 2001
   (end) and pops it, answering the status of 2001. */
OMStatus OMEndTransaction(ObjectID id);
/* Undoes (2005) and hands back a redo transaction of the other undo
   direction (2006); 1 for an invalid id. */
OMStatus OMUndoTransaction(ObjectID id, ObjectID* redo);
/* Gives up the innermost transaction (2002) and pops it. */
void OMAbortTheTransaction(UInt8 confirmed);
}

/* Test control: the class new transactions are made of (0: the program's
   transaction class); the stack is emptied. */
void PendingUseTransactionClass(ClassID classID);

#endif
