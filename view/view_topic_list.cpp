/*
** The list of preference topics: 10-byte entries (class, topic number, the
** name's id in a string store) sorted by name in the international order,
** and the list control procedure that draws and names them.
*/
#include <cstring>

#include "list_control.h"
#include "platform/memory/memory.h"
#include "platform/quickdraw/quickdraw.h"
#include "text_fitting.h"
#include "view_set.h"

namespace {

constexpr SInt16 kTextMargin = 5;

/* The entry's bytes, packed as stored. */
void Pack(const StringListEntry& e, UInt8* out) {
  // Fields are copied one at a time because the struct may have padding, while the stored form is
  // 4 + 2 + 4 bytes with the name's id at offset 6, which need not be aligned.
  std::memcpy(out, &e.classID, 4);
  std::memcpy(out + 4, &e.topic, 2);
  std::memcpy(out + 6, &e.name, 4);
}

StringListEntry Unpack(const UInt8* in) {
  StringListEntry e{};
  std::memcpy(&e.classID, in, 4);
  std::memcpy(&e.topic, in + 4, 2);
  std::memcpy(&e.name, in + 6, 4);
  return e;
}

// Entries count from 1, so entry 3 starts at byte 20. The pointer goes into the handle's block:
// take it afresh after a resize, which may move the block.
UInt8* EntryBytes(const StringList* list, SInt32 i) {
  return reinterpret_cast<UInt8*>(*list->entries) + Size(i - 1) * kStringListEntrySize;
}

// Checks the handle's real size as well as the count, so a count larger than the storage never
// leads to a read past its end.
bool Holds(const StringList* list, SInt32 i) {
  return list != nullptr && list->entries != nullptr && i >= 1 && i <= list->count &&
         GetHandleSize(list->entries) >= Size(i) * kStringListEntrySize;
}

const StringList* ListOf(const SortRecord* record) { return static_cast<const StringList*>(record->context); }

}  // namespace

extern "C" {

// Adds at the end without sorting; StringListSort restores the order. The count rises only once
// the storage has grown, so after memFullErr the earlier entries still stand.
OSErr StringListAppend(StringList* list, const StringListEntry* entry) {
  if (list == nullptr || entry == nullptr) return paramErr;
  const Size bytes = Size(list->count + 1) * kStringListEntrySize;
  if (list->entries == nullptr) {
    list->entries = NewHandle(bytes);
    if (list->entries == nullptr) return memFullErr;
  } else {
    SetHandleSize(list->entries, bytes);
    if (MemError() != noErr || GetHandleSize(list->entries) != bytes) return memFullErr;
  }
  ++list->count;
  Pack(*entry, EntryBytes(list, list->count));
  return noErr;
}

Boolean StringListEntryAt(const StringList* list, SInt32 i, StringListEntry* entry) {
  if (entry == nullptr || !Holds(list, i)) return false;
  *entry = Unpack(EntryBytes(list, i));
  return true;
}

void StringListSort(StringList* list) {
  if (list == nullptr || list->entries == nullptr) return;
  SortRecord record{};
  record.count = list->count;
  record.less = StringListCompare;
  record.swap = StringListSwap;
  record.context = list;
  (void)QuickSort(&record);
}

// Frees the entries only, not the record or its string store. The reset fields let the list be
// filled again or disposed of twice.
void StringListDispose(StringList* list) {
  if (list == nullptr) return;
  if (list->entries != nullptr) DisposeHandle(list->entries);
  list->entries = nullptr;
  list->count = 0;
}

// Strictly less: equal names, or an entry that can't be read, give false.
Boolean StringListCompare(SortRecord* record, SInt32 i, SInt32 j) {
  StringListEntry a{}, b{};
  const StringList* list = record == nullptr ? nullptr : ListOf(record);
  if (!StringListEntryAt(list, i, &a) || !StringListEntryAt(list, j, &b)) return false;
  return SSRelString(list->store, a.name, b.name) < 0;
}

void StringListSwap(SortRecord* record, SInt32 i, SInt32 j) {
  const StringList* list = record == nullptr ? nullptr : ListOf(record);
  if (i == j || !Holds(list, i) || !Holds(list, j)) return;
  UInt8 held[kStringListEntrySize];
  std::memcpy(held, EntryBytes(list, i), sizeof held);
  std::memcpy(EntryBytes(list, i), EntryBytes(list, j), sizeof held);
  std::memcpy(EntryBytes(list, j), held, sizeof held);
}

void StringListGetString(const StringList* list, SInt32 i, StringPtr buffer) {
  if (buffer == nullptr) return;
  // Set first, so a bad index or name id yields an empty string.
  buffer[0] = 0;
  StringListEntry e{};
  if (StringListEntryAt(list, i, &e) && SSValidIndex(list->store, e.name)) SSGetString(list->store, e.name, buffer);
}

UInt32 StringListDrawItem(ListProcParams* request) {
  if (request == nullptr || request->list == nullptr) return 1;
  const auto* list = reinterpret_cast<const StringList*>(ListGetClientRef(request->list));
  Str255 name;
  if (request->message == kListDrawLine) {
    StringListGetString(list, request->line, name);
    Rect r = request->lineRect;
    // The whole line is erased before the inset, so the margins are cleared too.
    EraseRect(&r);
    InsetRect(&r, kTextMargin, 0);
    DrawFittedText(name, &r, kJustLeft);
  } else if (request->message == kListLineText) {
    StringListGetString(list, request->line, name);
    // The length byte goes along: a 5-character name copies 6 bytes. The caller's buffer must hold
    // up to 256.
    std::memcpy(request->text, name, size_t(name[0]) + 1);
  }
  return 1;
}

}  // extern "C"
