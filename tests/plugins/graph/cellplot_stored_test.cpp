/*
** The cell plot's stored blocks: settings and cells written and read back
** come back the same, with their grouping; a results block whose counts do
** not agree is dropped (the result computes again) rather than read.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "data_types.h"
#include "om_flatten.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "plugins/graph/graph_cellplot.h"
#include "tests/analysis/analysis_fixture.h"

namespace {

using namespace graph_cellplot;
using antest::MappingDocument;
using antest::ReadMap;

// Written stores the analysis and then its result; Reload reads them in that same order into new
// objects, so original and copy exist side by side for comparison. Both work on the one stream_,
// which each resets first.
class CellPlotStoredTest : public antest::AnalysisTest {
 protected:
  void SetUp() override {
    const std::filesystem::path dir = NB_GRAPH_PLUGIN_DIR;
    std::filesystem::copy_file(dir / "Graph.so", plugins_ / "Graph.so");
    std::filesystem::copy_file(dir / "Graph.rsr", plugins_ / "Graph.rsr");
    // The plugin files have to be in plugins_ before the base class sets up, and the class lookup
    // comes after it.
    AnalysisTest::SetUp();
    class_ = OMLookupClassName('CPCA');
    ASSERT_NE(class_, 0u);
    // The map is reached through a free function and is not part of the fixture, so ids left by an
    // earlier test are cleared.
    ReadMap().clear();
    const ClassID c = AddClass(MappingDocument, kTDocumentClass, "TMappingDocument", 'TMpD');
    ASSERT_NE(c, 0u);
    doc_ = Keep(OMNewObject(c, 0));
    ASSERT_EQ(OMSetObjectDocument(stream_, doc_), kOMDone);
  }
  // Settings go in before the variables and the calculation, so the results are computed with the
  // test's settings already in place.
  ObjectID Analysed(const CellPlotSettings& s, const std::vector<std::pair<ObjectID, SInt16>>& vars) {
    AnalysisInitRecord init{set_, 1};
    const ObjectID a = OMNewObjectWithInitialization(class_, 0, reinterpret_cast<uintptr_t>(&init));
    EXPECT_NE(a, 0u);
    analyses_.push_back(a);
    Handle p = NewHandleClear(sizeof s);
    *reinterpret_cast<CellPlotSettings*>(*p) = s;
    EXPECT_EQ(UseTheseAnalysisParameters(a, p, 0, 1, 1), kOMDone);
    DisposeHandle(p);
    EXPECT_EQ(Assign(a, Usage(vars)), kOMDone);
    EXPECT_EQ(CalculateAnalysis(a), kOMDone);
    return a;
  }
  OMStatus StoreObject(ObjectID object) {
    FlattenMessage m{};
    m.header.target = object;
    m.header.code = kOMFlatten;
    m.stream = stream_;
    m.mode = 1;
    return OMSendMessage(&m.header);
  }
  static ObjectID Reserve() {
    Handle ids = OMReserveBlockOfObjectIDs(1, 0, nullptr);
    // The id is copied out before its handle is disposed.
    ObjectID o = reinterpret_cast<ObjectID*>(*ids)[0];
    DisposeHandle(ids);
    return o;
  }
  OMStatus LoadInto(ClassID c, ObjectID into) {
    UnflattenMessage m{};
    m.stream = stream_;
    m.mode = 1;
    return OMUnFlatten(c, into, &m);
  }
  std::string Written(ObjectID a) {
    ResetStream("");
    EXPECT_EQ(StoreObject(a), kOMDone);
    EXPECT_EQ(StoreObject(ResultAt(a, 0).result), kOMDone);
    return StreamBytes();
  }
  ObjectID Reload(ObjectID a, const std::string& bytes) {
    ResetStream(bytes);
    const ObjectID result = ResultAt(a, 0).result;
    // Both ids are reserved and mapped before the first load, because the analysis is read while
    // its new result does not exist yet. Resolving waits until both are loaded.
    const ObjectID na = Reserve(), nr = Reserve();
    ReadMap()[a] = na;
    ReadMap()[result] = nr;
    EXPECT_EQ(LoadInto(class_, na), kOMDone);
    analyses_.push_back(na);
    EXPECT_EQ(LoadInto(OMGetObjectClass(result), nr), kOMDone);
    ResolveIdentifiersMessage r{};
    r.header.code = kOMResolveStoredIds;
    r.header.target = na;
    EXPECT_EQ(OMSendMessage(&r.header), kOMDone);
    r.header.target = nr;
    EXPECT_EQ(OMSendMessage(&r.header), kOMDone);
    return na;
  }
  static Handle Results(ObjectID a) { return ResultData(ResultAt(a, 0).result)->results; }
  /* Where the results head (version, float format, counts) starts. */
  static size_t HeadAt(const std::string& bytes, const CellPlotResults& h) {
    // Packed little-endian fields, 4 + 4 + 2 + 2 + 2 + 4 = 18 bytes, which puts subsetCount at
    // offset 8, varCount at 12 and cellCount at 14. The damage cases below rely on these offsets.
    char pattern[18];
    nble::PutI32(pattern, SInt32(kCellResultsVersion));
    nble::PutI32(pattern + 4, 2);
    nble::PutI16(pattern + 8, h.subsetCount);
    nble::PutI16(pattern + 10, h.groupCount);
    nble::PutI16(pattern + 12, h.varCount);
    nble::PutI32(pattern + 14, h.cellCount);
    return bytes.find(std::string(pattern, sizeof pattern));
  }
  ClassID class_ = 0;
  ObjectID doc_ = 0;
};

TEST_F(CellPlotStoredTest, SettingsAndCellsComeBackTheSame) {
  // Group 1 gets 1, 4, 16 and group 2 gets 2, 8, 32, so each cell has three values and a standard
  // deviation to store.
  const ObjectID y = Column(kDoubleType, {1, 2, 4, 8, 16, 32}), g = NominalColumn({1, 2, 1, 2, 1, 2});
  const ObjectID a = Analysed({0, kErrorT, 0.9}, {{y, kRoleValues}, {g, kRoleGroups}});
  ASSERT_NE(Results(a), nullptr);
  const ObjectID b = Reload(a, Written(a));
  const CellPlotSettings s = *CellSettingsOf(RepOf(b)->parameters);
  EXPECT_EQ(s.showSums, 0);
  EXPECT_EQ(s.errorBarKind, kErrorT);
  EXPECT_EQ(s.errorBarValue, 0.9);
  Handle h = Results(b);
  ASSERT_NE(h, nullptr);
  const CellPlotResults head = *CellResultsOf(h);
  EXPECT_EQ(head.groupCount, 2);
  ASSERT_EQ(head.cellCount, 2);
  ASSERT_NE(head.groupInfo, nullptr);
  EXPECT_EQ(reinterpret_cast<const SubsetInfo*>(*head.groupInfo)->cellCount, 2);
  // Bytes are compared, not values within a tolerance, so a rounding on the way through the stream
  // would fail here.
  for (SInt32 c = 1; c <= 2; ++c)
    EXPECT_EQ(std::memcmp(CellAt(h, c), CellAt(Results(a), c), sizeof(CellPlotCell)), 0) << c;
}

TEST_F(CellPlotStoredTest, ResultsWhoseCountsDisagreeAreDropped) {
  const ObjectID y = Column(kDoubleType, {1, 2, 4}), y2 = Column(kDoubleType, {3, 5, 9});
  // Without grouping or split variables the counts are 1, 1 and 2 with 2 cells; each case below
  // breaks one field of that head.
  const ObjectID a = Analysed({0, 0, 0}, {{y, kRoleValues}, {y2, kRoleValues}});
  const std::string bytes = Written(a);
  const size_t head = HeadAt(bytes, *CellResultsOf(Results(a)));
  ASSERT_NE(head, std::string::npos);
  struct Case {
    size_t offset;
    int width;
    SInt32 value;
  };
  // Offsets count from the start of the head. With three variables 1 * 1 * 3 = 3 no longer equals
  // the 2 cells, and with -1 subsets the product is -2.
  const Case cases[] = {
      {0, 4, 0x00010002},  // another version
      {12, 2, 3},          // three variables, two cells
      {14, 4, 3},          // three cells of one subset, one group and two variables
      {14, 4, 0x7FFFFFFF}, // more cells than the block holds
      {8, 2, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    // A fresh copy per case keeps the damage to one field.
    std::string damaged = bytes;
    char* at = damaged.data() + head + c.offset;
    if (c.width == 4) nble::PutI32(at, c.value);
    else nble::PutI16(at, SInt16(c.value));
    // The original analysis keeps its results, so it can be reloaded for each case; every reload
    // replaces its two map entries with new ids.
    const ObjectID b = Reload(a, damaged);
    EXPECT_EQ(Results(b), nullptr);
    EXPECT_EQ(ResultData(ResultAt(b, 0).result)->status, kAnalysisNoResults);
  }
}

}  // namespace
