/*
** Column transforms (ranks, standard scores, percentages of the total) and
** two-column statistics (correlation, covariance, dot product, one-group
** chi-square). All of the work is done at begin; a row only looks its
** answer up or scales its own value.
**
** Ranks run from 1 to n over the set's present values, ties sharing the
** mean of their positions; rows outside the set and missing values have no
** rank. Standard scores and percentages give every row of the column a
** value from the set's mean and deviation, or its total.
**
** Correlation and covariance shift every pair by the first used pair
** before summing (the sums of x and y too), so large values of small
** spread keep their precision.
*/
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "plugins/userfunc/userfunc_column_common.h"
#include "probability.h"
#include "variables.h"

using namespace userfunc;

namespace {

// Turns a column into per-row values, or a pair of columns into one number, with the heavy work in
// the begin steps. Ranks keep a block with one double per row, scores and percentages keep a Scale
// record, and the two-column statistics keep a single answer through KeepAnswer. The row steps
// cast the message's state back to the type their own begin stored, so the two must change
// together. RowRank, RowScores and RowPercentages use that state without testing it, and so must
// run only after a begin that stored one.
enum : UInt16 {
  kCorrelationOrdinal = 147,
  kCovarianceOrdinal = 152,
  kDotProductOrdinal = 166,
  kOneGroupChiSquareOrdinal = 213,
  kPercentagesOrdinal = 216,
  kRankOrdinal = 247,
  kStandardScoresOrdinal = 260,
};

/* ---- ranks ---- */

/* The rank block: the row count, then one double per row. */
struct Ranks {
  SInt32 rows;
  // One element is declared, but BeginRank allocates room for one per row.
  double rank[1];
};

// Goes by byte offset from the start of the block, so that indexing is not tied to the declared
// one-element array.
double* RankList(Ranks* r) { return reinterpret_cast<double*>(reinterpret_cast<char*>(r) + offsetof(Ranks, rank)); }

SInt32 BeginRank(const ColumnCall& call) {
  UnivariateStats s;
  const ObjectID column = ColumnOf(call);
  if (!ReadUnivariates(column, &s)) return kCheckFailed11;
  const SInt16 set = SetOf(call);
  // The count comes from the target variable, not from the ranked column, so the block has a slot
  // for each row that will be asked about.
  const SInt32 rows = GetVariableRowCount(call.message->targetVariable);
  if (set == 0 || rows <= 0) return 0;
  const Size bytes = Size(offsetof(Ranks, rank)) + Size(rows) * Size(sizeof(double));
  // The check covers working room for sorting as well as the block that is kept, and runs before
  // either is allocated.
  if (MinMemCheck(bytes + Size(rows) * 12)) return kCheckNoMemory;
  struct Entry {
    double x;
    SInt32 row;
  };
  std::vector<Entry> entries;
  entries.reserve(size_t(rows));
  const ObjectID inclusion = set == kRowSetAll ? 0 : GetInclusionVariable(column);
  for (SInt32 row = 1; row <= rows; ++row) {
    double x = 0;
    // An unreadable row is skipped and does not end the loop, because the column may be shorter
    // than the target variable.
    if (!ReadNumber(column, row, &x) || IsMissingNumber(x) || !RowInSet(inclusion, row, set)) continue;
    entries.push_back({x, row});
  }
  // Leaving before the allocation means there is no block to release.
  if (entries.empty()) return 0;
  Ptr p = NiceNewPtr(bytes);
  if (p == nullptr) return kCheckNoMemory;
  Ranks* ranks = reinterpret_cast<Ranks*>(p);
  ranks->rows = rows;
  double* rank = RankList(ranks);
  // Rows that never became entries keep this missing rank.
  std::fill(rank, rank + rows, MissingNumber());
  // Sorting puts equal values side by side, which the tie scan below depends on. Missing values
  // were left out above, so the comparison needs no case for them.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.x < b.x; });
  for (size_t i = 0; i < entries.size();) {
    size_t j = i + 1;
    while (j < entries.size() && entries[j].x == entries[i].x) ++j;
    // Positions i + 1 to j share their mean. For 5, 7, 7, 9 the tie has i = 1 and j = 3, giving (2
    // + 3) / 2 = 2.5, so the ranks are 1, 2.5, 2.5, 4.
    const double shared = (double(i + 1) + double(j)) / 2;
    // Rows count from 1 and the list from 0.
    for (size_t k = i; k < j; ++k) rank[entries[k].row - 1] = shared;
    i = j;
  }
  call.message->state = reinterpret_cast<uintptr_t>(p);
  return 0;
}

void RowRank(const ColumnCall& call) {
  Ranks* ranks = reinterpret_cast<Ranks*>(call.message->state);
  const SInt32 row = call.message->position.row;
  // The bounds test uses the row count stored at begin, so a row beyond the block gets a missing
  // rank instead of a read past its end.
  SetAnswer(call.message->result, row >= 1 && row <= ranks->rows ? RankList(ranks)[row - 1] : MissingNumber());
}

/* ---- standard scores and percentages ---- */

struct Scale {
  // Subtracted by RowScores; percentages store 0 here and do not use it.
  double centre;
  // The deviation for scores or the total for percentages. Both begin steps refuse zero, so the
  // row steps divide without a test.
  double divisor;
  // This and the set are used only by RowPercentages; scores store 0 here because rows outside the
  // set are scored too.
  ObjectID inclusion;
  SInt16 set;
};

SInt32 KeepScale(const ColumnCall& call, const Scale& scale) {
  Ptr p = NiceNewPtr(sizeof(Scale));
  if (p == nullptr) return kCheckNoMemory;
  *reinterpret_cast<Scale*>(p) = scale;
  call.message->state = reinterpret_cast<uintptr_t>(p);
  return 0;
}

SInt32 BeginScores(const ColumnCall& call) {
  if (MinMemCheck(sizeof(Scale))) return kCheckNoMemory;
  UnivariateStats s;
  if (!ReadUnivariates(ColumnOf(call), &s)) return kCheckFailed11;
  const SInt16 set = SetOf(call);
  if (set == 0) return 0;
  // Starting from missing lets a set with too few values fall through to the single test below.
  double mean = MissingNumber(), deviation = MissingNumber();
  if (set == kRowSetExcluded) {
    ExcludedMoments e;
    if (ExcludedDispersion(s, &e)) {
      mean = e.mean;
      deviation = std::sqrt(e.sumOfSquares / (e.n - 1));
    }
  } else if (RowSetBlock(s, set).count >= 2) {
    mean = RowSetBlock(s, set).mean;
    deviation = RowSetBlock(s, set).standardDeviation;
  }
  // A column of equal values has deviation 0 and gets no scores. The negated comparison also turns
  // away a NaN.
  if (IsMissingNumber(deviation) || !(deviation > 0) || IsMissingNumber(mean)) return 0;
  return KeepScale(call, Scale{mean, deviation, 0, set});
}

void RowScores(const ColumnCall& call) {
  const Scale& scale = *reinterpret_cast<const Scale*>(call.message->state);
  const double x = IsMissing(&call.args[0]) ? MissingNumber() : NumberOf(&call.args[0]);
  // With mean 10 and deviation 2, a value of 13 scores 1.5.
  SetAnswer(call.message->result, IsMissingNumber(x) ? x : (x - scale.centre) / scale.divisor);
}

SInt32 BeginPercentages(const ColumnCall& call) {
  if (MinMemCheck(sizeof(Scale))) return kCheckNoMemory;
  UnivariateStats s;
  const ObjectID column = ColumnOf(call);
  if (!ReadUnivariates(column, &s)) return kCheckFailed11;
  const SInt16 set = SetOf(call);
  if (set == 0) return 0;
  const double total = set == kRowSetExcluded ? s.all.sum - s.included.sum : RowSetBlock(s, set).sum;
  // A total of zero can come from real values, such as -5 and 5, and leaves nothing to divide by.
  // A negative total is accepted and flips the sign of the percentages.
  if (IsMissingNumber(total) || total == 0) return 0;
  return KeepScale(call, Scale{0, total, set == kRowSetAll ? 0 : GetInclusionVariable(column), set});
}

void RowPercentages(const ColumnCall& call) {
  const Scale& scale = *reinterpret_cast<const Scale*>(call.message->state);
  const double x = IsMissing(&call.args[0]) ? MissingNumber() : NumberOf(&call.args[0]);
  const bool inSet = RowInSet(scale.inclusion, call.message->position.row, scale.set);
  // Rows outside the set are missing, so the percentages of the set add up to 100. If the set
  // totals 90, a value of 45 gives 50.
  SetAnswer(call.message->result, inSet && !IsMissingNumber(x) ? x * 100 / scale.divisor : MissingNumber());
}

/* ---- two columns ---- */

template <bool correlation>
SInt32 BeginCorrelation(const ColumnCall& call) {
  if (MinMemCheck(sizeof(double))) return kCheckNoMemory;
  const ObjectID first = ColumnOf(call, 0), second = ColumnOf(call, 1);
  const SInt16 set = SetOf(call);
  if (set == 0) return 0;
  const ObjectID inclusion1 = GetInclusionVariable(first);
  ObjectID inclusion2 = GetInclusionVariable(second);
  // Columns that share an inclusion variable are tested through the first one alone, saving a
  // second lookup per row.
  if (inclusion2 == inclusion1) inclusion2 = 0;
  double n = 0, sx = 0, sy = 0, sxy = 0, sxx = 0, syy = 0, x0 = 0, y0 = 0;
  double x = 0, y = 0;
  // The loop ends at the first row that either column cannot supply, so the shorter column sets
  // the length.
  for (SInt32 row = 1; ReadNumber(first, row, &x) && ReadNumber(second, row, &y); ++row) {
    if (IsMissingNumber(x) || IsMissingNumber(y)) continue;
    if (set != kRowSetAll) {
      // A pair is excluded when either column excludes its row, and included only when both keep
      // it.
      const bool excluded = IsExcludedRow(inclusion1, row) || IsExcludedRow(inclusion2, row);
      if (excluded != (set == kRowSetExcluded)) continue;
    }
    // The shift is taken from the first pair that passes every filter, which need not be row 1.
    if (n == 0) {
      x0 = x;
      y0 = y;
    }
    n += 1;
    sx += x - x0;
    sy += y - y0;
    sxy += (x - x0) * (y - y0);
    sxx += (x - x0) * (x - x0);
    syy += (y - y0) * (y - y0);
  }
  // Fewer than two usable pairs is a failure with status 10, not a missing answer.
  if (n <= 1) return kCheckFailed10;
  /* The means' offsets from the shift, summed as deviations: a sum of the
     raw values would lose the digits that tell close values apart. */
  const double cx = -sx / n, cy = -sy / n;
  // The offsets are negated means, but the signs cancel in the product. For (1,2), (2,4), (3,6)
  // the shifted sums are sx = 3, sy = 6 and sxy = 10, so the covariance is (10 - 3 * 1 * 2) / 2 =
  // 2.
  const double covariance = (sxy - n * cx * cy) / (n - 1);
  double answer = covariance;
  if (correlation) {
    const double vx = (sxx - n * cx * cx) / (n - 1), vy = (syy - n * cy * cy) / (n - 1);
    // A constant column has no correlation. Dividing by each root in turn avoids the product vx *
    // vy, which could overflow or underflow. The pairs above have variances 1 and 4, giving 2 / 1
    // / 2 = 1.
    answer = vx > 0 && vy > 0 ? covariance / std::sqrt(vx) / std::sqrt(vy) : MissingNumber();
  }
  return KeepAnswer(call, answer);
}

SInt32 BeginDotProduct(const ColumnCall& call) {
  if (MinMemCheck(sizeof(double))) return kCheckNoMemory;
  const SInt32 rows = GetVariableRowCount(call.message->targetVariable);
  double sum = 0, x = 0, y = 0;
  for (SInt32 row = 1; row <= rows; ++row) {
    // Rows run to the target variable's count, so a row missing from either column is passed over,
    // unlike the correlation loop, which stops there.
    if (!ReadNumber(ColumnOf(call, 0), row, &x) || !ReadNumber(ColumnOf(call, 1), row, &y)) continue;
    if (!IsMissingNumber(x) && !IsMissingNumber(y)) sum += x * y;
  }
  // With no complete pair the answer is 0, not missing.
  return KeepAnswer(call, sum);
}

SInt32 BeginChiSquare(const ColumnCall& call) {
  if (MinMemCheck(sizeof(double))) return kCheckNoMemory;
  Finger flag;
  ClearFinger(&flag);
  flag.type = kShortType;
  TransValue(&call.args[2], &flag);
  // A missing third argument counts as false and selects the plain statistic.
  const bool probability = !IsMissing(&flag) && !IsZero(&flag);
  double chi = 0, o = 0, e = 0;
  SInt32 used = 0;
  for (SInt32 row = 1; ReadNumber(ColumnOf(call, 0), row, &o) && ReadNumber(ColumnOf(call, 1), row, &e); ++row) {
    if (IsMissingNumber(o) || IsMissingNumber(e)) continue;
    // A divisor at or below zero fails the whole call with status 10; the row is not skipped.
    if (e <= 0) return kCheckFailed10;
    // Observed 10 and 20 against expected 15 and 15 give 25/15 + 25/15, about 3.33.
    chi += (o - e) * (o - e) / e;
    ++used;
  }
  if (!probability) return KeepAnswer(call, chi);
  // Degrees of freedom are the used rows less one, so a probability needs at least two; skipped
  // rows do not count.
  return KeepAnswer(call, used >= 2 ? OldProbChi(used - 1, chi, 0) : MissingNumber());
}

// The leading number matches the argument kinds listed after it; then come the check result and
// the begin, row and dispose steps.
constexpr ColumnRules kRankRules = {2, {kArgColumn, kArgRowSet}, kCheckRowByRow, BeginRank, RowRank, DisposeKept};
constexpr ColumnRules kScoresRules = {2, {kArgColumn, kArgRowSet}, kCheckRowByRow, BeginScores, RowScores, DisposeKept};
constexpr ColumnRules kPercentagesRules = {2,           {kArgColumn, kArgRowSet},
                                           kCheckRowByRow, BeginPercentages,
                                           RowPercentages, DisposeKept};
constexpr ColumnRules kCorrelationRules = {3,           {kArgColumn, kArgColumn, kArgRowSet},
                                           kCheckRowByRow, BeginCorrelation<true>,
                                           AnswerKept,     DisposeKept};
constexpr ColumnRules kCovarianceRules = {3,           {kArgColumn, kArgColumn, kArgRowSet},
                                          kCheckRowByRow, BeginCorrelation<false>,
                                          AnswerKept,     DisposeKept};
// The dot product takes no row set, so BeginDotProduct must not ask for one.
constexpr ColumnRules kDotProductRules = {2, {kArgColumn, kArgColumn}, kCheckRowByRowToo, BeginDotProduct, AnswerKept,
                                          DisposeKept};
// The third argument is the flag that BeginChiSquare converts, not a row set.
constexpr ColumnRules kChiSquareRules = {3,           {kArgColumn, kArgColumn, kArgNotColumn},
                                         kCheckRowByRow, BeginChiSquare,
                                         AnswerKept,     DisposeKept};

}  // namespace

NB_USERFUNC_HANDLER UserRank(UserFunctionMessage* m) { return RunColumnHandler(m, kRankOrdinal, kRankRules); }
NB_USERFUNC_HANDLER UserStandardScores(UserFunctionMessage* m) {
  return RunColumnHandler(m, kStandardScoresOrdinal, kScoresRules);
}
NB_USERFUNC_HANDLER UserPercentages(UserFunctionMessage* m) {
  return RunColumnHandler(m, kPercentagesOrdinal, kPercentagesRules);
}
// Correlation and covariance share BeginCorrelation, so a change to its row filter or its sums
// affects both.
NB_USERFUNC_HANDLER UserCorrelation(UserFunctionMessage* m) {
  return RunColumnHandler(m, kCorrelationOrdinal, kCorrelationRules);
}
NB_USERFUNC_HANDLER UserCovariance(UserFunctionMessage* m) {
  return RunColumnHandler(m, kCovarianceOrdinal, kCovarianceRules);
}
NB_USERFUNC_HANDLER UserDotProd(UserFunctionMessage* m) { return RunColumnHandler(m, kDotProductOrdinal, kDotProductRules); }
NB_USERFUNC_HANDLER UserOneGpChiSquare(UserFunctionMessage* m) {
  return RunColumnHandler(m, kOneGroupChiSquareOrdinal, kChiSquareRules);
}
