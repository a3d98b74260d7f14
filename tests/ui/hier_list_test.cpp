/*
** Hierarchical lists: building an outline under headings, the line index
** of open and closed headings, removal with its renumbering, flattening,
** sorting groups of siblings, duplication, out-of-memory paths and the
** selection kept in step with a list control.
*/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "list_control.h"
#include "platform/memory/memory.h"
#include "tests/ui/list_fixture.h"

namespace {

/* The outline as text: one "depth:refcon[+children]" per entry. */
std::string Outline(HierarchicalList h) {
  // Walks the entries themselves and not the line index, so children of closed headings appear
  // too. The number after the plus sign counts direct children, not deeper descendants.
  std::string out;
  const auto* e = reinterpret_cast<const HierarchicalEntry*>(*(*h)->entries);
  for (SInt32 i = 0; i < (*h)->entryCount; ++i) {
    if (!out.empty()) out += ' ';
    out += std::to_string(e[i].depth) + ":" + std::to_string(e[i].refcon);
    if (e[i].childCount > 0) out += "+" + std::to_string(e[i].childCount);
  }
  return out;
}

// Rebuilds the line index before reading it, so a caller may add entries or open headings and call
// this straight away. Lines count from 1.
std::vector<UInt32> Shown(HierarchicalList h) {
  std::vector<UInt32> out;
  BuildHierarchicalLineIndex(h);
  for (SInt16 n = 1; n <= (*h)->lineCountVisible; ++n) {
    HierarchicalEntry info{};
    GetHierarchicalEntrysInfo(h, n, &info);
    out.push_back(info.refcon);
  }
  return out;
}

class Hier : public ::testing::Test {
 protected:
  void SetUp() override {
    h_ = NewHierarchicalList();
    ASSERT_TRUE(ValidHierarchicalList(h_));
  }
  // Lifts the allocation limit first: an ASSERT that fails while the limit is 0 leaves the test
  // early, and the limit would carry over into later tests.
  void TearDown() override {
    PlatformSetAllocationLimit(SIZE_MAX);
    TossHierarchicalList(&h_);
    EXPECT_EQ(h_, nullptr);
  }
  HierarchicalList h_ = nullptr;
};

TEST_F(Hier, ClosedHeadingsHideTheirChildrenUntilOpened) {
  const SInt16 a = NewHierarchicalHeading(h_, 0, 100);
  // This is a heading slot, the number later calls take as the parent, whereas
  // NewHierarchicalEntry answers an element number counted from 1.
  ASSERT_EQ(a, 1);
  EXPECT_EQ(NewHierarchicalEntry(h_, a, 101), 2);
  NewHierarchicalEntry(h_, 0, 200);
  // Although added last, 102 goes in behind its sibling 101 and ahead of 200, so it becomes
  // element 3 and 200 moves to 4.
  EXPECT_EQ(NewHierarchicalEntry(h_, a, 102), 3);
  EXPECT_EQ(Outline(h_), "1:100+2 2:101 2:102 1:200");
  EXPECT_EQ(Shown(h_), (std::vector<UInt32>{100, 200}));
  EXPECT_TRUE(EntryIsAHeading(h_, 1));
  EXPECT_FALSE(EntryIsAHeading(h_, 2));
  // Reads the index that Shown has just built: element 2 lies under a closed heading, so it has no
  // line and the answer is 0.
  EXPECT_EQ(GetElementsLineNo(h_, 2), 0);
  OpenAllHeadings(h_);
  EXPECT_EQ(Shown(h_), (std::vector<UInt32>{100, 101, 102, 200}));
  EXPECT_EQ(GetLinesElement(h_, 4), 4);
  EXPECT_EQ(GetElementsLineNo(h_, 3), 3);
  /* A line outside the index answers zero but keeps the caller's link. */
  HierarchicalEntry info{};
  info.link = 0xBEEF;
  info.refcon = 9;
  GetHierarchicalEntrysInfo(h_, 5, &info);
  EXPECT_EQ(info.link, 0xBEEF);
  EXPECT_EQ(info.refcon, 0u);
  EXPECT_EQ(info.depth, 0);
}

TEST_F(Hier, HeadingsTakeTheLowestFreeSlotAndBadParentsAreRefused) {
  const SInt16 a = NewHierarchicalHeading(h_, 0, 1);
  const SInt16 b = NewHierarchicalHeading(h_, a, 2);
  NewHierarchicalEntry(h_, 0, 3);
  EXPECT_EQ((*h_)->headingSlots, 5);
  RemoveHierarchicalEntry(h_, MapHeadingToEntry(h_, b));
  EXPECT_EQ(MapHeadingToEntry(h_, b), 0);
  const SInt16 c = NewHierarchicalHeading(h_, 0, 4);
  EXPECT_EQ(c, b);
  EXPECT_EQ(MapHeadingToEntry(h_, c), 3);
  EXPECT_EQ(Outline(h_), "1:1 1:3 1:4");
  // Five slots exist, so -1 and 6 are out of range, while slot 4 is in range but holds no heading.
  // A refused parent answers 0.
  EXPECT_EQ(NewHierarchicalHeading(h_, -1, 5), 0);
  EXPECT_EQ(NewHierarchicalHeading(h_, 6, 5), 0);
  EXPECT_EQ(NewHierarchicalEntry(h_, 4, 5), 0);  // a free slot
  // Slots 1 and 2 are taken, so three of these headings fill slots 3 to 5 and the fourth makes the
  // table grow to 10.
  for (int i = 0; i < 4; ++i) NewHierarchicalHeading(h_, 0, 10 + i);
  EXPECT_EQ((*h_)->headingSlots, 10);
  EXPECT_EQ(ValidHeadingCount(h_), 6);
}

TEST_F(Hier, RemovingAChildLowersItsParentsCountAndRenumbersSlotsAndLinks) {
  const SInt16 top = NewHierarchicalHeading(h_, 0, 1);
  const SInt16 sub = NewHierarchicalHeading(h_, top, 2);
  NewHierarchicalEntry(h_, sub, 3);
  NewHierarchicalEntry(h_, top, 4);
  const SInt16 after = NewHierarchicalHeading(h_, 0, 5);
  NewHierarchicalEntry(h_, after, 6);
  auto* e = reinterpret_cast<HierarchicalEntry*>(*(*h_)->entries);
  e[0].link = 6;  // names the last entry
  e[5].link = 3;  // names an entry inside the subtree to go
  ASSERT_EQ(Outline(h_), "1:1+2 2:2+1 3:3 2:4 1:5+1 2:6");
  // Takes elements 2 and 3 out together. The parent's count falls by one, not two, because element
  // 3 was a child of sub. The heading in slot after moves from element 5 to 3, link 6 becomes 4,
  // and link 3, whose target is gone, becomes 0.
  RemoveHierarchicalEntry(h_, 2);
  EXPECT_EQ(Outline(h_), "1:1+1 2:4 1:5+1 2:6");
  EXPECT_EQ(MapHeadingToEntry(h_, sub), 0);
  EXPECT_EQ(MapHeadingToEntry(h_, after), 3);
  // Fetched again because the removal may have moved or resized the block behind the handle. The
  // former e[5] is now e[3].
  e = reinterpret_cast<HierarchicalEntry*>(*(*h_)->entries);
  EXPECT_EQ(e[0].link, 4);
  EXPECT_EQ(e[3].link, 0);
  RemoveHierarchicalEntry(h_, 2);
  EXPECT_EQ(Outline(h_), "1:1 1:5+1 2:6");
  OpenAllHeadings(h_);
  EXPECT_FALSE(EntryIsAHeading(h_, 1));
  RemoveHierarchicalEntry(h_, 0);
  RemoveHierarchicalEntry(h_, 9);
  EXPECT_EQ((*h_)->entryCount, 3);
}

TEST_F(Hier, FlatteningKeepsOnlyTheElementsInOrder) {
  const SInt16 a = NewHierarchicalHeading(h_, 0, 1);
  for (UInt32 r : {11u, 12u, 13u}) NewHierarchicalEntry(h_, a, r);
  auto* e = reinterpret_cast<HierarchicalEntry*>(*(*h_)->entries);
  // Index 2 is refcon 12. Once the heading in front is dropped it sits at index 1, and its flag
  // must have moved with it.
  e[2].selected = 1;
  RemoveHeadingsKeepingElements(h_);
  EXPECT_EQ(Outline(h_), "1:11 1:12 1:13");
  EXPECT_EQ(ValidHeadingCount(h_), 0);
  e = reinterpret_cast<HierarchicalEntry*>(*(*h_)->entries);
  EXPECT_EQ(e[1].selected, 1);
}

// Here i and j are 1-based places in the sibling list, which itself holds 1-based element numbers,
// hence the two subtractions. With siblings 1, 7 and 8, comparing places 1 and 2 reads e[0] and
// e[6]. The caller's counter arrives through data and shows whether a comparison took place.
Boolean RefconLess(SortRecord* record, SInt32 i, SInt32 j) {
  auto* c = static_cast<HierSortContext*>(record->context);
  const auto* sib = reinterpret_cast<UInt16*>(*c->siblings);
  const auto* e = reinterpret_cast<HierarchicalEntry*>(*(*c->list)->entries);
  ++*static_cast<int*>(c->data);
  return e[sib[i - 1] - 1].refcon < e[sib[j - 1] - 1].refcon;
}

TEST_F(Hier, SortingOrdersEverySiblingGroupAndMovesSubtreesWhole) {
  const SInt16 c = NewHierarchicalHeading(h_, 0, 30);
  NewHierarchicalEntry(h_, c, 33);
  NewHierarchicalEntry(h_, c, 31);
  const SInt16 cc = NewHierarchicalHeading(h_, c, 32);
  NewHierarchicalEntry(h_, cc, 39);
  NewHierarchicalEntry(h_, cc, 38);
  NewHierarchicalEntry(h_, 0, 10);
  const SInt16 b = NewHierarchicalHeading(h_, 0, 20);
  NewHierarchicalEntry(h_, b, 21);
  ASSERT_EQ(Outline(h_), "1:30+3 2:33 2:31 2:32+2 3:39 3:38 1:10 1:20+1 2:21");
  int calls = 0;
  SortHierarchicalList(h_, RefconLess, &calls);
  // Refcon 30 sorts last at the top level and brings its five descendants along; below it the
  // children become 31, 32, 33, and under 32 entry 38 goes ahead of 39.
  EXPECT_EQ(Outline(h_), "1:10 1:20+1 2:21 1:30+3 2:31 2:32+2 3:38 3:39 2:33");
  EXPECT_GT(calls, 0);
  /* The map is not renumbered by a sort. */
  EXPECT_EQ(MapHeadingToEntry(h_, b), 8);

  // Both sibling groups in this list have a single member, so there is nothing to compare and the
  // counter must stay at 0.
  HierarchicalList one = NewHierarchicalList();
  const SInt16 only = NewHierarchicalHeading(one, 0, 5);
  NewHierarchicalEntry(one, only, 1);
  calls = 0;
  SortHierarchicalList(one, RefconLess, &calls);
  EXPECT_EQ(Outline(one), "1:5+1 2:1");
  EXPECT_EQ(calls, 0);
  TossHierarchicalList(&one);
}

TEST_F(Hier, DuplicatesAreIndependentAndFailuresLeaveTheListUnchanged) {
  const SInt16 a = NewHierarchicalHeading(h_, 0, 1);
  NewHierarchicalEntry(h_, a, 2);
  HierarchicalList copy = DuplicateHierarchicalList(h_);
  ASSERT_NE(copy, nullptr);
  NewHierarchicalEntry(copy, a, 3);
  EXPECT_EQ(Outline(h_), "1:1+1 2:2");
  EXPECT_EQ(Outline(copy), "1:1+2 2:2 2:3");
  TossHierarchicalList(&copy);

  PlatformSetAllocationLimit(0);
  EXPECT_EQ(NewHierarchicalEntry(h_, a, 9), 0);
  // The results are not looked at here; the outline compared after the limit is lifted shows that
  // none of these headings went in.
  for (int i = 0; i < 4; ++i) NewHierarchicalHeading(h_, 0, 9);
  EXPECT_EQ(DuplicateHierarchicalList(h_), nullptr);
  // Starts as a non-null dummy so that the null check proves the failing call cleared it.
  Handle refcons = reinterpret_cast<Handle>(1);
  Handle lines = nullptr;
  PlatformSetAllocationLimit(SIZE_MAX);
  lines = NewHandle(sizeof(SInt32));
  PlatformSetAllocationLimit(0);
  EXPECT_EQ(ExtractRefConsFromSelection(h_, 1, lines, &refcons), memFullErr);
  EXPECT_EQ(refcons, nullptr);
  PlatformSetAllocationLimit(SIZE_MAX);
  DisposeHandle(lines);
  EXPECT_EQ(Outline(h_), "1:1+1 2:2");
  EXPECT_EQ(FindThisRefconsElement(h_, 2), 2);
  EXPECT_EQ(FindThisRefconsElement(h_, 7), 0);
}

class HierOnScreen : public listtest::ListScreen {};

TEST_F(HierOnScreen, SelectionSyncsBothWaysThroughTheLineIndex) {
  HierarchicalList h = NewHierarchicalList();
  const SInt16 a = NewHierarchicalHeading(h, 0, 100);
  NewHierarchicalEntry(h, a, 101);
  NewHierarchicalEntry(h, 0, 200);
  NewHierarchicalEntry(h, a, 102);
  OpenAllHeadings(h);
  MakeList(4);
  AddToListSelection(&list_, 2);
  AddToListSelection(&list_, 4);
  SyncHierarchySelectionWithList(&list_, h);
  auto* e = reinterpret_cast<HierarchicalEntry*>(*(*h)->entries);
  EXPECT_EQ(std::vector<int>({e[0].selected, e[1].selected, e[2].selected, e[3].selected}),
            std::vector<int>({0, 1, 0, 1}));
  Handle refcons = nullptr;
  ASSERT_EQ(ExtractRefConsFromSelection(h, list_.selCount, list_.selLines, &refcons), noErr);
  ASSERT_NE(refcons, nullptr);
  EXPECT_EQ(reinterpret_cast<UInt32*>(*refcons)[0], 101u);
  EXPECT_EQ(reinterpret_cast<UInt32*>(*refcons)[1], 200u);
  DisposeHandle(refcons);
  // The variable still holds the disposed handle, so the null check shows that an empty selection
  // overwrites it while answering noErr.
  EXPECT_EQ(ExtractRefConsFromSelection(h, 0, list_.selLines, &refcons), noErr);
  EXPECT_EQ(refcons, nullptr);

  /* Closing the heading moves the selected element to line 2. */
  CloseAllHeadings(h);
  // The lines are now 100 and 200. Entry 101 has no line while its heading is closed, so it adds
  // nothing to the list's selection.
  SyncListSelectionWithHierarchy(h, &list_);
  EXPECT_EQ(Selected(), (std::vector<SInt32>{2}));
  TossHierarchicalList(&h);
}

}  // namespace
