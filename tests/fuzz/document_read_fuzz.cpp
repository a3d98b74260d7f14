/*
** Fuzz target for the document reader: fuzzed bytes in a memory file are
** read as the open command reads a container, with every "go on?" question
** answered yes so that the reader walks as far into the damage as it can.
**
** What must hold: no read outside the file or a table, and a read that
** fails leaves no document behind; one that succeeds gives a document that
** holds none of the reader's tables afterwards.
*/
#include <cstdint>
#include <cstdlib>

#include "objects/document_probe.h"
#include "om_classes.h"
#include "om_documents.h"
#include "om_streams.h"
#include "support/recorded_alerts.h"

namespace {

constexpr size_t kMaxInput = 1 << 16;

void Check(bool condition) {
  if (!condition) std::abort();
}

/* The registry with the program's classes and the probe class, once. */
bool SetUp() {
  static const bool ready = [] {
    OMInitGlobals();
    OMRegistry* registry = OMCreateRegistry();
    if (registry == nullptr || OMInstallClasses(registry) != kOMDone) return false;
    Str255 name = {5, 'P', 'r', 'o', 'b', 'e'};
    ClassID probe = OMAddClass(registry, omtest::Probe, kTObjectClass, 'PRBE', name);
    return probe != 0 && OMInitializeClass(probe) == kOMDone;
  }();
  return ready;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput || !SetUp()) return 0;
  nbtest::RecordAlerts(1);
  ObjectID file = OMNewObject(kTMemoryFileClass, 0);
  ObjectID stream = OMNewObject(kTStreamClass, 0);
  Handle contents = NewHandle(Size(size));
  Check(file != 0 && stream != 0 && contents != nullptr);
  if (size > 0) std::memcpy(*contents, data, size);
  Check(MemoryFileAdoptHandle(file, contents) == kOMDone);
  Check(StreamRedirect(stream, file) == kOMDone);
  Handle ids = OMReserveBlockOfObjectIDs(1, 0, nullptr);
  Check(ids != nullptr);
  ObjectID id = reinterpret_cast<ObjectID*>(*ids)[0];
  DisposeHandle(ids);
  DocumentReadMessage m{};
  m.base.stream = stream;
  OMStatus status = OMUnFlatten(kTDocumentClass, id, &m.base);
  if (status == kOMDone) {
    const DocumentRecord* r = reinterpret_cast<const DocumentRecord*>(*OMGetObjectData(id));
    Check(r->objectIndex == nullptr && r->stringStore == nullptr && r->linkedFiles == nullptr &&
          r->fontTable == nullptr && r->classes == nullptr);
    OMDisposeObject(&id);
  } else {
    Check(status == kDocReadAborted);
    Check(!OMValidObjectID(stream));
    OMDisposeObject(&id);
  }
  if (OMValidObjectID(stream)) OMDisposeObject(&stream);
  if (OMValidObjectID(file)) OMDisposeObject(&file);
  return 0;
}
