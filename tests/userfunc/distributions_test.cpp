// The distribution functions: lower-tail probabilities and quantiles
// against independent references (R), the domain rules that give missing
// values, folding and the argument counts.
#include "userfunc_calls.h"

namespace {

using namespace nbtest;

const double kDistMissing = ReturnMissingExtended();

// Distribution values come from numerical approximations of differing quality, so each case
// carries its own tolerance. It is absolute, not relative to the expected value.
struct Case {
  const char* name;
  UserFunctionHandler handler;
  std::vector<Finger> args;
  double expected;
  double tolerance; /* 0: the same bits */
};

// Every case runs through both the check and the row message, and both must succeed. Parameters
// outside a function's domain therefore fold into a missing constant and are no compile error.
// Column arguments do not belong in these tables, as they would not fold.
void ExpectDistValues(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandlerCall check(kUserFunctionCheck, c.args);
    EXPECT_EQ(check.Send(c.handler), kCheckConstant);
    HandlerCall row(kUserFunctionRow, c.args);
    EXPECT_EQ(row.Send(c.handler), 0);
    EXPECT_EQ(UInt32(row.result.type), kExtendedType);
    for (double actual : {check.Number(), row.Number()}) {
      // A missing expectation goes to SameNumber whatever its tolerance, because a missing value
      // has no distance to another number. With tolerance 0 even the sign of zero matters, as for
      // ReturnT(0.5, 5), which is expected to be -0.0.
      if (c.tolerance == 0 || IsMissingExtended(c.expected)) {
        EXPECT_TRUE(SameNumber(actual, c.expected)) << actual;
      } else {
        EXPECT_NEAR(actual, c.expected, c.tolerance);
      }
    }
  }
}

// A point below the support is a valid question with the answer 0, as in ProbF(-1, 3, 10) and
// ProbBinomial(-1, 3, 0.5). An impossible parameter gives a missing value instead: a standard
// deviation of 0, no degrees of freedom, a probability of 1.5.
TEST(Distributions, CumulativeProbabilities) {
  // Degrees of freedom are rounded to whole numbers: ProbChiSquare(7.5, 3.6) must equal the result
  // for 4. The binomial sums the terms from 0 up to its first argument: for (2, 5, 0.3) that is
  // 0.16807 + 0.36015 + 0.3087 = 0.83692.
  ExpectDistValues({
      {"ProbNormal(0, 0, 1)", UserProbNormal, {Num(0), Num(0), Num(1)}, 0.5, 0},
      {"ProbNormal(1.96, 0, 1)", UserProbNormal, {Num(1.96), Num(0), Num(1)}, 0.975002104851779627, 1e-9},
      {"ProbNormal(-1.3, 2, 3)", UserProbNormal, {Num(-1.3), Num(2), Num(3)}, 0.135666060946382727, 1e-9},
      {"ProbNormal(1, 0, 0)", UserProbNormal, {Num(1), Num(0), Num(0)}, kDistMissing, 0},
      {"ProbNormal(1, 0, missing)", UserProbNormal, {Num(1), Num(0), MissingNum()}, kDistMissing, 0},
      {"ProbNormal(missing, 0, 1)", UserProbNormal, {MissingNum(), Num(0), Num(1)}, kDistMissing, 0},
      {"Probt(0, 5)", UserProbt, {Num(0), Num(5)}, 0.5, 0},
      {"Probt(2, 5)", UserProbt, {Num(2), Num(5)}, 0.949030260585070895, 1e-9},
      {"Probt(-2, 5)", UserProbt, {Num(-2), Num(5)}, 1 - 0.949030260585070895, 1e-9},
      {"Probt(-1.5, 12)", UserProbt, {Num(-1.5), Num(12)}, 0.079728751756603503, 1e-9},
      {"Probt(2, 0)", UserProbt, {Num(2), Num(0)}, kDistMissing, 0},
      {"Probt(missing, 5)", UserProbt, {MissingNum(), Num(5)}, kDistMissing, 0},
      {"ProbF(0, 3, 10)", UserProbF, {Num(0), Num(3), Num(10)}, 0, 0},
      {"ProbF(2, 3, 10)", UserProbF, {Num(2), Num(3), Num(10)}, 0.821992592624824603, 1e-9},
      {"ProbF(0.5, 4, 7)", UserProbF, {Num(0.5), Num(4), Num(7)}, 0.262313509367348818, 1e-9},
      {"ProbF(-1, 3, 10)", UserProbF, {Num(-1), Num(3), Num(10)}, 0, 0},
      {"ProbF(2, 0, 10)", UserProbF, {Num(2), Num(0), Num(10)}, kDistMissing, 0},
      {"ProbF(2, 3, missing)", UserProbF, {Num(2), Num(3), MissingNum()}, kDistMissing, 0},
      {"ProbChiSquare(3, 1)", UserProbChiSquare, {Num(3), Num(1)}, 0.916735483336449386, 1e-9},
      {"ProbChiSquare(7.5, 4)", UserProbChiSquare, {Num(7.5), Num(4)}, 0.888290707183956751, 1e-9},
      {"ProbChiSquare(7.5, 3.6)", UserProbChiSquare, {Num(7.5), Num(3.6)}, 0.888290707183956751, 1e-9},
      {"ProbChiSquare(0, 3)", UserProbChiSquare, {Num(0), Num(3)}, 0, 0},
      {"ProbChiSquare(3, 0)", UserProbChiSquare, {Num(3), Num(0)}, kDistMissing, 0},
      {"ProbChiSquare(missing, 3)", UserProbChiSquare, {MissingNum(), Num(3)}, kDistMissing, 0},
      {"ProbBinomial(2, 5, 0.3)", UserProbBinomial, {Num(2), Num(5), Num(0.3)}, 0.83692, 1e-12},
      {"ProbBinomial(7, 20, 0.45)", UserProbBinomial, {Num(7), Num(20), Num(0.45)}, 0.252005862773563072, 1e-11},
      {"ProbBinomial(3, 3, 0.5)", UserProbBinomial, {Num(3), Num(3), Num(0.5)}, 1, 0},
      {"ProbBinomial(-1, 3, 0.5)", UserProbBinomial, {Num(-1), Num(3), Num(0.5)}, 0, 0},
      {"ProbBinomial(1, 3, 1.5)", UserProbBinomial, {Num(1), Num(3), Num(1.5)}, kDistMissing, 0},
      {"ProbBinomial(missing, 3, 0.5)", UserProbBinomial, {MissingNum(), Num(3), Num(0.5)}, kDistMissing, 0},
  });
}

// Probabilities of 0 and 1 mostly lie outside the domain, since the normal and t quantiles there
// would be infinite. F and chi-square treat 0 differently although both distributions start at 0:
// ReturnF(0, 3, 10) is 0, ReturnChiSquare(0, 3) is missing. Keep that difference when changing
// either.
TEST(Distributions, Quantiles) {
  // The normal quantile is found for the standard distribution and then scaled, so its error grows
  // with the deviation: ReturnNormal(0.1, 5, 2) is 5 + 2 * (-1.28155) = 2.4369 and is allowed 2 *
  // 4.5e-4 = 9e-4. The t, F and chi-square quantiles are held to much tighter bounds.
  ExpectDistValues({
      /* The normal quantile is a rational approximation good to 4.5e-4. */
      {"ReturnNormal(0.975, 0, 1)", UserReturnNormal, {Num(0.975), Num(0), Num(1)}, 1.95996398454005361, 4.5e-4},
      {"ReturnNormal(0.1, 5, 2)", UserReturnNormal, {Num(0.1), Num(5), Num(2)}, 2.43689686891079837, 9e-4},
      {"ReturnNormal(0, 0, 1)", UserReturnNormal, {Num(0), Num(0), Num(1)}, kDistMissing, 0},
      {"ReturnNormal(1, 0, 1)", UserReturnNormal, {Num(1), Num(0), Num(1)}, kDistMissing, 0},
      {"ReturnNormal(0.5, 0, 0)", UserReturnNormal, {Num(0.5), Num(0), Num(0)}, kDistMissing, 0},
      {"ReturnNormal(missing, 0, 1)", UserReturnNormal, {MissingNum(), Num(0), Num(1)}, kDistMissing, 0},
      {"ReturnT(0.5, 5)", UserReturnt, {Num(0.5), Num(5)}, -0.0, 0},
      {"ReturnT(0.975, 5)", UserReturnt, {Num(0.975), Num(5)}, 2.57058183563631371, 1e-7},
      {"ReturnT(0.025, 5)", UserReturnt, {Num(0.025), Num(5)}, -2.57058183563631504, 1e-7},
      {"ReturnT(0.9, 12)", UserReturnt, {Num(0.9), Num(12)}, 1.35621733402320599, 1e-7},
      {"ReturnT(0, 5)", UserReturnt, {Num(0), Num(5)}, kDistMissing, 0},
      {"ReturnT(0.9, 0)", UserReturnt, {Num(0.9), Num(0)}, kDistMissing, 0},
      {"ReturnT(missing, 5)", UserReturnt, {MissingNum(), Num(5)}, kDistMissing, 0},
      {"ReturnF(0.95, 3, 10)", UserReturnF, {Num(0.95), Num(3), Num(10)}, 3.70826481904684258, 1e-7},
      {"ReturnF(0.3, 4, 7)", UserReturnF, {Num(0.3), Num(4), Num(7)}, 0.55925082114159497, 1e-7},
      {"ReturnF(0, 3, 10)", UserReturnF, {Num(0), Num(3), Num(10)}, 0, 0},
      {"ReturnF(1, 3, 10)", UserReturnF, {Num(1), Num(3), Num(10)}, kDistMissing, 0},
      {"ReturnF(0.5, 3, 0)", UserReturnF, {Num(0.5), Num(3), Num(0)}, kDistMissing, 0},
      {"ReturnChiSquare(0.95, 3)", UserReturnChiSquare, {Num(0.95), Num(3)}, 7.81472790325117916, 1e-6},
      {"ReturnChiSquare(0.2, 10)", UserReturnChiSquare, {Num(0.2), Num(10)}, 6.17907925603939123, 1e-6},
      {"ReturnChiSquare(0, 3)", UserReturnChiSquare, {Num(0), Num(3)}, kDistMissing, 0},
      {"ReturnChiSquare(1, 3)", UserReturnChiSquare, {Num(1), Num(3)}, kDistMissing, 0},
      {"ReturnChiSquare(0.5, missing)", UserReturnChiSquare, {Num(0.5), MissingNum()}, kDistMissing, 0},
  });
}

// The handlers share one contract: the exact number of arguments, row-by-row evaluation as soon as
// a column is involved, and the same groups and precedence. A new distribution function needs only
// a line in the table with its argument count.
TEST(Distributions, ColumnsAreEvaluatedRowByRowAndEveryArgumentMustBeGiven) {
  struct CountCase {
    const char* name;
    UserFunctionHandler handler;
    SInt16 arguments;
  } const functions[] = {
      {"ProbBinomial", UserProbBinomial, 3}, {"ProbChiSquare", UserProbChiSquare, 2},
      {"ProbF", UserProbF, 3},               {"ProbNormal", UserProbNormal, 3},
      {"Probt", UserProbt, 2},               {"ReturnChiSquare", UserReturnChiSquare, 2},
      {"ReturnF", UserReturnF, 3},           {"ReturnNormal", UserReturnNormal, 3},
      {"ReturnT", UserReturnt, 2},
  };
  for (const CountCase& f : functions) {
    SCOPED_TRACE(f.name);
    // The same vector is reused at three lengths. For ProbF it is column, 1, 1, then column, 1,
    // and at last column, 1, 1, 1.
    std::vector<Finger> args(size_t(f.arguments), Num(1));
    args[0] = Column(9);
    HandlerCall column(kUserFunctionCheck, args);
    EXPECT_EQ(column.Send(f.handler), kCheckRowByRow);
    // The column stays in first place while the count is wrong, so these two checks also show that
    // a wrong count is reported ahead of the row-by-row answer.
    args.pop_back();
    HandlerCall fewer(kUserFunctionCheck, args);
    EXPECT_EQ(fewer.Send(f.handler), kCheckTooFewArguments);
    // Two values go back in: the first restores the right count, the second makes it one too many.
    args.push_back(Num(1));
    args.push_back(Num(1));
    HandlerCall more(kUserFunctionCheck, args);
    EXPECT_EQ(more.Send(f.handler), kCheckTooManyArguments);
    HandlerCall attributes(kUserFunctionAttributes, {});
    attributes.Send(f.handler);
    // Both bits are expected and no others; the date functions, by contrast, report their group
    // without kGroupPreset.
    EXPECT_EQ(attributes.message.groups, UInt32(kGroupPreset | kGroupDistributions));
    EXPECT_EQ(attributes.message.precedence, kDefaultPrecedence);
  }
}

// The t distribution is symmetric about 0, so the lower tails at t and -t must sum to 1. This
// needs no reference values and can be held to 1e-14, where the comparisons with references above
// allow 1e-9. It catches a difference between the branches for positive and negative arguments.
TEST(Distributions, TheTwoTailsOfTAddUpToOne) {
  for (double t : {0.3, 1.0, 2.7, 6.0}) {
    HandlerCall upper(kUserFunctionRow, {Num(t), Num(5)});
    upper.Send(UserProbt);
    HandlerCall lower(kUserFunctionRow, {Num(-t), Num(5)});
    lower.Send(UserProbt);
    EXPECT_NEAR(upper.Number() + lower.Number(), 1, 1e-14) << t;
  }
}

}  // namespace
