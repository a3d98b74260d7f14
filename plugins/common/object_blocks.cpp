#include "plugins/common/object_blocks.h"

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

}  // namespace nbplugin
