/*
** Dropping the split groups without any value: the kept groups' cells
** move down in order and the split subset information maps kept groups
** to groups and back.
*/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data_access.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "plugins/graph/graph_boxplot.h"

namespace {

using namespace graph_boxplot;

// Group g owns cells 2g - 1 and 2g, so dropping a group has to move cells in pairs.
constexpr SInt16 kGroupCells = 2;  // grouping cells per split group (one variable)

// An empty keptGroups has two meanings and groupToKept tells them apart: it is empty too when no
// group is dropped, and holds one zero per group when all are.
struct GroupCase {
  const char* name;
  std::vector<bool> filled;  // split groups with a value (in their 2nd grouping cell)
  std::vector<SInt32> keptGroups;  // empty when nothing is dropped
  std::vector<SInt32> groupToKept;
};

// Group numbers count from 1, and 0 in groupToKept marks a dropped group: with the first of three
// empty, group 2 becomes 1 and group 3 becomes 2.
const GroupCase kGroupCases[] = {
    {"first empty", {false, true, true}, {2, 3}, {0, 1, 2}},
    {"middle empty", {true, false, true}, {1, 3}, {1, 0, 2}},
    {"none empty", {true, true, true}, {}, {}},
    {"all empty", {false, false, false}, {}, {0, 0, 0}},
};

// Markers are group numbers from 1 up, so -1 for a cell without a block cannot pass for one of
// them.
double Marker(Handle values) { return values == nullptr ? -1 : reinterpret_cast<double*>(*values)[0]; }

class DropGroups : public ::testing::TestWithParam<GroupCase> {};

TEST_P(DropGroups, KeptGroupsMoveDownAndAreMapped) {
  const GroupCase& c = GetParam();
  const SInt32 groups = SInt32(c.filled.size());
  Handle results = NewHandleClear(BoxPlotResultsSize(groups * kGroupCells));
  BoxPlotResults* head = BoxResultsOf(results);
  head->subsetCount = SInt16(groups);
  head->groupCount = kGroupCells;
  head->varCount = 1;
  head->cellCount = groups * kGroupCells;
  // Only the second cell of a group is filled, so a group has to be kept even though its first
  // cell is empty. For g = 3 the marker 3 goes to cell 2 * 2 + 2 = 6.
  for (SInt32 g = 1; g <= groups; ++g) {
    BoxCell* cell = BoxCellOf(results, (g - 1) * kGroupCells + 2);
    cell->status = kCellUnfinished;
    if (c.filled[size_t(g - 1)]) {
      cell->values = NewHandle(8);
      reinterpret_cast<double*>(*cell->values)[0] = g;
    }
  }
  // Zeroed, so both map handles start null and the case without drops can check that they stay
  // null.
  SubsetInfoHandle info = NewHandleClear(sizeof(SubsetInfo));
  reinterpret_cast<SubsetInfo*>(*info)->cellCount = groups;

  ASSERT_EQ(DropEmptyBoxGroups(results, info), 0);
  const bool allEmpty = c.keptGroups.empty() && !c.groupToKept.empty();
  const SInt32 kept = allEmpty ? 0 : c.keptGroups.empty() ? groups : SInt32(c.keptGroups.size());
  const SubsetInfo* s = reinterpret_cast<const SubsetInfo*>(*info);
  EXPECT_EQ(s->nonEmptyCount, kept);
  EXPECT_EQ(BoxResultsOf(results)->subsetCount, kept);
  EXPECT_EQ(BoxResultsOf(results)->cellCount, kept * kGroupCells);
  EXPECT_EQ(GetHandleSize(results), BoxPlotResultsSize(kept * kGroupCells));
  for (SInt32 k = 1; k <= kept; ++k) {
    const SInt32 g = c.keptGroups.empty() ? k : c.keptGroups[size_t(k - 1)];
    // The marker shows which group's block arrived here: for kept groups {2, 3}, cell 2 must hold
    // 2 and cell 4 must hold 3.
    EXPECT_EQ(Marker(BoxCellOf(results, (k - 1) * kGroupCells + 2)->values), g);
    EXPECT_EQ(BoxCellOf(results, (k - 1) * kGroupCells + 2)->status, kCellUnfinished);
  }
  if (c.groupToKept.empty()) {
    EXPECT_EQ(s->nonEmptyToCell, nullptr);
    EXPECT_EQ(s->cellToNonEmpty, nullptr);
  } else {
    ASSERT_NE(s->cellToNonEmpty, nullptr);
    EXPECT_EQ(std::vector<SInt32>(reinterpret_cast<SInt32*>(*s->cellToNonEmpty),
                                  reinterpret_cast<SInt32*>(*s->cellToNonEmpty) + groups),
              c.groupToKept);
    for (size_t k = 0; k < c.keptGroups.size(); ++k)
      EXPECT_EQ(reinterpret_cast<SInt32*>(*s->nonEmptyToCell)[k], c.keptGroups[k]);
  }
  // The blocks hang from the cells, so they go before the results handle. The reduced cellCount is
  // enough, since the dropped groups had no block.
  for (SInt32 i = 1; i <= BoxResultsOf(results)->cellCount; ++i) DisposeAndClear(&BoxCellOf(results, i)->values);
  DisposeHandle(results);
  SubsetInfo* w = reinterpret_cast<SubsetInfo*>(*info);
  DisposeAndClear(&w->nonEmptyToCell);
  DisposeAndClear(&w->cellToNonEmpty);
  DisposeHandle(info);
}

INSTANTIATE_TEST_SUITE_P(BoxPlot, DropGroups, ::testing::ValuesIn(kGroupCases),
                         [](const ::testing::TestParamInfo<GroupCase>& info) {
                           // GoogleTest accepts no spaces in parameter names, so the readable case
                           // names are converted.
                           std::string s = info.param.name;
                           for (char& ch : s)
                             if (ch == ' ') ch = '_';
                           return s;
                         });

// The head agrees with itself, 2 * 1 * 1 = 2 cells, but the subset information counts 5 split
// groups, and the call has to answer -50.
TEST(BoxPlotGroups, CellsNotMatchingTheSubsetInformationAreRefused) {
  Handle results = NewHandleClear(BoxPlotResultsSize(2));
  BoxResultsOf(results)->subsetCount = 2;
  BoxResultsOf(results)->groupCount = 1;
  BoxResultsOf(results)->varCount = 1;
  BoxResultsOf(results)->cellCount = 2;
  SubsetInfoHandle info = NewHandleClear(sizeof(SubsetInfo));
  reinterpret_cast<SubsetInfo*>(*info)->cellCount = 5;
  EXPECT_EQ(DropEmptyBoxGroups(results, info), -50);
  DisposeHandle(results);
  DisposeHandle(info);
}

}  // namespace
