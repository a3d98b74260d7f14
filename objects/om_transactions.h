/*
** Transactions: every edit a user can undo runs inside one. The open
** transactions form a stack held by the registry; the innermost one records
** every change emitted anywhere, writes each change object's undo form into
** its own stream while it is undoable, propagates the changes to the
** dependents of the changed objects when it ends, and settles when it is
** popped. Undo replays the stored changes, last first, inside a new
** transaction of the same name, which then becomes the redo transaction.
*/
#ifndef NB_INCLUDE_OM_TRANSACTIONS_H
#define NB_INCLUDE_OM_TRANSACTIONS_H

#include "om.h"

/* TTransaction messages beyond the document protocol. */
enum : SInt32 {
  kTranRecordChange = 2000,
  kTranEnd = 2001,
  kTranAbort = 2002,
  kTranIsDead = 2003,
  kTranSettle = 2004,
  kTranReplay = 2005,
  kTranSetDirection = 2006,
  kTranGetDirection = 2007,
  kTranNothingToUndo = 2008,
  kTranMakeNotUndoable = 2009,
  kTranIsCovered = 2010,
  kTranHoldsKind = 2011,
  kTranHoldsObject = 2012,
};

/* Alert and texts shown when a change cannot be recorded. */
constexpr SInt16 kTransactionAbortAlert = 608;
constexpr SInt16 kTransactionAbortTextList = 608;
constexpr SInt16 kTransactionAbortTextItem = 9;
constexpr SInt16 kTransactionAbortUndoItem = 2;

/* 2000: record a change. */
struct TransactionRecordMessage {
  OMMessage header;
  ObjectID change;
  ObjectID object;
  UInt32 kind;
  UInt32 snapshot;
};

/* 2003, 2007, 2008: one flag out. */
struct TransactionFlagMessage {
  OMMessage header;
  UInt8 value;
};

/* 2006: undo direction (1 undo, 0 redo) and the transaction it undoes. */
struct TransactionDirectionMessage {
  OMMessage header;
  UInt8 direction;
  ObjectID partner;
};

/* 2010, 2011, 2012 (kind unused): a question about one object. */
struct TransactionQueryMessage {
  OMMessage header;
  ObjectID object;
  UInt32 kind;
  UInt8 answer;
};

/* One change as a transaction keeps it; in memory only. */
struct TransactionChangeRecord {
  ObjectID object;      /* 0 when the change names none */
  UInt32 storedId;
  ObjectID change;      /* 0 once settled */
  ClassID changeClass;
  UInt32 kind;
  UInt32 snapshot;
  UInt32 pass;
  UInt32 position;      /* of the undo form in the stream; 0 when not undoable */
  UInt32 next;          /* next record of the same object, 0 = last */
};

extern "C" {

OMStatus OMBeginTransaction(ConstStr255Param name, ObjectID* transaction);
OMStatus OMEndTransaction(ObjectID transaction);
OMStatus OMUndoTransaction(ObjectID transaction, ObjectID* redo);
void OMAbortTheTransaction(UInt8 confirmed);
ObjectID OMReturnTopTransaction(void);
Boolean OMPushTransaction(ObjectID transaction);
void OMPopTransaction(void);

/* Which replay of undo forms began last (0 before the first): what an undo
   form keeps for the later forms of the same replay is keyed by it. */
UInt32 OMReplayGeneration(void);

/* False for the classes whose objects never record changes (changes,
   transactions, streams, files, thermometers, dialog commandos and their
   descendants), true for every other class and for class 0. */
Boolean OMClassRecordsChanges(ClassID classID);

/* Drops every transaction that is not open and refers to one of the n
   objects; a window's document whose current transaction is dropped loses
   it (and so disposes it). */
void DropTransactionsReferringTo(UInt32 n, Handle objects);
}

#endif
