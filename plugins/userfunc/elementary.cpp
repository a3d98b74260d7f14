/*
** The elementary functions: absolute value, rounding, roots, logarithms,
** the trigonometric and hyperbolic functions with their inverses, angle
** conversion, the error function, factorials and combinatorics, the Box-Cox
** and log-odds transforms, sums and averages of the arguments, and the
** constants e, pi, true and false.
**
** Everything computes in doubles, and a value outside a function's domain
** comes out as a NaN or an infinity, which is the missing value, so these
** functions never fail a row. The inverse and hyperbolic functions avoid
** the cancellations of their textbook forms near 0 and 1 (1 - x^2 is taken
** as 2t - t^2 with t = 1 - |x| for |x| > 0.5, and tiny arguments are their
** own results).
**
** The rounding functions give what rounding to an integer under each
** direction gives, with the direction-specific library calls, so the
** process's rounding direction is never changed and every caller keeps the
** one it had.
*/
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "memory_wrappers.h"
#include "numeric_helpers.h"
#include "platform/memory/memory.h"
#include "plugins/userfunc/userfunc.h"
#include "probability.h"

using namespace userfunc;

namespace {

// RunHandler receives one of these numbers beside the rules and looks up the function's definition
// with it: result type, flags and help number. It also picks the function's slot in the block-form
// table, so a wrong number would join the rules here to another function's definition.
enum : UInt16 {
  kAbsOrdinal = 128,
  kArcCosOrdinal = 130,
  kArcCoshOrdinal = 131,
  kArcCotOrdinal = 132,
  kArcCscOrdinal = 133,
  kArcSecOrdinal = 134,
  kArcSinOrdinal = 135,
  kArcSinhOrdinal = 136,
  kArcTanOrdinal = 137,
  kArcTanhOrdinal = 138,
  kAverageOrdinal = 139,
  kAvgIgnoreMissingOrdinal = 140,
  kBoxCoxOrdinal = 142,
  kCeilOrdinal = 143,
  kCombinationsOrdinal = 146,
  kCosOrdinal = 148,
  kCoshOrdinal = 149,
  kCotOrdinal = 150,
  kCscOrdinal = 153,
  kDegToRadOrdinal = 162,
  kEOrdinal = 167,
  kErfOrdinal = 170,
  kFactorialOrdinal = 172,
  kFalseOrdinal = 173,
  kFloorOrdinal = 175,
  kLnOrdinal = 193,
  kLogOrdinal = 194,
  kLogBOrdinal = 195,
  kLogOddsOrdinal = 196,
  kPermutationsOrdinal = 218,
  kPiOrdinal = 219,
  kRadToDegOrdinal = 229,
  kRoundOrdinal = 253,
  kSecOrdinal = 255,
  kSinOrdinal = 257,
  kSinhOrdinal = 258,
  kSqrtOrdinal = 259,
  kSumOrdinal = 263,
  kSumIgnoreMissingOrdinal = 265,
  kTanOrdinal = 267,
  kTanhOrdinal = 268,
  kTrueOrdinal = 272,
  kTruncOrdinal = 273,
};

/* Below eps an inverse or hyperbolic function equals its argument to the
   last bit, and the general formula would only lose accuracy. */
const double kEps = std::scalbn(1.0, -33);
/* Beyond this cut exp(-y) no longer changes exp(y) / 2 in a double
   (exp(-2y) < 2^-54); a cut at -0.5 ln(eps) would drop a term still worth
   up to 1e-10 of the result. */
const double kHyperbolicCut = -0.5 * std::log(std::scalbn(1.0, -54));

// Rounds ln 2 to the spacing of doubles near ln(DBL_MAX), about 709.78. Doubles from 512 to 1024
// lie 2^-43 apart, so adding and then subtracting the large logarithm drops the bits of ln 2 below
// that step. For y in that range the subtraction y - kL in HalfExpLarge is then exact, and the
// factor exp(kL) / 2 there makes up for kL not being quite ln 2.
double Ln2ThroughLargest() {
  const double largestLog = std::log(DBL_MAX);
  return (M_LN2 + largestLog) - largestLog;
}
const double kL = Ln2ThroughLargest();

// Has to stay constexpr because it is a template argument of NumberConstant; floating-point
// template parameters need C++20.
constexpr double kE = 2.718281828459045;
// Pi / 180, and below it 180 / pi: 180 * kDegree is pi, and 1 * kRadian is about 57.3 degrees.
constexpr double kDegree = 0.017453292519943295;
constexpr double kRadian = 57.29577951308232;

// Lets the odd functions work on |x| and put the sign back at the end. The test is x < 0, so a
// negative zero counts as positive; a NaN in r stays a NaN.
double WithSignOf(double x, double r) { return x < 0 ? -std::fabs(r) : std::fabs(r); }

/* 1 - v^2 without the cancellation near |v| = 1. */
double OneMinusSquare(double v) {
  const double y = std::fabs(v);
  if (y > 0.5) {
    // With |v| = 1 - t, 1 - v^2 is 2t - t^2, and 1 - y is exact for y from 0.5 to 2. For v = 0.75,
    // t = 0.25 and the result is 0.5 - 0.0625 = 0.4375. A |v| above 1 makes t negative and the
    // result too, so the callers' square root gives NaN.
    const double t = 1 - y;
    return 2 * t - t * t;
  }
  // Here y * y is at most 0.25, so the subtraction loses no leading digits.
  return 1 - y * y;
}

/* exp(y) / 2 for y past the cut, without overflowing before the result does. */
double HalfExpLarge(double y) { return std::exp(y - kL) * (std::exp(kL) / 2); }

/* Ties go to the even neighbour: the nearest-rounding of the numerics. */
double RoundHalfEven(double x) {
  const double r = std::round(x);
  // std::round sends ties away from zero, so an exact half is redone through x / 2, which is then
  // never a tie itself: 2.5 gives round(1.25) * 2 = 2, and 3.5 gives round(1.75) * 2 = 4. For an
  // infinity the difference is NaN, the test fails and r is returned.
  if (std::fabs(x - std::trunc(x)) == 0.5) return 2 * std::round(x / 2);
  return r;
}

// Three ranges: the argument itself when tiny, expm1 in the middle, and half the exponential past
// the cut, about 18.7. A NaN fails both comparisons and comes out of HalfExpLarge still a NaN.
double Sinh(double x) {
  const double y = std::fabs(x);
  if (y < kEps) return x;
  double r;
  if (y < kHyperbolicCut) {
    const double e = std::expm1(y);
    // With e = exp(y) - 1, e / (e + 1) is 1 - exp(-y), so the sum is exp(y) - exp(-y) without
    // subtracting two numbers close to 1. For y = ln 2, e = 1 and the result is (1 + 0.5) / 2 =
    // 0.75.
    r = (e + e / (e + 1)) / 2;
  } else {
    r = HalfExpLarge(y);
  }
  return WithSignOf(x, r);
}

// Even in x, so no sign is restored. Both terms are positive and cannot cancel, which is why there
// is no branch for tiny arguments as in Sinh.
double Cosh(double x) {
  const double y = std::fabs(x);
  if (y <= kHyperbolicCut) {
    const double h = std::exp(y) / 2;
    // As h is exp(y) / 2, 0.25 / h is exp(-y) / 2, which saves a second exponential. At y = 0 this
    // is 0.5 + 0.5 = 1.
    return h + 0.25 / h;
  }
  return HalfExpLarge(y);
}

double Tanh(double x) {
  const double y = std::fabs(x);
  if (y <= kEps) return WithSignOf(x, y);
  // e is exp(-2y) - 1, so -e / (e + 2) is (1 - exp(-2y)) / (1 + exp(-2y)). For y = ln 2, e = -0.75
  // and the result is 0.75 / 1.25 = 0.6. The exponent is negative, so a large y takes e to -1 and
  // the result to 1 with no overflow and no cut.
  const double e = std::expm1(-2 * y);
  return WithSignOf(x, -e / (e + 2));
}

double ArcSinh(double x) {
  const double y = std::fabs(x);
  if (y <= kEps) return WithSignOf(x, y);
  // This is ln(y + sqrt(y^2 + 1)) with sqrt(y^2 + 1) - 1 rewritten as a quotient, so a small y
  // keeps its digits. For y = 0.75 the quotient is 0.75 / 3 = 0.25, and log1p(1) is ln 2. When y *
  // y overflows, its reciprocal is just 0 and the quotient becomes y.
  return WithSignOf(x, std::log1p(y + y / (std::sqrt(1 + 1 / (y * y)) + 1 / y)));
}

// s * (s + t) equals x - 1 + sqrt(x^2 - 1), so log1p gives ln(x + sqrt(x^2 - 1)) without squaring
// x. For x = 1.25, s = 0.5, t = 1.5 and the result is log1p(1) = ln 2. Below 1 the first root is
// NaN.
double ArcCosh(double x) {
  const double s = std::sqrt(x - 1), t = std::sqrt(x + 1);
  return std::log1p(s * (s + t));
}

double ArcTanh(double x) {
  const double y = std::fabs(x);
  if (y <= kEps) return WithSignOf(x, y);
  // 1 + 2y / (1 - y) is (1 + y) / (1 - y). For y = 0.6 the quotient is 3 and the result is ln(4) /
  // 2 = ln 2. At y = 1 it is infinite; above 1 it lies below -2, where log1p gives NaN.
  return WithSignOf(x, 0.5 * std::log1p(2 * y / (1 - y)));
}

double ArcSin(double x) {
  if (std::fabs(x) <= kEps) return x;
  // At x = 1 or -1 the root is 0, the quotient is infinite and atan gives pi / 2 with the sign of
  // x, so the ends need no case of their own.
  return std::atan(x / std::sqrt(OneMinusSquare(x)));
}

double ArcCsc(double x) {
  const double v = 1 / x;
  if (std::fabs(v) <= kEps) return v;
  // This is ArcSin of v = 1 / x, with v / sqrt(1 - v^2) written as one division. For |x| below 1,
  // |v| exceeds 1 and the root is NaN.
  return std::atan(1 / (x * std::sqrt(OneMinusSquare(v))));
}

double LogOdds(double p) {
  // Written as a negated test so that NaN fails it too. Both ends are shut out, as the logarithm
  // would be infinite there; p = 0.8 gives ln(0.8 / 0.2) = ln 4.
  if (!(p > 0 && p < 1)) return ReturnMissingExtended();
  return std::log(p / (1 - p));
}

// Turns a plain double function into a compute procedure. F is a template argument, so each
// function gets a procedure of its own with the signature the rules table needs. It reads the
// first argument without a count test, relying on the handler frame, which refuses a call with
// fewer arguments than the rules' minimum.
template <double (*F)(double)>
SInt32 Unary(const Finger* a, SInt16, Finger* r) {
  SetNumber(r, F(NumberOf(&a[0])));
  return kComputed;
}

// These wrappers give each function one plain signature to pass as a template argument; the std
// functions are overloaded.
double Abs(double x) { return std::fabs(x); }
double Ceil(double x) { return std::ceil(x); }
double Floor(double x) { return std::floor(x); }
double Trunc(double x) { return std::trunc(x); }
double Sqrt(double x) { return std::sqrt(x); }
#if defined(__SSE2__)
/* The processor's square root is the correctly rounded one the C library's
   gives (a negative number's is the same NaN), two lanes at once. */
DoubleLanes SqrtLanes(DoubleLanes x) { return __builtin_ia32_sqrtpd(x); }
#else
// Gives the kSqrt entry a template argument on processors without SSE2 as well, so the entry needs
// no conditional of its own.
constexpr LanesProc SqrtLanes = nullptr;
#endif
double Ln(double x) { return std::log(x); }
double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Tan(double x) { return std::tan(x); }
double Sec(double x) { return 1 / std::cos(x); }
double Csc(double x) { return 1 / std::sin(x); }
double Cot(double x) { return 1 / std::tan(x); }
// Half-angle form: tan(a / 2) is sqrt((1 - x) / (1 + x)). At x = 0 this is 2 * atan(1) = pi / 2;
// at x = -1 the quotient is infinite and the result is pi. Outside -1 to 1 the quotient is
// negative and the root NaN.
double ArcCos(double x) { return 2 * std::atan(std::sqrt((1 - x) / (1 + x))); }
double ArcTan(double x) { return std::atan(x); }
// The ArcCos formula for 1 / x with numerator and denominator multiplied by x. For x = 2 the root
// is sqrt(1/3) and the result pi / 3; for |x| below 1 the quotient is negative and gives NaN.
double ArcSec(double x) { return 2 * std::atan(std::sqrt((x - 1) / (x + 1))); }
// Answers between -pi / 2 and pi / 2, so a negative x gives a negative angle: -1 gives -pi / 4,
// not 3 pi / 4.
double ArcCot(double x) { return std::atan(1 / x); }
double DegToRad(double x) { return x * kDegree; }
double RadToDeg(double x) { return x * kRadian; }

SInt32 Factorial(const Finger* a, SInt16, Finger* r) {
  const SInt32 n = WholeOf(&a[0]);
  // The test also catches a missing argument, which WholeOf turns into the most negative whole
  // number.
  SetNumber(r, n < 0 ? ReturnMissingExtended() : realFactorial(n));
  return kComputed;
}

SInt32 LogB(const Finger* a, SInt16, Finger* r) {
  // The value comes first and the base second: 8 and 2 give 3. A base of 1 divides by ln 1 = 0, so
  // the result is an infinity or a NaN.
  SetNumber(r, std::log(NumberOf(&a[0])) / std::log(NumberOf(&a[1])));
  return kComputed;
}

SInt32 Combinations(const Finger* a, SInt16, Finger* r) {
  const SInt32 n = WholeOf(&a[0]), k = WholeOf(&a[1]);
  // These two tests cover missing arguments too: a missing k is negative, and a missing n is below
  // any k that is not.
  SetNumber(r, k < 0 || k > n ? ReturnMissingExtended() : realChoose(n, k));
  return kComputed;
}

SInt32 Permutations(const Finger* a, SInt16, Finger* r) {
  const SInt32 n = WholeOf(&a[0]), k = WholeOf(&a[1]);
  if (k < 0 || k > n) {
    SetNumber(r, ReturnMissingExtended());
    return kComputed;
  }
  double product = 1;
  // Multiplies the k largest factors of n!: n = 5, k = 2 gives 4 * 5 = 20, and n = 5, k = 0 runs
  // no step and leaves 1. Once the product is infinite no further factor can change it, so the
  // loop stops early instead of running through up to two billion steps.
  for (SInt32 i = n - k + 1; i <= n && !std::isinf(product); ++i) product *= double(i);
  SetNumber(r, product);
  return kComputed;
}

// One loop serves four functions, chosen at compile time. Without kIgnoreMissing the first missing
// argument makes the whole result missing; with it, missing arguments count neither in the sum nor
// in the divisor, so the average of 2, missing and 4 is 6 / 2 = 3.
template <bool kIgnoreMissing, bool kAverage>
SInt32 SumOf(const Finger* a, SInt16 count, Finger* r) {
  double sum = 0;
  SInt16 added = 0;
  for (SInt16 i = 0; i < count; ++i) {
    const double x = NumberOf(&a[i]);
    if (IsMissingExtended(x)) {
      if (kIgnoreMissing) continue;
      SetNumber(r, ReturnMissingExtended());
      return kComputed;
    }
    sum += x;
    ++added;
  }
  // Reached with nothing added when every argument was missing and skipped. The answer is then
  // missing rather than a sum of 0, and the average does not divide by 0.
  if (added == 0) {
    SetNumber(r, ReturnMissingExtended());
  } else {
    SetNumber(r, kAverage ? sum / added : sum);
  }
  return kComputed;
}

/* Sums and averages of arguments are evaluated row by row even when every
   argument is constant. */
SInt32 NeverFold(const Finger*, SInt16, Finger*, ComputeProc) { return kCheckRowByRow; }

template <double kValue>
SInt32 NumberConstant(const Finger*, SInt16, Finger* r) {
  // Only the value bytes are written; the result's type was set by RunHandler from the
  // definition's preset, here and in the other compute procedures.
  SetNumber(r, kValue);
  return kComputed;
}

template <SInt16 kTruth>
SInt32 TruthConstant(const Finger*, SInt16, Finger* r) {
  // Stores a 16-bit truth, not a double, so the definition's preset for these ordinals has to be a
  // type that reads its value that way.
  SetTruth(r, kTruth);
  return kComputed;
}

double BoxCox(double x, double lambda) {
  // ln x is the limit of the formula below as lambda goes to 0, where it would be 0 / 0. With x =
  // 9 and lambda = 0.5, the power 3 gives (3 - 1) / 0.5 = 4.
  if (lambda == 0) return std::log(x);
  return (nkPower(x, lambda) - 1) / lambda;
}

SInt32 CheckBoxCox(const Finger* a, SInt16, Finger* r, ComputeProc) {
  // Lambda must be a constant because BeginBoxCox reads it once for all the rows. The 2 is the
  // argument's position counted from 1, which RefuseArgument leaves in the result.
  if (IsColumnOrExpression(&a[1])) return RefuseArgument(r, 2);
  // Neither answer folds, even when x is constant too, because folding would call
  // BoxCoxWithoutState and get a missing value.
  return IsColumnOrExpression(&a[0]) ? kCheckRowByRowToo : kCheckRowByRow;
}

/* The 398 of Box-Cox runs in UserBoxCox, which has the state. */
SInt32 BoxCoxWithoutState(const Finger*, SInt16, Finger* r) {
  SetNumber(r, ReturnMissingExtended());
  return kComputed;
}

/* Two forms rather than a test of `typed` against nil: a function's address
   is not a constant expression in every build (the sanitizers' is one). */
constexpr FunctionRules OneArgument(ComputeProc compute, SInt32 columnAnswer = kCheckRowByRow,
                                   UserFunctionBlockProc block = nullptr) {
  // The null check makes the frame fold constants through FoldUnlessColumns, and -1 makes a row
  // need the minimum count, here 1. With a null block the frame uses ComputeBlockRows, which calls
  // compute for each row.
  return FunctionRules{1, 1, columnAnswer, compute, nullptr, -1, block, nullptr, 0};
}

// Adds a typed form, for plain arrays of values instead of argument records. The frame offers it
// only when the definition's result preset is kExtendedType or kShortType.
constexpr FunctionRules OneArgument(ComputeProc compute, SInt32 columnAnswer, UserFunctionBlockProc block,
                                   UserFunctionTypedProc typed) {
  return FunctionRules{1, 1, columnAnswer, compute, nullptr, -1, block, typed, UInt8(kNumbersOrSame)};
}

// Each entry with block and typed forms names the same function in all three places. They have to
// match, or a function's results would depend on whether the program asks by row, by block or by
// typed block.
constexpr FunctionRules kAbs = OneArgument(Unary<Abs>, kCheckRowByRow, UnaryNumberBlock<Abs>,
                                                UnaryNumberTyped<Abs>);
constexpr FunctionRules kCeil = OneArgument(Unary<Ceil>, kCheckRowByRow, UnaryNumberBlock<Ceil>,
                                                UnaryNumberTyped<Ceil>);
constexpr FunctionRules kFloor = OneArgument(Unary<Floor>, kCheckRowByRow, UnaryNumberBlock<Floor>,
                                                UnaryNumberTyped<Floor>);
constexpr FunctionRules kRound = OneArgument(Unary<RoundHalfEven>, kCheckRowByRow, UnaryNumberBlock<RoundHalfEven>,
                                                UnaryNumberTyped<RoundHalfEven>);
constexpr FunctionRules kTrunc = OneArgument(Unary<Trunc>, kCheckRowByRow, UnaryNumberBlock<Trunc>,
                                                UnaryNumberTyped<Trunc>);
// SqrtLanes has to agree with Sqrt on each value, since the row and block forms use Sqrt alone.
constexpr FunctionRules kSqrt = OneArgument(Unary<Sqrt>, kCheckRowByRow, UnaryNumberBlock<Sqrt>,
                                                UnaryNumberTyped<Sqrt, SqrtLanes>);
constexpr FunctionRules kLn = OneArgument(Unary<Ln>, kCheckRowByRow, UnaryNumberBlock<Ln>,
                                                UnaryNumberTyped<Ln>);
constexpr FunctionRules kLog = OneArgument(Unary<Log10>, kCheckRowByRow, UnaryNumberBlock<Log10>,
                                                UnaryNumberTyped<Log10>);
constexpr FunctionRules kErf = OneArgument(Unary<NKErf>, kCheckRowByRow, UnaryNumberBlock<NKErf>,
                                                UnaryNumberTyped<NKErf>);
// Has no block or typed form of its own, so blocks run Factorial row by row. A column argument
// answers kCheckRowByRowToo here; a constant is still folded.
constexpr FunctionRules kFactorial = OneArgument(Factorial, kCheckRowByRowToo);
constexpr FunctionRules kLogOdds = OneArgument(Unary<LogOdds>, kCheckRowByRowToo, UnaryNumberBlock<LogOdds>,
                                                UnaryNumberTyped<LogOdds>);
constexpr FunctionRules kSin = OneArgument(Unary<Sin>, kCheckRowByRow, UnaryNumberBlock<Sin>,
                                                UnaryNumberTyped<Sin>);
constexpr FunctionRules kCos = OneArgument(Unary<Cos>, kCheckRowByRow, UnaryNumberBlock<Cos>,
                                                UnaryNumberTyped<Cos>);
constexpr FunctionRules kTan = OneArgument(Unary<Tan>, kCheckRowByRow, UnaryNumberBlock<Tan>,
                                                UnaryNumberTyped<Tan>);
constexpr FunctionRules kSec = OneArgument(Unary<Sec>, kCheckRowByRow, UnaryNumberBlock<Sec>,
                                                UnaryNumberTyped<Sec>);
constexpr FunctionRules kCsc = OneArgument(Unary<Csc>, kCheckRowByRow, UnaryNumberBlock<Csc>,
                                                UnaryNumberTyped<Csc>);
constexpr FunctionRules kCot = OneArgument(Unary<Cot>, kCheckRowByRow, UnaryNumberBlock<Cot>,
                                                UnaryNumberTyped<Cot>);
constexpr FunctionRules kArcSin = OneArgument(Unary<ArcSin>, kCheckRowByRow, UnaryNumberBlock<ArcSin>,
                                                UnaryNumberTyped<ArcSin>);
constexpr FunctionRules kArcCos = OneArgument(Unary<ArcCos>, kCheckRowByRow, UnaryNumberBlock<ArcCos>,
                                                UnaryNumberTyped<ArcCos>);
constexpr FunctionRules kArcTan = OneArgument(Unary<ArcTan>, kCheckRowByRow, UnaryNumberBlock<ArcTan>,
                                                UnaryNumberTyped<ArcTan>);
constexpr FunctionRules kArcSec = OneArgument(Unary<ArcSec>, kCheckRowByRow, UnaryNumberBlock<ArcSec>,
                                                UnaryNumberTyped<ArcSec>);
constexpr FunctionRules kArcCsc = OneArgument(Unary<ArcCsc>, kCheckRowByRow, UnaryNumberBlock<ArcCsc>,
                                                UnaryNumberTyped<ArcCsc>);
constexpr FunctionRules kArcCot = OneArgument(Unary<ArcCot>, kCheckRowByRow, UnaryNumberBlock<ArcCot>,
                                                UnaryNumberTyped<ArcCot>);
constexpr FunctionRules kSinh = OneArgument(Unary<Sinh>, kCheckRowByRow, UnaryNumberBlock<Sinh>,
                                                UnaryNumberTyped<Sinh>);
constexpr FunctionRules kCosh = OneArgument(Unary<Cosh>, kCheckRowByRow, UnaryNumberBlock<Cosh>,
                                                UnaryNumberTyped<Cosh>);
constexpr FunctionRules kTanh = OneArgument(Unary<Tanh>, kCheckRowByRow, UnaryNumberBlock<Tanh>,
                                                UnaryNumberTyped<Tanh>);
constexpr FunctionRules kArcSinh = OneArgument(Unary<ArcSinh>, kCheckRowByRow, UnaryNumberBlock<ArcSinh>,
                                                UnaryNumberTyped<ArcSinh>);
constexpr FunctionRules kArcCosh = OneArgument(Unary<ArcCosh>, kCheckRowByRow, UnaryNumberBlock<ArcCosh>,
                                                UnaryNumberTyped<ArcCosh>);
constexpr FunctionRules kArcTanh = OneArgument(Unary<ArcTanh>, kCheckRowByRow, UnaryNumberBlock<ArcTanh>,
                                                UnaryNumberTyped<ArcTanh>);
constexpr FunctionRules kDegToRad = OneArgument(Unary<DegToRad>, kCheckRowByRow, UnaryNumberBlock<DegToRad>,
                                                UnaryNumberTyped<DegToRad>);
constexpr FunctionRules kRadToDeg = OneArgument(Unary<RadToDeg>, kCheckRowByRow, UnaryNumberBlock<RadToDeg>,
                                                UnaryNumberTyped<RadToDeg>);

constexpr FunctionRules kLogB{2, 2, kCheckRowByRow, LogB};
constexpr FunctionRules kCombinations{2, 2, kCheckRowByRowToo, Combinations};
constexpr FunctionRules kPermutations{2, 2, kCheckRowByRowToo, Permutations};
// The compute procedure must not be null although UserBoxCox handles the rows itself: RunHandler
// takes a null one to mean a function that only describes itself, and would leave the check
// unanswered.
constexpr FunctionRules kBoxCox{2, 2, kCheckRowByRow, BoxCoxWithoutState, CheckBoxCox};

// The minimum of 1 rules out an empty list. There is no upper limit here, but the frame offers no
// block form for more than kMaxBlockArguments arguments.
constexpr FunctionRules kSum{1, kNoArgumentLimit, kCheckRowByRow, SumOf<false, false>, NeverFold};
constexpr FunctionRules kAverage{1, kNoArgumentLimit, kCheckRowByRow, SumOf<false, true>, NeverFold};
constexpr FunctionRules kSumIgnoreMissing{1, kNoArgumentLimit, kCheckRowByRow, SumOf<true, false>, NeverFold};
constexpr FunctionRules kAvgIgnoreMissing{1, kNoArgumentLimit, kCheckRowByRow, SumOf<true, true>, NeverFold};

// With no arguments there is no column to find, so the frame computes these four at check time and
// answers kCheckConstant.
constexpr FunctionRules kEConstant{0, 0, kCheckRowByRow, NumberConstant<kE>};
constexpr FunctionRules kPiConstant{0, 0, kCheckRowByRow, NumberConstant<kPi>};
constexpr FunctionRules kTrueConstant{0, 0, kCheckRowByRow, TruthConstant<1>};
constexpr FunctionRules kFalseConstant{0, 0, kCheckRowByRow, TruthConstant<0>};

/* Box-Cox's own answers to 397 to 399: lambda lives in a block made at the
   start and freed at the end; a row without it is missing. */
double FirstNumberOf(const UserFunctionMessage* m, SInt16 index) {
  SInt16 count = 0;
  const Finger* args = ArgumentsOf(m, &count);
  // The index counts from 0. ArgumentsOf answers null with a count of 0 when the arguments cannot
  // be read, so this test also keeps the null pointer from being used.
  return index < count ? NumberOf(args + index) : ReturnMissingExtended();
}

void BeginBoxCox(UserFunctionMessage* m) {
  // Cleared first, so that after either failure below BoxCoxRow finds no lambda and EndBoxCox has
  // nothing to free.
  m->state = 0;
  /* MinMemCheck answers true when the block cannot be had. */
  if (MinMemCheck(sizeof(double))) {
    m->status = kCheckNoMemory;
    return;
  }
  Ptr block = NewPtr(sizeof(double));
  if (block == nullptr) {
    m->status = kCheckNoMemory;
    return;
  }
  const double lambda = FirstNumberOf(m, 1);
  std::memcpy(block, &lambda, sizeof lambda);
  // From here the message owns the block, and EndBoxCox must run to free it.
  m->state = reinterpret_cast<uintptr_t>(block);
}

void BoxCoxRow(UserFunctionMessage* m) {
  double result = ReturnMissingExtended();
  // Lambda comes from the stored block, not from the row's second argument, but a row still has to
  // carry both. Otherwise the result stays missing and the status stays 0, so the row does not
  // fail.
  if (m->state != 0 && m->argCount == 2) {
    double lambda = 0;
    std::memcpy(&lambda, reinterpret_cast<const void*>(m->state), sizeof lambda);
    result = BoxCox(FirstNumberOf(m, 0), lambda);
  }
  SetNumber(m->result, result);
}

void EndBoxCox(UserFunctionMessage* m) {
  if (m->state != 0) DisposePtr(reinterpret_cast<Ptr>(m->state));
  // Cleared so that a second end message does not free the block again.
  m->state = 0;
}

}  // namespace

// These entry points only pair an ordinal with its rules. RunHandler handles a null message itself
// and returns 0 in every case; the outcome is in the message's status and result.
SInt16 UserAbs(UserFunctionMessage* m) { return RunHandler(m, kAbsOrdinal, kAbs); }
SInt16 UserCeil(UserFunctionMessage* m) { return RunHandler(m, kCeilOrdinal, kCeil); }
SInt16 UserFloor(UserFunctionMessage* m) { return RunHandler(m, kFloorOrdinal, kFloor); }
SInt16 UserRound(UserFunctionMessage* m) { return RunHandler(m, kRoundOrdinal, kRound); }
SInt16 UserTrunc(UserFunctionMessage* m) { return RunHandler(m, kTruncOrdinal, kTrunc); }
SInt16 UserSqrt(UserFunctionMessage* m) { return RunHandler(m, kSqrtOrdinal, kSqrt); }
SInt16 UserLn(UserFunctionMessage* m) { return RunHandler(m, kLnOrdinal, kLn); }
SInt16 UserLog(UserFunctionMessage* m) { return RunHandler(m, kLogOrdinal, kLog); }
SInt16 UserErf(UserFunctionMessage* m) { return RunHandler(m, kErfOrdinal, kErf); }
SInt16 UserFactorial(UserFunctionMessage* m) { return RunHandler(m, kFactorialOrdinal, kFactorial); }
SInt16 UserLogOdds(UserFunctionMessage* m) { return RunHandler(m, kLogOddsOrdinal, kLogOdds); }
SInt16 UserSin(UserFunctionMessage* m) { return RunHandler(m, kSinOrdinal, kSin); }
SInt16 UserCos(UserFunctionMessage* m) { return RunHandler(m, kCosOrdinal, kCos); }
SInt16 UserTan(UserFunctionMessage* m) { return RunHandler(m, kTanOrdinal, kTan); }
SInt16 UserSec(UserFunctionMessage* m) { return RunHandler(m, kSecOrdinal, kSec); }
SInt16 UserCsc(UserFunctionMessage* m) { return RunHandler(m, kCscOrdinal, kCsc); }
SInt16 UserCot(UserFunctionMessage* m) { return RunHandler(m, kCotOrdinal, kCot); }
SInt16 UserArcSin(UserFunctionMessage* m) { return RunHandler(m, kArcSinOrdinal, kArcSin); }
SInt16 UserArcCos(UserFunctionMessage* m) { return RunHandler(m, kArcCosOrdinal, kArcCos); }
SInt16 UserArcTan(UserFunctionMessage* m) { return RunHandler(m, kArcTanOrdinal, kArcTan); }
SInt16 UserArcSec(UserFunctionMessage* m) { return RunHandler(m, kArcSecOrdinal, kArcSec); }
SInt16 UserArcCsc(UserFunctionMessage* m) { return RunHandler(m, kArcCscOrdinal, kArcCsc); }
SInt16 UserArcCot(UserFunctionMessage* m) { return RunHandler(m, kArcCotOrdinal, kArcCot); }
SInt16 UserSinh(UserFunctionMessage* m) { return RunHandler(m, kSinhOrdinal, kSinh); }
SInt16 UserCosh(UserFunctionMessage* m) { return RunHandler(m, kCoshOrdinal, kCosh); }
SInt16 UserTanh(UserFunctionMessage* m) { return RunHandler(m, kTanhOrdinal, kTanh); }
SInt16 UserArcSinh(UserFunctionMessage* m) { return RunHandler(m, kArcSinhOrdinal, kArcSinh); }
SInt16 UserArcCosh(UserFunctionMessage* m) { return RunHandler(m, kArcCoshOrdinal, kArcCosh); }
SInt16 UserArcTanh(UserFunctionMessage* m) { return RunHandler(m, kArcTanhOrdinal, kArcTanh); }
SInt16 UserDegToRad(UserFunctionMessage* m) { return RunHandler(m, kDegToRadOrdinal, kDegToRad); }
SInt16 UserRadToDeg(UserFunctionMessage* m) { return RunHandler(m, kRadToDegOrdinal, kRadToDeg); }
SInt16 UserLogB(UserFunctionMessage* m) { return RunHandler(m, kLogBOrdinal, kLogB); }
SInt16 UserCombinations(UserFunctionMessage* m) { return RunHandler(m, kCombinationsOrdinal, kCombinations); }
SInt16 UserPermutations(UserFunctionMessage* m) { return RunHandler(m, kPermutationsOrdinal, kPermutations); }
SInt16 UserSum(UserFunctionMessage* m) { return RunHandler(m, kSumOrdinal, kSum); }
SInt16 UserAverage(UserFunctionMessage* m) { return RunHandler(m, kAverageOrdinal, kAverage); }
SInt16 UserSumIgnoreMissing(UserFunctionMessage* m) {
  return RunHandler(m, kSumIgnoreMissingOrdinal, kSumIgnoreMissing);
}
SInt16 UserAvgIgnoreMissing(UserFunctionMessage* m) {
  return RunHandler(m, kAvgIgnoreMissingOrdinal, kAvgIgnoreMissing);
}
SInt16 UserE(UserFunctionMessage* m) { return RunHandler(m, kEOrdinal, kEConstant); }
SInt16 UserPi(UserFunctionMessage* m) { return RunHandler(m, kPiOrdinal, kPiConstant); }
SInt16 UserTrue(UserFunctionMessage* m) { return RunHandler(m, kTrueOrdinal, kTrueConstant); }
SInt16 UserFalse(UserFunctionMessage* m) { return RunHandler(m, kFalseOrdinal, kFalseConstant); }

// Handles begin, row and end here, because RunHandler keeps no state between rows, and passes the
// other codes on, apart from the block form.
SInt16 UserBoxCox(UserFunctionMessage* m) {
  if (m == nullptr) return 0;
  const SInt32 code = m->header.code;
  /* Its rows need the state its 397 made, so it has no block form. */
  if (code == kUserFunctionBlockForm) return 0;
  if (code != kUserFunctionBegin && code != kUserFunctionRow && code != kUserFunctionEnd) {
    return RunHandler(m, kBoxCoxOrdinal, kBoxCox);
  }
  // The end message is let through without a result, since it writes none and the block must be
  // freed regardless.
  if (code != kUserFunctionEnd && m->result == nullptr) return 0;
  // Does what RunHandler's preset does for other functions: SetNumber writes only the value, so
  // the type must already say it is a double.
  if (code != kUserFunctionEnd) m->result->type = kExtendedType;
  // Has to come before BeginBoxCox, which may set kCheckNoMemory; clearing the status later would
  // hide that failure.
  m->status = 0;
  if (code == kUserFunctionBegin) BeginBoxCox(m);
  if (code == kUserFunctionRow) BoxCoxRow(m);
  if (code == kUserFunctionEnd) EndBoxCox(m);
  return 0;
}
