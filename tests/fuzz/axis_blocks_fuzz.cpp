/*
** Fuzz target for the readers of the axes' stored blocks (the view item's
** block, then the axis, numeric and class blocks): the first byte chooses
** the class (real, integer, data row) and whether the reader is given a
** record or makes its own; the rest is the stream. Any input must be
** refused or read without reading outside it; what reads must validate,
** map and store again.
*/
#include <cstddef>
#include <cstdint>

#include "fuzz_objects.h"
#include "fuzz_port.h"
#include "graph_axes.h"

namespace {

nbfuzz::ObjectWorld& World() {
  static nbfuzz::ObjectWorld world;
  return world;
}

void Exercise(ObjectID axis) {
  OMValidateMessage v{};
  v.header.target = axis;
  v.header.code = kOMValidate;
  v.valid = 1;
  (void)OMSendMessage(&v.header);
  OMMessage remap{};
  remap.target = axis;
  remap.code = kAxisRecomputeMapping;
  (void)OMSendMessage(&remap);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World();
  SetPort(nbfuzz::SmallPort());
  if (size == 0 || size > 4096) return 0;
  static const ClassID kClasses[3] = {kTRealAxisClass, kTIntegerAxisClass, kTDataRowAxisClass};
  const ClassID c = kClasses[data[0] % 3];
  nbfuzz::ReadStoredBlock(c, (data[0] / 3) % 2 == 0, data + 1, size - 1, Exercise, true);
  return 0;
}
