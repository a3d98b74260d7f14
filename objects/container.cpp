/*
** Layout and checks of the document container file.
**
** A container comes from disk, so nothing in it is trusted before it is
** checked: a table's size is held against the file's end before a handle is
** made for it, a table's count against the bytes it came with, an offset
** against the part of the file it must point into, an entry number against
** its table's count. Widths are done in 64 bits so that no sum of stored
** words can wrap past a check.
*/
#include "om_container.h"

#include <algorithm>
#include <cstring>

#include "foundation/memory_wrappers.h"
#include "foundation/numeric_helpers.h"
#include "om_flatten.h"
#include "platform/little_endian.h"

namespace {

// Reads, checks and writes the headers and tables of a container file. ContainerParseHeaders picks
// a sound header; ContainerReadTables then follows it to the slot table, whose offsets lead to
// five further tables, reads these into handles and checks them against each other. In the other
// direction, ContainerWriteTable and ContainerWriteSlots report the offsets they wrote at, and the
// header from ContainerBuildHeader carries those of the slot tables. A nil handle stands for an
// empty table, and entry numbers count from 1. The caller owns the handles it receives, and
// ContainerDisposeTables frees a whole set.
constexpr UInt32 kHeaderSumLength = 28;

bool KnownVersion(UInt32 v) {
  return v == kContainerVersionCurrent || v == kContainerVersionOld1 || v == kContainerVersionOld4;
}

void Decode(const UInt8* p, UInt32 version, ContainerHeader* h) {
  h->version = version;
  h->fileLength = nble::GetU32(p + 8);
  h->storeOffset = nble::GetU32(p + 12);
  h->slotTable[0] = nble::GetU32(p + 16);
  h->slotTable[1] = nble::GetU32(p + 20);
  h->rootId = nble::GetU32(p + 24);
  // Only the current version has its float format read from the header; for the two older ones the
  // word at 32 is ignored and the 80-bit format assumed.
  h->floatFormat = version == kContainerVersionCurrent ? nble::GetU32(p + 32) : UInt32(kExtFormat80);
  h->flags = nble::GetU32(p + 36);
}

/* The bytes the file really has, no more than its header claims. */
UInt32 Limit(ObjectID stream, UInt32 fileLength) {
  SInt32 length = 0;
  // A stream that cannot tell its length counts as empty, so a later Fits test for one or more
  // bytes fails.
  if (ReturnStreamLength(stream, &length) != kOMDone || length < 0) return 0;
  return std::min(fileLength, UInt32(length));
}

// The first test must come first: it keeps end - at from wrapping below zero. With at 96, size 8
// and end 100, 96 is inside but 8 exceeds the 4 bytes left, so the answer is false. A size of 0
// fits even at the very end.
bool Fits(uint64_t at, uint64_t size, uint64_t end) { return at <= end && size <= end - at; }

}  // namespace

extern "C" {

// The sum covers bytes 0 to 27 and is itself stored at 28. The float format at 32 and the flags at
// 36 lie outside it.
UInt32 ContainerHeaderSum(const UInt8* header) { return ComputeCheckSum(kHeaderSumLength, header); }

void ContainerBuildHeader(const ContainerHeader* h, UInt8* out) {
  std::memset(out, 0, kContainerHeaderSize);
  nble::PutU32(out, 0xFFFFFFFFu);
  nble::PutU32(out + 4, h->version);
  nble::PutU32(out + 8, h->fileLength);
  nble::PutU32(out + 12, h->storeOffset);
  nble::PutU32(out + 16, h->slotTable[0]);
  nble::PutU32(out + 20, h->slotTable[1]);
  nble::PutU32(out + 24, h->rootId);
  // This has to follow the seven words above, since it sums them as they stand in the output, the
  // leading all-ones word included.
  nble::PutU32(out + 28, ContainerHeaderSum(out));
  nble::PutU32(out + 32, h->floatFormat);
  nble::PutU32(out + 36, h->flags);
}

OMStatus ContainerParseHeaders(const UInt8* bytes, UInt32 size, ContainerHeader* h) {
  if (bytes == nullptr || h == nullptr) return paramErr;
  *h = ContainerHeader{};
  /* A file that has not even a known version where a header keeps it, and
     no sound header, was never a container: its bytes make no version. */
  if (size < kContainerHeaderSize) {
    // From 8 bytes on, the version word can be read and an unknown one settles the matter. Below 8
    // bytes there is no version to judge by, and the answer is a damaged header.
    return size >= 8 && !KnownVersion(nble::GetU32(bytes + 4)) ? kContainerNotADocument : kContainerHeaderDamaged;
  }
  const UInt8* sound = nullptr;
  // Header copies lie one after another below kContainerObjectsStart. The first whose sum agrees
  // is taken, and a copy cut off by the end of the bytes is not looked at.
  for (UInt32 at = 0; at + kContainerHeaderSize <= std::min<UInt32>(size, kContainerObjectsStart) && sound == nullptr;
       at += kContainerHeaderSize) {
    const UInt8* p = bytes + at;
    if (ContainerHeaderSum(p) == nble::GetU32(p + kHeaderSumLength)) sound = p;
  }
  /* The first header's version decides, even when only the backup is sound. */
  UInt32 version = nble::GetU32(bytes + 4);
  // An unknown version under a sound sum is a container this code cannot read; without a sound sum
  // it is no container at all. A known version without a sound sum is a damaged container.
  if (!KnownVersion(version)) return sound != nullptr ? kContainerUnknownVersion : kContainerNotADocument;
  if (sound == nullptr) return kContainerHeaderDamaged;
  Decode(sound, version, h);
  return kOMDone;
}

// The word at 8 holds the table's own sum, so its share is subtracted again. The reader and the
// writer both call this, and a change here makes tables already on disk fail their check.
UInt32 ContainerTableSum(const UInt8* block, UInt32 size) {
  if (block == nullptr) return 0;
  UInt32 sum = ComputeCheckSum(SInt32(size), block);
  if (size >= 12) sum -= ComputeCheckSum(4, block + 8);
  return sum;
}

// A table block holds its capacity at 0, its count at 4 and its sum at 8, with the entries after
// the table header. A size of 0 is a valid empty table; on any failure the count stays 0 and the
// caller's own damage code comes back.
OMStatus ContainerCheckTable(const UInt8* block, UInt32 size, UInt32 entrySize, OMStatus damaged,
                             UInt32* count) {
  if (count != nullptr) *count = 0;
  if (size == 0) return kOMDone;
  if (block == nullptr || size < kContainerTableHeaderSize || entrySize == 0) return damaged;
  if (ContainerTableSum(block, size) != nble::GetU32(block + 8)) return damaged;
  UInt32 n = nble::GetU32(block + 4);
  // The count may be below the capacity but not above it, and the counted entries must lie within
  // the block. The product needs 64 bits: 0x10000000 entries of 16 bytes would come to 0 in 32.
  if (n > nble::GetU32(block) || !Fits(kContainerTableHeaderSize, uint64_t(n) * entrySize, size)) return damaged;
  if (count != nullptr) *count = n;
  return kOMDone;
}

// On disk a table is a size word followed by that many bytes. Success with a nil handle means the
// size word was 0. Otherwise the caller owns the handle and must dispose it.
OMStatus ContainerReadTable(ObjectID stream, UInt32 offset, UInt32 fileLength, UInt32 entrySize,
                            OMStatus damaged, Handle* table) {
  if (table == nullptr) return paramErr;
  *table = nullptr;
  UInt32 end = Limit(stream, fileLength);
  if (!Fits(offset, 4, end)) return damaged;
  OMStatus status = PositionStream(stream, SInt32(offset));
  UInt32 size = 0;
  if (status == kOMDone) status = ReadU32FromStream(stream, &size);
  // A stream error is passed on as it is, not as the caller's damage code; callers that want a
  // single code convert it themselves.
  if (status != kOMDone) return status;
  if (size == 0) return kOMDone;
  if (!Fits(uint64_t(offset) + 4, size, end) || size < kContainerTableHeaderSize) return damaged;
  Handle h = NiceNewHandle(Size(size));
  if (h == nullptr) return OMStatus(memFullErr);
  HLock(h);
  status = DataStreamRead(stream, *h, size);
  UInt32 count = 0;
  if (status == kOMDone) {
    status = ContainerCheckTable(reinterpret_cast<const UInt8*>(*h), size, entrySize, damaged, &count);
  }
  HUnlock(h);
  if (status != kOMDone) {
    DisposeHandle(h);
    return status;
  }
  /* The capacity then tells what the handle really holds. */
  nble::PutU32(*h, (size - kContainerTableHeaderSize) / entrySize);
  *table = h;
  return kOMDone;
}

// Answers nil when the table would outgrow a positive 32-bit size, which also keeps the 32-bit
// product below from wrapping. The cleared block has a count of 0, so whoever fills in entries
// must set the count too.
Handle ContainerNewTable(UInt32 capacity, UInt32 entrySize) {
  if (entrySize == 0 || uint64_t(capacity) * entrySize > 0x7FFFFFFFu - kContainerTableHeaderSize) return nullptr;
  Handle h = NiceNewHandleClear(Size(kContainerTableHeaderSize + capacity * entrySize));
  if (h != nullptr) nble::PutU32(*h, capacity);
  return h;
}

UInt32 ContainerTableCount(Handle table) {
  if (table == nullptr || *table == nullptr || GetHandleSize(table) < Size(kContainerTableHeaderSize)) return 0;
  return nble::GetU32(*table + 4);
}

// Entry 1 starts right after the table header; with 16-byte entries, entry 3 starts 32 bytes
// further on. The pointer goes into the handle's block, so it must not be kept once the handle may
// be moved, resized or disposed.
UInt8* ContainerTableEntry(Handle table, UInt32 number, UInt32 entrySize) {
  UInt32 count = ContainerTableCount(table);
  if (number == 0 || number > count || entrySize == 0) return nullptr;
  uint64_t at = kContainerTableHeaderSize + uint64_t(number - 1) * entrySize;
  if (!Fits(at, entrySize, uint64_t(GetHandleSize(table)))) return nullptr;
  return reinterpret_cast<UInt8*>(*table) + at;
}

OMStatus ContainerWriteTable(ObjectID stream, Handle table, UInt32 entrySize, UInt32* offset) {
  SInt32 at = 0;
  OMStatus status = ReturnStreamPosition(stream, &at);
  if (status != kOMDone) return status;
  // The offset is that of the size word, which is where ContainerReadTable expects to start.
  if (offset != nullptr) *offset = UInt32(at);
  if (table == nullptr || *table == nullptr) return WriteU32ToStream(stream, 0);
  UInt32 count = ContainerTableCount(table);
  if (entrySize == 0 || uint64_t(count) * entrySize + kContainerTableHeaderSize > uint64_t(GetHandleSize(table))) {
    return kContainerTableDamaged;
  }
  // Capacity beyond the count is not written, and the caller's own handle is cut down with it: a
  // table of capacity 10 and count 3 is left with room for 3 entries.
  Size size = Size(kContainerTableHeaderSize + count * entrySize);
  if (NiceSetHandleSize(table, size) != noErr) return OMStatus(memFullErr);
  nble::PutU32(*table, count);
  // The capacity is part of the sum, so it has to be set to the count before this line.
  nble::PutU32(*table + 8, ContainerTableSum(reinterpret_cast<const UInt8*>(*table), UInt32(size)));
  return WriteHandleToStream(stream, table);
}

// Tries the two stored copies in turn and takes the first that is whole and whose offsets all lie
// in the file. Other failures end as kContainerSlotsDamaged, but running out of memory returns at
// once, as that says nothing about the copy.
OMStatus ContainerReadSlots(ObjectID stream, const ContainerHeader* h, UInt32 slots[kContainerSlotCount]) {
  if (h == nullptr || slots == nullptr) return paramErr;
  OMStatus status = kContainerSlotsDamaged;
  for (UInt32 copy = 0; copy < 2; ++copy) {
    Handle table = nullptr;
    status = ContainerReadTable(stream, h->slotTable[copy], h->fileLength, 4, kContainerSlotsDamaged, &table);
    if (status == OMStatus(memFullErr)) return status;
    // An empty table reads without error and gives nil, so the count is tested as well as the
    // status. Slots beyond kContainerSlotCount are tolerated and ignored.
    if (status != kOMDone || ContainerTableCount(table) < kContainerSlotCount) {
      if (table != nullptr) DisposeHandle(table);
      status = kContainerSlotsDamaged;
      continue;
    }
    bool inside = true;
    for (UInt32 i = 0; i < kContainerSlotCount; ++i) {
      slots[i] = nble::GetU32(*table + kContainerTableHeaderSize + 4 * i);
      // Each slot must leave room for at least the 4-byte size word of the table it points to.
      inside = inside && slots[i] >= kContainerObjectsStart && Fits(slots[i], 4, h->fileLength);
    }
    DisposeHandle(table);
    if (inside) return kOMDone;
    status = kContainerSlotsDamaged;
  }
  // Both copies failed, and offsets from a rejected one may still be in the array.
  std::fill(slots, slots + kContainerSlotCount, 0u);
  return status;
}

OMStatus ContainerWriteSlots(ObjectID stream, const UInt32 slots[kContainerSlotCount], UInt32* offset) {
  Handle table = ContainerNewTable(kContainerSlotCount, 4);
  if (table == nullptr) return OMStatus(memFullErr);
  // ContainerNewTable leaves the count at 0, and ContainerWriteTable would then cut the table down
  // to no entries.
  nble::PutU32(*table + 4, kContainerSlotCount);
  for (UInt32 i = 0; i < kContainerSlotCount; ++i) nble::PutU32(*table + kContainerTableHeaderSize + 4 * i, slots[i]);
  OMStatus status = ContainerWriteTable(stream, table, 4, offset);
  DisposeHandle(table);
  return status;
}

OMStatus ContainerReadFrame(ObjectID stream, UInt32 offset, UInt32 fileLength, ContainerFrame* frame) {
  if (frame == nullptr) return paramErr;
  *frame = ContainerFrame{};
  UInt32 end = Limit(stream, fileLength);
  if (offset < kContainerObjectsStart || !Fits(offset, kContainerFrameSize, end)) return kContainerTableDamaged;
  UInt8 bytes[kContainerFrameSize];
  OMStatus status = PositionStream(stream, SInt32(offset));
  if (status == kOMDone) status = DataStreamRead(stream, bytes, sizeof bytes);
  if (status != kOMDone) return status;
  if (nble::GetU32(bytes) != kContainerObjectMagic) return kContainerBadMagic;
  frame->classId = nble::GetU32(bytes + 4);
  frame->length = nble::GetU32(bytes + 8);
  frame->checksum = nble::GetU32(bytes + 12);
  // The frame is already filled in at this point, so a caller that gets kContainerPastLength can
  // still see the class and the claimed length. The checksum is handed over without being
  // compared.
  if (!Fits(uint64_t(offset) + kContainerFrameSize, frame->length, end)) return kContainerPastLength;
  return kOMDone;
}

OMStatus ContainerWriteFrame(ObjectID stream, UInt32 offset, const ContainerFrame* frame) {
  if (frame == nullptr) return paramErr;
  UInt8 bytes[kContainerFrameSize] = {};
  nble::PutU32(bytes, kContainerObjectMagic);
  nble::PutU32(bytes + 4, frame->classId);
  nble::PutU32(bytes + 8, frame->length);
  nble::PutU32(bytes + 12, frame->checksum);
  OMStatus status = PositionStream(stream, SInt32(offset));
  if (status == kOMDone) status = DataStreamWrite(stream, bytes, sizeof bytes);
  return status;
}

// A number outside the table gives an entry of zeros. ContainerCheckReferences refuses such an
// entry, because an index of 0 with no linked file is not allowed there.
ContainerIndexEntry ContainerGetIndexEntry(Handle index, UInt32 number) {
  ContainerIndexEntry e{};
  const UInt8* p = ContainerTableEntry(index, number, kContainerIndexEntrySize);
  if (p == nullptr) return e;
  e.storedId = nble::GetU32(p);
  e.linkedFile = nble::GetU32(p + 4);
  e.index = nble::GetU32(p + 8);
  e.offsetOrForeign = nble::GetU32(p + 12);
  return e;
}

OMStatus ContainerCheckReferences(Handle index, Handle foreign, Handle usage, Handle linked, UInt32 objectsEnd) {
  const UInt32 foreignCount = ContainerTableCount(foreign);
  const UInt32 usageCount = ContainerTableCount(usage);
  const UInt32 linkedCount = ContainerTableCount(linked);
  const UInt32 n = ContainerTableCount(index);
  for (UInt32 i = 1; i <= n; ++i) {
    ContainerIndexEntry e = ContainerGetIndexEntry(index, i);
    // Stored ids must strictly rise, so a repeated id is refused as well as one out of order.
    if (i > 1 && ContainerGetIndexEntry(index, i - 1).storedId >= e.storedId) return kContainerTableDamaged;
    // Without a linked file, offsetOrForeign is a file offset, and a whole frame must fit there
    // before objectsEnd. With one, it is a number in the foreign table, where 0 passes.
    if (e.linkedFile == 0) {
      if (e.index == 0 || e.offsetOrForeign < kContainerObjectsStart ||
          !Fits(e.offsetOrForeign, kContainerFrameSize, objectsEnd)) {
        return kContainerTableDamaged;
      }
    } else if (e.linkedFile > linkedCount || e.offsetOrForeign > foreignCount) {
      return kContainerTableDamaged;
    }
  }
  for (UInt32 i = 1; i <= foreignCount; ++i) {
    const UInt8* p = ContainerTableEntry(foreign, i, kContainerForeignEntrySize);
    if (p == nullptr) return kContainerTableDamaged;
    UInt32 first = nble::GetU32(p + 8);
    UInt32 pairs = nble::GetU32(p + 12);
    // The first pair is numbered from 1. With first 4 and 2 pairs, pairs 4 and 5 are meant: a
    // usage count of 5 passes and 4 does not. With no pairs, first is not looked at.
    if (pairs > 0 && (first == 0 || !Fits(first - 1, pairs, usageCount))) return kContainerTableDamaged;
  }
  return kOMDone;
}

// Setting each handle to nil makes a second call harmless. The slots are left as they are.
void ContainerDisposeTables(ContainerTables* t) {
  if (t == nullptr) return;
  for (Handle* h : {&t->index, &t->foreign, &t->usage, &t->linked, &t->classes}) {
    if (*h != nullptr) DisposeHandle(*h);
    *h = nullptr;
  }
}

// Either all the tables are read and agree with each other, or none is kept. The lambdas share one
// status, so after the first failure the remaining calls do nothing and that failure is returned.
OMStatus ContainerReadTables(ObjectID stream, const ContainerHeader* h, ContainerTables* t) {
  if (h == nullptr || t == nullptr) return paramErr;
  *t = ContainerTables{};
  OMStatus status = ContainerReadSlots(stream, h, t->slots);
  // The slot constants are byte positions within the slot table, header included: the position 8
  // bytes past the header is array index 2.
  auto slot = [t](UInt32 at) { return t->slots[(at - kContainerTableHeaderSize) / 4]; };
  auto one = [&](UInt32 at, UInt32 entrySize, Handle* table) {
    if (status == kOMDone) {
      status = ContainerReadTable(stream, slot(at), h->fileLength, entrySize, kContainerTableDamaged, table);
    }
  };
  auto either = [&](UInt32 first, UInt32 second, UInt32 entrySize, OMStatus damaged, Handle* table) {
    if (status != kOMDone) return;
    status = ContainerReadTable(stream, slot(first), h->fileLength, entrySize, damaged, table);
    // The second copy is tried for damage and stream errors alike, but not when memory ran out.
    if (status != kOMDone && status != OMStatus(memFullErr)) {
      status = ContainerReadTable(stream, slot(second), h->fileLength, entrySize, damaged, table);
    }
    if (status != kOMDone && status != OMStatus(memFullErr)) status = damaged;
  };
  one(kSlotObjectIndex, kContainerIndexEntrySize, &t->index);
  either(kSlotClasses1, kSlotClasses2, kContainerClassEntrySize, kContainerClassesDamaged, &t->classes);
  one(kSlotUsagePairs, kContainerUsagePairSize, &t->usage);
  one(kSlotForeignObjects, kContainerForeignEntrySize, &t->foreign);
  either(kSlotLinkedFiles1, kSlotLinkedFiles2, kContainerLinkedFileEntrySize, kContainerLinksDamaged, &t->linked);
  /* The objects lie between the headers and the first table. */
  if (status == kOMDone) {
    status = ContainerCheckReferences(t->index, t->foreign, t->usage, t->linked, slot(kSlotObjectIndex));
  }
  if (status != kOMDone) ContainerDisposeTables(t);
  return status;
}

}  // extern "C"
