/*
** The reserved bytes of stored blocks: written as zeros, read past
** without looking at them (a later version may give them a meaning).
*/
#ifndef NB_PLUGINS_COMMON_BLOCK_PADDING_H
#define NB_PLUGINS_COMMON_BLOCK_PADDING_H

#include "plugins/common/stored_blocks.h"

namespace nbplugin {

/* Writes n zero bytes. */
void WriteZeroBytes(BlockWriter& writer, UInt32 n);
/* Reads past n bytes. */
void SkipBytes(BlockReader& reader, UInt32 n);

}  // namespace nbplugin

#endif
