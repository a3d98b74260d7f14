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
** The sort is a stable merge sort of (value, companion) pairs, O(n log n)
** with equal values kept in row order, which is also the order the runs
** test counts equal values in.
*/
#include <algorithm>
#include <new>
#include <vector>

#include "plugins/distfree/distfree_rows.h"

namespace distfree {

namespace {

/* 1e9: the tolerance is the range over this. */
constexpr double kTieScale = 1e9;

template <class Companion>
OMStatus SortPairs(double* values, Companion* companion, SInt32 n) {
  struct Pair {
    double value;
    Companion companion;
  };
  std::vector<Pair> pairs;
  try {
    pairs.resize(size_t(n));
  } catch (const std::bad_alloc&) {
    return kAnalysisNoMemory;
  }
  for (SInt32 i = 0; i < n; ++i) pairs[size_t(i)] = Pair{values[i], companion[i]};
  std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.value < b.value; });
  for (SInt32 i = 0; i < n; ++i) {
    values[i] = pairs[size_t(i)].value;
    companion[i] = pairs[size_t(i)].companion;
  }
  return kOMDone;
}

}  // namespace

OMStatus SortWithCompanion(Handle values, Handle companion, SInt32 n, SInt16 companionKind) {
  if (n < 2) return kOMDone;
  double* v = Doubles(values);
  switch (companionKind) {
    case kBitCompanion: {
      std::vector<UInt8> flags;
      try {
        flags.resize(size_t(n));
      } catch (const std::bad_alloc&) {
        return kAnalysisNoMemory;
      }
      UInt8* bits = reinterpret_cast<UInt8*>(*companion);
      for (SInt32 i = 0; i < n; ++i) flags[size_t(i)] = TestBit(bits, i) ? 1 : 0;
      const OMStatus status = SortPairs(v, flags.data(), n);
      if (status != kOMDone) return status;
      bits = reinterpret_cast<UInt8*>(*companion);
      for (SInt32 i = 0; i < n; ++i) flags[size_t(i)] ? SetBit(bits, i) : ClearBit(bits, i);
      return kOMDone;
    }
    case kShortCompanion: return SortPairs(v, reinterpret_cast<SInt16*>(*companion), n);
    case kDoubleCompanion: return SortPairs(v, Doubles(companion), n);
    default: {
      std::sort(v, v + n);
      return kOMDone;
    }
  }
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
