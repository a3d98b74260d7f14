/*
** The font table of a container: font numbers are not the same from one
** run (or machine) to the next, so a document stores, for every font its
** objects name, the font's name in the container's string store beside the
** number it was written with, and maps the written numbers to this run's on
** reading. Layout: a 32-byte header {capacity, count, checksum, store, 16
** zero bytes}, then 8-byte entries {u32 name slot, u16 written number, u16
** current number}, all little-endian as documents store them.
*/
#include <algorithm>
#include <cstring>

#include "foundation/memory_wrappers.h"
#include "foundation/numeric_helpers.h"
#include "om_flatten.h"
#include "platform/fonts/fonts.h"
#include "platform/memory/memory.h"
#include "platform/little_endian.h"

namespace {

constexpr size_t kCapacity = 0;
constexpr size_t kCount = 4;
constexpr size_t kChecksum = 8;
constexpr size_t kStoreField = 12;

unsigned char* Bytes(Handle table) { return reinterpret_cast<unsigned char*>(*table); }

/* Entries the handle really holds, whatever its count says. */
UInt32 EntryCount(Handle table) {
  Size size = GetHandleSize(table);
  if (size < Size(kFontTableHeaderSize)) return 0;
  UInt32 fits = UInt32((size - kFontTableHeaderSize) / kFontTableEntrySize);
  return std::min(nble::GetU32(Bytes(table) + kCount), fits);
}

unsigned char* Entry(Handle table, UInt32 i) {
  return Bytes(table) + kFontTableHeaderSize + size_t(i) * kFontTableEntrySize;
}

/* The store lives in memory only; its handle is kept beside the header's word. */
StringStore StoreOf(Handle table) {
  StringStore store = nullptr;
  std::memcpy(&store, Bytes(table) + kFontTableHeaderSize - sizeof store, sizeof store);
  return store;
}

void SetStore(Handle table, StringStore store) {
  nble::PutU32(Bytes(table) + kStoreField, 0);
  std::memcpy(Bytes(table) + kFontTableHeaderSize - sizeof store, &store, sizeof store);
}

}  // namespace

extern "C" {

Handle FontTableNew(StringStore store) {
  Handle table = NiceNewHandleClear(Size(kFontTableHeaderSize + kFontTableGrowth * kFontTableEntrySize));
  if (table == nullptr) return nullptr;
  nble::PutU32(Bytes(table) + kCapacity, kFontTableGrowth);
  SetStore(table, store);
  return table;
}

void FontTableDispose(Handle* table) {
  if (table == nullptr || *table == nullptr) return;
  StringStore store = StoreOf(*table);
  for (UInt32 i = 0; i < EntryCount(*table); ++i) {
    UInt32 name = nble::GetU32(Entry(*table, i));
    SSDisposeWString(store, &name);
  }
  DisposeHandle(*table);
  *table = nullptr;
}

void FlattenFont(Handle table, SInt16 font) {
  if (table == nullptr || *table == nullptr) return;
  UInt32 count = EntryCount(table);
  for (UInt32 i = 0; i < count; ++i) {
    if (nble::GetI16(Entry(table, i) + 4) == font) return;
  }
  UInt32 capacity = UInt32((GetHandleSize(table) - kFontTableHeaderSize) / kFontTableEntrySize);
  if (count >= capacity) {
    capacity = count + kFontTableGrowth;
    if (NiceSetHandleSize(table, Size(kFontTableHeaderSize + capacity * kFontTableEntrySize)) != noErr) return;
    nble::PutU32(Bytes(table) + kCapacity, capacity);
  }
  Str255 name;
  GetFontName(font, name);
  UInt32 slot = SSNewPString(StoreOf(table), name);
  unsigned char* e = Entry(table, count);
  nble::PutU32(e, slot);
  nble::PutI16(e + 4, font);
  nble::PutI16(e + 6, font);
  nble::PutU32(Bytes(table) + kCount, count + 1);
}

SInt16 UnflattenFont(Handle table, SInt16 storedFont) {
  if (table != nullptr && *table != nullptr) {
    for (UInt32 i = 0; i < EntryCount(table); ++i) {
      if (nble::GetI16(Entry(table, i) + 4) == storedFont) return nble::GetI16(Entry(table, i) + 6);
    }
  }
  return LMGetSysFontFam();
}

void FontTableResolveNumbers(Handle table) {
  if (table == nullptr || *table == nullptr) return;
  StringStore store = StoreOf(table);
  for (UInt32 i = 0; i < EntryCount(table); ++i) {
    Str255 name;
    SSGetString(store, nble::GetU32(Entry(table, i)), name);
    int16_t number = 0;
    GetFNum(name, &number);
    nble::PutI16(Entry(table, i) + 6, number);
  }
}

OMStatus ReadFontTable(Handle* table, ObjectID stream, StringStore store) {
  *table = nullptr;
  Handle read = nullptr;
  OMStatus status = ReadHandleFromStream(stream, &read);
  if (status != kOMDone) return status;
  /* Every file this system writes holds a table: none, or one too short
     for its own header or count, is damage. */
  if (read == nullptr || GetHandleSize(read) < Size(kFontTableHeaderSize) ||
      nble::GetU32(Bytes(read) + kCount) > EntryCount(read) ||
      ChecksumHandle(read, Bytes(read) + kChecksum) != nble::GetU32(Bytes(read) + kChecksum)) {
    if (read != nullptr) DisposeHandle(read);
    return kOMTableDamaged;
  }
  SetStore(read, store);
  *table = read;
  return kOMDone;
}

OMStatus WriteFontTable(Handle table, ObjectID stream) {
  if (table == nullptr || *table == nullptr) return WriteHandleToStream(stream, nullptr);
  UInt32 count = EntryCount(table);
  SetHandleSize(table, Size(kFontTableHeaderSize + count * kFontTableEntrySize));
  StringStore store = StoreOf(table);
  nble::PutU32(Bytes(table) + kCapacity, count);
  nble::PutU32(Bytes(table) + kCount, count);
  SetStore(table, nullptr);
  nble::PutU32(Bytes(table) + kChecksum, ChecksumHandle(table, Bytes(table) + kChecksum));
  OMStatus status = WriteHandleToStream(stream, table);
  SetStore(table, store);
  return status;
}

}  // extern "C"
