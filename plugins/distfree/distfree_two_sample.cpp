/*
** The two-sample tests: Mann-Whitney U, the two-sample Kolmogorov-Smirnov
** test and the Wald-Wolfowitz runs test. The grouping variable's level 1
** and level 2 make the two samples; a row of any other level is status
** 500, and a sample with no row is 404 (every statistic divides by both
** sizes). All p-values are two-sided and come from approximations:
**
**   Mann-Whitney: the normal approximation of U with variance
**     n1 n2 (n + 1) / 12, and with the tie correction
**     n1 n2 (n^3 - n - sum(t^3 - t)) / (12 n (n - 1)) (Lehmann,
**     Nonparametrics, 1975, ch. 1.4);
**   Kolmogorov-Smirnov: the chi-square form 4 D^2 n1 n2 / (n1 + n2) on 2
**     degrees of freedom (Goodman, Psychological Bulletin, 1954), whose
**     p-value is the first term 2 exp(-2 L) of the limiting series;
**   runs: the normal approximation of the run count with a continuity
**     correction of 0.5 (Wald and Wolfowitz, Ann. Math. Stat., 1940).
*/
#include "plugins/distfree/distfree_rows.h"

namespace distfree {

namespace {

/* A used row's sample: 1 or 2, or 0 for a level the test refuses. */
SInt16 SampleOf(SInt16 level) { return level == 1 || level == 2 ? level : 0; }

/* What every two-sample row pass ends with. */
OMStatus AfterPass(bool completed, OMStatus recorded, SInt32 n1, SInt32 n2) {
  if (!completed) return kAnalysisStopped;
  if (recorded != kOMDone) return recorded;
  if (n1 + n2 < 2 || n1 < 1 || n2 < 1) return kAnalysisTooFewRows;
  return kOMDone;
}

/* Values in row order with one group bit each (set: level 2). */
struct PooledSample {
  Scratch values, bits;
  SInt32 n1 = 0, n2 = 0;
};

OMStatus ReadPooled(Handle rep, Handle results, PooledSample& s) {
  const SInt16 x = FirstOfRole(rep, kRoleContinuous), g = FirstOfRole(rep, kRoleNominal);
  OMStatus recorded = kOMDone;
  SInt32 n = 0;
  const bool completed = WalkGroupedRows(rep, results, x, g, [&](double value, SInt16 level) {
    const SInt16 sample = SampleOf(level);
    if (sample == 0) {
      recorded = kBadGroupLevel;
      return;
    }
    UInt8* bits = reinterpret_cast<UInt8*>(*s.bits.get());
    if (sample == 2) {
      SetBit(bits, n);
      ++s.n2;
    } else {
      ClearBit(bits, n);
      ++s.n1;
    }
    Doubles(s.values.get())[n++] = value;
  });
  ResultsOf(results)->rowsUsed = n;
  const OMStatus status = AfterPass(completed, recorded, s.n1, s.n2);
  if (status != kOMDone) return status;
  s.values.Shrink(Size(n) * 8);
  s.bits.Shrink(BitBytes(n));
  return SortWithCompanion(s.values.get(), s.bits.get(), n, kBitCompanion);
}

OMStatus AllocatePooled(Handle rep, Handle results, PooledSample& s, Size recordBytes, Size rankBytes) {
  const SInt32 obs = ObservationCount(rep);
  if (MinMemCheck(Size(obs) * 8 + BitBytes(obs) + recordBytes + rankBytes)) return kAnalysisNoMemory;
  if (!s.values.Allocate(Size(obs) * 8) || !s.bits.Allocate(BitBytes(obs))) return kAnalysisNoMemory;
  return NewRecord(results, recordBytes);
}

}  // namespace

OMStatus MannWhitneyTest(Handle rep, Handle results) {
  PooledSample s;
  OMStatus status = AllocatePooled(rep, results, s, sizeof(MannWhitneyRecord), 2 * sizeof(RankGroup));
  if (status != kOMDone) return status;
  Handle ranks = NiceNewHandleClear(2 * sizeof(RankGroup));
  if (ranks == nullptr) return kAnalysisNoMemory;
  RecordOf<MannWhitneyRecord>(results)->ranks = ranks;
  status = ReadPooled(rep, results, s);
  if (status != kOMDone) return status;
  const SInt32 rows = ResultsOf(results)->rowsUsed;
  double tieSum = 0;
  SInt32 tieGroups = 0;
  status = RankWithTies(s.values.get(), rows, &tieSum, &tieGroups, true);
  if (status != kOMDone) return status;
  RankGroup groups[2];
  status = GroupRankSums(s.values.get(), s.bits.get(), rows, groups);
  if (status != kOMDone) return status;
  std::memcpy(*ranks, groups, sizeof groups);

  /* The reference group is the smaller one, group 1 on equal sizes. */
  const RankGroup& ref = groups[1].count < groups[0].count ? groups[1] : groups[0];
  const RankGroup& other = &ref == &groups[0] ? groups[1] : groups[0];
  const double n1 = ref.count, n2 = other.count, n = rows;
  const double product = n1 * n2;
  double u = n1 * (n1 + 1) / 2 + product - ref.rankSum;
  if (product - u < u) u = product - u;
  MannWhitneyRecord* r = RecordOf<MannWhitneyRecord>(results);
  r->u = u;
  r->uPrime = product - u;
  r->z = (u - product / 2) / std::sqrt((n + 1) * product / 12);
  r->p = TwoSidedNormal(r->z);
  r->tieGroups = tieGroups;
  if (tieGroups > 0) {
    const double variance = (n * n * n - n - tieSum) * (product / (n * (n - 1))) / 12;
    r->zTies = variance > 0 ? (u - product / 2) / std::sqrt(variance) : Missing();
    r->pTies = TwoSidedNormal(r->zTies);
  } else {
    r->zTies = r->z;
    r->pTies = r->p;
  }
  return kOMDone;
}

OMStatus KolmogorovSmirnovTest(Handle rep, Handle results) {
  const SInt32 obs = ObservationCount(rep);
  if (MinMemCheck(Size(obs) * 16 + sizeof(KolmogorovSmirnovRecord))) return kAnalysisNoMemory;
  Scratch first, second;
  if (!first.Allocate(Size(obs) * 8) || !second.Allocate(Size(obs) * 8)) return kAnalysisNoMemory;
  OMStatus status = NewRecord(results, sizeof(KolmogorovSmirnovRecord));
  if (status != kOMDone) return status;
  const SInt16 x = FirstOfRole(rep, kRoleContinuous), g = FirstOfRole(rep, kRoleNominal);
  OMStatus recorded = kOMDone;
  SInt32 n1 = 0, n2 = 0;
  const bool completed = WalkGroupedRows(rep, results, x, g, [&](double v, SInt16 level) {
    const SInt16 sample = SampleOf(level);
    if (sample == 0) {
      recorded = kBadGroupLevel;
      return;
    }
    if (sample == 1) Doubles(first.get())[n1++] = v;
    else Doubles(second.get())[n2++] = v;
  });
  ResultsOf(results)->rowsUsed = n1 + n2;
  status = AfterPass(completed, recorded, n1, n2);
  if (status != kOMDone) return status;
  first.Shrink(Size(n1) * 8);
  second.Shrink(Size(n2) * 8);
  SortWithCompanion(first.get(), nullptr, n1, kNoCompanion);
  SortWithCompanion(second.get(), nullptr, n2, kNoCompanion);

  /* The largest distance is reached at a value of one of the samples:
     each distinct value of either sample is visited once, with a cursor
     over the other sample that only moves on. */
  double d = -1;
  SInt32 distinct = 0;
  for (int pass = 0; pass < 2; ++pass) {
    const double* a = Doubles(pass == 0 ? first.get() : second.get());
    const double* b = Doubles(pass == 0 ? second.get() : first.get());
    const SInt32 na = pass == 0 ? n1 : n2, nb = pass == 0 ? n2 : n1;
    SInt32 j = 0;
    for (SInt32 i = 0; i < na; ++i) {
      if (i + 1 < na && a[i + 1] == a[i]) continue;
      while (j < nb && b[j] <= a[i]) ++j;
      d = std::max(d, std::fabs(double(i + 1) / na - double(j) / nb));
      if (++distinct % kStopPollRows == 0 && StopComputation()) return kAnalysisStopped;
    }
  }
  KolmogorovSmirnovRecord* r = RecordOf<KolmogorovSmirnovRecord>(results);
  r->df = 2;
  r->n1 = n1;
  r->n2 = n2;
  r->d = d;
  const double l = d * d * double(n1) * double(n2) / double(n1 + n2);
  r->chiSquare = 4 * l;
  r->p = std::min(1.0, 2 * std::exp(-2 * l));
  return kOMDone;
}

OMStatus RunsTest(Handle rep, Handle results) {
  PooledSample s;
  OMStatus status = AllocatePooled(rep, results, s, sizeof(RunsTestRecord), 0);
  if (status != kOMDone) return status;
  status = ReadPooled(rep, results, s);
  if (status != kOMDone) return status;
  const SInt32 rows = ResultsOf(results)->rowsUsed;
  const double* v = Doubles(s.values.get());
  const UInt8* bits = reinterpret_cast<const UInt8*>(*s.bits.get());
  SInt32 runs = 1;
  UInt8 ties = 0;
  for (SInt32 i = 1; i < rows; ++i) {
    if (TestBit(bits, i) != TestBit(bits, i - 1)) ++runs;
    if (v[i] == v[i - 1]) ties = 1;
    if (i % kStopPollRows == 0 && StopComputation()) return kAnalysisStopped;
  }
  RunsTestRecord* r = RecordOf<RunsTestRecord>(results);
  r->ties = ties;
  r->runs = runs;
  r->n1 = s.n1;
  r->n2 = s.n2;
  const double n = rows, product = 2.0 * s.n1 * s.n2;
  r->expected = product / n + 1;
  r->sd = std::sqrt(product * (product - s.n1 - s.n2) / n / n / (n - 1));
  r->z = r->sd > 0 ? (std::fabs(runs - r->expected) - 0.5) / r->sd : Missing();
  r->p = TwoSidedNormal(r->z);
  return kOMDone;
}

}  // namespace distfree
