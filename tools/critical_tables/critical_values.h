/*
** Upper percentage points of the studentized range and two-sided Dunnett
** critical values (equal correlation 0.5), for a count k and error degrees
** of freedom df.
**
** Both statistics are a normal-theory statistic divided by an independent
** scale s = sqrt(chi-square(df) / df). With F(c) the probability of the
** statistic being at most c when the scale is known (s = 1),
**   P(statistic <= c) = integral F(c s) f_df(s) ds,
** where f_df is the density of s. F is the range distribution of
** normal_range.h for the studentized range and, for Dunnett, the
** probability that k equicorrelated normals all lie in [-c, c] (see
** critical_values.cpp). F is tabulated once per k with its derivative and
** read back by cubic Hermite interpolation, so each table's thousands of
** root searches cost a few hundred interpolations per step instead of a
** double integral.
*/
#ifndef NB_TOOLS_CRITICAL_TABLES_CRITICAL_VALUES_H
#define NB_TOOLS_CRITICAL_TABLES_CRITICAL_VALUES_H

#include <vector>

namespace nbtables {

/* F and F' of one k on an even grid from 0; beyond the grid F is 1. */
class TabulatedProbability {
 public:
  TabulatedProbability(double step, std::vector<double> value, std::vector<double> derivative);
  void At(double c, double* value, double* derivative) const;

 private:
  double step_;
  std::vector<double> value_;
  std::vector<double> derivative_;
};

/* Range distribution tabulated for each k of `ks` (ascending, each >= 2). */
std::vector<TabulatedProbability> TabulateRange(const std::vector<int>& ks);

/* Dunnett's two-sided conditional probability for each k of `ks`
   (ascending, each >= 1). */
std::vector<TabulatedProbability> TabulateDunnett(const std::vector<int>& ks);

/* The quadrature over the scale s for df degrees of freedom (df >= 1). */
class ChiScale {
 public:
  explicit ChiScale(double df);
  /* The limit of infinite df: the scale is known, s = 1. */
  static ChiScale Known();
  /* P(statistic <= c) and its derivative in c. */
  void Mix(const TabulatedProbability& f, double c, double* probability, double* derivative) const;

 private:
  ChiScale() = default;
  std::vector<double> scale_;
  std::vector<double> weight_;
};

/* The c with P(statistic <= c) = p, by safeguarded Newton iteration from
   `guess`; relative accuracy 1e-12 of the interpolated distribution. */
double CriticalValue(const TabulatedProbability& f, const ChiScale& scale, double p, double guess);

}  // namespace nbtables

#endif
