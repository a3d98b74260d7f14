/*
** The scatter plot's smoothers and evaluators against R and against
** direct least squares: the natural spline, LOWESS, the weighted line,
** running lines, the three-span choice, near-equal x and the evaluators'
** edges.
*/
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "data_types.h"
#include "plugins/graph/graph_biplot_smoothers.h"

namespace {

using namespace graph_biplot;

/* 20 points on a rising trend with noise; n f is whole for f = 0.5. */
const std::vector<double> kSmoothX = {1, 2, 3, 4.5, 5, 6.2, 7, 8, 9.5, 10, 11, 12.5, 13, 14, 15.5, 16, 17, 18, 19.5, 20};
const std::vector<double> kSmoothY = {2.1, 3.9, 3.2, 5.8, 4.9, 7.4, 6.1, 8.8, 7.2, 9.9,
                                12.5, 10.1, 13.3, 12.2, 15.9, 14.1, 18.2, 16.0, 21.5, 19.3};

TEST(BiPlotSmoothers, NaturalSplineMatchesR) {
  /* s <- splinefun(x, y, method = "natural"); s(c(1, 1.5, 3.7, 9.9, 12.75, 19.9, 20)) */
  const double t[] = {1, 1.5, 3.7, 9.9, 12.75, 19.9, 20};
  const double expected[] = {2.1000000000000001, 3.3412126250273002, 4.7241646938406756, 9.3010280686061595,
                             11.767499029385901, 19.886253601027548, 19.300000000000001};
  std::vector<double> y2(kSmoothX.size());
  ASSERT_EQ(SplineSecondDerivatives(kSmoothX.data(), kSmoothY.data(), SInt32(kSmoothX.size()), y2.data()), kSmoothDone);
  for (int i = 0; i < 7; ++i)
    EXPECT_NEAR(SplineValueAt(kSmoothX.data(), kSmoothY.data(), y2.data(), SInt32(kSmoothX.size()), t[i]), expected[i], 1e-12) << t[i];
  /* No curve outside the data, nor through fewer than two points. */
  for (double outside : {0.999, 20.001})
    EXPECT_TRUE(IsMissingExtended(SplineValueAt(kSmoothX.data(), kSmoothY.data(), y2.data(), SInt32(kSmoothX.size()), outside)));
  EXPECT_TRUE(IsMissingExtended(SplineValueAt(kSmoothX.data(), kSmoothY.data(), y2.data(), 1, 1)));
}

TEST(BiPlotSmoothers, SplinesOfManyCurvesOnOneXAreEachCurvesOwn) {
  /* Seven curves (four, two and one side by side) on every length from
     one point up: the same numbers as the single-curve routine. The first
     curve is kSmoothY, whose spline matches R above. */
  for (SInt32 n = 1; n <= SInt32(kSmoothX.size()); ++n) {
    SCOPED_TRACE(n);
    std::vector<std::vector<double>> ys(7, std::vector<double>(size_t(n)));
    std::vector<std::vector<double>> y2s(7, std::vector<double>(size_t(n), -1));
    std::vector<const double*> y;
    std::vector<double*> y2;
    for (size_t c = 0; c < ys.size(); ++c) {
      for (SInt32 i = 0; i < n; ++i) ys[c][size_t(i)] = c == 0 ? kSmoothY[size_t(i)] : std::sin(double(i) * double(c + 1));
      y.push_back(ys[c].data());
      y2.push_back(y2s[c].data());
    }
    SmootherWork work;
    ASSERT_EQ(SplineSecondDerivativesOfMany(kSmoothX.data(), n, y.data(), y2.data(), 7, &work), kSmoothDone);
    FreeSmootherWork(&work);
    for (size_t c = 0; c < ys.size(); ++c) {
      std::vector<double> alone(static_cast<size_t>(n));
      ASSERT_EQ(SplineSecondDerivatives(kSmoothX.data(), ys[c].data(), n, alone.data()), kSmoothDone);
      for (SInt32 i = 0; i < n; ++i) EXPECT_EQ(y2s[c][size_t(i)], alone[size_t(i)]) << c << " " << i;
    }
  }
}

TEST(BiPlotSmoothers, TwoPointSplineAndPolylineAreTheSegment) {
  const double x[] = {1, 3}, y[] = {2, 6};
  double y2[2] = {9, 9};
  ASSERT_EQ(SplineSecondDerivatives(x, y, 2, y2), kSmoothDone);
  EXPECT_EQ(y2[0], 0);
  EXPECT_EQ(y2[1], 0);
  EXPECT_DOUBLE_EQ(SplineValueAt(x, y, y2, 2, 2.5), 5);
  EXPECT_DOUBLE_EQ(LinearValueAt(kSmoothX.data(), kSmoothY.data(), SInt32(kSmoothX.size()), 4.75), (5.8 + 4.9) / 2);
  EXPECT_EQ(LinearValueAt(kSmoothX.data(), kSmoothY.data(), SInt32(kSmoothX.size()), 20), 19.3);
  EXPECT_TRUE(IsMissingExtended(LinearValueAt(kSmoothX.data(), kSmoothY.data(), SInt32(kSmoothX.size()), 0)));
}

TEST(BiPlotSmoothers, NearEqualXKeepTheFirstPointOfEachRun) {
  struct Case {
    std::vector<double> x, y;
    std::vector<double> keptX, keptY;
  };
  const Case cases[] = {
      {{1, 1 + 1e-9, 2}, {5, 6, 7}, {1, 2}, {5, 7}},
      {{0, 0.5e-6, 0.9e-6, 0.5, 1}, {1, 2, 3, 4, 5}, {0, 0.5, 1}, {1, 4, 5}},
      {{3, 3, 3}, {1, 2, 3}, {}, {}},
      {{4}, {1}, {4}, {1}},
  };
  for (const Case& c : cases) {
    std::vector<double> x = c.x, y = c.y;
    SInt32 n = SInt32(x.size());
    DropNearEqualX(x.data(), y.data(), &n);
    x.resize(size_t(n));
    y.resize(size_t(n));
    EXPECT_EQ(x, c.keptX);
    EXPECT_EQ(y, c.keptY);
  }
}

TEST(BiPlotSmoothers, LoessMatchesROnUntiedX) {
  /* lowess(x, y, f = 0.5, iter = 1, delta = 0)$y */
  const double expected[] = {2.3329531522378613, 3.1404998412574265, 3.9532149168126529, 5.1662726005784307,
                             5.5648105200739542, 6.481438785479118,  7.1109221701544616, 7.9776313061139241,
                             9.2564929179820687, 9.6570459689050363, 10.470518052130538, 11.845754810720443,
                             12.345840786567265, 13.266460366714579, 14.819257011110764, 15.428175589582001,
                             16.64430657025914,  17.845423286009186, 19.634525288119928, 20.234005477534293};
  std::vector<double> fitted(kSmoothX.size());
  ASSERT_EQ(Loess(kSmoothX.data(), kSmoothY.data(), SInt32(kSmoothX.size()), 0.5, fitted.data()), kSmoothDone);
  for (size_t i = 0; i < kSmoothX.size(); ++i) EXPECT_NEAR(fitted[i], expected[i], 1e-5) << i;
}

TEST(BiPlotSmoothers, LoessEdges) {
  std::vector<double> fitted(kSmoothX.size());
  /* Three neighbours or fewer: the data come back. */
  ASSERT_EQ(Loess(kSmoothX.data(), kSmoothY.data(), SInt32(kSmoothX.size()), 0.17, fitted.data()), kSmoothDone);
  EXPECT_EQ(fitted, kSmoothY);
  /* A perfect line: no residual, so no robustness weights, and the line. */
  std::vector<double> line(kSmoothX.size());
  for (size_t i = 0; i < kSmoothX.size(); ++i) line[i] = 3 - 0.5 * kSmoothX[i];
  ASSERT_EQ(Loess(kSmoothX.data(), line.data(), SInt32(kSmoothX.size()), 0.4, fitted.data()), kSmoothDone);
  for (size_t i = 0; i < kSmoothX.size(); ++i) EXPECT_NEAR(fitted[i], line[i], 1e-12);
  /* All x equal in each neighbourhood: weight 1 everywhere, the mean. */
  const double x[] = {2, 2, 2, 2, 2}, y[] = {1, 2, 3, 4, 5};
  double f[5];
  ASSERT_EQ(Loess(x, y, 5, 1.0, f), kSmoothDone);
  for (double v : f) EXPECT_DOUBLE_EQ(v, 3);
}

TEST(BiPlotSmoothers, WeightedLineFitAnswers) {
  const double x[] = {1, 2, 3, 4}, y[] = {1, 3, 2, 6};
  double a = 0, b = 0;
  const double w[] = {1, 2, 1, 0.5};
  ASSERT_EQ(WeightedLineFit(x, y, w, 4, &a, &b), kLineFitted);
  /* lm(y ~ x, weights = c(1, 2, 1, 0.5)) */
  EXPECT_NEAR(b, 1.1470588235294121, 1e-12);
  EXPECT_NEAR(a, 0.1176470588235287, 1e-12);
  const double zero[] = {0, 0, 0, 0};
  EXPECT_EQ(WeightedLineFit(x, y, zero, 4, &a, &b), kLineNoWeight);
  EXPECT_DOUBLE_EQ(a, 3);
  EXPECT_TRUE(IsMissingExtended(b));
  const double flat[] = {2, 2, 2, 2};
  EXPECT_EQ(WeightedLineFit(flat, y, w, 4, &a, &b), kLineFlat);
  EXPECT_DOUBLE_EQ(a, (1 + 6 + 2 + 3) / 4.5);
}

/* The least-squares line of points lo..hi evaluated at t. */
double WindowLine(const std::vector<double>& x, const std::vector<double>& y, size_t lo, size_t hi, double t) {
  double mx = 0, my = 0;
  for (size_t k = lo; k <= hi; ++k) {
    mx += x[k];
    my += y[k];
  }
  const double m = double(hi - lo + 1);
  mx /= m;
  my /= m;
  double c = 0, v = 0;
  for (size_t k = lo; k <= hi; ++k) {
    c += (x[k] - mx) * (y[k] - my);
    v += (x[k] - mx) * (x[k] - mx);
  }
  return my + c / v * (t - mx);
}

TEST(BiPlotSmoothers, RunningLinesAreWindowLeastSquares) {
  for (SInt32 span : {3, 5, 8}) {
    const size_t h = size_t(span / 2), n = kSmoothX.size();
    std::vector<double> smooth(n);
    RunningLinesSmooth(kSmoothX.data(), kSmoothY.data(), SInt32(n), span, smooth.data(), nullptr);
    for (size_t i = 0; i < n; ++i) {
      /* The window is centred on i where it fits, else pinned to an end. */
      const size_t lo = i < h ? 0 : std::min(i - h, n - 1 - 2 * h);
      EXPECT_NEAR(smooth[i], WindowLine(kSmoothX, kSmoothY, lo, lo + 2 * h, kSmoothX[i]), 1e-9) << span << " " << i;
    }
  }
}

TEST(BiPlotSmoothers, RunningLinesScaleWidensAndFlatXGivesTheMean) {
  /* The middle half shares one x: the scale widens outward to 1 - 0. */
  const double x[] = {0, 5, 5, 5, 5, 5, 5, 9}, y[] = {1, 2, 3, 4, 5, 6, 7, 8};
  double s[8];
  RunningLinesSmooth(x, y, 8, 3, s, nullptr);
  EXPECT_NEAR(s[0], WindowLine({0, 5, 5}, {1, 2, 3}, 0, 2, 0), 1e-12);
  const double same[] = {2, 2, 2, 2};
  double m[4];
  RunningLinesSmooth(same, y, 4, 3, m, nullptr);
  for (double v : m) EXPECT_DOUBLE_EQ(v, 2.5);
}

TEST(BiPlotSmoothers, ThreeSpanChoosesItsSpansByCount) {
  SInt32 spans[3];
  ThreeSpanSpans(59, spans);
  EXPECT_EQ(spans[0], 0);
  EXPECT_EQ(spans[1], 11);
  ThreeSpanSpans(60, spans);
  EXPECT_EQ(spans[0], 3);
  EXPECT_EQ(spans[1], 12);
  EXPECT_EQ(spans[2], 30);
  ThreeSpanSpans(10, spans);
  EXPECT_EQ(spans[1], 3);

  /* 59 points: one running-lines smoother of span 11. */
  std::vector<double> x(59), y(59), fitted(59), single(59);
  for (int i = 0; i < 59; ++i) {
    x[size_t(i)] = i * 0.5;
    y[size_t(i)] = std::sin(i * 0.3) + 0.1 * (i % 3);
  }
  ASSERT_EQ(ThreeSpanSmooth(x.data(), y.data(), 59, fitted.data()), kSmoothDone);
  RunningLinesSmooth(x.data(), y.data(), 59, 11, single.data(), nullptr);
  EXPECT_EQ(fitted, single);
}

TEST(BiPlotSmoothers, ThreeSpanBlendsSpansAndKeepsALine) {
  /* On a line every span fits exactly, so any blend is the line. */
  std::vector<double> x(80), y(80), fitted(80);
  for (int i = 0; i < 80; ++i) {
    x[size_t(i)] = i + 0.25 * (i % 2);
    y[size_t(i)] = 4 - 2 * x[size_t(i)];
  }
  ASSERT_EQ(ThreeSpanSmooth(x.data(), y.data(), 80, fitted.data()), kSmoothDone);
  for (int i = 0; i < 80; ++i) EXPECT_NEAR(fitted[size_t(i)], y[size_t(i)], 1e-9);
  /* Noisy data: each value lies between the smallest and largest of the
     three spans' smooths at that point. */
  for (int i = 0; i < 80; ++i) y[size_t(i)] = std::sin(i * 0.2) + ((i * 7) % 5) * 0.2;
  ASSERT_EQ(ThreeSpanSmooth(x.data(), y.data(), 80, fitted.data()), kSmoothDone);
  std::vector<double> s[3] = {std::vector<double>(80), std::vector<double>(80), std::vector<double>(80)};
  const SInt32 spans[3] = {4, 16, 40};
  for (int k = 0; k < 3; ++k) RunningLinesSmooth(x.data(), y.data(), 80, spans[k], s[k].data(), nullptr);
  for (size_t i = 0; i < 80; ++i) {
    EXPECT_GE(fitted[i], std::min({s[0][i], s[1][i], s[2][i]}) - 1e-12);
    EXPECT_LE(fitted[i], std::max({s[0][i], s[1][i], s[2][i]}) + 1e-12);
  }
  /* Fewer than four points: the data. */
  const double few[] = {1, 2, 3};
  double out[3];
  ASSERT_EQ(ThreeSpanSmooth(few, few, 3, out), kSmoothDone);
  EXPECT_EQ(out[2], 3);
}

}  // namespace
