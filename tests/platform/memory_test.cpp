#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "platform/memory/memory.h"

namespace {

class MemoryTest : public ::testing::Test {
 protected:
  void TearDown() override {
    PlatformSetAllocationLimit(std::numeric_limits<size_t>::max());
    SetGrowZone(nullptr);
  }
};

TEST_F(MemoryTest, HandleSizeIsExactAfterEveryGrowAndShrink) {
  Handle h = NewHandle(0);
  ASSERT_NE(h, nullptr);
  for (Size size : {1, 7, 1000, 3, 0, 65536, 10}) {
    SetHandleSize(h, size);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(GetHandleSize(h), size);
  }
  DisposeHandle(h);
}

TEST_F(MemoryTest, FailedGrowLeavesSizeAndContents) {
  Handle h = NewHandle(4);
  std::memcpy(*h, "abcd", 4);
  PlatformSetAllocationLimit(PlatformBytesInUse() + 10);
  SetHandleSize(h, 100);
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_EQ(GetHandleSize(h), 4);
  EXPECT_EQ(std::memcmp(*h, "abcd", 4), 0);
  DisposeHandle(h);
}

long gShortfall = 0;
Handle gCushion = nullptr;

long FreeCushion(Size needed) {
  gShortfall = needed;
  if (gCushion == nullptr) return 0;
  long freed = GetHandleSize(gCushion);
  DisposeHandle(gCushion);
  gCushion = nullptr;
  return freed;
}

TEST_F(MemoryTest, GrowZoneHearsTheShortfallAndTheAllocationIsRetried) {
  gCushion = NewHandle(1000);
  PlatformSetAllocationLimit(PlatformBytesInUse() + 100);
  SetGrowZone(FreeCushion);
  Handle h = NewHandle(600);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(gShortfall, 500);
  EXPECT_EQ(gCushion, nullptr);
  DisposeHandle(h);

  PlatformSetAllocationLimit(PlatformBytesInUse());
  EXPECT_EQ(NewHandle(1), nullptr);
  EXPECT_EQ(MemError(), memFullErr);
}

TEST_F(MemoryTest, LockBitIsBitSevenOfTheState) {
  Handle h = NewHandle(8);
  EXPECT_EQ(HGetState(h) & 0x80, 0);
  HLock(h);
  EXPECT_EQ(HGetState(h) & 0x80, 0x80);
  SInt8 saved = HGetState(h);
  HUnlock(h);
  HSetState(h, saved);
  EXPECT_EQ(HGetState(h) & 0x80, 0x80);
  DisposeHandle(h);
}

}  // namespace
