/*
** Gauss-Legendre nodes and weights (see quadrature.h).
**
** The nodes are the roots of the Legendre polynomial P_n, found by Newton's
** method from the asymptotic estimate cos(pi (i - 1/4) / (n + 1/2)), with
** P_n and its derivative from the three-term recurrence; the weight of a
** root x is 2 / ((1 - x^2) P_n'(x)^2) (Abramowitz and Stegun 25.4.29).
** Newton converges to full double precision in a handful of steps for the
** orders used here (at most 32).
*/
#include "tools/critical_tables/quadrature.h"

#include <cmath>
#include <numbers>

namespace nbtables {

namespace {

constexpr int kNewtonSteps = 100;

/* P_n(x) and P_n'(x). */
void Legendre(int n, double x, double* value, double* derivative) {
  double previous = 1.0;
  double current = x;
  for (int j = 2; j <= n; ++j) {
    const double next = ((2.0 * j - 1.0) * x * current - (j - 1.0) * previous) / j;
    previous = current;
    current = next;
  }
  *value = current;
  *derivative = n * (x * current - previous) / (x * x - 1.0);
}

}  // namespace

QuadratureRule GaussLegendre(int points) {
  QuadratureRule rule;
  rule.nodes.resize(size_t(points));
  rule.weights.resize(size_t(points));
  for (int i = 0; i < (points + 1) / 2; ++i) {
    double x = std::cos(std::numbers::pi * (i + 0.75) / (points + 0.5));
    double value = 0.0;
    double derivative = 1.0;
    for (int step = 0; step < kNewtonSteps; ++step) {
      Legendre(points, x, &value, &derivative);
      const double dx = value / derivative;
      x -= dx;
      if (std::fabs(dx) <= 1e-16) break;
    }
    Legendre(points, x, &value, &derivative);
    const double weight = 2.0 / ((1.0 - x * x) * derivative * derivative);
    rule.nodes[size_t(i)] = -x;
    rule.nodes[size_t(points - 1 - i)] = x;
    rule.weights[size_t(i)] = weight;
    rule.weights[size_t(points - 1 - i)] = weight;
  }
  return rule;
}

QuadratureRule CompositeRule(double a, double b, int panels, int points) {
  const QuadratureRule base = GaussLegendre(points);
  const double width = (b - a) / panels;
  QuadratureRule rule;
  rule.nodes.reserve(size_t(panels * points));
  rule.weights.reserve(size_t(panels * points));
  for (int p = 0; p < panels; ++p) {
    const double middle = a + (p + 0.5) * width;
    for (int i = 0; i < points; ++i) {
      rule.nodes.push_back(middle + 0.5 * width * base.nodes[size_t(i)]);
      rule.weights.push_back(0.5 * width * base.weights[size_t(i)]);
    }
  }
  return rule;
}

}  // namespace nbtables
