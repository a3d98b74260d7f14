/*
** Constants of control charting and percentage points of the range and of
** the sample standard deviation of n normal values.
**
** d2(n) (the mean of the range of n standard normal values) and d3(n)^2
** (its variance) are read from the tables 'QRCT' 17014 and 17015 of the
** companion file, which the build computes from their defining integrals
** (docs/critical_tables.md) and stores scaled by an integer, to 5e-7.
** c4(n), the mean of the sample standard deviation of n normal values in
** sigma units, is exact: sqrt(2/(n-1)) Gamma(n/2) / Gamma((n-1)/2),
** computed through the program's log-gamma.
**
** The range percentage points start from the 'QRPT' tables: 23 probability
** columns from 0.0001 to 0.9999 and rows of n, read exactly at a tabled n
** and probability, else interpolated linearly in 1/n between grid rows and
** then linearly in probability between columns; a probability beyond the
** outer columns is taken at them. That start is then made exact by Newton
** steps on the distribution of the range, its integral over the normal
** density taken by Simpson's rule (about 1e-10); pairs take the closed
** form sqrt(2) z((1 + p) / 2). The standard deviation points are the
** chi-square quantiles, sqrt(chi2(p, n-1) / (n-1)).
**
** Every routine answers the missing double instead of failing. The tables
** are searched with GetResource at each call, and every offset is checked
** against the resource's size before it is read.
**
** The probability limits need quantiles of the normal and chi-square
** distributions to full double accuracy, beyond what the program's quick
** quantiles give (the normal one is a rational approximation good to
** 4.5e-4, the chi-square one to six digits), since a limit is printed with
** as many digits as the data. NormalQuantile is the program's exact one
** (Algorithm AS 241, about 1e-16). ChiSquareQuantile
** refines the program's AS 91 answer by Newton steps on the regularised
** incomplete gamma ratio, evaluated by its series below a + 1 and by its
** continued fraction (modified Lentz) above, each to 1e-15 relative; the
** tail that holds the probability is inverted so that neither side loses
** digits. Three steps from six digits reach the accuracy of the ratio.
*/
#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/missing_values.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/qc/qc_compute.h"
#include "probability.h"

namespace qc {

namespace {

constexpr SInt32 kLargestTabledN = 100;
constexpr SInt32 kSmallTableLastN = 20;
constexpr SInt32 kMiddleTableLastN = 40;
constexpr int kProbabilityColumns = 23;
constexpr double kLowestProbability = 0.0001;
constexpr double kHighestProbability = 0.9999;

/* 'QRCT': 2 bytes, then i32 entries from entry 0 (the scale). */
constexpr Size kConstantEntryOffset = 2;
/* 'QRPT': grid fields, the two scales, the probabilities, then rows. */
constexpr Size kGridFirstOffset = 0;
constexpr Size kGridStepOffset = 4;
constexpr Size kGridRowsOffset = 6;
constexpr Size kProbabilityScaleOffset = 8;
constexpr Size kValueScaleOffset = 12;
constexpr Size kProbabilitiesOffset = 16;
constexpr Size kRowsOffset = 108;
constexpr Size kRowBytes = 4 * kProbabilityColumns;


SInt32 ReadI32(const UInt8* p) {
  SInt32 v;
  std::memcpy(&v, p, 4);
  return v;
}
SInt16 ReadI16(const UInt8* p) {
  SInt16 v;
  std::memcpy(&v, p, 2);
  return v;
}

/* Entry n / entry 0 of a constant table. */
double TabledConstant(SInt16 id, SInt32 n) {
  if (n > kLargestTabledN) return Missing();
  Handle table = GetResource(kConstantTableType, id);
  if (table == nullptr || *table == nullptr) return Missing();
  const Size needed = kConstantEntryOffset + 4 * Size(n + 1);
  if (GetHandleSize(table) < needed) return Missing();
  const UInt8* base = reinterpret_cast<const UInt8*>(*table);
  const SInt32 scale = ReadI32(base + kConstantEntryOffset);
  if (scale == 0) return Missing();
  return double(ReadI32(base + kConstantEntryOffset + 4 * Size(n))) / scale;
}

double C4(SInt32 n) { return std::sqrt(2.0 / (n - 1)) * std::exp(loggamma(n * 0.5) - loggamma((n - 1) * 0.5)); }

/* One 'QRPT' table as the lookup reads it. */
struct PointTable {
  const UInt8* base;
  Size size;
  double probabilityScale;
  double valueScale;
  SInt32 rowCount;

  double Probability(int c) const { return ReadI32(base + kProbabilitiesOffset + 4 * Size(c - 1)) / probabilityScale; }
  /* Row r from 0, column c from 1. */
  double Value(SInt32 r, int c) const {
    return ReadI32(base + kRowsOffset + kRowBytes * Size(r) + 4 * Size(c - 1)) / valueScale;
  }
};

bool ViewPointTable(SInt16 id, SInt32 rowsServed, PointTable* t) {
  Handle table = GetResource(kPercentagePointType, id);
  if (table == nullptr || *table == nullptr) return false;
  t->base = reinterpret_cast<const UInt8*>(*table);
  t->size = GetHandleSize(table);
  if (t->size < kRowsOffset) return false;
  t->probabilityScale = ReadI32(t->base + kProbabilityScaleOffset);
  t->valueScale = ReadI32(t->base + kValueScaleOffset);
  t->rowCount = rowsServed;
  return t->probabilityScale != 0 && t->valueScale != 0;
}

bool RowFits(const PointTable& t, SInt32 r) {
  return r >= 0 && r < t.rowCount && kRowsOffset + kRowBytes * Size(r + 1) <= t.size;
}

/* The value of column c at n: exact in a row of the grid, else linear in
   1/n between the row found and the one before it. */
double ValueAtN(const PointTable& t, SInt32 row, bool exactRow, double n, double g, double gPrevious, int c) {
  if (exactRow) return t.Value(row, c);
  const double vRow = t.Value(row, c), vPrevious = t.Value(row - 1, c);
  const double w = (1.0 / n - 1.0 / g) / (1.0 / gPrevious - 1.0 / g);
  return (vPrevious - vRow) * w + vRow;
}

/* Regularised lower (P) or upper (Q) incomplete gamma ratio. */
double GammaRatio(double a, double x, bool upper) {
  if (!(x > 0)) return upper ? 1.0 : 0.0;
  const double logPrefix = a * std::log(x) - x - std::lgamma(a);
  constexpr double kEpsilon = 1e-16;
  constexpr int kMaxTerms = 100000;
  if (x < a + 1) {
    double term = 1.0 / a, sum = term;
    for (int k = 1; k < kMaxTerms && std::fabs(term) > std::fabs(sum) * kEpsilon; ++k) {
      term *= x / (a + k);
      sum += term;
    }
    const double lower = sum * std::exp(logPrefix);
    return upper ? 1.0 - lower : lower;
  }
  constexpr double kTiny = 1e-300;
  double b = x + 1 - a, c = 1 / kTiny, d = 1 / b, h = d;
  for (int i = 1; i < kMaxTerms; ++i) {
    const double an = -i * (i - a);
    b += 2;
    d = an * d + b;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = b + an / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1 / d;
    const double delta = d * c;
    h *= delta;
    if (std::fabs(delta - 1) < kEpsilon) break;
  }
  const double q = std::exp(logPrefix) * h;
  return upper ? q : 1.0 - q;
}

/* The distribution of the range R of n standard normal values,
   P(R <= w) = n * integral phi(x) (Phi(x + w) - Phi(x))^(n-1) dx, and its
   density n (n-1) * integral phi(x) phi(x + w) (Phi(x + w) - Phi(x))^(n-2) dx,
   by Simpson's rule on [-9, 9] in steps of 0.01 (the integrands are smooth
   and negligible beyond; about 1e-10 absolute). */
void RangeDistribution(SInt32 n, double w, double* cdf, double* density) {
  constexpr double kEdge = 9.0;
  constexpr int kSteps = 1800;
  constexpr double kInvSqrt2 = 0.70710678118654752440;
  constexpr double kInvSqrt2Pi = 0.39894228040143267794;
  const double h = 2 * kEdge / kSteps;
  double sumCdf = 0, sumDensity = 0;
  for (int i = 0; i <= kSteps; ++i) {
    const double x = -kEdge + i * h;
    const double phiX = kInvSqrt2Pi * std::exp(-0.5 * x * x), phiXW = kInvSqrt2Pi * std::exp(-0.5 * (x + w) * (x + w));
    /* Phi(x + w) - Phi(x) from the tail that keeps its digits. */
    const double inside = x >= 0 ? 0.5 * (std::erfc(x * kInvSqrt2) - std::erfc((x + w) * kInvSqrt2))
                                 : 0.5 * (std::erfc(-(x + w) * kInvSqrt2) - std::erfc(-x * kInvSqrt2));
    const double weight = i == 0 || i == kSteps ? 1 : (i % 2 == 1 ? 4 : 2);
    const double d = std::max(inside, 0.0);
    sumCdf += weight * phiX * std::pow(d, double(n - 1));
    sumDensity += weight * phiX * phiXW * (n == 2 ? 1.0 : std::pow(d, double(n - 2)));
  }
  *cdf = n * sumCdf * h / 3;
  *density = double(n) * (n - 1) * sumDensity * h / 3;
}

/* The percentage point w with P(R <= w) = p, by Newton steps from the
   tabled value: the table is exact only at its own probabilities, and
   between them the point is not linear in p (at 0.99865 for pairs a
   straight line between 0.995 and 0.999 is 1.3% high). Two values have the
   closed form sqrt(2) times a normal quantile. */
double RefinedRangePoint(SInt32 n, double p, double start) {
  if (n == 2) return std::sqrt(2.0) * ExactNormalQuantile(0.5 + 0.5 * p);
  if (!(start > 0) || !std::isfinite(start)) return start;
  constexpr int kNewtonSteps = 30;
  double w = start;
  for (int step = 0; step < kNewtonSteps; ++step) {
    double cdf, density;
    RangeDistribution(n, w, &cdf, &density);
    if (!(density > 0)) return start;
    double next = w - (cdf - p) / density;
    if (!(next > 0)) next = 0.5 * w;
    const bool done = std::fabs(next - w) <= 1e-12 * w;
    w = next;
    if (done) break;
  }
  return w;
}

}  // namespace

double NormalQuantile(double p) { return p > 0.0 && p < 1.0 ? ExactNormalQuantile(p) : Missing(); }

double ChiSquareQuantile(double p, SInt32 df) {
  if (df < 1 || !(p > 0.0 && p < 1.0)) return Missing();
  double x = ReturnChiSq(p, df);
  if (!std::isfinite(x) || !(x > 0)) return Missing();
  const double a = 0.5 * df;
  const bool upper = p > 0.5;
  const double target = upper ? 1.0 - p : p;
  constexpr int kNewtonSteps = 6;
  for (int step = 0; step < kNewtonSteps; ++step) {
    const double h = 0.5 * x;
    const double density = 0.5 * std::exp((a - 1) * std::log(h) - h - std::lgamma(a));
    if (!(density > 0)) break;
    const double f = GammaRatio(a, h, upper) - target;
    double next = x + (upper ? f : -f) / density;
    if (!(next > 0)) next = 0.5 * x;
    const bool done = std::fabs(next - x) <= 1e-15 * x;
    x = next;
    if (done) break;
  }
  return x;
}

double ChartConstant(SInt16 kind, SInt32 n) {
  if (n < 2) return Missing();
  switch (kind) {
    case kConstantD2: return TabledConstant(kD2Table, n);
    case kConstantD3: {
      const double squared = TabledConstant(kD3SquaredTable, n);
      return std::isfinite(squared) && squared >= 0 ? std::sqrt(squared) : Missing();
    }
    case kConstantC4: return C4(n);
    case kConstantSDOfSD: {
      const double c4 = C4(n);
      return std::sqrt(1.0 - c4 * c4);
    }
    default: return Missing();
  }
}

double RangePercentagePoint(SInt32 n, double alpha, Boolean upper) {
  if (n < 2 || n > kLargestTabledN || !std::isfinite(alpha)) return Missing();
  double p = upper ? 1.0 - alpha / 2 : alpha / 2;
  int clampedColumn = 0;
  if (!upper && p <= kLowestProbability) {
    p = kLowestProbability;
    clampedColumn = 1;
  } else if (upper && p >= kHighestProbability) {
    p = kHighestProbability;
    clampedColumn = kProbabilityColumns;
  }

  const SInt16 id = n <= kSmallTableLastN ? kPointsSmallTable
                    : n <= kMiddleTableLastN ? kPointsMiddleTable
                                             : kPointsLargeTable;
  PointTable t{};
  if (id == kPointsSmallTable) {
    if (!ViewPointTable(id, kSmallTableLastN - 1, &t)) return Missing();
  } else {
    Handle table = GetResource(kPercentagePointType, id);
    if (table == nullptr || *table == nullptr || GetHandleSize(table) < kRowsOffset) return Missing();
    const UInt8* base = reinterpret_cast<const UInt8*>(*table);
    if (!ViewPointTable(id, ReadI16(base + kGridRowsOffset), &t)) return Missing();
  }

  /* Column: exact when clamped or equal, else between c - 1 and c. */
  int column = clampedColumn;
  bool exactColumn = clampedColumn != 0;
  if (!exactColumn) {
    for (int c = 1; c <= kProbabilityColumns; ++c) {
      const double pc = t.Probability(c);
      if (pc >= p) {
        column = c;
        exactColumn = pc == p || c == 1;
        break;
      }
    }
    if (column == 0) return Missing();
  }

  /* Row: the small table has one row per n; the others a grid. */
  SInt32 row = 0;
  bool exactRow = true;
  double g = n, gPrevious = n;
  if (id == kPointsSmallTable) {
    row = n - 2;
  } else {
    const SInt32 first = ReadI16(t.base + kGridFirstOffset), step = ReadI16(t.base + kGridStepOffset);
    if (step < 1) return Missing();
    row = -1;
    for (SInt32 r = 0; r < t.rowCount; ++r) {
      const SInt32 grid = first + r * step;
      if (grid >= n) {
        row = r;
        g = grid;
        break;
      }
    }
    if (row < 0) return Missing();
    exactRow = g == n;
    gPrevious = g - step;
    if (!exactRow && row == 0) return Missing();
  }
  if (!RowFits(t, row) || (!exactRow && !RowFits(t, row - 1))) return Missing();

  const double v = ValueAtN(t, row, exactRow, n, g, gPrevious, column);
  double start = v;
  if (!exactColumn) {
    const double vBefore = ValueAtN(t, row, exactRow, n, g, gPrevious, column - 1);
    const double pBefore = t.Probability(column - 1), pAt = t.Probability(column);
    start = vBefore + (v - vBefore) * (p - pBefore) / (pAt - pBefore);
  }
  return RefinedRangePoint(n, p, start);
}

double SDPercentagePoint(SInt32 n, double alpha, Boolean upper) {
  if (n < 2 || !std::isfinite(alpha)) return Missing();
  const double p = upper ? 1.0 - alpha / 2 : alpha / 2;
  const double q = ChiSquareQuantile(p, n - 1);
  if (!std::isfinite(q) || q < 0) return Missing();
  return std::sqrt(q / (n - 1));
}

}  // namespace qc
