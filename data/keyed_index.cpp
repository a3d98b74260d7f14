/*
** TDBVarIndex: a small unsorted table from keys of k 32-bit fields to
** values of a fixed width. The index block is both the object's data and
** its stored image; its words are little-endian like every stored record.
*/
#include <cstring>

#include "data/data_classes.h"
#include "data/variable_internal.h"
#include "data_variables.h"
#include "memory_wrappers.h"
#include "message_texts.h"
#include "om_changes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/numerics/numtext.h"
#include "platform/resources/resource_manager.h"

namespace {

constexpr UInt32 kMagic = 'DBVI';
constexpr UInt32 kStoredVersion = 0x00010001;
// The header packs magic (4 bytes), key count (2), value width (4), key width (4) and entry count
// (4), so entries start at byte 18 and the fields from byte 6 on are not aligned to their size.
constexpr Size kHeaderSize = 18;
constexpr Size kEmptySize = 22;
constexpr SInt16 kNameStrings = 20103;
constexpr SInt16 kNameItem = 21;

struct Shape {
  SInt16 keyCount;
  SInt32 valueWidth;
  SInt32 keyWidth;
  SInt32 count;
  // Summed in 64 bits, as two large 32-bit widths would overflow. Two key fields and a 4-byte
  // value give 8 + 4 = 12.
  SInt64 EntrySize() const { return SInt64(keyWidth) + valueWidth; }
};

// Copies the header out by value, so a Shape stays usable after the block moves but goes stale
// when the stored count changes. Callers that change the count update their Shape and write it
// back.
Shape ReadShape(Handle h) {
  const UInt8* b = reinterpret_cast<const UInt8*>(*h);
  return {nble::GetI16(b + 4), nble::GetI32(b + 6), nble::GetI32(b + 10), nble::GetI32(b + 14)};
}

void WriteHeader(Handle h, const Shape& s) {
  UInt8* b = reinterpret_cast<UInt8*>(*h);
  nble::PutU32(b, kMagic);
  nble::PutU16(b + 4, UInt16(s.keyCount));
  nble::PutU32(b + 6, UInt32(s.valueWidth));
  nble::PutU32(b + 10, UInt32(s.keyWidth));
  nble::PutU32(b + 14, UInt32(s.count));
}

// Points into the block itself, so the address must be taken again after a resize. With 12-byte
// entries, entry 1 starts at 18 + 12 = 30. An i equal to the count gives the end of the entries,
// which Remove relies on.
UInt8* Entry(Handle h, const Shape& s, SInt32 i) {
  return reinterpret_cast<UInt8*>(*h) + kHeaderSize + SInt64(i) * s.EntrySize();
}

/* The block a set-up or clear leaves: 22 bytes, no entries. */
OMStatus MakeEmpty(Handle h, SInt16 keyCount, SInt32 valueWidth) {
  if (NiceSetHandleSize(h, kEmptySize) != noErr) return kOMNoMemory;
  std::memset(*h, 0, size_t(kEmptySize));
  // The key width is derived here from the key count, which keeps the agreement that BlockValid
  // tests.
  WriteHeader(h, {keyCount, valueWidth, SInt32(4 * keyCount), 0});
  return kOMDone;
}

/* Whether the block's header agrees with itself and with its size. Entries
   must lie wholly inside the block, and a block of empty entries holds none,
   so no walk can leave the block or run for a count it cannot hold. */
bool BlockValid(Handle h) {
  if (h == nullptr || *h == nullptr || GetHandleSize(h) < kHeaderSize) return false;
  const Shape s = ReadShape(h);
  if (nble::GetU32(*h) != kMagic || s.keyCount < 0 || s.valueWidth < 0 || s.count < 0) return false;
  if (s.keyWidth != 4 * SInt32(s.keyCount)) return false;
  if (s.EntrySize() == 0) return s.count == 0;
  // Worked in 64 bits so a large count cannot wrap round and pass. The block may be larger than
  // its entries need, as the 22-byte empty block is.
  return kHeaderSize + SInt64(s.count) * s.EntrySize() <= SInt64(GetHandleSize(h));
}

// The key must be exactly as long as the index's fields together. A null key counts as 0 bytes and
// so fits only an index of no fields.
bool KeyFits(Handle key, const Shape& s) {
  const Size size = key == nullptr ? 0 : GetHandleSize(key);
  return size == Size(s.keyWidth);
}

// The caller's key holds its fields in the machine's own byte order, unlike the stored entries, so
// it is copied out plainly and compared with the decoded field.
SInt32 KeyField(Handle key, SInt32 f) {
  SInt32 v;
  std::memcpy(&v, *key + Size(f) * 4, 4);
  return v;
}

/* The first entry whose fields all equal the key's; -1 when none. */
SInt32 FindExact(Handle h, const Shape& s, Handle key) {
  for (SInt32 i = 0; i < s.count; ++i) {
    const UInt8* e = Entry(h, s, i);
    bool same = true;
    for (SInt32 f = 0; f < s.keyCount && same; ++f) same = nble::GetI32(e + f * 4) == KeyField(key, f);
    if (same) return i;
  }
  return -1;
}

// Replaces the value of an entry with the same key, or appends a new entry at the end. An index
// not yet set up has value width 0 and is turned away at the first test.
OMStatus Insert(OMMessage* m) {
  const IndexEntryMessage& a = OMArgs<IndexEntryMessage>(m);
  Shape s = ReadShape(m->data);
  if (!KeyFits(a.key, s) || s.valueWidth <= 0 || a.value == nullptr) return kOMNotHandled;
  // The change is announced before the block is touched, and a refusal leaves the index as it was.
  OMStatus status = OMImChanging(m->target, kChangeSavedOnly);
  if (status != kOMDone) return status;
  // The match is literal: a wildcard field in the key finds only an entry that stores the wildcard
  // in that place. This keeps one entry for each distinct key.
  const SInt32 found = FindExact(m->data, s, a.key);
  if (found >= 0) {
    std::memcpy(Entry(m->data, s, found) + s.keyWidth, a.value, size_t(s.valueWidth));
    return kOMDone;
  }
  // The size is worked out in 64 bits and tested against the 32-bit limit before it is narrowed
  // for the resize.
  const SInt64 size = kHeaderSize + (SInt64(s.count) + 1) * s.EntrySize();
  if (s.count == 0x7FFFFFFF || size > 0x7FFFFFFF || NiceSetHandleSize(m->data, Size(size)) != noErr) {
    return kOMNoMemory;
  }
  // The count goes up only once the block has room, so a failed resize leaves a header that still
  // agrees with the entries.
  ++s.count;
  WriteHeader(m->data, s);
  UInt8* e = Entry(m->data, s, s.count - 1);
  for (SInt32 f = 0; f < s.keyCount; ++f) nble::PutU32(e + f * 4, UInt32(KeyField(a.key, f)));
  std::memcpy(e + s.keyWidth, a.value, size_t(s.valueWidth));
  return kOMDone;
}

OMStatus Remove(OMMessage* m) {
  const IndexEntryMessage& a = OMArgs<IndexEntryMessage>(m);
  Shape s = ReadShape(m->data);
  if (!KeyFits(a.key, s)) return kOMNotHandled;
  // The search comes before the announcement here, so removing an absent key reports no change.
  const SInt32 found = FindExact(m->data, s, a.key);
  if (found < 0) return kOMNotHandled;
  OMStatus status = OMImChanging(m->target, kChangeSavedOnly);
  if (status != kOMDone) return status;
  // Closes the gap and keeps the order of the rest, which matters because LookUp settles ties by
  // position. Removing entry 1 of 4 moves two entries down; removing the last moves 0 bytes.
  std::memmove(Entry(m->data, s, found), Entry(m->data, s, found + 1), size_t((s.count - found - 1) * s.EntrySize()));
  --s.count;
  WriteHeader(m->data, s);
  const Size size = Size(kHeaderSize + SInt64(s.count) * s.EntrySize());
  // The entries are moved down before the block shrinks, or the last one would be cut off. An
  // emptied index goes back to the 22 bytes that MakeEmpty leaves.
  SetHandleSize(m->data, s.count == 0 ? kEmptySize : size);
  return kOMDone;
}

// Finds the entry that matches the key with the most fields equal, where a stored wildcard matches
// whatever the key holds. With entries (3, wildcard) and (3, 7), key (3, 7) takes the second with
// two equal fields, and key (3, 5) takes the first with one.
OMStatus LookUp(OMMessage* m) {
  const IndexEntryMessage& a = OMArgs<IndexEntryMessage>(m);
  const Shape s = ReadShape(m->data);
  if (!KeyFits(a.key, s) || s.valueWidth <= 0 || a.value == nullptr) return kOMNotHandled;
  SInt32 winner = -1;
  SInt32 best = -1;
  for (SInt32 i = 0; i < s.count; ++i) {
    const UInt8* e = Entry(m->data, s, i);
    SInt32 exact = 0;
    SInt32 wild = 0;
    bool matches = true;
    for (SInt32 f = s.keyCount - 1; f >= 0 && matches; --f) {
      const SInt32 field = nble::GetI32(e + f * 4);
      if (field == KeyField(a.key, f)) {
        ++exact;
      } else if (field == kIndexWildcard) {
        ++wild;
      } else {
        matches = false;
      }
    }
    // Both counts are 0 for a matching entry only when the index has no key fields, and such an
    // entry is passed over.
    if (!matches || (exact == 0 && wild == 0)) continue;
    // Strictly greater, so the earliest entry wins a tie. Starting from -1 lets an entry made
    // wholly of wildcards win with 0 equal fields when nothing better matches.
    if (exact > best) {
      best = exact;
      winner = i;
    }
  }
  if (winner < 0) return kOMNotHandled;
  // Copies the full value width, so the caller's buffer must hold that many bytes;
  // kIndexGetValueWidth gives the number.
  std::memcpy(a.value, Entry(m->data, s, winner) + s.keyWidth, size_t(s.valueWidth));
  return kOMDone;
}

OMStatus Flatten(OMMessage* m) {
  const ObjectID stream = OMArgs<FlattenMessage>(m).stream;
  if (m->data == nullptr) return kOMDone;
  // The record is 20 bytes: the version word, then zeros. The block follows it through
  // WriteHandleToStream.
  UInt8 b[20] = {};
  nble::PutU32(b, kStoredVersion);
  OMStatus status = DataStreamWrite(stream, b, sizeof b);
  if (status == kOMDone) status = WriteHandleToStream(stream, m->data);
  return status;
}

/* The block read back is checked as message 9 checks it: a damaged block
   would otherwise steer every later walk outside its bytes. */
OMStatus Unflatten(OMMessage* m) {
  UnflattenMessage& a = OMArgs<UnflattenMessage>(m);
  UInt8 b[20];
  OMStatus status = DataStreamRead(a.stream, b, sizeof b);
  if (status != kOMDone) return status;
  if (nble::GetU32(b) != kStoredVersion) return kOMWrongRecordVersion;
  Handle block = nullptr;
  status = ReadHandleFromStream(a.stream, &block);
  if (status != kOMDone) return status;
  if (!BlockValid(block)) {
    // The block belongs to this function until it is handed over in a.data, so a rejected one is
    // disposed here.
    if (block != nullptr) DisposeHandle(block);
    return kOMWrongRecordVersion;
  }
  a.data = block;
  return kOMDone;
}

OMStatus GetName(OMMessage* m) {
  OMGetNameMessage& a = OMArgs<OMGetNameMessage>(m);
  Str255 text;
  GetIndString(text, kNameStrings, kNameItem);
  Str255 count;
  NumToString(ReadShape(m->data).count, count);
  ParamTextInPlace(text, count, nullptr, nullptr, nullptr);
  // The length is set even when no text buffer is given, so a caller can ask for it alone. The
  // characters are copied without the leading length byte.
  a.length = text[0];
  if (a.text != nullptr) std::memcpy(a.text, text + 1, text[0]);
  return kOMDone;
}

}  // namespace

extern "C" OMStatus TDBVarIndex(OMMessage* m) {
  // These messages are answered before the block is tested, since they must work when there is no
  // usable block yet or when the block is damaged.
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge:
    case kOMClassNotice:
    case kOMResolveStoredIds: return kOMDone;
    case kOMCreate: {
      OMCreateMessage& a = OMArgs<OMCreateMessage>(m);
      Handle h = NiceNewHandleClear(kEmptySize);
      if (h == nullptr) return kOMNoMemory;
      // A header of zeros with the magic passes BlockValid, since entries of size 0 with a count
      // of 0 agree. The index takes no values until kIndexSetUp gives it a width.
      WriteHeader(h, {0, 0, 0, 0});
      a.data = h;
      return kOMDone;
    }
    case kOMInitializeData: {
      Handle h = OMArgs<OMCreateMessage>(m).data;
      if (h == nullptr || *h == nullptr) return kOMNotHandled;
      return MakeEmpty(h, 0, 0);
    }
    case kOMClone: return kOMNotHandled;
    case kOMUnflatten: return Unflatten(m);
    case kOMDispose:
      if (m->data != nullptr) DisposeHandle(m->data);
      // The object's data is cleared along with the block, so the object does not keep a handle to
      // freed memory.
      OMSetObjectData(m->target, nullptr);
      return kOMDone;
    case kOMFlatten: return Flatten(m);
    case kOMValidate: OMArgs<OMValidateMessage>(m).valid = BlockValid(m->data) ? 1 : 0; return kOMDone;
    default: break;
  }
  // From here on the block is known to be sound, which the functions above rely on when they read
  // the header untested. The range test needs the index message codes to lie together from
  // kIndexSetUp to kIndexGetCount.
  if (!BlockValid(m->data)) return m->code >= kIndexSetUp && m->code <= kIndexGetCount ? kOMNotHandled : OMInheritMessage(m);
  switch (m->code) {
    case kOMGetName: return GetName(m);
    case kIndexSetUp: {
      const IndexSetUpMessage& a = OMArgs<IndexSetUpMessage>(m);
      if (a.keyCount < 0 || a.valueWidth <= 0) return kOMNotHandled;
      OMStatus status = OMImChanging(m->target, kChangeSavedOnly);
      // Setting up an index that already has entries discards them.
      return status != kOMDone ? status : MakeEmpty(m->data, a.keyCount, a.valueWidth);
    }
    case kIndexClear: {
      OMStatus status = OMImChanging(m->target, kChangeSavedOnly);
      // The shape is read before MakeEmpty wipes the header, so a cleared index keeps its key
      // count and value width.
      const Shape s = ReadShape(m->data);
      return status != kOMDone ? status : MakeEmpty(m->data, s.keyCount, s.valueWidth);
    }
    case kIndexGetValueWidth: OMArgs<IndexWordMessage>(m).value = ReadShape(m->data).valueWidth; return kOMDone;
    case kIndexInsert: return Insert(m);
    case kIndexRemove: return Remove(m);
    case kIndexLookUp: return LookUp(m);
    case kIndexGetCount: OMArgs<IndexWordMessage>(m).value = ReadShape(m->data).count; return kOMDone;
    default: return OMInheritMessage(m);
  }
}

extern "C" OSErr SetUpDBVarIndex(ObjectID index, ObjectID, SInt16 keyCount, SInt32 valueWidth) {
  auto m = nbdata::Message<IndexSetUpMessage>(index, kIndexSetUp);
  m.keyCount = keyCount;
  m.valueWidth = valueWidth;
  return OMSendMessage(&m.header);
}

extern "C" OSErr InsertIntoDBVarIndex(ObjectID index, Handle key, const void* value) {
  auto m = nbdata::Message<IndexEntryMessage>(index, kIndexInsert);
  m.key = key;
  // The entry message is shared with look-up, which writes through its value pointer, so the const
  // is cast away. Insert only reads from it.
  m.value = const_cast<void*>(value);
  return OMSendMessage(&m.header);
}

extern "C" OSErr LookUpDBVarIndex(ObjectID index, Handle key, void* value) {
  auto m = nbdata::Message<IndexEntryMessage>(index, kIndexLookUp);
  m.key = key;
  m.value = value;
  return OMSendMessage(&m.header);
}

// The answer is the number of entries, not of key fields. A failed message also gives 0, so 0 does
// not prove that the index is empty.
extern "C" SInt32 GetDBVarIndexFields(ObjectID index) {
  auto m = nbdata::Message<IndexWordMessage>(index, kIndexGetCount);
  return OMSendMessage(&m.header) == kOMDone ? m.value : 0;
}
