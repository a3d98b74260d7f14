/*
** Fuzz target for the stored form of a data set's sheet: any bytes read as
** the 508-byte window block and its three id lists, then resolved.
**
** What must hold: a read either fails or leaves lists that hold their
** counts, a stream read no further than its end, and scroll ranges inside
** the sheet they describe (positions within minimum and maximum, column
** ranges spanning the columns, the attribute range its 17 rows).
*/
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "data_set.h"
#include "fuzz_objects.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "platform/memory/memory.h"

namespace {

using nbfuzz::Check;

bool ListHolds(Handle list, SInt32 count) {
  return count == 0 || (list != nullptr && GetHandleSize(list) == Size(count) * 4);
}

void CheckRanges(const DataSetRecord* r) {
  for (int i = 0; i < 4; ++i) {
    const ScrollRange& s = r->ranges[i];
    Check(s.firstShown >= s.minimum && s.firstShown <= std::max(s.maximum, s.minimum) && s.firstHidden >= 0);
  }
  Check(r->ranges[0].maximum == r->columnCount && r->ranges[2].maximum == r->columnCount);
  Check(r->ranges[1].maximum == r->rowCount + 1);
  Check(r->ranges[3].minimum == kFirstAttributeRow && r->ranges[3].maximum == kLastAttributeRow);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static nbfuzz::ObjectWorld world;
  ObjectID stream = nbfuzz::InputStream(data, size);
  Check(PositionStream(stream, 0) == kOMDone);
  Handle ids = OMReserveBlockOfObjectIDs(1, 0, nullptr);
  Check(ids != nullptr);
  ObjectID o = reinterpret_cast<ObjectID*>(*ids)[0];
  DisposeHandle(ids);
  UnflattenMessage u{};
  u.stream = stream;
  const OMStatus status = OMUnFlatten(kTDataSetClass, o, &u);
  SInt32 at = 0;
  Check(ReturnStreamPosition(stream, &at) == kOMDone && size_t(at) <= size);
  if (status == kOMDone) {
    const DataSetRecord* r = ReturnDataSetPtr(o);
    Check(r != nullptr);
    Check(ListHolds(r->columns, r->columnCount) && ListHolds(r->compacts, r->compactCount) &&
          ListHolds(r->criteria, r->criteriaCount));
    Check(r->rowCount >= 0 && r->rowCount <= kMaxDataSetRows);
    CheckRanges(r);
    OMMessage resolve{};
    resolve.target = o;
    resolve.code = kOMResolveStoredIds;
    const OMStatus resolved = OMSendMessage(&resolve);
    Check(resolved == kOMDone || resolved == kUnresolvedDataSetList);
    CheckRanges(ReturnDataSetPtr(o));
    nbfuzz::StoreAgainAndDispose(&o);
  }
  nbfuzz::DisposeAllOf({kTStreamClass, kTMemoryFileClass, kTRowNumberVariableClass, kTDataSetClass});
  return 0;
}
