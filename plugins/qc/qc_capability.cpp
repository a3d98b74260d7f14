/*
** Process capability: how the spread of the process compares with the
** tolerance the user sets (the upper and lower limits USL and LSL).
**
** Cp = (USL - LSL) / 6s, CPU = (USL - m) / 3s, CPL = (m - LSL) / 3s and
** Cpk, the smaller of the two, use the control chart's sigma s; k is the
** distance of the mean from the middle of the tolerance as a fraction
** of its half width. Cpm uses the overall standard deviation sd and the
** target T: tau = sqrt(sd^2 + n (m - T)^2 / (n - 1)), the root mean square
** deviation from T with the n - 1 divisor, and Cpm = d / 3 tau with d the
** distance from T to the nearer enabled limit. The expected percentages
** are the normal tails beyond the limits at the mean and sd; the observed
** ones count the values strictly beyond them.
**
** A value that cannot be formed (a division by 0, a limit switched off) is
** missing, never infinite.
*/
#include <cmath>

#include "busy_signals.h"
#include "foundation/missing_values.h"
#include "probability.h"
#include "plugins/common/number_levels.h"
#include "plugins/qc/qc_compute.h"
#include "plugins/qc/qc_rows.h"

namespace qc {

namespace {


double Finite(double x) { return std::isfinite(x) ? x : ReturnMissingDouble(); }

bool MissingValue(double x) { return !std::isfinite(x); }

}  // namespace

SInt16 CapabilityFromCounts(const CapabilitySettings& s, double sigma, double mean, double sd, SInt32 n,
                            const SpecCounts& counts, CapabilityIndices& out) {
  if ((s.useUpperSpec && MissingValue(s.upperSpec)) || (s.useLowerSpec && MissingValue(s.lowerSpec)) ||
      (s.useSpecTarget && MissingValue(s.specTarget)))
    return kSpecMissing;
  const double missing = ReturnMissingDouble();
  const double usl = s.upperSpec, lsl = s.lowerSpec;
  CapabilityIndices c;
  c.cp = c.cpm = c.cpu = c.cpl = c.cpk = c.k = missing;
  if (s.useUpperSpec && s.useLowerSpec) {
    c.cp = Finite((usl - lsl) / (6 * sigma));
    c.cpu = Finite((usl - mean) / (3 * sigma));
    c.cpl = Finite((mean - lsl) / (3 * sigma));
    c.cpk = c.cpu <= c.cpl ? c.cpu : c.cpl;
    if (MissingValue(c.cpu) || MissingValue(c.cpl)) c.cpk = missing;
    c.k = Finite(2 * std::fabs((usl + lsl) / 2 - mean) / (usl - lsl));
  } else if (s.useUpperSpec) {
    c.cpu = c.cpk = Finite((usl - mean) / (3 * sigma));
  } else {
    /* Lower limit only, or neither: the lower limit's value, kept missing
       while its box is off, leaves every index missing. */
    c.cpl = c.cpk = Finite((mean - lsl) / (3 * sigma));
  }
  if (s.useSpecTarget) {
    const double t = s.specTarget;
    const double tau = std::sqrt(sd * sd + n * (mean - t) * (mean - t) / (n - 1));
    double distance = missing;
    if (s.useUpperSpec && s.useLowerSpec)
      distance = usl - t <= t - lsl ? usl - t : t - lsl;
    else if (s.useUpperSpec)
      distance = usl - t;
    else if (s.useLowerSpec)
      distance = t - lsl;
    /* One value leaves tau's divisor 0. */
    c.cpm = n < 2 ? missing : Finite(distance / (3 * tau));
  }
  c.observedAbove = c.observedBelow = c.expectedAbove = c.expectedBelow = missing;
  if (s.showPercentages) {
    if (s.useUpperSpec) {
      c.observedAbove = Finite(counts.above * 100.0 / n);
      c.expectedAbove = Finite(100 * ComputeNormal((usl - mean) / sd, 1));
    }
    if (s.useLowerSpec) {
      c.observedBelow = Finite(counts.below * 100.0 / n);
      c.expectedBelow = Finite(100 * ComputeNormal((lsl - mean) / sd, 0));
    }
  }
  out = c;
  return 0;
}

SInt16 ComputeCapability(AccessMethod am, SInt16 valueIndex, SInt16 levelIndex, const CapabilitySettings& s,
                         double sigma, double mean, double sd, SInt32 n, CapabilityIndices& out) {
  SpecCounts counts{0, 0};
  const bool count = s.showPercentages && (s.useUpperSpec || s.useLowerSpec);
  bool stopped = false;
  if (count && !(s.useUpperSpec && MissingValue(s.upperSpec)) && !(s.useLowerSpec && MissingValue(s.lowerSpec))) {
    /* A row counts when it is included, has a value and, over subgroups,
       a level. */
    const auto countValue = [&](double x) {
      if (MissingValue(x)) return;
      if (s.useUpperSpec && x > s.upperSpec) ++counts.above;
      if (s.useLowerSpec && x < s.lowerSpec) ++counts.below;
    };
    nbplugin::NumberLevels levels;
    int walk = -1;
    if (levelIndex == 0 || levels.Prepare(am, levelIndex)) {
      const SInt16 indexes[2] = {valueIndex, levelIndex};
      walk = ForEachRowOfNumbers(am, levelIndex == 0 ? 1 : 2, indexes, [&](const double* x, bool excluded) {
        if (!excluded && (levelIndex == 0 || levels.Level(x[1]) > 0)) countValue(x[0]);
        return true;
      });
      stopped = walk == 1;
    }
    SInt32 poll = 0;
    for (Boolean more = walk < 0 && AccessFirstRow(am); more; more = AccessNextRow(am)) {
      if (StopAskedAfterRow(&poll)) {
        stopped = true;
        break;
      }
      if (IsCurrentRowExcluded(am)) continue;
      SInt16 level = 0;
      if (levelIndex != 0 && !GetNominalLevel(am, levelIndex, &level)) continue;
      double x = 0;
      if (GetContinuousValue(am, valueIndex, &x)) countValue(x);
    }
  }
  const SInt16 status = CapabilityFromCounts(s, sigma, mean, sd, n, counts, out);
  return status == 0 && stopped ? kAnalysisStopped : status;
}

}  // namespace qc
