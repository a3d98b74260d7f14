/*
** The numeric tables that the build computes for the Anova and QC companion
** files (tools/critical_tables), read back from the compiled files through
** the Resource Manager and the program's byte-order pass, as the plug-ins
** will read them: the layouts their lookups rely on, and the values against
** references computed once with R 4.2 (the commands are above each table),
** so the tests need no R.
**
** Where R's own routines are unreliable the reference comes from R's
** integrate and uniroot on the defining integrals instead: ptukey loses
** accuracy for few degrees of freedom and many means (at df = 3, k = 100 its
** 1% point is 5% off), and qtukey with df = Inf fails to converge in the
** lower tail for n of about 20 and more.
**
** A stored value rounds the true one to the table's scale, so it may differ
** from the reference by half a unit of the scale plus the reference's own
** error.
*/
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "shell/resource_byte_order.h"
#include "support/test_paths.h"

namespace {

constexpr ResType kRangeType = 'ASRT';
constexpr ResType kDunnettType = 'AD2T';
constexpr ResType kConstantType = 'QRCT';
constexpr ResType kPointType = 'QRPT';
constexpr int kProbabilityColumns = 23;

/* One critical-value table as the lookups see it, in processor order. */
struct CriticalTable {
  int scale = 0;
  std::vector<int> ks;
  std::vector<int> dfs;
  std::vector<int> values;

  int Raw(int df, int k) const {
    for (size_t i = 0; i < dfs.size(); ++i)
      for (size_t j = 0; j < ks.size(); ++j)
        if (dfs[i] == df && ks[j] == k) return values[i * ks.size() + j];
    ADD_FAILURE() << "no grid point df " << df << " k " << k;
    return 0;
  }
  double At(int df, int k) const { return double(Raw(df, k)) / scale; }
};

struct PointTable {
  int firstN = 0;
  int step = 0;
  int rows = 0;
  int32_t probabilityScale = 0;
  int32_t valueScale = 0;
  std::vector<double> probabilities;
  std::vector<std::vector<double>> values;
};

class GeneratedTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASI_SetResourceByteOrder(ProgramResourceTypes, ConvertResourceByteOrder);
    anova_ = PlatformOpenResFilePath((nbtest::BinDir() + "/Plug-ins/Anova.rsr").c_str(), 1);
    qc_ = PlatformOpenResFilePath((nbtest::BinDir() + "/Plug-ins/QC.rsr").c_str(), 1);
    ASSERT_GT(anova_, 0);
    ASSERT_GT(qc_, 0);
  }
  void TearDown() override {
    if (qc_ > 0) CloseResFile(qc_);
    if (anova_ > 0) CloseResFile(anova_);
    ASI_SetResourceByteOrder(nullptr, nullptr);
  }

  static std::vector<uint8_t> Load(ResType type, SInt16 id) {
    Handle h = GetResource(type, id);
    if (h == nullptr) return {};
    const auto* p = reinterpret_cast<const uint8_t*>(*h);
    return std::vector<uint8_t>(p, p + GetHandleSize(h));
  }
  template <typename Int>
  static Int At(const std::vector<uint8_t>& b, size_t offset) {
    Int v{};
    std::memcpy(&v, b.data() + offset, sizeof v);
    return v;
  }

  /* Reads a table, checking every offset and count against its size. */
  static CriticalTable Critical(ResType type, SInt16 id) {
    CriticalTable t;
    const std::vector<uint8_t> b = Load(type, id);
    EXPECT_GE(b.size(), 18u) << id;
    if (b.size() < 18) return t;
    t.scale = At<int16_t>(b, 0);
    const int dfCount = At<int16_t>(b, 2);
    const int kCount = At<int16_t>(b, 4);
    const auto kOffset = size_t(At<int32_t>(b, 6));
    const auto dfOffset = size_t(At<int32_t>(b, 10));
    const auto valueOffset = size_t(At<int32_t>(b, 14));
    EXPECT_EQ(kOffset, 18u);
    EXPECT_EQ(dfOffset, kOffset + 2 * size_t(kCount));
    EXPECT_EQ(valueOffset, dfOffset + 2 * size_t(dfCount));
    EXPECT_EQ(b.size(), valueOffset + 2 * size_t(dfCount) * size_t(kCount)) << id;
    if (b.size() != valueOffset + 2 * size_t(dfCount) * size_t(kCount)) return t;
    for (int j = 0; j < kCount; ++j) t.ks.push_back(At<int16_t>(b, kOffset + 2 * size_t(j)));
    for (int i = 0; i < dfCount; ++i) t.dfs.push_back(At<int16_t>(b, dfOffset + 2 * size_t(i)));
    for (int v = 0; v < dfCount * kCount; ++v) t.values.push_back(At<int16_t>(b, valueOffset + 2 * size_t(v)));
    return t;
  }

  /* Entry n of a constant table (entry 0 is the scale), or -1. */
  static double Constant(SInt16 id, int n) {
    const std::vector<uint8_t> b = Load(kConstantType, id);
    if (b.size() < 6 + 4 * size_t(n)) return -1.0;
    return double(At<int32_t>(b, 2 + 4 * size_t(n))) / At<int32_t>(b, 2);
  }

  static PointTable Points(SInt16 id) {
    PointTable t;
    const std::vector<uint8_t> b = Load(kPointType, id);
    EXPECT_GE(b.size(), 108u) << id;
    if (b.size() < 108) return t;
    t.firstN = At<int16_t>(b, 0);
    t.step = At<int16_t>(b, 4);
    t.rows = At<int16_t>(b, 6);
    t.probabilityScale = At<int32_t>(b, 8);
    t.valueScale = At<int32_t>(b, 12);
    for (int c = 0; c < kProbabilityColumns; ++c)
      t.probabilities.push_back(double(At<int32_t>(b, 16 + 4 * size_t(c))) / t.probabilityScale);
    const size_t rowsHeld = (b.size() - 108) / 92;
    EXPECT_EQ(b.size(), 108 + 92 * rowsHeld) << id;
    for (size_t r = 0; r < rowsHeld; ++r) {
      std::vector<double> row;
      for (int c = 0; c < kProbabilityColumns; ++c)
        row.push_back(double(At<int32_t>(b, 108 + 92 * r + 4 * size_t(c))) / t.valueScale);
      t.values.push_back(row);
    }
    return t;
  }

  /* The percentage point for n at probability p, read at grid points only
     (the interpolating lookup belongs to the plug-in). */
  static double Point(int n, double p) {
    const SInt16 id = n <= 20 ? 17016 : n <= 40 ? 17017 : 17018;
    const PointTable t = Points(id);
    const int row = id == 17016 ? n - 2 : (n - t.firstN) / t.step;
    for (int c = 0; c < kProbabilityColumns; ++c)
      if (std::fabs(t.probabilities[size_t(c)] - p) < 1e-12 && row >= 0 && size_t(row) < t.values.size())
        return t.values[size_t(row)][size_t(c)];
    ADD_FAILURE() << "no grid point n " << n << " p " << p;
    return -1.0;
  }

  SInt16 anova_ = -1;
  SInt16 qc_ = -1;
};

struct CriticalCase {
  double alpha;
  int k;
  int df;
  double expected;
};

/* Each case against the table of its level (1% first); the tolerance is the
   table's rounding plus the reference's own error. */
template <size_t N>
void ExpectMatches(const CriticalTable (&byLevel)[2], const CriticalCase (&cases)[N], double absolute, double relative) {
  for (const CriticalCase& c : cases) {
    const CriticalTable& t = byLevel[c.alpha == 0.05 ? 1 : 0];
    EXPECT_NEAR(t.At(c.df, c.k), c.expected, 0.5 / t.scale + absolute + relative * c.expected)
        << "alpha " << c.alpha << " k " << c.k << " df " << c.df;
  }
}

/* Values fall with df and rise with k and with the level, so a table stored
   transposed, in the wrong order or with its levels swapped shows here. */
TEST_F(GeneratedTablesTest, CriticalTablesHoldTheLayoutTheLookupReads) {
  struct Case {
    ResType type;
    SInt16 id;
    int firstK;
    int firstDf;
  };
  const Case cases[] = {{kRangeType, 6403, 2, 2}, {kRangeType, 6404, 2, 1}, {kDunnettType, 6408, 1, 1}, {kDunnettType, 6409, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const CriticalTable t = Critical(c.type, c.id);
    ASSERT_FALSE(t.values.empty());
    EXPECT_EQ(t.scale, 100);
    EXPECT_EQ(t.ks.front(), c.firstK);
    EXPECT_EQ(t.ks.back(), 100);
    EXPECT_EQ(t.dfs.front(), c.firstDf);
    EXPECT_EQ(t.dfs.back(), 32767);
    for (size_t j = 1; j < t.ks.size(); ++j) EXPECT_LT(t.ks[j - 1], t.ks[j]);
    for (size_t i = 1; i < t.dfs.size(); ++i) EXPECT_LT(t.dfs[i - 1], t.dfs[i]);
    const size_t kCount = t.ks.size();
    for (size_t i = 0; i < t.dfs.size(); ++i)
      for (size_t j = 0; j < kCount; ++j) {
        const int v = t.values[i * kCount + j];
        if (i > 0) {
          EXPECT_LE(v, t.values[(i - 1) * kCount + j]) << "df " << t.dfs[i] << " k " << t.ks[j];
        }
        if (j > 0) {
          EXPECT_GT(v, t.values[i * kCount + j - 1]) << "df " << t.dfs[i] << " k " << t.ks[j];
        }
      }
  }
  const CriticalTable range1 = Critical(kRangeType, 6403), range5 = Critical(kRangeType, 6404);
  const CriticalTable dunnett1 = Critical(kDunnettType, 6408), dunnett5 = Critical(kDunnettType, 6409);
  for (int df : {2, 10, 32767})
    for (int k : {2, 10, 100}) {
      EXPECT_GT(range1.At(df, k), range5.At(df, k));
      EXPECT_GT(dunnett1.At(df, k), dunnett5.At(df, k));
    }
}

/* R:
     for (a in c(0.05, 0.01)) for (df in c(10, 20, 60, 1000)) for (k in c(2, 3, 5, 10, 20, 40, 100))
       cat(sprintf("{%.2f, %d, %d, %.6f},\n", a, k, df, qtukey(1 - a, k, df)))
   and, for few df, the chi-scale integral of the known-scale range:
     fs <- function(s, df) exp(log(df)*df/2 + (df-1)*log(s) - df*s^2/2 - lgamma(df/2) - (df/2-1)*log(2))
     P <- function(q, k, df) integrate(function(s) sapply(s, function(x) fs(x, df) * ptukey(q * x, k, Inf)),
                                       0, Inf, rel.tol = 1e-12, subdivisions = 1000)$value
     for (a in c(0.05, 0.01)) for (df in c(2, 3, 5)) for (k in c(3, 10, 40, 100))
       cat(sprintf("{%.2f, %d, %d, %.6f},\n", a, k, df,
                   uniroot(function(q) P(q, k, df) - (1 - a), c(1, 200), tol = 1e-10)$root)) */
const CriticalCase kStudentizedRange[] = {
    {0.05, 2, 10, 3.151064},
    {0.05, 3, 10, 3.876777},
    {0.05, 5, 10, 4.654293},
    {0.05, 10, 10, 5.598386},
    {0.05, 20, 10, 6.466985},
    {0.05, 40, 10, 7.278417},
    {0.05, 100, 10, 8.276300},
    {0.05, 2, 20, 2.949998},
    {0.05, 3, 20, 3.577935},
    {0.05, 5, 20, 4.231857},
    {0.05, 10, 20, 5.007883},
    {0.05, 20, 20, 5.713625},
    {0.05, 40, 20, 6.372380},
    {0.05, 100, 20, 7.186892},
    {0.05, 2, 60, 2.828848},
    {0.05, 3, 60, 3.398661},
    {0.05, 5, 60, 3.977418},
    {0.05, 10, 60, 4.646324},
    {0.05, 20, 60, 5.241200},
    {0.05, 40, 60, 5.788948},
    {0.05, 100, 60, 6.461718},
    {0.05, 2, 1000, 2.775167},
    {0.05, 3, 1000, 3.319445},
    {0.05, 5, 1000, 3.864707},
    {0.05, 10, 1000, 4.484302},
    {0.05, 20, 1000, 5.025347},
    {0.05, 40, 1000, 5.515422},
    {0.05, 100, 1000, 6.107689},
    {0.01, 2, 10, 4.482028},
    {0.01, 3, 10, 5.270162},
    {0.01, 5, 10, 6.136093},
    {0.01, 10, 10, 7.213349},
    {0.01, 20, 10, 8.225638},
    {0.01, 40, 10, 9.186366},
    {0.01, 100, 10, 10.383667},
    {0.01, 2, 20, 4.023918},
    {0.01, 3, 20, 4.639220},
    {0.01, 5, 20, 5.293253},
    {0.01, 10, 20, 6.086476},
    {0.01, 20, 20, 6.823247},
    {0.01, 40, 20, 7.523296},
    {0.01, 100, 20, 8.403522},
    {0.01, 2, 60, 3.762208},
    {0.01, 3, 60, 4.282198},
    {0.01, 5, 60, 4.817782},
    {0.01, 10, 60, 5.446615},
    {0.01, 20, 60, 6.014883},
    {0.01, 40, 60, 6.545561},
    {0.01, 100, 60, 7.206779},
    {0.01, 2, 1000, 3.649738},
    {0.01, 3, 1000, 4.129725},
    {0.01, 5, 1000, 4.615316},
    {0.01, 10, 1000, 5.173492},
    {0.01, 20, 1000, 5.666745},
    {0.01, 40, 1000, 6.118163},
    {0.01, 100, 1000, 6.669199},
    {0.05, 3, 2, 8.330783},
    {0.05, 10, 2, 13.988491},
    {0.05, 40, 2, 19.284360},
    {0.05, 100, 2, 22.287461},
    {0.05, 3, 3, 5.909598},
    {0.05, 10, 3, 9.462010},
    {0.05, 40, 3, 12.864726},
    {0.05, 100, 3, 14.818730},
    {0.05, 3, 5, 4.601726},
    {0.05, 10, 5, 6.994698},
    {0.05, 40, 5, 9.330179},
    {0.05, 100, 5, 10.693500},
    {0.01, 3, 2, 19.018936},
    {0.01, 10, 2, 31.689352},
    {0.01, 40, 2, 43.610111},
    {0.01, 100, 2, 50.381397},
    {0.01, 3, 3, 10.618540},
    {0.01, 10, 3, 16.690809},
    {0.01, 40, 3, 22.585039},
    {0.01, 100, 3, 25.986029},
    {0.01, 3, 5, 6.975737},
    {0.01, 10, 5, 10.239256},
    {0.01, 40, 5, 13.511222},
    {0.01, 100, 5, 15.442786},
};

/* qtukey agrees with the integrals to about 1e-4 relative at these points. */
TEST_F(GeneratedTablesTest, StudentizedRangeMatchesR) {
  const CriticalTable tables[] = {Critical(kRangeType, 6403), Critical(kRangeType, 6404)};
  ExpectMatches(tables, kStudentizedRange, 0.0, 2e-4);
}

/* Two means: the studentized range is sqrt(2) |t|; one treatment against
   the control: Dunnett's value is |t|. Exact references, also at one df,
   which R's ptukey does not take.
   R: for (a in c(0.05, 0.01)) for (df in c(1, 2, 7, 32767)) cat(sprintf("{%.2f, %d, %.6f},\n", a, df, qt(1 - a/2, df))) */
TEST_F(GeneratedTablesTest, SmallestCountsAreStudentsT) {
  struct Case {
    double alpha;
    int df;
    double t;
  };
  const Case cases[] = {
      {0.05, 1, 12.706205},
      {0.05, 2, 4.302653},
      {0.05, 7, 2.364624},
      {0.05, 32767, 1.960036},
      {0.01, 1, 63.656741},
      {0.01, 2, 9.924843},
      {0.01, 7, 3.499483},
      {0.01, 32767, 2.575979},
  };
  const CriticalTable range[] = {Critical(kRangeType, 6403), Critical(kRangeType, 6404)};
  const CriticalTable dunnett[] = {Critical(kDunnettType, 6408), Critical(kDunnettType, 6409)};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "alpha " << c.alpha << " df " << c.df);
    const int level = c.alpha == 0.05 ? 1 : 0;
    EXPECT_EQ(dunnett[level].Raw(c.df, 1), std::lround(100 * c.t));
    if (c.df >= range[level].dfs.front()) {
      EXPECT_EQ(range[level].Raw(c.df, 2), std::lround(100 * std::sqrt(2.0) * c.t));
    }
  }
}

/* R (mvtnorm):
     set.seed(62)
     for (a in c(0.05, 0.01)) for (pd in list(c(2, 2), c(3, 5), c(5, 10), c(10, 30), c(20, 120), c(4, 1000))) {
       p <- pd[1]; df <- pd[2]; corr <- matrix(0.5, p, p); diag(corr) <- 1
       cat(sprintf("{%.2f, %d, %d, %.6f},\n", a, p, df, qmvt(1 - a, tail = "both.tails", df = df, corr = corr,
                   algorithm = GenzBretz(maxpts = 2e4, abseps = 1e-4), ptol = 1e-6)$quantile)) }
   qmvt integrates by randomised lattice rules; its points carry an error of
   about 1e-3. */
const CriticalCase kDunnettMvt[] = {
    {0.05, 2, 2, 5.417853},
    {0.05, 3, 5, 3.292957},
    {0.05, 5, 10, 2.990476},
    {0.05, 10, 30, 2.888986},
    {0.05, 20, 120, 2.954610},
    {0.05, 4, 1000, 2.445626},
    {0.01, 2, 2, 12.387737},
    {0.01, 3, 5, 4.969470},
    {0.01, 5, 10, 3.992303},
    {0.01, 10, 30, 3.560204},
    {0.01, 20, 120, 3.505636},
    {0.01, 4, 1000, 3.005716},
};

/* R, the conditional integral over the control's mean and the chi scale,
   for a tight reference where qmvt is slow (many treatments, one df):
     G <- function(c, p) integrate(function(z) dnorm(z) * (pnorm(z + sqrt(2) * c) - pnorm(z - sqrt(2) * c))^p,
                                   -Inf, Inf, rel.tol = 1e-12)$value
     P <- function(d, p, df) integrate(function(s) sapply(s, function(x) fs(x, df) * G(d * x, p)),
                                       0, Inf, rel.tol = 1e-11, subdivisions = 1000)$value
     for (a in c(0.05, 0.01)) for (pd in list(c(2, 1), c(10, 5), c(40, 20), c(100, 1000)))
       cat(sprintf("{%.2f, %d, %d, %.6f},\n", a, pd[1], pd[2],
                   uniroot(function(d) P(d, pd[1], pd[2]) - (1 - a), c(1, 300), tol = 1e-10)$root))
   (fs as for the studentized range). */
const CriticalCase kDunnettIntegral[] = {
    {0.05, 2, 1, 17.369448},
    {0.05, 10, 5, 4.031902},
    {0.05, 40, 20, 3.433049},
    {0.05, 100, 1000, 3.304163},
    {0.01, 2, 1, 86.959215},
    {0.01, 10, 5, 5.971172},
    {0.01, 40, 20, 4.199298},
    {0.01, 100, 1000, 3.801964},
};

TEST_F(GeneratedTablesTest, DunnettMatchesR) {
  const CriticalTable tables[] = {Critical(kDunnettType, 6408), Critical(kDunnettType, 6409)};
  ExpectMatches(tables, kDunnettMvt, 2e-3, 0.0);
  ExpectMatches(tables, kDunnettIntegral, 1e-6, 0.0);
}

/* R:
     W <- function(w, n) integrate(function(x) n * dnorm(x) * (pnorm(x + w) - pnorm(x))^(n - 1),
                                   -Inf, Inf, rel.tol = 1e-12)$value
     d2 <- function(n) integrate(function(x) 1 - pnorm(x)^n - pnorm(x, lower.tail = FALSE)^n,
                                 -Inf, Inf, rel.tol = 1e-12)$value
     ER2 <- function(n) integrate(function(w) sapply(w, function(v) 2 * v * (1 - W(v, n))), 0, Inf, rel.tol = 1e-12)$value
     for (n in c(2, 3, 4, 5, 7, 10, 15, 20, 25, 40, 60, 100))
       cat(sprintf("{%d, %.7f, %.7f},\n", n, d2(n), ER2(n) - d2(n)^2)) */
TEST_F(GeneratedTablesTest, ChartConstantsMatchR) {
  struct Case {
    int n;
    double d2;
    double d3Squared;
  };
  const Case cases[] = {
      {2, 1.1283792, 0.7267605},
      {3, 1.6925688, 0.7891977},
      {4, 2.0587507, 0.7740625},
      {5, 2.3259289, 0.7466376},
      {7, 2.7043568, 0.6942311},
      {10, 3.0775055, 0.6352898},
      {15, 3.4718269, 0.5718557},
      {20, 3.7349501, 0.5309838},
      {25, 3.9306292, 0.5018883},
      {40, 4.3215544, 0.4478115},
      {60, 4.6385564, 0.4082467},
      {100, 5.0151873, 0.3662418},
  };
  EXPECT_NEAR(Constant(17014, 2), 1.128379, 5e-7);
  for (const Case& c : cases) {
    EXPECT_NEAR(Constant(17014, c.n), c.d2, 1e-6) << c.n;
    EXPECT_NEAR(Constant(17015, c.n), c.d3Squared, 1e-6) << c.n;
  }
  /* The mean range grows with n; its spread is largest at three values. */
  for (int n = 3; n <= 100; ++n) {
    EXPECT_GT(Constant(17014, n), Constant(17014, n - 1)) << n;
    if (n >= 4) {
      EXPECT_LT(Constant(17015, n), Constant(17015, n - 1)) << n;
    }
  }
}

/* The grids cover the subgroup sizes each table serves, the 23 probabilities
   run from 0.0001 to 0.9999 (the last at bytes 104-107, where the rows
   begin at 108), and the points rise with p and with n. */
TEST_F(GeneratedTablesTest, PercentagePointTablesCoverTheirSubgroups) {
  struct Case {
    SInt16 id;
    int smallest;
    int largest;
  };
  const Case cases[] = {{17016, 2, 20}, {17017, 21, 40}, {17018, 41, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const PointTable t = Points(c.id);
    ASSERT_EQ(t.probabilities.size(), size_t(kProbabilityColumns));
    if (c.id != 17016) {
      EXPECT_LE(t.firstN, c.smallest);
      EXPECT_GE(t.firstN + t.step * (t.rows - 1), c.largest);
      EXPECT_EQ(size_t(t.rows), t.values.size());
    } else {
      EXPECT_EQ(t.values.size(), 19u);
    }
    EXPECT_DOUBLE_EQ(t.probabilities.front(), 0.0001);
    EXPECT_DOUBLE_EQ(t.probabilities.back(), 0.9999);
    for (int col = 1; col < kProbabilityColumns; ++col) EXPECT_LT(t.probabilities[size_t(col - 1)], t.probabilities[size_t(col)]);
    for (size_t r = 0; r < t.values.size(); ++r)
      for (int col = 0; col < kProbabilityColumns; ++col) {
        if (col > 0) {
          EXPECT_GT(t.values[r][size_t(col)], t.values[r][size_t(col - 1)]) << r;
        }
        if (r > 0) {
          EXPECT_GT(t.values[r][size_t(col)], t.values[r - 1][size_t(col)]) << r;
        }
      }
  }
}

/* R: qtukey(p, n, Inf), kept only where it converged (W as above):
     for (n in c(2, 3, 5, 10, 20, 21, 30, 40, 41, 70, 100)) for (p in c(0.0001, 0.001, 0.025, 0.5, 0.975, 0.999, 0.9999)) {
       w <- qtukey(p, n, Inf)
       if (is.finite(w) && abs(W(w, n) / p - 1) < 1e-4) cat(sprintf("{%d, %.4f, %.7f},\n", n, p, w)) }
   and the lower tail of larger subgroups by root-finding on W:
     for (n in c(21, 30, 40, 41, 70, 100)) for (p in c(0.0001, 0.001, 0.025, 0.5))
       cat(sprintf("{%d, %.4f, %.7f},\n", n, p, uniroot(function(w) W(w, n) - p, c(0.5, 8), tol = 1e-12)$root)) */
TEST_F(GeneratedTablesTest, RangePercentagePointsMatchR) {
  struct Case {
    int n;
    double p;
    double w;
  };
  const Case cases[] = {
      {2, 0.0001, 0.0001772},
      {2, 0.0010, 0.0017725},
      {2, 0.0250, 0.0443186},
      {2, 0.5000, 0.9538727},
      {2, 0.9750, 3.1698221},
      {2, 0.9990, 4.6535075},
      {2, 0.9999, 5.5021278},
      {3, 0.0001, 0.0190467},
      {3, 0.0010, 0.0602447},
      {3, 0.0250, 0.3030703},
      {3, 0.5000, 1.5877878},
      {3, 0.9750, 3.6822678},
      {3, 0.9990, 5.0634526},
      {3, 0.9999, 5.8641565},
      {5, 0.0001, 0.2054885},
      {5, 0.0010, 0.3673920},
      {5, 0.0250, 0.8496717},
      {5, 0.5000, 2.2568825},
      {5, 0.9750, 4.1970267},
      {5, 0.9990, 5.4837538},
      {5, 0.9999, 6.2396905},
      {10, 0.0001, 0.8194329},
      {10, 0.0010, 1.0845827},
      {10, 0.0250, 1.6735174},
      {10, 0.5000, 3.0242016},
      {10, 0.9750, 4.7840334},
      {10, 0.9990, 5.9733065},
      {10, 0.9999, 6.6821872},
      {20, 0.0010, 1.8756465},
      {20, 0.0250, 2.4488619},
      {20, 0.5000, 3.6859148},
      {20, 0.9750, 5.2985667},
      {20, 0.9990, 6.4111876},
      {20, 0.9999, 7.0822069},
      {21, 0.0010, 1.9301681},
      {21, 0.5000, 3.7294400},
      {21, 0.9750, 5.3328225},
      {21, 0.9990, 6.4406211},
      {21, 0.9999, 7.1092285},
      {30, 0.0001, 2.0482452},
      {30, 0.0010, 2.3196346},
      {30, 0.5000, 4.0373422},
      {30, 0.9750, 5.5767981},
      {30, 0.9990, 6.6512282},
      {30, 0.9999, 7.3030436},
      {40, 0.9750, 5.7661273},
      {40, 0.9990, 6.8158139},
      {40, 0.9999, 7.4550531},
      {41, 0.9750, 5.7820959},
      {41, 0.9990, 6.8297403},
      {41, 0.9999, 7.4679367},
      {70, 0.5000, 4.7072685},
      {70, 0.9750, 6.1181778},
      {70, 0.9990, 7.1244001},
      {70, 0.9999, 7.7412763},
      {100, 0.5000, 4.9679461},
      {100, 0.9750, 6.3328340},
      {100, 0.9990, 7.3140939},
      {100, 0.9999, 7.9179637},
      {21, 0.0001, 1.6510212},
      {21, 0.0010, 1.9301681},
      {21, 0.0250, 2.5005637},
      {21, 0.5000, 3.7294400},
      {30, 0.0001, 2.0482454},
      {30, 0.0010, 2.3196346},
      {30, 0.0250, 2.8667993},
      {30, 0.5000, 4.0373422},
      {40, 0.0001, 2.3580479},
      {40, 0.0010, 2.6207681},
      {40, 0.0250, 3.1476300},
      {40, 0.5000, 4.2737073},
      {41, 0.0001, 2.3841247},
      {41, 0.0010, 2.6460484},
      {41, 0.0250, 3.1711536},
      {41, 0.5000, 4.2935398},
      {70, 0.0001, 2.9277853},
      {70, 0.0010, 3.1718008},
      {70, 0.0250, 3.6596949},
      {70, 0.5000, 4.7072681},
      {100, 0.0001, 3.2677372},
      {100, 0.0010, 3.5000249},
      {100, 0.0250, 3.9648426},
      {100, 0.5000, 4.9679456},
  };
  for (const Case& c : cases) EXPECT_NEAR(Point(c.n, c.p), c.w, 2e-6) << "n " << c.n << " p " << c.p;
}

}  // namespace
