/*
** Descriptive statistics through the framework and the built module:
** settings and readiness, the computation pooled and per cell against R,
** what a change of settings redoes, the tables, and the stored blocks.
*/
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <execinfo.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "om_flatten.h"
#include "plugins/basicstat/basicstat_descriptive.h"
#include "result_variables.h"
#include "string_store.h"
#include "tests/plugins/basicstat/descfreq_fixture.h"

/* While armed, the first row block (8 KiB or more) that code inside the
   loaded BasicStat module asks for fails as an exhausted heap does: only a
   calculation's passes ask for blocks that size, so the test runs the
   module's calculation out of memory without starving the rest. */
namespace {
std::atomic<bool> gFailInModule{false};
std::atomic<int> gFailedInModule{0};

/* Whether one of the nearest callers is the module's code: the allocating
   template may be the program's own copy of it, called from the module. */
bool CalledFromTheModule() {
  void* frames[8];
  const int n = backtrace(frames, 8);
  for (int i = 1; i < n; ++i) {
    Dl_info info{};
    if (dladdr(frames[i], &info) != 0 && info.dli_fname != nullptr &&
        std::strstr(info.dli_fname, "BasicStat.so") != nullptr)
      return true;
  }
  return false;
}
}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
  if (gFailInModule && size >= 8192 && CalledFromTheModule()) {
    gFailInModule = false;
    ++gFailedInModule;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
/* Every other form of the plain allocation goes to the same heap, so that
   nothing this program frees came from an allocator it did not replace. */
void* operator new(size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* operator new[](size_t size) { return operator new(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using namespace basicstat_descriptive;
using bstest::Near;
using dstest::kMissing;

constexpr UInt32 kAllStatistics = 0x3FFFFE;

/* The R reference: x, y and the groups g of descriptive_math_test plus a
   y with a negative and a missing value:
     x <- c(3.1, 4.7, 1.2, 9.8, 5.5, 5.5, 2.2, 7.3, 6.1, 0.4, 8.8, 5.5)
     y <- c(2, -1, 4, NA, 8, 3, 3, 7, 1, 5, 6, 2)
     g <- c(1, 2, 1, 2, 3, 1, 2, 1, 2, 3, 1, NA)
   and per statistic: mean, sd, sd/sqrt(n), n, min, max, NA count, var,
   sd/mean, range, sum, sum(x^2), exp(mean(log(x))), n/sum(1/x),
   sqrt(n)*sum(d^3)/sum(d^2)^1.5, n*sum(d^4)/sum(d^2)^2 - 3,
   quantile(type = 5) median and IQR, the mode, mean(trim = 0.1),
   mad(constant = 1), each over x[!is.na(g) & g == k] for a cell. */
const std::vector<double> kX = {3.1, 4.7, 1.2, 9.8, 5.5, 5.5, 2.2, 7.3, 6.1, 0.4, 8.8, 5.5};
const std::vector<double> kY = {2, -1, 4, kMissing, 8, 3, 3, 7, 1, 5, 6, 2};
const std::vector<double> kG = {1, 2, 1, 2, 3, 1, 2, 1, 2, 3, 1, kMissing};

struct Expected {
  double v[21];
};
const Expected kXAll = {{5.008333333333333748, 2.889938135019922250, 0.834253280097558614, 12, 0.4, 9.8, 0,
                         8.351742424242425855, 0.577025917142080957, 9.4, 60.1, 392.87, 3.825730868375172289,
                         2.228297285436385167, -0.015758623990290398, -0.867496015556703526, 5.5,
                         4.049999999999998934, 5.5, 4.99, 2.1}};
const Expected kYAll = {{3.636363636363636243, 2.693426341028366533, 0.812098597604628880, 11, -1, 8, 1,
                         7.254545454545454852, 0.740692243782800852, 9, 40, 218, NAN, NAN, 0.051901693027794474,
                         -0.804709141274238871, 3, 3.75, NAN, 3.666666666666666519, 2}};
const Expected kXCell1 = {{5.18, 3.07684903757074180, 1.37600872090259663, 5, 1.2, 8.8, 0, 9.467,
                           0.59398630068933245, 7.6, 25.9, 172.03, 4.20476987761153520, 3.14791123513331828,
                           -0.14436608446957938, -1.39059931197738607, 5.5, 5.05, NAN, 5.18, 2.4}};
const Expected kYCell2 = {{1, 2, 1.1547005383792517, 3, -1, 3, 1, 4, 2, 4, 3, 11, NAN, NAN, 0, -1.5, 1, 3, NAN, 1, 2}};
const Expected kXCell3 = {{2.95, 3.6062445840513924, 2.55, 2, 0.4, 5.5, 0, 13.005, 1.2224557912038618, 5.1, 5.9, 30.41,
                           1.4832396974191326, 0.74576271186440679, 0, -2, 2.95, 5.1, NAN, 2.95, 2.55}};

class DescStatsTest : public bstest::BasicStatTest {
 protected:
  ObjectID NewDesc() { return New(kDescCode); }

  DescStatsSettings Settings(ObjectID a) { return SettingsAs<DescStatsSettings>(a); }
  void Choose(ObjectID a, UInt32 statMask, UInt32 nominalMask, double trim = 0.1, UInt8 divideByN = 0) {
    DescStatsSettings s = Settings(a);
    s.statMask = statMask;
    s.nominalMask = nominalMask;
    s.trimProportion = trim;
    s.divideByN = divideByN;
    RebuildStatList(s);
    SetSettings(a, s);
  }
  static const DescStatsResults* Results(ObjectID a) {
    Handle h = ResultsHandle(a);
    return h == nullptr ? nullptr : ResultsOf(h);
  }
  static const ContStatsRecord& Cont(ObjectID a, SInt32 record) { return ContRecords(Results(a)->contRecords)[record]; }
  static double Stat(const ContStatsRecord& r, SInt16 n) {
    if (n <= kStatHarmMean) {
      const MomentBlock& m = *reinterpret_cast<const MomentBlock*>(*r.moments);
      const double v[] = {m.mean,  m.sd, m.se,  double(m.count), m.minimum, m.maximum,  double(m.missingCount),
                          m.variance, m.cv, m.range, m.sum,      m.sumSquares, m.geoMean, m.harmMean};
      return v[n - 1];
    }
    if (n <= kStatKurtosis) {
      const ShapeBlock& s = *reinterpret_cast<const ShapeBlock*>(*r.shape);
      return n == kStatSkewness ? s.skewness : s.kurtosis;
    }
    const OrderBlock& o = *reinterpret_cast<const OrderBlock*>(*r.order);
    const double v[] = {o.median, o.iqr, o.mode, o.trimmedMean, o.mad};
    return v[n - kStatMedian];
  }
  static void ExpectRecord(ObjectID a, SInt32 record, const Expected& e) {
    const ContStatsRecord& r = Cont(a, record);
    EXPECT_EQ(r.status, 0);
    for (SInt16 n = 1; n <= kMaxContinuousStats; ++n) EXPECT_TRUE(Near(Stat(r, n), e.v[n - 1])) << "statistic " << n;
  }

  /* x and y continuous, optionally grouped by g, all 21 statistics. */
  ObjectID Computed(bool grouped) {
    const ObjectID a = NewDesc();
    Choose(a, kAllStatistics, kAllNominalMask);
    x_ = Column(kDoubleType, kX);
    y_ = Column(kDoubleType, kY);
    std::vector<std::pair<ObjectID, SInt16>> u = {{x_, kRoleContinuous}, {y_, kRoleContinuous}};
    if (grouped) {
      g_ = NominalColumn(kG);
      u.push_back({g_, kRoleSplit});
    }
    EXPECT_EQ(Assign(a, Usage(u)), kOMDone);
    EXPECT_EQ(CalculateAnalysis(a), kOMDone);
    return a;
  }

  ObjectID x_ = 0, y_ = 0, g_ = 0;
};

TEST_F(DescStatsTest, NewAnalysisHasDefaultsAndWaitsForAVariable) {
  const ObjectID a = NewDesc();
  const DescStatsSettings s = Settings(a);
  EXPECT_EQ(s.statMask, 0xFEu);
  EXPECT_EQ(s.nominalMask, 0x1Eu);
  EXPECT_EQ(s.trimProportion, 0.1);
  EXPECT_EQ(s.statCount, 7);
  EXPECT_EQ(s.nominalCount, 4);
  const SInt16 list[] = {1, 2, 3, 4, 5, 6, 7, 1, 2, 3, 4};
  EXPECT_EQ(std::memcmp(s.statList, list, sizeof list), 0);
  EXPECT_EQ(StatusOf(a), 431);
  ReadinessMessage r{};
  EXPECT_EQ(Send(a, kAnalysisReadiness, &r.header), kOMDone);
  EXPECT_EQ(r.status, 431);
  const ObjectID v = NominalColumn({1, 2});
  ASSERT_EQ(Assign(a, Usage({{v, kRoleNominal}})), kOMDone);
  EXPECT_EQ(Send(a, kAnalysisReadiness, &r.header), kOMDone);
  EXPECT_EQ(r.status, 0);
}

TEST_F(DescStatsTest, PooledStatisticsAgreeWithR) {
  const ObjectID a = Computed(false);
  ASSERT_EQ(ResultStatus(a), 0);
  const DescStatsResults* r = Results(a);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->cellTotal, 1);
  EXPECT_EQ(r->contRecordTotal, 2);
  EXPECT_TRUE(r->momentsDone && r->shapeDone && r->orderDone);
  ExpectRecord(a, 0, kXAll);
  ExpectRecord(a, 1, kYAll);
  EXPECT_EQ(Cont(a, 0).values, nullptr) << "the collected values live only during a computation";
}

TEST_F(DescStatsTest, MemoryRunningOutInTheModulesCalculationFailsThatCalculationOnly) {
  const ObjectID a = NewDesc();
  Choose(a, kAllStatistics, kAllNominalMask);
  x_ = Column(kDoubleType, kX);
  y_ = Column(kDoubleType, kY);
  void* warm[1];
  (void)backtrace(warm, 1);  // its first call loads the unwinder, which allocates
  gFailedInModule = 0;
  gFailInModule = true;
  EXPECT_EQ(Assign(a, Usage({{x_, kRoleContinuous}, {y_, kRoleContinuous}})), kOMDone);
  EXPECT_EQ(CalculateAnalysis(a), kOMDone);
  gFailInModule = false;
  ASSERT_EQ(gFailedInModule, 1) << "the calculation made no allocation of its own";
  EXPECT_EQ(ResultStatus(a), kAnalysisNoMemory) << "the result says it ran short of memory";

  const ObjectID again = NewDesc();  // the program carries on: the next analysis calculates
  Choose(again, kAllStatistics, kAllNominalMask);
  ASSERT_EQ(Assign(again, Usage({{x_, kRoleContinuous}, {y_, kRoleContinuous}})), kOMDone);
  ASSERT_EQ(CalculateAnalysis(again), kOMDone);
  ASSERT_EQ(ResultStatus(again), 0);
  ExpectRecord(again, 0, kXAll);
  ExpectRecord(again, 1, kYAll);
}

TEST_F(DescStatsTest, CellStatisticsAgreeWithRAndMissingGroupsCountPooledOnly) {
  const ObjectID a = Computed(true);
  ASSERT_EQ(ResultStatus(a), 0);
  const DescStatsResults* r = Results(a);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->cellTotal, 4);
  EXPECT_EQ(r->contRecordTotal, 8);
  EXPECT_EQ(r->missingGroupRows, 1);
  ExpectRecord(a, 0, kXAll);
  ExpectRecord(a, 1, kYAll);
  ExpectRecord(a, 2, kXCell1);
  ExpectRecord(a, 5, kYCell2);
  ExpectRecord(a, 6, kXCell3);
}

TEST_F(DescStatsTest, CellsWithOnlyMissingValuesAreDroppedButCountPooled) {
  const ObjectID a = NewDesc();
  const ObjectID x = Column(kDoubleType, {1, 2, kMissing, 4, 6});
  const ObjectID g = NominalColumn({1, 1, 2, 1, 3});
  ASSERT_EQ(Assign(a, Usage({{x, kRoleContinuous}, {g, kRoleSplit}})), kOMDone);
  ASSERT_EQ(CalculateAnalysis(a), kOMDone);
  const DescStatsResults* r = Results(a);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->cellTotal, 3) << "levels 1 and 3 kept, level 2 dropped";
  const MomentBlock& pooled = *reinterpret_cast<const MomentBlock*>(*Cont(a, 0).moments);
  EXPECT_EQ(pooled.missingCount, 1);
  EXPECT_EQ(pooled.count, 4);
  const MomentBlock& three = *reinterpret_cast<const MomentBlock*>(*Cont(a, 2).moments);
  EXPECT_EQ(three.count, 1);
  EXPECT_TRUE(std::isnan(three.variance)) << "one value and the n - 1 divisor";
  const SubsetInfo& s = *reinterpret_cast<const SubsetInfo*>(*RepOf(a)->subsetInfo);
  EXPECT_EQ(s.nonEmptyCount, 2);
  ASSERT_NE(s.cellToNonEmpty, nullptr);
  const SInt32* toKept = reinterpret_cast<const SInt32*>(*s.cellToNonEmpty);
  EXPECT_EQ(toKept[0], 1);
  EXPECT_EQ(toKept[1], 0);
  EXPECT_EQ(toKept[2], 2);
}

TEST_F(DescStatsTest, NominalStatisticsCountLevelsPooledAndPerCell) {
  const ObjectID a = NewDesc();
  const ObjectID g = NominalColumn(kG);
  const ObjectID h = NominalColumn({1, 1, 1, 2, 2, 2, 1, 2, 1, 2, 1, 2});
  ASSERT_EQ(Assign(a, Usage({{g, kRoleNominal}})), kOMDone);
  ASSERT_EQ(CalculateAnalysis(a), kOMDone);
  const NominalStatsRecord n = NominalRecords(Results(a)->nominalRecords)[0];
  /* table(g); sum(is.na(g)) */
  EXPECT_EQ(n.levels, 3);
  EXPECT_EQ(n.count, 11);
  EXPECT_EQ(n.missingCount, 1);
  EXPECT_EQ(n.modeLevel, 1);
  EXPECT_EQ(n.levelCounts, nullptr);

  const ObjectID b = NewDesc();
  ASSERT_EQ(Assign(b, Usage({{g, kRoleNominal}, {h, kRoleSplit}})), kOMDone);
  ASSERT_EQ(CalculateAnalysis(b), kOMDone);
  ASSERT_EQ(Results(b)->nominalRecordTotal, 3);
  /* table(g[h == 1], useNA = "always"): 1:3, 2:3; table(g[h == 2], ...): 1:2, 2:1, 3:2, NA 1 */
  const NominalStatsRecord c1 = NominalRecords(Results(b)->nominalRecords)[1];
  const NominalStatsRecord c2 = NominalRecords(Results(b)->nominalRecords)[2];
  EXPECT_EQ(c1.levels, 2);
  EXPECT_EQ(c1.count, 6);
  EXPECT_EQ(c1.modeLevel, 0) << "levels 1 and 2 share the longest count";
  EXPECT_EQ(c2.levels, 3);
  EXPECT_EQ(c2.count, 5);
  EXPECT_EQ(c2.missingCount, 1);
  EXPECT_EQ(c2.modeLevel, 0);
  const ObjectID c = NewDesc();
  const ObjectID k = NominalColumn({2, 2, 1, 3, 2});
  ASSERT_EQ(Assign(c, Usage({{k, kRoleNominal}})), kOMDone);
  ASSERT_EQ(CalculateAnalysis(c), kOMDone);
  EXPECT_EQ(NominalRecords(Results(c)->nominalRecords)[0].modeLevel, 2);
}

TEST_F(DescStatsTest, DivisorRescalesInPlaceAndBack) {
  for (bool grouped : {false, true}) {
    SCOPED_TRACE(grouped);
    const ObjectID a = Computed(grouped);
    const Handle moments = Cont(a, 0).moments;
    Choose(a, kAllStatistics, kAllNominalMask, 0.1, 1);
    ASSERT_EQ(ResultStatus(a), 0);
    EXPECT_EQ(Cont(a, 0).moments, moments) << "the moments were not made again";
    /* var(x) * 11/12; sd(x) * sqrt(11/12) */
    EXPECT_TRUE(Near(Stat(Cont(a, 0), kStatVariance), 8.351742424242425855 * 11 / 12));
    EXPECT_TRUE(Near(Stat(Cont(a, 0), kStatSE), 0.834253280097558614 * std::sqrt(11.0 / 12)));
    EXPECT_TRUE(Near(Stat(Cont(a, 0), kStatKurtosis), kXAll.v[kStatKurtosis - 1]));
    Choose(a, kAllStatistics, kAllNominalMask, 0.1, 0);
    ExpectRecord(a, 0, kXAll);
    if (grouped) ExpectRecord(a, 2, kXCell1);
  }
}

TEST_F(DescStatsTest, NewTrimRedoesOnlyTheOrderStatistics) {
  const ObjectID a = Computed(false);
  const Handle moments = Cont(a, 0).moments;
  Choose(a, kAllStatistics, kAllNominalMask, 0.25);
  ASSERT_EQ(ResultStatus(a), 0);
  EXPECT_EQ(Cont(a, 0).moments, moments);
  /* mean(x, trim = 0.25) */
  EXPECT_TRUE(Near(Stat(Cont(a, 0), kStatTrimmedMean), 5.066666666666666430));
  EXPECT_TRUE(Near(Stat(Cont(a, 0), kStatMedian), 5.5));
}

TEST_F(DescStatsTest, AddingOrderStatisticsLaterCompletesTheResults) {
  const ObjectID a = NewDesc();
  const ObjectID x = Column(kDoubleType, kX);
  ASSERT_EQ(Assign(a, Usage({{x, kRoleContinuous}})), kOMDone);
  ASSERT_EQ(CalculateAnalysis(a), kOMDone);
  EXPECT_EQ(Cont(a, 0).order, nullptr);
  Choose(a, kAllStatistics, kAllNominalMask);
  ASSERT_EQ(ResultStatus(a), 0);
  ExpectRecord(a, 0, kXAll);
}

/* The default list shows neither the geometric nor the harmonic mean, so
   the column's summary is left without them (no logarithm taken); a list
   that gains one calculates afresh and shows R's values. */
TEST_F(DescStatsTest, MeansOfLogsAreTakenOnlyOnceTheListAsksForThem) {
  const ObjectID a = NewDesc();
  const ObjectID x = Column(kDoubleType, kX);
  ASSERT_EQ(Assign(a, Usage({{x, kRoleContinuous}})), kOMDone);
  ASSERT_EQ(CalculateAnalysis(a), kOMDone);
  Handle summary = GetVariablesUnivariatesWithoutMeansOfLogs(x);
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(reinterpret_cast<const UnivariateStats*>(*summary)->meansOfLogsLeft, 1);
  EXPECT_TRUE(Near(Stat(Cont(a, 0), kStatMean), kXAll.v[kStatMean - 1]));
  for (const SInt16 asked : {kStatGeoMean, kStatHarmMean}) {
    Choose(a, Settings(a).statMask | (UInt32(1) << asked), kAllNominalMask);
    ASSERT_EQ(CalculateAnalysis(a), kOMDone);
    ASSERT_EQ(ResultStatus(a), 0);
    EXPECT_TRUE(Near(Stat(Cont(a, 0), asked), kXAll.v[asked - 1])) << asked;
  }
  EXPECT_EQ(reinterpret_cast<const UnivariateStats*>(*GetVariablesUnivariates(x))->meansOfLogsLeft, 0);
}

/* Asked for the median and the interquartile range alone, a column long
   enough to have them selected rather than sorted (ties, missing values)
   gives the bits the whole order gives; asking for the rest of the order
   statistics later takes them again, pooled and per cell. */
TEST_F(DescStatsTest, MedianAndQuartilesAloneMatchTheWholeOrderAndTheRestFollow) {
  std::vector<double> x, g;
  for (int i = 0; i < 5001; ++i) {
    x.push_back(i % 7 == 3 ? kMissing : double((i * 37) % 101) * 0.5 - 10);
    g.push_back(double(1 + i % 2));
  }
  const UInt32 quartiles = (1u << kStatCount) | (1u << kStatMedian) | (1u << kStatIQR);
  for (bool grouped : {false, true}) {
    SCOPED_TRACE(grouped);
    const ObjectID column = Column(kDoubleType, x);
    std::vector<std::pair<ObjectID, SInt16>> u = {{column, kRoleContinuous}};
    if (grouped) u.push_back({NominalColumn(g), kRoleSplit});
    const ObjectID few = NewDesc(), all = NewDesc();
    Choose(few, quartiles, kAllNominalMask);
    Choose(all, kAllStatistics, kAllNominalMask);
    for (ObjectID a : {few, all}) {
      ASSERT_EQ(Assign(a, Usage(u)), kOMDone);
      ASSERT_EQ(CalculateAnalysis(a), kOMDone);
      ASSERT_EQ(ResultStatus(a), 0);
    }
    const SInt32 records = grouped ? 3 : 1;
    for (SInt32 k = 0; k < records; ++k) {
      for (SInt16 n : {kStatMedian, kStatIQR}) {
        const double a = Stat(Cont(few, k), n), b = Stat(Cont(all, k), n);
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "record " << k << " statistic " << n << ": " << a << " " << b;
      }
    }
    Choose(few, kAllStatistics, kAllNominalMask);
    ASSERT_EQ(ResultStatus(few), 0);
    for (SInt32 k = 0; k < records; ++k) {
      for (SInt16 n = kStatMedian; n <= kStatMAD; ++n) {
        const double a = Stat(Cont(few, k), n), b = Stat(Cont(all, k), n);
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "record " << k << " statistic " << n << ": " << a << " " << b;
      }
    }
  }
}

TEST_F(DescStatsTest, ManyColumnsMediansAndQuartilesAreEachColumnsOwnAlone) {
  /* More columns than one batch of the pool's threads, of different sizes
     (some below the selection's threshold), each compared with the same
     column computed on its own with every statistic, which sorts on this
     thread. */
  constexpr int kColumns = 19;
  const UInt32 quartiles = (1u << kStatCount) | (1u << kStatMedian) | (1u << kStatIQR);
  std::vector<ObjectID> columns;
  std::vector<double> g;
  for (int c = 0; c < kColumns; ++c) {
    std::vector<double> x;
    const int rows = c % 4 == 0 ? 900 : 3000 + 97 * c;
    for (int i = 0; i < rows; ++i) x.push_back(i % (5 + c) == 2 ? kMissing : double((i * (31 + 2 * c)) % 211) * 0.25 - c);
    if (g.size() < x.size()) g.resize(x.size());
    columns.push_back(Column(kDoubleType, x));
  }
  for (size_t i = 0; i < g.size(); ++i) g[i] = double(1 + i % 3);
  for (bool grouped : {false, true}) {
    SCOPED_TRACE(grouped);
    const ObjectID groups = grouped ? NominalColumn(g) : 0;
    auto computed = [&](const std::vector<ObjectID>& of, UInt32 statMask) {
      std::vector<std::pair<ObjectID, SInt16>> u;
      for (ObjectID c : of) u.push_back({c, kRoleContinuous});
      if (grouped) u.push_back({groups, kRoleSplit});
      const ObjectID a = NewDesc();
      Choose(a, statMask, kAllNominalMask);
      EXPECT_EQ(Assign(a, Usage(u)), kOMDone);
      EXPECT_EQ(CalculateAnalysis(a), kOMDone);
      EXPECT_EQ(ResultStatus(a), 0);
      return a;
    };
    const ObjectID together = computed(columns, quartiles);
    const SInt32 cells = Results(together)->cellTotal;
    for (int c = 0; c < kColumns; ++c) {
      const ObjectID alone = computed({columns[size_t(c)]}, kAllStatistics);
      for (SInt32 cell = 0; cell < cells; ++cell) {
        for (SInt16 n : {kStatMedian, kStatIQR}) {
          const double a = Stat(Cont(together, cell * kColumns + c), n), b = Stat(Cont(alone, cell), n);
          EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "column " << c << " cell " << cell << " statistic " << n;
        }
      }
    }
  }
}

class DescStatsDisplayTest : public DescStatsTest {
 protected:
  void SetUp() override {
    DescStatsTest::SetUp();
    MakeView();
  }
  void TearDown() override {
    ClearTaskQueue();
    DescStatsTest::TearDown();
  }
  static std::vector<std::string> Strings(ObjectID variable) {
    std::vector<std::string> out;
    const SInt32 n = GetVariableRowCount(variable);
    for (SInt32 i = 1; i <= n; ++i) {
      Str255 text;
      if (GetValueAsText(variable, i, text) != noErr) text[0] = 0;
      out.push_back(bstest::PText(text));
    }
    return out;
  }
};

TEST_F(DescStatsDisplayTest, ContinuousTableHasARowPerVariableAndCell) {
  const ObjectID a = NewDesc();
  const ObjectID x = Column(kDoubleType, {1, 2, 3, 4});
  const ObjectID y = Column(kDoubleType, {2, 4, 6, 9});
  const ObjectID g = NominalColumn({1, 2, 1, 2});
  ASSERT_EQ(Assign(a, Usage({{x, kRoleContinuous}, {y, kRoleContinuous}, {g, kRoleSplit}})), kOMDone);
  ASSERT_EQ(CalculateAnalysis(a), kOMDone);
  ASSERT_NE(Show(a, kDescContinuousTable), 0u);
  const ObjectID display = ResultAt(a, 0).display;
  const ObjectID body = ReturnADItemID(display, 1, 1, kADResultVariables);
  ASSERT_NE(body, 0u);
  const std::vector<double> cells = bstest::DoublesOf(body);
  ASSERT_EQ(cells.size(), 6u * 7u);
  /* Row 1: x pooled; row 2: x in level 1 (1, 3); row 6: y in level 2 (4, 9). */
  EXPECT_TRUE(Near(cells[0], 2.5));
  EXPECT_TRUE(Near(cells[3], 4));
  EXPECT_TRUE(Near(cells[7], 2));
  EXPECT_TRUE(Near(cells[7 + 1], std::sqrt(2.0)));
  EXPECT_TRUE(Near(cells[5 * 7], 6.5));
  EXPECT_TRUE(Near(cells[5 * 7 + 5], 9));
  const std::vector<std::string> columns = Strings(ReturnADItemID(display, 3, 1, kADResultVariables));
  ASSERT_EQ(columns.size(), 7u);
  EXPECT_EQ(columns[0], "Mean");
  EXPECT_EQ(columns[6], "# Missing");
  EXPECT_EQ(Strings(ReturnADItemID(display, 2, 1, kADResultVariables)).size(), 6u);
}

/* After a recalculation the table learns from the result's private block
   which parts were redone; the block is reached through its handle, and
   the table must refill wherever in memory that block lies. Each round
   moves the next small blocks on by one. */
TEST_F(DescStatsDisplayTest, TheTableRefillsAfterANewValueWhereverItsFlagsLie) {
  std::vector<Handle> padding;
  for (int round = 0; round < 32; ++round) {
    padding.push_back(NewHandle(Size(sizeof(DescPrivate))));
    const ObjectID a = NewDesc();
    const ObjectID x = Column(kDoubleType, {1, 2, 3, 4});
    ASSERT_EQ(Assign(a, Usage({{x, kRoleContinuous}})), kOMDone);
    ASSERT_EQ(CalculateAnalysis(a), kOMDone);
    ASSERT_NE(Show(a, kDescContinuousTable), 0u);
    ObjectID t = 0;
    ASSERT_EQ(OMBeginTransaction(nullptr, &t), kOMDone);
    SetNumber(x, 1, 5);
    ASSERT_EQ(OMEndTransaction(t), kOMDone);
    if (StatusOf(a) != kAnalysisComputed) {
      ASSERT_EQ(CalculateAnalysis(a), kOMDone);
    }
    const ObjectID body = ReturnADItemID(ResultAt(a, 0).display, 1, 1, kADResultVariables);
    ASSERT_NE(body, 0u);
    const std::vector<double> cells = bstest::DoublesOf(body);
    ASSERT_FALSE(cells.empty()) << "round " << round;
    EXPECT_TRUE(Near(cells[0], 3.5)) << "round " << round;
  }
  for (Handle h : padding) DisposeHandle(h);
}

TEST_F(DescStatsDisplayTest, TrimmedMeanLabelCarriesThePercentage) {
  const ObjectID a = NewDesc();
  const ObjectID x = Column(kDoubleType, {1, 2, 3, 4});
  ASSERT_EQ(Assign(a, Usage({{x, kRoleContinuous}})), kOMDone);
  Choose(a, 1u << kStatTrimmedMean, 0);
  ASSERT_EQ(CalculateAnalysis(a), kOMDone);
  ASSERT_NE(Show(a, kDescContinuousTable), 0u);
  const std::vector<std::string> columns =
      Strings(ReturnADItemID(ResultAt(a, 0).display, 3, 1, kADResultVariables));
  ASSERT_EQ(columns.size(), 1u);
  /* In the table's number format, three decimals unless the user chose
     another. */
  EXPECT_EQ(columns[0], "10.000% Trimmed Mean");
}

TEST_F(DescStatsDisplayTest, ANewNominalVariableKeepsTheContinuousRecords) {
  const ObjectID a = NewDesc();
  const ObjectID x = Column(kDoubleType, kX);
  ASSERT_EQ(Assign(a, Usage({{x, kRoleContinuous}})), kOMDone);
  ASSERT_EQ(CalculateAnalysis(a), kOMDone);
  ASSERT_NE(Show(a, kDescContinuousTable), 0u);
  const Handle moments = Cont(a, 0).moments;
  const ObjectID g = NominalColumn(kG);
  ASSERT_EQ(Assign(a, Usage({{g, kRoleNominal}})), kOMDone);
  ASSERT_EQ(CalculateAnalysis(a), kOMDone);
  ASSERT_EQ(ResultStatus(a), 0);
  EXPECT_EQ(Cont(a, 0).moments, moments) << "only the nominal table was computed";
  ASSERT_EQ(Results(a)->nominalRecordTotal, 1);
  EXPECT_EQ(NominalRecords(Results(a)->nominalRecords)[0].count, 11);
  EXPECT_NE(ReturnADItemID(ResultAt(a, 0).display, kDescNominalTable, 1, kADViewDisplays), 0u)
      << "the nominal table was requested with its variable";
  EXPECT_TRUE(Near(Stat(Cont(a, 0), kStatMean), kXAll.v[0]));
  EXPECT_TRUE(Near(Stat(Cont(a, 0), kStatSD), kXAll.v[1]));
}

TEST_F(DescStatsTest, WithoutATableNewVariablesTossTheResults) {
  const ObjectID a = NewDesc();
  const ObjectID x = Column(kDoubleType, kX), y = Column(kDoubleType, kY);
  ASSERT_EQ(Assign(a, Usage({{x, kRoleContinuous}})), kOMDone);
  ASSERT_EQ(CalculateAnalysis(a), kOMDone);
  const Handle moments = Cont(a, 0).moments;
  ASSERT_EQ(Assign(a, Usage({{y, kRoleContinuous}})), kOMDone);
  ASSERT_EQ(CalculateAnalysis(a), kOMDone);
  EXPECT_NE(Cont(a, 0).moments, moments) << "no result is kept under the new usage";
  ASSERT_EQ(Results(a)->contRecordTotal, 2);
  EXPECT_TRUE(Near(Stat(Cont(a, 1), kStatMean), kYAll.v[0]));
}

/* ---- Stored blocks ---- */

class DescStatsStoredTest : public DescStatsTest {
 protected:
  void SetUp() override {
    DescStatsTest::SetUp();
    antest::ReadMap().clear();
    const ClassID c = AddClass(antest::MappingDocument, kTDocumentClass, "TMappingDocument", 'TMpD');
    ASSERT_NE(c, 0u);
    doc_ = Keep(OMNewObject(c, 0));
    ASSERT_EQ(OMSetObjectDocument(stream_, doc_), kOMDone);
  }
  OMStatus Store(ObjectID object, UInt8 mode) {
    FlattenMessage m{};
    m.stream = stream_;
    m.mode = mode;
    return Send(object, kOMFlatten, &m.header);
  }
  static ObjectID Reserve() {
    Handle ids = OMReserveBlockOfObjectIDs(1, 0, nullptr);
    ObjectID o = reinterpret_cast<ObjectID*>(*ids)[0];
    DisposeHandle(ids);
    return o;
  }
  OMStatus Load(ClassID c, ObjectID into) {
    UnflattenMessage m{};
    m.stream = stream_;
    return OMUnFlatten(c, into, &m);
  }
  /* The analysis and its result written and read into new objects. */
  ObjectID Reload(ObjectID a, const std::string& bytes, OMStatus* status) {
    ResetStream(bytes);
    const ObjectID result = ResultAt(a, 0).result;
    const ObjectID na = Reserve(), nr = Reserve();
    antest::ReadMap()[a] = na;
    antest::ReadMap()[result] = nr;
    *status = Load(OMGetObjectClass(a), na);
    if (*status != kOMDone) return 0;
    analyses_.push_back(na);
    *status = Load(OMGetObjectClass(result), nr);
    if (*status != kOMDone) return na;
    ResolveIdentifiersMessage m{};
    EXPECT_EQ(Send(na, kOMResolveStoredIds, &m.header), kOMDone);
    EXPECT_EQ(Send(nr, kOMResolveStoredIds, &m.header), kOMDone);
    return na;
  }
  std::string Written(ObjectID a) {
    ResetStream("");
    EXPECT_EQ(Store(a, 1), kOMDone);
    EXPECT_EQ(Store(ResultAt(a, 0).result, 1), kOMDone);
    return StreamBytes();
  }
  ObjectID doc_ = 0;
};

TEST_F(DescStatsStoredTest, SettingsBlockOfANewAnalysisHoldsItsList) {
  const ObjectID a = NewDesc();
  ResetStream("");
  ASSERT_EQ(Store(a, 1), kOMDone);
  const std::string bytes = StreamBytes();
  ASSERT_GE(bytes.size(), 64u);
  const std::string block = bytes.substr(bytes.size() - 64);
  EXPECT_EQ(static_cast<UInt8>(block[0]), 0x01);
  EXPECT_EQ(static_cast<UInt8>(block[2]), 0x01);
  EXPECT_EQ(static_cast<UInt8>(block[10]), 0xFE) << "statMask";
  EXPECT_EQ(static_cast<UInt8>(block[42]), 1);
  EXPECT_EQ(static_cast<UInt8>(block[62]), 4) << "the last nominal entry";
}

TEST_F(DescStatsStoredTest, ResultsComeBackAsTheyWereComputed) {
  const ObjectID a = Computed(true);
  OMStatus status = 0;
  const ObjectID b = Reload(a, Written(a), &status);
  ASSERT_EQ(status, kOMDone);
  ASSERT_NE(Results(b), nullptr);
  EXPECT_EQ(Settings(b).statMask, kAllStatistics);
  EXPECT_EQ(Results(b)->cellTotal, 4);
  EXPECT_EQ(Results(b)->missingGroupRows, 1);
  ExpectRecord(b, 0, kXAll);
  ExpectRecord(b, 5, kYCell2);
}

TEST_F(DescStatsStoredTest, ResultsWhoseRecordsDoNotFitTheirCellsAreDropped) {
  const ObjectID a = Computed(true);
  std::string bytes = Written(a);
  /* The results head: tag, double format 2, presence 1, then the stages,
     the two statuses and cellTotal (4) at offset 17. */
  const std::string head("\x01\x00\x01\x00\x02\x00\x00\x00\x01", 9);
  const size_t at = bytes.rfind(head);
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(bytes[at + 17], 4);
  bytes[at + 17] = 5;
  OMStatus status = 0;
  const ObjectID b = Reload(a, bytes, &status);
  ASSERT_EQ(status, kOMDone);
  EXPECT_EQ(ResultsHandle(b), nullptr);
  EXPECT_EQ(ResultStatus(b), kAnalysisNoResults);
}

TEST_F(DescStatsStoredTest, DamagedSettingsAreRefused) {
  const ObjectID a = NewDesc();
  ResetStream("");
  ASSERT_EQ(Store(a, 1), kOMDone);
  const std::string good = StreamBytes();
  const size_t block = good.size() - 64;
  struct Case {
    size_t offset;
    UInt8 value;
  };
  /* statCount 22; nominalCount 5; a list entry 0; a wrong tag. */
  for (const Case& c : {Case{24, 22}, Case{22, 5}, Case{42, 0}, Case{0, 2}}) {
    std::string bad = good;
    bad[block + c.offset] = char(c.value);
    OMStatus status = 0;
    ResetStream(bad);
    const ObjectID na = Reserve();
    antest::ReadMap()[a] = na;
    status = Load(OMGetObjectClass(a), na);
    EXPECT_EQ(status, kAnalysisBadVersion) << "offset " << c.offset;
    if (status == kOMDone) analyses_.push_back(na);
  }
}

}  // namespace
