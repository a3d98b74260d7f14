#include "plugins/common/object_blocks.h"

#include "plugins/common/rep_access.h"
#include "plugins/common/result_data.h"

namespace nbplugin {

OMStatus FlattenAfterParent(FlattenMessage& m, bool handleValid, OMStatus badHandle, ObjectID owner,
                            const std::function<void(BlockWriter& w, FailContext& context)>& write) {
  if (!handleValid) return badHandle;
  const OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  FailContext context;
  return RunInFailContext(context, [&] {
    BlockWriter w(m.stream, context, owner);
    write(w, context);
  });
}

OMStatus UnflattenResultAfterParent(UnflattenMessage& m, OMStatus badHandle,
                                    const std::function<void(BlockReader& r, Handle data)>& read) {
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  if (m.merge != 0 || m.spare != 0) return kOMDone;
  Handle data = m.data;
  if (!ValidResult(data)) return badHandle;
  FailContext context;
  status = RunInFailContext(context, [&] {
    BlockReader r(m.stream, context);
    read(r, data);
  });
  if (status != kOMDone) return DropUnmadeResult(m, status);
  return status;
}

}  // namespace nbplugin
