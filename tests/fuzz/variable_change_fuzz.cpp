/*
** Fuzz target for the undo forms of variable and column changes: the
** fuzzed bytes are read back, not in undo mode, as a value change, an
** incidentals change and a row-edit change.
**
** What must hold: every read either fails with nothing left behind or gives
** a change that can be written again and disposed.
*/
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "data_types.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "om_streams.h"
#include "platform/memory/memory.h"
#include "variables.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

struct World {
  World() {
    OMInitGlobals();
    registry = OMCreateRegistry();
    Check(registry != nullptr && OMInstallClasses(registry) == kOMDone);
    InitDataTypeTable();
  }
  OMRegistry* registry;
};

ObjectID NewStream() {
  ObjectID file = OMNewObject(kTMemoryFileClass, 0);
  ObjectID stream = OMNewObject(kTStreamClass, 0);
  Check(file != 0 && stream != 0 && StreamRedirect(stream, file) == kOMDone);
  return stream;
}

void ReadAs(ClassID c, ObjectID stream) {
  StreamLongMessage rewind{};
  rewind.header.target = stream;
  rewind.header.code = kFileSetPosition;
  Check(OMSendMessage(&rewind.header) == kOMDone);
  Handle ids = OMReserveBlockOfObjectIDs(1, 0, nullptr);
  Check(ids != nullptr);
  ObjectID o = reinterpret_cast<ObjectID*>(*ids)[0];
  DisposeHandle(ids);
  UnflattenMessage u{};
  u.stream = stream;
  if (OMUnFlatten(c, o, &u) != kOMDone) return;
  ObjectID out = NewStream();
  FlattenMessage f{};
  f.header.target = o;
  f.header.code = kOMFlatten;
  f.stream = out;
  (void)OMSendMessage(&f.header);
  OMDisposeObject(&o);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  ObjectID stream = NewStream();
  if (size > 0) Check(DataStreamWrite(stream, data, UInt32(size)) == kOMDone);
  for (ClassID c : {kTVariableValueChangeClass, kTVarIncidentalChangeClass, kTDataVariableChangeClass}) {
    ReadAs(c, stream);
  }
  for (ClassID c : {kTStreamClass, kTMemoryFileClass}) {
    UInt32 n = 0;
    Handle list = nullptr;
    OMCreateObjectList(c, &n, &list);
    for (UInt32 i = 0; list != nullptr && i < n; ++i) {
      ObjectID o = reinterpret_cast<ObjectID*>(*list)[i];
      OMDisposeObject(&o);
    }
    if (list != nullptr) DisposeHandle(list);
  }
  return 0;
}
