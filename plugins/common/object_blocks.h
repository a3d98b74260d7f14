/*
** An object's stored block (message 7) written after its parent classes':
** the handle check, the parent's block, and the object's own part inside a
** fail context, so a failed write answers its status instead of leaving
** the dispatcher.
*/
#ifndef NB_PLUGINS_COMMON_OBJECT_BLOCKS_H
#define NB_PLUGINS_COMMON_OBJECT_BLOCKS_H

#include <functional>

#include "om_flatten.h"
#include "plugins/common/fail_context.h"
#include "plugins/common/stored_blocks.h"

namespace nbplugin {

/* Answers badHandle when the framework rejected the message's handle
   (handleValid false); else the parent's status when its block failed;
   else runs `write` with a writer on the stream (references named by
   `owner`, 0 when the block holds none) and answers its status. */
OMStatus FlattenAfterParent(FlattenMessage& m, bool handleValid, OMStatus badHandle, ObjectID owner,
                            const std::function<void(BlockWriter& w, FailContext& context)>& write);

/* Message 8 of a result whose stored results are all or nothing: after
   the parent's block (which makes m.data), results of another byte order
   or float format are not read; badHandle when the framework rejects the
   data; else `read` runs in a fail context with a reader on the stream,
   and a result it cannot read is disposed (DropUnmadeResult) and not
   made. */
OMStatus UnflattenResultAfterParent(UnflattenMessage& m, OMStatus badHandle,
                                    const std::function<void(BlockReader& r, Handle data)>& read);

}  // namespace nbplugin

#endif
