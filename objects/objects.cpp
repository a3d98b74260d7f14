/*
** Objects in the registry: the free list, creation, cloning, reservation
** for reading, disposal, document membership, object lists, stored
** references and the dependency-store queries.
**
** The free list is first in, first out, so a freed id is reused as late as
** possible and a stale id held somewhere is unlikely to name a new object
** at once. An entry is live (class set), reserved (flag 4, class 0: an id
** handed out for reading, or an object kept dead for undo), being disposed
** (flag 2, during its own message 6) or free (flag 1).
*/
#include <cstring>
#include <unordered_map>

#include "foundation/string_store.h"
#include "objects/registry_internal.h"
#include "om_classes.h"
#include "om_messages.h"
#include "om_changes.h"
#include "om_flatten.h"
#include "om_transactions.h"
#include "platform/memory/memory.h"

namespace {

// Number of entries the object table gains each time the free list runs dry.
constexpr UInt32 kTableGrowth = 10;

// Stays 0 until OMSetDefaultDocument is called. With 0 here, objects made without a document
// belong to none.
ObjectID gDefaultDocument = 0;

using nbom::ObjectAt;

bool IsDocument(ObjectID o) { return OMIsMemberOf(o, kTDocumentClass); }

/* A non-zero document must be a document; 0 becomes the default one. */
bool ResolveDocument(ObjectID* document) {
  // A wrong non-zero id is refused and never replaced by the default. A default of 0 still counts
  // as resolved, so callers must be ready for document 0 after a true result.
  if (*document != 0) return IsDocument(*document);
  *document = gDefaultDocument;
  return true;
}

UInt32 NewIndexIn(ObjectID document, OMStatus* status) {
  // The message starts zeroed, so the index reads 0 unless the document fills it in. Callers look
  // at the status to tell a real index from that 0.
  OMNewIndexMessage m{};
  m.header.target = document;
  m.header.code = kOMNewDocumentIndex;
  *status = OMSendMessage(&m.header);
  return m.index;
}

// The list comes back zero-filled, and OMReserveBlockOfObjectIDs relies on this: slots it skips
// must read as 0, no object.
Handle NewIdList(UInt32 n) { return NewHandleClear(Size(n * sizeof(ObjectID))); }

/* Tells each live predecessor, last to first, that the object goes. */
void TellPredecessorsOfDisposal(OMRegistry* r, ObjectID o) {
  UInt32 count = 0;
  Handle preds = nullptr;
  OMReturnObjectPredecessors(o, &count, &preds);
  if (preds == nullptr) return;
  Handle enquirer = nullptr;
  // If the enquirer cannot be allocated, nobody is told, but the predecessor list is still
  // released below.
  if (ResizeChangeEnquirer(&enquirer, 1) == kOMDone) {
    auto* words = reinterpret_cast<UInt32*>(*enquirer);
    words[1] = 1;
    ChangeNote note = {0, o, kChangeDisposed, 0};
    std::memcpy(words + 2, &note, sizeof note);
    // The unsigned counter runs from count down to 1 and is used as i - 1, since a test for i >= 0
    // would never end. The list handle is dereferenced anew on each turn because the message runs
    // a dispatcher, which may move memory.
    for (UInt32 i = count; i >= 1; --i) {
      ObjectID p = reinterpret_cast<ObjectID*>(*preds)[i - 1];
      // Class 0 covers free ids and reserved ones, such as an object kept dead for undo; neither
      // has a dispatcher to receive the notice.
      if (OMGetObjectClass(p) == 0) continue;
      OMChangeNoticeMessage m{};
      m.header.target = p;
      m.header.code = kOMChangeNotice;
      m.enquirer = enquirer;
      OMSendMessage(&m.header);
    }
    TossChangeEnquirer(&enquirer);
  }
  DisposeHandle(preds);
  (void)r;
}

/* A dead transaction records nothing, so it would never free an object it
   kept; only a live one keeps disposed objects for undo. */
bool TopTransactionRecords() {
  ObjectID top = OMReturnTopTransaction();
  if (top == 0) return false;
  TransactionFlagMessage m{};
  m.header.target = top;
  m.header.code = kTranIsDead;
  // A transaction that fails to answer is treated like a dead one, so the object is then freed for
  // good instead of being kept.
  return OMSendMessage(&m.header) == kOMDone && m.value == 0;
}

void RemoveAllLinks(ObjectID o) {
  UInt32 count = 0;
  Handle list = nullptr;
  // Both loops walk copies made by the OMReturn calls, because removing a dependency changes the
  // records those lists were read from. Links to predecessors go first, then links to dependents.
  OMReturnObjectPredecessors(o, &count, &list);
  for (UInt32 i = count; list != nullptr && i >= 1; --i) {
    OMRemoveDependency(reinterpret_cast<ObjectID*>(*list)[i - 1], o);
  }
  if (list != nullptr) DisposeHandle(list);
  list = nullptr;
  OMReturnObjectDependents(o, &count, &list);
  for (UInt32 i = count; list != nullptr && i >= 1; --i) {
    OMRemoveDependency(o, reinterpret_cast<ObjectID*>(*list)[i - 1]);
  }
  if (list != nullptr) DisposeHandle(list);
}

}  // namespace

namespace nbom {

// Valid means inside the table and not free, so reserved entries and those being disposed pass as
// well; callers that need a live object must also test the class. The pointer is good only until
// the table can move, so fetch it again after taking an entry or sending a message.
OMObjectEntry* ValidObject(ObjectID o) {
  OMRegistry* r = Registry();
  if (r == nullptr || o < 1 || o > r->objectCapacity) return nullptr;
  OMObjectEntry* e = ObjectAt(r, o);
  return (e->flags & kOMObjectFree) != 0 ? nullptr : e;
}

void FreeObjectEntry(OMRegistry* r, ObjectID o) {
  OMObjectEntry* e = ObjectAt(r, o);
  // Freeing twice must do nothing: a second append would put the entry on the list again and break
  // the chain.
  if ((e->flags & kOMObjectFree) != 0) return;
  // The record must still be attached here, since its predecessor list tells which listings in the
  // side index name this object. The entry is looked up again afterwards.
  if (e->dependencyRecord != 0) {
    NoteRecordDropped(r, o);
    e = ObjectAt(r, o);
  }
  e->classID = 0;
  e->document = 0;
  e->indexInDocument = 0;
  e->dependencyRecord = 0;
  e->nextInDependencyOrder = 0;
  e->flags = kOMObjectFree;
  e->nextFree = 0;
  // Appending at the tail keeps the list first in, first out. With 4 and 7 free, freeing 2 gives
  // 4, 7, 2, and 2 is handed out last. On an empty list the entry becomes both head and tail.
  if (r->freeTail != 0) ObjectAt(r, r->freeTail)->nextFree = o;
  else r->freeHead = o;
  r->freeTail = o;
  r->dependencyOrderHead = 0;
}

// Hands out the entry at the head of the free list, growing the table first if the list is empty.
// The entry comes back with no flags and class 0, so the caller must set a class or the reserved
// flag at once. Returns 0 when memory runs out.
ObjectID TakeObjectEntry(OMRegistry* r) {
  if (r->freeHead == 0) {
    UInt32 old = r->objectCapacity;
    // A table of 20 entries grows to 30, and ids 21 to 30 are queued in that order, so 21 is the
    // next one given out. On failure the capacity is left alone and still matches the table.
    SetHandleSize(r->objectTable, Size((old + kTableGrowth) * sizeof(OMObjectEntry)));
    if (MemError() != noErr) return 0;
    r->objectCapacity = old + kTableGrowth;
    /* New entries join the free list without freeing any object, so the
       dependency order stays as it was. */
    const ObjectID orderHead = r->dependencyOrderHead;
    // Each new entry is cleared before it is freed: the added memory is not initialised, and a
    // stray free flag would make FreeObjectEntry return without queueing the id.
    for (ObjectID o = old + 1; o <= r->objectCapacity; ++o) {
      *ObjectAt(r, o) = OMObjectEntry{};
      FreeObjectEntry(r, o);
    }
    r->dependencyOrderHead = orderHead;
  }
  ObjectID o = r->freeHead;
  r->freeHead = ObjectAt(r, o)->nextFree;
  // Without this the tail would still name the entry just handed out, and the next freed id would
  // be chained to that object while the head stayed 0.
  if (r->freeHead == 0) r->freeTail = 0;
  *ObjectAt(r, o) = OMObjectEntry{};
  return o;
}

namespace {

/* Per registry, the records too long for its store, by object. */
std::unordered_map<const OMRegistry*, std::unordered_map<ObjectID, std::vector<UInt32>>>& MovedRecords() {
  static std::unordered_map<const OMRegistry*, std::unordered_map<ObjectID, std::vector<UInt32>>> records;
  return records;
}

/* Per registry, by predecessor, the objects whose records list it. */
std::unordered_map<const OMRegistry*, std::unordered_map<ObjectID, std::set<ObjectID>>>& DependentsIndex() {
  static std::unordered_map<const OMRegistry*, std::unordered_map<ObjectID, std::set<ObjectID>>> index;
  return index;
}

}  // namespace

// With make false a lookup inserts nothing and may return nil; with make true an empty record is
// created if there is none. The pointer survives later insertions, as map elements do not move,
// but not the erasing of this record.
std::vector<UInt32>* MovedRecord(OMRegistry* r, ObjectID o, bool make) {
  auto& all = MovedRecords();
  if (!make) {
    auto registry = all.find(r);
    if (registry == all.end()) return nullptr;
    auto record = registry->second.find(o);
    return record == registry->second.end() ? nullptr : &record->second;
  }
  return &all[r][o];
}

void ForgetMovedRecord(OMRegistry* r, ObjectID o) {
  auto& all = MovedRecords();
  auto registry = all.find(r);
  if (registry == all.end()) return;
  registry->second.erase(o);
  // The inner map goes with its last record, so a registry without moved records has no entry in
  // the table.
  if (registry->second.empty()) all.erase(registry);
}

// Both side tables are keyed by the registry's address, so they have to be cleared with the
// registry; otherwise a new one at the same address would inherit the old entries.
void ForgetMovedRecords(OMRegistry* r) {
  MovedRecords().erase(r);
  DependentsIndex().erase(r);
}

void NoteLinkAdded(OMRegistry* r, ObjectID predecessor, ObjectID dependent) {
  // The dependents form a set, so noting the same link twice has no further effect.
  DependentsIndex()[r][predecessor].insert(dependent);
}

void NoteLinkRemoved(OMRegistry* r, ObjectID predecessor, ObjectID dependent) {
  auto& all = DependentsIndex();
  auto registry = all.find(r);
  if (registry == all.end()) return;
  auto listing = registry->second.find(predecessor);
  if (listing == registry->second.end()) return;
  listing->second.erase(dependent);
  // Empty listings are erased, so DependentsListing answers nil for a predecessor whose last link
  // has gone.
  if (listing->second.empty()) registry->second.erase(listing);
}

// Takes the object out of the listing of each predecessor its record names. Call it while the
// record can still be read; after that, nothing here tells which listings hold the object.
void NoteRecordDropped(OMRegistry* r, ObjectID o) {
  DependencyView view;
  if (!ReadDependencyRecord(r, o, &view)) return;
  /* The list is copied first: the record's words stay put while the side
     table changes, but a predecessor may appear twice in a damaged one. */
  std::vector<ObjectID> predecessors(view.predecessors, view.predecessors + view.count);
  for (ObjectID p : predecessors) NoteLinkRemoved(r, p, o);
}

// The set belongs to the index and disappears when its last dependent is removed, so do not hold
// the pointer while links are being removed.
const std::set<ObjectID>* DependentsListing(OMRegistry* r, ObjectID predecessor) {
  auto& all = DependentsIndex();
  auto registry = all.find(r);
  if (registry == all.end()) return nullptr;
  auto listing = registry->second.find(predecessor);
  return listing == registry->second.end() ? nullptr : &listing->second;
}

// Finds a record wherever it is kept. In the store it is a 16-bit byte length followed by the
// words: dependent count, predecessor count, predecessor ids. The result points into the store or
// the side table, so it lasts only while neither changes.
Ptr DependencyRecordBytes(OMRegistry* r, ObjectID o, UInt32* length) {
  *length = 0;
  OMObjectEntry* e = ValidObject(o);
  if (e == nullptr || e->dependencyRecord == 0) return nullptr;
  Ptr p = SSGetWPtrToString(r->dependencyStore, e->dependencyRecord);
  if (p == nullptr) return nullptr;
  SInt16 n = 0;
  std::memcpy(&n, p, sizeof n);
  // The two counts alone take 8 bytes, so a shorter string cannot be a record.
  if (n < 8) return nullptr;
  UInt32 count = 0;
  std::memcpy(&count, p + sizeof n + 4, 4);
  // An 8-byte record has no room for predecessors, so kMovedRecord in its count field can only be
  // a marker. It says that the real words are in the side table, whose length is not bound by the
  // 16-bit prefix.
  if (n == 8 && count == kMovedRecord) {
    std::vector<UInt32>* moved = MovedRecord(r, o, false);
    if (moved == nullptr || moved->size() < 2) return nullptr;
    *length = UInt32(moved->size() * 4);
    return reinterpret_cast<Ptr>(moved->data());
  }
  *length = UInt32(n);
  return p + sizeof n;
}

bool ReadDependencyRecord(OMRegistry* r, ObjectID o, DependencyView* view) {
  *view = DependencyView{0, 0, nullptr};
  UInt32 length = 0;
  Ptr p = DependencyRecordBytes(r, o, &length);
  if (p == nullptr) return false;
  const auto* words = reinterpret_cast<const UInt32*>(p);
  UInt32 count = words[1];
  // The count is checked against the stored length before anyone follows the list: 3 predecessors
  // need 8 + 12 = 20 bytes. The sum is done in size_t because in 32 bits a huge count times 4
  // could wrap round to a small number.
  if (8 + size_t(count) * 4 > size_t(length)) return false;
  view->dependents = words[0];
  view->count = count;
  // Points straight at the record and copies nothing, so the view must be read again after
  // anything that may move the store.
  view->predecessors = words + 2;
  return true;
}

}  // namespace nbom

using nbom::Registry;
using nbom::ValidObject;

extern "C" {

ObjectID OMGetDefaultDocument(void) { return gDefaultDocument; }
void OMSetDefaultDocument(ObjectID document) { gDefaultDocument = document; }

Boolean OMValidObjectID(ObjectID object) { return ValidObject(object) != nullptr; }

Boolean OMObjectIsReallyHere(ObjectID object) {
  OMObjectEntry* e = ValidObject(object);
  return e != nullptr && e->classID != 0;
}

Boolean OMValidOrNoObject(ObjectID object) { return object == 0 || OMValidObjectID(object); }

// A result of 0 does not prove the id is free, as a reserved entry has class 0 too.
ClassID OMGetObjectClass(ObjectID object) {
  OMObjectEntry* e = ValidObject(object);
  return e == nullptr ? 0 : e->classID;
}

ObjectID OMGetObjectDocument(ObjectID object) {
  OMObjectEntry* e = ValidObject(object);
  return e == nullptr ? 0 : e->document;
}

UInt32 OMGetObjectIndex(ObjectID object) {
  OMObjectEntry* e = ValidObject(object);
  return e == nullptr ? 0 : e->indexInDocument;
}

Handle OMGetObjectData(ObjectID object) {
  OMObjectEntry* e = ValidObject(object);
  return e == nullptr ? nullptr : e->data;
}

void OMSetObjectData(ObjectID object, Handle data) {
  OMObjectEntry* e = ValidObject(object);
  // The previous handle is replaced, not disposed of; releasing it is left to the caller.
  if (e != nullptr) e->data = data;
}

ObjectID OMNewObjectWithInitialization(ClassID classID, ObjectID document, uintptr_t initArg) {
  OMRegistry* r = Registry();
  if (!OMValidClassID(classID)) return 0;
  if (document != 0) {
    if (!IsDocument(document)) return 0;
  } else if (!OMIsSubclass(classID, kTDocumentClass) && !OMIsSubclass(classID, kTChangeClass)) {
    document = gDefaultDocument;
  }
  ObjectID o = nbom::TakeObjectEntry(r);
  if (o == 0) return 0;
  // The class is set before any message goes out, so the entry is already live while the document
  // and the new object's dispatcher run. ObjectAt is called afresh each time because those calls
  // may move the table.
  ObjectAt(r, o)->classID = classID;
  ObjectAt(r, o)->document = document;
  if (document != 0) {
    OMStatus status = kOMDone;
    UInt32 index = NewIndexIn(document, &status);
    // A failure to get an index does not stop the creation; the object just keeps index 0.
    if (status == kOMDone) ObjectAt(r, o)->indexInDocument = index;
  }
  OMCreateMessage m{};
  m.header.target = o;
  m.header.code = kOMCreate;
  m.initArg = initArg;
  OMStatus status = OMDispatchMessage(&m.header, classID);
  if (status != kOMDone) {
    nbom::FreeObjectEntry(r, o);
    return 0;
  }
  // The data handle travels back in the message and is stored before the change notices, so
  // whoever reacts to them finds the object with its data.
  ObjectAt(r, o)->data = m.data;
  OMImChanging(o, kChangeCreated);
  if (m.announceEdit != 0) OMImChanging(o, kChangeEdit);
  if (m.announceOtherEdit != 0) OMImChanging(o, kChangeOtherEdit);
  return o;
}

ObjectID OMNewObject(ClassID classID, ObjectID document) {
  return OMNewObjectWithInitialization(classID, document, 0);
}

ObjectID OMSimpleNewObject(ClassID classID, ObjectID object) {
  // An invalid neighbour gives document 0, which OMNewObjectWithInitialization then treats by its
  // rules for 0.
  return OMNewObject(classID, OMGetObjectDocument(object));
}

ObjectID OMCloneObject(ObjectID source, ObjectID document) {
  OMRegistry* r = Registry();
  OMObjectEntry* src = ValidObject(source);
  if (src == nullptr || !ResolveDocument(&document)) return 0;
  // Copied out now because taking an entry may grow the table and leave src pointing at old
  // memory.
  ClassID classID = src->classID;
  ObjectID o = nbom::TakeObjectEntry(r);
  if (o == 0) return 0;
  ObjectAt(r, o)->classID = classID;
  ObjectAt(r, o)->document = document;
  if (document != 0) {
    OMStatus status = kOMDone;
    UInt32 index = NewIndexIn(document, &status);
    if (status == kOMDone) ObjectAt(r, o)->indexInDocument = index;
  }
  OMCloneMessage m{};
  // The source receives the message, not the clone: it is told the new id and returns the clone's
  // data in newData.
  m.header.target = source;
  m.header.code = kOMClone;
  m.newObject = o;
  OMStatus status = OMSendMessage(&m.header);
  if (status != kOMDone) {
    nbom::FreeObjectEntry(r, o);
    return 0;
  }
  ObjectAt(r, o)->data = m.newData;
  OMImChanging(o, kChangeCreated);
  return o;
}

// Returns a list of n ids that the caller must dispose of. With stored indices {5, 0, 9}, slots 0
// and 2 get reserved ids with indices 5 and 9, slot 1 stays 0, and the document is told that 9 is
// the largest. Without stored indices each id gets a new index from the document.
Handle OMReserveBlockOfObjectIDs(UInt32 n, ObjectID document, const UInt32* storedIndices) {
  OMRegistry* r = Registry();
  if (r == nullptr || !ResolveDocument(&document)) return nullptr;
  Handle ids = NewIdList(n);
  if (ids == nullptr) return nullptr;
  UInt32 largest = 0;
  for (UInt32 i = 0; i < n; ++i) {
    if (storedIndices != nullptr && storedIndices[i] == 0) continue;
    ObjectID o = nbom::TakeObjectEntry(r);
    reinterpret_cast<ObjectID*>(*ids)[i] = o;
    // When no entry can be had the slot holds 0 and the loop goes on, so callers must check single
    // slots as well as the handle.
    if (o == 0) continue;
    ObjectAt(r, o)->document = document;
    ObjectAt(r, o)->flags = kOMObjectReserved;
    if (storedIndices != nullptr) {
      ObjectAt(r, o)->indexInDocument = storedIndices[i];
      if (storedIndices[i] > largest) largest = storedIndices[i];
    } else if (document != 0) {
      OMStatus status = kOMDone;
      UInt32 index = NewIndexIn(document, &status);
      ObjectAt(r, o)->indexInDocument = index;
    }
  }
  if (document != 0 && storedIndices != nullptr) {
    OMRaiseIndexMessage m{};
    m.header.target = document;
    m.header.code = kOMRaiseDocumentIndex;
    m.largestIndex = largest;
    OMSendMessage(&m.header);
  }
  return ids;
}

OMStatus OMUnFlatten(ClassID classID, ObjectID object, UnflattenMessage* message) {
  OMRegistry* r = Registry();
  OMObjectEntry* e = ValidObject(object);
  // Only an id still reserved can be filled, so an object that is already live cannot be read
  // over.
  if (e == nullptr || !OMValidClassID(classID) || (e->flags & kOMObjectReserved) == 0) {
    return kOMInvalidObject;
  }
  // The reservation is lifted before the dispatch so that the object counts as live during its own
  // message.
  e->flags &= UInt8(~kOMObjectReserved);
  e->classID = classID;
  message->header.target = object;
  message->header.code = kOMUnflatten;
  message->data = nullptr;
  OMStatus status = OMDispatchMessage(&message->header, classID);
  e = ObjectAt(r, object);
  if (status == kOMDone) {
    e->data = message->data;
  } else {
    // A failed read returns the id to its reserved state, so it stays out of the free list and can
    // be filled by another call.
    e->classID = 0;
    e->flags |= kOMObjectReserved;
  }
  return status;
}

// The caller's variable is zeroed before any check, so it reads 0 even when nothing is disposed
// of. The object then ends in one of two ways: kept as a reserved entry for undo, or stripped of
// its links and freed.
void OMDisposeObject(ObjectID* object) {
  OMRegistry* r = Registry();
  ObjectID o = *object;
  *object = 0;
  // While an armed disposal is running, further disposals are ignored, including those made from
  // inside its message.
  if (ValidObject(o) == nullptr || r->disposeState == kOMDisposeArmedRunning) return;
  // The entry is saved whole because putting it back after the message also clears the
  // being-disposed flag. That flag stops an object that disposes of itself during its message from
  // recursing.
  OMObjectEntry copy = *ObjectAt(r, o);
  if ((copy.flags & kOMObjectBeingDisposed) != 0) return;
  bool keepForUndo = r->undoRecording != 0 && OMClassRecordsChanges(copy.classID) && TopTransactionRecords();
  // A reserved entry has class 0 and so nothing to dispatch to; it skips the message and the
  // notices.
  if ((copy.flags & kOMObjectReserved) == 0) {
    if (r->disposeState == kOMDisposeArmed) r->disposeState = kOMDisposeArmedRunning;
    if (keepForUndo) {
      // Predecessors are told while the object still has its class and its links.
      TellPredecessorsOfDisposal(r, o);
      OMImChanging(o, kChangeDisposed);
    }
    ObjectAt(r, o)->flags |= kOMObjectBeingDisposed;
    OMDisposeMessage m{};
    m.header.target = o;
    m.header.code = kOMDispose;
    if (r->disposeState != kOMDisposeNormal) {
      m.mode = kOMDisposeArmedMode;
    } else if (OMObjectEntry* doc = ValidObject(copy.document);
               doc != nullptr && (doc->flags & kOMObjectBeingDisposed) != 0) {
      m.mode = kOMDisposeWithDocument;
    }
    OMSendMessage(&m.header);
    // Arming covers a single disposal, so the state returns to normal once the message is done.
    r->disposeState = kOMDisposeNormal;
    *ObjectAt(r, o) = copy;
  }
  if (keepForUndo) {
    // The id is not freed and its dependency record and links stay. From here on OMValidObjectID
    // still accepts the object while OMObjectIsReallyHere does not.
    ObjectAt(r, o)->flags |= kOMObjectReserved;
    ObjectAt(r, o)->classID = 0;
    return;
  }
  r->dependencyOrderHead = 0;
  // Links go first, since their lists are read from the dependency records. The record number is
  // fetched only afterwards, as removing links may change it.
  RemoveAllLinks(o);
  UInt32 record = ObjectAt(r, o)->dependencyRecord;
  // Must come before the string is disposed of, because it reads the predecessors from the record.
  if (record != 0) nbom::NoteRecordDropped(r, o);
  if (record != 0) SSDisposeWString(r->dependencyStore, &record);
  // Cleared so that FreeObjectEntry does not try to read a record that is already gone.
  ObjectAt(r, o)->dependencyRecord = 0;
  // Side records are found by id; one left behind would be waiting for the next object given this
  // id.
  nbom::ForgetMovedRecord(r, o);
  nbom::FreeObjectEntry(r, o);
}

OMStatus OMSetObjectDocument(ObjectID object, ObjectID document) {
  if (ValidObject(object) == nullptr || !ResolveDocument(&document)) return kOMInvalidObject;
  OMStatus status = kOMDone;
  UInt32 index = NewIndexIn(document, &status);
  // Document and index change together, and only once the new index is there; on failure the
  // object keeps its old place.
  if (status == kOMDone) {
    OMObjectEntry* e = ObjectAt(Registry(), object);
    e->indexInDocument = index;
    e->document = document;
  }
  return status;
}

OMStatus OMAppendObjectToDocument(ObjectID document, ObjectID object) {
  if ((document != 0 && !IsDocument(document)) || ValidObject(object) == nullptr) {
    return kOMInvalidObject;
  }
  OMObjectEntry* e = ObjectAt(Registry(), object);
  // An object already in the document keeps its index. Document 0 is not swapped for the default
  // here: it takes the object out of its document and sets its index to 0.
  if (e->document == document) return kOMDone;
  e->document = document;
  e->indexInDocument = 0;
  if (document == 0) return kOMDone;
  OMStatus status = kOMDone;
  UInt32 index = NewIndexIn(document, &status);
  ObjectAt(Registry(), object)->indexInDocument = index;
  return status;
}

void OMCreateObjectList(ClassID classID, UInt32* count, Handle* list) {
  *count = 0;
  *list = nullptr;
  OMRegistry* r = Registry();
  if (!OMValidClassID(classID)) return;
  UInt32 n = 0;
  for (ObjectID o = 1; o <= r->objectCapacity; ++o) {
    // The class must match exactly, so objects of subclasses are left out.
    if (ValidObject(o) != nullptr && ObjectAt(r, o)->classID == classID) ++n;
  }
  if (n == 0) return;
  Handle h = NewIdList(n);
  if (h == nullptr) return;
  UInt32 k = 0;
  // This second pass must use the same test as the first, since the list was sized by that count.
  // Ids come out in ascending order.
  for (ObjectID o = 1; o <= r->objectCapacity; ++o) {
    if (ValidObject(o) != nullptr && ObjectAt(r, o)->classID == classID) {
      reinterpret_cast<ObjectID*>(*h)[k++] = o;
    }
  }
  *count = n;
  *list = h;
}

void OMGetObjectsInDocument(ObjectID document, UInt32* count, Handle* list) {
  *count = 0;
  *list = nullptr;
  OMRegistry* r = Registry();
  if (ValidObject(document) == nullptr) return;
  UInt32 n = 0;
  for (ObjectID o = 1; o <= r->objectCapacity; ++o) {
    // Only the document is compared, so reserved ids and objects kept dead for undo are listed
    // too.
    if (ValidObject(o) != nullptr && ObjectAt(r, o)->document == document) ++n;
  }
  Handle h = NewIdList(n);
  if (h == nullptr) return;
  UInt32 k = 0;
  for (ObjectID o = 1; o <= r->objectCapacity && k < n; ++o) {
    if (ValidObject(o) != nullptr && ObjectAt(r, o)->document == document) {
      reinterpret_cast<ObjectID*>(*h)[k++] = o;
    }
  }
  *count = n;
  *list = h;
}

OMStatus OMGetObjectDocIndex(ObjectID document, ObjectID writer, ObjectID object, UInt32* stored) {
  *stored = 0;
  // A reference to no object is stored as 0 without asking the document, and UnflattenObjectId
  // turns 0 back into no object.
  if (object == 0) return kOMDone;
  OMStoredIdMessage m{};
  m.header.target = document;
  m.header.code = kOMStoredIdOfObject;
  m.writer = writer;
  m.object = object;
  OMStatus status = OMSendMessage(&m.header);
  if (status == kOMDone) *stored = m.storedID;
  return status;
}

OMStatus FlattenObjectId(ObjectID context, ObjectID writer, ObjectID object, UInt32* stored) {
  *stored = 0;
  // Unlike OMGetObjectDocIndex, this refuses object 0, which is not a valid id.
  if (!OMValidObjectID(context) || !OMValidObjectID(writer) || !OMValidObjectID(object)) {
    return kOMInvalidObject;
  }
  // The context may be a document or any object in one; UnflattenObjectId works out the document
  // in the same way.
  ObjectID document = IsDocument(context) ? context : OMGetObjectDocument(context);
  return OMGetObjectDocIndex(document, writer, object, stored);
}

ObjectID UnflattenObjectId(ObjectID context, const UInt32* stored) {
  if (stored == nullptr || *stored == 0) return 0;
  ObjectID document = IsDocument(context) ? context : OMGetObjectDocument(context);
  OMObjectOfStoredIdMessage m{};
  m.header.target = document;
  m.header.code = kOMObjectOfStoredId;
  m.storedID = *stored;
  return OMSendMessage(&m.header) == kOMDone ? m.object : 0;
}

Boolean IsUndoStream(ObjectID stream) {
  // A stream belongs to undo when the document that holds it is a transaction.
  const ObjectID holder = stream != 0 ? OMGetObjectDocument(stream) : 0;
  return holder != 0 && OMIsMemberOf(holder, kTTransactionClass);
}

/* A document names the objects of a stored block only while it is saved
   or opened; a transaction names them for as long as it can be undone. */
ObjectID ReferenceContext(ObjectID self, ObjectID stream) { return IsUndoStream(stream) ? stream : self; }

ObjectID GetObjectsDataStream(ObjectID object) {
  ObjectID document = IsDocument(object) ? object : OMGetObjectDocument(object);
  if (document == 0) return 0;
  OMDataStreamMessage m{};
  m.header.target = document;
  m.header.code = kOMGetDataStream;
  return OMSendMessage(&m.header) == kOMDone ? m.stream : 0;
}

Boolean OMDoesObjectHaveAnyPreds(ObjectID object) {
  nbom::DependencyView view;
  return Registry() != nullptr && nbom::ReadDependencyRecord(Registry(), object, &view) &&
         view.count > 0;
}

void OMReturnObjectPredecessors(ObjectID object, UInt32* count, Handle* list) {
  *count = 0;
  *list = nullptr;
  nbom::DependencyView view;
  if (Registry() == nullptr || !nbom::ReadDependencyRecord(Registry(), object, &view) ||
      view.count == 0) {
    return;
  }
  // The count is kept from the first reading and sizes both the list and the copy; only the
  // pointer has to be renewed after the allocation.
  UInt32 n = view.count;
  Handle h = NewIdList(n);
  if (h == nullptr) return;
  /* The store may have moved while the list was allocated. */
  nbom::ReadDependencyRecord(Registry(), object, &view);
  std::memcpy(*h, view.predecessors, n * sizeof(ObjectID));
  *count = n;
  *list = h;
}

void OMReturnObjectDependents(ObjectID object, UInt32* count, Handle* list) {
  *count = 0;
  *list = nullptr;
  OMRegistry* r = Registry();
  nbom::DependencyView own;
  // The count in the object's own record decides whether there is anything to look up, and sets
  // the size of the list.
  if (r == nullptr || !nbom::ReadDependencyRecord(r, object, &own) || own.dependents == 0) return;
  UInt32 wanted = own.dependents;
  Handle h = NewIdList(wanted);
  if (h == nullptr) return;
  /* Read from the side table, not by reading every object's record: a
     document of thousands of columns closes in time linear in its links. */
  UInt32 found = 0;
  if (const std::set<ObjectID>* listing = nbom::DependentsListing(r, object)) {
    for (ObjectID o : *listing) {
      // The count sizes the list and the index fills it, so the smaller of the two wins. With a
      // count of 3 and 2 ids listed, the handle is cut to 2 ids and the count returned is 2.
      if (found == wanted) break;
      reinterpret_cast<ObjectID*>(*h)[found++] = o;
    }
  }
  if (found == 0) {
    DisposeHandle(h);
    return;
  }
  SetHandleSize(h, Size(found * sizeof(ObjectID)));
  *count = found;
  *list = h;
}

OMStatus MarkDependentsOfClasses(ObjectID object, UInt32 n, Handle classes, Handle* flags) {
  *flags = NewHandleClear(Size(n));
  if (*flags == nullptr) return memFullErr;
  UInt32 count = 0;
  Handle dependents = nullptr;
  OMReturnObjectDependents(object, &count, &dependents);
  for (UInt32 i = 0; i < count; ++i) {
    ObjectID d = reinterpret_cast<ObjectID*>(*dependents)[i];
    for (UInt32 j = 0; j < n; ++j) {
      if (OMIsMemberOf(d, reinterpret_cast<ClassID*>(*classes)[j])) (*(*flags))[j] = 1;
    }
  }
  if (dependents != nullptr) DisposeHandle(dependents);
  return kOMDone;
}

}  // extern "C"

extern "C" OMStatus FlattenObjectPredecessors(ObjectID object, ObjectID stream) {
  UInt32 n = 0;
  Handle preds = nullptr;
  OMReturnObjectPredecessors(object, &n, &preds);
  // The count is written even when it is 0, so an object without predecessors still leaves a count
  // in the stream.
  OMStatus status = WriteU32ToStream(stream, n);
  if (status == kOMDone && n >= 1) {
    /* The object is the writer: its references are stored relative to it. */
    HLock(preds);
    // The list is locked for this call because a bare pointer into it is passed along, and a
    // moving block would leave that pointer stale.
    status = FlattenIdArray(object, n, reinterpret_cast<const ObjectID*>(*preds), stream);
    HUnlock(preds);
  }
  if (preds != nullptr) DisposeHandle(preds);
  return status;
}
