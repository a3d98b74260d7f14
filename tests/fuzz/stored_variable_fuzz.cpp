/*
** Fuzz target for the stored forms of variables and data columns: the
** fuzzed bytes are read back as a plain variable and as a data column, and
** (not in undo mode) as each of the variables' undo records.
**
** What must hold: every read either fails with nothing left behind or gives
** an object whose elements fill exactly the data its shape names, whose
** caches can be asked for, and which can be stored again.
*/
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "data_column.h"
#include "data_types.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "om_streams.h"
#include "fuzz_objects.h"
#include "platform/memory/memory.h"
#include "variables.h"

namespace {

using nbfuzz::Check;
using nbfuzz::Rewind;

void ReadAs(ClassID c, ObjectID stream) {
  Rewind(stream);
  Handle ids = OMReserveBlockOfObjectIDs(1, 0, nullptr);
  Check(ids != nullptr);
  ObjectID o = reinterpret_cast<ObjectID*>(*ids)[0];
  DisposeHandle(ids);
  UnflattenMessage u{};
  u.stream = stream;
  if (OMUnFlatten(c, o, &u) != kOMDone) return;
  Handle data = ReturnVariablesDataHandle(o);
  if (data != nullptr) {
    SInt16 dims = 0;
    const SInt32* upper = nullptr;
    const SInt32* lower = nullptr;
    Check(GetVariableShapeByAddress(o, &dims, &upper, &lower) == kOMDone);
    Check(dims >= 0 && dims <= kMaxVariableDimensions);
    const SInt16 width = VariableElementWidth(GetVariableDataType(o));
    UInt64 count = dims > 0 ? 1 : 0;
    for (SInt16 d = 0; d < dims; ++d) count *= UInt64(SInt64(upper[d]) - lower[d] + 1);
    Check(UInt64(GetHandleSize(data)) == count * UInt64(width));
  }
  if (c == kTDataVariableClass) {
    (void)GetVariablesUnivariates(o);
    (void)GetVariableNumLevels(o, 0);
  }
  ObjectID out = nbfuzz::NewMemoryStream();
  FlattenMessage f{};
  f.header.target = o;
  f.header.code = kOMFlatten;
  f.stream = out;
  (void)OMSendMessage(&f.header);
  OMDisposeObject(&o);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static nbfuzz::ObjectWorld world;
  ObjectID stream = nbfuzz::NewMemoryStream();
  if (size > 0) Check(DataStreamWrite(stream, data, UInt32(size)) == kOMDone);
  for (ClassID c : {kTVariableClass, kTDataVariableClass, kTVariableValueChangeClass, kTVarIncidentalChangeClass,
                    kTDataVariableChangeClass}) {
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
