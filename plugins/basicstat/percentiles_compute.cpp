/*
** The percentiles' computation (result message 1057): the records, one
** pass over the rows of the access method that appends each non-missing
** value to its variable's record in the pooled cell and in the row's split
** cell, the drop of the split cells that got no value, and one sort per
** record followed by every requested percentile.
**
** Records are made before the pass; the pass gathers each record's values
** and hands them to its array at the end, which then grows once. A failure frees every record's arrays and the block and
** leaves the result without results; the private byte says the
** computation ran to an end, normally or not.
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
#include "data_column.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "plugins/basicstat/basicstat_percentiles.h"
#include "plugins/basicstat/basicstat_row_blocks.h"
#include "plugins/common/analysis_skeleton.h"
#include "plugins/common/rep_access.h"

namespace basicstat_percentiles {

using nbplugin::RepOf;

namespace {

using nbplugin::ComputeContext;

constexpr SInt32 kMaxSplitCells = 32766;
/* The stop is polled every so many rows, not every row: the event queue
   would otherwise dominate a pass over a million rows. */
constexpr SInt32 kStopPollRows = 1024;

void SetComputedByte(ComputeContext& c, UInt8 value) {
  if (c.privateData != nullptr && *c.privateData != nullptr && GetHandleSize(c.privateData) >= 1)
    (*c.privateData)[0] = char(value);
}

[[noreturn]] void Fail(ComputeContext& c, OMStatus status) {
  SetComputedByte(c, 1);
  nbplugin::FailComputation(c, status);
}

/* The block with recordTotal records of the settings' count; the record
   arrays are made one by one, so a failure frees only what exists. */
void MakeRecords(ComputeContext& c, SInt16 cellTotal, SInt16 variableTotal) {
  const SInt32 recordTotal = SInt32(cellTotal) * variableTotal;
  /* A block of the records' size with every record cleared, so that the
     fail routine meets nil arrays in the records not yet made. */
  if (NiceSetHandleSize(c.results, PercentileResultsSize(recordTotal)) != noErr) {
    PercResultsOf(c.results)->recordTotal = 0;
    Fail(c, kAnalysisNoMemory);
  }
  std::memset(*c.results, 0, size_t(GetHandleSize(c.results)));
  PercentileResults* r = PercResultsOf(c.results);
  r->cellTotal = cellTotal;
  r->variableTotal = variableTotal;
  r->recordTotal = recordTotal;
  const SInt16 count = PercentileCountOf(RepOf(c.rep)->parameters);
  for (SInt32 i = 1; i <= recordTotal; ++i) {
    if (InitPercentileRecord(PercRecordOf(c.results, i), count) != noErr) Fail(c, kAnalysisNoMemory);
    if (StopComputation()) Fail(c, kAnalysisStopped);
  }
}

SubsetInfoHandle PrepareSplit(ComputeContext& c, AccessMethod am) {
  Handle rep = c.rep;
  if (RepOf(rep)->subsetInfo == nullptr) {
    OSErr status = noErr;
    SubsetInfoHandle made = CreateSubsetInfoFromAccessUsage(am, kRoleSplit, &status);
    if (status != noErr) Fail(c, status);
    if (made == nullptr) Fail(c, kAnalysisNoMemory);
    RepOf(rep)->subsetInfo = made;
  }
  SubsetInfoHandle info = RepOf(rep)->subsetInfo;
  const OSErr linked = LinkSubsetInfoAndAccessMethod(info, am, 0, 0, 0, 0);
  if (linked != noErr) Fail(c, linked);
  if (reinterpret_cast<const SubsetInfo*>(*info)->cellCount > kMaxSplitCells) Fail(c, kAnalysisTooManyCells);
  return info;
}

/* A continuous variable's count of included values from its cached
   summary, 0 without one. */
SInt32 PercSummaryCount(AccessMethod am, SInt16 index) {
  Handle stats = GetVariablesUnivariates(ReturnAccessVarID(am, index));
  if (stats == nullptr || GetHandleSize(stats) < Size(sizeof(UnivariateStats))) return 0;
  return reinterpret_cast<const UnivariateStats*>(*stats)->included.count;
}

void GatherRows(ComputeContext& c, AccessMethod am, SubsetInfoHandle info) {
  const SInt16 n = PercResultsOf(c.results)->variableTotal;
  const SInt16 first = ReturnVarAccessIndex(am, kRoleContinuous, 1);
  std::vector<SInt16> numbers(static_cast<size_t>(std::max<SInt16>(n, 0)));
  for (SInt16 v = 0; v < n; ++v) numbers[size_t(v)] = SInt16(first + v);
  /* Each record's values in row order, handed to its array at the end;
     the pooled records hold every included value of their variable. */
  basicstat::GatheredValues gathered(size_t(PercResultsOf(c.results)->recordTotal) + 1);
  for (SInt16 v = 1; v <= n; ++v) {
    const SInt32 count = PercSummaryCount(am, numbers[size_t(v - 1)]);
    if (count >= 1 && count <= ReturnAccessObsCount(am) && !gathered.Reserve(size_t(v), size_t(count)))
      Fail(c, kAnalysisNoMemory);
  }
  bool noValueSeen = true, stopped = false, full = false;
  SInt32 rows = 0;
  {
    basicstat::ForEachBlockRow(am, numbers, info, {}, [&](const basicstat::BlockRow& row) {
      if (++rows % kStopPollRows == 0 && StopComputation()) {
        stopped = true;
        return false;
      }
      if (row.excluded) return true;
      SInt32 cell = 0;
      if (info != nullptr) {
        cell = row.cell;
        if (cell == 0) {
          PercResultsOf(c.results)->missingGroupRows = 1;
          cell = -1;
        }
      }
      for (SInt16 v = 1; v <= n; ++v) {
        const double x = row.x[v - 1];
        if (std::isnan(x)) continue;
        noValueSeen = false;
        if (cell >= 0 && !gathered.Add(size_t(cell * n + v), x)) full = true;
        if (info != nullptr && !gathered.Add(size_t(v), x)) full = true;
      }
      return !full;
    });
  }
  if (full) Fail(c, kAnalysisNoMemory);
  if (stopped) Fail(c, kAnalysisStopped);
  for (size_t r = 1; r < gathered.RecordCount(); ++r) {
    const size_t count = gathered.Count(r);
    if (count == 0) continue;
    Handle values = PercRecordOf(c.results, SInt32(r))->sortedValues;
    if (values == nullptr) {
      PercRecordOf(c.results, SInt32(r))->sortedValues = gathered.Take(r);
      continue;
    }
    const Size had = GetHandleSize(values);
    if (NiceSetHandleSize(values, had + Size(count * sizeof(double))) != noErr) Fail(c, kAnalysisNoMemory);
    std::memcpy(*values + had, gathered.Values(r), count * sizeof(double));
    DisposeHandle(gathered.Take(r));
  }
  if (StopComputation()) Fail(c, kAnalysisStopped);
  if (noValueSeen) Fail(c, kAnalysisTooFewRows);
}

}  // namespace

void ComputePercentiles(ComputeContext& c) {
  SetComputedByte(c, 0);
  /* Results that were not tossed stand. */
  if (!c.madeResults) return;
  Handle rep = c.rep;
  AccessMethod am = RepOf(rep)->accessMethod;
  const bool split = ReturnAccessUsageCount(am, kRoleSplit) >= 1;
  SInt16 n = ReturnAccessUsageCount(am, kRoleContinuous);
  if (n < 0) n = 0;
  SubsetInfoHandle info = split ? PrepareSplit(c, am) : nullptr;
  const SInt32 cells = info == nullptr ? 1 : reinterpret_cast<const SubsetInfo*>(*info)->cellCount + 1;
  MakeRecords(c, SInt16(cells), n);
  SetAnalysisNote(SInt16(nbplugin::ResourceBase(kPercNameID) + 1), 1);
  GatherRows(c, am, info);
  if (info != nullptr) {
    const OSErr dropped = DropEmptyPercentileCells(c.results, info);
    if (dropped != noErr) Fail(c, dropped);
  }
  Handle settings = RepOf(rep)->parameters;
  const SInt32 total = PercResultsOf(c.results)->recordTotal;
  for (SInt32 r = 1; r <= total; ++r) {
    FinishPercentileRecord(PercRecordOf(c.results, r), settings);
    if (StopComputation()) Fail(c, kAnalysisStopped);
  }
  SetComputedByte(c, 1);
}

}  // namespace basicstat_percentiles
