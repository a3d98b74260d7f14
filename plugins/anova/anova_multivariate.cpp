/*
** The four classical multivariate statistics of one effect from the
** eigenvalues of E^-1 H: Wilks' lambda with Rao's F approximation (Rao,
** Linear Statistical Inference, 1973, 8c.5), Roy's greatest root with its
** upper-bound F, the Hotelling-Lawley trace and Pillai's trace with the
** F approximations of Pillai (1955) and McKeon (1974) as commonly stated.
** Only the real parts of the eigenvalues are used; E^-1 H has real ones
** up to rounding. The p-values take whole-number degrees of freedom, the
** Wilks denominator rounded up first, while the table keeps the exact df.
*/
#include <cmath>
#include <vector>

#include "memory_wrappers.h"
#include "plugins/anova/anova_engine.h"
#include "foundation/missing_values.h"

namespace anova {

namespace {

constexpr SInt32 kRows = 7, kColumns = 5;

void SetRow(MatrixHandle m, SInt32 row, double statistic, double f, double df1, double df2, double p) {
  El(m, row, 1) = statistic;
  El(m, row, 2) = f;
  El(m, row, 3) = df1;
  El(m, row, 4) = df2;
  El(m, row, 5) = p;
}

double PValue(double df1, double df2, double f) { return UpperTailF(df1, df2, f); }

}  // namespace

SInt16 MatErrorToStatus(SInt16 code) {
  switch (code) {
    case kMatNoError: return 0;
    case kMatNoMemory: return kStatusNoMemory;
    case kMatSingular: return kStatusSingular;
    case kMatStopped: return kStatusStopped;
    default: return kStatusOther;
  }
}

SInt16 InitMultivariateTable(MultivariateTestTable* table) {
  table->values = NewConstantMatrix(kMatExtended, kMatFull, kRows, kColumns, ReturnMissingExtended());
  return table->values == nullptr ? MatErrorToStatus(MatError()) : 0;
}

void DisposeMultivariateTable(MultivariateTestTable* table) { KillMatrix(&table->values); }

SInt16 ComputeMultivariateTests(MultivariateTestTable* table, SInt32 kind, SInt32 betweenTerm, SInt32 withinTerm,
                                MatrixHandle h, SInt32 errorDF, MatrixHandle einv, SInt32 hypothesisDF) {
  table->tag = AnovaRowTag{kind, betweenTerm, withinTerm};
  if (table->values == nullptr) {
    const SInt16 status = InitMultivariateTable(table);
    if (status != 0) return status;
  }
  MatrixHandle m = table->values;
  for (SInt32 i = 1; i <= kRows; ++i)
    for (SInt32 j = 1; j <= kColumns; ++j) El(m, i, j) = ReturnMissingExtended();
  const SInt32 p = SInt32(MatHeaderOf(einv)->rows);
  std::vector<double> product, re, im;
  try {
    product.assign(size_t(p) * size_t(p), 0.0);
    re.assign(size_t(p), 0.0);
    im.assign(size_t(p), 0.0);
  } catch (const std::bad_alloc&) {
    return kStatusNoMemory;
  }
  for (SInt32 i = 1; i <= p; ++i)
    for (SInt32 j = 1; j <= p; ++j) {
      double sum = 0.0;
      for (SInt32 k = 1; k <= p; ++k) sum += El(einv, i, k) * El(h, k, j);
      product[size_t(i - 1) * size_t(p) + size_t(j - 1)] = sum;
    }
  switch (GeneralEigenvalues(product.data(), p, re.data(), im.data())) {
    case 0: break;
    case 1: return kStatusNoMemory;
    case 2: return kStatusStopped;
    default: return kStatusNoConvergence;
  }
  const double pd = p, q = hypothesisDF, v = errorDF;
  const double s = std::min(pd, q);
  const double mm = (std::fabs(q - pd) - 1.0) / 2.0;
  const double n = (v - pd - 1.0) / 2.0;
  El(m, 1, 1) = s;
  El(m, 2, 1) = mm;
  El(m, 3, 1) = n;

  double lambda = 1.0, trace = 0.0, pillai = 0.0;
  for (SInt32 i = 0; i < p; ++i) {
    lambda *= 1.0 / (1.0 + re[size_t(i)]);
    trace += re[size_t(i)];
    pillai += re[size_t(i)] / (1.0 + re[size_t(i)]);
  }
  {
    const double pq = pd * q;
    const double t = pq != 2.0 ? std::sqrt((pd * pd * q * q - 4.0) / (pd * pd + q * q - 5.0)) : 1.0;
    const double w = v + q - (pd + q + 1.0) / 2.0;
    const double df1 = pq, df2 = w * t - (pq - 2.0) / 2.0;
    const double root = std::pow(lambda, 1.0 / t);
    const double f = (1.0 - root) / root * df2 / df1;
    SetRow(m, 4, lambda, f, df1, df2, PValue(df1, std::ceil(df2), f));
  }
  {
    const double r = std::max(pd, q);
    const double df1 = r, df2 = q + v - r;
    const double f = df2 * re[0] / r;
    SetRow(m, 5, re[0], f, df1, df2, PValue(df1, df2, f));
  }
  {
    const double df1 = s * (2.0 * mm + s + 1.0), df2 = 2.0 * (s * n + 1.0);
    const double f = (trace / s) * df2 / df1;
    SetRow(m, 6, trace, f, df1, df2, PValue(df1, df2, f));
  }
  {
    const double df1 = s * (2.0 * mm + s + 1.0), df2 = s * (2.0 * n + s + 1.0);
    const double f = pillai / (s - pillai) * df2 / df1;
    SetRow(m, 7, pillai, f, df1, df2, PValue(df1, df2, f));
  }
  return 0;
}

}  // namespace anova
