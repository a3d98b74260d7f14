/*
** What the display shows of a computed record, without a view: how many
** tables or plots of each type a design gives, which effect each means
** table and plot shows, and the shape, means, labels and legend of an
** interaction plot. The records come from the engine on the R reference
** data (anova_test_support.h).
*/
#include <gtest/gtest.h>

#include <vector>

#include "anova_test_support.h"
#include "plugins/anova/anova_display.h"

namespace {

using namespace anova;
using anovatest::Design;
using anovatest::EngineTest;

// Fills only the inputs of an AnovaOutputCounts and lets ComputeOutputCounts derive the five
// totals, so no engine run or record is needed. The text in what labels a failing row, and the
// EXPECT checks let the remaining rows still run.
TEST(AnovaOutputCounts, CountsOfDesigns) {
  // The first seven numbers are inputs, the last five the expected totals. An order of 0 sets no
  // limit.
  struct Case {
    const char* what;
    SInt32 d, i, n, w;
    UInt8 repeated;
    SInt32 order;
    UInt8 top;
    SInt32 anova, means, coef, multivariate, comparisons;
  };
  // Three factors give 2^3 - 1 = 7 effects, 3 of them at order 2. Means and comparisons multiply
  // by the dependents: two dependents with two factors give 2 * 3 = 6 and 2 * 2 = 4. A covariate
  // adds to the multivariate terms but gets no means or comparisons. The top-order flag cuts the
  // means alone; in the repeated rows they fall from 4 * 4 - 1 = 15 to 1, while the 12 and 4 stay.
  const Case cases[] = {
      {"three factors, all effects", 1, 3, 3, 0, 0, 0, 0, 1, 7, 1, 0, 3},
      {"three factors, top order", 1, 3, 3, 0, 0, 0, 1, 1, 1, 1, 0, 3},
      {"three factors, top of order 2", 1, 3, 3, 0, 0, 2, 1, 1, 3, 1, 0, 3},
      {"two dependents, two factors", 2, 2, 2, 0, 0, 0, 0, 2, 6, 2, 3, 4},
      {"a factor and a covariate", 2, 2, 1, 0, 0, 0, 0, 2, 2, 2, 3, 2},
      {"main effects only", 1, 3, 3, 0, 0, 1, 0, 1, 3, 1, 0, 3},
      /* B = T(2) = 3 between terms, so (B + 1)(2^W - 1) = 12. */
      {"repeated, two factors, depth 2", 1, 2, 2, 2, 1, 0, 0, 1, 15, 0, 12, 4},
      {"repeated, top order", 1, 2, 2, 2, 1, 0, 1, 1, 1, 0, 12, 4},
  };
  for (const Case& c : cases) {
    AnovaOutputCounts k{};
    k.dependentCount = c.d;
    k.independentCount = c.i;
    k.nominalCount = c.n;
    k.withinDepth = c.w;
    k.repeated = c.repeated;
    k.maxOrder = c.order;
    k.topOrderOnly = c.top;
    ComputeOutputCounts(&k);
    EXPECT_EQ(k.anovaTables, c.anova) << c.what;
    EXPECT_EQ(k.meansCount, c.means) << c.what;
    EXPECT_EQ(k.coefTables, c.coef) << c.what;
    EXPECT_EQ(k.multivariateTables, c.multivariate) << c.what;
    EXPECT_EQ(k.comparisonTables, c.comparisons) << c.what;
  }
}

// Supplies the two designs and a way to list the effects of the record from the latest Run.
class AnovaDisplayTest : public EngineTest {
 protected:
  static Design TwoWay() {
    Design d;
    d.dependents = {anovatest::kY1};
    // The order of the factors fixes the term numbers: A is 0, B is 1 and A * B is 2.
    d.factors = {anovatest::Nominal(anovatest::kA, 3), anovatest::Nominal(anovatest::kB, 2)};
    return d;
  }
  /* Six subjects of two groups measured four times. */
  static Design Repeated() {
    const std::vector<std::vector<double>> rows = {{3.1, 4.0, 5.2, 6.8}, {2.5, 3.9, 4.8, 6.1}, {3.6, 4.4, 5.9, 7.0},
                                                   {5.0, 5.1, 5.3, 5.2}, {4.4, 4.9, 5.0, 5.6}, {5.2, 5.5, 5.4, 5.9}};
    Design d;
    // The one within factor has four levels, matching the four dependent columns built below.
    d.repeatedLevels = {4};
    for (size_t m = 0; m < 4; ++m) {
      std::vector<double> column;
      // Turns subject rows into one column per measurement; the first becomes 3.1, 2.5, 3.6, 5.0,
      // 4.4, 5.2.
      for (const auto& row : rows) column.push_back(row[m]);
      d.dependents.push_back(column);
    }
    d.factors = {anovatest::Nominal({1, 1, 1, 2, 2, 2}, 2)};
    d.settings.repeatedMeasures = 1;
    return d;
  }
  // Effect numbers start at 1 and the walk ends at the first number FindMeansEffect rejects. The
  // settings come in separately from the record, so one record can be listed under different
  // settings.
  std::vector<AnovaRowTag> Effects(const AnovaSettings& s) const {
    std::vector<AnovaRowTag> tags;
    AnovaEffect e{};
    for (SInt32 n = 1; FindMeansEffect(*Rec(record_), s, n, &e); ++n) tags.push_back(e.tag);
    return tags;
  }
};

bool Same(const AnovaRowTag& a, const AnovaRowTag& b) {
  return a.kind == b.kind && a.betweenTerm == b.betweenTerm && a.withinTerm == b.withinTerm;
}

TEST_F(AnovaDisplayTest, MeansEffectsInTableOrder) {
  Design d = TwoWay();
  ASSERT_EQ(Run(d), 0);
  // Changed after Run on purpose: the choice of effects is applied when the record is read, so no
  // second calculation is needed here or for the top-order list below.
  d.settings.meansTopOrderOnly = 0;
  const std::vector<AnovaRowTag> all = Effects(d.settings);
  ASSERT_EQ(all.size(), 3u) << "A, B, A * B";
  EXPECT_TRUE(Same(all[0], {kRowBetweenTerm, 0, 0}));
  EXPECT_TRUE(Same(all[1], {kRowBetweenTerm, 1, 0}));
  EXPECT_TRUE(Same(all[2], {kRowBetweenTerm, 2, 0}));
  d.settings.meansTopOrderOnly = 1;
  const std::vector<AnovaRowTag> top = Effects(d.settings);
  ASSERT_EQ(top.size(), 1u);
  EXPECT_TRUE(Same(top[0], {kRowBetweenTerm, 2, 0}));

  Design r = Repeated();
  ASSERT_EQ(Run(r), 0);
  r.settings.meansTopOrderOnly = 0;
  const std::vector<AnovaRowTag> repeated = Effects(r.settings);
  ASSERT_EQ(repeated.size(), 3u) << "G, W, W x G";
  // Comparing kinds is enough here, since one between and one within factor give one effect of
  // each kind.
  EXPECT_EQ(repeated[0].kind, kRowBetweenTerm);
  EXPECT_EQ(repeated[1].kind, kRowWithinTerm);
  EXPECT_EQ(repeated[2].kind, kRowInteraction);
}

TEST_F(AnovaDisplayTest, InteractionPlotShapes) {
  Design d = TwoWay();
  d.settings.meansTopOrderOnly = 0;
  ASSERT_EQ(Run(d), 0);
  PlotShape one{};
  ASSERT_TRUE(InteractionPlotShape(*Rec(record_), d.settings, nullptr, 1, &one));
  EXPECT_EQ(one.extents, (std::vector<SInt32>{1, 3})) << "one factor: a single series";
  EXPECT_EQ(one.labels.size(), 3u);
  EXPECT_TRUE(one.legend.empty());

  /* A (3 levels) x B (2 levels): B's levels are the series, outermost;
     R: with(d, tapply(y1, list(A, B), mean)) read column by column. */
  PlotShape two{};
  ASSERT_TRUE(InteractionPlotShape(*Rec(record_), d.settings, nullptr, 3, &two));
  EXPECT_EQ(two.extents, (std::vector<SInt32>{2, 3}));
  EXPECT_EQ(two.labels.size(), 3u) << "A's levels along the axis";
  EXPECT_EQ(two.legend.size(), 2u) << "B's levels as the legend";
  // A runs fastest, so the mean of A level a and B level b (from 0) sits at 3b + a: index 3 is A1
  // with B2, (15.2 + 16.9 + 14.4 + 17.1) / 4 = 15.9.
  const double means[] = {12.7333333333333, 11.05, 13.8, 15.9, 18.3333333333333, 20.82};
  // Must stop the test on a wrong size, because the loop indexes six elements.
  ASSERT_EQ(two.means.size(), 6u);
  for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(two.means[i], means[i], 1e-12) << i;
  EXPECT_FALSE(InteractionPlotShape(*Rec(record_), d.settings, nullptr, 4, &two)) << "no fourth effect";

  /* G (2) x W (4): 2 x 1 x 4, the groups as series; R: per group k,
     colMeans(m[g == k, ]). */
  Design r = Repeated();
  r.settings.meansTopOrderOnly = 0;
  ASSERT_EQ(Run(r), 0);
  PlotShape wg{};
  ASSERT_TRUE(InteractionPlotShape(*Rec(record_), r.settings, nullptr, 3, &wg));
  // The last extent is the axis and the first the series; a repeated design has three extents
  // where the between-only plots above have two.
  EXPECT_EQ(wg.extents, (std::vector<SInt32>{2, 1, 4}));
  EXPECT_EQ(wg.labels.size(), 4u);
  EXPECT_EQ(wg.legend.size(), 2u);
  // Index 4 starts the second group: (5.0 + 4.4 + 5.2) / 3 = 4.8667.
  const double cells[] = {3.06666666666667, 4.1, 5.3, 6.63333333333333,
                          4.86666666666667, 5.16666666666667, 5.23333333333333, 5.56666666666667};
  ASSERT_EQ(wg.means.size(), 8u);
  for (size_t i = 0; i < 8; ++i) EXPECT_NEAR(wg.means[i], cells[i], 1e-12) << i;
  PlotShape w{};
  ASSERT_TRUE(InteractionPlotShape(*Rec(record_), r.settings, nullptr, 2, &w));
  EXPECT_EQ(w.extents, (std::vector<SInt32>{1, 1, 4})) << "the within effect alone: one series";
  EXPECT_TRUE(w.legend.empty());
  /* R: colMeans(m). */
  const double within[] = {3.96666666666667, 4.63333333333333, 5.26666666666667, 6.1};
  // Each mean pools all six subjects over both groups, the first being 23.8 / 6 = 3.9667.
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(w.means[i], within[i], 1e-12) << i;
}

}  // namespace
