/*
** Critical values from the companion file's tables and the seven multiple
** comparisons of a factor's level means.
**
** The tables ('ASRT' studentized range, 'AD2T' two-sided Dunnett, one
** resource per significance level, 0.05 and 0.01 only) hold scaled i16
** values on a grid of k and error df. Between tabulated df the reciprocal
** of the critical value is interpolated linearly in df; between two
** tabulated k the reciprocals are combined with a weight harmonic in k
** (linear in 1/k), which follows the near-linear course of the critical
** values in 1/k that the printed tables' k spacing assumes. Every lookup
** checks the resource's offsets and counts against its size first, so a
** damaged table gives "no table" rather than a read out of bounds.
**
** The comparisons read means, counts and standard deviations from the
** margins of the cell table; Fisher's PLSD, Scheffé and Bonferroni/Dunn
** come with p-values (Bonferroni/Dunn's unadjusted), the four table-based
** procedures with critical differences only.
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "busy_signals.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/anova/anova_engine.h"
#include "foundation/missing_values.h"
#include "probability.h"

namespace anova {

namespace {

constexpr Size kTableHeaderBytes = 18;

struct TableView {
  SInt16 scale, dfCount, kCount;
  const UInt8* k;
  const UInt8* df;
  const UInt8* values;
};

SInt16 ReadI16(const UInt8* p) {
  SInt16 v;
  std::memcpy(&v, p, 2);
  return v;
}
SInt32 ReadI32(const UInt8* p) {
  SInt32 v;
  std::memcpy(&v, p, 4);
  return v;
}

bool ViewTable(Handle table, TableView* view) {
  if (table == nullptr || *table == nullptr) return false;
  const Size size = GetHandleSize(table);
  if (size < kTableHeaderBytes) return false;
  const UInt8* base = reinterpret_cast<const UInt8*>(*table);
  view->scale = ReadI16(base);
  view->dfCount = ReadI16(base + 2);
  view->kCount = ReadI16(base + 4);
  const SInt64 kOffset = ReadI32(base + 6), dfOffset = ReadI32(base + 10), valueOffset = ReadI32(base + 14);
  if (view->scale <= 0 || view->dfCount < 1 || view->kCount < 1) return false;
  auto fits = [&](SInt64 offset, SInt64 bytes) { return offset >= 0 && offset + bytes <= SInt64(size); };
  if (!fits(kOffset, 2 * SInt64(view->kCount)) || !fits(dfOffset, 2 * SInt64(view->dfCount)) ||
      !fits(valueOffset, 2 * SInt64(view->kCount) * view->dfCount))
    return false;
  view->k = base + kOffset;
  view->df = base + dfOffset;
  view->values = base + valueOffset;
  return true;
}

double ValueAt(const TableView& t, SInt32 row, SInt32 column) {
  return double(ReadI16(t.values + 2 * (size_t(row) * size_t(t.kCount) + size_t(column)))) / t.scale;
}
double DfAt(const TableView& t, SInt32 row) { return ReadI16(t.df + 2 * size_t(row)); }
SInt32 KAt(const TableView& t, SInt32 column) { return ReadI16(t.k + 2 * size_t(column)); }

double Interpolate(const TableView& t, double df, SInt32 column) {
  SInt32 i = 0;
  while (i < t.dfCount - 1 && DfAt(t, i) < df) ++i;
  if (DfAt(t, i) == df || i == 0) return ValueAt(t, i, column);
  const double lo = DfAt(t, i - 1), hi = DfAt(t, i);
  const double vlo = ValueAt(t, i - 1, column), vhi = ValueAt(t, i, column);
  const double reciprocal = 1.0 / vlo + (df - lo) / (hi - lo) * (1.0 / vhi - 1.0 / vlo);
  return 1.0 / reciprocal;
}

SInt16 Lookup(ResType type, SInt16 id01, SInt16 id05, double alpha, SInt32 k, double df, double* out) {
  *out = ReturnMissingExtended();
  SInt16 id = 0;
  if (alpha == 0.05) id = id05;
  if (alpha == 0.01) id = id01;
  if (id == 0) return 1;
  Handle table = GetResource(type, id);
  if (table == nullptr) return 1;
  return LookupCriticalValue(table, df, k, out);
}

}  // namespace

double InterpolateCriticalValue(Handle table, double df, SInt32 column) {
  TableView t{};
  if (!ViewTable(table, &t) || column < 0 || column >= t.kCount) return ReturnMissingExtended();
  return Interpolate(t, df, column);
}

SInt16 LookupCriticalValue(Handle table, double df, SInt32 k, double* out) {
  *out = ReturnMissingExtended();
  TableView t{};
  if (!ViewTable(table, &t)) return 1;
  if (k > KAt(t, t.kCount - 1)) return 4;
  if (k < KAt(t, 0)) return 3;
  if (df > DfAt(t, t.dfCount - 1)) df = DfAt(t, t.dfCount - 1);
  if (!(df >= DfAt(t, 0))) return 2;
  SInt32 column = 0;
  while (KAt(t, column) < k) ++column;
  if (KAt(t, column) == k) {
    *out = Interpolate(t, df, column);
    return 0;
  }
  const double klo = KAt(t, column - 1), khi = KAt(t, column);
  const double vlo = Interpolate(t, df, column - 1), vhi = Interpolate(t, df, column);
  const double w = (1.0 / klo - 1.0 / k) / (1.0 / klo - 1.0 / khi);
  *out = 1.0 / ((1.0 - w) / vlo + w / vhi);
  return 0;
}

SInt16 StudentizedRangeValue(double alpha, SInt32 k, double df, double* out) {
  return Lookup(kStudentizedRangeType, kStudentizedRange01, kStudentizedRange05, alpha, k, df, out);
}

SInt16 DunnettValue(double alpha, SInt32 k, double df, double* out) {
  return Lookup(kDunnettType, kDunnett01, kDunnett05, alpha, k, df, out);
}

/* ---- Comparisons ---- */

void InitComparisonTable(ComparisonTable* table) {
  std::memset(table, 0, sizeof *table);
  table->dunnettStatus = kComparisonNotYet;
  table->tukeyStatus = kComparisonNotYet;
  table->gamesHowellStatus = kComparisonNotYet;
  table->newmanKeulsStatus = kComparisonNotYet;
}

void DisposeComparisonTable(ComparisonTable* table) {
  KillMatrix(&table->dunnett);
  KillMatrix(&table->pairs);
}

namespace {

double Significant(double difference, double critical) {
  if (!std::isfinite(difference) || !std::isfinite(critical)) return 0.0;
  return std::fabs(difference) > critical ? 1.0 : 0.0;
}

void NoteLookup(SInt16 code, SInt32* status) {
  if (code == 1) *status = kComparisonNoTable;
  if (code == 2) *status = kComparisonDFBelowTable;
}

void Computed(SInt32* status) {
  if (*status == kComparisonNotYet) *status = kComparisonDone;
}

}  // namespace

SInt16 ComputeComparisons(ComparisonTable* table, const AnovaCellTable* cells, DesignHandle c, SInt32 dependent,
                          const AnovaRowTag& tag, SInt32 errorDF, double errorMS, double alphaPercent) {
  table->kind = tag.kind;
  table->term = tag.betweenTerm;
  table->withinTerm = tag.withinTerm;
  table->dependentNumber = SInt16(dependent + 1);
  SInt32 factor = 0, dimension = 0, k = 0;
  if (tag.kind == kRowWithinTerm) {
    if (WithinFactorOfTerm(c, tag.withinTerm, 0, &factor) != 0) return kStatusOther;
    dimension = NominalFactorCount(c) + factor;
    k = WithinLevels(c, factor);
  } else {
    if (FactorOfTerm(c, tag.betweenTerm, 0, &factor) != 0) return kStatusOther;
    for (SInt32 f = 0; f < factor; ++f) dimension += FactorIsContinuous(c, f) ? 0 : 1;
    k = FactorLevels(c, factor);
  }
  if (k < 2 || !cells->hasArray) return kStatusOneLevel;
  const SInt32 pairCount = SInt32(std::floor(realChoose(k, 2) + 0.5));
  table->dunnettCount = k - 1;
  table->pairCount = pairCount;
  table->dunnett = NewConstantMatrix(kMatExtended, kMatFull, UInt32(k - 1), 4, 0.0);
  table->pairs = NewConstantMatrix(kMatExtended, kMatFull, UInt32(pairCount), kPairColumns, 0.0);
  if (table->dunnett == nullptr || table->pairs == nullptr) {
    const SInt16 status = MatErrorToStatus(MatError());
    DisposeComparisonTable(table);
    return status;
  }
  std::vector<SInt32> n(size_t(k) + 1), rank(size_t(k) + 1);
  std::vector<SInt32> order(static_cast<size_t>(k));
  std::vector<double> mean(size_t(k) + 1), sd(size_t(k) + 1);
  SInt32 idx[2 * kMaxFactors + 2] = {};
  for (SInt32 i = 1; i <= k; ++i) {
    idx[dimension] = i;
    double se = 0;
    if (GetCellStatistics(cells, idx, &n[size_t(i)], &mean[size_t(i)], &sd[size_t(i)], &se) != 0) {
      DisposeComparisonTable(table);
      return kStatusOther;
    }
  }
  std::iota(order.begin(), order.end(), 1);
  std::stable_sort(order.begin(), order.end(), [&](SInt32 a, SInt32 b) { return mean[size_t(a)] < mean[size_t(b)]; });
  if (StopComputation()) {
    DisposeComparisonTable(table);
    return kStatusStopped;
  }
  for (SInt32 r = 0; r < k; ++r) rank[size_t(order[size_t(r)])] = r;

  const double alpha = alphaPercent / 100.0;
  const double tF = TQuantile(alpha, errorDF);
  const double tB = TQuantile(alpha / pairCount, errorDF);
  const double S = std::sqrt(FQuantile(k - 1, errorDF, alpha) * errorMS * (k - 1));
  double q = 0, D = 0;
  NoteLookup(StudentizedRangeValue(alpha, k, errorDF, &q), &table->tukeyStatus);
  const double Q = q * std::sqrt(errorMS / 2.0);
  NoteLookup(DunnettValue(alpha, k - 1, errorDF, &D), &table->dunnettStatus);
  bool equal = true;
  double reciprocalSum = 0.0;
  for (SInt32 i = 1; i <= k; ++i) {
    equal = equal && n[size_t(i)] == n[1];
    reciprocalSum += 1.0 / n[size_t(i)];
  }
  if (!equal) table->newmanKeulsStatus = kComparisonUnequalSizes;
  const double nh = k / reciprocalSum;
  const double missing = ReturnMissingExtended();

  for (SInt32 g = 1; g < k; ++g) {
    const double difference = mean[size_t(g)] - mean[size_t(k)];
    const double critical = D * std::sqrt(errorMS * (1.0 / n[size_t(k)] + 1.0 / n[size_t(g)]));
    El(table->dunnett, g, 1) = g;
    El(table->dunnett, g, 2) = difference;
    El(table->dunnett, g, 3) = critical;
    El(table->dunnett, g, 4) = Significant(difference, critical);
    Computed(&table->dunnettStatus);
  }
  SInt32 row = 1;
  for (SInt32 i = 1; i < k; ++i) {
    for (SInt32 j = i + 1; j <= k; ++j, ++row) {
      if (StopComputation()) {
        DisposeComparisonTable(table);
        return kStatusStopped;
      }
      const double d = mean[size_t(i)] - mean[size_t(j)];
      const double h = 1.0 / n[size_t(i)] + 1.0 / n[size_t(j)];
      const double e = std::sqrt(errorMS * h);
      const double tp = errorDF > 0 ? TwoSidedT(errorDF, d / e) : missing;
      auto set = [&](SInt32 column, double value) { El(table->pairs, row, column) = value; };
      set(1, i);
      set(2, j);
      set(3, d);
      set(4, tF * e);
      set(5, tp);
      set(6, Significant(d, tF * e));
      set(7, std::sqrt(h) * S);
      set(8, errorDF > 0 ? UpperTailF(k - 1, errorDF, d * d / (errorMS * h) / (k - 1)) : missing);
      set(9, Significant(d, std::sqrt(h) * S));
      set(10, tB * e);
      set(11, tp);
      set(12, Significant(d, tB * e));
      set(13, std::sqrt(h) * Q);
      set(14, Significant(d, std::sqrt(h) * Q));
      double gh = missing;
      if (tag.kind == kRowWithinTerm) {
        table->gamesHowellStatus = kComparisonWithin;
      } else if (n[size_t(i)] >= 3 && n[size_t(j)] >= 3) {
        const double a = sd[size_t(i)] * sd[size_t(i)] / n[size_t(i)];
        const double b = sd[size_t(j)] * sd[size_t(j)] / n[size_t(j)];
        const double E = a + b;
        const double welch = E * E / (b * b / (n[size_t(j)] - 1) + a * a / (n[size_t(i)] - 1));
        double qw = 0;
        NoteLookup(StudentizedRangeValue(alpha, k, welch, &qw) == 1 ? 1 : 0, &table->gamesHowellStatus);
        gh = std::sqrt(E / 2.0) * qw;
      }
      set(15, gh);
      set(16, Significant(d, gh));
      const SInt32 r = std::abs(rank[size_t(i)] - rank[size_t(j)]) + 1;
      double qr = 0;
      NoteLookup(StudentizedRangeValue(alpha, r, errorDF, &qr) == 1 ? 1 : 0, &table->newmanKeulsStatus);
      const double snk = std::sqrt(errorMS / nh) * qr;
      set(17, snk);
      set(18, Significant(d, snk));
      Computed(&table->tukeyStatus);
      Computed(&table->gamesHowellStatus);
      Computed(&table->newmanKeulsStatus);
    }
  }
  return 0;
}

}  // namespace anova
