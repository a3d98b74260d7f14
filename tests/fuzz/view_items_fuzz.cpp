/*
** Fuzz target for the readers of stored view items: the first byte picks
** the reader (a composite with its item block, a move change, an anchor
** record), the rest is the stream. Any input must be refused or read
** without reading outside it; what reads must store again.
*/
#include <cstddef>
#include <cstdint>

#include "fuzz_objects.h"
#include "view_items.h"

namespace {

enum : uint8_t { kComposite = 0, kMoveChange = 1, kAnchor = 2, kReaders = 3 };

nbfuzz::ObjectWorld& World() {
  static nbfuzz::ObjectWorld world;
  return world;
}

void ReadObject(ClassID c, ObjectID stream) {
  ObjectID object = OMNewObject(c, 0);
  nbfuzz::Check(object != 0);
  UnflattenMessage u{};
  u.header.target = object;
  u.header.code = kOMUnflatten;
  u.stream = stream;
  u.data = OMGetObjectData(object);
  if (OMSendMessage(&u.header) == kOMDone) {
    nbfuzz::StoreAgainAndDispose(&object);
  } else {
    OMDisposeObject(&object);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World();
  if (size == 0) return 0;
  ObjectID stream = nbfuzz::InputStream(data + 1, size - 1);
  nbfuzz::Rewind(stream);
  switch (data[0] % kReaders) {
    case kComposite: ReadObject(kTViewSetItemCompositeClass, stream); break;
    case kMoveChange: ReadObject(kTViewItemMoveChangeClass, stream); break;
    default: {
      AnchorRecord anchor{};
      if (AnchorRecordUnflatten(stream, 0, &anchor) == kOMDone) {
        ObjectID out = nbfuzz::NewMemoryStream();
        anchor.anchoredTo = 0;
        nbfuzz::Check(AnchorRecordFlatten(out, 0, &anchor) == kOMDone);
      }
      break;
    }
  }
  nbfuzz::DisposeAllStreams();
  return 0;
}
