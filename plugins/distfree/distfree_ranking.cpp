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
** the order the runs test counts equal values in: the program's radix sort
** of the values' bit patterns (read as ordered integers) for large
** samples, carrying the companion with the keys, and a merge sort for
** small ones.
*/
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "analysis_support.h"
#include "plugins/distfree/distfree_rows.h"

namespace distfree {

namespace {

/* 1e9: the tolerance is the range over this. */
constexpr double kTieScale = 1e9;

/* Below this many values a merge sort beats the radix sort's fixed cost
   (its digit counts), which matters for the Friedman rows. */
constexpr SInt32 kRadixThreshold = 2048;

struct NoPayload {};

/* Sorts the values in place by the program's stable radix sort of their
   bits, moving the payload (when there is one) with them, in the space's
   buffers so that no memory is taken but the space's. */
template <class P>
void RadixSort(double* values, P* payload, SInt32 n, SortSpace& space) {
  constexpr bool kPayload = !std::is_same_v<P, NoPayload>;
  const size_t count = size_t(n);
  double* keys2 = space.Keys(count);
  void* moved = nullptr;
  if constexpr (kPayload) moved = space.Payload(count * sizeof(P));
  const size_t payloadSize = kPayload ? sizeof(P) : 0;
  if (!SortRealsByBits(values, kPayload ? static_cast<void*>(payload) : nullptr, payloadSize, count, keys2, moved))
    throw std::bad_alloc();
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

/* A few values and their companion, by the merge sort. */
template <class P>
void SmallSort(double* values, P* payload, SInt32 n) {
  std::vector<UInt32> order;
  MergeOrder(values, n, order);
  Permute(values, order);
  if constexpr (!std::is_same_v<P, NoPayload>) Permute(payload, order);
}

template <class P>
void SortPairs(double* values, P* payload, SInt32 n, SortSpace& space) {
  if (n < kRadixThreshold) SmallSort(values, payload, n);
  else RadixSort(values, payload, n, space);
}

}  // namespace

void* SortSpace::Buffer(Slot slot, size_t bytes) {
  if (bytes_[slot] < bytes) {
    /* The old block goes first, so the two never coexist; a failed
       allocation leaves the slot empty. */
    buffers_[slot].reset();
    bytes_[slot] = 0;
    buffers_[slot].reset(new UInt8[bytes]);
    bytes_[slot] = bytes;
  }
  return buffers_[slot].get();
}

size_t SortSpace::Bytes() const {
  size_t sum = 0;
  for (size_t b : bytes_) sum += b;
  return sum;
}

namespace {

/* The space kept between calculations, and the most it may hold: enough
   for the pairs of ten million rows. */
SortSpace gKeptSpace;
constexpr size_t kMostKeptBytes = size_t(320) << 20;
Handle gKeptOwner = nullptr;

}  // namespace

SortSpace TakeSortSpace() { return std::move(gKeptSpace); }

void KeepSortSpace(SortSpace space) {
  if (space.Bytes() <= kMostKeptBytes && space.Bytes() >= gKeptSpace.Bytes()) gKeptSpace = std::move(space);
}

void ClaimSortSpace(Handle rep) { gKeptOwner = gKeptSpace.Bytes() > 0 ? rep : nullptr; }

void ReleaseSortSpace(Handle rep) {
  if (rep != nullptr && rep != gKeptOwner) return;
  gKeptSpace = SortSpace();
  gKeptOwner = nullptr;
}

size_t KeptSortSpace(Boolean release) {
  const size_t bytes = gKeptSpace.Bytes();
  if (release) ReleaseSortSpace(nullptr);
  return bytes;
}

OMStatus SortWithCompanion(Handle values, Handle companion, SInt32 n, SInt16 companionKind) {
  SortSpace space = TakeSortSpace();
  const OMStatus status = SortWithCompanion(values, companion, n, companionKind, space);
  KeepSortSpace(std::move(space));
  return status;
}

OMStatus SortWithCompanion(Handle values, Handle companion, SInt32 n, SInt16 companionKind, SortSpace& space) {
  if (n < 2) return kOMDone;
  try {
    double* v = Doubles(values);
    switch (companionKind) {
      case kBitCompanion: {
        /* The bits travel as bytes and are packed again. */
        UInt8* bits = reinterpret_cast<UInt8*>(*companion);
        std::unique_ptr<UInt8[]> flags(new UInt8[size_t(n)]);
        for (SInt32 i = 0; i < n; ++i) flags[size_t(i)] = TestBit(bits, i) ? 1 : 0;
        SortPairs(v, flags.get(), n, space);
        std::fill(bits, bits + BitBytes(n), UInt8(0));
        for (SInt32 i = 0; i < n; ++i)
          if (flags[size_t(i)]) SetBit(bits, i);
        break;
      }
      case kShortCompanion: SortPairs(v, reinterpret_cast<SInt16*>(*companion), n, space); break;
      case kDoubleCompanion: SortPairs(v, Doubles(companion), n, space); break;
      default: SortPairs<NoPayload>(v, nullptr, n, space); break;
    }
  } catch (const std::bad_alloc&) {
    return kAnalysisNoMemory;
  }
  return kOMDone;
}

OMStatus SortPairedDoubles(double* values, double* companion, SInt32 n, SortSpace& space) {
  if (n < 2) return kOMDone;
  try {
    SortPairs(values, companion, n, space);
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
