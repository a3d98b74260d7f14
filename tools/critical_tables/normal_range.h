/*
** The range of n independent standard normal values: its distribution
** function and density, its quantiles, its mean d2(n) and its variance
** d3(n)^2. These are the quantities the control-chart constants and the
** relative-range percentage points are tabulated from, and the distribution
** function is the conditional probability (the scale known) that the
** studentized range mixes over the chi scale.
*/
#ifndef NB_TOOLS_CRITICAL_TABLES_NORMAL_RANGE_H
#define NB_TOOLS_CRITICAL_TABLES_NORMAL_RANGE_H

#include <vector>

#include "tools/critical_tables/quadrature.h"

namespace nbtables {

/* Standard normal density, lower and upper tail; both tails are computed
   from erfc, so each keeps full relative accuracy far out. */
double NormalDensity(double x);
double NormalLower(double x);
double NormalUpper(double x);

/* The node set over the real line shared by the integrals over one normal
   variable: [-9, 9] (beyond it the normal density is below 1e-17) in panels
   of a quarter, narrow enough for the sharp peak that a high power of a
   probability makes (n = 100, range near its lower percentage points). */
struct NormalLine {
  QuadratureRule rule;
  std::vector<double> density;
  std::vector<double> lower;
  std::vector<double> upper;
};
const NormalLine& SharedNormalLine();

/* P(R <= w) and the density of R at w for the range R of n >= 2 values. */
struct RangeProbability {
  double cdf;
  double density;
};
RangeProbability RangeDistribution(int n, double w);

/* The same for every n of `ns` (each at least 2, ascending) at one w; the
   powers of the inner probability are shared, which is what makes
   tabulating the range for many n affordable. */
void RangeDistributions(const std::vector<int>& ns, double w, std::vector<RangeProbability>* out);

/* The w with P(R <= w) = p, 0 < p < 1, by safeguarded Newton iteration
   started at `guess` (any positive value); relative accuracy 1e-12. */
double RangeQuantile(int n, double p, double guess);

/* d2(n) and d3(n)^2 for n = 2 to maxN; entry n of each vector (entries 0
   and 1 are unused and 0). */
void RangeMoments(int maxN, std::vector<double>* d2, std::vector<double>* d3Squared);

}  // namespace nbtables

#endif
