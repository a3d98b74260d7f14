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

extern "C" void SortRealArray(Handle values, SInt32 n) {
  if (n < 2 || !HoldsDoubles(values, n)) return;
  /* Missing values sort after every number, so that the order is total and
     the numbers of a sample with gaps still come out ascending. Sorted in
     place: the generic sort's two callbacks a comparison cost more than the
     sort of a million values itself. */
  double* x = Doubles(values);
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
