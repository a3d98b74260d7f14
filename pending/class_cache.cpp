/*
** Stand-in class cache (see class_cache.h): with no preferences file there
** is no cache, which the status word records as bits 8 and 2.
*/
#include "pending/class_cache.h"

extern "C" {

Boolean LoadClassCache(OMRegistry*, StartupClassList*) {
  ProgramCacheState |= kCacheStateNoCache | kCacheStateNotUsed;
  return false;
}

void WriteClassCache(OMRegistry*, StartupClassList*) {}

}  // extern "C"
