// Random-number functions: the shared seed and its sequence (checked against
// a Lehmer generator written here), the seed argument and the seeds that
// would stall the generator, each deviate's first values, the moments of
// the rejection methods over many rows against their textbook values, and
// the compile-time checks.
#include <algorithm>
#include <cmath>

#include "random_seed.h"
#include "userfunc_calls.h"

namespace {

using namespace nbtest;

constexpr double kM = 2147483647.0;

/* The generator as published: x <- 16807 x mod (2^31 - 1). */
struct Lehmer {
  double x;
  double Next() {
    x = std::fmod(16807.0 * x, kM);
    return x / kM;
  }
};

/* One evaluation: begin, `rows` rows, end; the row values. */
std::vector<double> Evaluate(UserFunctionHandler h, const std::vector<Finger>& args, int rows, bool truth = false) {
  HandlerCall call(kUserFunctionBegin, args);
  EXPECT_EQ(call.Send(h), 0);
  EXPECT_EQ(call.message.status, 0);
  std::vector<double> values;
  call.message.header.code = kUserFunctionRow;
  for (int i = 0; i < rows; ++i) {
    ClearFinger(&call.result);
    EXPECT_EQ(call.Send(h), 0);
    values.push_back(truth ? double(call.Truth()) : call.Number());
  }
  call.message.header.code = kUserFunctionEnd;
  EXPECT_EQ(call.Send(h), 0);
  EXPECT_EQ(call.message.state, 0u);
  return values;
}

double Mean(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  return s / double(v.size());
}

double Variance(const std::vector<double>& v) {
  const double m = Mean(v);
  double s = 0;
  for (double x : v) s += (x - m) * (x - m);
  return s / double(v.size() - 1);
}

class Random : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = GetSeedX(); }
  void TearDown() override { SetSeedX(saved_); }
  double saved_ = 0;
};

TEST_F(Random, RowsContinueOneSequenceAndASeedArgumentRestartsIt) {
  SetSeedX(12345);
  Lehmer g{12345};
  const std::vector<double> first = Evaluate(UserRandomUniform, {Num(0), Num(1)}, 3);
  const std::vector<double> second = Evaluate(UserRandomUniform, {Num(10), Num(20)}, 2);
  for (double v : first) EXPECT_EQ(v, g.Next());
  for (double v : second) EXPECT_EQ(v, 10 + 10 * g.Next());
  EXPECT_EQ(GetSeedX(), g.x);

  const std::vector<double> seeded = Evaluate(UserRandomUniform, {Num(0), Num(1), Num(777)}, 4);
  EXPECT_EQ(seeded, Evaluate(UserRandomUniform, {Num(0), Num(1), Num(777)}, 4));
  Lehmer h{777};
  for (double v : seeded) EXPECT_EQ(v, h.Next());
  EXPECT_NE(Evaluate(UserRandomUniform, {Num(0), Num(1)}, 4), seeded) << "without a seed the sequence goes on";
}

TEST_F(Random, SeedsThatStallTheGeneratorAreRefusedWhenCompiled) {
  struct Case {
    const char* name;
    UserFunctionHandler handler;
    std::vector<Finger> args;
    SInt32 status;
    SInt16 position;
  };
  const Case cases[] = {
      {"seed 0", UserRandomUniform, {Num(0), Num(1), Num(0)}, kCheckWrongType, 3},
      {"seed 2^31 - 1", UserRandomExponential, {Num(1), Num(kM)}, kCheckWrongType, 2},
      {"seed 2 (2^31 - 1)", UserRandomGaussian, {Num(0), Num(1), Num(2 * kM)}, kCheckWrongType, 3},
      {"seed -(2^31 - 1)", UserRandomT, {Num(3), Num(-kM)}, kCheckWrongType, 2},
      {"missing seed", UserRandomPoisson, {Num(3), MissingNum()}, kCheckWrongType, 2},
      {"seed 1", UserRandomUniform, {Num(0), Num(1), Num(1)}, kCheckRowByRow, 0},
      {"seed -5", UserRandomUniform, {Num(0), Num(1), Num(-5)}, kCheckRowByRow, 0},
      {"a column as the mean", UserRandomGaussian, {Column(5), Num(1)}, kCheckWrongType, 1},
      {"a sub-expression as the sd", UserRandomGaussian, {Num(0), SubExpression()}, kCheckWrongType, 2},
      {"a column as the seed", UserRandomGamma, {Num(2), Column(5)}, kCheckWrongType, 2},
      {"Normal of one", UserRandomGaussian, {Num(0)}, kCheckTooFewArguments, 0},
      {"Normal of four", UserRandomGaussian, {Num(0), Num(1), Num(1), Num(1)}, kCheckTooManyArguments, 0},
      {"ChiSquare of none", UserRandomChiSquare, {}, kCheckTooFewArguments, 0},
      {"ChiSquare of three", UserRandomChiSquare, {Num(1), Num(1), Num(1)}, kCheckTooManyArguments, 0},
      {"Inclusion 150", UserRandomInclusion, {Num(150)}, kCheckWrongType, 1},
      {"Inclusion -1", UserRandomInclusion, {Num(-1)}, kCheckWrongType, 1},
      {"Inclusion missing", UserRandomInclusion, {MissingNum()}, kCheckWrongType, 1},
      {"Inclusion 30", UserRandomInclusion, {Num(30)}, kCheckRowByRowToo, 0},
      {"constants never fold", UserRandomBeta, {Num(2), Num(3)}, kCheckRowByRow, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandlerCall check(kUserFunctionCheck, c.args);
    EXPECT_EQ(check.Send(c.handler), c.status);
    if (c.status == kCheckWrongType) {
      EXPECT_EQ(check.Truth(), c.position);
    }
  }

  /* A negative seed starts where its residue does. */
  Evaluate(UserRandomUniform, {Num(0), Num(1), Num(-5)}, 0);
  EXPECT_EQ(GetSeedX(), kM - 5);
}

TEST_F(Random, DeviatesFollowTheirDefinitions) {
  SetSeedX(4711);
  Lehmer g{4711};
  /* Box-Muller: a pair per two rows, the angle's deviate first. */
  const std::vector<double> normal = Evaluate(UserRandomGaussian, {Num(10), Num(2)}, 2);
  const double angle = 6.283185307179586 * g.Next();
  const double r = std::sqrt(-2 * std::log(g.Next())) * 2;
  EXPECT_DOUBLE_EQ(normal[0], 10 + r * std::cos(angle));
  EXPECT_DOUBLE_EQ(normal[1], 10 + r * std::sin(angle));

  const std::vector<double> exponential = Evaluate(UserRandomExponential, {Num(2)}, 2);
  for (double v : exponential) EXPECT_DOUBLE_EQ(v, -std::log(g.Next()) / 2);

  const std::vector<double> chi2 = Evaluate(UserRandomChiSquare, {Num(2)}, 1);
  EXPECT_DOUBLE_EQ(chi2[0], -2 * std::log(g.Next()));
  const std::vector<double> chi1 = Evaluate(UserRandomChiSquare, {Num(1)}, 1);
  const double a1 = 6.283185307179586 * g.Next();
  EXPECT_DOUBLE_EQ(chi1[0], -2 * std::log(g.Next()) * std::cos(a1) * std::cos(a1));
  EXPECT_EQ(GetSeedX(), g.x) << "df 2 draws one deviate, df 1 two";

  const std::vector<double> gamma = Evaluate(UserRandomGamma, {Num(3)}, 1);
  const double u1 = g.Next(), u2 = g.Next(), u3 = g.Next();
  EXPECT_DOUBLE_EQ(gamma[0], -std::log(u1 * u2 * u3));

  /* p = 0.7 counts failures with q = 0.3. */
  const std::vector<double> binomial = Evaluate(UserRandomBinomial, {Num(10), Num(0.7)}, 1);
  int failures = 0;
  for (int i = 0; i < 10; ++i) failures += g.Next() < 0.3 ? 1 : 0;
  EXPECT_EQ(binomial[0], 10 - failures);

  const std::vector<double> poisson = Evaluate(UserRandomPoisson, {Num(3)}, 1);
  double t = 1, k = -1;
  do {
    k += 1;
    t *= g.Next();
  } while (t > std::exp(-3.0));
  EXPECT_EQ(poisson[0], k);

  const std::vector<double> dice = Evaluate(UserRandomUniformInt, {Num(1), Num(6)}, 600);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(dice[i], std::nearbyint(0.500001 + 5.999998 * g.Next()));
  for (int face = 1; face <= 6; ++face) EXPECT_NE(std::count(dice.begin(), dice.end(), face), 0) << face;
  for (double v : dice) EXPECT_TRUE(v >= 1 && v <= 6 && v == std::floor(v)) << v;
}

TEST_F(Random, DegenerateAndRefusedParameters) {
  SetSeedX(99);
  for (double v : Evaluate(UserRandomUniform, {Num(5), Num(5)}, 3)) EXPECT_EQ(v, 5);
  for (double v : Evaluate(UserRandomGaussian, {Num(10), Num(0)}, 3)) EXPECT_EQ(v, 10);
  EXPECT_EQ(GetSeedX(), 99) << "a zero width or sd draws nothing";

  struct Case {
    const char* name;
    UserFunctionHandler handler;
    std::vector<Finger> args;
  };
  const Case refused[] = {
      {"high below low", UserRandomUniform, {Num(5), Num(4)}},
      {"a = 0.4 rounds to 0", UserRandomBeta, {Num(0.4), Num(1)}},
      {"n = 0", UserRandomBinomial, {Num(0), Num(0.5)}},
      {"p above 1", UserRandomBinomial, {Num(5), Num(1.5)}},
      {"df 0", UserRandomChiSquare, {Num(0)}},
      {"rate 0", UserRandomExponential, {Num(0)}},
      {"df2 0", UserRandomF, {Num(3), Num(0)}},
      {"order 0", UserRandomGamma, {Num(0)}},
      {"sd below 0", UserRandomGaussian, {Num(0), Num(-1)}},
      {"missing sd", UserRandomGaussian, {Num(0), MissingNum()}},
      {"mean 0", UserRandomPoisson, {Num(0)}},
      {"missing df", UserRandomT, {MissingNum()}},
      {"high below low, integers", UserRandomUniformInt, {Num(6), Num(1)}},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    for (double v : Evaluate(c.handler, c.args, 2)) EXPECT_TRUE(IsMissingExtended(v));
  }
  EXPECT_EQ(GetSeedX(), 99) << "refused parameters draw nothing";
  /* A missing mean takes part in no check: it flows into every value. */
  for (double v : Evaluate(UserRandomGaussian, {MissingNum(), Num(1)}, 2)) EXPECT_TRUE(IsMissingExtended(v));
}

TEST_F(Random, InclusionFollowsItsPercentage) {
  for (double v : Evaluate(UserRandomInclusion, {Num(0)}, 50, true)) EXPECT_EQ(v, 0);
  for (double v : Evaluate(UserRandomInclusion, {Num(100)}, 50, true)) EXPECT_EQ(v, 1);
  /* 50 percent has the threshold 0, which must not read as refused. */
  const std::vector<double> half = Evaluate(UserRandomInclusion, {Num(50)}, 4000, true);
  for (double v : half) EXPECT_TRUE(v == 0 || v == 1);
  EXPECT_NEAR(Mean(half), 0.5, 0.04);
  EXPECT_NEAR(Mean(Evaluate(UserRandomInclusion, {Num(20)}, 4000, true)), 0.2, 0.04);
}

TEST_F(Random, MomentsOfTheDistributions) {
  SetSeedX(20261214);
  constexpr int kRows = 4000;
  struct Case {
    const char* name;
    UserFunctionHandler handler;
    std::vector<Finger> args;
    double mean;
    double variance;
  };
  /* Textbook moments; the tolerance is four standard errors of the mean. */
  const Case cases[] = {
      {"Normal(10, 2)", UserRandomGaussian, {Num(10), Num(2)}, 10, 4},
      {"Exponential(2)", UserRandomExponential, {Num(2)}, 0.5, 0.25},
      {"ChiSquare(3)", UserRandomChiSquare, {Num(3)}, 3, 6},
      {"Gamma(3)", UserRandomGamma, {Num(3)}, 3, 3},
      {"Gamma(8), rejection", UserRandomGamma, {Num(8)}, 8, 8},
      {"Poisson(4)", UserRandomPoisson, {Num(4)}, 4, 4},
      {"Poisson(50), rejection", UserRandomPoisson, {Num(50)}, 50, 50},
      {"Binomial(20, 0.3)", UserRandomBinomial, {Num(20), Num(0.3)}, 6, 4.2},
      {"Binomial(200, 0.002)", UserRandomBinomial, {Num(200), Num(0.002)}, 0.4, 0.3992},
      {"Binomial(100, 0.6), rejection", UserRandomBinomial, {Num(100), Num(0.6)}, 60, 24},
      {"Beta(2, 3)", UserRandomBeta, {Num(2), Num(3)}, 0.4, 0.04},
      {"F(5, 10)", UserRandomF, {Num(5), Num(10)}, 1.25, 1.3541666666666667},
      {"T(5)", UserRandomT, {Num(5)}, 0, 5.0 / 3},
      {"Uniform(2, 4)", UserRandomUniform, {Num(2), Num(4)}, 3, 1.0 / 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> v = Evaluate(c.handler, c.args, kRows);
    EXPECT_NEAR(Mean(v), c.mean, 4 * std::sqrt(c.variance / kRows));
    EXPECT_NEAR(Variance(v), c.variance, 0.15 * c.variance);
  }
}

TEST_F(Random, Attributes) {
  struct Case {
    UserFunctionHandler handler;
    SInt16 help;
    UInt32 groups;
  };
  const Case cases[] = {
      {UserRandomBeta, 231, kGroupRandom},       {UserRandomGaussian, 210, kGroupRandom},
      {UserRandomUniform, 209, kGroupRandom},    {UserRandomUniformInt, 242, kGroupRandom},
      {UserRandomInclusion, 191, kGroupRandomInclusion},
  };
  for (const Case& c : cases) {
    HandlerCall attr(kUserFunctionAttributes, {});
    EXPECT_EQ(attr.Send(c.handler), 0);
    EXPECT_EQ(attr.message.groups, c.groups);
    EXPECT_EQ(attr.message.flags, 0u);
    EXPECT_EQ(attr.message.precedence, kDefaultPrecedence);
    HandlerCall help(kUserFunctionHelp, {});
    help.Send(c.handler);
    EXPECT_EQ(help.message.helpNumber, c.help);
  }
}

}  // namespace
