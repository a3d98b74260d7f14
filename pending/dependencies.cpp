/*
** Stand-in dependency links over the registry's dependency records
** (u32 dependents, u32 n, u32 predecessors[n], in the registry's string
** store). Nothing is announced or recorded for undo.
*/
#include "pending/dependencies.h"

#include <cstring>
#include <vector>

#include "string_store.h"
#include "objects/registry_internal.h"

namespace {

std::vector<UInt32> ReadRecord(OMRegistry* r, ObjectID o) {
  nbom::DependencyView view;
  if (!nbom::ReadDependencyRecord(r, o, &view)) return {};
  std::vector<UInt32> words = {view.dependents, view.count};
  words.insert(words.end(), view.predecessors, view.predecessors + view.count);
  return words;
}

bool WriteRecord(OMRegistry* r, ObjectID o, const std::vector<UInt32>& words) {
  UInt32 k = nbom::ObjectAt(r, o)->dependencyRecord;
  SInt16 prep = SSReturnPrepCount(r->dependencyStore);
  SSSetPrepCount(r->dependencyStore, 0);
  SSReplaceString(r->dependencyStore, &k, SInt32(words.size() * 4), words.data());
  SSSetPrepCount(r->dependencyStore, prep);
  nbom::ObjectAt(r, o)->dependencyRecord = k;
  return k != 0;
}

}  // namespace

extern "C" {

__attribute__((weak)) OMStatus OMImChanging(ObjectID, UInt32) { return kOMDone; }

__attribute__((weak)) OMStatus OMMakeDependent(ObjectID predecessor, ObjectID dependent) {
  OMRegistry* r = nbom::Registry();
  if (!OMValidObjectID(predecessor) || !OMValidObjectID(dependent)) return kOMUsageError;
  if (predecessor == dependent) return kOMDone;
  std::vector<UInt32> d = ReadRecord(r, dependent);
  if (d.empty()) d = {0, 0};
  for (size_t i = 2; i < d.size(); ++i) {
    if (d[i] == predecessor) return kOMDone;
  }
  d.push_back(predecessor);
  d[1] += 1;
  if (!WriteRecord(r, dependent, d)) return -108;
  std::vector<UInt32> p = ReadRecord(r, predecessor);
  if (p.empty()) p = {0, 0};
  p[0] += 1;
  if (!WriteRecord(r, predecessor, p)) return -108;
  r->dependencyOrderHead = 0;
  return kOMDone;
}

__attribute__((weak)) OMStatus OMRemoveDependency(ObjectID predecessor, ObjectID dependent) {
  OMRegistry* r = nbom::Registry();
  if (!OMValidObjectID(predecessor) || !OMValidObjectID(dependent)) return kOMUsageError;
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
