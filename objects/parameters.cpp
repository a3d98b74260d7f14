/*
** Named parameters: TParameter keeps values of any length under a key (up
** to 31 characters) and a signed id, and TParameterChange records each
** addition, removal and replacement made inside a transaction so that undo
** can put the old value back.
**
** Entries stay sorted by key in the string store's international order and,
** within one key, by id; no two share key and id, and an entry is found by
** halving that order. A removed or replaced value is recorded
** whole for undo, however long it is, so an undo never loses a value.
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "objects/objects_classes.h"
#include "objects/registry_internal.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_container.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "om_transactions.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "platform/numerics/numtext.h"
#include "foundation/string_store.h"

namespace {

// Answered when an object's data handle fails the checks in HeaderOf or ChangeDataOf, as distinct
// from kOMNotHandled for a missing entry or refused input.
constexpr OMStatus kNoData = nilHandleErr;
constexpr UInt32 kVersionTag = 0x00010001;
// The version takes bytes 0 to 3 and the count bytes 4 and 5. The other 16 bytes are written as
// zero and ignored on reading.
constexpr UInt32 kStoredHeaderSize = 22;
// Key string, id and value string at four bytes each, so three entries take 22 + 3 * 12 = 58 bytes
// ahead of the string store.
constexpr UInt32 kStoredEntrySize = 12;
// Version at 0, operation at 4, key at 8 to 39, id at 40 and value length at 44. WriteChange and
// ReadChange must agree on these offsets.
constexpr UInt32 kChangeBlockSize = 48;
// Used as a search id it sorts before or level with every entry of a key. CountOrIndex also hands
// it back when there is no such entry.
constexpr SInt32 kLeastId = SInt32(0x80000000u);
// The count is a UInt16 in memory and in the stored form, so one more entry would wrap it to 0.
constexpr UInt32 kMaxEntries = 0xFFFF;
constexpr UInt32 kMaxValueLength = 32767;   /* what one string of the store holds */
constexpr SInt16 kNamePatternList = 613;
constexpr SInt16 kParameterNameItem = 10;
constexpr UInt32 kAddedKindCode = 'Prm+';
constexpr UInt32 kRemovedKindCode = 'Prm-';
constexpr UInt32 kReplacedKindCode = 0x50726DC6; /* 'Prm' and 0xC6 */

// Start of a TParameter's data handle, with count entries packed right behind it. The object owns
// the string store and disposes it in Dispose.
struct StoreHeader {
  UInt32 tag;
  UInt16 count;
  StringStore store;
};

// Key and value are numbers of strings in the header's store, not pointers. Each entry has its own
// key string, even when several entries share a key, so Remove can dispose both strings.
struct Entry {
  UInt32 key;
  SInt32 id;
  UInt32 value;
};

// The inherited change data must stay first, because the parent class works on the same handle.
// The old value's bytes begin at sizeof(ParameterChangeData).
struct ParameterChangeData {
  SpecificChangeData specific;
  UInt32 operation;
  unsigned char key[32];
  SInt32 id;
  UInt32 length;
  /* the value bytes follow */
};

constexpr Size kEntriesAt = sizeof(StoreHeader);

// Returns null unless the block carries the tag and is long enough for the count it claims. A
// longer block passes, which lets Add grow it before raising the count. The pointer goes stale
// once the handle is resized or moved, so fetch it again after calls that can do that.
StoreHeader* HeaderOf(Handle h) {
  if (h == nullptr || *h == nullptr || GetHandleSize(h) < kEntriesAt) return nullptr;
  auto* s = reinterpret_cast<StoreHeader*>(*h);
  if (s->tag != kParameterTag || GetHandleSize(h) < kEntriesAt + Size(s->count) * Size(sizeof(Entry))) return nullptr;
  return s;
}

// Makes no check of its own, so the handle must have passed HeaderOf. Call it afresh after a
// resize instead of keeping the pointer.
Entry* Entries(Handle h) { return reinterpret_cast<Entry*>(*h + kEntriesAt); }

/* The first entry (0-based) not before (key, id) in the entries' order,
   found by halving: a display may keep thousands of entries under one key
   (a chart's marker texts), and a walk from the first made every addition
   cost as much as all the ones before it. */
UInt32 LowerBound(Handle h, const unsigned char* key, SInt32 id) {
  // The result is used unchecked, so callers must test the handle with HeaderOf first.
  StoreHeader* s = HeaderOf(h);
  UInt32 low = 0, high = s->count;
  while (low < high) {
    const UInt32 middle = low + (high - low) / 2;
    const Entry e = Entries(h)[middle];
    const SInt16 rel = SSRelStringAndWString(s->store, e.key, key[0], key + 1);
    // Everything below low sorts before the target and everything from high on does not. With ids
    // 2, 5 and 9 under one key and 5 wanted, middle 1 sets high to 1, then middle 0 sets low to 1,
    // and 1 is returned. For id 10 the answer is 3, the count, which is not a readable entry.
    if (rel < 0 || (rel == 0 && e.id < id)) low = middle + 1;
    else high = middle;
  }
  return low;
}

/* Position of (key, id): found, or the place a new entry goes (0-based). */
UInt32 Find(Handle h, const unsigned char* key, SInt32 id, bool* found) {
  StoreHeader* s = HeaderOf(h);
  // The bound may be the count itself or belong to another key or id, so the range is tested
  // before the entry is read and both parts are compared.
  const UInt32 at = LowerBound(h, key, id);
  *found = at < s->count && Entries(h)[at].id == id &&
           SSRelStringAndWString(s->store, Entries(h)[at].key, key[0], key + 1) == 0;
  return at;
}

/* The 0-based positions of the key's entries, in id order. */
std::vector<UInt32> EntriesOfKey(Handle h, const unsigned char* key) {
  StoreHeader* s = HeaderOf(h);
  std::vector<UInt32> out;
  // Starting from the least id lands on the key's first entry whatever its id, and the sort order
  // keeps the rest adjacent. The positions hold only until the next addition or removal.
  for (UInt32 i = LowerBound(h, key, kLeastId); i < s->count; ++i) {
    if (SSRelStringAndWString(s->store, Entries(h)[i].key, key[0], key + 1) != 0) break;
    out.push_back(i);
  }
  return out;
}

// Cuts a long key to kParameterKeyMax characters, so keys that differ only beyond that name the
// same entry. A null key becomes the empty key. The zero fill matters because change records copy
// all 32 bytes.
void CopyKey(unsigned char* to, ConstStr255Param key) {
  std::memset(to, 0, 32);
  UInt32 n = key == nullptr ? 0 : std::min<UInt32>(key[0], kParameterKeyMax);
  to[0] = UInt8(n);
  if (n > 0) std::memcpy(to + 1, key + 1, n);
}

/* ---- Recording a change for undo ---- */

OMStatus EmitParameterChange(ObjectID store, UInt32 kindCode, SInt32 code, const unsigned char* key, SInt32 id,
                             UInt32 length, const void* value) {
  // Outside a transaction, or when this edit is already recorded for the store, there is nothing
  // to do and that counts as success.
  if (OMReturnTopTransaction() == 0 || OMChangeAlreadyRecorded(store, kChangeOtherEdit)) return kOMDone;
  ObjectID change = OMNewObject(kTParameterChangeClass, 0);
  if (change == 0) return kOMNoMemory;
  ChangeInfoMessage set{};
  set.header.target = change;
  set.header.code = kChangeSet;
  set.object = store;
  set.kind = kChangeOtherEdit;
  set.flag = kChangeNeverSnapshot;
  OMStatus status = OMSendMessage(&set.header);
  if (status == kOMDone) status = SetSpecificChangeKind(change, kindCode);
  if (status == kOMDone) {
    ParameterChangeMessage m{};
    m.header.target = change;
    m.header.code = code;
    std::memcpy(m.key, key, 32);
    m.id = id;
    m.length = length;
    m.value = value;
    status = OMSendMessage(&m.header);
  }
  // Until it is emitted the change object belongs to this function, so a failed set-up must
  // dispose it here.
  if (status != kOMDone) {
    OMDisposeObject(&change);
    return status;
  }
  return OMEmitChangeWithInfo(change, store, kChangeOtherEdit, kChangeNeverSnapshot);
}

/* The present value, read whole, then the change that carries it. */
OMStatus EmitValueChange(ObjectID store, UInt32 kindCode, SInt32 code, const unsigned char* key, SInt32 id) {
  // The same test as in EmitParameterChange, made early so that a value is not read and copied for
  // nothing.
  if (OMReturnTopTransaction() == 0 || OMChangeAlreadyRecorded(store, kChangeOtherEdit)) return kOMDone;
  UInt32 size = 0;
  // With a null buffer the find only reports the length. For an addition the entry does not exist
  // yet, so the size stays 0 and the change carries no value.
  ParameterFindValueForThisID(store, key, id, &size, nullptr);
  // At least one byte, so that data() is a usable pointer even for size 0.
  std::vector<UInt8> value(std::max<UInt32>(size, 1));
  UInt32 got = size;
  if (size > 0 && ParameterFindValueForThisID(store, key, id, &got, value.data()) != kOMDone) got = 0;
  return EmitParameterChange(store, kindCode, code, key, id, got, value.data());
}

/* ---- TParameter messages ---- */

OMStatus Create(OMCreateMessage& m) {
  Handle h = NewHandleClear(kEntriesAt);
  if (h == nullptr) return kOMNoMemory;
  StringStore store = SSCreate();
  if (store == nullptr) {
    DisposeHandle(h);
    return kOMNoMemory;
  }
  auto* s = reinterpret_cast<StoreHeader*>(*h);
  s->tag = kParameterTag;
  s->store = store;
  m.data = h;
  return kOMDone;
}

// Fills in a handle the caller already supplied, where Create makes its own. The count is set
// explicitly because the block need not be zeroed.
OMStatus SetUp(OMCreateMessage& m) {
  if (m.data == nullptr || *m.data == nullptr || GetHandleSize(m.data) < kEntriesAt) return kOMNotHandled;
  StringStore store = SSCreate();
  if (store == nullptr) return kOMNoMemory;
  auto* s = reinterpret_cast<StoreHeader*>(*m.data);
  s->tag = kParameterTag;
  s->count = 0;
  s->store = store;
  return kOMDone;
}

// The string store goes first, since its only reference lies in the handle. A handle that fails
// HeaderOf is still disposed, but its store field is not read. Clearing the object's data keeps it
// from pointing at a freed handle.
OMStatus Dispose(OMMessage* m) {
  Handle h = m->data;
  if (StoreHeader* s = HeaderOf(h); s != nullptr) SSDispose(&s->store);
  if (h != nullptr) DisposeHandle(h);
  OMSetObjectData(m->target, nullptr);
  return kOMDone;
}

// Adds a value or replaces the one under the same key and id. The order is fixed: find out which
// case it is, record the present value for undo, then look everything up again and edit.
OMStatus Add(ParameterMessage& m) {
  const ObjectID self = m.header.target;
  // The signed comparison turns away length 0 and also lengths of 0x80000000 and above, so an
  // empty value cannot be stored.
  if (HeaderOf(m.header.data) == nullptr || SInt32(m.length) <= 0 || m.value == nullptr) return kOMNotHandled;
  if (m.length > kMaxValueLength) return kOMNotHandled;
  bool found = false;
  UInt32 at = Find(m.header.data, m.key, m.id, &found);
  EmitValueChange(self, found ? kReplacedKindCode : kAddedKindCode,
                                    found ? kParameterChangeReplaced : kParameterChangeAdded, m.key, m.id);
  // Recording sends messages to other objects, so the handle, the position and even whether the
  // entry exists are determined anew.
  Handle h = OMGetObjectData(self);
  if (HeaderOf(h) == nullptr) return kNoData;
  at = Find(h, m.key, m.id, &found);
  StoreHeader* s = HeaderOf(h);
  if (found) {
    // The string number is passed through a local copy because the entry sits in a movable block.
    // The store may return a different number, which is then written back.
    UInt32 k = Entries(h)[at].value;
    SSReplaceString(s->store, &k, SInt32(m.length), m.value);
    if (k == 0) return kOMNoMemory;
    Entries(h)[at].value = k;
    return kOMDone;
  }
  if (s->count >= kMaxEntries) return kOMNoMemory;
  // Kept in a local because s points into the handle, which the resize below can move.
  StringStore store = s->store;
  UInt32 key = SSNewWString(store, m.key[0], m.key + 1);
  UInt32 value = key == 0 ? 0 : SSNewWString(store, SInt32(m.length), m.value);
  if (value != 0) {
    // The block grows before the count does, so the count never promises entries the block cannot
    // hold.
    SetHandleSize(h, kEntriesAt + Size(HeaderOf(h)->count + 1) * Size(sizeof(Entry)));
    if (MemError() != noErr) {
      SSDisposeWString(store, &value);
      value = 0;
    }
  }
  // Reached when either string or the resize failed. Disposing whatever was made leaves the
  // entries and the count as they were.
  if (value == 0) {
    if (key != 0) SSDisposeWString(store, &key);
    return kOMNoMemory;
  }
  s = reinterpret_cast<StoreHeader*>(*h);
  // Opens a gap at the sorted position. With 5 entries and at = 2, entries 2 to 4 move up one
  // place, 3 * 12 = 36 bytes. Memmove is needed because the ranges overlap.
  std::memmove(Entries(h) + at + 1, Entries(h) + at, (s->count - at) * sizeof(Entry));
  Entries(h)[at] = Entry{key, m.id, value};
  ++s->count;
  return kOMDone;
}

// Reports kOMNotHandled for an unknown key and id before anything is recorded, so a useless
// removal leaves no change behind.
OMStatus Remove(ParameterMessage& m) {
  const ObjectID self = m.header.target;
  if (HeaderOf(m.header.data) == nullptr) return kNoData;
  bool found = false;
  Find(m.header.data, m.key, m.id, &found);
  if (!found) return kOMNotHandled;
  // Must come before the strings are disposed, since the change reads the value from the store.
  EmitValueChange(self, kRemovedKindCode, kParameterChangeRemoved, m.key, m.id);
  Handle h = OMGetObjectData(self);
  if (HeaderOf(h) == nullptr) return kNoData;
  UInt32 at = Find(h, m.key, m.id, &found);
  if (!found) return kOMNotHandled;
  StoreHeader* s = HeaderOf(h);
  // A copy, so that the store is given addresses of locals and not addresses inside the movable
  // block.
  Entry e = Entries(h)[at];
  SSDisposeWString(s->store, &e.key);
  SSDisposeWString(s->store, &e.value);
  // Closes the gap. Removing entry 1 of 4 moves 4 - 1 - 1 = 2 entries, or 24 bytes; removing the
  // last one moves none.
  std::memmove(Entries(h) + at, Entries(h) + at + 1, (s->count - at - 1) * sizeof(Entry));
  // Lowered before the resize, because the new size is computed from it and s may be stale
  // afterwards.
  --s->count;
  SetHandleSize(h, kEntriesAt + Size(s->count) * Size(sizeof(Entry)));
  return kOMDone;
}

OMStatus FindValue(ParameterMessage& m) {
  StoreHeader* s = HeaderOf(m.header.data);
  if (s == nullptr) return kNoData;
  bool found = false;
  UInt32 at = Find(m.header.data, m.key, m.id, &found);
  if (!found) return kOMNotHandled;
  Ptr p = SSGetWPtrToString(s->store, Entries(m.header.data)[at].value);
  if (p == nullptr) return kOMNotHandled;
  SInt16 length = 0;
  // A stored string starts with a 16-bit length. Copying it out avoids depending on the alignment
  // of p.
  std::memcpy(&length, p, sizeof length);
  // A null buffer asks for the length alone. Otherwise m.length is the buffer's capacity on entry
  // and the bytes copied on return. A 300-byte value with a 256-byte buffer copies nothing and
  // returns length 0, still with kOMDone, so callers must look at the length.
  if (m.value == nullptr) {
    m.length = UInt32(length);
  } else if (UInt32(length) <= m.length) {
    std::memcpy(m.value, p + sizeof length, size_t(length));
    m.length = UInt32(length);
  } else {
    m.length = 0;
  }
  return kOMDone;
}

// Serves two messages. The count comes back in m.id; for the i-th id, m.id carries the index in
// and m.length carries the id out.
OMStatus CountOrIndex(ParameterMessage& m) {
  if (HeaderOf(m.header.data) == nullptr) return kNoData;
  std::vector<UInt32> of = EntriesOfKey(m.header.data, m.key);
  if (m.header.code == kParameterCount) {
    m.id = SInt32(of.size());
    return kOMDone;
  }
  const UInt32 i = UInt32(m.id);
  // Indexes start at 1, and a negative one becomes a huge unsigned number and fails too. With ids
  // -3, 0 and 8, index 2 gives 0 and index 4 gives kLeastId with kOMNotHandled.
  if (i < 1 || i > of.size()) {
    m.length = UInt32(kLeastId);
    return kOMNotHandled;
  }
  m.length = UInt32(Entries(m.header.data)[of[i - 1]].id);
  return kOMDone;
}

// Writes header, entries and string store in that order. The string numbers go out unchanged, so
// they have meaning only together with the store written after them.
OMStatus Flatten(FlattenMessage& m) {
  StoreHeader* s = HeaderOf(m.header.data);
  if (s == nullptr) return kNoData;
  const UInt32 n = s->count;
  std::vector<UInt8> bytes(kStoredHeaderSize + n * kStoredEntrySize, 0);
  nble::PutU32(bytes.data(), kVersionTag);
  nble::PutU16(bytes.data() + 4, UInt16(n));
  for (UInt32 i = 0; i < n; ++i) {
    const Entry e = Entries(m.header.data)[i];
    UInt8* at = bytes.data() + kStoredHeaderSize + i * kStoredEntrySize;
    nble::PutU32(at, e.key);
    nble::PutI32(at + 4, e.id);
    nble::PutU32(at + 8, e.value);
  }
  // Taken before the write, after which s might no longer point at the header.
  StringStore store = s->store;
  OMStatus status = DataStreamWrite(m.stream, bytes.data(), UInt32(bytes.size()));
  return status == kOMDone ? SSWrite(store, m.stream, m.mode) : status;
}

// Reads in the order Flatten writes and builds the handle only after all entries have been
// checked, so a failure leaves m.data untouched.
OMStatus Unflatten(UnflattenMessage& m) {
  UInt8 head[kStoredHeaderSize];
  OMStatus status = DataStreamRead(m.stream, head, sizeof head);
  if (status != kOMDone) return status;
  if (nble::GetU32(head) != kVersionTag) return kOMWrongRecordVersion;
  const UInt32 n = nble::GetU16(head + 4);
  std::vector<UInt8> raw(size_t(n) * kStoredEntrySize);
  if (n > 0) status = DataStreamRead(m.stream, raw.data(), UInt32(raw.size()));
  if (status != kOMDone) return status;
  StringStore store = nullptr;
  status = SSRead(m.stream, &store);
  if (status != kOMDone) return status;
  /* Each entry must name strings the store holds and keep the order that
     every find relies on. */
  std::vector<Entry> entries(n);
  for (UInt32 i = 0; i < n && status == kOMDone; ++i) {
    const UInt8* at = raw.data() + i * kStoredEntrySize;
    entries[i] = Entry{nble::GetU32(at), nble::GetI32(at + 4), nble::GetU32(at + 8)};
    if (SSGetWPtrToString(store, entries[i].key) == nullptr || SSGetWPtrToString(store, entries[i].value) == nullptr) {
      status = kContainerObjectDamaged;
    } else if (i > 0) {
      SInt16 rel = SSRelString(store, entries[i - 1].key, entries[i].key);
      // The ids must strictly rise within a key. This rejects duplicates as well as wrong order,
      // either of which would mislead LowerBound.
      if (rel > 0 || (rel == 0 && entries[i - 1].id >= entries[i].id)) status = kContainerObjectDamaged;
    }
  }
  Handle h = status == kOMDone ? NewHandleClear(kEntriesAt + Size(n) * Size(sizeof(Entry))) : nullptr;
  if (status == kOMDone && h == nullptr) status = kOMNoMemory;
  // The string store belongs to this function until the new header takes it over, so each failure
  // from here back to SSRead disposes it.
  if (status != kOMDone) {
    SSDispose(&store);
    return status;
  }
  auto* s = reinterpret_cast<StoreHeader*>(*h);
  s->tag = kParameterTag;
  s->count = UInt16(n);
  s->store = store;
  if (n > 0) std::memcpy(Entries(h), entries.data(), n * sizeof(Entry));
  m.data = h;
  return kOMDone;
}

// The verdict goes into m.valid; the status is kOMDone even for damaged data.
OMStatus Validate(OMValidateMessage& m) {
  StoreHeader* s = HeaderOf(m.header.data);
  m.valid = s != nullptr && SSValidate(s->store) ? 1 : 0;
  return kOMDone;
}

OMStatus GetName(OMGetNameMessage& m) {
  StoreHeader* s = HeaderOf(m.header.data);
  Str255 name, number;
  GetIndString(name, kNamePatternList, kParameterNameItem);
  NumToString(s == nullptr ? 0 : s->count, number);
  nbom::ReplacePlaceholder(name, '0', number);
  // The length is always given and the characters only when m.text is set. They are copied without
  // a length byte, so the caller must use m.length.
  m.length = name[0];
  if (m.text != nullptr) std::memcpy(m.text, name + 1, name[0]);
  return kOMDone;
}

/* ---- TParameterChange ---- */

ParameterChangeData* ChangeDataOf(Handle h) {
  // Only the size can be checked, as this data carries no tag of its own.
  return h == nullptr || *h == nullptr || GetHandleSize(h) < Size(sizeof(ParameterChangeData))
             ? nullptr
             : reinterpret_cast<ParameterChangeData*>(*h);
}

// One body for the three change messages, with the message code deciding the operation. An
// addition keeps no value, because undoing it only removes the entry.
OMStatus FillChange(ParameterChangeMessage& m) {
  if (m.key[0] > kParameterKeyMax) return kOMNotHandled;
  Handle h = m.header.data;
  if (ChangeDataOf(h) == nullptr) return kNoData;
  const bool withValue = m.header.code != kParameterChangeAdded;
  const UInt32 length = withValue && m.value != nullptr ? m.length : 0;
  SetHandleSize(h, Size(sizeof(ParameterChangeData)) + Size(length));
  if (MemError() != noErr) return kOMNoMemory;
  // Fetched after the resize, which may have moved the block.
  ParameterChangeData* d = ChangeDataOf(h);
  d->operation = m.header.code == kParameterChangeAdded     ? kParameterAddedOp
                 : m.header.code == kParameterChangeRemoved ? kParameterRemovedOp
                                                            : kParameterReplacedOp;
  std::memcpy(d->key, m.key, 32);
  d->id = m.id;
  d->length = length;
  if (length > 0) std::memcpy(*h + sizeof(ParameterChangeData), m.value, length);
  return kOMDone;
}

OMStatus GetChange(ParameterChangeMessage& m) {
  ParameterChangeData* d = ChangeDataOf(m.header.data);
  // The answers are cleared first, so a caller that ignores the status sees operation 0 and an
  // empty key. The old value is not handed out.
  m.operation = 0;
  std::memset(m.key, 0, 32);
  m.id = 0;
  if (d == nullptr) return kNoData;
  m.operation = d->operation;
  std::memcpy(m.key, d->key, 32);
  m.id = d->id;
  return kOMDone;
}

// Writes the fixed block, then the value bytes, and lets the parent class append its part last.
// ReadChange must consume them in the same order.
OMStatus WriteChange(FlattenMessage& m) {
  ParameterChangeData* d = ChangeDataOf(m.header.data);
  if (d == nullptr) return kNoData;
  UInt8 block[kChangeBlockSize] = {};
  nble::PutU32(block, kVersionTag);
  nble::PutU32(block + 4, d->operation);
  std::memcpy(block + 8, d->key, size_t(std::min<UInt32>(d->key[0], kParameterKeyMax)) + 1);
  nble::PutI32(block + 40, d->id);
  nble::PutU32(block + 44, d->length);
  // Copied because d may be stale once the stream has been written to.
  const UInt32 length = d->length;
  OMStatus status = DataStreamWrite(m.stream, block, sizeof block);
  if (status == kOMDone && length > 0) {
    // The stream gets a raw pointer into the handle, so the block must not move during the write.
    HLock(m.header.data);
    status = DataStreamWrite(m.stream, *m.header.data + sizeof(ParameterChangeData), length);
    HUnlock(m.header.data);
  }
  return status == kOMDone ? OMInheritMessage(&m.header) : status;
}

// Rebuilds the change from the stream and, in mode 1, also carries out the undo. The operation
// names the original edit, so the action taken is its opposite.
OMStatus ReadChange(UnflattenMessage& m) {
  UInt8 block[kChangeBlockSize];
  OMStatus status = DataStreamRead(m.stream, block, sizeof block);
  if (status != kOMDone) return status;
  if (nble::GetU32(block) != kVersionTag) return kOMWrongRecordVersion;
  const UInt32 length = nble::GetU32(block + 44);
  // Both lengths are checked before they size the allocation and the key copy; a key length above
  // kParameterKeyMax would overrun the 32-byte field.
  if (length > kMaxValueLength || block[8] > kParameterKeyMax) return kContainerObjectDamaged;
  // Remembers who owns the handle. On failure only one made here is disposed and cleared, while
  // one passed in stays with the caller.
  bool made = m.data == nullptr;
  if (made) m.data = NewHandleClear(Size(sizeof(ParameterChangeData)) + Size(length));
  else SetHandleSize(m.data, Size(sizeof(ParameterChangeData)) + Size(length));
  if (m.data == nullptr || MemError() != noErr) {
    if (made && m.data != nullptr) DisposeHandle(m.data);
    if (made) m.data = nullptr;
    return kOMNoMemory;
  }
  ParameterChangeData* d = ChangeDataOf(m.data);
  d->operation = nble::GetU32(block + 4);
  std::memset(d->key, 0, 32);
  std::memcpy(d->key, block + 8, size_t(block[8]) + 1);
  d->id = nble::GetI32(block + 40);
  d->length = length;
  if (length > 0) {
    HLock(m.data);
    status = DataStreamRead(m.stream, *m.data + sizeof(ParameterChangeData), length);
    HUnlock(m.data);
  }
  if (status == kOMDone) status = OMInheritMessage(&m.header);
  if (status != kOMDone) {
    if (made) {
      DisposeHandle(m.data);
      m.data = nullptr;
    }
    return status;
  }
  // In other modes the change is only loaded and the store is left alone.
  if (m.mode != 1) return kOMDone;
  // Fetched again because the reads and the parent class may have moved the block. The object
  // number below is taken only after the parent class has read its part.
  d = ChangeDataOf(m.data);
  const ObjectID store = d->specific.change.object;
  // Key, id and value are copied out because the calls below send messages that may move this
  // handle.
  unsigned char key[32];
  std::memcpy(key, d->key, 32);
  const SInt32 id = d->id;
  // An addition is undone by removal; a removed or replaced value is added back. If "red" was
  // replaced by "blue", the change holds "red", and Add finds the entry and overwrites "blue".
  // Inside a transaction these calls record changes of their own, which is what makes redo
  // possible.
  if (d->operation == kParameterAddedOp) return ParameterRemove(store, key, id);
  std::vector<UInt8> value(std::max<UInt32>(length, 1));
  if (length > 0) std::memcpy(value.data(), *m.data + sizeof(ParameterChangeData), length);
  return ParameterAddValue(store, key, id, length, value.data());
}

// The caller fills in length and value beforehand, and any answers stay in m for it to read.
OMStatus SendParameter(ObjectID store, SInt32 code, ConstStr255Param key, SInt32 id, ParameterMessage* m) {
  m->header.target = store;
  m->header.code = code;
  CopyKey(m->key, key);
  m->id = id;
  return OMSendMessage(&m->header);
}

}  // namespace

extern "C" {

OMStatus TParameter(OMMessage* message) {
  switch (message->code) {
    // These need no work here and are answered without passing them to the parent class.
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge:
    case kOMClassNotice:
    case kOMResolveStoredIds: return kOMDone;
    case kOMCreate: return Create(OMArgs<OMCreateMessage>(message));
    case kOMInitializeData: return SetUp(OMArgs<OMCreateMessage>(message));
    // Refused outright and not inherited, so this class offers no copying of a parameter store.
    case kOMClone: return kOMNotHandled;
    case kOMDispose: return Dispose(message);
    case kOMFlatten: return Flatten(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return Unflatten(OMArgs<UnflattenMessage>(message));
    case kOMValidate: return Validate(OMArgs<OMValidateMessage>(message));
    case kOMGetName: return GetName(OMArgs<OMGetNameMessage>(message));
    case kParameterAdd: return Add(OMArgs<ParameterMessage>(message));
    case kParameterRemove: return Remove(OMArgs<ParameterMessage>(message));
    case kParameterFind: return FindValue(OMArgs<ParameterMessage>(message));
    case kParameterCount:
    case kParameterIthId: return CountOrIndex(OMArgs<ParameterMessage>(message));
    default: return OMInheritMessage(message);
  }
}

OMStatus TParameterChange(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge: return kOMDone;
    case kOMValidate: return kOMNotHandled;
    case kOMCreate: {
      auto& m = OMArgs<OMCreateMessage>(message);
      // The handle is made at this class's full size before the parent runs, so the parent's part
      // and the fields here share one block. If the parent fails, only a handle made here is
      // disposed.
      bool made = m.data == nullptr;
      if (made) m.data = NewHandleClear(sizeof(ParameterChangeData));
      if (m.data == nullptr) return kOMNoMemory;
      OMStatus status = OMInheritMessage(message);
      if (status != kOMDone && made) {
        DisposeHandle(m.data);
        m.data = nullptr;
      }
      return status;
    }
    case kOMFlatten: return WriteChange(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return ReadChange(OMArgs<UnflattenMessage>(message));
    case kParameterChangeAdded:
    case kParameterChangeRemoved:
    case kParameterChangeReplaced: return FillChange(OMArgs<ParameterChangeMessage>(message));
    case kParameterChangeGet: return GetChange(OMArgs<ParameterChangeMessage>(message));
    default: return OMInheritMessage(message);
  }
}

OMStatus ParameterAddValue(ObjectID store, ConstStr255Param key, SInt32 id, UInt32 length, const void* value) {
  ParameterMessage m{};
  m.length = length;
  // The message field is writable because a find uses it as the output buffer; Add only reads from
  // it.
  m.value = const_cast<void*>(value);
  return SendParameter(store, kParameterAdd, key, id, &m);
}

OMStatus ParameterRemove(ObjectID store, ConstStr255Param key, SInt32 id) {
  ParameterMessage m{};
  return SendParameter(store, kParameterRemove, key, id, &m);
}

// On entry *size is the capacity of the buffer, on return the length of the value, and 0 after any
// failure. Pass a null buffer first to learn how much room is needed.
OMStatus ParameterFindValueForThisID(ObjectID store, ConstStr255Param key, SInt32 id, UInt32* size, void* buffer) {
  ParameterMessage m{};
  m.length = *size;
  m.value = buffer;
  OMStatus status = SendParameter(store, kParameterFind, key, id, &m);
  *size = status == kOMDone ? m.length : 0;
  return status;
}

OMStatus ParameterFindIthValue(ObjectID store, ConstStr255Param key, UInt32 i, UInt32* size, void* buffer) {
  ParameterMessage m{};
  OMStatus status = SendParameter(store, kParameterIthId, key, SInt32(i), &m);
  if (status != kOMDone) {
    *size = 0;
    return status;
  }
  // The id travelled through an unsigned field, and the cast restores its sign: 0xFFFFFFFD becomes
  // -3.
  return ParameterFindValueForThisID(store, key, SInt32(m.length), size, buffer);
}

OMStatus ParameterRemoveAllValues(ObjectID store, ConstStr255Param key) {
  ParameterMessage m{};
  OMStatus status = SendParameter(store, kParameterCount, key, 0, &m);
  if (status != kOMDone) return status;
  // The count is taken once, so the loop ends even if a removal fails.
  for (SInt32 n = m.id; n > 0; --n) {
    ParameterMessage ith{};
    // Asks for index 1 each time because a removal shifts the others down. With ids 4, 7 and 9 it
    // gets 4, then 7, then 9.
    if (SendParameter(store, kParameterIthId, key, 1, &ith) != kOMDone) break;
    ParameterRemove(store, key, SInt32(ith.length));
  }
  return kOMDone;
}

// The record is cleared before the status is tested, so a failed call leaves zeros and no old
// contents.
OMStatus GetParameterChangeRecord(ObjectID change, ParameterChangeRecord* record) {
  ParameterChangeMessage m{};
  m.header.target = change;
  m.header.code = kParameterChangeGet;
  OMStatus status = OMSendMessage(&m.header);
  *record = ParameterChangeRecord{};
  if (status != kOMDone) return status;
  record->operation = m.operation;
  std::memcpy(record->key, m.key, 32);
  record->id = m.id;
  return kOMDone;
}

}  // extern "C"
