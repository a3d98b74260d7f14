/*
** TSelection, the selection protocol wrappers, and id lists.
**
** Sending to the entries of an id list re-reads the handle for every entry:
** a receiver may create or dispose objects, and the handle may move.
*/
#include <cstring>
#include <utility>

#include "foundation/index.h"
#include "foundation/memory_wrappers.h"
#include "om_messages.h"
#include "om_selections.h"
#include "platform/intl/compare.h"
#include "platform/memory/memory.h"
#include "foundation/string_store.h"

namespace {

// Byte offsets into the record that SelectionMessage1912 receives. They must agree with the layout
// its callers pass.
constexpr size_t kKeyByteAt = 32;
constexpr size_t kKeyBytesAt = 34;
constexpr size_t kEventWordAt = 6;

// The pointer is good only until the next call that can move memory, so it is fetched anew for
// each access and not kept.
ObjectID* Ids(Handle list) { return reinterpret_cast<ObjectID*>(*list); }

ObjectID EntryAt(Handle list, UInt32 i) { return Ids(list)[i]; }

OMStatus SendValue(ObjectID selection, SInt32 code, UInt32 value) {
  SelectionValueMessage m{};
  m.header.target = selection;
  m.header.code = code;
  m.value = value;
  return OMSendMessage(&m.header);
}

// Context of the sort by name. Entry i of names belongs to entry i of ids, so the two must always
// be swapped together.
struct NameSort {
  StringStore store;
  Handle names;   /* UInt32 store index per entry */
  Handle ids;
};

// The sort counts positions from 1 and the arrays from 0, hence the - 1. Only a comparison result
// of -1 means less; equal names give false.
Boolean NameLess(SortRecord* record, SInt32 i, SInt32 j) {
  auto* s = static_cast<NameSort*>(record->context);
  const auto* names = reinterpret_cast<const UInt32*>(*s->names);
  return SSCompareStrings(s->store, names[i - 1], names[j - 1]) == -1;
}

void NameSwap(SortRecord* record, SInt32 i, SInt32 j) {
  auto* s = static_cast<NameSort*>(record->context);
  auto* names = reinterpret_cast<UInt32*>(*s->names);
  std::swap(names[i - 1], names[j - 1]);
  std::swap(Ids(s->ids)[i - 1], Ids(s->ids)[j - 1]);
}

// The message is reused for every entry, with only its target rewritten. The saved copy covers
// just the OMMessage header, so whatever a receiver changes in the arguments behind it stays and
// reaches the next receiver. The statuses of the sends are ignored, and a null list sends nothing.
void ForwardEach(Handle list, OMMessage* message, bool backwards) {
  if (list == nullptr) return;
  OMMessage saved = *message;
  // The count is taken once, so entries appended by a receiver are not visited. With 3 entries the
  // backwards order is 2, 1, 0.
  UInt32 n = IdListCount(list);
  for (UInt32 k = 0; k < n; ++k) {
    UInt32 i = backwards ? n - 1 - k : k;
    // A receiver may have shortened the list; positions that no longer exist are skipped rather
    // than read past the end.
    if (i >= IdListCount(list)) continue;
    ObjectID id = EntryAt(list, i);
    if (id == 0) continue;
    message->target = id;
    OMSendMessage(message);
  }
  *message = saved;
}

}  // namespace

extern "C" {

OMStatus TSelection(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
      return kOMDone;
    default:
      return OMInheritMessage(message);
  }
}

OMStatus SelectionMessage1900(ObjectID selection, UInt32 value) {
  return SendValue(selection, kSelectionSetOwner, value);
}

// 0 stands both for no owner and for a selection that did not answer the message.
ObjectID SelectionGetOwner(ObjectID selection) {
  SelectionOwnerMessage m{};
  m.header.target = selection;
  m.header.code = kSelectionGetOwner;
  return OMSendMessage(&m.header) == kOMDone ? m.owner : 0;
}

Handle SelectionQuery1902(ObjectID selection) {
  if (selection == 0) return nullptr;
  SelectionRegionMessage m{};
  m.header.target = selection;
  m.header.code = kSelectionRegion;
  return OMSendMessage(&m.header) == kOMDone ? m.region : nullptr;
}

void SelectionUpdateInputWindow(ObjectID selection) {
  if (selection != 0) OMSendSimpleMsg(selection, kSelectionUpdateInputWindow);
}

// No selection counts as success, so callers may pass 0 without testing.
OMStatus SelectionMessage1904(ObjectID selection) {
  return selection == 0 ? OMStatus(kOMDone) : OMSendSimpleMsg(selection, kSelectionActivate);
}

OMStatus SelectionMessage1905(ObjectID selection) {
  return selection == 0 ? OMStatus(kOMDone) : OMSendSimpleMsg(selection, kSelectionDeactivate);
}

OMStatus SelectionMessage1906(ObjectID selection) {
  return OMSendSimpleMsg(selection, kSelectionEmpty);
}

// The selection is first asked to empty itself. Any status other than done keeps the object alive
// and is returned, so the caller can tell that it was kept.
OMStatus SelectionDisposeUnlessKept(ObjectID* selection) {
  if (selection == nullptr || *selection == 0) return kOMDone;
  OMStatus status = SelectionMessage1906(*selection);
  if (status == kOMDone) OMDisposeObject(selection);
  return status;
}

void SelectionMessage1907(ObjectID selection) {
  if (selection != 0) OMSendSimpleMsg(selection, kSelectionIdle);
}

// The key fields are picked out of the record by byte offset. memcpy is used because the record is
// only known as bytes, with no alignment promised.
OMStatus SelectionMessage1912(ObjectID selection, const void* record) {
  if (selection == 0) return kOMDone;
  const auto* bytes = static_cast<const UInt8*>(record);
  SelectionKeyMessage m{};
  m.header.target = selection;
  m.header.code = kSelectionKeyDown;
  m.keyByte = bytes[kKeyByteAt];
  std::memcpy(m.keyBytes, bytes + kKeyBytesAt, sizeof m.keyBytes);
  std::memcpy(&m.eventWord, bytes + kEventWordAt, sizeof m.eventWord);
  return OMSendMessage(&m.header);
}

OMStatus SelectionMessage1913(ObjectID selection, UInt32 value) {
  return selection == 0 ? OMStatus(kOMDone) : SendValue(selection, kSelectionAdjustCursor, value);
}

// 0 is returned for no selection and for a failed send as well as for a negative answer.
UInt8 SelectionTestItem(ObjectID selection, UInt32 value) {
  if (selection == 0) return 0;
  SelectionTestMessage m{};
  m.header.target = selection;
  m.header.code = kSelectionTestItem;
  m.value = value;
  return OMSendMessage(&m.header) == kOMDone ? m.result : 0;
}

UInt32 IdListCount(Handle list) {
  return list == nullptr ? 0 : UInt32(GetHandleSize(list)) / sizeof(ObjectID);
}

// A null list counts as valid, but a bad handle does not. Each entry must pass OMValidObjectID.
Boolean IdListAllValid(Handle list) {
  if (list == nullptr) return true;
  if (!ValidHandle(list)) return false;
  for (UInt32 i = 0, n = IdListCount(list); i < n; ++i) {
    if (!OMValidObjectID(EntryAt(list, i))) return false;
  }
  return true;
}

// More lenient than IdListAllValid: zero entries are allowed, and a bad handle is reported as
// having no stale ids. Only a nonzero id that is no longer valid gives false.
Boolean IdListNoStaleIds(Handle list) {
  if (list == nullptr || !ValidHandle(list)) return true;
  for (UInt32 i = 0, n = IdListCount(list); i < n; ++i) {
    ObjectID id = EntryAt(list, i);
    if (id != 0 && !OMValidObjectID(id)) return false;
  }
  return true;
}

// The list is created before the id is tested, so adding 0 to a null list still leaves the caller
// with an empty handle to dispose.
void IdListAddUnique(ObjectID id, Handle* list) {
  if (*list == nullptr) {
    *list = NewHandle(0);
    if (*list == nullptr) return;
  }
  if (id == 0) return;
  for (UInt32 i = 0, n = IdListCount(*list); i < n; ++i) {
    if (EntryAt(*list, i) == id) return;
  }
  PtrAndHand(&id, *list, sizeof id);
}

// Compacts the list in place. The write position never passes the read position, so no unread
// entry is overwritten: 5, 0, 7 with both objects present becomes 5, 7 with a count of 2. When
// nothing is kept, the handle is disposed and set to null.
void IdListKeepPresent(UInt32* count, Handle* list) {
  *count = 0;
  if (*list == nullptr) return;
  UInt32 kept = 0;
  for (UInt32 i = 0, n = IdListCount(*list); i < n; ++i) {
    ObjectID id = EntryAt(*list, i);
    if (id != 0 && OMObjectIsReallyHere(id)) Ids(*list)[kept++] = id;
  }
  if (kept == 0) {
    DisposeHandle(*list);
    *list = nullptr;
    return;
  }
  SetHandleSize(*list, Size(kept * sizeof(ObjectID)));
  *count = kept;
}

// The count is read again on every pass, so entries appended by a receiver are reached too. The
// first status other than done stops the sending and is returned.
OMStatus IdListSendCode(Handle list, SInt32 code) {
  for (UInt32 i = 0; list != nullptr && i < IdListCount(list); ++i) {
    ObjectID id = EntryAt(list, i);
    if (id == 0) continue;
    OMStatus status = OMSendSimpleMsg(id, code);
    if (status != kOMDone) return status;
  }
  return kOMDone;
}

void IdListForwardMessage(Handle list, OMMessage* message) { ForwardEach(list, message, false); }

void IdListForwardMessageBackwards(Handle list, OMMessage* message) { ForwardEach(list, message, true); }

// Clones each object into the document. Entries that are not valid stay 0 in the cleared block, so
// every clone keeps the position of its original.
Handle IdListClone(Handle list, ObjectID document) {
  if (list == nullptr || !ValidHandle(list)) return nullptr;
  UInt32 n = IdListCount(list);
  Handle clone = NewHandleClear(Size(n * sizeof(ObjectID)));
  if (clone == nullptr) return nullptr;
  for (UInt32 i = 0; i < n; ++i) {
    ObjectID id = EntryAt(list, i);
    if (!OMValidObjectID(id)) continue;
    ObjectID copy = OMCloneObject(id, document);
    if (copy == 0) {
      // One failed clone gives up the whole list. The entries not yet reached are still 0, which
      // the disposal skips.
      IdListDisposeAll(&clone);
      return nullptr;
    }
    Ids(clone)[i] = copy;
  }
  return clone;
}

void IdListDisposeAll(Handle* list) {
  if (*list == nullptr) return;
  for (UInt32 i = 0; i < IdListCount(*list); ++i) {
    // The id is copied out so that the dispose call gets the address of a local, not one inside a
    // handle that may move.
    ObjectID id = EntryAt(*list, i);
    if (id != 0) OMDisposeObject(&id);
  }
  DisposeHandle(*list);
  *list = nullptr;
}

// Sorts the first count entries only, with count limited to the length of the list. The names are
// gathered before the sort begins, so running out of memory leaves the order of the ids unchanged.
OSErr IdListSortByName(UInt32 count, Handle list) {
  if (list == nullptr || count < 2) return noErr;
  if (count > IdListCount(list)) count = IdListCount(list);
  NameSort sort{SSCreate(), NewHandle(Size(count * sizeof(UInt32))), list};
  OSErr result = noErr;
  if (sort.store == nullptr || sort.names == nullptr) result = memFullErr;
  for (UInt32 i = 0; result == noErr && i < count; ++i) {
    Str255 name;
    OMGetNameString(EntryAt(list, i), name);
    // The store answers 0 when it cannot take the string, which is why 0 is never kept as a name
    // index.
    UInt32 k = SSNewPString(sort.store, name);
    if (k == 0) result = memFullErr;
    else reinterpret_cast<UInt32*>(*sort.names)[i] = k;
  }
  if (result == noErr) {
    SortRecord record{SInt32(count), NameLess, NameSwap, &sort, 0};
    QuickSort(&record);
  }
  // Either allocation may have failed alone, so each is released on its own test.
  if (sort.store != nullptr) SSDispose(&sort.store);
  if (sort.names != nullptr) DisposeHandle(sort.names);
  return result;
}

// The answer is a position counted from 1, with 0 for not found. The comparison ignores case but
// respects diacritical marks.
UInt32 IdListFindByName(ConstStr255Param name, UInt32 count, Handle list) {
  if (list == nullptr) return 0;
  if (count > IdListCount(list)) count = IdListCount(list);
  for (UInt32 i = 0; i < count; ++i) {
    Str255 other;
    OMGetNameString(EntryAt(list, i), other);
    if (EqualString(other, name, false, true)) return i + 1;
  }
  return 0;
}

// Filters the document's object list in place. Unlike IdListKeepPresent, an empty result leaves a
// handle of size 0 that the caller still has to dispose.
void ObjectsOfClassInDocument(ObjectID document, ClassID classID, UInt32* count, Handle* list) {
  OMGetObjectsInDocument(document, count, list);
  if (*list == nullptr) return;
  UInt32 kept = 0;
  for (UInt32 i = 0; i < *count; ++i) {
    ObjectID id = EntryAt(*list, i);
    if (OMIsMemberOf(id, classID)) Ids(*list)[kept++] = id;
  }
  SetHandleSize(*list, Size(kept * sizeof(ObjectID)));
  *count = kept;
}

// Tries every id from 1 up to the registry's capacity. The incoming list is overwritten, not
// disposed, and it stays null when nothing matches.
void AllObjectsOfClass(ClassID classID, UInt32* count, Handle* list) {
  *count = 0;
  *list = nullptr;
  if (!OMValidClassID(classID)) return;
  OMRegistry* r = OMReturnClassRegistry(classID);
  for (ObjectID o = 1; r != nullptr && o <= r->objectCapacity; ++o) {
    if (OMObjectIsReallyHere(o) && OMIsMemberOf(o, classID)) AppendToOrCreateIndex(o, count, list);
  }
}

}  // extern "C"
