/*
** Fuzz target for the stored forms of data sets: the first byte picks what
** the rest is read as (a data set, a data selection, or one of the three
** data set change records); the rest is the stored bytes.
**
** What must hold: every read either fails with nothing left behind or gives
** an object whose lists hold as many entries as its counts say, which can
** be stored again and disposed.
*/
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "data_set.h"
#include "data_types.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "om_streams.h"
#include "fuzz_objects.h"
#include "platform/memory/memory.h"

namespace {

using nbfuzz::Check;

bool ListHolds(Handle list, SInt32 count) {
  return count == 0 || (list != nullptr && GetHandleSize(list) == Size(count) * 4);
}

void ReadAs(ClassID c, ObjectID stream) {
  Handle ids = OMReserveBlockOfObjectIDs(1, 0, nullptr);
  Check(ids != nullptr);
  ObjectID o = reinterpret_cast<ObjectID*>(*ids)[0];
  DisposeHandle(ids);
  UnflattenMessage u{};
  u.stream = stream;
  if (OMUnFlatten(c, o, &u) != kOMDone) return;
  if (c == kTDataSetClass) {
    const DataSetRecord* r = ReturnDataSetPtr(o);
    Check(r != nullptr);
    Check(ListHolds(r->columns, r->columnCount) && ListHolds(r->compacts, r->compactCount) &&
          ListHolds(r->criteria, r->criteriaCount));
    Check(r->rowCount >= 0 && r->rowCount <= kMaxDataSetRows && r->activePane >= 1 && r->activePane <= 4);
  }
  if (c == kTDataSelectionClass) {
    SInt32 n = 0;
    Handle ranges = nullptr;
    Check(SelectionGetRanges(o, &n, &ranges) == kOMDone);
    Check(n == 0 || (ranges != nullptr && GetHandleSize(ranges) == Size(n) * Size(sizeof(CellRange))));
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
  if (size == 0) return 0;
  static const ClassID kinds[] = {kTDataSetClass, kTDataSelectionClass, kTDataSetChangeClass,
                                  kTDataSetInvalChangeClass, kTDataSetSelectionChangeClass};
  const ClassID c = kinds[data[0] % 5];
  ObjectID stream = nbfuzz::NewMemoryStream();
  if (size > 1) Check(DataStreamWrite(stream, data + 1, UInt32(size - 1)) == kOMDone);
  Check(PositionStream(stream, 0) == kOMDone);
  ReadAs(c, stream);
  for (ClassID k : {kTStreamClass, kTMemoryFileClass, kTRowNumberVariableClass, kTDataSetClass,
                    kTDataSelectionClass}) {
    UInt32 n = 0;
    Handle list = nullptr;
    OMCreateObjectList(k, &n, &list);
    for (UInt32 i = 0; list != nullptr && i < n; ++i) {
      ObjectID o = reinterpret_cast<ObjectID*>(*list)[i];
      OMDisposeObject(&o);
    }
    if (list != nullptr) DisposeHandle(list);
  }
  return 0;
}
