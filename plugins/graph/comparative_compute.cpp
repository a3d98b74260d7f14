/*
** The comparative percentile plot's computation, its stored results and
** the result's request for the plots its cells need.
**
** One pass over the rows gathers each cell's values of both groups (the
** arrays grow by doubling rather than a value at a time); split groups in
** which no variable has values in both groups are dropped (the split
** subset information records the non-empty numbering); then each group's
** values are ordered (fully, or only where the percentiles read them) and
** the settings' percentiles taken with the program's percentile rule (a
** missing value where the rank falls outside the data).
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "analysis_sets.h"
#include "analysis_support.h"
#include "busy_signals.h"
#include "data_access.h"
#include "foundation/missing_values.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "plugins/common/display_rebuild.h"
#include "plugins/common/rep_access.h"
#include "plugins/graph/graph_comparative.h"
#include "plugins/graph/graph_shared.h"

namespace graph_comparative {

using nbplugin::RepOf;

using nbplugin::ComputeContext;
using nbplugin::FailComputation;

namespace {

constexpr AnalysisStatus kTooManyCells = 414;
constexpr AnalysisStatus kNotTwoLevels = 500;
constexpr AnalysisStatus kGroupWithoutValues = 502;
constexpr SInt16 kNameItem = 1;
constexpr UInt32 kStoredFloatFormat = 2;
constexpr UInt32 kReservedHeadBytes = 32;
constexpr UInt32 kReservedCellBytes = 8;
constexpr UInt64 kCellRecordBytes = 22;
constexpr SInt32 kBlockRows = 1024;

void FreeCell(CompPercCell* cell) {
  for (Handle* h : {&cell->values[0], &cell->values[1], &cell->percentiles[0], &cell->percentiles[1]})
    DisposeAndClear(h);
}

SInt32 DoubleCount(Handle h) { return h == nullptr ? 0 : SInt32(GetHandleSize(h) / Size(sizeof(double))); }

/* Drops the split groups in which no variable has values in both groups
   and records the numbering of the rest; 402 when a map cannot be made. */
OSErr DropEmptyGroups(Handle results, SubsetInfoHandle split) {
  const CompPercResults head = *CompResultsOf(results);
  const SInt32 groups = head.subsetCount, per = head.varCount;
  Handle toGroup = nullptr, toKept = nullptr;
  if (!graph::NewGroupMaps(groups, &toGroup, &toKept)) return kAnalysisNoMemory;
  SInt32 kept = 0;
  for (SInt32 g = 1; g <= groups; ++g) {
    const SInt32 from = (g - 1) * per + 1;
    bool both = false;
    for (SInt32 i = 0; i < per && !both; ++i) {
      const CompPercCell* c = CompCellAt(results, from + i);
      both = c->values[0] != nullptr && c->values[1] != nullptr;
    }
    if (!both) {
      for (SInt32 i = 0; i < per; ++i) FreeCell(CompCellAt(results, from + i));
      continue;
    }
    if (kept + 1 != g)
      BlockMove(CompCellAt(results, from), CompCellAt(results, kept * per + 1), Size(per) * Size(sizeof(CompPercCell)));
    ++kept;
    reinterpret_cast<SInt32*>(*toGroup)[kept - 1] = g;
    reinterpret_cast<SInt32*>(*toKept)[g - 1] = kept;
  }
  SubsetInfo* s = reinterpret_cast<SubsetInfo*>(*split);
  DisposeAndClear(&s->nonEmptyToCell);
  DisposeAndClear(&s->cellToNonEmpty);
  s->nonEmptyCount = kept;
  s->nonEmptyToCell = toGroup;
  s->cellToNonEmpty = toKept;
  NiceSetHandleSize(toGroup, Size(kept < 1 ? 1 : kept) * 4);
  CompPercResults* r = CompResultsOf(results);
  r->subsetCount = SInt16(kept);
  r->cellCount = kept * per;
  NiceSetHandleSize(results, CompResultsSize(r->cellCount));
  return noErr;
}

/* Puts the values at the ascending positions given (all inside [lo, hi))
   where a sort would, by halving the list of positions: each level
   partitions its range once. */
void SelectPositions(double* x, SInt32 lo, SInt32 hi, const SInt32* positions, size_t count) {
  if (count == 0 || hi - lo < 2) return;
  const size_t mid = count / 2;
  const SInt32 m = positions[mid];
  std::nth_element(x + lo, x + m, x + hi);
  SelectPositions(x, lo, m, positions, mid);
  SelectPositions(x, m + 1, hi, positions + mid + 1, count - mid - 1);
}

/* Puts in place, as a full ascending sort would, every value the
   percentiles of the settings read (the two neighbours of each rank, and
   one more on either side for a rank the percentile rule rounds), and
   leaves the rest partitioned around them: the percentiles come out as
   from the sorted values, at a fraction of the sort's cost on long
   columns. */
void PlaceOrderStatistics(Handle values, SInt32 n, Handle settings) {
  std::vector<SInt32> at;
  const SInt16 count = PercentileCount(settings);
  for (SInt16 j = 0; j < count; ++j) {
    const double r = double(n) * PercentileAt(settings, j) + 0.5;
    if (!(r >= 0 && r <= double(n) + 1)) continue;
    const SInt32 k = SInt32(r);
    for (SInt32 i = k - 2; i <= k + 1; ++i)
      if (i >= 0 && i < n) at.push_back(i);
  }
  if (at.size() > size_t(n) / 4) {
    SortRealArray(values, n);
    return;
  }
  std::sort(at.begin(), at.end());
  at.erase(std::unique(at.begin(), at.end()), at.end());
  SelectPositions(reinterpret_cast<double*>(*values), 0, n, at.data(), at.size());
}

}  // namespace

Handle NewCompSettings() {
  static const double kFractions[kDefaultPercentileCount] = {0.01, 0.02, 0.03, 0.04, 0.05, 0.1, 0.2, 0.3, 0.4, 0.5,
                                                              0.6,  0.7,  0.8,  0.9,  0.95, 0.96, 0.97, 0.98, 0.99};
  Handle h = NiceNewHandleClear(kSettingsHead + sizeof kFractions);
  if (h == nullptr) return nullptr;
  (*h)[0] = 1;
  (*h)[1] = 1;
  const SInt16 count = kDefaultPercentileCount;
  std::memcpy(*h + 2, &count, sizeof count);
  std::memcpy(*h + kSettingsHead, kFractions, sizeof kFractions);
  return h;
}

void FreeCompResults(Handle results) {
  if (results == nullptr || *results == nullptr || GetHandleSize(results) < Size(sizeof(CompPercResults))) return;
  const Size size = GetHandleSize(results);
  const SInt64 room = size > Size(kCompCellsAt) ? (size - Size(kCompCellsAt)) / Size(sizeof(CompPercCell)) : 0;
  const SInt32 n = SInt32(std::min<SInt64>(CompResultsOf(results)->cellCount, room));
  for (SInt32 c = 1; c <= n; ++c) FreeCell(CompCellAt(results, c));
  CompResultsOf(results)->cellCount = 0;
}

void ComputeCompPerc(ComputeContext& c) {
  /* Results a former computation left stand until they are tossed. */
  if (!c.madeResults) return;
  AnalysisRep* rep = RepOf(c.rep);
  AccessMethod am = rep->accessMethod;
  Handle settings = rep->parameters;
  const SInt16 groupIndex = ReturnVarAccessIndex(am, kRoleGroups, 1);
  const SInt16 levels = groupIndex < 1 ? SInt16(0) : ReturnNumLevels(am, groupIndex, 1);
  if (levels == 0) FailComputation(c, kAnalysisTooFewRows);
  if (levels != 2) FailComputation(c, kNotTwoLevels);
  const bool split = ReturnAccessUsageCount(am, kRoleSplitBy) >= 1;
  SInt32 subsetCount = 1;
  if (split) {
    SubsetInfoHandle s = RepOf(c.rep)->subsetInfo;
    if (s == nullptr) {
      OSErr err = noErr;
      s = CreateSubsetInfoFromAccessUsage(am, kRoleSplitBy, &err);
      if (s == nullptr) FailComputation(c, err != noErr ? err : kAnalysisNoMemory);
      RepOf(c.rep)->subsetInfo = s;
    }
    const OSErr err = LinkSubsetInfoAndAccessMethod(s, am, 0, 0, 0, 0);
    if (err != noErr) FailComputation(c, err);
    subsetCount = reinterpret_cast<const SubsetInfo*>(*s)->cellCount;
    if (subsetCount > kMaxCells) FailComputation(c, kTooManyCells);
  }
  const SInt16 varCount = ReturnAccessUsageCount(am, kRoleValues);
  const SInt64 cellCount = SInt64(subsetCount) * varCount;
  if (cellCount > SInt64(0x7FFFFFF) || NiceSetHandleSize(c.results, CompResultsSize(cellCount)) != noErr)
    FailComputation(c, kAnalysisNoMemory);
  std::memset(*c.results, 0, size_t(CompResultsSize(cellCount)));
  *CompResultsOf(c.results) = CompPercResults{groupIndex, SInt16(subsetCount), varCount, 0};
  const SInt16 count = PercentileCount(settings);
  for (SInt32 k = 1; k <= cellCount; ++k) {
    if (StopComputation()) FailComputation(c, kAnalysisStopped);
    CompPercCell cell{400, {nullptr, nullptr}, count, {nullptr, nullptr}};
    const Size bytes = Size(count < 1 ? 1 : count) * Size(sizeof(double));
    cell.percentiles[0] = NiceNewHandleClear(bytes);
    cell.percentiles[1] = NiceNewHandleClear(bytes);
    *CompCellAt(c.results, k) = cell;
    /* Counted as it is made, so a failure frees what was made. */
    CompResultsOf(c.results)->cellCount = SInt32(k);
    if (cell.percentiles[0] == nullptr || cell.percentiles[1] == nullptr) FailComputation(c, kAnalysisNoMemory);
  }
  SetAnalysisNote(kCompShell.names, kNameItem);

  /* How many values each group's array holds and has room for; the arrays
     grow by doubling and are cut to size after the pass. */
  std::vector<SInt32> counts, room;
  std::vector<SInt16> index(size_t(std::max<SInt16>(varCount, 0)));
  try {
    counts.assign(size_t(cellCount) * 2, 0);
    room.assign(size_t(cellCount) * 2, 0);
  } catch (const std::bad_alloc&) {
    FailComputation(c, kAnalysisNoMemory);
  }
  for (SInt16 v = 0; v < varCount; ++v) index[size_t(v)] = ReturnVarAccessIndex(am, kRoleValues, SInt16(v + 1));
  SubsetInfoHandle splitInfo = split ? RepOf(c.rep)->subsetInfo : nullptr;
  const size_t width = size_t(std::max<SInt16>(varCount, 0));
  std::vector<double> x(size_t(kBlockRows) * std::max<size_t>(width, 1));
  std::vector<UInt8> flags(size_t{kBlockRows});
  std::vector<SInt32> rowCells(size_t{kBlockRows}, 1);
  std::vector<SInt16> groupLevels(size_t{kBlockRows});
  for (Boolean first = true;; first = false) {
    if (StopComputation()) FailComputation(c, kAnalysisStopped);
    const SInt32 got = AccessReadRowCells(am, first, kBlockRows, varCount, index.data(), x.data(), flags.data(),
                                          splitInfo, 0, rowCells.data(), 1, &groupIndex, groupLevels.data());
    for (SInt32 r = 0; r < got; ++r) {
      if ((flags[size_t(r)] & kAccessRowExcluded) != 0) continue;
      const SInt32 s = split ? rowCells[size_t(r)] : 1;
      if (s < 1 || s > subsetCount) continue;
      const SInt16 level = groupLevels[size_t(r)];
      if (level != 1 && level != 2) continue;
      const double* values = &x[size_t(r) * width];
      for (size_t v = 0; v < width; ++v) {
        const double value = values[v];
        if (std::isnan(value)) continue;
        const size_t k = size_t(s - 1) * width + v;
        const size_t slot = 2 * k + size_t(level - 1);
        Handle& h = CompCellAt(c.results, SInt32(k + 1))->values[level - 1];
        SInt32& filled = counts[slot];
        if (filled == room[slot]) {
          const SInt32 more = filled < 8 ? 16 : 2 * filled;
          const Size bytes = Size(more) * Size(sizeof(double));
          if (h == nullptr) h = NiceNewHandle(bytes);
          else if (NiceSetHandleSize(h, bytes) != noErr) FailComputation(c, kAnalysisNoMemory);
          if (h == nullptr) FailComputation(c, kAnalysisNoMemory);
          room[slot] = more;
        }
        reinterpret_cast<double*>(*h)[filled++] = value;
      }
    }
    if (got < kBlockRows) break;
  }
  for (SInt64 k = 0; k < cellCount; ++k)
    for (int g = 0; g < 2; ++g) {
      Handle values = CompCellAt(c.results, SInt32(k + 1))->values[g];
      if (values != nullptr) SetHandleSize(values, Size(counts[2 * k + g]) * Size(sizeof(double)));
    }
  if (split) {
    const OSErr err = DropEmptyGroups(c.results, splitInfo);
    if (err != noErr) FailComputation(c, err);
  }
  const SInt32 cells = CompResultsOf(c.results)->cellCount;
  bool anyValue = false, stopped = false;
  for (SInt32 k = 1; k <= cells && !stopped; ++k) {
    if (StopComputation()) {
      stopped = true;
      break;
    }
    CompPercCell* cell = CompCellAt(c.results, k);
    if (cell->values[0] != nullptr || cell->values[1] != nullptr) anyValue = true;
    if (cell->values[0] == nullptr || cell->values[1] == nullptr) {
      cell->status = kGroupWithoutValues;
    } else {
      for (int g = 0; g < 2; ++g) {
        const SInt32 n = DoubleCount(cell->values[g]);
        if (n >= 2) PlaceOrderStatistics(cell->values[g], n, settings);
        for (SInt16 j = 0; j < cell->count; ++j)
          reinterpret_cast<double*>(*cell->percentiles[g])[j] =
              CalcOnePercentile(cell->values[g], n, PercentileAt(settings, j));
      }
      cell->status = 0;
    }
    DisposeAndClear(&cell->values[0]);
    DisposeAndClear(&cell->values[1]);
  }
  (*c.privateData)[0] = 1;
  if (stopped) FailWithStatus(c.fail, kAnalysisStopped);
  if (!anyValue) FailWithStatus(c.fail, kAnalysisTooFewRows);
}

/* ---- Stored results ---- */

void WriteCompResults(nbplugin::BlockWriter& w, Handle results) {
  const CompPercResults head = *CompResultsOf(results);
  w.U32(kCompResultsVersion);
  w.U32(kStoredFloatFormat);
  w.I16(head.groupIndex);
  w.I16(head.subsetCount);
  w.I16(head.varCount);
  w.I32(head.cellCount);
  const UInt8 zero[kReservedHeadBytes] = {};
  w.Bytes(zero, kReservedHeadBytes);
  for (SInt32 k = 1; k <= head.cellCount; ++k) {
    const CompPercCell cell = *CompCellAt(results, k);
    const bool p1 = cell.percentiles[0] != nullptr && DoubleCount(cell.percentiles[0]) >= cell.count;
    const bool p2 = cell.percentiles[1] != nullptr && DoubleCount(cell.percentiles[1]) >= cell.count;
    w.I16(cell.status);
    w.I16(cell.count);
    w.I32(DoubleCount(cell.values[0]));
    w.I32(DoubleCount(cell.values[1]));
    w.U8(p1 ? 1 : 0);
    w.U8(p2 ? 1 : 0);
    w.Bytes(zero, kReservedCellBytes);
    for (Handle h : {cell.values[0], cell.values[1]})
      if (h != nullptr) w.Doubles(h, UInt32(DoubleCount(h)));
    if (p1) w.Doubles(cell.percentiles[0], UInt32(cell.count < 0 ? 0 : cell.count));
    if (p2) w.Doubles(cell.percentiles[1], UInt32(cell.count < 0 ? 0 : cell.count));
  }
}

Handle ReadCompResults(nbplugin::BlockReader& r, ExtFormat format) {
  r.Version({kCompResultsVersion});
  const UInt32 floats = r.U32();
  r.Require(floats == kStoredFloatFormat && format == ExtFormat(kStoredFloatFormat));
  CompPercResults head{};
  head.groupIndex = r.I16();
  head.subsetCount = r.I16();
  head.varCount = r.I16();
  head.cellCount = r.I32();
  UInt8 reserved[kReservedHeadBytes];
  r.Bytes(reserved, kReservedHeadBytes);
  /* The cells must be what the counts say, and fit in what is left. */
  r.Require(head.subsetCount >= 0 && head.varCount >= 0 && head.cellCount >= 0);
  r.Require(SInt64(head.subsetCount) * head.varCount == head.cellCount);
  r.NeedElements(head.cellCount, kCellRecordBytes);
  Handle results = NiceNewHandleClear(CompResultsSize(head.cellCount));
  if (results == nullptr) FailWithStatus(r.Context(), memFullErr);
  struct Own {
    Handle* h;
    ~Own() {
      if (*h == nullptr) return;
      FreeCompResults(*h);
      DisposeHandle(*h);
    }
  } own{&results};
  for (SInt32 k = 1; k <= head.cellCount; ++k) {
    CompPercCell cell{};
    cell.status = r.I16();
    cell.count = r.I16();
    const SInt32 n1 = r.I32(), n2 = r.I32();
    const UInt8 p1 = r.U8(), p2 = r.U8();
    UInt8 cellReserved[kReservedCellBytes];
    r.Bytes(cellReserved, kReservedCellBytes);
    r.Require(cell.count >= 0 && n1 >= 0 && n2 >= 0 && p1 <= 1 && p2 <= 1);
    /* Counted before its arrays are read, so a failure frees them. */
    CompResultsOf(results)->cellCount = k;
    CompPercCell* at = CompCellAt(results, k);
    at->status = cell.status;
    at->count = cell.count;
    if (n1 > 0) at->values[0] = r.Doubles(UInt32(n1), format);
    if (n2 > 0) at->values[1] = r.Doubles(UInt32(n2), format);
    if (p1) at->percentiles[0] = r.Doubles(UInt32(cell.count), format);
    if (p2) at->percentiles[1] = r.Doubles(UInt32(cell.count), format);
  }
  *CompResultsOf(results) = head;
  Handle out = results;
  results = nullptr;
  return out;
}

/* ---- The plots the cells need (1058 after a computation) ---- */

OMStatus ResyncCompResult(Handle resultData, UInt32 kind, uintptr_t, Handle rep) {
  if (kind != kUpdateAfterCalculation || rep == nullptr) return kOMDone;
  const AnalysisResultData* r = reinterpret_cast<const AnalysisResultData*>(*resultData);
  const ObjectID display = r->display;
  Handle counts = RepOf(rep)->requests.requestCounts;
  if (display == 0 || counts == nullptr || GetHandleSize(counts) < 4 || reinterpret_cast<SInt32*>(*counts)[0] <= 0)
    return kOMDone;
  SInt32 wanted = 1;
  if (r->results != nullptr && r->status == 0) wanted = std::max<SInt32>(CompResultsOf(r->results)->cellCount, 1);
  if (SyncADItems(display, kTypePlot, UInt16(std::min<SInt32>(wanted, 0xFFFF)), kADViewDisplays)) return kOMDone;
  Handle types = NiceNewHandle(2);
  if (types == nullptr) return memFullErr;
  *reinterpret_cast<SInt16*>(*types) = kTypePlot;
  const OMStatus status = nbplugin::RebuildWithLentResults(display, rep, r->results, r->status, types, 1);
  return status == kAnalysisCancelled ? status : kOMDone;
}

}  // namespace graph_comparative
