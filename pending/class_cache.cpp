/*
** Stand-in class cache (see class_cache.h): with no preferences file there
** is no cache, which the status word records as bits 8 and 2.
*/
#include "pending/class_cache.h"

namespace {
constexpr UInt32 kCacheNotUsed = 2;
constexpr UInt32 kNoCache = 8;
}  // namespace

extern "C" {

UInt32 ProgramCacheState = 0;

__attribute__((weak)) Boolean LoadClassCache(OMRegistry*, StartupClassList*) {
  ProgramCacheState |= kNoCache | kCacheNotUsed;
  return false;
}

__attribute__((weak)) void WriteClassCache(OMRegistry*, StartupClassList*) {}

}  // extern "C"
