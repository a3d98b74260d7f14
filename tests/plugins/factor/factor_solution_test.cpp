/*
** The solution pass on a record holding the correlation matrix of six
** columns of R's mtcars: the oblique solution's identities (it has no R
** routine), the solution without rotation and its score coefficients, a
** single factor, the row reflection, and a rotation that runs out of
** memory.
**
** Fixture: R = cor(mtcars[, c("mpg", "disp", "hp", "drat", "wt", "qsec")]),
** N = 32, printed with sprintf("%.17g", R).
*/
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/memory/memory.h"
#include "plugins/factor/factor_classes.h"
#include "plugins/factor/factor_compute.h"

namespace {

using factor::FactorResultRecord;
using factor::MatRef;

const std::vector<double> kSolutionR = {
    1, -0.84755137926247881, -0.77616837182658649, 0.6811719078067493, -0.8676593765172278, 0.41868403392177828,
    -0.84755137926247881, 1, 0.79094858636980647, -0.71021392716927023, 0.88797992205813792, -0.43369788081101385,
    -0.77616837182658649, 0.79094858636980647, 1, -0.44875911687291953, 0.65874788734475909, -0.70822338886195335,
    0.6811719078067493, -0.71021392716927023, -0.44875911687291953, 1, -0.71244064669737184, 0.091204759651183021,
    -0.8676593765172278, 0.88797992205813792, 0.65874788734475909, -0.71244064669737184, 1, -0.17471587871340485,
    0.41868403392177828, -0.43369788081101385, -0.70822338886195335, 0.091204759651183021, -0.17471587871340485, 1};

/* An AnalysisRep holding the settings and a record fresh from the setup
   pass, as the solution pass finds them. */
class Solution {
 public:
  explicit Solution(const factor::FactorSettings& s) {
    rep_ = NewHandleClear(AnalysisRepSize(1));
    Handle settings = factor::NewFactorSettings();
    *factor::SettingsOf(settings) = s;
    Handle record = nullptr;
    factor::NewFactorResultRecord(&record);
    MatrixHandle r = NewSizedMatrix(kMatExtended, kMatSymmetric, 6, 6);
    for (UInt32 i = 1; i <= 6; ++i)
      for (UInt32 j = 1; j <= i; ++j) MatRef(r, i, j) = kSolutionR[(i - 1) * 6 + (j - 1)];
    factor::RecordOf(record)->correlations = r;
    factor::RecordOf(record)->variableCount = 6;
    factor::RecordOf(record)->rowsUsed = 32;
    factor::RepOf(rep_)->parameters = settings;
    factor::RepOf(rep_)->lentResults = record;
  }
  ~Solution() {
    Handle record = factor::RepOf(rep_)->lentResults;
    factor::DisposeFactorResultRecord(&record);
    DisposeHandle(factor::RepOf(rep_)->parameters);
    DisposeHandle(rep_);
  }
  Solution(const Solution&) = delete;
  Solution& operator=(const Solution&) = delete;

  OMStatus Run() { return factor::ComputeFactorSolution(rep_); }
  const FactorResultRecord& r() const { return *factor::RecordOf(factor::RepOf(rep_)->lentResults); }

 private:
  Handle rep_;
};

factor::FactorSettings Settings(SInt32 method, SInt32 rotation, SInt32 rule = 0, SInt16 count = 0) {
  factor::FactorSettings s{};
  s.extractionMethod = method;
  s.priorCommunality = factor::kStartSmc;
  s.factorCountRule = rule;
  s.factorCount = count;
  s.rotation = rotation;
  return s;
}

double Elem(MatrixHandle m, UInt32 i, UInt32 j) { return MatRef(m, i, j); }

TEST(FactorOblique, PatternAxesCorrelationsAndSharesHoldTheirIdentities) {
  struct Case {
    const char* name;
    SInt32 method, rotation, rule;
    SInt16 count;
  } kCases[] = {
      {"components, varimax", factor::kPrincipalComponents, factor::kVarimax, 0, 0},
      {"components, quartimax, three factors", factor::kPrincipalComponents, factor::kQuartimax, 4, 3},
      {"principal axes, equamax, three factors", factor::kPrincipalAxes, factor::kEquamax, 4, 3},
      {"image, varimax", factor::kImage, factor::kVarimax, 1, 0},
      {"Harris, varimax", factor::kHarris, factor::kVarimax, 1, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Solution s(Settings(c.method, c.rotation, c.rule, c.count));
    ASSERT_EQ(s.Run(), 0);
    const FactorResultRecord& r = s.r();
    ASSERT_EQ(r.rotationStatus, 0);
    const UInt32 k = UInt32(r.factorsRetained);
    ASSERT_GE(k, 1u);
    /* P' Phi P = A0' A0 element by element. */
    for (UInt32 a = 1; a <= 6; ++a) {
      for (UInt32 b = 1; b <= 6; ++b) {
        double common = 0.0, reproduced = 0.0;
        for (UInt32 j = 1; j <= k; ++j) common += Elem(r.canonicalLoadings, j, a) * Elem(r.canonicalLoadings, j, b);
        for (UInt32 c1 = 1; c1 <= k; ++c1)
          for (UInt32 c2 = 1; c2 <= k; ++c2)
            reproduced += Elem(r.obliquePattern, c1, a) * Elem(r.factorCorrelations, c1, c2) * Elem(r.obliquePattern, c2, b);
        EXPECT_NEAR(reproduced, common, 1e-10) << a << "," << b;
      }
    }
    double direct = 0.0, joint = 0.0, total = 0.0, orthogonal = 0.0;
    for (UInt32 c1 = 1; c1 <= k; ++c1) {
      double length = 0.0, sum = 0.0;
      for (UInt32 j = 1; j <= k; ++j) length += Elem(r.obliqueAxes, c1, j) * Elem(r.obliqueAxes, c1, j);
      for (UInt32 i = 1; i <= 6; ++i) sum += Elem(r.obliquePattern, c1, i);
      EXPECT_NEAR(length, 1.0, 1e-12);
      EXPECT_GE(sum, 0.0);
      EXPECT_NEAR(Elem(r.factorCorrelations, c1, c1), 1.0, 1e-12);
      direct += Elem(r.obliqueDirectShare, c1, 1);
      joint += Elem(r.obliqueJointShare, c1, 1);
      total += Elem(r.obliqueTotalShare, c1, 1);
      orthogonal += Elem(r.orthogonalVarianceShare, c1, 1);
    }
    EXPECT_NEAR(direct + joint, 1.0, 1e-12);
    EXPECT_NEAR(total, 1.0, 1e-12);
    EXPECT_NEAR(orthogonal, 1.0, 1e-12);
    /* The score coefficients reproduce the pattern: B R = P. */
    for (UInt32 c1 = 1; c1 <= k; ++c1) {
      for (UInt32 i = 1; i <= 6; ++i) {
        double br = 0.0;
        for (UInt32 t = 1; t <= 6; ++t) br += Elem(r.scoreCoefficients, c1, t) * kSolutionR[(t - 1) * 6 + (i - 1)];
        EXPECT_NEAR(br, Elem(r.obliquePattern, c1, i), 1e-9);
      }
    }
  }
}

TEST(FactorOblique, TwoFactorReferenceStructureScalesThePattern) {
  /* With two factors diag(Phi^-1) is 1 / (1 - phi^2). */
  Solution s(Settings(factor::kPrincipalComponents, factor::kVarimax));
  ASSERT_EQ(s.Run(), 0);
  const FactorResultRecord& r = s.r();
  ASSERT_EQ(r.factorsRetained, 2);
  const double phi = Elem(r.factorCorrelations, 2, 1);
  EXPECT_GT(std::fabs(phi), 1e-6) << "the solution should be oblique";
  for (UInt32 c = 1; c <= 2; ++c)
    for (UInt32 i = 1; i <= 6; ++i)
      EXPECT_NEAR(Elem(r.referenceStructure, c, i), Elem(r.obliquePattern, c, i) * std::sqrt(1.0 - phi * phi), 1e-12);
}

TEST(FactorOblique, OneFactorIsItsOrthogonalSolution) {
  /* Rule 4 with no count asks for one factor. */
  Solution s(Settings(factor::kPrincipalComponents, factor::kVarimax, 4, 0));
  ASSERT_EQ(s.Run(), 0);
  const FactorResultRecord& r = s.r();
  EXPECT_EQ(r.factorsAsked, 1);
  ASSERT_EQ(r.factorsRetained, 1);
  EXPECT_DOUBLE_EQ(Elem(r.factorCorrelations, 1, 1), 1.0);
  EXPECT_DOUBLE_EQ(Elem(r.obliqueDirectShare, 1, 1), 1.0);
  EXPECT_DOUBLE_EQ(Elem(r.obliqueJointShare, 1, 1), 0.0);
  for (UInt32 i = 1; i <= 6; ++i) EXPECT_NEAR(Elem(r.obliquePattern, 1, i), Elem(r.orthogonalLoadings, 1, i), 1e-12);
}

TEST(FactorOblique, PowersOfZeroGiveTheOrthogonalSolution) {
  /* Canonical scales of 1 leave nothing to gain from a power: the common
     search stops at 0, no factor's search evaluates a trial, and P is T A0
     up to row signs with uncorrelated factors. */
  Handle record = nullptr;
  ASSERT_EQ(factor::NewFactorResultRecord(&record), 0);
  factor::RecordOf(record)->variableCount = 4;
  factor::RecordOf(record)->factorsRetained = 2;
  ASSERT_EQ(factor::NewRotationMatrices(record), 0);
  const double c = std::cos(0.5), s = std::sin(0.5);
  MatrixHandle t = factor::RecordOf(record)->rotationMatrix;
  MatRef(t, 1, 1) = c;
  MatRef(t, 1, 2) = s;
  MatRef(t, 2, 1) = -s;
  MatRef(t, 2, 2) = c;
  MatrixHandle e = NewConstantMatrix(kMatExtended, kMatFull, 2, 1, 1.0);
  MatrixHandle v = NewSizedMatrix(kMatExtended, kMatFull, 2, 4);
  const double rows[2][4] = {{0.5, 0.5, 0.5, 0.5}, {0.5, -0.5, 0.5, -0.5}};
  for (UInt32 j = 1; j <= 2; ++j)
    for (UInt32 i = 1; i <= 4; ++i) MatRef(v, j, i) = rows[j - 1][i - 1];
  ASSERT_EQ(factor::ObliqueRotation(4, 2, record, v, e), 0);
  const FactorResultRecord& r = *factor::RecordOf(record);
  EXPECT_NEAR(Elem(r.factorCorrelations, 2, 1), 0.0, 1e-15);
  for (UInt32 a = 1; a <= 2; ++a) {
    double sign = 0.0;
    for (UInt32 i = 1; i <= 4; ++i) {
      const double rotated = Elem(t, a, 1) * rows[0][i - 1] + Elem(t, a, 2) * rows[1][i - 1];
      if (sign == 0.0 && std::fabs(rotated) > 1e-9) sign = Elem(r.obliquePattern, a, i) / rotated > 0 ? 1.0 : -1.0;
      EXPECT_NEAR(Elem(r.obliquePattern, a, i), sign * rotated, 1e-15) << a << "," << i;
      EXPECT_NEAR(Elem(r.referenceStructure, a, i), Elem(r.obliquePattern, a, i), 1e-15);
    }
    for (UInt32 j = 1; j <= 2; ++j) EXPECT_NEAR(Elem(r.obliqueAxes, a, j), Elem(t, a, j), 1e-15);
    EXPECT_NEAR(Elem(r.obliqueJointShare, a, 1), 0.0, 1e-15);
  }
  KillMatrix(&e);
  KillMatrix(&v);
  factor::DisposeFactorResultRecord(&record);
}

TEST(FactorSolution, WithoutRotationTheScoreCoefficientsFollowTheShownLoadings) {
  /* For principal components B L' = L R^-1 L' = I; a factor whose loadings were
     reflected must keep +1, not -1, so its scores rise with the
     loadings shown. The same R with variables turned over (D R D) makes
     the decomposition come out with the other signs. */
  bool reflected = false;
  for (bool turned : {false, true}) {
    SCOPED_TRACE(turned ? "turned" : "as is");
    Solution s(Settings(factor::kPrincipalComponents, factor::kNoRotation));
    if (turned) {
      MatrixHandle r = s.r().correlations;
      const double d[6] = {1, -1, -1, 1, -1, 1};
      for (UInt32 i = 1; i <= 6; ++i)
        for (UInt32 j = 1; j <= i; ++j) MatRef(r, i, j) *= d[i - 1] * d[j - 1];
    }
    ASSERT_EQ(s.Run(), 0);
    const FactorResultRecord& r = s.r();
    EXPECT_EQ(r.rotationStatus, factor::kNotRotated);
    EXPECT_EQ(r.orthogonalLoadings, nullptr);
    EXPECT_EQ(r.rotationMatrix, nullptr);
    EXPECT_EQ(r.orthogonalScoreCoefficients, nullptr);
    const UInt32 k = UInt32(r.factorsRetained);
    ASSERT_EQ(k, 2u);
    for (UInt32 a = 1; a <= k; ++a) {
      double cubes = 0.0;
      for (UInt32 i = 1; i <= 6; ++i) cubes += std::pow(Elem(r.unrotatedLoadings, a, i), 3);
      EXPECT_GE(cubes, 0.0);
      /* The eigenvectors keep the decomposition's signs. */
      reflected = reflected || Elem(r.unrotatedLoadings, a, 1) * Elem(r.eigenvectors, a, 1) < 0.0;
      for (UInt32 b = 1; b <= k; ++b) {
        double v = 0.0;
        for (UInt32 t = 1; t <= 6; ++t) v += Elem(r.scoreCoefficients, a, t) * Elem(r.unrotatedLoadings, b, t);
        EXPECT_NEAR(v, a == b ? 1.0 : 0.0, 1e-9) << a << "," << b;
      }
    }
  }
  EXPECT_TRUE(reflected) << "no factor was reflected, so nothing was tried";
}

TEST(FactorSolution, ReflectionByTheSumOfCubes) {
  MatrixHandle m = NewSizedMatrix(kMatExtended, kMatFull, 3, 3);
  const double rows[3][3] = {{-0.9, 0.5, 0.5}, {0.2, -0.1, 0.0}, {1.0, -1.0, 0.0}};
  for (UInt32 j = 1; j <= 3; ++j)
    for (UInt32 i = 1; i <= 3; ++i) MatRef(m, j, i) = rows[j - 1][i - 1];
  ASSERT_EQ(factor::ReflectSolution(m), 0);
  /* -0.729 + 0.25 < 0 turns; 0.008 - 0.001 > 0 stays; a zero sum stays. */
  EXPECT_DOUBLE_EQ(Elem(m, 1, 1), 0.9);
  EXPECT_DOUBLE_EQ(Elem(m, 1, 2), -0.5);
  EXPECT_DOUBLE_EQ(Elem(m, 2, 1), 0.2);
  EXPECT_DOUBLE_EQ(Elem(m, 3, 1), 1.0);
  EXPECT_EQ(factor::ReflectSolution(nullptr), 0);
  KillMatrix(&m);
}

TEST(FactorSolution, ARotationShortOfMemoryKeepsTheUnrotatedSolution) {
  /* Each run is given a little more memory; runs that get through the
     extraction but not the rotation must succeed with 402 kept in
     rotationStatus and nothing rotated. */
  bool seen = false;
  for (size_t extra = 0; extra < 64 * 1024 && !seen; extra += 256) {
    Solution s(Settings(factor::kPrincipalComponents, factor::kVarimax));
    const size_t before = PlatformBytesInUse();
    PlatformSetAllocationLimit(before + extra);
    const OMStatus status = s.Run();
    PlatformSetAllocationLimit(SIZE_MAX);
    if (status == kAnalysisNoMemory) continue;
    ASSERT_EQ(status, 0);
    if (s.r().rotationStatus == 0) break;
    EXPECT_EQ(s.r().rotationStatus, kAnalysisNoMemory);
    EXPECT_EQ(s.r().orthogonalLoadings, nullptr);
    EXPECT_EQ(s.r().obliquePattern, nullptr);
    EXPECT_EQ(s.r().scoreCoefficients, nullptr);
    EXPECT_NE(s.r().unrotatedLoadings, nullptr);
    seen = true;
  }
  EXPECT_TRUE(seen);
}

}  // namespace
