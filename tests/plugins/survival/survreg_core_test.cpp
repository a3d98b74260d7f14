/*
** The survival regression fits against R's survival package (3.5-3, Debian's
** r-cran-survival). Every reference below comes from this R session:
**
** library(survival)
** t <- c(3,5,5,7,8,8,9,12,12,13,15,16,18,20,21,22,25,26,28,30,
**        2,4,4,6,9,10,11,11,14,17,19,19,23,24,27,29,31,33,35,40)
** d <- c(1,1,0,1,1,1,0,1,1,0,1,1,0,1,0,1,1,0,1,1,
**        1,1,1,0,1,1,1,0,1,0,1,1,0,1,1,0,1,1,0,1)
** g <- rep(c(1,2,3,1,2),8); s <- rep(c(1,2),each=20)
** x <- ((1:40 * 7) %% 11) / 2
** gf <- factor(g); contrasts(gf) <- contr.treatment(3, base = 3)
**
** Our log-likelihood of the parametric models is that of the log times: R's
** logLik plus the sum of log t over the failures. Our scale is σ itself, so
** its standard error is σ times R's standard error of log σ.
*/
#include "plugins/survival/survival_reg_core.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/missing_values.h"

namespace {

using namespace survival;

const double kRegTimes[40] = {3,  5,  5,  7,  8,  8,  9,  12, 12, 13, 15, 16, 18, 20, 21, 22, 25, 26, 28, 30,
                           2,  4,  4,  6,  9,  10, 11, 11, 14, 17, 19, 19, 23, 24, 27, 29, 31, 33, 35, 40};
const int kRegFailed[40] = {1, 1, 0, 1, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 1,
                         1, 1, 1, 0, 1, 1, 1, 0, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1};

/* Columns: x, then the two indicators of g (level 3 the reference). */
SurvRegData Fixture(int model, bool strata) {
  static const int kGroups[5] = {1, 2, 3, 1, 2};
  SurvRegData data;
  data.model = model;
  data.q = 3;
  for (int i = 0; i < 40; ++i) {
    data.time.push_back(kRegTimes[i]);
    data.censored.push_back(static_cast<uint8_t>(1 - kRegFailed[i]));
    data.stratum.push_back(static_cast<int16_t>(strata ? 1 + i / 20 : 1));
    const int g = kGroups[i % 5];
    data.design.push_back(((i + 1) * 7 % 11) / 2.0);
    data.design.push_back(g == 1 ? 1.0 : 0.0);
    data.design.push_back(g == 2 ? 1.0 : 0.0);
  }
  SortSurvRegData(&data);
  return data;
}

/* The proportional hazards fit works on centred columns. */
void Centre(SurvRegData* data) {
  for (int j = 0; j < data->q; ++j) {
    double m = 0.0;
    for (int32_t r = 0; r < data->Count(); ++r) m += data->design[r * data->q + j];
    m /= data->Count();
    for (int32_t r = 0; r < data->Count(); ++r) data->design[r * data->q + j] -= m;
  }
}

const std::vector<SurvRegTerm> kXAndGroup = {{1, 3}, {2, 3}};

SurvRegFitOptions Tight() {
  SurvRegFitOptions o;
  o.convergence = 1e-12;
  o.maxIterations = 100;
  return o;
}

void ExpectRegRel(double expected, double actual, double rel) {
  EXPECT_NEAR(actual, expected, rel * std::fabs(expected) + 1e-12) << "expected " << expected;
}

/* Estimates and standard errors of the rows that carry them, in table order. */
void ExpectEstimates(const SurvRegStep& step, const std::vector<double>& est, const std::vector<double>& se,
                     double rel) {
  size_t i = 0;
  for (const SurvRegTermRow& row : step.rows) {
    if (row.kind == 3 || row.status == 0) continue;
    ASSERT_LT(i, est.size());
    ExpectRegRel(est[i], row.estimate, rel);
    ExpectRegRel(se[i], row.se, rel);
    ++i;
  }
  EXPECT_EQ(i, est.size());
}

TEST(SurvRegFit, StratifiedBreslowCoxMatchesCoxph) {
  SurvRegData data = Fixture(kPropHazards, true);
  ASSERT_TRUE(data.ties);
  Centre(&data);
  const SurvRegStep step = FitSurvRegModel(data, kXAndGroup, Tight());
  ASSERT_EQ(step.status, 0);
  // f <- coxph(Surv(t, d) ~ x + gf + strata(s), ties = "breslow",
  //            control = coxph.control(eps = 1e-12)); coef(f); sqrt(diag(vcov(f)))
  ExpectEstimates(step, {-0.114008777726016, 0.974119009186656, 0.581752734593208},
                  {0.129990643434366, 0.66703847427926, 0.679478019249634}, 1e-8);
  ExpectRegRel(-58.47081894518, step.logLik, 1e-10);  // f$loglik[2]
  // Term table: x (1 df), then g's header with b'V⁻¹b over its two levels:
  // b <- coef(f)[2:3]; t(b) %*% solve(vcov(f)[2:3,2:3]) %*% b
  ASSERT_EQ(step.rows.size(), 4u);
  EXPECT_EQ(step.rows[1].kind, 3);
  EXPECT_EQ(step.rows[1].test.df, 2);
  ExpectRegRel(2.40818033698638, step.rows[1].test.chiSquare, 1e-7);
  EXPECT_EQ(step.rows[2].kind, 4);
  // summary(f): waldtest, sctest, logtest (statistics, then p-values);
  // the Wald statistic unrounded is t(coef(f)) %*% solve(vcov(f)) %*% coef(f).
  EXPECT_EQ(step.wald.df, 3);
  ExpectRegRel(2.72816189882586, step.wald.chiSquare, 1e-6);
  ExpectRegRel(2.83481994078698, step.score.chiSquare, 1e-6);
  ExpectRegRel(2.8584013463807, step.lr.chiSquare, 1e-6);
  ExpectRegRel(0.435462670019423, step.wald.p, 1e-6);
  ExpectRegRel(0.417799964821747, step.score.p, 1e-6);
  ExpectRegRel(0.413976029141037, step.lr.p, 1e-6);
}

TEST(SurvRegFit, DefaultToleranceStaysCloseToCoxph) {
  SurvRegData data = Fixture(kPropHazards, true);
  Centre(&data);
  const SurvRegStep step = FitSurvRegModel(data, kXAndGroup, SurvRegFitOptions());
  ASSERT_EQ(step.status, 0);
  ExpectEstimates(step, {-0.114008777726016, 0.974119009186656, 0.581752734593208},
                  {0.129990643434366, 0.66703847427926, 0.679478019249634}, 1e-5);
}

TEST(SurvRegFit, ScoreTestOfTermsOutOfTheModel) {
  SurvRegData data = Fixture(kPropHazards, true);
  Centre(&data);
  // f0 <- coxph(Surv(t, d) ~ gf + strata(s), ties = "breslow")
  // coxph(Surv(t, d) ~ x + gf + strata(s), ties = "breslow", init = c(0, coef(f0)),
  //       control = coxph.control(iter.max = 0))$score
  SurvRegStep step = FitSurvRegModel(data, {{1, 0}, {2, 3}}, Tight());
  ASSERT_EQ(step.status, 0);
  EXPECT_EQ(step.rows[0].test.df, 1);
  EXPECT_TRUE(IsMissingExtended(step.rows[0].estimate));
  ExpectRegRel(0.775266238395288, step.rows[0].test.chiSquare, 1e-7);
  // The same with x in and g out: a single row with a 2-df score test.
  // fg <- coxph(Surv(t, d) ~ x + strata(s), ties = "breslow")
  // coxph(..., init = c(coef(fg), 0, 0), control = coxph.control(iter.max = 0))$score
  step = FitSurvRegModel(data, {{1, 3}, {2, 0}}, Tight());
  ASSERT_EQ(step.status, 0);
  ASSERT_EQ(step.rows.size(), 2u);
  EXPECT_EQ(step.rows[1].kind, 3);
  EXPECT_EQ(step.rows[1].test.df, 2);
  ExpectRegRel(2.51781149555293, step.rows[1].test.chiSquare, 1e-7);
}

struct ParametricCase {
  int model;
  const char* dist;
  std::vector<double> est;  // σ (models 2-4), μ, β
  std::vector<double> se;
  double ll;
  double wald;
  double lr;
};

TEST(SurvRegFit, ParametricModelsMatchSurvreg) {
  // r <- survreg(Surv(t, d) ~ x + gf, dist = dist,
  //              control = survreg.control(rel.tolerance = 1e-12)); V <- vcov(r)
  // est: r$scale, coef(r); se: r$scale * sqrt(V[5,5]), sqrt(diag(V))[1:4]
  // ll: r$loglik[2] + sum(log(t[d == 1]))
  // wald: b <- coef(r)[-1]; t(b) %*% solve(V[2:4, 2:4]) %*% b; lr: 2 * diff(r$loglik)
  const ParametricCase cases[] = {
      {kExponential, "exponential",
       {3.63144179880554, 0.0974762201320556, -0.948678149690361, -0.713835913949459},
       {0.606004734943833, 0.124818763589998, 0.662158331610956, 0.657858914921168}, -44.4153459322154,
       2.25586588301191, 2.48294893547708},
      {kWeibull, "weibull",
       {0.594990256919034, 3.38800081472415, 0.0780292196676168, -0.621327951040834, -0.444387815898252},
       {0.0915703969528037, 0.359209038835411, 0.0749147059694726, 0.404513708003148, 0.401175115469075},
       -39.8611858359168, 2.83245988348667, 3.02576857278535},
      {kLogNormal, "lognormal",
       {0.83966288075018, 3.04726235436236, 0.0744831341423568, -0.632771778068428, -0.339469449941001},
       {0.11383107847775, 0.408944837344483, 0.0967353150470628, 0.444531772443497, 0.434411129201806},
       -41.9621800329708, 2.3313996872456, 2.40267097829809},
      {kLogLogistic, "loglogistic",
       {0.477761413435562, 3.17184547889017, 0.0708239791615292, -0.682721923066081, -0.429653356170195},
       {0.0742900768979111, 0.400517890947754, 0.0980331057863969, 0.465203946643981, 0.451472326792003},
       -41.9529956696905, 2.29489825868984, 2.44038451612579},
  };
  for (const ParametricCase& c : cases) {
    SCOPED_TRACE(c.dist);
    const SurvRegData data = Fixture(c.model, false);
    const SurvRegStep step = FitSurvRegModel(data, kXAndGroup, Tight());
    ASSERT_EQ(step.status, 0);
    ExpectEstimates(step, c.est, c.se, 1e-7);
    ExpectRegRel(c.ll, step.logLik, 1e-10);
    EXPECT_EQ(step.wald.df, 3);
    ExpectRegRel(c.wald, step.wald.chiSquare, 1e-6);
    ExpectRegRel(c.lr, step.lr.chiSquare, 1e-6);
    // The scale has no test of its own; the intercept has a 1-df Wald test.
    if (c.model != kExponential) {
      EXPECT_TRUE(IsMissingExtended(step.rows[0].test.chiSquare));
    }
    const SurvRegStep loose = FitSurvRegModel(data, kXAndGroup, SurvRegFitOptions());
    ASSERT_EQ(loose.status, 0);
    ExpectEstimates(loose, c.est, c.se, 1e-4);
  }
}

TEST(SurvRegFit, WeibullScoreTestsTakeTheFitsOwnInformationAtTheReducedFit) {
  // The model's global score test and a term's score test for entry take
  // the information the fit iterates with, at the reduced fit: minus the
  // second derivatives of the log times' Weibull log-likelihood in (σ, b)
  // less the terms made of the gradient (2·Uσ/σ in I(σ, σ), Uθ/σ in
  // I(σ, θ)). The exact observed information can be indefinite away from
  // the maximum (on the program tests' Weibull data it makes the global
  // statistic negative), so the tests keep this one. In R, I by central
  // differences of the analytic gradient (relative step 1e-6):
  //   X <- cbind(1, x, g == 1, g == 2); y <- log(t)
  //   grad <- function(p) { s <- p[1]; z <- (y - X %*% p[-1]) / s; dz <- d - exp(z)
  //     c(sum(-d / s - dz * z / s), colSums(X * as.vector(-dz / s))) }
  //   own <- function(p) { I <- info(p); u <- grad(p); s <- p[1]; I[1, 1] <- I[1, 1] - 2 * u[1] / s
  //     I[1, -1] <- I[1, -1] - u[-1] / s; I[-1, 1] <- I[-1, 1] - u[-1] / s; I }
  //   r0 <- survreg(Surv(t, d) ~ 1, dist = "weibull"); p0 <- c(r0$scale, coef(r0), 0, 0, 0)
  //   u <- grad(p0); t(u) %*% solve(own(p0)) %*% u                 # global: 2.96878028121028
  //   rx <- survreg(Surv(t, d) ~ x, dist = "weibull"); px <- c(rx$scale, coef(rx), 0, 0)
  //   u <- grad(px); t(u) %*% solve(own(px)) %*% u                 # g entering: 2.64972338066885
  const SurvRegData data = Fixture(kWeibull, false);
  const SurvRegStep full = FitSurvRegModel(data, kXAndGroup, Tight());
  ASSERT_EQ(full.status, 0);
  EXPECT_EQ(full.score.df, 3);
  ExpectRegRel(2.96878028121028, full.score.chiSquare, 1e-6);
  const SurvRegStep xOnly = FitSurvRegModel(data, {{1, 3}, {2, 0}}, Tight());
  ASSERT_EQ(xOnly.status, 0);
  ASSERT_EQ(xOnly.rows.size(), 4u);
  EXPECT_EQ(xOnly.rows[3].kind, 3);
  EXPECT_EQ(xOnly.rows[3].test.df, 2);
  ExpectRegRel(2.64972338066885, xOnly.rows[3].test.chiSquare, 1e-6);
}

TEST(SurvRegFit, HeldScaleMatchesSurvregScaleArgument) {
  // r <- survreg(Surv(t, d) ~ x + gf, dist = "weibull", scale = 0.8,
  //              control = survreg.control(rel.tolerance = 1e-12))
  SurvRegFitOptions o = Tight();
  o.leadMode[1] = 2;
  o.leadValue[1] = 0.8;
  const SurvRegStep step = FitSurvRegModel(Fixture(kWeibull, false), kXAndGroup, o);
  ASSERT_EQ(step.status, 0);
  EXPECT_EQ(step.rows[0].kind, 0);
  EXPECT_DOUBLE_EQ(step.rows[0].estimate, 0.8);
  EXPECT_TRUE(IsMissingExtended(step.rows[0].se));
  const std::vector<double> est = {3.50147411159924, 0.088022648257265, -0.787451851932061, -0.581498228095548};
  const std::vector<double> se = {0.482149644855904, 0.100072195664386, 0.531880157433277, 0.529015627335206};
  for (size_t i = 0; i < est.size(); ++i) {
    const SurvRegTermRow& row = step.rows[i + 1 + (i >= 2 ? 1 : 0)];
    ExpectRegRel(est[i], row.estimate, 1e-7);
    ExpectRegRel(se[i], row.se, 1e-7);
  }
  ExpectRegRel(-41.4882820487442, step.logLik, 1e-10);  // r$loglik[2] + sum(log(t[d == 1]))
}

TEST(SurvRegFit, LeastSquaresStartReachesTheSameFit) {
  SurvRegFitOptions o = Tight();
  o.startKind = 0;
  o.leadMode[0] = o.leadMode[1] = 0;
  const SurvRegStep step = FitSurvRegModel(Fixture(kLogNormal, false), kXAndGroup, o);
  ASSERT_EQ(step.status, 0);
  ExpectRegRel(0.83966288075018, step.rows[0].estimate, 1e-7);
  ExpectRegRel(3.04726235436236, step.rows[1].estimate, 1e-7);
}

TEST(SurvRegFit, TooFewRowsForAScaleFallBackToDefaultStart) {
  // Two rows and two columns: n − k − 1 < 0 leaves no least-squares start.
  SurvRegData data;
  data.model = kWeibull;
  data.q = 1;
  data.time = {2.0, 5.0};
  data.censored = {0, 0};
  data.design = {1.0, 2.0};
  SortSurvRegData(&data);
  std::vector<uint8_t> bits = {1, 1, 1};
  std::vector<double> start;
  EXPECT_FALSE(LeastSquaresStart(data, bits, 1e-10, &start));
}

TEST(SurvRegFit, IterationLimits) {
  const SurvRegData data = Fixture(kWeibull, false);
  SurvRegFitOptions o;
  o.maxIterations = 0;  // the table of the starting point, status 0
  SurvRegStep step = FitSurvRegModel(data, kXAndGroup, o);
  EXPECT_EQ(step.status, 0);
  EXPECT_EQ(step.iterations, 0);
  EXPECT_EQ(step.history.size(), 1u);
  EXPECT_DOUBLE_EQ(step.rows[0].estimate, 1.0);
  o.maxIterations = 2;  // not converged: kept with its history
  step = FitSurvRegModel(data, kXAndGroup, o);
  EXPECT_EQ(step.status, 575);
  EXPECT_EQ(step.iterations, 2);
  EXPECT_EQ(step.history.size(), 3u);
  EXPECT_EQ(step.history[0].size(), 6u);  // σ, μ, three β, log-likelihood
}

TEST(SurvRegFit, ACopiedColumnIsSingular) {
  // x twice: the information is singular at every point, for both kinds of model.
  for (int model : {kPropHazards, kWeibull}) {
    SCOPED_TRACE(model);
    SurvRegData data = Fixture(model, false);
    SurvRegData twice = data;
    twice.q = 4;
    twice.design.clear();
    for (int32_t r = 0; r < data.Count(); ++r) {
      const double* x = &data.design[r * 3];
      twice.design.insert(twice.design.end(), {x[0], x[0], x[1], x[2]});
    }
    EXPECT_EQ(FitSurvRegModel(twice, {{1, 3}, {1, 3}, {2, 3}}, SurvRegFitOptions()).status, 576);
  }
}

TEST(SurvRegFit, NoEstimatedParameterEndsAtTheStart) {
  SurvRegFitOptions o;
  o.leadMode[0] = o.leadMode[1] = 2;
  o.leadValue[0] = 3.0;
  const SurvRegStep step = FitSurvRegModel(Fixture(kWeibull, false), {}, o);
  EXPECT_EQ(step.status, 0);
  EXPECT_EQ(step.iterations, 0);
  EXPECT_TRUE(IsMissingExtended(step.wald.chiSquare));
  EXPECT_EQ(step.wald.df, 0);
}

TEST(SurvRegStepwise, ForwardStepsEqualDirectFits) {
  SurvRegData data = Fixture(kPropHazards, true);
  Centre(&data);
  std::vector<SurvRegStep> steps = {FitSurvRegModel(data, InitialTerms({}, {1, 2}, 1), Tight())};
  ASSERT_EQ(steps[0].status, 0);
  // Step 0 has nothing in: score tests at β = 0 of each term alone.
  // coxph(Surv(t, d) ~ x + strata(s), ties = "breslow",
  //       control = coxph.control(iter.max = 0))$score, then ~ gf + strata(s)
  ExpectRegRel(0.626976628434594, steps[0].rows[0].test.p, 1e-7);
  ExpectRegRel(0.363848718901557, steps[0].rows[1].test.p, 1e-7);
  ASSERT_EQ(RunStepwiseSelection(data, Tight(), 0.5, 0.5, &steps), 0);
  ASSERT_EQ(steps.size(), 3u);  // g enters, then x; nothing then qualifies
  EXPECT_EQ(steps[1].entered, 2);
  EXPECT_EQ(steps[2].entered, 1);
  // coxph(Surv(t, d) ~ gf + strata(s), ties = "breslow", control = coxph.control(eps = 1e-12))
  ExpectEstimates(steps[1], {0.826089933737544, 0.444728447381088}, {0.644646014186504, 0.661157670254807}, 1e-8);
  ExpectEstimates(steps[2], {-0.114008777726016, 0.974119009186656, 0.581752734593208},
                  {0.129990643434366, 0.66703847427926, 0.679478019249634}, 1e-8);
}

TEST(SurvRegStepwise, RemovalNeedsAPValueStrictlyAboveTheLimit) {
  SurvRegData data = Fixture(kPropHazards, true);
  Centre(&data);
  const SurvRegStep full = FitSurvRegModel(data, InitialTerms({}, {1, 2}, 2), Tight());
  const double px = full.rows[0].test.p;  // the larger of the two
  ASSERT_GT(px, full.rows[1].test.p);
  std::vector<SurvRegStep> steps = {full};
  ASSERT_EQ(RunStepwiseSelection(data, Tight(), 0.05, px, &steps), 0);
  EXPECT_EQ(steps.size(), 1u);
  ASSERT_EQ(RunStepwiseSelection(data, Tight(), 0.05, px * (1 - 1e-9), &steps), 0);
  ASSERT_GE(steps.size(), 2u);
  EXPECT_EQ(steps[1].removed, 1);
  EXPECT_LE(steps.size(), 5u);  // at most 2T steps after step 0
}

TEST(SurvRegRows, TimeRulesCensorStatesAndDesign) {
  // Terms: a continuous x and a nominal term of four levels (three columns,
  // the fourth level the reference).
  auto row = [](double t, int8_t state, double x, double level) {
    SurvRegRowInput r;
    r.time = t;
    r.censorState = state;
    r.values = {x, level};
    return r;
  };
  std::vector<SurvRegRowInput> rows = {row(0.0, 1, 1.5, 4), row(-1.0, 1, 2.0, 1), row(3.0, 0, 2.5, 2),
                                       row(5.0, 1, 3.0, 3), row(4.0, -1, 1.0, 1)};
  rows.push_back(row(2.0, 1, 0.0, 1));
  rows.back().anyMissing = true;
  rows.push_back(row(2.0, 1, 0.0, 1));
  rows.back().excluded = true;
  struct Case {
    int model;
    bool logTime;
    int32_t usable, dropped;
  };
  const Case cases[] = {{kPropHazards, false, 3, 2}, {kWeibull, false, 2, 3}, {kWeibull, true, 4, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model * 10 + c.logTime);
    SurvRegData data;
    std::vector<SurvRegRowCounts> counts;
    double meanLog = 0;
    ASSERT_EQ(BuildSurvRegRows(c.model, c.logTime, 1, {1, 4}, rows, &data, &counts, &meanLog), 0);
    EXPECT_EQ(data.q, 4);
    EXPECT_EQ(counts[0].usable, c.usable);
    EXPECT_EQ(counts[0].dropped, c.dropped);
    EXPECT_EQ(counts[0].missing, 1);
    EXPECT_EQ(counts[0].censored, 1);
  }
  // Log times: −1 is usable, stored as exp(−1), and sorts first.
  SurvRegData data;
  std::vector<SurvRegRowCounts> counts;
  double meanLog = 0;
  ASSERT_EQ(BuildSurvRegRows(kLogNormal, true, 1, {1, 4}, rows, &data, &counts, &meanLog), 0);
  EXPECT_DOUBLE_EQ(data.time[0], std::exp(-1.0));
  EXPECT_DOUBLE_EQ(meanLog, (0.0 - 1.0 + 3.0 + 5.0) / 4);
  const std::vector<double> firstTwo = {2.0, 1, 0, 0, 1.5, 0, 0, 0};  // level 1, then level 4
  EXPECT_EQ(std::vector<double>(data.design.begin(), data.design.begin() + 8), firstTwo);
  // No usable row, then no failure.
  EXPECT_EQ(BuildSurvRegRows(kWeibull, false, 1, {1, 4}, {row(0.0, 1, 1, 1)}, &data, &counts, &meanLog), 404);
  EXPECT_EQ(BuildSurvRegRows(kWeibull, false, 1, {1, 4}, {row(2.0, 0, 1, 1)}, &data, &counts, &meanLog), 505);
}

TEST(SurvRegRows, LogTimesMatchTheLocationScaleDistributions) {
  // survreg(Surv(log(t), d) ~ x + gf, dist = dd, control = survreg.control(rel.tolerance = 1e-12))
  // with dd "extreme", "gaussian", "logistic": r$scale, coef(r), r$loglik[2]
  struct Case {
    int model;
    std::vector<double> est;
    double ll;
  };
  const Case cases[] = {
      {kWeibull,
       {0.594990256919034, 3.38800081472415, 0.0780292196676168, -0.621327951040834, -0.444387815898252},
       -39.8611858359168},
      {kLogNormal,
       {0.83966288075018, 3.04726235436236, 0.0744831341423568, -0.632771778068428, -0.339469449941001},
       -41.9621800329708},
      {kLogLogistic,
       {0.477761413435562, 3.17184547889017, 0.0708239791615292, -0.682721923066081, -0.429653356170195},
       -41.9529956696904},
  };
  static const int kGroups[5] = {1, 2, 3, 1, 2};
  std::vector<SurvRegRowInput> rows(40);
  for (int i = 0; i < 40; ++i) {
    rows[i].time = std::log(kRegTimes[i]);
    rows[i].censorState = static_cast<int8_t>(kRegFailed[i]);
    rows[i].values = {((i + 1) * 7 % 11) / 2.0, static_cast<double>(kGroups[i % 5])};
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    SurvRegData data;
    std::vector<SurvRegRowCounts> counts;
    double meanLog = 0;
    ASSERT_EQ(BuildSurvRegRows(c.model, true, 1, {1, 3}, rows, &data, &counts, &meanLog), 0);
    const SurvRegStep step = FitSurvRegModel(data, {{1, 3}, {2, 3}}, Tight());
    ASSERT_EQ(step.status, 0);
    for (size_t i = 0; i < c.est.size(); ++i) ExpectRegRel(c.est[i], step.params[i], 1e-7);
    ExpectRegRel(c.ll, step.logLik, 1e-10);
  }
}

TEST(SurvRegCurves, FittedSurvivalOfEachModel) {
  // σ 0.5, μ 2: S(e²) = e⁻¹ (Weibull), 0.5 (log-normal, log-logistic).
  EXPECT_NEAR(FittedSurvival(kWeibull, 0.5, 2.0, std::exp(2.0)), std::exp(-1.0), 1e-15);
  EXPECT_NEAR(FittedSurvival(kLogNormal, 0.5, 2.0, std::exp(2.0)), 0.5, 1e-15);
  // pweibull(10, shape = 2, scale = exp(2), lower = FALSE); plnorm(10, 2, 0.5, lower = FALSE)
  // plogis(log(10), 2, 0.5, lower = FALSE); pexp(10, 1 / exp(2), lower = FALSE)
  EXPECT_NEAR(FittedSurvival(kWeibull, 0.5, 2.0, 10.0), 0.160162894844778, 1e-14);
  EXPECT_NEAR(FittedSurvival(kLogNormal, 0.5, 2.0, 10.0), 0.272532961684262, 1e-14);
  EXPECT_NEAR(FittedSurvival(kLogLogistic, 0.5, 2.0, 10.0), 0.353161729434918, 1e-14);
  EXPECT_NEAR(FittedSurvival(kExponential, 0.5, 2.0, 10.0), 0.258372527004997, 1e-14);
  EXPECT_TRUE(IsMissingExtended(FittedSurvival(kWeibull, 0.5, 2.0, 0.0)));
}

TEST(SurvRegTerms, RowTermsAtKnownPoints) {
  double g, h, l;
  ObservationTerms(kWeibull, false, 0.0, std::log(2.0), &g, &h, &l);
  EXPECT_DOUBLE_EQ(l, -1.0 - std::log(2.0));
  EXPECT_DOUBLE_EQ(g, 0.0);
  // dnorm/pnorm at z = 1 censored: log(pnorm(1, lower = FALSE)), dnorm(1)/pnorm(1, lower = FALSE)
  ObservationTerms(kLogNormal, true, 1.0, 0.0, &g, &h, &l);
  ExpectRegRel(-1.84102164500926, l, 1e-12);
  ExpectRegRel(1.52513527616098, g, 1e-12);
  ExpectRegRel((1.52513527616098 - 1.0) * 1.52513527616098, h, 1e-12);
}

}  // namespace
