/*
** Queries over compacts and clumps, reached by their messages so that the
** cursor does not depend on how those classes keep their records.
*/
#include <cstring>

#include "data/data_access_internal.h"
#include "om_classes.h"
#include "platform/memory/memory.h"

extern "C" {

Boolean ItsACompact(ObjectID object) { return object != 0 && OMIsMemberOf(object, kTCompactVariableClass); }

Boolean ItsAClump(ObjectID object) { return object != 0 && OMIsMemberOf(object, kTClumpVariableClass); }

ObjectID GetClumpsCompact(ObjectID clump) {
  AccessClumpMessage m{};
  m.header.target = clump;
  m.header.code = kClumpGetCompact;
  return clump != 0 && OMSendMessage(&m.header) == kOMDone ? m.compact : 0;
}

// Both outputs are cleared before anything can fail, so a caller may ignore the status and look at
// the outputs alone, as GetCompactMemberCount does. A positive count can still come with a null
// handle when the reply carries no list, so test both before reading ids.
OSErr GetCompactsMembers(ObjectID compact, SInt32* count, Handle* members) {
  *count = 0;
  *members = nullptr;
  if (compact == 0) return paramErr;
  AccessMembersMessage m{};
  m.header.target = compact;
  m.header.code = kCompactGetMembers;
  OSErr status = OMSendMessage(&m.header);
  if (status != kOMDone) return status;
  /* A list shorter than its count is believed only as far as it goes. */
  SInt32 n = m.count < 0 ? 0 : m.count;
  // With 4-byte ids, a reply of count 5 with a 12-byte handle gives 12 / 4 = 3, so n drops to 3
  // and loops that run to the count stay inside the handle.
  if (m.ids != nullptr && GetHandleSize(m.ids) / Size(sizeof(ObjectID)) < n)
    n = SInt32(GetHandleSize(m.ids) / Size(sizeof(ObjectID)));
  *count = m.ids != nullptr ? n : (m.count < 0 ? 0 : m.count);
  *members = m.ids;
  return noErr;
}

SInt32 GetCompactMemberCount(ObjectID compact) {
  SInt32 count;
  Handle members;
  GetCompactsMembers(compact, &count, &members);
  return count;
}

// Reads the 1-based member number as mixed-radix digits, the last depth varying fastest, and peels
// them off from the last depth back to the one asked for. With level counts {2, 3}, member 5 gives
// (5 - 1) % 3 + 1 = 2 at depth 2, then p = 4 / 3 + 1 = 2, which is level 2 at depth 1.
SInt16 MemberLevelAtDepth(SInt32 member, SInt16 depth, SInt16 depthCount, const SInt16* levelCounts) {
  if (member < 1 || depth < 1 || depth > depthCount || levelCounts == nullptr) return 0;
  SInt32 p = member;
  SInt32 product = 1;
  for (SInt16 k = 0; k < depthCount; ++k) {
    // The second loop divides by these counts, so a count below 1 has to be refused first.
    if (levelCounts[k] < 1) return 0;
    product *= levelCounts[k];
  }
  // Counts {2, 3} hold 6 members, so member 7 has no level and gives 0.
  if (member > product) return 0;
  SInt32 level = 0;
  for (SInt16 k = depthCount; k >= depth; --k) {
    SInt32 n = levelCounts[k - 1];
    level = (p - 1) % n + 1;
    p = (p - 1) / n + 1;
  }
  return SInt16(level);
}

}  // extern "C"

namespace {

Boolean DepthEntry(ObjectID compact, SInt16 depth, AccessDepthMessage* m) {
  *m = AccessDepthMessage{};
  m->header.target = compact;
  m->header.code = kCompactGetDepthEntry;
  m->depth = depth;
  return compact != 0 && depth >= 1 && OMSendMessage(&m->header) == kOMDone;
}

// The index is zero-based and is not checked here, so callers keep it below the member count. The
// handle is dereferenced on each call, which lets its block move between calls.
ObjectID MemberAt(Handle members, SInt32 i) {
  ObjectID id;
  std::memcpy(&id, *members + Size(i) * Size(sizeof id), sizeof id);
  return id;
}

OSErr Append(Handle h, ObjectID id) {
  Size at = GetHandleSize(h);
  SetHandleSize(h, at + Size(sizeof id));
  if (MemError() != noErr) return memFullErr;
  // The handle is dereferenced only after the resize, because SetHandleSize may move the block.
  std::memcpy(*h + at, &id, sizeof id);
  return noErr;
}

}  // namespace

extern "C" {

ObjectID GetVariablesCompact(ObjectID variable) { return ReturnVariablesCompact(variable); }

SInt16 GetVariablesDepth(ObjectID compact) { return compact == 0 ? 0 : GetCompactsDepth(compact); }

OSErr UpdateCompactRowCount(ObjectID compact) {
  if (compact == 0) return paramErr;
  return OMSendSimpleMsg(compact, kCompactUpdateRowCount);
}

ObjectID GetCategoryAtThisDepth(ObjectID compact, SInt16 depth) {
  AccessDepthMessage m;
  return DepthEntry(compact, depth, &m) ? m.category : 0;
}
ObjectID GetClumpAtThisDepth(ObjectID compact, SInt16 depth) {
  AccessDepthMessage m;
  return DepthEntry(compact, depth, &m) ? m.clump : 0;
}
SInt16 GetLevelCountAtThisDepth(ObjectID compact, SInt16 depth) {
  AccessDepthMessage m;
  return DepthEntry(compact, depth, &m) ? m.levels : 0;
}

ObjectID GetCompactsFirstMember(ObjectID compact) {
  SInt32 n;
  Handle members;
  GetCompactsMembers(compact, &n, &members);
  return n > 0 && members != nullptr ? MemberAt(members, 0) : 0;
}

ObjectID GetCompactsLastMember(ObjectID compact) {
  SInt32 n;
  Handle members;
  GetCompactsMembers(compact, &n, &members);
  return n > 0 && members != nullptr ? MemberAt(members, n - 1) : 0;
}

SInt16 GetMembersLevelAtDepth(ObjectID member, SInt16 depth) {
  ObjectID compact = ReturnVariablesCompact(member);
  SInt16 depths = GetVariablesDepth(compact);
  // The limit of 32 is the size of the counts array below, which is filled up to depths.
  if (compact == 0 || depth < 1 || depth > depths || depths > 32) return 0;
  SInt32 n;
  Handle members;
  GetCompactsMembers(compact, &n, &members);
  SInt32 position = 0;
  for (SInt32 i = 0; members != nullptr && i < n && position == 0; ++i) {
    if (MemberAt(members, i) == member) position = i + 1;
  }
  // Position is 1-based, so 0 is free to mean that the compact does not list this member.
  if (position == 0) return 0;
  SInt16 counts[32];
  for (SInt16 d = 1; d <= depths; ++d) counts[d - 1] = GetLevelCountAtThisDepth(compact, d);
  return MemberLevelAtDepth(position, depth, depths, counts);
}

// On success the caller owns both handles, which hold one 4-byte id per depth, with depth 1 first.
// On failure both are null, though depth may already be set.
OSErr GetCompactDepthEntries(ObjectID compact, SInt16* depth, Handle* clumps, Handle* categories) {
  *depth = GetVariablesDepth(compact);
  *clumps = *categories = nullptr;
  if (*depth < 1) return 3;
  *clumps = NewHandleClear(Size(*depth) * Size(sizeof(ObjectID)));
  *categories = NewHandleClear(Size(*depth) * Size(sizeof(ObjectID)));
  if (*clumps == nullptr || *categories == nullptr) {
    if (*clumps != nullptr) DisposeHandle(*clumps);
    if (*categories != nullptr) DisposeHandle(*categories);
    *clumps = *categories = nullptr;
    return memFullErr;
  }
  for (SInt16 d = 1; d <= *depth; ++d) {
    AccessDepthMessage m;
    // A depth that gives no entry keeps the zeros from NewHandleClear, so later depths stay at
    // their own index.
    if (!DepthEntry(compact, d, &m)) continue;
    std::memcpy(**clumps + Size(d - 1) * 4, &m.clump, 4);
    std::memcpy(**categories + Size(d - 1) * 4, &m.category, 4);
  }
  return noErr;
}

Boolean CompactsHaveSameLevels(ObjectID a, ObjectID b) {
  SInt16 depth = GetVariablesDepth(a);
  if (depth < 1 || depth != GetVariablesDepth(b)) return kFalse;
  for (SInt16 d = 1; d <= depth; ++d) {
    if (GetLevelCountAtThisDepth(a, d) != GetLevelCountAtThisDepth(b, d)) return kFalse;
  }
  return kTrue;
}

// Builds a flat list in which a compact's id is followed by its clumps in depth order, so a
// compact of depth 2 adds three ids. If no variable has a compact, the result is noErr with a
// count of 0 and a null handle.
OSErr CollectCompactsOfVariables(SInt32 count, Handle variables, SInt32* outCount, Handle* out) {
  *outCount = 0;
  *out = nullptr;
  if (variables == nullptr || count < 0 || GetHandleSize(variables) < Size(count) * 4) return paramErr;
  Handle found = NewHandle(0);
  if (found == nullptr) return memFullErr;
  OSErr status = noErr;
  ObjectID previous = 0;
  for (SInt32 i = 0; i < count && status == noErr; ++i) {
    ObjectID compact = ReturnVariablesCompact(MemberAt(variables, i));
    // Only neighbours are compared: variables from compacts A, A, B, A list A twice. A variable
    // without a compact also resets previous, so the same compact on both sides of it is listed
    // twice.
    if (compact == 0 || compact == previous) {
      previous = compact;
      continue;
    }
    previous = compact;
    status = Append(found, compact);
    SInt16 depth = GetVariablesDepth(compact);
    for (SInt16 d = 1; d <= depth && status == noErr; ++d) status = Append(found, GetClumpAtThisDepth(compact, d));
  }
  SInt32 n = SInt32(GetHandleSize(found) / 4);
  if (status != noErr || n == 0) {
    DisposeHandle(found);
    return status;
  }
  *outCount = n;
  *out = found;
  return noErr;
}

}  // extern "C"
