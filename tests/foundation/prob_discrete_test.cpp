// Factorials, binomial coefficients, binomial and Poisson distributions and their inverses.
#include "foundation/prob_discrete.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/missing_values.h"
#include "probability.h"

/* References: exact sums with rational arithmetic, and 40-digit roots of the
   continuous distribution functions. */

TEST(DiscreteDistributions, FactorialsKeepTheirRanges) {
  EXPECT_EQ(factorial(12), 479001600u);
  EXPECT_EQ(factorial(13), UInt32(6227020800ull % 4294967296ull));
  EXPECT_EQ(factorial(0), 1u);
  EXPECT_EQ(factorial(-3), 1u);
  EXPECT_EQ(realFactorial(20), 2432902008176640000.0);
  EXPECT_NEAR(realFactorial(25) / 1.5511210043330985984e25, 1.0, 1e-13);
}

TEST(DiscreteDistributions, ChooseIsExactWithinThirtyTwoBitsAndMissingBeyond) {
  struct Case { SInt32 n, k, expected; };
  for (Case c : {Case{10, 3, 120}, Case{10, 7, 120}, Case{30, 15, 155117520}, Case{33, 16, 1166803110},
                 Case{40, 1, 40}, Case{5, 0, 1}, Case{5, 6, 0}, Case{5, -1, 0}}) {
    EXPECT_EQ(choose(c.n, c.k), c.expected) << c.n << " " << c.k;
  }
  EXPECT_TRUE(IsMissingLong(choose(34, 17)));
  EXPECT_TRUE(IsMissingLong(choose(100000, 50000)));
  EXPECT_NEAR(realChoose(50, 25) / 126410606437752.0, 1.0, 1e-12);
  EXPECT_EQ(realChoose(20, 10), 184756.0);
  EXPECT_EQ(realChoose(4, 5), 0.0);
}

TEST(DiscreteDistributions, BinomialAndPoissonDistributionFunctions) {
  EXPECT_DOUBLE_EQ(ProbBinomial(10, 0.5, 5, 0), 0.623046875);
  EXPECT_DOUBLE_EQ(ProbFairBinomial(10, 5, 0), 0.623046875);
  struct Case { SInt32 n; double p; SInt32 k; double expected; };
  for (Case c : {Case{20, 0.3, 6, 0.60800981220092400587}, Case{12, 0.25, 3, 0.64877861738204956055},
                 Case{13, 0.4, 5, 0.57439642337279993447}, Case{50, 0.1, 2, 0.11172875634634712474},
                 Case{100, 0.7, 65, 0.16285828837178737343}}) {
    EXPECT_NEAR(ProbBinomial(c.n, c.p, c.k, 0), c.expected, 2e-9) << c.n;
  }
  EXPECT_NEAR(ProbFairBinomial(20, 6, 0), 60460.0 / 1048576.0, 2e-9);
  EXPECT_EQ(ProbBinomial(10, 0, 3, 0), 1.0);
  EXPECT_EQ(ProbBinomial(10, 1, 3, 0), 0.0);
  EXPECT_EQ(ProbBinomial(10, 0.5, -1, 1), 0.0);
  EXPECT_TRUE(IsMissingDouble(ProbBinomial(10, 1.5, 3, 0)));
  EXPECT_TRUE(IsMissingDouble(ProbBinomial(0, 0.5, 0, 0)));
  /* P(X <= 0) for n = 15, p = 0.5 is 2^-15 = 0.0000305... */
  EXPECT_EQ(ProbBinomial(15, 0.5, 0, 1), 0.0001);
  EXPECT_EQ(ProbBinomial(10, 0.5, 5, 1), 0.623);

  struct PCase { double mean; SInt32 k; double expected; };
  for (PCase c : {PCase{3, 2, 0.42319008112684351532}, PCase{10, 5, 0.067085962879031782286},
                  PCase{0.5, 0, 0.6065306597126334236}, PCase{7.5, 12, 0.95733413246072508488},
                  PCase{100, 90, 0.17138511932176139971}}) {
    EXPECT_NEAR(ProbPoisson(c.mean, c.k, 0), c.expected, 3e-11) << c.mean;
  }
  /* Where the powers overflow or e^-mean underflows the sum still holds;
     references are 1 - P(k + 1, mean) to 40 digits. */
  for (PCase c : {PCase{100, 170, 0.999999999929142}, PCase{500, 600, 0.9999935713988818},
                  PCase{800, 810, 0.6466545470593679}}) {
    EXPECT_NEAR(ProbPoisson(c.mean, c.k, 0), c.expected, 1e-9) << c.mean << " " << c.k;
  }
  EXPECT_TRUE(IsMissingDouble(ProbPoisson(0, 2, 0)));
  EXPECT_TRUE(IsMissingDouble(ProbPoisson(2, -1, 0)));
}

TEST(DiscreteDistributions, InversesByBisection) {
  /* 0.9^10 reaches 0.3, so the root lies inside (0, 1):
     uniroot(function(x) 1 - pbeta(0.1, x, 11 - x) - 0.3, c(1e-12, 1), tol = 1e-15) */
  EXPECT_NEAR(ReturnBinomial(10, 0.1, 0.3), 0.88863389127720893, 1e-12);
  EXPECT_NEAR(ReturnBinomial(10, 0.5, 0.5), 5.5, 1e-5);
  EXPECT_NEAR(ReturnBinomial(20, 0.3, 0.8), 8.2044636456744038842, 1e-4);
  EXPECT_EQ(ReturnPoisson(2, 0.1), 0.0);
  EXPECT_NEAR(ReturnPoisson(5, 0.5), 4.3293702682455911941, 1e-4);
  EXPECT_NEAR(ReturnPoisson(20, 0.9), 25.324144119795372532, 1e-4);
  EXPECT_TRUE(IsMissingDouble(ReturnPoisson(2e8, 0.5)));
  EXPECT_TRUE(IsMissingDouble(ReturnPoisson(0, 0.5)));
  EXPECT_TRUE(IsMissingDouble(ReturnBinomial(10, 0.5, 1.0)));
}

TEST(DiscreteDistributions, BisectionStopsOnTheFunctionValueAndGivesUp) {
  auto identity = [](double x, void*) { return x; };
  EXPECT_NEAR(BisectQuantile(0.3, 0, 1, 1e-6, 1000, identity, nullptr), 0.3, 1e-6);
  /* A step function never comes within the tolerance of a value it jumps over. */
  auto step = [](double x, void*) { return x < 0.5 ? 0.0 : 1.0; };
  EXPECT_TRUE(IsMissingDouble(BisectQuantile(0.5, 0, 1, 1e-6, 1000, step, nullptr)));
  EXPECT_TRUE(IsMissingDouble(BisectQuantile(0.5, 0.6, 1, 1e-6, 1000, identity, nullptr)));
  EXPECT_TRUE(IsMissingDouble(BisectQuantile(0.5, 0, 0.4, 1e-6, 1000, identity, nullptr)));
  EXPECT_TRUE(IsMissingDouble(BisectQuantile(0.5, 0, 1, 1e-6, 1000, nullptr, nullptr)));
  BinomialContext context{10, 0.5};
  /* At whole x the extension equals P(X <= x - 1). */
  EXPECT_NEAR(BinomialCdfContinuous(6, &context), 0.623046875, 1e-9);
  double mean = 3;
  EXPECT_NEAR(PoissonCdfContinuous(2, &mean), 0.42319008112684351532, 3e-11);
}
