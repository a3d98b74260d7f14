/*
** Fuzz target for the readers of the row plots' stored blocks (after the
** view item's, the innard's and the plot's blocks): the first byte chooses
** one of the six leaf classes and whether the reader is given a record or
** makes its own, the rest is the stream. Any input must be refused or read
** without reading outside it; what reads must store again.
*/
#include <cstddef>
#include <cstdint>

#include "fuzz_objects.h"
#include "om_classes.h"
#include "plots.h"

namespace {

nbfuzz::ObjectWorld& World() {
  static nbfuzz::ObjectWorld world;
  return world;
}

constexpr ClassID kLeaves[6] = {kTUniPointPlotClass, kTUniLinePlotClass, kTUniBarPlotClass,
                                kTBiPointPlotClass,  kTBiLinePlotClass,  kTUniLinePlotClass};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World();
  if (size == 0 || size > 4096) return 0;
  const ClassID leaf = kLeaves[(data[0] >> 1) % 6];
  ObjectID stream = nbfuzz::InputStream(data + 1, size - 1);
  nbfuzz::Rewind(stream);
  UnflattenMessage u{};
  u.stream = stream;
  if (data[0] % 2 == 0) {
    ObjectID plot = OMNewObject(leaf, 0);
    nbfuzz::Check(plot != 0);
    u.header.target = plot;
    u.header.code = kOMUnflatten;
    u.data = OMGetObjectData(plot);
    if (OMSendMessage(&u.header) == kOMDone) nbfuzz::StoreAgainAndDispose(&plot);
    else OMDisposeObject(&plot);
  } else {
    ObjectID fresh = nbfuzz::NewObjectId();
    if (OMUnFlatten(leaf, fresh, &u) == kOMDone) {
      nbfuzz::Check(OMGetObjectData(fresh) != nullptr);
      nbfuzz::StoreAgainAndDispose(&fresh);
    }
  }
  nbfuzz::DisposeAllStreams();
  return 0;
}
