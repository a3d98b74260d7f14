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
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "analysis_support.h"
#include "foundation/missing_values.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"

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
   passes over its counts. */
constexpr SInt32 kRadixSortFrom = 2048;

/* A double's bits as an unsigned key in the order of the numbers: a
   negative number's bits inverted, a positive one's with the sign set. */
inline UInt64 KeyOf(UInt64 bits) { return (bits >> 63) != 0 ? ~bits : bits | (UInt64(1) << 63); }
inline UInt64 BitsOf(UInt64 key) { return (key >> 63) != 0 ? key & ~(UInt64(1) << 63) : ~key; }

/* Sorts n numbers (no NaN) ascending by their keys, eleven bits a pass
   from the lowest; a pass whose digit is the same for every key moves
   nothing. The keys stand in the numbers' own block, with one block of
   the same size beside it. False, with x untouched, when a value is NaN or
   no room can be had for the second block. */
bool RadixSort(double* x, size_t n) {
  constexpr int kBits = 11, kPasses = 6;
  constexpr size_t kDigits = size_t(1) << kBits;
  for (size_t i = 0; i < n; ++i)
    if (std::isnan(x[i])) return false;
  /* The second block is kept between sorts of up to kKeptKeys numbers:
     fresh memory costs a fault per page at its first touch, which is more
     than a pass over it. */
  constexpr size_t kKeptKeys = size_t(1) << 22;
  thread_local std::unique_ptr<UInt64[]> kept;
  thread_local size_t keptSize = 0;
  std::unique_ptr<UInt64[]> own;
  UInt64* second = nullptr;
  if (n <= kKeptKeys) {
    if (keptSize < n) {
      kept.reset(new (std::nothrow) UInt64[n]);
      keptSize = kept != nullptr ? n : 0;
    }
    second = kept.get();
  } else {
    own.reset(new (std::nothrow) UInt64[n]);
    second = own.get();
  }
  std::unique_ptr<size_t[]> counts(new (std::nothrow) size_t[kDigits * kPasses]());
  if (second == nullptr || counts == nullptr) return false;
  UInt64* keys = reinterpret_cast<UInt64*>(x);
  for (size_t i = 0; i < n; ++i) {
    UInt64 bits;
    std::memcpy(&bits, &x[i], sizeof bits);
    const UInt64 key = KeyOf(bits);
    std::memcpy(&keys[i], &key, sizeof key);
    for (int p = 0; p < kPasses; ++p) ++counts[size_t(p) * kDigits + ((key >> (p * kBits)) & (kDigits - 1))];
  }
  UInt64* from = keys;
  UInt64* to = second;
  for (int p = 0; p < kPasses; ++p) {
    size_t* count = &counts[size_t(p) * kDigits];
    const int shift = p * kBits;
    if (count[(from[0] >> shift) & (kDigits - 1)] == n) continue;
    size_t start = 0;
    for (size_t d = 0; d < kDigits; ++d) {
      const size_t c = count[d];
      count[d] = start;
      start += c;
    }
    for (size_t i = 0; i < n; ++i) to[count[(from[i] >> shift) & (kDigits - 1)]++] = from[i];
    std::swap(from, to);
  }
  if (from != keys) std::memcpy(keys, from, n * sizeof(UInt64));
  for (size_t i = 0; i < n; ++i) {
    const UInt64 bits = BitsOf(keys[i]);
    std::memcpy(&x[i], &bits, sizeof bits);
  }
  return true;
}

}  // namespace

extern "C" void SortRealArray(Handle values, SInt32 n) {
  if (n < 2 || !HoldsDoubles(values, n)) return;
  /* Missing values sort after every number, so that the order is total and
     the numbers of a sample with gaps still come out ascending. Sorted in
     place: the generic sort's two callbacks a comparison cost more than the
     sort of a million values itself. A large sample of numbers only is
     sorted by its bits, in a few linear passes. */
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
