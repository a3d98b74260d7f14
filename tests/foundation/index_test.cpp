// Index arrays: growth, lookups, merging, squeezing, walking, sorting and sorted search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "index.h"
#include "memory_wrappers.h"

namespace {

/* An index built from a list of values, with its count, disposed at the end. */
struct Index {
  // Owned by this struct: the constructor creates it and the destructor disposes of it.
  Handle h = nullptr;
  UInt32 count = 0;
  // Starts from an empty handle and appends one value at a time, so each Index in these tests also
  // exercises growth from zero bytes.
  Index(std::initializer_list<SInt32> values) {
    h = NiceNewHandle(0);
    for (SInt32 v : values) AppendToIndex(UInt32(v), &count, h);
  }
  ~Index() { DisposeAndClear(&h); }
  // Copies the entries out as signed numbers, four bytes each. The length comes from count and not
  // from the handle, so a wrong count shows up as a wrong list.
  std::vector<SInt32> values() const {
    std::vector<SInt32> out(count);
    if (count > 0) std::memcpy(out.data(), *h, count * 4);
    return out;
  }
  // Size in bytes, checked apart from count because the two must move together.
  Size size() const { return GetHandleSize(h); }
};

using V = std::vector<SInt32>;

class IndexTest : public ::testing::Test {
 protected:
  // Lifts the limit even when a test ends early, so that a starved heap does not reach the next
  // test.
  void TearDown() override { PlatformSetAllocationLimit(std::numeric_limits<size_t>::max()); }
};

TEST_F(IndexTest, GrowingAndShrinkingKeepsSizeAndCount) {
  Index ix{1, 2, 3};
  // The second argument is the number of entries that stay in front: 0 puts the 9 first, and 4
  // with four entries present puts the 8 last.
  InsertInIndex(9, 0, &ix.count, ix.h);
  EXPECT_EQ(ix.values(), (V{9, 1, 2, 3}));
  InsertInIndex(8, 4, &ix.count, ix.h);
  EXPECT_EQ(ix.values(), (V{9, 1, 2, 3, 8}));
  InsertInIndex(7, 9, &ix.count, ix.h);  // beyond the end: nothing
  EXPECT_EQ(ix.count, 5u);
  // Entries are removed by position counted from 1, and the last goes first so that position 1
  // still means the 9.
  EXPECT_EQ(RemoveEntryFromIndex(5, &ix.count, ix.h), noErr);
  EXPECT_EQ(RemoveEntryFromIndex(1, &ix.count, ix.h), noErr);
  EXPECT_EQ(ix.values(), (V{1, 2, 3}));
  RemoveFromIndex(2, &ix.count, ix.h);
  // 42 matches nothing here, so both the entries and the handle size must stay as they were.
  RemoveFromIndex(42, &ix.count, ix.h);
  EXPECT_EQ(ix.values(), (V{1, 3}));
  EXPECT_EQ(ix.size(), Size(ix.count * 4));

  Handle created = nullptr;
  UInt32 n = 0;
  // With a null handle the first call has to create the array; the second grows it to two entries,
  // 8 bytes.
  AppendToOrCreateIndex(5, &n, &created);
  AppendToOrCreateIndex(6, &n, &created);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(GetHandleSize(created), 8);
  DisposeAndClear(&created);
}

TEST_F(IndexTest, FailedGrowthChangesNothing) {
  Index ix{1, 2, 3};
  // With the limit set to what is already in use, no growth can succeed. A failed call must leave
  // the count alone too, since values() reads as many entries as it says.
  PlatformSetAllocationLimit(PlatformBytesInUse());
  AppendToIndex(4, &ix.count, ix.h);
  InsertInIndex(0, 0, &ix.count, ix.h);
  UInt32 countB = ix.count;
  Index other{7};
  MergeIndicesUnique(1, other.h, &countB, ix.h);
  PlatformSetAllocationLimit(std::numeric_limits<size_t>::max());
  EXPECT_EQ(ix.values(), (V{1, 2, 3}));
  EXPECT_EQ(ix.size(), 12);
}

TEST_F(IndexTest, Lookups) {
  Index ix{4, 5, 6, 5};
  // Positions count from 1 and the first match wins: 5 stands at 2 and at 4, and the answer is 2.
  // That leaves 0 free to mean not found.
  EXPECT_EQ(LookupIndex(5, ix.count, ix.h), 2);
  EXPECT_EQ(LookupIndex(6, 2, ix.h), 0);  // only the first n count
  EXPECT_EQ(LookupIndex(6, 100, ix.h), 3);  // never past the handle
  EXPECT_TRUE(IsInIndex(4, 1, ix.h));
  // A null handle holds nothing, whatever count comes with it.
  EXPECT_FALSE(IsInIndex(4, 4, nullptr));
  Index other{9, 6};
  Index apart{9, 10};
  EXPECT_TRUE(IndicesIntersect(ix.h, other.h));
  EXPECT_FALSE(IndicesIntersect(ix.h, apart.h));
  EXPECT_FALSE(IndicesIntersect(ix.h, nullptr));
}

TEST_F(IndexTest, MergeAppendsEachNewValueOnce) {
  Index a{1, 2, 2};
  Index b{2};
  // The 1 is new and is appended; both 2s are already in b and are skipped, and the entry b began
  // with stays in front.
  MergeIndicesUnique(a.count, a.h, &b.count, b.h);
  EXPECT_EQ(b.values(), (V{2, 1}));
}

TEST_F(IndexTest, Squeezes) {
  Index zeros{0, 5, 0, 7};
  // The remaining entries keep their order, and the handle shrinks with the count to two entries,
  // 8 bytes.
  SqueezeOutZeroEntries(&zeros.count, zeros.h);
  EXPECT_EQ(zeros.values(), (V{5, 7}));
  EXPECT_EQ(zeros.size(), 8);

  Index dupes{3, 1, 3, 2, 1, 3};
  SqueezeOutIndexDuplicates(&dupes.count, dupes.h);
  // Which of equal entries survives is the sort's choice; the values stay distinct.
  V kept = dupes.values();
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (V{1, 2, 3}));
  EXPECT_EQ(dupes.size(), 12);

  // With nothing to drop, even the unsorted order has to come back unchanged.
  Index distinct{-1, 4, -7};
  SqueezeOutIndexDuplicates(&distinct.count, distinct.h);
  EXPECT_EQ(distinct.values(), (V{-1, 4, -7}));
}

void Collect(UInt32 entry, void* context) { static_cast<V*>(context)->push_back(SInt32(entry)); }
// Gives 0x101 for even entries and 0x100 for odd ones. Both are non-zero as whole numbers, so a
// walk that tested the full value would take the first entry it met.
SInt32 IsEvenInLowByte(UInt32 entry, void*) { return (entry % 2 == 0) ? 0x100 | 1 : 0x100; }

TEST_F(IndexTest, Walks) {
  Index ix{1, 2, 3, 4, 5};
  V seen;
  EXPECT_EQ(DoToEach(Collect, 3, ix.h, &seen), 3);
  // Walks back from entry 3, not from the end of the array, and adds to the same list: 1, 2, 3 and
  // then 3, 2, 1.
  DoToEachLastFirst(Collect, 3, ix.h, &seen);
  EXPECT_EQ(seen, (V{1, 2, 3, 3, 2, 1}));
  // Only the low byte of the predicate's answer counts: 0x100 is false.
  EXPECT_EQ(FirstIndexSuchThat(IsEvenInLowByte, 5, ix.h, nullptr), 2u);
  EXPECT_EQ(LastIndexSuchThat(IsEvenInLowByte, 5, ix.h, nullptr), 4u);
  // Only the entry 1 is looked at and it is odd, so the answer is 0 for none.
  EXPECT_EQ(FirstIndexSuchThat(IsEvenInLowByte, 1, ix.h, nullptr), 0u);
}

TEST_F(IndexTest, SortBySignedValue) {
  // Entries are stored unsigned, where -1 is the largest value; an unsigned comparison would put
  // it last in the ascending order.
  Index ix{3, -1, 2};
  SortIndex(ix.count, ix.h, true);
  EXPECT_EQ(ix.values(), (V{-1, 2, 3}));
  SortIndex(ix.count, ix.h, false);
  EXPECT_EQ(ix.values(), (V{3, 2, -1}));
}

TEST_F(IndexTest, SortedIndexSearchAndInsert) {
  // A sorted index runs from high to low. insertAt is the position the value would take, so 5 goes
  // to 2, between 9 and 4, and -3 goes to 4, one past the end. For a value already present it
  // equals found.
  Index ix{9, 4, 1};
  struct Case { SInt32 value; SInt32 found; SInt32 insertAt; };
  const Case cases[] = {{10, 0, 1}, {9, 1, 1}, {5, 0, 2}, {4, 2, 2}, {2, 0, 3}, {1, 3, 3}, {-3, 0, 4}};
  for (const Case& c : cases) {
    // Neither -1 is a possible answer, so an output left unwritten fails the check.
    SInt32 found = -1, insertAt = -1;
    FindInSortedIndex(UInt32(c.value), ix.count, ix.h, &found, &insertAt);
    EXPECT_EQ(found, c.found) << c.value;
    EXPECT_EQ(insertAt, c.insertAt) << c.value;
  }
  EXPECT_EQ(AddToSortedIndex(5, &ix.count, &ix.h), noErr);
  EXPECT_EQ(ix.values(), (V{9, 5, 4, 1}));
  // Adding a value that is already there succeeds and changes nothing.
  EXPECT_EQ(AddToSortedIndex(4, &ix.count, &ix.h), noErr);
  EXPECT_EQ(ix.count, 4u);
  EXPECT_TRUE(IsInSortedIndex(1, &ix.count, ix.h));
  EXPECT_FALSE(IsInSortedIndex(2, &ix.count, ix.h));

  Handle fresh = nullptr;
  UInt32 n = 0;
  EXPECT_EQ(AddToSortedIndex(7, &n, &fresh), noErr);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(GetHandleSize(fresh), 4);
  DisposeAndClear(&fresh);
}

struct VectorSort {
  std::vector<int> values;
  // Negative means never stop. Comparisons are counted only when a limit is set.
  int stopAfter = -1;
  int compares = 0;
};

// The sort knows only positions from 1, hence the i - 1 and j - 1. Once the limit is passed, a
// non-zero stop in the record asks the sort to end; the false returned with it is just a filler.
Boolean VectorLess(SortRecord* r, SInt32 i, SInt32 j) {
  auto* v = static_cast<VectorSort*>(r->context);
  if (v->stopAfter >= 0 && ++v->compares > v->stopAfter) {
    r->stop = 7;
    return false;
  }
  return v->values[size_t(i - 1)] < v->values[size_t(j - 1)];
}

void VectorSwap(SortRecord* r, SInt32 i, SInt32 j) {
  auto* v = static_cast<VectorSort*>(r->context);
  std::swap(v->values[size_t(i - 1)], v->values[size_t(j - 1)]);
}

TEST_F(IndexTest, QuickSortSortsAnyShape) {
  // A fixed seed gives the same shapes on each run.
  std::mt19937 random(12345);
  std::vector<std::vector<int>> shapes = {{}, {1}, {2, 1}, {1, 1, 1, 1}, {5, 4, 3, 2, 1}};
  for (int n : {10, 100, 1000, 10007}) {
    std::vector<int> v(static_cast<size_t>(n));
    for (int& x : v) x = int(random() % 50);  // many repeats
    shapes.push_back(v);
    std::vector<int> ascending(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) ascending[size_t(i)] = i;
    shapes.push_back(ascending);
    std::reverse(ascending.begin(), ascending.end());
    shapes.push_back(ascending);
  }
  for (const auto& shape : shapes) {
    VectorSort sort{shape};
    SortRecord record = {SInt32(shape.size()), VectorLess, VectorSwap, &sort, 0};
    EXPECT_EQ(QuickSort(&record), 0);
    auto expected = shape;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sort.values, expected) << shape.size();
  }
}

TEST_F(IndexTest, QuickSortStopsWhenACallbackSaysSo) {
  std::vector<int> values(200);
  // 37 and 200 share no factor, so this yields each of 0 to 199 once in scrambled order: 0, 37,
  // 74, 111, 148, 185, 22 and so on.
  for (size_t i = 0; i < values.size(); ++i) values[i] = int((i * 37) % 200);
  VectorSort sort{values, 50};
  SortRecord record = {SInt32(values.size()), VectorLess, VectorSwap, &sort, 0};
  // The callback's own stop value comes back as the result.
  EXPECT_EQ(QuickSort(&record), 7);
  EXPECT_EQ(sort.compares, 51);  // not one comparison after the stop
  auto reached = sort.values;
  std::sort(reached.begin(), reached.end());
  auto all = values;
  std::sort(all.begin(), all.end());
  EXPECT_EQ(reached, all);  // a permutation: nothing lost on the way
}

}  // namespace
