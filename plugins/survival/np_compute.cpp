/*
** The distribution-free survival computation of one subset cell: one pass
** over the access method's rows into the observations and the cell
** counts, then the estimates table (product-limit or life table), the
** quartiles and means while their table is shown, and the group tests
** while any is selected. A record kept from an earlier computation is not
** read again: only what is requested and missing is added to it.
**
** The arithmetic is survival_core's; this file moves the record's handles
** to and from its plain arrays and polls for a stop between cells.
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "busy_signals.h"
#include "data_access.h"
#include "data_column.h"
#include "finger.h"
#include "foundation/missing_values.h"
#include "memory_wrappers.h"
#include "numeric_helpers.h"
#include "platform/memory/memory.h"
#include "plugins/survival/survival_classes.h"
#include "probability.h"
#include "variables.h"

namespace survival {

namespace {

using namespace nbplugin;

enum : SInt16 { kNoteEstimates = 5 };
enum : SInt16 { kNoteComputing = 1, kNoteQuantiles = 2, kNoteTests = 3 };
enum : int { kFlagRows, kFlagEstimates, kFlagQuantiles, kFlagTests, kFlagPairs };

NPSurvSettings SettingsOf(Handle rep) { return *NPSettingsOf(RepOf(rep)->parameters); }
UInt8* NPFlags(ComputeContext& c) { return reinterpret_cast<UInt8*>(*c.privateData); }

/* The position of column `column` among the columns of a set. */
int ColumnIndex(UInt32 set, int column) { return __builtin_popcount(set & ((1u << column) - 1u)); }


void StopIfAsked(ComputeContext& c) {
  if (StopComputation()) FailComputation(c, kAnalysisStopped);
}

/* ---- The two orders of the observations ---- */

/*
** The estimates take the observations by stratum, group, time, censoring
** and row; the group tests merge each stratum's groups in time order. Both
** are SortObservations' orders, which are total (no two observations share
** a row), so any way of reaching them gives the same sequence; these ways
** take linear passes where the comparison sort took most of a calculation
** of a million rows.
*/

/* Room for n observations (or values) whose pages have not been touched
   yet, asked to come as huge pages: a million rows are 24 MB, and the
   first touch of each fresh 4 KB page costs more than the pass that
   fills it. */
template <typename T>
void ReserveFresh(std::vector<T>& v, size_t n) {
  if (v.capacity() >= n) return;
  v.reserve(n);
  PlatformAdviseHugePages(v.data(), v.capacity() * sizeof(T));
}

/* Whether failures tie at a time, as SortObservations tells it. */
bool TiedFailures(const std::vector<Observation>& obs, bool groupKey) {
  for (size_t i = 1; i < obs.size(); ++i) {
    const Observation& a = obs[i - 1];
    const Observation& b = obs[i];
    if (!a.censored && !b.censored && a.time == b.time && a.stratum == b.stratum && (!groupKey || a.group == b.group))
      return true;
  }
  return false;
}

/* A time (not negative, not a NaN) and its censoring as one number that
   orders as they do: a double's bits order as its value above zero, -0
   goes with +0, and the censoring (0 or 1) decides between equal times. */
inline UInt64 TimeKey(const Observation& o) {
  const double t = o.time == 0 ? 0.0 : o.time;
  UInt64 bits;
  std::memcpy(&bits, &t, sizeof bits);
  return (bits << 1) | UInt64(o.censored);
}

constexpr int kDigitBits = 11;
constexpr int kDigitPasses = 6; /* 64 bits of a time key */
constexpr size_t kDigitValues = size_t(1) << kDigitBits;

/* The observations of the row pass (in row order, censoring 0 or 1,
   times not negative) in the estimates' order: a stable sort by the time
   key, digit by digit, then by the cell, leaves equal keys in row order.
   `spare` is the scratch, kept for the group tests' merge. Observations
   that do not come so go to SortObservations. */
bool SortByCellAndTime(std::vector<Observation>& obs, std::vector<Observation>& spare) {
  const size_t n = obs.size();
  bool plain = true;
  SInt32 cellFactor = 1;
  for (size_t i = 0; i < n && plain; ++i) {
    const Observation& o = obs[i];
    plain = (i == 0 || obs[i - 1].row < o.row) && o.censored <= 1 && o.time >= 0 && o.stratum >= 0 && o.group >= 0;
    cellFactor = std::max<SInt32>(cellFactor, SInt32(o.group) + 1);
  }
  if (!plain || n < 2) return SortObservations(obs, true);
  try {
    ReserveFresh(spare, n);
    spare.resize(n);
  } catch (const std::bad_alloc&) {
    return SortObservations(obs, true);
  }
  auto cellOf = [cellFactor](const Observation& o) { return size_t(o.stratum) * size_t(cellFactor) + size_t(o.group); };
  size_t cells = 0;
  for (const Observation& o : obs) cells = std::max(cells, cellOf(o) + 1);
  std::vector<size_t> counts(kDigitValues * kDigitPasses, 0), cellCounts(cells, 0);
  auto digitOf = [](UInt64 key, int shift) { return size_t((key >> shift) & (kDigitValues - 1)); };
  for (const Observation& o : obs) {
    const UInt64 key = TimeKey(o);
    for (int d = 0; d < kDigitPasses; ++d) ++counts[size_t(d) * kDigitValues + digitOf(key, d * kDigitBits)];
    ++cellCounts[cellOf(o)];
  }
  Observation* from = obs.data();
  Observation* to = spare.data();
  auto scatter = [&](size_t* start, size_t buckets, auto bucketOf) {
    size_t at = 0;
    for (size_t b = 0; b < buckets; ++b) {
      const size_t c = start[b];
      start[b] = at;
      at += c;
    }
    for (size_t i = 0; i < n; ++i) to[start[bucketOf(from[i])]++] = from[i];
    std::swap(from, to);
  };
  for (int d = 0; d < kDigitPasses; ++d) {
    size_t* start = &counts[size_t(d) * kDigitValues];
    const int shift = d * kDigitBits;
    /* A digit every key shares moves nothing. */
    if (start[digitOf(TimeKey(from[0]), shift)] == n) continue;
    scatter(start, kDigitValues, [&digitOf, shift](const Observation& o) { return digitOf(TimeKey(o), shift); });
  }
  if (cellCounts[cellOf(from[0])] != n) scatter(cellCounts.data(), cells, cellOf);
  if (from != obs.data()) obs.swap(spare);
  return TiedFailures(obs, true);
}

/* The observations in the estimates' order merged stratum by stratum in
   time order (SortObservations without the group key) into `merged`, whose
   storage `spare` lends when it has any. */
bool MergeGroups(const std::vector<Observation>& obs, std::vector<Observation>& spare,
                 std::vector<Observation>* merged) {
  auto before = [](const Observation& a, const Observation& b) {
    if (a.time != b.time) return a.time < b.time;
    if (a.censored != b.censored) return a.censored < b.censored;
    return a.row < b.row;
  };
  /* Each stratum's runs of one group, as the estimates' order leaves them. */
  struct Run {
    size_t at, end;
  };
  std::vector<std::vector<Run>> strata;
  bool ordered = true;
  for (size_t i = 0; i < obs.size() && ordered; ++i) {
    const Observation& o = obs[i];
    const bool newStratum = i == 0 || obs[i - 1].stratum != o.stratum;
    const bool newGroup = newStratum || obs[i - 1].group != o.group;
    if (i > 0) {
      const Observation& p = obs[i - 1];
      ordered = p.stratum < o.stratum ||
                (p.stratum == o.stratum && (p.group < o.group || (p.group == o.group && before(p, o))));
    }
    if (newStratum) strata.emplace_back();
    if (newGroup) strata.back().push_back(Run{i, i});
    ++strata.back().back().end;
  }
  constexpr size_t kMostMergedRuns = 16;
  for (const auto& runs : strata) ordered = ordered && runs.size() <= kMostMergedRuns;
  merged->swap(spare);
  if (!ordered) {
    *merged = obs;
    return SortObservations(*merged, false);
  }
  ReserveFresh(*merged, obs.size());
  merged->resize(obs.size());
  Observation* out = merged->data();
  for (std::vector<Run>& runs : strata) {
    for (;;) {
      Run* next = nullptr;
      for (Run& r : runs)
        if (r.at < r.end && (next == nullptr || before(obs[r.at], obs[next->at]))) next = &r;
      if (next == nullptr) break;
      *out++ = obs[next->at++];
    }
  }
  return TiedFailures(*merged, false);
}

/* ---- The record and the row pass ---- */

/* The margins of the cell counts (S, G 0 for an absent variable). */
void SumNPSurvCellCounts(CellCounts* cells, SInt16 S, SInt16 G) { SumCellCounts(cells, S, G); }

void NewNPSurvResultRecord(ComputeContext& c) {
  AccessMethod am = RepOf(c.rep)->accessMethod;
  const SInt16 si = ReturnVarAccessIndex(am, kRoleStratum, 1);
  const SInt16 gi = ReturnVarAccessIndex(am, kRoleGroup, 1);
  SInt16 G = 1, S = 1;
  SInt32 strataFactor = 1, groupFactor = 1;
  if (si > 0) {
    G = ReturnNumLevels(am, si, 1);
    if (G == 1) FailComputation(c, kOneStratumLevel);
    if (G <= 0) FailComputation(c, kAnalysisTooFewRows);
    strataFactor = G + 1;
  }
  if (gi > 0) {
    S = ReturnNumLevels(am, gi, 1);
    if (S == 1) FailComputation(c, kOneGroupLevel);
    if (S <= 0) FailComputation(c, kAnalysisTooFewRows);
    groupFactor = S + 1;
  }
  const SInt32 cells = strataFactor * groupFactor;
  SetHandleSize(c.results, NPRecordSize(cells));
  if (MemError() != noErr) FailComputation(c, kAnalysisNoMemory);
  std::memset(*c.results, 0, size_t(NPRecordSize(cells)));
  NPSurvResultRecord* r = NPRecordOf(c.results);
  r->G = G;
  r->S = S;
  r->leafCells = SInt32(G) * S;
  r->cellCount = cells;
  r->smallestTime = ReturnBiggestDoubleT();
  r->smallestSurvival = 1.0;
}

/* `spare` is the sort's scratch, which the group tests may reuse. */
void ReadNPSurvRows(ComputeContext& c, std::vector<Observation>& obs, std::vector<Observation>& spare) {
  SetAnalysisNote(kSurvNotesList, kNoteReadingRows);
  NPFlags(c)[kFlagRows] = 1;
  AccessMethod am = RepOf(c.rep)->accessMethod;
  const SInt16 ti = ReturnVarAccessIndex(am, kRoleTime, 1);
  const SInt16 ci = ReturnVarAccessIndex(am, kRoleCensor, 1);
  const SInt16 si = ReturnVarAccessIndex(am, kRoleStratum, 1);
  const SInt16 gi = ReturnVarAccessIndex(am, kRoleGroup, 1);
  const NPSurvResultRecord head = *NPRecordOf(c.results);
  const SInt32 groupFactor = gi > 0 ? head.S + 1 : 1;
  obs.clear();
  ReserveFresh(obs, size_t(std::max<SInt32>(ReturnAccessObsCount(am), 1)));
  CensorLevelSets sets;
  bool undecided = false;
  if (ci > 0) {
    const OMStatus status = GetCensorLevelSets(ReturnAccessVarID(am, ci), &sets);
    if (status == kCensorSomeUndecided) undecided = true;
    else if (status != kOMDone) FailComputation(c, status);
  }
  std::vector<CellCounts> cells(size_t(head.cellCount));
  double smallest = head.smallestTime, largest = head.largestTime;
  bool missingLevel = false;
  SInt32 sequence = 0;
  /* The rows in blocks: the time with the stratum's, group's and censor's
     levels (0 where GetNominalLevel gives none), as the row cursor would
     give them row by row. */
  SInt16 levelIndexes[3] = {};
  SInt16 m = 0;
  const SInt16 siAt = si > 0 ? m++ : -1;
  if (si > 0) levelIndexes[siAt] = si;
  const SInt16 giAt = gi > 0 ? m++ : -1;
  if (gi > 0) levelIndexes[giAt] = gi;
  const SInt16 ciAt = ci > 0 ? m++ : -1;
  if (ci > 0) levelIndexes[ciAt] = ci;
  std::vector<double> times(static_cast<size_t>(kStopPollRows));
  std::vector<UInt8> flags(static_cast<size_t>(kStopPollRows));
  std::vector<SInt16> levels(size_t(kStopPollRows) * size_t(std::max<SInt16>(m, 1)));
  for (Boolean first = true;; first = false) {
    const SInt32 got = AccessReadRowCells(am, first, kStopPollRows, 1, &ti, times.data(), flags.data(), nullptr, 0,
                                          nullptr, m, levelIndexes, levels.data());
    if (got <= 0) break;
    for (SInt32 k = 0; k < got; ++k) {
      ++sequence;
      if ((flags[size_t(k)] & kAccessRowExcluded) != 0) continue;
      const SInt16* rowLevels = &levels[size_t(k) * size_t(m)];
      const SInt16 g = si > 0 ? rowLevels[siAt] : 0, s = gi > 0 ? rowLevels[giAt] : 0;
      if ((si > 0 && (g < 1 || g > head.G)) || (gi > 0 && (s < 1 || s > head.S))) {
        missingLevel = true;
        ++cells[0].missing;
        continue;
      }
      CellCounts& cell = cells[size_t(groupFactor * g + s)];
      const double time = times[size_t(k)];
      if (std::isnan(time)) {
        ++cell.missing;
        continue;
      }
      if (time < 0) {
        ++cell.invalid;
        continue;
      }
      UInt8 censored = 0;
      if (ci > 0) {
        const SInt16 level = rowLevels[ciAt];
        if (level < 1) {
          ++cell.missing;
          continue;
        }
        const size_t L = size_t(level - 1);
        const bool inCensored = L < sets.censored.size() && sets.censored[L];
        const bool inFailed = L < sets.failed.size() && sets.failed[L];
        if (inCensored == inFailed) {
          ++cell.invalid;
          continue;
        }
        censored = inCensored ? 1 : 0;
      }
      ++cell.usable;
      if (censored) ++cell.censored;
      else ++cell.failures;
      obs.push_back(Observation{sequence, time, censored, g, s});
      if (time > 0 && time < smallest) smallest = time;
      if (time > largest) largest = time;
    }
    StopIfAsked(c);
    if (got < kStopPollRows) break;
  }
  StopIfAsked(c);
  if (head.cellCount > 1) SumNPSurvCellCounts(cells.data(), gi > 0 ? head.S : 0, si > 0 ? head.G : 0);
  if (cells[0].usable == 0) FailComputation(c, kAnalysisTooFewRows);
  if (cells[0].failures == 0) FailComputation(c, kNoFailure);
  cells[0].percentCensored = cells[0].censored * 100.0 / cells[0].usable;
  const bool tied = SortByCellAndTime(obs, spare);
  Handle rows = NiceNewHandle(Size(obs.size()) * Size(sizeof(SurvivalRowRecord)));
  if (rows == nullptr) FailComputation(c, kAnalysisNoMemory);
  SurvivalRowRecord* out = reinterpret_cast<SurvivalRowRecord*>(*rows);
  for (size_t i = 0; i < obs.size(); ++i) out[i] = SurvivalRowRecord{obs[i].row, obs[i].time, obs[i].censored, 0};
  NPSurvResultRecord* r = NPRecordOf(c.results);
  r->header.rows = rows;
  r->header.tiedFailures = tied ? 1 : 0;
  r->header.missingGroup = missingLevel ? 1 : 0;
  r->header.censorUndecided = undecided ? 1 : 0;
  r->smallestTime = smallest;
  r->largestTime = largest;
  SurvGroupCounts* stored = CellsOf(c.results);
  for (SInt32 i = 0; i < head.cellCount; ++i) {
    const CellCounts& k = cells[size_t(i)];
    stored[i] = SurvGroupCounts{k.usable, k.failures, k.censored, k.percentCensored, k.missing, k.invalid};
    if (i > 0 && k.failures == 0) r->header.groupWithoutFailure = 1;
  }
  const NPSurvSettings s = SettingsOf(c.rep);
  if (s.estimator == kLifeTable) {
    /* The number of intervals is an i16: a width that would need more
       intervals than it holds cannot be tabled. */
    if (!s.intervalsByCount && !(largest / s.intervals.width < 32766.0)) FailComputation(c, kAnalysisNoMemory);
    SInt16 n = 0;
    double w = 0;
    LifeTableIntervals(largest, !s.intervalsByCount, s.intervalsByCount ? s.intervals.count : 0,
                       s.intervalsByCount ? 0.0 : s.intervals.width, &n, &w);
    r = NPRecordOf(c.results);
    r->N = n;
    r->width = w;
  }
}

/* The usable rows of each leaf cell, in leaf order. */
std::vector<SInt32> LeafCounts(Handle record) {
  const NPSurvResultRecord r = *NPRecordOf(record);
  std::vector<SInt32> counts(size_t(std::max<SInt32>(SInt32(r.leafCells), 0)));
  for (SInt32 k = 0; k < r.leafCells; ++k) counts[size_t(k)] = CellsOf(record)[LeafCellIndex(record, k)].usable;
  return counts;
}

/* ---- Estimates ---- */

void ProductLimitEstimates(ComputeContext& c, const std::vector<Observation>& obs) {
  const std::vector<SInt32> counts = LeafCounts(c.results);
  const NPSurvResultRecord head = *NPRecordOf(c.results);
  CurveExtremes extremes{head.smallestSurvival, head.largestSurvivalBelowOne, 0, 0};
  /* Each cell's estimates are all written before they are read: the
     blocks are not cleared first, which on fresh pages was a pass of its
     own. */
  const size_t most = counts.empty() ? 0 : size_t(*std::max_element(counts.begin(), counts.end()));
  const auto survival = std::make_unique_for_overwrite<double[]>(std::max<size_t>(most, 1));
  const auto se = std::make_unique_for_overwrite<double[]>(std::max<size_t>(most, 1));
  const auto remaining = std::make_unique_for_overwrite<int32_t[]>(std::max<size_t>(most, 1));
  for (void* block : {static_cast<void*>(survival.get()), static_cast<void*>(se.get())})
    PlatformAdviseHugePages(block, most * sizeof(double));
  PlatformAdviseHugePages(remaining.get(), most * sizeof(int32_t));
  size_t at = 0;
  for (SInt32 count : counts) {
    ProductLimitCell(obs.data() + at, count, survival.get(), se.get(), remaining.get(), &extremes);
    const NPSurvResultRecord r = *NPRecordOf(c.results);
    double* values = reinterpret_cast<double*>(*r.header.values);
    SInt32* ints = r.intValues == nullptr ? nullptr : reinterpret_cast<SInt32*>(*r.intValues);
    for (SInt32 i = 0; i < count; ++i) {
      const size_t row = at + size_t(i);
      double* line = values + row * size_t(r.header.columnCount);
      line[ColumnIndex(r.header.columnSet, 4)] = survival[size_t(i)];
      if (r.header.columnSet & (1u << 6)) line[ColumnIndex(r.header.columnSet, 6)] = se[size_t(i)];
      if (ints != nullptr && (r.intColumnSet & (1u << 9)))
        ints[row * size_t(r.intColumnCount) + size_t(ColumnIndex(r.intColumnSet, 9))] = remaining[size_t(i)];
    }
    at += size_t(count);
    StopIfAsked(c);
  }
  NPRecordOf(c.results)->smallestSurvival = extremes.smallestSurvival;
  NPRecordOf(c.results)->largestSurvivalBelowOne = extremes.largestSurvivalBelowOne;
}

void LifeTableEstimates(ComputeContext& c, const std::vector<Observation>& obs) {
  const std::vector<SInt32> counts = LeafCounts(c.results);
  const NPSurvResultRecord head = *NPRecordOf(c.results);
  CurveExtremes extremes{head.smallestSurvival, head.largestSurvivalBelowOne, head.largestHazard,
                         head.largestDensity};
  std::vector<LifeTableRow> rows(size_t(head.N) + 1);
  size_t at = 0;
  SInt32 leaf = 0;
  for (SInt32 count : counts) {
    LifeTableCell(obs.data() + at, count, head.N, head.width, rows.data(), &extremes);
    const NPSurvResultRecord r = *NPRecordOf(c.results);
    double* values = r.header.values == nullptr ? nullptr : reinterpret_cast<double*>(*r.header.values);
    SInt32* ints = r.intValues == nullptr ? nullptr : reinterpret_cast<SInt32*>(*r.intValues);
    for (SInt16 j = 0; j <= head.N; ++j) {
      const LifeTableRow& t = rows[size_t(j)];
      const size_t row = size_t(leaf) * (size_t(head.N) + 1) + size_t(j);
      if (values != nullptr) {
        double* line = values + row * size_t(r.header.columnCount);
        const std::pair<int, double> columns[] = {
            {7, t.effective}, {8, t.q},       {10, t.seQ},          {11, t.survival},        {13, t.seSurvival},
            {14, t.hazard},   {15, t.seHazard}, {16, t.density}, {17, t.seDensity}, {18, t.medianResidual},
            {19, t.seMedianResidual}};
        for (const auto& [column, value] : columns)
          if (r.header.columnSet & (1u << column)) line[ColumnIndex(r.header.columnSet, column)] = value;
      }
      if (ints != nullptr) {
        SInt32* line = ints + row * size_t(r.intColumnCount);
        const std::pair<int, SInt32> columns[] = {{4, t.entering}, {5, t.withdrawn}, {6, t.failing}};
        for (const auto& [column, value] : columns)
          if (r.intColumnSet & (1u << column)) line[ColumnIndex(r.intColumnSet, column)] = value;
      }
    }
    at += size_t(count);
    ++leaf;
    StopIfAsked(c);
  }
  NPSurvResultRecord* r = NPRecordOf(c.results);
  r->smallestSurvival = extremes.smallestSurvival;
  r->largestSurvivalBelowOne = extremes.largestSurvivalBelowOne;
  if (r->header.columnSet & ((1u << 14) | (1u << 15))) r->largestHazard = extremes.largestHazard;
  if (r->header.columnSet & ((1u << 16) | (1u << 17))) r->largestDensity = extremes.largestDensity;
}

void ComputeSurvivalEstimates(ComputeContext& c, const std::vector<Observation>& obs) {
  const bool lifeTable = SettingsOf(c.rep).estimator == kLifeTable;
  NPSurvResultRecord head = *NPRecordOf(c.results);
  const SInt32 rows = lifeTable ? (SInt32(head.N) + 1) * head.leafCells : SInt32(CellsOf(c.results)[0].usable);
  UInt32 F = 0, I = 0;
  SInt16 fc = 0, ic = 0;
  if (lifeTable) LifeTableColumns(c.rep, &F, &fc, &I, &ic);
  else ProductLimitColumns(c.rep, &F, &fc, &I, &ic);
  NPSurvResultRecord* r = NPRecordOf(c.results);
  if (r->header.values != nullptr && (F & ~r->header.columnSet) != 0) {
    DisposePackedHandle(&r->header.values);
    r->header.columnCount = 0;
    r->header.columnSet = 0;
  }
  if (r->intValues != nullptr && (I & ~r->intColumnSet) != 0) {
    DisposePackedHandle(&r->intValues);
    r->intColumnCount = 0;
    r->intColumnSet = 0;
  }
  const bool makeFloat = fc > 0 && r->header.values == nullptr;
  const bool makeInt = ic > 0 && r->intValues == nullptr;
  if (!makeFloat && !makeInt) return;
  SetAnalysisNote(kSurvNotesList, kNoteEstimates);
  NPFlags(c)[kFlagEstimates] = 1;
  /* The product-limit estimates write every cell of their columns; the
     life table's rows leave some empty. */
  auto newValues = [lifeTable](Size bytes) { return lifeTable ? NiceNewHandleClear(bytes) : NiceNewHandle(bytes); };
  if (makeFloat) {
    Handle h = newValues(std::max<Size>(Size(rows) * fc * 8, 1));
    if (h == nullptr) FailComputation(c, kAnalysisNoMemory);
    r = NPRecordOf(c.results);
    r->header.values = h;
    r->header.columnCount = fc;
    r->header.columnSet = F;
  }
  if (makeInt) {
    Handle h = newValues(std::max<Size>(Size(rows) * ic * 4, 1));
    if (h == nullptr) FailComputation(c, kAnalysisNoMemory);
    r = NPRecordOf(c.results);
    r->intValues = h;
    r->intColumnCount = ic;
    r->intColumnSet = I;
  }
  if (lifeTable) LifeTableEstimates(c, obs);
  else ProductLimitEstimates(c, obs);
}

/* ---- Quantiles ---- */

void ProductLimitQuantiles(ComputeContext& c, const std::vector<Observation>& obs, const std::vector<SInt32>& counts) {
  const NPSurvResultRecord head = *NPRecordOf(c.results);
  size_t at = 0;
  for (SInt32 k = 0; k < head.leafCells; ++k) {
    const SInt32 count = counts[size_t(k)];
    const NPSurvResultRecord r = *NPRecordOf(c.results);
    std::vector<double> survival(static_cast<size_t>(count));
    const double* values = reinterpret_cast<const double*>(*r.header.values);
    const int column = ColumnIndex(r.header.columnSet, 4);
    for (SInt32 i = 0; i < count; ++i)
      survival[size_t(i)] = values[(at + size_t(i)) * size_t(r.header.columnCount) + size_t(column)];
    const Quartiles qs = ProductLimitQuartiles(obs.data() + at, count, survival.data());
    PLQuantileRecord rec{};
    for (int i = 0; i < 3; ++i) rec.time[i][0] = qs.time[i], rec.time[i][1] = qs.se[i];
    rec.mean = qs.mean;
    rec.seMean = qs.seMean;
    rec.lastCensored = qs.lastCensored;
    reinterpret_cast<PLQuantileRecord*>(*NPRecordOf(c.results)->quantiles)[k] = rec;
    at += size_t(count);
    StopIfAsked(c);
  }
}

/* The quartiles interpolate within the interval where the survival at its
   start crosses each level; the intervals' rows are made again from the
   run, as the estimates made them. */
void LifeTableQuantiles(ComputeContext& c, const std::vector<Observation>& obs, const std::vector<SInt32>& counts) {
  const NPSurvResultRecord head = *NPRecordOf(c.results);
  std::vector<LifeTableRow> rows(size_t(head.N) + 1);
  size_t at = 0;
  for (SInt32 k = 0; k < head.leafCells; ++k) {
    const SInt32 count = counts[size_t(k)];
    CurveExtremes scratch;
    LifeTableCell(obs.data() + at, count, head.N, head.width, rows.data(), &scratch);
    double time[3], se[3];
    LifeTableQuartiles(rows.data(), head.N, head.width, time, se);
    LTQuantileRecord rec{};
    for (int i = 0; i < 3; ++i) rec.time[i][0] = time[i], rec.time[i][1] = se[i];
    reinterpret_cast<LTQuantileRecord*>(*NPRecordOf(c.results)->quantiles)[k] = rec;
    at += size_t(count);
    StopIfAsked(c);
  }
}

OMStatus ComputeSurvivalQuantiles(ComputeContext& c, const std::vector<Observation>& obs) {
  if (NPRecordOf(c.results)->quantiles != nullptr || !DisplayIsRequested(&RepOf(c.rep)->requests, kNPQuartiles)) return kOMDone;
  SetAnalysisNote(kNPNotesList, kNoteQuantiles);
  NPFlags(c)[kFlagQuantiles] = 1;
  const bool lifeTable = SettingsOf(c.rep).estimator == kLifeTable;
  const NPSurvResultRecord head = *NPRecordOf(c.results);
  const Size each = lifeTable ? sizeof(LTQuantileRecord) : sizeof(PLQuantileRecord);
  Handle q = NiceNewHandleClear(std::max<Size>(Size(head.leafCells) * each, 1));
  if (q == nullptr) return kAnalysisNoMemory;
  NPRecordOf(c.results)->quantiles = q;
  const std::vector<SInt32> counts = LeafCounts(c.results);
  if (lifeTable) LifeTableQuantiles(c, obs, counts);
  else ProductLimitQuantiles(c, obs, counts);
  return kOMDone;
}

/* ---- Group tests ---- */

bool IsNumericType(UInt32 type) {
  switch (type) {
    case kShortType:
    case kLongType:
    case kExtendedType:
    case kCurrencyType:
    case kDateType:
    case kSingleType:
    case kDoubleType:
    case kNullType:
    case kLongDateType: return true;
    default: return false;
  }
}

std::vector<double> TrendScores(Handle rep, SInt16 S, bool fromValues) {
  AccessMethod am = RepOf(rep)->accessMethod;
  const SInt16 gi = ReturnVarAccessIndex(am, kRoleGroup, 1);
  const ObjectID variable = gi > 0 ? ReturnAccessVarID(am, gi) : 0;
  if (!fromValues || variable == 0 || !IsNumericType(GetVariableDataType(variable))) return EqualTrendScores(S);
  std::vector<double> scores(static_cast<size_t>(S));
  for (SInt16 s = 1; s <= S; ++s) {
    Finger f{};
    UnOrdValue(variable, s, 1, &f);
    double v = 0;
    if (f.type == kExtendedType || f.type == kCurrencyType) {
      std::memcpy(&v, f.value, 8);
    } else {
      Finger e{};
      e.type = kExtendedType;
      TransValue(&f, &e);
      std::memcpy(&v, e.value, 8);
    }
    scores[size_t(s - 1)] = v;
  }
  return scores;
}

/* What the tests work on: the observations merged stratum by stratum in
   time order, and the trend scores. */
struct GroupTestWorkspace {
  std::vector<Observation> merged;
  std::vector<double> scores;
};

/* Frees the workspace; the tests' way out, with its status. */
OMStatus FailGroupTests(OMStatus status, GroupTestWorkspace& w) {
  std::vector<Observation>().swap(w.merged);
  std::vector<double>().swap(w.scores);
  return status;
}

OMStatus PrepareGroupTests(ComputeContext& c, const std::vector<Observation>& obs, std::vector<Observation>& spare,
                           bool testsWanted, bool pairsWanted, int T, GroupTestWorkspace* w, UInt8* tied) {
  const NPSurvResultRecord head = *NPRecordOf(c.results);
  if (testsWanted) {
    Handle h = NiceNewHandleClear(Size(T) * Size(sizeof(ChiSquareTest)));
    if (h == nullptr) return kAnalysisNoMemory;
    NPRecordOf(c.results)->tests = h;
  }
  if (pairsWanted) {
    Handle h = NiceNewHandleClear(Size(T) * head.G * head.S * Size(sizeof(ObservedExpectedPair)));
    if (h == nullptr) return kAnalysisNoMemory;
    NPRecordOf(c.results)->pairs = h;
  }
  /* The observations keep their group; without a stratum variable all
     lie in stratum 0, so each stratum's groups merge in time order. */
  *tied = MergeGroups(obs, spare, &w->merged) ? 1 : 0;
  const NPSurvSettings s = SettingsOf(c.rep);
  if (testsWanted && s.trend) w->scores = TrendScores(c.rep, head.S, s.scoresFromValues != 0);
  return kOMDone;
}

OMStatus ComputeGroupTests(ComputeContext& c, const std::vector<Observation>& obs, std::vector<Observation>& spare) {
  const NPSurvSettings s = SettingsOf(c.rep);
  const int T = __builtin_popcount(s.tests & 0x1F);
  NPSurvResultRecord head = *NPRecordOf(c.results);
  const bool testsWanted = T >= 1 && head.tests == nullptr;
  const bool pairsWanted = T >= 1 && s.observedExpected && head.pairs == nullptr;
  if (!testsWanted && !pairsWanted) return kOMDone;
  SetAnalysisNote(kNPNotesList, kNoteTests);
  NPFlags(c)[kFlagTests] = testsWanted ? 1 : 0;
  NPFlags(c)[kFlagPairs] = pairsWanted ? 1 : 0;
  if (head.S < 2) return kTooFewGroups;
  if (head.header.groupWithoutFailure) return kCellWithoutFailure;
  GroupTestWorkspace w;
  UInt8 tied = 0;
  const OMStatus prepared = PrepareGroupTests(c, obs, spare, testsWanted, pairsWanted, T, &w, &tied);
  if (prepared != kOMDone) return FailGroupTests(prepared, w);
  /* The general test needs no scores; a trend test without them (the
     settings asked for none) is the general one. */
  const std::vector<double> scores = s.trend ? w.scores : std::vector<double>();
  const int g = HasStratum(head) ? head.G : 0;
  int t = 0;
  for (int bit = 0; bit <= 4; ++bit) {
    if (!(s.tests & (1u << bit))) continue;
    ChiSquare result;
    std::vector<ObservedExpected> pairs(size_t(head.G) * size_t(head.S));
    const int32_t status = RankTest(w.merged, head.S, g, RankWeight(bit), s.rho, scores, &result,
                                    pairsWanted ? pairs.data() : nullptr);
    if (StopComputation()) return FailGroupTests(kAnalysisStopped, w);
    if (status != 0) return FailGroupTests(status, w);
    head = *NPRecordOf(c.results);
    if (testsWanted)
      reinterpret_cast<ChiSquareTest*>(*head.tests)[t] = ChiSquareTest{UInt32(result.df), result.chiSquare, result.p};
    if (pairsWanted)
      for (size_t i = 0; i < pairs.size(); ++i)
        reinterpret_cast<ObservedExpectedPair*>(*head.pairs)[size_t(t) * pairs.size() + i] =
            ObservedExpectedPair{pairs[i].observed, pairs[i].expected};
    ++t;
  }
  return FailGroupTests(kOMDone, w);
}

}  // namespace

SInt32 LeafCellIndex(Handle record, SInt32 k) {
  const NPSurvResultRecord r = *NPRecordOf(record);
  const SInt32 g = HasStratum(r) ? k / r.S + 1 : 0;
  const SInt32 s = HasGroup(r) ? k % r.S + 1 : 0;
  return (HasGroup(r) ? r.S + 1 : 1) * g + s;
}

std::vector<Observation> ObservationsOf(Handle record) {
  std::vector<Observation> obs;
  if (record == nullptr || *record == nullptr) return obs;
  const NPSurvResultRecord r = *NPRecordOf(record);
  if (r.header.rows == nullptr) return obs;
  const size_t n = size_t(GetHandleSize(r.header.rows)) / sizeof(SurvivalRowRecord);
  ReserveFresh(obs, n);
  obs.resize(n);
  const SurvivalRowRecord* rows = reinterpret_cast<const SurvivalRowRecord*>(*r.header.rows);
  size_t at = 0;
  for (SInt32 k = 0; k < r.leafCells && at < n; ++k) {
    const SInt16 g = HasStratum(r) ? SInt16(k / r.S + 1) : 0;
    const SInt16 s = HasGroup(r) ? SInt16(k % r.S + 1) : 0;
    const SInt32 count = CellsOf(record)[LeafCellIndex(record, k)].usable;
    for (SInt32 i = 0; i < count && at < n; ++i, ++at)
      obs[at] = Observation{rows[at].row, rows[at].time, rows[at].censored, g, s};
  }
  obs.resize(at);
  return obs;
}

void DisposeNPSurvResultRecord(Handle record) {
  if (record == nullptr || *record == nullptr) return;
  DisposeSurvResultHeader(record);
  if (GetHandleSize(record) < Size(sizeof(NPSurvResultRecord))) return;
  NPSurvResultRecord* r = NPRecordOf(record);
  Handle parts[] = {r->tests, r->pairs, r->intValues, r->quantiles};
  r->tests = r->pairs = r->intValues = r->quantiles = nullptr;
  for (Handle h : parts)
    if (h != nullptr) DisposeHandle(h);
}

void ComputeNPSurvival(ComputeContext& c) {
  if (c.privateData == nullptr || GetHandleSize(c.privateData) < 5) FailComputation(c, kAnalysisNoMemory);
  std::vector<Observation> obs, spare;
  if (c.madeResults) {
    NewNPSurvResultRecord(c);
    SetAnalysisNote(kNPNotesList, kNoteComputing);
    ReadNPSurvRows(c, obs, spare);
  } else {
    SetAnalysisNote(kNPNotesList, kNoteComputing);
    obs = ObservationsOf(c.results);
  }
  ComputeSurvivalEstimates(c, obs);
  if (ComputeSurvivalQuantiles(c, obs) == kAnalysisStopped) FailComputation(c, kAnalysisStopped);
  if (ComputeGroupTests(c, obs, spare) == kAnalysisStopped) FailComputation(c, kAnalysisStopped);
}

}  // namespace survival
