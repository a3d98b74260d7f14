/*
** Fuzz target for the reader of stored metafile items: bit 0 of the first
** byte picks the class (metafile item or metafile text holder), bit 1 the
** platform kind (Win32s reads the Windows-metafile part, others the
** enhanced part), the rest is the stream, read into a new object. Any
** input must be refused or read without reading outside it; what reads
** must store again.
*/
#include <cstddef>
#include <cstdint>

#include "fuzz_objects.h"
#include "om_classes.h"
#include "shell/shell_internal.h"

namespace {

nbfuzz::ObjectWorld& World() {
  static nbfuzz::ObjectWorld world;
  return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World();
  if (size == 0) return 0;
  nbshell::Globals().platformKind = (data[0] & 2) != 0 ? nbshell::kPlatformWin32s : nbshell::kPlatformNT;
  ObjectID stream = nbfuzz::InputStream(data + 1, size - 1);
  nbfuzz::Rewind(stream);
  ObjectID object = OMNewObject((data[0] & 1) != 0 ? kTMetafileTextHolderClass : kTMetafileClass, 0);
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
  nbshell::Globals().platformKind = nbshell::kPlatformUnknown;
  return 0;
}
