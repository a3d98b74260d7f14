/*
** Fuzz target for the readers of the plots' stored blocks (after the view
** item's and the innard's blocks): the plot base's, then those of the row
** plot classes. The first byte chooses the class (bits 1 and up: the plot
** base or one of the six row plot leaves) and whether the reader is given
** a record or makes its own (bit 0); the rest is the stream. Any input
** must be refused or read without reading outside it; what reads must
** store again.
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

constexpr ClassID kClasses[6] = {kTPlotClass,        kTUniPointPlotClass, kTUniLinePlotClass,
                                 kTUniBarPlotClass,  kTBiPointPlotClass,  kTBiLinePlotClass};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World();
  if (size == 0 || size > 4096) return 0;
  const ClassID c = kClasses[(data[0] >> 1) % 6];
  nbfuzz::ReadStoredBlock(c, data[0] % 2 == 0, data + 1, size - 1, [](ObjectID) {});
  return 0;
}
