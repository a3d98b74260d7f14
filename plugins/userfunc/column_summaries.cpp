/*
** Moment summaries and extremes of a column over a row set. All rows and
** the included rows read the column's cached univariates; the excluded rows
** are the difference of the two blocks where that difference is exact
** (counts, sums, moments) and a walk over the rows where it is not (the
** geometric and harmonic means, an extreme the included rows also hold).
**
** Counts, sums and the norm read the univariates again at every row, so
** they need nothing kept but a mark; the others keep their answer.
*/
#include <cfloat>
#include <cmath>

#include "memory_wrappers.h"
#include "numeric_helpers.h"
#include "plugins/userfunc/userfunc_column_common.h"

using namespace userfunc;

namespace {

// Answers functions that reduce one column to a single number over a chosen row set. Each handler
// at the end passes its message, ordinal and rules table to RunColumnHandler; a table names a
// begin step, a row step and a dispose step that must agree on what the message's state holds. One
// family stores a handle as a mark and works its figure out again in the row step. The moments,
// the two other means and the extremes settle their number at begin and hand it to KeepAnswer. A
// begin step that returns 0 without storing anything has found no answer, which is not a failure.
enum : UInt16 {
  kCoeffVariationOrdinal = 145,
  kCountOrdinal = 151,
  kGeometricMeanOrdinal = 176,
  kHarmonicMeanOrdinal = 181,
  kMaximumOrdinal = 198,
  kMeanOrdinal = 199,
  kMinimumOrdinal = 201,
  kNormOrdinal = 208,
  kNumMissingOrdinal = 211,
  kRangeOrdinal = 242,
  kStdDeviationOrdinal = 261,
  kStdErrorOrdinal = 262,
  kSumColumnOrdinal = 264,
  kSumSquaresOrdinal = 266,
  kVarianceOrdinal = 280,
};

/* ---- read at every row ---- */

enum Figure { kCountFigure, kMissingFigure, kSumFigure, kSquaresFigure, kNormFigure };

// The norm comes back as the plain sum of squares, because excluded rows need the subtraction
// before the root. With 25 over all rows and 9 over the included ones, the norm is sqrt(16) = 4,
// not 5 - 3 = 2.
double FigureOf(const UnivariateBlock& b, Figure figure) {
  switch (figure) {
    case kCountFigure: return b.count;
    case kMissingFigure: return b.missingCount;
    case kSumFigure: return b.sum;
    case kSquaresFigure:
    case kNormFigure: return b.sumOfSquares;
  }
  return MissingNumber();
}

SInt32 BeginReread(const ColumnCall& call) {
  /* The column owns its statistics; the state only marks that it has them. */
  if (SetOf(call) == 0) return 0;
  // The handle is stored only as an integer and is not dereferenced by the row step, which goes
  // back to the column instead.
  Handle h = GetVariablesUnivariates(ColumnOf(call));
  call.message->state = reinterpret_cast<uintptr_t>(h);
  return 0;
}

template <Figure figure>
void RowReread(const ColumnCall& call) {
  UnivariateStats s;
  const SInt16 set = SetOf(call);
  // A failed read or a row set of 0 gives a missing answer for this row alone; the next row tries
  // again.
  if (!ReadUnivariates(ColumnOf(call), &s) || set == 0) {
    SetAnswer(call.message->result, MissingNumber());
    return;
  }
  // The excluded set has no block of its own, so it must be caught here before RowSetBlock is
  // asked for one.
  double x = set == kRowSetExcluded ? FigureOf(s.all, figure) - FigureOf(s.included, figure)
                                    : FigureOf(RowSetBlock(s, set), figure);
  if (figure == kNormFigure) x = std::sqrt(x);
  SetAnswer(call.message->result, x);
}

// The state is the column's own handle, so there is nothing to release. Using DisposeKept here
// would treat it as a kept answer.
void ForgetHandle(uintptr_t) {}

template <Figure figure>
constexpr ColumnRules kRereadRules = {2, {kArgColumn, kArgRowSet}, kCheckRowByRow, BeginReread, RowReread<figure>,
                                      ForgetHandle};

/* ---- moments kept from begin ---- */

enum Moment { kMean, kVariance, kDeviation, kError, kCoefficient };

double MomentOf(const UnivariateBlock& b, Moment moment) {
  // A mean needs one value; the other moments divide by n - 1 and need two.
  if (b.count < 1 || (moment != kMean && b.count < 2)) return MissingNumber();
  switch (moment) {
    case kMean: return b.mean;
    case kVariance: return b.variance;
    case kDeviation: return b.standardDeviation;
    case kError: return b.standardError;
    case kCoefficient: return b.coefficientOfVariation;
  }
  return MissingNumber();
}

double ExcludedMoment(const UnivariateStats& s, Moment moment) {
  const double nE = double(s.all.count) - double(s.included.count);
  // Sums and counts subtract exactly: 5 values totalling 30, less 3 included values totalling 12,
  // leave 18 / 2 = 9. The test on nE keeps an empty excluded set from dividing by zero.
  if (moment == kMean) return nE > 0 ? (s.all.sum - s.included.sum) / nE : MissingNumber();
  ExcludedMoments e;
  if (!ExcludedDispersion(s, &e)) return MissingNumber();
  // Here sumOfSquares is taken as squared deviations from the excluded mean, unlike the block's
  // field of that name, which the norm uses raw. With a sum of 8 and n = 3 the variance is 4, the
  // deviation 2 and the error sqrt(4 / 3), about 1.155. The divisor relies on ExcludedDispersion
  // having answered true.
  const double variance = e.sumOfSquares / (e.n - 1);
  switch (moment) {
    case kVariance: return variance;
    case kDeviation: return std::sqrt(variance);
    case kError: return std::sqrt(variance / e.n);
    // The coefficient is a ratio, not a percentage: deviation 2 over mean 8 gives 0.25. It takes
    // the sign of the mean, and a zero mean has none.
    case kCoefficient: return e.mean == 0 ? MissingNumber() : std::sqrt(variance) / e.mean;
    default: break;
  }
  return MissingNumber();
}

template <Moment moment>
SInt32 BeginMoment(const ColumnCall& call) {
  UnivariateStats s;
  // The read comes before the row set test, so an unreadable column fails with status 11 even when
  // the row set is 0.
  if (!ReadUnivariates(ColumnOf(call), &s)) return kCheckFailed11;
  const SInt16 set = SetOf(call);
  if (set == 0) return 0;
  return KeepAnswer(call, set == kRowSetExcluded ? ExcludedMoment(s, moment) : MomentOf(RowSetBlock(s, set), moment));
}

template <Moment moment>
constexpr ColumnRules kMomentRules = {2, {kArgColumn, kArgRowSet}, kCheckRowByRow, BeginMoment<moment>, AnswerKept,
                                      DisposeKept};

/* ---- geometric and harmonic means ---- */

/* Visits the excluded rows' present values until the visitor says stop.
   Answers false when row 1 cannot be read (status 11); a column without
   an inclusion variable has no excluded row. */
template <class Visit>
bool WalkExcluded(ObjectID column, Visit visit) {
  const ObjectID inclusion = GetInclusionVariable(column);
  double x = 0;
  // This probe tells a column that cannot be read from one that merely ends, since the loop below
  // treats both as its end. Without an inclusion variable a failed probe still counts as success,
  // as there was nothing to visit.
  if (!ReadNumber(column, 1, &x)) return inclusion == 0;
  if (inclusion == 0) return true;
  // The first unreadable row is the only bound on this loop. Row 1 is read a second time so that
  // it is filtered like the others.
  for (SInt32 row = 1; ReadNumber(column, row, &x); ++row) {
    if (IsMissingNumber(x) || !IsExcludedRow(inclusion, row)) continue;
    // Stopping early still answers true, so a visitor that stops must record the reason itself.
    if (!visit(x)) break;
  }
  return true;
}

template <bool geometric>
SInt32 BeginMeanOfKind(const ColumnCall& call) {
  UnivariateStats s;
  // The result is held instead of returned at once because the excluded rows are walked and do not
  // use the univariates; for them only the walk can fail.
  const bool haveStats = ReadUnivariates(ColumnOf(call), &s);
  const SInt16 set = SetOf(call);
  if (set == 0) return haveStats ? 0 : kCheckFailed11;
  if (set != kRowSetExcluded) {
    if (!haveStats) return kCheckFailed11;
    const UnivariateBlock& b = RowSetBlock(s, set);
    return KeepAnswer(call, b.count < 1 ? MissingNumber() : geometric ? b.geometricMean : b.harmonicMean);
  }
  if (MinMemCheck(sizeof(double))) return kCheckNoMemory;
  double sum = 0, n = 0;
  bool positive = true;
  if (!WalkExcluded(ColumnOf(call), [&](double x) {
        // The assignment also yields false, so one value at or below zero both marks the answer
        // missing and ends the walk. The rule covers the harmonic mean as well as the logarithm.
        if (x <= 0) return positive = false;
        // Adding logarithms avoids a running product that could overflow. For 2 and 8 the
        // geometric mean is exp((ln 2 + ln 8) / 2) = 4, and the harmonic mean is 2 / (1/2 + 1/8) =
        // 3.2.
        sum += geometric ? std::log(x) : 1 / x;
        n += 1;
        return true;
      })) {
    return kCheckFailed11;
  }
  double answer = MissingNumber();
  if (positive && n >= 1) answer = geometric ? std::exp(sum / n) : n / sum;
  return KeepAnswer(call, answer);
}

template <bool geometric>
constexpr ColumnRules kMeanOfKindRules = {2, {kArgColumn, kArgRowSet}, kCheckRowByRow, BeginMeanOfKind<geometric>,
                                          AnswerKept, DisposeKept};

/* ---- extremes ---- */

enum Extreme { kLargest, kSmallest, kSpread };

struct Ends {
  double low, high;
};

Ends EndsOf(const UnivariateBlock& b, UInt32 type) {
  // Both ends start as missing, so an end that ConvertMinMax leaves alone reads as missing.
  Ends e{MissingNumber(), MissingNumber()};
  ConvertMinMax(&b, type, &e.low, &e.high);
  return e;
}

/* The excluded rows' extreme: the all-rows one when the included rows do not
   reach it, else the walk's. False when row 1 cannot be read. */
bool ExcludedEnd(const ColumnCall& call, const UnivariateStats& s, bool largest, double* answer) {
  const Ends all = EndsOf(s.all, s.dataType), included = EndsOf(s.included, s.dataType);
  const double a = largest ? all.high : all.low, i = largest ? included.high : included.low;
  if (IsMissingNumber(a)) {
    *answer = MissingNumber();
    return true;
  }
  // If all rows reach 10 and the included rows only 7, the 10 must come from an excluded row and
  // no walk is needed. If both reach 10, an excluded row may or may not hold it, so the rows
  // decide. With no included extreme, the largest is taken directly while the smallest still goes
  // through the walk.
  const bool beyondIncluded = IsMissingNumber(i) ? largest : (largest ? i < a : i > a);
  if (beyondIncluded) {
    *answer = a;
    return true;
  }
  // The seed loses to ordinary values, and found keeps it from being returned when no row was
  // visited.
  double best = largest ? -DBL_MAX : DBL_MAX;
  bool found = false;
  const bool read = WalkExcluded(ColumnOf(call), [&](double x) {
    if (largest ? x > best : x < best) best = x;
    found = true;
    return true;
  });
  *answer = found ? best : MissingNumber();
  // The answer is written even when the walk fails, so callers must test this result first.
  return read;
}

template <Extreme extreme>
SInt32 BeginExtreme(const ColumnCall& call) {
  if (MinMemCheck(sizeof(double))) return kCheckNoMemory;
  UnivariateStats s;
  if (!ReadUnivariates(ColumnOf(call), &s)) return kCheckFailed11;
  const SInt16 set = SetOf(call);
  if (set == 0) return 0;
  if (set != kRowSetExcluded) {
    const UnivariateBlock& b = RowSetBlock(s, set);
    const Ends e = EndsOf(b, s.dataType);
    // The range needs its own count test; the two ends already come back missing from EndsOf.
    const double answer = extreme == kLargest ? e.high : extreme == kSmallest ? e.low : b.count < 1 ? MissingNumber() : b.range;
    return KeepAnswer(call, answer);
  }
  // With no excluded values there is no extreme, and begin ends without keeping an answer.
  if (s.all.count - s.included.count <= 0) return 0;
  double low = MissingNumber(), high = MissingNumber();
  // The maximum skips the low end and the minimum skips the high one; the range needs both. A
  // failed walk is status 11 for the range, but for a single extreme it only leaves no answer.
  if (extreme != kLargest && !ExcludedEnd(call, s, false, &low)) return extreme == kSpread ? kCheckFailed11 : 0;
  if (extreme != kSmallest && !ExcludedEnd(call, s, true, &high)) return extreme == kSpread ? kCheckFailed11 : 0;
  return KeepAnswer(call, extreme == kLargest ? high : extreme == kSmallest ? low : high - low);
}

template <Extreme extreme>
constexpr ColumnRules kExtremeRules = {2, {kArgColumn, kArgRowSet}, kCheckRowByRow, BeginExtreme<extreme>, AnswerKept,
                                       DisposeKept};

}  // namespace

// Count, missing count, sum, sum of squares and norm differ only in the template argument, so a
// change to BeginReread or RowReread reaches all five.
NB_USERFUNC_HANDLER UserCount(UserFunctionMessage* m) { return RunColumnHandler(m, kCountOrdinal, kRereadRules<kCountFigure>); }
NB_USERFUNC_HANDLER UserNumMissing(UserFunctionMessage* m) {
  return RunColumnHandler(m, kNumMissingOrdinal, kRereadRules<kMissingFigure>);
}
NB_USERFUNC_HANDLER UserSumColumn(UserFunctionMessage* m) {
  return RunColumnHandler(m, kSumColumnOrdinal, kRereadRules<kSumFigure>);
}
NB_USERFUNC_HANDLER UserSumSquares(UserFunctionMessage* m) {
  return RunColumnHandler(m, kSumSquaresOrdinal, kRereadRules<kSquaresFigure>);
}
NB_USERFUNC_HANDLER UserNorm(UserFunctionMessage* m) { return RunColumnHandler(m, kNormOrdinal, kRereadRules<kNormFigure>); }
NB_USERFUNC_HANDLER UserMean(UserFunctionMessage* m) { return RunColumnHandler(m, kMeanOrdinal, kMomentRules<kMean>); }
NB_USERFUNC_HANDLER UserVariance(UserFunctionMessage* m) {
  return RunColumnHandler(m, kVarianceOrdinal, kMomentRules<kVariance>);
}
NB_USERFUNC_HANDLER UserStdDeviation(UserFunctionMessage* m) {
  return RunColumnHandler(m, kStdDeviationOrdinal, kMomentRules<kDeviation>);
}
NB_USERFUNC_HANDLER UserStdError(UserFunctionMessage* m) {
  return RunColumnHandler(m, kStdErrorOrdinal, kMomentRules<kError>);
}
NB_USERFUNC_HANDLER UserCoeffVariation(UserFunctionMessage* m) {
  return RunColumnHandler(m, kCoeffVariationOrdinal, kMomentRules<kCoefficient>);
}
// The flag chooses the formula inside BeginMeanOfKind: true for geometric, false for harmonic.
NB_USERFUNC_HANDLER UserGeometricMean(UserFunctionMessage* m) {
  return RunColumnHandler(m, kGeometricMeanOrdinal, kMeanOfKindRules<true>);
}
NB_USERFUNC_HANDLER UserHarmonicMean(UserFunctionMessage* m) {
  return RunColumnHandler(m, kHarmonicMeanOrdinal, kMeanOfKindRules<false>);
}
NB_USERFUNC_HANDLER UserMaximum(UserFunctionMessage* m) {
  return RunColumnHandler(m, kMaximumOrdinal, kExtremeRules<kLargest>);
}
NB_USERFUNC_HANDLER UserMinimum(UserFunctionMessage* m) {
  return RunColumnHandler(m, kMinimumOrdinal, kExtremeRules<kSmallest>);
}
NB_USERFUNC_HANDLER UserRange(UserFunctionMessage* m) { return RunColumnHandler(m, kRangeOrdinal, kExtremeRules<kSpread>); }
