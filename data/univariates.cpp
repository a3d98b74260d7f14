/*
** Univariate statistics of a column: one pass over the rows fills the
** all-rows and the included-rows summaries, with no allocation per row.
** The spread is summed around the first value seen (the shift), so a large
** common offset does not swamp it; the mean comes from the same deviations,
** s + sum (x - s) / n, since the raw sum of data far from zero has already
** lost the digits the spread lives in. The corrected sum of squares is then
** sum d^2 - (sum d)^2 / n (d = x - s), the shifted-data algorithm of T. F.
** Chan, G. H. Golub and R. J. LeVeque, "Algorithms for computing the sample
** variance", The American Statistician 37, 1983: a few ulps times n while
** the shift lies within the spread of the data.
**
** Squares of deviations beyond 2^±480 would overflow or underflow, so the
** deviations are also summed scaled by 2^-600 and by 2^600 (exact, being
** powers of two) and the finish takes the sums whose scale fits the largest
** deviation. A statistic a double can hold (a standard deviation of 1e300)
** is thus shown; one it cannot (that column's variance, 1e600, or a
** variance below the least subnormal) is missing, never 0 or infinite.
**
** Number columns are summed a block of rows at a time straight from their
** storage; other columns (texts and the rarer types) go row by row through
** a finger. Both add every value in row order, so a summary comes out the
** same to the bit whichever way its column is read.
*/
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "data/data_column_internal.h"
#include "data_types.h"
#include "foundation/finger_values.h"
#include "foundation/missing_values.h"
#include "memory_wrappers.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "platform/little_endian.h"
#include "platform/memory/handle_span.h"
#include "platform/memory/memory.h"
#include "stored_finger.h"

namespace nbdata {

namespace {

constexpr UInt32 kStatsVersion1 = 0x00010001;
constexpr UInt32 kStatsVersion2 = 0x00010002;
constexpr UInt32 kStatsVersion3 = 0x00010003;
constexpr OMStatus kWrongVersion = 7;
constexpr UInt32 kRecordSize = 48;

template <class T>
void PutMinMax(UnivariateBlock& b, T low, T high) {
  std::memcpy(b.minMax, &low, sizeof low);
  std::memcpy(b.minMax + sizeof low, &high, sizeof high);
}

template <class T>
void MinMaxOf(const UnivariateBlock& b, T* low, T* high) {
  std::memcpy(low, b.minMax, sizeof *low);
  std::memcpy(high, b.minMax + sizeof *low, sizeof *high);
}

void StartMinMax(UnivariateBlock& b, UInt32 type) {
  switch (type) {
    case kShortType: PutMinMax<SInt16>(b, 32767, -32767); break;
    case kLongType: PutMinMax<SInt32>(b, 2147483647, -2147483647); break;
    case kExtendedType:
    case kCurrencyType: PutMinMax<double>(b, DBL_MAX, -DBL_MAX); break;
    case kEnumType: PutMinMax<UInt8>(b, 255, 1); break;
    case kTextType: PutMinMax<SInt16>(b, 32767, 1); break;
    case kDateType: PutMinMax<UInt32>(b, 4294967295u, 1); break;
    case kSingleType: PutMinMax<float>(b, 3.4e38f, -3.4e38f); break;
    case kDoubleType: PutMinMax<double>(b, 1.7e308, -1.7e308); break;
    case kLongDateType: {
      const UInt8 low[8] = {0x00, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00};
      const UInt8 high[8] = {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF};
      std::memcpy(b.minMax, low, 8);
      std::memcpy(b.minMax + 8, high, 8);
      break;
    }
    default: break;
  }
}

void MissingMinMax(UnivariateBlock& b, UInt32 type) {
  switch (type) {
    case kShortType:
    case kTextType: PutMinMax<SInt16>(b, kMissingInt, kMissingInt); break;
    case kLongType: PutMinMax<SInt32>(b, kMissingLong, kMissingLong); break;
    case kExtendedType:
    case kCurrencyType:
    case kDoubleType: PutMinMax<double>(b, ReturnMissingDouble(), ReturnMissingDouble()); break;
    case kEnumType: PutMinMax<UInt8>(b, 0, 0); break;
    case kDateType: PutMinMax<UInt32>(b, 0, 0); break;
    case kSingleType: PutMinMax<float>(b, ReturnMissingSingle(), ReturnMissingSingle()); break;
    default: break;
  }
}

bool MinMaxMissing(const UnivariateBlock& b, UInt32 type) {
  UnivariateBlock probe{};
  MissingMinMax(probe, type);
  switch (type) {
    case kShortType:
    case kTextType:
    case kLongType:
    case kEnumType:
    case kDateType: return std::memcmp(probe.minMax, b.minMax, 16) == 0;
    case kExtendedType:
    case kCurrencyType:
    case kDoubleType: {
      double low, high;
      MinMaxOf(b, &low, &high);
      return std::isnan(low) && std::isnan(high);
    }
    case kSingleType: {
      float low, high;
      MinMaxOf(b, &low, &high);
      return std::isnan(low) && std::isnan(high);
    }
    default: return false;
  }
}

template <class T>
void Track(UnivariateBlock& b, T x) {
  T low, high;
  MinMaxOf(b, &low, &high);
  if (x < low) low = x;
  if (x > high) high = x;
  PutMinMax(b, low, high);
}

/* The deviations' scales and where each is taken: the plain sums hold
   every column whose largest deviation from the shift lies within
   2^±480 (n d^2 stays below 2^991 for any row count); beyond, the
   deviations are scaled by 2^600 one way or the other, which brings
   them back within 2^±425 whatever doubles they come from. */
constexpr double kScaleDown = 0x1p-600;
constexpr double kScaleUp = 0x1p600;
constexpr double kLargeDeviation = 0x1p480;
constexpr double kSmallDeviation = 0x1p-480;

/* The sums of the deviations from the shift and of their squares, plain
   and at both scales. The large scale takes each value scaled before the
   subtraction, so that two doubles of opposite sign never overflow. */
struct Spread {
  double deviations = 0, squares = 0;
  double largeDeviations = 0, largeSquares = 0;
  double smallSquares = 0;

  void Add(double x, double shift, double scaledShift) {
    const double d = x - shift;
    deviations += d;
    squares += d * d;
    const double large = x * kScaleDown - scaledShift;
    largeDeviations += large;
    largeSquares += large * large;
    const double small = d * kScaleUp;
    smallSquares += small * small;
  }
};

/* The block's running state beside its stored fields. */
struct Pass {
  bool positive = true;
  bool shifted = false;
  double shift = 0;
  double scaledShift = 0;
  double seenLow = 0;
  double seenHigh = 0;
  Spread spread;

  void Shift(double x) {
    shifted = true;
    shift = x;
    scaledShift = x * kScaleDown;
    seenLow = x;
    seenHigh = x;
  }
};

void Accumulate(UnivariateBlock& b, Pass& p, UInt32 type, const Finger& f, double x, SInt16 textLevel) {
  switch (type) {
    case kShortType: Track<SInt16>(b, ValueOf<SInt16>(&f)); break;
    case kLongType: Track<SInt32>(b, ValueOf<SInt32>(&f)); break;
    case kExtendedType:
    case kCurrencyType:
    case kDoubleType: Track<double>(b, ValueOf<double>(&f)); break;
    case kEnumType: Track<UInt8>(b, f.value[kLevelByte]); break;
    case kTextType: Track<SInt16>(b, textLevel); break;
    case kDateType: Track<UInt32>(b, ValueOf<UInt32>(&f)); break;
    case kSingleType: Track<float>(b, ValueOf<float>(&f)); break;
    default: break;
  }
  if (!p.shifted) p.Shift(x);
  if (x < p.seenLow) p.seenLow = x;
  if (x > p.seenHigh) p.seenHigh = x;
  b.count += 1;
  b.sum += x;
  b.sumOfSquares += x * x;
  p.spread.Add(x, p.shift, p.scaledShift);
  if (p.positive) {
    if (x > 0) {
      b.geometricMean += std::log(x);
      b.harmonicMean += 1 / x;
    } else {
      p.positive = false;
    }
  }
}

double RangeOf(const UnivariateBlock& b, UInt32 type) {
  if (MinMaxMissing(b, type)) return ReturnMissingDouble();
  /* The difference in the type's own arithmetic, widened to a double. */
  auto span = [&b]<class T, class Wide>(T, Wide) {
    T low, high;
    MinMaxOf(b, &low, &high);
    return double(Wide(Wide(high) - Wide(low)));
  };
  switch (type) {
    case kShortType:
    case kTextType: return span(SInt16(), SInt32());
    case kLongType: return span(SInt32(), SInt64());
    case kEnumType: return span(UInt8(), SInt32());
    case kDateType: return span(UInt32(), UInt32());
    case kExtendedType:
    case kCurrencyType:
    case kDoubleType: return span(double(), double());
    case kSingleType: return span(float(), float());
    default: return 0;
  }
}

/* A statistic beyond a double's range is missing, never infinite. */
double Held(double x) { return std::isfinite(x) ? x : ReturnMissingDouble(); }

/* The mean from the deviations: the plain ones, or where their sum
   overflowed (deviations near the largest doubles) the scaled ones, last
   with the shift scaled too for a mean whose shift and deviation both
   overflow on their own. */
double MeanOf(const Pass& p, double n) {
  double mean = p.shift + p.spread.deviations / n;
  if (!std::isfinite(mean)) mean = p.shift + p.spread.largeDeviations / n * kScaleUp;
  if (!std::isfinite(mean)) mean = (p.scaledShift + p.spread.largeDeviations / n) * kScaleUp;
  return mean;
}

/* The variance, standard deviation, standard error and coefficient of
   variation of unequal values, from the sums whose scale fits the largest
   deviation; each is scaled back only at the end, so that one a double
   holds is had even when the variance is out of its range. */
void FinishSpread(UnivariateBlock& b, const Pass& p, double n) {
  const double missing = ReturnMissingDouble();
  const Spread& s = p.spread;
  const double widest = std::max(p.seenHigh - p.shift, p.shift - p.seenLow);
  double back = 1, deviations = s.deviations, squares = s.squares;
  if (widest > kLargeDeviation) {
    back = kScaleUp;
    deviations = s.largeDeviations;
    squares = s.largeSquares;
  } else if (widest < kSmallDeviation) {
    back = kScaleDown;
    deviations = s.deviations * kScaleUp;
    squares = s.smallSquares;
  }
  /* Rounding alone can take a nearly constant column a hair below 0. */
  double scaled = (squares - deviations / n * deviations) / (n - 1);
  if (!(scaled > 0)) scaled = 0;
  const double sd = std::sqrt(scaled);
  b.variance = Held(scaled * back * back);
  if (b.variance == 0 && scaled > 0) b.variance = missing;
  b.standardDeviation = Held(sd * back);
  b.standardError = Held(sd / std::sqrt(n) * back);
  /* Among deviations that small the mean may be subnormal, rounded to a
     unit of the least double: the ratio takes it at the same scale. */
  const double mean = back == kScaleDown ? p.shift * kScaleUp + deviations / n : b.mean;
  b.coefficientOfVariation = mean == 0 ? missing : Held(sd / mean * (back == kScaleDown ? 1 : back));
}

void Finish(UnivariateBlock& b, const Pass& p, UInt32 type) {
  const double missing = ReturnMissingDouble();
  const double n = b.count;
  if (!p.positive) {
    b.geometricMean = missing;
    b.harmonicMean = missing;
  }
  b.sum = Held(b.sum);
  b.sumOfSquares = Held(b.sumOfSquares);
  /* Squares of values next to the least double underflow to nothing. */
  if (b.sumOfSquares == 0 && (p.seenLow != 0 || p.seenHigh != 0)) b.sumOfSquares = missing;
  if (b.count < 1) {
    b.mean = b.geometricMean = b.harmonicMean = b.range = missing;
    MissingMinMax(b, type);
  } else {
    b.mean = MeanOf(p, n);
    if (p.positive) {
      b.geometricMean = std::exp(b.geometricMean / n);
      /* Reciprocals of values next to the least double overflow their
         sum, which would make the mean 0. */
      b.harmonicMean = std::isfinite(b.harmonicMean) ? n / b.harmonicMean : missing;
    }
    b.range = Held(RangeOf(b, type));
  }
  if (b.count < 2) {
    b.variance = b.standardDeviation = b.standardError = b.coefficientOfVariation = missing;
    return;
  }
  /* Whether every value was equal is judged on the values themselves: the
     display extremes are missing for nominal columns and say nothing. */
  if (p.seenLow == p.seenHigh) {
    b.variance = b.standardDeviation = b.standardError = 0;
    b.coefficientOfVariation = b.mean == 0 ? missing : 0 / b.mean;
    return;
  }
  FinishSpread(b, p, n);
}

bool Floating(UInt32 type) { return type == kExtendedType || type == kCurrencyType; }

void WriteBlockTo(UInt8* at, const UnivariateBlock& b, UInt32 type) {
  const double numbers[10] = {b.mean, b.standardDeviation, b.standardError, b.variance, b.coefficientOfVariation,
                              b.geometricMean, b.harmonicMean, b.range, b.sum, b.sumOfSquares};
  for (int i = 0; i < 10; ++i) nble::PutU64(at + 8 * i, std::bit_cast<UInt64>(numbers[i]));
  UInt8* r = at + 80;
  nble::PutU32(r, UInt32(b.count));
  nble::PutU32(r + 4, UInt32(b.missingCount));
  /* The record holds the extremes at 28 in the same packing as the block,
     except for the floating types, whose two doubles follow the record. */
  std::memcpy(Floating(type) ? r + kRecordSize : r + 28, b.minMax, 16);
}

OMStatus ReadBlockFrom(ObjectID stream, UnivariateBlock& b, UInt32 type, UInt32 version, ExtFormat format) {
  double numbers[10];
  OMStatus status = UnflattenExtendedsGivenType(stream, 10, numbers, format);
  if (status != kOMDone) return status;
  b.mean = numbers[0];
  b.standardDeviation = numbers[1];
  b.standardError = numbers[2];
  b.variance = numbers[3];
  b.coefficientOfVariation = numbers[4];
  b.geometricMean = numbers[5];
  b.harmonicMean = numbers[6];
  b.range = numbers[7];
  b.sum = numbers[8];
  b.sumOfSquares = numbers[9];
  UInt8 r[kRecordSize];
  if ((status = DataStreamRead(stream, r, sizeof r)) != kOMDone) return status;
  b.count = nble::GetI32(r);
  b.missingCount = nble::GetI32(r + 4);
  std::memset(b.minMax, 0, sizeof b.minMax);
  if (Floating(type)) {
    if (version == kStatsVersion3) {
      UInt8 extra[16];
      if ((status = DataStreamRead(stream, extra, sizeof extra)) != kOMDone) return status;
      std::memcpy(b.minMax, extra, 16);
    } else {
      double low, high;
      ConvertExtendedTypes(kExtFormat80, r + 28, kExtFormatDouble, &low);
      ConvertExtendedTypes(kExtFormat80, r + 38, kExtFormatDouble, &high);
      PutMinMax(b, low, high);
    }
    return kOMDone;
  }
  std::memcpy(b.minMax, r + 28, 16);
  return kOMDone;
}

/* Whether rows are included, as the inclusion variable's value answers
   it: an inclusion variable's bitmap is read directly, checked once for the
   pass (nothing in the pass resizes it); any other variable is asked its
   value row by row. A row outside the variable's bounds, or without a
   bitmap, is included. */
class InclusionBits {
 public:
  explicit InclusionBits(ObjectID inclusion) {
    if (inclusion == 0 || !OMIsMemberOf(inclusion, kTInclusionVariableClass)) return;
    const HandleSpan record(OMGetObjectData(inclusion), sizeof(VariableRecord));
    const UInt8* at = record.At(0);
    if (at == nullptr) return;
    VariableRecord v;
    std::memcpy(&v, at, sizeof v);
    direct_ = true;
    if (v.dimensionCount < 1) return;
    lower_ = v.lower[0];
    upper_ = v.upper[0];
    if (v.dimensionCount != 1 || v.data == nullptr || upper_ < lower_) return;
    const HandleSpan bitmap(v.data, 1);
    if (bitmap.count() >= size_t((SInt64(upper_) - lower_) / 8 + 1)) bits_ = bitmap;
  }

  bool Included(ObjectID inclusion, SInt32 row) const {
    if (!direct_) return RowIncluded(inclusion, row);
    if (row < lower_ || row > upper_) return true;
    const UInt8* byte = bits_.At(size_t(row - lower_) / 8);
    return byte == nullptr || (*byte & (0x80 >> ((row - lower_) % 8))) != 0;
  }

 private:
  bool direct_ = false;
  SInt32 lower_ = 1, upper_ = 0;
  HandleSpan bits_;
};

/* The lesser and the greater as `x < low ? x : low` and `x > high ? x :
   high` answer them, the first seen kept among equals (so -0 and +0 stay
   as Track leaves them). For the floating types this is exactly what the
   processor's minimum and maximum instructions do, which keeps the
   compiler from running the comparison through the integer unit in a
   chain from one row to the next. */
template <class T>
inline T Lesser(T x, T low) {
  return x < low ? x : low;
}
template <class T>
inline T Greater(T x, T high) {
  return x > high ? x : high;
}
#if defined(__SSE2__)
template <>
inline double Lesser(double x, double low) {
  return _mm_cvtsd_f64(_mm_min_sd(_mm_set_sd(x), _mm_set_sd(low)));
}
template <>
inline double Greater(double x, double high) {
  return _mm_cvtsd_f64(_mm_max_sd(_mm_set_sd(x), _mm_set_sd(high)));
}
template <>
inline float Lesser(float x, float low) {
  return _mm_cvtss_f32(_mm_min_ss(_mm_set_ss(x), _mm_set_ss(low)));
}
template <>
inline float Greater(float x, float high) {
  return _mm_cvtss_f32(_mm_max_ss(_mm_set_ss(x), _mm_set_ss(high)));
}
#endif

/* One summary's running sums during the block pass, the stored block's
   fields and the pass's state held apart so that they can live in
   registers; the extremes in the storage type, compared as Track compares
   them. */
template <class T>
struct Running {
  double sum = 0, squares = 0, logs = 0, reciprocals = 0;
  SInt32 count = 0, missing = 0;
  T low{}, high{};
  Pass p;

  void Start(const UnivariateBlock& b) { MinMaxOf(b, &low, &high); }
  void Take(T raw, double x, bool isMissing, double logOfX, double reciprocal) {
    if (isMissing) {
      missing += 1;
      return;
    }
    low = Lesser(raw, low);
    high = Greater(raw, high);
    if (!p.shifted) p.Shift(x);
    p.seenLow = Lesser(x, p.seenLow);
    p.seenHigh = Greater(x, p.seenHigh);
    count += 1;
    sum += x;
    squares += x * x;
    p.spread.Add(x, p.shift, p.scaledShift);
    if (p.positive) {
      if (x > 0) {
        logs += logOfX;
        reciprocals += reciprocal;
      } else {
        p.positive = false;
      }
    }
  }
  /* Into a block that starts from zero, as the row pass's does. */
  void Store(UnivariateBlock& b, Pass& pass) const {
    b.count = count;
    b.missingCount = missing;
    b.sum = sum;
    b.sumOfSquares = squares;
    b.geometricMean = logs;
    b.harmonicMean = reciprocals;
    PutMinMax(b, low, high);
    pass = p;
  }
};

/* The rows this many at a time: their numbers, logarithms and reciprocals
   stay in the cache between the block's loops. */
constexpr SInt32 kSummaryBlockRows = 1024;

/* The block pass over a column of stored elements of type T, missing as
   `isMissing` says: the same values, in the same order, as the row pass
   gives Accumulate. Every row counts as included until the first excluded
   one, so until then one summary is summed and the included one is a copy
   of it; the logarithm and reciprocal of a value are taken once for both. */
template <class T, class IsMissing>
void SumStoredRows(Handle column, SInt32 rows, const InclusionBits& bits, UnivariateStats& stats,
                   Pass& all, Pass& included, bool withLogs, IsMissing isMissing) {
  const ObjectID inclusion = Column(column)->inclusion;
  Running<T> a, b;
  a.Start(stats.all);
  b.Start(stats.included);
  /* Without the logarithms the sums of logs and reciprocals are never
     taken, as after a value that is not positive; the means they make are
     then taken apart (SumLogsOfStoredRows). */
  a.p.positive = b.p.positive = withLogs;
  bool apart = false;
  const bool everyRow = inclusion == 0;
  T raw[kSummaryBlockRows];
  double x[kSummaryBlockRows];
  /* Read only for a positive value, for which they are always written. */
  double logs[kSummaryBlockRows] = {}, reciprocals[kSummaryBlockRows] = {};
  bool missing[kSummaryBlockRows], in[kSummaryBlockRows];
  for (SInt32 first = 0; first < rows; first += kSummaryBlockRows) {
    const SInt32 n = std::min(kSummaryBlockRows, rows - first);
    for (SInt32 r = 0; !everyRow && r < n; ++r) in[r] = bits.Included(inclusion, first + r + 1);
    /* Taken after the inclusion test, which may send a message. */
    const UInt8* at = ElementSpan(Column(column)->variable).Run(size_t(first), size_t(n));
    if (at == nullptr) break;
    for (SInt32 r = 0; r < n; ++r) {
      std::memcpy(&raw[r], at + size_t(r) * sizeof(T), sizeof(T));
      missing[r] = isMissing(raw[r]);
      x[r] = double(raw[r]);
    }
    /* Until the summaries diverge, the included one is the all-rows one. */
    if (a.p.positive || (apart && b.p.positive)) {
      for (SInt32 r = 0; r < n; ++r) {
        if (!missing[r] && x[r] > 0) {
          logs[r] = std::log(x[r]);
          reciprocals[r] = 1 / x[r];
        }
      }
    }
    SInt32 r = 0;
    if (!apart) {
      for (; r < n; ++r) {
        if (!everyRow && !in[r]) {
          b = a;
          apart = true;
          break;
        }
        a.Take(raw[r], x[r], missing[r], logs[r], reciprocals[r]);
      }
    }
    for (; r < n; ++r) {
      a.Take(raw[r], x[r], missing[r], logs[r], reciprocals[r]);
      if (in[r]) b.Take(raw[r], x[r], missing[r], logs[r], reciprocals[r]);
    }
  }
  if (!apart) b = a;
  a.Store(stats.all, all);
  b.Store(stats.included, included);
}

/* The sums of logarithms and reciprocals alone, of the same values in the
   same order as SumStoredRows takes them (so the same sums to the bit),
   into the block's geometric and harmonic means, finished over the block's
   count as Finish finishes them. */
struct LogSums {
  double logs = 0, reciprocals = 0;
  bool positive = true;
  void Take(double x) {
    if (!positive) return;
    if (x > 0) {
      logs += std::log(x);
      reciprocals += 1 / x;
    } else {
      positive = false;
    }
  }
  void Finish(UnivariateBlock& b) const {
    const double missing = ReturnMissingDouble();
    const double n = b.count;
    if (b.count < 1 || !positive) {
      b.geometricMean = b.harmonicMean = missing;
      return;
    }
    b.geometricMean = std::exp(logs / n);
    b.harmonicMean = std::isfinite(reciprocals) ? n / reciprocals : missing;
  }
};

template <class T, class IsMissing>
void SumLogsOfStoredRows(Handle column, SInt32 rows, const InclusionBits& bits, UnivariateStats& stats,
                         IsMissing isMissing) {
  const ObjectID inclusion = Column(column)->inclusion;
  LogSums a, b;
  for (SInt32 first = 0; first < rows && (a.positive || b.positive); first += kSummaryBlockRows) {
    const SInt32 n = std::min(kSummaryBlockRows, rows - first);
    bool in[kSummaryBlockRows];
    for (SInt32 r = 0; inclusion != 0 && r < n; ++r) in[r] = bits.Included(inclusion, first + r + 1);
    const UInt8* at = ElementSpan(Column(column)->variable).Run(size_t(first), size_t(n));
    if (at == nullptr) break;
    for (SInt32 r = 0; r < n; ++r) {
      T raw;
      std::memcpy(&raw, at + size_t(r) * sizeof(T), sizeof(T));
      if (isMissing(raw)) continue;
      const double x = double(raw);
      a.Take(x);
      if (inclusion == 0 || in[r]) b.Take(x);
    }
  }
  a.Finish(stats.all);
  b.Finish(stats.included);
}

/* The number columns the block pass reads, each handed to
   sums(T(), rows held, isMissing) by its element type; false leaves the
   column to the row pass. Missing as IsMissing answers for the type's
   finger. */
template <class Sums>
bool ForStoredColumn(Handle column, UInt32 type, SInt32 rows, Sums sums) {
  const HandleSpan values = ElementSpan(Column(column)->variable);
  if (values.width() == 0) return false;
  /* A row the storage does not hold ends the row pass too. */
  rows = SInt32(std::min<SInt64>(rows, SInt64(values.count())));
  auto run = [&]<class T>(T, auto isMissing) {
    if (values.width() != sizeof(T)) return false;
    sums(T(), rows, isMissing);
    return true;
  };
  switch (type) {
    case kShortType: return run(SInt16(), [](SInt16 x) { return x == kMissingInt; });
    case kLongType: return run(SInt32(), [](SInt32 x) { return x == kMissingLong; });
    case kExtendedType:
    case kCurrencyType:
    case kDoubleType: return run(double(), [](double x) { return !std::isfinite(x); });
    case kSingleType: return run(float(), [](float x) { return !std::isfinite(x); });
    case kEnumType: return run(UInt8(), [](UInt8 x) { return x == 0; });
    case kDateType: return run(UInt32(), [](UInt32 x) { return x == 0; });
    default: return false;
  }
}

bool SumStoredColumn(Handle column, UInt32 type, SInt32 rows, const InclusionBits& bits, UnivariateStats& stats,
                     Pass& all, Pass& included, bool withLogs) {
  return ForStoredColumn(column, type, rows, [&]<class T>(T, SInt32 held, auto isMissing) {
    SumStoredRows<T>(column, held, bits, stats, all, included, withLogs, isMissing);
  });
}

/* The geometric and harmonic means a summary built without them left
   untaken, into the column's summary. */
void TakeMeansOfLogs(Handle column) {
  DataVariableRecord* c = Column(column);
  if (c->univariatesOutOfDate || c->univariates == nullptr) return;
  UnivariateStats stats;
  std::memcpy(&stats, *c->univariates, sizeof stats);
  if (!stats.meansOfLogsLeft) return;
  const InclusionBits bits(c->inclusion);
  const SInt32 rows = c->variable.dimensionCount == 1 ? c->variable.upper[0] : 0;
  (void)ForStoredColumn(column, stats.dataType, rows, [&]<class T>(T, SInt32 held, auto isMissing) {
    SumLogsOfStoredRows<T>(column, held, bits, stats, isMissing);
  });
  stats.meansOfLogsLeft = 0;
  std::memcpy(*Column(column)->univariates, &stats, sizeof stats);
}

}  // namespace

OMStatus BuildUnivariates(ObjectID variable, Handle column, bool withLogs) {
  DataVariableRecord* c = Column(column);
  if (c->variable.appearance == kAppearanceNotAnalysed) return kOMDone;
  if (!c->univariatesOutOfDate) {
    if (withLogs) TakeMeansOfLogs(column);
    return kOMDone;
  }
  const UInt32 type = c->variable.dataType;
  if (type == kTextType && !IsNominal(variable, kAllRows)) return kOMDone;
  if (Column(column)->univariates == nullptr) {
    Handle h = NiceNewHandleClear(Size(sizeof(UnivariateStats)));
    if (h == nullptr) return kOMNoMemory;
    Column(column)->univariates = h;
  }
  const bool prepared = Column(column)->variable.prepCount > 0;
  if (!prepared) PrepVariableForAccess(variable);
  UnivariateStats stats{};
  stats.dataType = type;
  StartMinMax(stats.all, type);
  StartMinMax(stats.included, type);
  Pass all, included;
  const ObjectID inclusion = Column(column)->inclusion;
  const InclusionBits bits(inclusion);
  const SInt32 rows = Column(column)->variable.dimensionCount == 1 ? Column(column)->variable.upper[0] : 0;
  Finger f;
  ClearFinger(&f);
  Str255 text;
  /* Nothing in the loop resizes the column's block (the level maps and the
     inclusion variable are handles of their own), so it is checked once. */
  const HandleSpan values = type == kTextType ? HandleSpan() : ElementSpan(Column(column)->variable);
  const bool summed = rows > 0 && SumStoredColumn(column, type, rows, bits, stats, all, included, withLogs);
  for (SInt32 row = 1; !summed && row <= rows; ++row) {
    const VariableRecord& v = Column(column)->variable;
    MimicRecord(v, &f);
    SInt16 level = 0;
    if (type == kTextType) {
      UInt32 index = 0;
      if (v.data == nullptr || Size(row) * 4 > GetHandleSize(v.data)) break;
      std::memcpy(&index, *v.data + Size(row - 1) * 4, 4);
      text[0] = 0;
      if (index != 0 && v.textStore != nullptr && SSValidIndex(v.textStore, index)) SSGetString(v.textStore, index, text);
      PointFingerAtString(&f, text);
      MimicRecord(v, &f);
      if (text[0] == 0) ReturnMissing(&f);
    } else if (ReadElement(v, values, UInt32(row), &f) != kOMDone) {
      break;
    }
    const bool isIncluded = inclusion == 0 || bits.Included(inclusion, row);
    if (IsMissing(&f)) {
      stats.all.missingCount += 1;
      if (isIncluded) stats.included.missingCount += 1;
      continue;
    }
    double x = 0;
    if (type == kTextType) {
      level = OrdValue(variable, &f, kAllRows);
      x = level;
    } else {
      ConvertType(&f, &x);
    }
    Accumulate(stats.all, all, type, f, x, level);
    if (isIncluded) Accumulate(stats.included, included, type, f, x, level);
  }
  if (!prepared) UnprepVariableForAccess(variable);
  if (Column(column)->variable.appearance == kAppearanceNominal) {
    MissingMinMax(stats.all, type);
    MissingMinMax(stats.included, type);
  }
  Finish(stats.included, included, type);
  Finish(stats.all, all, type);
  stats.meansOfLogsLeft = summed && !withLogs;
  std::memcpy(*Column(column)->univariates, &stats, sizeof stats);
  Column(column)->univariatesOutOfDate = 0;
  return kOMDone;
}

OMStatus WriteUnivariates(ObjectID stream, Handle column) {
  /* A stored summary is whole: the means a calculation did not ask for are
     taken before it is written, so that a save writes the same bytes. */
  TakeMeansOfLogs(column);
  const DataVariableRecord* c = Column(column);
  if (c->univariatesOutOfDate || c->univariates == nullptr) return kOMDone;
  UnivariateStats stats;
  std::memcpy(&stats, *c->univariates, sizeof stats);
  if (stats.dataType == kNullType) return kVarNoElement;
  const UInt32 blockSize = 80 + kRecordSize + (Floating(stats.dataType) ? 16 : 0);
  UInt8 b[12 + 2 * (80 + kRecordSize + 16)] = {};
  nble::PutU32(b, kStatsVersion3);
  nble::PutU32(b + 4, stats.dataType);
  nble::PutU32(b + 8, kExtFormatDouble);
  WriteBlockTo(b + 12, stats.included, stats.dataType);
  WriteBlockTo(b + 12 + blockSize, stats.all, stats.dataType);
  return DataStreamWrite(stream, b, 12 + 2 * blockSize);
}

OMStatus ReadUnivariates(ObjectID stream, Handle column) {
  UInt8 header[12];
  OMStatus status = DataStreamRead(stream, header, sizeof header);
  if (status != kOMDone) return status;
  const UInt32 version = nble::GetU32(header);
  const UInt32 type = nble::GetU32(header + 4);
  ExtFormat format = kExtFormat80;
  if (version == kStatsVersion3) {
    format = ExtFormat(nble::GetU32(header + 8));
    if (GetExtSize(format) <= 0) return kOMWrongRecordVersion;
  } else if (version != kStatsVersion1 && version != kStatsVersion2) {
    return kWrongVersion;
  }
  if (type == kNullType) return kVarNoElement;
  UnivariateStats stats{};
  stats.dataType = type;
  if ((status = ReadBlockFrom(stream, stats.included, type, version, format)) != kOMDone) return status;
  if ((status = ReadBlockFrom(stream, stats.all, type, version, format)) != kOMDone) return status;
  Handle h = Column(column)->univariates;
  if (h == nullptr && (h = NiceNewHandleClear(Size(sizeof(UnivariateStats)))) == nullptr) return kOMNoMemory;
  std::memcpy(*h, &stats, sizeof stats);
  DataVariableRecord* c = Column(column);
  c->univariates = h;
  c->univariatesOutOfDate = 0;
  if ((version == kStatsVersion1 && type == kDateType) || format != kExtFormatDouble) c->univariatesOutOfDate = 1;
  return kOMDone;
}

}  // namespace nbdata

using namespace nbdata;

extern "C" {

Handle GetVariablesUnivariates(ObjectID variable) {
  UnivariatesMessage m{};
  m.header.target = variable;
  m.header.code = kColGetUnivariates;
  OMSendMessage(&m.header);
  return m.stats;
}

Handle GetVariablesUnivariatesWithoutMeansOfLogs(ObjectID variable) {
  UnivariatesMessage m{};
  m.header.target = variable;
  m.header.code = kColGetUnivariates;
  m.withoutMeansOfLogs = 1;
  OMSendMessage(&m.header);
  return m.stats;
}

void ConvertMinMax(const UnivariateBlock* block, UInt32 dataType, double* minimum, double* maximum) {
  const double missing = ReturnMissingDouble();
  /* Both ends in the type's storage, each missing by the type's own test. */
  auto convert = [&]<class T>(T, auto isMissing) {
    T low, high;
    MinMaxOf(*block, &low, &high);
    *minimum = isMissing(low) ? missing : double(low);
    *maximum = isMissing(high) ? missing : double(high);
  };
  auto never = [](auto) { return false; };
  auto zero = [](auto x) { return x == 0; };
  switch (dataType) {
    case kShortType: convert(SInt16(), [](SInt16 x) { return IsMissingInt(x) != 0; }); break;
    case kLongType: convert(SInt32(), [](SInt32 x) { return IsMissingLong(x) != 0; }); break;
    case kExtendedType:
    case kCurrencyType:
    case kDoubleType: convert(double(), never); break;
    case kEnumType: convert(SInt8(), zero); break;
    case kTextType: convert(SInt16(), never); break;
    case kDateType: convert(UInt32(), zero); break;
    case kSingleType: convert(float(), [](float x) { return std::isnan(x); }); break;
    case kNullType:
    case kLongDateType: *minimum = *maximum = missing; break;
    default: break;
  }
}

void RetMinMax(ObjectID variable, UInt8 allRows, double* minimum, double* maximum) {
  *minimum = *maximum = ReturnMissingDouble();
  Handle h = GetVariablesUnivariates(variable);
  if (h == nullptr) return;
  UnivariateStats stats;
  std::memcpy(&stats, *h, sizeof stats);
  ConvertMinMax(allRows ? &stats.all : &stats.included, stats.dataType, minimum, maximum);
}
}
