/*
** The special-cause tests of the control charts: eight rules that look for
** non-random patterns in the sequence of plotted points, each setting its
** bit (0x80 for test 1 down to 0x01 for test 8) in the flag byte of the
** point at which it fires.
**
** One pass over the points with a few counters, as the rules are defined
** on the sequence itself: runs on one side, rising and falling trends,
** alternation, and for tests 5 and 6 a window of the last w deviations.
** Tests 7 and 8 need both sides of the centre among their last n points,
** which the last index at or above and at or below the centre answers.
**
** A point without a value (a missing individual) is passed over: it is
** never flagged, and the counters and the window go on as if it were not
** there, so a missing value neither breaks nor extends a pattern. The
** attribute and X-bar charts never present such a point (their guards
** require equal, hence non-empty, sizes).
*/
#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "plugins/qc/qc_compute.h"

namespace qc {

namespace {

constexpr int kTestCount = 8;

UInt8 Bit(int test) { return UInt8(0x80 >> (test - 1)); }

/* Counts of the points at or beyond a zone among the window's entries. */
struct ZoneCount {
  int upper = 0;
  int lower = 0;
};

ZoneCount CountBeyond(const double* window, int w, int last, double threshold) {
  ZoneCount c;
  for (int j = w - last; j < w; ++j) {
    const double d = window[j];
    if (!(std::fabs(d) >= threshold)) continue;
    if (d > 0)
      ++c.upper;
    else
      ++c.lower;
  }
  return c;
}

}  // namespace

SInt16 RunSpecialCauseTests(const double* plotted, const UInt8* present, SInt32 count, double centre,
                            double sigmaUnit, const SpecialCauseTests& t, int lastTest, Handle* flags) {
  *flags = nullptr;
  if (count < 0) count = 0;
  Handle out = NiceNewHandleClear(std::max<Size>(Size(count), 1));
  if (out == nullptr) return kTestsNoMemory;
  bool on[kTestCount + 1] = {};
  for (int test = 1; test <= std::min(lastTest, kTestCount); ++test) on[test] = TestIsOn(t.testBits, test);

  const double beyond1 = t.beyondSigma * sigmaUnit;
  const double zoneA = t.zoneASigma * sigmaUnit, zoneB = t.zoneBSigma * sigmaUnit;
  const double within7 = t.stratificationSigma * sigmaUnit, beyond8 = t.mixtureSigma * sigmaUnit;
  int w = 0;
  if (on[5]) w = std::max<int>(w, t.zoneAWindow);
  if (on[6]) w = std::max<int>(w, t.zoneBWindow);
  std::vector<double> window;
  if (w > 0) {
    try {
      window.assign(size_t(w), 0.0);
    } catch (const std::bad_alloc&) {
      DisposeHandle(out);
      return kTestsNoMemory;
    }
  }

  /* j counts the points that have a value; the counters live in that
     sequence. */
  SInt32 j = 0, lastNonNegative = 0, lastNonPositive = 0;
  int above = 0, below = 0, rising = 1, falling = 1, alternating = 2, within = 0, outside = 0;
  double previous = 0;
  bool previousUp = false, previousDown = false;
  bool any = false;
  UInt8* f = reinterpret_cast<UInt8*>(*out);
  for (SInt32 i = 0; i < count; ++i) {
    if (present != nullptr && !present[i]) continue;
    ++j;
    const double d = plotted[i] - centre;
    if (w > 0) {
      std::copy(window.begin() + 1, window.end(), window.begin());
      window[size_t(w - 1)] = d;
    }
    if (d >= 0) lastNonNegative = j;
    if (d <= 0) lastNonPositive = j;
    const bool up = j >= 2 && d > previous;
    const bool down = j >= 2 && d < previous;
    UInt8 bits = 0;

    if (on[1] && std::fabs(d) > beyond1) bits |= Bit(1);
    above = d > 0 ? above + 1 : 0;
    below = d < 0 ? below + 1 : 0;
    if (on[2] && (above >= t.runLength || below >= t.runLength)) bits |= Bit(2);
    if (j >= 2) {
      rising = up ? rising + 1 : 1;
      falling = down ? falling + 1 : 1;
      if (on[3] && (rising >= t.trendLength || falling >= t.trendLength)) bits |= Bit(3);
    }
    if (j >= 3) {
      alternating = (up && previousDown) || (down && previousUp) ? alternating + 1 : 2;
      if (on[4] && alternating >= t.alternatingLength) bits |= Bit(4);
    }
    if (on[5] && j >= t.zoneACount) {
      const ZoneCount c = CountBeyond(window.data(), w, int(std::min<SInt32>(j, t.zoneAWindow)), zoneA);
      if (c.upper >= t.zoneACount || c.lower >= t.zoneACount) bits |= Bit(5);
    }
    if (on[6] && j >= t.zoneBCount) {
      const ZoneCount c = CountBeyond(window.data(), w, int(std::min<SInt32>(j, t.zoneBWindow)), zoneB);
      if (c.upper >= t.zoneBCount || c.lower >= t.zoneBCount) bits |= Bit(6);
    }
    /* Both sides among the last n points: the last point at or above and
       the last at or below the centre both lie within them. */
    within = std::fabs(d) <= within7 ? within + 1 : 0;
    if (on[7] && within >= t.stratificationLength && lastNonNegative > j - t.stratificationLength &&
        lastNonPositive > j - t.stratificationLength)
      bits |= Bit(7);
    outside = std::fabs(d) > beyond8 ? outside + 1 : 0;
    if (on[8] && outside >= t.mixtureLength && lastNonNegative > j - t.mixtureLength &&
        lastNonPositive > j - t.mixtureLength)
      bits |= Bit(8);

    f[i] = bits;
    any = any || bits != 0;
    previous = d;
    if (j >= 2) {
      previousUp = up;
      previousDown = down;
    }
  }
  if (!any) {
    DisposeHandle(out);
    return kPartNothingToReport;
  }
  *flags = out;
  return 0;
}

/* ---- Family routines ---- */

namespace {

const QCCommonSettings* CommonOf(const AnalysisRep* r, Size needed) {
  if (r == nullptr || r->parameters == nullptr || *r->parameters == nullptr ||
      GetHandleSize(r->parameters) < needed)
    return nullptr;
  return reinterpret_cast<const QCCommonSettings*>(*r->parameters);
}

/* Replaces the chart's flags by a fresh run's. */
SInt16 StoreRun(Handle& flags, SInt16 status, Handle fresh) {
  DisposeAndClear(&flags);
  flags = fresh;
  return status;
}

}  // namespace

SInt16 RunAttributeTests(Handle rep, ChartFamily family, SInt16 chart) {
  if (chart < 1 || chart > 2) return 0;
  const AnalysisRep* r = ComputeRepOf(rep);
  const QCCommonSettings* s = CommonOf(r, sizeof(QCAttributeChartSettings));
  AttributeResults* a = r == nullptr ? nullptr : AttributesOf(r->lentResults);
  if (s == nullptr || a == nullptr || a->pointCount < 1 || a->points == nullptr) return kTestsNotPossible;
  AttributeChart& c = a->charts[chart - 1];
  if (!a->equalSizes || !c.centre.constant) return kTestsNotPossible;

  const SInt32 n = a->pointCount;
  const AttributePoint* points = reinterpret_cast<const AttributePoint*>(*a->points);
  /* c and np plot the count, u and p the rate. */
  const bool plotsCount = (family == kChartCU) == (chart == 1);
  std::vector<double> plotted;
  try {
    plotted.resize(size_t(n));
  } catch (const std::bad_alloc&) {
    return kTestsNoMemory;
  }
  for (SInt32 i = 0; i < n; ++i) plotted[size_t(i)] = plotsCount ? double(points[i].count) : points[i].rate;
  const double n1 = points[0].size, centre = a->centre;
  double unit;
  if (family == kChartCU)
    unit = chart == 1 ? std::sqrt(centre * n1) : std::sqrt(centre / n1);
  else
    unit = chart == 1 ? std::sqrt(centre * (1 - centre)) / std::sqrt(n1) : std::sqrt(centre * (1 - centre)) * std::sqrt(n1);
  Handle fresh = nullptr;
  const SInt16 status = RunSpecialCauseTests(plotted.data(), nullptr, n, c.centre.value, unit, s->tests, 4, &fresh);
  return StoreRun(c.testFlags, status, fresh);
}

SInt16 RunIndividualsTests(Handle rep) {
  const AnalysisRep* r = ComputeRepOf(rep);
  const QCCommonSettings* s = CommonOf(r, sizeof(QCIndividualChartSettings));
  IndividualsResults* v = r == nullptr ? nullptr : IndividualsOf(r->lentResults);
  if (s == nullptr || v == nullptr || v->points == nullptr) return kTestsNotPossible;
  if (!v->individualsLimits.centre.constant) return kTestsNotPossible;
  const SInt32 n = v->pointCount;
  std::vector<double> plotted;
  std::vector<UInt8> present;
  try {
    plotted.resize(size_t(n));
    present.resize(size_t(n));
  } catch (const std::bad_alloc&) {
    return kTestsNoMemory;
  }
  const IndividualPoint* points = reinterpret_cast<const IndividualPoint*>(*v->points);
  for (SInt32 i = 0; i < n; ++i) {
    plotted[size_t(i)] = points[i].value;
    present[size_t(i)] = points[i].valid;
  }
  Handle fresh = nullptr;
  const SInt16 status = RunSpecialCauseTests(plotted.data(), present.data(), n, v->individualsLimits.centre.value,
                                             v->sigma, s->tests, kTestCount, &fresh);
  return StoreRun(v->testFlags, status, fresh);
}

SInt16 RunSubgroupTests(Handle rep) {
  const AnalysisRep* r = ComputeRepOf(rep);
  const QCCommonSettings* s = CommonOf(r, sizeof(QCSubgroupChartSettings));
  SubgroupResults* g = r == nullptr ? nullptr : SubgroupsOf(r->lentResults);
  if (s == nullptr || g == nullptr || g->subgroups == nullptr || g->subgroupCount < 1) return kTestsNotPossible;
  if (!g->equalSizes || !g->meanLimits.centre.constant) return kTestsNotPossible;
  const SInt32 n = g->subgroupCount;
  std::vector<double> plotted;
  try {
    plotted.resize(size_t(n));
  } catch (const std::bad_alloc&) {
    return kTestsNoMemory;
  }
  const SubgroupStats* groups = reinterpret_cast<const SubgroupStats*>(*g->subgroups);
  for (SInt32 i = 0; i < n; ++i) plotted[size_t(i)] = groups[i].mean;
  const double unit = g->sigma / std::sqrt(double(groups[0].count));
  Handle fresh = nullptr;
  const SInt16 status =
      RunSpecialCauseTests(plotted.data(), nullptr, n, g->meanLimits.centre.value, unit, s->tests, kTestCount, &fresh);
  return StoreRun(g->testFlags, status, fresh);
}

}  // namespace qc
