/*
** Window transactions: each document keeps one transaction object (read
** with 308, set with 307, which disposes the previous one). While a window
** transaction is open it is the open transaction; once ended with changes
** it is the document's undo transaction; once undone, the redo
** transaction. Beginning a new window transaction always drops the
** previous undo or redo transaction, so only the newest change can be
** undone. A transaction that recorded nothing, or was made non-undoable,
** is dropped as it ends and never reaches the Edit menu.
**
** Notes: the last note is kept for the data set and view windows, which
** read it back when the cursor leaves them; a notes indicator, when one is
** set, takes the notes instead of the status bar.
*/
#include "window_transactions.h"

#include <algorithm>
#include <cstring>

#include "message_texts.h"
#include "om_documents.h"
#include "om_flatten.h"
#include "hints.h"
#include "app_shell.h"
#include "om_transactions.h"
#include "platform/menus/menus.h"
#include "platform/numerics/numtext.h"
#include "platform/resources/resource_manager.h"
#include "thermometer.h"
#include "window_class.h"
#include "window_layer.h"

const unsigned char kNonUndoableTransactionName[3] = {2, '?', 0xC0};

namespace {

constexpr SInt16 kUndoItem = 1;
constexpr SInt16 kUndoTexts = 606;
constexpr SInt16 kUndoTextNone = 5, kUndoTextUndo = 4, kUndoTextRedo = 10;
constexpr SInt16 kTransactionErrors = 615;
constexpr SInt16 kTransactionErrorText = 1;
constexpr SInt16 kIdleNoteID = 131;

struct ByteAnswerMessage {
  OMMessage header;
  UInt8 answer;
};

unsigned char gLastNote[kMaxNoteLength + 1] = {0};
UInt8 gIdleNoteShown = 0;

ObjectID DocumentOf(ObjectID windowObject) {
  return OMValidObjectID(windowObject) ? OMGetObjectDocument(windowObject) : 0;
}

/* The document's transaction, 0 when it has none or cannot say. */
ObjectID TransactionOf(ObjectID document) {
  ObjectID transaction = 0;
  if (document == 0 || GetDocumentsTransaction(document, &transaction) != kOMDone) return 0;
  return transaction;
}

OMStatus SendByteQuery(ObjectID target, SInt32 code, UInt8* answer) {
  ByteAnswerMessage m{};
  m.header.target = target;
  m.header.code = code;
  OMStatus status = OMSendMessage(&m.header);
  *answer = m.answer;
  return status;
}

void RefreshUndoForFrontWindow() { UpdateUndoMenuItem(GetWindowObjectID(WLFrontNonFloatingWindow())); }

SInt16 FailWithHint(SInt16 status) {
  Str255 text, number;
  GetIndString(text, kTransactionErrors, kTransactionErrorText);
  NumToString(status, number);
  ParamTextInPlace(text, number, nullptr, nullptr, nullptr);
  DisplayAlertHint(text[0], text + 1);
  return status;
}

void DropTransaction(ObjectID document, ObjectID transaction) {
  SetDocumentsTransaction(document, 0);
  if (OMValidObjectID(transaction)) OMDisposeObject(&transaction);
}

}  // namespace

const unsigned char* LastNote() { return gLastNote; }
UInt8& IdleNoteShown() { return gIdleNoteShown; }

void UndoWindowTransaction(ObjectID windowObject) {
  ObjectID document = DocumentOf(windowObject);
  ObjectID transaction = TransactionOf(document);
  if (transaction == 0) return;
  ObjectID redo = 0;
  if (OMUndoTransaction(transaction, &redo) != kOMDone) redo = 0;
  /* Setting the redo transaction disposes the one just undone. */
  SetDocumentsTransaction(document, redo);
  if (OMValidObjectID(transaction)) OMDisposeObject(&transaction);
  RefreshUndoForFrontWindow();
}

void ForgetWindowUndo(ObjectID windowObject) {
  ObjectID document = DocumentOf(windowObject);
  if (document != 0) SetDocumentsTransaction(document, 0);
}

void UpdateUndoMenuItem(ObjectID windowObject) {
  WindowPtr window = GetWindowPtrFromId(windowObject);
  if (window == nullptr || window != WLFrontNonFloatingWindow()) return;
  MenuHandle edit = GetMenuHandle(kEditMenu);
  Str255 text;
  GetIndString(text, kUndoTexts, kUndoTextNone);
  if (edit != nullptr) {
    SetMenuItemText(edit, kUndoItem, text);
    DisableItem(edit, kUndoItem);
  }
  ObjectID transaction = TransactionOf(DocumentOf(windowObject));
  Str255 name;
  name[0] = 0;
  if (transaction != 0) OMGetNameString(transaction, name);
  UInt8 direction = 0;
  if (name[0] != 0 && SendByteQuery(transaction, kTranGetDirection, &direction) == kOMDone) {
    GetIndString(text, kUndoTexts, direction != 0 ? kUndoTextUndo : kUndoTextRedo);
    ParamTextInPlace(text, name, nullptr, nullptr, nullptr);
    if (edit != nullptr) {
      SetMenuItemText(edit, kUndoItem, text);
      EnableItem(edit, kUndoItem);
    }
  }
  InvalMenuBar(kFalse);
}

extern "C" {

SInt16 BeginWindowTransaction(ObjectID windowObject, ConstStr255Param name) {
  ObjectID document = DocumentOf(windowObject);
  if (document == 0) return FailWithHint(kWTNoDocument);
  ObjectID current = TransactionOf(document);
  if (current != 0 && current == OMReturnTopTransaction()) return FailWithHint(kWTAlreadyOpen);
  OMStatus status = SetDocumentsTransaction(document, 0);
  if (status != kOMDone) return FailWithHint(static_cast<SInt16>(status));
  ObjectID transaction = 0;
  status = OMBeginTransaction(name, &transaction);
  if (status != kOMDone) return FailWithHint(static_cast<SInt16>(status));
  status = SetDocumentsTransaction(document, transaction);
  if (status != kOMDone) {
    /* Still open and nobody's: give it up rather than leave it on the stack. */
    OMAbortTheTransaction(0);
    if (OMValidObjectID(transaction)) OMDisposeObject(&transaction);
    return FailWithHint(static_cast<SInt16>(status));
  }
  RefreshUndoForFrontWindow();
  return noErr;
}

SInt16 BeginNonUndoableWindowTransaction(ObjectID windowObject) {
  SInt16 status = BeginWindowTransaction(windowObject, kNonUndoableTransactionName);
  if (status != noErr) return status;
  ObjectID transaction = TransactionOf(DocumentOf(windowObject));
  if (transaction == 0) return noErr;
  return static_cast<SInt16>(OMSendSimpleMsg(transaction, kTranMakeNotUndoable));
}

SInt16 EndWindowTransaction(ObjectID windowObject) {
  ObjectID document = DocumentOf(windowObject);
  if (document == 0) return noErr;
  ObjectID transaction = 0;
  OMStatus status = GetDocumentsTransaction(document, &transaction);
  if (status != kOMDone) return static_cast<SInt16>(status);
  if (transaction == 0) return noErr;
  status = OMEndTransaction(transaction);
  UInt8 nothing = 0;
  if (status == kOMDone && (SendByteQuery(transaction, kTranNothingToUndo, &nothing) != kOMDone || nothing == 0)) {
    /* The transaction is over and stays the one Undo reverts: how the
       window takes the news of a changed document (a view object does not
       answer it) is no failure of the transaction, which callers would
       forget. */
    (void)OMSendSimpleMsg(windowObject, kWinDocumentChanged);
    return noErr;
  }
  DropTransaction(document, transaction);
  RefreshUndoForFrontWindow();
  return noErr;
}

OMStatus SetNoteStringForWindow(ObjectID windowObject, ConstStr255Param note) {
  SInt16 length = note == nullptr ? 0 : std::min<SInt16>(note[0], kMaxNoteLength);
  gLastNote[0] = static_cast<unsigned char>(length);
  if (length > 0) std::memcpy(gLastNote + 1, note + 1, static_cast<size_t>(length));
  gIdleNoteShown = 0;
  WinNoteMessage m{};
  m.header.target = windowObject;
  m.header.code = kWinNote;
  m.note = note;
  return OMSendMessage(&m.header);
}

void SetNoteString(ConstStr255Param note) {
  Indicator indicator = NotesIndicator();
  if (indicator != nullptr) {
    UpdateIndicatorText(indicator, note);
    return;
  }
  ObjectID front = GetWindowObjectID(WLFrontNonFloatingWindow());
  if (front != 0) SetNoteStringForWindow(front, note);
}

void SetNoteStringFromResource(SInt16 listID, SInt16 index) {
  if (listID <= 0 || index <= 0) {
    SetIdleNote();
    return;
  }
  Str255 note;
  GetIndString(note, listID, index);
  SetNoteString(note);
}

void SetIdleNoteForWindow(ObjectID windowObject) {
  if (NotesIndicator() == nullptr) {
    SetStatusText(nullptr);
    return;
  }
  StringHandle idle = GetString(kIdleNoteID);
  if (idle != nullptr) SetNoteStringForWindow(windowObject, *idle);
}

void SetIdleNote(void) {
  if (NotesIndicator() == nullptr) {
    SetStatusText(nullptr);
    return;
  }
  StringHandle idle = GetString(kIdleNoteID);
  if (idle != nullptr) SetNoteString(*idle);
}
}
