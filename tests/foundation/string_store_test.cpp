// The string store: storing, reuse of freed blocks, compaction, clones and sorted lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/pascal_text.h"
#include "memory_wrappers.h"
#include "foundation/string_store_plan.h"
#include "string_store.h"

namespace {

// Exercises the string store through its handle-based calls. Storing a string answers a slot
// number, and later reads, replacements and disposals name that slot; slots count from 1, and 0
// means no string or a failed store. The helpers read texts in length-prefixed form and take
// lengths and slack straight from the block, so the heap's layout is checked along with its
// contents. A pointer from SSGetWPtrToString points into the heap, so it has to be fetched again
// after a call that may move blocks.
std::string Text(StringStore store, UInt32 k) {
  Str255 s;
  SSGetString(store, k, s);
  return std::string(reinterpret_cast<char*>(s + 1), s[0]);
}

// Reads the two-byte length in front of the text, which, unlike the result of Text, is not cut at
// 255. The slot must hold a string, because the pointer is used without a null check.
SInt16 StoredLength(StringStore store, UInt32 k) {
  SInt16 n;
  std::memcpy(&n, SSGetWPtrToString(store, k), 2);
  return n;
}

/* The block of a string: its size is 4 + length + slack, the slack byte lying 2 bytes before the W string. */
int BlockSize(StringStore store, UInt32 k) {
  auto* w = reinterpret_cast<unsigned char*>(SSGetWPtrToString(store, k));
  // The 4 covers the two bytes before the W string and its two-byte length. For "a" that makes 4 +
  // 1 + 1 slack = 6.
  return 4 + StoredLength(store, k) + w[-2];
}

UInt32 NewText(StringStore store, const std::string& text) {
  return SSNewWString(store, SInt32(text.size()), text.data());
}

class StringStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { store = SSCreate(); }
  void TearDown() override {
    // Lifted first, so a test that ends early under a tight limit does not leave later tests
    // unable to allocate.
    PlatformSetAllocationLimit(std::numeric_limits<size_t>::max());
    SSDispose(&store);
  }
  StringStore store = nullptr;
};

TEST_F(StringStoreTest, StoresAndReadsStrings) {
  ASSERT_TRUE(SSValidate(store));
  UInt32 a = NewText(store, "alpha");
  UInt32 b = NewText(store, "");
  // The literal is split because a hex escape takes as many hex digits as follow it: in one piece,
  // the b and e of "beta" would become part of the length byte.
  Str255 p = "\x04" "beta";
  UInt32 c = SSNewPString(store, p);
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 2u);
  EXPECT_EQ(c, 3u);
  EXPECT_EQ(Text(store, a), "alpha");
  EXPECT_EQ(Text(store, b), "");
  EXPECT_EQ(Text(store, c), "beta");
  EXPECT_TRUE(SSValidIndex(store, 10));  // slots come ten at a time
  EXPECT_FALSE(SSValidIndex(store, 11));
  EXPECT_EQ(SSGetWPtrToString(store, 0), nullptr);
  auto* w = SSGetWPtrToString(store, c);
  // The lookup wants the start of the block, two bytes before the W string. The W pointer itself
  // matches no block and gives 0.
  EXPECT_EQ(SSGetIndexOfString(store, w - 2), c);
  EXPECT_EQ(SSGetIndexOfString(store, w), 0u);
  // A slot past the table reads as empty text, which needs SSGetString to set the length byte,
  // since the buffer in Text starts out unset.
  EXPECT_EQ(Text(store, 99), "");
}

TEST_F(StringStoreTest, LengthsAreClippedAndLongStringsKept) {
  // A negative length is stored as an empty string, whatever the text pointer holds.
  UInt32 negative = SSNewWString(store, -5, "abc");
  EXPECT_EQ(StoredLength(store, negative), 0);
  std::string big(40000, 'x');
  UInt32 k = NewText(store, big);
  ASSERT_NE(k, 0u);
  // 40000 is cut to 32767, the largest length a signed 16-bit field can hold.
  EXPECT_EQ(StoredLength(store, k), 32767);
  EXPECT_EQ(Text(store, k), std::string(255, 'x'));  // the length-prefixed form is cut
}

TEST_F(StringStoreTest, TinyStringsTakeSixByteBlocks) {
  UInt32 empty = NewText(store, "");
  UInt32 one = NewText(store, "a");
  UInt32 three = NewText(store, "abc");
  // A block takes 4 bytes plus the text, made even and never below 6. The empty string therefore
  // has 2 bytes of slack and one character has 1, while three characters need 7 and get 8.
  EXPECT_EQ(BlockSize(store, empty), 6);
  EXPECT_EQ(BlockSize(store, one), 6);
  EXPECT_EQ(BlockSize(store, three), 8);  // odd lengths are made even
  // Leaves a free block behind, so the compaction has something to squeeze out.
  UInt32 gone = NewText(store, "zzz");
  SSDisposeWString(store, &gone);
  SSCompact(store);
  EXPECT_EQ(BlockSize(store, empty), 6);
  EXPECT_EQ(BlockSize(store, one), 6);
  auto* w = reinterpret_cast<unsigned char*>(SSGetWPtrToString(store, empty));
  EXPECT_EQ(w[-2], 2);
  w = reinterpret_cast<unsigned char*>(SSGetWPtrToString(store, one));
  EXPECT_EQ(w[-2], 1);
  EXPECT_EQ(Text(store, three), "abc");
  /* The heap is written to files as it stands: a compacted block's slack
     is cleared, not left as whatever the new heap's memory held. */
  w = reinterpret_cast<unsigned char*>(SSGetWPtrToString(store, three));
  EXPECT_EQ(w[2 + 3], 0);  // after the length and "abc"
  w = reinterpret_cast<unsigned char*>(SSGetWPtrToString(store, one));
  EXPECT_EQ(w[2 + 1], 0);
}

TEST_F(StringStoreTest, DisposedBlockAndSlotAreReused) {
  std::vector<UInt32> slots;
  for (int i = 0; i < 5; ++i) slots.push_back(NewText(store, "string " + std::to_string(i)));
  size_t before = PlatformBytesInUse();
  // Disposal zeroes the variable it is given, so a copy is passed and slots[2] keeps the number
  // for the comparison below.
  UInt32 k = slots[2];
  char* oldAddress = SSGetWPtrToString(store, k);
  SSDisposeWString(store, &k);
  EXPECT_EQ(k, 0u);
  // "string 2" left a block of 4 + 8 = 12 bytes. "short" needs 9, made even to 10, so it fits
  // there.
  UInt32 again = NewText(store, "short");
  EXPECT_EQ(again, slots[2]);  // last freed, first reused
  EXPECT_EQ(SSGetWPtrToString(store, again), oldAddress);
  EXPECT_EQ(PlatformBytesInUse(), before);  // no growth of heap or table
  EXPECT_EQ(Text(store, again), "short");
  EXPECT_EQ(Text(store, slots[3]), "string 3");
}

TEST_F(StringStoreTest, FreeListHandsOutTheSmallestBlockThatFits) {
  UInt32 big = NewText(store, std::string(40, 'b'));
  UInt32 keep1 = NewText(store, "k");
  UInt32 small = NewText(store, std::string(10, 's'));
  UInt32 keep2 = NewText(store, "k");
  char* smallAddress = SSGetWPtrToString(store, small);
  SSDisposeWString(store, &big);
  SSDisposeWString(store, &small);
  // The new string needs 12 bytes, and both the freed 44-byte block and the freed 14-byte block
  // could hold it. The kept strings lie between and after them, so the two free blocks are not
  // neighbours.
  UInt32 k = NewText(store, std::string(8, 'n'));
  EXPECT_EQ(SSGetWPtrToString(store, k), smallAddress);
  EXPECT_EQ(Text(store, keep1), "k");
  EXPECT_EQ(Text(store, keep2), "k");
}

TEST_F(StringStoreTest, CompactionKeepsSlotsAndTexts) {
  std::vector<UInt32> slots;
  for (int i = 0; i < 60; ++i) slots.push_back(NewText(store, "text number " + std::to_string(i)));
  // The check comes before each disposal, so the answer must still be no with 50 of the 60 strings
  // gone and turn to yes after the 51st.
  for (int i = 0; i < 51; ++i) {
    EXPECT_FALSE(SSIsItTimeToCompact(store));
    SSDisposeWString(store, &slots[size_t(i)]);
  }
  EXPECT_TRUE(SSIsItTimeToCompact(store));
  SSPrep(store);
  char* before = SSGetWPtrToString(store, slots[55]);
  SSCompact(store);  // prepped: nothing moves
  EXPECT_EQ(SSGetWPtrToString(store, slots[55]), before);
  // The answer is the count that remains. At 0 the store may move blocks again, so the next
  // SSCompact takes effect.
  EXPECT_EQ(SSUnprep(store), 0);
  SSCompact(store);
  EXPECT_FALSE(SSIsItTimeToCompact(store));
  for (int i = 51; i < 60; ++i) EXPECT_EQ(Text(store, slots[size_t(i)]), "text number " + std::to_string(i));
  UInt32 k = NewText(store, "after");
  EXPECT_EQ(Text(store, k), "after");
}

/* Random stores, disposals, replacements and compactions against a plain map of the live texts. */
TEST_F(StringStoreTest, RandomUseKeepsEveryLiveString) {
  // A fixed seed repeats the same sequence on each run of a build, so a failure at some step can
  // be reproduced.
  std::mt19937 random(777);
  std::map<UInt32, std::string> live;
  for (int step = 0; step < 4000; ++step) {
    // 0 to 4 store, 5 to 7 dispose, 8 replaces and 9 compacts if the store asks for it. With no
    // live string there is nothing to pick, so a store is forced.
    int op = int(random() % 10);
    if (op < 5 || live.empty()) {
      std::string text(random() % 40, char('a' + random() % 26));
      UInt32 k = NewText(store, text);
      ASSERT_NE(k, 0u);
      ASSERT_EQ(live.count(k), 0u) << "slot handed out twice";
      live[k] = text;
    } else if (op < 8) {
      auto it = std::next(live.begin(), long(random() % live.size()));
      UInt32 k = it->first;
      SSDisposeWString(store, &k);
      live.erase(it);
    } else if (op < 9) {
      auto it = std::next(live.begin(), long(random() % live.size()));
      UInt32 k = it->first;
      std::string text(random() % 60, 'r');
      ASSERT_NE(SSReplaceString(store, &k, SInt32(text.size()), text.data()), 0u);
      // SSReplaceString may change k, so the entry under the old slot is removed before the text
      // is filed under the slot that came back.
      live.erase(it);
      live[k] = text;
    } else if (SSIsItTimeToCompact(store)) {
      SSCompact(store);
    }
    if (step % 200 == 0) {
      for (const auto& [k, text] : live) ASSERT_EQ(Text(store, k), text) << "step " << step;
    }
  }
  for (const auto& [k, text] : live) EXPECT_EQ(Text(store, k), text);
}

TEST_F(StringStoreTest, CloneIsIndependent) {
  UInt32 a = NewText(store, "one");
  StringStore copy = SSClone(store);
  ASSERT_NE(copy, nullptr);
  SSDisposeWString(store, &a);
  // The freed slot 1 is handed out again for "two". The copy still reading "one" there means that
  // it shares neither heap nor table with the original.
  NewText(store, "two");
  EXPECT_EQ(Text(copy, 1), "one");
  SSDispose(&copy);
  EXPECT_EQ(copy, nullptr);
  EXPECT_EQ(SSClone(nullptr), nullptr);
}

TEST_F(StringStoreTest, FailedAllocationStoresNothing) {
  NewText(store, "x");
  // With the limit at the bytes already in use, any growth fails. The 2000 characters need 2004
  // bytes, more than the 1024 the heap gained for its first string.
  PlatformSetAllocationLimit(PlatformBytesInUse());
  EXPECT_EQ(NewText(store, std::string(2000, 'y')), 0u);
  PlatformSetAllocationLimit(std::numeric_limits<size_t>::max());
  EXPECT_EQ(NewText(store, "z"), 2u);  // the slot stayed free
}

TEST_F(StringStoreTest, PrepCounts) {
  EXPECT_FALSE(SSIsPrepped(store));
  SSPrep(store);
  SSPrep(store);
  // Preps nest: two calls need two unpreps before the count is back at 0.
  EXPECT_EQ(SSReturnPrepCount(store), 2);
  EXPECT_EQ(SSUnprep(store), 1);
  // A negative count is stored as 0.
  SSSetPrepCount(store, -4);
  EXPECT_EQ(SSReturnPrepCount(store), 0);
  EXPECT_EQ(SSReturnPrepCount(nullptr), 0);
}

TEST_F(StringStoreTest, PreallocatedSlotsAndDroppingTheSpare) {
  ASSERT_TRUE(SSPreallocate(store, 5, 100));
  EXPECT_TRUE(SSValidIndex(store, 15));
  for (int i = 0; i < 5; ++i) NewText(store, "v" + std::to_string(i));
  // Slots 1 to 5 are in use, so the table shrinks from 15 slots to 5. The next string has to
  // enlarge it again and gets slot 6.
  SSDropSpareSlots(&store);
  EXPECT_TRUE(SSValidIndex(store, 5));
  EXPECT_FALSE(SSValidIndex(store, 6));
  EXPECT_EQ(NewText(store, "next"), 6u);
  EXPECT_FALSE(SSPreallocate(store, 5, 100));  // only before the first string
}

TEST_F(StringStoreTest, PreallocationPlansLargeHeapGrowths) {
  // 6 x 5000 + 0 + 1024 bytes reach one growth of 30720 bytes.
  ASSERT_TRUE(SSPreallocate(store, 5000, 0));
  // Taken after SSPreallocate, so the slots it added are not counted and the difference is the
  // heap's growth alone: 30 x 1024 = 30720.
  size_t before = PlatformBytesInUse();
  NewText(store, "first");
  EXPECT_EQ(PlatformBytesInUse() - before, 30720u);
  StringStore other = SSCreate();
  // Taken after SSCreate, so the 40 bytes for ten slots of 4 bytes each are seen to come with the
  // first string and not with the new store.
  before = PlatformBytesInUse();
  NewText(other, "x");
  EXPECT_EQ(PlatformBytesInUse() - before, 1024u + 10 * 4);  // the plan is spent: an ordinary growth and ten slots
  SSDispose(&other);
  // The growth plan belongs to no single store, as the call takes none. Clearing it keeps it from
  // affecting later tests.
  SSClearGrowthPlan();
}

TEST_F(StringStoreTest, NotAStoreIsRefusedQuietly) {
  Handle other = NiceNewHandleClear(64);
  EXPECT_FALSE(SSValidate(other));
  EXPECT_EQ(SSNewWString(other, 3, "abc"), 0u);
  EXPECT_EQ(SSRelString(other, 1, 2), -1);
  EXPECT_FALSE(SSValidate(nullptr));
  // SSDispose nulls the variable without freeing a handle that is not a store, so a second copy is
  // needed to release the memory.
  Handle kept = other;
  SSDispose(&other);  // clears the variable only
  EXPECT_EQ(other, nullptr);
  DisposeHandle(kept);
}

TEST_F(StringStoreTest, Comparisons) {
  UInt32 apple = NewText(store, "apple");
  UInt32 banana = NewText(store, "banana");
  UInt32 apple2 = NewText(store, "apple");
  EXPECT_EQ(SSRelString(store, apple, banana), -1);
  EXPECT_EQ(SSRelString(store, banana, apple), 1);
  EXPECT_EQ(SSRelString(store, apple, apple), 0);
  // A slot without a string sorts before a stored text, whether it is slot 0 or one past the table
  // such as 77.
  EXPECT_EQ(SSRelString(store, 0, apple), -1);
  EXPECT_EQ(SSRelString(store, apple, 77), 1);
  EXPECT_EQ(SSCompareStrings(store, apple, apple2), 0);
  EXPECT_EQ(SSRelStringAndWString(store, banana, 5, "apple"), 1);
  EXPECT_EQ(SSRelStringAndWString(store, 0, 5, "apple"), -1);
  // A null text ranks below a stored string in the same way.
  EXPECT_EQ(SSRelStringAndWString(store, banana, 5, nullptr), 1);
}

// A list is a handle to `count` slot numbers of 4 bytes each. The texts come back in list order,
// so comparing them also checks the sorting.
std::vector<std::string> ListTexts(StringStore store, UInt32 count, Handle list) {
  std::vector<std::string> out;
  for (UInt32 i = 0; i < count; ++i) {
    UInt32 k;
    std::memcpy(&k, *list + i * 4, 4);
    out.push_back(Text(store, k));
  }
  return out;
}

// A list starts as a null handle with a count of 0. The call creates or extends the handle and
// raises the count, unless the text is already there, which it reports through `duplicate`.
void Add(StringStore store, const char* text, UInt32* count, Handle* list, Boolean* duplicate) {
  Str255 p;
  nbtest::SetPascal(p, text);
  EXPECT_EQ(SSAddToSortedStringList(p, store, count, list, duplicate), noErr);
}

TEST_F(StringStoreTest, SortedStringLists) {
  UInt32 countA = 0, countB = 0;
  Handle listA = nullptr, listB = nullptr;
  // Starts as true, so finding it false later proves that the call sets it for new texts too.
  Boolean duplicate = kTrue;
  for (const char* t : {"c", "a", "b"}) Add(store, t, &countA, &listA, &duplicate);
  EXPECT_FALSE(duplicate);
  EXPECT_EQ(ListTexts(store, countA, listA), (std::vector<std::string>{"a", "b", "c"}));
  Add(store, "b", &countA, &listA, &duplicate);
  EXPECT_TRUE(duplicate);
  EXPECT_EQ(countA, 3u);
  Str255 b = "\x01" "B";
  EXPECT_TRUE(SSIsInStringList(b, store, countA, listA));  // case does not count
  Str255 d = "\x01" "d";
  EXPECT_FALSE(SSIsInStringList(d, store, countA, listA));

  for (const char* t : {"a", "b"}) Add(store, t, &countB, &listB, &duplicate);
  // The answer is 1 when the first list lies within the second, 2 when the second lies within the
  // first, and 3 when they are equal.
  EXPECT_EQ(SSCompareSortedStringLists(store, countB, listB, countA, listA), 1);
  EXPECT_EQ(SSCompareSortedStringLists(store, countA, listA, countB, listB), 2);
  EXPECT_EQ(SSCompareSortedStringLists(store, countA, listA, countA, listA), 3);

  UInt32 countC = 0;
  Handle listC = nullptr;
  for (const char* t : {"a", "c"}) Add(store, t, &countC, &listC, &duplicate);
  // {a, c} and {a, b} share a text, but neither contains the other, so the answer is 0.
  EXPECT_EQ(SSCompareSortedStringLists(store, countC, listC, countB, listB), 0);

  SSDisposeStringList(store, &countA, &listA);
  EXPECT_EQ(countA, 0u);
  EXPECT_EQ(listA, nullptr);
  SSDisposeStringList(store, &countB, &listB);
  SSDisposeStringList(store, &countC, &listC);
}

/* A heap built outside becomes the store's own: its strings read back, the
   store goes on adding and freeing, and a slot pointing outside the heap is
   refused with the heap left to its owner. */
TEST_F(StringStoreTest, AnAdoptedHeapBecomesTheStoresOwn) {
  // Covers the 6-byte minimum block, an empty string, a text of even length, and one of 300
  // characters whose length needs both bytes.
  const std::vector<std::string> texts = {"a", "", "twelve chars", std::string(300, 'x')};
  std::vector<UInt8> heapBytes;
  std::vector<UInt8> slots;
  for (const std::string& t : texts) {
    const UInt32 n = UInt32(t.size());
    // For "a", max(5, 6) = 6 stays 6 after rounding up to even. The four blocks take 6, 6, 16 and
    // 304 bytes, so they start at 0, 6, 12 and 28 and the heap is 332 bytes long.
    const UInt32 size = (std::max<UInt32>(n + 4, 6) + 1) & ~UInt32(1);
    const UInt32 offset = UInt32(heapBytes.size());
    // Offsets are written low byte first, as are the lengths below: 300 becomes 0x2C, 0x01.
    for (int i = 0; i < 4; ++i) slots.push_back(UInt8(offset >> (8 * i)));
    heapBytes.push_back(UInt8(size - 4 - n));
    heapBytes.push_back(0);
    heapBytes.push_back(UInt8(n & 0xFF));
    heapBytes.push_back(UInt8(n >> 8));
    heapBytes.insert(heapBytes.end(), t.begin(), t.end());
    heapBytes.resize(offset + size, 0);
  }
  // Makes a new handle on each call, because a successful adoption takes the handle over.
  auto heapOf = [&heapBytes](Size extra) {
    Handle h = NewHandle(Size(heapBytes.size()) + extra);
    std::memcpy(*h, heapBytes.data(), heapBytes.size());
    return h;
  };

  Handle heap = heapOf(10); /* room beyond the heap is given back */
  StringStore adopted = nullptr;
  ASSERT_EQ(SSAdoptHeap(&heap, UInt32(heapBytes.size()), slots.data(), UInt32(texts.size()), &adopted), noErr);
  // The null variable marks the change of owner: from here on SSDispose on the store frees the
  // heap.
  EXPECT_EQ(heap, nullptr);
  EXPECT_TRUE(SSValidate(adopted));
  EXPECT_EQ(Text(adopted, 1), "a");
  EXPECT_EQ(Text(adopted, 2), "");
  EXPECT_EQ(Text(adopted, 3), "twelve chars");
  EXPECT_EQ(StoredLength(adopted, 4), 300);
  UInt32 k = 3;
  SSDisposeWString(adopted, &k);
  const UInt32 added = NewText(adopted, "after");
  EXPECT_EQ(Text(adopted, added), "after");
  EXPECT_EQ(Text(adopted, 1), "a");
  SSDispose(&adopted);

  std::vector<UInt8> bad = slots;
  bad[4] = UInt8(heapBytes.size() + 2);
  heap = heapOf(0);
  EXPECT_EQ(SSAdoptHeap(&heap, UInt32(heapBytes.size()), bad.data(), UInt32(texts.size()), &adopted),
            kStringStoreDamaged);
  // SSDispose had already nulled this variable, so the failed adoption must not have put a store
  // in it.
  EXPECT_EQ(adopted, nullptr);
  ASSERT_NE(heap, nullptr);
  DisposeHandle(heap);
}

}  // namespace

/* The stored block holds the heap as it stands: bytes no text owns are zero,
   so a removed text never reaches a file and equal stores store equal bytes. */
TEST_F(StringStoreTest, StoredBlocksHoldNoRemovedTextsOrUnsetBytes) {
  auto flat = [](StringStore s) {
    Handle block = nullptr;
    EXPECT_EQ(SSFlattenBlock(s, 2, &block), noErr);
    // The size is passed explicitly because the block contains zero bytes, at which a plain C
    // string would end.
    std::string bytes(*block, size_t(GetHandleSize(block)));
    DisposeHandle(block);
    return bytes;
  };
  UInt32 keep = NewText(store, "kept text");
  UInt32 gone = NewText(store, "a private note that was deleted");
  SSDisposeWString(store, &gone);
  EXPECT_EQ(flat(store).find("private note"), std::string::npos);

  // The second store goes through the same calls as the first. A byte left unset could differ
  // between the two, so equal blocks mean that none reached the output.
  StringStore other = SSCreate();
  NewText(other, "kept text");
  UInt32 was = NewText(other, "a private note that was deleted");
  SSDisposeWString(other, &was);
  EXPECT_EQ(flat(store), flat(other));
  SSDispose(&other);
  EXPECT_EQ(Text(store, keep), "kept text");
}

/* A reading view answers every slot as the checked reads do: texts, freed
   and unused slots, slots past the table, a damaged offset, and no store. */
TEST_F(StringStoreTest, AReadingViewAnswersEverySlotAsTheCheckedReads) {
  std::vector<UInt32> slots;
  for (const char* text : {"alpha", "", "a longer text of several words", "z"}) slots.push_back(NewText(store, text));
  UInt32 gone = slots[1];
  SSDisposeWString(store, &gone);
  /* A slot whose offset points past the heap holds no block (the table of
     ten slots ends the handle). */
  const UInt32 damaged = NewText(store, "damaged");
  ASSERT_TRUE(SSValidIndex(store, 10) && !SSValidIndex(store, 11));
  // The table is the last 40 bytes of the handle, ten entries of 4 bytes, and slot k sits at (k -
  // 1) * 4 within it. The assertion above guards this: with another slot count the write would
  // land elsewhere.
  const size_t table = size_t(GetHandleSize(store)) - 10 * 4;
  const UInt32 pastHeap = 0x7FFFFFF0;
  std::memcpy(*store + table + size_t(damaged - 1) * 4, &pastHeap, 4);
  SSReadingView view;
  ASSERT_TRUE(SSBeginReading(store, &view));
  // Runs from slot 0, which is no slot, through the ten in the table to two past its end.
  for (UInt32 k = 0; k <= 12; ++k) {
    EXPECT_EQ(SSViewHasSlot(view, k), bool(SSValidIndex(store, k))) << k;
    // Cast to void pointers so that a failure prints addresses. Given char pointers, the test
    // library would print text up to a zero byte, which a W string need not have.
    EXPECT_EQ(reinterpret_cast<const void*>(SSViewString(view, k)),
              reinterpret_cast<const void*>(SSGetWPtrToString(store, k)))
        << k;
  }
  // The loop only proves that both reads agree. This pins the shared answer for the damaged slot
  // to null.
  EXPECT_EQ(SSViewString(view, damaged), nullptr);

  Handle other = NiceNewHandleClear(64);
  // The view still describes the real store here, so a refused SSBeginReading has to empty it.
  // Otherwise slot 1 would go on answering with the earlier store's text.
  EXPECT_FALSE(SSBeginReading(other, &view));
  EXPECT_FALSE(SSViewHasSlot(view, 1));
  EXPECT_EQ(SSViewString(view, 1), nullptr);
  DisposeHandle(other);
  EXPECT_FALSE(SSBeginReading(nullptr, &view));
}
