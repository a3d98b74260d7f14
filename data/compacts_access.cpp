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

SInt32 GetCompactMemberCount(ObjectID compact) {
  if (compact == 0) return 0;
  AccessMembersMessage m{};
  m.header.target = compact;
  m.header.code = kCompactGetMembers;
  if (OMSendMessage(&m.header) != kOMDone || m.count < 0) return 0;
  return m.count;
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
