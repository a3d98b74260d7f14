/*
** What a display object holds, read from its record for the tests; the
** answers live in a side table keyed by object, so the display objects'
** data handles stay theirs.
*/
#include "support/display_object_state.h"

#include <map>

#include "display_objects.h"
#include "om_flatten.h"
#include "platform/memory/memory.h"

namespace {

std::map<ObjectID, TestDisplayObjectState>& Objects() {
  static std::map<ObjectID, TestDisplayObjectState> objects;
  return objects;
}

DisplayObjectRecord* RecordOf(ObjectID object) {
  Handle h = OMGetObjectData(object);
  return h == nullptr || *h == nullptr || GetHandleSize(h) < Size(sizeof(DisplayObjectRecord))
             ? nullptr
             : reinterpret_cast<DisplayObjectRecord*>(*h);
}

std::vector<ObjectID> IdsIn(Handle list) {
  std::vector<ObjectID> ids;
  if (list == nullptr) return ids;
  const UInt32 count = UInt32(GetHandleSize(list) / Size(sizeof(ObjectID)));
  for (UInt32 i = 0; i < count; ++i) ids.push_back(reinterpret_cast<ObjectID*>(*list)[i]);
  return ids;
}

}  // namespace

TestDisplayObjectState* TestDisplayObjectOf(ObjectID object) {
  DisplayObjectRecord* r = RecordOf(object);
  if (r == nullptr) return nullptr;
  TestDisplayObjectState& s = Objects()[object];
  s.innards = IdsIn(r->innards);
  return &s;
}
