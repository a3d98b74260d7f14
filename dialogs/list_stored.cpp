/*
** The stored 'List' block: a 64-byte header, the selected lines (4 bytes
** each), then a u32 byte count and the selectable bits. Browser tiles write
** it inside their own block, so the reader must stop exactly at its end.
**
** The reader trusts nothing: the selected-line count must fit the header's
** line count and every selected line must lie in 1..lineCount, ascending
** and without duplicates (the selection model relies on both); the bit set
** may not exceed what the largest list needs. A damaged block answers 3 and
** leaves the record zeroed with nothing allocated.
*/
#include <cstring>
#include <vector>

#include "om_flatten.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "dialogs/list_internal.h"

namespace {

constexpr UInt32 kListVersion = 0x00010001;
constexpr UInt32 kHeaderSize = 64;

OSErr ReadMemory(void* context, void* buffer, UInt32 count) {
  auto* m = static_cast<nblist::MemoryBytes*>(context);
  if (count > m->size - m->at) return eofErr;
  std::memcpy(buffer, m->bytes + m->at, count);
  m->at += count;
  return noErr;
}

OSErr ReadStream(void* context, void* buffer, UInt32 count) {
  return DataStreamRead(*static_cast<ObjectID*>(context), buffer, count);
}

/* The most bytes a selectable-bits set needs: one bit for each of the
   32767 lines a list can have. A set may be longer than its line count
   needs (lowering the count keeps it) or shorter (lines past it count as
   selectable). */
constexpr UInt32 kMaxBitBytes = 4096;

OSErr Damaged(ListRecord* list) {
  std::memset(static_cast<void*>(list), 0, sizeof(ListRecord));
  return kListFormDamaged;
}

}  // namespace

namespace nblist {

ByteSource FromMemory(MemoryBytes* memory) { return ByteSource{ReadMemory, memory}; }
ByteSource FromStream(ObjectID* stream) { return ByteSource{ReadStream, stream}; }

OSErr ReadListRecordFrom(ByteSource source, Handle fontTable, ListRecord* list) {
  if (list == nullptr) return paramErr;
  UInt8 h[kHeaderSize];
  OSErr err = source.read(source.context, h, kHeaderSize);
  if (err != noErr) return err;
  if (nble::GetU32(h) != kListTag || nble::GetU32(h + 4) != kListVersion) return kListFormDamaged;
  std::memset(static_cast<void*>(list), 0, sizeof(ListRecord));
  list->tag = kListTag;
  list->topLine = nble::GetI16(h + 8);
  list->listRect = Rect{nble::GetI16(h + 12), nble::GetI16(h + 14), nble::GetI16(h + 16), nble::GetI16(h + 18)};
  list->lineHeight = nble::GetI16(h + 20);
  list->fontNum = UnflattenFont(fontTable, nble::GetI16(h + 22));
  list->fontSize = nble::GetI16(h + 24);
  list->state = nble::GetU32(h + 26);
  list->multiple = h[30];
  list->toggle = h[31];
  list->keepRect = h[32];
  list->topOffset = nble::GetI16(h + 34);
  list->bottomOverhang = nble::GetI16(h + 36);
  list->growBox = h[38];
  list->lineCount = nble::GetI16(h + 40);
  list->rangeFirst = nble::GetI16(h + 42);
  list->rangeLast = nble::GetI16(h + 44);
  list->selCount = nble::GetI16(h + 46);
  /* A stored range is never pending outside a click; keep it only when it
     lies inside the lines, so a later commit stays in bounds. */
  if (list->rangeFirst < 0 || list->rangeLast < list->rangeFirst || list->rangeLast > list->lineCount ||
      (list->rangeFirst == 0) != (list->rangeLast == 0)) {
    return Damaged(list);
  }
  if (list->lineCount < 0 || list->selCount < 0 || list->selCount > list->lineCount || list->lineHeight < 1 ||
      list->state > kListActive || list->topLine < 1) {
    return Damaged(list);
  }
  list->selLines = NewHandle(Size(list->selCount) * Size(sizeof(SInt32)));
  if (list->selLines == nullptr) {
    std::memset(static_cast<void*>(list), 0, sizeof(ListRecord));
    return memFullErr;
  }
  std::vector<UInt8> stored(size_t(list->selCount) * 4);
  if (!stored.empty()) err = source.read(source.context, stored.data(), UInt32(stored.size()));
  SInt32 previous = 0;
  for (SInt32 i = 0; err == noErr && i < list->selCount; ++i) {
    const SInt32 line = nble::GetI32(stored.data() + 4 * i);
    if (line <= previous || line > list->lineCount) {
      DisposeHandle(list->selLines);
      return Damaged(list);
    }
    reinterpret_cast<SInt32*>(*list->selLines)[i] = line;
    previous = line;
  }
  UInt8 countBytes[4];
  if (err == noErr) err = source.read(source.context, countBytes, 4);
  const UInt32 bitBytes = err == noErr ? nble::GetU32(countBytes) : 0;
  if (err == noErr && bitBytes > 0) {
    if (bitBytes > kMaxBitBytes) {
      DisposeHandle(list->selLines);
      return Damaged(list);
    }
    list->selectableBits = NewHandle(Size(bitBytes));
    if (list->selectableBits == nullptr) {
      err = memFullErr;
    } else {
      err = source.read(source.context, *list->selectableBits, bitBytes);
    }
  }
  if (err != noErr) {
    if (list->selLines != nullptr) DisposeHandle(list->selLines);
    if (list->selectableBits != nullptr) DisposeHandle(list->selectableBits);
    std::memset(static_cast<void*>(list), 0, sizeof(ListRecord));
  }
  return err;
}

}  // namespace nblist

extern "C" {

OSErr WriteListRecord(const ListRecord* list, ObjectID stream, Handle fontTable) {
  if (list == nullptr) return paramErr;
  FlattenFont(fontTable, list->fontNum);
  std::vector<UInt8> out(kHeaderSize, 0);
  UInt8* h = out.data();
  nble::PutU32(h, kListTag);
  nble::PutU32(h + 4, kListVersion);
  nble::PutI16(h + 8, list->topLine);
  nble::PutI16(h + 12, list->listRect.top);
  nble::PutI16(h + 14, list->listRect.left);
  nble::PutI16(h + 16, list->listRect.bottom);
  nble::PutI16(h + 18, list->listRect.right);
  nble::PutI16(h + 20, list->lineHeight);
  nble::PutI16(h + 22, list->fontNum);
  nble::PutI16(h + 24, list->fontSize);
  nble::PutU32(h + 26, list->state);
  h[30] = list->multiple;
  h[31] = list->toggle;
  h[32] = list->keepRect;
  nble::PutI16(h + 34, list->topOffset);
  nble::PutI16(h + 36, list->bottomOverhang);
  h[38] = list->growBox;
  nble::PutI16(h + 40, list->lineCount);
  nble::PutI16(h + 42, list->rangeFirst);
  nble::PutI16(h + 44, list->rangeLast);
  const SInt16 selCount = list->selLines == nullptr ? 0 : list->selCount;
  nble::PutI16(h + 46, selCount);
  for (SInt32 i = 0; i < selCount; ++i) {
    nble::AppendI32(&out, reinterpret_cast<const SInt32*>(*list->selLines)[i]);
  }
  const UInt32 bitBytes = list->selectableBits == nullptr ? 0 : UInt32(GetHandleSize(list->selectableBits));
  nble::AppendU32(&out, bitBytes);
  if (bitBytes > 0) {
    const UInt8* bits = reinterpret_cast<const UInt8*>(*list->selectableBits);
    out.insert(out.end(), bits, bits + bitBytes);
  }
  return DataStreamWrite(stream, out.data(), UInt32(out.size()));
}

OSErr ReadListRecord(ObjectID stream, Handle fontTable, ListRecord* list) {
  return nblist::ReadListRecordFrom(nblist::FromStream(&stream), fontTable, list);
}

}  // extern "C"
