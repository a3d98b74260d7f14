/*
** Fuzz target for the reader of a display object's stored block: the input
** is what follows the view item's and the composite's blocks (given here,
** so every input reaches the display's own reader). Any input is refused or
** read without reading outside it; what reads holds note and source lists
** that back their counts, and stores again.
*/
#include <cstddef>
#include <cstdint>
#include <vector>

#include "display_objects.h"
#include "fuzz_objects.h"
#include "om_classes.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"

namespace {

nbfuzz::ObjectWorld& World() {
  static nbfuzz::ObjectWorld world;
  return world;
}

/* The view item's block and an empty composite block. */
std::vector<uint8_t> ParentBlocks() {
  std::vector<uint8_t> bytes(kViewItemBlockSize + 32, 0);
  nble::PutU32(bytes.data(), kViewItemBlockTag);
  nble::PutU32(bytes.data() + kViewItemBlockSize, 0x00010001);
  return bytes;
}

void CheckLists(const DisplayObjectRecord& r) {
  nbfuzz::Check(r.noteCount >= 0);
  if (r.noteCount == 0) return;
  nbfuzz::Check(r.notes != nullptr &&
                GetHandleSize(r.notes) >= Size(r.noteCount) * Size(sizeof(DisplayNoteEntry)));
  for (SInt16 i = 0; i < r.noteCount; ++i) {
    const DisplayNoteEntry& e = reinterpret_cast<const DisplayNoteEntry*>(*r.notes)[i];
    nbfuzz::Check(e.sourceCount >= 0);
    if (e.sourceCount >= 2)
      nbfuzz::Check(e.sources != nullptr && GetHandleSize(e.sources) >= Size(e.sourceCount) * 4);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World();
  if (size > 1 << 20) return 0;
  std::vector<uint8_t> bytes = ParentBlocks();
  bytes.insert(bytes.end(), data, data + size);
  ObjectID stream = nbfuzz::InputStream(bytes.data(), bytes.size());
  nbfuzz::Rewind(stream);
  ObjectID object = OMNewObject(kTTableClass, 0);
  nbfuzz::Check(object != 0);
  UnflattenMessage u{};
  u.header.target = object;
  u.header.code = kOMUnflatten;
  u.stream = stream;
  u.data = OMGetObjectData(object);
  const OMStatus status = OMSendMessage(&u.header);
  CheckLists(*reinterpret_cast<const DisplayObjectRecord*>(*OMGetObjectData(object)));
  if (status == kOMDone) nbfuzz::StoreAgainAndDispose(&object);
  else OMDisposeObject(&object);
  nbfuzz::DisposeAllStreams();
  return 0;
}
