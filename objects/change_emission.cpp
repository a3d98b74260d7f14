/*
** Change emission, dependency links and the propagation of a transaction's
** changes to the dependents of the changed objects.
**
** Objects announce a change before they make it (OMImChanging), so the
** innermost transaction can snapshot the state they had. Links live in the
** registry's dependency store as one record per object: {u32 dependents,
** u32 n, u32 predecessors[n]}; a record is made with one spare slot and
** replaced by one with half its length again to spare when an append does
** not fit, so most objects with one predecessor never reallocate and long
** lists grow in few steps.
**
** The dependency order is one singly linked list of every live entry, each
** predecessor before its dependents, rebuilt only when a link or an object
** has changed since (head 0 = stale). Propagation walks that list in passes
** until a pass sends no notice and runs no task; a seen table keeps, per
** object, the first record it has not heard of, so every record reaches
** each dependent once, and a change made while a notice is handled reaches
** the dependents that come later in the same pass.
*/
#include <algorithm>
#include <cstring>
#include <set>
#include <unordered_map>
#include <vector>

#include "objects/transactions_internal.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "om_tasks.h"
#include "platform/memory/memory.h"
#include "foundation/string_store.h"

namespace {

constexpr UInt32 kRecordHeaderBytes = 8;
/* The store's strings are at most 32,767 bytes: whole words of that; a
   longer record is kept beside the store. */
constexpr UInt32 kLongestRecordBytes = 32764;
constexpr UInt32 kEnquirerStartNotes = 20;
constexpr UInt16 kPropagationTaskType = 1;

using nbom::ObjectAt;
using nbom::Registry;

/* ---- Dependency records ---- */

Ptr RecordBytes(OMRegistry* r, ObjectID o, UInt32* length) { return nbom::DependencyRecordBytes(r, o, length); }

/* Replaces (or makes) an object's record with the given bytes; the store's
   prepare count is set aside so that this works during a propagation. A
   record longer than the store keeps goes beside it, with the mark in the
   store. */
bool ReplaceRecord(OMRegistry* r, ObjectID o, UInt32 length, const void* bytes) {
  const bool moved = length > kLongestRecordBytes;
  const UInt32 mark[2] = {0, nbom::kMovedRecord};
  UInt32 k = ObjectAt(r, o)->dependencyRecord;
  SInt16 prep = SSReturnPrepCount(r->dependencyStore);
  SSSetPrepCount(r->dependencyStore, 0);
  if (moved) SSReplaceString(r->dependencyStore, &k, SInt32(sizeof mark), mark);
  else SSReplaceString(r->dependencyStore, &k, SInt32(length), bytes);
  SSSetPrepCount(r->dependencyStore, prep);
  if (k == 0) return false;
  ObjectAt(r, o)->dependencyRecord = k;
  if (!moved) {
    nbom::ForgetMovedRecord(r, o);
    return true;
  }
  std::vector<UInt32>* words = nbom::MovedRecord(r, o, true);
  words->resize(length / 4);
  std::memcpy(words->data(), bytes, length / 4 * 4);
  return true;
}

bool EnsureRecord(OMRegistry* r, ObjectID o) {
  if (ObjectAt(r, o)->dependencyRecord != 0) return true;
  const UInt32 zeros[3] = {0, 0, 0};
  return ReplaceRecord(r, o, sizeof zeros, zeros);
}

UInt32 GetWord(const Ptr words, UInt32 i) {
  UInt32 v;
  std::memcpy(&v, words + 4 * i, 4);
  return v;
}
void PutWord(Ptr words, UInt32 i, UInt32 v) { std::memcpy(words + 4 * i, &v, 4); }

std::vector<ObjectID> PredecessorsOf(OMRegistry* r, ObjectID o) {
  UInt32 length = 0;
  Ptr words = RecordBytes(r, o, &length);
  if (words == nullptr) return {};
  UInt32 n = GetWord(words, 1);
  if (kRecordHeaderBytes + uint64_t(n) * 4 > length) return {};
  std::vector<ObjectID> preds(n);
  if (n > 0) std::memcpy(preds.data(), words + kRecordHeaderBytes, n * 4);
  return preds;
}

/* Appends p to d's predecessors; false when the record cannot grow. */
bool AppendPredecessor(OMRegistry* r, ObjectID d, ObjectID p) {
  UInt32 length = 0;
  Ptr words = RecordBytes(r, d, &length);
  if (words == nullptr) return false;
  UInt32 n = GetWord(words, 1);
  if (kRecordHeaderBytes + 4 * (n + 1) <= length) {
    PutWord(words, 2 + n, p);
    PutWord(words, 1, n + 1);
    nbom::NoteLinkAdded(r, p, d);
    return true;
  }
  /* Half as much room again, so that a data set taking thousands of
     columns one by one copies its list a few dozen times, not once a
     column. */
  const UInt32 exact = 3 + n;
  if (exact > (0x7FFFFFFFu / 4) / 3 * 2) return false;
  const UInt32 words32 = exact + n / 2;
  std::vector<UInt32> copy(words32, 0);
  std::memcpy(copy.data(), words, (2 + n) * 4);
  copy[1] = n + 1;
  copy[2 + n] = p;
  if (!ReplaceRecord(r, d, UInt32(copy.size() * 4), copy.data())) return false;
  nbom::NoteLinkAdded(r, p, d);
  return true;
}

/* Where p stands in the n predecessors from word 2 on, n when it is not
   there. The list is searched from both ends at once: links are mostly
   taken away in the order they were made (a browser letting go of its
   columns) or in the reverse (a data set's columns removed or disposed of
   last to first), so each is found at once instead of after a walk of
   the thousands a wide data set holds. */
UInt32 FindPredecessor(const Ptr words, UInt32 n, ObjectID p) {
  for (UInt32 front = 0, back = n; front < back;) {
    if (GetWord(words, 2 + front) == p) return front;
    --back;
    if (GetWord(words, 2 + back) == p) return back;
    ++front;
  }
  return n;
}

/* Removes p from d's predecessors; false when it was not there. */
bool RemovePredecessor(OMRegistry* r, ObjectID d, ObjectID p) {
  UInt32 length = 0;
  Ptr words = RecordBytes(r, d, &length);
  if (words == nullptr) return false;
  UInt32 n = GetWord(words, 1);
  const UInt32 at = FindPredecessor(words, n, p);
  if (at == n) return false;
  std::memmove(words + 4 * (2 + at), words + 4 * (3 + at), 4 * (n - at - 1));
  PutWord(words, 1, n - 1);
  nbom::NoteLinkRemoved(r, p, d);
  const UInt32 needed = kRecordHeaderBytes + 4 * (n - 1);
  if (length >= 2 * needed && SSReturnPrepCount(r->dependencyStore) == 0) {
    std::vector<UInt32> copy(needed / 4);
    std::memcpy(copy.data(), words, needed);
    ReplaceRecord(r, d, needed, copy.data());
  }
  return true;
}

void AddToDependents(OMRegistry* r, ObjectID o, SInt32 delta) {
  UInt32 length = 0;
  Ptr words = RecordBytes(r, o, &length);
  if (words == nullptr) return;
  UInt32 count = GetWord(words, 0);
  if (delta < 0 && count == 0) return;
  PutWord(words, 0, UInt32(SInt32(count) + delta));
}

UInt32 DependentsOf(OMRegistry* r, ObjectID o) {
  UInt32 length = 0;
  Ptr words = RecordBytes(r, o, &length);
  return words == nullptr ? 0 : GetWord(words, 0);
}

bool CrossesDocuments(ObjectID pd, ObjectID dd) {
  ObjectID builtIn = OMGetDefaultDocument();
  return pd != dd && pd != builtIn && dd != builtIn;
}

OMStatus EmitDependencyChange(ObjectID predecessor, ObjectID dependent, UInt8 made) {
  ObjectID change = OMNewObject(kTChangeDependencyClass, 0);
  if (change == 0) {
    OMAbortTheTransaction(0);
    return kOMNoMemory;
  }
  ChangeDependencyMessage m{};
  m.header.target = change;
  m.header.code = kChangeDependencySet;
  m.predecessor = predecessor;
  m.dependent = dependent;
  m.made = made;
  OMStatus status = OMSendMessage(&m.header);
  if (status != kOMDone) {
    OMDisposeObject(&change);
    return status;
  }
  return OMEmitChange(change);
}

/* ---- The dependency order ---- */

/* Buckets by remaining dependents, as doubly linked lists over registry
   slots, so a predecessor moves down a bucket in constant time. */
bool RebuildOrder(OMRegistry* r) {
  const UInt32 capacity = r->objectCapacity;
  if (capacity == 0) return false;
  Handle scratch = NewHandle(Size(capacity + 1) * 3 * Size(sizeof(SInt32)) + Size(capacity) * Size(sizeof(SInt32)));
  if (scratch == nullptr) return false;
  SInt32* bucket = reinterpret_cast<SInt32*>(*scratch);
  SInt32* prev = bucket + capacity + 1;
  SInt32* next = prev + capacity + 1;
  SInt32* heads = next + capacity + 1;
  std::fill(heads, heads + capacity, 0);
  auto unlink = [&](ObjectID o) {
    SInt32 b = bucket[o];
    if (prev[o] != 0) next[prev[o]] = next[o];
    else heads[b] = next[o];
    if (next[o] != 0) prev[next[o]] = prev[o];
  };
  auto push = [&](ObjectID o, SInt32 b) {
    bucket[o] = b;
    prev[o] = 0;
    next[o] = heads[b];
    if (heads[b] != 0) prev[heads[b]] = SInt32(o);
    heads[b] = SInt32(o);
  };
  for (ObjectID o = 1; o <= capacity; ++o) {
    OMObjectEntry* e = ObjectAt(r, o);
    if ((e->flags & kOMObjectFree) != 0) {
      bucket[o] = -1;
      e->nextInDependencyOrder = 0;
      continue;
    }
    push(o, SInt32(std::min(DependentsOf(r, o), capacity - 1)));
  }
  ObjectID ordered = 0;
  UInt32 b = 0;
  while (b < capacity) {
    if (heads[b] == 0) {
      ++b;
      continue;
    }
    ObjectID o = ObjectID(heads[b]);
    unlink(o);
    bucket[o] = -1;
    ObjectAt(r, o)->nextInDependencyOrder = ordered;
    ordered = o;
    for (ObjectID p : PredecessorsOf(r, o)) {
      if (p < 1 || p > capacity || bucket[p] <= 0) continue;
      SInt32 q = bucket[p];
      unlink(p);
      push(p, q - 1);
      b = std::min(b, UInt32(q - 1));
    }
  }
  DisposeHandle(scratch);
  r->dependencyOrderHead = ordered;
  return true;
}

/* ---- Propagation ---- */

struct Notes {
  Handle enquirer = nullptr;
  UInt32 room = 0;
};

UInt32 NoteCount(Handle enquirer) { return reinterpret_cast<UInt32*>(*enquirer)[1]; }

bool AddNote(Notes* notes, const ChangeNote& note) {
  UInt32 n = NoteCount(notes->enquirer);
  if (n + 1 > notes->room) {
    UInt32 room = std::max(notes->room * 2, n + 1);
    if (ResizeChangeEnquirer(&notes->enquirer, room) != kOMDone) return false;
    notes->room = room;
  }
  std::memcpy(*notes->enquirer + kChangeEnquirerHeaderSize + n * sizeof(ChangeNote), &note, sizeof note);
  reinterpret_cast<UInt32*>(*notes->enquirer)[1] = n + 1;
  return true;
}

/* The notes of every record of x's predecessors that x has not heard of;
   the highest record index noted, 0 for none. */
UInt32 CollectNotes(ObjectID transaction, ObjectID x, UInt32 seen, Notes* notes, bool* failed) {
  OMRegistry* r = Registry();
  UInt32 highest = 0;
  reinterpret_cast<UInt32*>(*notes->enquirer)[1] = 0;
  if ((ObjectAt(r, x)->flags & kOMObjectReserved) != 0 || ObjectAt(r, x)->dependencyRecord == 0) return 0;
  for (ObjectID p : PredecessorsOf(r, x)) {
    nbom::TransactionData* t = nbom::TransactionOf(transaction);
    for (UInt32 k = nbom::HeadRecordOf(t, p); k != 0; k = nbom::RecordAt(t, k)->next) {
      const TransactionChangeRecord rec = *nbom::RecordAt(t, k);
      if (k < seen || rec.kind == kChangeSavedOnly) continue;
      if (!AddNote(notes, ChangeNote{rec.change, rec.object, SInt32(rec.kind), k})) {
        *failed = true;
        return 0;
      }
      t = nbom::TransactionOf(transaction);
      highest = std::max(highest, k);
    }
  }
  return highest;
}

/* Runs the queued tasks of the propagation type whose objects still exist;
   true when one ran. */
bool RunPropagationTasks() {
  bool ran = false;
  UInt32 i = 1;
  for (UInt32 visits = GetTaskCount(); visits > 0 && i <= GetTaskCount(); --visits) {
    ObjectID object = 0;
    UInt32 parameter = 0;
    GetTaskEntry(i, &object, &parameter);
    if (GetTaskEntryType(i) == kPropagationTaskType && OMObjectIsReallyHere(object)) {
      ExecuteThisTask(i);
      ran = true;
    } else {
      ++i;
    }
  }
  return ran;
}

bool GrowSeen(Handle seen, UInt32 capacity) {
  Size old = GetHandleSize(seen);
  Size wanted = Size(capacity + 1) * Size(sizeof(UInt32));
  if (wanted <= old) return true;
  SetHandleSize(seen, wanted);
  if (MemError() != noErr) return false;
  std::memset(*seen + old, 0, size_t(wanted - old));
  return true;
}

/* A receiver that broke the enquirer's tag gets no more of it; the handle
   is freed only when it is still a live handle. */
void ForgetEnquirer(Notes* notes) {
  Size size = GetHandleSize(notes->enquirer);
  if (MemError() == noErr && size >= 0) DisposeHandle(notes->enquirer);
  notes->enquirer = nullptr;
  notes->room = 0;
}

}  // namespace

namespace nbom {

OMStatus PropagateTransaction(ObjectID transaction) {
  OMRegistry* r = Registry();
  Handle seen = NewHandleClear(Size(r->objectCapacity + 1) * Size(sizeof(UInt32)));
  Notes notes;
  if (seen == nullptr || ResizeChangeEnquirer(&notes.enquirer, kEnquirerStartNotes) != kOMDone) {
    if (seen != nullptr) DisposeHandle(seen);
    return kOMNoMemory;
  }
  notes.room = kEnquirerStartNotes;
  std::vector<ObjectID> documents;
  OMStatus status = kOMDone;
  bool refused = false;
  SSPrep(r->dependencyStore);
  for (bool did = true; did && status == kOMDone;) {
    did = false;
    if (r->dependencyOrderHead == 0) {
      RebuildOrder(r);
      if (!GrowSeen(seen, r->objectCapacity)) {
        status = kOMNoMemory;
        break;
      }
    }
    if (notes.enquirer == nullptr) {
      if (ResizeChangeEnquirer(&notes.enquirer, kEnquirerStartNotes) != kOMDone) {
        status = kOMNoMemory;
        break;
      }
      notes.room = kEnquirerStartNotes;
    }
    for (ObjectID x = r->dependencyOrderHead; x != 0 && status == kOMDone;) {
      if (x > r->objectCapacity || (ObjectAt(r, x)->flags & kOMObjectFree) != 0) break;
      bool failed = false;
      UInt32 highest = CollectNotes(transaction, x, reinterpret_cast<UInt32*>(*seen)[x], &notes, &failed);
      if (failed) {
        status = kOMNoMemory;
        break;
      }
      if (highest != 0) {
        did = true;
        reinterpret_cast<UInt32*>(*seen)[x] = highest + 1;
        ObjectID document = OMGetObjectDocument(x);
        if (document != 0 && std::find(documents.begin(), documents.end(), document) == documents.end()) {
          documents.push_back(document);
          MarkDocumentChanged(document);
        }
        OMChangeNoticeMessage m{};
        m.header.target = x;
        m.header.code = kOMChangeNotice;
        m.enquirer = notes.enquirer;
        OMStatus answer = OMSendMessage(&m.header);
        if (answer != kOMDone) {
          status = answer;
          refused = true;
          break;
        }
        if (!IsAChangeEnquirer(notes.enquirer)) {
          ForgetEnquirer(&notes);
          did = false;
          break;
        }
        if (r->dependencyOrderHead == 0) break;
        if (GetHandleSize(seen) < Size(r->objectCapacity + 1) * Size(sizeof(UInt32)) &&
            !GrowSeen(seen, r->objectCapacity)) {
          status = kOMNoMemory;
          break;
        }
      }
      x = ObjectAt(r, x)->nextInDependencyOrder;
    }
    if (status != kOMDone) break;
    if (!did) did = RunPropagationTasks();
    if (r->dependencyOrderHead != 0) {
      TransactionData* t = TransactionOf(transaction);
      if (t != nullptr) ++t->pass;
    }
  }
  SSUnprep(r->dependencyStore);
  if (notes.enquirer != nullptr) TossChangeEnquirer(&notes.enquirer);
  DisposeHandle(seen);
  if (refused) KillAndUndo(transaction);
  return status;
}

}  // namespace nbom

extern "C" {

OMStatus OMImChanging(ObjectID object, UInt32 kind) {
  OMRegistry* r = Registry();
  ObjectID top = OMReturnTopTransaction();
  if (top == 0 || r->undoRecording == 0 || !OMClassRecordsChanges(OMGetObjectClass(object))) return kOMDone;
  if (OMChangeAlreadyRecorded(object, kind)) return kOMDone;
  ChangeInitRecord init{object, kind, kChangeSnapshot};
  ObjectID change = OMNewObjectWithInitialization(kTChangeClass, 0, reinterpret_cast<uintptr_t>(&init));
  if (change == 0) {
    OMAbortTheTransaction(0);
    return kOMNoMemory;
  }
  return OMEmitChangeWithInfo(change, object, kind, kChangeSnapshot);
}

OMStatus OMImChangingQuietly(ObjectID object, UInt32 kind) { return OMImChanging(object, kind); }

OMStatus OMEmitChangeWithInfo(ObjectID change, ObjectID object, UInt32 kind, UInt32 flag) {
  ObjectID top = OMReturnTopTransaction();
  if (top == 0) {
    OMDisposeObject(&change);
    return kOMDone;
  }
  if (object == 0) {
    ChangeInfoMessage info{};
    info.header.target = change;
    info.header.code = kChangeGet;
    if (OMSendMessage(&info.header) == kOMDone) {
      object = info.object;
      kind = info.kind;
      flag = info.flag;
    }
  }
  TransactionRecordMessage m{};
  m.header.target = top;
  m.header.code = kTranRecordChange;
  m.change = change;
  m.object = object;
  m.kind = kind;
  m.snapshot = flag;
  OMStatus status = OMSendMessage(&m.header);
  if (status == kOMDone) return kOMDone;
  OMDisposeObject(&change);
  if (status == kOMHarmlessRefusal) return kOMDone;
  OMAbortTheTransaction(0);
  return status;
}

OMStatus OMEmitChange(ObjectID change) { return OMEmitChangeWithInfo(change, 0, 0, 0); }

static UInt8 AskTop(SInt32 code, ObjectID object, UInt32 kind) {
  ObjectID top = OMReturnTopTransaction();
  if (top == 0) return 0;
  TransactionQueryMessage m{};
  m.header.target = top;
  m.header.code = code;
  m.object = object;
  m.kind = kind;
  return OMSendMessage(&m.header) == kOMDone ? m.answer : 0;
}

Boolean OMChangeAlreadyRecorded(ObjectID object, UInt32 kind) { return AskTop(kTranIsCovered, object, kind) == 1; }

Boolean OMTransactionHasChangeKind(ObjectID object, UInt32 kind) { return AskTop(kTranHoldsKind, object, kind) == 1; }

OMStatus OMMakeDependent(ObjectID predecessor, ObjectID dependent) {
  if (!OMValidObjectID(predecessor) || !OMValidObjectID(dependent)) return kOMUsageError;
  if (predecessor == dependent) return kOMDone;
  OMStatus result = kOMDone;
  if (OMReturnTopTransaction() != 0) result = EmitDependencyChange(predecessor, dependent, 1);
  OMRegistry* r = Registry();
  if (!EnsureRecord(r, dependent)) return kOMNoMemory;
  /* Whether the link is there is asked of the predecessor's dependents
     beside the store, which follow every record: a walk of the dependent's
     list would make a data set taking n columns cost the square of n. */
  const std::set<ObjectID>* dependents = nbom::DependentsListing(r, predecessor);
  if (dependents == nullptr || dependents->count(dependent) == 0) {
    if (!AppendPredecessor(r, dependent, predecessor) || !EnsureRecord(r, predecessor)) return kOMNoMemory;
    AddToDependents(r, predecessor, 1);
    ObjectID pd = OMGetObjectDocument(predecessor), dd = OMGetObjectDocument(dependent);
    if (pd != 0 && CrossesDocuments(pd, dd)) OMSendSimpleMsg(pd, kDocUseCountUp);
  }
  r->dependencyOrderHead = 0;
  return result;
}

OMStatus OMRemoveDependency(ObjectID predecessor, ObjectID dependent) {
  if (!OMValidObjectID(predecessor) || !OMValidObjectID(dependent)) return kOMUsageError;
  if (predecessor == dependent) return kOMDone;
  OMRegistry* r = Registry();
  OMStatus result = kOMDone;
  if (r->undoRecording != 0 && OMClassRecordsChanges(OMGetObjectClass(predecessor)) &&
      OMClassRecordsChanges(OMGetObjectClass(dependent)) && OMReturnTopTransaction() != 0) {
    result = EmitDependencyChange(predecessor, dependent, 0);
  }
  if (ObjectAt(r, dependent)->dependencyRecord == 0) return kOMUsageError;
  if (RemovePredecessor(r, dependent, predecessor)) {
    if (ObjectAt(r, predecessor)->dependencyRecord == 0) return kOMUsageError;
    AddToDependents(r, predecessor, -1);
    ObjectID pd = OMGetObjectDocument(predecessor), dd = OMGetObjectDocument(dependent);
    if (pd != 0 && CrossesDocuments(pd, dd) && OMValidObjectID(pd)) OMSendSimpleMsg(pd, kDocUseCountDown);
  }
  r->dependencyOrderHead = 0;
  return result;
}

OMStatus OMRemoveDependencies(ObjectID dependent, UInt32 count, const ObjectID* predecessors, UInt32* removed) {
  *removed = 0;
  if (!OMValidObjectID(dependent)) return kOMUsageError;
  OMRegistry* r = Registry();
  const bool recording = r->undoRecording != 0 && OMClassRecordsChanges(OMGetObjectClass(dependent));
  /* Each link's change is emitted in turn, as one removal after another
     emits it; the list is then closed over all of them at once. */
  std::unordered_map<ObjectID, UInt32> going;
  OMStatus result = kOMDone;
  UInt32 handled = 0;
  for (; handled < count && result == kOMDone; ++handled) {
    const ObjectID p = predecessors[handled];
    if (!OMValidObjectID(p)) {
      result = kOMUsageError;
      break;
    }
    if (p == dependent) {
      ++*removed;
      continue;
    }
    if (recording && OMClassRecordsChanges(OMGetObjectClass(p)) && OMReturnTopTransaction() != 0) {
      result = EmitDependencyChange(p, dependent, 0);
    }
    if (ObjectAt(r, dependent)->dependencyRecord == 0) {
      result = kOMUsageError;
      break;
    }
    ++going[p];
    if (result == kOMDone) ++*removed;
  }
  UInt32 length = 0;
  Ptr words = going.empty() ? nullptr : RecordBytes(r, dependent, &length);
  if (words == nullptr) {
    if (!going.empty()) r->dependencyOrderHead = 0;
    return result;
  }
  const UInt32 n = GetWord(words, 1);
  std::vector<ObjectID> gone;
  UInt32 kept = 0;
  for (UInt32 i = 0; i < n; ++i) {
    const ObjectID q = GetWord(words, 2 + i);
    if (auto it = going.find(q); it != going.end() && it->second > 0) {
      --it->second;
      gone.push_back(q);
      continue;
    }
    PutWord(words, 2 + kept++, q);
  }
  PutWord(words, 1, kept);
  for (const ObjectID p : gone) nbom::NoteLinkRemoved(r, p, dependent);
  const UInt32 needed = kRecordHeaderBytes + 4 * kept;
  if (!gone.empty() && length >= 2 * needed && SSReturnPrepCount(r->dependencyStore) == 0) {
    std::vector<UInt32> copy(needed / 4);
    std::memcpy(copy.data(), words, needed);
    ReplaceRecord(r, dependent, needed, copy.data());
  }
  const ObjectID dd = OMGetObjectDocument(dependent);
  for (const ObjectID p : gone) {
    if (ObjectAt(r, p)->dependencyRecord == 0) {
      if (result == kOMDone) result = kOMUsageError;
      continue;
    }
    AddToDependents(r, p, -1);
    const ObjectID pd = OMGetObjectDocument(p);
    if (pd != 0 && CrossesDocuments(pd, dd) && OMValidObjectID(pd)) OMSendSimpleMsg(pd, kDocUseCountDown);
  }
  r->dependencyOrderHead = 0;
  return result;
}

}  // extern "C"
