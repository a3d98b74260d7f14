// The arithmetic operators and Div, Mod and Remainder: computations with
// missing values and the integer-division edge cases, folding at the
// compile-time check, the reductions to a column, counts and refused types.
#include <cmath>
#include <limits>
#include <string>

#include "support/pascal_text.h"
#include "userfunc_calls.h"

namespace {

using namespace nbtest;

// Expected values equal to this constant are compared through SameNumber, which by the note on
// Computed accepts any missing value, so a handler need not return this exact one.
const double kMissing = ReturnMissingExtended();
const double kInf = std::numeric_limits<double>::infinity();

struct Computed {
  const char* name;
  UserFunctionHandler handler;
  std::vector<Finger> args;
  double expected; /* kMissing: any missing value */
  // The status is that of the row message. The check test derives its own expectation from it: 0
  // means the call folds, anything else means the compile-time check fails.
  SInt32 status;
};

// Both tests below run this one table, so a row added here must hold for the row message and for
// folding alike. It therefore suits calls whose arguments are constants; columns have their own
// table further down.
std::vector<Computed> ComputedCases() {
  // Div truncates towards zero, so -7 / 2 = -3.5 gives -3 and not -4, and its quotient must fit a
  // signed 32-bit integer: 2147483647 passes, 2147483648 is missing. Mod has no such limit and
  // takes the sign of the dividend: -7 - 3 * (-2) = -1. Remainder uses the nearest quotient, ties
  // to even: 5 / 2 = 2.5 goes to 2 and leaves 1, while 7 / 2 = 3.5 goes to 4 and leaves -1. A zero
  // or missing divisor makes Mod fail, but Remainder(7, 0) is just missing.
  return {
      {"2 + 3", UserPlus, {Num(2), Num(3)}, 5, 0},
      {"short 2 + 0.5", UserPlus, {Short(2), Num(0.5)}, 2.5, 0},
      {"missing + 1", UserPlus, {MissingNum(), Num(1)}, kMissing, 0},
      {"missing short + 1", UserPlus, {MissingOf(kShortType), Num(1)}, kMissing, 0},
      {"2 - 5", UserMinus, {Num(2), Num(5)}, -3, 0},
      {"2.5 * 4", UserTimes, {Num(2.5), Num(4)}, 10, 0},
      {"0 * missing", UserTimes, {Num(0), MissingNum()}, kMissing, 0},
      {"1 / 4", UserDivide, {Num(1), Num(4)}, 0.25, 0},
      {"1 / 0", UserDivide, {Num(1), Num(0)}, kMissing, 0},
      {"0 / 0", UserDivide, {Num(0), Num(0)}, kMissing, 0},
      {"2 ^ 9", UserPower, {Num(2), Num(9)}, 512, 0},
      {"2 ^ -1", UserPower, {Num(2), Num(-1)}, 0.5, 0},
      {"-8 ^ 0.5", UserPower, {Num(-8), Num(0.5)}, kMissing, 0},
      {"10 ^ 400", UserPower, {Num(10), Num(400)}, kMissing, 0},
      {"-3", UserUnaryMinus, {Num(3)}, -3, 0},
      {"-missing", UserUnaryMinus, {MissingNum()}, kMissing, 0},
      {"Div(-7, 2)", UserDiv, {Num(-7), Num(2)}, -3, 0},
      {"Div(7, 2)", UserDiv, {Num(7), Num(2)}, 3, 0},
      {"Div(-1, 2)", UserDiv, {Num(-1), Num(2)}, 0, 0},
      {"Div(7.5, -2.5)", UserDiv, {Num(7.5), Num(-2.5)}, -3, 0},
      {"Div(7, 0)", UserDiv, {Num(7), Num(0)}, kMissing, 0},
      {"Div(missing, 2)", UserDiv, {MissingNum(), Num(2)}, kMissing, 0},
      {"Div(2, missing)", UserDiv, {Num(2), MissingNum()}, kMissing, 0},
      {"Div(-2^31, 1)", UserDiv, {Num(-2147483648.0), Num(1)}, -2147483648.0, 0},
      {"Div(2^31 - 1, 1)", UserDiv, {Num(2147483647.0), Num(1)}, 2147483647.0, 0},
      {"Div(2^31, 1)", UserDiv, {Num(2147483648.0), Num(1)}, kMissing, 0},
      {"Div(-1e10, 3)", UserDiv, {Num(-1e10), Num(3)}, kMissing, 0},
      {"Div(7, infinity)", UserDiv, {Num(7), Num(kInf)}, kMissing, 0},
      {"Mod(-7, 3)", UserMod, {Num(-7), Num(3)}, -1, 0},
      {"Mod(7, -3)", UserMod, {Num(7), Num(-3)}, 1, 0},
      {"Mod(7.5, 2)", UserMod, {Num(7.5), Num(2)}, 1.5, 0},
      {"Mod(-6, 3)", UserMod, {Num(-6), Num(3)}, 0, 0},
      {"Mod(1e12 + 7, 10)", UserMod, {Num(1e12 + 7), Num(10)}, 7, 0},
      {"Mod(2^53, 3)", UserMod, {Num(9007199254740992.0), Num(3)}, 2, 0},
      {"Mod(missing, 3)", UserMod, {MissingNum(), Num(3)}, kMissing, 0},
      {"Mod(7, 0)", UserMod, {Num(7), Num(0)}, kMissing, kCheckFailed10},
      {"Mod(7, missing)", UserMod, {Num(7), MissingNum()}, kMissing, kCheckFailed10},
      {"Remainder(5, 2)", UserRemainder, {Num(5), Num(2)}, 1, 0},
      {"Remainder(7, 2)", UserRemainder, {Num(7), Num(2)}, -1, 0},
      {"Remainder(-7, 2)", UserRemainder, {Num(-7), Num(2)}, 1, 0},
      {"Remainder(7.5, 2)", UserRemainder, {Num(7.5), Num(2)}, -0.5, 0},
      {"Remainder(7, 0)", UserRemainder, {Num(7), Num(0)}, kMissing, 0},
  };
}

// The result type is extended even when an operand is short. Type and value are checked whatever
// the status, so a failing Mod must still leave a missing extended number behind for the row.
TEST(Arithmetic, RowValuesFollowTheArithmeticWithMissingValuesFlowingThrough) {
  for (const Computed& c : ComputedCases()) {
    SCOPED_TRACE(c.name);
    HandlerCall row(kUserFunctionRow, c.args);
    EXPECT_EQ(row.Send(c.handler), c.status);
    EXPECT_EQ(UInt32(row.result.type), kExtendedType);
    EXPECT_TRUE(SameNumber(row.Number(), c.expected)) << row.Number();
  }
}

/* A call without column arguments folds into the same value; a failed
   computation (only Mod's) is a compile error. */
TEST(Arithmetic, ConstantCallsFoldIntoTheRowValue) {
  for (const Computed& c : ComputedCases()) {
    SCOPED_TRACE(c.name);
    HandlerCall check(kUserFunctionCheck, c.args);
    // Any nonzero row status is expected to turn into kCheckFailed10 here, so a new case with
    // another failure status would need its own mapping. A missing result with status 0, such as 1
    // / 0, still folds as a constant.
    EXPECT_EQ(check.Send(c.handler), c.status == 0 ? kCheckConstant : kCheckFailed10);
    EXPECT_EQ(UInt32(check.result.type), kExtendedType);
    // A failed check promises no value, so the number is compared for folded calls alone.
    if (c.status == 0) {
      EXPECT_TRUE(SameNumber(check.Number(), c.expected)) << check.Number();
    }
  }
}

// The answer depends on the constant's value and on the argument being a plain column. Multiplying
// by 1 or raising to the power 1 hands back the column, and multiplying by 0 gives the constant 0,
// although 0 * missing computed on a row is missing. A sub-expression such as (a + b) * 1 has no
// column to hand back and stays row by row. So do x + 0, x / 1 and 1 ^ x, which get no reduction.
TEST(Arithmetic, ColumnArgumentsReduceOrStayRowByRow) {
  // The number is arbitrary; it only has to come back unchanged from Variable() when a call
  // reduces to its column.
  const UInt32 x = 77;
  struct Case {
    const char* name;
    UserFunctionHandler handler;
    std::vector<Finger> args;
    SInt32 status;
    double constant; /* at status 1 */
  } const cases[] = {
      {"x * 1", UserTimes, {Column(x), Num(1)}, kCheckIsColumn, 0},
      {"1 * x", UserTimes, {Num(1), Column(x)}, kCheckIsColumn, 0},
      {"short 1 * x", UserTimes, {Short(1), Column(x)}, kCheckIsColumn, 0},
      {"x * 0", UserTimes, {Column(x), Num(0)}, kCheckConstant, 0},
      {"0 * x", UserTimes, {Num(0), Column(x)}, kCheckConstant, 0},
      {"x * 2", UserTimes, {Column(x), Num(2)}, kCheckRowByRow, 0},
      {"x * missing", UserTimes, {Column(x), MissingNum()}, kCheckRowByRow, 0},
      {"x * x", UserTimes, {Column(x), Column(x)}, kCheckRowByRow, 0},
      {"(a + b) * 1", UserTimes, {SubExpression(), Num(1)}, kCheckRowByRow, 0},
      {"(a + b) * 0", UserTimes, {SubExpression(), Num(0)}, kCheckRowByRow, 0},
      {"x ^ 1", UserPower, {Column(x), Num(1)}, kCheckIsColumn, 0},
      {"x ^ 2", UserPower, {Column(x), Num(2)}, kCheckRowByRow, 0},
      {"2 ^ x", UserPower, {Num(2), Column(x)}, kCheckRowByRow, 0},
      {"1 ^ x", UserPower, {Num(1), Column(x)}, kCheckRowByRow, 0},
      {"(a + b) ^ 1", UserPower, {SubExpression(), Num(1)}, kCheckRowByRow, 0},
      {"+x", UserUnaryPlus, {Column(x)}, kCheckIsColumn, 0},
      {"+(a + b)", UserUnaryPlus, {SubExpression()}, kCheckRowByRow, 0},
      {"-x", UserUnaryMinus, {Column(x)}, kCheckRowByRow, 0},
      {"x + 0", UserPlus, {Column(x), Num(0)}, kCheckRowByRow, 0},
      {"x - 1", UserMinus, {Column(x), Num(1)}, kCheckRowByRow, 0},
      {"x / 1", UserDivide, {Column(x), Num(1)}, kCheckRowByRow, 0},
      {"Div(x, 2)", UserDiv, {Column(x), Num(2)}, kCheckRowByRowToo, 0},
      {"Mod(x, 0)", UserMod, {Column(x), Num(0)}, kCheckRowByRowToo, 0},
      {"Remainder(2, x)", UserRemainder, {Num(2), Column(x)}, kCheckRowByRowToo, 0},
  };
  // Div, Mod and Remainder answer kCheckRowByRowToo where the operators answer kCheckRowByRow.
  // Mod(x, 0) is among them: with a column as dividend the zero divisor is not refused at the
  // check, whereas the constant call Mod(7, 0) is.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandlerCall check(kUserFunctionCheck, c.args);
    EXPECT_EQ(check.Send(c.handler), c.status);
    // What the result holds depends on the status: a column number after kCheckIsColumn, a number
    // after kCheckConstant. Each is read under its own status, since reading one as the other
    // would compare unrelated bytes.
    if (c.status == kCheckIsColumn) {
      EXPECT_EQ(check.Variable(), x);
    }
    if (c.status == kCheckConstant) {
      EXPECT_TRUE(SameNumber(check.Number(), c.constant));
    }
  }
}

// Minus has two handlers, UserMinus for two operands and UserUnaryMinus for one, so "- with two"
// is refused here because it goes to the unary handler. Lists and ranges are refused by type even
// though their count of one is right.
TEST(Arithmetic, CountsAndRefusedArgumentTypes) {
  Finger range = Typed(kRangeType);
  struct Case {
    const char* name;
    UserFunctionHandler handler;
    std::vector<Finger> args;
    SInt32 status;
  };
  const Case cases[] = {
      {"+ with one", UserPlus, {Num(1)}, kCheckTooFewArguments},
      {"+ with three", UserPlus, {Num(1), Num(2), Num(3)}, kCheckTooManyArguments},
      {"* with none", UserTimes, {}, kCheckTooFewArguments},
      {"^ with three", UserPower, {Num(1), Num(2), Num(3)}, kCheckTooManyArguments},
      {"- with none", UserUnaryMinus, {}, kCheckTooFewArguments},
      {"- with two", UserUnaryMinus, {Num(1), Num(2)}, kCheckTooManyArguments},
      {"Div with three", UserDiv, {Num(1), Num(2), Num(3)}, kCheckTooManyArguments},
      {"Mod with one", UserMod, {Num(1)}, kCheckTooFewArguments},
      {"-{1, 2}", UserUnaryMinus, {ListOf({1, 2})}, kCheckWrongType},
      {"+{1, 2}", UserUnaryPlus, {ListOf({1, 2})}, kCheckWrongType},
      {"+[1:2]", UserUnaryPlus, {range}, kCheckWrongType},
      {"-[1:2]", UserUnaryMinus, {range}, kCheckWrongType},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandlerCall check(kUserFunctionCheck, c.args);
    EXPECT_EQ(check.Send(c.handler), c.status);
    // A refused type also reports which argument was at fault, as a short counted from 1. These
    // cases have a single argument, so the position is 1; a refused count is not expected to
    // report one.
    if (c.status == kCheckWrongType) {
      EXPECT_EQ(Read<SInt16>(check.result), 1);
    }
  }
}

// Unlike the other operators, which answer with an extended number, unary plus passes the value
// through: a short 7 stays a short 7, and even text is accepted on a row.
TEST(Arithmetic, UnaryPlusPassesItsArgumentWithItsOwnType) {
  HandlerCall folded(kUserFunctionCheck, {Short(7)});
  EXPECT_EQ(folded.Send(UserUnaryPlus), kCheckConstant);
  EXPECT_EQ(UInt32(folded.result.type), kShortType);
  EXPECT_EQ(Read<SInt16>(folded.result), 7);

  // The finger is built from this string's pointer and the result is read through a pointer too,
  // so the string has to stay alive until the last comparison.
  PStr text("abc");
  HandlerCall row(kUserFunctionRow, {TextOf(text.ptr())});
  EXPECT_EQ(row.Send(UserUnaryPlus), 0);
  // This one is an ASSERT because the next line follows the result as a pointer; with any other
  // type the test must stop before doing so.
  ASSERT_EQ(UInt32(row.result.type), kTextType);
  EXPECT_EQ(Text(reinterpret_cast<StringPtr>(Read<Ptr>(row.result))), "abc");
}

}  // namespace
