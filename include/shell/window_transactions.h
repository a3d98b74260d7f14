/*
** Window transactions and notes. Every change a window makes to its
** document runs inside a window transaction: an object-manager transaction
** that belongs to the document, carries the name the Edit menu's Undo item
** shows, and stays with the document after it ends so that Undo can revert
** it. Notes are one-line status texts for the status bar, or for a
** progress indicator while one collects them.
*/
#ifndef NB_INCLUDE_WINDOW_TRANSACTIONS_H
#define NB_INCLUDE_WINDOW_TRANSACTIONS_H

#include "om.h"
#include "platform/types.h"
#include "platform/windows/windows.h"

/* Statuses of BeginWindowTransaction beside the object manager's. */
enum : SInt16 {
  kWTNoDocument = 1,
  kWTAlreadyOpen = 4,
};

/* The longest note kept as the last note. */
constexpr SInt16 kMaxNoteLength = 79;

extern "C" {

SInt16 BeginWindowTransaction(ObjectID windowObject, ConstStr255Param name);
SInt16 BeginNonUndoableWindowTransaction(ObjectID windowObject);
SInt16 EndWindowTransaction(ObjectID windowObject);
OMStatus SetNoteStringForWindow(ObjectID windowObject, ConstStr255Param note);
void SetNoteString(ConstStr255Param note);
void SetNoteStringFromResource(SInt16 listID, SInt16 index);
void SetIdleNoteForWindow(ObjectID windowObject);
void SetIdleNote(void);
}

/* Shell-wide. */
void UndoWindowTransaction(ObjectID windowObject);
void ForgetWindowUndo(ObjectID windowObject);
void UpdateUndoMenuItem(ObjectID windowObject);
/* The note most recently sent to a window, and the flag the cursor
   handlers set once they show the idle note. */
const unsigned char* LastNote();
UInt8& IdleNoteShown();
/* The name of a transaction that is never offered for undo. */
extern const unsigned char kNonUndoableTransactionName[3];

#endif
