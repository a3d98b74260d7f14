/*
** Hierarchical lists: an outline of entries kept flat in pre-order (the
** subtree of entry e is the run after e of entries deeper than e), headings
** reached through a slot map without searching, and a line index from the
** list control's lines to the entries that closed headings do not hide.
**
** Invariants every change keeps: entries stay in pre-order with the first
** entry at depth 1 and no entry more than one level below the one before;
** a heading's childCount is the number of its direct children (adding
** raises it, removing lowers it); a used slot maps to an entry that exists;
** a link that named a removed entry becomes 0. The line index is rebuilt by
** every query that reads it while the list is marked changed.
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/memory/memory.h"
#include "string_store.h"
#include "dialogs/list_internal.h"

using namespace nblist;

namespace {

// Slots are added five at a time, so most new headings need no resize of the map.
constexpr SInt16 kSlotGrowth = 5;
// Entry numbers travel as SInt16, with 0 meaning none, so this is the highest usable number.
constexpr SInt16 kMaxEntries = 32767;

HierarchicalRecord& R(HierarchicalList h) { return **h; }

HierarchicalEntry* Entries(HierarchicalList h) {
  return R(h).entries == nullptr ? nullptr : reinterpret_cast<HierarchicalEntry*>(*R(h).entries);
}
/* Entry e, 1-based. */
HierarchicalEntry& E(HierarchicalList h, SInt32 e) { return Entries(h)[e - 1]; }

UInt16* Slots(HierarchicalList h) {
  return R(h).headingMap == nullptr ? nullptr : reinterpret_cast<UInt16*>(*R(h).headingMap);
}

bool Usable(HierarchicalList h) { return ValidHierarchicalList(h); }

// Takes the wider type so that callers can test a computed number before narrowing it.
bool InRange(HierarchicalList h, SInt32 e) { return e >= 1 && e <= R(h).entryCount; }

// The last entry of the run deeper than e, or e itself when it has no children. With depths 1, 2,
// 3, 2, 1 entry 1 ends at 4 and entry 2 at 3. The entry must be in range; j is wider so that it
// can step past entry 32767.
SInt16 SubtreeEnd(HierarchicalList h, SInt16 e) {
  SInt32 j = e + 1;
  while (j <= R(h).entryCount && E(h, j).depth > E(h, e).depth) ++j;
  return SInt16(j - 1);
}

/* Grows a handle (made when nil) to `bytes`; false when memory fails, the
   handle unchanged. */
bool SizeHandle(Handle* h, Size bytes) {
  if (*h == nullptr) {
    *h = NewHandle(bytes);
    return *h != nullptr;
  }
  SetHandleSize(*h, bytes);
  return MemError() == noErr && GetHandleSize(*h) == bytes;
}

void RebuildIfStale(HierarchicalList h) {
  if (R(h).indexStale) BuildHierarchicalLineIndex(h);
}

// Slot 0 appends a top-level entry; any other slot makes the new entry the last child of that
// heading. With depths 1, 2, 1 and entry 1 as parent, the new entry becomes number 3 at depth 2
// and the old entry 3 becomes 4. Returns the new entry number, or 0 on failure.
SInt16 AddEntry(HierarchicalList h, SInt16 parentSlot, UInt32 refcon) {
  if (parentSlot < 0 || parentSlot > R(h).headingSlots || R(h).entryCount >= kMaxEntries) return 0;
  SInt16 pos = SInt16(R(h).entryCount + 1);
  SInt16 depth = 1;
  SInt16 parent = 0;
  if (parentSlot > 0) {
    parent = SInt16(Slots(h)[parentSlot - 1]);
    // An unused slot holds 0 and fails here, so nothing can be added under a removed heading.
    if (!InRange(h, parent)) return 0;
    pos = SInt16(SubtreeEnd(h, parent) + 1);
    depth = SInt16(E(h, parent).depth + 1);
  }
  // The handle is resized through a local copy, because the record's own block may move when
  // memory is allocated, and is stored back only on success.
  Handle entries = R(h).entries;
  if (!SizeHandle(&entries, Size(R(h).entryCount + 1) * Size(sizeof(HierarchicalEntry)))) return 0;
  R(h).entries = entries;
  HierarchicalEntry* all = Entries(h);
  // Opens a gap at pos using the count before it is raised. Appending gives a length of 0 and
  // moves nothing.
  std::memmove(all + pos, all + pos - 1, size_t(R(h).entryCount - pos + 1) * sizeof(HierarchicalEntry));
  all[pos - 1] = HierarchicalEntry{0, 0, 0, depth, 0, refcon};
  ++R(h).entryCount;
  // Headings at or after the gap moved down by one. Empty slots hold 0, below any pos, and the
  // parent lies before the gap, so its number still holds for the childCount step.
  for (SInt32 s = 0; s < R(h).headingSlots; ++s) {
    if (Slots(h)[s] >= pos) ++Slots(h)[s];
  }
  if (parent != 0) ++E(h, parent).childCount;
  R(h).indexStale = 1;
  return pos;
}

/* Comparing two siblings by name: one string-store index per entry. */
struct NameSortData {
  // The names are indexed by entry number as it stood before sorting; SortGroup's order of work
  // keeps that lookup valid.
  StringStore store;
  Handle names; /* UInt32 per entry */
};

// i and j are 1-based places in the sibling list, which holds entry numbers. With siblings 1, 4,
// 6, place 2 is entry 4 and its name is names[3]. Equal names are not less.
Boolean LessByName(SortRecord* record, SInt32 i, SInt32 j) {
  auto* context = static_cast<HierSortContext*>(record->context);
  auto* data = static_cast<NameSortData*>(context->data);
  const UInt16* siblings = reinterpret_cast<UInt16*>(*context->siblings);
  const UInt32* names = reinterpret_cast<UInt32*>(*data->names);
  return SSCompareStrings(data->store, names[siblings[i - 1] - 1], names[siblings[j - 1] - 1]) == -1;
}

// Only the entry numbers trade places during the sort; SortGroup moves the entries themselves
// afterwards.
void SwapSiblings(SortRecord* record, SInt32 i, SInt32 j) {
  auto* context = static_cast<HierSortContext*>(record->context);
  UInt16* siblings = reinterpret_cast<UInt16*>(*context->siblings);
  std::swap(siblings[i - 1], siblings[j - 1]);
}

/* Sorts the sibling group starting at `first` (children of a heading with
   two or more children first); false when memory fails. */
bool SortGroup(HierarchicalList h, SInt16 first, HierLessProc less, void* data) {
  const SInt16 depth = E(h, first).depth;
  std::vector<UInt16> found;
  SInt32 j = first;
  for (; j <= R(h).entryCount && E(h, j).depth >= depth; ++j) {
    if (E(h, j).depth != depth) continue;
    found.push_back(UInt16(j));
    if (E(h, j).childCount >= 2 && j + 1 <= R(h).entryCount && E(h, j + 1).depth > depth) {
      // Sorting a child group first rearranges entries only inside that heading's run. The
      // siblings at this level keep their numbers, so found and any data indexed by entry number
      // still match them.
      if (!SortGroup(h, SInt16(j + 1), less, data)) return false;
    }
  }
  const SInt32 end = j - 1;
  if (found.size() < 2) return true;
  Handle siblings = NewHandle(Size(found.size() * sizeof(UInt16)));
  if (siblings == nullptr) return false;
  std::memcpy(*siblings, found.data(), found.size() * sizeof(UInt16));
  HierSortContext context{h, SInt16(found.size()), siblings, data};
  SortRecord record{SInt32(found.size()), less, SwapSiblings, &context, 0};
  QuickSort(&record);
  // Whole subtrees are gathered in the new order before anything is overwritten. If siblings 2
  // (with child 3) and 4 sort as 4, 2, the entries are collected as 4, 2, 3 and copied back over 2
  // to 4. The subtrees exactly fill first to end, so the copy fits.
  std::vector<HierarchicalEntry> sorted;
  sorted.reserve(size_t(end - first + 1));
  const UInt16* order = reinterpret_cast<UInt16*>(*siblings);
  for (size_t k = 0; k < found.size(); ++k) {
    SInt16 from = 0;
    SInt16 to = 0;
    FirstNLastElementsThisSubtree(h, SInt16(order[k]), &from, &to);
    for (SInt32 e = from; e <= to; ++e) sorted.push_back(E(h, e));
  }
  DisposeHandle(siblings);
  std::copy(sorted.begin(), sorted.end(), Entries(h) + first - 1);
  return true;
}

}  // namespace

extern "C" {

// The cleared record has no entries, slots or line index; the first additions and the first index
// build create those handles.
HierarchicalList NewHierarchicalList(void) {
  Handle raw = NewHandleClear(sizeof(HierarchicalRecord));
  if (raw == nullptr) return nullptr;
  auto h = reinterpret_cast<HierarchicalList>(raw);
  R(h).tag = kHierTag;
  R(h).indexStale = 1;
  return h;
}

Boolean ValidHierarchicalList(HierarchicalList h) {
  if (h == nullptr || *h == nullptr) return false;
  // The size is checked before the tag, so a block too short for the record is never read as one.
  if (GetHandleSize(reinterpret_cast<Handle>(h)) < Size(sizeof(HierarchicalRecord))) return false;
  return R(h).tag == kHierTag;
}

// Frees the three inner handles before the record that holds them, then clears the caller's
// variable so a repeated call does nothing.
void TossHierarchicalList(HierarchicalList* h) {
  if (h == nullptr || *h == nullptr) return;
  for (Handle inner : {R(*h).headingMap, R(*h).entries, R(*h).lineIndex}) {
    if (inner != nullptr) DisposeHandle(inner);
  }
  DisposeHandle(reinterpret_cast<Handle>(*h));
  *h = nullptr;
}

// Copying the record copies only the values of its inner handles, so at first both lists share
// them. Each is then replaced by a copy of its own, after which the lists can change
// independently.
HierarchicalList DuplicateHierarchicalList(HierarchicalList h) {
  if (!Usable(h)) return nullptr;
  Handle copy = reinterpret_cast<Handle>(h);
  if (HandToHand(&copy) != noErr) return nullptr;
  auto dup = reinterpret_cast<HierarchicalList>(copy);
  Handle* inner[] = {&R(dup).headingMap, &R(dup).entries, &R(dup).lineIndex};
  bool failed = false;
  for (Handle* part : inner) {
    if (*part == nullptr) continue;
    // After one failure the remaining handles are cleared rather than copied. They still name the
    // original's blocks, and TossHierarchicalList would otherwise dispose those along with the
    // duplicate.
    if (failed || HandToHand(part) != noErr) {
      *part = nullptr;
      failed = true;
    }
  }
  if (failed) {
    TossHierarchicalList(&dup);
    return nullptr;
  }
  return dup;
}

// Returns a slot number, not an entry number: the slot stays with the heading while additions and
// removals renumber the entries. The first empty slot is reused before the map grows.
SInt16 NewHierarchicalHeading(HierarchicalList h, SInt16 parentSlot, UInt32 refcon) {
  if (!Usable(h) || parentSlot < 0 || parentSlot > R(h).headingSlots) return 0;
  SInt16 slot = 0;
  for (SInt16 s = 1; s <= R(h).headingSlots && slot == 0; ++s) {
    if (Slots(h)[s - 1] == 0) slot = s;
  }
  if (slot == 0) {
    if (R(h).headingSlots > kMaxEntries - kSlotGrowth) return 0;
    const SInt16 had = R(h).headingSlots;
    Handle map = R(h).headingMap;
    if (!SizeHandle(&map, Size(had + kSlotGrowth) * Size(sizeof(UInt16)))) return 0;
    R(h).headingMap = map;
    // Zero marks a slot as free, and the bytes gained by growing are not cleared for us. Growing
    // from 5 slots clears 6 to 10 and hands out 6.
    std::memset(Slots(h) + had, 0, size_t(kSlotGrowth) * sizeof(UInt16));
    R(h).headingSlots = SInt16(had + kSlotGrowth);
    slot = SInt16(had + 1);
  }
  // The slot is filled only after the entry exists. On failure it still holds 0 and stays free, so
  // nothing needs undoing.
  const SInt16 entry = AddEntry(h, parentSlot, refcon);
  if (entry == 0) return 0;
  Slots(h)[slot - 1] = UInt16(entry);
  return slot;
}

SInt16 NewHierarchicalEntry(HierarchicalList h, SInt16 parentSlot, UInt32 refcon) {
  if (!Usable(h)) return 0;
  return AddEntry(h, parentSlot, refcon);
}

SInt16 MapHeadingToEntry(HierarchicalList h, SInt16 slot) {
  if (!Usable(h) || slot < 1 || slot > R(h).headingSlots) return 0;
  return SInt16(Slots(h)[slot - 1]);
}

// Removes the entry with its whole subtree, then renumbers links and slots to match.
void RemoveHierarchicalEntry(HierarchicalList h, SInt16 entry) {
  if (!Usable(h) || !InRange(h, entry)) return;
  const SInt16 last = SubtreeEnd(h, entry);
  const SInt16 size = SInt16(last - entry + 1);
  // In pre-order the nearest earlier entry of lesser depth is the parent. Only its count drops; a
  // top-level entry finds none.
  for (SInt32 e = entry - 1; e >= 1; --e) {
    if (E(h, e).depth < E(h, entry).depth) {
      if (E(h, e).childCount > 0) --E(h, e).childCount;
      break;
    }
  }
  // Removing entries 3 to 4 turns a link to 3 into 0 and a link to 6 into 4, while a link to 2
  // stays.
  for (SInt32 e = 1; e <= R(h).entryCount; ++e) {
    UInt16& link = E(h, e).link;
    if (link >= entry && link <= last) {
      link = 0;
    } else if (link > last) {
      link = UInt16(link - size);
    }
  }
  for (SInt32 s = 0; s < R(h).headingSlots; ++s) {
    UInt16& target = Slots(h)[s];
    if (target >= entry && target <= last) {
      // The slot becomes free, so NewHierarchicalHeading may hand out the same number again for
      // another heading.
      target = 0;
    } else if (target > last) {
      target = UInt16(target - size);
    }
  }
  HierarchicalEntry* all = Entries(h);
  std::memmove(all + entry - 1, all + last, size_t(R(h).entryCount - last) * sizeof(HierarchicalEntry));
  R(h).entryCount = SInt16(R(h).entryCount - size);
  SetHandleSize(R(h).entries, Size(R(h).entryCount) * Size(sizeof(HierarchicalEntry)));
  R(h).indexStale = 1;
}

void RemoveHeadingsKeepingElements(HierarchicalList h) {
  if (!Usable(h)) return;
  // Flattening comes first: with every entry at depth 1 a subtree is a single entry, so the
  // removals below take the headings and spare their children.
  for (SInt32 e = 1; e <= R(h).entryCount; ++e) {
    HierarchicalEntry& x = E(h, e);
    x.depth = 1;
    x.childCount = 0;
    x.link = 0;
    x.open = 0;
  }
  for (SInt16 s = 1; s <= R(h).headingSlots; ++s) {
    // Read afresh on each turn, because every removal renumbers the entries that the later slots
    // name.
    const SInt16 entry = SInt16(Slots(h)[s - 1]);
    if (entry != 0) RemoveHierarchicalEntry(h, entry);
  }
  R(h).indexStale = 1;
}

SInt16 ValidHeadingCount(HierarchicalList h) {
  if (!Usable(h)) return 0;
  SInt16 used = 0;
  for (SInt32 s = 0; s < R(h).headingSlots; ++s) used = SInt16(used + (Slots(h)[s] != 0 ? 1 : 0));
  return used;
}

void OpenAllHeadings(HierarchicalList h) {
  if (!Usable(h)) return;
  for (SInt32 e = 1; e <= R(h).entryCount; ++e) {
    if (E(h, e).childCount > 0) E(h, e).open = 1;
  }
  R(h).indexStale = 1;
}

void CloseAllHeadings(HierarchicalList h) {
  if (!Usable(h)) return;
  for (SInt32 e = 1; e <= R(h).entryCount; ++e) {
    if (E(h, e).childCount > 0) E(h, e).open = 0;
  }
  R(h).indexStale = 1;
}

// The index is sized for the case where every entry shows, and lineCountVisible tells how much of
// it is filled. If memory fails the count is 0, so queries find no lines.
void BuildHierarchicalLineIndex(HierarchicalList h) {
  if (!Usable(h)) return;
  Handle index = R(h).lineIndex;
  if (!SizeHandle(&index, Size(R(h).entryCount) * Size(sizeof(UInt16)))) {
    if (index != nullptr) SetHandleSize(index, 0);
    R(h).lineIndex = index;
    R(h).lineCountVisible = 0;
    return;
  }
  R(h).lineIndex = index;
  UInt16* lines = reinterpret_cast<UInt16*>(*index);
  SInt16 count = 0;
  SInt32 e = 1;
  while (e <= R(h).entryCount) {
    lines[count++] = UInt16(e);
    const HierarchicalEntry& x = E(h, e);
    // A closed heading keeps its own line and only its subtree is skipped. With depths 1, 2, 2, 1
    // and entry 1 closed, the lines are entries 1 and 4.
    if (x.childCount > 0 && !x.open) {
      e = SubtreeEnd(h, SInt16(e)) + 1;
    } else {
      ++e;
    }
  }
  R(h).lineCountVisible = count;
}

SInt16 GetLinesElement(HierarchicalList h, SInt16 line) {
  if (!Usable(h)) return 0;
  RebuildIfStale(h);
  if (line < 1 || line > R(h).lineCountVisible) return 0;
  return SInt16(reinterpret_cast<UInt16*>(*R(h).lineIndex)[line - 1]);
}

// Searches line by line, and returns 0 for an entry hidden under a closed heading.
SInt16 GetElementsLineNo(HierarchicalList h, SInt16 entry) {
  if (!Usable(h)) return 0;
  RebuildIfStale(h);
  for (SInt16 n = 1; n <= R(h).lineCountVisible; ++n) {
    if (reinterpret_cast<UInt16*>(*R(h).lineIndex)[n - 1] == UInt16(entry)) return n;
  }
  return 0;
}

void GetHierarchicalEntrysInfo(HierarchicalList h, SInt16 line, HierarchicalEntry* out) {
  if (out == nullptr) return;
  const SInt16 entry = GetLinesElement(h, line);
  if (entry == 0) {
    // A line without an entry clears the whole result except link, which keeps the value the
    // caller put there.
    const UInt16 kept = out->link;
    *out = HierarchicalEntry{};
    out->link = kept;
    return;
  }
  *out = E(h, entry);
}

// Takes a line number and goes by children, not slots: a heading made by NewHierarchicalHeading
// that has no children yet answers false.
Boolean EntryIsAHeading(HierarchicalList h, SInt16 line) {
  const SInt16 entry = GetLinesElement(h, line);
  return entry != 0 && E(h, entry).childCount > 0;
}

void FirstNLastElementsThisSubtree(HierarchicalList h, SInt16 entry, SInt16* outFirst, SInt16* outLast) {
  SInt16 first = 0;
  SInt16 last = 0;
  if (Usable(h) && InRange(h, entry)) {
    first = entry;
    last = SubtreeEnd(h, entry);
  }
  if (outFirst != nullptr) *outFirst = first;
  if (outLast != nullptr) *outLast = last;
}

// Finds the next sibling: deeper entries are passed over and a shallower one ends the search. With
// depths 1, 2, 2, 3, 2 entry 3 leads to 5, but with last at 4 there is none.
Boolean NextElementThisSubtree(HierarchicalList h, SInt16 entry, SInt16 last, SInt16* outNext) {
  if (outNext != nullptr) *outNext = 0;
  if (!Usable(h) || !InRange(h, entry)) return false;
  last = std::min<SInt16>(last, R(h).entryCount);
  for (SInt32 e = entry + 1; e <= last; ++e) {
    if (E(h, e).depth < E(h, entry).depth) return false;
    if (E(h, e).depth == E(h, entry).depth) {
      if (outNext != nullptr) *outNext = SInt16(e);
      return true;
    }
  }
  return false;
}

// Entry 1 is at depth 1, so the group starting there spans the whole list. The index is marked
// even if SortGroup fails, since inner groups may already have been reordered.
void SortHierarchicalList(HierarchicalList h, HierLessProc less, void* data) {
  if (!Usable(h) || less == nullptr || R(h).entryCount < 2) return;
  SortGroup(h, 1, less, data);
  R(h).indexStale = 1;
}

void SortObjectHiearchyByName(HierarchicalList h) {
  if (!Usable(h) || R(h).entryCount < 2) return;
  NameSortData data{SSCreate(), NewHandle(Size(R(h).entryCount) * Size(sizeof(UInt32)))};
  if (data.store != nullptr && data.names != nullptr) {
    // All names are stored, and SSPrep run, before the first comparison. If one name cannot be
    // stored the list keeps its order.
    bool stored = true;
    for (SInt32 e = 1; e <= R(h).entryCount && stored; ++e) {
      Str255 name;
      OMGetNameString(ObjectID(E(h, e).refcon), name);
      const UInt32 k = SSNewPString(data.store, name);
      stored = k != 0;
      reinterpret_cast<UInt32*>(*data.names)[e - 1] = k;
    }
    if (stored) {
      SSPrep(data.store);
      SortHierarchicalList(h, LessByName, &data);
    }
  }
  if (data.store != nullptr) SSDispose(&data.store);
  if (data.names != nullptr) DisposeHandle(data.names);
}

void SyncHierarchySelectionWithList(const ListRecord* list, HierarchicalList h) {
  if (list == nullptr || !Usable(h)) return;
  // All flags are cleared first, so entries without a visible line end up unselected.
  for (SInt32 e = 1; e <= R(h).entryCount; ++e) E(h, e).selected = 0;
  if (list->selLines == nullptr) return;
  for (SInt32 i = 0; i < list->selCount; ++i) {
    const SInt16 entry = GetLinesElement(h, SInt16(reinterpret_cast<SInt32*>(*list->selLines)[i]));
    if (entry != 0) E(h, entry).selected = 1;
  }
}

// Entries hidden under closed headings keep their selected flag but add no line to the list's
// selection.
void SyncListSelectionWithHierarchy(HierarchicalList h, ListRecord* list) {
  if (list == nullptr || !Usable(h)) return;
  ListDeselect(list);
  RebuildIfStale(h);
  const SInt16 lines = R(h).lineCountVisible;
  for (SInt16 n = 1; n <= lines; ++n) {
    const SInt16 entry = GetLinesElement(h, n);
    if (entry != 0 && E(h, entry).selected) AddToListSelection(list, n);
  }
}

// The result has one value per line read, with 0 for a line that has no entry, so positions match
// the input. An empty request returns noErr with a nil handle, so callers must check both; a
// handle returned is theirs to dispose.
OSErr ExtractRefConsFromSelection(HierarchicalList h, SInt32 count, Handle lines, Handle* outRefcons) {
  if (outRefcons == nullptr) return paramErr;
  *outRefcons = nullptr;
  if (count < 1 || lines == nullptr || !Usable(h)) return noErr;
  // The count is cut to the numbers the handle really holds.
  count = std::min<SInt32>(count, SInt32(GetHandleSize(lines) / Size(sizeof(SInt32))));
  Handle refcons = NewHandle(Size(std::max<SInt32>(count, 0)) * Size(sizeof(UInt32)));
  if (refcons == nullptr) return memFullErr;
  for (SInt32 i = 0; i < count; ++i) {
    const SInt32 line = reinterpret_cast<SInt32*>(*lines)[i];
    const SInt16 entry = (line >= 1 && line <= kMaxEntries) ? GetLinesElement(h, SInt16(line)) : 0;
    reinterpret_cast<UInt32*>(*refcons)[i] = entry == 0 ? 0 : E(h, entry).refcon;
  }
  *outRefcons = refcons;
  return noErr;
}

// Searches entries rather than lines, so closed headings hide nothing. If several entries share
// the value, the first in pre-order is returned.
SInt16 FindThisRefconsElement(HierarchicalList h, UInt32 refcon) {
  if (!Usable(h)) return 0;
  for (SInt32 e = 1; e <= R(h).entryCount; ++e) {
    if (E(h, e).refcon == refcon) return SInt16(e);
  }
  return 0;
}

}  // extern "C"
