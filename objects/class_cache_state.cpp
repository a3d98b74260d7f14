/*
** The reading of the start-up cache status word: the low five bits note a
** cache that was refused, not used or missing (a new preferences file
** holds none); higher bits are no failure.
*/
#include "om_plugins.h"

namespace {

constexpr UInt32 kClassCacheFailureBits = 0x1F;

}  // namespace

extern "C" Boolean ClassCacheFailed(void) { return (ProgramCacheState & kClassCacheFailureBits) != 0; }
