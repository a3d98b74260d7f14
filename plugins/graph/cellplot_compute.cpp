/*
** The cell plot's computation and its stored results: count, sum, mean,
** standard deviation and standard error of each variable in each cell of
** the grouping variables and each group of the split variables.
**
** Squares are summed about a shift, the variable's mean over its included
** rows from the column summary, and corrected to the cell's mean at the
** end, so cells far from zero keep their precision.
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "analysis_support.h"
#include "busy_signals.h"
#include "data_access.h"
#include "data_column.h"
#include "foundation/missing_values.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "plugins/common/rep_access.h"
#include "plugins/graph/graph_cellplot.h"
#include "plugins/graph/graph_shared.h"
#include "probability.h"

namespace graph_cellplot {

using nbplugin::RepOf;

using nbplugin::ComputeContext;
using nbplugin::FailComputation;

namespace {

constexpr AnalysisStatus kTooManyCells = 414;
constexpr SInt16 kNameItem = 1;
constexpr UInt32 kStoredFloatFormat = 2;
constexpr UInt32 kReservedHeadBytes = 24;
// One stored cell is a 4-byte count, two 4-byte zeros and four 8-byte doubles: 12 + 32 = 44. It
// must match what WriteCellResults emits, since ReadCellResults checks the remaining bytes with
// it.
constexpr SInt32 kCellStoredBytes = 44;
constexpr SInt32 kBlockRows = 1024;

/* A split variable's or grouping's subset information, linked. */
SubsetInfoHandle LinkedSubsets(ComputeContext& c, AccessMethod am, SInt16 role, SubsetInfoHandle existing) {
  // Linking to the access method is left to ComputeCellPlot, which first stores the handle with
  // its owner. A failed link then leaves no handle without an owner.
  SubsetInfoHandle s = existing;
  if (s == nullptr) {
    OSErr err = noErr;
    s = CreateSubsetInfoFromAccessUsage(am, role, &err);
    if (s == nullptr) FailComputation(c, err != noErr ? err : kAnalysisNoMemory);
  }
  return s;
}

}  // namespace

// Turns running totals into statistics. On entry mean holds the shift and sd the sum of squares
// about it, so a cell must pass through here exactly once. Values 1, 3 and 5 with shift 2 arrive
// as sum 9 and squares 11; the mean is 3, d is -1, the corrected squares are 11 - 3 = 8, and sd
// becomes 2.
void FinishCell(CellPlotCell* cell) {
  const double missing = ReturnMissingExtended();
  const SInt32 n = cell->count;
  if (n < 1) {
    cell->mean = cell->sd = cell->se = missing;
    return;
  }
  const double mean = cell->sum / n;
  // A single value has a mean but no spread, and the division by n - 1 below would be by zero.
  if (n == 1) {
    cell->mean = mean;
    cell->sd = cell->se = missing;
    return;
  }
  const double d = cell->mean - mean;
  // Rounding can push the difference slightly below zero when the values are nearly equal, and the
  // square root would then be NaN.
  const double ss = std::max(0.0, cell->sd - n * d * d);
  cell->sd = std::sqrt(ss / (n - 1));
  cell->se = cell->sd / std::sqrt(double(n));
  cell->mean = mean;
}

// value is a multiplier for kErrorSd and kErrorSe, but a confidence level as a fraction for
// kErrorT. With 0.95 and 10 values the term is QuickReturnT(0.05, 9) times the standard error.
// Cells with fewer than two values have no term.
double CellErrorTerm(const CellPlotCell& cell, SInt32 kind, double value) {
  if (cell.count <= 1 || IsMissingExtended(cell.sd)) return ReturnMissingExtended();
  switch (kind) {
    case kErrorSd: return value * cell.sd;
    case kErrorSe: return value * cell.se;
    case kErrorT: return QuickReturnT(1 - value, cell.count - 1) * cell.se;
    default: return ReturnMissingExtended();
  }
}

// Removes split groups that hold no values, closing the gaps in the cell array and recording the
// renumbering in the split's subset information. It looks only at counts, so it can run before
// FinishCell.
OSErr DropEmptyCellGroups(Handle results, SubsetInfoHandle split) {
  if (results == nullptr || *results == nullptr || split == nullptr || *split == nullptr) return paramErr;
  const CellPlotResults head = *CellResultsOf(results);
  const SInt32 groups = reinterpret_cast<SubsetInfo*>(*split)->cellCount;
  const SInt32 per = SInt32(head.groupCount) * head.varCount;
  if (groups < 0 || per < 0 || head.subsetCount != groups || head.cellCount != groups * per ||
      GetHandleSize(results) < CellResultsSize(head.cellCount))
    return paramErr;
  Handle toGroup = nullptr, toKept = nullptr;
  // Both maps are allocated before anything is changed, so running out of memory here leaves the
  // results and the subset information as they were.
  if (!graph::NewGroupMaps(groups, &toGroup, &toKept)) return kOMComputationOutOfMemory;
  SInt32 kept = 0;
  for (SInt32 g = 1; g <= groups; ++g) {
    const SInt32 from = (g - 1) * per + 1;
    bool hasValues = false;
    for (SInt32 i = 0; i < per && !hasValues; ++i) hasValues = CellAt(results, from + i)->count >= 1;
    if (!hasValues) continue;
    // Groups move only towards the front, because kept + 1 is never greater than g. A group still
    // to be examined is therefore not overwritten.
    if (kept + 1 != g)
      BlockMove(CellAt(results, from), CellAt(results, kept * per + 1), Size(per) * Size(sizeof(CellPlotCell)));
    ++kept;
    // With three groups and the second empty, toGroup becomes 1, 3, while toKept gets 1 for group
    // 1 and 2 for group 3. The entry of the empty group is not written.
    reinterpret_cast<SInt32*>(*toGroup)[kept - 1] = g;
    reinterpret_cast<SInt32*>(*toKept)[g - 1] = kept;
  }
  SubsetInfo* s = reinterpret_cast<SubsetInfo*>(*split);
  DisposeAndClear(&s->nonEmptyToCell);
  DisposeAndClear(&s->cellToNonEmpty);
  s->nonEmptyCount = kept;
  // The maps are attached only if something was dropped. With no group dropped both stay null and
  // the new ones are released.
  if (kept < groups) {
    s->nonEmptyToCell = toGroup;
    s->cellToNonEmpty = toKept;
    // At least one entry is kept, so the map does not shrink to zero bytes when no group is left.
    NiceSetHandleSize(toGroup, Size(kept < 1 ? 1 : kept) * 4);
  } else {
    DisposeAndClear(&toGroup);
    DisposeAndClear(&toKept);
  }
  CellPlotResults* r = CellResultsOf(results);
  r->subsetCount = SInt16(kept);
  r->cellCount = kept * per;
  NiceSetHandleSize(results, CellResultsSize(r->cellCount));
  return 0;
}

// Frees what the results own, not the results handle itself. The pointer is cleared before
// disposal, so a second call finds nothing to free.
void FreeCellResults(Handle results) {
  if (results == nullptr || *results == nullptr || GetHandleSize(results) < Size(sizeof(CellPlotResults))) return;
  SubsetInfoHandle g = CellResultsOf(results)->groupInfo;
  CellResultsOf(results)->groupInfo = nullptr;
  if (g != nullptr) DisposeSubsetInfo(&g);
}

// Sizes the results, then fills them in one of two ways: straight from the column summaries when
// there is neither split nor grouping, otherwise by reading the rows. Cells are ordered by split
// group, then grouping cell, then variable, with the variable changing fastest.
void ComputeCellPlot(ComputeContext& c) {
  /* Results a former computation left stand until they are tossed. */
  if (!c.madeResults) return;
  AnalysisRep* rep = RepOf(c.rep);
  AccessMethod am = rep->accessMethod;
  const bool split = ReturnAccessUsageCount(am, kRoleSplitBy) >= 1;
  const bool grouped = ReturnAccessUsageCount(am, kRoleGroups) >= 1;

  SInt32 subsetCount = 1;
  if (split) {
    SubsetInfoHandle s = LinkedSubsets(c, am, kRoleSplitBy, RepOf(c.rep)->subsetInfo);
    RepOf(c.rep)->subsetInfo = s;
    const OSErr err = LinkSubsetInfoAndAccessMethod(s, am, 0, 0, 0, 0);
    if (err != noErr) FailComputation(c, err);
    subsetCount = reinterpret_cast<const SubsetInfo*>(*s)->cellCount;
    if (subsetCount > kMaxCells) FailComputation(c, kTooManyCells);
  }
  SInt32 groupCount = 1;
  SubsetInfoHandle groupInfo = nullptr;
  if (grouped) {
    groupInfo = LinkedSubsets(c, am, kRoleGroups, nullptr);
    // The handle is placed in the results before linking, so that FreeCellResults can reach it if
    // a later step fails.
    CellResultsOf(c.results)->groupInfo = groupInfo;
    const OSErr err = LinkSubsetInfoAndAccessMethod(groupInfo, am, 0, 0, 0, 0);
    if (err != noErr) FailComputation(c, err);
    groupCount = reinterpret_cast<const SubsetInfo*>(*groupInfo)->cellCount;
    if (groupCount > kMaxCells) FailComputation(c, kTooManyCells);
  }
  const SInt16 varCount = ReturnAccessUsageCount(am, kRoleValues);
  // The product is formed in 64 bits, so the limit below is tested on the true number of cells.
  const SInt64 cellCount = SInt64(subsetCount) * groupCount * varCount;
  if (cellCount > SInt64(0x7FFFFFF) || NiceSetHandleSize(c.results, CellResultsSize(cellCount)) != noErr)
    FailComputation(c, kAnalysisNoMemory);
  // Growing a handle does not clear the new bytes, and the counts, sums and squares must start at
  // zero.
  std::memset(*c.results + sizeof(CellPlotResults), 0, size_t(cellCount) * sizeof(CellPlotCell));
  CellPlotResults* head = CellResultsOf(c.results);
  head->subsetCount = SInt16(subsetCount);
  head->groupCount = SInt16(groupCount);
  head->varCount = varCount;
  head->cellCount = SInt32(cellCount);

  /* Per variable: its access index and shift. */
  struct Work {
    Handle h = nullptr;
    ~Work() { DisposeAndClear(&h); }
  } work;
  // One block serves both arrays, the doubles first so that they stay aligned. For three variables
  // the shifts take bytes 0 to 23 and the access indexes bytes 24 to 29.
  work.h = NiceNewHandleClear(Size(std::max<SInt16>(varCount, 1)) * Size(sizeof(double) + sizeof(SInt16)));
  if (work.h == nullptr) FailComputation(c, kAnalysisNoMemory);
  // shift and index are raw pointers used across the calls below, which may move memory, so the
  // block stays locked.
  HLock(work.h);
  double* shift = reinterpret_cast<double*>(*work.h);
  SInt16* index = reinterpret_cast<SInt16*>(shift + std::max<SInt16>(varCount, 1));
  for (SInt16 v = 0; v < varCount; ++v) {
    index[v] = ReturnVarAccessIndex(am, kRoleValues, SInt16(v + 1));
    Handle stats = nullptr;
    const UnivariateBlock* u = graph::IncludedSummaryOf(ReturnAccessVarID(am, index[v]), &stats);
    // Without a usable mean the shift is 0. FinishCell's correction still holds for any shift;
    // only the precision depends on it.
    shift[v] = u != nullptr && std::isfinite(u->mean) ? u->mean : 0;
  }
  SetAnalysisNote(kCellShell.names, kNameItem);

  if (!split && !grouped) {
    /* One cell per variable: the column summaries already hold them. */
    SInt32 total = 0;
    for (SInt16 v = 0; v < varCount; ++v) {
      CellPlotCell* cell = CellAt(c.results, v + 1);
      Handle stats = nullptr;
      const UnivariateBlock* u = graph::IncludedSummaryOf(ReturnAccessVarID(am, index[v]), &stats);
      const double missing = ReturnMissingExtended();
      if (u == nullptr || u->count < 1) {
        *cell = CellPlotCell{0, 0, missing, missing, missing};
        continue;
      }
      cell->count = u->count;
      cell->sum = u->sum;
      cell->mean = u->mean;
      // A summary of a single row has no spread, matching what FinishCell gives for one value.
      cell->sd = u->count >= 2 ? u->standardDeviation : missing;
      cell->se = u->count >= 2 ? u->standardError : missing;
      total += u->count;
    }
    (*c.privateData)[0] = 1;
    if (total < 1) FailWithStatus(c.fail, kAnalysisTooFewRows);
    return;
  }

  // The mean field carries the shift until FinishCell reads it back, so it is set in every cell,
  // including those that will stay empty.
  for (SInt32 k = 0; k < subsetCount * groupCount; ++k)
    for (SInt16 v = 0; v < varCount; ++v) CellAt(c.results, k * varCount + v + 1)->mean = shift[v];
  SubsetInfoHandle splitInfo = split ? RepOf(c.rep)->subsetInfo : nullptr;
  /* The split cell comes with each row of a block; the grouping cell is
     made from the grouping variables' levels read beside it. */
  std::vector<SubsetEntry> grouping;
  std::vector<SInt16> leveled;
  if (grouped) {
    const auto* info = reinterpret_cast<const SubsetInfo*>(*groupInfo);
    const auto* entries = reinterpret_cast<const SubsetEntry*>(*info->entries);
    grouping.assign(entries, entries + info->variableCount);
    // The access indexes keep the order of grouping, so column i of rowLevels belongs to
    // grouping[i] when the cell is worked out.
    for (const SubsetEntry& e : grouping) leveled.push_back(e.accessIndex);
  }
  const size_t width = size_t(varCount), m = leveled.size();
  std::vector<double> x(size_t(kBlockRows) * std::max<size_t>(width, 1));
  std::vector<UInt8> flags(size_t{kBlockRows});
  std::vector<SInt32> rowCells(size_t{kBlockRows}, 1);
  std::vector<SInt16> rowLevels(size_t(kBlockRows) * std::max<size_t>(m, 1));
  bool seen = false, stopped = false;
  for (Boolean first = true; !stopped; first = false) {
    if (StopComputation()) {
      stopped = true;
      break;
    }
    // A read delivers up to 1024 rows at once: the values row by row, the exclusion flags, the
    // split cell and the grouping levels. first is true on the opening read only.
    const SInt32 got = AccessReadRowCells(am, first, kBlockRows, varCount, index, x.data(), flags.data(), splitInfo,
                                          0, rowCells.data(), SInt16(m), leveled.data(), rowLevels.data());
    for (SInt32 r = 0; r < got; ++r) {
      if ((flags[size_t(r)] & kAccessRowExcluded) != 0) continue;
      seen = true;
      const SInt32 s = split ? rowCells[size_t(r)] : 1;
      const SInt32 g = grouped ? graph::GroupCellOfLevels(grouping, &rowLevels[size_t(r) * m]) : 1;
      // A row whose split or grouping cell falls outside the range belongs to no cell and is left
      // out, though it still counts as seen.
      if (s < 1 || s > subsetCount || g < 1 || g > groupCount) continue;
      // With two grouping cells and three variables, split group 2 and grouping cell 1 give (1 * 2
      // + 0) * 3 + 1 = 7, so the row feeds cells 7 to 9.
      CellPlotCell* row = CellAt(c.results, ((s - 1) * groupCount + (g - 1)) * varCount + 1);
      const double* values = &x[size_t(r) * width];
      for (size_t v = 0; v < width; ++v) {
        const double value = values[v];
        // A missing value leaves out this variable only; the row's other variables are still
        // counted.
        if (std::isnan(value)) continue;
        CellPlotCell& cell = row[v];
        cell.count += 1;
        cell.sum += value;
        const double d = value - shift[v];
        cell.sd += d * d;
      }
    }
    // A short block marks the end of the data. With exactly 1024 rows a second read returns none
    // and ends the loop.
    if (got < kBlockRows) break;
  }
  if (stopped) FailComputation(c, kAnalysisStopped);
  if (!seen) FailComputation(c, kAnalysisTooFewRows);
  // Empty split groups go before the statistics are finished, while the fields still hold totals.
  // If none remains there is nothing to plot.
  if (split) {
    const OSErr err = DropEmptyCellGroups(c.results, splitInfo);
    if (err != noErr) FailComputation(c, err == paramErr ? kAnalysisNoMemory : err);
    if (CellResultsOf(c.results)->subsetCount < 1) FailComputation(c, kAnalysisTooFewRows);
  }
  // The count is read again, since dropping groups may have lowered it.
  const SInt32 cells = CellResultsOf(c.results)->cellCount;
  for (SInt32 k = 1; k <= cells; ++k) {
    FinishCell(CellAt(c.results, k));
    // The stop request is polled every 4096 cells and only noted, so the loop still finishes the
    // remaining cells before the stop is reported.
    if ((k & 0xFFF) == 0 && StopComputation()) stopped = true;
  }
  (*c.privateData)[0] = 1;
  if (stopped) FailWithStatus(c.fail, kAnalysisStopped);
}

/* ---- Stored results ---- */

void WriteCellResults(nbplugin::BlockWriter& w, Handle results) {
  // The head is copied out, so the counts and groupInfo used below do not depend on the handle
  // staying in place.
  const CellPlotResults head = *CellResultsOf(results);
  w.U32(kCellResultsVersion);
  w.U32(kStoredFloatFormat);
  w.I16(head.subsetCount);
  w.I16(head.groupCount);
  w.I16(head.varCount);
  w.I32(head.cellCount);
  const UInt8 zero[kReservedHeadBytes] = {};
  w.Bytes(zero, kReservedHeadBytes);
  const OMStatus status = FlattenSubsetInfo(w.Owner(), w.Stream(), head.groupInfo);
  if (status != kOMDone) FailWithStatus(w.Context(), status);
  for (SInt32 k = 1; k <= head.cellCount; ++k) {
    const CellPlotCell cell = *CellAt(results, k);
    w.I32(cell.count);
    w.U32(0);
    w.U32(0);
    w.F64(cell.sum);
    w.F64(cell.mean);
    w.F64(cell.sd);
    w.F64(cell.se);
  }
}

Handle ReadCellResults(nbplugin::BlockReader& r, ExtFormat format) {
  r.Version({kCellResultsVersion});
  const UInt32 floats = r.U32();
  // Both the format stored in the head and the one passed by the caller must be 2, since the
  // doubles are read without conversion.
  r.Require(floats == kStoredFloatFormat && format == ExtFormat(kStoredFloatFormat));
  CellPlotResults head{};
  head.subsetCount = r.I16();
  head.groupCount = r.I16();
  head.varCount = r.I16();
  head.cellCount = r.I32();
  UInt8 reserved[kReservedHeadBytes];
  r.Bytes(reserved, kReservedHeadBytes);
  /* The cells must be what the counts say, and fit in what is left. */
  r.Require(head.subsetCount >= 0 && head.groupCount >= 0 && head.varCount >= 0 && head.cellCount >= 0);
  // Three non-negative 16-bit counts multiply to less than 2 to the power 45, so the 64-bit
  // product cannot overflow.
  r.Require(SInt64(head.subsetCount) * head.groupCount * head.varCount == head.cellCount);
  SubsetInfoHandle groups = nullptr;
  const OMStatus status = UnflattenSubsetInfo(r.Stream(), &groups);
  if (status != kOMDone) FailWithStatus(r.Context(), status);
  // Grouping information that disagrees with groupCount would give cells the wrong levels. It is
  // released here by hand because the guard does not exist yet.
  if (groups != nullptr && reinterpret_cast<const SubsetInfo*>(*groups)->cellCount != head.groupCount) {
    DisposeSubsetInfo(&groups);
    FailWithStatus(r.Context(), kAnalysisBadVersion);
  }
  struct Guard {
    SubsetInfoHandle* g;
    ~Guard() {
      if (*g != nullptr) DisposeSubsetInfo(g);
    }
  } guard{&groups};
  // The bytes left are checked before the allocation, so a damaged count is refused instead of
  // asking for a huge block.
  r.NeedElements(head.cellCount, kCellStoredBytes);
  Handle results = NiceNewHandleClear(CellResultsSize(head.cellCount));
  if (results == nullptr) FailWithStatus(r.Context(), memFullErr);
  // Until the end this object owns the block and the guard owns the grouping information. The
  // block's own groupInfo stays null meanwhile, so nothing is freed twice.
  struct Own {
    Handle* h;
    ~Own() {
      if (*h != nullptr) DisposeHandle(*h);
    }
  } own{&results};
  for (SInt32 k = 1; k <= head.cellCount; ++k) {
    CellPlotCell cell{};
    cell.count = r.I32();
    r.U32();
    r.U32();
    cell.sum = r.F64();
    cell.mean = r.F64();
    cell.sd = r.F64();
    cell.se = r.F64();
    *CellAt(results, k) = cell;
  }
  head.groupInfo = groups;
  // The results now own the grouping information. Clearing the local handle stops the guard from
  // freeing it, and results is cleared below for the same reason.
  groups = nullptr;
  *CellResultsOf(results) = head;
  Handle out = results;
  results = nullptr;
  return out;
}

}  // namespace graph_cellplot
