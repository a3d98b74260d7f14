/*
** The box plot through the framework and the built module: cells per
** variable, grouping cell and split group against R's quantile(type = 5),
** rows with a missing group left out, empty split groups dropped, the
** result variables the cell box plot draws (members, labels, legend), the
** catalogue's outputs, and the stored results with their checked counts.
*/
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "om_flatten.h"
#include "platform/memory/memory.h"
#include "plugins/graph/graph_boxplot.h"
#include "result_variables.h"
#include "tests/plugins/graph/biplot_fixture.h"
#include "variables.h"

namespace {

using namespace graph_boxplot;
using dstest::kMissing;

std::vector<double> DoublesOf(Handle h) {
  std::vector<double> out;
  if (h == nullptr || *h == nullptr) return out;
  out.resize(size_t(GetHandleSize(h)) / 8);
  std::memcpy(out.data(), *h, out.size() * 8);
  return out;
}

::testing::AssertionResult NearAll(const std::vector<double>& got, const std::vector<double>& want) {
  if (got.size() != want.size()) return ::testing::AssertionFailure() << got.size() << " values, not " << want.size();
  for (size_t i = 0; i < got.size(); ++i) {
    const bool both = std::isnan(got[i]) && std::isnan(want[i]);
    if (!both && !(std::fabs(got[i] - want[i]) <= 1e-12 * std::max(1.0, std::fabs(want[i]))))
      return ::testing::AssertionFailure() << "entry " << i << ": " << got[i] << " is not " << want[i];
  }
  return ::testing::AssertionSuccess();
}

std::vector<std::string> TextsOf(ObjectID variable) {
  std::vector<std::string> out;
  VariableShapeMessage shape{};
  shape.header.target = variable;
  shape.header.code = kVarGetShape;
  if (OMSendMessage(&shape.header) != kOMDone || shape.dimensionCount < 1) return out;
  for (SInt32 i = 1; i <= shape.upper[0]; ++i) {
    Str255 text;
    const SInt32 index[1] = {i};
    VariableTextMessage m{};
    m.header.target = variable;
    m.header.code = kVarValueAsText;
    m.indexCount = 1;
    m.indexes = index;
    m.text = text;
    if (OMSendMessage(&m.header) != kOMDone) break;
    out.emplace_back(reinterpret_cast<const char*>(text + 1), text[0]);
  }
  return out;
}

class BoxPlotTest : public bptest::BiPlotTest {
 protected:
  ObjectID NewBox() {
    const ClassID c = OMLookupClassName('BOXP');
    EXPECT_NE(c, 0u);
    AnalysisInitRecord init{set_, 1};
    ObjectID a = OMNewObjectWithInitialization(c, 0, reinterpret_cast<uintptr_t>(&init));
    EXPECT_NE(a, 0u);
    analyses_.push_back(a);
    return a;
  }
  ObjectID Boxed(const std::vector<std::pair<ObjectID, SInt16>>& vars) {
    const ObjectID a = NewBox();
    EXPECT_EQ(Assign(a, Usage(vars)), kOMDone);
    EXPECT_EQ(CalculateAnalysis(a), kOMDone);
    return a;
  }
  static const BoxPlotResults* Box(ObjectID a) {
    Handle h = ResultsHandle(a);
    return h == nullptr ? nullptr : BoxResultsOf(h);
  }
  static std::vector<double> Stats(ObjectID a, SInt32 c) { return DoublesOf(BoxCellOf(ResultsHandle(a), c)->boxStats); }
};

/* x <- c(12.5, 3.2, 7.7, 9.1, 15.0, 4.4, 8.8, 10.2, 6.6, 11.9,
          2.5, 7.3, 13.4, 9.9, 5.0, 8.1, 40.0, 6.2, 9.5, 7.0)
   g <- rep(c("A", "B"), 10)
   q <- function(v) quantile(v, c(.1, .25, .5, .75, .9), type = 5)
   notch <- function(v) 1.57 * IQR(v, type = 5) / sqrt(length(v))
   q(x[g == "A"]); notch(x[g == "A"]); q(x[g == "B"]); notch(x[g == "B"])
   A: 3.75 6.6 9.15 13.4 27.5, notch 1.57 * 6.8 / sqrt(10); sort(x[g == "A"]):
      2.5 5.0 6.6 7.7 8.8 9.5 12.5 13.4 15.0 40.0; outliers 2.5 and 40
   B: 3.8 6.2 7.7 9.9 11.05, notch 1.57 * 3.7 / sqrt(10); sort(x[g == "B"]):
      3.2 4.4 6.2 7.0 7.3 8.1 9.1 9.9 10.2 11.9; outliers 3.2 and 11.9 */
const std::vector<double> kX = {12.5, 3.2, 7.7, 9.1, 15.0, 4.4, 8.8, 10.2, 6.6, 11.9,
                                2.5,  7.3, 13.4, 9.9, 5.0,  8.1, 40.0, 6.2, 9.5, 7.0};
const std::vector<double> kGroups = {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2};

std::vector<double> Expected(double p10, double p25, double median, double p75, double p90, double notch,
                             std::vector<double> outliers) {
  std::vector<double> v = {p10, p25, median - notch, median, median + notch, p75, p90};
  v.insert(v.end(), outliers.begin(), outliers.end());
  return v;
}

TEST_F(BoxPlotTest, GroupedCellsAgreeWithRQuantilesAndKeepTheOutliers) {
  const ObjectID x = Column(kDoubleType, kX);
  const ObjectID g = NominalColumn(kGroups);
  const ObjectID a = Boxed({{x, kRoleContinuous}, {g, kRoleNominal}});
  ASSERT_EQ(ResultStatus(a), 0);
  ASSERT_NE(Box(a), nullptr);
  EXPECT_EQ(Box(a)->subsetCount, 1);
  EXPECT_EQ(Box(a)->groupCount, 2);
  EXPECT_EQ(Box(a)->varCount, 1);
  EXPECT_EQ(Box(a)->cellCount, 2);
  EXPECT_TRUE(NearAll(Stats(a, 1), Expected(3.75, 6.6, 9.15, 13.4, 27.5, 1.57 * 6.8 / std::sqrt(10.0), {2.5, 40})));
  EXPECT_TRUE(NearAll(Stats(a, 2), Expected(3.8, 6.2, 7.7, 9.9, 11.05, 1.57 * 3.7 / std::sqrt(10.0), {3.2, 11.9})));
  EXPECT_EQ(BoxCellOf(ResultsHandle(a), 1)->outlierCount, 2);
  EXPECT_EQ(BoxCellOf(ResultsHandle(a), 1)->values, nullptr) << "the gathered values are freed";
}

/* Two variables by a split variable with levels 1, 2 and 3, where level
   2's one row has no value of either variable, a row with a missing split
   value and a row with a missing x: group 2 is dropped and group 3's
   cells move down.
   quantile(c(1, 2, 4), c(.25, .5, .75), type = 5) = 1.25 2 3.5 (n = 3 has
   no 10th or 90th percentile: positions 0.8 and 3.2, so no outliers);
   quantile(c(10, 20), c(.25, .5, .75), type = 5) = 10 15 20;
   quantile(c(3, 8, 9), .5, type = 5) = 8. */
TEST_F(BoxPlotTest, EmptySplitGroupsAreDroppedAndMissingGroupsLeftOut) {
  const ObjectID x = Column(kDoubleType, {1, 2, 4, 10, 20, 99, kMissing, kMissing});
  const ObjectID y = Column(kDoubleType, {5, 6, 7, 8, 9, 99, 3, kMissing});
  const ObjectID s = NominalColumn({1, 1, 1, 3, 3, kMissing, 3, 2});
  const ObjectID a = Boxed({{x, kRoleContinuous}, {y, kRoleContinuous}, {s, kRoleSplit}});
  ASSERT_EQ(ResultStatus(a), 0);
  ASSERT_NE(Box(a), nullptr);
  EXPECT_EQ(Box(a)->subsetCount, 2);
  EXPECT_EQ(Box(a)->cellCount, 4);
  const double m = kMissing;
  const double n1 = 1.57 * 2.25 / std::sqrt(3.0), n3 = 1.57 * 10 / std::sqrt(2.0);
  EXPECT_TRUE(NearAll(Stats(a, 1), {m, 1.25, 2 - n1, 2, 2 + n1, 3.5, m}));
  EXPECT_TRUE(NearAll(Stats(a, 3), {m, 10, 15 - n3, 15, 15 + n3, 20, m}));
  ASSERT_EQ(Stats(a, 4).size(), 7u);
  EXPECT_EQ(Stats(a, 4)[kBoxMedian], 8);
  const SubsetInfo& info = *reinterpret_cast<const SubsetInfo*>(*RepOf(a)->subsetInfo);
  EXPECT_EQ(info.nonEmptyCount, 2);
}

/* Memory running out at any step of the computation (cells, value
   arrays, the grouping information) leaves no results; a cell whose
   statistics cannot be made keeps its values with status 402 while the
   others stand; the next calculation with memory enough succeeds. */
TEST_F(BoxPlotTest, EveryFailedAllocationLeavesNoResults) {
  const ObjectID x = Column(kDoubleType, kX), g = NominalColumn(kGroups);
  const ObjectID a = Boxed({{x, kRoleContinuous}, {g, kRoleNominal}});
  int outOfMemory = 0;
  for (size_t extra = 0; extra < 262144; extra += 16) {
    TossAllResults(OMGetObjectData(a));
    PlatformSetAllocationLimit(PlatformBytesInUse() + extra);
    CalculateAnalysis(a);
    PlatformSetAllocationLimit(SIZE_MAX);
    if (ResultStatus(a) == 0 && ResultsHandle(a) != nullptr) {
      bool whole = true;
      for (SInt32 c = 1; c <= 2; ++c) {
        const BoxCell cell = *BoxCellOf(ResultsHandle(a), c);
        if (cell.status == 0) continue;
        whole = false;
        EXPECT_EQ(cell.status, kAnalysisNoMemory) << extra;
        EXPECT_EQ(cell.boxStats, nullptr) << extra;
        EXPECT_EQ(cell.outlierCount, 0) << extra;
        EXPECT_EQ(DoublesOf(cell.values).size(), 10u) << extra;
      }
      if (whole) break;
      continue;
    }
    EXPECT_EQ(ResultsHandle(a), nullptr) << extra;
    if (ResultStatus(a) == kAnalysisNoMemory) ++outOfMemory;
  }
  EXPECT_GT(outOfMemory, 3) << "the computation's own allocations failed";
  ASSERT_NE(ResultsHandle(a), nullptr);
  EXPECT_TRUE(NearAll(Stats(a, 2), Expected(3.8, 6.2, 7.7, 9.9, 11.05, 1.57 * 3.7 / std::sqrt(10.0), {3.2, 11.9})));
}

TEST_F(BoxPlotTest, NoValueInAnyCellFailsWith404) {
  const ObjectID x = Column(kDoubleType, {kMissing, kMissing});
  const ObjectID a = Boxed({{x, kRoleContinuous}});
  EXPECT_EQ(ResultStatus(a), 404);
  EXPECT_EQ(ResultsHandle(a), nullptr);
}

TEST_F(BoxPlotTest, OutputIdsMapToTheBoxPlotByKind) {
  struct Case {
    SInt16 kind;
    std::vector<UInt32> ids;
    std::vector<SInt16> types;
  };
  const Case cases[] = {
      {1, {53050, 53000, 53100, 5050}, {1}},
      {201, {53050, 5050, 5099}, {1, 1}},
      {101, {53050, 5050}, {}},
  };
  for (const Case& c : cases) {
    const ObjectID a = NewBox();
    OutputsOfRequestMessage m{};
    m.outputID = c.kind;
    m.count = SInt16(c.ids.size());
    m.outputItems = NewHandle(Size(c.ids.size() * 4));
    std::memcpy(*m.outputItems, c.ids.data(), c.ids.size() * 4);
    m.header.target = a;
    m.header.code = kAnalysisOutputsOfRequest;
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
    std::vector<SInt16> got(size_t(m.displayCount));
    if (m.displayCount > 0) std::memcpy(got.data(), *m.displayTypes, got.size() * 2);
    EXPECT_EQ(got, c.types) << "kind " << c.kind;
    DisposeHandle(m.outputItems);
    if (m.displayTypes != nullptr) DisposeHandle(m.displayTypes);
  }
}

class BoxPlotDisplayTest : public BoxPlotTest {
 protected:
  void SetUp() override {
    BoxPlotTest::SetUp();
    MakeView();
  }
  void TearDown() override {
    ClearTaskQueue();
    BoxPlotTest::TearDown();
  }
  static ObjectID Item(ObjectID a, SInt16 type) { return ReturnADItemID(ResultAt(a, 0).display, UInt16(type), 1, kADResultVariables); }
  static std::vector<ObjectID> Members(ObjectID variable) {
    Handle h = ReturnVariablesDataHandle(variable);
    std::vector<ObjectID> out;
    if (h == nullptr) return out;
    out.resize(size_t(GetHandleSize(h)) / 4);
    std::memcpy(out.data(), *h, out.size() * 4);
    return out;
  }
};

TEST_F(BoxPlotDisplayTest, MembersHoldEachBoxInDrawingOrderWithItsLabel) {
  const ObjectID x = Column(kDoubleType, kX);
  const ObjectID y = Column(kDoubleType, std::vector<double>(kX.rbegin(), kX.rend()));
  const ObjectID g = NominalColumn(kGroups);
  const ObjectID a = Boxed({{x, kRoleContinuous}, {y, kRoleContinuous}, {g, kRoleNominal}});
  ASSERT_NE(Show(a, kBoxDisplay), 0u);
  const ObjectID values = Item(a, kBoxValuesItem);
  ASSERT_NE(values, 0u);
  const std::vector<ObjectID> members = Members(values);
  ASSERT_EQ(members.size(), 4u);
  /* Variable by variable, the grouping cells of each in turn: cell
     ((s - 1) g + (g - 1)) v + v is x in A, x in B, y in A, y in B. */
  const SInt32 order[4] = {1, 3, 2, 4};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(NearAll(DoublesOf(ReturnVariablesDataHandle(members[i])), Stats(a, order[i])));
  }
  const ObjectID labels = Item(a, kBoxLabelsItem);
  ASSERT_NE(labels, 0u);
  EXPECT_EQ(TextsOf(labels).size(), 4u);
  EXPECT_EQ(Item(a, kBoxLegendItem), 0u) << "no split variable, no legend";
}

/* With a split variable the legend names each group; one variable
   without grouping cells is labelled by its name. The legend variable
   follows the split variable: made when one comes, gone when it goes. */
TEST_F(BoxPlotDisplayTest, LegendFollowsTheSplitVariable) {
  const ObjectID x = Column(kDoubleType, kX);
  const ObjectID s = NominalColumn(kGroups);
  OMSetNameString(x, reinterpret_cast<const unsigned char*>("\001x"));
  const ObjectID a = Boxed({{x, kRoleContinuous}});
  ASSERT_NE(Show(a, kBoxDisplay), 0u);
  EXPECT_EQ(Item(a, kBoxLegendItem), 0u);
  EXPECT_EQ(TextsOf(Item(a, kBoxLabelsItem)), (std::vector<std::string>{"x"}));
  ASSERT_EQ(Assign(a, Usage({{s, kRoleSplit}})), kOMDone);
  ASSERT_EQ(CalculateAnalysis(a), kOMDone);
  const ObjectID legend = Item(a, kBoxLegendItem);
  ASSERT_NE(legend, 0u);
  EXPECT_EQ(TextsOf(legend), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(Members(Item(a, kBoxValuesItem)).size(), 2u) << "a box per group";
  ASSERT_EQ(Assign(a, Usage({{s, -1}})), kOMDone);
  ASSERT_EQ(CalculateAnalysis(a), kOMDone);
  EXPECT_EQ(Item(a, kBoxLegendItem), 0u);
  EXPECT_EQ(Members(Item(a, kBoxValuesItem)).size(), 1u) << "the extra member is disposed";
}

}  // namespace

namespace {

/* ---- Stored results ---- */

class BoxPlotStoredTest : public BoxPlotTest {
 protected:
  void SetUp() override {
    BoxPlotTest::SetUp();
    antest::ReadMap().clear();
    const ClassID c = AddClass(antest::MappingDocument, kTDocumentClass, "TMappingDocument", 'TMpD');
    ASSERT_NE(c, 0u);
    doc_ = Keep(OMNewObject(c, 0));
    ASSERT_EQ(OMSetObjectDocument(stream_, doc_), kOMDone);
  }
  std::string Stored(Handle results, ObjectID owner) {
    ResetStream("");
    EXPECT_EQ(FlattenBoxPlotResults(results, owner, stream_, 1), kOMDone);
    return StreamBytes();
  }
  ObjectID doc_ = 0;
  OMStatus Read(const std::string& bytes, Handle* results) {
    ResetStream(bytes);
    return UnflattenBoxPlotResults(results, stream_);
  }
};

TEST_F(BoxPlotStoredTest, CellsComeBackWholeAndDamagedCountsAreRefused) {
  const ObjectID x = Column(kDoubleType, kX);
  const ObjectID g = NominalColumn(kGroups);
  const ObjectID a = Boxed({{x, kRoleContinuous}, {g, kRoleNominal}});
  ASSERT_EQ(ResultStatus(a), 0);
  const std::string bytes = Stored(ResultsHandle(a), ResultAt(a, 0).result);
  Handle back = nullptr;
  ASSERT_EQ(Read(bytes, &back), kOMDone);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(BoxResultsOf(back)->cellCount, 2);
  EXPECT_EQ(BoxResultsOf(back)->groupCount, 2);
  ASSERT_NE(BoxResultsOf(back)->groupInfo, nullptr);
  EXPECT_EQ(SubsetInfoResolveReferences(BoxResultsOf(back)->groupInfo), kOMDone);
  EXPECT_EQ(reinterpret_cast<const SubsetInfo*>(*BoxResultsOf(back)->groupInfo)->cellCount, 2);
  for (SInt32 c = 1; c <= 2; ++c) {
    EXPECT_EQ(BoxCellOf(back, c)->outlierCount, BoxCellOf(ResultsHandle(a), c)->outlierCount);
    EXPECT_TRUE(NearAll(DoublesOf(BoxCellOf(back, c)->boxStats), Stats(a, c)));
  }
  FreeBoxPlotResults(back);
  DisposeHandle(back);

  /* The last cell's block: its 22 bytes and 8 x (7 + outliers) bytes end
     the stream. */
  const size_t cellAt = bytes.size() - 22 - 8 * Stats(a, 2).size();
  struct Damage {
    const char* name;
    size_t at;
    SInt32 value;
    int width;
  };
  const Damage damages[] = {
      {"another tag", 1, 0x00010002, 4},
      {"cell count not the product of the counts", 1 + 14, 3, 4},
      {"statistics not seven and the outliers", cellAt + 6, 8, 4},
      {"outliers beyond the statistics", cellAt + 2, 3, 4},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    std::string bad = bytes;
    std::memcpy(&bad[d.at], &d.value, size_t(d.width));
    Handle h = reinterpret_cast<Handle>(1);
    EXPECT_EQ(Read(bad, &h), 7);
    EXPECT_EQ(h, nullptr);
  }
}

}  // namespace
