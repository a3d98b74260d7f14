/*
** The control charts' computations against values computed in R: the
** constants and percentage points read from the companion file, the
** special-cause tests on small sequences, the cusum, the capability
** indices, each chart family computed through an access method over real
** columns, the partial resets and the stored forms with their checks.
**
** Reference values come from base R; the command is beside each. Helpers
** used there:
**   c4 <- function(n) sqrt(2/(n-1))*gamma(n/2)/gamma((n-1)/2)
**   d2 <- function(n) integrate(function(x) 1-pnorm(x)^n-(1-pnorm(x))^n,
**                               -Inf, Inf, rel.tol=1e-12)$value
**   FR <- function(w, n) n*integrate(function(x) dnorm(x)*
**                               (pnorm(x+w)-pnorm(x))^(n-1), -Inf, Inf)$value
**   d3 <- function(n) sqrt(integrate(function(w) 2*w*(1-sapply(w, FR, n)),
**                               0, 20)$value - d2(n)^2)
**   pq <- function(l, q) uniroot(function(x) pgamma(l, x+1,
**                               lower.tail=FALSE) - q, c(0, 100), tol=1e-13)$root
**   bq <- function(n, p, q) uniroot(function(x) 1 - pbeta(p, x, n+1-x) - q,
**                               c(1e-9, n), tol=1e-13)$root
** d2 and d3 come from tables stored to 5e-7, and the table points of the
** range to the same, so values that use them are compared to 1e-6
** relative; exact formulas to 1e-9; bisected quantiles to their 1e-6.
*/
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "analysis.h"
#include "data_access.h"
#include "foundation/missing_values.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/qc/qc_compute.h"
#include "plugins/qc/qc_result_records.h"
#include "plugins/qc/qc_settings.h"
#include "shell/resource_byte_order.h"
#include "tests/dataset/dataset_fixture.h"
#include "variable_usage.h"
#include "variables.h"

namespace {

using namespace qc;

constexpr double kComputeNaN = NAN;
constexpr SInt16 kDisplayTypes = 25;
/* Exact formulas: c4 goes through the program's log-gamma, good to about
   1e-11 relative. */
constexpr double kExact = 1e-10;
/* The range's points are computed by Simpson's rule, to about 1e-10. */
constexpr double kRangePoint = 1e-9;
/* The program's Poisson quantile bisects to 1e-6 in probability; where the
   density is near 0.002, as in the tails of these fixtures, that is 5e-4 in
   the count. */
constexpr double kBisected = 1e-3;

bool IsMissing(double x) { return IsMissingDouble(x) != 0; }

#define EXPECT_REL(actual, expected, tolerance) \
  EXPECT_NEAR((actual), (expected), (tolerance) * std::fabs(expected)) << #actual

/* ---- Constants: only the companion file is needed ---- */

class QCTables : public ::testing::Test {
 protected:
  void SetUp() override {
    ASI_SetResourceByteOrder(ProgramResourceTypes, ConvertResourceByteOrder);
    file_ = PlatformOpenResFilePath((nbtest::BinDir() + "/Plug-ins/QC.rsr").c_str(), 1);
    ASSERT_GT(file_, 0);
  }
  void TearDown() override {
    if (file_ > 0) CloseResFile(file_);
    ASI_SetResourceByteOrder(nullptr, nullptr);
  }
  SInt16 file_ = 0;
};

TEST_F(QCTables, ChartConstantsByKind) {
  struct Case {
    SInt16 kind;
    SInt32 n;
    double expected;  // NaN: missing
    double tolerance;
  };
  const Case cases[] = {
      {kConstantC4, 2, 0.797884560802865, kExact},   // c4(2)
      {kConstantC4, 5, 0.939985602986625, kExact},   // c4(5)
      {kConstantC4, 101, 0.997503163955117, kExact}, // c4(101): beyond the tables, still computed
      {kConstantD2, 2, 1.12837916709551, 1e-6},     // d2(2) = 2/sqrt(pi)
      {kConstantD2, 5, 2.32592894728104, 1e-6},     // d2(5)
      {kConstantD3, 2, 0.852502466427422, 1e-6},    // sqrt(2 - 4/pi)
      {kConstantD3, 5, 0.864081941099517, 1e-6},    // d3(5)
      {kConstantSDOfSD, 5, 0.341214106065196, kExact},  // sqrt(1 - c4(5)^2)
      {kConstantD2, 101, kComputeNaN, 0},
      {kConstantD3, 101, kComputeNaN, 0},
      {kConstantC4, 1, kComputeNaN, 0},
      {kConstantD2, 1, kComputeNaN, 0},
      {1, 5, kComputeNaN, 0},
      {6, 5, kComputeNaN, 0},
  };
  for (const Case& c : cases) {
    const double v = ChartConstant(c.kind, c.n);
    if (std::isnan(c.expected))
      EXPECT_TRUE(IsMissing(v)) << c.kind << " " << c.n;
    else
      EXPECT_NEAR(v, c.expected, c.tolerance * c.expected) << c.kind << " " << c.n;
  }
}

/* References: w(p, n) = uniroot(function(w) n * integrate(function(x)
   dnorm(x) * (pnorm(x + w) - pnorm(x))^(n - 1), -Inf, Inf, rel.tol = 1e-13)$value
   - p, ..., tol = 1e-14)$root, the range distribution integrated to 1e-13
   (qtukey(p, n, Inf) stops its search at 1e-4 and is out by up to 6e-8);
   pairs sqrt(2) * qnorm(p / 2, lower.tail = FALSE). */
TEST_F(QCTables, RangePercentagePointsPickTheirTableAndColumn) {
  struct Case {
    SInt32 n;
    double alpha;
    bool upper;
    double expected;
  };
  const Case cases[] = {
      {5, 0.002, true, 5.48375368617262},    // w(0.999, 5)
      {20, 0.01, true, 5.88910317052266},    // w(0.995, 20): table 17016
      {21, 0.01, true, 5.92065857028854},    // w(0.995, 21): table 17017
      {41, 0.01, true, 6.33633925245369},    // w(0.995, 41): table 17018
      {5, 0.0, true, 6.23969052596479},      // w(0.9999, 5): alpha 0 takes the last column
      {5, 0.0, false, 0.20548853253251},     // w(0.0001, 5): and the first below
      /* Between the tabled probabilities the point is computed, not read
         off a straight line: the usual three-sigma probability 0.0027
         falls between columns where a line is 1.3% out for pairs. */
      {5, 0.3, true, 3.2299905604987},       // w(0.85, 5)
      {2, 0.0027, true, 4.53274281262933},   // sqrt(2) * qnorm(0.00135 / 2, lower.tail = FALSE)
      {2, 0.0027, false, 0.00239281384040477},  // sqrt(2) * qnorm(0.5 + 0.5 * 0.00135)
      {10, 0.0027, true, 5.87415747881788},  // w(0.99865, 10)
      {10, 0.0027, false, 1.12634305841617}, // w(0.00135, 10)
      {25, 0.0027, false, 2.16425745787933}, // w(0.00135, 25)
      {33, 0.0027, true, 6.6163470116089},   // w(0.99865, 33)
      {77, 0.0027, true, 7.09078235894988},  // w(0.99865, 77)
  };
  for (const Case& c : cases)
    EXPECT_NEAR(RangePercentagePoint(c.n, c.alpha, c.upper), c.expected, kRangePoint * c.expected)
        << c.n << " " << c.alpha;
  EXPECT_TRUE(IsMissing(RangePercentagePoint(101, 0.01, true)));
  EXPECT_TRUE(IsMissing(RangePercentagePoint(1, 0.01, true)));
}

TEST_F(QCTables, QuantilesToFullAccuracy) {
  EXPECT_REL(NormalQuantile(0.00135), -2.99997699270339, 1e-13);  // qnorm(0.00135)
  EXPECT_REL(NormalQuantile(0.3), -0.524400512708041, 1e-13);     // qnorm(0.3)
  EXPECT_REL(NormalQuantile(1e-10), -6.36134090240406, 1e-13);    // qnorm(1e-10)
  EXPECT_REL(NormalQuantile(0.975), 1.95996398454005, 1e-13);     // qnorm(0.975)
  EXPECT_REL(SDPercentagePoint(5, 0.002, true), 2.14865230743036, 1e-10);   // sqrt(qchisq(0.999, 4)/4)
  EXPECT_REL(SDPercentagePoint(5, 0.002, false), 0.150668539797613, 1e-10); // sqrt(qchisq(0.001, 4)/4)
  EXPECT_REL(SDPercentagePoint(2, 0.01, true), 2.8070337683438, 1e-10);     // sqrt(qchisq(0.995, 1))
  EXPECT_TRUE(IsMissing(SDPercentagePoint(1, 0.01, true)));
}

/* ---- Special-cause tests on sequences ---- */

SpecialCauseTests StandardTests(UInt8 bits) {
  SpecialCauseTests t{};
  t.testMode = kTestsStandard;
  t.testBits = bits;
  SetStandardTestParameters(t, false);
  return t;
}

struct FlagRun {
  SInt16 status;
  std::vector<UInt8> flags;
};

FlagRun RunTests(const std::vector<double>& d, UInt8 bits, const std::vector<UInt8>& present = {},
                 int lastTest = 8) {
  Handle flags = nullptr;
  const SpecialCauseTests t = StandardTests(bits);
  FlagRun run;
  run.status = RunSpecialCauseTests(d.data(), present.empty() ? nullptr : present.data(), SInt32(d.size()), 0.0, 1.0,
                                    t, lastTest, &flags);
  if (flags != nullptr) {
    run.flags.assign(reinterpret_cast<UInt8*>(*flags), reinterpret_cast<UInt8*>(*flags) + d.size());
    DisposeHandle(flags);
  }
  return run;
}

/* The first point (from 1) whose flag has the bit, 0 when none has. */
int FirstWith(const FlagRun& run, UInt8 bit) {
  for (size_t i = 0; i < run.flags.size(); ++i)
    if (run.flags[i] & bit) return int(i + 1);
  return 0;
}

TEST(QCSpecialCauses, EachTestFiresWhereItsPatternCompletes) {
  struct Case {
    const char* name;
    std::vector<double> d;
    UInt8 bits;
    UInt8 bit;
    int first;  // first flagged point, 0 none
  };
  const std::vector<double> nineAbove(9, 0.5);
  const std::vector<double> eightAbove(8, 0.5);
  const std::vector<double> rising = {-1, -0.8, -0.6, -0.4, -0.2, 0.0, 0.2};
  std::vector<double> alternating;
  for (int i = 0; i < 14; ++i) alternating.push_back(i % 2 == 0 ? 0.5 : -0.5);
  std::vector<double> fifteenMixed, fifteenAbove;
  for (int i = 0; i < 15; ++i) {
    fifteenMixed.push_back(i % 3 == 0 ? -0.2 : 0.3);
    fifteenAbove.push_back(0.3 + 0.01 * (i % 2));
  }
  const std::vector<double> eightBeyondMixed = {1.5, -1.5, 1.5, 1.5, -2, 1.2, -1.1, 1.3};
  const std::vector<double> eightBeyondOneSide = {1.5, 1.6, 1.5, 1.7, 1.8, 1.2, 1.1, 1.3};
  const Case cases[] = {
      {"run of nine", nineAbove, 0x40, 0x40, 9},
      {"run of eight", eightAbove, 0x40, 0x40, 0},
      {"trend of six points", rising, 0x20, 0x20, 6},
      {"fourteen alternating", alternating, 0x10, 0x10, 14},
      {"beyond three sigma", {0.2, 3.1, -0.4}, 0x80, 0x80, 2},
      {"exactly three sigma", {0.2, 3.0, -0.4}, 0x80, 0x80, 0},
      /* Two of the last min(i, 3) at or beyond 2 sigma on one side; point 2
         is the first that can fire, and the current point may be inside. */
      {"zone A at point 2", {2.0, 2.5, 0.1}, 0x08, 0x08, 2},
      {"zone A other sides", {2.0, -2.5, 0.1}, 0x08, 0x08, 0},
      {"zone A current inside", {0.1, 2.1, 2.2, 0.3}, 0x08, 0x08, 3},
      {"zone B four of five", {1.0, 1.2, 0.1, 1.5, 1.1}, 0x04, 0x04, 5},
      {"stratification both sides", fifteenMixed, 0x02, 0x02, 15},
      {"stratification one side", fifteenAbove, 0x02, 0x02, 0},
      {"mixture both sides", eightBeyondMixed, 0x01, 0x01, 8},
      {"mixture one side", eightBeyondOneSide, 0x01, 0x01, 0},
  };
  for (const Case& c : cases) {
    const FlagRun run = RunTests(c.d, c.bits);
    EXPECT_EQ(FirstWith(run, c.bit), c.first) << c.name;
    EXPECT_EQ(run.status, c.first == 0 ? kPartNothingToReport : 0) << c.name;
    EXPECT_EQ(run.flags.empty(), c.first == 0) << c.name << ": flags exist exactly when a point fired";
  }
}

TEST(QCSpecialCauses, RunsGoOnAndFlagsCombine) {
  std::vector<double> d(11, 0.5);
  d[8] = 3.5;  // the ninth point ends a run of nine and lies beyond 3 sigma
  const FlagRun run = RunTests(d, 0xFF);
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.flags[7] & 0x40, 0);
  EXPECT_EQ(run.flags[8] & 0xC0, 0xC0);
  EXPECT_EQ(run.flags[9] & 0x40, 0x40);  // and every further point above
  EXPECT_EQ(run.flags[10] & 0x40, 0x40);
  /* A point on the centre ends both runs. */
  std::vector<double> broken(12, 0.5);
  broken[5] = 0;
  EXPECT_EQ(FirstWith(RunTests(broken, 0x40), 0x40), 0);
  /* Attribute charts evaluate tests 1 to 4 only. */
  EXPECT_EQ(RunTests({2.0, 2.5, 0.1}, 0xFF, {}, 4).status, kPartNothingToReport);
}

TEST(QCSpecialCauses, MissingPointsAreSkipped) {
  /* Nine values above with a missing one among them: the run goes on over
     it and fires at the ninth value, the tenth point; the missing point
     itself is never flagged. */
  std::vector<double> d(10, 0.5);
  d[4] = kComputeNaN;
  std::vector<UInt8> present(10, 1);
  present[4] = 0;
  const FlagRun run = RunTests(d, 0xFF, present);
  EXPECT_EQ(FirstWith(run, 0x40), 10);
  EXPECT_EQ(run.flags[4], 0);
  /* A trend is not broken by a missing point either. */
  std::vector<double> rising = {-1, -0.8, -0.6, kComputeNaN, -0.4, -0.2, 0.0};
  std::vector<UInt8> mask = {1, 1, 1, 0, 1, 1, 1};
  EXPECT_EQ(FirstWith(RunTests(rising, 0x20, mask), 0x20), 7);
}

/* ---- Cusum ---- */

IndividualsResults SeriesRecord(const std::vector<double>& values, double sigma, double mean) {
  IndividualsResults r{};
  r.sigma = sigma;
  r.mean = mean;
  r.pointCount = SInt32(values.size());
  r.points = NewHandleClear(Size(values.size() * sizeof(IndividualPoint)));
  for (size_t i = 0; i < values.size(); ++i) {
    IndividualPoint& p = reinterpret_cast<IndividualPoint*>(*r.points)[i];
    p.value = values[i];
    p.valid = std::isnan(values[i]) ? 0 : 1;
  }
  return r;
}

std::vector<CusumPoint> CusumOf(const IndividualsResults& r) {
  const CusumPoint* c = reinterpret_cast<const CusumPoint*>(*r.cusum);
  return std::vector<CusumPoint>(c, c + r.pointCount);
}

CusumSettings Cusum(double h, bool fir, bool restart, bool below) {
  CusumSettings s{};
  s.shift = 1;
  s.decisionInterval = h;
  s.fastInitialResponse = fir;
  s.restartAfterSignal = restart;
  s.lowerBelowZero = below;
  return s;
}

TEST(QCCusum, SumsAgainstTheRecursion) {
  /* z <- c(0.5, 1.8, 2.6, 3.0, -0.4, 1.2, 2.2)
     Reduce(function(s, x) max(0, x - 0.5 + s), z, accumulate=TRUE, 0)[-1]
     -> 0 1.3 3.4 5.9 5 5.7 7.4; the lower sum stays 0. With the values
     scaled by sigma 2 about a mean of 10 the z are the same. */
  IndividualsResults r = SeriesRecord({11, 13.6, 15.2, 16, 9.2, 12.4, 14.4}, 2, 10);
  EXPECT_EQ(ComputeCusum(r, Cusum(4, false, false, true)), 0);
  const std::vector<CusumPoint> c = CusumOf(r);
  const double upper[] = {0, 1.3, 3.4, 5.9, 5, 5.7, 7.4};
  for (int i = 0; i < 7; ++i) {
    EXPECT_NEAR(c[i].upperSum, upper[i], 1e-12) << i;
    EXPECT_EQ(c[i].lowerSum, 0) << i;
    EXPECT_EQ(c[i].signal, upper[i] > 4 ? 1 : 0) << i;  // no restart: every point above h signals
  }
  DisposeHandle(r.points);
  DisposeHandle(r.cusum);
}

TEST(QCCusum, HeadStartRestartsAndMissingPoints) {
  /* Head start with h 4: both sums start at 2; z 0 then gives 1.5 each. */
  IndividualsResults r = SeriesRecord({0, 5, kComputeNaN, 0}, 1, 0);
  EXPECT_EQ(ComputeCusum(r, Cusum(4, true, false, true)), 0);
  std::vector<CusumPoint> c = CusumOf(r);
  EXPECT_DOUBLE_EQ(c[0].upperSum, 1.5);
  EXPECT_DOUBLE_EQ(c[0].lowerSum, -1.5);  // stored below zero, carried positive
  EXPECT_DOUBLE_EQ(c[1].upperSum, 6.0);   // 5 - 0.5 + 1.5
  EXPECT_EQ(c[1].signal, 1);
  EXPECT_DOUBLE_EQ(c[1].lowerSum, -0.0);  // -5 - 0.5 + 1.5 floored at 0
  EXPECT_TRUE(IsMissing(c[2].z) && IsMissing(c[2].upperSum) && IsMissing(c[2].lowerSum));
  EXPECT_EQ(c[2].signal, 0);
  /* After the signal both restart at h / 2 even without the restart flag,
     and the missing point changed nothing. */
  EXPECT_DOUBLE_EQ(c[3].upperSum, 1.5);
  EXPECT_DOUBLE_EQ(c[3].lowerSum, -1.5);
  DisposeHandle(r.cusum);
  DisposeHandle(r.points);
  /* Without a head start and with the values on target, the sums stay at
     0 and nothing signals. */
  IndividualsResults flat = SeriesRecord({3, 3, 3}, 1, 3);
  EXPECT_EQ(ComputeCusum(flat, Cusum(4, false, true, false)), kPartNothingToReport);
  for (const CusumPoint& p : CusumOf(flat)) EXPECT_TRUE(p.upperSum == 0 && p.lowerSum == 0 && p.signal == 0);
  DisposeHandle(flat.cusum);
  DisposeHandle(flat.points);
}

TEST(QCCusum, SubgroupMeansStandardisedByTheirOwnCounts) {
  /* Sigma 2 about a grand mean of 10: a mean of 12 over 4 values is
     z = 2 / (2 / sqrt(4)) = 2, a mean of 11 over 1 value z = 0.5; an empty
     subgroup is passed over. With equal sizes every mean takes the first
     subgroup's count. */
  SubgroupResults r{};
  r.sigma = 2;
  r.grandMean = 10;
  r.subgroupCount = 3;
  r.subgroups = NewHandleClear(3 * sizeof(SubgroupStats));
  SubgroupStats* g = reinterpret_cast<SubgroupStats*>(*r.subgroups);
  g[0] = {12, 0, 0, 0, 0, 4, 0};
  g[1] = {11, 0, 0, 0, 0, 1, 0};
  g[2] = {kComputeNaN, kComputeNaN, 0, 0, kComputeNaN, 0, 0};
  EXPECT_EQ(ComputeCusum(r, Cusum(4, false, false, false)), kPartNothingToReport);
  const CusumPoint* c = reinterpret_cast<const CusumPoint*>(*r.cusum);
  EXPECT_DOUBLE_EQ(c[0].z, 2);
  EXPECT_DOUBLE_EQ(c[1].z, 0.5);
  EXPECT_DOUBLE_EQ(c[1].upperSum, 1.5);  // (2 - 0.5) + (0.5 - 0.5)
  EXPECT_TRUE(IsMissing(c[2].upperSum));
  DisposeHandle(r.cusum);
  r.equalSizes = 1;
  ASSERT_EQ(ComputeCusum(r, Cusum(4, false, false, false)), kPartNothingToReport);
  EXPECT_DOUBLE_EQ(reinterpret_cast<const CusumPoint*>(*r.cusum)[1].z, 1.0);  // (11 - 10) / (2 / sqrt(4))
  DisposeHandle(r.cusum);
  DisposeHandle(r.subgroups);
}

/* ---- Capability ---- */

CapabilitySettings SpecLimits(bool upper, bool lower, bool target, double t = 7.5) {
  CapabilitySettings s{};
  s.showIndices = 1;
  s.showPercentages = 1;
  s.useUpperSpec = upper;
  s.useLowerSpec = lower;
  s.useSpecTarget = target;
  s.upperSpec = upper ? 10 : ReturnMissingDouble();
  s.lowerSpec = lower ? 4 : ReturnMissingDouble();
  s.specTarget = target ? t : ReturnMissingDouble();
  return s;
}

TEST(QCCapability, IndicesFromTheLimits) {
  CapabilityIndices c{};
  ASSERT_EQ(CapabilityFromCounts(SpecLimits(true, true, false), 1, 8, 1, 10, {0, 0}, c), 0);
  EXPECT_NEAR(c.cpu, 2.0 / 3, 1e-12);
  EXPECT_NEAR(c.cpl, 4.0 / 3, 1e-12);
  EXPECT_NEAR(c.cpk, 2.0 / 3, 1e-12);
  EXPECT_NEAR(c.k, 1.0 / 3, 1e-12);
  EXPECT_NEAR(c.cp, 1.0, 1e-12);
  EXPECT_TRUE(IsMissing(c.cpm));
  ASSERT_EQ(CapabilityFromCounts(SpecLimits(true, true, false), 1, 7, 1, 10, {0, 0}, c), 0);
  EXPECT_NEAR(c.cpk, 1.0, 1e-12);
  EXPECT_NEAR(c.k, 0.0, 1e-12);

  ASSERT_EQ(CapabilityFromCounts(SpecLimits(true, false, false), 1, 8, 1, 10, {0, 0}, c), 0);
  EXPECT_NEAR(c.cpk, 2.0 / 3, 1e-12);
  EXPECT_TRUE(IsMissing(c.cp) && IsMissing(c.cpl) && IsMissing(c.k));
  EXPECT_TRUE(IsMissing(c.observedBelow) && IsMissing(c.expectedBelow));

  ASSERT_EQ(CapabilityFromCounts(SpecLimits(false, false, false), 1, 8, 1, 10, {0, 0}, c), 0);
  EXPECT_TRUE(IsMissing(c.cp) && IsMissing(c.cpu) && IsMissing(c.cpl) && IsMissing(c.cpk) && IsMissing(c.k));

  /* A target switched on without a value leaves everything as it was. */
  CapabilitySettings noTarget = SpecLimits(true, true, true);
  noTarget.specTarget = ReturnMissingDouble();
  c.cp = 42;
  EXPECT_EQ(CapabilityFromCounts(noTarget, 1, 8, 1, 10, {0, 0}, c), kSpecMissing);
  EXPECT_EQ(c.cp, 42);

  /* One value: tau's divisor is 0. */
  ASSERT_EQ(CapabilityFromCounts(SpecLimits(true, true, true), 1, 8, 1, 1, {0, 0}, c), 0);
  EXPECT_TRUE(IsMissing(c.cpm));
}

/* ---- The chart families through an access method ---- */

class QCChartTest : public dstest::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    ASI_SetResourceByteOrder(ProgramResourceTypes, ConvertResourceByteOrder);
    file_ = PlatformOpenResFilePath((nbtest::BinDir() + "/Plug-ins/QC.rsr").c_str(), 1);
    ASSERT_GT(file_, 0);
  }
  void TearDown() override {
    for (Handle& rep : reps_) FreeRep(rep);
    if (file_ > 0) CloseResFile(file_);
    ASI_SetResourceByteOrder(nullptr, nullptr);
    DataTest::TearDown();
  }

  ObjectID Nominal(const std::vector<double>& values) {
    ObjectID v = Column(kDoubleType, values);
    SetVariableAttributeFields(v, kDoubleType, 0, kAppearanceNominal, 0, 0);
    return v;
  }

  /* A representation as the framework hands it to the result: settings
     of the family (defaults, then `edit`), the access method over the
     variables, and the display types requested. */
  Handle Rep(ChartFamily family, const std::vector<std::pair<ObjectID, SInt16>>& variables,
             const std::vector<SInt16>& requested, const std::function<void(void*)>& edit = {}) {
    Handle rep = NewHandleClear(AnalysisRepSize(1));
    AnalysisRep& r = *reinterpret_cast<AnalysisRep*>(*rep);
    r.parameters = NewHandleClear(Size(ChartSettingsSize(family)));
    SetDefaultChartSettings(family, *r.parameters);
    if (edit) edit(*r.parameters);
    r.usage = NewVarUsage(SInt16(variables.size()));
    for (size_t i = 0; i < variables.size(); ++i) {
      VarUsageEntry e{variables[i].first, variables[i].second, kUsageOwnAppearance, 0};
      SetUsageEntry(r.usage, SInt16(i + 1), &e);
    }
    if (!variables.empty()) {
      EXPECT_EQ(CreateAccessMethod(r.usage, 0, 1, &r.accessMethod), noErr);
    }
    r.requests.displayTypeCount = kDisplayTypes;
    r.requests.requestCounts = NewHandleClear(kDisplayTypes * Size(sizeof(SInt32)));
    for (SInt16 t : requested) reinterpret_cast<SInt32*>(*r.requests.requestCounts)[t - 1] = 1;
    reps_.push_back(rep);
    families_.push_back(family);
    return rep;
  }

  void FreeRep(Handle& rep) {
    if (rep == nullptr) return;
    AnalysisRep& r = *reinterpret_cast<AnalysisRep*>(*rep);
    const ChartFamily family = families_[size_t(&rep - reps_.data())];
    if (family == kChartIndividual) DisposeIndividualsResults(&r.lentResults);
    else if (family == kChartSubgroup) DisposeSubgroupResults(&r.lentResults);
    else DisposeAttributeResults(&r.lentResults);
    if (r.accessMethod != nullptr) TrashAccessMethod(&r.accessMethod);
    DisposeVarUsage(&r.usage);
    DisposeAndClear(&r.parameters);
    DisposeAndClear(&r.requests.requestCounts);
    DisposeAndClear(&rep);
  }

  static AnalysisRep& R(Handle rep) { return *reinterpret_cast<AnalysisRep*>(*rep); }
  template <class S>
  static S& Settings(Handle rep) {
    return *reinterpret_cast<S*>(*R(rep).parameters);
  }
  static std::vector<double> Line(const ChartLine& line, SInt32 n) {
    if (line.constant) return std::vector<double>(size_t(n), line.value);
    if (line.perPoint == nullptr) return {};
    const double* v = reinterpret_cast<const double*>(*line.perPoint);
    return std::vector<double>(v, v + n);
  }
  static std::vector<UInt8> Parts(Handle parts) {
    return std::vector<UInt8>(reinterpret_cast<UInt8*>(*parts), reinterpret_cast<UInt8*>(*parts) + GetHandleSize(parts));
  }
  Handle NewParts(Size n) {
    Handle h = NewHandleClear(n);
    parts_.push_back(h);
    return h;
  }
  ~QCChartTest() override {
    for (Handle h : parts_) DisposeHandle(h);
  }

  SInt16 file_ = 0;
  std::vector<Handle> reps_;
  std::vector<ChartFamily> families_;
  std::vector<Handle> parts_;
};

/* x <- c(10.2, 9.8, 10.5, NA, 10.1, 9.7, 10.4, 10.0, 9.9, 10.6) */
const std::vector<double> kIndividuals = {10.2, 9.8, 10.5, kComputeNaN, 10.1, 9.7, 10.4, 10.0, 9.9, 10.6};

TEST_F(QCChartTest, IndividualsStatisticsSigmaAndLimits) {
  Handle rep = Rep(kChartIndividual, {{Column(kDoubleType, kIndividuals), kChartRoleValue}}, {1, 6});
  Handle parts = NewParts(kIndividualsPartsBytes);
  ASSERT_EQ(ComputeIndividuals(rep, parts), 0);
  const IndividualsResults& v = *IndividualsOf(R(rep).lentResults);
  EXPECT_EQ(v.pointCount, 10);
  EXPECT_EQ(v.validCount, 9);
  EXPECT_EQ(v.missingCount, 1);
  EXPECT_REL(v.mean, 10.1333333333333, kExact);                // mean(na.omit(x))
  EXPECT_REL(v.standardDeviation, 0.316227766016838, kExact);  // sd(na.omit(x))
  EXPECT_REL(v.sigma, 0.326239838382221, kExact);              // sd(v)/c4(9)
  /* mr <- abs(diff(x)); mean(mr[!is.na(mr)]): the points beside the
     missing one have no full window. */
  EXPECT_REL(v.meanRange, 0.485714285714285, kExact);
  const IndividualPoint* p = reinterpret_cast<const IndividualPoint*>(*v.points);
  EXPECT_FALSE(p[3].valid);
  EXPECT_FALSE(p[4].fullWindow);
  EXPECT_TRUE(IsMissing(p[4].movingRange));
  EXPECT_NEAR(p[5].movingRange, 0.4, 1e-12);
  ASSERT_EQ(v.individualsLimits.status, 0);
  EXPECT_TRUE(v.individualsLimits.upper.constant);
  EXPECT_REL(v.individualsLimits.upper.value, 11.11205284848, kExact);     // mean + 3 sigma
  EXPECT_REL(v.individualsLimits.lower.value, 9.15461381818667, kExact);   // mean - 3 sigma
  /* Moving ranges: MR-bar +/- 3 d3(2) sigma, the lower limit floored. */
  ASSERT_EQ(v.rangeLimits.status, 0);
  EXPECT_REL(v.rangeLimits.centre.value, 0.485714285714285, kExact);
  EXPECT_REL(v.rangeLimits.upper.value, 0.485714285714285 + 3 * 0.852502466427422 * 0.326239838382221, 1e-6);
  EXPECT_EQ(v.rangeLimits.lower.value, 0);
  EXPECT_EQ(v.cusumStatus, kPartNotComputed);  // not requested
  EXPECT_EQ(Parts(parts), (std::vector<UInt8>{1, 1, 1, 0, 0}));
}

TEST_F(QCChartTest, IndividualsSigmaFromRangesAndProbabilityLimits) {
  Handle rep = Rep(kChartIndividual, {{Column(kDoubleType, kIndividuals), kChartRoleValue}}, {1, 6}, [](void* s) {
    auto& c = *static_cast<QCIndividualChartSettings*>(s);
    c.variable.sigmaMethod = 1;
    c.common.limitMethod = kLimitProbability;
    c.common.limitParameter = 0.0027;
  });
  ASSERT_EQ(ComputeIndividuals(rep, NewParts(kIndividualsPartsBytes)), 0);
  const IndividualsResults& v = *IndividualsOf(R(rep).lentResults);
  const double sigma = 0.430453078077054;  // mean(mr)/d2(2)
  EXPECT_REL(v.sigma, sigma, 1e-6);
  EXPECT_TRUE(IsMissing(v.sigmaMultiplier));
  EXPECT_EQ(v.limitProbability, 0.0027);
  /* mean(v) + qnorm(1 - 0.0027/2) * sigma */
  EXPECT_REL(v.individualsLimits.upper.value, 10.1333333333333 + 2.99997699270339 * sigma, 1e-6);
  EXPECT_REL(v.individualsLimits.lower.value, 10.1333333333333 - 2.99997699270339 * sigma, 1e-6);
  /* Range limits are the percentage points of the range of 2 times sigma,
     not added to the centre: sqrt(2) * qnorm(0.00135 / 2, lower.tail = FALSE)
     and sqrt(2) * qnorm(0.5 + 0.5 * 0.00135). */
  EXPECT_REL(v.rangeLimits.upper.value, 4.53274281262933 * v.sigma, 1e-12);
  EXPECT_REL(v.rangeLimits.lower.value, 0.00239281384040477 * v.sigma, 1e-9);
}

TEST_F(QCChartTest, MovingRangeSpanOverAMissingValue) {
  /* Span 2 over 1, missing, 3, 4: only point 4 has a full window. */
  Handle rep = Rep(kChartIndividual, {{Column(kDoubleType, {1, kComputeNaN, 3, 4}), kChartRoleValue}}, {6});
  ASSERT_EQ(ComputeIndividuals(rep, NewParts(kIndividualsPartsBytes)), 0);
  const IndividualsResults& v = *IndividualsOf(R(rep).lentResults);
  EXPECT_EQ(v.meanRange, 1);
  const IndividualPoint* p = reinterpret_cast<const IndividualPoint*>(*v.points);
  EXPECT_EQ((std::vector<int>{p[0].fullWindow, p[1].fullWindow, p[2].fullWindow, p[3].fullWindow}),
            (std::vector<int>{0, 0, 0, 1}));
  /* Nothing to chart: the statistics exist, no line was made. */
  EXPECT_EQ(v.individualsLimits.status, kPartNotComputed);
}

TEST_F(QCChartTest, ExcludedRowsMakeNoPointMissingValuesKeepTheirs) {
  /* Row 3 excluded, row 5 missing: five points, the missing one fourth. */
  ObjectID x = Column(kDoubleType, {1, 2, 100, 3, kComputeNaN, 4});
  ASSERT_EQ(DataVariableSetInclusionVariable(x, Column(kShortType, {1, 1, 0, 1, 1, 1})), noErr);
  Handle rep = Rep(kChartIndividual, {{x, kChartRoleValue}}, {1});
  ASSERT_EQ(ComputeIndividuals(rep, NewParts(kIndividualsPartsBytes)), 0);
  const IndividualsResults& v = *IndividualsOf(R(rep).lentResults);
  EXPECT_EQ(v.pointCount, 5);
  EXPECT_EQ(v.missingCount, 1);
  EXPECT_EQ(v.mean, 2.5);
  const IndividualPoint* p = reinterpret_cast<const IndividualPoint*>(*v.points);
  EXPECT_EQ(p[2].value, 3);
  EXPECT_FALSE(p[3].valid);
  EXPECT_EQ(p[4].value, 4);

  /* The same in a c chart: the excluded row adds to no point. */
  ObjectID counts = Column(kDoubleType, {1, 2, 50, 3});
  ASSERT_EQ(DataVariableSetInclusionVariable(counts, Column(kShortType, {1, 1, 0, 1})), noErr);
  Handle att = Rep(kChartCU, {{counts, kChartRoleValue}}, {1});
  ASSERT_EQ(ComputeAttributeChart(att, NewParts(kAttributePartsBytes), kChartCU), 0);
  EXPECT_EQ(AttributesOf(R(att).lentResults)->pointCount, 3);
  EXPECT_EQ(AttributesOf(R(att).lentResults)->centre, 2);
}

TEST_F(QCChartTest, IndividualsFailuresDisposeTheRecord) {
  Handle rep = Rep(kChartIndividual, {{Column(kDoubleType, {kComputeNaN, kComputeNaN}), kChartRoleValue}}, {1});
  EXPECT_EQ(ComputeIndividuals(rep, NewParts(kIndividualsPartsBytes)), 404);
  EXPECT_EQ(R(rep).lentResults, nullptr);
}

TEST_F(QCChartTest, FixedLimitsAndVariableCentres) {
  /* A fixed upper limit below the mean is missing and marks the chart. */
  Handle rep = Rep(kChartIndividual, {{Column(kDoubleType, kIndividuals), kChartRoleValue}}, {1}, [](void* s) {
    auto& c = *static_cast<QCIndividualChartSettings*>(s);
    c.common.limitSpecs[0].upper = LimitSource{kLimitFixedValue, {9.0}};
  });
  ASSERT_EQ(ComputeIndividuals(rep, NewParts(kIndividualsPartsBytes)), 0);
  const IndividualsResults& v = *IndividualsOf(R(rep).lentResults);
  EXPECT_TRUE(v.individualsLimits.upper.constant);
  EXPECT_TRUE(IsMissing(v.individualsLimits.upper.value));
  EXPECT_TRUE(v.individualsLimitCrossed);

  /* A centre from a variable and a fixed upper limit of 10.3: above some
     centres only, so it becomes per point, missing where the centre is
     above it. A fixed distance stays the distance from each centre. */
  ObjectID centres = Column(kDoubleType, {10, 10, 10.5, 10, 10, 10, 10, 10, 10, 10});
  Handle rep2 = Rep(kChartIndividual, {{Column(kDoubleType, kIndividuals), kChartRoleValue}}, {1}, [&](void* s) {
    auto& c = *static_cast<QCIndividualChartSettings*>(s);
    c.common.limitSpecs[0].centre.kind = kLimitValueVariable;
    c.common.limitSpecs[0].centre.variable = centres;
    c.common.limitSpecs[0].upper = LimitSource{kLimitFixedValue, {10.3}};
    c.common.limitSpecs[0].lower = LimitSource{kLimitFixedDistance, {-0.5}};
  });
  ASSERT_EQ(ComputeIndividuals(rep2, NewParts(kIndividualsPartsBytes)), 0);
  const IndividualsResults& w = *IndividualsOf(R(rep2).lentResults);
  ASSERT_EQ(w.individualsLimits.status, 0);
  const std::vector<double> upper = Line(w.individualsLimits.upper, 10);
  ASSERT_EQ(upper.size(), 10u);
  EXPECT_FALSE(w.individualsLimits.upper.constant);
  EXPECT_EQ(upper[0], 10.3);
  EXPECT_TRUE(IsMissing(upper[2]));
  EXPECT_TRUE(w.individualsLimitCrossed);
  const std::vector<double> lower = Line(w.individualsLimits.lower, 10);
  EXPECT_DOUBLE_EQ(lower[2], 10.0);
  EXPECT_DOUBLE_EQ(lower[0], 9.5);

  /* An unset limit variable fails that chart only. */
  Handle rep3 = Rep(kChartIndividual, {{Column(kDoubleType, kIndividuals), kChartRoleValue}}, {1, 6}, [](void* s) {
    static_cast<QCIndividualChartSettings*>(s)->common.limitSpecs[0].upper.kind = kLimitValueVariable;
  });
  ASSERT_EQ(ComputeIndividuals(rep3, NewParts(kIndividualsPartsBytes)), 0);
  EXPECT_EQ(IndividualsOf(R(rep3).lentResults)->individualsLimits.status, kLineVariableUnusable);
  EXPECT_EQ(IndividualsOf(R(rep3).lentResults)->rangeLimits.status, 0);
}

/* g <- list(c(10.1, 9.8, 10.3, 10.0, 9.9), c(10.4, 10.2, 9.7, 10.0, 10.3),
             c(9.6, 10.1, 10.2, 9.9, 10.0)) */
const std::vector<double> kSubgroupValues = {10.1, 9.8, 10.3, 10.0, 9.9, 10.4, 10.2, 9.7,
                                             10.0, 10.3, 9.6, 10.1, 10.2, 9.9, 10.0};
const std::vector<double> kSubgroupLevels = {1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3};

TEST_F(QCChartTest, SubgroupsOfEqualSizes) {
  Handle rep = Rep(kChartSubgroup,
                   {{Column(kDoubleType, kSubgroupValues), kChartRoleValue},
                    {Nominal(kSubgroupLevels), kChartRoleGroup}},
                   {1, 6, 11});
  Handle parts = NewParts(kSubgroupPartsBytes);
  ASSERT_EQ(ComputeSubgroups(rep, parts), 0);
  const SubgroupResults& g = *SubgroupsOf(R(rep).lentResults);
  ASSERT_EQ(g.subgroupCount, 3);
  EXPECT_TRUE(g.equalSizes);
  EXPECT_EQ(g.subgroupSize, 5);
  EXPECT_REL(g.grandMean, 10.0333333333333, kExact);
  EXPECT_REL(g.standardDeviation, 0.228868854108532, kExact);
  /* sqrt(sum((n-1)*s^2)/sum(n-1))/c4(N-k+1) */
  const double sigma = 0.24089901454841;
  EXPECT_REL(g.sigma, sigma, kExact);
  const SubgroupStats* s = reinterpret_cast<const SubgroupStats*>(*g.subgroups);
  EXPECT_REL(s[1].mean, 10.12, kExact);
  EXPECT_REL(s[1].sd, 0.277488738510233, kExact);
  EXPECT_REL(s[1].range, 0.7, kExact);
  /* Every line is one value. */
  for (const ChartLimits* l : {&g.meanLimits, &g.rangeLimits, &g.sdLimits}) {
    EXPECT_EQ(l->status, 0);
    EXPECT_TRUE(l->centre.constant && l->upper.constant && l->lower.constant);
  }
  EXPECT_REL(g.meanLimits.upper.value, 10.3565332766791, kExact);  // grand + 3 sigma/sqrt(5)
  EXPECT_REL(g.meanLimits.lower.value, 9.71013338998756, kExact);
  EXPECT_REL(g.rangeLimits.centre.value, 0.560313991309624, 1e-6);  // d2(5) sigma
  EXPECT_REL(g.rangeLimits.upper.value, 1.18478345560948, 1e-6);    // (d2(5) + 3 d3(5)) sigma
  EXPECT_EQ(g.rangeLimits.lower.value, 0);
  EXPECT_REL(g.sdLimits.centre.value, 0.226441605449171, kExact);  // c4(5) sigma
  EXPECT_REL(g.sdLimits.upper.value, 0.473036031152538, kExact);   // (c4 + 3 sqrt(1-c4^2)) sigma
  EXPECT_EQ(g.sdLimits.lower.value, 0);
  EXPECT_REL(g.expectedRange, 0.560313991309624, 1e-6);
  EXPECT_EQ(Parts(parts), (std::vector<UInt8>{1, 1, 1, 1, 0, 0}));
}

TEST_F(QCChartTest, SubgroupsOfUnequalSizesGetTheirOwnLines) {
  std::vector<double> values = kSubgroupValues, levels = kSubgroupLevels;
  values.erase(values.begin() + 9);  // g2 loses 10.3
  levels.erase(levels.begin() + 9);
  Handle rep = Rep(kChartSubgroup,
                   {{Column(kDoubleType, values), kChartRoleValue}, {Nominal(levels), kChartRoleGroup}},
                   {1, 6, 11}, [](void* s) {
                     auto& c = *static_cast<QCSubgroupChartSettings*>(s);
                     c.common.tests.testMode = kTestsStandard;  // X-bar tests need equal sizes
                   });
  ASSERT_EQ(ComputeSubgroups(rep, NewParts(kSubgroupPartsBytes)), 0);
  const SubgroupResults& g = *SubgroupsOf(R(rep).lentResults);
  EXPECT_FALSE(g.equalSizes);
  EXPECT_EQ(g.subgroupSize, 5);
  EXPECT_REL(g.sigma, 0.24432470762276, kExact);
  EXPECT_TRUE(IsMissing(g.expectedRange));
  EXPECT_EQ(g.testStatus, kTestsNotPossible);
  const std::vector<double> upper = Line(g.meanLimits.upper, 3);
  ASSERT_FALSE(g.meanLimits.upper.constant);
  EXPECT_REL(upper[0], 10.3420817071821, kExact);
  EXPECT_REL(upper[1], 10.3807727757199, kExact);
  const std::vector<double> rCentre = Line(g.rangeLimits.centre, 3);
  ASSERT_FALSE(g.rangeLimits.centre.constant);
  EXPECT_REL(rCentre[0], 0.568281909995754, 1e-6);  // d2(5) sigma
  EXPECT_REL(rCentre[1], 0.503003674086526, 1e-6);  // d2(4) sigma
  EXPECT_REL(Line(g.rangeLimits.upper, 3)[1], 1.14788031984448, 1e-6);
  EXPECT_REL(Line(g.sdLimits.upper, 3)[1], 0.510088750778917, kExact);

  /* The weighted ranges: sum(R d2/d3)/sum(d2^2/d3). */
  Settings<QCSubgroupChartSettings>(rep).variable.sigmaMethod = 1;
  DisposeSubgroupResults(&R(rep).lentResults);
  ASSERT_EQ(ComputeSubgroups(rep, NewParts(kSubgroupPartsBytes)), 0);
  EXPECT_REL(SubgroupsOf(R(rep).lentResults)->sigma, 0.26523379219062, 1e-6);
}

TEST_F(QCChartTest, SubgroupProbabilityLimitsAndEmptyLevels) {
  Handle rep = Rep(kChartSubgroup,
                   {{Column(kDoubleType, kSubgroupValues), kChartRoleValue},
                    {Nominal(kSubgroupLevels), kChartRoleGroup}},
                   {6, 11}, [](void* s) {
                     auto& c = *static_cast<QCSubgroupChartSettings*>(s);
                     c.common.limitMethod = kLimitProbability;
                     c.common.limitParameter = 0.002;
                   });
  ASSERT_EQ(ComputeSubgroups(rep, NewParts(kSubgroupPartsBytes)), 0);
  const SubgroupResults& g = *SubgroupsOf(R(rep).lentResults);
  EXPECT_REL(g.sdLimits.upper.value, 0.51760822346714, 1e-9);     // sqrt(qchisq(0.999, 4)/4) sigma
  EXPECT_REL(g.rangeLimits.upper.value, 1.32103088192037, 2e-6);  // qtukey(0.999, 5, Inf) sigma
  EXPECT_EQ(g.meanLimits.status, kPartNotComputed);

  /* A row whose value is missing counts as missing; a subgroup without
     values is empty, its mean and limits missing. */
  Handle rep2 = Rep(kChartSubgroup,
                    {{Column(kDoubleType, {1, 2, 3, kComputeNaN, 5, 6}), kChartRoleValue},
                     {Nominal({1, 1, 1, 2, 3, 3}), kChartRoleGroup}},
                    {1, 6});
  ASSERT_EQ(ComputeSubgroups(rep2, NewParts(kSubgroupPartsBytes)), 0);
  const SubgroupResults& e = *SubgroupsOf(R(rep2).lentResults);
  ASSERT_EQ(e.subgroupCount, 3);
  EXPECT_EQ(e.missingCount, 1);
  EXPECT_EQ(e.nonEmptyCount, 2);
  EXPECT_FALSE(e.equalSizes);
  const SubgroupStats* s = reinterpret_cast<const SubgroupStats*>(*e.subgroups);
  EXPECT_TRUE(IsMissing(s[1].mean) && IsMissing(s[1].range));
  EXPECT_TRUE(IsMissing(Line(e.meanLimits.upper, 3)[1]));
  EXPECT_TRUE(IsMissing(Line(e.rangeLimits.centre, 3)[1]));
}

/* ---- Attribute charts ---- */

TEST_F(QCChartTest, CChartOfEqualSizes) {
  /* Counts summing to 25 over five points of size 5: u-bar 1. */
  Handle rep = Rep(kChartCU,
                   {{Column(kDoubleType, {3, 5, 4, 6, 7}), kChartRoleValue},
                    {Column(kDoubleType, {5, 5, 5, 5, 5}), kChartRoleSize}},
                   {1, 6});
  Handle parts = NewParts(kAttributePartsBytes);
  ASSERT_EQ(ComputeAttributeChart(rep, parts, kChartCU), 0);
  const AttributeResults& a = *AttributesOf(R(rep).lentResults);
  EXPECT_EQ(a.centre, 1);
  EXPECT_TRUE(a.equalSizes);
  const AttributeChart& c = a.charts[0];
  ASSERT_EQ(c.status, 0);
  EXPECT_TRUE(c.centre.constant && c.upper.constant && c.lower.constant);
  EXPECT_EQ(c.centre.value, 5);
  EXPECT_REL(c.upper.value, 11.7082039324994, kExact);  // 5 + 3*sqrt(5)
  EXPECT_EQ(c.lower.value, 0);
  EXPECT_REL(a.charts[1].upper.value, 2.34164078649987, kExact);  // 1 + 3*sqrt(1/5)
  EXPECT_EQ(Parts(parts), (std::vector<UInt8>{1, 1, 1}));

  Handle rep2 = Rep(kChartCU,
                    {{Column(kDoubleType, {8, 10, 9, 11, 12}), kChartRoleValue},
                     {Column(kDoubleType, {5, 5, 5, 5, 5}), kChartRoleSize}},
                    {1});
  ASSERT_EQ(ComputeAttributeChart(rep2, NewParts(kAttributePartsBytes), kChartCU), 0);
  EXPECT_REL(AttributesOf(R(rep2).lentResults)->charts[0].lower.value, 0.513167019494862, kExact);  // 10-3*sqrt(10)
  EXPECT_EQ(AttributesOf(R(rep2).lentResults)->charts[1].status, kPartNotComputed);
}

TEST_F(QCChartTest, PoissonProbabilityLimitsAreContinuousQuantiles) {
  Handle rep = Rep(kChartCU,
                   {{Column(kDoubleType, {3, 5, 4, 6, 7}), kChartRoleValue},
                    {Column(kDoubleType, {5, 5, 5, 5, 5}), kChartRoleSize}},
                   {1, 6}, [](void* s) {
                     auto& c = *static_cast<QCAttributeChartSettings*>(s);
                     c.common.limitMethod = kLimitProbability;
                     c.common.limitParameter = 0.002;
                   });
  ASSERT_EQ(ComputeAttributeChart(rep, NewParts(kAttributePartsBytes), kChartCU), 0);
  const AttributeResults& a = *AttributesOf(R(rep).lentResults);
  EXPECT_NEAR(a.charts[0].upper.value, 12.6683684335343, kBisected);      // pq(5, 0.999)
  EXPECT_EQ(a.charts[0].lower.value, 0);                                   // pgamma(5, 1, lower=F) > 0.001
  EXPECT_NEAR(a.charts[1].upper.value, 12.6683684335343 / 5, kBisected);  // pq(5, 0.999)/5

  /* u-bar 0 has no Poisson quantile: the limits are missing. */
  Handle rep2 = Rep(kChartCU,
                    {{Column(kDoubleType, {0, 0, 0}), kChartRoleValue},
                     {Column(kDoubleType, {5, 5, 5}), kChartRoleSize}},
                    {1}, [](void* s) {
                      auto& c = *static_cast<QCAttributeChartSettings*>(s);
                      c.common.limitMethod = kLimitProbability;
                      c.common.limitParameter = 0.002;
                    });
  ASSERT_EQ(ComputeAttributeChart(rep2, NewParts(kAttributePartsBytes), kChartCU), 0);
  EXPECT_TRUE(IsMissing(AttributesOf(R(rep2).lentResults)->charts[0].upper.value));
}

TEST_F(QCChartTest, PAndNPChartsOfUnequalSizes) {
  /* cnt <- c(2,3,1,4); sz <- c(50,60,40,50); pb <- sum(cnt)/sum(sz) */
  Handle rep = Rep(kChartPNP,
                   {{Column(kDoubleType, {2, 3, 1, 4}), kChartRoleValue},
                    {Column(kDoubleType, {50, 60, 40, 50}), kChartRoleSize}},
                   {1, 6});
  ASSERT_EQ(ComputeAttributeChart(rep, NewParts(kAttributePartsBytes), kChartPNP), 0);
  const AttributeResults& a = *AttributesOf(R(rep).lentResults);
  EXPECT_EQ(a.centre, 0.05);
  EXPECT_FALSE(a.equalSizes);
  EXPECT_EQ(a.totalSize, 200);
  const AttributeChart& p = a.charts[0];
  EXPECT_TRUE(p.centre.constant);
  EXPECT_FALSE(p.upper.constant);
  const std::vector<double> pu = Line(p.upper, 4);  // pb + 3*sqrt(pb*(1-pb)/sz)
  const double expectedP[] = {0.142466210044535, 0.134409715080671, 0.153380365640677, 0.142466210044535};
  for (int i = 0; i < 4; ++i) EXPECT_REL(pu[size_t(i)], expectedP[i], 1e-12) << i;
  EXPECT_EQ(Line(p.lower, 4), std::vector<double>(4, 0.0));
  const AttributeChart& np = a.charts[1];
  EXPECT_FALSE(np.centre.constant);
  EXPECT_EQ(Line(np.centre, 4), (std::vector<double>{2.5, 3, 2, 2.5}));  // sz*pb
  const std::vector<double> nu = Line(np.upper, 4);  // sz*pb + 3*sqrt(sz*pb*(1-pb))
  const double expectedNP[] = {7.12331050222673, 8.06458290484024, 6.13521462562707, 7.12331050222673};
  for (int i = 0; i < 4; ++i) EXPECT_REL(nu[size_t(i)], expectedNP[i], 1e-12) << i;
}

TEST_F(QCChartTest, BinomialProbabilityLimitsAndCaps) {
  Handle rep = Rep(kChartPNP,
                   {{Column(kDoubleType, {2, 3, 1, 4}), kChartRoleValue},
                    {Column(kDoubleType, {50, 50, 50, 50}), kChartRoleSize}},
                   {1, 6}, [](void* s) {
                     auto& c = *static_cast<QCAttributeChartSettings*>(s);
                     c.common.limitMethod = kLimitProbability;
                     c.common.limitParameter = 0.002;
                   });
  ASSERT_EQ(ComputeAttributeChart(rep, NewParts(kAttributePartsBytes), kChartPNP), 0);
  const AttributeResults& a = *AttributesOf(R(rep).lentResults);
  /* bq(q) = uniroot(function(x) 1 - pbeta(0.05, x, 51 - x) - q, ...)$root: the
     continuous binomial quantile, exact. 0.95^50 = 0.077 is above 0.001,
     so the lower root lies inside (0, 1), not at 0. */
  EXPECT_REL(a.charts[1].upper.value, 8.81230909482548, 1e-10);       // bq(0.999)
  EXPECT_REL(a.charts[0].upper.value, 8.81230909482548 / 50, 1e-10);  // bq(0.999) / 50
  EXPECT_REL(a.charts[1].lower.value, 0.0419563598751278, 1e-10);     // bq(0.001)
  EXPECT_REL(a.charts[0].lower.value, 0.0419563598751278 / 50, 1e-10);

  /* A standard p of 0.9 with k 3 puts the p chart's upper limit above 1
     and the np chart's above the size: both are capped. */
  Handle rep2 = Rep(kChartPNP,
                    {{Column(kDoubleType, {2, 3}), kChartRoleValue},
                     {Column(kDoubleType, {4, 4}), kChartRoleSize}},
                    {1, 6}, [](void* s) {
                      auto& c = *static_cast<QCAttributeChartSettings*>(s);
                      c.attribute.useStandardCentre = 1;
                      c.attribute.standardCentre = 0.9;
                    });
  ASSERT_EQ(ComputeAttributeChart(rep2, NewParts(kAttributePartsBytes), kChartPNP), 0);
  EXPECT_EQ(AttributesOf(R(rep2).lentResults)->charts[0].upper.value, 1);
  EXPECT_EQ(AttributesOf(R(rep2).lentResults)->charts[1].upper.value, 4);
}

TEST_F(QCChartTest, AttributeRowsThatMakeNoPoint) {
  /* p/np without sizes: every row has size 1, so a count of 2 is invalid;
     a missing count counts as missing; the rest are points in row order. */
  Handle rep = Rep(kChartPNP, {{Column(kDoubleType, {0, 1, 2, kComputeNaN, 1}), kChartRoleValue}}, {1});
  ASSERT_EQ(ComputeAttributeChart(rep, NewParts(kAttributePartsBytes), kChartPNP), 0);
  const AttributeResults& a = *AttributesOf(R(rep).lentResults);
  EXPECT_EQ(a.invalidRows, 1);
  EXPECT_EQ(a.missingRows, 1);
  EXPECT_EQ(a.pointCount, 3);
  EXPECT_NEAR(a.centre, 2.0 / 3, 1e-15);

  /* With subgroups: rows add into their level's point; a level without
     valid rows is an empty point with missing count and limits. */
  Handle rep2 = Rep(kChartCU,
                    {{Column(kDoubleType, {1, 2, 3, 4, 5}), kChartRoleValue},
                     {Column(kDoubleType, {2, 2, 0, 2, 2}), kChartRoleSize},
                     {Nominal({1, 1, 2, 3, 3}), kChartRoleGroup}},
                    {1});
  ASSERT_EQ(ComputeAttributeChart(rep2, NewParts(kAttributePartsBytes), kChartCU), 0);
  const AttributeResults& b = *AttributesOf(R(rep2).lentResults);
  ASSERT_EQ(b.pointCount, 3);
  EXPECT_EQ(b.invalidRows, 1);  // size 0 in a c/u chart
  const AttributePoint* p = reinterpret_cast<const AttributePoint*>(*b.points);
  EXPECT_EQ(p[0].size, 4);
  EXPECT_EQ(p[0].count, 3);
  EXPECT_EQ(p[1].size, 0);
  EXPECT_EQ(p[1].count, ReturnMissingLong());
  EXPECT_EQ(b.nonEmptyCount, 2);
  EXPECT_EQ(b.centre, 12.0 / 8);
  EXPECT_TRUE(IsMissing(Line(b.charts[0].centre, 3)[1]));
  EXPECT_TRUE(IsMissing(Line(b.charts[0].upper, 3)[1]));

  /* No valid row at all. */
  Handle rep3 = Rep(kChartCU, {{Column(kDoubleType, {-1, kComputeNaN}), kChartRoleValue}}, {1});
  EXPECT_EQ(ComputeAttributeChart(rep3, NewParts(kAttributePartsBytes), kChartCU), 404);
  EXPECT_EQ(R(rep3).lentResults, nullptr);
}

TEST_F(QCChartTest, AttributeTestsAndPartialRecomputation) {
  /* Nine counts above the centre after three below, equal sizes. */
  Handle rep = Rep(kChartCU,
                   {{Column(kDoubleType, {0, 0, 0, 3, 3, 3, 3, 3, 3, 3, 3, 3}), kChartRoleValue}}, {1, 6},
                   [](void* s) { static_cast<QCAttributeChartSettings*>(s)->common.tests.testMode = kTestsStandard; });
  ASSERT_EQ(ComputeAttributeChart(rep, NewParts(kAttributePartsBytes), kChartCU), 0);
  AttributeResults& a = *AttributesOf(R(rep).lentResults);
  ASSERT_EQ(a.charts[0].testStatus, 0);
  const UInt8* f = reinterpret_cast<const UInt8*>(*a.charts[0].testFlags);
  EXPECT_EQ(f[10], 0);
  EXPECT_EQ(f[11] & 0x40, 0x40);
  const Handle chart1Upper = a.charts[0].upper.perPoint;
  const double chart1Value = a.charts[0].upper.value;

  /* New parameters for chart 2 only: chart 1 keeps its lines and flags. */
  const UInt8 flags[3] = {0, 1, 0};
  ResyncAttributeResults(R(rep).lentResults, flags, 3);
  EXPECT_EQ(a.charts[1].status, kPartNotComputed);
  EXPECT_EQ(a.charts[0].testStatus, 0);
  Handle parts = NewParts(kAttributePartsBytes);
  ASSERT_EQ(ComputeAttributeChart(rep, parts, kChartCU), 0);
  EXPECT_EQ(Parts(parts), (std::vector<UInt8>{0, 0, 1}));
  EXPECT_EQ(a.charts[0].upper.perPoint, chart1Upper);
  EXPECT_EQ(a.charts[0].upper.value, chart1Value);
  EXPECT_EQ(a.charts[1].status, 0);

  /* Only the tests: both charts keep their lines and statuses. */
  const UInt8 tests[3] = {0, 0, 1};
  ResyncAttributeResults(R(rep).lentResults, tests, 3);
  EXPECT_EQ(a.charts[0].status, 0);
  EXPECT_EQ(a.charts[0].testStatus, kPartNotComputed);
  EXPECT_EQ(a.charts[0].testFlags, nullptr);
  EXPECT_EQ(a.charts[1].testStatus, kPartNotComputed);
}

TEST_F(QCChartTest, IndividualsResyncRedoesOnlyWhatItReset) {
  Handle rep = Rep(kChartIndividual, {{Column(kDoubleType, kIndividuals), kChartRoleValue}}, {1, 6, 11, 18},
                   [](void* s) {
                     auto& c = *static_cast<QCIndividualChartSettings*>(s);
                     c.variable.capabilitySettings = SpecLimits(true, true, false);
                   });
  ASSERT_EQ(ComputeIndividuals(rep, NewParts(kIndividualsPartsBytes)), 0);
  IndividualsResults& v = *IndividualsOf(R(rep).lentResults);
  EXPECT_EQ(v.cusumStatus == 0 || v.cusumStatus == kPartNothingToReport, true);
  EXPECT_EQ(v.capabilityStatus, 0);
  EXPECT_REL(v.capability.cp, 6 / (6 * 0.326239838382221), kExact);
  const UInt8 flags[5] = {0, 0, 1, 0, 0};
  ResyncIndividualsResults(R(rep).lentResults, flags, 5);
  EXPECT_EQ(v.rangeLimits.status, kPartNotComputed);
  EXPECT_EQ(v.individualsLimits.status, 0);
  Handle parts = NewParts(kIndividualsPartsBytes);
  ASSERT_EQ(ComputeIndividuals(rep, parts), 0);
  EXPECT_EQ(Parts(parts), (std::vector<UInt8>{0, 0, 1, 0, 0}));
  EXPECT_EQ(v.rangeLimits.status, 0);
}

TEST_F(QCChartTest, CapabilityCountsTheRowsBeyondTheLimits) {
  /* x <- c(7.2, 8.1, 9.5, 10.0, 10.4, 6.8, 3.9, 8.8, 7.7, 9.1); 10.0 sits
     on the limit and is not above it. */
  Handle rep = Rep(kChartIndividual,
                   {{Column(kDoubleType, {7.2, 8.1, 9.5, 10.0, 10.4, 6.8, 3.9, 8.8, 7.7, 9.1}), kChartRoleValue}},
                   {18}, [](void* s) {
                     auto& c = *static_cast<QCIndividualChartSettings*>(s);
                     c.variable.capabilitySettings = SpecLimits(true, true, true, 7.5);
                     c.variable.sigmaMethod = kSigmaSpecified;
                     c.variable.specifiedSigma = 1.2;
                   });
  ASSERT_EQ(ComputeIndividuals(rep, NewParts(kIndividualsPartsBytes)), 0);
  const IndividualsResults& v = *IndividualsOf(R(rep).lentResults);
  EXPECT_EQ(v.individualsLimits.status, kPartNotComputed);  // only capability was asked for
  const CapabilityIndices& c = v.capability;
  EXPECT_REL(c.cp, 0.833333333333333, kExact);   // (10-4)/(6*1.2)
  EXPECT_REL(c.cpu, 0.513888888888889, kExact);  // (10-m)/(3*1.2)
  EXPECT_REL(c.cpl, 1.15277777777778, kExact);   // (m-4)/(3*1.2)
  EXPECT_REL(c.k, 0.383333333333333, kExact);    // 2*abs(7-m)/6
  EXPECT_REL(c.cpm, 0.411833112911158, kExact);  // min(10-T,T-4)/(3*sqrt(s^2+n*(m-T)^2/(n-1)))
  EXPECT_REL(c.observedAbove, 10, kExact);
  EXPECT_REL(c.observedBelow, 10, kExact);
  EXPECT_REL(c.expectedAbove, 16.5607969395897, 1e-9);  // 100*pnorm((10-m)/s, lower.tail=FALSE)
  EXPECT_REL(c.expectedBelow, 1.46403433818985, 1e-9);  // 100*pnorm((4-m)/s)
}

TEST_F(QCChartTest, EachFamilyTestsInItsOwnSigmaUnit) {
  /* X-bar: sigma 2 over subgroups of 4 gives a unit of 1, so of means
     3.1 and 2.9 above the centre only the first is beyond 3 units. */
  Handle sub = Rep(kChartSubgroup, {}, {}, [](void* s) {
    static_cast<QCSubgroupChartSettings*>(s)->common.tests.testBits = 0x80;
  });
  Handle g = NewHandleClear(sizeof(SubgroupResults));
  SubgroupResults& r = *SubgroupsOf(g);
  r.sigma = 2;
  r.equalSizes = 1;
  r.subgroupCount = 3;
  r.subgroups = NewHandleClear(3 * sizeof(SubgroupStats));
  const double means[] = {10, 13.1, 12.9};
  for (int i = 0; i < 3; ++i) {
    reinterpret_cast<SubgroupStats*>(*r.subgroups)[i].mean = means[i];
    reinterpret_cast<SubgroupStats*>(*r.subgroups)[i].count = 4;
  }
  r.meanLimits.centre.constant = 1;
  r.meanLimits.centre.value = 10;
  R(sub).lentResults = g;
  ASSERT_EQ(RunSubgroupTests(sub), 0);
  const UInt8* f = reinterpret_cast<const UInt8*>(*r.testFlags);
  EXPECT_EQ((std::vector<int>{f[0], f[1], f[2]}), (std::vector<int>{0, 0x80, 0}));
  r.meanLimits.centre.constant = 0;  // a centre from a variable
  EXPECT_EQ(RunSubgroupTests(sub), kTestsNotPossible);

  /* u-bar 1 at size 4: the c chart's unit is sqrt(1 * 4) = 2, the u
     chart's sqrt(1 / 4) = 0.5; either way the second point is 3.5 units
     from its centre and the third 2.5. */
  Handle att = Rep(kChartCU, {}, {}, [](void* s) {
    static_cast<QCAttributeChartSettings*>(s)->common.tests.testBits = 0x80;
  });
  Handle h = NewHandleClear(sizeof(AttributeResults));
  AttributeResults& a = *AttributesOf(h);
  a.centre = 1;
  a.equalSizes = 1;
  a.pointCount = 3;
  a.points = NewHandleClear(3 * sizeof(AttributePoint));
  const AttributePoint pts[] = {{4, 4, 1.0, 0}, {4, 11, 2.75, 0}, {4, 9, 2.25, 0}};
  for (int i = 0; i < 3; ++i) reinterpret_cast<AttributePoint*>(*a.points)[i] = pts[i];
  InitAttributeChart(a.charts[0]);
  InitAttributeChart(a.charts[1]);
  a.charts[0].centre.constant = a.charts[1].centre.constant = 1;
  a.charts[0].centre.value = 4;
  a.charts[1].centre.value = 1;
  R(att).lentResults = h;
  ASSERT_EQ(RunAttributeTests(att, kChartCU, 1), 0);  // c: (11-4)/2 = 3.5 units; (9-4)/2 = 2.5
  const UInt8* c = reinterpret_cast<const UInt8*>(*a.charts[0].testFlags);
  EXPECT_EQ((std::vector<int>{c[0], c[1], c[2]}), (std::vector<int>{0, 0x80, 0}));
  ASSERT_EQ(RunAttributeTests(att, kChartCU, 2), 0);  // u: 1.75/0.5 = 3.5 units; 1.25/0.5 = 2.5
  const UInt8* u = reinterpret_cast<const UInt8*>(*a.charts[1].testFlags);
  EXPECT_EQ((std::vector<int>{u[0], u[1], u[2]}), (std::vector<int>{0, 0x80, 0}));
  a.equalSizes = 0;
  EXPECT_EQ(RunAttributeTests(att, kChartCU, 1), kTestsNotPossible);
  EXPECT_EQ(RunAttributeTests(att, kChartCU, 3), 0);  // no such chart: nothing done
}

TEST_F(QCChartTest, AFailedAllocationAnywhereLeavesAConsistentRecord) {
  /* The heap is let grow by a little more each time, so that every
     allocation of a whole computation fails once: the gathering's failures
     leave no record; the parts' failures leave their own status only. */
  for (ChartFamily family : {kChartIndividual, kChartSubgroup, kChartPNP}) {
    Handle rep = family == kChartIndividual
                     ? Rep(family, {{Column(kDoubleType, kIndividuals), kChartRoleValue}}, {1, 6, 11, 18},
                           [](void* s) {
                             auto& c = *static_cast<QCIndividualChartSettings*>(s);
                             c.common.tests.testMode = kTestsStandard;
                             c.variable.capabilitySettings = SpecLimits(true, true, false);
                           })
                 : family == kChartSubgroup
                     ? Rep(family,
                           {{Column(kDoubleType, kSubgroupValues), kChartRoleValue},
                            {Nominal(kSubgroupLevels), kChartRoleGroup}},
                           {1, 6, 11, 16},
                           [](void* s) { static_cast<QCSubgroupChartSettings*>(s)->common.tests.testMode = 1; })
                     : Rep(family,
                           {{Column(kDoubleType, {2, 3, 1, 4}), kChartRoleValue},
                            {Column(kDoubleType, {50, 60, 40, 50}), kChartRoleSize}},
                           {1, 6});
    Handle parts = NewParts(kSubgroupPartsBytes);
    OMStatus status = 402;
    for (size_t extra = 0; status != 0 && extra < 100000; extra += 8) {
      PlatformSetAllocationLimit(PlatformBytesInUse() + extra);
      status = family == kChartIndividual ? ComputeIndividuals(rep, parts)
               : family == kChartSubgroup ? ComputeSubgroups(rep, parts)
                                          : ComputeAttributeChart(rep, parts, family);
      PlatformSetAllocationLimit(SIZE_MAX);
      if (status != 0) {
        EXPECT_EQ(status, 402) << family << " " << extra;
        EXPECT_EQ(R(rep).lentResults, nullptr) << family << " " << extra;
      }
    }
    EXPECT_EQ(status, 0) << family;
    /* Parts that failed for memory are made at the next computation. */
    ASSERT_EQ(family == kChartIndividual ? ComputeIndividuals(rep, parts)
              : family == kChartSubgroup ? ComputeSubgroups(rep, parts)
                                         : ComputeAttributeChart(rep, parts, family),
              0);
    if (family == kChartIndividual) {
      const IndividualsResults& v = *IndividualsOf(R(rep).lentResults);
      EXPECT_EQ(v.rangeLimits.status, 0);
      EXPECT_TRUE(v.cusumStatus == 0 || v.cusumStatus == kPartNothingToReport);
    } else if (family == kChartSubgroup) {
      EXPECT_EQ(SubgroupsOf(R(rep).lentResults)->sdLimits.status, 0);
    } else {
      EXPECT_EQ(AttributesOf(R(rep).lentResults)->charts[1].status, 0);
    }
  }
}

TEST_F(QCChartTest, AFailedAllocationWhileReadingLeavesNoRecord) {
  Handle rep = Rep(kChartIndividual, {{Column(kDoubleType, kIndividuals), kChartRoleValue}}, {1, 6, 11},
                   [](void* s) { static_cast<QCIndividualChartSettings*>(s)->common.tests.testMode = 1; });
  ASSERT_EQ(ComputeIndividuals(rep, NewParts(kIndividualsPartsBytes)), 0);
  ASSERT_EQ(WriteIndividualsResults(stream_, R(rep).lentResults, true), kOMDone);
  const std::string bytes = StreamBytes();
  OMStatus status = -108;
  Handle back = nullptr;
  for (size_t extra = 0; status != kOMDone && extra < 100000; extra += 8) {
    ResetStream(bytes);
    PlatformSetAllocationLimit(PlatformBytesInUse() + extra);
    status = ReadIndividualsResults(stream_, &back);
    PlatformSetAllocationLimit(SIZE_MAX);
    if (status != kOMDone) {
      EXPECT_EQ(status, -108) << extra;
      EXPECT_EQ(back, nullptr) << extra;
    }
  }
  ASSERT_EQ(status, kOMDone);
  EXPECT_EQ(IndividualsOf(back)->pointCount, 10);
  DisposeIndividualsResults(&back);
}

TEST_F(QCChartTest, TheSharedResultSkeletonRunsTheEntries) {
  nbplugin::AnalysisClassDesc desc{};
  desc.nameID = 7202;
  desc.freeResults = DisposeIndividualsContents;
  auto run = [&](Handle rep, Handle results) {
    nbplugin::ComputeContext c{};
    c.desc = &desc;
    c.rep = rep;
    c.privateData = NewParts(kIndividualsPartsBytes);
    c.results = results;
    c.madeResults = results != nullptr && IndividualsOf(results)->pointCount == 0;
    const OMStatus status = nbplugin::RunInFailContext(c.fail, [&] { ComputeIndividualsChart(c); });
    return std::make_pair(status, c.results);
  };
  /* The skeleton's zeroed record gives way to a gathered one. */
  Handle rep = Rep(kChartIndividual, {{Column(kDoubleType, kIndividuals), kChartRoleValue}}, {1});
  auto [status, record] = run(rep, NewHandleClear(Size(ResultsRecordBytes(kChartIndividual))));
  ASSERT_EQ(status, 0);
  ASSERT_NE(IndividualsOf(record), nullptr);
  EXPECT_EQ(IndividualsOf(record)->pointCount, 10);
  EXPECT_EQ(IndividualsOf(record)->individualsLimits.status, 0);
  /* Kept and lent again on the next computation. */
  auto [again, same] = run(rep, record);
  EXPECT_EQ(again, 0);
  EXPECT_EQ(same, record);
  R(rep).lentResults = record;  // freed with the rep

  Handle empty = Rep(kChartIndividual, {{Column(kDoubleType, {kComputeNaN}), kChartRoleValue}}, {1});
  auto [failed, none] = run(empty, NewHandleClear(Size(ResultsRecordBytes(kChartIndividual))));
  EXPECT_EQ(failed, 404);
  EXPECT_EQ(none, nullptr);
}

TEST_F(QCChartTest, NewParametersResetTheFlaggedPartsOfAResult) {
  Handle rep = Rep(kChartSubgroup,
                   {{Column(kDoubleType, kSubgroupValues), kChartRoleValue},
                    {Nominal(kSubgroupLevels), kChartRoleGroup}},
                   {1, 6, 11, 16});
  ASSERT_EQ(ComputeSubgroups(rep, NewParts(kSubgroupPartsBytes)), 0);
  AnalysisResultData data{};
  data.result = Column(kDoubleType, {0});  // any object hears the change notice
  data.results = R(rep).lentResults;
  Handle resultData = NewHandle(sizeof data);
  *reinterpret_cast<AnalysisResultData*>(*resultData) = data;
  const SubgroupResults& g = *SubgroupsOf(data.results);
  /* The S chart and the cusum only. */
  UInt8 flags[6] = {0, 0, 0, 1, 1, 0};
  EXPECT_EQ(ResyncChartResult(kChartSubgroup, resultData, kUpdateNewParameters, reinterpret_cast<uintptr_t>(flags), rep),
            kOMDone);
  EXPECT_EQ(g.sdLimits.status, kPartNotComputed);
  EXPECT_EQ(g.cusumStatus, kPartNotComputed);
  EXPECT_EQ(g.cusum, nullptr);
  EXPECT_EQ(g.meanLimits.status, 0);
  EXPECT_EQ(g.rangeLimits.status, 0);
  /* Another kind changes nothing; without a record the analysis's status
     becomes 400. */
  UInt8 all[6] = {1, 1, 1, 1, 1, 1};
  ResyncChartResult(kChartSubgroup, resultData, kUpdateNewVariables, reinterpret_cast<uintptr_t>(all), rep);
  EXPECT_EQ(g.meanLimits.status, 0);
  reinterpret_cast<AnalysisResultData*>(*resultData)->results = nullptr;
  R(rep).status = 0;
  ResyncChartResult(kChartSubgroup, resultData, kUpdateNewParameters, reinterpret_cast<uintptr_t>(all), rep);
  EXPECT_EQ(R(rep).status, kAnalysisNoResults);
  DisposeHandle(resultData);
}

/* ---- Stored forms ---- */

TEST_F(QCChartTest, StoredRecordsReadBackWhole) {
  Handle ind = Rep(kChartIndividual, {{Column(kDoubleType, kIndividuals), kChartRoleValue}}, {1, 6, 11, 18},
                   [](void* s) { static_cast<QCIndividualChartSettings*>(s)->common.tests.testMode = kTestsStandard; });
  ASSERT_EQ(ComputeIndividuals(ind, NewParts(kIndividualsPartsBytes)), 0);
  ASSERT_EQ(WriteIndividualsResults(stream_, R(ind).lentResults, true), kOMDone);
  ResetStream(StreamBytes());
  Handle back = nullptr;
  ASSERT_EQ(ReadIndividualsResults(stream_, &back), kOMDone);
  ASSERT_NE(back, nullptr);
  const IndividualsResults& a = *IndividualsOf(R(ind).lentResults);
  const IndividualsResults& b = *IndividualsOf(back);
  EXPECT_EQ(b.pointCount, a.pointCount);
  EXPECT_EQ(b.sigma, a.sigma);
  EXPECT_EQ(b.cusumStatus, a.cusumStatus);
  EXPECT_EQ(b.capabilityStatus, kPartNotComputed);  // recomputed, never stored
  EXPECT_EQ(Line(b.rangeLimits.upper, 10), Line(a.rangeLimits.upper, 10));
  for (int i = 0; i < 10; ++i) {
    const IndividualPoint& pa = reinterpret_cast<const IndividualPoint*>(*a.points)[i];
    const IndividualPoint& pb = reinterpret_cast<const IndividualPoint*>(*b.points)[i];
    EXPECT_EQ(pb.valid, pa.valid) << i;
    EXPECT_EQ(pb.fullWindow, pa.fullWindow) << i;
    EXPECT_TRUE(pb.movingRange == pa.movingRange || (IsMissing(pb.movingRange) && IsMissing(pa.movingRange))) << i;
  }
  DisposeIndividualsResults(&back);

  Handle att = Rep(kChartPNP,
                   {{Column(kDoubleType, {2, 3, 1, 4}), kChartRoleValue},
                    {Column(kDoubleType, {50, 60, 40, 50}), kChartRoleSize}},
                   {1, 6});
  ASSERT_EQ(ComputeAttributeChart(att, NewParts(kAttributePartsBytes), kChartPNP), 0);
  /* A point of a cell of a split notes its level, as a subgroup does. */
  reinterpret_cast<AttributePoint*>(*AttributesOf(R(att).lentResults)->points)[2].level = 7;
  ResetStream("");
  ASSERT_EQ(WriteAttributeResults(stream_, R(att).lentResults, true), kOMDone);
  const std::string bytes = StreamBytes();
  /* Presence, an 86-byte head, four 24-byte points, then the charts:
     chart 1 (6 + constant centre 9 + two lines of 2 + 32) and chart 2
     (6 + three lines of 2 + 32). */
  EXPECT_EQ(bytes.size(), 1 + 86 + 4 * 24 + (6 + 9 + 2 * 34) + (6 + 3 * 34));
  ResetStream(bytes);
  ASSERT_EQ(ReadAttributeResults(stream_, &back), kOMDone);
  EXPECT_EQ(Line(AttributesOf(back)->charts[1].upper, 4), Line(AttributesOf(R(att).lentResults)->charts[1].upper, 4));
  const AttributePoint* points = reinterpret_cast<const AttributePoint*>(*AttributesOf(back)->points);
  EXPECT_EQ(points[0].level, 0);
  EXPECT_EQ(points[2].level, 7);
  DisposeAttributeResults(&back);

  Handle sub = Rep(kChartSubgroup,
                   {{Column(kDoubleType, kSubgroupValues), kChartRoleValue},
                    {Nominal(kSubgroupLevels), kChartRoleGroup}},
                   {1, 6, 11, 16});
  ASSERT_EQ(ComputeSubgroups(sub, NewParts(kSubgroupPartsBytes)), 0);
  /* A cell of a split notes the level each subgroup stands for; 0 (every
     level its own subgroup) is what a block stored before reads as. */
  reinterpret_cast<SubgroupStats*>(*SubgroupsOf(R(sub).lentResults)->subgroups)[1].level = 5;
  ResetStream("");
  ASSERT_EQ(WriteSubgroupResults(stream_, R(sub).lentResults, true), kOMDone);
  ResetStream(StreamBytes());
  ASSERT_EQ(ReadSubgroupResults(stream_, &back), kOMDone);
  EXPECT_EQ(SubgroupsOf(back)->sdLimits.upper.value, SubgroupsOf(R(sub).lentResults)->sdLimits.upper.value);
  EXPECT_EQ(SubgroupsOf(back)->subgroupCount, 3);
  const SubgroupStats* levels = reinterpret_cast<const SubgroupStats*>(*SubgroupsOf(back)->subgroups);
  EXPECT_EQ(levels[0].level, 0);
  EXPECT_EQ(levels[1].level, 5);
  DisposeSubgroupResults(&back);

  /* Results not to be stored: the single byte 0, read as no record. */
  ResetStream("");
  ASSERT_EQ(WriteSubgroupResults(stream_, R(sub).lentResults, false), kOMDone);
  EXPECT_EQ(StreamBytes(), std::string(1, '\0'));
  ResetStream(std::string(1, '\0'));
  EXPECT_EQ(ReadSubgroupResults(stream_, &back), kOMDone);
  EXPECT_EQ(back, nullptr);
}

TEST_F(QCChartTest, DamagedStoredRecordsAreRefused) {
  Handle att = Rep(kChartCU,
                   {{Column(kDoubleType, {0, 0, 0, 3, 3, 3, 3, 3, 3, 3, 3, 3}), kChartRoleValue}}, {1, 6},
                   [](void* s) { static_cast<QCAttributeChartSettings*>(s)->common.tests.testMode = kTestsStandard; });
  ASSERT_EQ(ComputeAttributeChart(att, NewParts(kAttributePartsBytes), kChartCU), 0);
  ASSERT_EQ(WriteAttributeResults(stream_, R(att).lentResults, true), kOMDone);
  const std::string good = StreamBytes();
  /* Offsets in the stream: the presence byte, then the head. */
  constexpr size_t kHead = 1;
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    OMStatus expected;
  };
  const Case cases[] = {
      {"another version", [](std::string& b) { b[kHead + 2] = 2; }, 7},
      {"negative point count", [](std::string& b) { b[kHead + 44 + 3] = char(0x80); }, 7},
      {"count beyond the bytes", [](std::string& b) { b[kHead + 44 + 2] = 0x10; }, 7},
      {"points missing", [](std::string& b) { b[kHead + 60] = 0; }, 7},
      /* Chart 1's flag-presence byte cleared while its test status is 0. */
      {"flags without their array", [](std::string& b) { b[kHead + 86 + 12 * 24 + 4] = 0; }, 7},
      {"truncated", [](std::string& b) { b.resize(b.size() - 5); }, -39},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    c.damage(bytes);
    ResetStream(bytes);
    Handle back = reinterpret_cast<Handle>(1);
    const OMStatus status = ReadAttributeResults(stream_, &back);
    if (c.expected == 7)
      EXPECT_EQ(status, 7) << c.name;
    else
      EXPECT_NE(status, kOMDone) << c.name;
    EXPECT_EQ(back, nullptr) << c.name;
  }
  /* Cut anywhere, the block is refused and nothing read stays. */
  for (size_t length = 1; length < good.size(); ++length) {
    ResetStream(good.substr(0, length));
    Handle back = reinterpret_cast<Handle>(1);
    EXPECT_NE(ReadAttributeResults(stream_, &back), kOMDone) << length;
    EXPECT_EQ(back, nullptr) << length;
  }
  ResetStream(good);
  Handle back = nullptr;
  EXPECT_EQ(ReadAttributeResults(stream_, &back), kOMDone);
  DisposeAttributeResults(&back);

  /* An individuals block whose version is the subgroups' is refused. */
  Handle ind = Rep(kChartIndividual, {{Column(kDoubleType, kIndividuals), kChartRoleValue}}, {1});
  ASSERT_EQ(ComputeIndividuals(ind, NewParts(kIndividualsPartsBytes)), 0);
  ResetStream("");
  ASSERT_EQ(WriteIndividualsResults(stream_, R(ind).lentResults, true), kOMDone);
  std::string bytes = StreamBytes();
  bytes[kHead + 2] = 3;  // 0x00020001 -> 0x00030001
  ResetStream(bytes);
  EXPECT_EQ(ReadIndividualsResults(stream_, &back), 7);
  EXPECT_EQ(back, nullptr);
}

}  // namespace
