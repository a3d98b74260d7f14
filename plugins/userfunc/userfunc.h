/*
** The UserFunc library's internals: every function's fixed answers (help
** number, attribute bits, precedence, groups, result-type preset) in one
** table indexed by export ordinal, the syntax table built from it, and the
** handler skeleton every handler runs through.
**
** A handler is a few lines: it names its ordinal and a FunctionRules record
** (how many arguments it takes, which answer a column argument gives at the
** compile-time check, and its computation), and RunHandler does the rest:
** the result-type preset, status 0, 394 and 395 from the table, the count
** check, folding a call without column arguments, and the row computation.
** A handler with a check of its own (reductions, type refusals, the
** conditional's branch types) supplies it in `check`.
*/
#ifndef NB_PLUGINS_USERFUNC_USERFUNC_H
#define NB_PLUGINS_USERFUNC_USERFUNC_H

#include <cstddef>

#include "user_functions.h"

namespace userfunc {

constexpr double kPi = 3.141592653589793;

enum : UInt16 { kEntryCount = kLastUserFunctionOrdinal - kFirstUserFunctionOrdinal + 1 };
enum : SInt16 {
  kMaxPatterns = 3,
  kPatternSlots = 4,
  kNoPrecedence = -1, /* the caller's preset 40 stays */
};
enum : SInt32 { kNoPreset = -1 };

enum GroupMode : UInt8 {
  kNoGroups,    /* the caller's preset stays */
  kAddGroups,   /* ORed into the preset 0x8000, which stays set */
  kStoreGroups, /* replace the preset */
};

struct FunctionDefinition {
  UInt16 ordinal;
  const char* patterns[kMaxPatterns]; /* Mac Roman; nil past the count */
  const char* handler;                /* the exported name, for reference */
  SInt16 helpNumber;
  UInt32 flags;
  SInt16 precedence;
  GroupMode groupMode;
  UInt32 groups;
  SInt32 resultPreset; /* a type code, or kNoPreset */
};

/* The definition of an ordinal from 128 to 291 (nil for any other). */
const FunctionDefinition* DefinitionOf(UInt16 ordinal);

/* Replaces every comma of every pattern by the international list
   separator, once: *separator is 0 until the first call, then the
   separator in use. Answers the table. */
const SyntaxTable* LocaliseSyntaxTable(SyntaxTable* table, UInt8* separator);

/* Answers of a computation: 0, or a failure the evaluator turns into a
   missing value (and the compiler into an error when it folds). */
enum : SInt32 {
  kComputed = 0,
  kComputeFailed = kCheckFailed10,
};

typedef SInt32 (*ComputeProc)(const Finger* args, SInt16 count, Finger* result);
/* A check of its own, run after the count check at 396; answers the status. */
typedef SInt32 (*CheckProc)(const Finger* args, SInt16 count, Finger* result, ComputeProc compute);

struct FunctionRules {
  SInt16 fewest;
  SInt16 most;
  SInt32 columnAnswer;       /* kCheckRowByRow or kCheckRowByRowToo */
  ComputeProc compute;       /* nil: the function answers only 394 and 395 */
  CheckProc check = nullptr; /* nil: fold without columns, else columnAnswer */
  /* The fewest arguments the computation reads at 398, where the count was
     judged at 396 already; -1: as many as `fewest`. */
  SInt16 rowReads = -1;
  /* The rows of a block at once (392); nil: the block runs `compute` row
     by row. A procedure of its own must give every row what `compute`
     gives it, and may hand the rows it has no shortcut for to
     ComputeBlockRow. */
  UserFunctionBlockProc block = nullptr;
  /* The typed block form (392) and the kinds its arguments may be (bits
     1 << kind); nil: calls run with value records only. */
  UserFunctionTypedProc typed = nullptr;
  UInt8 typedArguments = 0;
};

enum : UInt8 {
  kNumbersOrSame = (1 << kTypedSame) | (1 << kTypedNumbers),
  kTruthsOrSame = (1 << kTypedSame) | (1 << kTypedTruths),
};

/* The most arguments a call may have for its rows to be computed a block
   at a time; calls with more keep the row path. */
enum : SInt16 { kMaxBlockArguments = 8 };
/* The largest argument count of a function that takes any number. */
enum : SInt16 { kNoArgumentLimit = 0x7FFF };

/* One row of a block, exactly as 398 computes it. */
void ComputeBlockRow(UserFunctionBlock* block, SInt32 row);

/* The rows of a block, each by the rules' computation. */
void ComputeBlockRows(UserFunctionBlock* block);

/* The number a row path computation reads without a conversion: a present
   value of either 8-byte floating type. */
inline bool PlainNumber(const Finger& f, double* x) {
  if (f.type != kExtendedType && f.type != kDoubleType) return false;
  __builtin_memcpy(x, f.value, sizeof *x);
  return __builtin_isfinite(*x);
}

/* The result type a block's results are preset to (the definition's preset
   or kNoPreset). */
SInt32 BlockResultPreset(const UserFunctionBlock* block);

double NumberOf(const Finger* f);

/* The argument as a number, as NumberOf reads it, without the call for a
   plain number. */
inline double NumberIn(const Finger& f) {
  double x;
  return PlainNumber(f, &x) ? x : NumberOf(&f);
}

/* Block forms of the functions whose computation is exactly F of their
   arguments read as numbers (NumberOf) and never fails: every row is F of
   its numbers, a value the same in every row is read once. */
template <double (*F)(double)>
void UnaryNumberBlock(UserFunctionBlock* b) {
  const Finger* x = b->args[0];
  const UInt32 type = UInt32(BlockResultPreset(b));
  const bool same = b->steps[0] == 0;
  const double k = same ? NumberOf(&x[0]) : 0;
  for (SInt32 r = 0; r < b->rows; ++r) {
    Finger& out = b->results[r];
    out.type = type;
    const double y = F(same ? k : NumberIn(x[r]));
    __builtin_memcpy(out.value, &y, sizeof y);
    b->failed[r] = 0;
  }
}

template <double (*F)(double, double)>
void BinaryNumberBlock(UserFunctionBlock* b) {
  const Finger* x = b->args[0];
  const Finger* y = b->args[1];
  const bool sameX = b->steps[0] == 0, sameY = b->steps[1] == 0;
  const double kx = sameX ? NumberOf(&x[0]) : 0, ky = sameY ? NumberOf(&y[0]) : 0;
  const UInt32 type = UInt32(BlockResultPreset(b));
  for (SInt32 r = 0; r < b->rows; ++r) {
    Finger& out = b->results[r];
    out.type = type;
    const double z = F(sameX ? kx : NumberIn(x[r]), sameY ? ky : NumberIn(y[r]));
    __builtin_memcpy(out.value, &z, sizeof z);
    b->failed[r] = 0;
  }
}

/* One row of a typed block computed from value records by the rules'
   computation, its result put in the typed results; false when the result
   is no plain value of the typed kind (the block then runs with records). */
bool ComputeTypedRow(UserFunctionTypedBlock* block, SInt32 row);

/* A number of an operand that NumberOf would not take as it is (missing,
   infinite): its record converted, as the record path converts it. */
double ConvertedNumber(const TypedOperand& x, double bits);

inline double NumberAt(const TypedOperand& x, SInt32 row) {
  const double v = static_cast<const double*>(x.values)[row];
  return __builtin_isfinite(v) ? v : ConvertedNumber(x, v);
}

/* Two lanes of doubles and what comparing them gives, and eight 'shor'
   values: the typed loops are written in these vectors, since the build's
   optimisation level vectorises only loops of a known trip count. The
   operations are the IEEE ones of the scalar code, lane by lane. */
typedef double DoubleLanes __attribute__((vector_size(16)));
typedef long MaskLanes __attribute__((vector_size(16)));
typedef short ShortLanes __attribute__((vector_size(16)));
typedef short ShortPair __attribute__((vector_size(4)));

inline DoubleLanes LoadDoubles(const double* p) {
  DoubleLanes v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
inline ShortLanes LoadShorts(const SInt16* p) {
  ShortLanes v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

/* Whether every value is finite: x - x is 0 for a finite x only. */
inline bool AllFinite(const double* v, SInt32 n) {
  MaskLanes bad = {};
  SInt32 r = 0;
  for (; r + 2 <= n; r += 2) {
    const DoubleLanes x = LoadDoubles(v + r);
    bad |= (x - x) != 0;
  }
  long any = bad[0] | bad[1];
  for (; r < n; ++r) any |= !(v[r] - v[r] == 0);
  return any == 0;
}

/* out[r] = F(x[r]) or F(x[r], y[r]) in runs of a fixed length the
   compiler can vectorise when F is plain arithmetic; F is applied to the
   same numbers in the same order as a row at a time. The results never
   share memory with the arguments (each call has its own). */
enum : SInt32 { kRun = 16 };
template <double (*F)(double)>
void ApplyUnary(const double* __restrict x, double* __restrict out, SInt32 n) {
  SInt32 r = 0;
  for (; r + kRun <= n; r += kRun) {
    for (SInt32 k = 0; k < kRun; ++k) out[r + k] = F(x[r + k]);
  }
  for (; r < n; ++r) out[r] = F(x[r]);
}
template <double (*F)(double, double)>
void ApplyBinary(const double* __restrict x, const double* __restrict y, double* __restrict out, SInt32 n) {
  SInt32 r = 0;
  for (; r + kRun <= n; r += kRun) {
    for (SInt32 k = 0; k < kRun; ++k) out[r + k] = F(x[r + k], y[r + k]);
  }
  for (; r < n; ++r) out[r] = F(x[r], y[r]);
}
template <double (*F)(double, double)>
void ApplyLeft(const double* __restrict x, double k2, double* __restrict out, SInt32 n) {
  SInt32 r = 0;
  for (; r + kRun <= n; r += kRun) {
    for (SInt32 k = 0; k < kRun; ++k) out[r + k] = F(x[r + k], k2);
  }
  for (; r < n; ++r) out[r] = F(x[r], k2);
}
template <double (*F)(double, double)>
void ApplyRight(double k1, const double* __restrict y, double* __restrict out, SInt32 n) {
  SInt32 r = 0;
  for (; r + kRun <= n; r += kRun) {
    for (SInt32 k = 0; k < kRun; ++k) out[r + k] = F(k1, y[r + k]);
  }
  for (; r < n; ++r) out[r] = F(k1, y[r]);
}

/* The typed forms of UnaryNumberBlock and BinaryNumberBlock: where every
   row's number is finite the loop is F alone, else each non-finite one is
   converted as NumberOf converts it. */
/* F of two lanes at once, for an F with an exact vector form. */
typedef DoubleLanes (*LanesProc)(DoubleLanes);

template <double (*F)(double), LanesProc L = nullptr>
Boolean UnaryNumberTyped(UserFunctionTypedBlock* b) {
  const TypedOperand& x = b->args[0];
  double* out = static_cast<double*>(b->results);
  const SInt32 n = b->rows;
  if (x.kind == kTypedSame) {
    const double y = F(NumberOf(static_cast<const Finger*>(x.values)));
    for (SInt32 r = 0; r < n; ++r) out[r] = y;
    return true;
  }
  const double* in = static_cast<const double*>(x.values);
  if (AllFinite(in, n)) {
    if constexpr (L != nullptr) {
      SInt32 r = 0;
      for (; r + 2 <= n; r += 2) {
        const DoubleLanes y = L(LoadDoubles(in + r));
        __builtin_memcpy(out + r, &y, sizeof y);
      }
      for (; r < n; ++r) out[r] = F(in[r]);
    } else {
      ApplyUnary<F>(in, out, n);
    }
  } else {
    for (SInt32 r = 0; r < n; ++r) out[r] = F(NumberAt(x, r));
  }
  return true;
}

template <double (*F)(double, double)>
Boolean BinaryNumberTyped(UserFunctionTypedBlock* b) {
  const TypedOperand& x = b->args[0];
  const TypedOperand& y = b->args[1];
  double* out = static_cast<double*>(b->results);
  const SInt32 n = b->rows;
  const bool sameX = x.kind == kTypedSame, sameY = y.kind == kTypedSame;
  const double kx = sameX ? NumberOf(static_cast<const Finger*>(x.values)) : 0;
  const double ky = sameY ? NumberOf(static_cast<const Finger*>(y.values)) : 0;
  const double* px = static_cast<const double*>(x.values);
  const double* py = static_cast<const double*>(y.values);
  if (sameX && sameY) {
    const double z = F(kx, ky);
    for (SInt32 r = 0; r < n; ++r) out[r] = z;
  } else if (sameY) {
    if (AllFinite(px, n)) {
      ApplyLeft<F>(px, ky, out, n);
    } else {
      for (SInt32 r = 0; r < n; ++r) out[r] = F(NumberAt(x, r), ky);
    }
  } else if (sameX) {
    if (AllFinite(py, n)) {
      ApplyRight<F>(kx, py, out, n);
    } else {
      for (SInt32 r = 0; r < n; ++r) out[r] = F(kx, NumberAt(y, r));
    }
  } else if (AllFinite(px, n) && AllFinite(py, n)) {
    ApplyBinary<F>(px, py, out, n);
  } else {
    for (SInt32 r = 0; r < n; ++r) out[r] = F(NumberAt(x, r), NumberAt(y, r));
  }
  return true;
}

/* The skeleton: answers `message` for the function at `ordinal`. */
SInt16 RunHandler(UserFunctionMessage* message, UInt16 ordinal, const FunctionRules& rules);
/* The skeleton's first steps, for handlers that run 396 to 399 with steps
   of their own: 394 and 395 are answered from the definition and false is
   answered (nothing more to do), as for a call without a result Finger;
   otherwise the result-type preset is set at 396 to 398, the status
   cleared, and true answered. */
bool StartCall(UserFunctionMessage* message, UInt16 ordinal);

/* The default decision at 396: fold (status 1, or 10 when the computation
   fails) when no argument is a column or sub-expression, else `columnAnswer`. */
SInt32 FoldUnlessColumns(const Finger* args, SInt16 count, Finger* result, ComputeProc compute,
                         SInt32 columnAnswer);

/* Arguments of type 12 stand for a column (their value is its variable id)
   or a sub-expression (value 0) whose values are known only row by row. */
bool IsColumnOrExpression(const Finger* f);
UInt32 VariableIdOf(const Finger* f);
/* A refusal of the argument at `position` (1-based) at 396. */
SInt32 RefuseArgument(Finger* result, SInt16 position);
/* Answer 2: the call stands for the column `variable`. */
SInt32 ReduceToColumn(Finger* result, UInt32 variable);

/* The call's argument Fingers and their count; a handle too small for the
   count it names reads as holding no arguments, never past its end. */
const Finger* ArgumentsOf(const UserFunctionMessage* m, SInt16* count);

/* The argument as a number (type 3), missing when it has none. */
double NumberOf(const Finger* f);
/* The argument as a whole number ('long'), rounded the way every conversion
   rounds (to nearest, ties to even); a missing argument, or one beyond the
   32-bit range, is the missing whole number (the most negative one). */
SInt32 WholeOf(const Finger* f);
void SetNumber(Finger* result, double x);
void SetTruth(Finger* result, SInt16 truth);

}  // namespace userfunc

/* The handlers built so far; userfunc_module.cpp lists them by ordinal. */
#define NB_USERFUNC_HANDLER extern "C" __attribute__((visibility("default"))) SInt16

NB_USERFUNC_HANDLER UserPlus(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserMinus(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserTimes(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserDivide(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserPower(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserUnaryMinus(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserUnaryPlus(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserParens(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserDiv(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserMod(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserRemainder(UserFunctionMessage* message);

NB_USERFUNC_HANDLER UserEqualTo(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserNotEqual(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserLessThan(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserLessEqual(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserGreaterThan(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserGreaterEqual(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserIs(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserIsNot(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserAnd(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserOr(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserXOR(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserNot(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserIfThenElse(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserIsMissing(UserFunctionMessage* message);

/* Value lists, intervals and membership; elementary functions and constants;
   distribution functions. */
NB_USERFUNC_HANDLER UserCluster(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserRangeBracketBracket(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserRangeBracketParen(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserRangeParenBracket(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserRangeParenParen(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserUnaryGreaterEqual(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserUnaryGreaterThan(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserUnaryLessEqual(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserUnaryLessThan(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserElementOf(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserAbs(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserCeil(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserFloor(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserRound(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserTrunc(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserSqrt(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserLn(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserLog(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserErf(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserFactorial(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserLogOdds(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserSin(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserCos(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserTan(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserSec(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserCsc(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserCot(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserArcSin(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserArcCos(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserArcTan(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserArcSec(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserArcCsc(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserArcCot(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserSinh(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserCosh(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserTanh(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserArcSinh(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserArcCosh(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserArcTanh(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserDegToRad(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserRadToDeg(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserLogB(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserBoxCox(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserCombinations(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserPermutations(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserAverage(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserAvgIgnoreMissing(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserSum(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserSumIgnoreMissing(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserE(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserPi(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserTrue(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserFalse(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserProbBinomial(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserProbChiSquare(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserProbF(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserProbNormal(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserProbt(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserReturnChiSquare(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserReturnF(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserReturnNormal(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserReturnt(UserFunctionMessage* message);
/* Column summaries, order statistics, column transforms and two-column statistics. */
NB_USERFUNC_HANDLER UserCoeffVariation(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserCorrelation(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserCount(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserCovariance(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserDotProd(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserGeometricMean(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserHarmonicMean(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserMAD(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserMaximum(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserMean(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserMedian(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserMinimum(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserMode(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserNorm(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserNumMissing(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserOneGpChiSquare(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserPercentages(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserPercentile(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserRange(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserRank(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserStandardScores(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserStdDeviation(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserStdError(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserSumColumn(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserSumSquares(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserTrimmedMean(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserVariance(UserFunctionMessage* message);
/* Row functions and series; lagged and running functions. */
NB_USERFUNC_HANDLER UserRowNumber(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserNumRows(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserIsRowIncluded(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserIsRowExcluded(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserVarElmnt(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserLinearSeries(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserQuadraticSeries(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserCubicSeries(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserQuarticSeries(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserExpSeries(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserGeometricSeries(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserFibonacciSeries(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserBinomialCoeffs(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserLag(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserDifference(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserCumSum(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserCumProd(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserCumSumSquares(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserMovingAverage(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserGroups(UserFunctionMessage* message);
/* Dates and times, text functions, random numbers. */
NB_USERFUNC_HANDLER UserDate(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserTime(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserDateDifference(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserDay(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserDayOfYear(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserHour(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserMinute(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserMonth(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserSecond(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserWeekday(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserWeekOfYear(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserYear(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserNow(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserChoosArg(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserConcat(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserFindstr(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserLen(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserSubstr(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserRandomBeta(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserRandomBinomial(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserRandomChiSquare(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserRandomExponential(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserRandomF(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserRandomGamma(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserRandomGaussian(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserRandomInclusion(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserRandomPoisson(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserRandomT(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserRandomUniform(UserFunctionMessage* message);
NB_USERFUNC_HANDLER UserRandomUniformInt(UserFunctionMessage* message);

extern "C" __attribute__((visibility("default"))) const SyntaxTable* ExplainSyntax(void);

#endif
