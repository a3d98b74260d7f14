/*
** Studentized range and two-sided Dunnett critical values (see
** critical_values.h).
**
** Studentized range: the distribution of the range of k normal means over an
** independent scale, as set out by Hartley (Biometrika 1942) and computed by
** Copenhaver and Holland (J. Statist. Comput. Simul. 1988) as the double
** integral of the range distribution over the chi scale; here the inner
** integral is normal_range.cpp's and the outer one is taken in t = log s.
**
** Dunnett (JASA 1955), two-sided, k treatments against one control with
** equal sample sizes: the k differences have correlation 1/2, so they are
** (Z_i + Z_0) / sqrt(2) for independent standard normals, and conditioning
** on Z_0 = z leaves k independent events:
**   G_k(c) = P(all |X_i| <= c) = integral phi(z) D(z, a)^k dz,
**   D(z, a) = Phi(z + a) - Phi(z - a),   a = sqrt(2) c,
**   G_k'(c) = sqrt(2) k integral phi(z) D^(k-1) (phi(z + a) + phi(z - a)) dz.
**
** The scale s has density f(s) = df^(df/2) s^(df-1) exp(-df s^2 / 2) /
** (Gamma(df/2) 2^(df/2 - 1)). In t = log s the density is proportional to
** exp(df t - df e^(2t) / 2), a single peak at t = 0 of standard deviation
** 1/sqrt(2 df) with a left tail like exp(df t); the rule covers the t where
** it is within e^-40 of its peak, in panels of 1.5 standard deviations, and
** its weights are normalised to sum to 1, so large df tend smoothly to the
** known-scale case and no normalising constant has to be formed.
**
** Accuracy: the interpolation of F on a grid of 0.01 (cubic Hermite, error
** below h^4 max|F''''| / 384) and the outer rule both stay near 1e-10 in
** probability, which moves a critical value by far less than the 1e-4 of a
** third significant digit.
*/
#include "tools/critical_tables/critical_values.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <utility>

#include "tools/critical_tables/normal_range.h"
#include "tools/critical_tables/quadrature.h"

namespace nbtables {

namespace {

constexpr double kGridStep = 0.01;
constexpr double kRangeGridEnd = 16.0;
constexpr double kDunnettGridEnd = 12.0;
/* At the grid's end F must already be 1 to this much, or the table would
   drop probability beyond it. */
constexpr double kGridEndSlack = 1e-13;
constexpr double kScaleTail = 40.0;
constexpr double kPanelsPerDeviation = 1.0 / 1.5;
constexpr int kScalePoints = 12;
constexpr int kMinScalePanels = 8;
constexpr int kBisectionSteps = 200;
constexpr int kMaxIterations = 200;
constexpr double kRelativeTolerance = 1e-12;

int GridPoints(double end) { return int(std::lround(end / kGridStep)) + 1; }

void CheckGridEnd(const std::vector<double>& value) {
  if (std::fabs(1.0 - value.back()) > kGridEndSlack)
    throw std::runtime_error("a tabulated probability does not reach 1 at the end of its grid");
}

/* Dunnett's G_k and G_k' for every k of `ks` at one c. */
void DunnettProbabilities(const std::vector<int>& ks, double c, std::vector<double>* value,
                          std::vector<double>* derivative) {
  const NormalLine& line = SharedNormalLine();
  const double a = std::numbers::sqrt2 * c;
  const int maxK = ks.back();
  value->assign(ks.size(), 0.0);
  derivative->assign(ks.size(), 0.0);
  std::vector<double> powers(size_t(maxK) + 1, 0.0);
  for (size_t i = 0; i < line.rule.nodes.size(); ++i) {
    const double z = line.rule.nodes[i];
    /* A difference of upper tails where both lower probabilities are near 1. */
    const double d = z >= 0.0 ? NormalUpper(z - a) - NormalUpper(z + a) : NormalLower(z + a) - NormalLower(z - a);
    const double weight = line.rule.weights[i] * line.density[i];
    const double edges = NormalDensity(z + a) + NormalDensity(z - a);
    powers[0] = 1.0;
    for (int m = 1; m <= maxK; ++m) {
      const double next = powers[size_t(m - 1)] * d;
      powers[size_t(m)] = next < 1e-300 ? 0.0 : next;
    }
    for (size_t j = 0; j < ks.size(); ++j) {
      const int k = ks[j];
      (*value)[j] += weight * powers[size_t(k)];
      (*derivative)[j] += weight * edges * powers[size_t(k - 1)];
    }
  }
  for (size_t j = 0; j < ks.size(); ++j) (*derivative)[j] *= std::numbers::sqrt2 * ks[j];
}

/* The t = log s where the log density, relative to its peak at t = 0,
   falls to -kScaleTail, on the side of t = 0 that `outer` lies on. */
double ScaleTailEnd(double df, double outer) {
  auto drop = [df](double t) { return df * (t - 0.5 * std::expm1(2.0 * t)); };
  double inner = 0.0;
  for (int step = 0; step < kBisectionSteps; ++step) {
    const double middle = 0.5 * (inner + outer);
    if (drop(middle) > -kScaleTail) inner = middle;
    else outer = middle;
  }
  return 0.5 * (inner + outer);
}

/* Evaluates F and F' of every column at c into vectors of the column count. */
using ColumnEvaluator = std::function<void(double c, std::vector<double>* value, std::vector<double>* derivative)>;

std::vector<TabulatedProbability> Tabulate(size_t columns, double end, const ColumnEvaluator& evaluate) {
  std::vector<std::vector<double>> values(columns), derivatives(columns);
  std::vector<double> value(columns), derivative(columns);
  const int points = GridPoints(end);
  for (int g = 0; g < points; ++g) {
    evaluate(g * kGridStep, &value, &derivative);
    for (size_t j = 0; j < columns; ++j) {
      values[j].push_back(value[j]);
      derivatives[j].push_back(derivative[j]);
    }
  }
  std::vector<TabulatedProbability> tables;
  for (size_t j = 0; j < columns; ++j) {
    CheckGridEnd(values[j]);
    tables.emplace_back(kGridStep, std::move(values[j]), std::move(derivatives[j]));
  }
  return tables;
}

}  // namespace

TabulatedProbability::TabulatedProbability(double step, std::vector<double> value, std::vector<double> derivative)
    : step_(step), value_(std::move(value)), derivative_(std::move(derivative)) {}

void TabulatedProbability::At(double c, double* value, double* derivative) const {
  const double position = c / step_;
  if (c <= 0.0) {
    *value = value_.front();
    *derivative = derivative_.front();
    return;
  }
  if (position >= double(value_.size() - 1)) {
    *value = 1.0;
    *derivative = 0.0;
    return;
  }
  const auto j = size_t(position);
  const double u = position - double(j);
  const double v0 = value_[j];
  const double v1 = value_[j + 1];
  const double m0 = derivative_[j] * step_;
  const double m1 = derivative_[j + 1] * step_;
  const double u2 = u * u;
  const double u3 = u2 * u;
  *value = (2 * u3 - 3 * u2 + 1) * v0 + (u3 - 2 * u2 + u) * m0 + (-2 * u3 + 3 * u2) * v1 + (u3 - u2) * m1;
  *derivative = ((6 * u2 - 6 * u) * v0 + (3 * u2 - 4 * u + 1) * m0 + (-6 * u2 + 6 * u) * v1 + (3 * u2 - 2 * u) * m1) / step_;
}

std::vector<TabulatedProbability> TabulateRange(const std::vector<int>& ks) {
  std::vector<RangeProbability> at;
  return Tabulate(ks.size(), kRangeGridEnd, [&](double c, std::vector<double>* value, std::vector<double>* derivative) {
    RangeDistributions(ks, c, &at);
    for (size_t j = 0; j < ks.size(); ++j) {
      (*value)[j] = at[j].cdf;
      (*derivative)[j] = at[j].density;
    }
  });
}

std::vector<TabulatedProbability> TabulateDunnett(const std::vector<int>& ks) {
  return Tabulate(ks.size(), kDunnettGridEnd, [&](double c, std::vector<double>* value, std::vector<double>* derivative) {
    DunnettProbabilities(ks, c, value, derivative);
  });
}

ChiScale::ChiScale(double df) {
  const double deviation = 1.0 / std::sqrt(2.0 * df);
  const double left = ScaleTailEnd(df, -kScaleTail / df - 2.0);
  const double right = ScaleTailEnd(df, 5.0);
  const int panels = std::max(kMinScalePanels, int(std::ceil((right - left) / deviation * kPanelsPerDeviation)));
  const QuadratureRule rule = CompositeRule(left, right, panels, kScalePoints);
  double total = 0.0;
  for (size_t j = 0; j < rule.nodes.size(); ++j) {
    const double t = rule.nodes[j];
    const double w = rule.weights[j] * std::exp(df * (t - 0.5 * std::expm1(2.0 * t)));
    scale_.push_back(std::exp(t));
    weight_.push_back(w);
    total += w;
  }
  for (double& w : weight_) w /= total;
}

ChiScale ChiScale::Known() {
  ChiScale known;
  known.scale_ = {1.0};
  known.weight_ = {1.0};
  return known;
}

void ChiScale::Mix(const TabulatedProbability& f, double c, double* probability, double* derivative) const {
  double p = 0.0;
  double dp = 0.0;
  for (size_t j = 0; j < scale_.size(); ++j) {
    double value = 0.0;
    double slope = 0.0;
    f.At(c * scale_[j], &value, &slope);
    p += weight_[j] * value;
    dp += weight_[j] * scale_[j] * slope;
  }
  *probability = p;
  *derivative = dp;
}

double CriticalValue(const TabulatedProbability& f, const ChiScale& scale, double p, double guess) {
  double lo = 0.0;
  double hi = std::numeric_limits<double>::infinity();
  double c = guess;
  for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
    double probability = 0.0;
    double derivative = 0.0;
    scale.Mix(f, c, &probability, &derivative);
    const double g = probability - p;
    if (g == 0.0) return c;
    if (g < 0.0) lo = c;
    else hi = c;
    double next = derivative > 0.0 ? c - g / derivative : -1.0;
    if (!(next > lo && next < hi)) next = std::isinf(hi) ? 2.0 * c : 0.5 * (lo + hi);
    if (std::fabs(next - c) <= kRelativeTolerance * c) return next;
    c = next;
  }
  throw std::runtime_error("a critical value did not converge");
}

}  // namespace nbtables
