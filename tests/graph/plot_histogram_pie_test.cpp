/*
** Histogram and pie chart: the slice angles of the pie (shares of the
** circle, the zero, negative and missing totals and values that give no
** slice).
*/
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "graph/plot_pie_internal.h"

namespace {

using nbpie::PieArc;

TEST(PieArcs, SlicesShareTheCircleInProportion) {
  struct Case {
    std::vector<double> values;
    std::vector<std::optional<std::pair<int, int>>> arcs;
  } cases[] = {
      {{1, 1, 2}, {{{0, 90}}, {{90, 90}}, {{180, 180}}}},
      {{1, 1, 1}, {{{0, 120}}, {{120, 120}}, {{240, 120}}}},
      {{1, 2}, {{{0, 120}}, {{120, 240}}}},
      /* Missing and negative values have no slice and take no angle. */
      {{1, NAN, 1, -3, 2}, {{{0, 90}}, std::nullopt, {{90, 90}}, std::nullopt, {{180, 180}}}},
      {{0, 3}, {{{0, 0}}, {{0, 360}}}},
  };
  for (const Case& c : cases) {
    double total = 0;
    for (double v : c.values)
      if (std::isfinite(v) && v > 0) total += v;
    const auto arcs = nbpie::PieArcs(c.values, total);
    ASSERT_EQ(arcs.size(), c.arcs.size());
    for (size_t i = 0; i < arcs.size(); ++i) {
      ASSERT_EQ(arcs[i].has_value(), c.arcs[i].has_value()) << i;
      if (!arcs[i]) continue;
      EXPECT_EQ(arcs[i]->start, c.arcs[i]->first) << i;
      EXPECT_EQ(arcs[i]->arc, c.arcs[i]->second) << i;
    }
  }
}

TEST(PieArcs, ATotalOfZeroNegativeOrNoNumberGivesNoSlices) {
  for (double total : {0.0, -4.0, double(NAN), double(INFINITY)}) {
    const auto arcs = nbpie::PieArcs({1, 1, 2}, total);
    ASSERT_EQ(arcs.size(), 3u);
    for (const auto& a : arcs) EXPECT_FALSE(a.has_value()) << total;
  }
  for (const auto& a : nbpie::PieArcs({0, 0, NAN}, 1)) EXPECT_FALSE(a.has_value());
}

}  // namespace
