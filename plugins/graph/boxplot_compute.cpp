/*
** Finishing a box plot cell: one sort, five percentiles at the positions
** n p + 1/2, the notch, and the values beyond the 10th and 90th
** percentiles as outliers.
*/
#include <cmath>
#include <cstring>

#include "analysis_support.h"
#include "foundation/missing_values.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "plugins/graph/graph_boxplot.h"
#include "plugins/graph/graph_shared.h"

namespace graph_boxplot {

namespace {

double ValueAt(Handle values, SInt32 i) {
  double x = 0;
  std::memcpy(&x, *values + Size(i - 1) * Size(sizeof(double)), sizeof x);
  return x;
}

/* The position n p + 1/2 within 1..n, or 0 outside it. */
SInt32 PositionWithin(SInt32 n, double p) {
  const double h = double(n) * p + 0.5;
  return h >= 1.0 && h <= double(n) ? SInt32(h) : 0;
}

}  // namespace

void FinishBoxCell(BoxCell* cell) {
  if (cell->values == nullptr || *cell->values == nullptr) return;
  const SInt32 n = SInt32(GetHandleSize(cell->values) / Size(sizeof(double)));
  if (n <= 0) return;
  if (n > 1) SortRealArray(cell->values, n);

  const double p10 = CalcOnePercentile(cell->values, n, 0.1);
  const double p90 = CalcOnePercentile(cell->values, n, 0.9);

  /* A value equal to the 10th (90th) percentile belongs to the range, so
     the value at the position's integer part is dropped from the outliers
     unless it lies strictly outside. */
  SInt32 lowCount = 0;
  if (!IsMissingExtended(p10)) {
    lowCount = PositionWithin(n, 0.1);
    if (lowCount > 0 && ValueAt(cell->values, lowCount) >= p10) --lowCount;
  }
  SInt32 highStart = n + 1;
  if (!IsMissingExtended(p90)) {
    const SInt32 k = PositionWithin(n, 0.9);
    if (k > 0) highStart = ValueAt(cell->values, k) <= p90 ? k + 1 : k;
  }
  const SInt32 outlierCount = lowCount + n - highStart + 1;

  Handle stats = NiceNewHandle(Size(kBoxFixedCount + outlierCount) * Size(sizeof(double)));
  if (stats == nullptr) {
    cell->status = kAnalysisNoMemory;
    cell->outlierCount = 0;
    return;
  }

  const double p25 = CalcOnePercentile(cell->values, n, 0.25);
  const double median = CalcOnePercentile(cell->values, n, 0.5);
  const double p75 = CalcOnePercentile(cell->values, n, 0.75);
  const double missing = ReturnMissingExtended();
  const bool notched = !IsMissingExtended(p25) && !IsMissingExtended(p75) && !IsMissingExtended(median);
  const double notch = notched ? (p75 - p25) * kNotchFactor / std::sqrt(double(n)) : 0.0;

  double* out = reinterpret_cast<double*>(*stats);
  out[kBoxP10] = p10;
  out[kBoxP25] = p25;
  out[kBoxNotchLow] = notched ? median - notch : missing;
  out[kBoxMedian] = median;
  out[kBoxNotchHigh] = notched ? median + notch : missing;
  out[kBoxP75] = p75;
  out[kBoxP90] = p90;
  SInt32 at = kBoxFixedCount;
  for (SInt32 i = 1; i <= lowCount; ++i) out[at++] = ValueAt(cell->values, i);
  for (SInt32 i = highStart; i <= n; ++i) out[at++] = ValueAt(cell->values, i);

  cell->boxStats = stats;
  cell->outlierCount = outlierCount;
  DisposeAndClear(&cell->values);
  cell->status = 0;
}

}  // namespace graph_boxplot

namespace graph_boxplot {

OSErr DropEmptyBoxGroups(Handle results, SubsetInfoHandle split) {
  if (results == nullptr || *results == nullptr || split == nullptr || *split == nullptr) return paramErr;
  const BoxPlotResults head = *BoxResultsOf(results);
  const SInt32 groups = reinterpret_cast<SubsetInfo*>(*split)->cellCount;
  const SInt32 per = SInt32(head.groupCount) * head.varCount; /* cells of one split group */
  if (groups < 0 || per < 0 || head.subsetCount != groups || head.cellCount != groups * per ||
      GetHandleSize(results) < BoxPlotResultsSize(head.cellCount))
    return paramErr;

  Handle toGroup = nullptr, toKept = nullptr;
  if (!graph::NewGroupMaps(groups, &toGroup, &toKept)) return kOMComputationOutOfMemory;
  SubsetInfo* s = reinterpret_cast<SubsetInfo*>(*split);
  DisposeAndClear(&s->nonEmptyToCell);
  DisposeAndClear(&s->cellToNonEmpty);
  s->nonEmptyToCell = toGroup;
  s->cellToNonEmpty = toKept;

  SInt32 kept = 0;
  for (SInt32 g = 1; g <= groups; ++g) {
    /* Group g's cells sit where kept group kept + 1 would. */
    const SInt32 first = kept * per + 1;
    bool hasValues = false;
    for (SInt32 i = 0; i < per && !hasValues; ++i) hasValues = BoxCellOf(results, first + i)->values != nullptr;
    if (hasValues) {
      ++kept;
      reinterpret_cast<SInt32*>(*toGroup)[kept - 1] = g;
      reinterpret_cast<SInt32*>(*toKept)[g - 1] = kept;
      continue;
    }
    for (SInt32 i = 0; i < per; ++i) DisposeAndClear(&BoxCellOf(results, first + i)->boxStats);
    const SInt32 following = (groups - g) * per;
    if (following > 0)
      BlockMove(BoxCellOf(results, first + per), BoxCellOf(results, first), Size(following) * Size(sizeof(BoxCell)));
    /* No copy of a moved handle stays behind to be freed twice. */
    std::memset(static_cast<void*>(BoxCellOf(results, first + following)), 0, size_t(per) * sizeof(BoxCell));
  }

  s = reinterpret_cast<SubsetInfo*>(*split);
  s->nonEmptyCount = kept;
  BoxPlotResults* r = BoxResultsOf(results);
  r->subsetCount = SInt16(kept);
  r->cellCount = kept * per;
  if (kept < groups) {
    NiceSetHandleSize(s->nonEmptyToCell, Size(kept < 1 ? 1 : kept) * 4);
    NiceSetHandleSize(results, BoxPlotResultsSize(r->cellCount));
  } else {
    DisposeAndClear(&s->nonEmptyToCell);
    DisposeAndClear(&s->cellToNonEmpty);
  }
  return 0;
}

}  // namespace graph_boxplot
