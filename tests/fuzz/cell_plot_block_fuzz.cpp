/*
** Fuzz target for the readers of the cell plots' own stored blocks: the
** first byte chooses the class (bar, box, line, point, needle) and whether
** the reader is given a record or makes its own; the rest follows the
** blocks of the view item, the innard and the plot base as a fresh plot of
** that class writes them, so every input reaches the cell blocks. Any
** input must be refused or read without reading outside it; what reads
** must store again.
*/
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_objects.h"
#include "graphs.h"
#include "om_classes.h"
#include "plots.h"

namespace {

nbfuzz::ObjectWorld& World() {
  static nbfuzz::ObjectWorld world;
  return world;
}

constexpr ClassID kClasses[] = {kTCellBarPlotClass, kTCellBoxPlotClass, kTCellLinePlotClass, kTCellPointPlotClass,
                                kTCellNeedlePlotClass};
/* The cell base's block and each class's own block, in bytes. */
constexpr size_t kCellBlock = 24;
constexpr size_t kOwnBlocks[] = {16, 18, 14, 12, 12};

/* What a fresh plot of the class writes before the cell blocks. */
std::vector<uint8_t> ParentBlocks(size_t which) {
  ObjectID plot = OMNewObject(kClasses[which], 0);
  nbfuzz::Check(plot != 0);
  ObjectID stream = nbfuzz::NewMemoryStream();
  FlattenMessage f{};
  f.header.target = plot;
  f.header.code = kOMFlatten;
  f.stream = stream;
  nbfuzz::Check(OMSendMessage(&f.header) == kOMDone);
  SInt32 length = 0;
  ReturnStreamLength(stream, &length);
  nbfuzz::Check(size_t(length) >= kCellBlock + kOwnBlocks[which]);
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  nbfuzz::Rewind(stream);
  nbfuzz::Check(DataStreamRead(stream, bytes.data(), UInt32(length)) == kOMDone);
  bytes.resize(bytes.size() - kCellBlock - kOwnBlocks[which]);
  OMDisposeObject(&stream);
  OMDisposeObject(&plot);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World();
  if (size == 0 || size > 4096) return 0;
  const size_t which = (data[0] >> 1) % (sizeof kClasses / sizeof kClasses[0]);
  std::vector<uint8_t> input = ParentBlocks(which);
  input.insert(input.end(), data + 1, data + size);
  nbfuzz::ReadStoredBlock(kClasses[which], data[0] % 2 == 0, input.data(), input.size(), [](ObjectID) {});
  return 0;
}
