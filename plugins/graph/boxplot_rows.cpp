/*
** The box plot's computation (result message 1057): the cells of every
** role-1 variable in every grouping cell and split group, one pass over
** the rows that appends each value to its cell, the drop of the split
** groups that got no value, and the finishing of every cell (sort,
** percentiles, notch, outliers).
**
** A row whose split or grouping value is missing belongs to no box. A
** failure frees every cell's arrays, the grouping subset information and
** the block, and leaves the result without results.
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "analysis.h"
#include "analysis_support.h"
#include "busy_signals.h"
#include "data_access.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "plugins/common/rep_access.h"
#include "plugins/graph/graph_boxplot.h"
#include "plugins/graph/graph_shared.h"

namespace graph_boxplot {

using nbplugin::RepOf;

namespace {

using nbplugin::ComputeContext;
using nbplugin::FailComputation;

// Fits SInt16, which matters because the subset and group counts are narrowed to that type, as is
// the cell count handed to the object variable.
constexpr SInt32 kMaxCells = 32766;
constexpr SInt32 kStopPollRows = 1024;

// Writes the first byte of the private data, and does nothing if there is no room for it.
void SetComputedFlag(ComputeContext& c, UInt8 value) {
  if (c.privateData != nullptr && *c.privateData != nullptr && GetHandleSize(c.privateData) >= 1)
    (*c.privateData)[0] = char(value);
}

SInt32 CellCountOf(SubsetInfoHandle info) { return reinterpret_cast<const SubsetInfo*>(*info)->cellCount; }

// The split information belongs to the rep, not to the results: it is made once, reused by later
// computations, and left alone by FreeBoxPlotResults.
SubsetInfoHandle SplitInfo(ComputeContext& c, AccessMethod am) {
  if (RepOf(c.rep)->subsetInfo == nullptr) {
    OSErr status = noErr;
    SubsetInfoHandle made = CreateSubsetInfoFromAccessUsage(am, kRoleSplit, &status);
    if (status != noErr) FailComputation(c, status);
    if (made == nullptr) FailComputation(c, kAnalysisNoMemory);
    RepOf(c.rep)->subsetInfo = made;
  }
  SubsetInfoHandle info = RepOf(c.rep)->subsetInfo;
  // Linked on every run, because information kept from an earlier computation must refer to the
  // access method used now.
  const OSErr linked = LinkSubsetInfoAndAccessMethod(info, am, 0, 0, 0, 0);
  if (linked != noErr) FailComputation(c, linked);
  if (CellCountOf(info) > kMaxCells) FailComputation(c, kAnalysisTooManyCells);
  return info;
}

/* The grouping cells' subset information, owned by the results from the
   moment it is made. */
SubsetInfoHandle GroupInfo(ComputeContext& c, AccessMethod am) {
  OSErr status = noErr;
  SubsetInfoHandle info = CreateSubsetInfoFromAccessUsage(am, kRoleNominal, &status);
  if (status != noErr) {
    // The results don't own the information yet at this point, so anything made before the error
    // has to be disposed here.
    DisposeSubsetInfo(&info);
    FailComputation(c, status);
  }
  if (info == nullptr) FailComputation(c, kAnalysisNoMemory);
  BoxResultsOf(c.results)->groupInfo = info;
  const OSErr linked = LinkSubsetInfoAndAccessMethod(info, am, 0, 0, 0, 0);
  if (linked != noErr) FailComputation(c, linked);
  if (CellCountOf(info) > kMaxCells) FailComputation(c, kAnalysisTooManyCells);
  return info;
}

// Sizes the results block for all cells and marks each one unfinished with nil handles, the state
// in which later steps recognise a cell without values.
void MakeCells(ComputeContext& c, SInt16 subsets, SInt16 groups, SInt16 vars) {
  // Multiplied in 64 bits, because each factor can pass its own limit while the product overflows:
  // 32766 x 32766 x 3 is 3,220,832,268, beyond SInt32.
  const SInt64 cells = SInt64(subsets) * groups * vars;
  if (cells > kMaxCells) FailComputation(c, kAnalysisTooManyCells);
  if (NiceSetHandleSize(c.results, BoxPlotResultsSize(cells)) != noErr) FailComputation(c, kAnalysisNoMemory);
  BoxPlotResults* r = BoxResultsOf(c.results);
  r->subsetCount = subsets;
  r->groupCount = groups;
  r->varCount = vars;
  r->cellCount = SInt32(cells);
  for (SInt32 i = 1; i <= r->cellCount; ++i) {
    *BoxCellOf(c.results, i) = BoxCell{kCellUnfinished, 0, nullptr, nullptr};
    if (StopComputation()) FailComputation(c, kAnalysisStopped);
  }
}

// Reads the rows in blocks, collects the values per cell in vectors and copies them to the cells'
// handles at the end, so that no handle grows value by value.
void GatherRows(ComputeContext& c, AccessMethod am, SubsetInfoHandle split, SubsetInfoHandle groups) {
  const BoxPlotResults head = *BoxResultsOf(c.results);
  const SInt16 first = ReturnVarAccessIndex(am, kRoleContinuous, 1);
  std::vector<SInt16> numbers(static_cast<size_t>(std::max<SInt16>(head.varCount, 0)));
  // Only the first variable's access index is looked up; the others of the role are taken to
  // follow it directly.
  for (SInt16 v = 0; v < head.varCount; ++v) numbers[size_t(v)] = SInt16(first + v);
  /* The split cell comes with each row of a block, the grouping cell from
     the grouping variables' levels read beside it. */
  std::vector<SubsetEntry> grouping;
  std::vector<SInt16> leveled;
  if (groups != nullptr) {
    const auto* info = reinterpret_cast<const SubsetInfo*>(*groups);
    const auto* entries = reinterpret_cast<const SubsetEntry*>(*info->entries);
    grouping.assign(entries, entries + info->variableCount);
    for (const SubsetEntry& e : grouping) leveled.push_back(e.accessIndex);
  }
  constexpr SInt32 kBlockRows = 1024;
  const size_t n = numbers.size(), m = leveled.size();
  // The sizes are at least one column wide, so the buffers have valid addresses even without
  // variables or grouping.
  std::vector<double> x(size_t(kBlockRows) * std::max<size_t>(n, 1));
  std::vector<UInt8> flags(static_cast<size_t>(kBlockRows));
  std::vector<SInt32> cells(static_cast<size_t>(kBlockRows), 1);
  std::vector<SInt16> levels(size_t(kBlockRows) * std::max<size_t>(m, 1));
  /* Each cell's values in row order, handed to its array at the end. */
  std::vector<std::vector<double>> gathered(size_t(std::max<SInt32>(head.cellCount, 0)) + 1);
  SInt32 rows = 0;
  try {
    for (Boolean firstBlock = true;; firstBlock = false) {
      const SInt32 got = AccessReadRowCells(am, firstBlock, kBlockRows, SInt16(n), numbers.data(), x.data(),
                                            flags.data(), split, 0, cells.data(), SInt16(m), leveled.data(),
                                            levels.data());
      for (SInt32 r = 0; r < got; ++r) {
        // Rows are counted across blocks, and excluded ones count too, so the stop check comes at
        // a steady pace however few rows are used.
        if (++rows % kStopPollRows == 0 && StopComputation()) FailComputation(c, kAnalysisStopped);
        if ((flags[size_t(r)] & kAccessRowExcluded) != 0) continue;
        const SInt32 s = split != nullptr ? cells[size_t(r)] : 1;
        const SInt32 g = groups != nullptr ? graph::GroupCellOfLevels(grouping, &levels[size_t(r) * m]) : 1;
        if (s == 0 || g == 0) continue;
        // Number of cells before this row's first one. With 3 grouping cells and 2 variables,
        // split group 2 and grouping cell 3 give ((1 x 3) + 2) x 2 = 10, so the two values go to
        // cells 11 and 12.
        const SInt32 base = ((s - 1) * head.groupCount + (g - 1)) * head.varCount;
        for (SInt16 v = 1; v <= head.varCount; ++v) {
          const double value = x[size_t(r) * n + size_t(v - 1)];
          // A missing value drops out for its own variable only; the row's other variables still
          // count.
          if (!std::isnan(value)) gathered[size_t(base + v)].push_back(value);
        }
      }
      // A block that isn't full is the last one. If the row count is a multiple of 1024, one
      // further read returns no rows and ends the loop.
      if (got < kBlockRows) break;
    }
  } catch (const std::bad_alloc&) {
    FailComputation(c, kAnalysisNoMemory);
  }
  for (size_t i = 1; i < gathered.size(); ++i) {
    // A cell without values keeps its nil handle. DropEmptyBoxGroups and ComputeBoxPlot both read
    // nil as "empty", so no zero-length handle may be made here.
    if (gathered[i].empty()) continue;
    Handle values = BoxCellOf(c.results, SInt32(i))->values;
    const Size had = values == nullptr ? 0 : GetHandleSize(values);
    const Size bytes = had + Size(gathered[i].size() * sizeof(double));
    if (values == nullptr) {
      values = NiceNewHandle(bytes);
      if (values == nullptr) FailComputation(c, kAnalysisNoMemory);
      // Stored in the cell at once, so that a failure on a later cell frees it with the rest of
      // the results.
      BoxCellOf(c.results, SInt32(i))->values = values;
    } else if (NiceSetHandleSize(values, bytes) != noErr) {
      FailComputation(c, kAnalysisNoMemory);
    }
    std::memcpy(*values + had, gathered[i].data(), gathered[i].size() * sizeof(double));
    // Swapping with an empty vector releases the memory now, which clear() wouldn't; otherwise
    // both copies of all values would exist together.
    std::vector<double>().swap(gathered[i]);
  }
  if (StopComputation()) FailComputation(c, kAnalysisStopped);
}

}  // namespace

// Frees what the block refers to, but not the block itself, which stays with the caller.
void FreeBoxPlotResults(Handle results) {
  if (results == nullptr || *results == nullptr || GetHandleSize(results) < Size(sizeof(BoxPlotResults))) return;
  SInt64 total = BoxResultsOf(results)->cellCount;
  const SInt64 room = (GetHandleSize(results) - Size(sizeof(BoxPlotResults))) / Size(sizeof(BoxCell));
  // The count is limited to the cells that fit in the block, so a header that claims more can't
  // lead the loop past its end.
  total = std::clamp<SInt64>(total, 0, room);
  for (SInt32 i = 1; i <= total; ++i) {
    DisposeAndClear(&BoxCellOf(results, i)->boxStats);
    DisposeAndClear(&BoxCellOf(results, i)->values);
  }
  SubsetInfoHandle info = BoxResultsOf(results)->groupInfo;
  BoxResultsOf(results)->groupInfo = nullptr;
  DisposeSubsetInfo(&info);
}

void ComputeBoxPlot(ComputeContext& c) {
  // The flag is lowered first and raised only as the last step, so a computation that fails or
  // stops on the way leaves it at 0.
  SetComputedFlag(c, 0);
  if (!c.madeResults) return;
  AccessMethod am = RepOf(c.rep)->accessMethod;
  SubsetInfoHandle split = ReturnAccessUsageCount(am, kRoleSplit) > 0 ? SplitInfo(c, am) : nullptr;
  SubsetInfoHandle groups = ReturnAccessUsageCount(am, kRoleNominal) > 0 ? GroupInfo(c, am) : nullptr;
  const SInt16 subsets = split == nullptr ? SInt16(1) : SInt16(CellCountOf(split));
  const SInt16 groupCount = groups == nullptr ? SInt16(1) : SInt16(CellCountOf(groups));
  const SInt16 vars = std::max<SInt16>(ReturnAccessUsageCount(am, kRoleContinuous), 0);
  // Both cell counts must be known before this point, since they fix the size of the block and the
  // numbering that GatherRows uses.
  MakeCells(c, subsets, groupCount, vars);
  SetAnalysisNote(kBoxNames, 1);
  GatherRows(c, am, split, groups);
  if (split != nullptr) {
    // Empty groups must go before the cells are finished: FinishBoxCell disposes the values, and a
    // group is recognised as empty by having none.
    const OSErr dropped = DropEmptyBoxGroups(c.results, split);
    if (dropped != noErr) FailComputation(c, dropped);
  }
  bool any = false;
  // The count is read from the results again, since dropping groups may have lowered it. A
  // remaining cell without values stays unfinished, and at least one cell with values is required.
  for (SInt32 i = 1; i <= BoxResultsOf(c.results)->cellCount; ++i) {
    BoxCell* cell = BoxCellOf(c.results, i);
    if (cell->values == nullptr) continue;
    any = true;
    FinishBoxCell(BoxCellOf(c.results, i));
  }
  if (!any) FailComputation(c, kAnalysisTooFewRows);
  if (StopComputation()) FailComputation(c, kAnalysisStopped);
  SetComputedFlag(c, 1);
}

}  // namespace graph_boxplot
