/*
** The item lists of an analysis display: matching with wildcards, inserting
** without duplicates, removal by pattern, use counts shared by the view
** displays of a type (the test plug-in's rule, meancount.h) and the check
** queued when the last view display goes.
*/
#include <gtest/gtest.h>

#include "analysis_display.h"
#include "om_tasks.h"
#include "tests/analysis/analysis_fixture.h"

namespace {

using namespace antest;

// Short names for the two wildcards keep the match table below readable.
constexpr SInt16 W = kADAnyValue;
constexpr ObjectID WO = kADAnyObject;

// Works on the item lists through the display's data block and through calls on the display
// object. Tests that need real tables or variables make them here; others use made-up object
// numbers, since inserting, finding and walking items need no real object behind them.
class ItemListTest : public DisplayTestBase {
 protected:
  // Copies the items out, so a test can go on comparing them whatever later calls do to the
  // display's block.
  std::vector<ADItem> List(SInt32 list) const {
    ADItem* items = nullptr;
    SInt32 n = 0;
    ADGetItemList(Data(), list, &items, &n);
    return std::vector<ADItem>(items, items + n);
  }
  /* A table of type 1 and number n, made as the display would make it. */
  ObjectID Table(SInt16 number) {
    ViewDisplayRequest r{};
    r.displayData = Data();
    r.itemType = 1;
    r.itemNumber = number;
    r.innardClass = kTSpreadSheetClass;
    r.view = view_;
    r.analysis = a_;
    r.analysisDisplay = display_;
    ObjectID innard = CreateViewDisplay(&r);
    EXPECT_NE(innard, 0u);
    // Creating the display does not raise the analysis's count by itself, so the helper does it.
    // Two tables therefore give a count of exactly 2, which the removal test relies on.
    IncrementAnalysisDisplayCount(a_, 1, 1);
    return innard;
  }
  ObjectID Variable() { return Column(kDoubleType, {1, 2}); }

};

// The full mode compares object, type and number, while the other two compare the object alone or
// the type and number alone. Use counts take no part: 0 against 5 still matches. A wildcard may
// stand in the pattern or in the item. A mode outside the three matches nothing, even for
// identical items.
TEST(ItemMatch, WildcardsMatchOnEitherSideInEachMode) {
  struct Case {
    ADItem pattern, item;
    SInt32 mode;
    bool match;
  } cases[] = {
      {{7, 1, 2, 0}, {7, 1, 2, 5}, kADMatchAll, true},
      {{7, 1, 2, 0}, {7, 1, 3, 0}, kADMatchAll, false},
      {{WO, W, W, 0}, {7, 1, 3, 0}, kADMatchAll, true},
      {{7, 1, 2, 0}, {WO, W, W, 0}, kADMatchAll, true},
      {{7, 0, 0, 0}, {7, 1, 2, 0}, kADMatchObject, true},
      {{8, 1, 2, 0}, {7, 1, 2, 0}, kADMatchObject, false},
      {{0, 1, W, 0}, {7, 1, 9, 0}, kADMatchTypeNumber, true},
      {{0, 2, W, 0}, {7, 1, 9, 0}, kADMatchTypeNumber, false},
      {{7, 1, 2, 0}, {7, 1, 2, 0}, 3, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ADItemsMatch(&c.pattern, &c.item, c.mode), c.match)
        << c.pattern.object << "/" << c.pattern.type << "/" << c.pattern.number << " mode " << c.mode;
}

TEST_F(ItemListTest, InsertingKeepsListsInOrderAndSkipsCounterparts) {
  const ADItem results[] = {{11, 1, 1, 0}, {12, 1, 2, 3}};
  const ADItem calculated[] = {{21, 4, 1, 0}};
  // The calculated variable goes in first, yet the result variables are expected before it, so the
  // order comes from the lists and not from the time of insertion.
  ASSERT_EQ(ADInsertItems(Data(), kADCalculatedVariables, 1, calculated), kOMDone);
  ASSERT_EQ(ADInsertItems(Data(), kADResultVariables, 2, results), kOMDone);
  /* 13 repeats type 1 number 2; 14 is new, 11 repeats an object. */
  const ADItem more[] = {{13, 1, 2, 0}, {14, 2, 1, 0}, {11, 9, 9, 0}};
  // Of these three just 14 goes in, which gives three result variables and four items in all. Item
  // 12 keeps its place and its use count of 3; the counterpart 13 neither replaces it nor adds to
  // it.
  ASSERT_EQ(ADInsertItems(Data(), kADResultVariables, 3, more), kOMDone);
  auto all = List(kADAllLists);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].object, 11u);
  EXPECT_EQ(all[1].object, 12u);
  EXPECT_EQ(all[1].useCount, 3);
  EXPECT_EQ(all[2].object, 14u);
  EXPECT_EQ(all[3].object, 21u);
  EXPECT_EQ(ADCountItems(Data(), kADResultVariables, W), 3u);
  EXPECT_EQ(ADCountItems(Data(), kADResultVariables, 1), 2u);
  EXPECT_EQ(ADGetItemID(Data(), kADResultVariables, 1, 2, nullptr, 0), 12u);
  // A list number of 4 and an item count of 0 are both refused.
  EXPECT_EQ(ADInsertItems(Data(), 4, 1, results), kOMNotHandled);
  EXPECT_EQ(ADInsertItems(Data(), kADResultVariables, 0, results), kOMNotHandled);
}

TEST_F(ItemListTest, IdentifyingAnUnknownObjectAnswersNoList) {
  const ADItem item{31, 2, 5, 0};
  ASSERT_EQ(InsertADItem(display_, kADCalculatedVariables, &item), kOMDone);
  // All three start at 9, so the zeros and the no-list answer expected for the unknown object must
  // have been written by the failing call.
  UInt16 type = 9, number = 9, list = 9;
  EXPECT_EQ(IdentifyADItem(display_, 31, &type, &number, &list), kOMDone);
  EXPECT_EQ(type, 2);
  EXPECT_EQ(number, 5);
  EXPECT_EQ(list, kADCalculatedVariables);
  EXPECT_EQ(IdentifyADItem(display_, 32, &type, &number, &list), kOMNotHandled);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(list, kADNoList);
}

// Removing one particular object across all lists is refused and changes nothing, while disposing
// everything goes through. The variable itself is disposed, not just its entry, and losing the
// last view display queues the leave-unshown task.
TEST_F(ItemListTest, AllListsNeedAWildcardPatternAndDisposeAllEmptiesThem) {
  ObjectID v = Variable();
  const ADItem item{v, 1, 1, 0};
  ASSERT_EQ(InsertADItem(display_, kADResultVariables, &item), kOMDone);
  ASSERT_NE(Table(1), 0u);
  EXPECT_EQ(RemoveOneADItem(display_, v), kOMNotHandled);
  EXPECT_EQ(List(kADAllLists).size(), 2u);
  EXPECT_EQ(DisposeAllADItems(display_), kOMDone);
  EXPECT_TRUE(List(kADAllLists).empty());
  EXPECT_FALSE(OMObjectIsReallyHere(v));
  // The emptied block keeps at least the size computed for an argument of 1.
  EXPECT_GE(GetHandleSize(Data()), AnalysisDisplayDataSize(1));
  EXPECT_TRUE(IsTaskOnQueue(a_, kAnalysisTaskLeaveUnshown));
}

// Table 1 uses own1 and shared, table 2 uses own2 and shared. Removing a table takes one use off
// each variable it shows, and a variable that reaches 0 is disposed along with its item.
TEST_F(ItemListTest, RemovingATableReleasesTheVariablesItShows) {
  ObjectID own1 = Variable(), own2 = Variable(), shared = Variable();
  ObjectID first = Table(1);
  ObjectID second = Table(2);
  ObjectID firstTable = GetDisplayObjectInnardBelongsto(first);
  // The use counts are entered by hand to match what the two tables show: 1, 1 and 2. Were shared
  // entered with 1, it would go with the first table.
  const ADItem variables[] = {{own1, 1, 1, 1}, {own2, 1, 2, 1}, {shared, 1, meancount::kSharedVariable, 2}};
  ASSERT_EQ(ADInsertItems(Data(), kADResultVariables, 3, variables), kOMDone);
  ASSERT_EQ(GetDisplayCount(a_, 1), 2);

  // own1 drops from 1 to 0 and goes, while shared drops from 2 to 1 and stays. The table around
  // the innard goes as well, and nothing is queued because one view display is left.
  ASSERT_EQ(DisposeOneADItem(display_, 1, 1, kADViewDisplays), kOMDone);
  EXPECT_FALSE(OMObjectIsReallyHere(first));
  EXPECT_FALSE(OMObjectIsReallyHere(firstTable));
  EXPECT_FALSE(OMObjectIsReallyHere(own1));
  EXPECT_TRUE(OMObjectIsReallyHere(shared));
  EXPECT_EQ(GetADItemUseCount(display_, kADResultVariables, 1, meancount::kSharedVariable), 1);
  EXPECT_EQ(GetDisplayCount(a_, 1), 1);
  EXPECT_FALSE(IsTaskOnQueue(a_, kAnalysisTaskLeaveUnshown));

  // With the second table own2 and shared both reach 0, so the lists end up empty and the task is
  // queued.
  ASSERT_EQ(DisposeOneADItem(display_, 1, 2, kADViewDisplays), kOMDone);
  EXPECT_FALSE(OMObjectIsReallyHere(second));
  EXPECT_FALSE(OMObjectIsReallyHere(own2));
  EXPECT_FALSE(OMObjectIsReallyHere(shared));
  EXPECT_TRUE(List(kADAllLists).empty());
  EXPECT_EQ(GetDisplayCount(a_, 1), 0);
  EXPECT_TRUE(IsTaskOnQueue(a_, kAnalysisTaskLeaveUnshown));
}

// The count goes 0, 1, 2 and back to 1, and the variable survives because a use is left.
TEST_F(ItemListTest, UseCountsRiseAndReleaseByObject) {
  ObjectID v = Variable();
  const ADItem item{v, 1, 1, 0};
  ASSERT_EQ(InsertADItem(display_, kADResultVariables, &item), kOMDone);
  EXPECT_EQ(IncrementADItemUseCount(display_, kADResultVariables, v), kOMDone);
  EXPECT_EQ(IncrementADItemUseCount(display_, kADResultVariables, v), kOMDone);
  EXPECT_EQ(GetADItemUseCount(display_, kADResultVariables, 1, 1), 2);
  EXPECT_EQ(DecrementADItemUseCount(display_, kADResultVariables, v), kOMDone);
  EXPECT_TRUE(OMObjectIsReallyHere(v));
  // UInt16(-4) is 65532 as stored, but it is taken as a negative count and becomes 0.
  EXPECT_EQ(SetADItemUseCount(display_, kADResultVariables, v, UInt16(-4)), kOMDone);
  EXPECT_EQ(GetADItemUseCount(display_, kADResultVariables, 1, 1), 0);
  EXPECT_EQ(SetADItemUseCount(display_, kADResultVariables, 0, 1), kOMNotHandled);
  // Releasing a variable whose count is already 0 does not wrap round to a large count; it
  // disposes the variable.
  EXPECT_EQ(DecrementADItemUseCount(display_, kADResultVariables, v), kOMDone);
  EXPECT_FALSE(OMObjectIsReallyHere(v));
}

// Syncing brings the number of items of a type down to the number asked for. Going from 2 to 1 and
// from 1 to 0 answers 1 each time, and the task is queued only when none is left. Asking for 2
// when there are none answers 0, as syncing does not create displays.
TEST_F(ItemListTest, SyncingViewDisplaysToNoneRemovesThemAndQueuesTheCheck) {
  Table(1);
  Table(2);
  EXPECT_EQ(SyncADItems(display_, 1, 1, kADViewDisplays), 1);
  EXPECT_EQ(CountADItems(display_, kADViewDisplays, 1), 1u);
  EXPECT_FALSE(IsTaskOnQueue(a_, kAnalysisTaskLeaveUnshown));
  EXPECT_EQ(SyncADItems(display_, 1, 0, kADViewDisplays), 1);
  EXPECT_EQ(CountADItems(display_, kADViewDisplays, W), 0u);
  EXPECT_TRUE(IsTaskOnQueue(a_, kAnalysisTaskLeaveUnshown));
  EXPECT_EQ(SyncADItems(display_, 1, 2, kADViewDisplays), 0);
}

TEST_F(ItemListTest, WalksSeeEveryItemOfTheList) {
  const ADItem items[] = {{41, 1, 1, 0}, {42, 1, 2, 0}};
  ASSERT_EQ(ADInsertItems(Data(), kADResultVariables, 2, items), kOMDone);
  std::vector<ObjectID> seen;
  // The callback captures nothing and reaches the vector through the reference value, which the
  // walk passes on with each item.
  auto record = [](const ADItem* item, uintptr_t refCon) -> OMStatus {
    reinterpret_cast<std::vector<ObjectID>*>(refCon)->push_back(item->object);
    return kOMDone;
  };
  EXPECT_EQ(DoForEachADItem(display_, kADResultVariables, record, reinterpret_cast<uintptr_t>(&seen)), kOMDone);
  EXPECT_EQ(seen, (std::vector<ObjectID>{41, 42}));
}

}  // namespace
