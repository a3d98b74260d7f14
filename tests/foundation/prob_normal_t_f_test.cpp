// Normal, Student t and F distributions: tails, densities and quantiles.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "foundation/missing_values.h"
#include "platform/cursors/cursors.h"
#include "platform/display/headless.h"
#include "probability.h"

/* References: erfc to 40 digits, F tails as I_x(df2/2, df1/2) to 40 digits,
   and published quantile tables. */

TEST(NormalDistribution, TailsOnBothSidesOfEachCutoff) {
  struct Case { double z, upper; };
  for (Case c : {Case{0.5, 0.30853753872598689636}, Case{1.96, 0.024997895148220436213},
                 Case{2.0, 0.0227501319481792072}, Case{2.32, 0.010170438668719681571},
                 Case{2.33, 0.00990307555916425021}, Case{3.0, 0.0013498980316300945267},
                 Case{3.5, 0.00023262907903552503635}, Case{3.6, 0.00015910859015753382532},
                 Case{5, 2.8665157187919391167e-7}, Case{8, 6.2209605742717841235e-16},
                 Case{20, 2.7536241186062336951e-89}}) {
    EXPECT_NEAR(ComputeNormal(c.z, 1) / c.upper, 1.0, 1e-12) << c.z;
    EXPECT_NEAR(ComputeNormal(-c.z, 0) / c.upper, 1.0, 1e-12) << c.z;
    EXPECT_NEAR(ComputeNormal(c.z, 0), 1.0 - c.upper, 1e-15) << c.z;
    EXPECT_NEAR(ComputeNormal(-c.z, 1), 1.0 - c.upper, 1e-15) << c.z;
  }
  EXPECT_EQ(ComputeNormal(0, 0), 0.5);
  EXPECT_EQ(ComputeNormal(0, 1), 0.5);
  EXPECT_EQ(ComputeNormal(40, 1), 0.0);
  EXPECT_EQ(ComputeNormal(40, 0), 1.0);
}

TEST(NormalDistribution, PValuesErrorFunctionAndDensities) {
  EXPECT_EQ(ProbNormal(1.96, 1), 0.05);
  EXPECT_EQ(ProbNormal(10, 1), 0.0001);
  EXPECT_NEAR(ProbNormal(10, 0) / 1.5239706048321052132e-23, 1.0, 1e-12);
  EXPECT_NEAR(ProbNormal(-1.96, 0), 2 * 0.024997895148220436213, 1e-15);
  struct Case { double x, erf; };
  for (Case c : {Case{0.1, 0.1124629160182848984}, Case{0.5, 0.52049987781304653768}, Case{1, 0.84270079294971486934},
                 Case{2, 0.99532226501895273416}, Case{-0.7, -0.67780119383741844228}}) {
    EXPECT_NEAR(NKErf(c.x), c.erf, 1e-15) << c.x;
  }
  EXPECT_NEAR(StdNormalDensity(1), 0.24197072451914334980, 1e-16);
  EXPECT_NEAR(NormalDensity(7, 5, 2), 0.24197072451914334980 / 2, 1e-16);
  EXPECT_TRUE(IsMissingDouble(NormalDensity(1, 0, 0)));
}

TEST(NormalDistribution, QuantileWithinTheApproximationsBound) {
  EXPECT_NEAR(ReturnStdNormal(0.975), 1.959963984540054, 4.5e-4);
  EXPECT_NEAR(ReturnStdNormal(0.975), 1.960155, 1e-5);
  EXPECT_NEAR(ReturnStdNormal(0.025), -1.959963984540054, 4.5e-4);
  EXPECT_NEAR(ReturnStdNormal(0.5), 6.5e-5, 1e-6);
  EXPECT_NEAR(ReturnStdNormal(0.001), -3.0902323061678135415, 4.5e-4);
  EXPECT_NEAR(ReturnNormal(0.975, 10, 2), 10 + 2 * 1.959963984540054, 9e-4);
  EXPECT_TRUE(IsMissingDouble(ReturnStdNormal(0)));
  EXPECT_TRUE(IsMissingDouble(ReturnStdNormal(1)));
  EXPECT_TRUE(IsMissingDouble(ReturnNormal(0.5, 0, -1)));
  EXPECT_EQ(std::bit_cast<UInt64>(ReturnNormal(0, 3, 1)), kMissingDoubleBits);
}

TEST(FDistribution, UpperTailsForOddAndEvenDegrees) {
  struct Case { SInt32 df1, df2; double f, expected; };
  for (Case c : {Case{1, 10, 4.96, 0.050087650566468192685}, Case{1, 1, 1, 0.5}, Case{1, 2, 3, 0.2254033307585166373},
                 Case{2, 1, 3, 0.37796447300922721672}, Case{2, 2, 0.5, 2.0 / 3.0},
                 Case{3, 20, 3.098, 0.050018370106771801599}, Case{5, 7, 2.2, 0.16641828174879363196},
                 Case{4, 6, 1.5, 0.3125}, Case{10, 3, 5, 0.10598188857927912415},
                 Case{7, 9, 0.3, 0.93671174257877504283}, Case{300, 250, 1.2, 0.067422732722393387916}}) {
    /* The finite series carries 1/pi to ten digits. */
    EXPECT_NEAR(ProbF(c.df1, c.df2, c.f, 0), c.expected, 1e-10) << c.df1 << " " << c.df2;
    EXPECT_NEAR(NewProbF(c.df1, c.df2, c.f, 0), c.expected, 2e-9) << c.df1 << " " << c.df2;
  }
  EXPECT_NEAR(NewProbF(2.5, 10, 3, 0), 0.087913554129329577293, 2e-9);
  /* A tail below the smallest double is empty, with no overflow on the way. */
  EXPECT_EQ(NewProbF(10, 5, 1e308, 0), 0.0);
  EXPECT_EQ(NewProbF(10, 5, 1e308, 1), 0.0001);
  EXPECT_EQ(ProbF(1, 10, 4.96, 1), 0.0501);
  EXPECT_TRUE(IsMissingDouble(ProbF(1, 10, 0, 0)));
  EXPECT_TRUE(IsMissingDouble(ProbF(0, 10, 1, 0)));
  EXPECT_TRUE(IsMissingDouble(NewProbF(1, 0, 1, 0)));
}

TEST(FDistribution, ThousandsOfDegreesOnBothSides) {
  /* The running term of the series falls below the smallest double before
     the second stage brings it back; F(n, n) has its median at 1. */
  struct Case { SInt32 df1, df2; double f, expected; };
  for (Case c : {Case{2200, 2200, 1, 0.5}, Case{2199, 2199, 1, 0.5}, Case{2199, 2199, 1.05, 0.12635662765799668},
                 Case{3000, 3000, 1.05, 0.09077527623698535}, Case{2000, 2000, 1.05, 0.1376824753404316},
                 Case{500, 4000, 1.05, 0.22687057102737632}}) {
    EXPECT_NEAR(ProbF(c.df1, c.df2, c.f, 0), c.expected, 1e-10) << c.df1 << " " << c.df2 << " " << c.f;
  }
}

TEST(TDistribution, TwoSidedTailIsTheFTailOfTheSquare) {
  EXPECT_NEAR(ProbT(10, 2.228, 0), 0.050011771817111366048, 1e-10);
  EXPECT_NEAR(ProbT(10, 2.2281388519862747157, 0), 0.05, 1e-10);
  EXPECT_NEAR(ProbT(10, -2.2281388519862747157, 0), 0.05, 1e-10);
  EXPECT_NEAR(ProbT(1, 1, 0), 0.5, 1e-10);
  EXPECT_EQ(ProbT(7, 0, 0), 1.0);
  EXPECT_TRUE(IsMissingDouble(ProbT(0, 2, 0)));
}

TEST(FDistribution, Quantiles) {
  struct Case { double df1, df2, p, expected; };
  for (Case c : {Case{3, 20, 0.05, 3.0983912121407800402}, Case{1, 10, 0.05, 4.9646027437307142254},
                 Case{20, 3, 0.05, 8.6601898019306975909}, Case{2, 5, 0.01, 13.273933612004831105},
                 Case{3, 20, 0.95, 0.11547091032312723596}}) {
    EXPECT_NEAR(ReturnF(c.df1, c.df2, c.p) / c.expected, 1.0, 1e-7) << c.df1 << " " << c.df2 << " " << c.p;
  }
  EXPECT_NEAR(ReturnF(3, 20, 0.95), 1.0 / ReturnF(20, 3, 0.05), 1e-12);
  EXPECT_EQ(ReturnF(3, 20, 1), 0.0);
  EXPECT_TRUE(IsMissingDouble(ReturnF(3, 20, 0)));
  EXPECT_TRUE(IsMissingDouble(ReturnF(0, 20, 0.5)));
}

TEST(TDistribution, QuantilesExactAndQuick) {
  struct Case { double p; SInt32 df; double expected; };
  for (Case c : {Case{0.05, 10, 2.2281388519862747157}, Case{0.01, 5, 4.0321429835552280573},
                 Case{0.05, 3, 3.1824463052837095204}, Case{0.2, 30, 1.310415025391395545},
                 Case{0.5, 1, 1.0}, Case{0.1, 2, 2.9199855803537255922}, Case{0.05, 100, 1.9839715185235522621}}) {
    EXPECT_NEAR(ReturnT(c.p, c.df), c.expected, 1e-6 * c.expected) << c.p << " " << c.df;
    EXPECT_NEAR(QuickReturnT(c.p, c.df), c.expected, 2e-3 * c.expected) << c.p << " " << c.df;
  }
  EXPECT_NEAR(QuickReturnT(0.05, 10), 2.228139, 5e-4);
  EXPECT_NEAR(QuickReturnT(0.5, 1), 1.0, 1e-10);
  EXPECT_NEAR(QuickReturnT(0.1, 2), std::sqrt(2 / 0.19 - 2), 1e-14);
  EXPECT_EQ(ReturnT(1, 10), 0.0);
  EXPECT_EQ(QuickReturnT(1, 10), 0.0);
  EXPECT_TRUE(IsMissingDouble(ReturnT(0.05, 0)));
  EXPECT_TRUE(IsMissingDouble(QuickReturnT(1.5, 3)));
}

TEST(ProbFWatch, LargeDegreesOfFreedomShowTheWatchCursor) {
  nbdisplay::HeadlessDisplay& display = nbdisplay::UseHeadless();
  const Cursor saved = WatchCursor;
  for (int row = 0; row < 16; ++row) WatchCursor.data[row] = UInt16(0x0101 * row);
  InitCursor();
  const Cursor arrow = display.Pointer();
  ProbF(200, 200, 1.0, 0);  // not above 200: the pointer stays
  EXPECT_EQ(std::memcmp(&display.Pointer(), &arrow, sizeof arrow), 0);
  ProbF(201, 5, 1.0, 0);
  EXPECT_EQ(std::memcmp(&display.Pointer(), &WatchCursor, sizeof WatchCursor), 0);
  InitCursor();
  ReturnF(3.0, 250.0, 0.05);
  EXPECT_EQ(std::memcmp(&display.Pointer(), &WatchCursor, sizeof WatchCursor), 0);
  WatchCursor = saved;
  InitCursor();
}
