/*
** The Pareto chart's counting, order, stored result and cumulative curve.
**
** Without a count variable or split variables the counts come from the
** category variable's level map (one call per level, no row is read);
** otherwise the rows of the current cell are read in blocks. A row adds
** to its category only when its level lies within the levels counted over
** the included rows: a level beyond them (a row the level count did not
** see) counts as missing, so nothing is written outside the counts.
*/
#include <cmath>
#include <cstring>
#include <vector>

#include "analysis.h"
#include "busy_signals.h"
#include "data_access.h"
#include "index.h"
#include "memory_wrappers.h"
#include "plotted_lines.h"
#include "platform/memory/memory.h"
#include "plugins/qc/qc_pareto.h"

namespace qc {

namespace {

using namespace nbplugin;

constexpr AnalysisStatus kNoUsableRows = 404;
constexpr UInt32 kResultsVersion = 0x00010001;
constexpr UInt32 kHeaderPadding = 24;
constexpr SInt32 kBlockRows = 1024;
constexpr SInt32 kStopPollEvery = 1024;
/* A count outside the long range is no count, as the program's
   conversion of a number to a long makes it missing. */
constexpr double kLongLimit = 2147483647.0;
constexpr SInt64 kCountLimit = 2147483647;

// Follows the results handle afresh at each call. ComputePareto calls it again after its
// allocations and CountCategories after each block read, so neither relies there on a reference
// taken before the block could have moved.
ParetoResults& R(ComputeContext& c) { return *ParetoResultsOf(c.results); }

void MarkComputed(ComputeContext& c) {
  // The flag is written only when the private data has room for a byte. Success and Fail both come
  // through here, so a failed computation is marked as well; the early return for results that
  // already exist leaves the byte alone.
  if (c.privateData != nullptr && *c.privateData != nullptr && GetHandleSize(c.privateData) >= 1)
    **reinterpret_cast<UInt8**>(c.privateData) = 1;
}

[[noreturn]] void Fail(ComputeContext& c, OMStatus status) {
  // The mark has to come first, because FailComputation ends the routine and nothing after it
  // would run.
  MarkComputed(c);
  FailComputation(c, status);
}

/* Adds a weight to a level, keeping every count and the total within
   32 bits: a row that would carry one beyond is left out. */
void Add(ParetoResults& r, SInt32* counts, SInt16 level, SInt64 weight) {
  // Levels count from 1, so a level of 0 or less is dropped here, as is a weight of zero or less.
  if (weight <= 0 || level < 1 || level > r.levelCount) return;
  // The sums are made in 64 bits so that they can be compared with the limit before being
  // narrowed. With a total of 2147483000, a weight of 1000 gives 2147484000, which is over the
  // limit: neither the count nor the total changes, so the total stays the sum of the counts.
  const SInt64 count = SInt64(counts[level - 1]) + weight, total = SInt64(r.total) + weight;
  if (count > kCountLimit || total > kCountLimit) return;
  counts[level - 1] = SInt32(count);
  r.total = SInt32(total);
}

/* Returns true when the user stopped the counting. */
bool CountCategories(ComputeContext& c, AccessMethod am) {
  ParetoResults& r = R(c);
  const bool weighted = r.countIndex >= 1;
  if (!weighted && ReturnAccessUsageCount(am, kRoleSplit) < 1) {
    for (SInt16 level = 1; level <= r.levelCount; ++level) {
      const SInt32 n = ReturnLevelCount(am, r.categoryIndex, level, 1);
      Add(r, ParetoCounts(r), level, n);
      if (level % kStopPollEvery == 0 && StopComputation()) return true;
    }
    return false;
  }
  std::vector<double> values(static_cast<size_t>(kBlockRows));
  std::vector<UInt8> flags(static_cast<size_t>(kBlockRows));
  std::vector<SInt16> levels(static_cast<size_t>(kBlockRows));
  // Local copies, so the addresses given to the row reader do not point into the results block.
  const SInt16 countIndex = r.countIndex, categoryIndex = r.categoryIndex;
  SInt32 sincePoll = 0;
  // The flag is true for the first read only; later passes ask for the rows that follow.
  for (Boolean first = true;; first = false) {
    const SInt32 got = AccessReadRowCells(am, first, kBlockRows, weighted ? 1 : 0, &countIndex, values.data(),
                                          flags.data(), nullptr, 0, nullptr, 1, &categoryIndex, levels.data());
    if (got <= 0) break;
    // The results and the counts pointer are taken again after each read, just before they are
    // written through.
    ParetoResults& now = R(c);
    SInt32* counts = ParetoCounts(now);
    for (SInt32 i = 0; i < got; ++i) {
      if ((flags[size_t(i)] & kAccessRowExcluded) != 0) continue;
      SInt64 weight = 1;
      if (weighted) {
        // In the default rounding mode halves go to the even neighbour: 2.5 counts as 2 and 3.5 as
        // 4. A value of 0.4 becomes 0, which Add then leaves out.
        const double rounded = std::nearbyint(values[size_t(i)]);
        // A NaN fails both comparisons and so gets weight 0, which also keeps it from reaching the
        // integer conversion.
        weight = rounded >= -kLongLimit && rounded <= kLongLimit ? SInt64(rounded) : 0;
      }
      Add(now, counts, levels[size_t(i)], weight);
    }
    sincePoll += got;
    // A full block is as long as the polling interval, so the user's stop is looked for after each
    // full block.
    if (sincePoll >= kStopPollEvery) {
      sincePoll = 0;
      if (StopComputation()) return true;
    }
    // A block that is not full is taken as the last one, which saves a further read.
    if (got < kBlockRows) break;
  }
  return false;
}

struct SortData {
  const SInt32* counts;
  SInt16* order;
};

// Positions a and b count from 1, and so do the levels stored in the order, hence the two
// subtractions. Equal counts give false both ways, so the order among ties is left to the sort.
Boolean Greater(SortRecord* record, SInt32 a, SInt32 b) {
  const SortData& d = *static_cast<const SortData*>(record->context);
  return d.counts[d.order[a - 1] - 1] > d.counts[d.order[b - 1] - 1];
}

void Exchange(SortRecord* record, SInt32 a, SInt32 b) {
  SortData& d = *static_cast<SortData*>(record->context);
  std::swap(d.order[a - 1], d.order[b - 1]);
}

}  // namespace

// Starts from the levels in their own sequence and exchanges only the entries of the order; the
// counts stay indexed by level. Counts of 3, 7 and 5 give the order 2, 3, 1.
void OrderByCount(const SInt32* counts, SInt16* order, SInt16 levelCount) {
  for (SInt16 i = 0; i < levelCount; ++i) order[i] = SInt16(i + 1);
  SortData data{counts, order};
  SortRecord sort{levelCount, Greater, Exchange, &data, 0};
  QuickSort(&sort);
}

void ComputePareto(ComputeContext& c) {
  /* Results that exist are not counted again. */
  if (!c.madeResults) return;
  AccessMethod am = reinterpret_cast<AnalysisRep*>(*c.rep)->accessMethod;
  ParetoResults& r = R(c);
  r.categoryIndex = ReturnVarAccessIndex(am, kRoleNominal, 1);
  r.countIndex = ReturnVarAccessIndex(am, kRoleContinuous, 1);
  r.total = 0;
  r.levelCount = r.categoryIndex >= 1 ? ReturnNumLevels(am, r.categoryIndex, 1) : 0;
  // Without a category variable the level count was set to 0 above, so that case ends here too.
  if (R(c).levelCount < 1) Fail(c, kNoUsableRows);
  const Size n = Size(R(c).levelCount);
  Handle counts = NiceNewHandleClear(n * 4);
  // Each handle is stored before either is tested, so if only one allocation succeeds it already
  // belongs to the results and FreeParetoResults can find it.
  R(c).counts = counts;
  Handle order = NiceNewHandleClear(n * 2);
  R(c).order = order;
  if (counts == nullptr || order == nullptr) Fail(c, kAnalysisNoMemory);
  SetAnalysisNote(kParetoNames, 1);
  const bool stopped = CountCategories(c, am);
  // The stop is tested before the total, so stopping before anything was counted is reported as a
  // stop and not as a lack of rows.
  if (stopped) Fail(c, kAnalysisStopped);
  if (R(c).total < 1) Fail(c, kNoUsableRows);
  // The sort works through plain pointers into both blocks, so they must not move until it has
  // finished.
  HLock(R(c).counts);
  HLock(R(c).order);
  OrderByCount(ParetoCounts(R(c)), ParetoOrder(R(c)), R(c).levelCount);
  HUnlock(R(c).order);
  HUnlock(R(c).counts);
  MarkComputed(c);
}

// Releases the two arrays but not the results block itself, which the caller disposes of
// afterwards, as ReadParetoResults does.
void FreeParetoResults(Handle results) {
  if (results == nullptr || *results == nullptr) return;
  DisposeAndClear(&ParetoResultsOf(results)->counts);
  DisposeAndClear(&ParetoResultsOf(results)->order);
}

void WriteParetoResults(BlockWriter& w, Handle results) {
  const ParetoResults r = *ParetoResultsOf(results);
  // An array is announced as present only if its block is large enough for every level, so the
  // loops below never read past its end. The reader uses these two flags to know which arrays
  // follow, and the order of the fields must match ReadParetoResults.
  const bool counts = r.counts != nullptr && GetHandleSize(r.counts) >= Size(r.levelCount) * 4;
  const bool order = r.order != nullptr && GetHandleSize(r.order) >= Size(r.levelCount) * 2;
  w.U32(kResultsVersion);
  w.I16(r.categoryIndex);
  w.I16(r.countIndex);
  w.I32(r.total);
  w.I16(r.levelCount);
  w.U8(counts ? 1 : 0);
  w.U8(order ? 1 : 0);
  const UInt8 zero[kHeaderPadding] = {};
  w.Bytes(zero, kHeaderPadding);
  for (SInt16 i = 0; counts && i < r.levelCount; ++i) w.I32(reinterpret_cast<const SInt32*>(*r.counts)[i]);
  for (SInt16 i = 0; order && i < r.levelCount; ++i) w.I16(reinterpret_cast<const SInt16*>(*r.order)[i]);
}

Handle ReadParetoResults(BlockReader& r, ExtFormat) {
  r.Version({kResultsVersion});
  ParetoResults p{};
  p.categoryIndex = r.I16();
  p.countIndex = r.I16();
  p.total = r.I32();
  p.levelCount = r.I16();
  const UInt8 hasCounts = r.U8(), hasOrder = r.U8();
  UInt8 zero[kHeaderPadding];
  r.Bytes(zero, kHeaderPadding);
  r.Require(p.levelCount >= 0);
  const SInt64 n = p.levelCount;
  Handle results = nullptr;
  // Releases what has been built so far before reporting. The lines after its calls use the new
  // handles untested, so they depend on FailWithStatus not returning.
  auto fail = [&](OMStatus status) {
    if (results != nullptr) {
      FreeParetoResults(results);
      DisposeHandle(results);
    }
    FailWithStatus(r.Context(), status);
  };
  results = NiceNewHandleClear(sizeof(ParetoResults));
  if (results == nullptr) fail(memFullErr);
  *ParetoResultsOf(results) = p;
  if (hasCounts) {
    Handle h = NiceNewHandle(Size(n) * 4);
    if (h == nullptr) fail(memFullErr);
    // The block is attached before it is filled, so the handler below frees it together with the
    // results if a read throws.
    ParetoResultsOf(results)->counts = h;
    try {
      r.NeedElements(n, 4);
      for (SInt64 i = 0; i < n; ++i) reinterpret_cast<SInt32*>(*h)[i] = r.I32();
    } catch (...) {
      FreeParetoResults(results);
      DisposeHandle(results);
      throw;
    }
  }
  if (hasOrder) {
    Handle h = NiceNewHandle(Size(n) * 2);
    if (h == nullptr) fail(memFullErr);
    ParetoResultsOf(results)->order = h;
    try {
      r.NeedElements(n, 2);
      for (SInt64 i = 0; i < n; ++i) {
        const SInt16 level = r.I16();
        /* The displays index the counts by these. */
        r.Require(level >= 1 && level <= p.levelCount);
        reinterpret_cast<SInt16*>(*h)[i] = level;
      }
    } catch (...) {
      FreeParetoResults(results);
      DisposeHandle(results);
      throw;
    }
  }
  return results;
}

// Each bar covers one unit of x, and the curve rises in a straight line across it. With ordered
// counts 7, 5 and 3, x = 2.5 lies halfway through bar 2: 5 * 0.5 + 7 = 12 - 2.5 = 9.5, or about
// 63.3 percent of 15.
double CumulativeAt(double x, Ptr context) {
  CumulativeCurveContext& k = *reinterpret_cast<CumulativeCurveContext*>(context);
  if (k.results == nullptr || *k.results == nullptr) return 0;
  const ParetoResults& r = *ParetoResultsOf(k.results);
  if (r.counts == nullptr || r.order == nullptr) return 0;
  double value = 0;
  // Written as a negation so that a NaN also gives 0 and never reaches the conversion to an index.
  if (!(x >= 1)) {
    value = 0;
  } else if (x >= double(r.levelCount) + 1) {
    value = r.total;
  } else {
    const SInt16 i = SInt16(std::trunc(x));
    if (i != k.position) {
      // Moving on to the next bar reuses the last running sum; any other jump adds up from the
      // start. The context begins cleared, so a first call within bar 1 takes this path with a sum
      // of 0.
      if (i == k.position + 1) {
        k.before = k.through;
      } else {
        SInt32 sum = 0;
        for (SInt16 p = 1; p < i; ++p) sum += ParetoCounts(r)[ParetoOrder(r)[p - 1] - 1];
        k.before = sum;
      }
      k.count = ParetoCounts(r)[ParetoOrder(r)[i - 1] - 1];
      k.through = k.before + k.count;
      k.position = i;
    }
    value = k.count * (x - i) + k.before;
  }
  return k.percent ? value * k.scale : value;
}

OMStatus ParetoCurveRequest(OMMessage* m) {
  CurveRequestMessage& q = OMArgs<CurveRequestMessage>(m);
  // The answer is emptied first, so every early return below leaves the request without a curve.
  q.evaluator = nullptr;
  q.context = nullptr;
  q.given = 0;
  Handle data = m->data;
  if (data == nullptr || !SetUpCurrentResult(data, nullptr)) return kAnalysisNotAnswered;
  const AnalysisResultData d = *reinterpret_cast<const AnalysisResultData*>(*data);
  Handle parameters = ReturnAnalysisParameters(d.analysis);
  if (q.itemType != kParetoCurve || q.itemNumber != 1 || d.results == nullptr || parameters == nullptr)
    return kOMDone;
  const ParetoResults& r = *ParetoResultsOf(d.results);
  // A total of at least 1 is also what makes the division for the scale valid.
  if (r.counts == nullptr || r.order == nullptr || r.total < 1) return kOMDone;
  Ptr block = NiceNewPtrClear(sizeof(CumulativeCurveContext));
  if (block == nullptr) return kOMDone;
  CumulativeCurveContext& k = *reinterpret_cast<CumulativeCurveContext*>(block);
  k.percent = ParetoSettingsOf(parameters)->barsShowCounts == 0 ? 1 : 0;
  k.scale = 100.0 / r.total;
  // The context borrows the results handle and does not copy the counts, so the results must
  // outlast the curve's use of it.
  k.results = d.results;
  q.evaluator = CumulativeAt;
  q.context = block;
  q.given = 1;
  return kOMDone;
}

OMStatus ParetoCurveRelease(OMMessage* m) {
  CurveReleaseMessage& r = OMArgs<CurveReleaseMessage>(m);
  // Only the context block is freed, since the results belong elsewhere. Clearing the pointer
  // makes a second release of the same message do nothing.
  if (r.block != nullptr) DisposePtr(r.block);
  r.block = nullptr;
  return kOMDone;
}

}  // namespace qc
