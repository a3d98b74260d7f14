/*
** Stored references and the object index table.
**
** A stored id is the ObjectID the object had when it was written; the
** index table is the one key from a stored id back to an object. Entries are
** appended in writing order, so the same object appears once per reference
** until the table is compacted; compaction sorts the entries by stored id
** and keeps the first of each id, which is what the halving search of
** message 303 needs. Table words are little-endian, as they are stored.
*/
#include "objects/object_references.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "om_classes.h"
#include "om_container.h"
#include "om_documents.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "foundation/string_store.h"

namespace {

// Records which objects a document refers to, so that stored ids can be resolved later.
// RecordObjectReference appends an index entry and, when a document is saved, ties references into
// other documents to a linked-file number, a foreign entry and sometimes a usage pair.
// CompactObjectIndex then sorts and merges these tables, and ObjectOfStoredId searches a sorted
// index. Entries are numbered from 1, with 0 meaning none. The tables hang off the document's
// record, and growing one may move memory, so the code fetches the record again after such calls.
bool IsProgramWideDocument(ObjectID document) {
  return document == OMGetDefaultDocument() || document == GetPreferencesDocument();
}

constexpr UInt32 kIndexGrowth = 32;
constexpr UInt32 kLinkedGrowth = 8;
constexpr UInt32 kForeignGrowth = 32;
// Every new foreign entry starts with this usage bit; the writer's answer in AskAboutUse replaces
// it for variables that qualify.
constexpr UInt32 kNotOfferedForSubstitution = 0x08;

/* Foreign entry words. */
enum : UInt32 { kForeignClass = 0, kForeignName = 4, kForeignFirstPair = 8, kForeignPairCount = 12,
                // The first-pair word is an entry number in the usage table, and the pair count
                // covers that entry and those directly after it, so an entry's pairs must stay
                // consecutive.
                kForeignUsage = 16, kForeignUsage2 = 20 };

// The result points straight into a handle's block, so it may go stale after any call that can
// allocate or send a message. Fetch it again instead of keeping it.
DocumentRecord* RecordOf(ObjectID document) {
  Handle h = OMGetObjectData(document);
  if (h == nullptr || *h == nullptr || GetHandleSize(h) < Size(sizeof(DocumentRecord))) return nullptr;
  return reinterpret_cast<DocumentRecord*>(*h);
}

// A missing entry reads as 0, the same value that stands for none in these tables.
UInt32 Word(Handle table, UInt32 number, UInt32 entrySize, UInt32 offset) {
  const UInt8* p = ContainerTableEntry(table, number, entrySize);
  return p == nullptr ? 0 : nble::GetU32(p + offset);
}

void SetWord(Handle table, UInt32 number, UInt32 entrySize, UInt32 offset, UInt32 value) {
  UInt8* p = ContainerTableEntry(table, number, entrySize);
  if (p != nullptr) nble::PutU32(p + offset, value);
}

void SetCount(Handle table, UInt32 count) { nble::PutU32(*table + 4, count); }

/* Copies one entry into the next free place of a table made with room. */
UInt32 CopyEntry(Handle to, const UInt8* from, UInt32 entrySize) {
  UInt32 n = ContainerTableCount(to) + 1;
  SetCount(to, n);
  std::memcpy(ContainerTableEntry(to, n, entrySize), from, entrySize);
  return n;
}

// Compaction copies entries but adds none, so a table with the old capacity lets CopyEntry work
// without growing it.
Handle SameCapacity(Handle table, UInt32 entrySize, UInt32 atLeast) {
  UInt32 capacity = table == nullptr ? 0 : nble::GetU32(*table);
  return ContainerNewTable(std::max(capacity, atLeast), entrySize);
}

// Compares the texts, not their numbers, since equal texts may sit in the store under different
// numbers.
bool SamePair(StringStore store, const UInt8* a, const UInt8* b) {
  return SSRelString(store, nble::GetU32(a), nble::GetU32(b)) == 0 &&
         SSRelString(store, nble::GetU32(a + 4), nble::GetU32(b + 4)) == 0;
}

void FreePairTexts(StringStore store, const UInt8* pair) {
  UInt32 first = nble::GetU32(pair), second = nble::GetU32(pair + 4);
  if (store == nullptr) return;
  SSDisposeWString(store, &first);
  SSDisposeWString(store, &second);
}

/* A referenced variable that may be substituted: the writer says how it
   uses it, and its texts become the entry's usage pair. */
void AskAboutUse(ObjectID document, ObjectID writer, ObjectID object, UInt32 f) {
  if (!OMIsMemberOf(object, kTVariableClass) || OMIsMemberOf(object, kTCalcVariableClass) ||
      OMIsMemberOf(object, kTInclusionVariableClass)) {
    return;
  }
  UsageQueryMessage m{};
  m.header.target = writer;
  m.header.code = kOMStringsQuery;
  m.object = object;
  m.stringStore = RecordOf(document)->stringStore;
  // The query starts out zeroed, so whatever the writer leaves unanswered is stored as 0. Handling
  // the message may move memory, hence the fresh record below.
  OMSendMessage(&m.header);
  DocumentRecord* r = RecordOf(document);
  SetWord(r->foreignObjects, f, kContainerForeignEntrySize, kForeignUsage, m.usage);
  SetWord(r->foreignObjects, f, kContainerForeignEntrySize, kForeignUsage2, m.usage2);
  UInt32 pair = 0;
  if (m.texts[0] != 0 && m.texts[1] != 0) {
    Handle usage = r->usagePairs;
    // A local copy of the handle is passed because its address stays valid if the record moves;
    // the result is stored through the record fetched afterwards.
    pair = nbom::AppendTableEntry(&usage, kContainerUsagePairSize, kForeignGrowth);
    r = RecordOf(document);
    r->usagePairs = usage;
  }
  // Reached when a text is missing or the table cannot grow. No pair will hold the texts, so the
  // ones supplied are freed here.
  if (pair == 0) {
    for (UInt32 k : m.texts) {
      if (k != 0 && r->stringStore != nullptr) SSDisposeWString(r->stringStore, &k);
    }
    return;
  }
  UInt8* p = ContainerTableEntry(r->usagePairs, pair, kContainerUsagePairSize);
  nble::PutU32(p, m.texts[0]);
  nble::PutU32(p + 4, m.texts[1]);
  SetWord(r->foreignObjects, f, kContainerForeignEntrySize, kForeignFirstPair, pair);
  SetWord(r->foreignObjects, f, kContainerForeignEntrySize, kForeignPairCount, 1);
}

}  // namespace

namespace nbom {

UInt32 AppendTableEntry(Handle* table, UInt32 entrySize, UInt32 growth) {
  if (*table == nullptr) {
    *table = ContainerNewTable(growth, entrySize);
    if (*table == nullptr) return 0;
  }
  UInt32 capacity = nble::GetU32(**table);
  UInt32 count = ContainerTableCount(*table);
  if (count >= capacity) {
    SetHandleSize(*table, Size(kContainerTableHeaderSize + uint64_t(capacity + growth) * entrySize));
    if (MemError() != noErr) return 0;
    // The capacity is raised only after the resize succeeded, so a failed one leaves the table as
    // it was.
    nble::PutU32(**table, capacity + growth);
  }
  SetCount(*table, count + 1);
  // Callers fill in only some words and rely on the rest being 0, such as the foreign number of an
  // index entry.
  std::memset(ContainerTableEntry(*table, count + 1, entrySize), 0, entrySize);
  return count + 1;
}

UInt32 LinkedFileNumberFor(ObjectID document, ObjectID linkedDocument) {
  DocumentRecord* r = RecordOf(document);
  if (r == nullptr) return 0;
  UInt32 n = ContainerTableCount(r->linkedFiles);
  for (UInt32 i = 1; i <= n; ++i) {
    if (Word(r->linkedFiles, i, kContainerLinkedFileEntrySize, 0) == linkedDocument) return i;
  }
  // Tested after the search, so a document already linked still gets its number when the abort
  // flag is set.
  if (r->aborted != 0) return 0;
  Handle linked = r->linkedFiles;
  UInt32 number = AppendTableEntry(&linked, kContainerLinkedFileEntrySize, kLinkedGrowth);
  r = RecordOf(document);
  r->linkedFiles = linked;
  if (number != 0) SetWord(linked, number, kContainerLinkedFileEntrySize, 0, linkedDocument);
  return number;
}

OMStatus RecordObjectReference(ObjectID document, ObjectID object, ReferenceForm form, UInt32* stored,
                               ObjectID writer) {
  *stored = object;
  DocumentRecord* r = RecordOf(document);
  if (r == nullptr || r->aborted != 0 || object == 0) return kOMDone;
  if (form == ReferenceForm::kDocument && r->objectIndex == nullptr) return kOMDone;
  // A document counts as its own holder and is recorded with index 0.
  ObjectID holder = OMIsMemberOf(object, kTDocumentClass) ? object : OMGetObjectDocument(object);
  UInt32 index = holder == object ? 0 : OMGetObjectIndex(object);
  /* References inside the document itself need no record. */
  if (holder == document) return kOMDone;
  /* The program-wide documents stand on the program's own resource and
     preferences files, which no document file may link to: what they hold
     is made afresh by every run, so the reference is stored as none. (An
     undo record keeps it: its objects live as long as the run.) */
  if (form == ReferenceForm::kDocument && holder != 0 && IsProgramWideDocument(holder)) {
    *stored = 0;
    return kOMDone;
  }
  UInt32 linked = holder;
  if (form == ReferenceForm::kDocument && holder != 0) {
    linked = LinkedFileNumberFor(document, holder);
    // Without a linked-file number no entry is made, though the caller still gets the object's id
    // as the stored value.
    if (linked == 0) return kOMDone;
  }
  r = RecordOf(document);
  Handle table = r->objectIndex;
  UInt32 number = AppendTableEntry(&table, kContainerIndexEntrySize, kIndexGrowth);
  r = RecordOf(document);
  r->objectIndex = table;
  if (number == 0) return kOMDone;
  UInt8* e = ContainerTableEntry(table, number, kContainerIndexEntrySize);
  // Index entry words: object id, linked-file number (the holder's id for a transaction), index in
  // the holder, and the foreign entry number set further down.
  nble::PutU32(e, object);
  nble::PutU32(e + 4, linked);
  nble::PutU32(e + 8, index);
  if (form == ReferenceForm::kTransaction || holder == 0) return kOMDone;
  /* A reference into another document: what the reader needs to find the
     object again, or to offer a substitute for it. */
  Str255 name;
  // Asking for the name sends a message to the object, so the record is fetched again.
  OMGetNameString(object, name);
  r = RecordOf(document);
  UInt32 nameIndex = r->stringStore != nullptr ? SSNewPString(r->stringStore, name) : 0;
  Handle foreign = r->foreignObjects;
  UInt32 f = AppendTableEntry(&foreign, kContainerForeignEntrySize, kForeignGrowth);
  r = RecordOf(document);
  r->foreignObjects = foreign;
  if (f == 0) return kOMDone;
  SetWord(foreign, f, kContainerForeignEntrySize, kForeignClass, OMGetObjectClass(object));
  SetWord(foreign, f, kContainerForeignEntrySize, kForeignName, nameIndex);
  SetWord(foreign, f, kContainerForeignEntrySize, kForeignUsage, kNotOfferedForSubstitution);
  SetWord(r->objectIndex, number, kContainerIndexEntrySize, 12, f);
  if (writer != 0 && r->askAboutUse != 0) AskAboutUse(document, writer, object, f);
  return kOMDone;
}

ObjectID ObjectOfStoredId(Handle index, UInt32 stored) {
  UInt32 n = ContainerTableCount(index);
  if (stored == 0 || n == 0) return 0;
  UInt32 low = 1, high = n;
  // With ids 3, 7, 9 and 9 wanted, mid is 2, 7 is too small, low becomes 3 and the next pass finds
  // it. In an unsorted table an id that is present could be missed.
  while (low <= high) {
    UInt32 mid = low + (high - low) / 2;
    UInt32 id = Word(index, mid, kContainerIndexEntrySize, 0);
    // RecordObjectReference puts a foreign entry number in this word, so the result is an object
    // only in a table where the word has since been filled with object ids.
    if (id == stored) return Word(index, mid, kContainerIndexEntrySize, 12);
    if (id < stored) low = mid + 1;
    else if (mid == 1) break;
    else high = mid - 1;
  }
  return 0;
}

OMStatus CompactObjectIndex(Handle* index, Handle* foreign, Handle* usage, StringStore store) {
  const UInt32 n = ContainerTableCount(*index);
  if (n == 0) return kOMDone;
  std::vector<UInt32> order(n);
  for (UInt32 i = 0; i < n; ++i) order[i] = i + 1;
  Handle idx = *index;
  /* Stable, so that of equal ids the first written is the one kept. */
  std::stable_sort(order.begin(), order.end(), [idx](UInt32 a, UInt32 b) {
    return Word(idx, a, kContainerIndexEntrySize, 0) < Word(idx, b, kContainerIndexEntrySize, 0);
  });
  // All new tables are made before anything is copied or freed, so running out of memory needs
  // only these to be undone.
  Handle newIndex = SameCapacity(*index, kContainerIndexEntrySize, n);
  Handle newForeign = *foreign == nullptr ? nullptr
                                          : SameCapacity(*foreign, kContainerForeignEntrySize,
                                                         ContainerTableCount(*foreign));
  Handle newUsage = *usage == nullptr ? nullptr
                                      : SameCapacity(*usage, kContainerUsagePairSize, ContainerTableCount(*usage));
  if (newIndex == nullptr || (*foreign != nullptr && newForeign == nullptr) ||
      (*usage != nullptr && newUsage == nullptr)) {
    for (Handle h : {newIndex, newForeign, newUsage}) {
      if (h != nullptr) DisposeHandle(h);
    }
    return kOMNoMemory;
  }
  UInt32 kept = 0, keptForeign = 0;
  for (UInt32 i = 0; i < n; ++i) {
    const UInt8* e = ContainerTableEntry(*index, order[i], kContainerIndexEntrySize);
    const UInt32 id = nble::GetU32(e);
    // Entries without a holder have 0 in the second word and so no foreign entry.
    const UInt32 f = nble::GetU32(e + 4) != 0 ? nble::GetU32(e + 12) : 0;
    const UInt8* fe = newForeign == nullptr ? nullptr : ContainerTableEntry(*foreign, f, kContainerForeignEntrySize);
    // Sorting put equal ids side by side, so comparing with the last kept entry is enough. Ids
    // written as 9, 4, 9 are visited as entries 2, 1, 3: 4 and the first 9 are kept, and the last
    // 9 is merged.
    if (kept == 0 || id != Word(newIndex, kept, kContainerIndexEntrySize, 0)) {
      kept = CopyEntry(newIndex, e, kContainerIndexEntrySize);
      keptForeign = 0;
      if (fe == nullptr) continue;
      keptForeign = CopyEntry(newForeign, fe, kContainerForeignEntrySize);
      SetWord(newIndex, kept, kContainerIndexEntrySize, 12, keptForeign);
      UInt32 first = nble::GetU32(fe + kForeignFirstPair), count = nble::GetU32(fe + kForeignPairCount);
      // The copied words still number pairs in the old usage table; they are cleared and rebuilt
      // as the pairs are copied.
      SetWord(newForeign, keptForeign, kContainerForeignEntrySize, kForeignFirstPair, 0);
      SetWord(newForeign, keptForeign, kContainerForeignEntrySize, kForeignPairCount, 0);
      for (UInt32 p = 0; newUsage != nullptr && p < count; ++p) {
        const UInt8* pair = ContainerTableEntry(*usage, first + p, kContainerUsagePairSize);
        if (pair == nullptr) break;
        UInt32 at = CopyEntry(newUsage, pair, kContainerUsagePairSize);
        if (p == 0) SetWord(newForeign, keptForeign, kContainerForeignEntrySize, kForeignFirstPair, at);
        SetWord(newForeign, keptForeign, kContainerForeignEntrySize, kForeignPairCount, p + 1);
      }
      continue;
    }
    if (fe == nullptr || keptForeign == 0) continue;
    UInt8* ke = ContainerTableEntry(newForeign, keptForeign, kContainerForeignEntrySize);
    // A usage bit set by any of the merged references stays set: 0x08 merged with 0 gives 0x08.
    nble::PutU32(ke + kForeignUsage, nble::GetU32(ke + kForeignUsage) | nble::GetU32(fe + kForeignUsage));
    nble::PutU32(ke + kForeignUsage2, nble::GetU32(ke + kForeignUsage2) | nble::GetU32(fe + kForeignUsage2));
    UInt32 nameIndex = nble::GetU32(fe + kForeignName);
    // The kept entry has its own name text, so the dropped entry's copy is freed.
    if (store != nullptr && nameIndex != 0) SSDisposeWString(store, &nameIndex);
    UInt32 first = nble::GetU32(fe + kForeignFirstPair), count = nble::GetU32(fe + kForeignPairCount);
    for (UInt32 p = 0; newUsage != nullptr && p < count; ++p) {
      const UInt8* pair = ContainerTableEntry(*usage, first + p, kContainerUsagePairSize);
      if (pair == nullptr) break;
      ke = ContainerTableEntry(newForeign, keptForeign, kContainerForeignEntrySize);
      UInt32 kFirst = nble::GetU32(ke + kForeignFirstPair), kCount = nble::GetU32(ke + kForeignPairCount);
      bool seen = false;
      for (UInt32 q = 0; q < kCount && !seen; ++q) {
        seen = SamePair(store, pair, ContainerTableEntry(newUsage, kFirst + q, kContainerUsagePairSize));
      }
      if (seen) {
        FreePairTexts(store, pair);
        continue;
      }
      // The kept foreign entry is the newest one, so its pairs end the new usage table and an
      // appended pair continues the run. If it holds pairs 5 and 6, the next lands at 7 and the
      // count becomes 3.
      UInt32 at = CopyEntry(newUsage, pair, kContainerUsagePairSize);
      if (kCount == 0) nble::PutU32(ke + kForeignFirstPair, at);
      nble::PutU32(ke + kForeignPairCount, kCount + 1);
    }
  }
  // Only the old tables are freed here; the texts they number are now referred to by the new ones.
  DisposeHandle(*index);
  *index = newIndex;
  if (*foreign != nullptr) DisposeHandle(*foreign);
  *foreign = newForeign;
  if (*usage != nullptr) DisposeHandle(*usage);
  *usage = newUsage;
  return kOMDone;
}

}  // namespace nbom
