/*
** The range of n independent standard normal values (see normal_range.h).
**
** Distribution and density (Tippett, Biometrika 1925; Pearson and Hartley,
** Biometrika 1942), with D(x, w) = Phi(x + w) - Phi(x):
**   P(R <= w) = n   integral phi(x) D(x, w)^(n-1) dx
**   f_R(w)    = n (n-1) integral phi(x) phi(x + w) D(x, w)^(n-2) dx
** Moments, from P(min <= x, max >= y) = 1 - (1 - Phi(x))^n - Phi(y)^n
** + (Phi(y) - Phi(x))^n for x < y:
**   d2(n)   = E[R]   = integral 1 - Phi(x)^n - (1 - Phi(x))^n dx
**   E[R^2]           = 2 integral over w > 0 of integral 1 - Phi(x + w)^n
**                        - (1 - Phi(x))^n + D(x, w)^n dx dw
**   d3(n)^2 = E[R^2] - d2(n)^2.
** Every integral is a composite Gauss-Legendre rule (quadrature.h); the
** truncation at |x| = 9 and w = 20 loses less than 1e-15, and the rules are
** fine enough that the quantiles agree with a rule of twice the density to
** about 1e-12 relative. D is taken as a difference of upper tails when x is
** positive, so it keeps its relative accuracy where both probabilities are
** near 1.
*/
#include "tools/critical_tables/normal_range.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace nbtables {

namespace {

constexpr double kLineEnd = 9.0;
constexpr int kLinePanels = 72;
constexpr int kLinePoints = 10;
constexpr double kRangeEnd = 20.0;
constexpr int kRangePanels = 80;
constexpr int kRangePoints = 10;
constexpr int kMaxIterations = 200;
constexpr double kRelativeTolerance = 1e-12;

/* D(x, w) with the tails of x already known. */
double InnerProbability(const NormalLine& line, size_t i, double w) {
  const double x = line.rule.nodes[i];
  if (x >= 0.0) return line.upper[i] - NormalUpper(x + w);
  return NormalLower(x + w) - line.lower[i];
}

/* d^m, with d^0 = 1 even for d = 0 (the n = 2 density at w = 0). */
double Power(double d, int m) {
  if (m == 0) return 1.0;
  if (d <= 0.0) return 0.0;
  return std::exp(m * std::log(d));
}

}  // namespace

double NormalDensity(double x) { return std::exp(-0.5 * x * x) / std::sqrt(2.0 * std::numbers::pi); }

double NormalLower(double x) { return 0.5 * std::erfc(-x / std::numbers::sqrt2); }

double NormalUpper(double x) { return 0.5 * std::erfc(x / std::numbers::sqrt2); }

const NormalLine& SharedNormalLine() {
  static const NormalLine line = [] {
    NormalLine l;
    l.rule = CompositeRule(-kLineEnd, kLineEnd, kLinePanels, kLinePoints);
    for (double x : l.rule.nodes) {
      l.density.push_back(NormalDensity(x));
      l.lower.push_back(NormalLower(x));
      l.upper.push_back(NormalUpper(x));
    }
    return l;
  }();
  return line;
}

RangeProbability RangeDistribution(int n, double w) {
  const NormalLine& line = SharedNormalLine();
  double cdf = 0.0;
  double density = 0.0;
  for (size_t i = 0; i < line.rule.nodes.size(); ++i) {
    const double d = InnerProbability(line, i, w);
    const double weight = line.rule.weights[i] * line.density[i];
    cdf += weight * Power(d, n - 1);
    density += weight * NormalDensity(line.rule.nodes[i] + w) * Power(d, n - 2);
  }
  return {n * cdf, double(n) * (n - 1) * density};
}

void RangeDistributions(const std::vector<int>& ns, double w, std::vector<RangeProbability>* out) {
  const NormalLine& line = SharedNormalLine();
  const int maxN = ns.back();
  out->assign(ns.size(), {0.0, 0.0});
  std::vector<double> powers(size_t(maxN), 0.0);
  for (size_t i = 0; i < line.rule.nodes.size(); ++i) {
    const double d = InnerProbability(line, i, w);
    const double weight = line.rule.weights[i] * line.density[i];
    const double outer = NormalDensity(line.rule.nodes[i] + w);
    /* Powers by repeated products; once they fall below any contribution
       that matters they are set to zero rather than left to crawl through
       subnormal numbers. */
    powers[0] = 1.0;
    for (int m = 1; m < maxN; ++m) {
      const double next = powers[size_t(m - 1)] * d;
      powers[size_t(m)] = next < 1e-300 ? 0.0 : next;
    }
    for (size_t j = 0; j < ns.size(); ++j) {
      const int n = ns[j];
      (*out)[j].cdf += weight * powers[size_t(n - 1)];
      (*out)[j].density += weight * outer * powers[size_t(n - 2)];
    }
  }
  for (size_t j = 0; j < ns.size(); ++j) {
    const double n = ns[j];
    (*out)[j].cdf *= n;
    (*out)[j].density *= n * (n - 1.0);
  }
}

double RangeQuantile(int n, double p, double guess) {
  double lo = 0.0;
  double hi = std::numeric_limits<double>::infinity();
  double w = guess;
  for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
    const RangeProbability at = RangeDistribution(n, w);
    const double f = at.cdf - p;
    if (f == 0.0) return w;
    if (f < 0.0) lo = w;
    else hi = w;
    double next = at.density > 0.0 ? w - f / at.density : -1.0;
    if (!(next > lo && next < hi)) next = std::isinf(hi) ? 2.0 * w : 0.5 * (lo + hi);
    if (std::fabs(next - w) <= kRelativeTolerance * w) return next;
    w = next;
  }
  throw std::runtime_error("a range quantile did not converge");
}

void RangeMoments(int maxN, std::vector<double>* d2, std::vector<double>* d3Squared) {
  const NormalLine& line = SharedNormalLine();
  const size_t count = size_t(maxN) + 1;
  d2->assign(count, 0.0);
  d3Squared->assign(count, 0.0);
  std::vector<double> squareMean(count, 0.0);

  for (size_t i = 0; i < line.rule.nodes.size(); ++i) {
    double lowerPower = line.lower[i];
    double upperPower = line.upper[i];
    for (int n = 2; n <= maxN; ++n) {
      lowerPower *= line.lower[i];
      upperPower *= line.upper[i];
      (*d2)[size_t(n)] += line.rule.weights[i] * (1.0 - lowerPower - upperPower);
    }
  }

  const QuadratureRule widths = CompositeRule(0.0, kRangeEnd, kRangePanels, kRangePoints);
  for (size_t a = 0; a < widths.nodes.size(); ++a) {
    const double w = widths.nodes[a];
    for (size_t i = 0; i < line.rule.nodes.size(); ++i) {
      const double weight = 2.0 * widths.weights[a] * line.rule.weights[i];
      const double shifted = NormalLower(line.rule.nodes[i] + w);
      const double d = InnerProbability(line, i, w);
      double shiftedPower = shifted;
      double upperPower = line.upper[i];
      double innerPower = d;
      for (int n = 2; n <= maxN; ++n) {
        shiftedPower *= shifted;
        upperPower *= line.upper[i];
        innerPower *= d;
        squareMean[size_t(n)] += weight * (1.0 - shiftedPower - upperPower + innerPower);
      }
    }
  }
  for (int n = 2; n <= maxN; ++n) {
    const double mean = (*d2)[size_t(n)];
    (*d3Squared)[size_t(n)] = squareMean[size_t(n)] - mean * mean;
  }
}

}  // namespace nbtables
