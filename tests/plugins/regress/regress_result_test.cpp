/*
** The result's answers to a plot: the fitted curve of each curved model,
** the mean's confidence bands of a simple regression, what is not
** answered, and the value query.
**
** Reference values (R 4), data in regress_fixture.h:
**   predict(lm(y ~ poly(x1, 2, raw = TRUE)), data.frame(x1 = c(0, 5)))
**   predict(lm(y ~ poly(x1, 2, raw = TRUE) - 1), data.frame(x1 = 5))
**   exp(predict(lm(log(y) ~ x1), data.frame(x1 = c(-1, 5))))
**   predict(lm(y ~ log(x1)), data.frame(x1 = 5))
**   exp(predict(lm(log(y) ~ log(x1)), data.frame(x1 = 5)))
**   predict(lm(y ~ x1), data.frame(x1 = c(mean(x1), 3, 12)), interval = "confidence")
*/
#include <gtest/gtest.h>

#include <cstring>

#include "finger.h"
#include "plotted_lines.h"
#include "tests/plugins/regress/regress_fixture.h"

namespace {

using namespace rgtest;

struct Curve {
  CurveEvaluatorProc evaluator = nullptr;
  Ptr context = nullptr;
  bool given = false;
};

class RegressResultTest : public RegressTest {
 protected:
  Curve Ask(ObjectID a, SInt16 type, SInt16 number = 1) {
    CurveRequestMessage q{};
    q.itemType = type;
    q.itemNumber = number;
    EXPECT_EQ(Send(Result(a), kResultCurveRequest, &q.header), kOMDone);
    return {q.evaluator, q.context, q.given != 0};
  }
  void Release(ObjectID a, Curve& c) {
    CurveReleaseMessage m{};
    m.block = c.context;
    EXPECT_EQ(Send(Result(a), kResultCurveRelease, &m.header), kOMDone);
    c.context = nullptr;
  }
};

TEST_F(RegressResultTest, FittedCurvesAgreeWithR) {
  struct Case {
    const char* name;
    SInt32 type;
    UInt8 intercept;
    double x, want; /* NaN: missing */
  };
  const double nan = NAN;
  const Case cases[] = {
      {"quadratic at 0", kPolynomial, 1, 0, 1.9679880508672434},
      {"quadratic at 5", kPolynomial, 1, 5, 10.197770031505101},
      {"quadratic without intercept starts at 0", kPolynomial, 0, 0, 0},
      {"quadratic without intercept at 5", kPolynomial, 0, 5, 10.23462923943146},
      {"exponential below 0", kExponential, 1, -1, 3.8923405414261798},
      {"exponential at 5", kExponential, 1, 5, 9.0329256367293276},
      {"log y", kLogY, 1, 5, 9.0329256367293276},
      {"logarithmic", kLogarithmic, 1, 5, 12.166777843677789},
      {"logarithmic at 0", kLogarithmic, 1, 0, nan},
      {"power", kPower, 1, 5, 10.639919336003857},
      {"power at 0", kPower, 1, 0, nan},
      {"power below 0", kPower, 1, -2, nan},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    void (*noIntercept)(RegressionSettings&) = [](RegressionSettings& s) { s.includeIntercept = 0; };
    const ObjectID a = Fitted(c.type, kY, {kX1}, c.intercept ? nullptr : noIntercept);
    ASSERT_EQ(ResultStatus(a), kAnalysisComputed);
    Curve curve = Ask(a, kItemFittedCurve);
    ASSERT_TRUE(curve.given);
    const double got = curve.evaluator(c.x, curve.context);
    if (std::isnan(c.want)) EXPECT_TRUE(std::isnan(got)) << got;
    else EXPECT_TRUE(Agrees(got, c.want, 1e-9));
    EXPECT_TRUE(std::isnan(curve.evaluator(c.x, nullptr)));
    Release(a, curve);
  }
}

/* The bands use the quick t approximation, so they agree with R's
   intervals to about three digits. */
TEST_F(RegressResultTest, MeanBandsOfASimpleRegression) {
  const ObjectID a = Fitted(kSimpleLinear, kY, {kX1});
  Curve lower = Ask(a, kItemLowerBand), upper = Ask(a, kItemUpperBand);
  ASSERT_TRUE(lower.given && upper.given);
  double xbar = 0;
  for (double x : kX1) xbar += x / double(kX1.size());
  struct Point {
    double x, fit, lwr, upr;
  };
  const Point points[] = {{xbar, 13.274999999999999, 12.6108952541963664, 13.9391047458036308},
                          {3, 6.923763063897340, 5.9371030759190422, 7.9104230518756378},
                          {12, 21.580463685672708, 20.4178897999894495, 22.7430375713559663}};
  for (const Point& p : points) {
    SCOPED_TRACE(p.x);
    const double lo = lower.evaluator(p.x, lower.context), hi = upper.evaluator(p.x, upper.context);
    EXPECT_LT(lo, p.fit);
    EXPECT_GT(hi, p.fit);
    EXPECT_NEAR(hi - p.fit, p.upr - p.fit, 1e-3 * (p.upr - p.fit));
    EXPECT_NEAR(p.fit - lo, p.fit - p.lwr, 1e-3 * (p.fit - p.lwr));
  }
  /* The context is a copy: dropping the results leaves it readable. */
  const double before = upper.evaluator(3, upper.context);
  TossAllResults(OMGetObjectData(a));
  ASSERT_EQ(Results(a), nullptr);
  EXPECT_EQ(upper.evaluator(3, upper.context), before);
  Release(a, lower);
  Release(a, upper);
}

TEST_F(RegressResultTest, RequestsThatAreNotAnswered) {
  const ObjectID simple = Fitted(kSimpleLinear, kY, {kX1});
  const ObjectID quadratic = Fitted(kPolynomial, kY, {kX1});
  EXPECT_FALSE(Ask(simple, kItemFittedCurve).given);
  EXPECT_FALSE(Ask(quadratic, kItemFittedCurve, 2).given);
  EXPECT_FALSE(Ask(quadratic, kItemUpperBand).given);
  EXPECT_FALSE(Ask(simple, kItemLowerSlope).given);
  EXPECT_FALSE(Ask(simple, kItemUpperSlope).given);
}

TEST_F(RegressResultTest, ValueQueryGivesTheLastStep) {
  const ObjectID forward = Fitted(kStepwise, kY, {kX1, kX2, kX3});
  ResultValueMessage q{};
  q.first = 1;
  q.second = 1;
  ASSERT_EQ(Send(Result(forward), kResultValue, &q.header), kOMDone);
  SInt32 last = -1;
  std::memcpy(&last, q.value.value, sizeof last);
  const UInt32 type = q.value.type; /* the record is packed */
  EXPECT_EQ(type, UInt32(kLongType));
  EXPECT_EQ(last, 2);
  q.first = 1;
  q.second = 2;
  EXPECT_EQ(Send(Result(forward), kResultValue, &q.header), kAnalysisNotAnswered);
}

}  // namespace

namespace {

/* A new level changes the limits in place: the same results, no refit.
   confint(lm(y ~ x1 + x2 + x3), level = 0.9) */
TEST_F(RegressResultTest, NewLevelMovesTheLimitsWithoutARefit) {
  const ObjectID a = Fitted(kMultipleLinear, kY, {kX1, kX2, kX3});
  ASSERT_EQ(ResultStatus(a), kAnalysisComputed);
  const Handle before = Results(a);
  /* What the analysis sends its results when only the level changed and
     the confidence table is shown. */
  RegrParameterChanges r{};
  r.changes[kChangeLevel] = 1;
  r.changes[kChangeNewIntercept] = 1;
  r.confidencePercent = 90;
  ASSERT_EQ(SyncResultForNewPars(Result(a), OMGetObjectData(a), reinterpret_cast<uintptr_t>(&r)), kOMDone);
  ASSERT_EQ(Results(a), before);
  const double limits[4][2] = {{-0.083448338021248514, 2.14581479378692475},
                               {1.013618379169173966, 1.58887015659715036},
                               {0.247837187031365591, 0.84577582384931893},
                               {-0.887875535955560347, 1.20678203157214003}};
  for (SInt32 k = 0; k <= 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_TRUE(Agrees(Coef(a, 0, k).lower, limits[k][0], 1e-6));
    EXPECT_TRUE(Agrees(Coef(a, 0, k).upper, limits[k][1], 1e-6));
  }
  /* Without the table nothing asks for the limits: they stay. */
  const ObjectID b = Fitted(kMultipleLinear, kY, {kX1, kX2, kX3});
  const double upper = Coef(b, 0, 1).upper;
  RegressionSettings s = SettingsOfAnalysis(b);
  s.confidencePercent = 90;
  SetSettings(b, s);
  EXPECT_EQ(Coef(b, 0, 1).upper, upper);
}

/* A new treatment of excluded rows keeps the fit and runs only the
   residual pass again; a new model type fits again. */
TEST_F(RegressResultTest, WhatASettingsChangeRefits) {
  const ObjectID a = Fitted(kSimpleLinear, kY, {kX1}, [](RegressionSettings& s) { s.saveResiduals = 1; });
  const Handle before = Results(a);
  const double slope = Coef(a, 0, 1).coefficient;
  RegressionSettings s = SettingsOfAnalysis(a);
  s.excludedRowsBlank = s.excludedRowsBlank ? 0 : 1;
  SetSettings(a, s);
  CalculateAnalysis(a);
  ASSERT_EQ(Results(a), before);
  EXPECT_EQ(Coef(a, 0, 1).coefficient, slope);
  EXPECT_EQ(R(a).status, 0);
  EXPECT_EQ(Array(Step(a, 0).residuals).size(), kY.size());

  s.modelType = kPolynomial;
  s.model.polynomialDegree = 2;
  SetSettings(a, s);
  CalculateAnalysis(a);
  EXPECT_EQ(R(a).termCount, 2);
}

}  // namespace
