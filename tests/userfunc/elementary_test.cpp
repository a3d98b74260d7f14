// The elementary functions and constants: values against independent
// references (R), domains giving missing values, folding and the column
// answers, the argument sums and averages, and Box-Cox's begin/row/end.
#include <cfenv>
#include <string>

#include "userfunc_calls.h"

namespace {

using namespace nbtest;

const double kElemMissing = ReturnMissingExtended();
// This is pi to the precision of a double. The inverse functions are compared with it and with its
// half, and RadToDeg takes it as its argument.
constexpr double kPi = 3.141592653589793;

// There is no tolerance here, unlike in the distribution tests; ExpectClose derives it from the
// expected value.
struct ValueCase {
  const char* name;
  UserFunctionHandler handler;
  std::vector<Finger> args;
  double expected;
};

/* Within a few units in the last place; missing matches missing only. */
void ExpectClose(double actual, double expected) {
  // Missing is settled first, because the distance to a missing value says nothing.
  if (IsMissingExtended(expected)) {
    EXPECT_TRUE(IsMissingExtended(actual)) << actual;
  } else if (expected == 0 || std::fabs(expected) == 1e-12) {
    // A relative tolerance shrinks to nothing at 0, so zeros are compared exactly, sign included.
    // The value 1e-12 is exact too: for so small an x, ArcSin and Sinh differ from x by about x
    // cubed / 6, some 1.7e-37, far below the last digit of a double.
    EXPECT_TRUE(SameNumber(actual, expected)) << actual;
  } else {
    // The allowance grows with the value: 7.2e-13 for an expected 180, 4e-15 for 1.
    EXPECT_NEAR(actual, expected, std::fabs(expected) * 4e-15);
  }
}

/* Each case folds at the check and gives the same value row by row. */
void ExpectValues(const std::vector<ValueCase>& cases) {
  // This suits functions that fold constants and answer with an extended number. The argument sums
  // and Box-Cox refuse to fold and so have tests of their own.
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    HandlerCall row(kUserFunctionRow, c.args);
    EXPECT_EQ(row.Send(c.handler), 0);
    EXPECT_EQ(UInt32(row.result.type), kExtendedType);
    ExpectClose(row.Number(), c.expected);

    HandlerCall check(kUserFunctionCheck, c.args);
    EXPECT_EQ(check.Send(c.handler), kCheckConstant);
    ExpectClose(check.Number(), c.expected);
  }
}

TEST(Elementary, RoundingAbsoluteValueRootsAndLogarithms) {
  // Round takes ties to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -0.5 gives a negative
  // zero. The logarithms are missing at the edge of their domain instead of infinite. LogB(5, 1)
  // is missing because the logarithm of base 1 is 0 and would be the divisor. LogOdds is ln(p / (1
  // - p)), so 0.3 gives ln(0.3 / 0.7) = -0.8473, and both 0 and 1 are refused.
  ExpectValues({
      {"Abs(-2.5)", UserAbs, {Num(-2.5)}, 2.5},
      {"Round(2.5)", UserRound, {Num(2.5)}, 2},
      {"Round(3.5)", UserRound, {Num(3.5)}, 4},
      {"Round(-2.5)", UserRound, {Num(-2.5)}, -2},
      {"Round(2.6)", UserRound, {Num(2.6)}, 3},
      {"Round(-0.5)", UserRound, {Num(-0.5)}, -0.0},
      {"Trunc(-2.7)", UserTrunc, {Num(-2.7)}, -2},
      {"Floor(-2.5)", UserFloor, {Num(-2.5)}, -3},
      {"Ceil(-2.5)", UserCeil, {Num(-2.5)}, -2},
      {"Ceil(short 4)", UserCeil, {Short(4)}, 4},
      {"Sqrt(2)", UserSqrt, {Num(2)}, 1.4142135623730951},
      {"Sqrt(-1)", UserSqrt, {Num(-1)}, kElemMissing},
      {"Ln(2)", UserLn, {Num(2)}, 0.69314718055994529},
      {"Ln(0)", UserLn, {Num(0)}, kElemMissing},
      {"Log(2)", UserLog, {Num(2)}, 0.30102999566398120},
      {"Log(1000)", UserLog, {Num(1000)}, 3},
      {"LogB(8, 2)", UserLogB, {Num(8), Num(2)}, 3},
      {"LogB(5, 1)", UserLogB, {Num(5), Num(1)}, kElemMissing},
      {"Erf(0.5)", UserErf, {Num(0.5)}, 0.52049987781304652},
      {"Erf(-0.5)", UserErf, {Num(-0.5)}, -0.52049987781304652},
      {"LogOdds(0.5)", UserLogOdds, {Num(0.5)}, 0},
      {"LogOdds(0.3)", UserLogOdds, {Num(0.3)}, -0.84729786038720356},
      {"LogOdds(0)", UserLogOdds, {Num(0)}, kElemMissing},
      {"LogOdds(1)", UserLogOdds, {Num(1)}, kElemMissing},
      {"LogOdds(missing)", UserLogOdds, {MissingNum()}, kElemMissing},
  });
}

// Arguments outside the domain give missing values, as in ArcSin(2), and so do results too large
// for a double: Sinh(-800) would be about -1e347, where a double ends near 1.8e308.
TEST(Elementary, TrigonometricAndHyperbolicFunctionsAndTheirInverses) {
  // Several arguments sit where the textbook formulas lose digits, so simplifying a handler can
  // break them. For ArcSinh(-1e5), ln(x + sqrt(x * x + 1)) subtracts two numbers near 1e5 to leave
  // about 5e-6, and most digits are gone. Likewise (exp(x) - exp(-x)) / 2 at 1e-12 cancels nearly
  // everything.
  ExpectValues({
      {"Sin(1)", UserSin, {Num(1)}, 0.8414709848078965},
      {"Cos(1)", UserCos, {Num(1)}, 0.54030230586813977},
      {"Tan(1)", UserTan, {Num(1)}, 1.5574077246549023},
      {"Sec(1)", UserSec, {Num(1)}, 1.85081571768092545},
      {"Csc(1)", UserCsc, {Num(1)}, 1.18839510577812124},
      {"Cot(1)", UserCot, {Num(1)}, 0.64209261593433065},
      {"ArcSin(1e-12)", UserArcSin, {Num(1e-12)}, 1e-12},
      {"ArcSin(0.3)", UserArcSin, {Num(0.3)}, 0.30469265401539752},
      {"ArcSin(-0.99999999)", UserArcSin, {Num(-0.99999999)}, -1.57065490543818620},
      {"ArcSin(1)", UserArcSin, {Num(1)}, kPi / 2},
      {"ArcSin(2)", UserArcSin, {Num(2)}, kElemMissing},
      {"ArcCos(-0.4)", UserArcCos, {Num(-0.4)}, 1.98231317286238462},
      {"ArcCos(1)", UserArcCos, {Num(1)}, 0},
      {"ArcCos(-1)", UserArcCos, {Num(-1)}, kPi},
      {"ArcTan(3)", UserArcTan, {Num(3)}, 1.24904577239825443},
      {"ArcSec(3)", UserArcSec, {Num(3)}, 1.23095941734077474},
      {"ArcCsc(3)", UserArcCsc, {Num(3)}, 0.33983690945412193},
      {"ArcCsc(-3)", UserArcCsc, {Num(-3)}, -0.33983690945412193},
      {"ArcCsc(1)", UserArcCsc, {Num(1)}, kPi / 2},
      {"ArcCsc(0.5)", UserArcCsc, {Num(0.5)}, kElemMissing},
      {"ArcCot(3)", UserArcCot, {Num(3)}, 0.32175055439664219},
      {"Sinh(1e-12)", UserSinh, {Num(1e-12)}, 1e-12},
      {"Sinh(0.5)", UserSinh, {Num(0.5)}, 0.52109530549374738},
      {"Sinh(-20)", UserSinh, {Num(-20)}, -2.4258259770489514e+08},
      {"Sinh(12)", UserSinh, {Num(12)}, 81377.395706429845},
      {"Sinh(15)", UserSinh, {Num(15)}, 1634508.686235902365},
      {"Sinh(-800)", UserSinh, {Num(-800)}, kElemMissing},
      {"Cosh(0)", UserCosh, {Num(0)}, 1},
      {"Cosh(3)", UserCosh, {Num(3)}, 10.067661995777765},
      {"Cosh(12)", UserCosh, {Num(12)}, 81377.395712574071},
      {"Cosh(-15)", UserCosh, {Num(-15)}, 1634508.6862362083},
      {"Cosh(800)", UserCosh, {Num(800)}, kElemMissing},
      {"Tanh(0.7)", UserTanh, {Num(0.7)}, 0.60436777711716361},
      {"Tanh(-25)", UserTanh, {Num(-25)}, -1},
      {"ArcSinh(2)", UserArcSinh, {Num(2)}, 1.4436354751788103},
      {"ArcSinh(-1e5)", UserArcSinh, {Num(-1e5)}, -12.206072645555174},
      {"ArcCosh(1.5)", UserArcCosh, {Num(1.5)}, 0.96242365011920694},
      {"ArcCosh(1e8)", UserArcCosh, {Num(1e8)}, 19.113827924512311},
      {"ArcCosh(0.5)", UserArcCosh, {Num(0.5)}, kElemMissing},
      {"ArcTanh(0.5)", UserArcTanh, {Num(0.5)}, 0.54930614433405478},
      {"ArcTanh(-0.999999)", UserArcTanh, {Num(-0.999999)}, -7.2543286192476693},
      {"ArcTanh(1)", UserArcTanh, {Num(1)}, kElemMissing},
      {"DegToRad(180)", UserDegToRad, {Num(180)}, kPi},
      {"RadToDeg(pi)", UserRadToDeg, {Num(kPi)}, 180},
  });
}

// A missing argument is an ordinary input here: the row returns status 0 and a missing number.
// Argument counts are checked in the same loop, so each handler listed must take exactly one
// argument.
TEST(Elementary, EveryOneArgumentFunctionIsMissingForAMissingArgument) {
  const UserFunctionHandler handlers[] = {
      UserAbs, UserCeil, UserFloor, UserRound, UserTrunc, UserSqrt, UserLn, UserLog, UserErf,
      UserFactorial, UserLogOdds, UserSin, UserCos, UserTan, UserSec, UserCsc, UserCot,
      UserArcSin, UserArcCos, UserArcTan, UserArcSec, UserArcCsc, UserArcCot, UserSinh, UserCosh,
      UserTanh, UserArcSinh, UserArcCosh, UserArcTanh, UserDegToRad, UserRadToDeg};
  for (UserFunctionHandler h : handlers) {
    HandlerCall row(kUserFunctionRow, {MissingNum()});
    EXPECT_EQ(row.Send(h), 0);
    EXPECT_TRUE(IsMissingExtended(row.Number()));
    HandlerCall none(kUserFunctionCheck, {});
    EXPECT_EQ(none.Send(h), kCheckTooFewArguments);
    HandlerCall two(kUserFunctionCheck, {Num(1), Num(2)});
    EXPECT_EQ(two.Send(h), kCheckTooManyArguments);
    HandlerCall column(kUserFunctionCheck, {Column(7)});
    // Factorial and LogOdds answer a column with the other row-by-row status. A new handler that
    // does the same has to be added to this condition as well as to the list.
    EXPECT_EQ(column.Send(h), h == UserFactorial || h == UserLogOdds ? kCheckRowByRowToo : kCheckRowByRow);
  }
}

// Rounding under the current processor mode would go wrong here: upwards, 2.5 would become 3 and
// the floor of -2.5 would become -2; downwards, the ceiling of -2.5 would become -3. The handlers
// must give the usual results and also leave the caller's mode as they found it.
TEST(Elementary, RoundingIgnoresAndKeepsTheCurrentRoundingDirection) {
  const int directions[] = {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
  for (int direction : directions) {
    ASSERT_EQ(std::fesetround(direction), 0);
    HandlerCall round(kUserFunctionRow, {Num(2.5)});
    round.Send(UserRound);
    HandlerCall floor(kUserFunctionRow, {Num(-2.5)});
    floor.Send(UserFloor);
    HandlerCall ceil(kUserFunctionRow, {Num(-2.5)});
    ceil.Send(UserCeil);
    // The mode is read right after the three calls and set back to nearest before anything is
    // compared. Otherwise the comparisons, and every later test in the process, would run in the
    // changed mode.
    const int after = std::fegetround();
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(after, direction);
    EXPECT_EQ(round.Number(), 2);
    EXPECT_EQ(floor.Number(), -3);
    EXPECT_EQ(ceil.Number(), -2);
  }
}

TEST(Elementary, FactorialsAndCombinatoricsRoundTheirArgumentsToWholeNumbers) {
  // Arguments are rounded, not truncated: 3.2 gives 3! = 6, 3.7 gives 4! = 24, and
  // Combinations(10, 2.6) chooses 3 of 10, which is 120. Choosing more than there are is missing,
  // not 0. Permutations(200, 3) is 200 * 199 * 198 = 7880400; a quotient of factorials could not
  // deliver it, since 200! exceeds the range of a double.
  ExpectValues({
      {"Factorial(-1)", UserFactorial, {Num(-1)}, kElemMissing},
      {"Factorial(0)", UserFactorial, {Num(0)}, 1},
      {"Factorial(3.2)", UserFactorial, {Num(3.2)}, 6},
      {"Factorial(3.7)", UserFactorial, {Num(3.7)}, 24},
      {"Factorial(10)", UserFactorial, {Num(10)}, 3628800},
      {"Factorial(missing)", UserFactorial, {MissingNum()}, kElemMissing},
      {"Combinations(5, 2)", UserCombinations, {Num(5), Num(2)}, 10},
      {"Combinations(52, 5)", UserCombinations, {Num(52), Num(5)}, 2598960},
      {"Combinations(10, 2.6)", UserCombinations, {Num(10), Num(2.6)}, 120},
      {"Combinations(2, 5)", UserCombinations, {Num(2), Num(5)}, kElemMissing},
      {"Combinations(missing, 2)", UserCombinations, {MissingNum(), Num(2)}, kElemMissing},
      {"Permutations(5, 2)", UserPermutations, {Num(5), Num(2)}, 20},
      {"Permutations(200, 3)", UserPermutations, {Num(200), Num(3)}, 7880400},
      {"Permutations(5, 0)", UserPermutations, {Num(5), Num(0)}, 1},
      {"Permutations(5, -1)", UserPermutations, {Num(5), Num(-1)}, kElemMissing},
      {"Permutations(5, missing)", UserPermutations, {Num(5), MissingNum()}, kElemMissing},
  });
  // The column is tried once as the first and once as the second argument, as either must keep the
  // call from folding.
  HandlerCall column(kUserFunctionCheck, {Column(3), Num(2)});
  EXPECT_EQ(column.Send(UserCombinations), kCheckRowByRowToo);
  HandlerCall permutations(kUserFunctionCheck, {Num(5), Column(3)});
  EXPECT_EQ(permutations.Send(UserPermutations), kCheckRowByRowToo);
}

// These functions do not fold even when all arguments are constants, hence the separate loop
// instead of ExpectValues. The plain versions turn missing as soon as one argument is. The
// ignoring versions use the values present: the average of 1, missing and 3 is 4 / 2 = 2, not 4 /
// 3. With nothing present they give missing, not 0.
TEST(Elementary, SumsAndAveragesOfArgumentsAreComputedRowByRow) {
  struct Case {
    const char* name;
    UserFunctionHandler handler;
    std::vector<Finger> args;
    double expected;
  } const cases[] = {
      {"Sum(2, 3)", UserSum, {Num(2), Num(3)}, 5},
      {"Sum(short 2, 0.5, 1)", UserSum, {Short(2), Num(0.5), Num(1)}, 3.5},
      {"Sum(1, missing)", UserSum, {Num(1), MissingNum()}, kElemMissing},
      {"Average(1, 2, 6)", UserAverage, {Num(1), Num(2), Num(6)}, 3},
      {"Average(1, missing, 3)", UserAverage, {Num(1), MissingNum(), Num(3)}, kElemMissing},
      {"AverageIgnoreMissing(1, missing, 3)", UserAvgIgnoreMissing, {Num(1), MissingNum(), Num(3)}, 2},
      {"AverageIgnoreMissing(missing)", UserAvgIgnoreMissing, {MissingNum()}, kElemMissing},
      {"SumIgnoreMissing(1, missing, 3)", UserSumIgnoreMissing, {Num(1), MissingNum(), Num(3)}, 4},
      {"SumIgnoreMissing(missing, missing)", UserSumIgnoreMissing, {MissingNum(), MissingNum()}, kElemMissing},
      {"Sum(7)", UserSum, {Num(7)}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandlerCall check(kUserFunctionCheck, c.args);
    EXPECT_EQ(check.Send(c.handler), kCheckRowByRow);
    HandlerCall row(kUserFunctionRow, c.args);
    EXPECT_EQ(row.Send(c.handler), 0);
    EXPECT_TRUE(SameNumber(row.Number(), c.expected)) << row.Number();
  }
  // One argument is enough, as Sum(7) above shows, so an empty list is the count that must be
  // refused.
  for (UserFunctionHandler h : {UserSum, UserAverage, UserSumIgnoreMissing, UserAvgIgnoreMissing}) {
    HandlerCall none(kUserFunctionCheck, {});
    EXPECT_EQ(none.Send(h), kCheckTooFewArguments);
  }
}

// The constants give their value on the row message too, unlike Now, whose rows leave the result
// alone.
TEST(Elementary, ConstantsFoldAndRefuseArguments) {
  struct Case {
    UserFunctionHandler handler;
    UInt32 type;
    double value;
  } const cases[] = {
      {UserE, kExtendedType, 2.718281828459045},
      {UserPi, kExtendedType, kPi},
      {UserTrue, kShortType, 1},
      {UserFalse, kShortType, 0},
  };
  for (const Case& c : cases) {
    HandlerCall check(kUserFunctionCheck, {});
    EXPECT_EQ(check.Send(c.handler), kCheckConstant);
    EXPECT_EQ(UInt32(check.result.type), c.type);
    // True and False are shorts while E and Pi are extended numbers, so the type decides which
    // reader fits the result.
    EXPECT_EQ(c.type == kShortType ? double(check.Truth()) : check.Number(), c.value);
    HandlerCall row(kUserFunctionRow, {});
    EXPECT_EQ(row.Send(c.handler), 0);
    EXPECT_EQ(c.type == kShortType ? double(row.Truth()) : row.Number(), c.value);
    HandlerCall argument(kUserFunctionCheck, {Num(1)});
    EXPECT_EQ(argument.Send(c.handler), kCheckTooManyArguments);
  }
  HandlerCall attributes(kUserFunctionAttributes, {});
  attributes.Send(UserPi);
  EXPECT_EQ(attributes.message.precedence, 60);
  EXPECT_EQ(attributes.message.groups, UInt32(kGroupPreset | kGroupArithmetic));
}

// Lambda is fixed for a whole computation: begin takes it from its arguments and returns a state,
// each row uses that state, and end gives it up. The value is (x ^ lambda - 1) / lambda, so x =
// 2.5 with lambda 0.5 gives (1.58114 - 1) / 0.5 = 1.16228. At lambda 0, where this would divide by
// zero, it is ln(x), which is missing for x = -1.
TEST(Elementary, BoxCoxKeepsLambdaFromBeginToEnd) {
  struct Case {
    double x, lambda, expected;
  } const cases[] = {
      {2.5, 0.5, 1.1622776601683795},
      {2, -1.5, 0.43096440627115085},
      {2, 0, 0.69314718055994529},
      {-1, 0, kElemMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lambda);
    HandlerCall begin(kUserFunctionBegin, {Column(4), Num(c.lambda)});
    EXPECT_EQ(begin.Send(UserBoxCox), 0);
    // Without a state the row and end messages below would mean nothing, so the test stops here.
    ASSERT_NE(begin.message.state, 0u);

    HandlerCall row(kUserFunctionRow, {Num(c.x), Num(c.lambda)});
    // Each HandlerCall has a message of its own, so the state must be copied by hand from begin to
    // the row and to the end.
    row.message.state = begin.message.state;
    EXPECT_EQ(row.Send(UserBoxCox), 0);
    EXPECT_EQ(UInt32(row.result.type), kExtendedType);
    ExpectClose(row.Number(), c.expected);

    HandlerCall end(kUserFunctionEnd, {});
    end.message.state = begin.message.state;
    EXPECT_EQ(end.Send(UserBoxCox), 0);
    // End must clear the state in the message it was given. The copy in begin.message keeps the
    // old value and must not be used after this point.
    EXPECT_EQ(end.message.state, 0u);
  }
  // This row has had no begin. Lambda is passed as an argument and (2 - 1) / 1 would be 1, yet the
  // result must be missing: rows take lambda from the state, not from their arguments.
  HandlerCall stateless(kUserFunctionRow, {Num(2), Num(1)});
  EXPECT_EQ(stateless.Send(UserBoxCox), 0);
  EXPECT_TRUE(IsMissingExtended(stateless.Number()));
}

// Since lambda is read once at begin, it cannot vary by row, and a column in its place is refused
// with its position, 2. Constant arguments are not folded either; they are left to the rows, where
// a begin has supplied the state.
TEST(Elementary, BoxCoxRefusesAColumnLambdaAndNeverFolds) {
  HandlerCall columnLambda(kUserFunctionCheck, {Column(4), Column(5)});
  EXPECT_EQ(columnLambda.Send(UserBoxCox), kCheckWrongType);
  EXPECT_EQ(Read<SInt16>(columnLambda.result), 2);
  HandlerCall columnX(kUserFunctionCheck, {Column(4), Num(0.5)});
  EXPECT_EQ(columnX.Send(UserBoxCox), kCheckRowByRowToo);
  HandlerCall constants(kUserFunctionCheck, {Num(2), Num(0.5)});
  EXPECT_EQ(constants.Send(UserBoxCox), kCheckRowByRow);
  HandlerCall one(kUserFunctionCheck, {Num(2)});
  EXPECT_EQ(one.Send(UserBoxCox), kCheckTooFewArguments);
  HandlerCall help(kUserFunctionHelp, {});
  help.Send(UserBoxCox);
  EXPECT_EQ(help.message.helpNumber, 218);
}

}  // namespace
