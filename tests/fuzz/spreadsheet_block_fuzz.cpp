/*
** Fuzz target for the reader of a results table grid's stored block (after
** the view item's and the innard's blocks, with its two size arrays): the
** first byte chooses whether the reader is given a record or makes its own,
** the rest is the stream. Any input must be refused or read without reading
** outside it; what reads must store again.
*/
#include <cstddef>
#include <cstdint>

#include "fuzz_objects.h"
#include "results_table.h"

namespace {

nbfuzz::ObjectWorld& World() {
  static nbfuzz::ObjectWorld world;
  return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World();
  if (size == 0 || size > 4096) return 0;
  ObjectID stream = nbfuzz::InputStream(data + 1, size - 1);
  nbfuzz::Rewind(stream);
  UnflattenMessage u{};
  u.stream = stream;
  if (data[0] % 2 == 0) {
    ObjectID grid = OMNewObject(kTSpreadSheetClass, 0);
    nbfuzz::Check(grid != 0);
    u.header.target = grid;
    u.header.code = kOMUnflatten;
    u.data = OMGetObjectData(grid);
    if (OMSendMessage(&u.header) == kOMDone) nbfuzz::StoreAgainAndDispose(&grid);
    else OMDisposeObject(&grid);
  } else {
    ObjectID fresh = nbfuzz::NewObjectId();
    if (OMUnFlatten(kTSpreadSheetClass, fresh, &u) == kOMDone) {
      nbfuzz::Check(OMGetObjectData(fresh) != nullptr);
      nbfuzz::StoreAgainAndDispose(&fresh);
    }
  }
  nbfuzz::DisposeAllStreams();
  return 0;
}
