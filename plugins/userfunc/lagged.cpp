/*
** Functions of other rows of a column: Lag, Difference, the running sum,
** product and sum of squares, the trailing moving average and the group
** number of level combinations.
**
** Lags, orders and window lengths are read once, at begin. Lag, Difference,
** MovingAverage and Groups read the column themselves, so each row's value
** depends only on the data: MovingAverage carries its window sum from row
** to row but rebuilds it from the column whenever the rows do not follow
** one another (a part of the column evaluated alone) and every k rows,
** which keeps the rounding of the running sum from piling up.
*/
#include <algorithm>
#include <cmath>
#include <cstring>

#include "plugins/userfunc/userfunc_rows_common.h"

using namespace userfunc;
using namespace userfunc::rowfn;

namespace {

enum : UInt16 {
  kCumProdOrdinal = 155,
  kCumSumOrdinal = 156,
  kCumSumSquaresOrdinal = 157,
  kDifferenceOrdinal = 163,
  kGroupsOrdinal = 180,
  kLagOrdinal = 189,
  kMovingAverageOrdinal = 207,
};

enum : SInt16 { kAnyCount = 32767 };

bool IsTextColumn(ObjectID variable) {
  const UInt32 type = GetVariableDataType(variable);
  return type == kTextType || type == kCompileMeType;
}

/* ---- Lag ---- */

void SetLagType(const Finger* args, SInt16 count, Finger* result) {
  const bool text = count > 0 && IsColumnArgument(&args[0]) && IsTextColumn(VariableIdOf(&args[0]));
  result->type = text ? kTextType : kExtendedType;
}

/* The first argument must be a column: a sub-expression has no other rows
   to read. */
SInt32 LagCheck(const Finger* args, SInt16 count, Finger* result) {
  SetLagType(args, count, result);
  if (!IsColumnArgument(&args[0])) return RefuseArgument(result, 1);
  if (count == 2 && IsColumnOrExpression(&args[1])) return RefuseArgument(result, 2);
  return kCheckRowByRowToo;
}

SInt32 LagBegin(UserFunctionMessage* m, const Finger* args, SInt16 count) {
  SetLagType(args, count, m->result);
  const SInt32 k = count == 2 ? WholeOf(&args[1]) : 1;
  m->state = uintptr_t(UInt32(k));
  return kComputed;
}

SInt32 LagRow(UserFunctionMessage* m, const Finger* args, SInt16 count) {
  SetLagType(args, count, m->result);
  const SInt32 k = SInt32(UInt32(m->state));
  const bool text = m->result->type == kTextType;
  Finger value;
  const bool read = IsColumnArgument(&args[0]) && k != kMissingLong &&
                    ReadRow(VariableIdOf(&args[0]), SInt64(m->position.row) - k, &value);
  SInt32 status = kComputed;
  if (text) {
    const unsigned char* s = read && !IsMissing(&value) && IsTextColumn(VariableIdOf(&args[0])) ? TextOf(&value) : nullptr;
    status = SetTextResult(m->result, s);
  } else {
    SetNumber(m->result, read && !IsMissing(&value) ? NumberOf(&value) : ReturnMissingExtended());
  }
  if (read) DisposeFinger(&value);
  return status;
}

/* ---- Difference ---- */

/* Followed by the coefficients (-1)^i C(order, i), i = 0 .. order. */
struct alignas(8) DifferenceBlock {
  SInt32 lag;
  SInt32 order;
  UInt8 overflows; /* some C(order, i) is past the doubles: every result is missing */
};

double* CoefficientsOf(const DifferenceBlock* b) {
  return reinterpret_cast<double*>(const_cast<char*>(reinterpret_cast<const char*>(b)) + sizeof(DifferenceBlock));
}

SInt32 DifferenceCheck(const Finger* args, SInt16 count, Finger* result) {
  if (!IsColumnArgument(&args[0])) return RefuseArgument(result, 1);
  for (SInt16 i = 1; i < count; ++i) {
    if (IsColumnOrExpression(&args[i])) return RefuseArgument(result, SInt16(i + 1));
  }
  return kCheckRowByRowToo;
}

SInt32 DifferenceBegin(UserFunctionMessage* m, const Finger* args, SInt16 count) {
  const SInt32 lag = count >= 2 ? WholeOf(&args[1]) : 1;
  SInt32 order = count >= 3 ? WholeOf(&args[2]) : 1;
  if (order < 1) order = 1;
  /* Past C(1030, 515) the coefficients are no longer doubles; no result
     of such an order is a number, so none is stored. */
  const bool overflows = !std::isfinite(ExactChoose(order, order / 2));
  const SInt32 stored = overflows ? 1 : order + 1;
  Ptr block = NewBlock(Size(sizeof(DifferenceBlock)) + Size(stored) * Size(sizeof(double)));
  if (block == nullptr) return kCheckNoMemory;
  auto* b = reinterpret_cast<DifferenceBlock*>(block);
  b->lag = lag;
  b->order = order;
  b->overflows = overflows;
  for (SInt32 i = 0; !overflows && i <= order; ++i) CoefficientsOf(b)[i] = (i % 2 == 0 ? 1.0 : -1.0) * ExactChoose(order, i);
  m->state = reinterpret_cast<uintptr_t>(block);
  return kComputed;
}

/* Sum over i = 0 .. d of (-1)^i C(d, i) x(r - i k); any row outside the
   column or missing makes the result missing. */
SInt32 DifferenceRow(UserFunctionMessage* m, const Finger* args, SInt16) {
  const auto* b = PrivateBlockOf<const DifferenceBlock>(m);
  if (b == nullptr || b->overflows || b->lag == kMissingLong) return MissingNumber(m->result);
  const ObjectID column = VariableIdOf(&args[0]);
  const SInt64 r = m->position.row;
  const SInt64 farthest = r - SInt64(b->order) * b->lag;
  if (farthest < 1 || farthest > SInt64(GetVariableRowCount(column))) return MissingNumber(m->result);
  if (b->lag == 0) {
    /* Every term reads the same row: the coefficients sum to (1 - 1)^d = 0. */
    const double x = NumberAtRow(column, r);
    SetNumber(m->result, IsMissingExtended(x) ? x : 0.0);
    return kComputed;
  }
  double sum = 0.0;
  for (SInt32 i = 0; i <= b->order; ++i) {
    const double x = NumberAtRow(column, r - SInt64(i) * b->lag);
    if (IsMissingExtended(x)) return MissingNumber(m->result);
    sum += CoefficientsOf(b)[i] * x;
  }
  SetNumber(m->result, sum);
  return kComputed;
}

/* ---- running sum, product and sum of squares ---- */

SInt32 RunningCheck(const Finger* args, SInt16, Finger* result) {
  return IsColumnArgument(&args[0]) ? SInt32(kCheckRowByRowToo) : RefuseArgument(result, 1);
}

template <int kStart>
SInt32 RunningBegin(UserFunctionMessage* m, const Finger*, SInt16) {
  Ptr block = NewBlock(sizeof(double));
  if (block == nullptr) return kCheckNoMemory;
  const double start = kStart;
  std::memcpy(block, &start, sizeof start);
  m->state = reinterpret_cast<uintptr_t>(block);
  return kComputed;
}

enum class Running { kSum, kProduct, kSquares };

template <Running kKind>
SInt32 RunningRow(UserFunctionMessage* m, const Finger* args, SInt16) {
  if (m->state == 0 || args[0].type == kObjectType || IsMissing(&args[0])) return MissingNumber(m->result);
  const double x = NumberOf(&args[0]);
  if (IsMissingExtended(x)) return MissingNumber(m->result);
  double running = 0;
  std::memcpy(&running, PrivateBlockOf<char>(m), sizeof running);
  switch (kKind) {
    case Running::kSum: running += x; break;
    case Running::kProduct: running *= x; break;
    case Running::kSquares: running += x * x; break;
  }
  std::memcpy(PrivateBlockOf<char>(m), &running, sizeof running);
  SetNumber(m->result, running);
  return kComputed;
}

/* ---- MovingAverage ---- */

struct WindowBlock {
  SInt32 length;
  SInt64 restart; /* the last row at or before the current one that broke the window */
  SInt64 next;    /* the row that continues the running sum */
  double sum;     /* of the rows after restart, at most `length` of them */
};

SInt32 MovingAverageCheck(const Finger* args, SInt16, Finger* result) {
  if (!IsColumnArgument(&args[0])) return RefuseArgument(result, 1);
  if (IsColumnOrExpression(&args[1])) return RefuseArgument(result, 2);
  return kCheckRowByRowToo;
}

SInt32 MovingAverageBegin(UserFunctionMessage* m, const Finger* args, SInt16) {
  const SInt32 length = WholeOf(&args[1]);
  if (length == kMissingLong || length < 1 || length > GetVariableRowCount(m->targetVariable)) {
    m->state = 0;
    return RefuseArgument(m->result, 2);
  }
  Ptr block = NewBlock(sizeof(WindowBlock));
  if (block == nullptr) return kCheckNoMemory;
  auto* w = reinterpret_cast<WindowBlock*>(block);
  w->length = length;
  w->restart = 0;
  w->next = 1;
  w->sum = 0.0;
  m->state = reinterpret_cast<uintptr_t>(block);
  return kComputed;
}

/* The window ending at row r read afresh from the column. */
void RebuildWindow(WindowBlock* w, ObjectID column, SInt64 r) {
  w->sum = 0.0;
  w->restart = std::max<SInt64>(0, r - w->length);
  for (SInt64 j = r; j >= 1 && j > r - w->length; --j) {
    const double x = NumberAtRow(column, j);
    if (IsMissingExtended(x)) {
      w->restart = j;
      return;
    }
    w->sum += x;
  }
}

SInt32 MovingAverageRow(UserFunctionMessage* m, const Finger* args, SInt16) {
  auto* w = PrivateBlockOf<WindowBlock>(m);
  if (w == nullptr) return MissingNumber(m->result);
  const ObjectID column = VariableIdOf(&args[0]);
  const SInt64 r = m->position.row;
  const double x = NumberAtRow(column, r);
  const bool follows = r == w->next;
  w->next = r + 1;
  if (IsMissingExtended(x)) {
    w->restart = r;
    w->sum = 0.0;
    return MissingNumber(m->result);
  }
  if (!follows || r % w->length == 0 || w->length == 1) {
    RebuildWindow(w, column, r);
  } else {
    w->sum += x;
    if (r - w->restart > w->length) w->sum -= NumberAtRow(column, r - w->length);
  }
  if (r - w->restart < w->length) return MissingNumber(m->result);
  SetNumber(m->result, w->sum / w->length);
  return kComputed;
}

/* ---- Groups ---- */

SInt32 GroupsCheck(const Finger* args, SInt16 count, Finger* result) {
  for (SInt16 i = 0; i < count; ++i) {
    if (!IsColumnArgument(&args[i])) return RefuseArgument(result, SInt16(i + 1));
  }
  return kCheckRowByRowToo;
}

/* Multipliers of the mixed radix, as doubles so that many columns of many
   levels cannot wrap: m(n) = 1, m(i-1) = m(i) L(i). */
SInt32 GroupsBegin(UserFunctionMessage* m, const Finger* args, SInt16 count) {
  Ptr block = NewBlock(Size(count) * Size(sizeof(double)));
  if (block == nullptr) return kCheckNoMemory;
  double multiplier = 1.0;
  for (SInt16 i = SInt16(count - 1); i >= 0; --i) {
    std::memcpy(block + i * Size(sizeof(double)), &multiplier, sizeof multiplier);
    const SInt16 levels = IsColumnArgument(&args[i]) ? GetVariableNumLevels(VariableIdOf(&args[i]), 1) : 1;
    multiplier *= double(std::max<SInt16>(levels, 1));
  }
  m->state = reinterpret_cast<uintptr_t>(block);
  return kComputed;
}

SInt32 GroupsRow(UserFunctionMessage* m, const Finger* args, SInt16 count) {
  if (m->state == 0) return MissingNumber(m->result);
  double group = 1.0;
  for (SInt16 i = SInt16(count - 1); i >= 0; --i) {
    const ObjectID column = IsColumnArgument(&args[i]) ? VariableIdOf(&args[i]) : 0;
    Finger value;
    SInt16 level = 0;
    if (ReadRow(column, m->position.row, &value) && !IsMissing(&value)) {
      level = OrdValue(column, &value, kIncludedRows);
    }
    DisposeFinger(&value);
    if (level <= 0) return MissingNumber(m->result);
    double multiplier = 0;
    std::memcpy(&multiplier, PrivateBlockOf<char>(m) + i * Size(sizeof(double)), sizeof multiplier);
    group += multiplier * double(level - 1);
  }
  SetNumber(m->result, group);
  return kComputed;
}

const Steps kLag = {kLagOrdinal, 1, 2, LagCheck, 0, LagBegin, LagRow, nullptr};
const Steps kDifference = {kDifferenceOrdinal, 1, 3, DifferenceCheck, 0, DifferenceBegin, DifferenceRow, FreeBlock};
const Steps kCumSum = {kCumSumOrdinal, 1, 1, RunningCheck, 0, RunningBegin<0>, RunningRow<Running::kSum>, FreeBlock};
const Steps kCumProd = {kCumProdOrdinal, 1, 1, RunningCheck, 0, RunningBegin<1>, RunningRow<Running::kProduct>,
                        FreeBlock};
const Steps kCumSumSquares = {kCumSumSquaresOrdinal, 1, 1, RunningCheck, 0, RunningBegin<0>,
                              RunningRow<Running::kSquares>, FreeBlock};
const Steps kMovingAverage = {kMovingAverageOrdinal, 2, 2, MovingAverageCheck, 0, MovingAverageBegin,
                              MovingAverageRow, FreeBlock};
const Steps kGroups = {kGroupsOrdinal, 2, kAnyCount, GroupsCheck, 0, GroupsBegin, GroupsRow, FreeBlock};

}  // namespace

SInt16 UserLag(UserFunctionMessage* m) { return Run(m, kLag); }
SInt16 UserDifference(UserFunctionMessage* m) { return Run(m, kDifference); }
SInt16 UserCumSum(UserFunctionMessage* m) { return Run(m, kCumSum); }
SInt16 UserCumProd(UserFunctionMessage* m) { return Run(m, kCumProd); }
SInt16 UserCumSumSquares(UserFunctionMessage* m) { return Run(m, kCumSumSquares); }
SInt16 UserMovingAverage(UserFunctionMessage* m) { return Run(m, kMovingAverage); }
SInt16 UserGroups(UserFunctionMessage* m) { return Run(m, kGroups); }
