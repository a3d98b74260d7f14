/*
** Fuzz target for the reader of stored groups: the input is the stream
** (the item's block, the group's 20 bytes, the member list), read into a
** new group. Any input must be refused or read without reading outside
** it, and a damaged member count must not allocate beyond the input; what
** reads must store again.
*/
#include <cstddef>
#include <cstdint>

#include "fuzz_objects.h"
#include "om_classes.h"
#include "view_groups.h"

namespace {

nbfuzz::ObjectWorld& World() {
  static nbfuzz::ObjectWorld world;
  return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World();
  ObjectID stream = nbfuzz::InputStream(data, size);
  nbfuzz::Rewind(stream);
  ObjectID object = OMNewObject(kTGroupClass, 0);
  nbfuzz::Check(object != 0);
  UnflattenMessage u{};
  u.header.target = object;
  u.header.code = kOMUnflatten;
  u.stream = stream;
  u.data = OMGetObjectData(object);
  if (OMSendMessage(&u.header) == kOMDone) {
    /* The stored ids name nothing here: the group must not own them. */
    GroupRecord* g = reinterpret_cast<GroupRecord*>(*OMGetObjectData(object));
    nbfuzz::Check(g->members == nullptr || GetHandleSize(g->members) <= Size(size));
    nbfuzz::StoreAgainAndDispose(&object);
  } else {
    OMDisposeObject(&object);
  }
  nbfuzz::DisposeAllStreams();
  return 0;
}
