/*
** Fuzz target for the stored block of an analysis display: the fuzzed
** bytes are read through the display class, as a document read does and
** once more as an undo record.
**
** What must hold: a read either fails with no data left behind or gives a
** handle whose three counts are not negative and whose items fit it (room
** for one item at least); and what was read can be stored again.
*/
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "analysis_display.h"
#include "fuzz_objects.h"
#include "om_tasks.h"

namespace {

using nbfuzz::Check;

void ReadDisplay(ObjectID stream, UInt32 mode) {
  nbfuzz::Rewind(stream);
  ObjectID o = nbfuzz::NewObjectId();
  UnflattenMessage u{};
  u.stream = stream;
  u.mode = mode;
  if (OMUnFlatten(kTAnalysisDisplayClass, o, &u) != kOMDone) {
    Check(u.data == nullptr);
    return;
  }
  Handle h = OMGetObjectData(o);
  Check(h != nullptr);
  const AnalysisDisplayData d = *reinterpret_cast<AnalysisDisplayData*>(*h);
  Check(d.display == o);
  SInt64 total = 0;
  for (SInt32 c : d.counts) {
    Check(c >= 0);
    total += c;
  }
  Check(GetHandleSize(h) >= AnalysisDisplayDataSize(SInt32(total)));
  FlattenMessage f{};
  f.header.target = o;
  f.header.code = kOMFlatten;
  f.stream = nbfuzz::NewMemoryStream();
  Check(OMSendMessage(&f.header) == kOMDone);
  /* The identifiers read are unresolved references: the lists are emptied
     so that disposing the display touches none of them. */
  std::memset(reinterpret_cast<AnalysisDisplayData*>(*h)->counts, 0, sizeof d.counts);
  OMDisposeObject(&o);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static nbfuzz::ObjectWorld world;
  ObjectID stream = nbfuzz::InputStream(data, size);
  for (UInt32 mode : {0u, 1u}) ReadDisplay(stream, mode);
  ClearTaskQueue();
  nbfuzz::DisposeAllStreams();
  return 0;
}
