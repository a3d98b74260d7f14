/*
** The tabular cusum of the variables charts: an upper and a lower one-sided
** sum of standardised deviations from the target, each with the reference
** value k = shift / 2 taken off at every step and floored at 0, and a
** signal where a sum passes the decision interval h (E. S. Page,
** "Continuous inspection schemes", Biometrika 41, 1954; the head start of
** J. M. Lucas and R. B. Crosier, Technometrics 24, 1982, starts both sums
** at h / 2).
**
** A point without a value keeps the sums as they were. A missing sigma or
** target makes every sum missing: a missing sum is carried on, not floored,
** and it never signals.
*/
#include <cmath>

#include "foundation/missing_values.h"
#include "memory_wrappers.h"
#include "plugins/qc/qc_compute.h"

namespace qc {

namespace {

/* Runs over n points; observe(i, &x, &scale) answers false for a point
   that is passed over. */
template <class Observe>
SInt16 RunCusum(SInt32 n, double target, const CusumSettings& s, Handle* out, Observe observe) {
  DisposeAndClear(out);
  Handle h = NiceNewHandleClear(Size(n > 0 ? n : 1) * Size(sizeof(CusumPoint)));
  if (h == nullptr) return kAnalysisNoMemory;
  const double k = s.shift / 2;
  const double restart = s.fastInitialResponse ? s.decisionInterval / 2 : s.startValue;
  const bool restarts = s.fastInitialResponse || s.restartAfterSignal;
  double upper = restart, lower = restart;
  bool anySignal = false;
  CusumPoint* points = reinterpret_cast<CusumPoint*>(*h);
  for (SInt32 i = 0; i < n; ++i) {
    CusumPoint& p = points[i];
    double x = 0, scale = 0;
    if (!observe(i, &x, &scale)) {
      p.z = p.upperSum = p.lowerSum = ReturnMissingDouble();
      p.signal = 0;
      continue;
    }
    const double z = (x - target) / scale;
    double cPlus = z - k + upper, cMinus = -z - k + lower;
    if (cPlus < 0) cPlus = 0;
    if (cMinus < 0) cMinus = 0;
    p.signal = cPlus > s.decisionInterval ? 1 : cMinus > s.decisionInterval ? 2 : 0;
    if (p.signal == 0 || !restarts) {
      upper = cPlus;
      lower = cMinus;
    } else {
      upper = lower = restart;
    }
    anySignal = anySignal || p.signal != 0;
    p.z = std::isfinite(z) ? z : ReturnMissingDouble();
    p.upperSum = std::isfinite(cPlus) ? cPlus : ReturnMissingDouble();
    if (!std::isfinite(cMinus))
      p.lowerSum = ReturnMissingDouble();
    else
      p.lowerSum = s.lowerBelowZero && cMinus != 0 ? -cMinus : cMinus;
  }
  *out = h;
  return anySignal ? 0 : kPartNothingToReport;
}

}  // namespace

SInt16 ComputeCusum(IndividualsResults& r, const CusumSettings& s) {
  const double target = s.useTarget ? s.target : r.mean;
  const IndividualPoint* points = r.points == nullptr ? nullptr : reinterpret_cast<const IndividualPoint*>(*r.points);
  const SInt32 n = points == nullptr ? 0 : r.pointCount;
  Handle out = r.cusum;
  r.cusum = nullptr;
  const SInt16 status = RunCusum(n, target, s, &out, [&](SInt32 i, double* x, double* scale) {
    if (!points[i].valid) return false;
    *x = points[i].value;
    *scale = r.sigma;
    return true;
  });
  r.cusum = out;
  return status;
}

SInt16 ComputeCusum(SubgroupResults& r, const CusumSettings& s) {
  const double target = s.useTarget ? s.target : r.grandMean;
  const SubgroupStats* groups = r.subgroups == nullptr ? nullptr : reinterpret_cast<const SubgroupStats*>(*r.subgroups);
  const SInt32 n = groups == nullptr ? 0 : r.subgroupCount;
  Handle out = r.cusum;
  r.cusum = nullptr;
  const SInt16 status = RunCusum(n, target, s, &out, [&](SInt32 i, double* x, double* scale) {
    if (groups[i].count == 0) return false;
    const SInt32 size = r.equalSizes ? groups[0].count : groups[i].count;
    *x = groups[i].mean;
    *scale = r.sigma / std::sqrt(double(size));
    return true;
  });
  r.cusum = out;
  return status;
}

}  // namespace qc
