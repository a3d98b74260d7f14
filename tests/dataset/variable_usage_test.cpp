/*
** Usage lists: role runs, insertion places, merge, accept and removal
** lists, the stream form and the expansion of container references.
*/
#include "tests/dataset/dataset_fixture.h"
#include "variable_usage.h"

namespace dstest {
namespace {

using UsageTest = DataTest;

// Grows the list by one entry per pass: a list one place longer is allocated, the old entries are
// copied to the same positions, counted from 1, and the new entry takes the last one. The first
// pass relies on UsageCount giving 0 for a null list. No entries give a null list, and the caller
// disposes of what is returned.
VarUsage List(const std::vector<std::pair<ObjectID, SInt16>>& entries) {
  VarUsage list = nullptr;
  for (auto [v, role] : entries) {
    const VarUsageEntry e{v, role, kUsageOwnAppearance, 0};
    // Appended as given, whatever the role order, to build the cases.
    VarUsage grown = NewVarUsage(SInt16(UsageCount(list) + 1));
    for (SInt16 i = 1; i <= UsageCount(list); ++i) {
      VarUsageEntry old;
      GetUsageEntry(list, i, &old);
      SetUsageEntry(grown, i, &old);
    }
    SetUsageEntry(grown, UsageCount(grown), &e);
    DisposeVarUsage(&list);
    list = grown;
  }
  return list;
}

std::vector<std::pair<ObjectID, SInt16>> Contents(VarUsage list) {
  std::vector<std::pair<ObjectID, SInt16>> out;
  for (SInt16 i = 1; i <= UsageCount(list); ++i) {
    VarUsageEntry e;
    GetUsageEntry(list, i, &e);
    out.emplace_back(e.variable, e.role);
  }
  return out;
}

TEST_F(UsageTest, RolesAreCountedByTheirFirstRunAndInsertedAfterIt) {
  // Role 2 stands in two runs here, at positions 2 to 3 and again at 5. CountUsage and
  // EndOfUsageRun look at the first run alone, so they give 2 and 3, where a count over the whole
  // list would give 3.
  VarUsage list = List({{11, 1}, {12, 2}, {13, 2}, {14, 3}, {15, 2}});
  EXPECT_EQ(CountUsage(list, 2), 2);
  EXPECT_EQ(CountUsage(list, 0), 0);
  EXPECT_EQ(CountUsage(list, -3), 0);
  // The lookups by ordinal go past the first run: the third entry with role 2 is 15 at position 5,
  // and asking for 15 gives back that ordinal, 3, not its position.
  EXPECT_EQ(FindNthUsageID(2, 3, list), 15u);
  EXPECT_EQ(FindVarIndexGivenUsage(15, 2, list), 3);
  EXPECT_EQ(EndOfUsageRun(2, list), 3);
  EXPECT_EQ(EndOfUsageRun(9, list), 0);
  DisposeVarUsage(&list);

  // No entry has role 3 yet, so the new one has no run to join and lands at the end, behind role
  // 4, until SortUsage moves it. Role 1 does have a run, ending at position 2, so variable 6 goes
  // to position 3, which is index 2 in Contents.
  list = List({{1, 1}, {2, 1}, {3, 2}, {4, 4}});
  const VarUsageEntry three{5, 3, kUsageOwnAppearance, 0};
  ASSERT_EQ(InsertOneVariableIntoUsage(&three, &list), noErr);
  EXPECT_EQ(Contents(list).back(), (std::pair<ObjectID, SInt16>{5, 3}));
  SortUsage(list);
  EXPECT_EQ(Contents(list), (std::vector<std::pair<ObjectID, SInt16>>{{1, 1}, {2, 1}, {3, 2}, {5, 3}, {4, 4}}));
  const VarUsageEntry one{6, 1, kUsageOwnAppearance, 0};
  ASSERT_EQ(InsertOneVariableIntoUsage(&one, &list), noErr);
  EXPECT_EQ(Contents(list)[2], (std::pair<ObjectID, SInt16>{6, 1}));
  DisposeVarUsage(&list);
}

TEST_F(UsageTest, MergeAcceptAndRemoval) {
  VarUsage target = List({{7, 2}, {8, 1}});
  SortUsage(target);
  // Variable 7 has role 2 in the target and role 3 here, and two different roles for one variable
  // become kUsageConflict. Its entry then stands ahead of 8, although the sorted target had 8
  // first. Variable 9 is new and keeps its role.
  VarUsage source = List({{7, 3}, {9, 2}});
  MergeVariableUsages(&target, source);
  EXPECT_EQ(Contents(target), (std::vector<std::pair<ObjectID, SInt16>>{{7, kUsageConflict}, {8, 1}, {9, 2}}));

  // Variable 9 is listed with role 5, not with a removal role and not with the role 2 it has in
  // the target, yet it leaves as well. The removal role on 7 therefore governs the whole list.
  VarUsage removal = List({{7, kUsageRemoveA}, {9, 5}});
  EXPECT_EQ(GetNewUsageCount(target, removal, 0, 2), 0);
  ASSERT_EQ(AcceptVariables(removal, &target, 0), noErr);
  EXPECT_EQ(Contents(target), (std::vector<std::pair<ObjectID, SInt16>>{{8, 1}}));
  VarUsage last = List({{8, kUsageRemoveB}});
  ASSERT_EQ(AcceptVariables(last, &target, 0), noErr);
  EXPECT_EQ(target, nullptr);  // emptied and freed

  VarUsage accepted = List({{1, 1}, {2, 2}});
  EXPECT_EQ(GetNewUsageCount(nullptr, accepted, 1, 2), 1);
  // The target is null after the last removal, so this also covers accepting into no list at all.
  // The result must be a list of its own, because the loop below disposes of both.
  ASSERT_EQ(AcceptVariables(accepted, &target, 1), noErr);
  EXPECT_EQ(Contents(target), Contents(accepted));
  for (VarUsage* l : {&target, &source, &removal, &last, &accepted}) DisposeVarUsage(l);
}

TEST_F(UsageTest, StreamFormRoundTripsAndRefusesDamage) {
  ASSERT_EQ(FlattenVarUsage(0, stream_, nullptr), kOMDone);
  // The length is given because the text holds zero bytes, which would otherwise end it. The last
  // two bytes are the count, low byte first: FF FF is -1 and marks a null list, as distinct from 0
  // for an empty one.
  EXPECT_EQ(StreamBytes(), std::string("\x02\x00\x01\x00\xFF\xFF", 6));
  // Starts as a real list, so the null found after reading must have been put there by the call.
  VarUsage back = NewVarUsage(1);
  ASSERT_EQ(UnflattenVarUsage(0, stream_, &back), kOMDone);
  EXPECT_EQ(back, nullptr);

  VarUsage empty = NewVarUsage(0);
  ResetStream("");
  ASSERT_EQ(FlattenVarUsage(0, stream_, empty), kOMDone);
  StreamBytes();
  ASSERT_EQ(UnflattenVarUsage(0, stream_, &back), kOMDone);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(UsageCount(back), 0);
  EXPECT_EQ(GetHandleSize(back), 16);
  DisposeVarUsage(&back);
  DisposeVarUsage(&empty);

  // The first case raises the leading 2 to 3. The second has a count of -2, which is neither a
  // number of entries nor the -1 of a null list.
  struct Case {
    std::string bytes;
    OMStatus status;
  } cases[] = {{std::string("\x03\x00\x01\x00\x00\x00", 6), 7}, {std::string("\x02\x00\x01\x00\xFE\xFF", 6), 3}};
  for (const Case& c : cases) {
    ResetStream(c.bytes);
    EXPECT_EQ(UnflattenVarUsage(0, stream_, &back), c.status);
    EXPECT_EQ(back, nullptr);
  }
}

TEST_F(UsageTest, AppearanceComesFromTheVariableWhenAskedAndNamesJoin) {
  ObjectID v = Column(kDoubleType, {1});
  SetVariableAttributeFields(v, kDoubleType, 0, kAppearanceNominal, 0, 0);
  VarUsage list = List({{v, 1}});
  // The entry was made with kUsageOwnAppearance, so the answer is read from the variable. Position
  // 2 is past the only entry and gives kAppearanceNone.
  EXPECT_EQ(GetVarAppearanceFromUsage(list, 1), kAppearanceNominal);
  EXPECT_EQ(GetVarAppearanceFromUsage(list, 2), kAppearanceNone);
  SInt32 n = 0;
  Handle index = nullptr;
  VarUsageToIndex(list, &n, &index);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(reinterpret_cast<ObjectID*>(*index)[0], v);
  DisposeHandle(index);
  // index still holds the disposed handle here, so the null below shows that the call writes its
  // result even for a null list.
  VarUsageToIndex(nullptr, &n, &index);
  EXPECT_EQ(index, nullptr);
  DisposeVarUsage(&list);
}

TEST_F(UsageTest, LengthLimitLooksAtEveryVariable) {
  const ObjectID shortOne = Column(kDoubleType, {1, 2});
  const ObjectID longOne = Column(kDoubleType, {1, 2, 3, 4});
  VarUsage list = List({{shortOne, 1}, {longOne, 2}});
  // The first variable, with 2 rows, is within 3, so only a search that goes on to the second,
  // with 4 rows, can answer true.
  EXPECT_TRUE(VarLengthExceedsMax(list, 3));
  EXPECT_FALSE(VarLengthExceedsMax(list, 4)) << "a length at the maximum is within it";
  EXPECT_FALSE(VarLengthExceedsMax(nullptr, 0));
  DisposeVarUsage(&list);
}

}  // namespace
}  // namespace dstest

namespace dstest {
namespace {

TEST_F(UsageTest, VariableListsSortByRoleOrAppearanceThenName) {
  auto named = [&](const char* name, UInt32 appearance) {
    ObjectID v = Column(kDoubleType, {1});
    SetVariableAttributeFields(v, kDoubleType, 0, appearance, 0, 0);
    Str255 s;
    nbtest::SetPascal(s, name);
    EXPECT_EQ(SetVariableName(v, s), kOMDone);
    return v;
  };
  // b is made before a, so an order by creation cannot pass for an order by name.
  const ObjectID b = named("b", kAppearanceNominal), a = named("a", kAppearanceNominal);
  const ObjectID c = named("c", kAppearanceContinuous);
  Handle ids = NewHandle(3 * sizeof(ObjectID));
  auto order = [&] {
    const ObjectID* p = reinterpret_cast<const ObjectID*>(*ids);
    return std::vector<ObjectID>{p[0], p[1], p[2]};
  };
  const ObjectID start[3] = {b, a, c};
  std::memcpy(*ids, start, sizeof start);
  ASSERT_EQ(SortVariablesByAppearance(3, ids), noErr);
  EXPECT_EQ(order(), (std::vector<ObjectID>{c, a, b}));

  // Roles 2, 0 (no entry) and 1 for b, a and c.
  VarUsage usage = List({{c, 1}, {b, 2}});
  // Each sort rearranges the block in place, so the starting order is put back before the next
  // one.
  std::memcpy(*ids, start, sizeof start);
  ASSERT_EQ(SortVariablesByUsage(3, ids, usage), noErr);
  // Variable a has no entry and comes last, after roles 1 and 2; its missing role does not sort as
  // a 0 ahead of them.
  EXPECT_EQ(order(), (std::vector<ObjectID>{c, b, a}));
  std::memcpy(*ids, start, sizeof start);
  ASSERT_EQ(SortVariablesByUsage(3, ids, nullptr), noErr);
  EXPECT_EQ(order(), (std::vector<ObjectID>{a, b, c}));
  DisposeVarUsage(&usage);
  DisposeHandle(ids);
}

}  // namespace
}  // namespace dstest
