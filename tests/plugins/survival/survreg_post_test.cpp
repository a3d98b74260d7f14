/*
** The outputs of a fitted survival regression against R's survival package
** (3.5-3, Debian's r-cran-survival), fits converged to 1e-12 on both sides.
** The data, shared by every R command below:
**
** library(survival)
** t <- c(3,5,5,7,8,8,9,12,12,13,15,16,18,20,21,22,25,26,28,30,
**        2,4,4,6,9,10,11,11,14,17,19,19,23,24,27,29,31,33,35,40)
** d <- c(1,1,0,1,1,1,0,1,1,0,1,1,0,1,0,1,1,0,1,1,
**        1,1,1,0,1,1,1,0,1,0,1,1,0,1,1,0,1,1,0,1)
** g <- rep(c(1,2,3,1,2),8); s <- rep(c(1,2),each=20)
** x <- ((1:40 * 7) %% 11) / 2; h <- ((1:40 * 3) %% 4) + 1
** gf <- factor(g); contrasts(gf) <- contr.treatment(3, base = 3)
** g1 <- as.numeric(g == 1); g2 <- as.numeric(g == 2)   # gf's indicators
** hf <- factor(h); contrasts(hf) <- contr.treatment(4, base = 4)
** o <- order(s, t, 1 - d)   # the fit's row order (o <- order(t, 1 - d) unstratified)
** f <- coxph(Surv(t, d) ~ x + g1 + g2 + strata(s), ties = "breslow",
**            control = coxph.control(eps = 1e-12, toler.chol = 1e-15, iter.max = 100))
**
** (g's indicators are given as columns: with a factor carrying its own
** contrasts, predict and survfit on new data fall back to level 1 as the
** reference.)
**
** Reference vectors are in the fit's row order.
*/
#include "plugins/survival/survival_reg_post.h"

#include <gtest/gtest.h>

#include <cmath>

#include "busy_signals.h"
#include "foundation/missing_values.h"

namespace {

using namespace survival;

const double kPostTimes[40] = {3,  5,  5,  7,  8,  8,  9,  12, 12, 13, 15, 16, 18, 20, 21, 22, 25, 26, 28, 30,
                           2,  4,  4,  6,  9,  10, 11, 11, 14, 17, 19, 19, 23, 24, 27, 29, 31, 33, 35, 40};
const int kPostFailed[40] = {1, 1, 0, 1, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 1,
                         1, 1, 1, 0, 1, 1, 1, 0, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1};
const double kNA = -1e300;  // R's NA in the reference tables

/* Columns: x, then the indicators of g (levels 1, 2; 3 the reference), or
** with fourLevels those of h (levels 1-3; 4 the reference). */
SurvRegData PostFixture(int model, bool strata, bool fourLevels = false) {
  static const int kGroups[5] = {1, 2, 3, 1, 2};
  SurvRegData data;
  data.model = model;
  data.q = fourLevels ? 4 : 3;
  for (int i = 0; i < 40; ++i) {
    data.time.push_back(kPostTimes[i]);
    data.censored.push_back(static_cast<uint8_t>(1 - kPostFailed[i]));
    data.stratum.push_back(static_cast<int16_t>(strata ? 1 + i / 20 : 1));
    data.design.push_back(((i + 1) * 7 % 11) / 2.0);
    const int level = fourLevels ? ((i + 1) * 3 % 4) + 1 : kGroups[i % 5];
    for (int j = 1; j < (fourLevels ? 4 : 3); ++j) data.design.push_back(level == j ? 1.0 : 0.0);
  }
  SortSurvRegData(&data);
  return data;
}

SurvRegData Centred(SurvRegData data) {
  for (int j = 0; j < data.q; ++j) {
    double m = 0.0;
    for (int32_t r = 0; r < data.Count(); ++r) m += data.design[r * data.q + j];
    m /= data.Count();
    for (int32_t r = 0; r < data.Count(); ++r) data.design[r * data.q + j] -= m;
  }
  return data;
}

SurvRegFitOptions PostTight() {
  SurvRegFitOptions o;
  o.convergence = 1e-12;
  o.maxIterations = 100;
  return o;
}

/* The stratified proportional hazards fit of x + g; its estimates do not
** depend on the centre, so the outputs read the uncentred rows with it. */
SurvRegStep CoxStep(const SurvRegData& data) {
  SurvRegStep step = FitSurvRegModel(Centred(data), {{1, 1}, {2, 1}}, PostTight());
  EXPECT_EQ(step.status, 0);
  return step;
}

void ExpectPostRel(double expected, double actual, double rel, const char* what, int i) {
  if (expected == kNA) {
    EXPECT_TRUE(IsMissingExtended(actual)) << what << " [" << i << "] " << actual;
    return;
  }
  EXPECT_NEAR(actual, expected, rel * std::fabs(expected) + 1e-13) << what << " [" << i << "]";
}

template <size_t N>
void ExpectColumn(const double (&expected)[N], const std::vector<double>& values, int width, int column,
                  const char* what, double rel = 1e-8) {
  ASSERT_EQ(values.size(), N * width) << what;
  for (size_t i = 0; i < N; ++i) ExpectPostRel(expected[i], values[i * width + column], rel, what, static_cast<int>(i));
}

/* Reference values, in the fit's row order. */
// sf <- survfit(f, newdata = data.frame(x = 0, g1 = 0, g2 = 0), stype = 1)
// st <- rep(names(sf$strata), sf$strata)
// sapply(1:40, function(i) sf$surv[st == names(sf$strata)[s[i]] & sf$time == t[i]])[o]
// pr <- predict(f, type = "lp", reference = "zero", se.fit = TRUE); kCoxEta: pr$fit[o]; kCoxEtaSe: pr$se.fit[o]
// residuals(f, type = "martingale")[o], residuals(f, type = "deviance")[o]
// kCoxScore: t(residuals(f, type = "score")[o, ]) (row after row)
// km <- survfit(Surv(t, d) ~ strata(s)); kKaplanMeier: each row's km$surv at its time, [o]
const double kCoxBaseline[] = {
    0.965749044777579, 0.930702267451216, 0.930702267451216, 0.893902740222822, 0.816990919020862,
    0.816990919020862, 0.816990919020862, 0.731008842005281, 0.731008842005281, 0.731008842005281,
    0.680325628806084, 0.626035878867321, 0.626035878867321, 0.565443269009807, 0.565443269009807,
    0.485610461454068, 0.39603237016773, 0.39603237016773, 0.248591425291885, 0,
    0.965502905945064, 0.894518072930013, 0.894518072930013, 0.894518072930013, 0.85519006963977,
    0.815018257613014, 0.773335219609018, 0.773335219609018, 0.728247654303185, 0.728247654303185,
    0.619479269399502, 0.619479269399502, 0.619479269399502, 0.554056205649117, 0.483311649550495,
    0.483311649550495, 0.385621390163127, 0.286296128180034, 0.286296128180034, 0,
};
const double kCoxEta[] = {
    0.5750882871456, 0.410739568004184, -0.57004388863008, 0.632092676008608, 0.467743956867192,
    0.461079509419584, 0.296730790278168, -0.057004388863008, 0.518083898282592, 0.353735179141176,
    0.974119009186656, 0.182722012552152, -0.171013166589024, 0.404075120556576, 0.23972640141516,
    0.86011023146064, 0.0687132348261358, -0.28502194431504, 0.917114620323648, 0.125717623689144,
    0.746101453734624, 0.581752734593208, -0.399030722041056, 0.803105842597632, 0.0117088459631277,
    0.632092676008608, 0.467743956867192, -0.513039499767072, 0.689097064871616, 0.5247483457302,
    0.518083898282592, 0.353735179141176, 0, 0.5750882871456, 0.410739568004184,
    0.404075120556576, 0.23972640141516, -0.114008777726016, 0.461079509419584, 0.296730790278168,
};
const double kCoxEtaSe[] = {
    0.709083222927675, 0.662360296342388, 0.649953217171829, 0.684972363456966, 0.661761878602426,
    0.771601661988603, 0.682387184551575, 0.0649953217171829, 0.738146109564642, 0.669299876034936,
    0.66703847427926, 0.725519477251048, 0.194985965151549, 0.808905034099783, 0.7012781180889,
    0.647477769696779, 0.787972010202142, 0.324976608585914, 0.654109702087531, 0.75459579148124,
    0.653689324599375, 0.679478019249634, 0.45496725202028, 0.647336238618101, 0.82512650720544,
    0.684972363456966, 0.661761878602426, 0.584957895454646, 0.666351291776631, 0.667521677147858,
    0.738146109564642, 0.669299876034936, 0, 0.709083222927675, 0.662360296342388,
    0.808905034099783, 0.7012781180889, 0.129990643434366, 0.771601661988603, 0.682387184551575,
};
const double kCoxMartingale[] = {
    0.939938606590023, 0.894826056115397, -0.0394420352176983, 0.795670991074638, 0.69281880013936,
    0.694859186526847, -0.258895533413915, 0.720513038839877, 0.503271336627929, -0.421447497638686,
    0.0429455796597122, 0.471237471020949, -0.371223477470228, 0.198801405517548, -0.679773823527752,
    -0.566264208021835, 0.0939434447291402, -0.636106847211312, -1.80459746185164, -1.27107503248835,
    0.928643293759158, 0.809068930714444, 0.928397569961088, -0.238236904850009, 0.847556660833661,
    0.629959534211636, 0.605649287903512, -0.147888289629036, 0.395167859680009, -0.513167471147878,
    0.250080572289807, 0.363733785577096, -0.446697607659423, 0.0261575078522337, -0.0124119005204923,
    -1.00568716781781, -0.102742149614402, -0.0075523516237983, -1.79071013124202, -1.51932102867778,
};
const double kCoxDeviance[] = {
    1.93517410576244, 1.64761259703039, -0.280863081296557, 1.25885090805922, 0.987419543874101,
    0.992091466420701, -0.719577005488523, 1.05288802749882, 0.626801426755758, -0.918093129958706,
    0.0435762303765671, 0.576156892543652, -0.861653616565529, 0.213752304970034, -1.16599641811435,
    -0.484914238751832, 0.0970577881675147, -1.1279245074129, -1.24365384294539, -0.949549082992445,
    1.85009224362212, 1.30136380705151, 1.84836614150953, -0.69027082344542, 1.43764087142216,
    0.853444055714006, 0.80605873916093, -0.543853453844022, 0.463975115249335, -1.01308190305412,
    0.274623144154684, 0.420486483746696, -0.945195860824012, 0.0263891242060277, -0.0123609173847831,
    -1.41822929586002, -0.0994204058905148, -0.00753342227587668, -1.89246407164945, -1.09117514315753,
};
const double kCoxScore[] = {
    1.04388720622782, 0.433756092820916, -0.335131626251889, -0.728747969436152, -0.453999084493619,
    0.554231278680658, -0.104409866328852, 0.0206410757651183, 0.0145261270578633, 0.556971546375469,
    0.354511399049146, -0.277292022371215, -0.853490564888928, -0.353319379427065, 0.42732433800018,
    1.57586383268855, 0.340468805644295, -0.266248444422083, -0.0517470093667062, 0.135894600554911,
    -0.163226082512896, -1.1658806490261, -0.403589988396498, -0.217586895935084, 0.975591125796076,
    0.215849509025502, -0.141406703736269, 0.105069163827071, 0.22536548081447, -0.273658417342762,
    0.0526222162020452, -0.0254279752504616, 0.021883777053259, 0.346039138367686, -0.219534208505997,
    0.284867592205156, 0.285096964649776, 0.199463352195919, 0.129010736907915, 0.370343174633902,
    0.037467450926088, -0.0524860291199738, -0.473451114391383, 0.372870634527661, -0.445853497409495,
    1.02085370384228, -0.306920514884569, 0.238286184853829, 0.163872895816424, 0.0310283926983187,
    0.00502008372515146, -0.16615666468379, 0.343555349898972, 0.221150845124654, 3.33967553626662,
    -0.876120512221038, 0.638554966300007, -2.44048568184428, 0.73266495538115, -0.840332325870862,
    -0.388682595078932, 0.465004266121423, -0.365646184978031, -1.98474047060505, -0.370480274066363,
    0.46419409673575, 0.973428041055655, -0.426921412685971, -0.394325078551451, 0.224064682185005,
    -0.125553459737114, 0.098726284699678, 1.91583932910448, -0.386280250026262, 0.478738945022644,
    0.229618134116051, 0.325234611073154, -0.25223484738589, -0.953003703907329, -0.247233776173626,
    0.327308047329369, -0.289596384087192, 0.0684062338720829, 0.0624696857682727, -0.100432463142924,
    0.194208390435102, -0.155761428013507, 1.05683032863686, 0.239327284797592, -0.297603504283608,
    0.09079670860236, 0.132385956855493, -0.0874329518506928, -0.485852589705362, -0.170750328967991,
    0.229402926039554, 1.19402090197027, 0.208527850842628, 0.184325480661889, -0.374723797485062,
    -0.00680525075532747, -0.0148137064327126, -0.243632198281706, 0.0797521033434645, -0.0850904223380191,
    -2.19151056151541, -0.548300806722332, 0.433578509416879, -0.141263618826522, 0.154442446309812,
    -0.120327684565404, -0.0791461174477254, 0.00900348442956964, 0.0784412245060288, -2.89008841809541,
    -1.03758153013816, 0.764824979902824, 0.586557807793111, 0.638989025075837, -0.870408256615412,
};
const double kKaplanMeier[] = {
    0.95, 0.9, 0.9, 0.847058823529412, 0.741176470588235,
    0.741176470588235, 0.741176470588235, 0.627149321266968, 0.627149321266968, 0.627149321266968,
    0.564434389140271, 0.501719457013575, 0.501719457013575, 0.430045248868778, 0.430045248868778,
    0.344036199095023, 0.258027149321267, 0.258027149321267, 0.129013574660633, 0,
    0.95, 0.85, 0.85, 0.85, 0.796875,
    0.74375, 0.690625, 0.690625, 0.633072916666667, 0.633072916666667,
    0.506458333333333, 0.506458333333333, 0.506458333333333, 0.434107142857143, 0.361755952380952,
    0.361755952380952, 0.271316964285714, 0.180877976190476, 0.180877976190476, 0,
};

TEST(SurvRegBaseline, CoxMatchesKalbfleischPrenticeOfSurvfit) {
  const SurvRegData data = PostFixture(kPropHazards, true);
  ASSERT_TRUE(data.ties);
  const SurvRegStep step = CoxStep(data);
  std::vector<double> baseline;
  ASSERT_EQ(ComputeBaselineSurvival(data, step, PostTight(), &baseline), 0);
  ExpectColumn(kCoxBaseline, baseline, 1, 0, "baseline");
  // Rows 4 and 5 are failures at time 8 with different covariates: one tie
  // equation serves both, and the censored row after them carries it on.
  EXPECT_EQ(baseline[4], baseline[5]);
  EXPECT_EQ(baseline[5], baseline[6]);
}

TEST(SurvRegBaseline, TieGroupThatDoesNotConvergeSpoilsOnlyTheRestOfItsStratum) {
  const SurvRegData data = PostFixture(kPropHazards, true);
  const SurvRegStep step = CoxStep(data);
  std::vector<double> baseline;
  // One Newton step is too few for the first tie group of each stratum (rows
  // 4-5 and 21-22); the rows before them keep their values.
  SurvRegFitOptions options = PostTight();
  options.maxIterations = 1;
  ASSERT_EQ(ComputeBaselineSurvival(data, step, options, &baseline), 0);
  for (int i = 0; i < 40; ++i) {
    const bool spoiled = (i >= 4 && i < 20) || i >= 21;
    if (spoiled)
      EXPECT_TRUE(IsMissingExtended(baseline[i])) << i;
    else
      ExpectPostRel(kCoxBaseline[i], baseline[i], 1e-8, "kept", i);
  }
  // maxIterations 0 is no limit of the fit's own: the group's cap still ends
  // the iteration, which converges long before it.
  options.maxIterations = 0;
  ASSERT_EQ(ComputeBaselineSurvival(data, step, options, &baseline), 0);
  ExpectColumn(kCoxBaseline, baseline, 1, 0, "baseline");
}

TEST(SurvRegBaseline, TieGroupThatEmptiesTheRiskSetEndsAtZero) {
  // Times 1, 2, 2 all failures, x = 0, 1, 2, b = 0.5: the two failures at 2
  // are all that is left at risk, so their conditional survival is 0; the
  // first failure's is (1 − θ/R)^(1/θ) with θ = 1, R = 1 + e^0.5 + e.
  SurvRegData data;
  data.model = kPropHazards;
  data.q = 1;
  data.time = {1, 2, 2};
  data.censored = {0, 0, 0};
  data.stratum = {1, 1, 1};
  data.design = {0, 1, 2};
  SortSurvRegData(&data);
  SurvRegStep step;
  step.terms = {{1, 1}};
  step.params = {0.5};
  std::vector<double> baseline;
  ASSERT_EQ(ComputeBaselineSurvival(data, step, PostTight(), &baseline), 0);
  const double r = 1.0 + std::exp(0.5) + std::exp(1.0);
  EXPECT_NEAR(baseline[0], 1.0 - 1.0 / r, 1e-15);
  EXPECT_EQ(baseline[1], 0.0);
  EXPECT_EQ(baseline[2], 0.0);
}

TEST(SurvRegBaseline, WithoutCovariatesBaselineIsTheProductLimit) {
  SurvRegData data = PostFixture(kPropHazards, true);
  SurvRegStep none;  // a model with no term
  std::vector<double> baseline;
  ASSERT_EQ(ComputeBaselineSurvival(data, none, PostTight(), &baseline), 0);
  ExpectColumn(kKaplanMeier, baseline, 1, 0, "baseline", 1e-14);
  // The same with the model's terms all out of it.
  none.terms = {{1, 0}, {2, 0}};
  ASSERT_EQ(ComputeBaselineSurvival(data, none, PostTight(), &baseline), 0);
  ExpectColumn(kKaplanMeier, baseline, 1, 0, "baseline", 1e-14);
}

TEST(SurvRegBaseline, ProductLimitByGroupHoldsOneValuePerFailure) {
  const SurvRegData data = PostFixture(kPropHazards, true);
  std::vector<double> values;
  ASSERT_EQ(ComputeProductLimitByGroup(data, &values), 0);
  std::vector<double> expected;
  for (int i = 0; i < 40; ++i)
    if (!data.censored[i]) expected.push_back(kKaplanMeier[i]);
  ASSERT_EQ(values.size(), expected.size());
  for (size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(values[i], expected[i], 1e-14) << i;
  // With the ties flag clear, the failures at one time are taken one by one.
  SurvRegData untied = data;
  untied.ties = false;
  ASSERT_EQ(ComputeProductLimitByGroup(untied, &values), 0);
  // Failures 3 and 4 (rows 4, 5) at time 8 with 16 at risk.
  EXPECT_NEAR(values[3], 0.847058823529412 * 15.0 / 16.0, 1e-14);
  EXPECT_NEAR(values[4], 0.741176470588235, 1e-14);
}

TEST(SurvRegCaseOutputs, CoxMatchesPredictAndResiduals) {
  const SurvRegData data = PostFixture(kPropHazards, true);
  const SurvRegStep step = CoxStep(data);
  std::vector<double> baseline;
  ASSERT_EQ(ComputeBaselineSurvival(data, step, PostTight(), &baseline), 0);
  const uint32_t asked = (1u << kCasePredictedSurvival) | (1u << kCaseLinearPredictor) |
                         (1u << kCaseLinearPredictorSe) | (1u << kCaseMartingale) | (1u << kCaseDeviance) |
                         (1u << kCaseScore);
  SurvRegCaseOutputs out;
  ASSERT_EQ(ComputeCaseOutputs(data, step, baseline, asked, &out), 0);
  ASSERT_EQ(out.count, 8);  // five single columns and three score columns
  EXPECT_EQ(out.set, asked);
  ExpectColumn(kCoxEta, out.values, 8, 1, "eta");
  ExpectColumn(kCoxEtaSe, out.values, 8, 2, "se");
  ExpectColumn(kCoxMartingale, out.values, 8, 3, "martingale");
  ExpectColumn(kCoxDeviance, out.values, 8, 4, "deviance");
  for (int i = 0; i < 40; ++i) {
    // The predicted survival is the baseline raised to exp(eta).
    ExpectPostRel(std::pow(kCoxBaseline[i], std::exp(kCoxEta[i])), out.values[i * 8], 1e-8, "survival", i);
    for (int c = 0; c < 3; ++c) ExpectPostRel(kCoxScore[i * 3 + c], out.values[i * 8 + 5 + c], 1e-8, "score", i);
  }
}

TEST(SurvRegCaseOutputs, CensoredRowBeforeAnyFailureHasZeroResiduals) {
  // Row 0 is censored at time 1, before the failures at 2 and 3.
  SurvRegData data;
  data.model = kPropHazards;
  data.q = 1;
  data.time = {1, 2, 3};
  data.censored = {1, 0, 0};
  data.stratum = {1, 1, 1};
  data.design = {1, 0, 2};
  SortSurvRegData(&data);
  SurvRegStep step;
  step.terms = {{1, 1}};
  step.params = {0.3};
  const uint32_t asked = (1u << kCaseMartingale) | (1u << kCaseDeviance) | (1u << kCaseScore);
  SurvRegCaseOutputs out;
  ASSERT_EQ(ComputeCaseOutputs(data, step, {}, asked, &out), 0);
  ASSERT_EQ(out.count, 3);
  EXPECT_EQ(out.values[0], 0.0);
  EXPECT_EQ(out.values[1], 0.0);  // deviance 0, not 0 · ln 0
  EXPECT_EQ(out.values[2], 0.0);
}

TEST(SurvRegCaseOutputs, StoredColumnsAreKeptUntilOneIsMissing) {
  const SurvRegData data = PostFixture(kPropHazards, true);
  const SurvRegStep step = CoxStep(data);
  SurvRegCaseOutputs out;
  const uint32_t two = (1u << kCaseLinearPredictor) | (1u << kCaseMartingale);
  ASSERT_EQ(ComputeCaseOutputs(data, step, {}, two, &out), 0);
  ASSERT_EQ(out.count, 2);
  // Fewer columns: the stored array stays as it is (marked to show it is not made again).
  out.values[0] = 42.0;
  ASSERT_EQ(ComputeCaseOutputs(data, step, {}, 1u << kCaseMartingale, &out), 0);
  EXPECT_EQ(out.count, 2);
  EXPECT_EQ(out.values[0], 42.0);
  // One more column: every asked column is made again.
  ASSERT_EQ(ComputeCaseOutputs(data, step, {}, two | (1u << kCaseDeviance), &out), 0);
  EXPECT_EQ(out.count, 3);
  ExpectPostRel(kCoxEta[0], out.values[0], 1e-8, "eta", 0);
  ExpectPostRel(kCoxDeviance[39], out.values[39 * 3 + 2], 1e-8, "deviance", 39);
  // A column the model cannot have is not a missing one: a parametric
  // model asked for the deviance twice keeps what it made the first time.
  const SurvRegData weibull = PostFixture(kWeibull, false);
  const SurvRegStep fitted = FitSurvRegModel(weibull, {{1, 1}, {2, 1}}, PostTight());
  out = SurvRegCaseOutputs{};
  ASSERT_EQ(ComputeCaseOutputs(weibull, fitted, {}, two | (1u << kCaseDeviance), &out), 0);
  EXPECT_EQ(out.count, 2);
  out.values[0] = 42.0;
  ASSERT_EQ(ComputeCaseOutputs(weibull, fitted, {}, two | (1u << kCaseDeviance), &out), 0);
  EXPECT_EQ(out.values[0], 42.0);
}

TEST(SurvRegCaseOutputs, WithoutCovariatesTheLinearPredictorIsZero) {
  const SurvRegData data = PostFixture(kPropHazards, true);
  SurvRegStep none;
  none.terms = {{1, 0}, {2, 0}};
  SurvRegCaseOutputs out;
  const uint32_t asked = (1u << kCaseLinearPredictor) | (1u << kCaseLinearPredictorSe) | (1u << kCaseScore);
  ASSERT_EQ(ComputeCaseOutputs(data, none, {}, asked, &out), 0);
  ASSERT_EQ(out.count, 2);  // no score residual columns
  for (double v : out.values) EXPECT_EQ(v, 0.0);
}

TEST(SurvRegCaseOutputs, AskedColumnsFollowTheModel) {
  struct Case {
    int model;
    bool covariates;
    uint32_t mask;
    bool output13, output14;
    uint32_t expected;
  };
  const uint32_t s = 1u << kCasePredictedSurvival, e = 1u << kCaseLinearPredictor,
                 se = 1u << kCaseLinearPredictorSe, m = 1u << kCaseMartingale, dv = 1u << kCaseDeviance,
                 sc = 1u << kCaseScore;
  const Case cases[] = {
      {kPropHazards, true, 1u << 3, false, false, s},
      {kPropHazards, true, (1u << 8) | (1u << 11), false, false, se | sc},
      {kPropHazards, false, 1u << 11, false, false, 0},  // no covariates, no score residuals
      {kPropHazards, true, 0, true, false, e | m},
      {kPropHazards, true, 0, false, true, e | dv},
      {kWeibull, true, 1u << 10, false, true, 0},  // deviance and output 14 only with proportional hazards
      {kWeibull, true, (1u << 5) | (1u << 9) | (1u << 11), false, false, s | m},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CaseOutputsAsked(c.model, c.covariates, c.mask, c.output13, c.output14), c.expected)
        << c.model << " " << c.mask;
}

struct PostParametricCase {
  int model;
  const char* dist;
  double baseline[5], survival[5], martingale[5], eta[5], se[5];  // rows 0, 5, 13, 27, 39
  double quantile[4];                                             // failures 0, 10, 26, 27
  double failures;
};

TEST(SurvRegParametric, OutputsMatchSurvreg) {
  // w <- survreg(Surv(t, d) ~ x + gf, dist = dist,
  //              control = survreg.control(rel.tolerance = 1e-13, maxiter = 200))
  // mu <- coef(w)[1]; b <- coef(w)[-1]; X <- cbind(x, g == 1, g == 2); eta <- X %*% b
  // baseline: 1 - psurvreg(t, mu, w$scale, dist); survival S: 1 - psurvreg(t, mu + eta, w$scale, dist)
  // martingale: d + log(S); se: sqrt(rowSums((X %*% vcov(w)[2:4, 2:4]) * X))
  // quantile: r <- t / exp(eta); the product-limit S of r (order(r, 1 - d)) at each
  //   failure, then qsurvreg(1 - S, mu, w$scale, dist); NA where S is 0
  const PostParametricCase cases[] = {
      {kExponential, "exponential", {0.948421778249403, 0.875999372152615, 0.7473230004238, 0.558491666962431, 0.346761089815548},
       {0.893573906332485, 0.921900263242143, 0.583063081937777, 0.255503334970331, 0.18363026362894},
       {0.887473767733801, -0.0813182356345737, 0.460540103809553, -0.364519816702113, -0.694830979799188},
       {-0.75372570942625, 0.487381100660278, -0.616359693817404, -0.851201929558305, -0.47014536361932},
       {0.645704349038866, 0.624093817949991, 0.645500682917164, 0.641961180680436, 0.671516392387363},
       {0.956183480488699, 13.1123801323016, 100.459805761767, kNA}, 28},
      {kWeibull, "weibull", {0.989269117978503, 0.950919223981173, 0.827483051355332, 0.544940815948023, 0.190496071438871},
       {0.976693652095243, 0.974215498987218, 0.704320228367501, 0.220271643553176, 0.0803681858878503},
       {0.976417764110809, -0.0261227482851936, 0.64947784359418, -0.512893750874998, -1.5211368790186},
       {-0.4652695117056, 0.390146098338084, -0.366358596230635, -0.543298731373217, -0.24931476672921},
       {0.38838024116414, 0.374573529847363, 0.389051916668433, 0.389388061802225, 0.397538770612832},
       {3.32234053250155, 15.6906842852897, 52.9502980594308, kNA}, 28},
      {kLogNormal, "lognormal", {0.997473561039787, 0.95658694498954, 0.780347223256272, 0.47920853420545, 0.222392935571263},
       {0.987041495619846, 0.984454770060155, 0.676444700889954, 0.236675857568552, 0.171904981951803},
       {0.986956801735627, -0.0156673239998131, 0.609095422331107, -0.441063763572239, -0.76081338532741},
       {-0.483805509783715, 0.372415670711784, -0.264986315798644, -0.558288643926071, -0.153261614585109},
       {0.435191144228338, 0.483676575235314, 0.431809150403177, 0.429117924568538, 0.46708646585285},
       {4.06150400231774, 13.3545388781221, 62.2197735290809, kNA}, 28},
      {kLogLogistic, "loglogistic", {0.994448669653562, 0.963394602217801, 0.834788408555904, 0.542181600657631, 0.253089685944925},
       {0.982970495400479, 0.982215334099418, 0.704514117506868, 0.247566741822492, 0.166463255708936},
       {0.98282382586257, -0.0179447135059673, 0.649753091200343, -0.396075069396912, -0.792980680349291},
       {-0.541073964743023, 0.354119895807646, -0.358829377008666, -0.611897943904552, -0.252593408266372},
       {0.436784008851944, 0.490165528931985, 0.435366775568466, 0.440439554707372, 0.45183959238507},
       {4.14348445079956, 15.5885590075322, 80.1166066049183, kNA}, 28},
  };
  const int rows[5] = {0, 5, 13, 27, 39}, failures[4] = {0, 10, 26, 27};
  const uint32_t asked = (1u << kCasePredictedSurvival) | (1u << kCaseLinearPredictor) |
                         (1u << kCaseLinearPredictorSe) | (1u << kCaseMartingale) | (1u << kCaseDeviance);
  for (const PostParametricCase& c : cases) {
    SCOPED_TRACE(c.dist);
    const SurvRegData data = PostFixture(c.model, false);
    const SurvRegStep step = FitSurvRegModel(data, {{1, 1}, {2, 1}}, PostTight());
    ASSERT_EQ(step.status, 0);
    std::vector<double> baseline, quantiles, residualTimes;
    ASSERT_EQ(ComputeBaselineSurvival(data, step, PostTight(), &baseline), 0);
    SurvRegCaseOutputs out;
    ASSERT_EQ(ComputeCaseOutputs(data, step, baseline, asked, &out), 0);
    ASSERT_EQ(out.count, 4);  // no deviance column for a parametric model
    for (int r = 0; r < 5; ++r) {
      const int i = rows[r];
      ExpectPostRel(c.baseline[r], baseline[i], 1e-8, "baseline", i);
      ExpectPostRel(c.survival[r], out.values[i * 4], 1e-8, "survival", i);
      ExpectPostRel(c.eta[r], out.values[i * 4 + 1], 1e-8, "eta", i);
      ExpectPostRel(c.se[r], out.values[i * 4 + 2], 1e-7, "se", i);
      ExpectPostRel(c.martingale[r], out.values[i * 4 + 3], 1e-8, "martingale", i);
    }
    ASSERT_EQ(ComputeProbabilityPlotQuantiles(data, step, &quantiles, &residualTimes), 0);
    ASSERT_EQ(quantiles.size(), static_cast<size_t>(c.failures));
    for (int f = 0; f < 4; ++f) ExpectPostRel(c.quantile[f], quantiles[failures[f]], 1e-8, "quantile", failures[f]);
    ASSERT_EQ(residualTimes.size(), 40u);
    for (size_t i = 1; i < residualTimes.size(); ++i)
      EXPECT_LE(std::fabs(residualTimes[i - 1]), std::fabs(residualTimes[i])) << i;
  }
}

TEST(SurvRegParametric, ProbabilityPlotWithoutCovariatesWalksTheTimes) {
  // r0 <- survreg(Surv(t, d) ~ 1, dist = "weibull"); the product-limit S of t at
  // its first failure is 39/40: qsurvreg(1/40, coef(r0), r0$scale, "weibull")
  const SurvRegData data = PostFixture(kWeibull, false);
  const SurvRegStep step = FitSurvRegModel(data, {{1, 0}, {2, 0}}, PostTight());
  ASSERT_EQ(step.status, 0);
  std::vector<double> quantiles, residualTimes;
  ASSERT_EQ(ComputeProbabilityPlotQuantiles(data, step, &quantiles, &residualTimes), 0);
  EXPECT_TRUE(residualTimes.empty());
  ASSERT_EQ(quantiles.size(), 28u);
  const double mu = step.params[1], sigma = step.params[0];
  EXPECT_NEAR(quantiles[0], std::exp(mu) * std::pow(-std::log(39.0 / 40.0), sigma), 1e-12);
  EXPECT_TRUE(IsMissingExtended(quantiles[27]));  // the last row fails: S reaches 0
  // The proportional hazards model has no probability plot.
  const SurvRegData cox = PostFixture(kPropHazards, false);
  ASSERT_EQ(ComputeProbabilityPlotQuantiles(cox, SurvRegStep{}, &quantiles, &residualTimes), 0);
  EXPECT_TRUE(quantiles.empty());
}

struct TestSetCase {
  int model;
  const char* what;
  double heldScale;  // 0: σ estimated
  double stat[2][3];  // sets {x}, {h}: Wald, score, likelihood ratio
  double p[2][3];
};

TEST(SurvRegTestSets, WaldScoreAndRatioMatchR) {
  // Proportional hazards: full <- coxph(Surv(t, d) ~ x + hf + strata(s), ties = "breslow",
  //   control = coxph.control(eps = 1e-13, toler.chol = 1e-15, iter.max = 100)); b <- coef(full); V <- vcov(full)
  //   Wald: t(b[i]) %*% solve(V[i, i]) %*% b[i] for i = 1 and 2:4
  //   LR: 2 * (full$loglik[2] - reduced$loglik[2]), reduced without x or without hf
  //   score: coxph(<full formula>, init = c(0, coef(reduced)) (or c(coef(reduced), 0, 0, 0)),
  //          control = coxph.control(iter.max = 0))$score
  //   p: pchisq(stat, df, lower.tail = FALSE)
  // Weibull: survreg(Surv(t, d) ~ x + hf, dist = "weibull", control = survreg.control(rel.tolerance = 1e-13));
  //   Wald on vcov(w)[2:5, 2:5]; score U'I⁻¹U with U and I the exact gradient and observed information of
  //   (σ, μ, b) of the extreme-value log-likelihood of log t, at the reduced fit's σ and coefficients
  //   (checked: solve(I) at the full fit gives w$scale^2 * vcov(w)[6, 6] for σ)
  // Weibull with σ held at 0.6: the same with survreg(..., scale = 0.6), whose vcov has no
  //   scale row, and U, I over (μ, b) alone
  const TestSetCase cases[] = {
      {kPropHazards, "coxph", 0,
       {{0.207420143731752, 0.207777059222828, 0.20783586966202}, {2.70113492117939, 2.81182023332148, 2.71414598061536}},
       {{0.6487970273471, 0.648515329300991, 0.64846894079746}, {0.440034460848919, 0.421557790826414, 0.437828683535269}}},
      {kWeibull, "weibull", 0,
       {{0.140310488987288, 0.14132149387175, 0.140309459815825}, {1.50479325707203, 1.64962375922231, 1.45570032758033}},
       {{0.707972539161719, 0.706970786980191, 0.707973561008085}, {0.681164491788846, 0.64819103076609, 0.692531751069267}}},
      {kWeibull, "weibull, scale held", 0.6,
       {{0.138927656577145, 0.139069197390644, 0.13893685274229}, {1.50271492249911, 1.53307845998523, 1.45212270968881}},
       {{0.709349402411769, 0.709208114924653, 0.709340220216378}, {0.681643869538036, 0.67465714973208, 0.69336362992204}}},
  };
  for (const TestSetCase& c : cases) {
    SCOPED_TRACE(c.what);
    const bool cox = c.model == kPropHazards;
    const SurvRegData data = PostFixture(c.model, cox, true);
    SurvRegFitOptions options = PostTight();
    if (c.heldScale > 0) {
      options.leadMode[1] = 2;
      options.leadValue[1] = c.heldScale;
    }
    const SurvRegStep step0 = FitSurvRegModel(cox ? Centred(data) : data, {{1, 1}, {3, 1}}, options);
    ASSERT_EQ(step0.status, 0);
    SurvRegTestSets sets;
    sets.kinds = kTestSetWald | kTestSetScore | kTestSetRatio;
    sets.terms = {{0}, {1}, {}};
    std::vector<ChiSquare> tests;
    ASSERT_EQ(ComputeEffectTests(data, step0, options, sets, &tests), 0);
    ASSERT_EQ(tests.size(), 9u);
    for (int set = 0; set < 2; ++set)
      for (int k = 0; k < 3; ++k) {
        const ChiSquare& t = tests[set * 3 + k];
        EXPECT_EQ(t.df, set == 0 ? 1 : 3);
        ExpectPostRel(c.stat[set][k], t.chiSquare, 1e-7, "statistic", set * 3 + k);
        EXPECT_NEAR(t.p, c.p[set][k], 1e-6) << set << " " << k;
      }
    // One continuous covariate: the Wald statistic is b²/var of its term row.
    const SurvRegTermRow& x = step0.rows[LeadingCount(c.model)];
    EXPECT_NEAR(tests[0].chiSquare, x.estimate * x.estimate / (x.se * x.se), 1e-12);
    // A set naming no model term has no test.
    for (int k = 6; k < 9; ++k) {
      EXPECT_EQ(tests[k].df, 0);
      EXPECT_TRUE(IsMissingExtended(tests[k].chiSquare));
    }
    // Only the likelihood ratio: one record per set.
    sets.kinds = kTestSetRatio;
    ASSERT_EQ(ComputeEffectTests(data, step0, options, sets, &tests), 0);
    ASSERT_EQ(tests.size(), 3u);
    ExpectPostRel(c.stat[1][2], tests[1].chiSquare, 1e-7, "ratio", 1);
    // Stepwise models get no tests of test sets.
    sets.stepMethod = 1;
    ASSERT_EQ(ComputeEffectTests(data, step0, options, sets, &tests), 0);
    EXPECT_TRUE(tests.empty());
  }
}

TEST(SurvRegPost, UserStopEndsEveryRoutineWith401) {
  const SurvRegData data = PostFixture(kPropHazards, true, true);
  const SurvRegStep step = FitSurvRegModel(Centred(data), {{1, 1}, {3, 1}}, PostTight());
  SignalStart();
  RequestComputationAbort();
  std::vector<double> values, times;
  SurvRegCaseOutputs out;
  std::vector<ChiSquare> tests;
  SurvRegTestSets sets;
  sets.kinds = kTestSetWald;
  sets.terms = {{0}};
  EXPECT_EQ(ComputeBaselineSurvival(data, step, PostTight(), &values), 401);
  EXPECT_TRUE(values.empty());
  EXPECT_EQ(ComputeProductLimitByGroup(data, &values), 401);
  EXPECT_EQ(ComputeCaseOutputs(data, step, {}, 1u << kCaseMartingale, &out), 401);
  EXPECT_TRUE(out.values.empty());
  EXPECT_EQ(ComputeEffectTests(data, step, PostTight(), sets, &tests), 401);
  const SurvRegData weibull = PostFixture(kWeibull, false);
  const SurvRegStep fitted = FitSurvRegModel(weibull, {{1, 1}, {2, 1}}, PostTight());
  EXPECT_EQ(ComputeProbabilityPlotQuantiles(weibull, fitted, &values, &times), 401);
  SignalEnd();
}

}  // namespace
