/*
** Index arrays.
**
** Invariant: the operations that grow or shrink an index keep the handle's
** size equal to count x 4; they grow by exactly one entry (no spare
** capacity), so an index costs its entries and nothing more. A failed growth
** leaves count and entries as they were. Operations that take an entry count
** never read past the handle's size, whatever count they are given, and those
** that take no count use the handle's size (a nil handle is empty).
*/
#include "index.h"

#include <algorithm>
#include <cstring>

#include "memory_wrappers.h"

namespace {

constexpr Size kEntrySize = sizeof(UInt32);

UInt32 EntriesIn(Handle index) {
  if (index == nullptr || *index == nullptr) return 0;
  return UInt32(GetHandleSize(index) / kEntrySize);
}

UInt32 Usable(UInt32 n, Handle index) { return std::min(n, EntriesIn(index)); }

UInt32 EntryAt(Handle index, UInt32 zeroBased) {
  UInt32 value;
  std::memcpy(&value, *index + size_t(zeroBased) * kEntrySize, kEntrySize);
  return value;
}

void SetEntryAt(Handle index, UInt32 zeroBased, UInt32 value) {
  std::memcpy(*index + size_t(zeroBased) * kEntrySize, &value, kEntrySize);
}

bool Grow(Handle index, UInt32 count) {
  return index != nullptr && NiceSetHandleSize(index, Size((count + 1) * kEntrySize)) == noErr;
}

struct IndexSortContext {
  Handle index;
  bool ascending;
};

Boolean IndexLess(SortRecord* record, SInt32 i, SInt32 j) {
  auto* context = static_cast<IndexSortContext*>(record->context);
  SInt32 a = SInt32(EntryAt(context->index, UInt32(i - 1)));
  SInt32 b = SInt32(EntryAt(context->index, UInt32(j - 1)));
  return context->ascending ? a < b : a > b;
}

void IndexSwap(SortRecord* record, SInt32 i, SInt32 j) {
  auto* context = static_cast<IndexSortContext*>(record->context);
  UInt32 a = EntryAt(context->index, UInt32(i - 1));
  SetEntryAt(context->index, UInt32(i - 1), EntryAt(context->index, UInt32(j - 1)));
  SetEntryAt(context->index, UInt32(j - 1), a);
}

/* Positions sorted by the entries they point at, for the duplicate squeeze. */
struct PositionSortContext {
  Handle index;
  Handle positions;
};

Boolean PositionLess(SortRecord* record, SInt32 i, SInt32 j) {
  auto* context = static_cast<PositionSortContext*>(record->context);
  UInt32 pi = EntryAt(context->positions, UInt32(i - 1));
  UInt32 pj = EntryAt(context->positions, UInt32(j - 1));
  return SInt32(EntryAt(context->index, pi - 1)) < SInt32(EntryAt(context->index, pj - 1));
}

void PositionSwap(SortRecord* record, SInt32 i, SInt32 j) {
  auto* context = static_cast<PositionSortContext*>(record->context);
  UInt32 a = EntryAt(context->positions, UInt32(i - 1));
  SetEntryAt(context->positions, UInt32(i - 1), EntryAt(context->positions, UInt32(j - 1)));
  SetEntryAt(context->positions, UInt32(j - 1), a);
}

}  // namespace

extern "C" {

void AppendToIndex(UInt32 value, UInt32* count, Handle index) {
  if (!Grow(index, *count)) return;
  SetEntryAt(index, *count, value);
  ++*count;
}

void AppendToOrCreateIndex(UInt32 value, UInt32* count, Handle* index) {
  if (NiceNewOrSetHandleSize(index, Size((*count + 1) * kEntrySize)) != noErr) return;
  SetEntryAt(*index, *count, value);
  ++*count;
}

void InsertInIndex(UInt32 value, UInt32 position, UInt32* count, Handle index) {
  if (position > *count || !Grow(index, *count)) return;
  std::memmove(*index + size_t(position + 1) * kEntrySize, *index + size_t(position) * kEntrySize,
               size_t(*count - position) * kEntrySize);
  SetEntryAt(index, position, value);
  ++*count;
}

OSErr RemoveEntryFromIndex(UInt32 position, UInt32* count, Handle index) {
  if (position < 1 || position > *count || position > EntriesIn(index)) return noErr;
  std::memmove(*index + size_t(position - 1) * kEntrySize, *index + size_t(position) * kEntrySize,
               size_t(*count - position) * kEntrySize);
  --*count;
  return NiceSetHandleSize(index, Size(*count * kEntrySize));
}

void RemoveFromIndex(UInt32 value, UInt32* count, Handle index) {
  SInt32 position = LookupIndex(value, *count, index);
  if (position > 0) RemoveEntryFromIndex(UInt32(position), count, index);
}

Boolean IsInIndex(UInt32 value, UInt32 n, Handle index) { return LookupIndex(value, n, index) > 0; }

Boolean IndicesIntersect(Handle a, Handle b) {
  UInt32 na = EntriesIn(a), nb = EntriesIn(b);
  for (UInt32 i = 0; i < na; ++i) {
    if (IsInIndex(EntryAt(a, i), nb, b)) return kTrue;
  }
  return kFalse;
}

SInt32 LookupIndex(UInt32 value, UInt32 n, Handle index) {
  n = Usable(n, index);
  for (UInt32 i = 0; i < n; ++i) {
    if (EntryAt(index, i) == value) return SInt32(i + 1);
  }
  return 0;
}

void MergeIndicesUnique(UInt32 nA, Handle a, UInt32* countB, Handle b) {
  nA = Usable(nA, a);
  for (UInt32 i = 0; i < nA; ++i) {
    UInt32 value = EntryAt(a, i);
    if (!IsInIndex(value, *countB, b)) AppendToIndex(value, countB, b);
  }
}

void SqueezeOutZeroEntries(UInt32* count, Handle index) {
  UInt32 n = Usable(*count, index);
  UInt32 kept = 0;
  for (UInt32 i = 0; i < n; ++i) {
    UInt32 value = EntryAt(index, i);
    if (value != 0) SetEntryAt(index, kept++, value);
  }
  if (kept == n) return;
  *count = kept;
  NiceSetHandleSize(index, Size(kept * kEntrySize));
}

void SqueezeOutIndexDuplicates(UInt32* count, Handle index) {
  UInt32 n = Usable(*count, index);
  if (n < 2) return;
  Handle positions = NiceNewHandle(Size(n * kEntrySize));
  Handle marks = NiceNewHandleClear(Size(n));
  if (positions == nullptr || marks == nullptr) {
    DisposeAndClear(&positions);
    DisposeAndClear(&marks);
    return;
  }
  for (UInt32 i = 0; i < n; ++i) SetEntryAt(positions, i, i + 1);
  PositionSortContext context = {index, positions};
  SortRecord record = {SInt32(n), PositionLess, PositionSwap, &context, 0};
  QuickSort(&record);
  UInt32 previous = EntryAt(index, EntryAt(positions, 0) - 1);
  for (UInt32 i = 1; i < n; ++i) {
    UInt32 position = EntryAt(positions, i);
    UInt32 value = EntryAt(index, position - 1);
    if (value == previous) {
      (*marks)[position - 1] = 1;
    } else {
      previous = value;
    }
  }
  UInt32 kept = 0;
  for (UInt32 i = 0; i < n; ++i) {
    if ((*marks)[i] == 0) SetEntryAt(index, kept++, EntryAt(index, i));
  }
  DisposeAndClear(&positions);
  DisposeAndClear(&marks);
  if (kept == n) return;
  *count = kept;
  NiceSetHandleSize(index, Size(kept * kEntrySize));
}

/* The handle is read afresh for every entry: a callback may move it. */
SInt32 DoToEach(IndexAction action, UInt32 n, Handle index, void* context) {
  for (UInt32 i = 0; i < n && i < EntriesIn(index); ++i) action(EntryAt(index, i), context);
  return SInt32(n);
}

void DoToEachLastFirst(IndexAction action, UInt32 n, Handle index, void* context) {
  for (UInt32 i = n; i > 0; --i) {
    if (i <= EntriesIn(index)) action(EntryAt(index, i - 1), context);
  }
}

UInt32 FirstIndexSuchThat(IndexPredicate predicate, UInt32 n, Handle index, void* context) {
  for (UInt32 i = 0; i < n && i < EntriesIn(index); ++i) {
    UInt32 entry = EntryAt(index, i);
    if ((predicate(entry, context) & 0xFF) != 0) return entry;
  }
  return 0;
}

UInt32 LastIndexSuchThat(IndexPredicate predicate, UInt32 n, Handle index, void* context) {
  for (UInt32 i = n; i > 0; --i) {
    if (i > EntriesIn(index)) continue;
    UInt32 entry = EntryAt(index, i - 1);
    if ((predicate(entry, context) & 0xFF) != 0) return entry;
  }
  return 0;
}

void SortIndex(UInt32 n, Handle index, Boolean ascending) {
  n = Usable(n, index);
  if (n < 2) return;
  IndexSortContext context = {index, ascending != 0};
  SortRecord record = {SInt32(n), IndexLess, IndexSwap, &context, 0};
  QuickSort(&record);
}

/* Descending signed order: a larger value lies to the left. */
void FindInSortedIndex(UInt32 value, UInt32 n, Handle index, SInt32* found, SInt32* insertAt) {
  n = Usable(n, index);
  *found = 0;
  *insertAt = 1;
  if (n == 0) return;
  SInt32 x = SInt32(value);
  SInt32 lo = 1, hi = SInt32(n), mid = 1;
  int last = 0;
  while (lo <= hi) {
    mid = (lo + hi) >> 1;
    SInt32 v = SInt32(EntryAt(index, UInt32(mid - 1)));
    if (x > v) {
      last = 1;
      hi = mid - 1;
    } else if (x < v) {
      last = -1;
      lo = mid + 1;
    } else {
      last = 0;
      break;
    }
  }
  if (last > 0) {
    *insertAt = mid;
  } else if (last == 0) {
    *found = mid;
    *insertAt = mid;
  } else {
    *insertAt = mid + 1;
  }
}

Boolean IsInSortedIndex(UInt32 value, const UInt32* count, Handle index) {
  SInt32 found, insertAt;
  FindInSortedIndex(value, *count, index, &found, &insertAt);
  return found != 0;
}

OSErr AddToSortedIndex(UInt32 value, UInt32* count, Handle* index) {
  if (*index == nullptr) {
    *index = NiceNewHandle(0);
    if (*index == nullptr) return memFullErr;
    *count = 0;
  }
  SInt32 found, insertAt;
  FindInSortedIndex(value, *count, *index, &found, &insertAt);
  if (found == 0) InsertInIndex(value, UInt32(insertAt - 1), count, *index);
  return noErr;
}

}  // extern "C"
