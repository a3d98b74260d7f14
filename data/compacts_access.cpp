/*
** Queries over compacts and clumps, reached by their messages so that the
** cursor does not depend on how those classes keep their records.
*/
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

SInt16 MemberLevelAtDepth(SInt32 member, SInt16 depth, SInt16 depthCount, const SInt16* levelCounts) {
  if (member < 1 || depth < 1 || depth > depthCount || levelCounts == nullptr) return 0;
  SInt32 p = member;
  SInt32 product = 1;
  for (SInt16 k = 0; k < depthCount; ++k) {
    if (levelCounts[k] < 1) return 0;
    product *= levelCounts[k];
  }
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
