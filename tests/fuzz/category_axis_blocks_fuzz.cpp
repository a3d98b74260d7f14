/*
** Fuzz target for the readers of the category axes' stored blocks (the
** view item's and the axis base's blocks, the nominal axis's block with its
** level counts, and for the level axis its own block): the first byte
** chooses the class (nominal, level) and whether the reader is given a
** record or makes its own; the rest is the stream. Any input must be
** refused or read without reading outside it; what reads must validate,
** lay out, answer its cell positions and column width, and store again.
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
  OMMessage layout{};
  layout.target = axis;
  layout.code = kAxisRecomputeMapping;
  (void)OMSendMessage(&layout);
  (void)AxisGetUnitWidth(axis);
  SInt16 first = 0, second = 0;
  AxisGetPixelRange(axis, &first, &second);
  AxisMappingMessage map{};
  map.header.target = axis;
  map.header.code = kAxisGetMapping;
  if (OMSendMessage(&map.header) == kOMDone && map.function != nullptr) {
    Handle key = NewHandleClear(2 * kNominalMaxDimensions);
    if (key != nullptr) {
      for (int i = 0; i < kNominalMaxDimensions; ++i) reinterpret_cast<SInt16*>(*key)[i] = SInt16(i % 3);
      (void)map.function(map.context, 1.0f, reinterpret_cast<SInt16* const*>(key));
      DisposeHandle(key);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World();
  SetPort(nbfuzz::SmallPort());
  if (size == 0 || size > 4096) return 0;
  const ClassID c = data[0] % 2 == 0 ? kTNominalAxisClass : kTLevelAxisClass;
  nbfuzz::ReadStoredBlock(c, (data[0] / 2) % 2 == 0, data + 1, size - 1, Exercise, true);
  return 0;
}
