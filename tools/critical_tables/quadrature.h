/*
** Gauss-Legendre quadrature for the table generator.
**
** Every integral the generator evaluates is a composite Gauss-Legendre rule
** over a finite interval cut into equal panels: the integrands are smooth
** (products of normal densities and powers of normal probabilities) and
** decay like a normal density, so a fixed rule on a generous interval is
** both exact to rounding level and deterministic, which the build needs: the
** same sources always give the same tables.
*/
#ifndef NB_TOOLS_CRITICAL_TABLES_QUADRATURE_H
#define NB_TOOLS_CRITICAL_TABLES_QUADRATURE_H

#include <vector>

namespace nbtables {

struct QuadratureRule {
  std::vector<double> nodes;
  std::vector<double> weights;
};

/* The `points`-point Gauss-Legendre rule on [-1, 1]. */
QuadratureRule GaussLegendre(int points);

/* `panels` copies of the `points`-point rule laid end to end over [a, b]. */
QuadratureRule CompositeRule(double a, double b, int panels, int points);

}  // namespace nbtables

#endif
