/*
 * Checks that ClassCacheFailed reports failure when one of the class cache's own bits is set in
 * ProgramCacheState and ignores a higher bit; the global is saved first and put back afterwards.
 */
#include <gtest/gtest.h>

#include "om_plugins.h"

namespace {

TEST(ClassCacheStateTest, OnlyTheCacheBitsCountAsFailure) {
  struct Case {
    UInt32 state;
    bool failed;
  };
  const Case cases[] = {
      {0, false},
      {0x100, false},  // a bit above the caches' five
      {kCacheStateInvalid, true},
      {kCacheStateNotUsed | kCacheStateNoCache, true},
      {0x104, true},
      {0x10, true},
  };
  const UInt32 saved = ProgramCacheState;
  for (const Case& c : cases) {
    ProgramCacheState = c.state;
    EXPECT_EQ(ClassCacheFailed() != kFalse, c.failed) << std::hex << c.state;
  }
  ProgramCacheState = saved;
}

}  // namespace
