/*
** The variables charts: individuals with their moving ranges, and X-bar,
** R and S over subgroups. One pass over the rows gathers the statistics
** into the result record; the lines of each chart, the tests, the cusum
** and the capability indices are then made for the outputs that are
** requested, and only while their part's status says they are not done,
** so that after a change of settings only the parts it reset are redone
** from the kept statistics.
**
** Sigma: individuals sd / c4(n) or the mean moving range / d2(span);
** subgroups the pooled sd / c4(sum(n_i) - k + 1), or the weighted mean of
** the ranges sum(R_i d2_i / d3_i) / sum(d2_i^2 / d3_i); or the user's.
** k-sigma limits are centre +/- k sigma on the individuals and X-bar charts
** (sigma / sqrt(n) for a mean of n), d2 sigma +/- k d3 sigma on the range
** charts and c4 sigma +/- k sqrt(1 - c4^2) sigma on the S chart, never
** below 0 on the range and S charts. Probability limits are the normal
** quantiles about the centre, and the percentage points of the range and
** of the standard deviation times sigma, not added to the centre.
**
** Sums of squares are taken about a shift (the column's cached mean), so
** a large common offset costs no digits.
**
** A row whose subgroup level lies outside the levels counted over the
** included rows counts as missing: no subgroup is written outside its
** array.
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "analysis.h"
#include "analysis_display.h"
#include "busy_signals.h"
#include "data_column.h"
#include "foundation/missing_values.h"
#include "memory_wrappers.h"
#include "numeric_helpers.h"
#include "platform/memory/memory.h"
#include "plugins/common/number_levels.h"
#include "plugins/qc/qc_compute.h"
#include "plugins/qc/qc_rows.h"
#include "variables.h"

namespace qc {

namespace {

constexpr double kWindowStart = 1.7e308;

/* Display types whose request needs each part. */
constexpr SInt16 kIndividualsChartTypes[2] = {1, 5};
constexpr SInt16 kMovingRangeTypes[2] = {6, 10};
constexpr SInt16 kIndividualsCusumTypes[2] = {11, 15};
constexpr SInt16 kIndividualsCapabilityType = 18;
constexpr SInt16 kMeanChartTypes[2] = {1, 5};
constexpr SInt16 kRangeChartTypes[2] = {6, 10};
constexpr SInt16 kSDChartTypes[2] = {11, 15};
constexpr SInt16 kSubgroupCusumTypes[2] = {16, 20};
constexpr SInt16 kSubgroupCapabilityType = 23;

/* Notes of the compute steps: items of the family's list. */
enum : SInt16 {
  kNoteStart = 1,
  kNoteGathering = 2,
  kNoteFirstChart = 3,
  kNoteTests = 4,
  kNoteSecondChart = 5,
  kIndividualsNoteCusum = 6,
  kIndividualsNoteCapability = 7,
  kSubgroupNoteSDChart = 6,
  kSubgroupNoteCusum = 7,
  kSubgroupNoteCapability = 8,
};


double ShiftOf(AccessMethod am, SInt16 index) {
  Handle summary = GetVariablesUnivariates(ReturnAccessVarID(am, index));
  if (summary == nullptr || *summary == nullptr || GetHandleSize(summary) < Size(sizeof(UnivariateStats))) return 0;
  const double mean = reinterpret_cast<const UnivariateStats*>(*summary)->included.mean;
  return std::isfinite(mean) ? mean : 0;
}


double* DoublesOf(Handle h) { return reinterpret_cast<double*>(*h); }

/* What the line routine needs of a chart. */
struct ChartJob {
  const QCCommonSettings* common;
  bool subgroups;
  SInt16 chart; /* 1 centre chart, 2 range, 3 S */
  double sigma;
  SInt32 pointCount;
  SInt16 span;                  /* individuals */
  bool equalSizes;              /* subgroups */
  SInt32 subgroupSize;          /* subgroups */
  const SubgroupStats* groups;  /* subgroups */
  ChartLimits* limits;
  UInt8* crossed;
};

/* The computed distance (or, when absolute, value) of a limit for a
   sample of n: k-sigma or probability. */
double ComputedLimit(const ChartJob& job, bool upper, SInt32 n) {
  const QCCommonSettings& s = *job.common;
  const bool probability = s.limitMethod == kLimitProbability;
  const double alpha = s.limitParameter;
  const double distance = (upper ? 1 : -1) * s.limitParameter * job.sigma;
  switch (job.chart) {
    case 1: {
      const double v = probability ? NormalQuantile(upper ? 1 - alpha / 2 : alpha / 2) * job.sigma : distance;
      return job.subgroups ? v / std::sqrt(double(n)) : v;
    }
    case 2:
      return probability ? RangePercentagePoint(n, alpha, upper) * job.sigma : ChartConstant(kConstantD3, n) * distance;
    default:
      return probability ? SDPercentagePoint(n, alpha, upper) * job.sigma
                         : ChartConstant(kConstantSDOfSD, n) * distance;
  }
}

double ClampLine(const ChartJob& job, double v) { return job.chart >= 2 && v < 0 ? 0 : v; }

/* The row of a line variable that holds point i's value: the subgroup's
   level, so that a cell of a split reads its own levels' rows. */
SInt32 LineRow(const ChartJob& job, SInt32 i) {
  return job.subgroups && job.groups != nullptr && job.groups[i].level > 0 ? job.groups[i].level : i + 1;
}

/* One limit line of a chart whose centre line is made. `reference` is the
   largest centre for the upper limit, the smallest for the lower. */
SInt16 ComputeLimitLine(ChartJob& job, bool upper, double reference) {
  const SInt16 maxChart = job.subgroups ? 3 : 2;
  if (job.chart < 1 || job.chart > maxChart) return kNoSuchChart;
  const ChartLimitSpec& spec = job.common->limitSpecs[job.chart - 1];
  const LimitSource& source = upper ? spec.upper : spec.lower;
  const SInt32 kind = source.kind;
  const ChartLine& centre = job.limits->centre;
  ChartLine& line = upper ? job.limits->upper : job.limits->lower;
  FreeChartLine(line);

  const bool absolute = kind == kLimitFixedValue || kind == kLimitValueVariable ||
                        (job.chart >= 2 && kind == kLimitComputed && job.common->limitMethod == kLimitProbability);
  const bool fromVariable = KindHasVariable(kind);
  const bool sizeFree =
      !job.subgroups || kind == kLimitFixedValue || kind == kLimitFixedDistance || (job.equalSizes && !fromVariable);
  bool constant = kind == kLimitFixedValue || (!fromVariable && sizeFree && (absolute || centre.constant));

  const SInt32 commonN = job.subgroups ? job.subgroupSize : job.span;
  double value = 0;
  if (!fromVariable) {
    value = KindHasValue(kind) ? source.value : ComputedLimit(job, upper, commonN);
    /* Beside a varying centre a constant line stays one value only where
       it lies beyond every centre value. */
    if (constant && !centre.constant && !(upper ? Below(reference, value) : Below(value, reference))) constant = false;
  }

  if (constant) {
    double v = absolute ? value : centre.value + value;
    v = ClampLine(job, v);
    if (centre.constant && (upper ? Below(v, centre.value) : Below(centre.value, v))) {
      v = Missing();
      *job.crossed = 1;
    }
    line.constant = 1;
    line.value = v;
    return 0;
  }

  LineVariable variable(fromVariable ? source.variable : 0);
  if (fromVariable && !variable.Usable()) return kLineVariableUnusable;
  Handle values = NewDoubles(job.pointCount);
  if (values == nullptr) return kAnalysisNoMemory;
  const double* centres = centre.constant || centre.perPoint == nullptr ? nullptr : DoublesOf(centre.perPoint);
  for (SInt32 i = 0; i < job.pointCount; ++i) {
    const double c = centres == nullptr ? (centre.constant ? centre.value : Missing()) : centres[i];
    double v;
    if (fromVariable)
      v = variable.At(LineRow(job, i));
    else if (sizeFree)
      v = value;
    else
      v = job.groups[i].count == 0 ? Missing() : ComputedLimit(job, upper, job.groups[i].count);
    if (!absolute) v += c;
    v = ClampLine(job, v);
    if (upper ? Below(v, c) : Below(c, v)) {
      v = Missing();
      *job.crossed = 1;
    }
    DoublesOf(values)[i] = v;
  }
  line.constant = 0;
  line.perPoint = values;
  return 0;
}

/* A centre line from a variable, one value per point; negatives become 0
   on the range and S charts. */
SInt16 CentreFromVariable(const ChartJob& job, ObjectID v, double* largest, double* smallest) {
  LineVariable variable(v);
  if (!variable.Usable()) return kLineVariableUnusable;
  Handle values = NewDoubles(job.pointCount);
  if (values == nullptr) return kAnalysisNoMemory;
  *largest = -kWindowStart;
  *smallest = kWindowStart;
  for (SInt32 i = 0; i < job.pointCount; ++i) {
    const double x = ClampLine(job, variable.At(LineRow(job, i)));
    DoublesOf(values)[i] = x;
    if (*largest < x) *largest = x;
    if (x < *smallest) *smallest = x;
  }
  job.limits->centre.constant = 0;
  job.limits->centre.perPoint = values;
  return 0;
}

void ConstantCentre(const ChartJob& job, double value, double* largest, double* smallest) {
  job.limits->centre.constant = 1;
  job.limits->centre.value = value;
  *largest = *smallest = value;
}

/* The two limits after the centre; the first failure is the chart's. */
SInt16 LimitsAfterCentre(ChartJob& job, SInt16 status, double largest, double smallest) {
  if (status != 0) return status;
  *job.crossed = 0;
  status = ComputeLimitLine(job, true, largest);
  if (status == 0) status = ComputeLimitLine(job, false, smallest);
  return status;
}

/* The centre, then the limits, of chart `job.chart`; `computedCentre`
   gives the kind-0 centre (a constant, or per subgroup with its n). The
   centre charts take a kind they do not know as computed, the range and
   S charts as fixed (and never below 0). */
template <class ComputedCentre>
SInt16 ChartLines(ChartJob& job, ComputedCentre computedCentre) {
  ResetChartLimits(*job.limits);
  const LimitSource& centre = job.common->limitSpecs[job.chart - 1].centre;
  const bool spreadChart = job.chart >= 2;
  double largest = 0, smallest = 0;
  SInt16 status = 0;
  if (centre.kind == kLimitValueVariable) {
    status = CentreFromVariable(job, centre.variable, &largest, &smallest);
  } else if (spreadChart ? centre.kind == kLimitComputed : centre.kind != kLimitFixedValue) {
    status = computedCentre(&largest, &smallest);
  } else {
    double v = centre.value;
    if (spreadChart && v < 0) v = 0;
    ConstantCentre(job, v, &largest, &smallest);
  }
  return LimitsAfterCentre(job, status, largest, smallest);
}

/* The lines of a chart whose computed centre is one constant. */
SInt16 ConstantCentreLines(ChartJob& job, double centre) {
  return ChartLines(job, [&](double* largest, double* smallest) {
    ConstantCentre(job, centre, largest, smallest);
    return SInt16(0);
  });
}

void SetMultipliers(const QCCommonSettings& s, double* sigmaMultiplier, double* limitProbability) {
  if (s.limitMethod == kLimitKSigma) {
    *sigmaMultiplier = s.limitParameter;
    *limitProbability = Missing();
  } else {
    *sigmaMultiplier = Missing();
    *limitProbability = s.limitParameter;
  }
}

bool TestsWanted(const QCCommonSettings& s, SInt16 chartStatus, SInt16 testStatus) {
  return chartStatus == 0 && s.tests.testMode != kTestsNone && s.tests.testBits != 0 && testStatus != 0 &&
         testStatus != kPartNothingToReport;
}

/* ---- Individuals ---- */

SInt16 AllocateIndividuals(AnalysisRep& r, SInt16 span, Handle* out) {
  Handle h = NiceNewHandleClear(sizeof(IndividualsResults));
  if (h == nullptr) return kAnalysisNoMemory;
  *out = h;
  IndividualsResults& v = *IndividualsOf(h);
  v.testStatus = v.cusumStatus = v.capabilityStatus = kPartNotComputed;
  InitChartLimits(v.individualsLimits);
  InitChartLimits(v.rangeLimits);
  for (double* c = &v.capability.cp; c <= &v.capability.expectedBelow; ++c) *c = Missing();
  const SInt32 observations = ReturnAccessObsCount(r.accessMethod);
  if (observations < 1) return kTooFewRows;
  v.points = NiceNewHandleClear(Size(observations) * Size(sizeof(IndividualPoint)));
  if (v.points == nullptr) return kAnalysisNoMemory;
  v.pointCount = observations;
  IndividualPoint* p = reinterpret_cast<IndividualPoint*>(*v.points);
  for (SInt32 k = 0; k < observations; ++k) {
    p[k].windowMin = kWindowStart;
    p[k].windowMax = -kWindowStart;
    p[k].fullWindow = span >= 1 && span <= k + 1 ? 1 : 0;
  }
  return 0;
}

SInt16 GatherIndividuals(AnalysisRep& r, const QCIndividualChartSettings& s, IndividualsResults& v) {
  SetAnalysisNote(kIndividualsNotes, kNoteGathering);
  AccessMethod am = r.accessMethod;
  const SInt16 valueIndex = ReturnVarAccessIndex(am, kChartRoleValue, 1);
  const SInt16 labelIndex = ReturnVarAccessIndex(am, kChartRoleGroup, 1);
  if (valueIndex == 0) return kTooFewRows;
  const double shift = ShiftOf(am, valueIndex);
  const SInt16 span = s.movingRangeSpan;
  const SInt32 capacity = v.pointCount;
  IndividualPoint* p = reinterpret_cast<IndividualPoint*>(*v.points);
  double sum = 0, ss = 0;
  SInt32 k = 0;
  /* The next point from an included row: its value (NaN when missing) and
     its label's level. */
  const auto addPoint = [&](double x, SInt16 labelLevel) {
    IndividualPoint& point = p[k];
    if (!std::isfinite(x)) {
      ++v.missingCount;
      point.valid = 0;
      point.value = Missing();
      point.fullWindow = 0;
    } else {
      point.valid = 1;
      point.value = x;
      ++v.validCount;
      sum += x;
      ss += (x - shift) * (x - shift);
      if (point.fullWindow) {
        for (SInt32 j = k; j > k - span; --j) {
          if (!p[j].valid) {
            point.fullWindow = 0;
            break;
          }
          if (point.windowMax < p[j].value) point.windowMax = p[j].value;
          if (p[j].value < point.windowMin) point.windowMin = p[j].value;
        }
      }
    }
    if (labelIndex != 0) point.labelLevel = labelLevel;
    ++k;
  };
  bool stopped = false;
  nbplugin::NumberLevels labels;
  int walk = -1;
  if (labelIndex == 0 || labels.Prepare(am, labelIndex)) {
    const SInt16 indexes[2] = {valueIndex, labelIndex};
    walk = ForEachRowOfNumbers(am, labelIndex == 0 ? 1 : 2, indexes, [&](const double* x, bool excluded) {
      if (k >= capacity) return false;
      if (!excluded) addPoint(x[0], labelIndex == 0 ? SInt16(0) : labels.Level(x[1]));
      return true;
    });
    stopped = walk == 1;
  }
  SInt32 poll = 0;
  for (Boolean more = walk < 0 && AccessFirstRow(am); more && k < capacity; more = AccessNextRow(am)) {
    if (StopAskedAfterRow(&poll)) {
      stopped = true;
      break;
    }
    if (IsCurrentRowExcluded(am)) continue;
    double x = 0;
    if (!GetContinuousValue(am, valueIndex, &x)) x = Missing();
    addPoint(x, labelIndex != 0 ? ReturnNominalLevel(am, labelIndex) : SInt16(0));
  }
  if (stopped) return kAnalysisStopped;
  if (v.validCount < 1) return kTooFewRows;

  const SInt32 n = v.validCount;
  if (n >= 2) {
    const double d = shift - sum / n;
    ss -= n * d * d;
    v.standardDeviation = std::sqrt(ss > 0 ? ss / (n - 1) : 0.0);
    v.mean = sum / n;
  } else {
    v.standardDeviation = Missing();
    v.mean = sum;
  }
  v.pointCount = v.validCount + v.missingCount;
  double rangeSum = 0;
  SInt32 ranges = 0;
  for (SInt32 i = 0; i < v.pointCount; ++i) {
    if (p[i].fullWindow) {
      p[i].movingRange = p[i].windowMax - p[i].windowMin;
      rangeSum += p[i].movingRange;
      ++ranges;
    } else {
      p[i].movingRange = Missing();
    }
  }
  v.meanRange = ranges > 0 ? rangeSum / ranges : Missing();
  SetMultipliers(s.common, &v.sigmaMultiplier, &v.limitProbability);
  switch (s.variable.sigmaMethod) {
    case 0: v.sigma = v.standardDeviation / ChartConstant(kConstantC4, v.validCount); break;
    case 1: v.sigma = v.meanRange / ChartConstant(kConstantD2, span); break;
    case kSigmaSpecified: v.sigma = s.variable.specifiedSigma; break;
    default: v.sigma = Missing();
  }
  if (!std::isfinite(v.sigma)) v.sigma = Missing();
  return 0;
}

ChartJob IndividualsJob(const QCIndividualChartSettings& s, IndividualsResults& v, SInt16 chart) {
  ChartJob job{};
  job.common = &s.common;
  job.subgroups = false;
  job.chart = chart;
  job.sigma = v.sigma;
  job.pointCount = v.pointCount;
  job.span = s.movingRangeSpan;
  job.limits = chart == 1 ? &v.individualsLimits : &v.rangeLimits;
  job.crossed = chart == 1 ? &v.individualsLimitCrossed : &v.rangeLimitCrossed;
  return job;
}

void UpdateIndividualsOutputs(Handle rep, const QCIndividualChartSettings& s, IndividualsResults& v, Handle parts) {
  AnalysisRep& r = *ComputeRepOf(rep);
  if (AnyDisplayRequested(r, kIndividualsChartTypes[0], kIndividualsChartTypes[1]) && v.individualsLimits.status != 0) {
    SetAnalysisNote(kIndividualsNotes, kNoteFirstChart);
    ChartJob job = IndividualsJob(s, v, 1);
    v.individualsLimits.status = ConstantCentreLines(job, v.mean);
    MarkComputedPart(parts, 1);
  }
  if (TestsWanted(s.common, v.individualsLimits.status, v.testStatus)) {
    SetAnalysisNote(kIndividualsNotes, kNoteTests);
    v.testStatus = RunIndividualsTests(rep);
    MarkComputedPart(parts, 1);
  }
  if (AnyDisplayRequested(r, kMovingRangeTypes[0], kMovingRangeTypes[1]) && v.rangeLimits.status != 0) {
    SetAnalysisNote(kIndividualsNotes, kNoteSecondChart);
    ChartJob job = IndividualsJob(s, v, 2);
    v.rangeLimits.status = ConstantCentreLines(job, v.meanRange);
    MarkComputedPart(parts, 2);
  }
  if (AnyDisplayRequested(r, kIndividualsCusumTypes[0], kIndividualsCusumTypes[1]) && v.cusumStatus != 0 && v.cusumStatus != kPartNothingToReport) {
    SetAnalysisNote(kIndividualsNotes, kIndividualsNoteCusum);
    v.cusumStatus = ComputeCusum(v, s.variable.cusumSettings);
    MarkComputedPart(parts, 3);
  }
  if (DisplayIsRequested(&r.requests, kIndividualsCapabilityType) && v.capabilityStatus != 0) {
    SetAnalysisNote(kIndividualsNotes, kIndividualsNoteCapability);
    AccessMethod am = r.accessMethod;
    v.capabilityStatus =
        ComputeCapability(am, ReturnVarAccessIndex(am, kChartRoleValue, 1), 0, s.variable.capabilitySettings, v.sigma,
                          v.mean, v.standardDeviation, v.validCount, v.capability);
    MarkComputedPart(parts, 4);
  }
}

/* ---- Subgroups ---- */

/* Turns a sum and a sum of squares about c into the mean and the sd. */
void MeanAndSD(SInt32 n, double c, bool wantSD, double sum, double squares, double* mean, double* sd) {
  if (n < 1) {
    *mean = *sd = Missing();
  } else if (n == 1) {
    *sd = Missing();
    *mean = sum;
  } else {
    const double d = c - sum / n;
    const double q = squares - n * d * d;
    *sd = wantSD ? std::sqrt(q > 0 ? q / (n - 1) : 0.0) : 0;
    *mean = sum / n;
  }
}

double SubgroupRange(double min, double max, SInt32 count) {
  if (count < 1) return Missing();
  if (count == 1) return 0;
  return max - min;
}

double PooledSigma(const SubgroupResults& g, const SubgroupStats* groups) {
  double weighted = 0, df = 0;
  for (SInt32 j = 0; j < g.subgroupCount; ++j) {
    if (groups[j].count <= 1) continue;
    weighted += (groups[j].count - 1) * groups[j].sd * groups[j].sd;
    df += groups[j].count - 1;
  }
  return std::sqrt(weighted / df) / ChartConstant(kConstantC4, g.validCount - g.nonEmptyCount + 1);
}

double RangeSigma(const SubgroupResults& g, const SubgroupStats* groups) {
  double numerator = 0, denominator = 0;
  for (SInt32 j = 0; j < g.subgroupCount; ++j) {
    if (groups[j].count <= 1) continue;
    const double d2 = ChartConstant(kConstantD2, groups[j].count), d3 = ChartConstant(kConstantD3, groups[j].count);
    numerator += groups[j].range * d2 / d3;
    denominator += d2 * d2 / d3;
  }
  return numerator / denominator;
}

SInt16 AllocateSubgroups(AnalysisRep& r, Handle* out) {
  Handle h = NiceNewHandleClear(sizeof(SubgroupResults));
  if (h == nullptr) return kAnalysisNoMemory;
  *out = h;
  SubgroupResults& g = *SubgroupsOf(h);
  g.testStatus = g.cusumStatus = g.capabilityStatus = kPartNotComputed;
  InitChartLimits(g.meanLimits);
  InitChartLimits(g.rangeLimits);
  InitChartLimits(g.sdLimits);
  for (double* c = &g.capability.cp; c <= &g.capability.expectedBelow; ++c) *c = Missing();
  const SInt16 subgroupIndex = ReturnVarAccessIndex(r.accessMethod, kChartRoleGroup, 1);
  const SInt16 levels = subgroupIndex == 0 ? 0 : ReturnNumLevels(r.accessMethod, subgroupIndex, 1);
  if (levels < 1) return kTooFewRows;
  g.subgroups = NiceNewHandleClear(Size(levels) * Size(sizeof(SubgroupStats)));
  if (g.subgroups == nullptr) return kAnalysisNoMemory;
  g.subgroupCount = levels;
  SubgroupStats* s = reinterpret_cast<SubgroupStats*>(*g.subgroups);
  for (SInt16 j = 0; j < levels; ++j) {
    s[j].min = kWindowStart;
    s[j].max = -kWindowStart;
  }
  return 0;
}

/* The levels are counted over the data set's included rows, so a cell of
   a split walks only some of them: the subgroups are those of the levels
   its rows hold, each noting its level, and a level no row of the cell
   holds is no point of the cell's charts. Without a split every level
   has a row and the subgroups stay one per level. */
void KeepWalkedLevels(SubgroupResults& g, const std::vector<UInt8>& present) {
  const SInt32 kept = SInt32(std::count(present.begin(), present.end(), UInt8(1)));
  if (kept == g.subgroupCount || kept < 1) return;
  SubgroupStats* groups = reinterpret_cast<SubgroupStats*>(*g.subgroups);
  SInt32 m = 0;
  for (SInt32 j = 0; j < g.subgroupCount; ++j) {
    if (present[size_t(j)] == 0) continue;
    groups[m] = groups[j];
    groups[m].level = SInt16(j + 1);
    ++m;
  }
  SetHandleSize(g.subgroups, Size(kept) * Size(sizeof(SubgroupStats)));
  g.subgroupCount = SInt16(kept);
}

SInt16 GatherSubgroups(AnalysisRep& r, const QCSubgroupChartSettings& s, SubgroupResults& g) {
  SetAnalysisNote(kSubgroupNotes, kNoteGathering);
  AccessMethod am = r.accessMethod;
  const SInt16 valueIndex = ReturnVarAccessIndex(am, kChartRoleValue, 1);
  const SInt16 subgroupIndex = ReturnVarAccessIndex(am, kChartRoleGroup, 1);
  if (valueIndex == 0 || subgroupIndex == 0) return kTooFewRows;
  const double shift = ShiftOf(am, valueIndex);
  SubgroupStats* groups = reinterpret_cast<SubgroupStats*>(*g.subgroups);
  const SInt32 levelCount = g.subgroupCount;
  /* The sums of squares wait in the sd fields until the means are made. */
  double sum = 0, ss = 0;
  /* The levels some walked row holds, value or not. */
  std::vector<UInt8> present(size_t(std::max<SInt32>(levelCount, 0)), 0);
  /* A row's value (NaN when missing) into its subgroup (1-based level, 0
     when none). */
  const auto addValue = [&](SInt16 level, double x) {
    if (level >= 1 && level <= levelCount) present[size_t(level - 1)] = 1;
    if (level < 1 || level > levelCount || !std::isfinite(x)) {
      ++g.missingCount;
      return;
    }
    SubgroupStats& j = groups[level - 1];
    ++j.count;
    j.mean += x;
    sum += x;
    if (j.max < x) j.max = x;
    if (x < j.min) j.min = x;
    const double d = (x - shift) * (x - shift);
    j.sd += d;
    ss += d;
    ++g.validCount;
  };
  bool stopped = false;
  nbplugin::NumberLevels levels;
  int walk = -1;
  if (levels.Prepare(am, subgroupIndex)) {
    const SInt16 indexes[2] = {valueIndex, subgroupIndex};
    walk = ForEachRowOfNumbers(am, 2, indexes, [&](const double* x, bool excluded) {
      if (!excluded) addValue(levels.Level(x[1]), x[0]);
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
    double x = 0;
    if (!GetNominalLevel(am, subgroupIndex, &level)) level = 0;
    if (!GetContinuousValue(am, valueIndex, &x)) x = Missing();
    addValue(level, x);
  }
  if (stopped) return kAnalysisStopped;
  if (g.validCount < 1) return kTooFewRows;
  KeepWalkedLevels(g, present);
  groups = reinterpret_cast<SubgroupStats*>(*g.subgroups);
  const SInt32 k = g.subgroupCount;

  MeanAndSD(g.validCount, shift, true, sum, ss, &g.grandMean, &g.standardDeviation);
  g.equalSizes = 1;
  g.subgroupSize = groups[0].count;
  for (SInt32 j = 0; j < k; ++j) {
    SubgroupStats& t = groups[j];
    t.range = SubgroupRange(t.min, t.max, t.count);
    MeanAndSD(t.count, shift, t.range > 0, t.mean, t.sd, &t.mean, &t.sd);
    if (t.count != groups[0].count) g.equalSizes = 0;
    if (t.count > 0) ++g.nonEmptyCount;
    if (!g.equalSizes && t.count > g.subgroupSize) g.subgroupSize = t.count;
  }
  SetMultipliers(s.common, &g.sigmaMultiplier, &g.limitProbability);
  switch (s.variable.sigmaMethod) {
    case 0: g.sigma = PooledSigma(g, groups); break;
    case 1: g.sigma = RangeSigma(g, groups); break;
    case kSigmaSpecified: g.sigma = s.variable.specifiedSigma; break;
    default: g.sigma = Missing();
  }
  if (!std::isfinite(g.sigma)) g.sigma = Missing();
  if (g.equalSizes) {
    g.expectedRange = ChartConstant(kConstantD2, g.subgroupSize) * g.sigma;
    g.expectedSD = ChartConstant(kConstantC4, g.subgroupSize) * g.sigma;
  } else {
    g.expectedRange = g.expectedSD = Missing();
  }
  return 0;
}

ChartJob SubgroupJob(const QCSubgroupChartSettings& s, SubgroupResults& g, SInt16 chart) {
  ChartJob job{};
  job.common = &s.common;
  job.subgroups = true;
  job.chart = chart;
  job.sigma = g.sigma;
  job.pointCount = g.subgroupCount;
  job.equalSizes = g.equalSizes != 0;
  job.subgroupSize = g.subgroupSize;
  job.groups = reinterpret_cast<const SubgroupStats*>(*g.subgroups);
  job.limits = chart == 1 ? &g.meanLimits : chart == 2 ? &g.rangeLimits : &g.sdLimits;
  job.crossed = chart == 1 ? &g.meanLimitCrossed : chart == 2 ? &g.rangeLimitCrossed : &g.sdLimitCrossed;
  return job;
}

/* The kind-0 centre of the R or S chart: constant(n) sigma, one value for
   equal sizes, else per subgroup (missing below 2 values). */
SInt16 SpreadCentre(ChartJob& job, SInt16 constantKind, double* largest, double* smallest) {
  if (job.equalSizes) {
    ConstantCentre(job, ChartConstant(constantKind, job.subgroupSize) * job.sigma, largest, smallest);
    return 0;
  }
  Handle values = NewDoubles(job.pointCount);
  if (values == nullptr) return kAnalysisNoMemory;
  *largest = -kWindowStart;
  *smallest = kWindowStart;
  for (SInt32 i = 0; i < job.pointCount; ++i) {
    const SInt32 n = job.groups[i].count;
    const double x = n < 2 ? Missing() : ChartConstant(constantKind, n) * job.sigma;
    DoublesOf(values)[i] = x;
    if (*largest < x) *largest = x;
    if (x < *smallest) *smallest = x;
  }
  job.limits->centre.constant = 0;
  job.limits->centre.perPoint = values;
  return 0;
}

void UpdateSubgroupOutputs(Handle rep, const QCSubgroupChartSettings& s, SubgroupResults& g, Handle parts) {
  AnalysisRep& r = *ComputeRepOf(rep);
  if (AnyDisplayRequested(r, kMeanChartTypes[0], kMeanChartTypes[1]) && g.meanLimits.status != 0) {
    SetAnalysisNote(kSubgroupNotes, kNoteFirstChart);
    ChartJob job = SubgroupJob(s, g, 1);
    g.meanLimits.status = ConstantCentreLines(job, g.grandMean);
    MarkComputedPart(parts, 1);
  }
  if (TestsWanted(s.common, g.meanLimits.status, g.testStatus)) {
    SetAnalysisNote(kSubgroupNotes, kNoteTests);
    g.testStatus = RunSubgroupTests(rep);
    MarkComputedPart(parts, 1);
  }
  if (AnyDisplayRequested(r, kRangeChartTypes[0], kRangeChartTypes[1]) && g.rangeLimits.status != 0) {
    SetAnalysisNote(kSubgroupNotes, kNoteSecondChart);
    ChartJob job = SubgroupJob(s, g, 2);
    g.rangeLimits.status = ChartLines(
        job, [&](double* largest, double* smallest) { return SpreadCentre(job, kConstantD2, largest, smallest); });
    MarkComputedPart(parts, 2);
  }
  if (AnyDisplayRequested(r, kSDChartTypes[0], kSDChartTypes[1]) && g.sdLimits.status != 0) {
    SetAnalysisNote(kSubgroupNotes, kSubgroupNoteSDChart);
    ChartJob job = SubgroupJob(s, g, 3);
    g.sdLimits.status = ChartLines(
        job, [&](double* largest, double* smallest) { return SpreadCentre(job, kConstantC4, largest, smallest); });
    MarkComputedPart(parts, 3);
  }
  if (AnyDisplayRequested(r, kSubgroupCusumTypes[0], kSubgroupCusumTypes[1]) && g.cusumStatus != 0 && g.cusumStatus != kPartNothingToReport) {
    SetAnalysisNote(kSubgroupNotes, kSubgroupNoteCusum);
    g.cusumStatus = ComputeCusum(g, s.variable.cusumSettings);
    MarkComputedPart(parts, 4);
  }
  if (DisplayIsRequested(&r.requests, kSubgroupCapabilityType) && g.capabilityStatus != 0) {
    SetAnalysisNote(kSubgroupNotes, kSubgroupNoteCapability);
    AccessMethod am = r.accessMethod;
    g.capabilityStatus = ComputeCapability(am, ReturnVarAccessIndex(am, kChartRoleValue, 1),
                                           ReturnVarAccessIndex(am, kChartRoleGroup, 1),
                                           s.variable.capabilitySettings, g.sigma, g.grandMean, g.standardDeviation,
                                           g.validCount, g.capability);
    MarkComputedPart(parts, 5);
  }
}

/* The entry both families share: gather when no record is lent, then the
   requested parts. */
template <class Settings, class Allocate, class Gather, class Update>
OMStatus ComputeVariablesChart(Handle rep, Handle parts, SInt16 notes, void (*dispose)(Handle*), Allocate allocate,
                               Gather gather, Update update) {
  AnalysisRep* r = ComputeRepOf(rep);
  if (r == nullptr) return kNotInitialised;
  if (r->parameters == nullptr || *r->parameters == nullptr || GetHandleSize(r->parameters) < Size(sizeof(Settings)))
    return kNotInitialised;
  ClearComputedParts(parts);
  const Settings& s = *reinterpret_cast<const Settings*>(*r->parameters);
  if (!ValidHandle(r->lentResults)) {
    r->lentResults = nullptr;
    SetAnalysisNote(kAnalysisNotesList, kNoteAllocatingRecord);
    Handle record = nullptr;
    SInt16 status = allocate(*r, s, &record);
    if (status == 0) {
      SetAnalysisNote(notes, kNoteStart);
      status = gather(*r, s, record);
    }
    if (status != 0) {
      dispose(&record);
      SetAnalysisNote(notes, kNoteStart);
      return status;
    }
    r->lentResults = record;
    MarkComputedPart(parts, 0);
  } else {
    SetAnalysisNote(notes, kNoteStart);
  }
  update(rep, s, r->lentResults, parts);
  return 0;
}

}  // namespace

AnalysisRep* ComputeRepOf(Handle rep) {
  if (rep == nullptr || *rep == nullptr || GetHandleSize(rep) < Size(sizeof(AnalysisRep))) return nullptr;
  return reinterpret_cast<AnalysisRep*>(*rep);
}

bool AnyDisplayRequested(const AnalysisRep& r, SInt16 first, SInt16 last) {
  const DisplayRequestBlock& q = r.requests;
  if (q.requestCounts == nullptr || *q.requestCounts == nullptr) return false;
  const SInt32* counts = reinterpret_cast<const SInt32*>(*q.requestCounts);
  const SInt32 available = SInt32(GetHandleSize(q.requestCounts) / Size(sizeof(SInt32)));
  for (SInt16 t = first; t <= last; ++t)
    if (t <= q.displayTypeCount && t <= available && counts[t - 1] > 0) return true;
  return false;
}

void MarkComputedPart(Handle parts, Size byte) {
  if (parts != nullptr && *parts != nullptr && GetHandleSize(parts) > byte) reinterpret_cast<UInt8*>(*parts)[byte] = 1;
}

void ClearComputedParts(Handle parts) {
  if (parts == nullptr || *parts == nullptr) return;
  const Size n = GetHandleSize(parts);
  for (Size i = 0; i < n; ++i) reinterpret_cast<UInt8*>(*parts)[i] = 0;
}

LineVariable::LineVariable(ObjectID v) : variable_(v), prepared_(v != 0 && PrepVariableForAccess(v)) {}

LineVariable::~LineVariable() {
  if (prepared_) UnprepVariableForAccess(variable_);
}

double LineVariable::At(SInt32 row) const { return ReadLineVariableValue(variable_, row); }

double ReadLineVariableValue(ObjectID variable, SInt32 row) {
  Finger f;
  ClearFinger(&f);
  if (row < 1 || GetValue(&f, variable, UInt32(row), 0, nullptr) != noErr) return Missing();
  Finger d;
  ClearFinger(&d);
  d.type = kDoubleType;
  TransValue(&f, &d);
  DisposeFinger(&f);
  double x = 0;
  std::memcpy(&x, d.value, sizeof x);
  const bool missing = IsMissing(&d) || !std::isfinite(x);
  DisposeFinger(&d);
  return missing ? Missing() : x;
}

void RunSkeletonCompute(nbplugin::ComputeContext& c, OMStatus (*compute)(Handle rep, Handle parts),
                        void (*dispose)(Handle*)) {
  AnalysisRep* r = ComputeRepOf(c.rep);
  if (r == nullptr) nbplugin::FailComputation(c, kNotInitialised);
  if (c.madeResults) {
    dispose(&c.results);
    c.madeResults = false;
  }
  r->lentResults = c.results;
  const OMStatus status = compute(c.rep, c.privateData);
  c.results = r->lentResults;
  if (status != 0) nbplugin::FailComputation(c, status);
}

void ComputeIndividualsChart(nbplugin::ComputeContext& c) {
  RunSkeletonCompute(c, ComputeIndividuals, DisposeIndividualsResults);
}

void ComputeSubgroupChart(nbplugin::ComputeContext& c) { RunSkeletonCompute(c, ComputeSubgroups, DisposeSubgroupResults); }

OMStatus ComputeIndividuals(Handle rep, Handle computedParts) {
  return ComputeVariablesChart<QCIndividualChartSettings>(
      rep, computedParts, kIndividualsNotes, DisposeIndividualsResults,
      [](AnalysisRep& r, const QCIndividualChartSettings& s, Handle* record) {
        return AllocateIndividuals(r, s.movingRangeSpan, record);
      },
      [](AnalysisRep& r, const QCIndividualChartSettings& s, Handle record) {
        return GatherIndividuals(r, s, *IndividualsOf(record));
      },
      [](Handle rep, const QCIndividualChartSettings& s, Handle record, Handle parts) {
        if (IndividualsResults* v = IndividualsOf(record)) UpdateIndividualsOutputs(rep, s, *v, parts);
      });
}

OMStatus ComputeSubgroups(Handle rep, Handle computedParts) {
  return ComputeVariablesChart<QCSubgroupChartSettings>(
      rep, computedParts, kSubgroupNotes, DisposeSubgroupResults,
      [](AnalysisRep& r, const QCSubgroupChartSettings&, Handle* record) { return AllocateSubgroups(r, record); },
      [](AnalysisRep& r, const QCSubgroupChartSettings& s, Handle record) {
        return GatherSubgroups(r, s, *SubgroupsOf(record));
      },
      [](Handle rep, const QCSubgroupChartSettings& s, Handle record, Handle parts) {
        SubgroupResults* g = SubgroupsOf(record);
        if (g != nullptr && g->subgroups != nullptr && g->subgroupCount > 0) UpdateSubgroupOutputs(rep, s, *g, parts);
      });
}

}  // namespace qc
