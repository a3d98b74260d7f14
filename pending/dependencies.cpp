/*
** Stand-in dependency links over the registry's dependency records
** (u32 dependents, u32 n, u32 predecessors[n], in the registry's string
** store), reached through the registry's exported records only. Nothing is
** announced or recorded for undo. Callers check both ids with
** OMValidObjectID first, so the entries read here exist.
*/
#include "pending/dependencies.h"

#include <cstring>
#include <vector>

#include "string_store.h"

namespace {

constexpr SInt16 kRecordHeaderBytes = 8;

OMObjectEntry* EntryOf(OMRegistry* r, ObjectID o) { return reinterpret_cast<OMObjectEntry*>(*r->objectTable) + (o - 1); }

/* The record's words, or nothing when it is missing or its stored length
   cannot hold the count it claims. */
std::vector<UInt32> ReadRecord(OMRegistry* r, ObjectID o) {
  const UInt32 k = EntryOf(r, o)->dependencyRecord;
  if (k == 0) return {};
  Ptr p = SSGetWPtrToString(r->dependencyStore, k);
  if (p == nullptr) return {};
  SInt16 length = 0;
  std::memcpy(&length, p, sizeof length);
  if (length < kRecordHeaderBytes) return {};
  UInt32 header[2];
  std::memcpy(header, p + sizeof length, sizeof header);
  if (kRecordHeaderBytes + size_t(header[1]) * 4 > size_t(length)) return {};
  std::vector<UInt32> words(2 + size_t(header[1]));
  std::memcpy(words.data(), p + sizeof length, words.size() * 4);
  return words;
}

bool WriteRecord(OMRegistry* r, ObjectID o, const std::vector<UInt32>& words) {
  UInt32 k = EntryOf(r, o)->dependencyRecord;
  SInt16 prep = SSReturnPrepCount(r->dependencyStore);
  SSSetPrepCount(r->dependencyStore, 0);
  SSReplaceString(r->dependencyStore, &k, SInt32(words.size() * 4), words.data());
  SSSetPrepCount(r->dependencyStore, prep);
  EntryOf(r, o)->dependencyRecord = k;
  return k != 0;
}

}  // namespace

extern "C" {

OMStatus OMImChanging(ObjectID, UInt32) { return kOMDone; }

OMStatus OMMakeDependent(ObjectID predecessor, ObjectID dependent) {
  if (!OMValidObjectID(predecessor) || !OMValidObjectID(dependent)) return kOMUsageError;
  OMRegistry* r = OMReturnObjectsRegistry(dependent);
  if (predecessor == dependent) return kOMDone;
  std::vector<UInt32> d = ReadRecord(r, dependent);
  if (d.empty()) d = {0, 0};
  for (size_t i = 2; i < d.size(); ++i) {
    if (d[i] == predecessor) return kOMDone;
  }
  d.push_back(predecessor);
  d[1] += 1;
  if (!WriteRecord(r, dependent, d)) return memFullErr;
  std::vector<UInt32> p = ReadRecord(r, predecessor);
  if (p.empty()) p = {0, 0};
  p[0] += 1;
  if (!WriteRecord(r, predecessor, p)) return memFullErr;
  r->dependencyOrderHead = 0;
  return kOMDone;
}

OMStatus OMRemoveDependency(ObjectID predecessor, ObjectID dependent) {
  if (!OMValidObjectID(predecessor) || !OMValidObjectID(dependent)) return kOMUsageError;
  OMRegistry* r = OMReturnObjectsRegistry(dependent);
  if (predecessor == dependent) return kOMDone;
  std::vector<UInt32> d = ReadRecord(r, dependent);
  if (d.empty()) return kOMUsageError;
  bool removed = false;
  for (size_t i = 2; i < d.size(); ++i) {
    if (d[i] == predecessor) {
      d.erase(d.begin() + long(i));
      d[1] -= 1;
      removed = true;
      break;
    }
  }
  OMStatus status = kOMDone;
  if (removed) {
    WriteRecord(r, dependent, d);
    std::vector<UInt32> p = ReadRecord(r, predecessor);
    if (p.empty()) {
      status = kOMUsageError;
    } else {
      if (p[0] > 0) p[0] -= 1;
      WriteRecord(r, predecessor, p);
    }
  }
  r->dependencyOrderHead = 0;
  return status;
}

}  // extern "C"
