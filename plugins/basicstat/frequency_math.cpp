/*
** The frequency distribution's numerics: the intervals, the interval of a
** value, the finishing of a cell's counts and the counts a normal
** distribution would give.
**
** Intervals are half-open, [a, b) when the lower bound is included and
** (a, b] when not, the outermost end closed, as R's cut(x, breaks, right,
** include.lowest = TRUE) makes them. Every bound is moved by a tolerance
** of 10^(floor(log10 range) - 10), far below the data's precision, so a
** value lying on a bound up to rounding falls on the side the settings
** choose. Bounds are made by adding the width again and again, under
** round-to-nearest whatever mode the caller left set, so the intervals a
** table shows are the ones the values were counted in.
**
** Expected counts: N (Phi(z_i) - Phi(z_{i-1})) with z the bounds in units
** of the cell's standard deviation (n - 1 divisor) about its mean, Phi the
** normal lower tail (W. J. Cody's rational approximations through
** ComputeNormal, about 1e-15 relative).
*/
#include <cfenv>
#include <cmath>

#include "foundation/missing_values.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "plugins/basicstat/basicstat_frequency.h"
#include "probability.h"

namespace basicstat_frequency {

namespace {

constexpr double kToleranceDigits = 10.0;

/* Round-to-nearest for the life of the object, the caller's mode after. */
struct NearestRounding {
  int saved;
  NearestRounding() : saved(std::fegetround()) { std::fesetround(FE_TONEAREST); }
  ~NearestRounding() { std::fesetround(saved); }
};

}  // namespace

Intervals MakeIntervals(const FreqDistSettings& s, double minimum, double maximum) {
  NearestRounding nearest;
  double range = maximum - minimum;
  /* All values equal: the span of one value's own size, so that width and
     tolerance stay positive for a negative value too. */
  if (range == 0) range = maximum == 0 ? 1.0 : std::fabs(maximum);
  const double k = std::floor(std::log(range) / std::log(10.0));
  double tolerance = std::pow(10.0, k - kToleranceDigits);
  if (s.lowerBoundIncluded) tolerance = -tolerance;
  Intervals v{};
  v.count = s.intervalCount >= 1 ? s.intervalCount : kDefaultIntervals;
  v.tolerance = tolerance;
  if (s.userIntervals && s.intervalWidth > 0) {
    v.width = s.intervalWidth;
    v.start = s.firstIntervalStart;
  } else {
    v.width = range / v.count;
    v.start = minimum;
  }
  return v;
}

SInt16 ClassifyValue(double x, SInt16 n, double start, double width, UInt8 lowerBoundIncluded, double t) {
  if (n < 1 || !(x == x)) return 0;
  double lo = start + t;
  if (lowerBoundIncluded) {
    if (x < lo || x > lo + n * width - 2 * t) return 0;
    for (SInt16 i = 1; i < n; ++i) {
      const double hi = lo + width;
      if (lo <= x && x < hi) return i;
      lo = hi;
    }
    return lo <= x && x <= lo + width - 2 * t ? n : 0;
  }
  if (x < lo - 2 * t || x > lo + n * width) return 0;
  {
    const double hi = lo + width;
    if (lo - 2 * t <= x && x <= hi) return 1;
    lo = hi;
  }
  for (SInt16 i = 2; i <= n; ++i) {
    const double hi = lo + width;
    if (lo < x && x <= hi) return i;
    lo = hi;
  }
  return 0;
}

IntervalFinder::IntervalFinder(SInt16 n, double start, double width, UInt8 lowerBoundIncluded, double t)
    : n_(n), start_(start), width_(width), tolerance_(t), lowerIncluded_(lowerBoundIncluded), fallback_(true),
      low_(0), high_(0), last_(0), lastTop_(0), inverseWidth_(0) {
  if (n < 1 || !(width > 0) || !std::isfinite(width)) return;
  /* The very expressions ClassifyValue evaluates, in the same order. */
  const double lo = start + t;
  bounds_.resize(size_t(n) + 1);
  bounds_[0] = lo;
  for (SInt16 i = 1; i <= n; ++i) bounds_[size_t(i)] = bounds_[size_t(i - 1)] + width;
  for (SInt16 i = 0; i <= n; ++i)
    if (!std::isfinite(bounds_[size_t(i)]) || (i > 0 && !(bounds_[size_t(i)] >= bounds_[size_t(i - 1)]))) return;
  if (lowerBoundIncluded) {
    low_ = lo;
    high_ = lo + n * width - 2 * t;
    last_ = n - 1;
    lastTop_ = bounds_[size_t(n - 1)] + width - 2 * t;
  } else {
    low_ = lo - 2 * t;
    high_ = lo + n * width;
    last_ = n;
  }
  inverseWidth_ = 1.0 / width;
  fallback_ = !std::isfinite(low_) || !std::isfinite(high_) || !std::isfinite(inverseWidth_);
}

void DeriveCounts(const FreqDistSettings& s, Handle counts, SInt16 n, UInt32 inCount, UInt32 valueCount,
                  SInt16* status) {
  *status = valueCount == inCount ? 0 : kValuesOutside;
  if (counts == nullptr || GetHandleSize(counts) < Size(n + 1) * 4) return;
  UInt32* c = Counts(counts);
  c[0] = inCount;
  if (inCount != 0 && s.nonCumulative == 0)
    for (SInt16 i = 2; i <= n; ++i) c[i] += c[i - 1];
}

void UncumulateCounts(Handle counts, SInt16 n) {
  if (counts == nullptr || n < 1 || GetHandleSize(counts) < Size(n + 1) * 4) return;
  UInt32* c = Counts(counts);
  if (c[0] == 0) return;
  for (SInt16 i = n; i >= 2; --i) c[i] -= c[i - 1];
}

void ExpectedCounts(const FreqDistSettings& s, const IntervalHeader& h, const IntervalCell& c, double* e) {
  const SInt16 n = h.intervalCount;
  if (c.maximum == c.minimum) {
    for (SInt16 i = 0; i <= n; ++i) e[i] = ReturnMissingDouble();
    return;
  }
  const double total = c.valueCount;
  const double z0 = (h.start - c.mean) / c.sd;
  const double step = h.width / c.sd;
  double z = z0, below = ComputeNormal(z0, 0);
  const double first = below;
  for (SInt16 i = 1; i <= n; ++i) {
    z += step;
    const double p = ComputeNormal(z, 0);
    e[i] = s.nonCumulative ? total * (p - below) : total * p;
    below = p;
  }
  e[0] = s.nonCumulative ? total * (below - first) : total * below;
}

}  // namespace basicstat_frequency
