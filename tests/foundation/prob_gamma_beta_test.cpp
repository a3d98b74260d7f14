// Log gamma and the incomplete beta and gamma functions within their published accuracy.
#include "foundation/prob_gamma_beta.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/missing_values.h"
#include "probability.h"

/* References: 40-digit evaluations of ln G, I_x(a, b) and P(a, x) from their
   definitions, and closed forms where they exist. */

/* The log-gamma series is shifted only to 7, where its four terms leave an
   error of about 2e-11; everything built on it inherits that. */
constexpr double kLogGammaAccuracy = 3e-11;

TEST(SpecialFunctions, LogGamma) {
  EXPECT_NEAR(loggamma(1.0), 0.0, kLogGammaAccuracy);
  EXPECT_NEAR(loggamma(2.0), 0.0, kLogGammaAccuracy);
  EXPECT_NEAR(loggamma(0.5), std::log(std::sqrt(M_PI)), kLogGammaAccuracy);
  struct Case { double x, expected; };
  for (Case c : {Case{3.7, 1.4280723266653881292}, Case{10, 12.801827480081469611},
                 Case{0.1, 2.252712651734205902}, Case{100.5, 361.43554046777762156}}) {
    EXPECT_NEAR(loggamma(c.x), c.expected, kLogGammaAccuracy) << c.x;
  }
  EXPECT_NEAR(LogBeta(2, 3), std::log(1.0 / 12), 3 * kLogGammaAccuracy);
}

TEST(SpecialFunctions, IncompleteBetaWithinItsPublishedAccuracy) {
  struct Case { double x, a, b, expected; };
  for (Case c : {Case{0.3, 2, 3, 0.3483}, Case{0.5, 2, 2, 0.5}, Case{0.9, 0.5, 0.5, 0.79516723530086657191},
                 Case{0.01, 5, 200, 0.05540973034281632489}, Case{0.7, 30.5, 12.25, 0.40522936411048459139},
                 Case{0.2, 1, 1, 0.2}, Case{0.999, 50, 2, 0.99876590960688291533}}) {
    EXPECT_NEAR(IncompleteBeta(c.x, c.a, c.b), c.expected, 2e-9) << c.x << " " << c.a << " " << c.b;
  }
  EXPECT_EQ(IncompleteBeta(0, 2, 3), 0.0);
  EXPECT_EQ(IncompleteBeta(1, 2, 3), 1.0);
  for (double bad : {IncompleteBeta(1.2, 2, 2), IncompleteBeta(0.5, 0, 2), IncompleteBeta(0.5, 2, -1),
                     IncompleteBeta(NAN, 2, 2), IncompleteBeta(0.5, INFINITY, 2)})
    EXPECT_TRUE(IsMissingDouble(bad));
}

TEST(SpecialFunctions, InverseIncompleteBetaRecoversTheArgument) {
  EXPECT_NEAR(InverseIncompleteBeta(2, 3, IncompleteBeta(0.3, 2, 3)), 0.3, 1e-8);
  struct Case { double a, b, alpha, expected; };
  for (Case c : {Case{2, 3, 0.3, 0.27238394207510534103}, Case{0.5, 0.5, 0.1, 0.024471741852423216636},
                 Case{5, 200, 0.95, 0.044305765668550886587}, Case{10, 10, 0.001, 0.18903711590479787626}}) {
    EXPECT_NEAR(InverseIncompleteBeta(c.a, c.b, c.alpha), c.expected, 1e-8) << c.a << " " << c.b;
  }
  EXPECT_EQ(InverseIncompleteBeta(2, 3, 0), 0.0);
  EXPECT_EQ(InverseIncompleteBeta(2, 3, 1), 1.0);
  EXPECT_TRUE(IsMissingDouble(InverseIncompleteBeta(2, 3, 1.5)));
  EXPECT_TRUE(IsMissingDouble(InverseIncompleteBeta(0, 3, 0.5)));
  /* A shape this small makes the series crawl; the search must end, and
     with the missing value rather than a number it never reached. */
  EXPECT_TRUE(IsMissingDouble(InverseIncompleteBeta(1e-6, 2, 0.5)));
}

TEST(SpecialFunctions, IncompleteGammaSeriesAndContinuedFraction) {
  EXPECT_EQ(IncompleteGamma(0, 2), 0.0);
  EXPECT_EQ(IncompleteGamma(2e8, 3), 1.0);
  EXPECT_NEAR(IncompleteGamma(1, 1), 1 - std::exp(-1.0), kLogGammaAccuracy);
  struct Case { double x, a, expected; };
  for (Case c : {Case{0.5, 3, 0.014387677966970686644}, Case{10, 3.5, 0.99443031692705442866},
                 Case{3, 20, 8.3144235881916988572e-11}, Case{50, 40, 0.93542963107886702424},
                 Case{0.001, 0.5, 0.035670591729679885417}, Case{200, 150, 0.99990321378005066423}}) {
    EXPECT_NEAR(IncompleteGamma(c.x, c.a), c.expected, kLogGammaAccuracy * c.expected) << c.x << " " << c.a;
  }
  EXPECT_TRUE(IsMissingDouble(IncompleteGamma(-1, 2)));
  EXPECT_TRUE(IsMissingDouble(IncompleteGamma(1, 0)));
}
