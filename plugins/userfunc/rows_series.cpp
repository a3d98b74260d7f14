/*
** Functions of the position of a row in the column a formula fills: the row
** number, the column's row count, the row's inclusion, another column's
** value at a given row as text, and the generated series.
**
** Every series value is a function of the row number alone, so a column
** that is filled in part (new rows appended to a formula column) gets the
** same values as one filled whole. The Fibonacci numbers in particular are
** computed from the row, not carried from the row before: a running pair
** restarted at begin would number the first new row as row 1.
*/
#include <cfloat>
#include <cmath>
#include <cstring>

#include "om.h"
#include "om_classes.h"
#include "plugins/userfunc/userfunc_rows_common.h"

using namespace userfunc;
using namespace userfunc::rowfn;

namespace {

enum : UInt16 {
  kBinomialCoeffsOrdinal = 141,
  kCubicSeriesOrdinal = 154,
  kExpSeriesOrdinal = 171,
  kFibonacciSeriesOrdinal = 174,
  kGeometricSeriesOrdinal = 177,
  kIsRowExcludedOrdinal = 187,
  kIsRowIncludedOrdinal = 188,
  kLinearSeriesOrdinal = 192,
  kNumRowsOrdinal = 212,
  kQuadraticSeriesOrdinal = 227,
  kQuarticSeriesOrdinal = 228,
  kRowNumberOrdinal = 254,
  kVarElmntOrdinal = 291,
};

/* ---- row number, row count, inclusion ---- */

SInt32 RowNumberRow(UserFunctionMessage* m, const Finger*, SInt16) {
  SetLong(m->result, m->position.row);
  return kComputed;
}

SInt32 NumRowsBegin(UserFunctionMessage* m, const Finger*, SInt16) {
  Ptr block = NiceNewPtr(sizeof(SInt32));
  if (block == nullptr) return kCheckNoMemory;
  const SInt32 rows = GetVariableRowCount(m->targetVariable);
  std::memcpy(block, &rows, sizeof rows);
  m->state = reinterpret_cast<uintptr_t>(block);
  return kComputed;
}

SInt32 NumRowsRow(UserFunctionMessage* m, const Finger*, SInt16) {
  SInt32 rows = kMissingLong;
  if (m->state != 0) std::memcpy(&rows, PrivateBlockOf<char>(m), sizeof rows);
  SetLong(m->result, rows);
  return kComputed;
}

SInt32 InclusionBegin(UserFunctionMessage* m, const Finger*, SInt16) {
  const ObjectID inclusion = GetInclusionVariable(m->targetVariable);
  if (inclusion != 0 && !PrepVariableForAccess(inclusion)) return kCheckFailed11;
  m->state = inclusion;
  return kComputed;
}

void InclusionEnd(UserFunctionMessage* m) {
  if (m->state != 0) UnprepVariableForAccess(ObjectID(m->state));
  m->state = 0;
}

/* 1 when the row is included (the inclusion column holds 1), 0 when it is
   excluded (0); without criteria every row is included. */
template <bool kIncluded>
SInt32 InclusionRow(UserFunctionMessage* m, const Finger*, SInt16) {
  bool included = true;
  bool excluded = false;
  if (m->state != 0) {
    Finger f;
    if (!ReadRow(ObjectID(m->state), m->position.row, &f)) {
      DisposeFinger(&f);
      return kCheckFailed11;
    }
    const double x = IsMissing(&f) ? ReturnMissingExtended() : NumberOf(&f);
    DisposeFinger(&f);
    included = x == 1.0;
    excluded = x == 0.0;
  }
  SetTruth(m->result, SInt16(kIncluded ? included : excluded));
  return kComputed;
}

/* ---- VariableElement ---- */

SInt32 VarElmntCheck(const Finger* args, SInt16, Finger* result) {
  const UInt32 variable = args[0].type == kObjectType ? VariableIdOf(&args[0]) : 0;
  if (variable == 0 || !OMIsMemberOf(variable, kTVariableClass)) return RefuseArgument(result, 1);
  return kCheckRowByRowToo;
}

SInt32 VarElmntRow(UserFunctionMessage* m, const Finger* args, SInt16) {
  unsigned char buffer[256] = {0};
  Finger rowArgument = args[1];
  bool ownsRowArgument = false;
  if (IsColumnArgument(&args[1]) && m->position.count == 1) {
    const ObjectID rows = VariableIdOf(&args[1]);
    PrepVariableForAccess(rows);
    ownsRowArgument = ReadRow(rows, m->position.row, &rowArgument);
    UnprepVariableForAccess(rows);
    if (!ownsRowArgument) ReturnMissing(&rowArgument);
  }
  const ObjectID column = IsColumnArgument(&args[0]) ? VariableIdOf(&args[0]) : 0;
  if (!IsMissing(&rowArgument) && rowArgument.type != kObjectType && column != 0) {
    const SInt32 k = WholeOf(&rowArgument);
    Finger value;
    if (k != kMissingLong && ReadRow(column, k, &value) && !IsMissing(&value)) {
      Finger text;
      ClearFinger(&text);
      text.type = kTextType;
      TransValue(&value, &text);
      const unsigned char* s = IsMissing(&text) ? nullptr : TextOf(&text);
      if (s != nullptr) std::memcpy(buffer, s, size_t(s[0]) + 1);
      DisposeFinger(&text);
    }
    DisposeFinger(&value);
  }
  if (ownsRowArgument) DisposeFinger(&rowArgument);
  return SetTextResult(m->result, buffer);
}

/* ---- series ---- */

/* The arguments as numbers, once, at begin; a missing or unconvertible one
   stays missing and so makes every value of the series missing. */
SInt32 CoefficientsBegin(UserFunctionMessage* m, const Finger* args, SInt16 count) {
  Ptr block = NewBlock(Size(count) * Size(sizeof(double)));
  if (block == nullptr) return kCheckNoMemory;
  for (SInt16 i = 0; i < count; ++i) {
    const double c = args[i].type == kObjectType ? ReturnMissingExtended() : NumberOf(&args[i]);
    std::memcpy(block + i * Size(sizeof(double)), &c, sizeof c);
  }
  m->state = reinterpret_cast<uintptr_t>(block);
  return kComputed;
}

double Coefficient(const UserFunctionMessage* m, SInt16 i) {
  double c = 0;
  std::memcpy(&c, PrivateBlockOf<char>(m) + i * Size(sizeof(double)), sizeof c);
  return c;
}

/* Every argument of type 12 is refused; the last one is reported. */
SInt32 RefuseLastColumn(const Finger* args, SInt16 count, Finger* result) {
  SInt16 refused = 0;
  for (SInt16 i = 0; i < count; ++i) {
    if (IsColumnOrExpression(&args[i])) refused = SInt16(i + 1);
  }
  return refused != 0 ? RefuseArgument(result, refused) : kCheckRowByRow;
}

/* The first argument of type 12 is reported. */
SInt32 RefuseFirstColumn(const Finger* args, SInt16 count, Finger* result) {
  for (SInt16 i = 0; i < count; ++i) {
    if (IsColumnOrExpression(&args[i])) return RefuseArgument(result, SInt16(i + 1));
  }
  return kCheckRowByRow;
}

/* c0 + c1 x + c2 x^2 ... at x = row - 1, with a running power. */
SInt32 PolynomialRow(UserFunctionMessage* m, const Finger*, SInt16 count) {
  if (m->state == 0) return MissingNumber(m->result);
  const double x = double(m->position.row) - 1.0;
  double value = Coefficient(m, 0);
  double power = 1.0;
  for (SInt16 k = 1; k < count; ++k) {
    power = power * x;
    value = value + Coefficient(m, k) * power;
  }
  SetNumber(m->result, value);
  return kComputed;
}

SInt32 ExpSeriesRow(UserFunctionMessage* m, const Finger*, SInt16) {
  if (m->state == 0) return MissingNumber(m->result);
  SetNumber(m->result, Coefficient(m, 0) * std::exp(double(m->position.row) - 1.0));
  return kComputed;
}

SInt32 GeometricSeriesRow(UserFunctionMessage* m, const Finger*, SInt16) {
  if (m->state == 0) return MissingNumber(m->result);
  SetNumber(m->result, Coefficient(m, 0) * std::pow(Coefficient(m, 1), double(m->position.row) - 1.0));
  return kComputed;
}

/* F(1) = F(2) = 1. Up to F(93) the numbers fit 64 bits and are summed
   exactly; beyond, phi^r / sqrt 5 in the 64-bit mantissa is within an ulp of
   the double nearest F(r) (the other term of the closed form is below
   1e-19). Past F(1476) the value is beyond the doubles: missing. */
double Fibonacci(SInt32 r) {
  if (r < 1) return ReturnMissingExtended();
  if (r <= 93) {
    UInt64 previous = 0, last = 1;
    for (SInt32 i = 2; i <= r; ++i) {
      const UInt64 next = previous + last;
      previous = last;
      last = next;
    }
    return double(last);
  }
  const long double root5 = std::sqrt(5.0L);
  const long double value = std::pow((1.0L + root5) / 2.0L, static_cast<long double>(r)) / root5;
  return value <= static_cast<long double>(DBL_MAX) ? double(value) : ReturnMissingExtended();
}

SInt32 FibonacciRow(UserFunctionMessage* m, const Finger*, SInt16) {
  SetNumber(m->result, Fibonacci(m->position.row));
  return kComputed;
}

SInt32 BinomialBegin(UserFunctionMessage* m, const Finger*, SInt16) {
  const SInt32 rows = GetVariableRowCount(m->targetVariable);
  m->state = uintptr_t(rows > 0 ? rows : 0);
  return kComputed;
}

void ClearState(UserFunctionMessage* m) { m->state = 0; }

/* Row r of a column of N rows: C(N - 1, r - 1). */
SInt32 BinomialRow(UserFunctionMessage* m, const Finger*, SInt16) {
  const SInt64 n = SInt64(m->state) - 1;
  const SInt64 k = SInt64(m->position.row) - 1;
  if (m->state == 0 || k < 0 || k > n) return MissingNumber(m->result);
  SetNumber(m->result, ExactChoose(n, k));
  return kComputed;
}

constexpr SInt32 kNoArguments = kCheckRowByRow;

const Steps kRowNumber = {kRowNumberOrdinal, 0, 0, nullptr, kNoArguments, nullptr, RowNumberRow, nullptr};
const Steps kNumRows = {kNumRowsOrdinal, 0, 0, nullptr, kNoArguments, NumRowsBegin, NumRowsRow, FreeBlock};
const Steps kIsRowIncluded = {kIsRowIncludedOrdinal, 0, 0, nullptr, kNoArguments,
                              InclusionBegin, InclusionRow<true>, InclusionEnd};
const Steps kIsRowExcluded = {kIsRowExcludedOrdinal, 0, 0, nullptr, kNoArguments,
                              InclusionBegin, InclusionRow<false>, InclusionEnd};
const Steps kVarElmnt = {kVarElmntOrdinal, 2, 2, VarElmntCheck, kCheckRowByRowToo, nullptr, VarElmntRow, nullptr};
const Steps kLinearSeries = {kLinearSeriesOrdinal, 2, 2, RefuseFirstColumn, 0,
                             CoefficientsBegin, PolynomialRow, FreeBlock};
const Steps kQuadraticSeries = {kQuadraticSeriesOrdinal, 3, 3, RefuseLastColumn, 0,
                                CoefficientsBegin, PolynomialRow, FreeBlock};
const Steps kCubicSeries = {kCubicSeriesOrdinal, 4, 4, RefuseLastColumn, 0,
                            CoefficientsBegin, PolynomialRow, FreeBlock};
const Steps kQuarticSeries = {kQuarticSeriesOrdinal, 5, 5, RefuseLastColumn, 0,
                              CoefficientsBegin, PolynomialRow, FreeBlock};
const Steps kExpSeries = {kExpSeriesOrdinal, 1, 1, RefuseFirstColumn, 0, CoefficientsBegin, ExpSeriesRow, FreeBlock};
const Steps kGeometricSeries = {kGeometricSeriesOrdinal, 2, 2, RefuseFirstColumn, 0,
                                CoefficientsBegin, GeometricSeriesRow, FreeBlock};
const Steps kFibonacciSeries = {kFibonacciSeriesOrdinal, 0, 0, nullptr, kNoArguments, nullptr, FibonacciRow, nullptr};
const Steps kBinomialCoeffs = {kBinomialCoeffsOrdinal, 0, 0, nullptr, kNoArguments,
                               BinomialBegin, BinomialRow, ClearState};

}  // namespace

SInt16 UserRowNumber(UserFunctionMessage* m) { return Run(m, kRowNumber); }
SInt16 UserNumRows(UserFunctionMessage* m) { return Run(m, kNumRows); }
SInt16 UserIsRowIncluded(UserFunctionMessage* m) { return Run(m, kIsRowIncluded); }
SInt16 UserIsRowExcluded(UserFunctionMessage* m) { return Run(m, kIsRowExcluded); }
SInt16 UserVarElmnt(UserFunctionMessage* m) { return Run(m, kVarElmnt); }
SInt16 UserLinearSeries(UserFunctionMessage* m) { return Run(m, kLinearSeries); }
SInt16 UserQuadraticSeries(UserFunctionMessage* m) { return Run(m, kQuadraticSeries); }
SInt16 UserCubicSeries(UserFunctionMessage* m) { return Run(m, kCubicSeries); }
SInt16 UserQuarticSeries(UserFunctionMessage* m) { return Run(m, kQuarticSeries); }
SInt16 UserExpSeries(UserFunctionMessage* m) { return Run(m, kExpSeries); }
SInt16 UserGeometricSeries(UserFunctionMessage* m) { return Run(m, kGeometricSeries); }
SInt16 UserFibonacciSeries(UserFunctionMessage* m) { return Run(m, kFibonacciSeries); }
SInt16 UserBinomialCoeffs(UserFunctionMessage* m) { return Run(m, kBinomialCoeffs); }
