/*
** Dropping the split cells that got no value: the kept cells' records move
** down in order, the subset information's maps number the kept cells, and
** a results block with every split cell empty is refused with 404.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "data_access.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "plugins/basicstat/basicstat_percentiles.h"

namespace {

using namespace basicstat_percentiles;

// Two variables let a cell be half filled: it must be kept as long as one of them has values.
constexpr SInt16 kVars = 2;

// The cell numbers here count the split cells from 1. The pooled cell is 0 and is kept in every
// case that succeeds.
struct DropCase {
  const char* name;
  std::vector<bool> filled;       // split cells 1..m with values (variable 2 only)
  OSErr status;
  std::vector<SInt32> keptCells;  // the cell number of each kept cell; empty when no maps
  // Indexed by cell number less one, with 0 for a dropped cell. In the case with the first cell
  // empty, cell 2 becomes kept cell 1, hence 0, 1, 2.
  std::vector<SInt32> cellToKept;
};

const DropCase kDropCases[] = {
    {"last empty", {true, true, false}, 0, {1, 2}, {1, 2, 0}},
    {"first empty", {false, true, true}, 0, {2, 3}, {0, 1, 2}},
    {"middle empty", {true, false, true}, 0, {1, 3}, {1, 0, 2}},
    {"none empty", {true, true, true}, 0, {}, {}},
    {"all empty", {false, false, false}, 404, {}, {}},
};

// The first value tells which record an array came from. The markers written by the test are all 1
// or more, so -1 clearly means no array.
double Marker(Handle values) { return values == nullptr ? -1 : reinterpret_cast<double*>(*values)[0]; }

class DropCells : public ::testing::TestWithParam<DropCase> {};

TEST_P(DropCells, KeptCellsMoveDownAndAreMapped) {
  const DropCase& c = GetParam();
  const SInt32 m = SInt32(c.filled.size());
  // One more cell than there are split cells, for the pooled one in front.
  Handle results = NewHandleClear(PercentileResultsSize((m + 1) * kVars));
  PercResultsOf(results)->cellTotal = SInt16(m + 1);
  PercResultsOf(results)->variableTotal = kVars;
  PercResultsOf(results)->recordTotal = (m + 1) * kVars;
  for (SInt32 cell = 0; cell <= m; ++cell)
    for (SInt32 v = 1; v <= kVars; ++v) {
      PercentileRecord* record = PercRecordOf(results, cell * kVars + v);
      ASSERT_EQ(InitPercentileRecord(record, 5), 0);
      /* the pooled cell always has values; a split cell only in variable 2 */
      if (cell == 0 || (c.filled[size_t(cell - 1)] && v == 2)) {
        record->sortedValues = NewHandle(8);
        // Cell 2, variable 2 is marked 22, so a record can still be recognised after it has moved.
        reinterpret_cast<double*>(*record->sortedValues)[0] = cell * 10 + v;
      }
    }
  // cellCount covers the split cells without the pooled one, so it is one less than cellTotal.
  SubsetInfoHandle info = NewHandleClear(sizeof(SubsetInfo));
  reinterpret_cast<SubsetInfo*>(*info)->cellCount = m;

  ASSERT_EQ(DropEmptyPercentileCells(results, info), c.status);
  const SubsetInfo* s = reinterpret_cast<const SubsetInfo*>(*info);
  if (c.status == 0) {
    // An empty list stands for no maps at all, in which case all m split cells were kept.
    const SInt32 kept = SInt32(c.keptCells.empty() ? m : SInt32(c.keptCells.size()));
    EXPECT_EQ(s->nonEmptyCount, kept);
    EXPECT_EQ(PercResultsOf(results)->cellTotal, kept + 1);
    EXPECT_EQ(PercResultsOf(results)->recordTotal, (kept + 1) * kVars);
    // The block itself must shrink with the records: dropping one of three split cells takes it
    // from eight records to six.
    EXPECT_EQ(GetHandleSize(results), PercentileResultsSize((kept + 1) * kVars));
    for (SInt32 k = 0; k <= kept; ++k) {
      // Finds the original number of kept cell k. With the first cell empty, k = 1 leads to cell
      // 2, so marker 22 is expected in its second record.
      const SInt32 cell = k == 0 ? 0 : c.keptCells.empty() ? k : c.keptCells[size_t(k - 1)];
      EXPECT_EQ(Marker(PercRecordOf(results, k * kVars + 2)->sortedValues), cell * 10 + 2) << "kept " << k;
      // Variable 1 has values in the pooled cell alone. Its empty records in the kept cells must
      // move along and stay empty.
      EXPECT_EQ(Marker(PercRecordOf(results, k * kVars + 1)->sortedValues), k == 0 ? 1 : -1);
      EXPECT_NE(PercRecordOf(results, k * kVars + 1)->percentileValues, nullptr);
    }
    if (c.keptCells.empty()) {
      // When nothing is dropped the numbers of the cells do not change, and no maps are made.
      EXPECT_EQ(s->nonEmptyToCell, nullptr);
      EXPECT_EQ(s->cellToNonEmpty, nullptr);
    } else {
      ASSERT_NE(s->nonEmptyToCell, nullptr);
      // This map has one 4-byte entry per kept cell, whereas the one back from the cells has an
      // entry for each of the m original cells.
      ASSERT_EQ(GetHandleSize(s->nonEmptyToCell), Size(c.keptCells.size() * 4));
      EXPECT_EQ(std::vector<SInt32>(reinterpret_cast<SInt32*>(*s->nonEmptyToCell),
                                    reinterpret_cast<SInt32*>(*s->nonEmptyToCell) + c.keptCells.size()),
                c.keptCells);
      EXPECT_EQ(std::vector<SInt32>(reinterpret_cast<SInt32*>(*s->cellToNonEmpty),
                                    reinterpret_cast<SInt32*>(*s->cellToNonEmpty) + m),
                c.cellToKept);
    }
  }
  /* freeing what is left counts each handle once (a moved record's old
     place holds no copy) */
  FreePercentileResults(results);
  DisposeHandle(results);
  SubsetInfo* w = reinterpret_cast<SubsetInfo*>(*info);
  // Both maps are null when no cell was dropped, and the same calls serve that case too.
  DisposeAndClear(&w->nonEmptyToCell);
  DisposeAndClear(&w->cellToNonEmpty);
  DisposeHandle(info);
}

INSTANTIATE_TEST_SUITE_P(Percentiles, DropCells, ::testing::ValuesIn(kDropCases),
                         [](const ::testing::TestParamInfo<DropCase>& info) {
                           // Test names may not contain spaces, so the case names get underscores.
                           std::string s = info.param.name;
                           for (char& ch : s)
                             if (ch == ' ') ch = '_';
                           return s;
                         });

TEST(PercentileCells, RecordsNotMatchingTheSubsetInformationAreRefused) {
  // Four records fit two cells of two variables. Three split cells would need (3 + 1) * 2 = 8, so
  // the call must stop before it touches a record. The cleared records own no arrays, and
  // disposing the two blocks is enough.
  Handle results = NewHandleClear(PercentileResultsSize(4));
  PercResultsOf(results)->cellTotal = 2;
  PercResultsOf(results)->variableTotal = 2;
  PercResultsOf(results)->recordTotal = 4;
  SubsetInfoHandle info = NewHandleClear(sizeof(SubsetInfo));
  reinterpret_cast<SubsetInfo*>(*info)->cellCount = 3; /* would walk past the block */
  EXPECT_EQ(DropEmptyPercentileCells(results, info), -50);
  DisposeHandle(results);
  DisposeHandle(info);
}

}  // namespace
