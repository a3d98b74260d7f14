/*
** Fuzz target for the readers of stored shapes: the first byte picks the
** class (rectangle, rounded rectangle, legend frame, line, arc, polygon,
** picture, picture text holder), the rest is the stream, read into a new
** object. Any input must be refused or read without reading outside it;
** what reads must store again.
*/
#include <cstddef>
#include <cstdint>

#include "fuzz_objects.h"
#include "om_classes.h"
#include "view_shapes.h"

namespace {

nbfuzz::ObjectWorld& World() {
  static nbfuzz::ObjectWorld world;
  return world;
}

constexpr ClassID kClasses[] = {kTRectangleClass, kTRoundRectClass, kTLegendFrameClass, kTLineClass,
                                kTArcClass,       kTPolygonClass,   kTPictureClass,     kTPictureTextHolderClass};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World();
  if (size == 0) return 0;
  ObjectID stream = nbfuzz::InputStream(data + 1, size - 1);
  nbfuzz::Rewind(stream);
  ObjectID object = OMNewObject(kClasses[data[0] % (sizeof kClasses / sizeof kClasses[0])], 0);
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
  nbfuzz::DisposeAllStreams();
  return 0;
}
