/*
** The scatter plot's computation through the framework: least squares per
** pair against R's lm, per group, the curves a result offers (bands,
** spline, LOWESS) against predict and splinefun, and the cells that are
** missing or have no standard errors.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "data_types.h"
#include "plugins/graph/graph_biplot_smoothers.h"
#include "probability.h"
#include "tests/plugins/graph/biplot_fixture.h"

namespace {

using namespace graph_biplot;
using bptest::BiPlotTest;
using dstest::kMissing;

using bptest::kX;
using bptest::kY;
const std::vector<double> kNoise = {0.3, -0.2, 0.5, -0.1, 0,    0.2, -0.4, 0.1, 0.6,  -0.3,
                                    0.2, -0.5, 0.1, 0.4,  -0.2, 0.3, -0.1, 0.2, -0.6, 0.1};

/* slope, intercept, r squared, slope and intercept standard errors, and
   sqrt(SSE / n), in R's order: intercept, slope, r.squared, se(intercept),
   se(slope), rms. */
struct Fit {
  double intercept, slope, r2, interceptSe, slopeSe, rms;
};

void ExpectFit(const BiPlotCell& c, const Fit& f) {
  auto near = [](double got, double want) { EXPECT_NEAR(got, want, 1e-9 * std::fabs(want)) << want; };
  near(c.intercept, f.intercept);
  near(c.slope, f.slope);
  near(c.rSquared, f.r2);
  near(c.interceptSe, f.interceptSe);
  near(c.slopeSe, f.slopeSe);
  near(c.residualRms, f.rms);
}

class BiPlotComputeTest : public BiPlotTest {
 protected:
  std::vector<double> Y2() const {
    std::vector<double> y2(kX.size());
    for (size_t i = 0; i < kX.size(); ++i) y2[i] = 100 - 3 * kX[i] + kNoise[i];
    y2[4] = kMissing;
    return y2;
  }
};

TEST_F(BiPlotComputeTest, RegressionOfEachPairMatchesLm) {
  /* One x and two y: two pairs; y2's missing row leaves only that pair. */
  const ObjectID x = Column(kDoubleType, kX), y = Column(kDoubleType, kY), y2 = Column(kDoubleType, Y2());
  const ObjectID a = Analysed(Fit(kFitRegression), {{x, kRoleX}, {y, kRoleY}, {y2, kRoleY}});
  ASSERT_EQ(ResultStatus(a), kAnalysisComputed);
  const BiPlotResults* h = Head(a);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->xCount, 1);
  EXPECT_EQ(h->yCount, 2);
  EXPECT_EQ(h->pairCount, 2);
  EXPECT_EQ(h->cellCount, 2);
  EXPECT_EQ(h->subsetCount, 1);
  EXPECT_EQ(h->xCentres, nullptr);
  /* f <- function(fit) c(coef(fit), summary(fit)$r.squared,
       summary(fit)$coefficients[, 2], sqrt(sum(resid(fit)^2) / length(resid(fit))))
     f(lm(y ~ x)); f(lm(y2 ~ x)) */
  const BiPlotCell c1 = Cell(a, 1), c2 = Cell(a, 2);
  EXPECT_EQ(c1.n, 20);
  EXPECT_EQ(c1.df, 18);
  ExpectFit(c1, {0.7917052811144214, 0.92414618889380151, 0.94097501683019225, 0.66061950940098824,
                 0.054554843441539727, 1.3402771085848857});
  EXPECT_EQ(c2.n, 19);
  ExpectFit(c2, {100.15027777731888, -3.0108583426531479, 0.99965977839772169, 0.166654846046247,
                 0.013471647042967057, 0.32166706637809506});
  EXPECT_DOUBLE_EQ(c1.minX, 1);
  EXPECT_DOUBLE_EQ(c1.maxY, 21.5);
  /* No curve is kept for a regression line. */
  EXPECT_EQ(c1.xValues, nullptr);
}

TEST_F(BiPlotComputeTest, PerGroupFitsNumberCellsByGroupThenPair) {
  std::vector<double> g(kX.size());
  for (size_t i = 0; i < g.size(); ++i) g[i] = double(i % 2 + 1);
  const ObjectID x = Column(kDoubleType, kX), y = Column(kDoubleType, kY), y2 = Column(kDoubleType, Y2());
  const ObjectID split = NominalColumn(g);
  BiPlotSettings s = Fit(kFitRegression);
  s.perGroup = 1;
  const ObjectID a = Analysed(s, {{x, kRoleX}, {y, kRoleY}, {y2, kRoleY}, {split, kRoleSplit}});
  ASSERT_EQ(ResultStatus(a), kAnalysisComputed);
  ASSERT_NE(Head(a), nullptr);
  EXPECT_EQ(Head(a)->subsetCount, 2);
  EXPECT_EQ(Head(a)->cellCount, 4);
  /* g <- rep(c(1, 2), 10); f(lm(y[g == 1] ~ x[g == 1])); f(lm(y[g == 2] ~ x[g == 2])) */
  ExpectFit(Cell(a, 1), {-0.38507386653082409, 1.0714358489192928, 0.96953658332898041, 0.78701360020201139,
                         0.067147273765802762, 1.11314708226364});
  ExpectFit(Cell(a, 3), {2.1122327820444431, 0.77677762751398904, 0.96499452468352442, 0.65308841558687747,
                         0.052306695013834378, 0.8400344482026757});
  /* Pair 2 in group 1 lost row 5 (group 1): nine points. */
  EXPECT_EQ(Cell(a, 2).n, 9);
  EXPECT_EQ(Cell(a, 4).n, 10);

  /* Without the per-group flag the groups share one line per pair. */
  s.perGroup = 0;
  SetSettings(a, s);
  ASSERT_EQ(CalculateAnalysis(a), kOMDone);
  ASSERT_NE(Head(a), nullptr);
  EXPECT_EQ(Head(a)->cellCount, 2);
  EXPECT_NEAR(Cell(a, 1).slope, 0.92414618889380151, 1e-12);
}

TEST_F(BiPlotComputeTest, CellsWithoutSpreadOrWithTwoPoints) {
  const ObjectID x = Column(kDoubleType, {1, 2, kMissing, 4}), flat = Column(kDoubleType, {3, 3, 3, 3});
  const ObjectID y = Column(kDoubleType, {2, 5, 7, kMissing});
  const ObjectID a = Analysed(Fit(kFitRegression), {{x, kRoleX}, {flat, kRoleX}, {y, kRoleY}});
  ASSERT_EQ(ResultStatus(a), kAnalysisComputed);
  /* x with y: two points, a slope and no standard errors. */
  const BiPlotCell two = Cell(a, 1);
  EXPECT_EQ(two.n, 2);
  EXPECT_EQ(two.df, 0);
  EXPECT_DOUBLE_EQ(two.slope, 3);
  EXPECT_NEAR(two.intercept, -1, 1e-12);
  EXPECT_DOUBLE_EQ(two.rSquared, 1);
  EXPECT_TRUE(IsMissingExtended(two.slopeSe));
  EXPECT_TRUE(IsMissingExtended(two.interceptSe));
  /* A constant x: every statistic missing, n 0. */
  const BiPlotCell none = Cell(a, 2);
  EXPECT_EQ(none.n, 0);
  for (double v : {none.slope, none.intercept, none.rSquared, none.residualRms, none.meanX, none.sxy})
    EXPECT_TRUE(IsMissingExtended(v));
  /* Neither has a band: df is not positive. */
  SetSettings(a, [] {
    BiPlotSettings s = Fit(kFitRegression);
    s.meanBands = 1;
    return s;
  }());
  ASSERT_EQ(CalculateAnalysis(a), kOMDone);
  EXPECT_TRUE(Curve(a, kTypeBandHighPoints, 1, {1.5}).empty());
  EXPECT_TRUE(Curve(a, kTypeBandHighPoints, 2, {3}).empty());
}

TEST_F(BiPlotComputeTest, NoFitReadsNoRowAndKeepsNoResults) {
  const ObjectID x = Column(kDoubleType, kX), y = Column(kDoubleType, kY);
  const ObjectID a = Analysed(Fit(kFitNone), {{x, kRoleX}, {y, kRoleY}});
  EXPECT_EQ(ResultStatus(a), kAnalysisComputed);
  EXPECT_EQ(ResultsHandle(a), nullptr);
}

TEST_F(BiPlotComputeTest, MeanBandsMatchPredictAndTheCentroidDistance) {
  const ObjectID x = Column(kDoubleType, kX), y = Column(kDoubleType, kY);
  BiPlotSettings s = Fit(kFitRegression);
  s.meanBands = 1;
  s.confidenceLevel = 0.9;
  const ObjectID a = Analysed(s, {{x, kRoleX}, {y, kRoleY}});
  /* predict(lm(y ~ x), data.frame(x = c(3, 12)), interval = "confidence",
     level = 0.9): fit, lwr, upr. The t quantile is Hill's approximation. */
  const std::vector<double> lower = Curve(a, kTypeBandLowPoints, 1, {3, 12});
  const std::vector<double> upper = Curve(a, kTypeBandHighLines, 1, {3, 12});
  ASSERT_EQ(lower.size(), 2u);
  ASSERT_EQ(upper.size(), 2u);
  EXPECT_NEAR(lower[0], 2.6576233605285555, 1e-3);
  EXPECT_NEAR(lower[1], 11.318643816095127, 1e-3);
  EXPECT_NEAR(upper[0], 4.4706643350630966, 1e-3);
  EXPECT_NEAR(upper[1], 12.444275279584952, 1e-3);
  /* At the mean of x the band is t s / sqrt(df) from the line. */
  const BiPlotCell c = Cell(a, 1);
  const double t = QuickReturnT(0.1, 18);
  const std::vector<double> atMean = Curve(a, kTypeBandHighPoints, 1, {c.meanX});
  ASSERT_EQ(atMean.size(), 1u);
  EXPECT_NEAR(atMean[0] - (c.slope * c.meanX + c.intercept), t * c.residualRms / std::sqrt(18.0), 1e-12);
  /* A regression keeps no spline: that curve has no value; without the
     band switch no curve is offered. */
  const std::vector<double> spline = Curve(a, kTypeSplinePoints, 1, {3});
  ASSERT_EQ(spline.size(), 1u);
  EXPECT_TRUE(IsMissingExtended(spline[0]));
  s.meanBands = 0;
  SetSettings(a, s);
  EXPECT_TRUE(Curve(a, kTypeBandLowPoints, 1, {3}).empty());
}

TEST_F(BiPlotComputeTest, SplineInterpolatesTheKeptSortedPoints) {
  /* Unsorted, with 3 + 1e-9 within 1e-6 of the range of 3: dropped.
     splinefun(c(1, 2, 3, 4, 5), c(1, 0, 4, 3, 2), method = "natural")(c(1.5, 2.5, 3.25, 4.75)) */
  const ObjectID x = Column(kDoubleType, {5, 1, 3, 2, 3 + 1e-9, 4}), y = Column(kDoubleType, {2, 1, 4, 0, 9, 3});
  const ObjectID a = Analysed(Fit(kFitSpline), {{x, kRoleX}, {y, kRoleY}});
  ASSERT_EQ(ResultStatus(a), kAnalysisComputed);
  const BiPlotCell c = Cell(a, 1);
  EXPECT_EQ(c.n, 6);
  EXPECT_EQ(c.pointCount, 5);
  const std::vector<double> v = Curve(a, kTypeSplineLines, 1, {1.5, 2.5, 3.25, 4.75, 0.5, 5.5, 5});
  ASSERT_EQ(v.size(), 7u);
  const double expected[] = {-0.13616071428571419, 2.0334821428571428, 4.2313058035714288, 2.1453683035714288};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(v[size_t(i)], expected[i], 1e-12);
  /* No curve outside the data; the last point itself is on it. */
  EXPECT_TRUE(IsMissingExtended(v[4]));
  EXPECT_TRUE(IsMissingExtended(v[5]));
  EXPECT_EQ(v[6], 2);
}

TEST_F(BiPlotComputeTest, LoessCurveIsThePolylineOfTheFittedValues) {
  /* lowess(x, y, f = 0.5, iter = 1, delta = 0)$y at x = 1, 20, and halfway
     between x = 2 and 3. */
  std::vector<double> xr(kX.rbegin(), kX.rend()), yr(kY.rbegin(), kY.rend());
  const ObjectID x = Column(kDoubleType, xr), y = Column(kDoubleType, yr);
  BiPlotSettings s = Fit(kFitLoess);
  s.loessSpan = 0.5;
  const ObjectID a = Analysed(s, {{x, kRoleX}, {y, kRoleY}});
  ASSERT_EQ(ResultStatus(a), kAnalysisComputed);
  const std::vector<double> v = Curve(a, kTypeLoessPoints, 1, {1, 20, 2.5});
  ASSERT_EQ(v.size(), 3u);
  EXPECT_NEAR(v[0], 2.3329531522378613, 1e-5);
  EXPECT_NEAR(v[1], 20.234005477534293, 1e-5);
  EXPECT_NEAR(v[2], (3.1404998412574265 + 3.9532149168126529) / 2, 1e-5);
  /* The three-span smoother's curve goes through its fitted values too:
     on a line they are the line. */
  std::vector<double> line(kX.size());
  for (size_t i = 0; i < xr.size(); ++i) line[i] = 2 * xr[i] - 1;
  const ObjectID yl = Column(kDoubleType, line);
  const ObjectID b = Analysed(Fit(kFitThreeSpan), {{x, kRoleX}, {yl, kRoleY}});
  const std::vector<double> w = Curve(b, kTypeThreeSpanLines, 1, {7.5});
  ASSERT_EQ(w.size(), 1u);
  EXPECT_NEAR(w[0], 14, 1e-9);
}

TEST_F(BiPlotComputeTest, CellsOfOneXShareItsSortAndFitAsEachAlone) {
  /* One x with runs of equal values, -0 after +0 and a value within 1e-6
     of the range of another, against three y; the third has a missing
     value (in group 1), so its cell sorts its own points. Each cell must
     hold what its own points give when sorted stably by x (rows in their
     order among equal x) and fitted on their own, with and without fitting
     per group. */
  const size_t n = 140;
  std::vector<double> xs(n), y1(n), y2(n), y3(n), groups(n);
  for (size_t i = 0; i < n; ++i) {
    xs[i] = double((i * 37) % 23) * 0.5 - 3;
    y1[i] = std::sin(double(i));
    y2[i] = double(i % 7) - xs[i];
    y3[i] = std::cos(double(i));
    groups[i] = double(i % 2 + 1);
  }
  xs[60] = -0.0;
  xs[40] = 1 + 1e-9;
  y3[10] = kMissing;
  const ObjectID x = Column(kDoubleType, xs);
  const std::vector<std::vector<double>> ys = {y1, y2, y3};
  std::vector<std::pair<ObjectID, SInt16>> vars = {{x, kRoleX}};
  for (const auto& y : ys) vars.push_back({Column(kDoubleType, y), kRoleY});
  vars.push_back({NominalColumn(groups), kRoleSplit});
  const ObjectID a = Analysed(Fit(kFitSpline), vars);
  for (UInt8 perGroup : {0, 1}) {
    for (UInt32 kind : {kFitSpline, kFitLoess, kFitThreeSpan}) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << " per group " << int(perGroup));
      BiPlotSettings s = Fit(kind);
      s.loessSpan = 0.3;
      s.perGroup = perGroup;
      SetSettings(a, s);
      ASSERT_EQ(CalculateAnalysis(a), kOMDone);
      ASSERT_EQ(ResultStatus(a), kAnalysisComputed);
      const SInt32 groupCount = perGroup ? 2 : 1;
      ASSERT_EQ(Head(a)->cellCount, 3 * groupCount);
      for (SInt32 c = 1; c <= 3 * groupCount; ++c) {
        SCOPED_TRACE(c);
        const SInt32 g = (c - 1) / 3 + 1, p = (c - 1) % 3 + 1;
        const std::vector<double>& y = ys[size_t(p - 1)];
        std::vector<size_t> rows;
        for (size_t i = 0; i < n; ++i)
          if (!IsMissingExtended(y[i]) && (!perGroup || groups[i] == g)) rows.push_back(i);
        const bool whole = rows.size() == (perGroup ? n / 2 : n);
        const BiPlotCell first = Cell(a, (g - 1) * 3 + 1), cell = Cell(a, c);
        EXPECT_EQ(p > 1 && whole, p > 1 && cell.xValues == first.xValues);
        std::stable_sort(rows.begin(), rows.end(), [&](size_t i, size_t j) { return xs[i] < xs[j]; });
        std::vector<double> rx, ry;
        for (size_t i : rows) {
          rx.push_back(xs[i]);
          ry.push_back(y[i]);
        }
        SInt32 m = SInt32(rx.size());
        std::vector<double> curve(rx.size());
        if (kind == kFitSpline) {
          DropNearEqualX(rx.data(), ry.data(), &m);
          ASSERT_EQ(SplineSecondDerivatives(rx.data(), ry.data(), m, curve.data()), kSmoothDone);
        } else if (kind == kFitLoess) {
          ASSERT_EQ(Loess(rx.data(), ry.data(), m, 0.3, curve.data()), kSmoothDone);
        } else {
          ASSERT_EQ(ThreeSpanSmooth(rx.data(), ry.data(), m, curve.data()), kSmoothDone);
        }
        ASSERT_EQ(cell.pointCount, m);
        const double* gx = reinterpret_cast<const double*>(*cell.xValues);
        const double* gy = reinterpret_cast<const double*>(*cell.yValues);
        for (SInt32 k = 0; k < m; ++k) {
          EXPECT_EQ(std::signbit(gx[k]), std::signbit(rx[size_t(k)])) << k;
          EXPECT_EQ(gx[k], rx[size_t(k)]) << k;
          if (kind == kFitSpline) {
            EXPECT_EQ(gy[k], ry[size_t(k)]) << k;
            EXPECT_EQ(reinterpret_cast<const double*>(*cell.curveData)[k], curve[size_t(k)]) << k;
          } else {
            EXPECT_EQ(gy[k], curve[size_t(k)]) << k;
          }
        }
      }
    }
  }
}

}  // namespace
