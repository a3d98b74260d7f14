/*
** The univariate plot's computation and its stored results: count, sum,
** mean and standard deviation of each continuous variable, for the whole
** sample or per split group, and the ends mean -/+ error term that the
** plots draw as reference lines.
**
** Over the whole sample no row is read: each variable's column summary
** over its included rows already holds the numbers. Per split group the
** squares are summed about that summary's mean and corrected to the
** group's mean at the end, so groups far from zero keep their precision.
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "analysis_support.h"
#include "busy_signals.h"
#include "data_access.h"
#include "data_column.h"
#include "foundation/missing_values.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "plugins/common/rep_access.h"
#include "plugins/graph/graph_shared.h"
#include "plugins/graph/graph_univariate.h"
#include "probability.h"

namespace graph_univariate {

using nbplugin::RepOf;

using nbplugin::ComputeContext;
using nbplugin::FailComputation;

namespace {

// Fills a handle of cells, numbered from 1 and ordered by split group and then by variable.
// ComputeUniPlot takes one of three paths: without lines it drops the results, over the whole
// sample it copies column summaries, and per group it reads the rows in blocks. Both computing
// paths finish a cell through SetUniCellEnds, which needs count, mean and sd in place.
// WriteUniResults and ReadUniResults must keep the same field order.
constexpr AnalysisStatus kTooManyCells = 414;
constexpr SInt16 kNameItem = 1;
constexpr UInt32 kStoredFloatFormat = 2;
constexpr UInt32 kReservedHeadBytes = 24;
// Four bytes of count, two skipped words of four and five doubles of eight: 4 + 8 + 40 = 52. It
// must follow any change to what WriteUniResults puts out per cell.
constexpr SInt32 kCellStoredBytes = 52;
constexpr UInt32 kContinuousAppearance = 0;
constexpr SInt32 kBlockRows = 1024;

// Count is 0 and the other five fields are missing, since a zeroed cell would pass for a real mean
// of 0.
void MissingCell(UniPlotCell* cell) {
  const double missing = ReturnMissingExtended();
  *cell = UniPlotCell{0, missing, missing, missing, missing, missing};
}

}  // namespace

// Returns the distance from the mean to either end. With n = 25 and sd = 10, a value of 2 gives 20
// for kErrorSd and 2 * 10 / 5 = 4 for kErrorSe. For kErrorT the value is a fraction: 0.95 looks up
// t at 0.05 with 24 degrees of freedom.
double UniErrorTerm(SInt32 n, double sd, SInt32 kind, double value) {
  switch (kind) {
    case kErrorSd: return value * sd;
    case kErrorSe: return n >= 1 ? value * sd / std::sqrt(double(n)) : ReturnMissingExtended();
    case kErrorT:
      /* One value has no degrees of freedom, and no sd to scale. */
      if (n < 2 || IsMissingExtended(sd)) return ReturnMissingExtended();
      return QuickReturnT(1 - value, n - 1) * sd / std::sqrt(double(n));
    default: return 0;
  }
}

// Uses only the cell's own numbers, so new ends need no data: mean 50 and term 4 give 46 and 54.
void SetUniCellEnds(UniPlotCell* cell, SInt32 kind, double value) {
  const double term = UniErrorTerm(cell->count, cell->sd, kind, value);
  cell->lower = cell->mean - term;
  cell->upper = cell->mean + term;
}

// Each of the three paths sets the first private byte to 1. The split groups are prepared before
// the test for lines, so a split plot has its subset info even when no results are made.
void ComputeUniPlot(ComputeContext& c) {
  /* Results a former computation left stand until they are tossed. */
  if (!c.madeResults) return;
  AnalysisRep* rep = RepOf(c.rep);
  AccessMethod am = rep->accessMethod;
  const UniPlotSettings settings = *UniSettingsOf(rep->parameters);
  const bool split = ReturnAccessUsageCount(am, kRoleSplitBy) >= 1;
  const bool perSubset = split && settings.showErrorTerms && settings.perSubset;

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
  if (!settings.showErrorTerms) {
    /* Without lines there is nothing to compute: no results. */
    DisposeAndClear(&c.results);
    RepOf(c.rep)->lentResults = nullptr;
    (*c.privateData)[0] = 1;
    return;
  }

  const SInt16 varCount = ReturnAccessUsageCount(am, kRoleValues);
  // Multiplied in 64 bits so that the product cannot overflow before it is tested. Three groups
  // and two variables give 6 cells per group, but 2 over the whole sample.
  const SInt64 cellCount = perSubset ? SInt64(subsetCount) * varCount : varCount;
  if (cellCount > kMaxCells * SInt64(32767) || NiceSetHandleSize(c.results, UniResultsSize(cellCount)) != noErr)
    FailComputation(c, kAnalysisNoMemory);
  // The row loop adds to count, sum and sd, so they must start from zero.
  std::memset(*c.results, 0, size_t(UniResultsSize(cellCount)));
  UniPlotResults* head = UniResultsOf(c.results);
  head->subsetCount = SInt16(subsetCount);
  head->varCount = varCount;
  head->cellCount = SInt32(cellCount);
  SetAnalysisNote(kUniShell.names, kNameItem);

  struct Work {
    Handle h = nullptr;
    ~Work() { DisposeAndClear(&h); }
  } work;
  const SInt16 slots = std::max<SInt16>(varCount, 1);
  // One block holds both arrays, doubles first so that they stay aligned. It is locked because raw
  // pointers into it are used to the end of the function, and slots is at least 1 so its size is
  // never zero.
  work.h = NiceNewHandleClear(Size(slots) * Size(sizeof(double) + sizeof(SInt16)));
  if (work.h == nullptr) FailComputation(c, kAnalysisNoMemory);
  HLock(work.h);
  double* shift = reinterpret_cast<double*>(*work.h);
  SInt16* index = reinterpret_cast<SInt16*>(shift + slots);
  for (SInt16 v = 0; v < varCount; ++v) index[v] = ReturnVarAccessIndex(am, kRoleValues, SInt16(v + 1));
  auto nominal = [&](SInt16 v) { return GetVarAppearanceFromAccess(am, index[v]) != kContinuousAppearance; };

  if (!perSubset) {
    SInt32 total = 0;
    for (SInt16 v = 0; v < varCount; ++v) {
      UniPlotCell* cell = UniCellAt(c.results, v + 1);
      // A nominal variable still takes up a cell, so that cell v + 1 stays the cell of variable v.
      if (nominal(v)) {
        UniResultsOf(c.results)->hasNominalVariable = 1;
        MissingCell(cell);
        continue;
      }
      Handle stats = nullptr;
      const UnivariateBlock* u = graph::IncludedSummaryOf(ReturnAccessVarID(am, index[v]), &stats);
      if (u == nullptr || u->count < 1) {
        MissingCell(cell);
        continue;
      }
      cell->count = u->count;
      cell->sum = u->sum;
      cell->mean = u->mean;
      cell->sd = u->count >= 2 ? u->standardDeviation : ReturnMissingExtended();
      SetUniCellEnds(cell, settings.errorBarKind, settings.errorBarValue);
      total += u->count;
    }
    (*c.privateData)[0] = 1;
    // Fails only if no variable contributed a value; one empty variable among others just gets a
    // missing cell.
    if (total < 1) FailWithStatus(c.fail, kAnalysisTooFewRows);
    return;
  }

  for (SInt16 v = 0; v < varCount; ++v) {
    Handle stats = nullptr;
    const UnivariateBlock* u = graph::IncludedSummaryOf(ReturnAccessVarID(am, index[v]), &stats);
    shift[v] = u != nullptr && std::isfinite(u->mean) ? u->mean : 0;
  }
  for (SInt32 s = 0; s < subsetCount; ++s) {
    if ((s & 0xFF) == 0 && StopComputation()) FailComputation(c, kAnalysisStopped);
    // Until the final pass, mean holds the shift and sd the sum of squares about it. The shift is
    // the variable's overall mean, or 0 if that is not finite.
    for (SInt16 v = 0; v < varCount; ++v) UniCellAt(c.results, s * varCount + v + 1)->mean = shift[v];
  }
  SubsetInfoHandle splitInfo = RepOf(c.rep)->subsetInfo;
  /* Only the continuous variables are read; slot[k] is the variable of the
     k-th number of a row. */
  std::vector<SInt16> numbers, slot;
  for (SInt16 v = 0; v < varCount; ++v)
    if (!nominal(v)) {
      numbers.push_back(index[v]);
      slot.push_back(v);
    }
  const size_t width = numbers.size();
  std::vector<double> x(size_t(kBlockRows) * std::max<size_t>(width, 1));
  std::vector<UInt8> flags(size_t{kBlockRows});
  std::vector<SInt32> rowCells(size_t{kBlockRows}, 0);
  bool seen = false;
  for (Boolean first = true;; first = false) {
    if (StopComputation()) FailComputation(c, kAnalysisStopped);
    const SInt32 got = AccessReadRowCells(am, first, kBlockRows, SInt16(width), numbers.data(), x.data(), flags.data(),
                                          splitInfo, 0, rowCells.data(), 0, nullptr, nullptr);
    for (SInt32 r = 0; r < got; ++r) {
      if ((flags[size_t(r)] & kAccessRowExcluded) != 0) continue;
      seen = true;
      const SInt32 s = rowCells[size_t(r)];
      // Such a row lies in no group, yet it has already counted as seen, so it does not lead to
      // the too-few-rows failure.
      if (s < 1 || s > subsetCount) continue;
      // First cell of the row's group: with two variables, group 3 starts at cell 2 * 2 + 1 = 5.
      UniPlotCell* row = UniCellAt(c.results, (s - 1) * varCount + 1);
      const double* values = &x[size_t(r) * width];
      for (size_t k = 0; k < width; ++k) {
        const double value = values[k];
        // Drops this one value only; the row's other variables still count.
        if (std::isnan(value)) continue;
        UniPlotCell& cell = row[slot[k]];
        cell.count += 1;
        cell.sum += value;
        const double d = value - shift[slot[k]];
        cell.sd += d * d;
      }
    }
    // A short block ends the data. With exactly 2048 rows a third read returns 0 and stops the
    // loop.
    if (got < kBlockRows) break;
  }
  if (!seen) FailComputation(c, kAnalysisTooFewRows);
  const double missing = ReturnMissingExtended();
  for (SInt16 v = 0; v < varCount; ++v) {
    const bool isNominal = nominal(v);
    if (isNominal) UniResultsOf(c.results)->hasNominalVariable = 1;
    for (SInt32 s = 0; s < subsetCount; ++s) {
      UniPlotCell* cell = UniCellAt(c.results, s * varCount + v + 1);
      const SInt32 n = cell->count;
      if (isNominal || n < 1) {
        MissingCell(cell);
        continue;
      }
      const double mean = cell->sum / n;
      // cell->mean is still the shift here, so it must not be overwritten earlier. Values 11 and
      // 13 with shift 10 have sum 24, mean 12 and squares 1 + 9 = 10; d is -2, so ss is 10 - 2 * 4
      // = 2 and sd is the root of 2 / 1. The floor of 0 catches a slightly negative result from
      // rounding.
      const double d = cell->mean - mean;
      const double ss = std::max(0.0, cell->sd - n * d * d);
      cell->sd = n >= 2 ? std::sqrt(ss / (n - 1)) : missing;
      cell->mean = mean;
      SetUniCellEnds(cell, settings.errorBarKind, settings.errorBarValue);
    }
  }
  (*c.privateData)[0] = 1;
}

/* ---- Stored results ---- */

void WriteUniResults(nbplugin::BlockWriter& w, Handle results) {
  const UniPlotResults head = *UniResultsOf(results);
  w.U32(kUniResultsVersion);
  w.U32(kStoredFloatFormat);
  w.U8(head.hasNominalVariable);
  w.U8(0);
  w.I16(head.subsetCount);
  w.I16(head.varCount);
  w.I32(head.cellCount);
  const UInt8 zero[kReservedHeadBytes] = {};
  w.Bytes(zero, kReservedHeadBytes);
  for (SInt32 k = 1; k <= head.cellCount; ++k) {
    // Copied out first, so no pointer into the handle is held during the writer's calls.
    const UniPlotCell cell = *UniCellAt(results, k);
    w.I32(cell.count);
    w.U32(0);
    w.U32(0);
    w.F64(cell.sum);
    w.F64(cell.mean);
    w.F64(cell.sd);
    w.F64(cell.lower);
    w.F64(cell.upper);
  }
}

Handle ReadUniResults(nbplugin::BlockReader& r, ExtFormat format) {
  r.Version({kUniResultsVersion});
  const UInt32 floats = r.U32();
  r.Require(floats == kStoredFloatFormat && format == ExtFormat(kStoredFloatFormat));
  UniPlotResults head{};
  head.hasNominalVariable = r.U8();
  r.U8();
  head.subsetCount = r.I16();
  head.varCount = r.I16();
  head.cellCount = r.I32();
  UInt8 reserved[kReservedHeadBytes];
  r.Bytes(reserved, kReservedHeadBytes);
  /* The cells are one per variable, or one per variable and split group. */
  r.Require(head.subsetCount >= 0 && head.varCount >= 0 && head.cellCount >= 0);
  // With three groups and two variables, 2 or 6 cells pass and 4 do not. The product is taken in
  // 64 bits to avoid overflow.
  r.Require(head.cellCount == head.varCount || SInt64(head.subsetCount) * head.varCount == head.cellCount);
  r.NeedElements(head.cellCount, kCellStoredBytes);
  Handle results = NiceNewHandleClear(UniResultsSize(head.cellCount));
  if (results == nullptr) FailWithStatus(r.Context(), memFullErr);
  // Owns the handle while the cells are read. It watches the variable itself, so setting results
  // to null at the end hands the handle to the caller instead of disposing of it.
  struct Own {
    Handle* h;
    ~Own() {
      if (*h != nullptr) DisposeHandle(*h);
    }
  } own{&results};
  for (SInt32 k = 1; k <= head.cellCount; ++k) {
    UniPlotCell cell{};
    cell.count = r.I32();
    r.U32();
    r.U32();
    cell.sum = r.F64();
    cell.mean = r.F64();
    cell.sd = r.F64();
    cell.lower = r.F64();
    cell.upper = r.F64();
    *UniCellAt(results, k) = cell;
  }
  *UniResultsOf(results) = head;
  Handle out = results;
  results = nullptr;
  return out;
}

}  // namespace graph_univariate
