/*
** Fuzz target for the readers of stored text items: the first byte picks
** the class (text, anchored text), the rest is the stream after the view
** item's and the shape's blocks. Any input must be refused or read without
** reading outside it, and what reads holds a whole text block and stores
** again.
*/
#include <cstddef>
#include <cstdint>

#include "fuzz_objects.h"
#include "fuzz_port.h"
#include "om_classes.h"
#include "platform/textedit/textedit.h"
#include "view_text.h"

namespace {

nbfuzz::ObjectWorld& World() {
  static nbfuzz::ObjectWorld world;
  return world;
}

constexpr ClassID kClasses[] = {kTTextClass, kTAnchorTextClass};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World();
  SetPort(nbfuzz::SmallPort());
  static bool ready = [] {
    TEInit();
    return true;
  }();
  (void)ready;
  if (size == 0 || size > 70000) return 0;
  ObjectID stream = nbfuzz::InputStream(data + 1, size - 1);
  nbfuzz::Rewind(stream);
  ObjectID object = OMNewObject(kClasses[data[0] % 2], 0);
  nbfuzz::Check(object != 0);
  UnflattenMessage u{};
  u.header.target = object;
  u.header.code = kOMUnflatten;
  u.stream = stream;
  u.data = OMGetObjectData(object);
  if (OMSendMessage(&u.header) == kOMDone) {
    Handle h = OMGetObjectData(object);
    nbfuzz::Check(h != nullptr);
    const TextRecord* r = reinterpret_cast<const TextRecord*>(*h);
    nbfuzz::Check(r->edit == nullptr);
    nbfuzz::Check(r->block == nullptr || TextBlockCheck(r->block, nullptr) == noErr);
    std::string exported;
    nbfuzz::Check(TextExportBytes(r->block, &exported) == noErr);
    nbfuzz::StoreAgainAndDispose(&object);
  } else {
    OMDisposeObject(&object);
  }
  nbfuzz::DisposeAllStreams();
  return 0;
}
