// The Memory Manager: handle sizes, failed growth, the grow zone, lock bits and allocation limits.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/memory/handle_span.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"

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
  EXPECT_EQ(reinterpret_cast<uintptr_t>(h) % 2, 0u);  // the program's handle check wants even addresses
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

TEST_F(MemoryTest, ShrinkingReturnsBytesToTheHeap) {
  Handle h = NewHandle(1000);
  ASSERT_NE(h, nullptr);
  PlatformSetAllocationLimit(PlatformBytesInUse() + 10);
  EXPECT_EQ(NewHandle(500), nullptr);
  SetHandleSize(h, 400);
  EXPECT_EQ(GetHandleSize(h), 400);
  Handle second = NewHandle(500);
  EXPECT_NE(second, nullptr);
  DisposeHandle(second);
  DisposeHandle(h);
}

TEST_F(MemoryTest, GrowZoneIsCalledAgainUntilEnoughIsFree) {
  static std::vector<Size> heard;
  static std::vector<Handle> cushions;
  heard.clear();
  cushions = {NewHandle(300), NewHandle(300), NewHandle(300)};
  PlatformSetAllocationLimit(PlatformBytesInUse());
  SetGrowZone([](Size needed) -> long {
    heard.push_back(needed);
    if (cushions.empty()) return 0;
    DisposeHandle(cushions.back());
    cushions.pop_back();
    return 300;
  });
  Handle h = NewHandle(500);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(heard, (std::vector<Size>{500, 200}));
  EXPECT_EQ(cushions.size(), 1u);

  /* A procedure that has nothing more to give ends the allocation at once. */
  heard.clear();
  DisposeHandle(cushions.back());
  cushions.clear();
  EXPECT_EQ(NewHandle(1000), nullptr);
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_EQ(heard, (std::vector<Size>{600}));
  DisposeHandle(h);
}

TEST_F(MemoryTest, GrowZoneSeesTheHandleBeingResized) {
  static Handle seen = nullptr;
  Handle h = NewHandle(10);
  PlatformSetAllocationLimit(PlatformBytesInUse());
  SetGrowZone([](Size) -> long {
    seen = GZSaveHnd();
    return 0;
  });
  SetHandleSize(h, 20);
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_EQ(seen, h);
  EXPECT_EQ(GZSaveHnd(), nullptr);
  DisposeHandle(h);
}

TEST_F(MemoryTest, GrowZoneThatDisposesTheHandleBeingResizedIsSurvived) {
  Handle h = NewHandle(10);
  PlatformSetAllocationLimit(PlatformBytesInUse());
  SetGrowZone([](Size) -> long {
    Handle victim = GZSaveHnd();
    DisposeHandle(victim);
    return 10;
  });
  SetHandleSize(h, 20);
  EXPECT_EQ(MemError(), nilHandleErr);
  EXPECT_EQ(GetHandleSize(h), 0);
  EXPECT_EQ(MemError(), nilHandleErr);

  Handle again = NewHandle(10);
  ASSERT_NE(again, nullptr);
  PlatformSetAllocationLimit(PlatformBytesInUse());
  ReallocateHandle(again, 30);
  EXPECT_EQ(MemError(), nilHandleErr);
}

TEST_F(MemoryTest, GrowZoneThatResizesTheHandleBeingResizedLeavesExactSizes) {
  static Handle resized = nullptr;
  Handle h = NewHandle(10);
  resized = h;
  size_t before = PlatformBytesInUse();
  PlatformSetAllocationLimit(before + 5);
  SetGrowZone([](Size) -> long {
    SetGrowZone(nullptr);
    SetHandleSize(resized, 4);
    return 6;
  });
  SetHandleSize(h, 20);
  /* 16 more bytes are needed once the handle holds 4, and only 11 are free. */
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_EQ(GetHandleSize(h), 4);
  EXPECT_EQ(PlatformBytesInUse(), before - 6);
  DisposeHandle(h);
}

TEST_F(MemoryTest, StaleHandleIsRefusedEvenAfterNewHandlesAreMade) {
  Handle stale = NewHandle(8);
  DisposeHandle(stale);
  EXPECT_EQ(MemError(), noErr);
  std::vector<Handle> live;
  for (int i = 0; i < 100; ++i) live.push_back(NewHandle(4));
  DisposeHandle(stale);
  EXPECT_EQ(MemError(), nilHandleErr);
  HLock(stale);
  EXPECT_EQ(MemError(), nilHandleErr);
  for (Handle h : live) {
    EXPECT_EQ(GetHandleSize(h), 4);
    EXPECT_EQ(MemError(), noErr);
    DisposeHandle(h);
  }
}

/* None of these is a handle; each must be refused without being read. */
TEST_F(MemoryTest, PointersThatAreNotHandlesAreRefused) {
  char* tiny = new char[1];
  Ptr block = NewPtr(32);
  Handle h = NewHandle(16);
  const Handle foreign[] = {reinterpret_cast<Handle>(tiny), reinterpret_cast<Handle>(block),
                            reinterpret_cast<Handle>(reinterpret_cast<char*>(h) + 1)};
  for (Handle f : foreign) {
    SCOPED_TRACE(static_cast<const void*>(f));
    LMSetMemErr(noErr);
    EXPECT_EQ(HGetState(f), 0);
    EXPECT_EQ(MemError(), nilHandleErr);
    EXPECT_EQ(GetHandleSize(f), 0);
    EXPECT_EQ(MemError(), nilHandleErr);
    HLock(f);
    EXPECT_EQ(MemError(), nilHandleErr);
    SetHandleSize(f, 4);
    EXPECT_EQ(MemError(), nilHandleErr);
    DisposeHandle(f);
    EXPECT_EQ(MemError(), nilHandleErr);
  }
  EXPECT_EQ(GetPtrSize(reinterpret_cast<Ptr>(tiny)), 0);
  EXPECT_EQ(MemError(), nilHandleErr);
  DisposePtr(block);
  DisposePtr(block);
  EXPECT_EQ(MemError(), nilHandleErr);
  EXPECT_EQ(GetHandleSize(h), 16);
  DisposeHandle(h);
  delete[] tiny;
}

/* Handles from many slabs, asked about in turns, are each still answered;
   addresses that are not the start of a live record never are, however
   near one they lie, and an address above the user address space is
   refused without being looked at. */
TEST_F(MemoryTest, HandlesAcrossManySlabsAreCheckedAndNearMissesRefused) {
  std::vector<Handle> handles;
  for (int i = 0; i < 20000; ++i) handles.push_back(NewHandle(Size(i % 7)));
  for (int round = 0; round < 2; ++round)
    for (size_t i = 0; i < handles.size(); i += 997) {
      EXPECT_EQ(GetHandleSize(handles[i]), Size(i % 7));
      EXPECT_EQ(MemError(), noErr);
      EXPECT_EQ(GetHandleSize(handles[handles.size() - 1 - i]), Size((handles.size() - 1 - i) % 7));
    }
  const uintptr_t live = reinterpret_cast<uintptr_t>(handles[12345]);
  for (uintptr_t address : {live + 8, live + 16, live - 8, uintptr_t(1) << 60, ~uintptr_t(0) - 31}) {
    SCOPED_TRACE(address);
    LMSetMemErr(noErr);
    EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(address)), 0);
    EXPECT_EQ(MemError(), nilHandleErr);
  }
  for (Handle h : handles) DisposeHandle(h);
  EXPECT_EQ(GetHandleSize(handles[12345]), 0);
  EXPECT_EQ(MemError(), nilHandleErr);
}

/* A checked span answers a live handle's elements and nothing past them,
   and nothing at all for a stale, foreign or nil handle. */
TEST_F(MemoryTest, CheckedSpanHoldsOnlyWhatALiveHandleHolds) {
  Handle h = NewHandle(10);
  ASSERT_NE(h, nullptr);
  std::memcpy(*h, "abcdefghij", 10);
  const HandleSpan words(h, 4);
  EXPECT_TRUE(words.valid());
  EXPECT_EQ(words.count(), 2u) << "a part element at the end is not held";
  ASSERT_NE(words.At(1), nullptr);
  EXPECT_EQ(std::memcmp(words.At(1), "efgh", 4), 0);
  EXPECT_EQ(words.At(2), nullptr);
  EXPECT_EQ(words.At(SIZE_MAX), nullptr);
  EXPECT_NE(words.Run(0, 2), nullptr);
  EXPECT_EQ(words.Run(1, 2), nullptr) << "a run reaching past the end";
  EXPECT_EQ(words.Run(3, 0), nullptr);
  EXPECT_EQ(words.Run(1, SIZE_MAX), nullptr) << "a count that wraps";
  EXPECT_EQ(HandleSpan(h, 0).count(), 0u);
  EXPECT_EQ(HandleSpan(h, 11).At(0), nullptr);

  EmptyHandle(h);
  const HandleSpan emptied(h, 1);
  EXPECT_TRUE(emptied.valid());
  EXPECT_EQ(emptied.At(0), nullptr);

  DisposeHandle(h);
  char* tiny = new char[64]();
  Ptr block = NewPtr(32);
  const Handle refused[] = {nullptr, h, reinterpret_cast<Handle>(tiny), reinterpret_cast<Handle>(block),
                            reinterpret_cast<Handle>(reinterpret_cast<char*>(h) + 8)};
  for (Handle f : refused) {
    SCOPED_TRACE(static_cast<const void*>(f));
    LMSetMemErr(noErr);
    const HandleSpan span(f, 1);
    EXPECT_FALSE(span.valid());
    EXPECT_EQ(MemError(), nilHandleErr);
    EXPECT_EQ(span.count(), 0u);
    EXPECT_EQ(span.At(0), nullptr);
  }
  DisposePtr(block);
  delete[] tiny;
}

TEST_F(MemoryTest, DisposedResourceHandleIsNotAnsweredAgain) {
  Handle first = GetResource('CURS', 1);
  ASSERT_NE(first, nullptr);
  Size size = GetHandleSize(first);
  DisposeHandle(first);
  ASSERT_EQ(MemError(), noErr);
  Handle second = GetResource('CURS', 1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetHandleSize(second), size);
  EXPECT_EQ(MemError(), noErr);
  EXPECT_NE(*second, nullptr);
  ReleaseResource(second);
  EXPECT_EQ(ResError(), noErr);
}

/*
** Every call that allocates must fail under the limit the way a full heap
** makes it fail: -108 (or nil), and whatever it was handed left as it was.
*/
TEST_F(MemoryTest, AllocationLimitFailsEveryAllocatingCall) {
  Handle source = NewHandle(64);
  Handle target = NewHandle(3);
  std::memset(*source, 'x', 64);
  std::memcpy(*target, "abc", 3);
  const char bytes[64] = {};
  PlatformSetAllocationLimit(PlatformBytesInUse() + 32);

  EXPECT_EQ(NewHandle(64), nullptr);
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_EQ(NewHandleClear(64), nullptr);
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_EQ(NewPtr(64), nullptr);
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_EQ(NewPtrClear(64), nullptr);
  EXPECT_EQ(MemError(), memFullErr);

  Handle copy = source;
  EXPECT_EQ(HandToHand(&copy), memFullErr);
  EXPECT_EQ(copy, source);

  Handle made = reinterpret_cast<Handle>(1);
  EXPECT_EQ(PtrToHand(bytes, &made, 64), memFullErr);
  EXPECT_EQ(made, nullptr);

  EXPECT_EQ(PtrAndHand(bytes, target, 64), memFullErr);
  EXPECT_EQ(HandAndHand(source, target), memFullErr);
  EXPECT_EQ(HandAndHand(source, source), memFullErr);
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_EQ(GetHandleSize(target), 3);
  EXPECT_EQ(std::memcmp(*target, "abc", 3), 0);
  EXPECT_EQ(GetHandleSize(source), 64);

  /* Under the limit the same calls succeed. */
  EXPECT_EQ(PtrAndHand("de", target, 2), noErr);
  EXPECT_EQ(GetHandleSize(target), 5);
  EXPECT_EQ(std::memcmp(*target, "abcde", 5), 0);
  DisposeHandle(source);
  DisposeHandle(target);
}

TEST_F(MemoryTest, AppendingAndCopyingKeepBytesInOrder) {
  Handle h = NewHandle(2);
  std::memcpy(*h, "ab", 2);
  EXPECT_EQ(HandAndHand(h, h), noErr);
  ASSERT_EQ(GetHandleSize(h), 4);
  EXPECT_EQ(std::memcmp(*h, "abab", 4), 0);

  Handle copy = h;
  EXPECT_EQ(HandToHand(&copy), noErr);
  EXPECT_NE(copy, h);
  ASSERT_EQ(GetHandleSize(copy), 4);
  EXPECT_EQ(std::memcmp(*copy, "abab", 4), 0);

  Handle empty = nullptr;
  EXPECT_EQ(PtrToHand(nullptr, &empty, 0), noErr);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(GetHandleSize(empty), 0);
  DisposeHandle(empty);
  DisposeHandle(copy);
  DisposeHandle(h);
}

TEST_F(MemoryTest, NilHandlesAnswerMinus109AndTheErrorWordIsSettable) {
  EXPECT_EQ(GetHandleSize(nullptr), 0);
  EXPECT_EQ(MemError(), nilHandleErr);
  Handle copy = nullptr;
  EXPECT_EQ(HandToHand(&copy), nilHandleErr);
  EXPECT_EQ(PtrAndHand("a", nullptr, 1), nilHandleErr);
  HLock(nullptr);
  EXPECT_EQ(MemError(), nilHandleErr);

  LMSetMemErr(noErr);
  EXPECT_EQ(MemError(), noErr);
  LMSetMemErr(nilHandleErr);
  EXPECT_EQ(MemError(), nilHandleErr);
  LMSetMemErr(noErr);
}

TEST_F(MemoryTest, LockedHandleCannotMoveButCanShrink) {
  Handle h = NewHandle(16);
  std::memcpy(*h, "0123456789abcdef", 16);
  HLock(h);
  SetHandleSize(h, 4096);
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_EQ(GetHandleSize(h), 16);
  SetHandleSize(h, 8);
  EXPECT_EQ(MemError(), noErr);
  EXPECT_EQ(GetHandleSize(h), 8);
  EXPECT_EQ(std::memcmp(*h, "01234567", 8), 0);
  HUnlock(h);
  SetHandleSize(h, 4096);
  EXPECT_EQ(GetHandleSize(h), 4096);
  EXPECT_EQ(std::memcmp(*h, "01234567", 8), 0);
  DisposeHandle(h);
}

TEST_F(MemoryTest, StateBitsAreLockedPurgeableResource) {
  Handle h = NewHandle(1);
  HPurge(h);
  EXPECT_EQ(HGetState(h) & 0xE0, 0x40);
  HSetRBit(h);
  HLock(h);
  EXPECT_EQ(HGetState(h) & 0xE0, 0xE0);
  HNoPurge(h);
  HClrRBit(h);
  EXPECT_EQ(HGetState(h) & 0xE0, 0x80);
  HSetState(h, 0);
  EXPECT_EQ(HGetState(h), 0);
  DisposeHandle(h);
}

TEST_F(MemoryTest, PointerBlocksResizeOnlyInPlace) {
  Ptr p = NewPtr(10);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(GetPtrSize(p), 10);
  SetPtrSize(p, 4);
  EXPECT_EQ(MemError(), noErr);
  EXPECT_EQ(GetPtrSize(p), 4);
  SetPtrSize(p, 11);
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_EQ(GetPtrSize(p), 4);
  DisposePtr(p);

  Ptr zeroed = NewPtrClear(32);
  ASSERT_NE(zeroed, nullptr);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(zeroed[i], 0);
  DisposePtr(zeroed);
}

TEST_F(MemoryTest, BlockMoveHandlesOverlapBothWays) {
  char buffer[] = "abcdefgh";
  BlockMove(buffer, buffer + 2, 4);
  EXPECT_STREQ(buffer, "ababcdgh");
  BlockMove(buffer + 2, buffer, 4);
  EXPECT_STREQ(buffer, "abcdcdgh");
}

/* A large block given back is kept for the next large block of about its
   size, whose pages are then the process's already: a handle disposed and
   one made of the same size share the block, as do the large tables; a
   block much larger than the one asked for is not given out, and a kept
   block's bytes can be grown, shrunk and read as any block's. */
TEST_F(MemoryTest, LargeBlocksGivenBackServeTheNextOfAboutTheirSize) {
  constexpr Size kLarge = Size(8) << 20;
  Handle first = NewHandle(kLarge);
  ASSERT_NE(first, nullptr);
  const Ptr block = *first;
  std::memset(block, 7, size_t(kLarge));
  DisposeHandle(first);
  Handle smaller = NewHandle(kLarge / 2);
  ASSERT_NE(smaller, nullptr);
  EXPECT_NE(*smaller, block) << "a block twice the size asked for was given out";
  Handle again = NewHandle(kLarge - 1000);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(*again, block);
  SetHandleSize(again, kLarge + 5000);
  ASSERT_EQ(MemError(), noErr);
  (*again)[kLarge + 4999] = 1;
  SetHandleSize(again, 100);
  EXPECT_EQ(GetHandleSize(again), 100);
  DisposeHandle(again);
  DisposeHandle(smaller);
  void* table = PlatformAllocateLarge(size_t(kLarge));
  ASSERT_NE(table, nullptr);
  PlatformFreeLarge(table, size_t(kLarge));
  void* next = PlatformAllocateLarge(size_t(kLarge) - 4096);
  EXPECT_EQ(next, table);
  PlatformFreeLarge(next, size_t(kLarge) - 4096);
}

/* A large block shrunk and its slack given back keeps its bytes up to its
   size and its place; grown back within its room, the huge pages given
   back read as zeros, and the one holding the last kept byte is kept
   whole. */
TEST_F(MemoryTest, ASlackGivenBackKeepsTheBytesAndReadsAsZerosWhenGrownBack) {
  constexpr Size kLarge = Size(8) << 20, kKept = Size(3) << 20;
  Handle h = NewHandle(kLarge);
  ASSERT_NE(h, nullptr);
  std::memset(*h, 0xAB, size_t(kLarge));
  const Ptr block = *h;
  SetHandleSize(h, kKept + 100);
  PlatformReleaseSlack(h);
  ASSERT_EQ(GetHandleSize(h), kKept + 100);
  for (Size at = 0; at < kKept + 100; at += 4093) ASSERT_EQ(UInt8((*h)[at]), 0xAB) << at;
  EXPECT_EQ(UInt8((*h)[kKept + 99]), 0xAB);
  SetHandleSize(h, kLarge);
  ASSERT_EQ(MemError(), noErr);
  EXPECT_EQ(*h, block);
  constexpr Size kHugePage = Size(2) << 20;
  for (Size at = kKept + 100; at < 2 * kHugePage; at += 4096) ASSERT_EQ(UInt8((*h)[at]), 0xAB) << at;
  for (Size at = 2 * kHugePage; at < kLarge; at += 4096) ASSERT_EQ((*h)[at], 0) << at;
  DisposeHandle(h);
  PlatformReleaseSlack(nullptr); /* nothing to give back */
}

}  // namespace
