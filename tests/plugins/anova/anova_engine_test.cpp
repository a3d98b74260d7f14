/*
** The analysis-of-variance engine against references computed once with
** R 4.2 (the commands are beside each table; the data are below). The
** engine is fed its data matrix directly, as the data pass would leave it,
** so these tests need no data set; the critical-value tables come from the
** built companion file.
**
** Shared data (R):
**   A  <- factor(c(1,1,1,1,1,1,1,2,2,2,2,2,3,3,3,3,3,3,3,3,3))
**   B  <- factor(c(1,1,1,2,2,2,2,1,1,2,2,2,1,1,1,1,2,2,2,2,2))
**   y1 <- c(12.1,14.3,11.8,15.2,16.9,14.4,17.1,10.2,11.9,18.3,19.1,17.6,
**           13.3,12.8,14.1,15.0,20.2,21.4,19.8,22.0,20.7)
**   y2 <- c(3.2,4.1,2.9,5.5,6.0,4.8,5.9,2.2,3.4,6.1,7.3,5.0,4.4,3.9,4.2,5.2,
**           7.9,8.8,7.1,8.4,9.0)
**   x  <- c(1.5,2.1,0.7,3.3,2.8,1.9,2.5,0.9,1.2,3.1,2.2,2.9,1.1,1.8,2.6,2.0,
**           3.4,2.7,1.6,3.0,2.4)
**   cs <- list(A = "contr.sum", B = "contr.sum")
*/
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "anova_test_support.h"

namespace {

using namespace anova;
using anovatest::Design;
using anovatest::EngineTest;

using anovatest::kA;
using anovatest::kB;
using anovatest::kX;
using anovatest::kY1;
using anovatest::kY2;

Design TwoWay(bool both) {
  Design d;
  d.dependents = {kY1};
  if (both) d.dependents.push_back(kY2);
  d.factors = {anovatest::Nominal(kA, 3), anovatest::Nominal(kB, 2)};
  return d;
}

void ExpectRelative(double expected, double actual, double tolerance, const char* what) {
  EXPECT_NEAR(actual, expected, tolerance * std::max(1.0, std::fabs(expected))) << what;
}

/* One row of an analysis-of-variance table: SS, F, p, power. */
struct TermRow {
  double ss, f, p, power;
};

/* for (y in list(y1, y2)) { f <- lm(y ~ A*B, contrasts = cs); d <- drop1(f, ~., test = "F")
     mse <- deviance(f)/df.residual(f); df2 <- df.residual(f)
     for (i in 2:4) { df1 <- d$Df[i]; lam <- d$"Sum of Sq"[i]/mse; cf <- qf(0.95, df1, df2)
       v <- (df1 + lam)^2/(df1 + 2*lam); power <- pf(cf*df1/(df1 + lam), v, df2, lower.tail = FALSE) } } */
const TermRow kTwoWay[2][3] = {
    {{41.0431166048619, 17.6642652615657, 0.000114045345836728, 0.99940313318352},
     {163.500482142857, 140.735700691072, 5.05522070651765e-09, 1.0},
     {17.8354033786568, 7.67605684920864, 0.00506136188034665, 0.904234466149416}},
    {{17.4653475484137, 15.7892327717342, 0.000203842911349496, 0.998292024259816},
     {46.3173229166666, 83.744682534102, 1.58415144837775e-07, 0.999999999999949},
     {2.73728821590441, 2.47459609288825, 0.117826936484662, 0.410856276083371}},
};
const double kTwoWayErrorSS[2] = {17.4263333333333, 8.29616666666667};
const double kTwoWayDF[3] = {2, 1, 2};

TEST_F(EngineTest, TwoWayUnbalancedTermsMatchPartialSumsOfSquares) {
  ASSERT_EQ(Run(TwoWay(true)), 0);
  ASSERT_EQ(Rec(record_)->anovaTableCount, 2);
  for (int v = 0; v < 2; ++v) {
    AnovaTable& t = Items<AnovaTable>(Rec(record_)->anovaTables)[v];
    ASSERT_EQ(t.rowCount, 4);
    for (int r = 0; r < 3; ++r) {
      EXPECT_EQ(At(t.values, r + 1, 1), kTwoWayDF[r]);
      ExpectRelative(kTwoWay[v][r].ss, At(t.values, r + 1, 2), 1e-9, "SS");
      ExpectRelative(kTwoWay[v][r].ss / kTwoWayDF[r], At(t.values, r + 1, 3), 1e-9, "MS");
      ExpectRelative(kTwoWay[v][r].f, At(t.values, r + 1, 4), 1e-9, "F");
      EXPECT_NEAR(At(t.values, r + 1, 5), kTwoWay[v][r].p, 1e-6 * kTwoWay[v][r].p + 1e-12) << "p";
      ExpectRelative(kTwoWay[v][r].f * kTwoWayDF[r], At(t.values, r + 1, 6), 1e-9, "lambda");
      EXPECT_NEAR(At(t.values, r + 1, 7), kTwoWay[v][r].power, 1e-6) << "power";
      const AnovaRowTag tag = Items<AnovaRowTag>(t.tags)[r];
      EXPECT_EQ(tag.kind, kRowBetweenTerm);
      EXPECT_EQ(tag.betweenTerm, r);
    }
    EXPECT_EQ(At(t.values, 4, 1), 15);
    ExpectRelative(kTwoWayErrorSS[v], At(t.values, 4, 2), 1e-9, "error SS");
    EXPECT_TRUE(IsMissing(At(t.values, 4, 4)));
    EXPECT_EQ(Items<AnovaRowTag>(t.tags)[3].kind, kRowError);
  }
}

/* f <- lm(y1 ~ A*B, contrasts = cs); summary(f)$coefficients; the last level's
   effect is minus the sum of the others. */
TEST_F(EngineTest, CoefficientsAreSumToZeroEffects) {
  ASSERT_EQ(Run(TwoWay(false)), 0);
  ASSERT_EQ(Rec(record_)->coefTableCount, 1);
  AnovaCoefTable& t = Items<AnovaCoefTable>(Rec(record_)->coefTables)[0];
  /* intercept, A (3 cells), B (2), A:B (6 cells, A slowest) */
  ASSERT_EQ(t.rowCount, 12);
  const double a1 = -1.122777777777776, a2 = -0.747777777777778, b1 = -2.911666666666667;
  const double ab11 = 1.328333333333335, ab21 = -0.730000000000001;
  const double effects[12] = {15.439444444444453, a1, a2, -a1 - a2, b1, -b1,
                              ab11, -ab11, ab21, -ab21, -ab11 - ab21, ab11 + ab21};
  for (int r = 0; r < 12; ++r) ExpectRelative(effects[r], At(t.values, r + 1, 1), 1e-9, "effect");
  struct Free {
    int row;
    double se, p;
  };
  const Free free[] = {{1, 0.245436706616456, 1.36573052715149e-19}, {2, 0.341633437107368, 4.99528776118912e-03},
                       {3, 0.375388660045205, 6.48975963088660e-02}, {5, 0.245436706616456, 5.05522070651763e-09},
                       {7, 0.341633437107368, 1.45590636105290e-03}, {9, 0.375388660045205, 7.08125989694372e-02}};
  for (const Free& f : free) {
    ExpectRelative(f.se, At(t.values, f.row, 2), 1e-9, "se");
    EXPECT_NEAR(At(t.values, f.row, 4), f.p, 1e-6 * f.p + 1e-15);
  }
  for (int row : {4, 6, 8, 10, 11, 12}) {
    EXPECT_EQ(At(t.values, row, 2), -1.0) << row;
    EXPECT_TRUE(IsMissing(At(t.values, row, 3))) << row;
  }
  EXPECT_EQ(Items<AnovaCoefTag>(t.tags)[11].term, 2);
  EXPECT_EQ(Items<AnovaCoefTag>(t.tags)[11].cell, 5);
}

/* Type III hypothesis matrices without car: with X <- model.matrix(~A*B, contrasts.arg = cs),
   E <- crossprod(lm.fit(X, cbind(y1, y2))$residuals), and for each term
   H <- crossprod(lm.fit(X[, assign != term], Y)$residuals) - E; l <- Re(eigen(solve(E) %*% H)$values);
   the four statistics as car's Wilks, Roy, HL and Pillai, p from pf with trunc(df) (Wilks' ceiling). */
TEST_F(EngineTest, MultivariateTestsOfEveryTerm) {
  ASSERT_EQ(Run(TwoWay(true)), 0);
  ASSERT_EQ(Rec(record_)->multivariateCount, 3);
  const double expected[3][4][5] = {
      {{0.271288451714898, 6.43947756120380, 4, 28, 0.000833611438689836},
       {2.483041260967027, 18.62280945725270, 2, 15, 0.000086160925566583},
       {2.541344374364561, 8.25936921668482, 4, 26, 0.000193977336329425},
       {0.767985715974477, 4.67518351409736, 4, 30, 0.004717653334924459}},
      {{0.0960623630007867, 65.8693296868273, 2, 14, 7.54871203362269e-08},
       {9.4099042409753686, 65.8693296868276, 2, 14, 7.54871203362248e-08},
       {9.4099042409753650, 65.8693296868276, 2, 14, 7.54871203362251e-08},
       {0.9039376369992095, 65.8693296868243, 2, 14, 7.54871203362481e-08}},
      {{0.415723703496145, 3.85664522770790, 4, 28, 0.01281875046678845},
       {1.240155411173556, 9.30116558380167, 2, 15, 0.00236001022845367},
       {1.313939745851183, 4.27030417401635, 4, 26, 0.00867146499692157},
       {0.622316695691671, 3.38784334766313, 4, 30, 0.02114330926471443}},
  };
  for (int t = 0; t < 3; ++t) {
    MultivariateTestTable& m = Items<MultivariateTestTable>(Rec(record_)->multivariateTables)[t];
    EXPECT_EQ(m.tag.kind, kRowBetweenTerm);
    EXPECT_EQ(m.tag.betweenTerm, t);
    for (int s = 0; s < 4; ++s)
      for (int c = 0; c < 5; ++c) {
        const double want = expected[t][s][c], got = At(m.values, s + 4, c + 1);
        EXPECT_NEAR(got, want, (c == 4 ? 1e-6 : 1e-8) * std::fabs(want) + 1e-14) << t << " " << s << " " << c;
      }
    EXPECT_EQ(At(m.values, 1, 1), std::min(2.0, kTwoWayDF[t]));
    EXPECT_TRUE(IsMissing(At(m.values, 1, 2)));
  }
}

/* lm(y1 ~ A*B*x, contrasts = cs) and lm(y1 ~ A + B + x, contrasts = cs) with drop1(f, ~., test = "F"):
   the covariate enters raw, not centred. */
TEST_F(EngineTest, CovariateTermsAtEveryOrderAndMainEffectsOnly) {
  struct Case {
    SInt32 maxOrder;
    std::vector<double> ss, df;
    double rss, errorDF;
  };
  const Case cases[] = {
      {0,
       {3.185947323954, 12.787307099110, 2.348696868530, 3.097405471810, 0.601500287244, 2.360573793030,
        1.858091875556},
       {2, 1, 1, 2, 2, 1, 2},
       10.8093052602374,
       9},
      {1, {41.07111409734, 67.17651796197, 2.09937171753}, {2, 1, 1}, 33.1623649944554, 16},
  };
  for (const Case& c : cases) {
    Design d;
    d.dependents = {kY1};
    d.factors = {anovatest::Nominal(kA, 3), anovatest::Nominal(kB, 2), anovatest::Covariate(kX)};
    d.settings.maxInteractionOrder = c.maxOrder;
    ASSERT_EQ(Run(d), 0) << c.maxOrder;
    AnovaTable& t = Items<AnovaTable>(Rec(record_)->anovaTables)[0];
    ASSERT_EQ(t.rowCount, SInt32(c.ss.size()) + 1);
    for (size_t r = 0; r < c.ss.size(); ++r) {
      EXPECT_EQ(At(t.values, SInt32(r) + 1, 1), c.df[r]) << r;
      ExpectRelative(c.ss[r], At(t.values, SInt32(r) + 1, 2), 1e-9, "SS");
    }
    EXPECT_EQ(At(t.values, t.rowCount, 1), c.errorDF);
    ExpectRelative(c.rss, At(t.values, t.rowCount, 2), 1e-9, "RSS");
    /* Comparisons go to the nominal main effects only. */
    EXPECT_EQ(Rec(record_)->comparisonCount, 2);
    Release();
  }
}

/* mse <- deviance(f)/df.residual(f) for f <- lm(y1 ~ A*B, contrasts = cs); means, n and sd by A;
   Fisher qt(0.975, 15) e, p 2 pt(-|d/e|, 15); Scheffe sqrt(h qf(0.95, 2, 15) mse 2),
   p pf(d^2/(mse h)/2, 2, 15, lower = FALSE); Bonferroni qt(1 - 0.05/6, 15) e;
   Tukey-Kramer qtukey(0.95, 3, 15) sqrt(mse/2) sqrt(h) (TukeyHSD(aov(y1 ~ A*B), "A") half-widths);
   Games-Howell sqrt(E/2) qtukey(0.95, 3, welch df); Newman-Keuls sqrt(mse/nh) qtukey(0.95, r, 15);
   Dunnett D sqrt(mse (1/n3 + 1/ng)), D <- qmvt(0.95, tail = "both.tails", df = 15,
   corr = matrix(c(1, .5, .5, 1), 2))$quantile = 2.43935360869754. */
TEST_F(EngineTest, SevenComparisonsOfTheLevelMeans) {
  ASSERT_EQ(Run(TwoWay(false)), 0);
  ASSERT_EQ(Rec(record_)->comparisonCount, 2);
  ComparisonTable& t = Items<ComparisonTable>(Rec(record_)->comparisonTables)[0];
  EXPECT_EQ(t.kind, kRowBetweenTerm);
  EXPECT_EQ(t.term, 0);
  EXPECT_EQ(t.pairCount, 3);
  EXPECT_EQ(t.dunnettStatus, kComparisonDone);
  EXPECT_EQ(t.tukeyStatus, kComparisonDone);
  EXPECT_EQ(t.gamesHowellStatus, kComparisonDone);
  EXPECT_EQ(t.newmanKeulsStatus, kComparisonUnequalSizes);
  /* d, Fisher cd and p, Scheffe cd and p, Bonferroni cd, Tukey, Games-Howell, Newman-Keuls */
  const double expected[3][11] = {
      {1, 2, -0.877142857142857, 1.34520674600914, 0.184869078309943, 1.71273337761889, 0.403137583815959,
       1.70008073225188, 1.63932309877378, 6.24362854491784, 1.26386165982335},
      {1, 3, -3.15714285714286, 1.15776962766651, 3.42282105767645e-05, 1.47408618844701, 0.000144109000900194,
       1.46319652515992, 1.41090468013422, 3.94495015111514, 1.54019273238969},
      {2, 3, -2.28, 1.28141616021694, 0.00177035275395477, 1.63151443801105, 0.00645654801896818,
       1.61946178938222, 1.56158532271541, 6.35392484410746, 1.26386165982335},
  };
  for (int r = 0; r < 3; ++r) {
    const double* e = expected[r];
    auto col = [&](int c) { return At(t.pairs, r + 1, c); };
    EXPECT_EQ(col(1), e[0]);
    EXPECT_EQ(col(2), e[1]);
    ExpectRelative(e[2], col(3), 1e-12, "difference");
    ExpectRelative(e[3], col(4), 1e-6, "Fisher");
    EXPECT_NEAR(col(5), e[4], 1e-6 * e[4]);
    ExpectRelative(e[5], col(7), 1e-6, "Scheffe");
    EXPECT_NEAR(col(8), e[6], 1e-6 * e[6]);
    ExpectRelative(e[7], col(10), 1e-6, "Bonferroni");
    EXPECT_NEAR(col(11), e[4], 1e-6 * e[4]);
    /* Table-based: three significant digits. */
    EXPECT_NEAR(col(13), e[8], 3e-3 * e[8]) << "Tukey-Kramer";
    EXPECT_NEAR(col(15), e[9], 3e-3 * e[9]) << "Games-Howell";
    EXPECT_NEAR(col(17), e[10], 3e-3 * e[10]) << "Newman-Keuls";
    EXPECT_EQ(col(6), std::fabs(e[2]) > e[3] ? 1.0 : 0.0);
    EXPECT_EQ(col(14), std::fabs(e[2]) > col(13) ? 1.0 : 0.0);
  }
  const double dunnett[2][2] = {{-3.15714285714286, 1.32501823708287}, {-2.28, 1.466526449655}};
  for (int g = 0; g < 2; ++g) {
    EXPECT_EQ(At(t.dunnett, g + 1, 1), g + 1);
    ExpectRelative(dunnett[g][0], At(t.dunnett, g + 1, 2), 1e-12, "Dunnett difference");
    EXPECT_NEAR(At(t.dunnett, g + 1, 3), dunnett[g][1], 3e-3 * dunnett[g][1]) << "Dunnett";
    EXPECT_EQ(At(t.dunnett, g + 1, 4), 1.0);
  }
}

/* qtukey(0.99, 3, 15) sqrt(mse/2) sqrt(1/7 + 1/5) = 2.15813872622632; at 10% no table exists. */
TEST_F(EngineTest, SignificanceLevelPicksTheTableOrNone) {
  Design d = TwoWay(false);
  d.settings.alphaPercent = 1.0;
  ASSERT_EQ(Run(d), 0);
  ComparisonTable* t = &Items<ComparisonTable>(Rec(record_)->comparisonTables)[0];
  EXPECT_NEAR(At(t->pairs, 1, 13), 2.15813872622632, 3e-3 * 2.158);
  Release();
  d.settings.alphaPercent = 10.0;
  ASSERT_EQ(Run(d), 0);
  t = &Items<ComparisonTable>(Rec(record_)->comparisonTables)[0];
  EXPECT_EQ(t->tukeyStatus, kComparisonNoTable);
  EXPECT_EQ(t->dunnettStatus, kComparisonNoTable);
  EXPECT_EQ(t->gamesHowellStatus, kComparisonNoTable);
  EXPECT_EQ(t->newmanKeulsStatus, kComparisonNoTable);
  for (int c : {13, 15, 17}) EXPECT_TRUE(IsMissing(At(t->pairs, 1, c))) << c;
  EXPECT_TRUE(IsMissing(At(t->dunnett, 1, 3)));
  EXPECT_EQ(At(t->pairs, 1, 14), 0.0);
  /* qt(0.95, 15) sqrt(mse (1/7 + 1/5)) */
  EXPECT_NEAR(At(t->pairs, 1, 4), 1.75305035569257 * std::sqrt(17.4263333333333 / 15 * (1.0 / 7 + 1.0 / 5)), 1e-6);
}

/* Repeated measures (R):
     G <- factor(c(1,1,1,1,2,2,2,2,2)); M <- the 9 x 6 matrix of kMeasures (W1 slowest, W2 fastest)
     X <- model.matrix(~G, contrasts.arg = list(G = "contr.sum")); E <- crossprod(lm.fit(X, M)$residuals)
     idata <- data.frame(W1 = factor(rep(1:2, each = 3)), W2 = factor(rep(1:3, 2)))
     I <- model.matrix(~W1*W2, idata, contrasts.arg = list(W1 = "contr.poly", W2 = "contr.poly"))
     per between column b (intercept, G): H <- crossprod(lm.fit(X[, assign != b], M)$residuals) - E
     per within term u: P <- I[, assign == u]; SS = tr(P'HP (P'P)^-1), error tr(P'EP (P'P)^-1);
     between: J'HJ/6 against J'EJ/6; the multivariate statistics of P'HP against P'EP. */
const std::vector<std::vector<double>> kMeasures = {
    {10, 12, 15, 11, 14, 18}, {9, 11, 13, 10, 13, 16}, {12, 13, 17, 12, 15, 19},
    {11, 12, 14, 13, 14, 17}, {8, 10, 11, 9, 13, 15},  {7, 9, 12, 10, 12, 16},
    {9, 9, 13, 9, 14, 14},    {6, 8, 10, 8, 11, 13},   {8, 11, 12, 11, 12, 17}};

Design Repeated() {
  Design d;
  d.repeatedLevels = {2, 3};
  for (int m = 0; m < 6; ++m) {
    std::vector<double> column;
    for (const auto& row : kMeasures) column.push_back(row[size_t(m)]);
    d.dependents.push_back(column);
  }
  d.factors = {anovatest::Nominal({1, 1, 1, 1, 2, 2, 2, 2, 2}, 2)};
  d.settings.repeatedMeasures = 1;
  return d;
}

TEST_F(EngineTest, RepeatedMeasuresUnivariateAndMultivariateTests) {
  ASSERT_EQ(Run(Repeated()), 0);
  ASSERT_EQ(Rec(record_)->anovaTableCount, 1);
  EXPECT_EQ(Rec(record_)->coefTableCount, 0);
  AnovaTable& t = Items<AnovaTable>(Rec(record_)->anovaTables)[0];
  /* nb = 1, nw = 3: (1 + 2)(3 + 1) - 1 = 11 rows. */
  ASSERT_EQ(t.rowCount, 11);
  struct Row {
    int row, kind;
    double df, ss, f, p;
  };
  const double nan = std::nan("");
  const Row rows[] = {
      {0, kRowBetweenTerm, 1, 81.6749999999999, 13.4024223481149, 0.00806037013634236},
      {1, kRowBetweenError, 7, 42.6583333333334, nan, nan},
      {2, kRowWithinTerm, 1, 72.0750000000004, 223.405904059042, 1.43961135639685e-06},
      {3, kRowInteraction, 1, 2.22314814814814, 6.89093890938908, 0.0341569960883207},
      {4, kRowWithinError, 7, 2.25833333333333, nan, nan},
      {5, kRowWithinTerm, 2, 219.838888888889, 199.4218862491, 5.15698756727376e-11},
      {6, kRowInteraction, 2, 1.17222222222223, 1.06335493160548, 0.371600116581249},
      {7, kRowWithinError, 14, 7.71666666666667, nan, nan},
      {8, kRowWithinTerm, 2, 6.43888888888913, 4.05447276361834, 0.0408244217647123},
      {9, kRowInteraction, 2, 0.0685185185185157, 0.0431450941196051, 0.957899249824903},
      {10, kRowWithinError, 14, 11.1166666666667, nan, nan},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(Items<AnovaRowTag>(t.tags)[r.row].kind, r.kind) << r.row;
    EXPECT_EQ(At(t.values, r.row + 1, 1), r.df) << r.row;
    ExpectRelative(r.ss, At(t.values, r.row + 1, 2), 1e-9, "SS");
    if (std::isnan(r.f)) {
      EXPECT_TRUE(IsMissing(At(t.values, r.row + 1, 4))) << r.row;
      continue;
    }
    ExpectRelative(r.f, At(t.values, r.row + 1, 4), 1e-9, "F");
    EXPECT_NEAR(At(t.values, r.row + 1, 5), r.p, 1e-6 * r.p) << r.row;
  }
  /* Multivariate: (intercept, G) x (W1, W2, W1:W2); Wilks and Pillai rows. */
  ASSERT_EQ(Rec(record_)->multivariateCount, 6);
  const double wilks[6][2] = {{0.0303811659192824, 223.405904059042}, {0.0207927454498854, 141.281091077202},
                              {0.126877175534556, 20.6449147560265},  {0.503925619834711, 6.89093890938908},
                              {0.744151376146788, 1.03143781784559},  {0.9851351351351402, 0.0452674897119186}};
  const double pillaiP[6] = {1.43961135639683e-06, 8.98949945799794e-06, 0.00204244563844578,
                             0.0341569960883207,   0.412082211589528,    0.956065013424688};
  for (int i = 0; i < 6; ++i) {
    MultivariateTestTable& m = Items<MultivariateTestTable>(Rec(record_)->multivariateTables)[i];
    EXPECT_EQ(m.tag.kind, i < 3 ? kRowWithinTerm : kRowInteraction);
    EXPECT_EQ(m.tag.withinTerm, i % 3);
    ExpectRelative(wilks[i][0], At(m.values, 4, 1), 1e-9, "Wilks");
    ExpectRelative(wilks[i][1], At(m.values, 4, 2), 1e-8, "Wilks F");
    EXPECT_NEAR(At(m.values, 7, 5), pillaiP[i], 1e-6 * pillaiP[i]) << i;
  }
  /* Comparisons: G, then the two single within factors (no Games-Howell there). */
  ASSERT_EQ(Rec(record_)->comparisonCount, 3);
  ComparisonTable& w = Items<ComparisonTable>(Rec(record_)->comparisonTables)[2];
  EXPECT_EQ(w.kind, kRowWithinTerm);
  EXPECT_EQ(w.withinTerm, 1);
  EXPECT_EQ(w.pairCount, 3);
  EXPECT_EQ(w.gamesHowellStatus, kComparisonWithin);
}

TEST_F(EngineTest, DescendingPolynomialContrasts) {
  double buffer[4 * 5];
  ASSERT_EQ(OrthoPolyContrasts(3, buffer), 0);
  const double r2 = 1 / std::sqrt(2.0), r6 = 1 / std::sqrt(6.0);
  const double expected[6] = {r2, 0, -r2, r6, -2 * r6, r6};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(buffer[i], expected[i], 1e-15) << i;
  ASSERT_EQ(OrthoPolyContrasts(4, buffer), 0);
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) {
      double dot = 0, sum = 0;
      for (int i = 0; i < 4; ++i) {
        dot += buffer[a * 4 + i] * buffer[b * 4 + i];
        sum += buffer[a * 4 + i];
      }
      EXPECT_NEAR(dot, a == b ? 1.0 : 0.0, 1e-14);
      EXPECT_NEAR(sum, 0.0, 1e-14);
    }
}

/* eigen(matrix(c(2,1,0, -1,2,0, 0,0,5), 3, byrow = TRUE))$values: 5, 2+1i, 2-1i; a 4 x 4 with
   eigen(matrix(c(4,1,2,0, 1,3,0,1, 2,0,5,1, 0,1,1,2), 4))$values
   = 6.855634789899592, 3.548378489138456, 2.783823334835213, 0.812163386126762. */
TEST_F(EngineTest, GeneralEigenvaluesRealAndComplex) {
  double m1[9] = {2, 1, 0, -1, 2, 0, 0, 0, 5};
  double re[4], im[4];
  ASSERT_EQ(GeneralEigenvalues(m1, 3, re, im), 0);
  EXPECT_NEAR(re[0], 5, 1e-12);
  EXPECT_NEAR(re[1], 2, 1e-12);
  EXPECT_NEAR(re[2], 2, 1e-12);
  EXPECT_NEAR(std::fabs(im[1]), 1, 1e-12);
  EXPECT_NEAR(im[1] + im[2], 0, 1e-12);
  double m2[16] = {4, 1, 2, 0, 1, 3, 0, 1, 2, 0, 5, 1, 0, 1, 1, 2};
  ASSERT_EQ(GeneralEigenvalues(m2, 4, re, im), 0);
  const double want[4] = {6.855634789899592, 3.548378489138456, 2.783823334835213, 0.812163386126762};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(re[i], want[i], 1e-12) << i;
    EXPECT_EQ(im[i], 0.0);
  }
  double one[1] = {-3.5};
  ASSERT_EQ(GeneralEigenvalues(one, 1, re, im), 0);
  EXPECT_EQ(re[0], -3.5);
}

/* Between two tabulated k the reciprocals are weighted harmonically in k; a df above the last row
   takes that row, a df below the first or a k outside the list fails. qtukey(0.95, 21, 20) = 5.76137510379391. */
TEST_F(EngineTest, CriticalValueLookup) {
  double q = 0;
  EXPECT_EQ(StudentizedRangeValue(0.05, 21, 20, &q), 0);
  EXPECT_NEAR(q, 5.76137510379391, 3e-3 * 5.76);
  EXPECT_EQ(StudentizedRangeValue(0.05, 3, 1e6, &q), 0);
  double last = 0;
  EXPECT_EQ(StudentizedRangeValue(0.05, 3, 32767, &last), 0);
  EXPECT_EQ(q, last);
  EXPECT_EQ(StudentizedRangeValue(0.05, 1, 20, &q), 3);
  EXPECT_TRUE(IsMissing(q));
  EXPECT_EQ(StudentizedRangeValue(0.05, 101, 20, &q), 4);
  EXPECT_EQ(StudentizedRangeValue(0.01, 3, 1, &q), 2);
  EXPECT_EQ(StudentizedRangeValue(0.10, 3, 20, &q), 1);
  EXPECT_EQ(DunnettValue(0.10, 3, 20, &q), 1);
  /* Two means: sqrt(2) qt(0.975, 10) = 3.15106418332941; one treatment: qt(0.995, 10) = 3.16927267261695. */
  EXPECT_EQ(StudentizedRangeValue(0.05, 2, 10, &q), 0);
  EXPECT_NEAR(q, 3.15106418332941, 0.006);
  EXPECT_EQ(DunnettValue(0.01, 1, 10, &q), 0);
  EXPECT_NEAR(q, 3.16927267261695, 0.006);
}

TEST_F(EngineTest, DesignTermsInOrderAndCells) {
  struct Case {
    SInt32 factors, maxOrder;
    std::vector<UInt32> masks;
  };
  const Case cases[] = {
      {3, 32, {1, 2, 4, 3, 5, 6, 7}},
      {3, 1, {1, 2, 4}},
      {3, 2, {1, 2, 4, 3, 5, 6}},
      {0, 32, {}},
  };
  for (const Case& c : cases) {
    DesignHandle h = NewDesignContext();
    ASSERT_EQ(BuildDesignFromCount(h, c.factors, c.maxOrder), 0);
    ASSERT_EQ(TermCount(h), SInt32(c.masks.size()));
    for (size_t t = 0; t < c.masks.size(); ++t) EXPECT_EQ(TermMask(h, SInt32(t)), c.masks[t]);
    DisposeDesignContext(h);
    DisposeHandle(h);
  }
  DesignHandle h = NewDesignContext();
  EXPECT_EQ(BuildDesignFromCount(h, 33, 32), 2);
  DisposeDesignContext(h);
  DisposeHandle(h);
}

/* The statuses of designs the engine cannot fit. */
TEST_F(EngineTest, FailuresGiveTheirStatuses) {
  Design constant = TwoWay(false);
  constant.dependents[0].assign(kY1.size(), 4.0);
  EXPECT_EQ(Run(constant), kStatusConstant);
  /* An interaction cell without data: its column is a combination of the others. */
  Design empty = TwoWay(false);
  std::vector<double> y;
  std::vector<int> a, b;
  for (size_t i = 0; i < kA.size(); ++i)
    if (!(kA[i] == 2 && kB[i] == 1)) {
      y.push_back(kY1[i]);
      a.push_back(kA[i]);
      b.push_back(kB[i]);
    }
  empty.dependents = {y};
  empty.factors = {anovatest::Nominal(a, 3), anovatest::Nominal(b, 2)};
  EXPECT_EQ(Run(empty), kStatusSingular);
  Design oneLevel = TwoWay(false);
  oneLevel.factors[1] = anovatest::Nominal(std::vector<int>(kA.size(), 1), 1);
  EXPECT_EQ(Run(oneLevel), kStatusOneLevel);
}

/* One factor with as many groups as rows leaves no error df: mean squares and tests missing. */
TEST_F(EngineTest, NoErrorDegreesOfFreedomLeaveTestsMissing) {
  Design d;
  d.dependents = {{1.0, 2.5, 4.0}};
  d.factors = {anovatest::Nominal({1, 2, 3}, 3)};
  ASSERT_EQ(Run(d), 0);
  AnovaTable& t = Items<AnovaTable>(Rec(record_)->anovaTables)[0];
  EXPECT_EQ(At(t.values, 2, 1), 0);
  for (int c = 3; c <= 7; ++c) {
    if (c > 3) {
      EXPECT_TRUE(IsMissing(At(t.values, 1, c))) << c;
    }
    EXPECT_TRUE(IsMissing(At(t.values, 2, c))) << c;
  }
  EXPECT_NEAR(At(t.values, 1, 2), 4.5, 1e-12);
}

}  // namespace

namespace {

/* Every allocation of the engine may fail: the calculation then answers
   402 and leaves a record that disposes cleanly, until the budget suffices. */
TEST_F(EngineTest, EachAllocationFailureGivesNoMemory) {
  for (const Design& d : {TwoWay(true), Repeated()}) {
    SInt16 status = kStatusNoMemory;
    size_t budget = 0;
    for (; status == kStatusNoMemory && budget < 4000000; budget += 512) {
      status = Run(d, budget);
      ASSERT_TRUE(status == 0 || status == kStatusNoMemory) << status << " at " << budget;
    }
    EXPECT_EQ(status, 0);
    EXPECT_GT(budget, 512u);
  }
}

}  // namespace

namespace {

/* Two levels: one Dunnett row and one pair, on which Fisher, Bonferroni/Dunn
   and Scheffe agree; a level of two values leaves Games-Howell missing. */
TEST_F(EngineTest, TwoLevelsAndSmallLevels) {
  Design d;
  d.dependents = {{3.1, 4.4, 2.9, 6.2, 5.8}};
  d.factors = {anovatest::Nominal({1, 1, 1, 2, 2}, 2)};
  ASSERT_EQ(Run(d), 0);
  ComparisonTable& t = Items<ComparisonTable>(Rec(record_)->comparisonTables)[0];
  ASSERT_EQ(t.pairCount, 1);
  ASSERT_EQ(t.dunnettCount, 1);
  const double fisher = At(t.pairs, 1, 4);
  EXPECT_NEAR(At(t.pairs, 1, 7), fisher, 1e-9 * fisher);
  EXPECT_NEAR(At(t.pairs, 1, 10), fisher, 1e-9 * fisher);
  EXPECT_NEAR(At(t.pairs, 1, 8), At(t.pairs, 1, 5), 1e-12);
  EXPECT_TRUE(IsMissing(At(t.pairs, 1, 15)));
  EXPECT_EQ(At(t.pairs, 1, 16), 0.0);
  /* Newman-Keuls over two adjacent means spans r = 2, as Tukey-Kramer does here
     with its harmonic-mean n: sqrt(mse / nh) q against sqrt(h mse / 2) q. */
  EXPECT_NEAR(At(t.pairs, 1, 17), At(t.pairs, 1, 13), 1e-9);
}

}  // namespace

namespace {

/* Tails and critical values at small and at a million error df, where the
   p-values of a large data set and its critical differences come from:
   R's qt, qf and pf (lower.tail = FALSE) give the references, except that
   qf(0.95, 4, 999995) = 2.37193225919529 is itself 4e-6 off (pf there is
   0.0500007), so that one is uniroot(function(f) pf(f, 4, 999995,
   lower.tail = FALSE) - 0.05, c(2, 3), tol = 1e-15)$root. */
TEST(AnovaDistributions, TailsAndQuantilesAtEveryDf) {
  struct Tail {
    double df1, df2, f, p;
  };
  const Tail tails[] = {{2, 999995, 3, 4.97875164539437e-02},
                        {3, 7, 25, 4.08868807074816e-04},
                        {4, 1e6, 50, 3.79428159406654e-42}};
  for (const Tail& t : tails) EXPECT_NEAR(FTail(t.df1, t.df2, t.f), t.p, 1e-8 * t.p) << t.df2;
  struct Quantile {
    double df1, df2, p, q;
  };
  const Quantile quantiles[] = {{4, 999995, 0.05, 2.37194113945123}, {3, 12, 0.01, 5.95254468154587}};
  for (const Quantile& q : quantiles) EXPECT_NEAR(FQuantile(q.df1, q.df2, q.p), q.q, 1e-8 * q.q) << q.df2;
  EXPECT_NEAR(TQuantile(0.05, 999995), 1.95996635682597, 1e-8);
  EXPECT_NEAR(TQuantile(0.05 / 10, 999995), 2.80703999960880, 1e-8);
  EXPECT_NEAR(TQuantile(0.05, 3), 3.18244630528371, 1e-8);
  EXPECT_TRUE(IsMissingExtended(FQuantile(2, 10, 1.5)));
  EXPECT_EQ(UpperTailF(2, 10, 0), 1.0);
  EXPECT_TRUE(IsMissingExtended(UpperTailF(0.5, 10, 2)));
}

}  // namespace
