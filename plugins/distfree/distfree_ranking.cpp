/*
** Ranking for the distribution-free tests: sorting values with a companion
** array, midranks with tie detection, and rank sums by group.
**
** Ties are detected against a tolerance, not by exact equality: two
** neighbouring sorted values are tied when the second exceeds the first
** by no more than (largest - smallest) / 1e9, so values that differ only
** by rounding share a midrank. Each step is compared with its neighbour,
** so a run of ties can span more than the tolerance in all. Midranks are
** exact: a run of length t from position a has rank a + (t - 1) / 2.
**
** The sort is stable, so equal values keep their row order, which is also
** the order the runs test counts equal values in: a least-significant-
** digit radix sort of the values' bit patterns (read as ordered integers)
** for large samples, a merge sort for small ones. The companion follows
** the order found.
*/
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "plugins/distfree/distfree_rows.h"

namespace distfree {

namespace {

/* 1e9: the tolerance is the range over this. */
constexpr double kTieScale = 1e9;

/* Below this many values a merge sort beats the radix sort's fixed cost
   (its four histograms), which matters for the Friedman rows. */
constexpr SInt32 kRadixThreshold = 2048;
constexpr int kRadixBits = 16;
constexpr int kRadixPasses = 64 / kRadixBits;
constexpr size_t kRadixBuckets = size_t(1) << kRadixBits;

/* A key whose unsigned order is the doubles' order: negative values have
   all bits flipped, others only the sign bit. */
UInt64 SortKey(double v) {
  UInt64 bits;
  std::memcpy(&bits, &v, sizeof bits);
  return (bits >> 63) != 0 ? ~bits : bits | (UInt64(1) << 63);
}

/* The order of the values as positions, by a stable least-significant-
   digit radix sort of their keys (four passes of 16 bits, a pass skipped
   when every key has the same digit). */
void RadixOrder(const double* values, SInt32 n, std::vector<UInt32>& order) {
  std::vector<UInt64> keys(static_cast<size_t>(n)), keys2(static_cast<size_t>(n));
  std::vector<UInt32> order2(static_cast<size_t>(n));
  std::vector<UInt32> counts(kRadixPasses * kRadixBuckets, 0);
  order.resize(size_t(n));
  for (SInt32 i = 0; i < n; ++i) {
    const UInt64 k = SortKey(values[i]);
    keys[size_t(i)] = k;
    order[size_t(i)] = UInt32(i);
    for (int p = 0; p < kRadixPasses; ++p) ++counts[size_t(p) * kRadixBuckets + ((k >> (p * kRadixBits)) & 0xFFFF)];
  }
  for (int p = 0; p < kRadixPasses; ++p) {
    UInt32* c = &counts[size_t(p) * kRadixBuckets];
    const int shift = p * kRadixBits;
    if (c[(keys[0] >> shift) & 0xFFFF] == UInt32(n)) continue;
    UInt32 sum = 0;
    for (size_t d = 0; d < kRadixBuckets; ++d) {
      const UInt32 here = c[d];
      c[d] = sum;
      sum += here;
    }
    for (SInt32 i = 0; i < n; ++i) {
      const UInt32 at = c[(keys[size_t(i)] >> shift) & 0xFFFF]++;
      keys2[at] = keys[size_t(i)];
      order2[at] = order[size_t(i)];
    }
    keys.swap(keys2);
    order.swap(order2);
  }
}

/* The order of a few values, by a stable merge sort. */
void MergeOrder(const double* values, SInt32 n, std::vector<UInt32>& order) {
  order.resize(size_t(n));
  for (SInt32 i = 0; i < n; ++i) order[size_t(i)] = UInt32(i);
  std::stable_sort(order.begin(), order.end(), [values](UInt32 a, UInt32 b) { return values[a] < values[b]; });
}

/* Puts `items` in the order given. */
template <class T>
void Permute(T* items, const std::vector<UInt32>& order) {
  const std::vector<T> copy(items, items + order.size());
  for (size_t i = 0; i < order.size(); ++i) items[i] = copy[order[i]];
}

}  // namespace

OMStatus SortWithCompanion(Handle values, Handle companion, SInt32 n, SInt16 companionKind) {
  if (n < 2) return kOMDone;
  try {
    std::vector<UInt32> order;
    if (n < kRadixThreshold) MergeOrder(Doubles(values), n, order);
    else RadixOrder(Doubles(values), n, order);
    Permute(Doubles(values), order);
    switch (companionKind) {
      case kBitCompanion: {
        UInt8* bits = reinterpret_cast<UInt8*>(*companion);
        std::vector<UInt8> flags(static_cast<size_t>(n));
        for (SInt32 i = 0; i < n; ++i) flags[size_t(i)] = TestBit(bits, i) ? 1 : 0;
        Permute(flags.data(), order);
        for (SInt32 i = 0; i < n; ++i) flags[size_t(i)] ? SetBit(bits, i) : ClearBit(bits, i);
        break;
      }
      case kShortCompanion: Permute(reinterpret_cast<SInt16*>(*companion), order); break;
      case kDoubleCompanion: Permute(Doubles(companion), order); break;
      default: break;
    }
  } catch (const std::bad_alloc&) {
    return kAnalysisNoMemory;
  }
  return kOMDone;
}

OMStatus RankSortedValues(double* v, SInt32 n, double* tieSum, SInt32* tieGroups, Boolean cubic) {
  *tieSum = 0;
  *tieGroups = 0;
  if (n < 1) return kOMDone;
  const double tol = (v[n - 1] - v[0]) / kTieScale;
  SInt32 runs = 0;
  for (SInt32 a = 0; a < n;) {
    SInt32 end = a + 1;
    while (end < n && v[end] - v[end - 1] <= tol) ++end;
    const double t = double(end - a);
    const double midrank = double(a + 1) + (t - 1) / 2;
    for (SInt32 i = a; i < end; ++i) v[i] = midrank;
    if (t > 1) {
      ++*tieGroups;
      *tieSum += cubic ? t * t * t - t : t * t - t;
    }
    a = end;
    if (++runs % kStopPollRows == 0 && StopComputation()) return kAnalysisStopped;
  }
  return kOMDone;
}

OMStatus RankWithTies(Handle values, SInt32 n, double* tieSum, SInt32* tieGroups, Boolean cubic) {
  return RankSortedValues(Doubles(values), n, tieSum, tieGroups, cubic);
}

OMStatus GroupRankSums(Handle ranks, Handle bits, SInt32 n, RankGroup groups[2]) {
  groups[0] = RankGroup{0, 0, 0};
  groups[1] = RankGroup{0, 0, 0};
  const double* r = Doubles(ranks);
  const UInt8* b = reinterpret_cast<const UInt8*>(*bits);
  for (SInt32 i = 0; i < n; ++i) {
    RankGroup& g = groups[TestBit(b, i) ? 1 : 0];
    ++g.count;
    g.rankSum += r[i];
    if ((i + 1) % kStopPollRows == 0 && StopComputation()) return kAnalysisStopped;
  }
  for (int j = 0; j < 2; ++j) groups[j].meanRank = groups[j].count > 0 ? groups[j].rankSum / groups[j].count : Missing();
  return kOMDone;
}

OMStatus LevelRankSums(Handle ranks, Handle levels, SInt32 n, SInt16 k, RankGroup* groups) {
  for (SInt16 j = 0; j < k; ++j) groups[j] = RankGroup{0, 0, 0};
  const double* r = Doubles(ranks);
  const SInt16* level = reinterpret_cast<const SInt16*>(*levels);
  for (SInt32 i = 0; i < n; ++i) {
    if (level[i] >= 1 && level[i] <= k) {
      RankGroup& g = groups[level[i] - 1];
      ++g.count;
      g.rankSum += r[i];
    }
    if ((i + 1) % kStopPollRows == 0 && StopComputation()) return kAnalysisStopped;
  }
  for (SInt16 j = 0; j < k; ++j) groups[j].meanRank = groups[j].count > 0 ? groups[j].rankSum / groups[j].count : Missing();
  return kOMDone;
}

double TwoSidedNormal(double z) { return std::isfinite(z) ? ProbNormal(z, 0) : Missing(); }

double ChiSquareP(SInt32 df, double x) { return std::isfinite(x) && df > 0 ? OldProbChi(df, x, 0) : Missing(); }

}  // namespace distfree
