// The memory wrappers: negative sizes, failed growth, new-or-set, copies and disposal.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

#include "memory_wrappers.h"
#include "platform/resources/resource_manager.h"

namespace {

class MemoryWrappersTest : public ::testing::Test {
 protected:
  void TearDown() override {
    PlatformSetAllocationLimit(std::numeric_limits<size_t>::max());
    SetGrowZone(nullptr);
  }
  void LimitToCurrentUse(size_t spare) { PlatformSetAllocationLimit(PlatformBytesInUse() + spare); }
};

TEST_F(MemoryWrappersTest, NegativeSizesNeverReachTheMemoryManager) {
  EXPECT_EQ(NiceNewHandle(-1), nullptr);
  EXPECT_EQ(NiceNewHandleClear(-1), nullptr);
  EXPECT_EQ(NiceNewPtr(-1), nullptr);
  EXPECT_EQ(NiceNewPtrClear(-1), nullptr);
  Handle h = NiceNewHandle(4);
  std::memcpy(*h, "abcd", 4);
  EXPECT_EQ(NiceSetHandleSize(h, -1), memSizeErr);
  EXPECT_EQ(GetHandleSize(h), 4);
  EXPECT_EQ(NiceNewOrSetHandleSize(&h, -1), memSizeErr);
  EXPECT_EQ(NicePtrAndHand("x", h, -1), memSizeErr);
  Handle other = nullptr;
  EXPECT_EQ(NicePtrToHand("x", &other, -3), memSizeErr);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(GetHandleSize(h), 4);
  DisposeAndClear(&h);
}

TEST_F(MemoryWrappersTest, SetHandleSizeReportsAFailedGrowth) {
  Handle h = NiceNewHandle(8);
  LimitToCurrentUse(4);
  EXPECT_EQ(NiceSetHandleSize(h, 100), memFullErr);
  EXPECT_EQ(GetHandleSize(h), 8);
  EXPECT_EQ(NiceSetHandleSize(h, 2), noErr);
  DisposeHandle(h);
}

TEST_F(MemoryWrappersTest, NewOrSetAllocatesForANilVariable) {
  Handle h = nullptr;
  EXPECT_EQ(NiceNewOrSetHandleSize(&h, 12), noErr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetHandleSize(h), 12);
  DisposeAndClear(&h);
  LimitToCurrentUse(0);
  EXPECT_EQ(NiceNewOrSetHandleSize(&h, 12), memFullErr);
  EXPECT_EQ(h, nullptr);
}

TEST_F(MemoryWrappersTest, NewOrSetMovesALockedBlockThatCannotGrow) {
  Handle h = NiceNewHandle(4);
  std::memcpy(*h, "wxyz", 4);
  HLock(h);  // a locked block cannot grow in place
  Handle before = h;
  EXPECT_EQ(NiceNewOrSetHandleSize(&h, 4096), noErr);
  EXPECT_NE(h, before);
  EXPECT_EQ(GetHandleSize(h), 4096);
  EXPECT_EQ(std::memcmp(*h, "wxyz", 4), 0);
  DisposeAndClear(&h);
}

TEST_F(MemoryWrappersTest, NewOrSetFailureLeavesTheOldHandle) {
  Handle h = NiceNewHandle(4);
  std::memcpy(*h, "wxyz", 4);
  HLock(h);
  Handle before = h;
  LimitToCurrentUse(100);
  EXPECT_EQ(NiceNewOrSetHandleSize(&h, 4096), memFullErr);
  EXPECT_EQ(h, before);
  EXPECT_EQ(GetHandleSize(h), 4);
  EXPECT_EQ(std::memcmp(*h, "wxyz", 4), 0);
  DisposeAndClear(&h);
}

TEST_F(MemoryWrappersTest, HandToHandCopiesOrClearsTheVariable) {
  Handle variable = reinterpret_cast<Handle>(1);
  EXPECT_EQ(NiceHandToHand(nullptr, &variable), noErr);
  EXPECT_EQ(variable, nullptr);

  Handle source = NiceNewHandle(3);
  std::memcpy(*source, "abc", 3);
  ASSERT_EQ(NiceHandToHand(source, &variable), noErr);
  EXPECT_NE(variable, source);
  EXPECT_EQ(std::memcmp(*variable, "abc", 3), 0);
  DisposeAndClear(&variable);

  LimitToCurrentUse(0);
  EXPECT_EQ(NiceHandToHand(source, &variable), memFullErr);
  EXPECT_EQ(variable, nullptr);
  DisposeHandle(source);
}

TEST_F(MemoryWrappersTest, PtrToHandEdgeCases) {
  Handle h = reinterpret_cast<Handle>(1);
  EXPECT_EQ(NicePtrToHand(nullptr, &h, 0), noErr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetHandleSize(h), 0);
  DisposeAndClear(&h);
  EXPECT_EQ(NicePtrToHand(nullptr, &h, 5), nilHandleErr);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(NicePtrToHand("hello", &h, 5), noErr);
  EXPECT_EQ(NicePtrAndHand("!!", h, 2), noErr);
  ASSERT_EQ(GetHandleSize(h), 7);
  EXPECT_EQ(std::memcmp(*h, "hello!!", 7), 0);
  DisposeAndClear(&h);
}

TEST_F(MemoryWrappersTest, DisposeAndReplace) {
  Handle h = nullptr;
  EXPECT_EQ(DisposeAndClear(&h), &h);
  EXPECT_EQ(h, nullptr);
  Ptr p = NiceNewPtr(4);
  DisposeAndClearPtr(&p);
  EXPECT_EQ(p, nullptr);

  Handle owned = NiceNewHandle(2);
  EXPECT_TRUE(ReplaceHandle(&h, nullptr, false));
  EXPECT_EQ(h, nullptr);
  EXPECT_TRUE(ReplaceHandle(&h, owned, false));
  EXPECT_EQ(h, owned);
  Handle source = NiceNewHandle(6);
  EXPECT_TRUE(ReplaceHandle(&h, source, true));  // disposes `owned`
  EXPECT_NE(h, source);
  EXPECT_EQ(GetHandleSize(h), 6);
  DisposeAndClear(&h);
  DisposeHandle(source);
}

TEST_F(MemoryWrappersTest, MinMemCheckProbesAndReleases) {
  size_t before = PlatformBytesInUse();
  EXPECT_FALSE(MinMemCheck(1000));
  EXPECT_EQ(PlatformBytesInUse(), before);
  LimitToCurrentUse(500);
  EXPECT_TRUE(MinMemCheck(1000));
}

TEST_F(MemoryWrappersTest, HandleTests) {
  EXPECT_TRUE(IsLocked(nullptr));
  Handle h = NiceNewHandle(0);
  EXPECT_FALSE(IsLocked(h));
  HLock(h);
  EXPECT_TRUE(IsLocked(h));
  EXPECT_TRUE(IsEmptyHandle(h));
  EXPECT_TRUE(ValidHandle(h));
  EXPECT_EQ(MemError(), noErr);
  EXPECT_FALSE(ValidHandle(nullptr));
  EXPECT_EQ(MemError(), nilHandleErr);
  EXPECT_FALSE(IsValidPointer(nullptr));
  int x = 0;
  EXPECT_EQ(QuickStripAddress(&x), &x);
  DisposeHandle(h);
}

TEST_F(MemoryWrappersTest, BlockPrimitives) {
  EXPECT_TRUE(EqualMem("a", "b", 0));
  EXPECT_TRUE(EqualMem("abc", "abd", 2));
  EXPECT_FALSE(EqualMem("abc", "abd", 3));

  unsigned char bytes[40];
  for (int start = 0; start < 4; ++start) {
    for (int n : {0, 1, 3, 4, 7, 13}) {
      std::memset(bytes, 0xAA, sizeof bytes);
      ZeroOutPointerContents(bytes + start, n);
      for (int i = 0; i < 40; ++i) {
        bool inside = i >= start && i < start + n;
        EXPECT_EQ(bytes[i], inside ? 0 : 0xAA) << start << " " << n << " " << i;
      }
    }
  }

  UInt32 a = 1, b = 2;
  SwapLongs(&a, &b);
  EXPECT_EQ(a, 2u);
  EXPECT_EQ(b, 1u);

  std::vector<unsigned char> x(3000), y(3000);
  std::iota(x.begin(), x.end(), 0);
  std::iota(y.begin(), y.end(), 100);
  auto x0 = x, y0 = y;
  SwapEqualBlocks(x.data(), y.data(), 3000);  // more than one buffer's worth
  EXPECT_EQ(x, y0);
  EXPECT_EQ(y, x0);
}

/* The exchange must come out the same with a scratch block and without one. */
TEST_F(MemoryWrappersTest, SwapAdjacentBlocksBothWays) {
  struct Case { int first; int second; };
  const Case cases[] = {{1, 1}, {3, 10}, {10, 3}, {7, 7}, {4, 9}, {9, 4}, {1, 17}, {17, 1}, {6, 4}};
  for (bool starve : {false, true}) {
    for (const Case& c : cases) {
      std::vector<char> buffer(size_t(c.first + c.second));
      std::iota(buffer.begin(), buffer.end(), 'A');
      std::vector<char> expected(buffer.begin() + c.first, buffer.end());
      expected.insert(expected.end(), buffer.begin(), buffer.begin() + c.first);
      if (starve) LimitToCurrentUse(0);
      EXPECT_EQ(SwapAdjacentBlocks(buffer.data(), c.first, buffer.data() + c.first, c.second), noErr);
      PlatformSetAllocationLimit(std::numeric_limits<size_t>::max());
      EXPECT_EQ(buffer, expected) << c.first << "/" << c.second << (starve ? " in place" : "");

      // Passed the other way round, the blocks trade places just the same.
      std::iota(buffer.begin(), buffer.end(), 'A');
      if (starve) LimitToCurrentUse(0);
      EXPECT_EQ(SwapAdjacentBlocks(buffer.data() + c.first, c.second, buffer.data(), c.first), noErr);
      PlatformSetAllocationLimit(std::numeric_limits<size_t>::max());
      EXPECT_EQ(buffer, expected);
    }
  }
  char gap[10] = "abcdefghi";
  EXPECT_EQ(SwapAdjacentBlocks(gap, 2, gap + 3, 2), kBlocksNotAdjacent);
  EXPECT_EQ(SwapAdjacentBlocks(gap, 0, gap + 3, 2), noErr);
  EXPECT_STREQ(gap, "abcdefghi");
}

TEST(MemoryWrappersRemnants, TrapsCompareWithTheUnimplementedTrap) {
  EXPECT_FALSE(NKTrapAvailable(0xA89F));  // the unimplemented trap itself
  EXPECT_TRUE(NKTrapAvailable(0xA9A0));   // a Toolbox trap
  EXPECT_TRUE(NKTrapAvailable(0xA002));   // an operating-system trap
}

TEST(MemoryWrappersRemnants, CodeResourcesComeFromTheProgramsOwnFile) {
  EXPECT_EQ(GetLibraryFileID(), PlatformApplicationResFile());
  /* The program's resource file holds no code: the lookup answers nil and
     leaves the current file and the load flag as they were. */
  SInt16 current = CurResFile();
  EXPECT_EQ(GetCodeResource(1), nullptr);
  EXPECT_EQ(CurResFile(), current);
  EXPECT_TRUE(LMGetResLoad());
}

}  // namespace
