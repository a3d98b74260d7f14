/*
** Changes and their propagation: announcing a change before it is made,
** handing change objects to the innermost transaction, dependency links
** between objects, the change enquirer a dependent receives with change
** notice 25, the general change classes and the named parameter store.
**
** Change kinds are u32 compared as signed numbers, greater meaning more:
** 0 saved for undo only (never delivered), 1 created, 2 and 3 edits,
** 4 disposed; classes may announce kinds of their own.
*/
#ifndef NB_INCLUDE_OM_CHANGES_H
#define NB_INCLUDE_OM_CHANGES_H

#include "om.h"
#include "om_messages.h"
#include "platform/memory/memory.h"

enum : UInt32 {
  kChangeSavedOnly = 0,
  kChangeCreated = 1,
  kChangeEdit = 2,
  kChangeOtherEdit = 3,
  kChangeDisposed = 4,
};

/* Snapshot flags of a change. */
enum : UInt32 {
  kChangeNoSnapshot = 0,
  kChangeSnapshot = 1,
  kChangeNeverSnapshot = 2,
};

/* ---- The change enquirer handed with notice 25 ---- */

struct ChangeNote {
  ObjectID change;      /* 0 when the notice has no change object */
  ObjectID object;
  SInt32 kind;
  UInt32 recordIndex;   /* 1-based, in its transaction */
};

/* Handle layout: u32 tag, u32 count of notes in use, then the notes. The
   sender of the notice owns it; a receiver only reads it. */
using ChangeEnquirer = Handle;
enum : UInt32 { kChangeEnquirerTag = 'ChgE' };
constexpr Size kChangeEnquirerHeaderSize = 8;

/* ---- Change class messages ---- */
enum : SInt32 {
  kChangeSet = 1625,
  kChangeGet = 1626,
  kChangeAddDataSetRange = 1628,
  kChangeDependencySet = 1650,
  kChangeDependencyGet = 1651,
  kSpecificChangeSetKind = 2075,
  kSpecificChangeGetKind = 2076,
  kParameterChangeAdded = 2575,
  kParameterChangeRemoved = 2576,
  kParameterChangeReplaced = 2577,
  kParameterChangeGet = 2578,
};

/* The initial record of a TChange (message 3's argument) and 1625/1626. */
struct ChangeInitRecord {
  ObjectID object;
  UInt32 kind;
  UInt32 flag;
};
struct ChangeInfoMessage {
  OMMessage header;
  ObjectID object;
  UInt32 kind;
  UInt32 flag;
};

/* 1628: add a range covering the whole data set to a data selection. */
struct ChangeSelectionMessage {
  OMMessage header;
  ObjectID selection;
};

/* 1650, 1651. */
struct ChangeDependencyMessage {
  OMMessage header;
  ObjectID predecessor;
  ObjectID dependent;
  UInt8 made;
};

/* 2075 {kind code in}; 2076 {class out, kind code out}. */
struct SpecificChangeMessage {
  OMMessage header;
  UInt32 first;
  UInt32 kindCode;
};

/* Data records of the change classes; each class's record begins with its
   parent's. In memory only. */
struct ChangeData {
  ObjectID object;
  ObjectID document;
  UInt32 kind;
  UInt32 flag;
};
struct SpecificChangeData {
  ChangeData change;
  UInt32 classCode;     /* '????' until set */
  UInt32 kindCode;      /* 'HUH?' until set */
};
struct ChangeDependencyData {
  ChangeData change;
  ObjectID predecessor;
  ObjectID dependent;
  UInt8 made;
};
struct NameChangeData {
  ChangeData change;
  unsigned char name[256];
};
struct ClipboardChangeData {
  SpecificChangeData specific;
  UInt32 contentKind;   /* 4 = objects */
  ClassID classID;
  UInt32 count;
  Handle ids;           /* owned while contentKind is 4 */
};

/* What the application clipboard holds, as its change records it: the
   kind (4 objects, 0 empty; other kinds are not recorded) and, for
   objects, their class, count and the clipboard's own list of ids. */
struct ClipboardData {
  UInt32 kind;
  ClassID classID;
  UInt32 count;
  Handle ids;
};

enum : UInt32 {
  kSpecificChangeUnknownKind = 'HUH?',
  kClipboardChangeKindCode = 'ClCh',
  kClipboardHoldsObjects = 4,
};

/* ---- Named parameters ---- */
enum : SInt32 {
  kParameterAdd = 2150,
  kParameterRemove = 2151,
  kParameterFind = 2152,
  kParameterCount = 2153,
  kParameterIthId = 2154,
};
enum : UInt32 {
  kParameterTag = 'Parm',
  kParameterKeyMax = 31,
  kParameterAddedOp = 1,
  kParameterRemovedOp = 2,
  kParameterReplacedOp = 3,
};

/* 2150-2154: key (length byte and up to 31 characters), id or index,
   value length (in and out), value bytes or the caller's buffer. */
struct ParameterMessage {
  OMMessage header;
  unsigned char key[32];
  SInt32 id;
  UInt32 length;
  void* value;
};

/* 2575-2577 {key, id, length, value}; 2578 out {operation, key, id}. */
struct ParameterChangeMessage {
  OMMessage header;
  UInt32 operation;
  unsigned char key[32];
  SInt32 id;
  UInt32 length;
  const void* value;
};

/* What GetParameterChangeRecord copies: 40 bytes. */
struct ParameterChangeRecord {
  UInt32 operation;
  unsigned char key[32];
  SInt32 id;
};

extern "C" {

/* Emission */
OMStatus OMImChanging(ObjectID object, UInt32 kind);
OMStatus OMImChangingQuietly(ObjectID object, UInt32 kind);
OMStatus OMEmitChangeWithInfo(ObjectID change, ObjectID object, UInt32 kind, UInt32 flag);
OMStatus OMEmitChange(ObjectID change);
Boolean OMChangeAlreadyRecorded(ObjectID object, UInt32 kind);
Boolean OMTransactionHasChangeKind(ObjectID object, UInt32 kind);

/* Dependency links */
OMStatus OMMakeDependent(ObjectID predecessor, ObjectID dependent);
OMStatus OMRemoveDependency(ObjectID predecessor, ObjectID dependent);
/* The links from each of count predecessors to one dependent taken away
   as OMRemoveDependency would take them one after another, stopping at the
   first that does not answer done, with one pass over the dependent's
   list (a data set letting go of thousands of columns). *removed: how
   many of the first answered done. */
OMStatus OMRemoveDependencies(ObjectID dependent, UInt32 count, const ObjectID* predecessors, UInt32* removed);

/* Change enquirers */
UInt32 ReturnGreatestChange(UInt32 a, UInt32 b);
OMStatus GetChangesKinds(ObjectID change, UInt32* kind);
OMStatus GetWhoChanged(ObjectID change, ObjectID* object);
Boolean IsAChangeEnquirer(ChangeEnquirer enquirer);
OMStatus ResizeChangeEnquirer(ChangeEnquirer* enquirer, UInt32 n);
OMStatus TossChangeEnquirer(ChangeEnquirer* enquirer);
UInt32 LevelOfObjectsChange(ChangeEnquirer enquirer, ObjectID object);
UInt32 GreatestChangeSeen(ChangeEnquirer enquirer);
UInt32 LatestChangeSeen(ChangeEnquirer enquirer);

/* Change classes */
OMStatus EmitNameChange(ObjectID object);
OMStatus SetSpecificChangeKind(ObjectID change, UInt32 kindCode);

/* Named parameters */
OMStatus ParameterAddValue(ObjectID store, ConstStr255Param key, SInt32 id, UInt32 length, const void* value);
OMStatus ParameterRemove(ObjectID store, ConstStr255Param key, SInt32 id);
OMStatus ParameterFindValueForThisID(ObjectID store, ConstStr255Param key, SInt32 id, UInt32* size, void* buffer);
OMStatus ParameterFindIthValue(ObjectID store, ConstStr255Param key, UInt32 i, UInt32* size, void* buffer);
OMStatus ParameterRemoveAllValues(ObjectID store, ConstStr255Param key);
OMStatus GetParameterChangeRecord(ObjectID change, ParameterChangeRecord* record);
}


/* What every change class shares: its record read as its own type (nil
   when missing or too short), the answers to the class-level codes, and
   the set-up of its record on create (3) and initialise (4). */
namespace nbchange {

template <typename T>
T* DataAs(Handle h) {
  return h == nullptr || *h == nullptr || GetHandleSize(h) < Size(sizeof(T)) ? nullptr : reinterpret_cast<T*>(*h);
}

/* 1, 2 and 10 answer 0, 9 answers 3; false for every other code. */
inline bool CommonAnswer(OMMessage* m, OMStatus* status) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge: *status = kOMDone; return true;
    case kOMValidate: *status = kOMNotHandled; return true;
    default: return false;
  }
}

/* Messages 3 and 4 of a subclass: 3 makes the record when no subclass made
   it, `init` sets this class's own fields, then the parent sets its part; a
   create that fails gives back what it made. */
template <typename Data, typename Init>
OMStatus SetUpThenInherit(OMMessage* message, Init init) {
  auto& m = OMArgs<OMCreateMessage>(message);
  bool made = false;
  if (message->code == kOMCreate && m.data == nullptr) {
    m.data = NewHandleClear(sizeof(Data));
    if (m.data == nullptr) return memFullErr;
    made = true;
  }
  Data* d = DataAs<Data>(m.data);
  if (d == nullptr) return nilHandleErr;
  init(d);
  OMStatus status = OMInheritMessage(message);
  if (status != kOMDone && made) {
    DisposeHandle(m.data);
    m.data = nullptr;
  }
  return status;
}

}  // namespace nbchange

#endif
