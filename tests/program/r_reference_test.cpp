// The limits and p-values the analyses show, read from the program tests'
// expected dumps (which those tests hold the running program to), against
// R 4.2's values: each shown number must be R's rounded to the digits shown,
// and a "<.0001" must stand for a value below .0001. Every row carries the R
// call that gives its value; the data are the scripts' own (their files, or
// the values they type, repeated in the R call).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_paths.h"

namespace {

struct Shown {
  const char* dump;     // tests/program/<dump>.expected
  const char* heading;  // the table's title line, whole
  int occurrence;       // which of the dump's tables with that title, from 1
  const char* row;      // the row's first cell
  int column;           // the cell, counting the row's first cell as 0
  double r;             // R's value
};

std::vector<std::string> Lines(const std::string& dump) {
  std::ifstream in(nbtest::SourceDir() + "/tests/program/" + dump + ".expected");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream stream(line);
  for (std::string cell; std::getline(stream, cell, '\t');) cells.push_back(cell);
  return cells;
}

/* The cell's text, or a message saying why there is none. */
std::string FindCell(const Shown& s, bool* found) {
  *found = false;
  const std::vector<std::string> lines = Lines(s.dump);
  if (lines.empty()) return "no dump";
  int seen = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != s.heading || ++seen < s.occurrence) continue;
    for (size_t j = i + 1; j < lines.size() && !lines[j].empty(); ++j) {
      const std::vector<std::string> cells = Cells(lines[j]);
      if (cells.empty() || cells[0] != s.row) continue;
      if (s.column >= int(cells.size())) return "no such column";
      *found = true;
      return cells[size_t(s.column)];
    }
    return "no such row";
  }
  return "no such table";
}

/* Whether the shown text is the value rounded to the digits it shows (a
   mantissa's digits with an exponent), or a bound it lies below. */
::testing::AssertionResult AgreesWith(const std::string& shown, double value) {
  if (shown.rfind('<', 0) == 0) {
    const double bound = std::strtod(shown.c_str() + 1, nullptr);
    if (value < bound) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << shown << "\" but R gives " << value;
  }
  char* end = nullptr;
  const double number = std::strtod(shown.c_str(), &end);
  if (end == shown.c_str()) return ::testing::AssertionFailure() << "\"" << shown << "\" is no number";
  const size_t mark = shown.find_first_of("Ee");
  const std::string mantissa = shown.substr(0, mark);
  const size_t point = mantissa.find('.');
  const int decimals = point == std::string::npos ? 0 : int(mantissa.size() - point - 1);
  const int exponent = mark == std::string::npos ? 0 : std::atoi(shown.c_str() + mark + 1);
  const double unit = std::pow(10.0, exponent - decimals);
  /* Half a unit of the last digit, and a hair for a value that rounds on
     exactly half. */
  if (std::fabs(number - value) <= 0.5 * unit * (1 + 1e-9)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << shown << "\" but R gives " << value;
}

TEST(ShownAgainstR, EveryAnalysisKindsLimitsAndPValues) {
  const Shown cases[] = {
    // d <- read.csv("basicstat_tests.csv")
    {"basicstat_tests", "Tests of Mean Differences of x by g; Mean Difference ≠ 0.000", 1, "a, b", 4,
     0.0235021521495164},  // t.test(x ~ g, d, var.equal = TRUE)$p.value
    {"basicstat_tests", "Tests of Means; Mean ≠ 0.000", 1, "x", 4, 3.40811977179851e-10},  // t.test(d$x)$p.value
    {"basicstat_tests", "Tests of Mean Differences; Mean Difference ≠ 0.000", 1, "x, y", 4,
     0.048359411764394},  // t.test(d$x, d$y, paired = TRUE)$p.value
    // x <- c(1.2, 2.5, 3.1, 4.8, 5.0, 6.3); y <- c(4.1, 5.9, 7.2, 8.8, 11.5, 12.1)
    // f <- lm(y ~ x); f2 <- lm(y ~ x + I(x^2))
    {"regress_analysis", "Regression Coefficients Column 2 vs. Column 1", 1, "Intercept", 5,
     0.073817969533647},  // summary(f)$coefficients[1, 4]
    {"regress_analysis", "Regression Coefficients Column 2 vs. Column 1", 1, "Column 1", 5,
     0.00136655558994575},  // summary(f)$coefficients[2, 4]
    {"regress_analysis", "Regr Coef Confidence Intervals Column 2 vs. Column 1", 1, "Intercept", 2,
     -0.316939634044874},  // confint(f)[1, 1]
    {"regress_analysis", "Regr Coef Confidence Intervals Column 2 vs. Column 1", 1, "Intercept", 3,
     4.44294889943203},  // confint(f)[1, 2]
    {"regress_analysis", "Regr Coef Confidence Intervals Column 2 vs. Column 1", 1, "Column 1", 2,
     1.0565793943405},  // confint(f)[2, 1]
    {"regress_analysis", "Regr Coef Confidence Intervals Column 2 vs. Column 1", 1, "Column 1", 3,
     2.19424787237028},  // confint(f)[2, 2]
    {"regress_analysis", "Regr Coef Confidence Intervals Column 2 vs. Column 1", 2, "Intercept", 2,
     -5.31766997352478},  // confint(f, level = .999)[1, 1]
    {"regress_analysis", "Regr Coef Confidence Intervals Column 2 vs. Column 1", 2, "Column 1", 3,
     3.38948033093334},  // confint(f, level = .999)[2, 2]
    {"regress_analysis", "Regr Coef Confidence Intervals Column 2 vs. Column 1", 3, "Column 1^2", 2,
     -2.06331135826504},  // confint(f2, level = .999)[3, 1]
    {"regress_analysis", "Regression Coefficients Column 2 vs. Column 1", 3, "Column 1^2", 5,
     0.976487591224813},  // summary(f2)$coefficients[3, 4]
    {"regress_analysis", "Regression Anova Table Column 2 vs. Column 1", 3, "Regression", 5,
     0.0145991723482649},  // pf(summary(f2)$fstatistic[1], 2, 3, lower.tail = FALSE)
    // a <- read.csv("anova_two_way.csv")
    // fa <- lm(y ~ A * B, a, contrasts = list(A = "contr.sum", B = "contr.sum")); p <- drop1(fa, ~., test = "F")[["Pr(>F)"]]
    {"anova_analysis", "ANOVA Table for y", 1, "A", 5, 0.000114045345836728},  // p[2]
    {"anova_analysis", "ANOVA Table for y", 1, "B", 5, 5.05522070651765e-09},  // p[3]
    {"anova_analysis", "ANOVA Table for y", 1, "A * B", 5, 0.00506136188034665},  // p[4]
    // se <- sqrt(deviance(fa) / 15 * (1 / 7 + 1 / 9)); d <- diff(tapply(a$y, a$A, mean)[c("c", "a")])
    {"anova_analysis", "Fisher's PLSD for y; Effect: A, Significance Level: 1 %", 1, "a, c", 2,
     1.60060775778075},  // qt(.995, 15) * se
    {"anova_analysis", "Fisher's PLSD for y; Effect: A, Significance Level: 1 %", 1, "a, c", 3,
     3.42282105767645e-05},  // 2 * pt(-abs(d) / se, 15)
    // l <- read.csv("logistic_regression.csv"); fl <- glm(outcome == "yes" ~ dose + site, binomial, l)
    // s <- summary(fl)$coefficients; lim <- exp(coef(fl) + outer(s[, 2], c(-1, 1) * qnorm(.975)))
    {"logistic_regression", "Coefficients for outcome", 1, "yes: Intercept", 7, 0.0388751876549702},  // lim[1, 1]
    {"logistic_regression", "Coefficients for outcome", 1, "yes: Intercept", 8, 10.5644444146277},  // lim[1, 2]
    {"logistic_regression", "Coefficients for outcome", 1, "site: b", 5, 0.144557685105362},  // s[3, 4]
    {"logistic_regression", "Coefficients for outcome", 1, "site: b", 7, 0.573698676650249},  // lim[3, 1]
    {"logistic_regression", "Coefficients for outcome", 1, "site: b", 8, 44.3638160965503},  // lim[3, 2]
    // m <- matrix(c(2.1, 1, 7.5, 3.4, 2.2, 6.1, 1.9, 1.5, 8, 5.6, 3.9, 4.2, 4.4, 3.1, 5.5, 3.3, 2, 6, 2.8, 2.9,
    //               7.1, 6.1, 4.4, 3.9), ncol = 3, byrow = TRUE); z <- function(i, j) atanh(cor(m[, i], m[, j]))
    {"correlation_contingency", "Correlation Tests and Limits", 1, "Column 1 with Column 2", 2,
     0.000192775265398222},  // 2 * pnorm(-abs(z(1, 2)) * sqrt(5))
    {"correlation_contingency", "Correlation Tests and Limits", 1, "Column 1 with Column 2", 3,
     0.65887570494426},  // cor.test(m[, 1], m[, 2])$conf.int[1]
    {"correlation_contingency", "Correlation Tests and Limits", 1, "Column 1 with Column 2", 4,
     0.987731796287911},  // cor.test(m[, 1], m[, 2])$conf.int[2]
    {"correlation_contingency", "Correlation Tests and Limits", 1, "Column 1 with Column 3", 2,
     1.21321429732463e-08},  // 2 * pnorm(-abs(z(1, 3)) * sqrt(5))
    {"correlation_contingency", "Correlation Tests and Limits", 1, "Column 1 with Column 3", 3,
     -0.997881987968839},  // cor.test(m[, 1], m[, 3])$conf.int[1]
    {"correlation_contingency", "Correlation Tests and Limits", 1, "Column 1 with Column 3", 4,
     -0.931767837924888},  // cor.test(m[, 1], m[, 3])$conf.int[2]
    {"correlation_contingency", "Correlation Tests and Limits", 1, "Column 2 with Column 3", 2,
     0.00194418529915321},  // 2 * pnorm(-abs(z(2, 3)) * sqrt(5))
    {"correlation_contingency", "Determinant Test", 1, "Probability", 1,
     1.05530262745479e-09},  // pchisq(-8 * log(det(cor(m))), 5, lower.tail = FALSE)
    // sv <- read.csv("survival_analysis.csv"); sv$e <- sv$status == "event"
    {"survival_analysis", "Group Tests time censored by status by group", 1, "Log-rank (Mantel-Cox)", 3,
     0.0653393220405051},  // pchisq(survdiff(Surv(time, e) ~ group, sv, rho = 0)$chisq, 1, lower.tail = FALSE)
    {"survival_analysis", "Group Tests time censored by status by group", 1, "Generalized Wilcoxon (Gehan-Breslow)",
     3, 0.0988926513652911},  // pchisq(2.72331154684, 1, lower.tail = FALSE), the statistic as the script notes
    {"survival_analysis", "Group Tests time censored by status by group", 1, "Harrington-Fleming (rho = .500)", 3,
     0.0823123005790237},  // pchisq(survdiff(Surv(time, e) ~ group, sv, rho = 0.5)$chisq, 1, lower.tail = FALSE)
    // sr <- read.csv("survival_regression.csv", stringsAsFactors = TRUE); sr$d <- sr$status == "event"
    // fc <- coxph(Surv(time, d) ~ x + C(arm, contr.treatment(3, base = 3)) + strata(site), sr, ties = "breslow")
    {"survival_regression", "Model Tests for time censored by status stratified by site, Proportional Hazards", 1,
     "Wald", 3, 0.0540308565518972},  // summary(fc)$waldtest[3]
    {"survival_regression", "Model Tests for time censored by status stratified by site, Proportional Hazards", 1,
     "Score", 3, 0.0198837847019632},  // summary(fc)$sctest[3]
    {"survival_regression", "Model Tests for time censored by status stratified by site, Proportional Hazards", 1,
     "Likelihood Ratio", 3, 0.0221128499478206},  // summary(fc)$logtest[3]
    {"survival_regression", "Estimates for time censored by status stratified by site, Proportional Hazards", 1, "x",
     6, 0.0678952534212425},  // summary(fc)$coefficients[1, 5]
    {"survival_regression", "Risk Ratios for time censored by status stratified by site, Proportional Hazards", 1, "x",
     2, 0.919124087431907},  // exp(confint(fc))[1, 1]
    {"survival_regression", "Risk Ratios for time censored by status stratified by site, Proportional Hazards", 1, "x",
     3, 10.782061293123},  // exp(confint(fc))[1, 2]
    {"survival_regression", "Risk Ratios for time censored by status stratified by site, Proportional Hazards", 1,
     "arm: a", 2, 0.0672357871895474},  // exp(confint(fc))[2, 1]
    {"survival_regression", "Risk Ratios for time censored by status stratified by site, Proportional Hazards", 1,
     "arm: a", 3, 4.64695408817909},  // exp(confint(fc))[2, 2]
    {"survival_regression", "Risk Ratios for time censored by status stratified by site, Proportional Hazards", 2, "x",
     2, 1.1202989943441},  // exp(confint(fc, level = .9))[1, 1]
    {"survival_regression", "Risk Ratios for time censored by status stratified by site, Proportional Hazards", 2, "x",
     3, 8.84589943997817},  // exp(confint(fc, level = .9))[1, 2]
    // w <- survreg(Surv(time, d) ~ x, sr, dist = "weibull")
    {"survival_weibull", "Estimates for time censored by status, Weibull", 1, "Intercept", 6,
     5.43394178870397e-66},  // pchisq(coef(w)[1]^2 / vcov(w)[1, 1], 1, lower.tail = FALSE)
    {"survival_weibull", "Estimates for time censored by status, Weibull", 1, "x", 6,
     4.43671522909439e-05},  // pchisq(coef(w)[2]^2 / vcov(w)[2, 2], 1, lower.tail = FALSE)
    {"survival_weibull", "Model Tests for time censored by status, Weibull", 1, "Likelihood Ratio", 3,
     0.000774472635294631},  // pchisq(2 * diff(w$loglik), 1, lower.tail = FALSE)
    // X <- as.matrix(read.csv("factor_analysis.csv"))
    {"factor_analysis", "Factor Analysis Summary", 1, "P-Value", 1,
     7.58167588372675e-33},  // pchisq(-32 * log(det(cor(X))), 20, lower.tail = FALSE)
    {"distfree_analysis", "Sign Test for a, median 0.000", 1, "P-Value", 1, 0.25},  // binom.test(3, 3)$p.value
    {"distfree_analysis", "Friedman for 3 variables", 1, "P-Value", 1,
     0.0497870683678639},  // friedman.test(cbind(log(a), a, 2 * a + 1))$p.value, a <- c(1.5, 2.5, 4)
    // d <- read.csv("qc_attribute.csv")[1:12, ]; u <- sum(d$defects) / sum(d$units); p <- sum(d$defectives) / 600
    {"qc_charts", "c Chart Results of defects in samples of units; control limits at 3 sigma", 1, "1", 4,
     11.8449329026649},  // 10 * u + 3 * sqrt(10 * u)
    {"qc_charts", "u Chart Results of defects in samples of units; control limits at 3 sigma", 1, "4", 4,
     1.26431927187812},  // u + 3 * sqrt(u / 8)
    {"qc_charts", "p Chart Results of defectives in samples of inspected; control limits at 3 sigma", 1, "1", 4,
     0.245291140472927},  // p + 3 * sqrt(p * (1 - p) / 50)
    {"qc_charts", "np Chart Results of defectives in samples of inspected; control limits at 3 sigma", 1, "1", 4,
     12.2645570236464},  // 50 * p + 3 * sqrt(50 * p * (1 - p))
  };
  for (const Shown& s : cases) {
    bool found = false;
    const std::string cell = FindCell(s, &found);
    ASSERT_TRUE(found) << s.dump << ": " << s.heading << " / " << s.row << ": " << cell;
    EXPECT_TRUE(AgreesWith(cell, s.r)) << s.dump << ": " << s.heading << " / " << s.row << " / " << s.column;
  }
}

/* The reading itself: digits after the point, an exponent, a bound. */
TEST(ShownAgainstR, ReadsTheDigitsShown) {
  EXPECT_TRUE(AgreesWith(".0235", 0.02350215));
  EXPECT_FALSE(AgreesWith(".0235", 0.02356));
  EXPECT_TRUE(AgreesWith("1.140E-4", 1.14045e-4));
  EXPECT_FALSE(AgreesWith("1.140E-4", 1.1406e-4));
  EXPECT_TRUE(AgreesWith("-.317", -0.31694));
  EXPECT_TRUE(AgreesWith("<.0001", 7.6e-33));
  EXPECT_FALSE(AgreesWith("<.0001", 0.0002));
  EXPECT_TRUE(AgreesWith("12", 12.4));
}

}  // namespace
