// Compacts and clumps: the stacked row layout, the levels of each depth,
// pooled statistics, row counts that follow the members, stored forms.
#include "data_variables_fixture.h"

namespace dstest {
namespace {

class CompactTest : public DataVariablesTest {
 protected:
  /* A compact of `members` columns of `rows` rows (member m's row r holds
     100 m + r) with one depth per level count given, each with its clump. */
  ObjectID MakeCompact(SInt32 members, SInt32 rows, const std::vector<SInt16>& levels) {
    // Builds in a fixed order: the members first, then for each depth its category and clump, and
    // message 2030 last, once everything it counts is in place. The compact, members, categories
    // and clumps are kept for the fixture to dispose.
    std::vector<ObjectID> ids;
    for (SInt32 m = 1; m <= members; ++m) {
      std::vector<double> values;
      for (SInt32 r = 1; r <= rows; ++r) values.push_back(100 * m + r);
      ids.push_back(Column(kDoubleType, values));
    }
    ObjectID compact = Keep(OMNewObject(kTCompactVariableClass, 0));
    SetVariableAttributeFields(compact, kDoubleType, 0, kAppearanceContinuous, 0, 0);
    auto set = Msg<CompactMembersMessage>(compact, 2026);
    set.count = members;
    set.ids = NewHandle(Size(members) * 4);
    // An empty vector may have a null data pointer, so a compact without members skips the copy
    // and sends a handle of size 0.
    if (members > 0) std::memcpy(*set.ids, ids.data(), ids.size() * 4);
    EXPECT_EQ(OMSendMessage(&set.header), kOMDone);
    DisposeHandle(set.ids);
    for (size_t d = 0; d < levels.size(); ++d) {
      ObjectID names = 0;
      EXPECT_EQ(CreateCategoryVariable(0, nbtest::PStr(("Depth " + std::to_string(d + 1)).c_str()), levels[d], &names),
                noErr);
      Keep(names);
      auto entry = Msg<CompactDepthMessage>(compact, 2029);
      // Depths count from 1, the outermost first.
      entry.depth = SInt16(d + 1);
      entry.levels = levels[d];
      entry.category = names;
      entry.clump = Keep(CreateClumpVariable(compact, SInt16(d + 1), names));
      EXPECT_NE(entry.clump, 0u);
      EXPECT_EQ(OMSendMessage(&entry.header), kOMDone);
    }
    EXPECT_EQ(OMSendSimpleMsg(compact, 2030), kOMDone);
    return compact;
  }
  ObjectID ClumpOf(ObjectID compact, SInt16 depth) {
    auto get = Msg<CompactDepthMessage>(compact, 2028);
    get.depth = depth;
    EXPECT_EQ(OMSendMessage(&get.header), kOMDone);
    return get.clump;
  }
  // The level of each row, taken from the second byte of the finger's value. A row that cannot be
  // read gives -1, so a failure shows in the comparison and is not skipped.
  static std::vector<int> Levels(ObjectID clump) {
    std::vector<int> out;
    Finger f;
    ClearFinger(&f);
    for (SInt32 r = 1; r <= GetVariableRowCount(clump); ++r) {
      out.push_back(GetValue(&f, clump, UInt32(r), 0, nullptr) == noErr ? f.value[1] : -1);
    }
    return out;
  }
  // Takes the first level of each run of `size` rows: 30 rows with size 10 give the entries at 0,
  // 10 and 20. It does not look at the rows between them.
  static std::vector<int> Blocks(const std::vector<int>& levels, size_t size) {
    std::vector<int> out;
    for (size_t i = 0; i < levels.size(); i += size) out.push_back(levels[i]);
    return out;
  }
};

TEST_F(CompactTest, RowsStackTheMembersAndClumpsNameTheirLevels) {
  ObjectID compact = MakeCompact(3, 10, {3});
  EXPECT_EQ(GetVariableRowCount(compact), 30);
  // Row 14 lies 13 rows past the first: one whole member of 10 and 3 more, so it is member 2's row
  // 4, 204.
  EXPECT_EQ(Number(compact, 14), 204);
  EXPECT_EQ(Number(compact, 30), 310);
  ObjectID clump = ClumpOf(compact, 1);
  EXPECT_EQ(GetVariableRowCount(clump), 30);
  const std::vector<int> levels = Levels(clump);
  EXPECT_EQ(Blocks(levels, 10), (std::vector<int>{1, 2, 3}));
  // Blocks saw only the first row of each run; this checks that the whole second run has level 2.
  EXPECT_EQ(std::count(levels.begin() + 10, levels.begin() + 20, 2), 10);
  SetNumber(compact, 25, -1);
  EXPECT_EQ(Number(compact, 25), -1);

  // Six members of 5 rows under 2 x 3 levels. The outer level changes after three members, which
  // is 15 rows, and the inner one with each member, starting over at the fourth.
  ObjectID nested = MakeCompact(6, 5, {2, 3});
  EXPECT_EQ(Blocks(Levels(ClumpOf(nested, 1)), 15), (std::vector<int>{1, 2}));
  EXPECT_EQ(Blocks(Levels(ClumpOf(nested, 2)), 5), (std::vector<int>{1, 2, 3, 1, 2, 3}));
  SInt16 count = 0;
  ASSERT_EQ(GetClumpsLevelCount(ClumpOf(nested, 2), &count), noErr);
  EXPECT_EQ(count, 3);
  auto map = Msg<LevelMapMessage>(ClumpOf(nested, 2), kColGetLevelMap);
  ASSERT_EQ(OMSendMessage(&map.header), kOMDone);
  ASSERT_EQ(map.levelCount, 3);
  UInt32 rows = 0;
  // Reads the row count of the third level, which stands 2 bytes into its entry; copying avoids
  // reading a 4-byte number at an address that may not be aligned. Level 3 belongs to members 3
  // and 6, hence 2 x 5 rows.
  std::memcpy(&rows, *map.map + 2 * kLevelMapHeadSize + 2, 4);
  EXPECT_EQ(rows, 10u);
}

TEST_F(CompactTest, RowsOutsideTheLayoutAndWrongShapesAreRefused) {
  ObjectID compact = MakeCompact(3, 10, {3});
  Finger f;
  ClearFinger(&f);
  auto prep = Msg<VariableWordMessage>(compact, kVarGetPrepCount);
  ASSERT_EQ(OMSendMessage(&prep.header), kOMDone);
  // Taken before the refused read, to show that a failing GetValue leaves the prep count where it
  // was.
  const UInt32 before = prep.word;
  EXPECT_EQ(GetValue(&f, compact, 0, 0, nullptr), kVarNoElement);
  ASSERT_EQ(OMSendMessage(&prep.header), kOMDone);
  EXPECT_EQ(prep.word, before);
  // A compact without members accepts a row count of 4, yet no row can be read and it reports no
  // data: rows are only found through members.
  ObjectID empty = MakeCompact(0, 0, {});
  ASSERT_EQ(SetVariableRowCount(empty, 4), kOMDone);
  EXPECT_EQ(GetValue(&f, empty, 2, 0, nullptr), kVarNoElement);
  EXPECT_FALSE(DoesVariableHaveData(empty));
  for (ObjectID v : {compact, ClumpOf(compact, 1)}) {
    auto two = Msg<VariableShapeMessage>(v, kVarSetShape);
    two.dimensionCount = 2;
    EXPECT_EQ(OMSendMessage(&two.header), kVarBadIndexCount);
  }
  ObjectID clump = ClumpOf(compact, 1);
  Str255 name;
  GetVariableName(clump, name);
  // The clump answers with the name of its category, and setting a name or attributes on the clump
  // itself is not handled.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "Depth 1");
  EXPECT_EQ(SetVariableName(clump, nbtest::PStr("Other")), kOMNotHandled);
  const VariableAttributes a{kDoubleType, 0, kAppearanceContinuous, 2, 0};
  EXPECT_EQ(qimSetVariableAttributes(clump, &a), kOMNotHandled);
}

TEST_F(CompactTest, StatisticsPoolTheMembersAndRowCountsFollowThem) {
  ObjectID compact = MakeCompact(2, 3, {2});
  // Members hold 101..103 and 201..203: as one column of six values.
  Handle stats = GetVariablesUnivariates(compact);
  ASSERT_NE(stats, nullptr);
  // Copied out of the handle, so later calls cannot disturb the figures checked below.
  const UnivariateBlock all = reinterpret_cast<UnivariateStats*>(*stats)->all;
  EXPECT_EQ(all.count, 6);
  // The member means are 102 and 202 with three values each, so the pooled mean lies halfway. Each
  // value is about 50 away from it, which gives the 6 x 2500 below; the four outer values add 1
  // each within their members.
  EXPECT_DOUBLE_EQ(all.mean, 152);
  // Sum of squared deviations: 4 x 1 + 6 x 2500 = 15004, over 5.
  EXPECT_NEAR(all.variance, 15004.0 / 5, 1e-9);
  double low = 0, high = 0;
  ConvertMinMax(&all, kDoubleType, &low, &high);
  EXPECT_EQ(low, 101);
  EXPECT_EQ(high, 203);
  // A member grown to 5 rows: the compact and its clump take 2 x 5.
  auto members = Msg<CompactMembersMessage>(compact, 2025);
  ASSERT_EQ(OMSendMessage(&members.header), kOMDone);
  // Only the first member grows; the second keeps 3 rows. The compact then counts 5 rows for each
  // member, 10 in all and not 5 + 3.
  ASSERT_EQ(SetVariableRowCount(reinterpret_cast<ObjectID*>(*members.ids)[0], 5), kOMDone);
  // The new row count is taken up through this message, so it comes before the counts are read.
  ASSERT_EQ(OMSendSimpleMsg(compact, 2030), kOMDone);
  EXPECT_EQ(GetVariableRowCount(compact), 10);
  EXPECT_EQ(GetVariableRowCount(ClumpOf(compact, 1)), 10);
}

TEST_F(CompactTest, StoredFormsReadBack) {
  ObjectID compact = MakeCompact(2, 3, {2});
  ASSERT_EQ(Store(compact), kOMDone);
  // Both records go into one stream, the compact first, and must be loaded in the same order
  // below.
  ASSERT_EQ(Store(ClumpOf(compact, 1)), kOMDone);
  const std::string bytes = StreamBytes();
  ObjectID back = 0;
  ASSERT_EQ(Load(kTCompactVariableClass, &back), kOMDone);
  EXPECT_EQ(GetVariableRowCount(back), 6);
  auto members = Msg<CompactMembersMessage>(back, 2025);
  ASSERT_EQ(OMSendMessage(&members.header), kOMDone);
  EXPECT_EQ(members.count, 2);
  auto depth = Msg<CompactDepthMessage>(back, 2028);
  depth.depth = 1;
  ASSERT_EQ(OMSendMessage(&depth.header), kOMDone);
  EXPECT_EQ(depth.levels, 2);
  ObjectID clump = 0;
  ASSERT_EQ(Load(kTClumpVariableClass, &clump), kOMDone);
  auto get = Msg<ClumpCompactMessage>(clump, 2050);
  ASSERT_EQ(OMSendMessage(&get.header), kOMDone);
  EXPECT_EQ(get.depth, 1);
  EXPECT_EQ(get.levels, 2);
  // A member count the stream cannot hold is refused before allocating.
  std::string damaged = bytes;
  // The member count takes four bytes from offset 6. A 0x10 in the last of them makes it far
  // larger than the two members that follow.
  damaged[6 + 3] = 0x10;
  ResetStream(damaged);
  EXPECT_EQ(Load(kTCompactVariableClass, &back), kOMWrongRecordVersion);
  damaged = bytes;
  // A changed first byte is refused with 7, a different status from that of the damaged count.
  damaged[0] = 9;
  ResetStream(damaged);
  EXPECT_EQ(Load(kTCompactVariableClass, &back), 7);
}

}  // namespace
}  // namespace dstest
