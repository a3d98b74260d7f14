/*
** The attribute charts: c and u charts of defects (Poisson model), p and
** np charts of defectives (binomial model).
**
** One pass over the rows sums sample sizes and counts into points (one per
** level of the subgroup variable, or one per valid row); the process
** average is the summed counts over the summed sizes of the non-empty
** points, u-bar or p-bar, unless the user gave a standard value. Each
** requested chart then gets its centre line and limits, one value for all
** points when the sizes are equal, else one per point:
**   c:  n u +/- k sqrt(n u)          u:  u +/- k sqrt(u / n)
**   p:  p +/- k sqrt(p (1 - p) / n)  np: n p +/- k sqrt(n p (1 - p))
** floored at 0, the p chart capped at 1 and the np chart at the size.
** Probability limits are the program's continuous quantiles of the Poisson
** and binomial distributions at alpha/2 and 1 - alpha/2, not rounded to
** whole counts; a Poisson mean of 0 has no quantile, so those limits are
** missing.
**
** Counts and sizes are read as whole numbers (rounded). A row outside the
** range of a 32-bit count, or whose subgroup level lies outside the levels
** counted over the included rows, is never written into the points: the
** first is invalid, the second counts as missing.
**
** The levels are counted over the data set's included rows, so a cell of a
** split walks only some of them: its points are those of the levels its
** rows hold (usable or not), each noting its level, and the rows of limit
** variables and the point labels follow those levels.
*/
#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis.h"
#include "busy_signals.h"
#include "foundation/missing_values.h"
#include "memory_wrappers.h"
#include "numeric_helpers.h"
#include "platform/memory/memory.h"
#include "plugins/qc/qc_compute.h"
#include "probability.h"

namespace qc {

namespace {

constexpr double kLargestCount = 2147483647.0;
constexpr double kExtremeStart = 1.7e308;

enum : SInt16 {
  kAttributeNoteStart = 1,
  kAttributeNoteGathering = 2,
  kAttributeNoteChart1 = 3,
  kAttributeNoteChart2 = 4,
  kAttributeNoteTests = 5,
};

enum AttributeChartKind { kC, kU, kP, kNP };


AttributeChartKind KindOf(ChartFamily family, SInt16 chart) {
  if (family == kChartCU) return chart == 1 ? kC : kU;
  return chart == 1 ? kP : kNP;
}

bool PlotsCount(AttributeChartKind k) { return k == kC || k == kNP; }

/* Reads a count or size as a whole number; false when the value cannot be
   held. */
bool ReadWhole(AccessMethod am, SInt16 index, SInt32* out) {
  double x = 0;
  if (!GetContinuousValue(am, index, &x) || !std::isfinite(x)) return false;
  const double r = std::nearbyint(x);
  if (!(std::fabs(r) <= kLargestCount)) return false;
  *out = SInt32(r);
  return true;
}

struct AttributeJob {
  const QCAttributeChartSettings* settings;
  AttributeResults* record;
  AttributeChartKind kind;
  SInt16 chart;
  const AttributePoint* points;
};

/* The row of a line variable that holds point i's value: the point's
   level, so that a cell of a split reads its own levels' rows. */
SInt32 LineRow(const AttributeJob& job, SInt32 i) { return job.points[i].level > 0 ? job.points[i].level : i + 1; }

double SigmaAt(const AttributeJob& job, double n) {
  const double c = job.record->centre;
  switch (job.kind) {
    case kC: return std::sqrt(c * n);
    case kU: return std::sqrt(c / n);
    case kP: return std::sqrt(c * (1 - c)) / std::sqrt(n);
    default: return std::sqrt(c * (1 - c)) * std::sqrt(n);
  }
}

double QuantileAt(const AttributeJob& job, SInt32 n, double q) {
  const double c = job.record->centre;
  switch (job.kind) {
    case kC: return ReturnPoisson(n * c, q);
    case kU: return ReturnPoisson(n * c, q) / n;
    case kP: return ReturnBinomial(n, c, q) / n;
    default: return ReturnBinomial(n, c, q);
  }
}

double ComputedAt(const AttributeJob& job, SInt32 n, bool upper) {
  const QCCommonSettings& s = job.settings->common;
  double v;
  if (s.limitMethod == kLimitProbability) {
    const double alpha = s.limitParameter;
    v = QuantileAt(job, n, upper ? 1 - alpha / 2 : alpha / 2);
  } else {
    v = (upper ? 1 : -1) * s.limitParameter * SigmaAt(job, n);
  }
  return std::isfinite(v) ? v : Missing();
}

/* Floors at 0; the p chart is capped at 1 and the np chart at the size. */
double ClampLimit(const AttributeJob& job, double v, SInt32 size) {
  if (Below(v, 0)) return 0;
  if (job.kind == kP && Below(1, v)) return 1;
  if (job.kind == kNP && Below(size, v)) return size;
  return v;
}

double GivenCentre(const AttributeJob& job, double v) {
  switch (job.kind) {
    case kC: return Below(v, 0) ? 0 : v;
    case kU: return Below(v, 0) ? Missing() : v;
    case kP: return Below(v, 0) ? 0 : Below(1, v) ? 1 : v;
    default: {
      const SInt32 size = job.points[0].size;
      return Below(v, 0) ? 0 : Below(size, v) ? double(size) : v;
    }
  }
}


void Note(ChartFamily family, SInt16 item) { SetAnalysisNote(family == kChartCU ? kCUNotes : kPNPNotes, item); }

/* ---- Lines ---- */

SInt16 ComputeAttributeLimits(const AttributeJob& job, double reference, bool upper) {
  AttributeChart& chart = job.record->charts[job.chart - 1];
  UInt8& crossed = job.record->limitCrossed[job.chart - 1];
  const QCCommonSettings& s = job.settings->common;
  const ChartLimitSpec& spec = s.limitSpecs[job.chart - 1];
  const LimitSource& source = upper ? spec.upper : spec.lower;
  const SInt32 kind = source.kind;
  const ChartLine& centre = chart.centre;
  ChartLine& line = upper ? chart.upper : chart.lower;
  FreeChartLine(line);
  const SInt32 n = job.record->pointCount;
  const SInt32 size1 = job.points[0].size;

  const bool absolute = kind == kLimitFixedValue || kind == kLimitValueVariable ||
                        (kind == kLimitComputed && s.limitMethod == kLimitProbability);
  const bool fromVariable = KindHasVariable(kind);
  const bool single = KindHasValue(kind) || (kind == kLimitComputed && job.record->equalSizes);
  const double singleValue = KindHasValue(kind) ? source.value : single ? ComputedAt(job, size1, upper) : 0;
  bool constant = kind == kLimitFixedValue || (single && (absolute || centre.constant));
  if (constant && !centre.constant && !(upper ? Below(reference, singleValue) : Below(singleValue, reference)))
    constant = false;

  if (constant) {
    double v = absolute ? singleValue : centre.value + singleValue;
    v = ClampLimit(job, v, size1);
    if (centre.constant && (upper ? Below(v, centre.value) : Below(centre.value, v))) {
      v = Missing();
      crossed = 1;
    }
    line.constant = 1;
    line.value = v;
    return 0;
  }

  LineVariable variable(fromVariable ? source.variable : 0);
  if (fromVariable && !variable.Usable()) return kLineVariableUnusable;
  Handle values = NewDoubles(n);
  if (values == nullptr) return kAnalysisNoMemory;
  const double* centres = centre.constant || centre.perPoint == nullptr ? nullptr
                                                                        : reinterpret_cast<const double*>(*centre.perPoint);
  for (SInt32 i = 0; i < n; ++i) {
    const double c = centres != nullptr ? centres[i] : centre.constant ? centre.value : Missing();
    const SInt32 size = job.points[i].size;
    double v;
    if (fromVariable)
      v = variable.At(LineRow(job, i));
    else if (single)
      v = singleValue;
    else
      v = size == 0 ? Missing() : ComputedAt(job, size, upper);
    if (!absolute) v += c;
    v = ClampLimit(job, v, size);
    if (upper ? Below(v, c) : Below(c, v)) {
      v = Missing();
      crossed = 1;
    }
    reinterpret_cast<double*>(*values)[i] = v;
  }
  line.perPoint = values;
  return 0;
}

/* The centre line of the chart, then its two limits. */
SInt16 ComputeChartLines(const AttributeJob& job) {
  AttributeChart& chart = job.record->charts[job.chart - 1];
  FreeChartLine(chart.centre);
  FreeChartLine(chart.upper);
  FreeChartLine(chart.lower);
  const LimitSource& source = job.settings->common.limitSpecs[job.chart - 1].centre;
  const SInt32 n = job.record->pointCount;
  const double u = job.record->centre;
  double largest = -kExtremeStart, smallest = kExtremeStart;
  auto note = [&](double v) {
    if (largest < v) largest = v;
    if (v < smallest) smallest = v;
  };
  auto perPoint = [&](auto valueAt) -> SInt16 {
    Handle values = NewDoubles(n);
    if (values == nullptr) return kAnalysisNoMemory;
    for (SInt32 i = 0; i < n; ++i) {
      const double v = valueAt(i);
      reinterpret_cast<double*>(*values)[i] = v;
      note(v);
    }
    chart.centre.perPoint = values;
    return 0;
  };
  auto oneValue = [&](double v) {
    chart.centre.constant = 1;
    chart.centre.value = v;
    largest = smallest = v;
  };

  SInt16 status = 0;
  if (source.kind == kLimitValueVariable) {
    LineVariable variable(source.variable);
    if (!variable.Usable()) return kLineVariableUnusable;
    status = perPoint([&](SInt32 i) {
      double v = variable.At(LineRow(job, i));
      if (!std::isfinite(v) || v < 0) v = 0;
      if (job.kind == kP && v > 1) v = 1;
      if (job.kind == kNP && v > job.points[i].size) v = job.points[i].size;
      return v;
    });
  } else if (source.kind == kLimitComputed) {
    if (PlotsCount(job.kind) && !job.record->equalSizes)
      status = perPoint([&](SInt32 i) { return job.points[i].size == 0 ? Missing() : u * job.points[i].size; });
    else
      oneValue(PlotsCount(job.kind) ? u * job.points[0].size : u);
  } else {
    oneValue(GivenCentre(job, source.value));
  }
  if (status != 0) return status;
  job.record->limitCrossed[job.chart - 1] = 0;
  status = ComputeAttributeLimits(job, largest, true);
  if (status == 0) status = ComputeAttributeLimits(job, smallest, false);
  return status;
}

/* ---- Record ---- */

SInt16 AllocateAttributeResults(AnalysisRep& r, Handle* out) {
  Handle h = NiceNewHandleClear(sizeof(AttributeResults));
  if (h == nullptr) return kAnalysisNoMemory;
  *out = h;
  AttributeResults& a = *AttributesOf(h);
  InitAttributeChart(a.charts[0]);
  InitAttributeChart(a.charts[1]);
  AccessMethod am = r.accessMethod;
  const SInt16 subgroupIndex = ReturnVarAccessIndex(am, kChartRoleGroup, 1);
  const SInt32 points = subgroupIndex != 0 ? ReturnNumLevels(am, subgroupIndex, 1) : ReturnAccessObsCount(am);
  if (points < 1) return kTooFewRows;
  a.points = NiceNewHandleClear(Size(points) * Size(sizeof(AttributePoint)));
  if (a.points == nullptr) return kAnalysisNoMemory;
  a.pointCount = points;
  return 0;
}

/* Keeps the points of the levels some walked row holds, each noting its
   level; without a split every level has a row and nothing changes. */
void KeepWalkedLevels(AttributeResults& a, const std::vector<UInt8>& present) {
  const SInt32 kept = SInt32(std::count(present.begin(), present.end(), UInt8(1)));
  if (kept == a.pointCount || kept < 1) return;
  AttributePoint* points = reinterpret_cast<AttributePoint*>(*a.points);
  SInt32 m = 0;
  for (SInt32 j = 0; j < a.pointCount; ++j) {
    if (present[size_t(j)] == 0) continue;
    points[m] = points[j];
    points[m].level = SInt16(j + 1);
    ++m;
  }
  SetHandleSize(a.points, Size(kept) * Size(sizeof(AttributePoint)));
  a.pointCount = kept;
}

SInt16 GatherAttributePoints(AnalysisRep& r, const QCAttributeChartSettings& s, ChartFamily family,
                             AttributeResults& a) {
  Note(family, kAttributeNoteGathering);
  AccessMethod am = r.accessMethod;
  const SInt16 countIndex = ReturnVarAccessIndex(am, kChartRoleValue, 1);
  const SInt16 sizeIndex = ReturnVarAccessIndex(am, kChartRoleSize, 1);
  const SInt16 subgroupIndex = ReturnVarAccessIndex(am, kChartRoleGroup, 1);
  if (countIndex == 0) return kTooFewRows;
  AttributePoint* points = reinterpret_cast<AttributePoint*>(*a.points);
  SInt32 used = 0, poll = 0;
  SInt64 total = 0;
  bool stopped = false;
  /* The subgroup levels some walked row holds, usable or not. */
  std::vector<UInt8> present(size_t(subgroupIndex != 0 ? std::max<SInt32>(a.pointCount, 0) : 0), 0);
  for (Boolean more = AccessFirstRow(am); more; more = AccessNextRow(am)) {
    if (StopAskedAfterRow(&poll)) {
      stopped = true;
      break;
    }
    if (IsCurrentRowExcluded(am)) continue;
    if (subgroupIndex != 0) {
      SInt16 level = 0;
      if (GetNominalLevel(am, subgroupIndex, &level) && level >= 1 && level <= a.pointCount)
        present[size_t(level - 1)] = 1;
    }
    if (IsAnyOfRowMissing(am)) {
      ++a.missingRows;
      continue;
    }
    SInt32 count = 0, size = 1;
    const bool read = ReadWhole(am, countIndex, &count) && (sizeIndex == 0 || ReadWhole(am, sizeIndex, &size));
    const bool valid = read && count >= 0 && (family == kChartCU ? size >= 1 : size >= count);
    if (!valid) {
      ++a.invalidRows;
      continue;
    }
    SInt32 point;
    if (subgroupIndex != 0) {
      SInt16 level = 0;
      if (!GetNominalLevel(am, subgroupIndex, &level) || level < 1 || level > a.pointCount) {
        ++a.missingRows;
        continue;
      }
      point = level;
    } else {
      if (used >= a.pointCount) break;
      point = used + 1;
    }
    if (point > used) used = point;
    AttributePoint& p = points[point - 1];
    p.size += size;
    p.count += count;
    total += size;
  }
  if (stopped || StopComputation()) return kAnalysisStopped;
  a.totalSize = SInt32(total < kLargestCount ? total : SInt64(kLargestCount));
  if (a.totalSize < 1) return kTooFewRows;
  if (subgroupIndex == 0 && used < a.pointCount) {
    SetHandleSize(a.points, Size(used) * Size(sizeof(AttributePoint)));
    a.pointCount = used;
  }
  if (subgroupIndex != 0) KeepWalkedLevels(a, present);
  points = reinterpret_cast<AttributePoint*>(*a.points);

  a.equalSizes = 1;
  double counts = 0, sizes = 0;
  for (SInt32 i = 0; i < a.pointCount; ++i) {
    AttributePoint& p = points[i];
    if (p.size > 0) {
      ++a.nonEmptyCount;
      p.rate = double(p.count) / p.size;
      if (!s.attribute.useStandardCentre) {
        counts += p.count;
        sizes += p.size;
      }
    } else {
      p.count = ReturnMissingLong();
      p.rate = Missing();
    }
    if (p.size != points[0].size) a.equalSizes = 0;
  }
  a.centre = s.attribute.useStandardCentre ? s.attribute.standardCentre : counts / sizes;
  if (s.common.limitMethod == kLimitKSigma) {
    a.sigmaMultiplier = s.common.limitParameter;
    a.limitProbability = Missing();
  } else {
    a.sigmaMultiplier = Missing();
    a.limitProbability = s.common.limitParameter;
  }
  return 0;
}

void ComputeNeededCharts(Handle rep, const QCAttributeChartSettings& s, ChartFamily family, AttributeResults& a,
                         Handle parts) {
  const AnalysisRep& r = *ComputeRepOf(rep);
  for (SInt16 chart = 1; chart <= 2; ++chart) {
    AttributeChart& c = a.charts[chart - 1];
    const SInt16 first = chart == 1 ? 1 : 6;
    if (AnyDisplayRequested(r, first, SInt16(first + 4)) && c.status != 0) {
      Note(family, chart == 1 ? kAttributeNoteChart1 : kAttributeNoteChart2);
      const AttributeJob job{&s, &a, KindOf(family, chart), chart,
                             reinterpret_cast<const AttributePoint*>(*a.points)};
      c.status = ComputeChartLines(job);
      MarkComputedPart(parts, Size(chart));
    }
    if (c.status == 0 && s.common.tests.testMode != kTestsNone && s.common.tests.testBits != 0 &&
        c.testStatus != 0 && c.testStatus != kPartNothingToReport) {
      Note(family, kAttributeNoteTests);
      c.testStatus = RunAttributeTests(rep, family, chart);
      MarkComputedPart(parts, Size(chart));
    }
  }
}

}  // namespace

OMStatus ComputeAttributeChart(Handle rep, Handle computedParts, ChartFamily family) {
  AnalysisRep* r = ComputeRepOf(rep);
  if (r == nullptr || !IsAttributeChart(family)) return kNotInitialised;
  if (r->parameters == nullptr || *r->parameters == nullptr ||
      GetHandleSize(r->parameters) < Size(sizeof(QCAttributeChartSettings)))
    return kNotInitialised;
  ClearComputedParts(computedParts);
  const QCAttributeChartSettings& s = *reinterpret_cast<const QCAttributeChartSettings*>(*r->parameters);
  if (!ValidHandle(r->lentResults)) {
    r->lentResults = nullptr;
    SetAnalysisNote(kAnalysisNotesList, kNoteAllocatingRecord);
    Handle record = nullptr;
    SInt16 status = AllocateAttributeResults(*r, &record);
    if (status == 0) {
      Note(family, kAttributeNoteStart);
      status = GatherAttributePoints(*r, s, family, *AttributesOf(record));
    }
    if (status != 0) {
      DisposeAttributeResults(&record);
      Note(family, kAttributeNoteStart);
      return status;
    }
    r->lentResults = record;
    MarkComputedPart(computedParts, 0);
  } else {
    Note(family, kAttributeNoteStart);
  }
  AttributeResults* a = AttributesOf(r->lentResults);
  if (a == nullptr || a->points == nullptr || a->pointCount < 1) return 0;
  ComputeNeededCharts(rep, s, family, *a, computedParts);
  return 0;
}

void ComputeCUChart(nbplugin::ComputeContext& c) {
  RunSkeletonCompute(c, [](Handle rep, Handle parts) { return ComputeAttributeChart(rep, parts, kChartCU); },
                     DisposeAttributeResults);
}

void ComputePNPChart(nbplugin::ComputeContext& c) {
  RunSkeletonCompute(c, [](Handle rep, Handle parts) { return ComputeAttributeChart(rep, parts, kChartPNP); },
                     DisposeAttributeResults);
}

bool StopAskedAfterRow(SInt32* poll) {
  if (++*poll < kRowsPerStopPoll) return false;
  *poll = 0;
  return StopComputation();
}

}  // namespace qc
