/*
** Fuzz target for the stored forms of browser tiles and variable browsers:
** the first byte chooses the reader (even: tile, odd: browser), the rest
** is the stored block. A read either fails with nothing left behind or
** gives an object whose counts hold (a tile's list lines are its outline's
** visible lines) and that stores again.
*/
#include <cstdint>
#include <cstdlib>

#include "browsers.h"
#include "fuzz_objects.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "platform/memory/memory.h"

namespace {

using nbfuzz::Check;

void CheckTile(ObjectID tile) {
  HierarchicalList h = nullptr;
  Check(ReturnCurrentHierarchy(tile, &h) == kOMDone && h != nullptr && ValidHierarchicalList(h));
  UInt16 count = 0;
  Handle lines = nullptr;
  Check(ReturnCurrentListSelection(tile, &count, &lines) == kOMDone);
  for (UInt16 i = 0; i < count; ++i) {
    const UInt32 line = reinterpret_cast<UInt32*>(*lines)[i];
    Check(line >= 1 && line <= UInt32((*h)->lineCountVisible));
  }
  if (lines != nullptr) DisposeHandle(lines);
  TileButtonsMessage b{};
  b.header.target = tile;
  b.header.code = kTileGetButtons;
  Check(OMSendMessage(&b.header) == kOMDone);
  Check(b.count >= 0 && (b.count == 0 || GetHandleSize(b.table) >= Size(b.count) * Size(sizeof(BrowserTileButton))));
  for (SInt16 n = 1; n <= 3; ++n) ReturnCurrentPopUpItem(tile, n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static nbfuzz::ObjectWorld world;
  if (size == 0) return 0;
  const bool tile = (data[0] & 1) == 0;
  ObjectID stream = nbfuzz::InputStream(data + 1, size - 1);
  nbfuzz::Rewind(stream);
  Handle ids = OMReserveBlockOfObjectIDs(1, 0, nullptr);
  Check(ids != nullptr);
  ObjectID o = reinterpret_cast<ObjectID*>(*ids)[0];
  DisposeHandle(ids);
  UnflattenMessage u{};
  u.stream = stream;
  if (OMUnFlatten(tile ? kTBrowserTileClass : kTVariableGrazerClass, o, &u) == kOMDone) {
    if (tile) CheckTile(o);
    nbfuzz::StoreAgainAndDispose(&o);
  }
  nbfuzz::DisposeAllStreams();
  return 0;
}
