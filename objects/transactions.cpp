/*
** TTransaction and the transaction stack.
**
** A transaction keeps one record per emitted change, in emission order,
** and a hash table from an object to its first (head) record; the later
** records of the same object are linked in right behind the head, so a
** chain reads first, newest, ..., oldest. Coverage (is a snapshot of this
** object already saved here?) and the notes of a propagation walk only that
** chain, never the whole record array.
**
** While undoable, each change object writes its undo form into the
** transaction's stream as it is recorded; references inside those forms are
** stored ids entered in the transaction's object index table (message 302 in
** its transaction form), and undo maps them back through that table after
** compacting it. An object disposed inside the transaction keeps its entry,
** reserved and without a class, until the transaction settles: an undo
** before then (a refused change notice) reads it back into its old id; an
** undo after that reserves a fresh id (with the object's old per-document
** index when it had a document) and maps the old stored id to it.
**
** A failing undo keeps the transaction being undone: the document holding
** it as its current transaction still names a live object, and whatever the
** partial replay changed is rolled back, so the history stays as it was
** and the caller gets the failure.
*/
#include <algorithm>
#include <cstring>

#include "objects/object_references.h"
#include "foundation/layer_hooks.h"
#include "objects/objects_classes.h"
#include "objects/transactions_internal.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_container.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "om_selections.h"
#include "om_streams.h"
#include "platform/dialogs/dialogs.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"

namespace {

constexpr OMStatus kNoData = nilHandleErr;
constexpr UInt32 kRecordGrowth = 32;
constexpr UInt32 kFirstHashSize = 64;
constexpr UInt32 kDirectMask = 0xFFFFFFFFu;
constexpr UInt32 kDirectSlack = 64;
constexpr SInt32 kStreamCache = 16384;
/* The window a replay reads the undo forms through. */
constexpr SInt32 kReplayCache = 262144;

/* Set while a failed undo's partial replay is being rolled back: that replay
   goes on past a change it cannot read back, and a failure in it is not
   rolled back in turn. */
bool gRollingBack = false;

/* Counts the replays begun (never 0), so that what a replay keeps for its
   later records is not taken for another's. */
UInt32 gReplayGeneration = 0;

using nbom::RecordAt;
using nbom::TransactionData;
using nbom::TransactionOf;

UInt32* Slots(TransactionData* t) { return reinterpret_cast<UInt32*>(*t->slots); }

/* ---- The transaction stack ---- */

ObjectID* Stack(OMRegistry* r) { return reinterpret_cast<ObjectID*>(*r->transactionStack); }

bool OnStack(ObjectID t) {
  OMRegistry* r = nbom::Registry();
  for (UInt32 i = 0; r != nullptr && i < r->transactionCount; ++i) {
    if (Stack(r)[i] == t) return true;
  }
  return false;
}

void RemoveFromStack(ObjectID t) {
  OMRegistry* r = nbom::Registry();
  if (r == nullptr) return;
  for (UInt32 i = r->transactionCount; i >= 1; --i) {
    if (Stack(r)[i - 1] != t) continue;
    std::memmove(Stack(r) + i - 1, Stack(r) + i, (r->transactionCount - i) * sizeof(ObjectID));
    if (--r->transactionCount == 0) {
      DisposeHandle(r->transactionStack);
      r->transactionStack = nullptr;
    } else {
      SetHandleSize(r->transactionStack, Size(r->transactionCount * sizeof(ObjectID)));
    }
    return;
  }
}

/* ---- Small senders ---- */

UInt8 AskFlag(ObjectID t, SInt32 code) {
  TransactionFlagMessage m{};
  m.header.target = t;
  m.header.code = code;
  return OMSendMessage(&m.header) == kOMDone ? m.value : 0;
}

UInt8 AskAbout(ObjectID t, SInt32 code, ObjectID object, UInt32 kind) {
  TransactionQueryMessage m{};
  m.header.target = t;
  m.header.code = code;
  m.object = object;
  m.kind = kind;
  return OMSendMessage(&m.header) == kOMDone ? m.answer : 0;
}

/* Gives back an id or frees a kept-dead object without recording it. */
void DisposeUnrecorded(ObjectID id) {
  OMRegistry* r = nbom::Registry();
  UInt8 saved = r->undoRecording;
  r->undoRecording = 0;
  OMDisposeObject(&id);
  r->undoRecording = saved;
}

bool KeptDead(ObjectID id) {
  OMObjectEntry* e = nbom::ValidObject(id);
  return e != nullptr && e->classID == 0 && (e->flags & kOMObjectReserved) != 0;
}

/* ---- The hash table of objects ---- */

UInt32 HomeSlot(TransactionData* t, ObjectID x) {
  UInt32 slot = t->hashMask & x;
  return slot == 0 ? 1 : slot;
}

UInt32 Lookup(TransactionData* t, ObjectID x) {
  if (x == 0 || t->slots == nullptr || t->count == 0) return 0;
  if (t->hashMask == kDirectMask) return x <= t->hashSize ? Slots(t)[x - 1] : 0;
  UInt32 slot = HomeSlot(t, x);
  for (UInt32 probes = 0; probes < t->hashSize; ++probes) {
    UInt32 k = Slots(t)[slot - 1];
    if (k == 0) return 0;
    if (RecordAt(t, k)->object == x) return k;
    slot = slot == t->hashSize ? 1 : slot + 1;
  }
  return 0;
}

void PlaceInSlots(TransactionData* t, ObjectID x, UInt32 record) {
  if (t->hashMask == kDirectMask) {
    Slots(t)[x - 1] = record;
    return;
  }
  UInt32 slot = HomeSlot(t, x);
  while (Slots(t)[slot - 1] != 0) slot = slot == t->hashSize ? 1 : slot + 1;
  Slots(t)[slot - 1] = record;
}

/* Doubles the table (or goes direct once it would cover every id) and puts
   in the head record of every object recorded so far. */
bool Rebuild(ObjectID self) {
  TransactionData* t = TransactionOf(self);
  UInt32 capacity = nbom::Registry()->objectCapacity;
  UInt32 size = t->hashSize * 2, mask = t->hashMask * 2 + 1;
  if (t->hashMask == kDirectMask || size >= capacity) {
    /* Once direct, the table at least doubles, so objects created one after
       another inside a long transaction rebuild it only a logarithmic
       number of times. */
    size = capacity + kDirectSlack;
    if (t->hashMask == kDirectMask) size = std::max(size, t->hashSize * 2);
    mask = kDirectMask;
  }
  Handle fresh = NewHandleClear(Size(size) * Size(sizeof(UInt32)));
  if (fresh == nullptr) return false;
  t = TransactionOf(self);
  DisposeHandle(t->slots);
  t->slots = fresh;
  t->hashSize = size;
  t->hashMask = mask;
  for (UInt32 i = 1; i <= t->count; ++i) {
    ObjectID x = RecordAt(t, i)->object;
    if (x == 0 || Lookup(t, x) != 0) continue;
    ++t->insertions;
    PlaceInSlots(t, x, i);
  }
  return true;
}

bool Insert(ObjectID self, ObjectID x, UInt32 record) {
  TransactionData* t = TransactionOf(self);
  if (t->slots == nullptr) {
    Handle slots = NewHandleClear(Size(kFirstHashSize * sizeof(UInt32)));
    if (slots == nullptr) return false;
    t = TransactionOf(self);
    t->slots = slots;
    t->hashSize = kFirstHashSize;
    t->hashMask = kFirstHashSize - 1;
    t->insertions = 0;
  }
  ++t->insertions;
  bool grow = t->hashMask == kDirectMask ? t->hashSize < x : 2 * t->insertions > t->hashSize;
  if (grow) {
    if (!Rebuild(self)) return false;
    t = TransactionOf(self);
    if (Lookup(t, x) != 0) return true;
  }
  PlaceInSlots(t, x, record);
  return true;
}

/* ---- Coverage: 2 nothing to add, 1 record without snapshot, 0 with ---- */

UInt32 Coverage(TransactionData* t, ObjectID x, UInt32 kind) {
  UInt32 result = 0;
  bool created = false;
  for (UInt32 k = nbom::HeadRecordOf(t, x); k != 0; k = RecordAt(t, k)->next) {
    const TransactionChangeRecord* rec = RecordAt(t, k);
    if (rec->kind == kChangeCreated) {
      created = true;
      if (kind == kChangeSavedOnly) return 2;
      result = 1;
    }
    if (rec->snapshot == kChangeSnapshot) {
      if (kind == kChangeSavedOnly) return 2;
      if (rec->kind == kind && rec->pass == t->pass) return 2;
      result = 1;
    }
  }
  /* A disposal always saves the object, even one created here. */
  if (kind == kChangeDisposed && created) result = 0;
  return result;
}

/* Whether a snapshot of this kind is saved in this pass. Records after the
   head run newest first, so a repeated question about the same object stops
   at the first record it has already seen: cell-by-cell edits of one object
   ask once per edit without walking all its earlier records. */
bool Covered(TransactionData* t, ObjectID x, UInt32 kind) {
  if (kind == kChangeSavedOnly) return Coverage(t, x, kind) == 2;
  const bool memo = t->coveredValid != 0 && t->coveredObject == x && t->coveredKind == kind &&
                    t->coveredPass == t->pass && t->coveredSeen <= t->count;
  if (memo && t->coveredAnswer != 0) return true;
  bool answer = false;
  const UInt32 head = nbom::HeadRecordOf(t, x);
  auto matches = [&](UInt32 k) {
    const TransactionChangeRecord* rec = RecordAt(t, k);
    return rec->snapshot == kChangeSnapshot && rec->kind == kind && rec->pass == t->pass;
  };
  if (head != 0 && (!memo || head > t->coveredSeen)) answer = matches(head);
  for (UInt32 k = head == 0 ? 0 : RecordAt(t, head)->next; !answer && k != 0; k = RecordAt(t, k)->next) {
    if (memo && k <= t->coveredSeen) break;
    answer = matches(k);
  }
  t->coveredValid = 1;
  t->coveredAnswer = answer ? 1 : 0;
  t->coveredObject = x;
  t->coveredKind = kind;
  t->coveredPass = t->pass;
  t->coveredSeen = t->count;
  return answer;
}

bool HoldsKind(TransactionData* t, ObjectID x, UInt32 kind) {
  for (UInt32 k = nbom::HeadRecordOf(t, x); k != 0; k = RecordAt(t, k)->next) {
    if (RecordAt(t, k)->kind == kind) return true;
  }
  return false;
}

/* ---- Messages ---- */

void SetInitialValues(TransactionData* t) {
  t->undoDirection = 1;
  t->undoable = 1;
  t->dead = 0;
  t->pass = 0;
  t->partner = 0;
}

OMStatus Create(OMMessage* message) {
  auto& m = OMArgs<OMCreateMessage>(message);
  m.data = NewHandleClear(sizeof(TransactionData));
  if (m.data == nullptr) return kOMNoMemory;
  SetInitialValues(reinterpret_cast<TransactionData*>(*m.data));
  OMStatus status = OMInheritMessage(message);
  if (status != kOMDone) {
    DisposeHandle(m.data);
    m.data = nullptr;
  }
  return status;
}

OMStatus Initialize(OMMessage* message) {
  Handle h = OMArgs<OMCreateMessage>(message).data;
  if (h == nullptr || GetHandleSize(h) < Size(sizeof(TransactionData))) return kNoData;
  SetInitialValues(reinterpret_cast<TransactionData*>(*h));
  return OMInheritMessage(message);
}

/* Disposes the change objects still held and the records and hash table. */
void DropRecords(ObjectID self) {
  TransactionData* t = TransactionOf(self);
  for (UInt32 i = 1; t != nullptr && i <= t->count; ++i) {
    ObjectID c = RecordAt(t, i)->change;
    RecordAt(t, i)->change = 0;
    if (c != 0) OMDisposeObject(&c);
    t = TransactionOf(self);
  }
  if (t == nullptr) return;
  if (t->records != nullptr) DisposeHandle(t->records);
  if (t->slots != nullptr) DisposeHandle(t->slots);
  t->records = t->slots = nullptr;
  t->count = t->capacity = 0;
  t->hashMask = t->hashSize = t->insertions = 0;
}

OMStatus Dispose(OMMessage* message) {
  ObjectID self = message->target;
  RemoveFromStack(self);
  DropRecords(self);
  TransactionData* t = TransactionOf(self);
  if (t != nullptr && t->document.dataStream != 0 && OMValidObjectID(t->document.dataStream)) {
    DeleteStream(t->document.dataStream);
  }
  return OMInheritMessage(message);
}

OMStatus GetName(OMGetNameMessage& m) {
  TransactionData* t = TransactionOf(m.header.target);
  if (t == nullptr) return kNoData;
  m.length = t->dead != 0 ? 0 : t->name[0];
  if (m.text != nullptr && m.length > 0) std::memcpy(m.text, t->name + 1, m.length);
  return kOMDone;
}

OMStatus SetName(OMSetNameMessage& m) {
  TransactionData* t = TransactionOf(m.header.target);
  if (t == nullptr) return kNoData;
  UInt32 n = m.length > 255 ? 255 : m.length;
  t->name[0] = UInt8(n);
  if (n > 0 && m.text != nullptr) std::memcpy(t->name + 1, m.text, n);
  return kOMDone;
}

/* The stream, string store and font table the undo forms are written with. */
OMStatus PrepareUndoStream(ObjectID self) {
  TransactionData* t = TransactionOf(self);
  if (t->document.dataStream == 0) {
    ObjectID stream = OMNewObject(kTStreamClass, self);
    if (stream == 0) return kOMNoMemory;
    TransactionOf(self)->document.dataStream = stream;
    if (SetStreamCacheSize(stream, kStreamCache) != kOMDone ||
        StreamSetPermission(stream, kStreamWriteOnly) != kOMDone) {
      return kOMNoMemory;
    }
  }
  t = TransactionOf(self);
  if (t->document.stringStore == nullptr) {
    Handle store = SSCreate();
    if (store == nullptr) return kOMNoMemory;
    TransactionOf(self)->document.stringStore = store;
  }
  t = TransactionOf(self);
  if (t->document.fontTable == nullptr) {
    Handle fonts = FontTableNew(t->document.stringStore);
    if (fonts == nullptr) return kOMNoMemory;
    TransactionOf(self)->document.fontTable = fonts;
  }
  return kOMDone;
}

OMStatus RecordChange(TransactionRecordMessage& m) {
  const ObjectID self = m.header.target;
  ObjectID change = m.change;
  TransactionData* t = TransactionOf(self);
  if (t == nullptr) return kNoData;
  if (t->dead != 0) {
    OMDisposeObject(&change);
    return kOMDone;
  }
  UInt32 head = Lookup(t, m.object);
  UInt32 flag = m.snapshot;
  if (flag == kChangeSnapshot) {
    UInt32 coverage = Coverage(t, m.object, m.kind);
    if (coverage == 2) {
      OMDisposeObject(&change);
      return kOMDone;
    }
    if (coverage == 1) {
      ChangeInfoMessage set{};
      set.header.target = change;
      set.header.code = kChangeSet;
      set.object = m.object;
      set.kind = m.kind;
      set.flag = kChangeNoSnapshot;
      OMSendMessage(&set.header);
      flag = kChangeNoSnapshot;
    }
  }
  t = TransactionOf(self);
  if (t->undoable != 0) {
    OMStatus status = PrepareUndoStream(self);
    if (status != kOMDone) return status;
  }
  t = TransactionOf(self);
  const UInt32 index = t->count + 1;
  if (index > t->capacity) {
    Size wanted = Size(t->capacity + kRecordGrowth) * Size(sizeof(TransactionChangeRecord));
    if (t->records == nullptr) {
      Handle records = NewHandleClear(wanted);
      if (records == nullptr) return kOMNoMemory;
      TransactionOf(self)->records = records;
    } else {
      SetHandleSize(t->records, wanted);
      if (MemError() != noErr) return kOMNoMemory;
    }
    t = TransactionOf(self);
    t->capacity += kRecordGrowth;
  }
  UInt32 stored = 0;
  OMStatus status = m.object == 0 ? kOMDone : FlattenObjectId(self, self, m.object, &stored);
  t = TransactionOf(self);
  SInt32 position = 0;
  ObjectID stream = t->document.dataStream;
  if (status == kOMDone && t->undoable != 0) status = ReturnStreamPosition(stream, &position);
  if (status != kOMDone) return status;
  t->count = index;
  TransactionChangeRecord* rec = RecordAt(t, index);
  *rec = TransactionChangeRecord{m.object, stored, change, OMGetObjectClass(change), m.kind, flag, t->pass,
                                 UInt32(position), 0};
  if (head != 0) {
    rec->next = RecordAt(t, head)->next;
    RecordAt(t, head)->next = index;
  }
  if (t->undoable != 0) {
    FlattenMessage f{};
    f.header.target = change;
    f.header.code = kOMFlatten;
    f.stream = stream;
    f.fontTable = t->document.fontTable;
    f.stringStore = t->document.stringStore;
    f.mode = 1;
    status = OMSendMessage(&f.header);
  }
  if (status == kOMDone && head == 0 && m.object != 0 && !Insert(self, m.object, index)) status = kOMNoMemory;
  if (status != kOMDone) {
    /* Take the record back entirely: the caller disposes the change. */
    t = TransactionOf(self);
    if (head != 0) RecordAt(t, head)->next = RecordAt(t, index)->next;
    t->count = index - 1;
    t->coveredValid = 0;
    if (t->undoable != 0) PositionStream(stream, position);
  }
  return status;
}

OMStatus Abort(ObjectID self) {
  TransactionData* t = TransactionOf(self);
  if (t == nullptr) return kNoData;
  t->dead = 1;
  DropRecords(self);
  return kOMDone;
}

/* A window's document holding a dropped transaction lets go of it. */
void ReleaseFromWindows(ObjectID transaction) {
  UInt32 n = 0;
  Handle windows = nullptr;
  AllObjectsOfClass(kTWindowClass, &n, &windows);
  for (UInt32 i = 0; i < n; ++i) {
    ObjectID document = OMGetObjectDocument(reinterpret_cast<ObjectID*>(*windows)[i]);
    ObjectID current = 0;
    if (document != 0 && GetDocumentsTransaction(document, &current) == kOMDone && current == transaction) {
      SetDocumentsTransaction(document, 0);
    }
  }
  if (windows != nullptr) DisposeHandle(windows);
}

/* Going from the list's end: each transaction that holds a change of the
   object leaves the list and is dropped from the window that keeps it. */
void DropReferring(ObjectID object, UInt32* n, Handle list) {
  for (UInt32 i = *n; i >= 1; --i) {
    ObjectID t = reinterpret_cast<ObjectID*>(*list)[i - 1];
    if (AskAbout(t, kTranHoldsObject, object, 0) != 1) continue;
    std::memmove(reinterpret_cast<ObjectID*>(*list) + i - 1, reinterpret_cast<ObjectID*>(*list) + i,
                 (*n - i) * sizeof(ObjectID));
    --*n;
    ReleaseFromWindows(t);
  }
}

/* All transactions but the open ones and `except`. */
void OtherTransactions(ObjectID except, UInt32* n, Handle* list) {
  AllObjectsOfClass(kTTransactionClass, n, list);
  for (UInt32 i = *n; i >= 1; --i) {
    ObjectID t = reinterpret_cast<ObjectID*>(**list)[i - 1];
    if (t != except && !OnStack(t)) continue;
    std::memmove(reinterpret_cast<ObjectID*>(**list) + i - 1, reinterpret_cast<ObjectID*>(**list) + i,
                 (*n - i) * sizeof(ObjectID));
    --*n;
  }
}

void RemoveAllLinksRecorded(ObjectID x) {
  UInt32 n = 0;
  Handle list = nullptr;
  OMReturnObjectPredecessors(x, &n, &list);
  for (UInt32 i = n; list != nullptr && i >= 1; --i) OMRemoveDependency(reinterpret_cast<ObjectID*>(*list)[i - 1], x);
  if (list != nullptr) DisposeHandle(list);
  list = nullptr;
  OMReturnObjectDependents(x, &n, &list);
  for (UInt32 i = n; list != nullptr && i >= 1; --i) OMRemoveDependency(x, reinterpret_cast<ObjectID*>(*list)[i - 1]);
  if (list != nullptr) DisposeHandle(list);
}

OMStatus Settle(ObjectID self) {
  TransactionData* t = TransactionOf(self);
  if (t == nullptr || t->records == nullptr) return kOMDone;
  UInt32 n = 0;
  Handle others = nullptr;
  OtherTransactions(t->partner, &n, &others);
  TransactionOf(self)->partner = 0;
  for (UInt32 i = 1;; ++i) {
    t = TransactionOf(self);
    if (t == nullptr || i > t->count) break;
    const TransactionChangeRecord rec = *RecordAt(t, i);
    const bool dead = t->dead != 0, undoable = t->undoable != 0;
    ObjectID change = rec.change;
    if (change != 0) OMDisposeObject(&change);
    if (!dead && rec.object != 0) {
      if (rec.kind == kChangeDisposed && KeptDead(rec.object)) {
        if (undoable) RemoveAllLinksRecorded(rec.object);
        DisposeUnrecorded(rec.object);
      }
      if (rec.next == 0 && others != nullptr) DropReferring(rec.object, &n, others);
    }
    t = TransactionOf(self);
    if (t != nullptr && i <= t->count) RecordAt(t, i)->change = 0;
  }
  if (others != nullptr) DisposeHandle(others);
  return kOMDone;
}

/* Reads the undo forms back, last first: what each change does when read
   in undo mode undoes it. */
OMStatus Replay(ObjectID self) {
  TransactionData* t = TransactionOf(self);
  if (t == nullptr) return kNoData;
  if (t->undoable == 0) return kOMNotHandled;
  if (++gReplayGeneration == 0) gReplayGeneration = 1;
  const UInt32 n = t->count;
  if (n == 0) return kOMDone;
  Handle ids = OMReserveBlockOfObjectIDs(n, self, nullptr);
  if (ids == nullptr) return kOMNoMemory;
  t = TransactionOf(self);
  Handle index = t->document.objectIndex, foreign = nullptr, usage = nullptr;
  OMStatus status = nbom::CompactObjectIndex(&index, &foreign, &usage, t->document.stringStore);
  TransactionOf(self)->document.objectIndex = index;
  UInt32 used = 0;
  /* Objects freed when this transaction settled come back under fresh ids. */
  const UInt32 entries = ContainerTableCount(index);
  for (UInt32 e = 1; status == kOMDone && e <= entries; ++e) {
    t = TransactionOf(self);
    ContainerIndexEntry entry = ContainerGetIndexEntry(t->document.objectIndex, e);
    ObjectID use = entry.storedId;
    /* Every object freed at the settling needs a fresh id, in a document or
       not: its old one may be free or may be another object's by now. A
       document's own entry (its id in the holder word) keeps its id. */
    if (t->dead == 0 && entry.linkedFile != entry.storedId && HoldsKind(t, entry.storedId, kChangeDisposed)) {
      Handle fresh = OMReserveBlockOfObjectIDs(1, entry.linkedFile, entry.linkedFile != 0 ? &entry.index : nullptr);
      use = fresh == nullptr ? 0 : *reinterpret_cast<ObjectID*>(*fresh);
      if (fresh != nullptr) DisposeHandle(fresh);
    }
    t = TransactionOf(self);
    nble::PutU32(ContainerTableEntry(t->document.objectIndex, e, kContainerIndexEntrySize) + 12, use);
  }
  t = TransactionOf(self);
  ObjectID stream = t->document.dataStream;
  if (status == kOMDone) status = StreamSetPermission(stream, kStreamReadOnly);
  if (status == kOMDone) status = SetStreamCacheSize(stream, kReplayCache);
  /* The records are read last first, and a stream fills its window from
     the position read: read as they come, every record would refill the
     window from its own start. The window is filled instead so that it ends
     where the record ends, and the records before it are read from there. */
  SInt32 windowFrom = INT32_MAX;
  for (UInt32 i = n; status == kOMDone && i >= 1; --i) {
    t = TransactionOf(self);
    const TransactionChangeRecord rec = *RecordAt(t, i);
    ObjectID id = reinterpret_cast<ObjectID*>(*ids)[used++];
    if (SInt32(rec.position) < windowFrom) {
      const SInt32 end = i < n ? SInt32(RecordAt(t, i + 1)->position) : SInt32(rec.position) + 1;
      const SInt32 from = std::max<SInt32>(0, std::min<SInt32>(SInt32(rec.position), end - kReplayCache));
      UInt8 probe = 0;
      if (PositionStream(stream, from) == kOMDone) (void)DataStreamRead(stream, &probe, 1);
      windowFrom = from;
    }
    status = PositionStream(stream, SInt32(rec.position));
    if (status != kOMDone) break;
    UnflattenMessage m{};
    t = TransactionOf(self);
    m.stream = stream;
    m.fontTable = t->document.fontTable;
    m.stringStore = t->document.stringStore;
    m.mode = 1;
    status = OMUnFlatten(rec.changeClass, id, &m);
    if (status == kOMDone) {
      OMDisposeObject(&id);
    } else if (gRollingBack) {
      DisposeUnrecorded(id);
      status = kOMDone;
    } else {
      --used;
    }
  }
  for (UInt32 i = used; i < n; ++i) DisposeUnrecorded(reinterpret_cast<ObjectID*>(*ids)[i]);
  DisposeHandle(ids);
  return status;
}

OMStatus SetDirection(TransactionDirectionMessage& m) {
  TransactionData* t = TransactionOf(m.header.target);
  if (t == nullptr) return kNoData;
  t->undoDirection = m.direction;
  t->partner = m.partner;
  return kOMDone;
}

OMStatus Flag(TransactionFlagMessage& m) {
  TransactionData* t = TransactionOf(m.header.target);
  if (t == nullptr) return kNoData;
  switch (m.header.code) {
    case kTranIsDead: m.value = t->dead; break;
    case kTranGetDirection: m.value = t->undoDirection; break;
    default: m.value = t->count == 0 || t->undoable == 0 ? 1 : 0; break;
  }
  return kOMDone;
}

OMStatus MakeNotUndoable(ObjectID self) {
  TransactionData* t = TransactionOf(self);
  if (t == nullptr) return kNoData;
  t->undoable = 0;
  return kOMDone;
}

OMStatus Query(TransactionQueryMessage& m) {
  TransactionData* t = TransactionOf(m.header.target);
  m.answer = 0;
  if (t == nullptr) return kNoData;
  switch (m.header.code) {
    case kTranIsCovered: m.answer = Covered(t, m.object, m.kind) ? 1 : 0; break;
    case kTranHoldsKind: m.answer = HoldsKind(t, m.object, m.kind) ? 1 : 0; break;
    default: m.answer = nbom::HeadRecordOf(t, m.object) != 0 ? 1 : 0; break;
  }
  return kOMDone;
}

OMStatus StoredId(OMStoredIdMessage& m) {
  return nbom::RecordObjectReference(m.header.target, m.object, nbom::ReferenceForm::kTransaction, &m.storedID);
}

OMStatus ObjectOfStoredId(OMObjectOfStoredIdMessage& m) {
  TransactionData* t = TransactionOf(m.header.target);
  m.object = t == nullptr ? 0 : nbom::ObjectOfStoredId(t->document.objectIndex, m.storedID);
  return kOMDone;
}

bool MissingData(OMMessage* m) { return TransactionOf(m->target) == nullptr; }

/* Rolls back a redo transaction whose replay failed part-way: replayed as a
   dead transaction, so objects it kept dead come back into their own ids,
   and nothing of the roll-back is kept. */
void RollBack(ObjectID redo) {
  TransactionData* t = TransactionOf(redo);
  if (t != nullptr) t->dead = 1;
  ObjectID again = 0;
  gRollingBack = true;
  OMUndoTransaction(redo, &again);
  gRollingBack = false;
  if (again != 0) OMDisposeObject(&again);
  if (OMValidObjectID(redo)) OMDisposeObject(&redo);
}

}  // namespace

namespace nbom {

TransactionData* TransactionOf(ObjectID transaction) {
  Handle h = OMGetObjectData(transaction);
  if (h == nullptr || *h == nullptr || GetHandleSize(h) < Size(sizeof(TransactionData)) ||
      !OMIsMemberOf(transaction, kTTransactionClass)) {
    return nullptr;
  }
  return reinterpret_cast<TransactionData*>(*h);
}

UInt32 HeadRecordOf(TransactionData* t, ObjectID object) { return Lookup(t, object); }

void KillAndUndo(ObjectID transaction) {
  TransactionData* t = TransactionOf(transaction);
  if (t != nullptr) t->dead = 1;
  ObjectID redo = 0;
  OMUndoTransaction(transaction, &redo);
  if (redo != 0) OMDisposeObject(&redo);
}

}  // namespace nbom

extern "C" {

OMStatus TTransaction(OMMessage* message) {
  const SInt32 code = message->code;
  if (((code >= kTranRecordChange && code <= kTranHoldsObject) || code == kOMGetName || code == kOMSetName) &&
      MissingData(message)) {
    return kNoData;
  }
  switch (code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge: return kOMDone;
    case kOMValidate: return kOMNotHandled;
    case kOMCreate: return Create(message);
    case kOMInitializeData: return Initialize(message);
    case kOMDispose: return Dispose(message);
    case kOMGetName: return GetName(OMArgs<OMGetNameMessage>(message));
    case kOMSetName: return SetName(OMArgs<OMSetNameMessage>(message));
    case kOMStoredIdOfObject: return StoredId(OMArgs<OMStoredIdMessage>(message));
    case kOMObjectOfStoredId: return ObjectOfStoredId(OMArgs<OMObjectOfStoredIdMessage>(message));
    case kTranRecordChange: return RecordChange(OMArgs<TransactionRecordMessage>(message));
    case kTranEnd: return nbom::PropagateTransaction(message->target);
    case kTranAbort: return Abort(message->target);
    case kTranSettle: return Settle(message->target);
    case kTranReplay: return Replay(message->target);
    case kTranSetDirection: return SetDirection(OMArgs<TransactionDirectionMessage>(message));
    case kTranIsDead:
    case kTranGetDirection:
    case kTranNothingToUndo: return Flag(OMArgs<TransactionFlagMessage>(message));
    case kTranMakeNotUndoable: return MakeNotUndoable(message->target);
    case kTranIsCovered:
    case kTranHoldsKind:
    case kTranHoldsObject: return Query(OMArgs<TransactionQueryMessage>(message));
    default: return OMInheritMessage(message);
  }
}

UInt32 OMReplayGeneration(void) { return gReplayGeneration; }

Boolean OMClassRecordsChanges(ClassID classID) {
  static constexpr ClassID kWithoutChanges[] = {kTChangeClass, kTTransactionClass, kTStreamClass,
                                                kTFileClass,   kTThermometerClass, kTDialogCommandoClass};
  for (ClassID excluded : kWithoutChanges) {
    if (OMIsSubclass(classID, excluded)) return false;
  }
  return true;
}

ObjectID OMReturnTopTransaction(void) {
  OMRegistry* r = nbom::Registry();
  if (!OMValidate() || r == nullptr || r->transactionCount == 0) return 0;
  return Stack(r)[r->transactionCount - 1];
}

Boolean OMPushTransaction(ObjectID transaction) {
  OMRegistry* r = nbom::Registry();
  if (r == nullptr) return false;
  Size wanted = Size(r->transactionCount + 1) * Size(sizeof(ObjectID));
  if (r->transactionStack == nullptr) {
    r->transactionStack = NewHandle(wanted);
    if (r->transactionStack == nullptr) return false;
  } else {
    SetHandleSize(r->transactionStack, wanted);
    if (MemError() != noErr) return false;
  }
  Stack(r)[r->transactionCount++] = transaction;
  return true;
}

void OMPopTransaction(void) {
  ObjectID top = OMReturnTopTransaction();
  if (top == 0) return;
  OMSendSimpleMsg(top, kTranSettle);
  RemoveFromStack(top);
}

OMStatus OMBeginTransaction(ConstStr255Param name, ObjectID* transaction) {
  *transaction = 0;
  ObjectID t = OMNewObject(kTTransactionClass, 0);
  if (t == 0) return kOMNoMemory;
  OMSetNameMessage m{};
  m.header.target = t;
  m.header.code = kOMSetName;
  m.length = name == nullptr ? 0 : name[0];
  m.text = name == nullptr ? nullptr : name + 1;
  OMSendMessage(&m.header);
  if (!OMPushTransaction(t)) {
    OMDisposeObject(&t);
    return kOMNoMemory;
  }
  *transaction = t;
  return kOMDone;
}

OMStatus OMEndTransaction(ObjectID transaction) {
  if (!OMValidObjectID(transaction)) return kOMInvalidObject;
  if (OMReturnTopTransaction() != transaction) return kOMUsageError;
  OMStatus status = OMSendSimpleMsg(transaction, kTranEnd);
  if (OMReturnTopTransaction() == transaction) OMPopTransaction();
  return status;
}

OMStatus OMUndoTransaction(ObjectID transaction, ObjectID* redo) {
  *redo = 0;
  if (!OMValidObjectID(transaction) || TransactionOf(transaction) == nullptr) return kOMInvalidObject;
  if (OMReturnTopTransaction() == transaction) OMPopTransaction();
  Str255 name;
  OMGetNameLength(transaction, name);
  ObjectID r = 0;
  OMStatus status = OMBeginTransaction(name, &r);
  if (status != kOMDone) return status;
  TransactionDirectionMessage d{};
  d.header.target = r;
  d.header.code = kTranSetDirection;
  d.direction = AskFlag(transaction, kTranGetDirection) != 0 ? 0 : 1;
  d.partner = transaction;
  status = OMSendMessage(&d.header);
  if (status == kOMDone) status = OMSendSimpleMsg(transaction, kTranReplay);
  if (status != kOMDone) {
    if (gRollingBack) OMDisposeObject(&r);
    else RollBack(r);
    return status;
  }
  if (OMReturnTopTransaction() == r) OMPopTransaction();
  else RemoveFromStack(r);
  *redo = r;
  return kOMDone;
}

void OMAbortTheTransaction(UInt8 confirmed) {
  ObjectID t = OMReturnTopTransaction();
  if (t == 0 || AskFlag(t, kTranIsDead) != 0 || AskFlag(t, kTranNothingToUndo) != 0) return;
  bool undo = true;
  if (confirmed == 0) {
    Str255 text;
    const unsigned char empty[1] = {0};
    GetIndString(text, kTransactionAbortTextList, kTransactionAbortTextItem);
    ParamText(text, empty, empty, empty);
    undo = nbhooks::NoteAlert(kTransactionAbortAlert) == kTransactionAbortUndoItem;
  }
  if (!undo) {
    OMSendSimpleMsg(t, kTranMakeNotUndoable);
    return;
  }
  ObjectID redo = 0;
  OMUndoTransaction(t, &redo);
  if (redo != 0) OMDisposeObject(&redo);
  if (OMValidObjectID(t) && OMPushTransaction(t)) OMSendSimpleMsg(t, kTranAbort);
}

void DropTransactionsReferringTo(UInt32 n, Handle objects) {
  if (objects == nullptr || n == 0) return;
  UInt32 count = 0;
  Handle list = nullptr;
  OtherTransactions(0, &count, &list);
  for (UInt32 i = 0; list != nullptr && count > 0 && i < n; ++i) {
    DropReferring(reinterpret_cast<ObjectID*>(*objects)[i], &count, list);
  }
  if (list != nullptr) DisposeHandle(list);
}

}  // extern "C"
