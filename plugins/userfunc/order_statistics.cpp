/*
** Order statistics of a column over a row set: the median, the median
** absolute deviation, the mode, a percentile and the trimmed mean, each
** taken at begin from the set's present values. The median, the MAD and a
** percentile of one percentage need only the values at one or two ranks,
** which selection (C. A. R. Hoare's FIND, "Algorithm 65", CACM 4, 1961, as
** std::nth_element) puts in place at a fraction of a sort's cost; the
** value at a rank is the one a sort would put there, so the answers are the
** sorted values' to the bit (only a zero's sign, which the comparison does
** not tell, may come from either of two equal zeros, as with the sort).
** The mode and the trimmed mean read every value in order (the sum's
** rounding follows that order) and sort; so does a percentile whose
** percentage comes from a column, which keeps the sorted values until end
** to answer each row from its own percentage.
**
** Percentiles interpolate at position n p / 100 + 0.5 and have no value
** outside positions 1 to n, so the 0th and 100th percentiles are missing.
** The MAD is unscaled (no consistency factor).
*/
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "plugins/userfunc/userfunc_column_common.h"

using namespace userfunc;

namespace {

enum : UInt16 {
  kMADOrdinal = 197,
  kMedianOrdinal = 200,
  kModeOrdinal = 205,
  kPercentileOrdinal = 217,
  kTrimmedMeanOrdinal = 271,
};

/* The value a sort would put at rank k (from 0), x reordered so that the
   ranks below k hold the smaller values and those above it the others. */
double AtRank(std::vector<double>& x, size_t k) {
  std::nth_element(x.begin(), x.begin() + std::ptrdiff_t(k), x.end());
  return x[k];
}

/* After AtRank(x, k): the value a sort would put at rank k - 1. */
double BelowRank(const std::vector<double>& x, size_t k) {
  return *std::max_element(x.begin(), x.begin() + std::ptrdiff_t(k));
}

double MedianOf(std::vector<double>& x) {
  const size_t n = x.size(), k = n / 2;
  const double upper = AtRank(x, k);
  return n % 2 == 1 ? upper : (BelowRank(x, k) + upper) * 0.5;
}

double MADOf(std::vector<double>& x) {
  const double m = MedianOf(x);
  std::vector<double> deviations;
  deviations.reserve(x.size());
  for (double v : x) deviations.push_back(std::fabs(v - m));
  return MedianOf(deviations);
}

double ModeOf(std::vector<double>& x) {
  std::sort(x.begin(), x.end());
  double best = MissingNumber();
  SInt32 bestLength = -1;
  bool unique = true;
  for (size_t i = 0; i < x.size();) {
    size_t j = i + 1;
    while (j < x.size() && x[j] == x[i]) ++j;
    const SInt32 length = SInt32(j - i);
    if (length > bestLength) {
      bestLength = length;
      best = x[i];
      unique = true;
    } else if (length == bestLength) {
      unique = false;
    }
    i = j;
  }
  return unique && bestLength > 0 ? best : MissingNumber();
}

double PercentileOf(const double* x, SInt32 n, double p) {
  if (IsMissingNumber(p) || p < 0 || p > 100 || n < 1) return MissingNumber();
  const double position = n * p / 100 + 0.5;
  if (position < 1 || position > n) return MissingNumber();
  const SInt32 k = SInt32(position);
  const double f = position - k;
  double answer = (1 - f) * x[k - 1];
  if (k < n) answer += f * x[k];
  return answer;
}

/* PercentileOf the values x would hold sorted, from the one or two ranks
   it reads; x is reordered. */
double PercentileBySelection(std::vector<double>& x, double p) {
  const SInt32 n = SInt32(x.size());
  if (IsMissingNumber(p) || p < 0 || p > 100 || n < 1) return MissingNumber();
  const double position = n * p / 100 + 0.5;
  if (position < 1 || position > n) return MissingNumber();
  const SInt32 k = SInt32(position);
  const double f = position - k;
  double answer = (1 - f) * AtRank(x, size_t(k - 1));
  if (k < n) answer += f * *std::min_element(x.begin() + k, x.end());
  return answer;
}

double TrimmedMeanOf(std::vector<double>& x, double t) {
  std::sort(x.begin(), x.end());
  const SInt32 n = SInt32(x.size());
  const SInt32 k = SInt32(std::floor(t * n / 100));
  if (n - 2 * k <= 0) return MissingNumber();
  double sum = 0;
  for (SInt32 i = k; i < n - k; ++i) sum += x[size_t(i)];
  return sum / (n - 2 * k);
}

/* The present values of the call's set; an empty set leaves no state. */
bool Gather(const ColumnCall& call, std::vector<double>* x, SInt32* status, Size extraBytes = 0) {
  *status = 0;
  UnivariateStats s;
  if (!ReadUnivariates(ColumnOf(call), &s)) {
    *status = kCheckFailed11;
    return false;
  }
  const SInt16 set = SetOf(call);
  if (set == 0) return false;
  if (!PresentValues(ColumnOf(call), set, x, status, extraBytes)) return false;
  return !x->empty();
}

template <double (*Statistic)(std::vector<double>&)>
SInt32 BeginSorted(const ColumnCall& call) {
  std::vector<double> x;
  SInt32 status = 0;
  if (!Gather(call, &x, &status, Statistic == MADOf ? sizeof(double) : 0)) return status;
  return KeepAnswer(call, Statistic(x));
}

template <double (*Statistic)(std::vector<double>&)>
constexpr ColumnRules kSortedRules = {2, {kArgColumn, kArgRowSet}, kCheckRowByRow, BeginSorted<Statistic>, AnswerKept,
                                      DisposeKept};

SInt32 BeginTrimmedMean(const ColumnCall& call) {
  const double t = NumberOf(&call.args[1]);
  if (IsMissingNumber(t) || t < 0 || t > 50) return 0;
  std::vector<double> x;
  SInt32 status = 0;
  if (!Gather(call, &x, &status)) return status;
  return KeepAnswer(call, TrimmedMeanOf(x, t));
}

/* A percentile over a column of percentages keeps the sorted values:
   the count first, then the values. */
struct KeptValues {
  SInt32 n;
  double x[1];
};

SInt32 BeginPercentile(const ColumnCall& call) {
  std::vector<double> x;
  SInt32 status = 0;
  const bool perRow = call.args[1].type == kObjectType;
  if (!Gather(call, &x, &status)) return status;
  if (!perRow) return KeepAnswer(call, PercentileBySelection(x, NumberOf(&call.args[1])));
  std::sort(x.begin(), x.end());
  Ptr kept = NiceNewPtr(Size(offsetof(KeptValues, x) + x.size() * sizeof(double)));
  if (kept == nullptr) return kCheckNoMemory;
  KeptValues* v = reinterpret_cast<KeptValues*>(kept);
  v->n = SInt32(x.size());
  std::memcpy(v->x, x.data(), x.size() * sizeof(double));
  call.message->state = reinterpret_cast<uintptr_t>(kept);
  return 0;
}

void RowPercentile(const ColumnCall& call) {
  if (call.args[1].type != kObjectType) {
    AnswerKept(call);
    return;
  }
  const KeptValues* v = reinterpret_cast<const KeptValues*>(call.message->state);
  double p = MissingNumber();
  if (!ReadNumber(VariableIdOf(&call.args[1]), call.message->position.row, &p)) p = MissingNumber();
  SetAnswer(call.message->result, PercentileOf(v->x, v->n, p));
}

constexpr ColumnRules kMedianRules = kSortedRules<MedianOf>;
constexpr ColumnRules kMADRules = kSortedRules<MADOf>;
constexpr ColumnRules kModeRules = kSortedRules<ModeOf>;
constexpr ColumnRules kPercentileRules = {3,           {kArgColumn, kArgNumberOrColumn, kArgRowSet},
                                          kCheckRowByRow, BeginPercentile,
                                          RowPercentile, DisposeKept};
constexpr ColumnRules kTrimmedMeanRules = {3,           {kArgColumn, kArgNotColumn, kArgRowSet},
                                           kCheckRowByRow, BeginTrimmedMean,
                                           AnswerKept,     DisposeKept};

}  // namespace

NB_USERFUNC_HANDLER UserMedian(UserFunctionMessage* m) { return RunColumnHandler(m, kMedianOrdinal, kMedianRules); }
NB_USERFUNC_HANDLER UserMAD(UserFunctionMessage* m) { return RunColumnHandler(m, kMADOrdinal, kMADRules); }
NB_USERFUNC_HANDLER UserMode(UserFunctionMessage* m) { return RunColumnHandler(m, kModeOrdinal, kModeRules); }
NB_USERFUNC_HANDLER UserPercentile(UserFunctionMessage* m) {
  return RunColumnHandler(m, kPercentileOrdinal, kPercentileRules);
}
NB_USERFUNC_HANDLER UserTrimmedMean(UserFunctionMessage* m) {
  return RunColumnHandler(m, kTrimmedMeanOrdinal, kTrimmedMeanRules);
}
