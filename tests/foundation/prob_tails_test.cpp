// Tails and quantiles against R 4.2: every case carries the R call that gave
// its reference value, so a reader can repeat it.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/missing_values.h"
#include "probability.h"

namespace {

double Relative(double got, double want) { return std::fabs(got - want) / std::fabs(want); }

}  // namespace

TEST(AccurateTails, TwoSidedTQuantilesAtEveryDegreeOfFreedom) {
  struct Case { double p; SInt32 df; double t; };
  const Case cases[] = {
    {0.1, 1, 6.3137515146750438},  // qt(0.1 / 2, 1, lower.tail = FALSE)
    {0.05, 1, 12.706204736174707},  // qt(0.05 / 2, 1, lower.tail = FALSE)
    {0.01, 1, 63.656741162871583},  // qt(0.01 / 2, 1, lower.tail = FALSE)
    {0.001, 1, 636.61924876871956},  // qt(0.001 / 2, 1, lower.tail = FALSE)
    {0.1, 2, 2.919985580353726},  // qt(0.1 / 2, 2, lower.tail = FALSE)
    {0.05, 2, 4.3026527297494637},  // qt(0.05 / 2, 2, lower.tail = FALSE)
    {0.01, 2, 9.9248432009182928},  // qt(0.01 / 2, 2, lower.tail = FALSE)
    {0.001, 2, 31.599054576443617},  // qt(0.001 / 2, 2, lower.tail = FALSE)
    {0.1, 3, 2.3533634348018255},  // qt(0.1 / 2, 3, lower.tail = FALSE)
    {0.05, 3, 3.1824463052837091},  // qt(0.05 / 2, 3, lower.tail = FALSE)
    {0.01, 3, 5.8409093097333562},  // qt(0.01 / 2, 3, lower.tail = FALSE)
    {0.001, 3, 12.923978636687483},  // qt(0.001 / 2, 3, lower.tail = FALSE)
    {0.1, 5, 2.0150483733330233},  // qt(0.1 / 2, 5, lower.tail = FALSE)
    {0.05, 5, 2.570581835636315},  // qt(0.05 / 2, 5, lower.tail = FALSE)
    {0.01, 5, 4.0321429835552296},  // qt(0.01 / 2, 5, lower.tail = FALSE)
    {0.001, 5, 6.8688266258811108},  // qt(0.001 / 2, 5, lower.tail = FALSE)
    {0.1, 10, 1.8124611228116763},  // qt(0.1 / 2, 10, lower.tail = FALSE)
    {0.05, 10, 2.2281388519862744},  // qt(0.05 / 2, 10, lower.tail = FALSE)
    {0.01, 10, 3.1692726726169504},  // qt(0.01 / 2, 10, lower.tail = FALSE)
    {0.001, 10, 4.5868938587026351},  // qt(0.001 / 2, 10, lower.tail = FALSE)
    {0.1, 30, 1.697260886593958},  // qt(0.1 / 2, 30, lower.tail = FALSE)
    {0.05, 30, 2.0422724563012382},  // qt(0.05 / 2, 30, lower.tail = FALSE)
    {0.01, 30, 2.7499956535672259},  // qt(0.01 / 2, 30, lower.tail = FALSE)
    {0.001, 30, 3.6459586350420219},  // qt(0.001 / 2, 30, lower.tail = FALSE)
    {0.1, 107, 1.6592193118810865},  // qt(0.1 / 2, 107, lower.tail = FALSE)
    {0.05, 107, 1.982383370175691},  // qt(0.05 / 2, 107, lower.tail = FALSE)
    {0.01, 107, 2.6225600147970338},  // qt(0.01 / 2, 107, lower.tail = FALSE)
    {0.001, 107, 3.3837853661030044},  // qt(0.001 / 2, 107, lower.tail = FALSE)
    {0.1, 152, 1.6549401747078716},  // qt(0.1 / 2, 152, lower.tail = FALSE)
    {0.05, 152, 1.9756939278152652},  // qt(0.05 / 2, 152, lower.tail = FALSE)
    {0.01, 152, 2.6085608832722302},  // qt(0.01 / 2, 152, lower.tail = FALSE)
    {0.001, 152, 3.3556845108734952},  // qt(0.001 / 2, 152, lower.tail = FALSE)
    {0.1, 1000, 1.6463788172854645},  // qt(0.1 / 2, 1000, lower.tail = FALSE)
    {0.05, 1000, 1.9623390808264078},  // qt(0.05 / 2, 1000, lower.tail = FALSE)
    {0.01, 1000, 2.5807546980659501},  // qt(0.01 / 2, 1000, lower.tail = FALSE)
    {0.001, 1000, 3.3002826484239121},  // qt(0.001 / 2, 1000, lower.tail = FALSE)
    {0.1, 10000, 1.645006018069243},  // qt(0.1 / 2, 10000, lower.tail = FALSE)
    {0.05, 10000, 1.9602012398906259},  // qt(0.05 / 2, 10000, lower.tail = FALSE)
    {0.01, 10000, 2.5763210466685278},  // qt(0.01 / 2, 10000, lower.tail = FALSE)
    {0.001, 10000, 3.291499965941604},  // qt(0.001 / 2, 10000, lower.tail = FALSE)
    {0.1, 100000, 1.6448688647849694},  // qt(0.1 / 2, 100000, lower.tail = FALSE)
    {0.05, 100000, 1.959987707534609},  // qt(0.05 / 2, 100000, lower.tail = FALSE)
    {0.01, 100000, 2.5758784699083743},  // qt(0.01 / 2, 100000, lower.tail = FALSE)
    {0.001, 100000, 3.2906240314118822},  // qt(0.001 / 2, 100000, lower.tail = FALSE)
    {0.1, 999995, 1.6448551507296592},  // qt(0.1 / 2, 999995, lower.tail = FALSE)
    {0.05, 999995, 1.9599663568259682},  // qt(0.05 / 2, 999995, lower.tail = FALSE)
    {0.01, 999995, 2.5758342201299165},  // qt(0.01 / 2, 999995, lower.tail = FALSE)
    {0.001, 999995, 3.2905364612973398},  // qt(0.001 / 2, 999995, lower.tail = FALSE)
    {0.1, 10000000, 1.6448537793284015},  // qt(0.1 / 2, 10000000, lower.tail = FALSE)
    {0.05, 10000000, 1.9599642217672053},  // qt(0.05 / 2, 10000000, lower.tail = FALSE)
    {0.01, 10000000, 2.5758297952037479},  // qt(0.01 / 2, 10000000, lower.tail = FALSE)
    {0.001, 10000000, 3.2905277044652226},  // qt(0.001 / 2, 10000000, lower.tail = FALSE)
  };
  for (const Case& c : cases) EXPECT_LT(Relative(ReturnT(c.p, c.df), c.t), 1e-13) << c.p << " " << c.df;
}

TEST(AccurateTails, UpperTailsKeepTheirDigitsDownToTheSmallestDouble) {
  struct ChiCase { double x, df, p; };
  const ChiCase chi[] = {
    {3.841, 1, 0.050013683763956873},  // pchisq(3.841, 1, lower.tail = FALSE)
    {40, 1, 2.5396285894708649e-10},  // pchisq(40, 1, lower.tail = FALSE)
    {700, 2, 9.9295903962649796e-153},  // pchisq(700, 2, lower.tail = FALSE)
    {200, 5, 2.8406228986415315e-41},  // pchisq(200, 5, lower.tail = FALSE)
    {1000, 10, 1.8702907209159495e-208},  // pchisq(1000, 10, lower.tail = FALSE)
    {1500, 30, 3.9605925288243011e-297},  // pchisq(1500, 30, lower.tail = FALSE)
    {1000, 100, 2.3060767380353981e-148},  // pchisq(1000, 100, lower.tail = FALSE)
    {1200, 1000, 1.2255942330622908e-05},  // pchisq(1200, 1000, lower.tail = FALSE)
    {3000, 1000, 1.6436845843569546e-198},  // pchisq(3000, 1000, lower.tail = FALSE)
    {6000, 5000, 2.5217184417547087e-21},  // pchisq(6000, 5000, lower.tail = FALSE)
    {205000, 2e+05, 2.22049605204109e-15},  // pchisq(205000, 2e+05, lower.tail = FALSE)
  };
  for (const ChiCase& c : chi) {
    double density = 0;
    SInt16 status = 0;
    EXPECT_LT(Relative(ProbChi(c.x, c.df, &density, &status, 0), c.p), 1e-12) << c.x << " " << c.df;
  }
  struct TCase { SInt32 df; double t, p; };
  const TCase t[] = {
    {1, 1e+10, 6.366197723675813e-11},  // 2 * pt(1e+10, 1, lower.tail = FALSE)
    {2, 1e+100, 9.9999999999997794e-201},  // 2 * pt(1e+100, 2, lower.tail = FALSE)
    {3, 1e+99, 2.2053155816871927e-297},  // 2 * pt(1e+99, 3, lower.tail = FALSE)
    {5, 100, 1.8960014224623655e-09},  // 2 * pt(100, 5, lower.tail = FALSE)
    {10, 37, 4.9498909653971106e-12},  // 2 * pt(37, 10, lower.tail = FALSE)
    {30, 60, 8.3113096135322409e-33},  // 2 * pt(60, 30, lower.tail = FALSE)
    {107, 1.98, 0.05027116027190718},  // 2 * pt(1.98, 107, lower.tail = FALSE)
    {1000, 37, 1.7300788809913795e-189},  // 2 * pt(37, 1000, lower.tail = FALSE)
    {10000, 20, 2.7646525865406926e-87},  // 2 * pt(20, 10000, lower.tail = FALSE)
    {100000, 37, 1.1974628243424084e-297},  // 2 * pt(37, 100000, lower.tail = FALSE)
    {1000000, 5, 5.7339978708907352e-07},  // 2 * pt(5, 1000000, lower.tail = FALSE)
    {10000000, 37, 1.2001212322637954e-299},  // 2 * pt(37, 10000000, lower.tail = FALSE)
  };
  for (const TCase& c : t) EXPECT_LT(Relative(ProbT(c.df, c.t, 0), c.p), 1e-12) << c.df << " " << c.t;
  struct FCase { SInt32 df1, df2; double f, p; };
  const FCase f[] = {
    {1, 10, 4.96, 0.050087650566468134},  // pf(4.96, 1, 10, lower.tail = FALSE)
    {2, 5, 1e+06, 9.8820559250608727e-15},  // pf(1e+06, 2, 5, lower.tail = FALSE)
    {3, 20, 3.098, 0.050018370106771799},  // pf(3.098, 3, 20, lower.tail = FALSE)
    {3, 1000, 1000, 2.0414790948623899e-300},  // pf(1000, 3, 1000, lower.tail = FALSE)
    {5, 30, 100, 8.9058972829647993e-18},  // pf(100, 5, 30, lower.tail = FALSE)
    {10, 1000, 100, 5.1131107462021589e-143},  // pf(100, 10, 1000, lower.tail = FALSE)
    {50, 1000, 10, 6.1092229460259709e-59},  // pf(10, 50, 1000, lower.tail = FALSE)
    {300, 100, 1e+05, 4.738436139379194e-227},  // pf(1e+05, 300, 100, lower.tail = FALSE)
    {4, 40, 60, 2.2737613536614196e-16},  // pf(60, 4, 40, lower.tail = FALSE)
  };
  for (const FCase& c : f) {
    EXPECT_LT(Relative(ProbF(c.df1, c.df2, c.f, 0), c.p), 1e-12) << c.df1 << " " << c.df2 << " " << c.f;
    EXPECT_LT(Relative(NewProbF(c.df1, c.df2, c.f, 0), c.p), 1e-12) << c.df1 << " " << c.df2 << " " << c.f;
  }
  struct NormalCase { double z, p; };
  const NormalCase normal[] = {
    {1.96, 0.024997895148220428},  // pnorm(1.96, lower.tail = FALSE)
    {2.3, 0.010724110021675811},  // pnorm(2.3, lower.tail = FALSE)
    {5, 2.8665157187919391e-07},  // pnorm(5, lower.tail = FALSE)
    {10, 7.6198530241605269e-24},  // pnorm(10, lower.tail = FALSE)
    {20, 2.7536241186062337e-89},  // pnorm(20, lower.tail = FALSE)
    {30, 4.9067139271481872e-198},  // pnorm(30, lower.tail = FALSE)
    {37, 5.7255712225245771e-300},  // pnorm(37, lower.tail = FALSE)
  };
  for (const NormalCase& c : normal) EXPECT_LT(Relative(ComputeNormal(c.z, 1), c.p), 1e-12) << c.z;
}

/* Lower tails computed as themselves: one minus the upper tail would leave
   nothing of a lower tail below 1e-16 and few digits of one below 1e-10. */
TEST(AccurateTails, LowerTailsKeepTheirDigits) {
  struct ChiCase { double x, df, p; };
  const ChiCase chi[] = {
    {0.000001, 10, 2.6041655815974547e-34},  // pchisq(0.000001, 10)
    {1e-9, 1, 2.523132521599638e-5},  // pchisq(1e-9, 1)
    {1e-12, 3, 2.65961520267542e-19},  // pchisq(1e-12, 3)
    {0.5, 4, 2.6499021160743915e-2},  // pchisq(0.5, 4)
    {3, 2, 7.7686983985157017e-1},  // pchisq(3, 2)
    {0.01, 100, 2.9060056331185955e-180},  // pchisq(0.01, 100)
    {50, 100, 6.953305247616099e-6},  // pchisq(50, 100)
    {1e-300, 1, 7.9788456080286536e-151},  // pchisq(1e-300, 1)
    {2, 1, 8.4270079294971487e-1},  // pchisq(2, 1)
    {1000, 1000, 5.0594714617076036e-1},  // pchisq(1000, 1000)
    {9000, 10000, 1.2697731705204421e-13},  // pchisq(9000, 10000)
  };
  for (const ChiCase& c : chi) EXPECT_LT(Relative(LowerProbChi(c.x, c.df), c.p), 1e-13) << c.x << " " << c.df;
  EXPECT_EQ(LowerProbChi(0, 3), 0.0);
  EXPECT_EQ(LowerProbChi(-1, 3), 0.0);
  EXPECT_TRUE(IsMissingExtended(LowerProbChi(1, 0)));
  struct FCase { double df1, df2, f, p; };
  const FCase f[] = {
    {10, 5, 0.00000001, 3.7537495307812842e-38},  // pf(0.00000001, 10, 5)
    {10, 5, 0.001, 3.7071680987086971e-13},  // pf(0.001, 10, 5)
    {3, 20, 0.5, 3.1348138716359702e-1},  // pf(0.5, 3, 20)
    {4, 7, 2, 8.0097807164162882e-1},  // pf(2, 4, 7)
    {1, 10, 1e-6, 7.782166252590158e-4},  // pf(1e-6, 1, 10)
    {1, 5000, 1e-10, 7.9784466755913017e-6},  // pf(1e-10, 1, 5000)
    {3, 1000, 0.01, 1.370595274786435e-3},  // pf(0.01, 3, 1000)
    {50, 1000, 0.2, 2.3294588097942689e-10},  // pf(0.2, 50, 1000)
    {2, 3, 1e-4, 9.9991667314766207e-5},  // pf(1e-4, 2, 3)
    {7, 2, 1e-20, 8.0211780228966368e-69},  // pf(1e-20, 7, 2)
    {20, 1, 0.3, 8.2858897105278576e-2},  // pf(0.3, 20, 1)
    {1, 1, 1e-30, 6.3661977236758134e-16},  // pf(1e-30, 1, 1)
    {3, 200000, 4, 9.9261570901409357e-1},  // pf(4, 3, 200000)
  };
  for (const FCase& c : f) {
    EXPECT_LT(Relative(LowerProbF(c.df1, c.df2, c.f), c.p), 1e-13) << c.df1 << " " << c.df2 << " " << c.f;
  }
  EXPECT_EQ(LowerProbF(3, 4, 0), 0.0);
  EXPECT_TRUE(IsMissingExtended(LowerProbF(0, 4, 1)));
}

TEST(AccurateTails, ExactNormalQuantileToFullPrecision) {
  struct Case { double p, z; };
  const Case cases[] = {
    {1e-300, -37.047096299361201},  // qnorm(1e-300)
    {1e-20, -9.2623400897984052},  // qnorm(1e-20)
    {0.001, -3.0902323061678132},  // qnorm(0.001)
    {0.025, -1.9599639845400538},  // qnorm(0.025)
    {0.3, -0.52440051270804067},  // qnorm(0.3)
    {0.5, 0},  // qnorm(0.5)
    {0.975, 1.9599639845400536},  // qnorm(0.975)
    {0.999999, 4.7534243088170891},  // qnorm(0.999999)
  };
  for (const Case& c : cases) {
    if (c.z == 0)
      EXPECT_EQ(ExactNormalQuantile(c.p), 0.0);
    else
      EXPECT_LT(Relative(ExactNormalQuantile(c.p), c.z), 1e-15) << c.p;
  }
  EXPECT_TRUE(IsMissingDouble(ExactNormalQuantile(0)));
  EXPECT_TRUE(IsMissingDouble(ExactNormalQuantile(1)));
}

/* The continuous binomial function 1 - I_p(x, n + 1 - x) is the one-sided
   exact (Clopper-Pearson) bound read the other way: at the bound binom.test
   gives for k successes, it reaches the confidence level at x = k (lower
   bound) or x = k + 1 (upper bound). */
TEST(AccurateTails, BinomialQuantileInvertsTheExactBinomialBounds) {
  struct Case { SInt32 n; double p, prob; double x; };
  const Case cases[] = {
    {50, 0.015292951553190494, 0.999, 5},  // binom.test(5, 50, alternative = "greater", conf.level = 0.999)$conf.int[1]
    {50, 0.2933135052009288, 0.001, 6},  // binom.test(5, 50, alternative = "less", conf.level = 0.999)$conf.int[2]
    {50, 0.0010253398672320641, 0.95, 1},  // binom.test(1, 50, alternative = "greater", conf.level = 0.95)$conf.int[1]
    {50, 0.091398130719697379, 0.05, 2},  // binom.test(1, 50, alternative = "less", conf.level = 0.95)$conf.int[2]
    {20, 0.032070937185463728, 0.975, 3},  // binom.test(3, 20, alternative = "greater", conf.level = 0.975)$conf.int[1]
    {20, 0.37892682654531396, 0.025, 4},  // binom.test(3, 20, alternative = "less", conf.level = 0.975)$conf.int[2]
    {100, 0.27625765843630395, 0.995, 40},  // binom.test(40, 100, alternative = "greater", conf.level = 0.995)$conf.int[1]
    {100, 0.53352700434731937, 0.005, 41},  // binom.test(40, 100, alternative = "less", conf.level = 0.995)$conf.int[2]
    {10, 0.66315227669327514, 0.9, 9},  // binom.test(9, 10, alternative = "greater", conf.level = 0.9)$conf.int[1]
    {10, 0.94547138000232933, 0.1, 9},  // binom.test(8, 10, alternative = "less", conf.level = 0.9)$conf.int[2]
  };
  for (const Case& c : cases) EXPECT_NEAR(ReturnBinomial(c.n, c.p, c.prob), c.x, 1e-9 * c.x) << c.n << " " << c.p;
  /* Below (1 - p)^n the root lies inside (0, 1), not at 0: the lower limit
     of an np chart with 50 items, p = 0.05 and alpha = 0.002.
     uniroot(function(x) 1 - pbeta(0.05, x, 51 - x) - 0.001, c(1e-12, 1), tol = 1e-15) */
  EXPECT_NEAR(ReturnBinomial(50, 0.05, 0.001), 0.041956359875127754, 1e-12);
  EXPECT_EQ(ReturnBinomial(50, 0.0, 0.5), 0.0);
  EXPECT_TRUE(IsMissingDouble(ReturnBinomial(50, 0.05, 0.0)));
}

/* With many denominator degrees of freedom the continued fraction's odd
   steps cancel; the tail is then summed from its closed form at one or one
   half numerator degree of freedom. */
TEST(AccurateTails, FTailsWithManyDenominatorDegrees) {
  struct Case { SInt32 df1, df2; double f, p; };
  const Case cases[] = {
    {2, 100000, 3, 0.049791549226419235},  // pf(3, 2, 100000, lower.tail = FALSE)
    {3, 99999, 2.6, 0.050337079070806999},  // pf(2.6, 3, 99999, lower.tail = FALSE)
    {5, 100000, 1.2, 0.30622767556000918},  // pf(1.2, 5, 100000, lower.tail = FALSE)
    {2, 100000, 40, 4.3168378094839576e-18},  // pf(40, 2, 100000, lower.tail = FALSE)
    {4, 100000, 100, 4.1288636123250944e-85},  // pf(100, 4, 100000, lower.tail = FALSE)
    {10, 100000, 10, 5.5663776020941872e-17},  // pf(10, 10, 100000, lower.tail = FALSE)
    {79, 100000, 2, 3.3488582129536651e-07},  // pf(2, 79, 100000, lower.tail = FALSE)
    {7, 123456, 1.9, 0.065137583697653448},  // pf(1.9, 7, 123456, lower.tail = FALSE)
    {2, 100000, 300, 1.261722955454002e-130},  // pf(300, 2, 100000, lower.tail = FALSE)
    {20, 100000, 40, 6.4755261708667837e-156},  // pf(40, 20, 100000, lower.tail = FALSE)
    {100, 100000, 1.3, 0.023581055602693059},  // pf(1.3, 100, 100000, lower.tail = FALSE)
    {3, 100000, 60, 9.5546391841330608e-39},  // pf(60, 3, 100000, lower.tail = FALSE)
    {3, 100000, 0.01, 0.99863038491464429},  // pf(0.01, 3, 100000, lower.tail = FALSE)
    {6, 50000, 150, 1.983497625828888e-189},  // pf(150, 6, 50000, lower.tail = FALSE)
  };
  for (const Case& c : cases) {
    EXPECT_LT(Relative(ProbF(c.df1, c.df2, c.f, 0), c.p), 1e-12) << c.df1 << " " << c.df2 << " " << c.f;
    EXPECT_LT(Relative(NewProbF(c.df1, c.df2, c.f, 0), c.p), 1e-12) << c.df1 << " " << c.df2 << " " << c.f;
  }
}

TEST(AccurateTails, FQuantilesFromTheCentreToTheFarTail) {
  struct Case { double df1, df2, p, f; };
  const Case cases[] = {
    {3, 20, 0.05, 3.0983912121407808},  // qf(0.05, 3, 20, lower.tail = FALSE)
    {1, 10, 0.05, 4.9646027437307128},  // qf(0.05, 1, 10, lower.tail = FALSE)
    {20, 3, 0.05, 8.6601898019306986},  // qf(0.05, 20, 3, lower.tail = FALSE)
    {2, 5, 0.01, 13.273933612004832},  // qf(0.01, 2, 5, lower.tail = FALSE)
    {3, 20, 0.95, 0.11547091032312699},  // qf(0.95, 3, 20, lower.tail = FALSE)
    {1, 1, 0.5, 1.0000000000000004},  // qf(0.5, 1, 1, lower.tail = FALSE)
    {1, 1, 1e-10, 4.0528473456935092e+19},  // qf(1e-10, 1, 1, lower.tail = FALSE)
    {2, 2, 1e-300, 9.999999999999999e+299},  // qf(1e-300, 2, 2, lower.tail = FALSE)
    {5, 7, 1e-300, 1.3021802961049711e+86},  // qf(1e-300, 5, 7, lower.tail = FALSE)
    /* qf itself stops about 1e-12 short here; the root of pf is exact. */
    {4, 100000, 0.05, 2.3720210629770415},  // uniroot(function(f) log(pf(f, 4, 1e5, lower.tail = FALSE) / 0.05), c(2.3, 2.4), tol = 1e-15)
    {4, 100000, 1e-10, 13.170327073000783},  // uniroot(function(f) log(pf(f, 4, 1e5, lower.tail = FALSE) / 1e-10), c(13, 13.3), tol = 1e-15)
    {100000, 4, 0.05, 5.6281078069884805},  // qf(0.05, 100000, 4, lower.tail = FALSE)
    {1, 100000, 0.001, 10.828206516105391},  // uniroot(function(f) log(pf(f, 1, 1e5, lower.tail = FALSE) / 0.001), c(10.7, 10.9), tol = 1e-15)
    {100000, 100000, 0.05, 1.0104573167330448},  // qf(0.05, 100000, 100000, lower.tail = FALSE)
    {10, 1000, 1e-100, 64.285635860780289},  // qf(1e-100, 10, 1000, lower.tail = FALSE)
    {2, 1, 0.999, 0.0010015020025030408},  // qf(0.999, 2, 1, lower.tail = FALSE)
    {7, 9, 0.3, 1.435796855015248},  // qf(0.3, 7, 9, lower.tail = FALSE)
    {30, 60, 0.01, 2.0284785170992512},  // qf(0.01, 30, 60, lower.tail = FALSE)
    {0.5, 3, 0.2, 2.1925861007784899},  // qf(0.2, 0.5, 3, lower.tail = FALSE)
  };
  for (const Case& c : cases) EXPECT_LT(Relative(ReturnF(c.df1, c.df2, c.p), c.f), 1e-12) << c.df1 << " " << c.df2 << " " << c.p;
  /* Beyond the largest double, as qf(1e-300, 3, 1, lower.tail = FALSE) is. */
  EXPECT_TRUE(std::isinf(ReturnF(3, 1, 1e-300)));
}

TEST(AccurateTails, PoissonAndBinomialDistributionsAndThePoissonQuantile) {
  struct PoissonCase { double mean; SInt32 k; double p; };
  const PoissonCase poisson[] = {
    {5, 2, 0.12465201948308116},  // ppois(2, 5)
    {0.5, 0, 0.60653065971263342},  // ppois(0, 0.5)
    {10, 30, 0.99999992016205341},  // ppois(30, 10)
    {1000, 900, 0.0006977673277963072},  // ppois(900, 1000)
    {1000, 1200, 0.9999999996115061},  // ppois(1200, 1000)
    {1e+06, 1000000, 0.50026596148628366},  // ppois(1e+06, 1e+06)
    {50, 3, 4.2691592051449351e-18},  // ppois(3, 50)
  };
  for (const PoissonCase& c : poisson) EXPECT_LT(Relative(ProbPoisson(c.mean, c.k, 0), c.p), 1e-13) << c.mean << " " << c.k;
  EXPECT_EQ(ProbPoisson(2, 40, 0), 1.0);  // ppois(40, 2)
  EXPECT_EQ(ProbPoisson(800, 10, 1), 0.0001);  // ppois(10, 800) is 0 to double precision
  struct BinomialCase { SInt32 n; double prob; SInt32 k; double p; };
  const BinomialCase binomial[] = {
    {50, 0.05, 0, 0.076944975276713304},  // pbinom(0, 50, 0.05)
    {100, 0.3, 10, 1.5555659316780454e-06},  // pbinom(10, 100, 0.3)
    {1000, 0.5, 400, 1.3642320780330136e-10},  // pbinom(400, 1000, 0.5)
    {20, 0.9, 5, 9.4813037199999708e-12},  // pbinom(5, 20, 0.9)
  };
  for (const BinomialCase& c : binomial) EXPECT_LT(Relative(ProbBinomial(c.n, c.prob, c.k, 0), c.p), 1e-13) << c.n << " " << c.k;
  EXPECT_LT(Relative(ProbFairBinomial(1000, 400, 0), 1.3642320780330136e-10), 1e-13);  // pbinom(400, 1000, 0.5)
  /* The continuous quantile, the x at which Q(x + 1, mean) reaches the
     probability. */
  struct QuantileCase { double mean, prob, x; };
  const QuantileCase quantiles[] = {
    {5, 0.5, 4.3293702682455928},  // uniroot(function(x) pgamma(5, x + 1, lower.tail = FALSE) - 0.5, c(0, 70), tol = 1e-15)
    {20, 0.9, 25.324144119795371},  // uniroot(function(x) pgamma(20, x + 1, lower.tail = FALSE) - 0.9, c(0, 220), tol = 1e-15)
    {0.5, 0.7, 0.20910457744205721},  // uniroot(function(x) pgamma(0.5, x + 1, lower.tail = FALSE) - 0.7, c(0, 25), tol = 1e-15)
    {100, 0.001, 70.076660166284256},  // uniroot(function(x) pgamma(100, x + 1, lower.tail = FALSE) - 0.001, c(0, 1020), tol = 1e-15)
    {100, 0.999, 131.78130039207227},  // uniroot(function(x) pgamma(100, x + 1, lower.tail = FALSE) - 0.999, c(0, 1020), tol = 1e-15)
    {3, 0.06, 0.10022941216746342},  // uniroot(function(x) pgamma(3, x + 1, lower.tail = FALSE) - 0.06, c(0, 50), tol = 1e-15)
    {10000, 0.0013499, 9700.8379968084682},  // uniroot(function(x) pgamma(10000, x + 1, lower.tail = FALSE) - 0.0013499, c(0, 100020), tol = 1e-15)
    {2, 0.2, 0.27021002499307495},  // uniroot(function(x) pgamma(2, x + 1, lower.tail = FALSE) - 0.2, c(0, 40), tol = 1e-15)
  };
  for (const QuantileCase& c : quantiles) EXPECT_LT(Relative(ReturnPoisson(c.mean, c.prob), c.x), 1e-12) << c.mean << " " << c.prob;
  EXPECT_EQ(ReturnPoisson(2, 0.1), 0.0);
  EXPECT_TRUE(IsMissingDouble(ReturnPoisson(2e8, 0.5)));
}
