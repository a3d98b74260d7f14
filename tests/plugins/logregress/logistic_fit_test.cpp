/*
** The logistic calculation against R: rows typed in here, the whole
** calculation run on them, every statistic compared with the value R gives
** for the same model (the command that made it stands beside it). R is not
** run by the tests. The binary references come from glm(family = binomial)
** with a tight convergence limit; the three-level ones from
** nnet::multinom(reltol = 1e-12) polished by Newton steps on the analytic
** Hessian in R (multinom alone stops about 1e-5 short of the maximum).
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/missing_values.h"
#include "logregress_model.h"
#include "logregress_results.h"
#include "platform/memory/memory.h"

namespace logregress {
namespace {

/* Rows of a calculation: the response level (1-based) and per variable a
   value (continuous) or a 1-based level (nominal, levels > 0). */
struct Rows {
  std::vector<int> y;
  SInt32 responseLevels;
  std::vector<std::vector<double>> columns;
  std::vector<SInt32> levels;  /* -1 continuous */
};

SInt16 LoadRows(LogisticData* d, void* context) {
  const Rows& r = *static_cast<const Rows*>(context);
  *d = LogisticData{};
  const SInt32 width = SInt32(r.columns.size()) + 1, n = SInt32(r.y.size());
  d->variableCount = UInt16(width);
  d->rowsUsed = n;
  d->levelCounts = NewHandleClear(Size(width) * 4);
  reinterpret_cast<SInt32*>(*d->levelCounts)[0] = r.responseLevels;
  for (SInt32 j = 1; j < width; ++j) reinterpret_cast<SInt32*>(*d->levelCounts)[j] = r.levels[size_t(j - 1)];
  if (n == 0) return kLoadNoRows;
  d->data = NewSizedMatrix(kMatExtended, kMatFull, UInt32(n), UInt32(width));
  for (SInt32 i = 0; i < n; ++i) {
    MatAt(d->data, UInt32(i + 1), 1) = r.y[size_t(i)] - 1;
    for (SInt32 j = 1; j < width; ++j) {
      const double v = r.columns[size_t(j - 1)][size_t(i)];
      MatAt(d->data, UInt32(i + 1), UInt32(j + 1)) = r.levels[size_t(j - 1)] == -1 ? v : v - 1;
    }
  }
  const SInt16 result = SortLogisticData(d);
  if (result != kLoadDone) FreeLogisticData(d);
  return result;
}

/* set.seed(7); n <- 40; x <- sample(1:5, n, TRUE); g <- sample(1:3, n, TRUE)
   y <- rbinom(n, 1, plogis(-1 + 0.5*x + c(0, 0.8, -0.6)[g])); response level = y + 1 */
const Rows kBinary = {
    {2, 1, 2, 2, 2, 1, 2, 1, 2, 2, 2, 2, 1, 2, 1, 1, 2, 1, 2, 2, 1, 1, 1, 1, 2, 2, 1, 2, 2, 2, 2, 1, 1, 2, 2, 1, 2, 2, 2, 1},
    2,
    {{2, 3, 4, 2, 2, 3, 3, 2, 4, 3, 4, 2, 3, 5, 4, 3, 2, 2, 4, 3, 4, 1, 3, 4, 1, 3, 5, 5, 1, 5, 5, 1, 2, 4, 5, 2, 2, 2, 3, 2},
     {3, 1, 2, 3, 1, 1, 2, 3, 2, 2, 1, 2, 2, 1, 2, 3, 1, 1, 2, 2, 1, 3, 1, 3, 3, 2, 1, 1, 1, 3, 2, 1, 2, 1, 1, 3, 1, 2, 2, 3}},
    {-1, 3}};

/* set.seed(11); n <- 45; x <- sample(1:4, n, TRUE); g <- sample(1:2, n, TRUE); y drawn from
   the baseline-logit model eta2 = -0.5 + 0.4x + 0.7(g==2), eta3 = 0.3 - 0.3x + 0.2(g==2). */
const Rows kThreeLevels = {
    {2, 3, 2, 3, 1, 2, 2, 2, 1, 2, 2, 1, 2, 2, 2, 2, 2, 1, 3, 2, 2, 2, 1, 1, 1, 2, 3, 2, 1, 2, 2, 2, 3, 2, 2, 2, 2, 3, 1, 2, 3, 2, 2, 3, 2},
    3,
    {{2, 2, 4, 1, 4, 1, 1, 4, 2, 4, 1, 2, 2, 2, 3, 2, 1, 3, 1, 3, 3, 1, 2, 1, 3, 4, 3, 3, 2, 2, 3, 3, 3, 2, 4, 1, 2, 3, 2, 4, 2, 3, 2, 1, 4},
     {2, 1, 2, 2, 1, 2, 1, 2, 1, 1, 1, 2, 2, 1, 2, 2, 1, 1, 2, 2, 2, 2, 1, 2, 1, 1, 1, 2, 1, 2, 2, 2, 1, 2, 2, 2, 2, 1, 2, 1, 1, 2, 1, 2, 1}},
    {-1, 2}};

struct Calculated {
  OMStatus status = 0;
  Handle record = nullptr;
  UInt8 flags[2] = {0, 0};
  ~Calculated() {
    if (record != nullptr) {
      DisposeResultParts(record);
      DisposeHandle(record);
    }
  }
  const LogisticResultRecord& R() const { return *RecordOf<LogisticResultRecord>(record); }
};

void Calculate(const Rows& rows, Calculated* c, bool tests = true, double level = 95.0, SInt32 limit = 30) {
  c->status = RunLogisticCalculation(LoadRows, const_cast<Rows*>(&rows), &c->record, CalculationSettings{level, limit},
                                     tests, c->flags);
}

void ExpectRelative(double actual, double expected, double tolerance, const char* what, double floor = 0.0) {
  EXPECT_NEAR(actual, expected, std::fmax(tolerance * std::fabs(expected), floor)) << what;
}

/* How closely the fitted values must match: relative, with an absolute
   floor for values near zero. The Newton solver stops with no gradient
   entry above 1e-5, some 1e-5 short of the maximum; the full Newton steps
   after it finish the climb, so the fit is held to R's converged one to
   the digits of the references. */
struct Tolerance {
  double relative, floor;
};
constexpr Tolerance kTight = {1e-6, 0.0};
constexpr Tolerance kConverged = {1e-8, 1e-12};
constexpr Tolerance kMultinomFit = {5e-5, 2e-5};

struct CoefCase {
  double b, se, wald, p, lower, upper;
};

void ExpectCoefficients(const LogisticResultRecord& r, const std::vector<CoefCase>& cases, Tolerance tol) {
  ASSERT_NE(r.coefficients, nullptr);
  const LogisticCoefTable& t = *RecordOf<LogisticCoefTable>(r.coefficients);
  ASSERT_EQ(t.P, SInt32(cases.size()));
  for (SInt32 k = 0; k < t.P; ++k) {
    const CoefCase& e = cases[size_t(k)];
    SCOPED_TRACE(k);
    ExpectRelative(MatAt(t.matrix, k + 1, kCoefB), e.b, tol.relative, "b", tol.floor);
    ExpectRelative(MatAt(t.matrix, k + 1, kCoefSE), e.se, tol.relative, "se", tol.floor);
    ExpectRelative(MatAt(t.matrix, k + 1, kCoefZ), e.b / e.se, tol.relative, "z", tol.floor);
    ExpectRelative(MatAt(t.matrix, k + 1, kCoefWald), e.wald, tol.relative, "wald", tol.floor);
    ExpectRelative(MatAt(t.matrix, k + 1, kCoefP), e.p, tol.relative, "p", tol.floor);
    ExpectRelative(MatAt(t.matrix, k + 1, kCoefOdds), std::exp(e.b), tol.relative, "odds ratio", tol.floor);
    /* exp(b -+ qnorm(0.975) se): the quantile is exact. */
    ExpectRelative(MatAt(t.matrix, k + 1, kCoefLower), e.lower, tol.relative, "lower", tol.floor);
    ExpectRelative(MatAt(t.matrix, k + 1, kCoefUpper), e.upper, tol.relative, "upper", tol.floor);
  }
}

struct TestRow {
  SInt32 df;
  double chi, p;
};

void ExpectModelTests(const LogisticResultRecord& r, const TestRow (&rows)[3], Tolerance tol) {
  ASSERT_NE(r.modelTests, nullptr);
  const LogisticModelTests& t = *RecordOf<LogisticModelTests>(r.modelTests);
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(t.tests[k].df, rows[k].df);
    ExpectRelative(t.tests[k].chiSquare, rows[k].chi, tol.relative, "chi-square");
    ExpectRelative(t.tests[k].p, rows[k].p, tol.relative, "p");
  }
}

TEST(LogisticCalculation, BinaryResponseMatchesGlm) {
  Calculated c;
  Calculate(kBinary, &c);
  ASSERT_EQ(c.status, 0);
  EXPECT_EQ(c.flags[0], 1);
  EXPECT_EQ(c.flags[1], 1);
  /* d <- data.frame(y = factor(y), x, g = factor(g))
     fit <- glm(y ~ x + g, binomial, d, control = glm.control(epsilon = 1e-14)); summary(fit)
     exp(confint.default(fit)) */
  ExpectCoefficients(c.R(), {{-0.339042293300419, 1.025687879082169, 0.109264053310036, 0.740983561129585,
                              0.0954308291826793, 5.31891326547479},
                             {0.186482380444985, 0.283366057671472, 0.433091791416443, 0.510475740003036,
                              0.69149117710069, 2.09985784151675},
                             {1.046248453378567, 0.827128736229398, 1.60001273437886, 0.20590140609444,
                              0.5627644735455568, 14.40234422832682},
                             {-0.518177570894219, 0.848364184503165, 0.373071927065827, 0.541334547836014,
                              0.1129352291134801, 3.14113963924021}},
                     kTight);
  /* logLik(fit); logLik(glm(y ~ 1, binomial, d)) */
  const LogisticSummary& s = *RecordOf<LogisticSummary>(c.R().summary);
  EXPECT_EQ(s.rowsUsed, 40);
  EXPECT_EQ(s.rowsMissing, 0);
  EXPECT_EQ(s.levels, 2);
  EXPECT_EQ(s.parameters, 4);
  ExpectRelative(s.logLikelihood, -24.7503333939438, 1e-9, "LL");
  ExpectRelative(s.ll0, -26.9204666803703, 1e-9, "LL0");
  ExpectRelative(s.rhoSquared, 0.0806127661972835, 1e-7, "rho squared");
  /* Patterns: aggregate(cbind(n = 1, s = y, p = fitted(fit)) ~ x + g, FUN = sum), Pearson and
     deviance summed over both levels, df = 14 patterns - 4; anova(fit0, fit, test = "Chisq") */
  ExpectModelTests(c.R(), {{10, 8.23052323724896, 0.606330922359491},
                           {10, 10.6844246765307, 0.382626838562784},
                           {3, 4.34026657285288, 0.226988383845362}},
                   kTight);
  /* drop1(fit, test = "LRT"); pchisq(LRT, Df, lower.tail = FALSE) */
  const PredictorTests& t = *RecordOf<PredictorTests>(c.R().tests);
  ASSERT_EQ(t.m, 2);
  EXPECT_EQ(MatAt(t.matrix, 1, 1), 1);
  ExpectRelative(MatAt(t.matrix, 1, 2), 0.4378566807986, 1e-6, "LRT x");
  ExpectRelative(MatAt(t.matrix, 1, 3), 0.508158762451267, 1e-6, "p x");
  EXPECT_EQ(MatAt(t.matrix, 2, 1), 2);
  ExpectRelative(MatAt(t.matrix, 2, 2), 3.21386658110544, 1e-6, "LRT g");
  ExpectRelative(MatAt(t.matrix, 2, 3), 0.200501552213408, 1e-6, "p g");
  /* table(obs = y, pred = fitted(fit) > 0.5) */
  const ClassificationTable& k = *RecordOf<ClassificationTable>(c.R().classification);
  const double cells[2][3] = {{7, 9, 100.0 * 7 / 16}, {4, 20, 100.0 * 20 / 24}};
  for (UInt32 o = 1; o <= 2; ++o)
    for (UInt32 p = 1; p <= 3; ++p) EXPECT_DOUBLE_EQ(MatAt(k.matrix, o, p), cells[o - 1][p - 1]) << o << "," << p;
  EXPECT_DOUBLE_EQ(k.overallPercent, 100.0 * 27 / 40);
}

TEST(LogisticCalculation, ThreeLevelResponseMatchesMultinom) {
  Calculated c;
  Calculate(kThreeLevels, &c);
  ASSERT_EQ(c.status, 0);
  /* Newton's method run to a gradient of 2e-15 in R on the baseline-category
     model (X = cbind(1, x, g == 2), level 1 the baseline): 50 steps of
     b <- b - solve(H, grad) with the analytic gradient t(X) (Y - P) and
     Hessian; se <- sqrt(diag(solve(-H))); wald (b / se)^2 and
     pchisq(wald, 1, lower.tail = FALSE); limits exp(b -+ qnorm(0.975) se).
     multinom(y ~ x + g, reltol = 1e-12) stops about 5e-6 short of this. */
  ExpectCoefficients(c.R(), {
                             {-0.677505114684128, 1.22861349323884, 0.304084718106769, 0.581332928955114,
                              0.04570519496, 5.643661647},
                             {0.400430921718462, 0.415797503494797, 0.927452035528959, 0.335525888443747,
                              0.6606591634, 3.371571828},
                             {1.65355978429807, 0.86257948308187, 3.67486639921003, 0.0552386805472285,
                              0.9636135598, 28.33745719},
                             {0.638446832490319, 1.35789560149024, 0.221063331248627, 0.638230905021514,
                              0.1322607877, 27.10920413},
                             {-0.351434732089789, 0.523028585638991, 0.451479993116549, 0.501632965910947,
                              0.2524475126, 1.961446985},
                             {0.0105269568241102, 1.0526636067883, 0.00010000609427574, 0.992021044260171,
                              0.128393463, 7.954276543}},
                     kConverged);
  const LogisticSummary& s = *RecordOf<LogisticSummary>(c.R().summary);
  ExpectRelative(s.logLikelihood, -37.6825658526605, 1e-12, "LL");
  ExpectRelative(s.ll0, -41.587532225294, 1e-9, "LL0");
  ExpectRelative(s.rhoSquared, 0.0938975256208756, 1e-10, "rho squared");
  /* Patterns of (x, g): 8; df = 2 * 8 - 6; anova(fit0, fit). These and
     the predictor tests come from multinom's own fits, which stop some
     5e-6 short of the maximum, so they hold to that. */
  ExpectModelTests(c.R(), {{10, 22.8071164369393, 0.0114813755711629},
                           {10, 25.4683429529527, 0.00452502917194289},
                           {4, 7.80993274526678, 0.0987940266196045}},
                   kMultinomFit);
  /* -2 (logLik(multinom(y ~ g)) - LL) and -2 (logLik(multinom(y ~ x)) - LL) */
  const PredictorTests& t = *RecordOf<PredictorTests>(c.R().tests);
  ExpectRelative(MatAt(t.matrix, 1, 2), 3.19038666072795, kMultinomFit.relative, "LRT x");
  ExpectRelative(MatAt(t.matrix, 1, 3), 0.202869303914649, kMultinomFit.relative, "p x");
  ExpectRelative(MatAt(t.matrix, 2, 2), 5.98696002888083, kMultinomFit.relative, "LRT g");
  ExpectRelative(MatAt(t.matrix, 2, 3), 0.0501127398677184, kMultinomFit.relative, "p g");
  EXPECT_EQ(MatAt(t.matrix, 1, 1), 2);
  /* table(obs = y, pred = apply(P, 1, which.max)) */
  const ClassificationTable& k = *RecordOf<ClassificationTable>(c.R().classification);
  const double counts[3][3] = {{0, 9, 0}, {0, 25, 3}, {0, 8, 0}};
  for (UInt32 o = 1; o <= 3; ++o)
    for (UInt32 p = 1; p <= 3; ++p) EXPECT_DOUBLE_EQ(MatAt(k.matrix, o, p), counts[o - 1][p - 1]);
  EXPECT_DOUBLE_EQ(MatAt(k.matrix, 2, 4), 100.0 * 25 / 28);
  EXPECT_DOUBLE_EQ(MatAt(k.matrix, 1, 4), 0.0);
}

}  // namespace
}  // namespace logregress

namespace logregress {
namespace {

/* Calculations that cannot give a fitted model, by their status. */
TEST(LogisticCalculation, FailuresGiveTheirStatusAndNoRecord) {
  struct Case {
    const char* what;
    Rows rows;
    OMStatus status;
  };
  const Case cases[] = {
      {"a response of one level", {{1, 1, 1}, 1, {{1, 2, 3}}, {-1}}, kStatusFewResponseLevels},
      {"a nominal variable of one level", {{1, 2, 1}, 2, {{1, 1, 1}}, {1}}, kStatusFewPredictorLevels},
      {"no rows", {{}, 2, {{}}, {-1}}, 404},
      /* x2 = 2 x1: the information matrix is singular. */
      {"a column twice", {{1, 2, 1, 2, 2, 1}, 2, {{1, 2, 3, 4, 5, 6}, {2, 4, 6, 8, 10, 12}}, {-1, -1}},
       kStatusSingularInformation},
  };
  for (const Case& c : cases) {
    Calculated r;
    Calculate(c.rows, &r);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.record, nullptr) << c.what;
    EXPECT_EQ(r.flags[0], 1) << c.what;
    EXPECT_EQ(r.flags[1], 1) << c.what;
  }
}

TEST(LogisticCalculation, UnconvergedFitKeepsItsHistoryOnly) {
  Calculated r;
  Calculate(kBinary, &r, true, 95.0, 1);
  ASSERT_EQ(r.status, kStatusNotConverged);
  ASSERT_NE(r.record, nullptr);
  EXPECT_EQ(r.R().status, kStatusNotConverged);
  EXPECT_EQ(r.R().summary, nullptr);
  EXPECT_EQ(r.R().coefficients, nullptr);
  EXPECT_EQ(r.R().tests, nullptr);
  const IterationHistory& h = *RecordOf<IterationHistory>(r.R().history);
  ASSERT_EQ(h.columns, 2);
  EXPECT_EQ(h.capacity, 2) << "trimmed to the columns recorded";
  EXPECT_EQ(MatColumns(h.matrix), 2u);
  /* The start: all parameters 0, log-likelihood -n ln 2. */
  for (UInt32 k = 1; k <= 4; ++k) EXPECT_EQ(MatAt(h.matrix, k, 1), 0.0);
  EXPECT_NEAR(MatAt(h.matrix, 5, 1), -40 * std::log(2.0), 1e-12);
  EXPECT_GT(MatAt(h.matrix, 5, 2), MatAt(h.matrix, 5, 1)) << "one Newton step raises it";

  /* Asked again with nothing changed, it stays what it was. */
  UInt8 flags[2] = {9, 9};
  EXPECT_EQ(RunLogisticCalculation(LoadRows, const_cast<Rows*>(&kBinary), &r.record, CalculationSettings{95.0, 1},
                                   false, flags),
            kStatusNotConverged);
  EXPECT_NE(r.record, nullptr);
}

TEST(LogisticCalculation, HistoryHoldsAtMostTwoHundredColumns) {
  Handle history = nullptr;
  LogisticData d{};
  ASSERT_EQ(LoadRows(&d, const_cast<Rows*>(&kBinary)), kLoadDone);
  LogisticModel m;
  ASSERT_EQ(BuildLogisticModel(&m, &d, nullptr), kFitDone);
  ASSERT_EQ(InitIterationHistory(&history, &m, 251), 0);
  EXPECT_EQ(RecordOf<IterationHistory>(history)->capacity, 200);
  for (int i = 0; i < 250; ++i) AppendHistoryPoint(history, m.parameters, -1.0 * i);
  EXPECT_EQ(RecordOf<IterationHistory>(history)->columns, 200);
  EXPECT_EQ(MatAt(RecordOf<IterationHistory>(history)->matrix, 5, 200), -199.0);
  DisposeHistory(&history);
  FreeLogisticModel(&m);
  FreeLogisticData(&d);
}

TEST(LogisticCalculation, TestsOnlyWhileTheirTableIsWanted) {
  Calculated r;
  Calculate(kBinary, &r, false);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.R().testsStatus, kNoResults);
  EXPECT_EQ(r.R().tests, nullptr);
  EXPECT_EQ(r.flags[0], 1);
  EXPECT_EQ(r.flags[1], 0);
  /* Again without the tests: nothing is computed. */
  Handle before = r.record;
  UInt8 flags[2] = {9, 9};
  EXPECT_EQ(RunLogisticCalculation(LoadRows, const_cast<Rows*>(&kBinary), &r.record, CalculationSettings{95.0, 30},
                                   false, flags),
            0);
  EXPECT_EQ(r.record, before);
  EXPECT_EQ(flags[0], 0);
  EXPECT_EQ(flags[1], 0);
  /* With the tests wanted now, everything again. */
  EXPECT_EQ(RunLogisticCalculation(LoadRows, const_cast<Rows*>(&kBinary), &r.record, CalculationSettings{95.0, 30},
                                   true, flags),
            0);
  EXPECT_EQ(r.R().testsStatus, 0);
  ASSERT_NE(r.R().tests, nullptr);
  EXPECT_EQ(flags[0], 1);
  EXPECT_EQ(flags[1], 1);
}

TEST(LogisticCalculation, OneVariableTestEqualsTheModelTest) {
  /* glm(y ~ x, binomial) on the binary rows: LR = 2 (LL - LL0). */
  const Rows rows = {kBinary.y, 2, {kBinary.columns[0]}, {-1}};
  Calculated r;
  Calculate(rows, &r);
  ASSERT_EQ(r.status, 0);
  const LogisticModelTests& m = *RecordOf<LogisticModelTests>(r.R().modelTests);
  const PredictorTests& t = *RecordOf<PredictorTests>(r.R().tests);
  EXPECT_EQ(MatAt(t.matrix, 1, 1), m.tests[kLikelihoodRatioTest].df);
  EXPECT_NEAR(MatAt(t.matrix, 1, 2), m.tests[kLikelihoodRatioTest].chiSquare, 1e-9);
  /* anova(glm(y ~ 1, binomial), glm(y ~ x, binomial), test = "Chisq") */
  EXPECT_NEAR(m.tests[kLikelihoodRatioTest].chiSquare, 1.12639999175, 1e-6);
}

TEST(LogisticCalculation, LimitsLevelAndPartialR) {
  Calculated r;
  Calculate(kBinary, &r, false, 100.0);
  ASSERT_EQ(r.status, 0);
  const LogisticCoefTable& t = *RecordOf<LogisticCoefTable>(r.R().coefficients);
  EXPECT_TRUE(IsMissingExtended(MatAt(t.matrix, 2, kCoefLower)));
  EXPECT_TRUE(IsMissingExtended(MatAt(t.matrix, 2, kCoefUpper)));
  ComputeConfidenceLimits(r.R().coefficients, 95.0);
  EXPECT_NEAR(MatAt(t.matrix, 2, kCoefLower), 0.69149117710069, 1e-3);
  /* Wald chi-squares below 2 give R = 0; g2 (b > 0, w = 1.6) too. */
  for (UInt32 k = 1; k <= 4; ++k) EXPECT_EQ(MatAt(t.matrix, k, kCoefR), 0.0) << k;
  /* R's sign follows b where w > 2: the three-level fit's g2 for level 2 (w = 3.67). */
  Calculated three;
  Calculate(kThreeLevels, &three, false);
  const LogisticCoefTable& u = *RecordOf<LogisticCoefTable>(three.R().coefficients);
  const double w = MatAt(u.matrix, 3, kCoefWald), ll0 = -41.587532225294;
  EXPECT_NEAR(MatAt(u.matrix, 3, kCoefR), std::sqrt((w - 2) / (-2 * ll0)), 1e-12);
}

TEST(LogisticCalculation, TiesClassifyToTheLowerLevel) {
  /* One row per level at x = 0 and x = 1 each: the fitted probabilities are 1/2. */
  const Rows rows = {{1, 2, 1, 2}, 2, {{0, 0, 1, 1}}, {-1}};
  Calculated r;
  Calculate(rows, &r, false);
  ASSERT_EQ(r.status, 0);
  const ClassificationTable& k = *RecordOf<ClassificationTable>(r.R().classification);
  EXPECT_EQ(MatAt(k.matrix, 1, 1), 2);
  EXPECT_EQ(MatAt(k.matrix, 2, 1), 2);
  EXPECT_EQ(MatAt(k.matrix, 2, 3), 0);
  EXPECT_EQ(k.overallPercent, 50);
  /* Two patterns and two parameters: no degrees of freedom left. */
  const LogisticModelTests& m = *RecordOf<LogisticModelTests>(r.R().modelTests);
  EXPECT_EQ(m.tests[kPearsonTest].df, 0);
  EXPECT_TRUE(IsMissingExtended(m.tests[kPearsonTest].chiSquare));
  EXPECT_TRUE(IsMissingExtended(m.tests[kDevianceTest].chiSquare));
}

TEST(LogisticCalculation, SortedRowsGiveTheSameFitInAnyOrder) {
  Rows reversed = kBinary;
  std::reverse(reversed.y.begin(), reversed.y.end());
  for (auto& c : reversed.columns) std::reverse(c.begin(), c.end());
  Calculated a, b;
  Calculate(kBinary, &a, false);
  Calculate(reversed, &b, false);
  ASSERT_EQ(a.status, 0);
  ASSERT_EQ(b.status, 0);
  const LogisticModelTests& x = *RecordOf<LogisticModelTests>(a.R().modelTests);
  const LogisticModelTests& y = *RecordOf<LogisticModelTests>(b.R().modelTests);
  EXPECT_EQ(x.tests[kPearsonTest].chiSquare, y.tests[kPearsonTest].chiSquare);
  EXPECT_EQ(RecordOf<LogisticSummary>(a.R().summary)->logLikelihood,
            RecordOf<LogisticSummary>(b.R().summary)->logLikelihood);
}

TEST(LogisticData, RowsAreSortedByEveryIndependentValueThenTheResponse) {
  /* Few distinct values, so that the first column ties often and later
     columns and the response decide; negative numbers, both zeros and
     large magnitudes test the radix sort's ordering of the bits. */
  const double firsts[] = {-1e300, -2.5, -1.0, -0.0, 0.0, 1e-300, 1.0, 2.5, 3e200};
  constexpr SInt32 kRows = 5000, kWidth = 3;
  LogisticData d{};
  d.variableCount = kWidth;
  d.rowsUsed = kRows;
  d.levelCounts = NewHandleClear(kWidth * 4);
  const SInt32 levels[kWidth] = {2, -1, 3};
  std::memcpy(*d.levelCounts, levels, sizeof levels);
  d.data = NewSizedMatrix(kMatExtended, kMatFull, kRows, kWidth);
  std::vector<std::vector<double>> rows;
  UInt32 state = 12345;
  auto next = [&state](UInt32 m) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % m;
  };
  for (SInt32 i = 0; i < kRows; ++i) {
    const std::vector<double> row = {double(next(2)), firsts[next(9)], double(next(3))};
    for (SInt32 j = 0; j < kWidth; ++j) MatAt(d.data, UInt32(i + 1), UInt32(j + 1)) = row[size_t(j)];
    rows.push_back(row);
  }
  ASSERT_EQ(SortLogisticData(&d), kLoadDone);
  auto before = [](const std::vector<double>& a, const std::vector<double>& b) {
    if (a[1] != b[1]) return a[1] < b[1];
    if (a[2] != b[2]) return a[2] < b[2];
    return a[0] < b[0];
  };
  std::vector<std::vector<double>> sorted;
  for (SInt32 i = 0; i < kRows; ++i)
    sorted.push_back({d.sorted[i * kWidth], d.sorted[i * kWidth + 1], d.sorted[i * kWidth + 2]});
  for (SInt32 i = 1; i < kRows; ++i) ASSERT_FALSE(before(sorted[size_t(i)], sorted[size_t(i - 1)])) << i;
  /* The same rows, each once. */
  std::sort(rows.begin(), rows.end(), before);
  for (SInt32 i = 0; i < kRows; ++i)
    for (SInt32 j = 0; j < kWidth; ++j) ASSERT_EQ(sorted[size_t(i)][size_t(j)], rows[size_t(i)][size_t(j)]) << i;
  FreeLogisticData(&d);
}

TEST(LogisticData, TwoLevelPassesMatchTheirSumsOverEveryRow) {
  /* Four blocks of rows: the first half repeats a few designs (taken
     together), the second has a distinct x in every row (one logarithm a
     block), so the blocks' edges, their padding and both ways of adding
     are crossed. The reference sums every row in long double. */
  Rows rows{{}, 2, {{}, {}}, {-1, 3}};
  constexpr int kRows = 1000;
  for (int i = 0; i < kRows; ++i) {
    const double x = i < kRows / 2 ? double(i % 4) : 0.37 * i - 150.0 + 1e-3 * (i % 7);
    rows.columns[0].push_back(x);
    rows.columns[1].push_back(1 + (i * 7) % 3);
    rows.y.push_back(1 + ((i * 13) % 5 < 2 ? 1 : 0));
  }
  LogisticData d{};
  ASSERT_EQ(LoadRows(&d, &rows), kLoadDone);
  LogisticModel m;
  ASSERT_EQ(BuildLogisticModel(&m, &d, nullptr), kFitDone);
  ASSERT_EQ(m.P, 4);
  const double b[4] = {0.3, -0.011, 0.5, -0.2};
  SetModelParameters(&m, b);
  double value = 0.0, gradient[4];
  SInt16 status = -1;
  LogLikelihoodPass(&m, gradient, true, &value, &status);
  ASSERT_EQ(status, kPassDone);
  long double ll = 0, g[4] = {0, 0, 0, 0}, h[4][4] = {};
  for (int i = 0; i < kRows; ++i) {
    const long double x[4] = {1, rows.columns[0][size_t(i)], rows.columns[1][size_t(i)] == 2 ? 1.0L : 0.0L,
                              rows.columns[1][size_t(i)] == 3 ? 1.0L : 0.0L};
    long double eta = 0;
    for (int j = 0; j < 4; ++j) eta += b[j] * x[j];
    const long double p = 1 / (1 + std::exp(-eta)), y = rows.y[size_t(i)] - 1;
    ll += y * eta - std::log1p(std::exp(eta));
    for (int j = 0; j < 4; ++j) {
      g[j] += (y - p) * x[j];
      for (int k = 0; k < 4; ++k) h[j][k] -= p * (1 - p) * x[j] * x[k];
    }
  }
  EXPECT_NEAR(value, double(ll), 1e-12 * std::fabs(double(ll)));
  double hessian[16];
  LogLikelihoodHessian(&m, hessian, &status);
  ASSERT_EQ(status, kPassDone);
  for (int j = 0; j < 4; ++j) {
    EXPECT_NEAR(gradient[j], double(g[j]), 1e-10) << j;
    for (int k = 0; k < 4; ++k)
      EXPECT_NEAR(hessian[j * 4 + k], double(h[j][k]), 1e-12 * std::fabs(double(h[j][k])) + 1e-10) << j << k;
  }
  FreeLogisticModel(&m);

  /* The intercept-only model: LL = n2 b - n ln(1 + e^b) from its count. */
  const UInt8 all[2] = {1, 1};
  ASSERT_EQ(BuildLogisticModel(&m, &d, all), kFitDone);
  const double b0 = -0.4;
  SetModelParameters(&m, &b0);
  LogLikelihood(&m, gradient, &value, &status);
  ASSERT_EQ(status, kPassDone);
  const double n2 = double(std::count(rows.y.begin(), rows.y.end(), 2));
  EXPECT_NEAR(value, n2 * b0 - kRows * std::log1p(std::exp(b0)), 1e-10);
  EXPECT_NEAR(gradient[0], n2 - kRows / (1 + std::exp(-b0)), 1e-10);
  FreeLogisticModel(&m);
  FreeLogisticData(&d);
}

}  // namespace
}  // namespace logregress
