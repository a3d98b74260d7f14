/*
** TDocument: the record of a document, the document messages and the small
** document API.
**
** The record is a handle that moves when anything allocates, so handlers
** read the fields they need, run whatever may dispatch, and fetch the
** record again before writing. The two built-in documents' streams (the
** program's resource file and the preferences file) live to the end of the
** run, so dispose never touches them. Writing and reading the container
** (messages 7, 8 and the reading phases) are the document files' code;
** stored references (302, 303) are object_references.cpp's.
*/
#include "objects/objects_classes.h"
#include "om_documents.h"

#include "objects/document_files.h"
#include "objects/object_references.h"

#include <cstring>
#include <initializer_list>

#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "om_preferences.h"
#include "om_selections.h"
#include "om_streams.h"
#include "foundation/layer_hooks.h"
#include "platform/dialogs/dialogs.h"
#include "om_transactions.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"

namespace {

constexpr SInt16 kUntitledItem = 1;
constexpr SInt16 kAlertGoOn = 1;
constexpr SInt16 kAlertCancel = 2;

// Set by InitializeClass and put back to 0 by Dispose when that document goes, so
// GetPreferencesDocument does not return the ID of a disposed object.
ObjectID gPreferencesDocument = 0;

// Gives null for a missing handle, an emptied one or one too short for a whole record, so callers
// need only one test. The pointer is good only until memory moves; after a call that may allocate
// or dispatch, call this again.
DocumentRecord* RecordOf(Handle data) {
  return data == nullptr || *data == nullptr || GetHandleSize(data) < Size(sizeof(DocumentRecord))
             ? nullptr
             : reinterpret_cast<DocumentRecord*>(*data);
}

// Everything not set here starts at zero: no stream, no transaction, no tables, and a lastIndex of
// 0, so the first index NewIndex hands out is 1.
void InitializeRecord(DocumentRecord* r) {
  std::memset(r, 0, sizeof *r);
  r->askAboutUse = 1;
  r->formatVersion = kDocumentFormatVersion;
  r->floatFormat = kExtFormatDouble;
}

// The test for 0 matters because either global may itself be 0, and "no stream" would then match
// it.
bool IsBuiltInStream(ObjectID stream) {
  return stream != 0 && (stream == ApplicationResourceFileObject || stream == PreferencesFileObject);
}

// The word travels both ways: *value goes out in the message and is overwritten with whatever the
// message holds afterwards, even when the send fails. Callers that read a value must check the
// status first.
OMStatus SendWord(ObjectID document, SInt32 code, UInt32* value) {
  DocumentWordMessage m{};
  m.header.target = document;
  m.header.code = code;
  m.value = *value;
  OMStatus status = OMSendMessage(&m.header);
  *value = m.value;
  return status;
}

// Both documents are created before their streams are attached, since SetDocumentsDataStream works
// by sending messages to the document. A stream global that is still 0 leaves its document without
// a stream.
OMStatus InitializeClass(OMClassInitMessage& m) {
  ObjectID defaultDocument = OMNewObject(kTDocumentClass, 0);
  OMSetDefaultDocument(defaultDocument);
  gPreferencesDocument = OMNewObject(kTDocumentClass, 0);
  if (ApplicationResourceFileObject != 0) SetDocumentsDataStream(defaultDocument, ApplicationResourceFileObject);
  if (PreferencesFileObject != 0) SetDocumentsDataStream(gPreferencesDocument, PreferencesFileObject);
  m.hasClassData = 1;
  return kOMDone;
}

// A handle already present in m.data is kept and reset; only a null one is allocated. NewHandle
// does not clear its block, so InitializeRecord has to run in either case.
OMStatus Create(OMCreateMessage& m) {
  if (m.data == nullptr) m.data = NewHandle(sizeof(DocumentRecord));
  if (m.data == nullptr) return kOMNoMemory;
  InitializeRecord(RecordOf(m.data));
  return kOMDone;
}

OMStatus Initialize(OMCreateMessage& m) {
  DocumentRecord* r = RecordOf(m.data);
  if (r == nullptr) return kOMNoMemory;
  InitializeRecord(r);
  return kOMDone;
}

// Takes the address of the field so that the field itself is cleared along with the handle.
void DisposeIfAny(Handle* h) {
  if (*h != nullptr) DisposeHandle(*h);
  *h = nullptr;
}

// The order is: the objects in the document, its stream and transaction, transactions that refer
// to the disposed objects, the record's own tables, and the record handle last. The object list is
// kept until the transactions have been dealt with, because it holds the IDs they are matched
// against.
OMStatus Dispose(OMMessage* m) {
  ObjectID self = m->target;
  UInt32 count = 0;
  Handle objects = nullptr;
  OMGetObjectsInDocument(self, &count, &objects);
  for (UInt32 i = 0; i < count; ++i) {
    ObjectID o = reinterpret_cast<ObjectID*>(*objects)[i];
    // Validity is tested just before each disposal, because disposing an earlier object may have
    // taken this one with it. The call gets the address of the local copy, so the list keeps its
    // IDs for DropTransactionsReferringTo.
    if (o != self && !IsBuiltInStream(o) && OMValidObjectID(o)) OMDisposeObject(&o);
  }
  DocumentRecord* r = RecordOf(OMGetObjectData(self));
  if (r != nullptr) {
    ObjectID stream = r->dataStream;
    ObjectID transaction = r->transaction;
    // Both fields are cleared before anything is disposed, so code that runs during the disposals
    // no longer finds these IDs in the record.
    r->dataStream = 0;
    r->transaction = 0;
    // SetDataStream assigns the stream to this document, so the loop above may already have
    // disposed it; the validity test prevents a second disposal.
    if (stream != 0 && !IsBuiltInStream(stream) && OMValidObjectID(stream)) OMDisposeObject(&stream);
    if (transaction != 0 && OMValidObjectID(transaction)) OMDisposeObject(&transaction);
    r = RecordOf(OMGetObjectData(self));
  }
  // By now the objects are gone and only their IDs remain in the list. A document that is itself a
  // transaction skips this step.
  if (!OMIsMemberOf(self, kTTransactionClass) && count > 0) DropTransactionsReferringTo(count, objects);
  if (objects != nullptr) DisposeHandle(objects);
  if (r != nullptr) {
    // The handle stays the same while its block may move, so the record pointer is taken afresh
    // from it after each call that could shift memory.
    Handle data = OMGetObjectData(self);
    r = RecordOf(data);
    FontTableDispose(&r->fontTable);
    r = RecordOf(data);
    SSDispose(&r->stringStore);
    r = RecordOf(data);
    for (Handle* table : {&r->linkedFiles, &r->objectIndex, &r->foreignObjects, &r->usagePairs, &r->classes}) {
      DisposeIfAny(table);
    }
    DisposeHandle(data);
  }
  // The object lets go of the freed handle before the globals that may name this document are
  // reset.
  OMSetObjectData(self, nullptr);
  if (self == OMGetDefaultDocument()) OMSetDefaultDocument(0);
  if (self == gPreferencesDocument) gPreferencesDocument = 0;
  return kOMDone;
}

// The verdict is in m.valid; the status is kOMDone either way. Having no stream or no string store
// is valid, but a stream ID that no longer names an object is not.
OMStatus Validate(OMValidateMessage& m) {
  DocumentRecord* r = RecordOf(m.header.data);
  m.valid = 0;
  if (r == nullptr) return kOMDone;
  bool valid = r->dataStream == 0 || OMValidObjectID(r->dataStream);
  if (r->stringStore != nullptr && !SSValidate(r->stringStore)) valid = false;
  m.valid = valid ? 1 : 0;
  return kOMDone;
}

// A document with a stream is named by that stream; one without takes the untitled name from the
// string list. With a null m.text only the length is returned. The text is copied without its
// length byte or a terminator: 8 characters give a length of 8 and 8 bytes taken from name + 1.
OMStatus GetName(OMGetNameMessage& m) {
  DocumentRecord* r = RecordOf(m.header.data);
  if (r != nullptr && r->dataStream != 0) return OMForwardMessage(&m.header, r->dataStream);
  Str255 name;
  GetIndString(name, kUntitledNameList, kUntitledItem);
  m.length = name[0];
  if (m.text != nullptr) std::memcpy(m.text, name + 1, name[0]);
  return kOMDone;
}

// Without a stream there is nothing to carry the name, so the message is reported as not handled.
OMStatus SetName(OMMessage* m) {
  DocumentRecord* r = RecordOf(m->data);
  if (r == nullptr || r->dataStream == 0) return kOMNotHandled;
  return OMForwardMessage(m, r->dataStream);
}

// The index only goes up. With lastIndex at 7, a largestIndex of 5 changes nothing, while 12
// raises it to 12 and the next NewIndex gives 13.
OMStatus RaiseIndex(OMRaiseIndexMessage& m) {
  DocumentRecord* r = RecordOf(m.header.data);
  if (r == nullptr) return kOMNotHandled;
  if (m.largestIndex > r->lastIndex) r->lastIndex = m.largestIndex;
  return kOMDone;
}

OMStatus NewIndex(OMNewIndexMessage& m) {
  DocumentRecord* r = RecordOf(m.header.data);
  if (r == nullptr) return kOMNotHandled;
  m.index = ++r->lastIndex;
  return kOMDone;
}

// Replaces the field without disposing the stream it held; SetDocumentsDataStream does that before
// it sends this message.
OMStatus SetDataStream(DocumentWordMessage& m) {
  DocumentRecord* r = RecordOf(m.header.data);
  if (r == nullptr) return kOMNotHandled;
  r->dataStream = m.value;
  /* The stream belongs to the document it stores, so it goes with it. */
  if (m.value != 0 && !IsBuiltInStream(m.value) && OMValidObjectID(m.value)) {
    OMSetObjectDocument(m.value, m.header.target);
  }
  return kOMDone;
}

// Owns the transaction it holds and disposes the one it replaces. The change count rises only for
// a new, nonzero transaction: from 0 to A counts 1, A again stays at 1, A to B counts 2 and
// disposes A, and B to 0 stays at 2.
OMStatus SetTransaction(DocumentWordMessage& m) {
  DocumentRecord* r = RecordOf(m.header.data);
  if (r == nullptr) return kOMNotHandled;
  ObjectID previous = r->transaction;
  // All writes to the record come before the disposal, which may move it; r must not be used after
  // that.
  r->transaction = m.value;
  if (m.value != 0 && m.value != previous) ++r->changeCount;
  if (previous != 0 && previous != m.value && OMValidObjectID(previous)) OMDisposeObject(&previous);
  return kOMDone;
}

/* The "do not ask again" answer of the check below is a named preference
   of the document's class: named by the four bytes of its class code as
   the u32 lies in memory, version 0x10000, a byte that says whether to
   ask. A missing or unusable record means ask. */
constexpr UInt32 kOlderSavePreferenceVersion = 0x10000;
// The flag sits at index 8, so a record needs at least 9 bytes before it can say "do not ask".
constexpr Size kOlderSavePreferenceBytes = 10;
constexpr Size kAskByte = 8;

// The name is a length byte of 4 and then the raw bytes in memory order, so it depends on the
// machine: 0x41424344 reads "DCBA" on a little-endian one.
void OlderSavePreferenceName(UInt32 classCode, Str255 name) {
  name[0] = sizeof classCode;
  std::memcpy(name + 1, &classCode, sizeof classCode);
}

bool AskBeforeOlderSave(UInt32 classCode) {
  Str255 name;
  OlderSavePreferenceName(classCode, name);
  Handle record = nullptr;
  if (GetNamedPreference(name, kOlderSavePreferenceVersion, &record) != kOMDone || record == nullptr) return true;
  // The size is tested first so that a short record is never read past its end, and the answer is
  // taken before the handle is disposed.
  const bool ask = GetHandleSize(record) <= kAskByte || (*record)[kAskByte] != 0;
  DisposeHandle(record);
  return ask;
}

// The cleared record already has a 0 in the ask byte, which is the whole answer. Failures are not
// reported; if no record gets stored, the question simply comes up again.
void StopAskingBeforeOlderSave(UInt32 classCode) {
  Handle record = NewHandleClear(kOlderSavePreferenceBytes);
  if (record == nullptr) return;
  if (SealNamedPreference(record, kOlderSavePreferenceVersion) != kOMDone) {
    DisposeHandle(record);
    return;
  }
  Str255 name;
  OlderSavePreferenceName(classCode, name);
  (void)AddUniqueResource(PreferencesFileObject, &record, kPreferenceType, name, 0);
}

/* The check before saving over a file read from an older version. */
OMStatus CheckOlderFormat(OMMessage* m) {
  DocumentRecord* r = RecordOf(m->data);
  // Any difference from the current version counts, not just a lower one. New records start at the
  // current version and pass without a question.
  if (r == nullptr || r->formatVersion == kDocumentFormatVersion) return kOMDone;
  UInt32 classCode = OMGetClassCode(OMGetObjectClass(m->target));
  if (!AskBeforeOlderSave(classCode)) return kOMDone;
  SInt16 item = nbhooks::CautionAlert(kOlderFormatAlert);
  if (item == kAlertGoOn) return kOMDone;
  if (item == kAlertCancel) return kDocSaveCancelled;
  // Every item other than go on and cancel ends here: the answer is remembered and the save
  // proceeds. Cancel is the only path that returns something other than kOMDone.
  StopAskingBeforeOlderSave(classCode);
  return kOMDone;
}

// Serves the messages that touch a single field. Nothing in the switch dispatches or allocates, so
// one fetch of the record is enough.
OMStatus Word(OMMessage* message) {
  auto& m = OMArgs<DocumentWordMessage>(message);
  DocumentRecord* r = RecordOf(message->data);
  if (r == nullptr) return kOMNotHandled;
  switch (message->code) {
    case kOMGetDataStream: m.value = r->dataStream; break;
    case kDocGetTransaction: m.value = r->transaction; break;
    case kDocSetAskAboutUse: r->askAboutUse = m.value != 0 ? 1 : 0; break;
    case kDocSetRoot: r->root = m.value; break;
    case kDocUseCountUp: r->useCount++; break;
    // An unmatched count down is ignored, so the count stays at 0 instead of wrapping or going
    // negative.
    case kDocUseCountDown: if (r->useCount > 0) r->useCount--; break;
    case kDocGetUseCount: m.value = r->useCount; break;
    case kDocGetFloatFormat: m.value = r->floatFormat; break;
    case kDocGetRoot: m.value = r->root; break;
    case kDocGetChangeCount: m.value = r->changeCount; break;
    default: return kOMNotHandled;
  }
  return kOMDone;
}

OMStatus StoredIdOfObject(OMStoredIdMessage& m) {
  return nbom::RecordObjectReference(m.header.target, m.object, nbom::ReferenceForm::kDocument, &m.storedID,
                                     m.writer);
}

// A missing record gives object 0 with kOMDone, so callers must look at m.object, not at the
// status.
OMStatus ObjectOfStoredId(OMObjectOfStoredIdMessage& m) {
  DocumentRecord* r = RecordOf(m.header.data);
  m.object = r == nullptr ? 0 : nbom::ObjectOfStoredId(r->objectIndex, m.storedID);
  return kOMDone;
}

// The default document is left alone, yet the answer is still kOMDone. The ID is copied because
// OMDisposeObject takes an address.
OMStatus DisposeSelf(OMMessage* m) {
  ObjectID self = m->target;
  if (self != OMGetDefaultDocument()) OMDisposeObject(&self);
  return kOMDone;
}

}  // namespace

extern "C" {

// Only codes without a case reach OMInheritMessage. A kOMNotHandled from a case, as for kOMClone,
// goes straight back to the sender.
OMStatus TDocument(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize: return InitializeClass(OMArgs<OMClassInitMessage>(message));
    case kOMClassDispose:
    case kOMClassAcknowledge:
    case kOMItemAcknowledge: return kOMDone;
    case kOMCreate: return Create(OMArgs<OMCreateMessage>(message));
    case kOMInitializeData: return Initialize(OMArgs<OMCreateMessage>(message));
    case kOMClone: return kOMNotHandled;
    case kOMDispose: return Dispose(message);
    case kOMValidate: return Validate(OMArgs<OMValidateMessage>(message));
    case kOMGetName: return GetName(OMArgs<OMGetNameMessage>(message));
    case kOMSetName: return SetName(message);
    case kOMRaiseDocumentIndex: return RaiseIndex(OMArgs<OMRaiseIndexMessage>(message));
    case kOMNewDocumentIndex: return NewIndex(OMArgs<OMNewIndexMessage>(message));
    case kOMStoredIdOfObject: return StoredIdOfObject(OMArgs<OMStoredIdMessage>(message));
    case kOMObjectOfStoredId: return ObjectOfStoredId(OMArgs<OMObjectOfStoredIdMessage>(message));
    case kDocSetDataStream: return SetDataStream(OMArgs<DocumentWordMessage>(message));
    case kDocDisposeSelf: return DisposeSelf(message);
    case kDocSetTransaction: return SetTransaction(OMArgs<DocumentWordMessage>(message));
    case kDocCheckOlderFormat: return CheckOlderFormat(message);
    case kOMFlatten: return nbom::WriteDocument(message->target, OMArgs<FlattenMessage>(message).stream);
    case kOMUnflatten: return nbom::ReadDocument(&OMArgs<DocumentReadMessage>(message));
    case kDocReadTables: return nbom::ReadDocumentTables(message->target);
    case kDocOpenLinkedFiles: {
      auto& m = OMArgs<DocumentLinkMessage>(message);
      return nbom::OpenLinkedFiles(message->target, m.target, m.templateFlag);
    }
    case kDocRebindForeign: return nbom::RebindForeignObjects(message->target);
    case kDocReadObjects: return nbom::ReadDocumentObjects(message->target);
    case kDocResolve: return nbom::ResolveDocumentObjects(message->target);
    case kDocFinishRead: return nbom::FinishDocumentRead(message->target);
    case kOMApplicationStart: return nbom::FinishDocumentOpen(message->target);
    // These codes must match the cases in Word: one listed only here would come back as
    // kOMNotHandled, and one listed only there would be inherited instead.
    case kOMGetDataStream:
    case kDocGetTransaction:
    case kDocSetAskAboutUse:
    case kDocSetRoot:
    case kDocUseCountUp:
    case kDocUseCountDown:
    case kDocGetUseCount:
    case kDocGetFloatFormat:
    case kDocGetRoot:
    case kDocGetChangeCount: return Word(message);
    default: return OMInheritMessage(message);
  }
}

OMStatus GetDocumentsDataStream(ObjectID document, ObjectID* stream) {
  *stream = 0;
  UInt32 value = 0;
  OMStatus status = SendWord(document, kOMGetDataStream, &value);
  if (status == kOMDone) *stream = value;
  return status;
}

// Setting the same stream again must return early, or the stream would be disposed and then
// stored. A replaced stream is disposed here unless it is built in.
OMStatus SetDocumentsDataStream(ObjectID document, ObjectID stream) {
  ObjectID current = 0;
  GetDocumentsDataStream(document, &current);
  if (current == stream) return kOMDone;
  if (current != 0 && !IsBuiltInStream(current) && OMValidObjectID(current)) OMDisposeObject(&current);
  UInt32 value = stream;
  return SendWord(document, kDocSetDataStream, &value);
}

OMStatus GetDocumentsTransaction(ObjectID document, ObjectID* transaction) {
  *transaction = 0;
  UInt32 value = 0;
  OMStatus status = SendWord(document, kDocGetTransaction, &value);
  if (status == kOMDone) *transaction = value;
  return status;
}

// Unlike the stream, the previous transaction is disposed by the message handler, so nothing is
// released here.
OMStatus SetDocumentsTransaction(ObjectID document, ObjectID transaction) {
  UInt32 value = transaction;
  return SendWord(document, kDocSetTransaction, &value);
}

// A failed send also gives 0, the same answer as a document without changes.
UInt32 GetDocumentsChangeCount(ObjectID document) {
  UInt32 value = 0;
  return SendWord(document, kDocGetChangeCount, &value) == kOMDone ? value : 0;
}

// Falls back to the format a fresh record starts with when the document does not answer.
SInt32 GetDocumentsFormatLevel(ObjectID document) {
  UInt32 value = 0;
  return SendWord(document, kDocGetFloatFormat, &value) == kOMDone ? SInt32(value) : kExtFormatDouble;
}

// Stops at the first match. The list handle is dereferenced again on each pass, since the block
// may move during the calls.
Boolean DocumentHoldsClass(ObjectID document, ClassID classID) {
  UInt32 count = 0;
  Handle objects = nullptr;
  OMGetObjectsInDocument(document, &count, &objects);
  bool holds = false;
  for (UInt32 i = 0; i < count && !holds; ++i) {
    holds = OMIsMemberOf(reinterpret_cast<ObjectID*>(*objects)[i], classID);
  }
  if (objects != nullptr) DisposeHandle(objects);
  return holds;
}

ObjectID GetPreferencesDocument(void) { return gPreferencesDocument; }

}  // extern "C"
