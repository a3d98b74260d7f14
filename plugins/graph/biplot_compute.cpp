/*
** The scatter plot's computation: for every (x, y) pair and, when fitting
** per group, every group of the split variables, the least-squares line
** with its standard errors, and for the curve fits the points sorted by x
** with the fitted curve.
**
** Sums are taken about a centring constant per variable (its mean from the
** column's summary, 0 when there is none) and corrected to the cell's mean
** at the end, so that the sums of squares lose little precision on data far
** from zero; the results equal the textbook formulas up to rounding. The
** rows are read twice at most: the second pass, only for curves, fills
** arrays sized by the first pass's counts.
**
** residualRms is sqrt(SSE / n) (not the usual SSE / (n - 2)); the standard
** errors carry the n / (n - 2) that turns it back into the usual ones.
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "analysis_support.h"
#include "busy_signals.h"
#include "data_access.h"
#include "data_column.h"
#include "data_types.h"
#include "index.h"
#include "memory_wrappers.h"
#include "numeric_helpers.h"
#include "platform/memory/memory.h"
#include "plugins/graph/graph_biplot.h"
#include "plugins/graph/graph_biplot_smoothers.h"

namespace graph_biplot {

using nbplugin::ComputeContext;
using nbplugin::FailComputation;

namespace {

constexpr SInt32 kMaxSubsetCells = 32766;
constexpr AnalysisStatus kTooManyCells = 414;
constexpr SInt16 kPairMode = kPairMatchedOrAll;
constexpr SInt16 kNameItem = 1;

double* Doubles(Handle h) { return reinterpret_cast<double*>(*h); }

/* What both passes need: the access method, the variables' indexes and
   the grouping. */
struct PassState {
  AccessMethod am;
  SubsetInfoHandle subsets;
  bool perGroup;
  SInt16 xCount, yCount, pairCount;
  SInt32 subsetCount;
  Handle levels;              /* IdentifyRowSubset's work handle */
};

/* Access indexes and values of the row, per variable. */
struct RowValues {
  SInt16* xIndex;
  SInt16* yIndex;
  UInt8* xNominal;
  UInt8* yNominal;
  double* x;
  double* y;
  UInt8* xHas;
  UInt8* yHas;
};

void InitCell(BiPlotCell* cell) {
  std::memset(cell, 0, sizeof *cell);
  cell->minX = cell->minY = ReturnBiggestDoubleT();
  cell->maxX = cell->maxY = -ReturnBiggestDoubleT();
}

/* The centring constant of each variable of a role, in access order. */
void Centres(ComputeContext& c, AccessMethod am, SInt16 role, SInt16 count, Handle centres) {
  for (SInt16 k = 1; k <= count; ++k) {
    const ObjectID v = ReturnAccessVarID(am, ReturnVarAccessIndex(am, role, k));
    Handle stats = v == 0 ? nullptr : GetVariablesUnivariates(v);
    double centre = 0;
    if (stats != nullptr && *stats != nullptr && GetHandleSize(stats) >= Size(sizeof(UnivariateStats))) {
      centre = reinterpret_cast<const UnivariateStats*>(*stats)->included.mean;
      if (!std::isfinite(centre)) centre = 0;
    }
    Doubles(centres)[k - 1] = centre;
  }
  if (StopComputation()) FailComputation(c, kAnalysisStopped);
}

/* The row's group (1 without grouping), 0 for a row to skip. */
SInt32 RowGroup(const PassState& s) {
  if (!s.perGroup) return 1;
  const SInt32 g = IdentifyRowSubset(s.subsets, s.am, s.levels, 0);
  return g >= 1 && g <= s.subsetCount ? g : 0;
}

void ReadRow(const PassState& s, RowValues& r) {
  for (SInt16 k = 0; k < s.xCount; ++k)
    r.xHas[k] = !r.xNominal[k] && GetContinuousValue(s.am, r.xIndex[k], &r.x[k]) ? 1 : 0;
  for (SInt16 k = 0; k < s.yCount; ++k)
    r.yHas[k] = !r.yNominal[k] && GetContinuousValue(s.am, r.yIndex[k], &r.y[k]) ? 1 : 0;
}

/* The x and y numbers (0-based) of pair p (1-based). */
void PairMembers(const PassState& s, SInt16 p, SInt16* i, SInt16* j) {
  MapIndexToVarProduct(kPairMode, s.xCount, s.yCount, p, i, j);
  *i -= 1;
  *j -= 1;
}

/* Inlined into the passes, so that a block's sums are taken in registers
   rather than through the cell's memory at every row. */
__attribute__((always_inline)) inline void Accumulate(BiPlotCell* cell, double x, double y, double cx, double cy) {
  if (x < cell->minX) cell->minX = x;
  if (x > cell->maxX) cell->maxX = x;
  if (y < cell->minY) cell->minY = y;
  if (y > cell->maxY) cell->maxY = y;
  cell->n += 1;
  cell->meanX += x;
  cell->sxx += (x - cx) * (x - cx);
  cell->meanY += y;
  cell->syy += (y - cy) * (y - cy);
  cell->sxy += (x - cx) * (y - cy);
}

/* Where the second pass puts a cell's numbers, in row order: x in the
   cell's own x array (nowhere when it shares an earlier cell's), y where
   the fit gathers it from in x order: the spline's second-derivative
   array, free until the spline, else the y array, which the smoothers
   read through a copy. */
double* RowOrderX(const BiPlotCell* cell) { return cell->sharesX ? nullptr : Doubles(cell->xValues); }
double* RowOrderY(const BiPlotCell* cell) {
  return Doubles(cell->curveData != nullptr ? cell->curveData : cell->yValues);
}

/* Uses the row's values (in r) for every pair of group g: the first pass
   accumulates and counts each x variable's values of the group in
   xPresent (groups x xCount) when given, the second stores the points. */
void UseRow(Handle results, const PassState& s, const RowValues& r, const SInt16* pairX, const SInt16* pairY,
            SInt32 g, bool store, SInt32* xPresent) {
  const double* cx = Doubles(ResultsOf(results)->xCentres);
  const double* cy = Doubles(ResultsOf(results)->yCentres);
  BiPlotCell* cells = CellOf(results, (g - 1) * s.pairCount + 1);
  for (SInt16 p = 0; p < s.pairCount; ++p) {
    const SInt16 i = pairX[p], j = pairY[p];
    if (!r.xHas[i] || !r.yHas[j]) continue;
    BiPlotCell* cell = cells + p;
    if (!store) {
      Accumulate(cell, r.x[i], r.y[j], cx[i], cy[j]);
    } else if (cell->pointCount < cell->n) {
      if (double* px = RowOrderX(cell)) px[cell->pointCount] = r.x[i];
      RowOrderY(cell)[cell->pointCount] = r.y[j];
      cell->pointCount += 1;
    }
  }
  if (!store && xPresent != nullptr)
    for (SInt16 i = 0; i < s.xCount; ++i) xPresent[size_t(g - 1) * size_t(s.xCount) + size_t(i)] += r.xHas[i];
}

/* One pass over the rows; the first accumulates (and counts the values of
   each x in xPresent when given), the second stores the points. Answers
   whether any non-excluded row was seen; a pending stop ends it early.
   Without groups the numbers are read a block of rows at a time. */
bool Pass(ComputeContext& c, const PassState& s, RowValues& r, bool store, bool* stopped, SInt32* xPresent) {
  bool seen = false;
  Handle results = c.results;
  std::vector<SInt16> pairX(size_t(s.pairCount)), pairY(size_t(s.pairCount));
  for (SInt16 p = 1; p <= s.pairCount; ++p) PairMembers(s, p, &pairX[size_t(p - 1)], &pairY[size_t(p - 1)]);
  if (!s.perGroup) {
    constexpr SInt32 kBlockRows = 1024;
    /* The numbers read: every continuous x, then every continuous y. */
    std::vector<SInt16> indexes, xSlot(size_t(s.xCount), -1), ySlot(size_t(s.yCount), -1);
    for (SInt16 k = 0; k < s.xCount; ++k)
      if (!r.xNominal[k]) {
        xSlot[size_t(k)] = SInt16(indexes.size());
        indexes.push_back(r.xIndex[k]);
      }
    for (SInt16 k = 0; k < s.yCount; ++k)
      if (!r.yNominal[k]) {
        ySlot[size_t(k)] = SInt16(indexes.size());
        indexes.push_back(r.yIndex[k]);
      }
    const SInt16 width = SInt16(indexes.size());
    std::vector<double> block(size_t(kBlockRows) * size_t(width));
    std::vector<UInt8> flags(static_cast<size_t>(kBlockRows));
    SInt32 got = kBlockRows;
    for (Boolean first = true; got == kBlockRows; first = false) {
      if (StopComputation()) {
        *stopped = true;
        break;
      }
      got = AccessReadContinuousRows(s.am, first, kBlockRows, width, indexes.data(), block.data(), flags.data());
      for (SInt32 row = 0; row < got && !seen; ++row)
        if (!(flags[size_t(row)] & kAccessRowExcluded)) seen = true;
      /* Pair by pair over the block, so that each cell's points are
         written in two runs rather than every cell's at every row (a
         cell's arrays all start at the same place in their pages, and
         many of them written in turn keep evicting one another). */
      BiPlotCell* cells = CellOf(results, 1);
      const double* cx = Doubles(ResultsOf(results)->xCentres);
      const double* cy = Doubles(ResultsOf(results)->yCentres);
      for (SInt16 p = 0; p < s.pairCount; ++p) {
        const SInt16 i = pairX[size_t(p)], j = pairY[size_t(p)];
        const SInt16 xs = xSlot[size_t(i)], ys = ySlot[size_t(j)];
        if (xs < 0 || ys < 0) continue;
        BiPlotCell* cell = cells + p;
        if (!store) {
          /* The sums in a local copy, which the block's values cannot alias. */
          BiPlotCell sums = *cell;
          for (SInt32 row = 0; row < got; ++row) {
            if (flags[size_t(row)] & kAccessRowExcluded) continue;
            const double* v = &block[size_t(row) * size_t(width)];
            if (std::isnan(v[xs]) || std::isnan(v[ys])) continue;
            Accumulate(&sums, v[xs], v[ys], cx[i], cy[j]);
          }
          *cell = sums;
          continue;
        }
        double* px = RowOrderX(cell);
        double* py = RowOrderY(cell);
        SInt32 k = cell->pointCount;
        const SInt32 room = cell->n;
        for (SInt32 row = 0; row < got && k < room; ++row) {
          if (flags[size_t(row)] & kAccessRowExcluded) continue;
          const double* v = &block[size_t(row) * size_t(width)];
          if (std::isnan(v[xs]) || std::isnan(v[ys])) continue;
          if (px != nullptr) px[k] = v[xs];
          py[k] = v[ys];
          ++k;
        }
        cell->pointCount = k;
      }
      if (!store && xPresent != nullptr) {
        for (SInt32 row = 0; row < got; ++row) {
          if (flags[size_t(row)] & kAccessRowExcluded) continue;
          const double* v = &block[size_t(row) * size_t(width)];
          for (SInt16 k = 0; k < s.xCount; ++k) {
            const SInt16 slot = xSlot[size_t(k)];
            if (slot >= 0 && !std::isnan(v[slot])) ++xPresent[k];
          }
        }
      }
    }
    return seen;
  }
  for (Boolean more = AccessFirstRow(s.am); more; more = AccessNextRow(s.am)) {
    if (StopComputation()) {
      *stopped = true;
      break;
    }
    if (IsCurrentRowExcluded(s.am)) continue;
    seen = true;
    const SInt32 g = RowGroup(s);
    if (g == 0) continue;
    ReadRow(s, r);
    UseRow(results, s, r, pairX.data(), pairY.data(), g, store, xPresent);
  }
  return seen;
}

/* Sorting a cell's points by x. A cell can hold a million points, so its
   x are sorted as (x, point number) records by a radix sort of their bits,
   which is stable: equal x keep the order in which the rows came, so the
   first row of a run of equal x is the one a spline keeps (-0 and +0 are
   equal x). The fits then gather y through the records. */
struct SortKey {
  double x;
  SInt32 order;
};

/* Eleven bits of the key a pass, from the lowest: six passes. */
constexpr int kDigitBits = 11;
constexpr int kDigitPasses = 6;
constexpr size_t kDigits = size_t(1) << kDigitBits;

/* x's bits as an unsigned key in the order of the numbers: a negative
   number's bits inverted, a positive one's with the sign set. Adding +0
   turns -0 into the +0 it equals. */
inline UInt64 OrderedBits(double x) {
  const double z = x + 0.0;
  UInt64 bits;
  std::memcpy(&bits, &z, sizeof bits);
  return (bits >> 63) != 0 ? ~bits : bits | (UInt64(1) << 63);
}

/* Work storage of the curve fits, kept from cell to cell and freed on
   every way out: one set serves every cell, so a large computation
   touches its pages once. */
struct CurveWork {
  SmootherWork smoother;
  SmootherWork values;
  /* Two runs of `room` sort records: the records and the radix sort's
     other half. */
  Ptr keys = nullptr;
  SInt32 room = 0;
  std::vector<UInt32> counts = std::vector<UInt32>(kDigitPasses * kDigits);
  ~CurveWork() {
    FreeSmootherWork(&smoother);
    FreeSmootherWork(&values);
    DisposeAndClearPtr(&keys);
  }
  SortKey* Keys() { return reinterpret_cast<SortKey*>(keys); }
};

/* Sorts n records ascending by x, keeping the order of equal x; `spare`
   has room for n records. *sorted is the run the records end in. A user
   stop is polled between passes: 0 or 401. */
OMStatus SortKeys(SortKey* keys, SortKey* spare, SInt32 n, UInt32* counts, SortKey** sorted) {
  *sorted = keys;
  if (n < 2) return kOMDone;
  std::fill(counts, counts + kDigitPasses * kDigits, 0);
  for (SInt32 i = 0; i < n; ++i) {
    const UInt64 key = OrderedBits(keys[i].x);
    for (int p = 0; p < kDigitPasses; ++p) ++counts[size_t(p) * kDigits + ((key >> (p * kDigitBits)) & (kDigits - 1))];
  }
  SortKey* from = keys;
  SortKey* to = spare;
  for (int p = 0; p < kDigitPasses; ++p) {
    if (StopComputation()) return kAnalysisStopped;
    UInt32* count = counts + size_t(p) * kDigits;
    const int shift = p * kDigitBits;
    /* A digit every key shares moves nothing. */
    if (count[(OrderedBits(from[0].x) >> shift) & (kDigits - 1)] == UInt32(n)) continue;
    UInt32 start = 0;
    for (size_t d = 0; d < kDigits; ++d) {
      const UInt32 c = count[d];
      count[d] = start;
      start += c;
    }
    for (SInt32 i = 0; i < n; ++i) to[count[(OrderedBits(from[i].x) >> shift) & (kDigits - 1)]++] = from[i];
    std::swap(from, to);
  }
  *sorted = from;
  return kOMDone;
}

/* Sorts a cell's points by x: the records of its x in row order are
   sorted, for the spline the near-equal x are dropped from them, and the
   kept x are written back in order. *sorted and *kept are the records and
   their count. */
OMStatus OrderCell(BiPlotCell* cell, bool spline, CurveWork* work, const SortKey** sorted, SInt32* kept) {
  const SInt32 n = cell->pointCount;
  double* x = Doubles(cell->xValues);
  SortKey* keys = work->Keys();
  for (SInt32 i = 0; i < n; ++i) keys[i] = SortKey{x[i], i};
  SortKey* out = nullptr;
  const OMStatus status = SortKeys(keys, keys + work->room, n, work->counts.data(), &out);
  if (status != kOMDone) return status;
  SInt32 m = n;
  if (spline)
    m = KeepFirstOfNearEqualX(
        n, [out](SInt32 i) { return out[i].x; }, [out](SInt32 to, SInt32 from) { out[to] = out[from]; });
  for (SInt32 k = 0; k < m; ++k) x[k] = out[k].x;
  *sorted = out;
  *kept = m;
  return kOMDone;
}

/* Puts a cell's y in the order of the first `kept` records, straight from
   where the second pass left them in row order: the spline's
   second-derivative array (the spline's count becomes `kept`), else the y
   array, gathered into `into`. */
void GatherY(BiPlotCell* cell, const SortKey* keys, SInt32 kept, double* into) {
  if (cell->curveData != nullptr) {
    const double* from = Doubles(cell->curveData);
    double* y = Doubles(cell->yValues);
    for (SInt32 k = 0; k < kept; ++k) y[k] = from[keys[k].order];
    cell->pointCount = kept;
    return;
  }
  const double* from = Doubles(cell->yValues);
  for (SInt32 k = 0; k < kept; ++k) into[k] = from[keys[k].order];
}

/* Gathers a cell's y and smooths it (the smooth replaces the y values:
   the smoothers read the gathered copy); answers a status. */
OMStatus SmoothOrdered(BiPlotCell* cell, UInt32 fitKind, double span, const SortKey* keys, SInt32 kept,
                       CurveWork* work) {
  double* copy = SmootherWorkArea(&work->values, kept);
  if (copy == nullptr) return kAnalysisNoMemory;
  GatherY(cell, keys, kept, copy);
  const double* x = Doubles(cell->xValues);
  double* y = Doubles(cell->yValues);
  const SInt16 r = fitKind == kFitLoess ? Loess(x, copy, kept, span, y)
                                        : ThreeSpanSmooth(x, copy, kept, y, &work->smoother);
  if (r == kSmoothNoMemory) return kAnalysisNoMemory;
  if (r == kSmoothStopped) return kAnalysisStopped;
  return kOMDone;
}

/* Fits cell k and the cells that share its x (next[] links them, 0 ends):
   one sort orders them all, and their splines share the terms of x.
   Answers a status. */
OMStatus FitCells(Handle results, SInt32 k, const std::vector<SInt32>& next, UInt32 fitKind, double span,
                  CurveWork* work) {
  BiPlotCell* cell = CellOf(results, k);
  if (cell->xValues == nullptr || cell->yValues == nullptr) return kOMDone;
  const SInt32 n = cell->pointCount;
  /* The cells fitted together; the first pass's counts promised each the
     same rows, and one that did not get them has no curve rather than
     another cell's x. */
  std::vector<SInt32> set{k};
  for (SInt32 f = next[size_t(k)]; f != 0; f = next[size_t(f)]) {
    if (CellOf(results, f)->pointCount == n)
      set.push_back(f);
    else
      CellOf(results, f)->pointCount = 0;
  }
  for (SInt32 c : set)
    for (Handle h : {CellOf(results, c)->xValues, CellOf(results, c)->yValues, CellOf(results, c)->curveData})
      if (h != nullptr) HLock(h);
  OMStatus status = kOMDone;
  const SortKey* keys = nullptr;
  SInt32 kept = 0;
  if (fitKind == kFitSpline) {
    status = OrderCell(cell, true, work, &keys, &kept);
    if (status == kOMDone) {
      std::vector<const double*> ys;
      std::vector<double*> y2s;
      for (SInt32 c : set) {
        BiPlotCell* each = CellOf(results, c);
        GatherY(each, keys, kept, nullptr);
        ys.push_back(Doubles(each->yValues));
        y2s.push_back(Doubles(each->curveData));
      }
      const SInt16 r = set.size() == 1
                           ? SplineSecondDerivatives(Doubles(cell->xValues), ys[0], kept, y2s[0], &work->smoother)
                           : SplineSecondDerivativesOfMany(Doubles(cell->xValues), kept, ys.data(), y2s.data(),
                                                           SInt32(set.size()), &work->smoother);
      if (r != kSmoothDone) status = kAnalysisNoMemory;
    }
  } else {
    status = OrderCell(cell, false, work, &keys, &kept);
    for (size_t i = 0; i < set.size() && status == kOMDone; ++i) {
      if (i > 0 && StopComputation()) status = kAnalysisStopped;
      if (status == kOMDone) status = SmoothOrdered(CellOf(results, set[i]), fitKind, span, keys, kept, work);
    }
  }
  for (SInt32 c : set)
    for (Handle h : {CellOf(results, c)->xValues, CellOf(results, c)->yValues, CellOf(results, c)->curveData})
      if (h != nullptr) HUnlock(h);
  return status;
}

/* Which cells share their x: for each group and x variable, the cells
   that hold a point in every row with a value of that x (the first pass's
   counts in xPresent, groups x xCount) have the same x in the same rows,
   and all but the first take the first one's x array. first[k] is the
   cell whose x cell k takes (0 for its own), next[k] the following cell
   that takes cell k's or its first's (0 for none). */
void ShareX(Handle results, const PassState& s, SInt32 groups, const std::vector<SInt32>& xPresent,
            std::vector<SInt32>& first, std::vector<SInt32>& next) {
  for (SInt32 g = 1; g <= groups; ++g) {
    for (SInt16 i = 0; i < s.xCount; ++i) {
      const SInt32 whole = xPresent[size_t(g - 1) * size_t(s.xCount) + size_t(i)];
      SInt32 head = 0, last = 0;
      for (SInt16 p = 1; p <= s.pairCount; ++p) {
        SInt16 xi = 0, yj = 0;
        PairMembers(s, p, &xi, &yj);
        const SInt32 k = (g - 1) * s.pairCount + p;
        const SInt32 n = CellOf(results, k)->n;
        if (xi != i || n < 2 || n != whole) continue;
        if (head == 0) {
          head = last = k;
          continue;
        }
        first[size_t(k)] = head;
        next[size_t(last)] = k;
        last = k;
      }
    }
  }
}

/* Makes the arrays of every cell, sized by its count: x (or the x of the
   cell it shares them with), y, and for the spline the second
   derivatives. */
void AllocateArrays(ComputeContext& c, UInt32 fitKind, const std::vector<SInt32>& first) {
  const SInt32 cells = ResultsOf(c.results)->cellCount;
  for (SInt32 k = 1; k <= cells; ++k) {
    const Size bytes = Size(std::max<SInt32>(CellOf(c.results, k)->n, 0)) * 8;
    const SInt32 shared = first[size_t(k)];
    Handle xs = shared != 0 ? CellOf(c.results, shared)->xValues : NiceNewHandle(bytes);
    Handle ys = NiceNewHandle(bytes);
    Handle y2 = fitKind == kFitSpline ? NiceNewHandle(bytes) : nullptr;
    BiPlotCell* cell = CellOf(c.results, k);
    cell->xValues = xs;
    cell->sharesX = shared != 0 ? 1 : 0;
    cell->yValues = ys;
    cell->curveData = y2;
    if (xs == nullptr || ys == nullptr || (fitKind == kFitSpline && y2 == nullptr))
      FailComputation(c, kAnalysisNoMemory);
  }
}

/* Work storage of the passes, freed on every way out. */
struct PassStorage {
  Handle block = nullptr;
  ~PassStorage() { DisposeAndClear(&block); }
};

}  // namespace

SInt16 PairCountOf(SInt16 xCount, SInt16 yCount) {
  return SInt16(std::max<SInt16>(GetNumVarProducts(kPairMode, xCount, yCount), 1));
}

void MakeCellMissing(BiPlotCell* cell) {
  cell->n = 0;
  cell->df = 0;
  double* first = &cell->slope;
  for (int k = 0; k < kCellStatisticCount; ++k) first[k] = ReturnMissingExtended();
}

void FinishBiPlotCell(BiPlotCell* cell, double cx, double cy) {
  if (cell->maxX == cell->minX || cell->minY == cell->maxY || cell->n == 0) {
    MakeCellMissing(cell);
    return;
  }
  const double n = cell->n;
  const double meanX = cell->meanX / n;
  const double meanY = cell->meanY / n;
  const double sxx = cell->sxx - n * (cx - meanX) * (cx - meanX);
  const double syy = cell->syy - n * (cy - meanY) * (cy - meanY);
  const double sxy = cell->sxy - n * (cy - meanY) * (cx - meanX);
  cell->meanX = meanX;
  cell->meanY = meanY;
  cell->sxx = sxx;
  cell->syy = syy;
  cell->sxy = sxy;
  const double b = sxy / sxx;
  cell->slope = b;
  cell->intercept = meanY - b * meanX;
  cell->rSquared = sxy * sxy / (sxx * syy);
  /* Rounding can leave a perfect fit's SSE a hair below zero. */
  const double s = std::sqrt(std::max(syy - sxy * b, 0.0) / n);
  cell->residualRms = s;
  cell->df = cell->n - 2;
  const double dfd = cell->df;
  cell->slopeSe = s * std::sqrt(n / (dfd * sxx));
  cell->interceptSe = s * std::sqrt((n * meanX * meanX + sxx) / (dfd * sxx));
  /* Two points: no standard errors (0 / 0 or x / 0 above). */
  if (cell->df == 0) cell->slopeSe = cell->interceptSe = ReturnMissingExtended();
}

void FreeBiPlotResults(Handle results) {
  if (results == nullptr || *results == nullptr || GetHandleSize(results) < Size(sizeof(BiPlotResults))) return;
  const SInt64 room = (GetHandleSize(results) - Size(sizeof(BiPlotResults))) / Size(sizeof(BiPlotCell));
  const SInt32 cells = SInt32(std::min<SInt64>(std::max<SInt32>(ResultsOf(results)->cellCount, 0), room));
  for (SInt32 k = 1; k <= cells; ++k) {
    BiPlotCell* cell = CellOf(results, k);
    if (cell->sharesX)
      cell->xValues = nullptr;
    else
      DisposeAndClear(&cell->xValues);
    cell->sharesX = 0;
    DisposeAndClear(&cell->yValues);
    DisposeAndClear(&cell->curveData);
    cell->pointCount = 0;
  }
  DisposeAndClear(&ResultsOf(results)->xCentres);
  DisposeAndClear(&ResultsOf(results)->yCentres);
}

void ComputeBiPlot(ComputeContext& c) {
  AnalysisRep* rep = RepOf(c.rep);
  /* Results a former computation left stand. */
  if (!c.madeResults) return;
  const BiPlotSettings settings = *SettingsOf(rep->parameters);
  AccessMethod am = rep->accessMethod;
  const bool split = ReturnAccessUsageCount(am, kRoleSplit) >= 1;
  const bool perGroup = split && settings.fitKind != kFitNone && settings.perGroup != 0;

  /* Set-up: the groups first, so that too many of them fail before any
     storage is taken. */
  SInt32 subsetCount = 1;
  if (split) {
    if (rep->subsetInfo == nullptr) {
      OSErr err = noErr;
      SubsetInfoHandle made = CreateSubsetInfoFromAccessUsage(am, kRoleSplit, &err);
      if (made == nullptr) FailComputation(c, err != noErr ? err : kAnalysisNoMemory);
      RepOf(c.rep)->subsetInfo = made;
    }
    SubsetInfoHandle subsets = RepOf(c.rep)->subsetInfo;
    const OSErr err = LinkSubsetInfoAndAccessMethod(subsets, am, 0, 0, 0, 0);
    if (err != noErr) FailComputation(c, err);
    subsetCount = SubsetCellCount(subsets);
    if (subsetCount > kMaxSubsetCells) FailComputation(c, kTooManyCells);
  }
  if (settings.fitKind == kFitNone) {
    DisposeAndClear(&c.results);
    RepOf(c.rep)->lentResults = nullptr;
    (*c.privateData)[0] = 1;
    return;
  }
  SetAnalysisNote(kBiPlotShell.names, kNameItem);

  PassState s{};
  s.am = am;
  s.subsets = RepOf(c.rep)->subsetInfo;
  s.perGroup = perGroup;
  s.subsetCount = subsetCount;
  s.xCount = ReturnAccessUsageCount(am, kRoleX);
  s.yCount = ReturnAccessUsageCount(am, kRoleY);
  s.pairCount = GetNumVarProducts(kPairMode, s.xCount, s.yCount);
  const SInt64 cellCount = SInt64(s.pairCount) * (perGroup ? subsetCount : 1);
  if (NiceSetHandleSize(c.results, BiPlotResultsSize(cellCount)) != noErr) FailComputation(c, kAnalysisNoMemory);
  std::memset(*c.results, 0, size_t(GetHandleSize(c.results)));
  BiPlotResults* head = ResultsOf(c.results);
  head->subsetCount = SInt16(subsetCount);
  head->xCount = s.xCount;
  head->yCount = s.yCount;
  head->pairCount = s.pairCount;
  head->cellCount = SInt32(cellCount);
  for (SInt32 k = 1; k <= head->cellCount; ++k) {
    InitCell(CellOf(c.results, k));
    if (StopComputation()) FailComputation(c, kAnalysisStopped);
  }
  Handle xc = NiceNewHandleClear(Size(std::max<SInt16>(s.xCount, 1)) * 8);
  Handle yc = NiceNewHandleClear(Size(std::max<SInt16>(s.yCount, 1)) * 8);
  ResultsOf(c.results)->xCentres = xc;
  ResultsOf(c.results)->yCentres = yc;
  if (xc == nullptr || yc == nullptr) FailComputation(c, kAnalysisNoMemory);
  Centres(c, am, kRoleX, s.xCount, xc);
  Centres(c, am, kRoleY, s.yCount, yc);

  /* Per-row work storage: indexes, values and flags of each variable. */
  PassStorage storage;
  const SInt32 vars = s.xCount + s.yCount;
  storage.block = NiceNewHandleClear(Size(vars) * (2 + 8 + 1 + 1) + 16);
  if (storage.block == nullptr) FailComputation(c, kAnalysisNoMemory);
  HLock(storage.block);
  char* base = *storage.block;
  RowValues r{};
  r.x = reinterpret_cast<double*>(base);
  r.y = r.x + s.xCount;
  r.xIndex = reinterpret_cast<SInt16*>(r.y + s.yCount);
  r.yIndex = r.xIndex + s.xCount;
  r.xNominal = reinterpret_cast<UInt8*>(r.yIndex + s.yCount);
  r.yNominal = r.xNominal + s.xCount;
  r.xHas = r.yNominal + s.yCount;
  r.yHas = r.xHas + s.xCount;
  for (SInt16 k = 0; k < s.xCount; ++k) {
    r.xIndex[k] = ReturnVarAccessIndex(am, kRoleX, SInt16(k + 1));
    r.xNominal[k] = GetVarAppearanceFromAccess(am, r.xIndex[k]) != 0 ? 1 : 0;
  }
  for (SInt16 k = 0; k < s.yCount; ++k) {
    r.yIndex[k] = ReturnVarAccessIndex(am, kRoleY, SInt16(k + 1));
    r.yNominal[k] = GetVarAppearanceFromAccess(am, r.yIndex[k]) != 0 ? 1 : 0;
  }

  struct LevelsHandle {
    Handle h = nullptr;
    ~LevelsHandle() { DisposeAndClear(&h); }
  } levels;
  if (perGroup) {
    levels.h = NiceNewHandleClear(Size(std::max<SInt16>(ReturnAccessUsageCount(am, kRoleSplit), 1)) * 2);
    if (levels.h == nullptr) FailComputation(c, kAnalysisNoMemory);
    s.levels = levels.h;
  }

  bool stopped = false;
  const bool curves = settings.fitKind >= kFitSpline && settings.fitKind <= kFitThreeSpan;
  const SInt32 groupCount = perGroup ? subsetCount : 1;
  std::vector<SInt32> xPresent(curves ? size_t(groupCount) * size_t(s.xCount) : 0, 0);
  const bool seen = Pass(c, s, r, false, &stopped, curves ? xPresent.data() : nullptr);
  if (curves && seen && !stopped) {
    const SInt32 cells = ResultsOf(c.results)->cellCount;
    std::vector<SInt32> first(size_t(cells) + 1, 0), next(size_t(cells) + 1, 0);
    ShareX(c.results, s, groupCount, xPresent, first, next);
    AllocateArrays(c, settings.fitKind, first);
    Pass(c, s, r, true, &stopped, nullptr);
    CurveWork work;
    for (SInt32 k = 1; k <= cells; ++k)
      if (first[size_t(k)] == 0) work.room = std::max(work.room, CellOf(c.results, k)->pointCount);
    work.keys = NiceNewPtr(Size(std::max<SInt32>(work.room, 1)) * 2 * Size(sizeof(SortKey)));
    if (work.keys == nullptr) FailComputation(c, kAnalysisNoMemory);
    for (SInt32 k = 1; k <= cells && !stopped; ++k) {
      if (first[size_t(k)] != 0) continue;
      const OMStatus status = FitCells(c.results, k, next, settings.fitKind, settings.loessSpan, &work);
      if (status == kAnalysisStopped) stopped = true;
      else if (status != kOMDone) FailComputation(c, status);
      if (StopComputation()) stopped = true;
    }
  }
  if (stopped) FailComputation(c, kAnalysisStopped);
  if (!seen) FailComputation(c, kAnalysisTooFewRows);

  /* Finishing: a pair with a variable not used as a continuous value
     keeps missing statistics. */
  const SInt32 groups = perGroup ? subsetCount : 1;
  for (SInt16 p = 1; p <= s.pairCount; ++p) {
    SInt16 i = 0, j = 0;
    PairMembers(s, p, &i, &j);
    const bool nominal = r.xNominal[i] || r.yNominal[j];
    if (nominal) ResultsOf(c.results)->nominalPairSeen = 1;
    const double cx = Doubles(ResultsOf(c.results)->xCentres)[i];
    const double cy = Doubles(ResultsOf(c.results)->yCentres)[j];
    for (SInt32 g = 1; g <= groups; ++g) {
      BiPlotCell* cell = CellOf(c.results, (g - 1) * s.pairCount + p);
      if (nominal)
        MakeCellMissing(cell);
      else
        FinishBiPlotCell(cell, cx, cy);
      if (StopComputation()) FailComputation(c, kAnalysisStopped);
    }
  }
  DisposeAndClear(&ResultsOf(c.results)->xCentres);
  DisposeAndClear(&ResultsOf(c.results)->yCentres);
  (*c.privateData)[0] = 1;
}

}  // namespace graph_biplot
