/*
** Fuzz target for the readers of a graph's and a legend's stored blocks.
** The first input byte picks the class; the rest is what follows the
** parents' blocks (given here: the view item's, the composite's and, for
** the graph, an empty display object's). Any input is refused or read
** without reading outside it; what reads holds lists that back their
** counts and a styles list that fits its handle, and stores again.
*/
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_objects.h"
#include "graphs.h"
#include "om_classes.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"

namespace {

nbfuzz::ObjectWorld& World() {
  static nbfuzz::ObjectWorld world;
  return world;
}

std::vector<uint8_t> ParentBlocks(bool graph) {
  std::vector<uint8_t> bytes(kViewItemBlockSize + 32, 0);
  nble::PutU32(bytes.data(), kViewItemBlockTag);
  nble::PutU32(bytes.data() + kViewItemBlockSize, 0x00010001);
  if (graph) {
    std::vector<uint8_t> display(kDisplayObjectBlockSize + 6, 0);
    nble::PutU32(display.data(), kDisplayObjectBlockTag);
    bytes.insert(bytes.end(), display.begin(), display.end());
  }
  return bytes;
}

UInt32 Entries(Handle h) { return h == nullptr ? 0 : UInt32(GetHandleSize(h) / Size(sizeof(ObjectID))); }

void Check(ObjectID object, bool graph) {
  Handle data = OMGetObjectData(object);
  if (graph) {
    const GraphRecord* g = GraphRecordOf(data);
    nbfuzz::Check(g != nullptr);
    nbfuzz::Check(g->xAxisCount >= 0 && UInt32(g->xAxisCount) <= Entries(g->xAxes));
    nbfuzz::Check(g->yAxisCount >= 0 && UInt32(g->yAxisCount) <= Entries(g->yAxes));
    return;
  }
  const auto* r = reinterpret_cast<const LegendRecord*>(*data);
  nbfuzz::Check(r->styles == nullptr || LegendStylesFit(r->styles));
}

/* The ids read name objects of nobody's: the record lets go of them so
   that disposing it disposes none. */
void Forget(ObjectID object, bool graph) {
  Handle data = OMGetObjectData(object);
  if (graph) {
    GraphRecord* g = GraphRecordOf(data);
    for (Handle* h : {&g->xAxes, &g->yAxes}) {
      if (*h != nullptr) DisposeHandle(*h);
      *h = nullptr;
    }
    g->xAxisCount = g->yAxisCount = 0;
    g->frame = g->xAxisTitle = g->yAxisTitle = g->legend = 0;
    return;
  }
  auto* r = reinterpret_cast<LegendRecord*>(*data);
  if (r->pairs != nullptr) DisposeHandle(r->pairs);
  r->pairs = nullptr;
  r->frame = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World();
  if (size < 1 || size > 1 << 20) return 0;
  const bool graph = (data[0] & 1) == 0;
  std::vector<uint8_t> bytes = ParentBlocks(graph);
  bytes.insert(bytes.end(), data + 1, data + size);
  ObjectID stream = nbfuzz::InputStream(bytes.data(), bytes.size());
  nbfuzz::Rewind(stream);
  ObjectID object = OMNewObject(graph ? kTGraphClass : kTLegendClass, 0);
  nbfuzz::Check(object != 0);
  UnflattenMessage u{};
  u.header.target = object;
  u.header.code = kOMUnflatten;
  u.stream = stream;
  u.data = OMGetObjectData(object);
  const OMStatus status = OMSendMessage(&u.header);
  Check(object, graph);
  if (status == kOMDone) {
    FlattenMessage f{};
    f.header.target = object;
    f.header.code = kOMFlatten;
    f.stream = nbfuzz::NewMemoryStream();
    (void)OMSendMessage(&f.header);
  }
  Forget(object, graph);
  OMDisposeObject(&object);
  nbfuzz::DisposeAllStreams();
  return 0;
}
