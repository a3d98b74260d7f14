/*
** The regression engine through the framework, against R's lm: every
** model type's coefficients, standard errors, t tests, limits, analysis of
** variance, R family, residuals and their summary; the stepwise history
** against refits of each step's model; the failures of the data pass; and
** a second computation that only runs the residual pass.
**
** Reference values: R 4 (Debian), data in regress_fixture.h. For a model
** formula F, the values come from
**   f <- lm(F); s <- summary(f); coef(s); confint(f); anova(f)
**   s$r.squared; s$adj.r.squared; s$sigma
**   e <- residuals(f)             # y - exp(fitted(f)) for log-y models
**   sum(diff(e)^2) / sum(e^2)      # Durbin-Watson
**   sum(e[-1] * e[-length(e)]) / sum(e^2)   # lag-1 autocorrelation
*/
#include <gtest/gtest.h>

#include "tests/plugins/regress/regress_fixture.h"

namespace {

using namespace rgtest;

constexpr double kTight = 1e-9;    /* coefficients, errors, sums of squares */
constexpr double kPValue = 1e-6;   /* absolute, against pf() and pt() */
constexpr double kLimits = 1e-7;   /* through the t quantile */

// One row of R's coefficient table followed by its two confidence limits, in the order in which
// the test compares them.
struct Coefficient {
  double estimate, error, t, p, lower, upper;
};

// One fit and everything it should produce. NaN as a reference value does not mean "not checked":
// it demands that the computed value be missing too. An empty residuals list, by contrast, does
// skip the row-by-row checks.
struct ModelCase {
  const char* name;
  SInt32 type;
  UInt8 intercept;
  std::vector<std::vector<double>> xs;
  std::vector<Coefficient> coefficients;  /* intercept first when there is one */
  SInt32 regressionDf, residualDf;
  double regressionSS, residualSS, f, fP;
  double rSquared, adjusted, rms;         /* NaN: missing */
  double durbinWatson, autocorrelation;   /* NaN: missing */
  std::vector<double> residuals;
};

const double kNaN = NAN;

// All cases use the same 12 rows. With an intercept the degrees of freedom add up to 11, as in 3 +
// 8 for the multiple model; through the origin they are 1 + 11 = 12. The multiple model's
// regression sum of squares is written as the sum of the three sequential ones that anova prints.
const ModelCase kModels[] = {
    {"simple: lm(y ~ x1)", kSimpleLinear, 1, {kX1},
     {{2.0381961899722172, 0.651577512754242361, 3.1280947394220009, 1.0725205388637299e-02, 0.58639101872390786,
       3.4900013612205267},
      {1.6285222913083741, 0.083972635693790251, 19.3934878648664686, 2.8993481378522432e-09, 1.44141959921535068,
       1.8156249834013976}},
     1, 10, 400.942188120122, 10.660311879878, 376.10737156472311, 2.8993481378522432e-09,
     0.97410046858345545, 0.971510515441801, 1.0324878633610319, 3.0322831385174998, -0.53067373764035708,
     {0.1075770604577346, -0.20950191824315639, 0.1133847069718216, -1.0551031882524136, 1.3191923534859107,
      -0.19788662521497558, -1.5778178330466992, 1.1707732504299506, 0.55369427172906338, -1.1005324778409837,
      1.4223541473739927, -0.54613374785024493}},
    {"quadratic: lm(y ~ poly(x1, 2, raw = TRUE))", kPolynomial, 1, {kX1},
     {{1.9679880508672433770, 1.189244714760952171, 1.654821775905747749, 0.1323461503097075054,
       -0.722270398949152792, 4.658246500683639546},
      {1.6556978257834849000, 0.386124350704050823, 4.287991220353031707, 0.0020260377596147826,
       0.782223860107510216, 2.529171791459459584},
      {-0.0019482859311826597, 0.026945532342803866, -0.072304599753174784, 0.9439408513352843810,
       -0.062903314925867121, 0.059006743063501801}},
     2, 9, 400.948376928736, 10.654123071264, 169.34924480511918, 7.2223523796826594e-08,
     0.97411550447029893, 0.96836339435258756, 1.0880218069334084, 3.0280318859393787, -0.52688321631771617,
     {0.14798008993347878, -0.19505582825606732, 0.11807171700261812, -1.070449106773522, 1.3022299684948981,
      -0.22155688469455875, -1.6013474365402569, 1.1486866002314229, 0.54060293164729745, -1.0994755969444987,
      1.4325892875652806, -0.50227574166609157}},
    {"multiple: lm(y ~ x1 + x2 + x3)", kMultipleLinear, 1, {kX1, kX2, kX3},
     {{1.03118322788283856, 0.59940993370845719, 1.72033056159591213, 0.12368356671128724611, -0.35105855793131857,
       2.41342501369699569},
      {1.30124426788316216, 0.15467515918324815, 8.41275531736508775, 0.00003034790930938064, 0.94456271119322932,
       1.65792582457309501},
      {0.54680650544034237, 0.16077525956573152, 3.40106125107380386, 0.00934579254448957876, 0.17605809204324235,
       0.91755491883744233},
      {0.15945324780829023, 0.56321684765642865, 0.28311164424818358, 0.78427906002825653609, -1.13932713190408896,
       1.45823362752066932}},
     3, 8, 400.942188120122 + 7.697119537507 + 0.029393802060, 2.933798540311, 371.45809056710647,
     6.3338516392515784e-09,
     0.99287225286456948, 0.99019934768878304, 0.60557808541828873, 3.0429783317227255, -0.58743937249442468,
     {-0.43154509174394107, 0.87071102339741735, -0.46692168345190882, 0.096635427377624442, 0.068912623117903318,
      -0.2480751689344462, -0.4862706326362734, 0.69128681714385254, -0.19297789101814017, -0.27195397004547867,
      0.81823657386061399, -0.44803802706722357}},
    {"through the origin: lm(y ~ x1 - 1), uncentred R squared", kSimpleLinear, 0, {kX1},
     {{1.8621038062283735, 0.051515445345013199, 36.146514773527606, 8.7464125132909134e-13, 1.7487190755084876,
       1.9754885369482593}},
     1, 11, 2505.218597785467, 21.091402214533, 1306.57053027285, 8.7464125132909134e-13,
     0.99165130082431174, 0.99089232817197648, 1.3847022067293631, 1.7746327732320695, -0.024667680120056979,
     {1.8654754325259451, 1.2447404844290659, 1.427478200692041, -0.13809826989619184, 2.1894809688581311,
      0.36874602076124574, -1.3381993079584764, 1.3169591695501714, 0.39622422145328462, -1.5383003460207589,
      0.84443737024221721, -1.5211391003460233}},
    {"exponential: lm(log(y) ~ x1), residuals y - exp(fit)", kExponential, 1, {kX1},
     {{1.49932159953320565, 0.093578289091224759, 16.022109552265832, 1.8527562502739351e-08, 1.29081617790664449,
       1.70782702115976681},
      {0.14031094124009028, 0.012059985841883154, 11.634420063148339, 3.9058631118880948e-07, 0.11343961823138603,
       0.16718226424879451}},
     1, 10, 2.976304883825391, 0.219881118210009, 135.35973020578859, 3.9058631118880948e-07,
     kNaN, kNaN, kNaN, kNaN, 0.067342046456583191,
     {-1.1999359152425999, -0.46044887462925388, 0.28090128688588223, 0.017034406890170217, 2.4670743632706724,
      1.2595931310209405, -0.19338868707674806, 2.4449671137526678, 1.1525761374827788, -1.6185343211224463,
      0.14076762191105985, -4.8668586100271085}},
    {"log Y: the same fit as exponential", kLogY, 1, {kX1},
     {{1.49932159953320565, 0.093578289091224759, 16.022109552265832, 1.8527562502739351e-08, 1.29081617790664449,
       1.70782702115976681},
      {0.14031094124009028, 0.012059985841883154, 11.634420063148339, 3.9058631118880948e-07, 0.11343961823138603,
       0.16718226424879451}},
     1, 10, 2.976304883825391, 0.219881118210009, 135.35973020578859, 3.9058631118880948e-07,
     kNaN, kNaN, kNaN, kNaN, 0.067342046456583191, {}},
    {"logarithmic: lm(y ~ log(x1))", kLogarithmic, 1, {kX1},
     {{-0.85902618075977422, 1.80080888469106504, -0.47702240257835193, 6.4359957702727355e-01, -4.8714784217420064,
       3.1534260602224577},
      {8.09338709111024102, 0.96137977397615848, 8.41851192441557572, 7.5128050046621352e-06, 5.9512994652001794,
       10.2354747170203026}},
     1, 10, 360.706535543167, 50.895964456833, 70.871343021527309, 7.5128050046621352e-06,
     0.87634680436383894, 0.86398148480022285, 2.256013396609891, 0.93868857233411984, 0.34181347171782744,
     {3.4834272465724587, -0.65686940029446861, -1.0978490632371685, -3.0363896401941819, -0.66677784367778759,
      -1.9372544627271329, -2.661360078944623, 0.32876058761442856, 0.62409530664809232, -0.048279115884783064,
      3.0061007942226969, 2.6623956699024767}},
    {"power: lm(log(y) ~ log(x1)), residuals y - exp(fit)", kPower, 1, {kX1},
     {{1.15568693713832182, 0.075373811764160484, 15.332738388691121, 2.8311609391252201e-08, 0.98774361872429584,
       1.32363025555234781},
      {0.75114793568856886, 0.040239060754068516, 18.667133914466959, 4.2072274879594297e-09, 0.66148972105499271,
       0.84080615032214501}},
     1, 10, 3.107022101942951, 0.089163900092446, 348.46188858064312, 4.2072274879594297e-09,
     kNaN, kNaN, kNaN, kNaN, -0.092015648798831035,
     {0.45761969397669988, -0.42150194137306318, -0.23008499143049832, -1.5186150015150819, 0.86008066399614336,
      -0.55701990931066092, -1.7161476935229221, 1.1132520073241743, 0.80490817183992647, -0.5096146949839806,
      2.2003681771742265, 0.81668755056579556}},
};

// NaN never compares equal, not even to itself, so a value expected to be missing needs its own
// test. The text names the statistic in the failure message.
void ExpectMissingOr(double got, double want, double tolerance, const char* what) {
  if (std::isnan(want)) {
    EXPECT_TRUE(std::isnan(got)) << what << " should be missing, is " << got;
  } else {
    EXPECT_TRUE(Agrees(got, want, tolerance)) << what;
  }
}

TEST_F(RegressTest, EveryModelTypeAgreesWithR) {
  for (const ModelCase& c : kModels) {
    SCOPED_TRACE(c.name);
    // The lambda below captures nothing and can read this variable only because it is static. It
    // is set afresh for each model, before Fitted is called.
    static UInt8 intercept;
    intercept = c.intercept;
    const ObjectID a = Fitted(c.type, kY, c.xs, [](RegressionSettings& s) {
      s.includeIntercept = intercept;
      s.saveResiduals = 1;
      s.savePredicted = 1;
    });
    // The fit's status and the presence of results are asserted first, since everything after them
    // reads through the results handle.
    ASSERT_EQ(ResultStatus(a), kAnalysisComputed);
    ASSERT_NE(Results(a), nullptr);
    EXPECT_EQ(R(a).status, kAnalysisComputed);
    EXPECT_EQ(R(a).rowsUsed, 12);
    EXPECT_EQ(R(a).lastStep, 0);
    const RegrStep& step = Step(a, 0);
    // Term 0 keeps its place without an intercept but is marked kCoefOut. The reference
    // coefficients then start at term 1, so i = 0 is compared with the slope of x1.
    const SInt32 first = c.intercept ? 0 : 1;
    EXPECT_EQ(Coef(a, 0, 0).kind, c.intercept ? kCoefIn : kCoefOut);
    for (size_t i = 0; i < c.coefficients.size(); ++i) {
      SCOPED_TRACE("coefficient " + std::to_string(i));
      const RegrCoef& got = Coef(a, 0, first + SInt32(i));
      const Coefficient& want = c.coefficients[i];
      EXPECT_TRUE(Agrees(got.coefficient, want.estimate, kTight));
      EXPECT_TRUE(Agrees(got.standardError, want.error, kTight));
      EXPECT_TRUE(Agrees(got.t, want.t, kTight));
      EXPECT_TRUE(Agrees(got.pValue, want.p, kPValue));
      EXPECT_TRUE(Agrees(got.lower, want.lower, kLimits));
      EXPECT_TRUE(Agrees(got.upper, want.upper, kLimits));
      // In exponential and power models the intercept was estimated as a logarithm, and its limits
      // are flagged as such. The log Y model has the same fit but its intercept stays
      // kLimitsPresent. The limits themselves are compared in either case.
      const bool logIntercept = i == 0 && c.intercept && (c.type == kExponential || c.type == kPower);
      EXPECT_EQ(got.limitState, logIntercept ? kLimitsLogIntercept : kLimitsPresent);
    }
    const FRecord& regression = step.anova[kAnovaRegression];
    const FRecord& residual = step.anova[kAnovaResidual];
    EXPECT_EQ(regression.degreesOfFreedom, c.regressionDf);
    EXPECT_EQ(residual.degreesOfFreedom, c.residualDf);
    // The total's degrees of freedom are the sum of the two parts: 11 with an intercept, 12
    // through the origin, where the total is not corrected for the mean.
    EXPECT_EQ(step.anova[kAnovaTotal].degreesOfFreedom, c.regressionDf + c.residualDf);
    EXPECT_TRUE(Agrees(regression.sumOfSquares, c.regressionSS, kTight));
    EXPECT_TRUE(Agrees(residual.sumOfSquares, c.residualSS, kTight));
    // Through the origin this is the uncentred total, 2505.22 + 21.09 = 2526.31, and 2505.22 /
    // 2526.31 gives the R squared of 0.99165 expected below.
    EXPECT_TRUE(Agrees(step.anova[kAnovaTotal].sumOfSquares, c.regressionSS + c.residualSS, kTight));
    EXPECT_TRUE(Agrees(residual.meanSquare, c.residualSS / c.residualDf, kTight));
    EXPECT_EQ(regression.state, kFComplete);
    EXPECT_TRUE(Agrees(regression.f, c.f, kTight));
    if (!std::isnan(c.fP)) {
      EXPECT_TRUE(Agrees(regression.pValue, c.fP, kPValue));
    }
    ExpectMissingOr(step.rSquared, c.rSquared, kTight, "R squared");
    // The square root of NaN is NaN, so a missing R squared demands a missing R without a
    // reference value of its own.
    ExpectMissingOr(step.r, std::sqrt(c.rSquared), kTight, "R");
    ExpectMissingOr(step.adjustedRSquared, c.adjusted, kTight, "adjusted R squared");
    ExpectMissingOr(step.rmsResidual, c.rms, kTight, "RMS residual");
    ExpectMissingOr(step.durbinWatson, c.durbinWatson, kTight, "Durbin-Watson");
    // Unlike the four statistics before it and the Durbin-Watson value, the autocorrelation is
    // expected for log-y models as well: 0.0673 for the exponential one.
    ExpectMissingOr(step.autocorrelation, c.autocorrelation, kTight, "autocorrelation");
    if (!c.residuals.empty()) {
      const std::vector<double> e = Array(step.residuals), fitted = Array(step.predicted);
      ASSERT_EQ(e.size(), c.residuals.size());
      ASSERT_EQ(fitted.size(), c.residuals.size());
      UInt32 negative = 0;
      for (size_t i = 0; i < e.size(); ++i) {
        EXPECT_TRUE(Agrees(e[i], c.residuals[i], kTight)) << "row " << i;
        // Predictions are on the scale of y in every model, log-y ones included, so a prediction
        // is y minus the residual and needs no separate reference values.
        EXPECT_TRUE(Agrees(fitted[i], kY[i] - c.residuals[i], kTight)) << "row " << i;
        negative += c.residuals[i] < 0 ? 1 : 0;
      }
      EXPECT_EQ(step.negativeCount, negative);
      // Each of the 12 rows falls into one of the two counts; a residual of exactly 0 would belong
      // to the second.
      EXPECT_EQ(step.nonNegativeCount, 12 - negative);
    }
  }
}

/* Standardized coefficients are the slopes of the fit on scaled variables
   (the intercept's entry holds its own coefficient, as the stored results
   define it):
     coef(lm(scale(y) ~ scale(x1) + scale(x2) + scale(x3)))
     coef(lm(scale(y) ~ scale(x1) + scale(I(x1^2))))
     coef(lm(scale(log(y)) ~ scale(log(x1))))   # power; log(x1) alone for
                                                 # logarithmic, log(y) for exponential */
TEST_F(RegressTest, StandardizedCoefficientsAreThoseOfTheScaledFit) {
  struct Case {
    const char* name;
    SInt32 type;
    std::vector<std::vector<double>> xs;
    std::vector<double> betas;  /* terms 1..p */
  };
  // With a single predictor the standardized slope is its correlation with y. The simple case's
  // 0.98697 is the square root of 0.97410, that model's R squared in kModels, and the logarithmic
  // 0.93613 is the root of 0.87635.
  const Case cases[] = {
      {"multiple", kMultipleLinear, {kX1, kX2, kX3},
       {0.78861856735071090, 0.23671463249781921, 0.016740283278431026}},
      {"simple", kSimpleLinear, {kX1}, {0.98696528235974745}},
      {"quadratic", kPolynomial, {kX1}, {1.0034350041435098, -0.016920036125201578}},
      {"logarithmic", kLogarithmic, {kX1}, {0.93613396710291374}},
      {"exponential", kExponential, {kX1}, {0.964989717949439}},
      {"power", kPower, {kX1}, {0.98595285462316662}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ObjectID a = Fitted(c.type, kY, c.xs);
    ASSERT_EQ(ResultStatus(a), kAnalysisComputed);
    // Term 0 has no scaled counterpart, so its entry must equal its plain coefficient exactly,
    // with no tolerance.
    EXPECT_EQ(Coef(a, 0, 0).standardized, Coef(a, 0, 0).coefficient);
    for (size_t k = 0; k < c.betas.size(); ++k)
      EXPECT_TRUE(Agrees(Coef(a, 0, SInt32(k + 1)).standardized, c.betas[k], kTight)) << "term " << k + 1;
  }
  /* The last stepwise model, lm(y ~ x1 + x2), scaled likewise. */
  const ObjectID forward = Fitted(kStepwise, kY, {kX1, kX2, kX3});
  // Step 2 is the final model, with terms 1 and 2 in it. The assertion guards the reads below,
  // which index that step.
  ASSERT_EQ(R(forward).lastStep, 2);
  EXPECT_EQ(Coef(forward, 2, 0).standardized, Coef(forward, 2, 0).coefficient);
  EXPECT_TRUE(Agrees(Coef(forward, 2, 1).standardized, 0.81131413552332210, kTight));
  EXPECT_TRUE(Agrees(Coef(forward, 2, 2).standardized, 0.22260659600863575, kTight));
}

/* Stepwise has no R twin: each step's model refitted with lm, and the
   partial F of every candidate from anova() of the nested fits:
     m0 <- lm(y ~ 1); anova(m0, lm(y ~ x1))$F[2]   # 376.107..., x2 29.12..., x3 6.0899...
     m1 <- lm(y ~ x1): x2 23.378..., x3 4.3703...   # x2 enters, though x3 passes 4 too
     m2 <- lm(y ~ x1 + x2): x3 0.080152...; F-to-remove = t^2 of coef(summary(m2))
   Backward from lm(y ~ x1 + x2 + x3): F-to-remove 70.77, 11.57, 0.0801 (x3 leaves),
   then m2 again, where x3's F-to-enter 0.0801 stays below 4. */
TEST_F(RegressTest, StepwiseHistoryMatchesRefitsOfEachStep) {
  const ObjectID forward = Fitted(kStepwise, kY, {kX1, kX2, kX3});
  ASSERT_EQ(ResultStatus(forward), kAnalysisComputed);
  EXPECT_EQ(R(forward).stepwiseStatus, 0);
  ASSERT_EQ(R(forward).lastStep, 2);
  EXPECT_EQ(R(forward).numberInModel, 2);
  // Entered and removed hold term numbers, and 0 says that no term moved. The vectors start at
  // term 1, so term k is found at index k - 1; the intercept has no place in them.
  struct StepCase {
    SInt16 entered, removed, inModel;
    std::vector<UInt32> kinds;
    std::vector<double> fToEnter;  /* of terms 1..3, NaN when in the model */
  };
  // Step 0 is the model before anything has entered, and each later step shows the state after its
  // move. The F values of one step decide the next: 23.38 at step 1 brings in term 2, while 0.08
  // at step 2 ends the search.
  const StepCase forwardSteps[] = {
      {0, 0, 0, {kCoefOut, kCoefOut, kCoefOut}, {376.10737156472294, 29.12370108347185, 6.0899369686270024}},
      {1, 0, 1, {kCoefStepwiseIn, kCoefOut, kCoefOut}, {kNaN, 23.378190759672346, 4.370358233804037}},
      {2, 0, 2, {kCoefStepwiseIn, kCoefStepwiseIn, kCoefOut}, {kNaN, kNaN, 0.08015220310890997}},
  };
  for (SInt32 s = 0; s <= 2; ++s) {
    SCOPED_TRACE("forward step " + std::to_string(s));
    const StepCase& c = forwardSteps[s];
    EXPECT_EQ(Step(forward, s).entered, c.entered);
    EXPECT_EQ(Step(forward, s).removed, c.removed);
    EXPECT_EQ(Step(forward, s).inModel, c.inModel);
    EXPECT_EQ(Step(forward, s).notInModel, 3 - c.inModel);
    // Each term in the model uses one degree of freedom, so step 0 has a regression line with 0.
    EXPECT_EQ(Step(forward, s).anova[kAnovaRegression].degreesOfFreedom, c.inModel);
    for (SInt32 k = 1; k <= 3; ++k) {
      EXPECT_EQ(Coef(forward, s, k).kind, c.kinds[size_t(k - 1)]) << "term " << k;
      // A term already in the model has no F-to-enter to compare, which the table marks with NaN.
      if (!std::isnan(c.fToEnter[size_t(k - 1)])) {
        EXPECT_TRUE(Agrees(Coef(forward, s, k).fToEnter, c.fToEnter[size_t(k - 1)], kTight)) << "term " << k;
      }
    }
  }
  /* The last model is lm(y ~ x1 + x2). */
  EXPECT_TRUE(Agrees(Coef(forward, 2, 0).coefficient, 1.14983422454586948, kTight));
  EXPECT_TRUE(Agrees(Coef(forward, 2, 0).standardError, 0.406054946382768012, kTight));
  // The square of the term's t: 1.14983 / 0.40605 = 2.8317, and 2.8317 squared is 8.0186.
  EXPECT_TRUE(Agrees(Coef(forward, 2, 0).fToRemove, 8.0186425068716911, kTight));
  EXPECT_TRUE(Agrees(Coef(forward, 2, 1).coefficient, 1.33869263546366790, kTight));
  EXPECT_TRUE(Agrees(Coef(forward, 2, 1).fToRemove, 310.53669474076514, kTight));
  EXPECT_TRUE(Agrees(Coef(forward, 2, 2).standardError, 0.106350894690467684, kTight));
  EXPECT_TRUE(Agrees(Coef(forward, 2, 2).fToRemove, 23.378190759672346, kTight));
  // Follows from the F-to-enter of x3 and the 8 residual degrees of freedom left once it is in:
  // 0.08015 / (0.08015 + 8) = 0.00992, whose square root is 0.0996.
  EXPECT_TRUE(Agrees(Coef(forward, 2, 3).partialCorrelation, 0.099597390834263055, kTight));
  EXPECT_TRUE(Agrees(Step(forward, 2).rSquared, 0.99280083978505596, kTight));
  EXPECT_TRUE(Agrees(Step(forward, 2).anova[kAnovaResidual].sumOfSquares, 2.9631923423714959, kTight));
  /* A term's F-to-enter is the F-to-remove it has once in. */
  EXPECT_TRUE(Agrees(Coef(forward, 1, 2).fToEnter, Coef(forward, 2, 2).fToRemove, kTight));

  // Backward stepping starts with all three terms in, so step 0 is the full multiple model and its
  // F-to-remove values are the squares of that model's t values: 8.4128 squared is 70.77 for x1.
  const ObjectID backward = Fitted(kStepwise, kY, {kX1, kX2, kX3}, [](RegressionSettings& s) { s.forwardStepping = 0; });
  ASSERT_EQ(ResultStatus(backward), kAnalysisComputed);
  ASSERT_EQ(R(backward).lastStep, 1);
  EXPECT_EQ(Step(backward, 0).inModel, 3);
  const double removeAll[] = {70.774452029854558, 11.567217633555709, 0.080152203108910053};
  for (SInt32 k = 1; k <= 3; ++k) EXPECT_TRUE(Agrees(Coef(backward, 0, k).fToRemove, removeAll[k - 1], kTight));
  // The intercept has an F-to-remove as well, 1.7203 squared = 2.9595, yet the term that leaves is
  // x3.
  EXPECT_TRUE(Agrees(Coef(backward, 0, 0).fToRemove, 2.9595372411609064, kTight));
  EXPECT_EQ(Step(backward, 1).removed, 3);
  EXPECT_EQ(Step(backward, 1).entered, 0);
  EXPECT_EQ(Coef(backward, 1, 3).kind, kCoefOut);
  // Both directions end in the same model, so this is the coefficient that forward stepping has at
  // its step 2.
  EXPECT_TRUE(Agrees(Coef(backward, 1, 1).coefficient, 1.33869263546366790, kTight));
}

/* Every step of a stepwise history gets its residual summary, from the
   refit of its model: e <- residuals(lm(y ~ 1)), lm(y ~ x1), lm(y ~ x1 + x2);
   sum(diff(e)^2) / sum(e^2); sum(e[-1] * e[-length(e)]) / sum(e^2). */
TEST_F(RegressTest, EachStepHasTheResidualSummaryOfItsModel) {
  // With residuals requested, the summary has to cover the earlier steps too, not just the final
  // model.
  const ObjectID a = Fitted(kStepwise, kY, {kX1, kX2, kX3}, [](RegressionSettings& s) { s.saveResiduals = 1; });
  ASSERT_NE(Results(a), nullptr);
  ASSERT_EQ(R(a).lastStep, 2);
  struct Case {
    double durbinWatson, autocorrelation;
    UInt32 negative;
  };
  // One row for each step. Step 0 has only the mean, hence the strong autocorrelation of 0.74;
  // step 1 is lm(y ~ x1) and repeats the values of the simple model in kModels.
  const Case cases[] = {{0.10383804763090597, 0.74244416639840638, 7},
                        {3.0322831385174998, -0.53067373764035708, 6},
                        {3.0355814955669249, -0.57868990331761361, 7}};
  for (SInt32 s = 0; s <= 2; ++s) {
    SCOPED_TRACE("step " + std::to_string(s));
    EXPECT_TRUE(Agrees(Step(a, s).durbinWatson, cases[s].durbinWatson, kTight));
    EXPECT_TRUE(Agrees(Step(a, s).autocorrelation, cases[s].autocorrelation, kTight));
    EXPECT_EQ(Step(a, s).negativeCount, cases[s].negative);
  }
  EXPECT_EQ(Array(Step(a, 2).residuals).size(), 12u);
  // Only the last step keeps the residuals row by row. Earlier steps hold their summary figures
  // and a null handle.
  EXPECT_EQ(Step(a, 1).residuals, nullptr);
}

TEST_F(RegressTest, ForcedTermsStayAndTiesGoToTheLowerTerm) {
  /* x3 forced: backward removal never takes it although its F-to-remove
     (0.08) is the smallest. */
  const ObjectID a =
      Fitted(kStepwise, kY, {kX1, kX2}, [](RegressionSettings& s) { s.forwardStepping = 0; }, {kX3});
  ASSERT_EQ(ResultStatus(a), kAnalysisComputed);
  EXPECT_EQ(R(a).forcedCount, 1);
  // No step follows step 0. The forced x3 may not leave, and x1 and x2, with F-to-remove of 70.77
  // and 11.57, give no reason to.
  EXPECT_EQ(R(a).lastStep, 0);
  EXPECT_EQ(Coef(a, 0, 1).kind, kCoefForced);
  EXPECT_EQ(Coef(a, 0, 2).kind, kCoefStepwiseIn);

  /* Two identical candidates: the lower index enters; its copy then has
     nothing left to explain and stays out. */
  const ObjectID tie = Fitted(kStepwise, kY, {kX1, kX1});
  ASSERT_EQ(ResultStatus(tie), kAnalysisComputed);
  EXPECT_EQ(Step(tie, 1).entered, 1);
  EXPECT_EQ(R(tie).lastStep, 1);
  // Running out of useful candidates is a normal end of the search. The copy is not reported as an
  // error, unlike the repeated term in a multiple model, which is singular.
  EXPECT_EQ(R(tie).stepwiseStatus, 0);
  EXPECT_EQ(Coef(tie, 1, 2).kind, kCoefOut);
}

TEST_F(RegressTest, DataPassFailuresLeaveNoResults) {
  struct Case {
    const char* name;
    SInt32 type;
    // The dependent's values come first here, then the independent's.
    std::vector<double> y, x;
    AnalysisStatus status;
  };
  // The first case puts the bad value in the last row, so it is found only if every row is
  // checked. The quadratic has three rows but just two complete ones, for three coefficients. In
  // the fourth case each row lacks one of its two values.
  const Case cases[] = {
      {"a log-x value of 0 in the last row", kLogarithmic, {1, 2, 3, 4}, {1, 2, 3, 0}, kIndependentNotPositive},
      {"a negative dependent under a log-y model", kPower, {1, -2, 3, 4}, {1, 2, 3, 4}, kDependentNotPositive},
      {"a quadratic with an intercept needs 3 rows", kPolynomial, {1, 2, NAN}, {1, 2, 3}, kAnalysisTooFewRows},
      {"no complete row", kSimpleLinear, {NAN, 2}, {1, NAN}, kAnalysisTooFewRows},
      {"a constant independent is singular", kSimpleLinear, {1, 2, 3}, {5, 5, 5}, kRegrSingular},
      {"a repeated term is singular", kMultipleLinear, {1, 2, 4, 3}, {1, 2, 3, 5}, kRegrSingular},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The multiple model gets the same column twice; this is what makes its term repeated.
    const ObjectID a = c.type == kMultipleLinear ? Fitted(c.type, c.y, {c.x, c.x}) : Fitted(c.type, c.y, {c.x});
    // The reason stays readable on the result object although there is no results record, so a
    // caller has to look at the status before the record.
    EXPECT_EQ(ResultStatus(a), c.status);
    EXPECT_EQ(Results(a), nullptr);
  }
}

TEST_F(RegressTest, PerfectFitKeepsPredictionsButNoResiduals) {
  // The data lie on y = 1 + 2x, so the fit leaves nothing over and the residual sum of squares has
  // to be exactly 0, not merely small.
  const ObjectID a = Fitted(kSimpleLinear, {3, 5, 7, 9}, {{1, 2, 3, 4}}, [](RegressionSettings& s) {
    s.saveResiduals = 1;
    s.savePredicted = 1;
  });
  ASSERT_NE(Results(a), nullptr);
  EXPECT_EQ(R(a).status, kPerfectFit);
  EXPECT_EQ(Step(a, 0).anova[kAnovaResidual].sumOfSquares, 0.0);
  EXPECT_EQ(Step(a, 0).rSquared, 1.0);
  // Both arrays were requested, but only the predictions are made. Code that reads residuals must
  // accept a null handle even when the save flag is set.
  EXPECT_EQ(Step(a, 0).residuals, nullptr);
  const std::vector<double> predicted = Array(Step(a, 0).predicted);
  // The last row's prediction is 1 + 2 * 4 = 9.
  ASSERT_EQ(predicted.size(), 4u);
  EXPECT_NEAR(predicted[3], 9, 1e-12);
}

TEST_F(RegressTest, RowsMissingTheDependentArePredictedApart) {
  /* lm(y ~ x) on the complete rows 1, 2, 4, 5: y = 0.47 + 1.11 x
     (x <- c(1, 2, 4, 5); y <- c(1.5, 2.8, 4.9, 6.0); coef(lm(y ~ x))). */
  const ObjectID a = Fitted(kSimpleLinear, {1.5, 2.8, NAN, 4.9, 6.0, 7}, {{1, 2, 3, 4, 5, NAN}},
                            [](RegressionSettings& s) {
                              s.saveResiduals = 1;
                              s.savePredicted = 1;
                              s.savePredictedForMissing = 1;
                            });
  ASSERT_NE(Results(a), nullptr);
  EXPECT_EQ(R(a).rowsUsed, 4);
  EXPECT_EQ(R(a).rowsMissing, 2);
  const double b0 = Coef(a, 0, 0).coefficient, b1 = Coef(a, 0, 1).coefficient;
  EXPECT_NEAR(b0, 0.4700000000000002, 1e-12);
  EXPECT_NEAR(b1, 1.1099999999999999, 1e-12);
  const std::vector<double> e = Array(Step(a, 0).residuals), p = Array(Step(a, 0).predicted),
                            pm = Array(Step(a, 0).predictedMissing);
  // The arrays cover all six rows, not just the four used, so an index is a row position in the
  // columns.
  ASSERT_EQ(e.size(), 6u);
  ASSERT_EQ(pm.size(), 6u);
  EXPECT_TRUE(std::isnan(e[2]) && std::isnan(p[2]));
  // Row 2 has x = 3, so its prediction is 0.47 + 3 * 1.11 = 3.80. It goes into the separate array
  // and stays missing in the ordinary one.
  EXPECT_NEAR(pm[2], b0 + 3 * b1, 1e-12);
  // Index 0 is missing here because its y is known and its prediction is in the other array; index
  // 5 because there is no x to predict from.
  EXPECT_TRUE(std::isnan(pm[0]) && std::isnan(pm[5]));
  EXPECT_TRUE(std::isnan(e[5]) && std::isnan(p[5]));
  EXPECT_NEAR(e[0], 1.5 - (b0 + b1), 1e-12);
}

TEST_F(RegressTest, SecondComputeRunsOnlyTheResidualPass) {
  const ObjectID a = Fitted(kSimpleLinear, kY, {kX1});
  ASSERT_NE(Results(a), nullptr);
  // The flags are copied out by value, because the second computation changes the stored ones and
  // the test needs both states.
  const RegrComputeFlags first = *reinterpret_cast<RegrComputeFlags*>(*ResultData(Result(a))->privateData);
  EXPECT_EQ(first.fitted, 1);
  EXPECT_EQ(first.residualsRan, 0);
  // Without a residual pass the record itself still says kAnalysisNoResults although the
  // coefficients are there. The residual pass is what turns this into kAnalysisComputed, as
  // checked at the end.
  EXPECT_EQ(R(a).status, kAnalysisNoResults);
  EXPECT_EQ(Step(a, 0).residuals, nullptr);

  /* Saving residuals now (a flag the settings reaction does not refit
     for) finds the fit in place; the result computes as the framework
     asks it, over a fresh access method. */
  SettingsOf(RepOf(a)->parameters)->saveResiduals = 1;
  // Remembered to show that the second computation adds to the same record instead of replacing
  // it.
  const Handle before = Results(a);
  AccessMethod am = nullptr;
  // The steps depend on each other: the access method is created from the analysis's usage, stored
  // in the analysis, and pointed at the result's subset before the message is sent. It is released
  // straight after the computation, as nothing below reads rows.
  ASSERT_EQ(CreateAccessMethod(RepOf(a)->usage, 0, 1, &am), noErr);
  RepOf(a)->accessMethod = am;
  SetCurrentSubset(Result(a), am, RepOf(a)->subsetInfo);
  ResultComputeMessage m{};
  m.rep = OMGetObjectData(a);
  EXPECT_EQ(Send(Result(a), kResultCompute, &m.header), kOMDone);
  TrashAccessMethod(&RepOf(a)->accessMethod);
  EXPECT_EQ(m.status, kAnalysisComputed);
  const RegrComputeFlags second = *reinterpret_cast<RegrComputeFlags*>(*ResultData(Result(a))->privateData);
  // The flags tell what the latest computation did, not what has ever been done: fitted falls back
  // to 0 because the existing fit was reused.
  EXPECT_EQ(second.fitted, 0);
  EXPECT_EQ(second.residualsRan, 1);
  EXPECT_EQ(Results(a), before);
  EXPECT_EQ(R(a).status, kAnalysisComputed);
  EXPECT_EQ(Array(Step(a, 0).residuals).size(), 12u);
  // The value of the simple model in kModels, which shows that the late residual pass worked from
  // the stored coefficients correctly.
  EXPECT_TRUE(Agrees(Step(a, 0).durbinWatson, 3.0322831385174998, kTight));
}

}  // namespace

namespace {

using namespace rgtest;

/* Row 3 excluded (R: f <- lm(y[-3] ~ x1[-3]); e <- residuals(f)):
   b = 2.0027414915754878, 1.6319930187286029; Durbin-Watson
   2.9719435876360483 and r1 -0.50136967590040926 over the 11 rows; the
   excluded row's prediction 7.0619198496341564. */
TEST_F(RegressTest, ExcludedRowsStayOutOfTheFitAndTheSummary) {
  // The same fit is made twice, and only the treatment of the excluded row in the saved arrays may
  // differ. Coefficients and residual summary have to be identical both times.
  for (UInt8 blank : {1, 0}) {
    SCOPED_TRACE(blank ? "excluded rows blank" : "excluded rows predicted");
    const ObjectID a = NewRegression();
    RegressionSettings s = SettingsOfAnalysis(a);
    s.saveResiduals = s.savePredicted = 1;
    s.excludedRowsBlank = blank;
    SetSettings(a, s);
    const ObjectID x = Column(kDoubleType, kX1), y = Column(kDoubleType, kY);
    // A 0 excludes the row, here index 2. Both columns get the inclusion variable before they are
    // assigned to the analysis.
    const ObjectID inclusion = Column(kShortType, {1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    for (ObjectID c : {x, y}) ASSERT_EQ(DataVariableSetInclusionVariable(c, inclusion), noErr);
    ASSERT_EQ(Assign(a, Usage({{x, kRoleIndependent}, {y, kRoleDependent}})), kOMDone);
    CalculateAnalysis(a);
    ASSERT_NE(Results(a), nullptr);
    EXPECT_EQ(R(a).rowsUsed, 11);
    // An excluded row is not a missing one: it is taken off the rows used, 12 - 1 = 11, and is not
    // counted here.
    EXPECT_EQ(R(a).rowsMissing, 0);
    EXPECT_TRUE(Agrees(Coef(a, 0, 0).coefficient, 2.0027414915754878, kTight));
    EXPECT_TRUE(Agrees(Coef(a, 0, 1).coefficient, 1.6319930187286029, kTight));
    EXPECT_TRUE(Agrees(Step(a, 0).durbinWatson, 2.9719435876360483, kTight));
    EXPECT_TRUE(Agrees(Step(a, 0).autocorrelation, -0.50136967590040926, kTight));
    // Even when the excluded row gets a residual of its own, that residual is not counted, so the
    // sum stays at 11.
    EXPECT_EQ(Step(a, 0).negativeCount + Step(a, 0).nonNegativeCount, 11u);
    const std::vector<double> e = Array(Step(a, 0).residuals), p = Array(Step(a, 0).predicted);
    ASSERT_EQ(e.size(), 12u);
    if (blank) {
      EXPECT_TRUE(std::isnan(e[2]) && std::isnan(p[2]));
    } else {
      EXPECT_TRUE(Agrees(p[2], 7.0619198496341564, kTight));
      // The excluded row's residual is its own y minus the prediction from the other rows, 7.2 -
      // 7.06192 = 0.13808.
      EXPECT_TRUE(Agrees(e[2], 7.2 - 7.0619198496341564, kTight));
    }
  }
}

/* A nominal split makes one regression per cell; the second cell's is
   lm(y[7:12] ~ x1[7:12]): 1.7515623662357693 (SE 3.18656431746835578),
   1.6559369916959159 (SE 0.31411623462109683), R squared
   0.87417890424317324. */
TEST_F(RegressTest, SplitVariablesFitEachCellAlone) {
  const ObjectID a = NewRegression();
  // Rows 1 to 6 form the first cell and rows 7 to 12 the second, which makes the reference values
  // fits on six rows each.
  const ObjectID group = NominalColumn({1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2});
  ASSERT_EQ(Assign(a, Usage({{Column(kDoubleType, kX1), kRoleIndependent}, {Column(kDoubleType, kY), kRoleDependent},
                             {group, kRoleRegrSplit}})),
            kOMDone);
  CalculateAnalysis(a);
  ASSERT_EQ(ResultCount(a), 2);
  for (SInt32 cell = 0; cell < 2; ++cell) {
    // Every cell has its own result object and results record, so the test goes through ResultAt
    // instead of the helpers for a single result.
    const Handle h = ResultData(ResultAt(a, cell).result)->results;
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(ResultsOf(h)->rowsUsed, 6);
    /* The save flags are ignored with split variables. */
    EXPECT_EQ(StepsOf(ResultsOf(h)->steps)[0].residuals, nullptr);
  }
  // Only the second cell is compared with reference values; the loop above has already asserted
  // that its handle is not null.
  const Handle second = ResultData(ResultAt(a, 1).result)->results;
  const RegrStep& step = StepsOf(ResultsOf(second)->steps)[0];
  const RegrCoef* c = CoefsOf(step.coefficients);
  EXPECT_TRUE(Agrees(c[0].coefficient, 1.7515623662357693, kTight));
  EXPECT_TRUE(Agrees(c[0].standardError, 3.18656431746835578, kTight));
  EXPECT_TRUE(Agrees(c[1].coefficient, 1.6559369916959159, kTight));
  EXPECT_TRUE(Agrees(c[1].standardError, 0.31411623462109683, kTight));
  EXPECT_TRUE(Agrees(step.rSquared, 0.87417890424317324, kTight));
}

// Gives the computation a little more memory on each run until it succeeds, so that the shortage
// strikes at a different allocation each time. Saved residuals are switched on to include the
// second pass.
TEST_F(RegressTest, OutOfMemoryLeavesTheDocumentedStatus) {
  const ObjectID a = NewRegression();
  RegressionSettings s = SettingsOfAnalysis(a);
  s.modelType = kMultipleLinear;
  s.saveResiduals = 1;
  SetSettings(a, s);
  ASSERT_EQ(Assign(a, Usage({{Column(kDoubleType, kX1), kRoleIndependent}, {Column(kDoubleType, kX2), kRoleIndependent},
                             {Column(kDoubleType, kY), kRoleDependent}})),
            kOMDone);
  /* Every allocation limit from nothing upward: each run ends computed
     or with 402, and never leaves a half-made record. */
  bool sawShortage = false;
  for (size_t extra = 0; extra < 64 * 1024; extra += 512) {
    // Earlier results are dropped before the limit is worked out. Otherwise their memory would
    // count as in use, and the analysis could start from an existing fit.
    TossAllResults(OMGetObjectData(a));
    // The limit is relative to what is in use now: with extra = 0 nothing more can be allocated,
    // and each further round allows another 512 bytes, to just under 64 KB.
    PlatformSetAllocationLimit(PlatformBytesInUse() + extra);
    CalculateAnalysis(a);
    // Lifted before anything is checked, so that the test's own allocations and its failure
    // messages are not refused.
    PlatformSetAllocationLimit(SIZE_MAX);
    const AnalysisStatus status = ResultStatus(a);
    // The first success ends the loop and leaves its results in place for the final assertions.
    if (status == kAnalysisComputed) break;
    sawShortage = true;
    // Either status may come up, depending on where the memory ran out; any other one would hide
    // the shortage behind a different failure.
    EXPECT_TRUE(status == kAnalysisNoMemory || status == memFullErr) << status;
    EXPECT_EQ(Results(a), nullptr);
  }
  // Proves that the limit took effect at least once. Together with the next assertion it requires
  // both a failed and a successful run, so a loop that never succeeds fails as well.
  EXPECT_TRUE(sawShortage);
  ASSERT_NE(Results(a), nullptr);
  EXPECT_EQ(R(a).status, kAnalysisComputed);
}

}  // namespace

namespace {

using namespace rgtest;

/* Raw powers are nearly collinear; the standardized sweep still gives R's
   QR answer: f <- lm(y ~ poly(x1, 4, raw = TRUE)); coef(summary(f)). */
TEST_F(RegressTest, QuarticOnRawPowersAgreesWithR) {
  const ObjectID a = Fitted(kPolynomial, kY, {kX1}, [](RegressionSettings& s) { s.model.polynomialDegree = 4; });
  ASSERT_NE(Results(a), nullptr);
  const double estimate[] = {1.4195127022564397734, 2.3945844444499444492, -0.2605104465301915084,
                             0.0315980519063472493, -0.0012333961476291651};
  const double error[] = {3.5266759105124712015, 3.0472847930730782018, 0.8183930392398729436,
                          0.0849947707497314409, 0.0029876328198806417};
  // Dividing by the reference makes the check relative. The coefficients run from about 2.4 down
  // to 0.0012, and an absolute tolerance would say little about the smallest.
  for (SInt32 k = 0; k <= 4; ++k) {
    EXPECT_TRUE(Agrees(Coef(a, 0, k).coefficient / estimate[k], 1, 1e-9)) << "term " << k;
    EXPECT_TRUE(Agrees(Coef(a, 0, k).standardError / error[k], 1, 1e-9)) << "term " << k;
  }
  EXPECT_TRUE(Agrees(Step(a, 0).anova[kAnovaResidual].sumOfSquares, 10.218362440754, 1e-9));
  // With 12 rows and 5 coefficients, 7 residual degrees of freedom remain: 1 - (10.2184 / 7) /
  // (411.6025 / 11) = 0.96099, where 411.6025 is the total sum of squares of y.
  EXPECT_TRUE(Agrees(Step(a, 0).adjustedRSquared, 0.96098802438611663, 1e-9));
}

}  // namespace
