/*
** The survival arithmetic against R's survival package (3.5-3, Debian's
** r-cran-survival): the R commands that made each reference are beside it.
** A reference with d = 1 − censored is the same data under R's coding.
*/
#include "plugins/survival/survival_core.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/missing_values.h"

namespace {

using survival::ChiSquare;
using survival::Observation;

constexpr double kRel = 1e-9;

void ExpectCoreRel(double expected, double actual, double rel = kRel) {
  EXPECT_NEAR(actual, expected, rel * std::fabs(expected) + 1e-300) << "expected " << expected;
}

/* 40 rows, two strata of 20, groups cycling 1, 2, 3, 1, 2. In R:
** t <- c(3,5,5,7,8,8,9,12,12,13,15,16,18,20,21,22,25,26,28,30,
**        2,4,4,6,9,10,11,11,14,17,19,19,23,24,27,29,31,33,35,40)
** d <- c(1,1,0,1,1,1,0,1,1,0,1,1,0,1,0,1,1,0,1,1,
**        1,1,1,0,1,1,1,0,1,0,1,1,0,1,1,0,1,1,0,1)
** g <- rep(c(1,2,3,1,2),8); s <- rep(c(1,2),each=20) */
const double kCoreTimes[40] = {3,  5,  5,  7,  8,  8,  9,  12, 12, 13, 15, 16, 18, 20, 21, 22, 25, 26, 28, 30,
                           2,  4,  4,  6,  9,  10, 11, 11, 14, 17, 19, 19, 23, 24, 27, 29, 31, 33, 35, 40};
const int kCoreFailed[40] = {1, 1, 0, 1, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 1,
                         1, 1, 1, 0, 1, 1, 1, 0, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1};

std::vector<Observation> Fixture(bool strata, int first = 0, int count = 40) {
  static const int kGroups[5] = {1, 2, 3, 1, 2};
  std::vector<Observation> obs;
  for (int i = first; i < first + count; ++i)
    obs.push_back({i + 1, kCoreTimes[i], static_cast<uint8_t>(1 - kCoreFailed[i]),
                   static_cast<int16_t>(strata ? 1 + i / 20 : 0), static_cast<int16_t>(kGroups[i % 5])});
  return obs;
}

/* The first stratum's 20 rows as one cell. */
std::vector<Observation> FirstStratumCell() {
  std::vector<Observation> obs = Fixture(false, 0, 20);
  for (Observation& o : obs) o.group = 0;
  survival::SortObservations(obs, true);
  return obs;
}

/* The small case: 2 failed, 2 failed, 3 censored, 4 failed, 5 censored. */
std::vector<Observation> SmallCase() {
  return {{1, 4, 0, 0, 0}, {2, 2, 0, 0, 0}, {3, 5, 1, 0, 0}, {4, 3, 1, 0, 0}, {5, 2, 0, 0, 0}};
}

TEST(SurvivalOrder, FailuresBeforeCensoredAndTiesReported) {
  std::vector<Observation> obs = {{1, 5, 1, 0, 1}, {2, 5, 0, 0, 1}, {3, 2, 0, 0, 2}, {4, 2, 0, 0, 1}};
  EXPECT_FALSE(survival::SortObservations(obs, true));  // the tie at 2 is across groups
  EXPECT_EQ(obs[0].row, 4);
  EXPECT_EQ(obs[1].row, 2);  // failure before the censored row at 5
  EXPECT_EQ(obs[2].row, 1);
  EXPECT_EQ(obs[3].row, 3);
  EXPECT_TRUE(survival::SortObservations(obs, false));
}

TEST(SurvivalCensorCoding, WordsAndValues) {
  using M = survival::CensorWordMatch;
  const M kCensored{true, false}, kCoreFailed{false, true}, kBoth{true, true}, kNeither{false, false};
  struct Case {
    std::vector<M> levels;
    int32_t status;
    std::vector<bool> censored, failed;
  } const kCases[] = {
      {{kNeither, kNeither}, 506, {false, false}, {false, false}},
      {{kCensored, kNeither}, 507, {true, false}, {false, false}},
      {{kBoth, kCoreFailed}, 508, {false, false}, {false, true}},
      {{kCoreFailed, kCensored}, 0, {false, true}, {true, false}},
  };
  for (const Case& c : kCases) {
    std::vector<bool> censored, failed;
    EXPECT_EQ(c.status, survival::SplitCensorWords(c.levels, &censored, &failed));
    EXPECT_EQ(c.censored, censored);
    EXPECT_EQ(c.failed, failed);
  }
  // Levels 0 and 1: 1 is censored by default; zero means censored reverses it.
  std::vector<bool> censored, failed;
  survival::SplitCensorValues({true, false}, false, &censored, &failed);
  EXPECT_EQ(censored, (std::vector<bool>{false, true}));
  EXPECT_EQ(failed, (std::vector<bool>{true, false}));
  survival::SplitCensorValues({true, false}, true, &censored, &failed);
  EXPECT_EQ(censored, (std::vector<bool>{true, false}));
}

TEST(SurvivalCounts, MarginsOverStrataAndGroups) {
  // G = 2 strata, S = 2 groups: leaf cells 4, 5, 7, 8.
  std::vector<survival::CellCounts> cells(9);
  auto leaf = [&](int i, int usable, int censored, int missing) {
    cells[i].usable = usable;
    cells[i].censored = censored;
    cells[i].failures = usable - censored;
    cells[i].missing = missing;
  };
  leaf(4, 4, 1, 0);
  leaf(5, 2, 2, 1);
  leaf(7, 5, 0, 0);
  leaf(8, 1, 1, 2);
  survival::SumCellCounts(cells.data(), 2, 2);
  EXPECT_EQ(cells[1].usable, 9);  // group 1 over strata
  EXPECT_EQ(cells[2].censored, 3);
  EXPECT_EQ(cells[3].usable, 6);  // stratum 1 over groups
  EXPECT_EQ(cells[6].missing, 2);
  EXPECT_EQ(cells[0].usable, 12);
  EXPECT_EQ(cells[0].failures, 8);
  EXPECT_EQ(cells[0].missing, 3);
  EXPECT_DOUBLE_EQ(cells[5].percentCensored, 100.0);
  EXPECT_DOUBLE_EQ(cells[3].percentCensored, 50.0);
}

TEST(SurvivalIntervals, CountOrWidth) {
  int16_t n = 0;
  double w = 0;
  survival::LifeTableIntervals(10, true, 0, 3, &n, &w);
  EXPECT_EQ(n, 4);  // 10/3 rounds to 3, and 9 is still below 10
  survival::LifeTableIntervals(10, true, 0, 4, &n, &w);
  EXPECT_EQ(n, 3);  // 2.5 rounds to the even 2, and 8 is still below 10
  survival::LifeTableIntervals(30, false, 6, 0, &n, &w);
  EXPECT_EQ(n, 6);
  EXPECT_DOUBLE_EQ(w, 5);
}

TEST(SurvivalProductLimit, SmallCaseSurvivalErrorAndRemaining) {
  std::vector<Observation> obs = SmallCase();
  EXPECT_TRUE(survival::SortObservations(obs, true));
  double s[5], se[5];
  int32_t left[5];
  survival::CurveExtremes ext;
  survival::ProductLimitCell(obs.data(), 5, s, se, left, &ext);
  // summary(survfit(Surv(t,d)~1),censored=TRUE)$std.err with t<-c(2,2,3,4,5); d<-c(1,1,0,1,0)
  const double kS[5] = {0.6, 0.6, 0.6, 0.3, 0.3};
  const double kSE[5] = {0.21908902300206642, 0.21908902300206642, 0.21908902300206642, 0.23874672772626643,
                         0.23874672772626643};
  const int32_t kLeft[5] = {4, 3, 2, 1, 0};
  for (int i = 0; i < 5; ++i) {
    ExpectCoreRel(kS[i], s[i]);
    ExpectCoreRel(kSE[i], se[i]);
    EXPECT_EQ(kLeft[i], left[i]);
  }
  EXPECT_DOUBLE_EQ(ext.smallestSurvival, 0.3);
  EXPECT_DOUBLE_EQ(ext.largestSurvivalBelowOne, 0.6);

  // print(survfit(...), rmean=4): 3.2, se 0.4381780460041329 · √(3/2); median 4 (S = 0.3).
  survival::Quartiles q = survival::ProductLimitQuartiles(obs.data(), 5, s);
  ExpectCoreRel(3.2, q.mean);
  ExpectCoreRel(0.4381780460041329 * std::sqrt(1.5), q.seMean);
  EXPECT_EQ(q.time[0], 2);
  EXPECT_EQ(q.time[1], 4);
  EXPECT_TRUE(IsMissingDouble(q.time[2]));  // S stops at 0.3
  EXPECT_TRUE(IsMissingDouble(q.se[2]));
  EXPECT_EQ(q.lastCensored, 1);
}

TEST(SurvivalProductLimit, CellAgainstSurvfit) {
  std::vector<Observation> obs = FirstStratumCell();
  double s[20], se[20];
  int32_t left[20];
  survival::CurveExtremes ext;
  survival::ProductLimitCell(obs.data(), 20, s, se, left, &ext);
  // sm <- summary(survfit(Surv(t[1:20],d[1:20])~1), censored=TRUE): one value per distinct time
  const double kTime[17] = {3, 5, 7, 8, 9, 12, 13, 15, 16, 18, 20, 21, 22, 25, 26, 28, 30};
  const double kS[17] = {0.94999999999999996, 0.89999999999999991, 0.84705882352941164, 0.74117647058823521,
                         0.74117647058823521, 0.62714932126696821, 0.62714932126696821, 0.56443438914027144,
                         0.50171945701357457, 0.50171945701357457, 0.43004524886877815, 0.43004524886877815,
                         0.34403619909502253, 0.25802714932126691, 0.25802714932126691, 0.12901357466063346, 0};
  const double kSE[17] = {0.048733971724044818, 0.067082039324993681, 0.081388319923609342, 0.099881876091639288,
                          0.099881876091639288, 0.1124445880811973,  0.1124445880811973,  0.11739383546582922,
                          0.11993782967625348,  0.11993782967625348, 0.12235987873698136, 0.12235987873698136,
                          0.12449934484199474,  0.1194444069197533,  0.1194444069197533,  0.10903665809928477,
                          0 /* R: NaN once all at risk fail; written as 0 */};
  int k = 0;
  for (int i = 0; i < 20; ++i) {
    while (kTime[k] != obs[i].time) ++k;
    ExpectCoreRel(kS[k], s[i]);
    if (kSE[k] == 0) EXPECT_EQ(se[i], 0.0); else ExpectCoreRel(kSE[k], se[i]);
    EXPECT_EQ(left[i], 19 - i);
  }

  // quantile(f, probs=c(.25,.5,.75)): 8 20 28; print(f, rmean=30): 17.888832579185518, se 2.1130576324143711
  survival::Quartiles q = survival::ProductLimitQuartiles(obs.data(), 20, s);
  EXPECT_EQ(q.time[0], 8);
  EXPECT_EQ(q.time[1], 20);
  EXPECT_EQ(q.time[2], 28);
  ExpectCoreRel(17.888832579185518, q.mean);
  ExpectCoreRel(2.1130576324143711 * std::sqrt(14.0 / 13.0), q.seMean);
  EXPECT_EQ(q.lastCensored, 0);
}

TEST(SurvivalQuartiles, StandardErrorFromSlopeAndMissingCases) {
  // Failures at 1..4 of 4 subjects: S 0.75, 0.5, 0.25, 0. Quartile 0.75 at 1: before it
  // (t0 0, S0 1), next failure (2, 0.5), se_S = 0.75·√(1/12); se = (0 − 2)·se_S / (0.5 − 1).
  std::vector<Observation> obs = {{1, 1, 0, 0, 0}, {2, 2, 0, 0, 0}, {3, 3, 0, 0, 0}, {4, 4, 0, 0, 0}};
  double s[4], se[4];
  survival::CurveExtremes ext;
  survival::ProductLimitCell(obs.data(), 4, s, se, nullptr, &ext);
  survival::Quartiles q = survival::ProductLimitQuartiles(obs.data(), 4, s);
  ExpectCoreRel(4 * 0.75 * std::sqrt(1.0 / 12), q.se[0]);
  // S equals 0.5 from 2 to 3: the median is where it first gets there, 2
  // (quantile(survfit(Surv(1:4, rep(1,4))~1), .5) takes the midpoint 2.5).
  EXPECT_EQ(q.time[1], 2);
  EXPECT_EQ(q.time[2], 3);
  // Quartile 0.25 at 3: before it (2, 0.5), the next failure (4, 0).
  ExpectCoreRel((2 - 4.0) * 0.25 * std::sqrt(1.0 / 12 + 1.0 / 6 + 1.0 / 2) / (0 - 0.5), q.se[2]);

  // One failure: the mean is its time and has no standard error; median never reached.
  std::vector<Observation> one = {{1, 7, 0, 0, 0}, {2, 8, 1, 0, 0}, {3, 9, 1, 0, 0}};
  survival::ProductLimitCell(one.data(), 3, s, se, nullptr, &ext);
  q = survival::ProductLimitQuartiles(one.data(), 3, s);
  EXPECT_EQ(q.mean, 7);
  EXPECT_TRUE(IsMissingDouble(q.seMean));
  EXPECT_TRUE(IsMissingDouble(q.time[1]));
  EXPECT_TRUE(IsMissingDouble(q.se[1]));
}

TEST(SurvivalLifeTable, IntervalsAgainstActuarialFormulas) {
  std::vector<Observation> obs = FirstStratumCell();
  survival::LifeTableRow rows[4];
  survival::CurveExtremes ext;
  survival::LifeTableCell(obs.data(), 20, 3, 10, rows, &ext);
  // Made in R from the first 20 rows, w <- 10, intervals [10j, 10j+10), n' = n − c/2,
  // q = d/n', S' = (1−q)S, se_S via Σ q/(p n'), h = 2q/(w(1+p)), f = S q/w (script beside each row).
  struct Ref {
    int n, c, d;
    double eff, q, seQ, s, seS, h, seH, f, seF;
  } const kRef[4] = {
      {20, 2, 5, 19, 0.26315789473684209, 0.10102261788814665, 1, 0, 0.0303030303030303, 0.013395469258997587,
       0.026315789473684209, 0.010102261788814664},
      {13, 2, 4, 12, 0.33333333333333331, 0.13608276348795434, 0.73684210526315796, 0.10102261788814665,
       0.039999999999999994, 0.019595917942265419, 0.02456140350877193, 0.01057748923543041},
      {7, 2, 4, 6, 0.66666666666666663, 0.19245008972987526, 0.49122807017543868, 0.12078983522723585,
       0.099999999999999978, 0.043301270189221926, 0.032748538011695909, 0.012418433557491731},
      {1, 0, 1, 1, 1, 0, 0.16374269005847958, 0.10275385363791835, 0.20000000000000001, 0, 0.016374269005847958,
       0.010275385363791835}};
  for (int j = 0; j < 4; ++j) {
    SCOPED_TRACE(j);
    const auto& r = rows[j];
    EXPECT_EQ(r.entering, kRef[j].n);
    EXPECT_EQ(r.withdrawn, kRef[j].c);
    EXPECT_EQ(r.failing, kRef[j].d);
    ExpectCoreRel(kRef[j].eff, r.effective);
    ExpectCoreRel(kRef[j].q, r.q);
    ExpectCoreRel(kRef[j].s, r.survival);
    ExpectCoreRel(kRef[j].seS, r.seSurvival);
    ExpectCoreRel(kRef[j].h, r.hazard);
    ExpectCoreRel(kRef[j].f, r.density);
    ExpectCoreRel(kRef[j].seF, r.seDensity);
    if (kRef[j].seQ == 0) EXPECT_EQ(r.seQ, 0.0); else ExpectCoreRel(kRef[j].seQ, r.seQ);
    if (kRef[j].seH == 0) EXPECT_EQ(r.seHazard, 0.0); else ExpectCoreRel(kRef[j].seH, r.seHazard);
  }
  // Median residual life from each interval start, and its error S_j/(2√n'_j)/f_(k−1).
  const double kMr[3] = {19.642857142857146, 13.75, 7.5};
  const double kMrSe[3] = {4.6702488680792928, 3.2475952641916455, 3.061862178478973};
  for (int j = 0; j < 3; ++j) {
    ExpectCoreRel(kMr[j], rows[j].medianResidual);
    ExpectCoreRel(kMrSe[j], rows[j].seMedianResidual);
  }
  EXPECT_TRUE(IsMissingDouble(rows[3].medianResidual));

  double t[3], se[3];
  survival::LifeTableQuartiles(rows, 3, 10, t, se);
  const double kT[3] = {9.5000000000000036, 19.642857142857146, 27.366071428571431};
  const double kSe[3] = {3.7749172176353749, 5.8766009542515478, 5.3980026599508761};
  for (int k = 0; k < 3; ++k) {
    ExpectCoreRel(kT[k], t[k]);
    ExpectCoreRel(kSe[k], se[k]);
  }
}

TEST(SurvivalLifeTable, EmptyIntervalsAreMissingAfterTheFirst) {
  std::vector<Observation> obs = {{1, 1, 0, 0, 0}, {2, 2, 1, 0, 0}};
  survival::LifeTableRow rows[5];
  survival::CurveExtremes ext;
  survival::LifeTableCell(obs.data(), 2, 4, 2.5, rows, &ext);
  EXPECT_EQ(rows[1].entering, 0);
  ExpectCoreRel(1.0 / 3.0, rows[1].survival);  // (1 − 1/1.5)·1
  EXPECT_TRUE(IsMissingDouble(rows[1].q));
  EXPECT_TRUE(IsMissingDouble(rows[2].survival));
  EXPECT_DOUBLE_EQ(ext.smallestSurvival, 1.0 / 3.0);
}

TEST(SurvivalRankTests, StratifiedGeneralAndTrendAgainstR) {
  // General: survdiff(Surv(t,d)~g+strata(s), rho=0 and 0.5)$chisq agree with the U, V below.
  // U and V summed over the strata in R with w = 1, n, √n, S̃ (n + 1), Ŝ^0.5 at each failure time:
  // U += w(d_g − n_g d/n); V += w² d (n−d)/(n−1) (diag(n_g/n) − n_g n_h/n²);
  // general U'V⁻¹U on groups 1..2 (2 df), trend (c'U)²/(c'Vc) with c = −1, 0, 1; p from pchisq.
  struct Ref {
    survival::RankWeight weight;
    double chi, p, trend, trendP;
  } const kRef[5] = {
      {survival::kLogRank, 2.0749453326584768, 0.35434910966011607, 2.0627269223149987, 0.15093984539028679},
      {survival::kGehan, 1.6862320608024119, 0.43036739401637114, 1.6813047161818697, 0.19475117660996652},
      {survival::kTaroneWare, 1.9874241151482157, 0.37019993383365346, 1.9819952920172219, 0.15918036463717955},
      {survival::kPetoPrentice, 2.0912708480576101, 0.35146841693045838, 2.0842423755261508, 0.14882604362095833},
      {survival::kHarringtonFleming, 2.1321729931755371, 0.34435351252691537, 2.1224943569699661,
       0.14514997933001769}};
  std::vector<Observation> obs = Fixture(true);
  survival::SortObservations(obs, false);
  for (const Ref& r : kRef) {
    SCOPED_TRACE(r.weight);
    ChiSquare general, trend;
    ASSERT_EQ(0, survival::RankTest(obs, 3, 2, r.weight, 0.5, {}, &general, nullptr));
    EXPECT_EQ(general.df, 2);
    ExpectCoreRel(r.chi, general.chiSquare);
    ExpectCoreRel(r.p, general.p, 1e-6);
    ASSERT_EQ(0, survival::RankTest(obs, 3, 2, r.weight, 0.5, survival::EqualTrendScores(3), &trend, nullptr));
    EXPECT_EQ(trend.df, 1);
    ExpectCoreRel(r.trend, trend.chiSquare);
    ExpectCoreRel(r.trendP, trend.p, 1e-6);
  }
  // survdiff(Surv(t,d)~g)$chisq: no stratum variable.
  ChiSquare pooled;
  std::vector<Observation> flat = Fixture(false);
  survival::SortObservations(flat, false);
  ASSERT_EQ(0, survival::RankTest(flat, 3, 0, survival::kLogRank, 0.5, {}, &pooled, nullptr));
  ExpectCoreRel(2.0563286923144144, pooled.chiSquare);
}

TEST(SurvivalRankTests, ObservedExpectedPerStratumAndScores) {
  // survdiff(Surv(t,d)~g+strata(s)) $obs and $exp, stratum by group.
  std::vector<survival::ObservedExpected> pairs(6);
  ChiSquare c;
  std::vector<Observation> obs = Fixture(true);
  survival::SortObservations(obs, false);
  ASSERT_EQ(0, survival::RankTest(obs, 3, 2, survival::kLogRank, 0, {}, &c, pairs.data()));
  const double kObs[2][3] = {{8, 5, 1}, {5, 7, 2}};
  const double kExp[2][3] = {{5.0113212896494632, 6.5500639797079430, 2.4386147306425947},
                             {4.8308897243107767, 6.4867481203007520, 2.6823621553884709}};
  for (int g = 0; g < 2; ++g)
    for (int s = 0; s < 3; ++s) {
      EXPECT_EQ(kObs[g][s], pairs[g * 3 + s].observed);
      ExpectCoreRel(kExp[g][s], pairs[g * 3 + s].expected);
    }

  const std::vector<double> four = survival::EqualTrendScores(4);
  EXPECT_EQ(four, (std::vector<double>{-3, -1, 1, 3}));
  EXPECT_EQ(survival::EqualTrendScores(3), (std::vector<double>{-1, 0, 1}));
}

}  // namespace
