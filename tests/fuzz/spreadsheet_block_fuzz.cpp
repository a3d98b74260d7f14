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
  nbfuzz::ReadStoredBlock(kTSpreadSheetClass, data[0] % 2 == 0, data + 1, size - 1, [](ObjectID) {});
  return 0;
}
