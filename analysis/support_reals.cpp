/*
** Arrays of doubles for the analysis plug-ins: a handle of n doubles that
** grows one value at a time, is sorted in place, and answers percentiles.
**
** CalcOnePercentile: the piecewise-linear sample quantile whose position is
** n p + 1/2 (definition 5 of R. J. Hyndman and Y. Fan, "Sample quantiles in
** statistical packages", The American Statistician 50, 1996). Outside the
** positions 1..n the answer is missing rather than an end value, so a plug-in
** never reports a percentile that the sample cannot support. Exact to the
** rounding of one interpolation.
**
** The handle's size bounds every read: a count larger than the block holds
** is a wrong argument, answered as an empty sample.
*/
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "analysis_support.h"
#include "foundation/missing_values.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "thread_pool.h"

namespace {

/* A position within this many units in the last place of an integer is that
   integer: p is usually a decimal fraction that a double cannot hold, and
   n p may land a hair beside the point that was meant. */
constexpr double kPositionFuzz = 4.0 * 2.220446049250313e-16;

bool HoldsDoubles(Handle h, SInt32 n) {
  return h != nullptr && *h != nullptr && n >= 0 && GetHandleSize(h) >= Size(n) * Size(sizeof(double));
}

double* Doubles(Handle h) { return reinterpret_cast<double*>(*h); }

}  // namespace

extern "C" double CalcOnePercentile(Handle sorted, SInt32 n, double p) {
  if (n < 1 || !HoldsDoubles(sorted, n)) return ReturnMissingExtended();
  const double* x = Doubles(sorted);

  double r = double(n) * p + 0.5;
  const double nearest = std::nearbyint(r);
  if (std::fabs(r - nearest) <= kPositionFuzz * std::fabs(nearest)) r = nearest;
  if (!(r >= 1.0 && r <= double(n))) return ReturnMissingExtended();

  const SInt32 k = SInt32(r);
  const double f = r - double(k);
  const double low = x[k - 1];
  if (k >= n || f == 0.0) return low;
  const double high = x[k];
  /* Equal neighbours give that value itself, not a rounding of it. */
  if (low == high) return low;
  return (1.0 - f) * low + f * high;
}

namespace {

/* Below this many values a comparison sort is as quick as the radix sort's
   passes over its keys. */
constexpr SInt32 kRadixSortFrom = 2048;

/* A double's bits as an unsigned key in the order of the numbers: a
   negative number's bits inverted, a positive one's with the sign set. */
inline UInt64 KeyOf(UInt64 bits) { return (bits >> 63) != 0 ? ~bits : bits | (UInt64(1) << 63); }
inline UInt64 BitsOf(UInt64 key) { return (key >> 63) != 0 ? key & ~(UInt64(1) << 63) : ~key; }

/* Below this many keys a group is put in order by insertion. */
constexpr size_t kInsertionSortTo = 24;
constexpr int kMaxDigitBits = 11;

/* What a sort without a payload carries beside its keys: nothing. */
struct NoPayload {};

/* The keys and the payload that travels with them, side by side; a
   payload of NoPayload is never touched. */
template <class P>
struct Lanes {
  UInt64* keys;
  P* payload;
  Lanes at(size_t i) const {
    if constexpr (std::is_same_v<P, NoPayload>) return Lanes{keys + i, nullptr};
    else return Lanes{keys + i, payload + i};
  }
};

template <class P>
inline void Move(Lanes<P> to, size_t i, Lanes<P> from, size_t j) {
  to.keys[i] = from.keys[j];
  if constexpr (!std::is_same_v<P, NoPayload>) to.payload[i] = from.payload[j];
}

template <class P>
void Copy(Lanes<P> to, Lanes<P> from, size_t n) {
  std::memcpy(to.keys, from.keys, n * sizeof(UInt64));
  if constexpr (!std::is_same_v<P, NoPayload>) std::copy(from.payload, from.payload + n, to.payload);
}

/* Stable: a key moves only past greater ones. */
template <class P>
void InsertionSort(Lanes<P> a, size_t n) {
  for (size_t i = 1; i < n; ++i) {
    const UInt64 key = a.keys[i];
    P carried{};
    if constexpr (!std::is_same_v<P, NoPayload>) carried = a.payload[i];
    size_t j = i;
    for (; j > 0 && a.keys[j - 1] > key; --j) Move(a, j, a, j - 1);
    a.keys[j] = key;
    if constexpr (!std::is_same_v<P, NoPayload>) a.payload[j] = carried;
  }
}

/* From this many keys the groups of the first digit that moves keys are
   ordered on several threads; below it starting them costs more than it
   saves. */
constexpr size_t kThreadedSortFrom = size_t(1) << 18;
constexpr unsigned kMaxSortThreads = 4;

struct KeyGroup {
  size_t from, count;
};

template <class P>
void SortByHighDigits(Lanes<P> src, Lanes<P> dst, size_t n, int bits, UInt64 lo, bool toDst, unsigned threads = 1);

/* Orders the groups a digit dealt, each from dst back into src as the
   caller's loop does, taken in turn by up to `threads` threads. The
   groups share no key, so each comes out as it would on one thread. */
template <class P>
void SortGroupsOnThreads(const std::vector<KeyGroup>& groups, Lanes<P> src, Lanes<P> dst, int bits, UInt64 lo,
                         bool toDst, unsigned threads) {
  (void)nbpool::Run(threads, groups.size(), [&](size_t g) {
    const KeyGroup k = groups[g];
    if (k.count > 1) SortByHighDigits(dst.at(k.from), src.at(k.from), k.count, bits, lo, !toDst);
    else if (!toDst) Move(src, k.from, dst, k.from);
  });
}

/* Orders the n keys of src by their digits from the highest, the keys
   measured from lo and differing only in their low `bits` bits: the keys
   are dealt into dst by a digit of about log2 n bits (at most eleven, so
   the counts and the places written stay in the cache), and each group is
   ordered the same way by the digits below, from dst back into src, down
   to groups small enough for insertion. A digit every key shares moves
   nothing. Dealing keeps the keys' order within a digit and insertion
   moves a key only past greater ones, so equal keys (and their payload)
   keep their order. The result ends in dst when toDst, else in src; the
   other block is scratch. With `threads` above one, a large sample's
   groups go to that many threads (one level only: the groups then run
   alone). */
template <class P>
void SortByHighDigits(Lanes<P> src, Lanes<P> dst, size_t n, int bits, UInt64 lo, bool toDst, unsigned threads) {
  while (n > kInsertionSortTo && bits > 0) {
    const int d = std::min(bits, std::clamp(int(std::bit_width(n)) - 1, 4, kMaxDigitBits));
    const int shift = bits - d;
    const size_t digits = size_t(1) << d;
    const UInt64 mask = digits - 1;
    UInt32 place[size_t(1) << kMaxDigitBits];
    std::fill(place, place + digits, 0u);
    for (size_t i = 0; i < n; ++i) ++place[((src.keys[i] - lo) >> shift) & mask];
    bits = shift;
    if (place[((src.keys[0] - lo) >> shift) & mask] == n) continue;
    UInt32 start = 0;
    for (size_t k = 0; k < digits; ++k) {
      const UInt32 c = place[k];
      place[k] = start;
      start += c;
    }
    for (size_t i = 0; i < n; ++i) Move(dst, place[((src.keys[i] - lo) >> shift) & mask]++, src, i);
    /* place[k] is now the end of group k. */
    if (threads > 1 && n >= kThreadedSortFrom) {
      std::vector<KeyGroup> groups;
      bool listed = true;
      try {
        groups.reserve(digits);
      } catch (...) {
        listed = false;  // no room for the list: the groups in turn below
      }
      if (listed) {
        size_t from = 0;
        for (size_t k = 0; k < digits; ++k) {
          if (place[k] > from) groups.push_back(KeyGroup{from, place[k] - from});
          from = place[k];
        }
        SortGroupsOnThreads(groups, src, dst, bits, lo, toDst, threads);
        return;
      }
    }
    size_t from = 0;
    for (size_t k = 0; k < digits; ++k) {
      const size_t m = place[k] - from;
      if (m > 1) SortByHighDigits(dst.at(from), src.at(from), m, bits, lo, !toDst);
      else if (m == 1 && !toDst) Move(src, from, dst, from);
      from = place[k];
    }
    return;
  }
  if (n > 1) InsertionSort(src, n);
  if (toDst) Copy(dst, src, n);
}

/* The second block of a large sort. Fresh pages cost a fault each at
   their first touch, more than a pass over them, so a block of 4 MB or
   more asks for huge pages over its 2 MB-aligned interior before it is
   written, as the memory layer's large blocks do. Only advice. */
struct FreeKeys {
  void operator()(UInt64* p) const { std::free(p); }
};
using KeyBlock = std::unique_ptr<UInt64[], FreeKeys>;

KeyBlock NewKeyBlock(size_t n) {
  const size_t bytes = n * sizeof(UInt64);
  void* block = std::malloc(bytes);
  if (bytes >= (size_t(4) << 20)) PlatformAdviseHugePages(block, bytes);
  return KeyBlock(static_cast<UInt64*>(block));
}

/* A second block for the keys of n numbers: kept between sorts of up to
   kKeptKeys numbers, since fresh memory costs a fault per page at its
   first touch, which is more than a pass over it; a larger one is the
   caller's own (`own`). Nil when no room can be had. */
UInt64* SecondKeyBlock(size_t n, KeyBlock& own) {
  constexpr size_t kKeptKeys = size_t(1) << 22;
  thread_local KeyBlock kept;
  thread_local size_t keptSize = 0;
  if (n > kKeptKeys) {
    own = NewKeyBlock(n);
    return own.get();
  }
  if (keptSize < n) {
    kept.reset();
    kept = NewKeyBlock(n);
    keptSize = kept != nullptr ? n : 0;
  }
  return kept.get();
}

/* The numbers become their keys in their own block, and back. */
void ToKeys(double* x, size_t n, UInt64* lo, UInt64* hi) {
  UInt64* keys = reinterpret_cast<UInt64*>(x);
  *lo = ~UInt64(0);
  *hi = 0;
  for (size_t i = 0; i < n; ++i) {
    UInt64 bits;
    std::memcpy(&bits, &x[i], sizeof bits);
    const UInt64 key = KeyOf(bits);
    *lo = std::min(*lo, key);
    *hi = std::max(*hi, key);
    std::memcpy(&keys[i], &key, sizeof key);
  }
}

void FromKeys(double* x, size_t n) {
  const UInt64* keys = reinterpret_cast<const UInt64*>(x);
  for (size_t i = 0; i < n; ++i) {
    /* A key turns back into the very bits it was made from. */
    const UInt64 bits = BitsOf(keys[i]);
    std::memcpy(&x[i], &bits, sizeof bits);
  }
}

template <class P>
void SortKeyed(double* x, P* payload, size_t n, UInt64* second, P* secondPayload) {
  UInt64 lo = 0, hi = 0;
  ToKeys(x, n, &lo, &hi);
  if (lo != hi) {
    const unsigned threads = nbpool::ThreadsUpTo(kMaxSortThreads);
    SortByHighDigits(Lanes<P>{reinterpret_cast<UInt64*>(x), payload}, Lanes<P>{second, secondPayload}, n,
                     int(std::bit_width(hi - lo)), lo, false, threads);
  }
  FromKeys(x, n);
}

/* Sorts n numbers (no NaN) ascending by their keys. The keys stand in the
   numbers' own block, with one block of the same size beside it; only the
   bits in which the smallest and largest keys differ are sorted on. False,
   with x untouched, when a value is NaN or no room can be had for the
   second block. */
bool RadixSort(double* x, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (std::isnan(x[i])) return false;
  KeyBlock own;
  UInt64* second = SecondKeyBlock(n, own);
  if (second == nullptr) return false;
  SortKeyed<NoPayload>(x, nullptr, n, second, nullptr);
  return true;
}

}  // namespace

extern "C" Boolean SortRealsByBits(double* values, void* payload, size_t payloadSize, size_t n, void* keyScratch,
                                   void* payloadScratch) {
  if (n < 2) return kTrue;
  if (payloadSize != 0 && payloadSize != 1 && payloadSize != 2 && payloadSize != 8) return kFalse;
  if (payloadSize != 0 && (payload == nullptr || payloadScratch == nullptr)) return kFalse;
  KeyBlock own;
  UInt64* second = keyScratch != nullptr ? static_cast<UInt64*>(keyScratch) : SecondKeyBlock(n, own);
  if (second == nullptr) return kFalse;
  switch (payloadSize) {
    case 1:
      SortKeyed(values, static_cast<UInt8*>(payload), n, second, static_cast<UInt8*>(payloadScratch));
      break;
    case 2:
      SortKeyed(values, static_cast<UInt16*>(payload), n, second, static_cast<UInt16*>(payloadScratch));
      break;
    case 8:
      SortKeyed(values, static_cast<UInt64*>(payload), n, second, static_cast<UInt64*>(payloadScratch));
      break;
    default: SortKeyed<NoPayload>(values, nullptr, n, second, nullptr); break;
  }
  return kTrue;
}

extern "C" void SortRealArray(Handle values, SInt32 n) {
  if (n < 2 || !HoldsDoubles(values, n)) return;
  /* Missing values sort after every number, so that the order is total and
     the numbers of a sample with gaps still come out ascending. Sorted in
     place: the generic sort's two callbacks a comparison cost more than the
     sort of a million values itself. A large sample of numbers only is
     sorted by its bits, highest digits first. */
  double* x = Doubles(values);
  if (n >= kRadixSortFrom && RadixSort(x, size_t(n))) return;
  std::sort(x, x + n, [](double a, double b) { return std::isnan(b) ? !std::isnan(a) : a < b; });
}

extern "C" OSErr UpdateRealArray(Handle* values, double value) {
  if (values == nullptr) return paramErr;
  if (*values == nullptr) {
    Handle made = nullptr;
    if (NicePtrToHand(&value, &made, sizeof value) != noErr) return kSupportNoMemory;
    *values = made;
    return noErr;
  }
  return NicePtrAndHand(&value, *values, sizeof value) == noErr ? OSErr(noErr) : kSupportNoMemory;
}
