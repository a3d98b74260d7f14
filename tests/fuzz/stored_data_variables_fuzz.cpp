/*
** Fuzz target for the stored forms of the keyed index, the inclusion,
** compact, clump, row, matrix, multi and record variables: the fuzzed
** bytes are read back as each class in turn.
**
** What must hold: every read either fails with nothing left behind or gives
** an object that answers its own questions (validity, values at a few
** places) without reading outside its blocks, and that can be stored again.
*/
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "data_variables.h"
#include "data_types.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "om_streams.h"
#include "fuzz_objects.h"
#include "platform/memory/memory.h"

namespace {

using nbfuzz::Check;
using nbfuzz::Rewind;

void Probe(ObjectID o, ClassID c) {
  if (c == kTDBVarIndexClass) {
    OMValidateMessage v{};
    v.header.target = o;
    v.header.code = kOMValidate;
    Check(OMSendMessage(&v.header) == kOMDone && v.valid == 1);
    Handle key = NewHandleClear(Size(4 * 2));
    UInt8 value[64];
    IndexWordMessage w{};
    w.header.target = o;
    w.header.code = kIndexGetValueWidth;
    if (OMSendMessage(&w.header) == kOMDone && w.value <= SInt32(sizeof value)) {
      (void)LookUpDBVarIndex(o, key, value);
    }
    DisposeHandle(key);
    return;
  }
  Finger f;
  ClearFinger(&f);
  for (UInt32 i : {0u, 1u, 2u, 7u, 100000u}) {
    const UInt32 at[4] = {i, 1, 0, 0};
    (void)SendVariableGetValue(o, &f, 1, at);
    DisposeFinger(&f);
    (void)SendVariableGetValue(o, &f, 2, at);
    DisposeFinger(&f);
  }
  if (c == kTInclusionVariableClass) {
    SInt32 n = 0;
    (void)CountIncludedRows(o, &n);
  }
}

void ReadAs(ClassID c, ObjectID stream) {
  Rewind(stream);
  Handle ids = OMReserveBlockOfObjectIDs(1, 0, nullptr);
  Check(ids != nullptr);
  ObjectID o = reinterpret_cast<ObjectID*>(*ids)[0];
  DisposeHandle(ids);
  UnflattenMessage u{};
  u.stream = stream;
  if (OMUnFlatten(c, o, &u) != kOMDone) return;
  Probe(o, c);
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
  for (ClassID c : {kTDBVarIndexClass, kTInclusionVariableClass, kTCompactVariableClass, kTClumpVariableClass,
                    kTRowVariableClass, kTMatrixVariableClass, kTMultiVariableClass, kTRecordVariableClass}) {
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
