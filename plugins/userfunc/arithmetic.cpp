/*
** The arithmetic operators and the integer-division functions. Everything
** computes in doubles: a missing operand is a NaN (or an infinity) and flows
** through to a missing result without a test, and so do a division by zero
** and a power without a real value. Only Div tests for missing values, and
** only Mod can fail (a zero or missing divisor), which the compiler reports
** when the call is constant.
**
** Three reductions let the compiler read a column directly: x * 1, 1 * x,
** x ^ 1 and +x answer the column itself (status 2); 0 * x and x * 0 fold
** to the constant 0, so the column is not read at all and even its missing
** rows give 0. A type 12 argument whose value is 0 is a sub-expression and
** never reduces.
*/
#include <cmath>
#include <cstdint>

#include "plugins/userfunc/userfunc.h"

using namespace userfunc;

namespace {

enum : UInt16 {
  kDivOrdinal = 164,
  kDivideOrdinal = 165,
  kMinusOrdinal = 202,
  kModOrdinal = 204,
  kParensOrdinal = 215,
  kPlusOrdinal = 220,
  kPowerOrdinal = 221,
  kRemainderOrdinal = 248,
  kTimesOrdinal = 270,
  kUnaryMinusOrdinal = 278,
  kUnaryPlusOrdinal = 279,
};

constexpr double kLowestQuotient = double(INT32_MIN);
constexpr double kHighestQuotient = double(INT32_MAX);

SInt32 Plus(const Finger* a, SInt16, Finger* r) {
  SetNumber(r, NumberOf(&a[0]) + NumberOf(&a[1]));
  return kComputed;
}

SInt32 Minus(const Finger* a, SInt16, Finger* r) {
  SetNumber(r, NumberOf(&a[0]) - NumberOf(&a[1]));
  return kComputed;
}

SInt32 Times(const Finger* a, SInt16, Finger* r) {
  SetNumber(r, NumberOf(&a[0]) * NumberOf(&a[1]));
  return kComputed;
}

SInt32 Divide(const Finger* a, SInt16, Finger* r) {
  SetNumber(r, NumberOf(&a[0]) / NumberOf(&a[1]));
  return kComputed;
}

SInt32 Power(const Finger* a, SInt16, Finger* r) {
  SetNumber(r, std::pow(NumberOf(&a[0]), NumberOf(&a[1])));
  return kComputed;
}

SInt32 Negate(const Finger* a, SInt16, Finger* r) {
  SetNumber(r, -NumberOf(&a[0]));
  return kComputed;
}

SInt32 PassThrough(const Finger* a, SInt16, Finger* r) {
  /* The copy owns its own text or list, so the result never aliases the argument. */
  CopyFinger(&a[0], r);
  return kComputed;
}

/* The quotient truncated toward zero, missing when either operand is missing,
   the divisor is zero or the quotient does not fit 32 bits (where a plain
   conversion would give -2147483648 for any large quotient). */
SInt32 IntegerQuotient(const Finger* a, SInt16, Finger* r) {
  const double x = NumberOf(&a[0]), y = NumberOf(&a[1]);
  if (IsMissingExtended(x) || IsMissingExtended(y) || y == 0) {
    SetNumber(r, ReturnMissingExtended());
    return kComputed;
  }
  /* Adding 0 turns the -0 of a small negative quotient into the integer 0. */
  const double q = std::trunc(x / y) + 0.0;
  SetNumber(r, q >= kLowestQuotient && q <= kHighestQuotient ? q : ReturnMissingExtended());
  return kComputed;
}

/* a - trunc(a / b) * b, with the sign of a. fmod gives exactly that value
   for every quotient, also those too large for a 32-bit integer, where
   the product and difference would lose the remainder. Adding 0 makes a
   zero remainder +0, as the subtraction gives it. */
SInt32 Modulo(const Finger* a, SInt16, Finger* r) {
  const double x = NumberOf(&a[0]), y = NumberOf(&a[1]);
  if (y == 0 || IsMissingExtended(y)) {
    SetNumber(r, ReturnMissingExtended());
    return kComputeFailed;
  }
  SetNumber(r, std::fmod(x, y) + 0.0);
  return kComputed;
}

/* IEEE remainder: a - n * b with n the integer nearest a / b, ties to even. */
SInt32 IeeeRemainder(const Finger* a, SInt16, Finger* r) {
  SetNumber(r, std::remainder(NumberOf(&a[0]), NumberOf(&a[1])));
  return kComputed;
}

bool IsColumn(const Finger* f) { return IsColumnOrExpression(f) && VariableIdOf(f) != 0; }

SInt32 CheckTimes(const Finger* a, SInt16 count, Finger* r, ComputeProc compute) {
  const bool firstVaries = IsColumnOrExpression(&a[0]), secondVaries = IsColumnOrExpression(&a[1]);
  if (!firstVaries && !secondVaries) return FoldUnlessColumns(a, count, r, compute, kCheckRowByRow);
  if (firstVaries == secondVaries) return kCheckRowByRow;
  const Finger* constant = firstVaries ? &a[1] : &a[0];
  const Finger* column = firstVaries ? &a[0] : &a[1];
  if (!IsColumn(column)) return kCheckRowByRow;
  if (IsZero(constant)) {
    SetNumber(r, 0.0);
    return kCheckConstant;
  }
  if (IsOne(constant)) return ReduceToColumn(r, VariableIdOf(column));
  return kCheckRowByRow;
}

SInt32 CheckPower(const Finger* a, SInt16 count, Finger* r, ComputeProc compute) {
  if (IsColumnOrExpression(&a[1])) return kCheckRowByRow;
  if (IsColumnOrExpression(&a[0])) {
    return IsColumn(&a[0]) && IsOne(&a[1]) ? ReduceToColumn(r, VariableIdOf(&a[0])) : kCheckRowByRow;
  }
  return FoldUnlessColumns(a, count, r, compute, kCheckRowByRow);
}

bool IsListOrRange(const Finger* f) { return f->type == kClusterType || f->type == kRangeType; }

SInt32 CheckUnaryMinus(const Finger* a, SInt16 count, Finger* r, ComputeProc compute) {
  if (IsListOrRange(&a[0])) return RefuseArgument(r, 1);
  return FoldUnlessColumns(a, count, r, compute, kCheckRowByRow);
}

SInt32 CheckUnaryPlus(const Finger* a, SInt16 count, Finger* r, ComputeProc compute) {
  if (IsListOrRange(&a[0])) return RefuseArgument(r, 1);
  if (IsColumn(&a[0])) return ReduceToColumn(r, VariableIdOf(&a[0]));
  return FoldUnlessColumns(a, count, r, compute, kCheckRowByRow);
}

double Sum(double x, double y) { return x + y; }
double Difference(double x, double y) { return x - y; }
double Product(double x, double y) { return x * y; }
double Quotient(double x, double y) { return x / y; }
double Raised(double x, double y) { return std::pow(x, y); }
double Negative(double x) { return -x; }

constexpr FunctionRules kPlus{2, 2, kCheckRowByRow, Plus, nullptr, -1, BinaryNumberBlock<Sum>, BinaryNumberTyped<Sum>, kNumbersOrSame};
constexpr FunctionRules kMinus{2, 2, kCheckRowByRow, Minus, nullptr, -1, BinaryNumberBlock<Difference>, BinaryNumberTyped<Difference>, kNumbersOrSame};
constexpr FunctionRules kTimes{2, 2, kCheckRowByRow, Times, CheckTimes, -1, BinaryNumberBlock<Product>, BinaryNumberTyped<Product>, kNumbersOrSame};
constexpr FunctionRules kDivide{2, 2, kCheckRowByRow, Divide, nullptr, -1, BinaryNumberBlock<Quotient>, BinaryNumberTyped<Quotient>, kNumbersOrSame};
constexpr FunctionRules kPower{2, 2, kCheckRowByRow, Power, CheckPower, -1, BinaryNumberBlock<Raised>, BinaryNumberTyped<Raised>, kNumbersOrSame};
constexpr FunctionRules kUnaryMinus{1, 1, kCheckRowByRow, Negate, CheckUnaryMinus, -1, UnaryNumberBlock<Negative>,
                                       UnaryNumberTyped<Negative>, kNumbersOrSame};
constexpr FunctionRules kUnaryPlus{1, 1, kCheckRowByRow, PassThrough, CheckUnaryPlus};
constexpr FunctionRules kParens{0, 0, kCheckRowByRow, nullptr};
constexpr FunctionRules kDiv{2, 2, kCheckRowByRowToo, IntegerQuotient};
constexpr FunctionRules kMod{2, 2, kCheckRowByRowToo, Modulo};
constexpr FunctionRules kRemainder{2, 2, kCheckRowByRowToo, IeeeRemainder};

}  // namespace

SInt16 UserPlus(UserFunctionMessage* m) { return RunHandler(m, kPlusOrdinal, kPlus); }
SInt16 UserMinus(UserFunctionMessage* m) { return RunHandler(m, kMinusOrdinal, kMinus); }
SInt16 UserTimes(UserFunctionMessage* m) { return RunHandler(m, kTimesOrdinal, kTimes); }
SInt16 UserDivide(UserFunctionMessage* m) { return RunHandler(m, kDivideOrdinal, kDivide); }
SInt16 UserPower(UserFunctionMessage* m) { return RunHandler(m, kPowerOrdinal, kPower); }
SInt16 UserUnaryMinus(UserFunctionMessage* m) { return RunHandler(m, kUnaryMinusOrdinal, kUnaryMinus); }
SInt16 UserUnaryPlus(UserFunctionMessage* m) { return RunHandler(m, kUnaryPlusOrdinal, kUnaryPlus); }
SInt16 UserParens(UserFunctionMessage* m) { return RunHandler(m, kParensOrdinal, kParens); }
SInt16 UserDiv(UserFunctionMessage* m) { return RunHandler(m, kDivOrdinal, kDiv); }
SInt16 UserMod(UserFunctionMessage* m) { return RunHandler(m, kModOrdinal, kMod); }
SInt16 UserRemainder(UserFunctionMessage* m) { return RunHandler(m, kRemainderOrdinal, kRemainder); }
