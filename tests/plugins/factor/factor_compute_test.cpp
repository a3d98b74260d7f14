/*
** The factor computation on matrices against R: partial correlations,
** squared multiple correlations and sampling adequacy from the inverse of a
** correlation matrix; the retention rules; the orthomax family up to factor
** order and sign; and the guarded cases of the rotation.
**
** Fixture: R = cor(mtcars[, c("mpg", "disp", "hp", "drat", "wt", "qsec")])
** in R 4 (Debian), printed with sprintf("%.17g", t(R)).
*/
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "matrix.h"
#include "plugins/factor/factor_compute.h"

namespace {

using factor::MatRef;

constexpr double kTight = 1e-9;
constexpr double kRotation = 1e-4;

const std::vector<double> kR = {
    1, -0.84755137926247881, -0.77616837182658649, 0.6811719078067493, -0.8676593765172278, 0.41868403392177828,
    -0.84755137926247881, 1, 0.79094858636980647, -0.71021392716927023, 0.88797992205813792, -0.43369788081101385,
    -0.77616837182658649, 0.79094858636980647, 1, -0.44875911687291953, 0.65874788734475909, -0.70822338886195335,
    0.6811719078067493, -0.71021392716927023, -0.44875911687291953, 1, -0.71244064669737184, 0.091204759651183021,
    -0.8676593765172278, 0.88797992205813792, 0.65874788734475909, -0.71244064669737184, 1, -0.17471587871340485,
    0.41868403392177828, -0.43369788081101385, -0.70822338886195335, 0.091204759651183021, -0.17471587871340485, 1};

/* A matrix owned for the length of a test. */
struct Mat {
  MatrixHandle h;
  Mat(UInt32 rows, UInt32 columns, UInt32 kind = kMatFull) : h(NewSizedMatrix(kMatExtended, kind, rows, columns)) {}
  ~Mat() { KillMatrix(&h); }
  double& operator()(UInt32 i, UInt32 j) { return MatRef(h, i, j); }
};

void Fill(Mat& m, const std::vector<double>& rowMajor, UInt32 columns) {
  for (size_t n = 0; n < rowMajor.size(); ++n) m(UInt32(n / columns + 1), UInt32(n % columns + 1)) = rowMajor[n];
}

/* Loadings come from R as a p x k matrix, printed row by row; ours are
   k x p. */
void FillTransposed(Mat& m, const std::vector<double>& pByK, UInt32 k) {
  for (size_t n = 0; n < pByK.size(); ++n) m(UInt32(n % k + 1), UInt32(n / k + 1)) = pByK[n];
}

TEST(FactorDiagnostics, PartialCorrelationsSmcAndAdequacyMatchR) {
  /* Ri <- solve(R); P <- -cov2cor(Ri); diag(P) <- 1 - 1/diag(Ri)
     R0 <- R; diag(R0) <- 0; Q <- -cov2cor(Ri); diag(Q) <- 0
     a <- colSums(R0^2); b <- colSums(Q^2); a/(a+b); sum(a)/(sum(a)+sum(b)); det(R) */
  const std::vector<double> partial = {
      0.84891473873882695, 0.1510877892320393, -0.25554335714929532, 0.28901624835576911, -0.56886234942290848,
      0.26364118881113185, 0.15108778923203922, 0.89274651559088258, 0.26028879862640497, -0.37626819969843295,
      0.65452750682909233, -0.33977502356035155, -0.25554335714929538, 0.26028879862640497, 0.82031380278004185,
      0.14985614918306386, 0.083423247817291518, -0.55375617659798504, 0.28901624835576928, -0.376268199698433,
      0.14985614918306397, 0.6053684800870216, 0.072413536796670105, -0.20155443306672291, -0.56886234942290848,
      0.65452750682909244, 0.083423247817291699, 0.072413536796670161, 0.90354684972737986, 0.56466426622904997,
      0.26364118881113185, -0.33977502356035139, -0.55375617659798526, -0.20155443306672294, 0.56466426622904975,
      0.70848652188564287};
  const std::vector<double> msa = {0.82769153782829274, 0.78449932330050343, 0.83447283498057134,
                                   0.85173465710052099, 0.69885289642234771, 0.51502803494101879};
  {
    Mat r(6, 6, kMatSymmetric), inverse(6, 6, kMatSymmetric), adequacy(6, 1), smc(6, 1);
    Fill(r, kR, 6);
    MatrixHandle target = inverse.h;
    double det = 0.0;
    SymInverse(r.h, &target, &det);
    ASSERT_EQ(MatError(), kMatNoError);
    inverse.h = target;
    EXPECT_NEAR(det, 0.0016047065612191658, 0.0016047065612191658 * kTight);
    double overall = 0.0;
    ASSERT_EQ(factor::ComputePartialCorrelations(inverse.h, r.h, &overall, adequacy.h, smc.h), 0);
    for (UInt32 i = 1; i <= 6; ++i) {
      EXPECT_NEAR(smc(i, 1), partial[(i - 1) * 7], kTight) << i;
      EXPECT_NEAR(adequacy(i, 1), msa[i - 1], kTight) << i;
      for (UInt32 j = 1; j <= 6; ++j) EXPECT_NEAR(inverse(i, j), partial[(i - 1) * 6 + (j - 1)], kTight) << i << "," << j;
    }
    EXPECT_NEAR(overall, 0.76310364610486148, kTight);
    /* R itself is only read. */
    EXPECT_EQ(r(2, 1), kR[6]);
    EXPECT_EQ(r(1, 1), 1.0);
  }
}

TEST(FactorDiagnostics, SphericityChiSquare) {
  /* chi <- -N * log(det); pchisq(chi, p*(p+1)/2 - 1, lower.tail = FALSE),
     with det(cor(x)) of the fixture's 32 rows, and determinants 0.5 and 0.9. */
  struct Case {
    SInt16 p;
    SInt32 n;
    double det, chi, df, prob;
  };
  const Case cases[] = {
      {6, 32, 0.0016047065612191658, 205.91405974451351, 20, 7.5816758837267531e-33},
      {3, 32, 0.5, 22.18070977791825, 5, 0.00048375794310174933},
      {4, 10, 0.9, 1.0536051565782629, 9, 0.999303710275803},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p);
    double chi = 0, df = 0, prob = 0;
    factor::ComputeSphericity(c.p, c.n, c.det, &chi, &df, &prob);
    EXPECT_NEAR(chi, c.chi, std::fabs(c.chi) * kTight);
    EXPECT_EQ(df, c.df);
    EXPECT_NEAR(prob, c.prob, 1e-6);
  }
}

TEST(FactorDiagnostics, UncorrelatedVariableHasNoAdequacyAndNoNegativeSmc) {
  /* Variable 3 correlates with nothing: a = b = 0 gives 0/0; the identity
     block has no partial correlation, and every SMC is at least 0. */
  Mat r(3, 3), inverse(3, 3), adequacy(3, 1), smc(3, 1);
  Fill(r, {1, 0.5, 0, 0.5, 1, 0, 0, 0, 1}, 3);
  Fill(inverse, {4.0 / 3, -2.0 / 3, 0, -2.0 / 3, 4.0 / 3, 0, 0, 0, 1}, 3);
  double overall = 0.0;
  ASSERT_EQ(factor::ComputePartialCorrelations(inverse.h, r.h, &overall, adequacy.h, smc.h), 0);
  EXPECT_TRUE(std::isnan(adequacy(3, 1)));
  EXPECT_NEAR(adequacy(1, 1), 0.5, kTight); /* a = 0.25, b = 0.25 */
  EXPECT_NEAR(overall, 0.5, kTight);
  EXPECT_NEAR(inverse(1, 2), 0.5, kTight);
  EXPECT_NEAR(smc(1, 1), 0.25, kTight);
  EXPECT_EQ(smc(3, 1), 0.0);
}

TEST(FactorExtraction, RetentionRules) {
  struct Case {
    const char* name;
    SInt16 p, rule;
    std::vector<double> eigenvalues;
    SInt16 expected;
  };
  const Case cases[] = {
      {"curvature keeps two plus two", 8, factor::kRuleCurvature, {3.0, 1.2, 0.5, 0.3}, 4},
      {"curvature capped at n", 6, factor::kRuleCurvature, {3.0, 2.0, 0.5}, 3},
      {"eigenvalue one", 6, factor::kRuleEigenvalueOne, {4.19, 1.15, 0.33}, 2},
      {"none above one still keeps one", 6, factor::kRuleEigenvalueOne, {0.9, 0.8, 0.7}, 1},
      /* shares before each: 0, 0.698, 0.89: the first two are below 0.75 */
      {"share", 6, factor::kRuleShare, {4.19, 1.15, 0.33}, 2},
      /* shares before each: 0, 0.375, 0.6, 0.8 */
      {"eigenvalue or share", 4, factor::kRuleEigenOrShare, {1.5, 0.9, 0.8, 0.8}, 3},
      {"count keeps n", 6, factor::kRuleCount, {0.2, 0.1, 0.05}, 3},
      {"one pair", 6, factor::kRuleEigenvalueOne, {0.2}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mat values(UInt32(c.eigenvalues.size()), 1);
    Fill(values, c.eigenvalues, 1);
    SInt16 k = -1;
    ASSERT_EQ(factor::CountRetainedFactors(c.p, c.rule, SInt16(c.eigenvalues.size()), values.h, &k), 0);
    EXPECT_EQ(k, c.expected);
  }
}

TEST(FactorExtraction, PrincipalComponentLoadingsAndCommunalitiesMatchR) {
  /* e <- eigen(R); L <- e$vectors[, 1:2] %*% diag(sqrt(e$values[1:2])); rowSums(L^2) */
  const std::vector<double> expected = {
      0.93860997244031585, -0.06287142606895875, -0.9536541714482567, 0.064989645110379302,
      -0.87142928579160883, -0.38732125809673501, 0.7511938747500907, -0.4677369088082502,
      -0.89754949279750296, 0.32095126970360638, 0.51737335518124306, 0.81739241560578157};
  Mat r(6, 6, kMatSymmetric), values(6, 1), vectors(2, 6), loadings(2, 6), h(6, 1);
  Fill(r, kR, 6);
  Eigen(r.h, values.h, vectors.h, 2);
  ASSERT_EQ(MatError(), kMatNoError);
  EXPECT_NEAR(values(1, 1), 4.1873964773549517, kTight);
  EXPECT_NEAR(values(2, 1), 1.1481121216368644, kTight);
  ASSERT_EQ(factor::LoadingsFromEigenvectors(6, 2, loadings.h, vectors.h, values.h), 0);
  ASSERT_EQ(factor::ComputeCommunalities(loadings.h, h.h), 0);
  for (UInt32 j = 1; j <= 2; ++j) {
    /* eigenvectors carry no fixed sign */
    const double sign = loadings(j, 1) * expected[j - 1] < 0 ? -1.0 : 1.0;
    for (UInt32 i = 1; i <= 6; ++i) EXPECT_NEAR(sign * loadings(j, i), expected[(i - 1) * 2 + (j - 1)], kTight);
  }
  for (UInt32 i = 1; i <= 6; ++i) {
    const double a = expected[(i - 1) * 2], b = expected[(i - 1) * 2 + 1];
    EXPECT_NEAR(h(i, 1), a * a + b * b, kTight) << i;
  }
}

TEST(FactorExtraction, IteratedPrincipalAxesMatchR) {
  /* The iteration by hand, prior = 1 - 1/diag(solve(R)) or 1:
       W <- R; diag(W) <- prior; e <- eigen(W, symmetric = TRUE)
       prev <- 0; cur <- p; it <- 1; lim <- 2*k*p
       while (abs(cur - prev) > 0.001 && it < lim) {
         L <- e$vectors[, 1:k, drop = FALSE] %*% diag(sqrt(e$values[1:k]), k)
         prev <- cur; cur <- sum(t(apply(L^2, 1, cumsum)))
         W <- R; diag(W) <- rowSums(L^2); e <- eigen(W, symmetric = TRUE); it <- it + 1 }
       e$vectors[, 1:k, drop = FALSE] %*% diag(sqrt(e$values[1:k]), k)
     with k <- sum(e$values[1:3] >= 1) from the first W (rule 1), or 2. */
  struct Case {
    const char* name;
    SInt16 prior, rule, m, k, iterations;
    std::vector<double> loadings; /* p x k */
    double lastEigenvalue;
  };
  const Case cases[] = {
      {"squared multiple correlations, eigenvalue one", 1, factor::kRuleEigenvalueOne, 3, 1, 12,
       {0.94144223255869808, -0.96871642109257483, -0.82710678591205355, 0.68213483649454831, -0.88107448270193356,
        0.43095695251611066},
       3.9361546911911782},
      {"ones, two factors", 3, factor::kRuleCount, 2, 2, 24,
       {0.92331769366513716, -0.080058337633589466, -0.94969284249897024, 0.084449635276231019, -0.85865710897440095,
        -0.34140634816414622, 0.68935766143079857, -0.34225968230726411, -0.89633202175094828, 0.34878627805938356,
        0.51736636390544954, 0.79158054809308365},
       0.99549269490465397},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mat r(6, 6, kMatSymmetric), inverse(6, 6, kMatSymmetric), adequacy(6, 1), smc(6, 1);
    Fill(r, kR, 6);
    MatrixHandle target = inverse.h;
    double det = 0.0, overall = 0.0;
    SymInverse(r.h, &target, &det);
    inverse.h = target;
    ASSERT_EQ(factor::ComputePartialCorrelations(inverse.h, r.h, &overall, adequacy.h, smc.h), 0);
    Mat values(6, 1), vectors(UInt32(c.m), 6), loadings(UInt32(c.m), 6);
    SInt16 k = 0, iterations = 0;
    double total = 0.0;
    ASSERT_EQ(factor::IteratePrincipalAxes(r.h, c.prior, smc.h, c.rule, c.m, values.h, vectors.h, loadings.h, &k,
                                           &iterations, &total),
              0);
    ASSERT_EQ(k, c.k);
    EXPECT_EQ(iterations, c.iterations); /* converged: the limit 2kp stays */
    EXPECT_EQ(total, 6.0);
    EXPECT_NEAR(values(UInt32(k), 1), c.lastEigenvalue, kTight);
    for (UInt32 j = 1; j <= UInt32(k); ++j) {
      const double sign = loadings(j, 1) * c.loadings[j - 1] < 0 ? -1.0 : 1.0;
      for (UInt32 i = 1; i <= 6; ++i)
        EXPECT_NEAR(sign * loadings(j, i), c.loadings[(i - 1) * UInt32(k) + (j - 1)], kTight) << j << "," << i;
    }
  }
}

TEST(FactorExtraction, IteratedPrincipalAxesAtTheLimitAndLargestCorrelationStart) {
  /* Two variables correlated 0.3 and one correlated with nothing. From
     ones, the loop of the test above needs more than 2kp = 6 passes; from
     the largest correlations the third variable starts (and stays) at 0. */
  for (SInt16 prior : {SInt16(3), SInt16(2)}) {
    SCOPED_TRACE(prior);
    Mat r(3, 3, kMatSymmetric), smc(3, 1), values(3, 1), vectors(1, 3), loadings(1, 3);
    Fill(r, {1, 0.3, 0, 0.3, 1, 0, 0, 0, 1}, 3);
    SInt16 k = 0, iterations = 0;
    double total = 0.0;
    ASSERT_EQ(factor::IteratePrincipalAxes(r.h, prior, smc.h, factor::kRuleCount, 1, values.h, vectors.h,
                                           loadings.h, &k, &iterations, &total),
              0);
    EXPECT_EQ(k, 1);
    if (prior == 3) {
      EXPECT_EQ(total, 3.0);
      EXPECT_EQ(iterations, -6);
      EXPECT_GT(std::fabs(loadings(1, 1)), 0.5); /* loadings still delivered */
    } else {
      EXPECT_NEAR(total, 0.6, 1e-15);
      EXPECT_NEAR(loadings(1, 3), 0.0, 1e-12);
    }
  }
}

TEST(FactorExtraction, ImageAndHarrisFactorsMatchR) {
  /* smc <- 1 - 1/diag(solve(R)); u <- 1/sqrt(1 - smc)
     e <- eigen(diag(u) %*% R %*% diag(u), symmetric = TRUE); g <- e$values[1:3]
     image:  e$vectors[, 1:3] %*% diag(sqrt((g - 1)^2/g)) / u
     Harris: e$vectors[, 1:3] %*% diag(sqrt(g)) / u
     Rule 0 is read as rule 1: all three eigenvalues are above 1. */
  const std::vector<double> image = {
      0.90739326364966333, -0.00089196108250613867, 0.044306159058479282, -0.93243481103066406,
      -2.3327318291105246e-05, 0.037978478258836677, -0.81378974307656804, 0.36932605191738982,
      -0.010407115596907379, 0.70605978850073958, 0.25877557980371679, -0.050130417590970089,
      -0.90614898800598798, -0.23576835878632668, -0.012911174627548452, 0.43131997461161098,
      -0.67596676758469698, -0.0099072981355149397};
  const std::vector<double> harris = {
      0.93909558428849405, -0.0011226150490445375, 0.25842297035107664, -0.96501202814070253,
      -2.93595753010518e-05, 0.22151572985842161, -0.84222176301887797, 0.46483080037722674,
      -0.060701215869108822, 0.73072796127866491, 0.32569286475666259, -0.2923939175521707,
      -0.93780783639634679, -0.29673616131143332, -0.075306552607475027, 0.44638934384857382,
      -0.85076634040179611, -0.057785948200884958};
  for (SInt16 form : {SInt16(factor::kImageForm), SInt16(factor::kHarrisForm)}) {
    SCOPED_TRACE(form);
    const std::vector<double>& expected = form == factor::kImageForm ? image : harris;
    Mat r(6, 6, kMatSymmetric), inverse(6, 6, kMatSymmetric), adequacy(6, 1), smc(6, 1);
    Fill(r, kR, 6);
    MatrixHandle target = inverse.h;
    double det = 0.0, overall = 0.0;
    SymInverse(r.h, &target, &det);
    inverse.h = target;
    ASSERT_EQ(factor::ComputePartialCorrelations(inverse.h, r.h, &overall, adequacy.h, smc.h), 0);
    Mat values(6, 1), vectors(3, 6), loadings(3, 6);
    SInt16 k = 0;
    ASSERT_EQ(factor::ScaleFactors(r.h, smc.h, factor::kRuleEigenOrShare, 3, form, values.h, vectors.h, loadings.h,
                                   &k),
              0);
    ASSERT_EQ(k, 3);
    for (UInt32 j = 1; j <= 3; ++j) {
      const double sign = loadings(j, 1) * expected[j - 1] < 0 ? -1.0 : 1.0;
      for (UInt32 i = 1; i <= 6; ++i)
        EXPECT_NEAR(sign * loadings(j, i), expected[(i - 1) * 3 + (j - 1)], kTight) << j << "," << i;
    }
  }
  /* Uncorrelated variables: no eigenvalue above 1, no factor. */
  Mat r(3, 3, kMatSymmetric), smc(3, 1), values(3, 1), vectors(1, 3), loadings(1, 3);
  Fill(r, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 3);
  SInt16 k = -1;
  EXPECT_EQ(factor::ScaleFactors(r.h, smc.h, factor::kRuleEigenvalueOne, 1, factor::kImageForm, values.h, vectors.h,
                                 loadings.h, &k),
            502);
  EXPECT_EQ(k, 0);
}

/* The first three principal component loadings of R, p x k:
   L3 <- e$vectors[, 1:3] %*% diag(sqrt(e$values[1:3])) */
const std::vector<double> kL3 = {
    0.93860997244031585, -0.06287142606895875, -0.11246735319940844, -0.9536541714482567, 0.064989645110379302,
    0.055937993773582724, -0.87142928579160883, -0.38732125809673501, 0.0843743445757201, 0.7511938747500907,
    -0.4677369088082502, 0.46218016637426657, -0.89754949279750296, 0.32095126970360638, 0.24120348894321916,
    0.51737335518124306, 0.81739241560578157, 0.19664699265256397};

struct RotationCase {
  const char* name;
  SInt16 rotation;
  UInt32 k;
  std::vector<double> unrotated;  /* p x k */
  std::vector<double> rotated;    /* p x k, columns to non-negative sums */
};

/* Each reference factor matches one of ours up to sign. */
void ExpectSameFactors(Mat& ours, const std::vector<double>& ref, UInt32 k, UInt32 p) {
  for (UInt32 c = 1; c <= k; ++c) {
    double best = INFINITY;
    for (UInt32 j = 1; j <= k; ++j) {
      for (double sign : {1.0, -1.0}) {
        double worst = 0.0;
        for (UInt32 i = 1; i <= p; ++i) worst = std::fmax(worst, std::fabs(sign * ours(j, i) - ref[(i - 1) * k + (c - 1)]));
        best = std::fmin(best, worst);
      }
    }
    EXPECT_LT(best, kRotation) << "reference factor " << c;
  }
}

TEST(FactorRotation, OrthomaxFamilyMatchesR) {
  /* varimax: varimax(L, normalize = TRUE, eps = 1e-12)$loadings.
     quartimax: Kaiser-normalised orthomax by the gradient projection of
     R's varimax with weight gamma = 0:
       A <- L/h; Z <- A %*% T; B <- t(A) %*% (Z^3 - Z %*% diag(colSums(Z^2)) * gamma/p)
       s <- svd(B); T <- s$u %*% t(s$v)   # until sum(s$d) stops growing
     equamax (gamma = k/2 = 1.5, where that projection stalls on a poor
     point): the best of 300 BFGS starts, then Nelder-Mead, over Euler
     angles a of crit <- function(T) { Z <- A %*% T; p*sum(Z^4) - gamma*sum(colSums(Z^2)^2) }
     with set.seed(1) and runif(3, -pi, pi) starts.
     Each solution is (A %*% T) * h, columns reflected to non-negative sums. */
  const RotationCase cases[] = {
      {"varimax k=2", 1, 2,
       {0.93860997244031585, -0.06287142606895875, -0.9536541714482567, 0.064989645110379302, -0.87142928579160883,
        -0.38732125809673501, 0.7511938747500907, -0.4677369088082502, -0.89754949279750296, 0.32095126970360638,
        0.51737335518124306, 0.81739241560578157},
       {0.84074234461352781, 0.42201161897997908, -0.85478130442692701, -0.42781871662473475, -0.55445040293425774,
        -0.7758811170501253, 0.88463984772398641, -0.021963450148703947, -0.93629183774646751, -0.17878032362302795,
        0.031152639061360343, 0.96686868954417182}},
      {"varimax k=3", 1, 3, kL3,
       {0.82007366708428042, 0.31962669686860806, 0.35058288224018919, -0.80023997290285886, -0.33844984448781934,
        -0.40233901174786568, -0.64945024485922653, -0.68852916630652883, -0.14376283848415128, 0.4359081921322483,
        0.032410058211333512, 0.89756013485004427, -0.91915552965477798, -0.045714951485858385, -0.3461895263284015,
        0.11255422350775811, 0.9805481332188144, 0.018234436440784499}},
      {"quartimax k=3", 3, 3, kL3,
       {-0.93797670421187063, 0.13331280780355967, -0.0042189746862251925, 0.94421191201080668, -0.15043280056866998,
        -0.051408458152427484, 0.77823550805004982, -0.54457312978683525, 0.11964692831721467, -0.7491109592211328,
        -0.13062737771439012, 0.64687697321790116, 0.96999673160550504, 0.15226382844469347, 0.052019225732372811,
        -0.30591011101703125, 0.93844820874183255, -0.014475943749644138}},
      {"equamax k=3", 2, 3, kL3,
       {0.45950774770332686, 0.35422030337981814, -0.74897997876456002, -0.50796337422434823, -0.37201416555550931,
        0.7213790008811598, -0.22987307543476845, -0.71587823193453803, 0.59262341614547653, 0.94908284657060005,
        0.048957238578915124, -0.30581938893646182, -0.46975559236246095, -0.084918249709347263, 0.85959438512259256,
        0.030378653080456106, 0.98447874288725057, -0.06598736015939291}},
  };
  for (const RotationCase& c : cases) {
    SCOPED_TRACE(c.name);
    const UInt32 p = 6, k = c.k;
    Mat loadings(k, p), canonical(k, p), shares(k, 1);
    MatrixHandle t = NewIdentityMatrix(kMatExtended, kMatFull, k);
    FillTransposed(loadings, c.unrotated, k);
    FillTransposed(canonical, c.unrotated, k);
    SInt16 iterations = 0;
    ASSERT_EQ(factor::OrthomaxRotation(SInt16(p), SInt16(k), loadings.h, t,
                                       factor::OrthomaxWeight(c.rotation, SInt16(k)), &iterations, shares.h),
              0);
    EXPECT_GT(iterations, 0);
    ExpectSameFactors(loadings, c.rotated, k, p);
    double shareSum = 0.0;
    for (UInt32 j = 1; j <= k; ++j) {
      shareSum += shares(j, 1);
      double sum = 0.0;
      for (UInt32 i = 1; i <= p; ++i) sum += loadings(j, i);
      EXPECT_GE(sum, 0.0);
      /* rotated = T x canonical, up to the reflection */
      for (UInt32 i = 1; i <= p; ++i) {
        double tl = 0.0;
        for (UInt32 c2 = 1; c2 <= k; ++c2) tl += MatRef(t, j, c2) * canonical(c2, i);
        EXPECT_NEAR(std::fabs(tl), std::fabs(loadings(j, i)), 1e-12);
      }
    }
    EXPECT_NEAR(shareSum, 1.0, 1e-12);
    KillMatrix(&t);
  }
}

TEST(FactorRotation, GuardedCasesAndLimits) {
  /* One factor: nothing to rotate, the factor comes back with a
     non-negative sum and the whole share. */
  {
    Mat l(1, 3), shares(1, 1);
    Fill(l, {-0.5, -0.7, 0.2}, 3);
    MatrixHandle t = NewIdentityMatrix(kMatExtended, kMatFull, 1);
    SInt16 iterations = 0;
    ASSERT_EQ(factor::OrthomaxRotation(3, 1, l.h, t, 1.0, &iterations, shares.h), 0);
    EXPECT_NEAR(l(1, 1), 0.5, 1e-15);
    EXPECT_NEAR(l(1, 2), 0.7, 1e-15);
    EXPECT_NEAR(l(1, 3), -0.2, 1e-15);
    EXPECT_EQ(shares(1, 1), 1.0);
    EXPECT_EQ(MatRef(t, 1, 1), 1.0);
    KillMatrix(&t);
  }
  /* A variable with no loadings stays finite and at 0; the others rotate
     as without it (varimax of the 2 x 2 solution is simple structure). */
  {
    Mat l(2, 3), shares(2, 1);
    const double c = std::cos(0.3), s = std::sin(0.3);
    /* factor rows of the rotated simple structure [[0.8, 0], [0, 0.6]] */
    Fill(l, {0.8 * c, -0.6 * s, 0.0, 0.8 * s, 0.6 * c, 0.0}, 3);
    MatrixHandle t = NewIdentityMatrix(kMatExtended, kMatFull, 2);
    SInt16 iterations = 0;
    ASSERT_EQ(factor::OrthomaxRotation(3, 2, l.h, t, 1.0, &iterations, shares.h), 0);
    EXPECT_EQ(l(1, 3), 0.0);
    EXPECT_EQ(l(2, 3), 0.0);
    const double a = std::fabs(l(1, 1)) > 0.5 ? 1 : 2, b = 3 - a;
    EXPECT_NEAR(std::fabs(l(UInt32(a), 1)), 0.8, 1e-6);
    EXPECT_NEAR(std::fabs(l(UInt32(b), 2)), 0.6, 1e-6);
    EXPECT_NEAR(l(UInt32(a), 2), 0.0, 1e-6);
    EXPECT_NEAR(l(UInt32(b), 1), 0.0, 1e-6);
    KillMatrix(&t);
  }
  /* The limit 2kp is held in 16 bits without wrapping. */
  EXPECT_EQ(factor::IterationLimit(3, 6), 36);
  EXPECT_EQ(factor::IterationLimit(200, 100), 32767);
  EXPECT_EQ(factor::IterationLimit(16384, 1), 32767);
}

TEST(FactorRotation, ComplexityOfLoadings) {
  /* (s2)^2 / s4 per variable: one factor 1, two equal loadings 2. */
  Mat l(2, 2), c(2, 1);
  Fill(l, {0.7, 0.5, 0.0, 0.5}, 2);
  double mean = 0.0;
  ASSERT_EQ(factor::ComputeFactorComplexity(2, 2, l.h, c.h, &mean), 0);
  EXPECT_NEAR(c(1, 1), 1.0, 1e-15);
  EXPECT_NEAR(c(2, 1), 2.0, 1e-15);
  EXPECT_NEAR(mean, 1.5, 1e-15);
}

}  // namespace
