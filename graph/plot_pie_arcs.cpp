/*
** Slice angles of the pie chart. Each slice starts where the running
** angle A stands (truncated) and spans (v / T) x 360 + 0.999 degrees
** truncated, so rounding never leaves a visible gap before the next slice;
** A then advances by the exact share. T is the total of the values that
** get a slice, so the slices close the circle even when the summary's
** total also counted negative values, which have none.
*/
#include <cmath>

#include "graph/plot_pie_internal.h"

namespace nbpie {

namespace {

constexpr double kFullCircle = 360.0;
constexpr double kArcRoundUp = 0.999;

bool HasSlice(double v) { return std::isfinite(v) && v >= 0; }

}  // namespace

std::vector<std::optional<PieArc>> PieArcs(const std::vector<double>& values, double total) {
  std::vector<std::optional<PieArc>> arcs(values.size());
  if (!(float(total) > 0) || !std::isfinite(float(total))) return arcs;
  double shared = 0;
  for (double v : values)
    if (HasSlice(v)) shared += double(float(v));
  const float t = float(shared);
  if (!(t > 0) || !std::isfinite(t)) return arcs;
  float angle = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    if (!HasSlice(values[i])) continue;
    const float share = float(values[i]) / t * float(kFullCircle);
    arcs[i] = PieArc{SInt16(angle), SInt16(double(share) + kArcRoundUp)};
    angle += share;
  }
  return arcs;
}

}  // namespace nbpie
