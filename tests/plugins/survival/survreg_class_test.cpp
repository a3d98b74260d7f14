/*
** The survival regression as the framework meets it: the built module in
** a plug-in folder, analyses made, given variables and settings and
** calculated as a user's requests would, their records read back, the
** fitted curve asked for, and their stored forms written and read again
** (damaged counts refused). Reference values come from R's survival
** package; the command stands beside each.
**
** The data, in R:
**   t <- c(5, 8, 8, 12, 15, 3, 22, 9, 11, 17, 6, 14, 20, 4, 10, 16, 7, 13, 18, 2)
**   d <- c(1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 0, 1, 1)
**   x <- c(1.2, 0.4, 2.2, 0.9, 1.7, 2.5, 0.3, 1.1, 0.8, 0.2, 1.9, 0.6, 0.5, 2.8, 1.0, 0.7, 2.0, 1.4, 0.1, 3.0)
**   g <- factor(rep(1:3, length.out = 20)[c(1:20)])   # 1 2 3 1 2 3 ...
**   s <- factor(rep(1:2, each = 10))
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "analysis_browser.h"
#include "analysis_display.h"
#include "data_access.h"
#include "data_set.h"
#include "memory_wrappers.h"
#include "om_classes.h"
#include "platform/little_endian.h"
#include "plugins/survival/survival_reg_display.h"
#include "plugins/survival/survival_reg_result.h"
#include "tests/analysis/analysis_fixture.h"
#include "finger.h"
#include "foundation/missing_values.h"
#include "om_transactions.h"
#include "om_tasks.h"
#include "variables.h"

namespace {

using namespace survival;
using antest::MappingDocument;
using antest::ReadMap;

const std::vector<double> kT = {5, 8, 8, 12, 15, 3, 22, 9, 11, 17, 6, 14, 20, 4, 10, 16, 7, 13, 18, 2};
/* The censor column: 1 censored, 0 failed (R's d is 1 - this). */
const std::vector<double> kC = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0};
const std::vector<double> kX = {1.2, 0.4, 2.2, 0.9, 1.7, 2.5, 0.3, 1.1, 0.8, 0.2,
                                1.9, 0.6, 0.5, 2.8, 1.0, 0.7, 2.0, 1.4, 0.1, 3.0};
const std::vector<double> kG = {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2};
const std::vector<double> kS = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
constexpr SInt16 kForced = 9, kCandidate = 3;

class SurvRegTest : public antest::AnalysisTest {
 protected:
  void SetUp() override {
    const std::filesystem::path dir(NB_SURVIVAL_PLUGIN_DIR);
    std::filesystem::copy_file(dir / "Survival.so", plugins_ / "Survival.so");
    std::filesystem::copy_file(dir / "Survival.rsr", plugins_ / "Survival.rsr");
    AnalysisTest::SetUp();
    class_ = OMLookupClassName(kRMSurvCode);
    ASSERT_NE(class_, 0u);
  }

  ObjectID New() {
    AnalysisInitRecord init{set_, 1};
    ObjectID a = OMNewObjectWithInitialization(class_, 0, reinterpret_cast<uintptr_t>(&init));
    EXPECT_NE(a, 0u);
    analyses_.push_back(a);
    return a;
  }
  static SurvRegSettings Settings(ObjectID a) { return *RMSettingsOf(RepOf(a)->parameters); }
  template <class Edit>
  static void Change(ObjectID a, Edit edit) {
    Handle p = NewHandleClear(sizeof(SurvRegSettings));
    *RMSettingsOf(p) = Settings(a);
    edit(*RMSettingsOf(p));
    EXPECT_EQ(UseTheseAnalysisParameters(a, p, 0, 1, 1), kOMDone);
    DisposeHandle(p);
  }
  /* x forced, g a candidate, strata s, censor c: the Cox model of the
     header. */
  ObjectID Cox(bool strata = true) {
    const ObjectID a = New();
    std::vector<std::pair<ObjectID, SInt16>> roles = {{Column(kDoubleType, kT), kRoleTime},
                                                      {NominalColumn(kC), kRoleCensor},
                                                      {Column(kDoubleType, kX), kForced},
                                                      {NominalColumn(kG), kCandidate}};
    if (strata) roles.push_back({NominalColumn(kS), kRoleStratum});
    EXPECT_EQ(Assign(a, Usage(roles)), kOMDone);
    return a;
  }
  static Handle Record(ObjectID a) { return ResultData(ResultAt(a, 0).result)->results; }
  static AnalysisStatus Status(ObjectID a) { return ResultData(ResultAt(a, 0).result)->status; }
  static SurvRegModel Step(Handle record, SInt32 k) { return RMStepsOf(record)[k]; }
  static SurvRegTermRecord Row(const SurvRegModel& m, SInt32 i) {
    return reinterpret_cast<const SurvRegTermRecord*>(*m.termTable)[i];
  }

  ClassID class_ = 0;
};

TEST_F(SurvRegTest, ProportionalHazardsAgreesWithCoxph) {
  const ObjectID a = Cox();
  Change(a, [](SurvRegSettings& s) { s.convergence = 1e-12; });
  CalculateAnalysis(a);
  ASSERT_EQ(Status(a), 0);
  Handle r = Record(a);
  ASSERT_NE(r, nullptr);
  const SurvRegResultRecord h = *RMRecordOf(r);
  EXPECT_EQ(+h.G, 2);
  EXPECT_EQ(+h.T, 2);
  EXPECT_EQ(+h.P, 3);
  EXPECT_EQ(+h.R, 4);
  EXPECT_EQ(+h.lastStep, 0);
  EXPECT_EQ(+h.rowsVisited, 20);
  EXPECT_EQ(+h.header.tiedFailures, 0);
  /* Stratum counts: all 20 rows, 15 failures; stratum 1 has 8 failures. */
  EXPECT_EQ(+RMStrataOf(r)[0].usable, 20);
  EXPECT_EQ(+RMStrataOf(r)[0].failures, 15);
  EXPECT_EQ(+RMStrataOf(r)[1].failures, 8);
  EXPECT_NEAR(+RMStrataOf(r)[2].percentCensored, 30.0, 1e-12);
  const SurvRegModel m = Step(r, 0);
  ASSERT_EQ(+m.rows, 4);
  /* coxph(Surv(t, d) ~ x + C(g, contr.treatment(3, base = 3)) + strata(s), ties = "breslow",
     control = coxph.control(eps = 1e-12)): coef and sqrt(diag(vcov(f))). */
  struct Want {
    UInt32 kind, df;
    double estimate, se, chi;
  } const want[] = {
      {2, 1, 1.146774810331884, 0.628128354037639, 3.3331855728129209},
      {3, 2, NAN, NAN, NAN},
      {4, 1, -0.581668827729595, 1.080571283314626, 0.2897642058287456},
      {4, 1, 0.094003481196838, 0.838488155498672, 0.0125688056161591},
  };
  for (SInt32 i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const SurvRegTermRecord row = Row(m, i);
    EXPECT_EQ(row.kind, want[i].kind);
    EXPECT_EQ(row.df, want[i].df);
    if (std::isnan(want[i].estimate)) continue;
    EXPECT_NEAR(+row.estimate, want[i].estimate, 1e-8);
    EXPECT_NEAR(+row.se, want[i].se, 1e-8);
    EXPECT_NEAR(+row.chiSquare, want[i].chi, 1e-6);
  }
  /* Wald t(b) %*% solve(vcov(f)) %*% b, f$score, 2 * diff(f$loglik); each with pchisq(, 3). */
  EXPECT_NEAR(+m.wald.chiSquare, 7.6415488077564531, 1e-6);
  EXPECT_NEAR(+m.wald.p, 0.0540308565353135, 1e-6);
  EXPECT_NEAR(+m.score.chiSquare, 9.8501537781589477, 1e-6);
  EXPECT_NEAR(+m.score.p, 0.0198837847019632, 1e-6);
  EXPECT_NEAR(+m.lr.chiSquare, 9.6175801089506479, 1e-6);
  EXPECT_NEAR(+m.lr.p, 0.0221128499478206, 1e-6);
  EXPECT_EQ(m.wald.df, 3u);
  EXPECT_NEAR(+m.logLik, -17.9734860192784, 1e-8);
  /* cov2cor(vcov(f))[2, 3] and [1, 3]. */
  ASSERT_EQ(+m.params, 3);
  const double* cor = reinterpret_cast<const double*>(*m.correlation);
  EXPECT_NEAR(cor[1 * 3 + 2], 0.342707271924023, 1e-8);
  EXPECT_NEAR(cor[2 * 3 + 0], -0.233756860952393, 1e-8);
  EXPECT_EQ(cor[4], 1.0);
  /* Row records in stratum, time order, each with its position. */
  const SurvivalRowRecord first = reinterpret_cast<const SurvivalRowRecord*>(*h.header.rows)[0];
  EXPECT_EQ(first.row, 6);
  EXPECT_EQ(+first.time, 3.0);
  /* The design is not kept once the fit is done. */
  EXPECT_TRUE(h.design == nullptr);
}

TEST_F(SurvRegTest, WeibullAgreesWithSurvregAndAnswersItsCurve) {
  const ObjectID a = New();
  Change(a, [](SurvRegSettings& s) {
    s.model = kWeibull;
    s.convergence = 1e-12;
  });
  ASSERT_EQ(Assign(a, Usage({{Column(kDoubleType, kT), kRoleTime},
                             {NominalColumn(kC), kRoleCensor},
                             {Column(kDoubleType, kX), kCandidate}})),
            kOMDone);
  CalculateAnalysis(a);
  ASSERT_EQ(Status(a), 0);
  Handle r = Record(a);
  ASSERT_NE(r, nullptr);
  const SurvRegModel m = Step(r, 0);
  ASSERT_EQ(+m.rows, 3);
  /* survreg(Surv(t, d) ~ x, dist = "weibull", control = survreg.control(rel.tolerance = 1e-12)):
     scale 0.361348892172035 with se(log scale) 0.200038057037345; coef 3.157576011273009,
     -0.527302284705575, se 0.184024487407832, 0.129130764732620. */
  const double sigma = 0.361348892172035;
  EXPECT_NEAR(+Row(m, 0).estimate, sigma, 1e-8);
  EXPECT_NEAR(+Row(m, 0).se, sigma * 0.200038057037345, 1e-8);
  EXPECT_NEAR(+Row(m, 1).estimate, 3.157576011273009, 1e-8);
  EXPECT_NEAR(+Row(m, 1).se, 0.184024487407832, 1e-8);
  EXPECT_NEAR(+Row(m, 2).estimate, -0.527302284705575, 1e-8);
  EXPECT_NEAR(+Row(m, 2).se, 0.129130764732620, 1e-8);
  /* w$loglik[2] + sum(log(t[d == 1])): the log-likelihood of the log times. */
  EXPECT_NEAR(+m.logLik, -13.2270524991697, 1e-8);

  /* The fitted survival at design 0: 1 - pweibull(10, shape = 1 / w$scale,
     scale = exp(coef(w)[1])) = 0.910423726120566. */
  CurveRequestMessage q{};
  q.header.target = ResultAt(a, 0).result;
  q.header.code = kResultCurveRequest;
  q.itemType = 24;
  ASSERT_EQ(OMSendMessage(&q.header), kOMDone);
  ASSERT_EQ(+q.given, 1);
  ASSERT_TRUE(q.evaluator != nullptr);
  EXPECT_NEAR(q.evaluator(10.0, q.context), 0.910423726120566, 1e-8);
  CurveReleaseMessage done{};
  done.header.target = q.header.target;
  done.header.code = kResultCurveRelease;
  done.block = q.context;
  EXPECT_EQ(OMSendMessage(&done.header), kOMDone);
  /* The value query (1, 1) answers the record itself; other indexes none. */
  ResultValueMessage v{};
  v.header.target = q.header.target;
  v.header.code = kResultValue;
  v.first = 1, v.second = 1;
  ASSERT_EQ(OMSendMessage(&v.header), kOMDone);
  Handle answered = nullptr;
  std::memcpy(&answered, v.value.value, sizeof answered);
  EXPECT_EQ(answered, r);
  v.second = 2;
  EXPECT_EQ(OMSendMessage(&v.header), kAnalysisNotAnswered);
  /* Another item type gets no curve. */
  q.itemType = 10;
  ASSERT_EQ(OMSendMessage(&q.header), kOMDone);
  EXPECT_EQ(+q.given, 0);
}

TEST_F(SurvRegTest, CurveOfEachModelAtItsKnownPoint) {
  const double e = std::exp(1.0);
  struct Case {
    UInt32 model;
    double a, c, t, s;
  } const cases[] = {
      /* Weibull σ 0.5, μ 2: a = 1/σ, c = -exp(-μ/σ); S(e^2) = exp(-1). */
      {kWeibull, 2.0, -std::exp(-4.0), e * e, std::exp(-1.0)},
      /* Log-normal σ 0.7, μ 1.5: S(e^μ) = 0.5. */
      {kLogNormal, 0.7, 1.5, std::exp(1.5), 0.5},
      /* Exponential μ 1: S(e) = exp(-1). */
      {kExponential, 1.0, -std::exp(-1.0), e, std::exp(-1.0)},
      /* Log-logistic σ 0.5, μ 2: S(e^μ) = 0.5. */
      {kLogLogistic, 2.0, -std::exp(-4.0), e * e, 0.5},
  };
  for (const Case& k : cases) {
    SurvRegCurveBlock b{k.model, k.a, k.c};
    EXPECT_NEAR(SurvRegSurvivalAt(k.t, reinterpret_cast<Ptr>(&b)), k.s, 1e-14) << k.model;
  }
  SurvRegCurveBlock other{0, 1.0, 1.0};
  EXPECT_TRUE(std::isnan(SurvRegSurvivalAt(1.0, reinterpret_cast<Ptr>(&other))));
  EXPECT_TRUE(std::isnan(SurvRegSurvivalAt(1.0, nullptr)));
}

TEST_F(SurvRegTest, NoCurveForProportionalHazardsOrAnUnconvergedFit) {
  const ObjectID a = Cox(false);
  Change(a, [](SurvRegSettings& s) { s.maxIterations = 1; });
  CalculateAnalysis(a);
  /* The iteration limit keeps the record, marked, without the first
     step's term table or the design; the status is 0. */
  ASSERT_EQ(Status(a), 0);
  Handle r = Record(a);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(+RMRecordOf(r)->notConverged, 1);
  EXPECT_TRUE(Step(r, 0).termTable == nullptr);
  EXPECT_TRUE(RMRecordOf(r)->design == nullptr);
  const UInt8* flags = reinterpret_cast<const UInt8*>(*ResultData(ResultAt(a, 0).result)->privateData);
  for (int i = 0; i < kRMOutputFlagCount; ++i) EXPECT_EQ(flags[i], 1) << i;
  SurvRegCurveBlock b{};
  EXPECT_FALSE(SurvRegCurveParameters(r, kWeibull, &b));
  Change(a, [](SurvRegSettings& s) { s.maxIterations = 25; });
  CalculateAnalysis(a);
  ASSERT_EQ(Status(a), 0);
  EXPECT_EQ(+RMRecordOf(Record(a))->notConverged, 0);
  EXPECT_FALSE(SurvRegCurveParameters(Record(a), kPropHazards, &b));
}

TEST_F(SurvRegTest, StepwiseKeepsEachStepAsADirectFit) {
  /* Forward selection from x and g, both candidates: step 1 enters x
     (score p 3.5e-4 against coxph(Surv(t, d) ~ x)), and g, whose score p given x is 0.82,
     stays out. */
  const ObjectID a = New();
  Change(a, [](SurvRegSettings& s) {
    s.stepMethod = 1;
    s.convergence = 1e-12;
  });
  ASSERT_EQ(Assign(a, Usage({{Column(kDoubleType, kT), kRoleTime},
                             {NominalColumn(kC), kRoleCensor},
                             {Column(kDoubleType, kX), kCandidate},
                             {NominalColumn(kG), kCandidate}})),
            kOMDone);
  CalculateAnalysis(a);
  ASSERT_EQ(Status(a), 0);
  Handle r = Record(a);
  ASSERT_NE(r, nullptr);
  ASSERT_GE(+RMRecordOf(r)->lastStep, 1);
  EXPECT_EQ(+RMRecordOf(r)->stepwiseStatus, 0);
  const SurvRegModel one = Step(r, 1);
  EXPECT_EQ(+one.entered, 1);
  EXPECT_EQ(+one.termsIn, 1);
  /* coxph(Surv(t, d) ~ x, ties = "breslow") without strata: the step's
     estimate is that of the direct fit. */
  const ObjectID direct = New();
  Change(direct, [](SurvRegSettings& s) { s.convergence = 1e-12; });
  ASSERT_EQ(Assign(direct, Usage({{Column(kDoubleType, kT), kRoleTime},
                                  {NominalColumn(kC), kRoleCensor},
                                  {Column(kDoubleType, kX), kForced}})),
            kOMDone);
  CalculateAnalysis(direct);
  ASSERT_EQ(Status(direct), 0);
  EXPECT_NEAR(+Row(one, 0).estimate, +Row(Step(Record(direct), 0), 0).estimate, 1e-10);
  EXPECT_NEAR(+one.lr.chiSquare, +Step(Record(direct), 0).lr.chiSquare, 1e-8);
}

TEST_F(SurvRegTest, StatusesThatLeaveNoRecord) {
  const double missing = ReturnMissingExtended();
  struct Case {
    const char* what;
    std::vector<double> times, censor, strata;
    AnalysisStatus status;
  } const cases[] = {
      {"all censored", {1, 2, 3}, {1, 1, 1}, {}, kNoFailure},
      {"no usable row", {missing, missing, -1}, {0, 0, 0}, {}, kAnalysisTooFewRows},
      {"one stratum level", {1, 2, 3}, {0, 0, 0}, {1, 1, 1}, kOneStratumLevel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ObjectID a = New();
    std::vector<std::pair<ObjectID, SInt16>> roles = {{Column(kDoubleType, c.times), kRoleTime},
                                                      {NominalColumn(c.censor), kRoleCensor},
                                                      {Column(kDoubleType, {0.5, 1.5, 2.5}), kForced}};
    if (!c.strata.empty()) roles.push_back({NominalColumn(c.strata), kRoleStratum});
    ASSERT_EQ(Assign(a, Usage(roles)), kOMDone);
    CalculateAnalysis(a);
    EXPECT_EQ(Status(a), c.status);
    EXPECT_EQ(Record(a), nullptr);
  }
}

TEST_F(SurvRegTest, RolesReadinessAndInstalledSettings) {
  const ObjectID a = New();
  auto readiness = [](ObjectID analysis) {
    ReadinessMessage ready{};
    ready.header.target = analysis;
    ready.header.code = kAnalysisReadiness;
    EXPECT_EQ(OMSendMessage(&ready.header), kOMDone);
    return ready.status;
  };
  EXPECT_EQ(readiness(a), kRMNoCovariate);
  ASSERT_EQ(Assign(a, Usage({{Column(kDoubleType, kT), kRoleTime}})), kOMDone);
  EXPECT_EQ(readiness(a), kRMNoCovariateTimeOnly);
  /* A parametric model is ready with a time variable alone. */
  Change(a, [](SurvRegSettings& s) { s.model = kWeibull; });
  EXPECT_EQ(readiness(a), 0);

  /* With the Weibull model a stratum is refused (2); a nominal role-4
     variable is refused (1); a second time variable is one too many (3);
     a nominal variable of role 1 becomes a candidate covariate. */
  const ObjectID stratum = NominalColumn(kS), nominalTime = NominalColumn(kG), time2 = Column(kDoubleType, kT);
  const ObjectID covariate = NominalColumn(kG);
  CheckVariablesMessage m{};
  m.header.target = a;
  m.header.code = kAnalysisCheckVariables;
  const ObjectID forced = Column(kDoubleType, kT), foreign = NominalColumn(kG);
  m.usage = Usage({{stratum, kRoleStratum}, {nominalTime, 4}, {time2, 4}, {covariate, 1}, {forced, kForced},
                   {foreign, 7}});
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  ASSERT_TRUE(+m.accepted != nullptr);
  std::map<ObjectID, VarUsageEntry> got;
  for (SInt16 i = 1; i <= UsageCount(m.accepted); ++i) {
    VarUsageEntry e{};
    GetUsageEntry(m.accepted, i, &e);
    got[e.variable] = e;
  }
  EXPECT_EQ(+got[stratum].tag, kVarRefusedByPlugin);
  EXPECT_EQ(+got[nominalTime].tag, kVarWrongAppearance);
  EXPECT_EQ(+got[time2].tag, kVarToClone);
  EXPECT_EQ(+got[covariate].role, kCandidate);
  EXPECT_EQ(+got[covariate].tag, kVarAccepted);
  /* A forced covariate stays forced; another analysis's role is refused. */
  EXPECT_EQ(+got[forced].role, kForced);
  EXPECT_EQ(+got[forced].tag, kVarAccepted);
  EXPECT_EQ(+got[foreign].tag, kVarRefusedByPlugin);
  if (m.copied) DisposeVarUsage(&m.accepted);
  DisposeVarUsage(&m.usage);

  /* Installed settings own their lists: the source's start values can go. */
  Handle p = NewHandleClear(sizeof(SurvRegSettings));
  *RMSettingsOf(p) = Settings(a);
  Handle starts = NewHandleClear(kStartValueBytes);
  RMSettingsOf(p)->startKind = 2;
  RMSettingsOf(p)->startCount = 1;
  RMSettingsOf(p)->startValues = starts;
  AnalysisParametersMessage install{};
  install.header.target = a;
  install.header.code = kAnalysisSetParameters;
  install.parameters = p;
  ASSERT_EQ(OMSendMessage(&install.header), kOMDone);
  EXPECT_TRUE(Settings(a).startValues != nullptr);
  EXPECT_NE(Settings(a).startValues, starts);
  EXPECT_EQ(+Settings(a).startCount, 1);
  DisposeHandle(starts);
  DisposeHandle(p);
}

TEST_F(SurvRegTest, StatusTextsComeFromTheirLists) {
  const ObjectID a = New();
  struct Text {
    AnalysisStatus status;
    OMStatus answer;
    const char* text;
  } const texts[] = {{kNoFailure, 0, "No usable row is a failure."},
                     {kRMIterationLimit, 0, "The fit did not converge within the iteration limit."},
                     {kRMOneLevelTerm, 0, "A nominal covariate has fewer than two levels among the included rows."},
                     {700, 4, ""}};
  for (const Text& t : texts) {
    StatusTextMessage m{};
    m.header.target = a;
    m.header.code = kAnalysisStatusText;
    m.status = t.status;
    EXPECT_EQ(OMSendMessage(&m.header), t.answer) << t.status;
    if (t.answer == 0) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.text + 1), m.text[0]), t.text);
    }
  }
}

/* Test sets as the record holds them: sizes, then members set after set. */
void PutTestSets(SurvRegSettings& s, const std::vector<std::vector<ObjectID>>& sets) {
  std::vector<SInt16> sizes;
  std::vector<ObjectID> ids;
  for (const auto& set : sets) {
    sizes.push_back(SInt16(set.size()));
    ids.insert(ids.end(), set.begin(), set.end());
  }
  s.testSetCount = SInt16(sets.size());
  s.testKinds = 1;
  s.testSetSizes = NewHandle(Size(sizes.size() * 2));
  std::memcpy(*s.testSetSizes, sizes.data(), sizes.size() * 2);
  s.testSetVars = NewHandle(Size(ids.size() * 4));
  std::memcpy(*s.testSetVars, ids.data(), ids.size() * 4);
}

std::vector<std::vector<ObjectID>> TestSets(const SurvRegSettings& s) {
  std::vector<std::vector<ObjectID>> sets;
  SInt32 at = 0;
  for (SInt16 k = 0; k < s.testSetCount; ++k) {
    const SInt16 size = reinterpret_cast<const SInt16*>(*s.testSetSizes)[k];
    std::vector<ObjectID> set;
    for (SInt16 j = 0; j < size; ++j) set.push_back(reinterpret_cast<const ObjectID*>(*s.testSetVars)[at++]);
    sets.push_back(set);
  }
  return sets;
}

TEST_F(SurvRegTest, CovariateListOrdersTestSetsAndStartValues) {
  const ObjectID a = New();
  const ObjectID A = Column(kDoubleType, kX), B = NominalColumn(kG), C = Column(kDoubleType, kT);
  const ObjectID single = NominalColumn(std::vector<double>(20, 1.0));
  /* C (role 3) is proposed first; the list puts the forced A and B first,
     and leaves out a nominal covariate of one level. */
  VarUsage usage = Usage({{C, kCandidate}, {single, kCandidate}, {A, kForced}, {B, kForced}});
  SortUsage(usage);
  VarUsage list = BuildCovariateList(a, usage, false);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(UsageCount(list), 3);
  const ObjectID order[] = {A, B, C};
  for (SInt16 i = 1; i <= 3; ++i) {
    VarUsageEntry e{};
    GetUsageEntry(list, i, &e);
    EXPECT_EQ(e.variable, order[i - 1]) << i;
  }
  DisposeVarUsage(&list);

  /* Sets {C}, {A, C}, {A, B} sort as {C}, {A, B}, {A, C}; a member that
     is not in the list drops out of its set. */
  SurvRegSettings s = DefaultSurvRegSettings(0);
  PutTestSets(s, {{C}, {A, C}, {A, single, B}});
  ASSERT_EQ(SortTestSets(&s, usage, a), kOMDone);
  const std::vector<std::vector<ObjectID>> want = {{C}, {A, B}, {A, C}};
  EXPECT_EQ(TestSets(s), want);

  /* Start values (B, 2), (A, 0), (B, 1) sort as (A, 0), (B, 1), (B, 2). */
  const StartValueEntry given[] = {{B, 2, 0.2}, {A, 0, 0.0}, {B, 1, 0.1}};
  s.startKind = 2;
  s.startCount = 3;
  s.startValues = NewHandle(3 * kStartValueBytes);
  for (int i = 0; i < 3; ++i) {
    std::memcpy(*s.startValues + i * kStartValueBytes, &given[i].variable, 4);
    std::memcpy(*s.startValues + i * kStartValueBytes + 4, &given[i].level, 2);
    std::memcpy(*s.startValues + i * kStartValueBytes + 6, &given[i].value, 8);
  }
  ASSERT_EQ(SortStartValues(&s, usage, a), kOMDone);
  const std::pair<ObjectID, SInt16> sorted[] = {{A, 0}, {B, 1}, {B, 2}};
  for (int i = 0; i < 3; ++i) {
    ObjectID v = 0;
    SInt16 level = 0;
    std::memcpy(&v, *s.startValues + i * kStartValueBytes, 4);
    std::memcpy(&level, *s.startValues + i * kStartValueBytes + 4, 2);
    EXPECT_EQ(v, sorted[i].first) << i;
    EXPECT_EQ(level, sorted[i].second) << i;
  }
  /* With a single covariate there is nothing to order against. */
  VarUsage one = Usage({{A, kForced}});
  EXPECT_EQ(SortTestSets(&s, one, a), kAnalysisNotAnswered);
  EXPECT_EQ(SortStartValues(&s, nullptr, a), kAnalysisNotAnswered);
  ReleaseSurvRegSettingsParts(&s);
  DisposeVarUsage(&one);
  DisposeVarUsage(&usage);
}

/* The post-fit outputs of a calculation, with R's survival package on the
   dummy-coded fit of the header:
     g1 <- as.numeric(g == 1); g2 <- as.numeric(g == 2)
     f2 <- coxph(Surv(t, d) ~ x + g1 + g2 + strata(s), ties = "breslow",
                 control = coxph.control(eps = 1e-12))
   Record order is order(s, t, -d): rows 6, 1, 2, 3, ... */
TEST_F(SurvRegTest, CalculationMakesTheBaselineResidualsAndTestSetTests) {
  const ObjectID a = Cox();
  const ObjectID g = FindNthUsageID(kCandidate, 1, RepOf(a)->usage);
  Handle p = NewHandleClear(sizeof(SurvRegSettings));
  *RMSettingsOf(p) = Settings(a);
  SurvRegSettings& s = *RMSettingsOf(p);
  PutTestSets(s, {{g}});
  s.testKinds = 1 | 4;
  s.convergence = 1e-12;
  s.plotProductLimit = 1;
  s.common.savedMode = 3;
  s.common.savedMask = (1u << 7) | (1u << 9);  // linear predictor, martingale residual
  EXPECT_EQ(UseTheseAnalysisParameters(a, p, 0, 1, 1), kOMDone);
  ReleaseSurvRegSettingsParts(RMSettingsOf(p));
  DisposeHandle(p);
  CalculateAnalysis(a);
  ASSERT_EQ(Status(a), 0);
  const SurvRegResultRecord h = *RMRecordOf(Record(a));
  /* summary(survfit(f2, newdata = data.frame(x = 0, g1 = 0, g2 = 0), stype = 1))$surv:
     the baseline at the first three distinct times of stratum 1 (3, 5, 8);
     the censored row at 8 shares the failure's value. */
  ASSERT_TRUE(h.baseline != nullptr);
  ASSERT_EQ(GetHandleSize(h.baseline), Size(20 * 8));
  const double* baseline = reinterpret_cast<const double*>(*h.baseline);
  const double kBaseline[] = {0.976333524244778, 0.946710806885893, 0.916159751027408, 0.916159751027408};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(baseline[i], kBaseline[i], 1e-8) << i;
  EXPECT_TRUE(h.productLimit != nullptr);
  EXPECT_TRUE(h.probabilityPlot == nullptr);  // no probability plot for this model
  /* predict(f2, type = "lp", reference = "zero")[o] and residuals(f2, type = "martingale")[o]. */
  ASSERT_EQ(+h.header.columnCount, 2);
  EXPECT_EQ(+h.header.columnSet, (1u << 7) | (1u << 9));
  const double* v = reinterpret_cast<const double*>(*h.header.values);
  const double kEta[] = {2.866937025829710, 0.794460944668666, 0.552713405329592, 2.522904582730146};
  const double kMartingale[] = {0.656302956633319, 0.890819196377086, 0.858849691228922, -1.012336717831169};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(v[i * 2], kEta[i], 1e-8) << i;
    EXPECT_NEAR(v[i * 2 + 1], kMartingale[i], 1e-8) << i;
  }
  /* The set {g}: Wald t(b) %*% solve(V) %*% b on coef(f2)[2:3], vcov(f2)[2:3, 2:3]; likelihood
     ratio 2 * (f2$loglik[2] - f0$loglik[2]) against f0 without g1, g2; both on 2 df. */
  ASSERT_TRUE(h.effectTests != nullptr);
  ASSERT_EQ(GetHandleSize(h.effectTests), Size(2 * sizeof(ChiSquareTest)));
  const ChiSquareTest* tests = reinterpret_cast<const ChiSquareTest*>(*h.effectTests);
  EXPECT_EQ(tests[0].df, 2u);
  EXPECT_NEAR(+tests[0].chiSquare, 0.389435561195246, 1e-7);
  EXPECT_NEAR(+tests[0].p, 0.823066910733035, 1e-6);
  EXPECT_NEAR(+tests[1].chiSquare, 0.396058970699137, 1e-7);
  EXPECT_NEAR(+tests[1].p, 0.820345664602541, 1e-6);
  /* Flags: per-case outputs (3), baseline (4), Wald (5), ratio (7), residuals (8), product-limit (9). */
  const UInt8* flags = reinterpret_cast<const UInt8*>(*ResultData(ResultAt(a, 0).result)->privateData);
  const UInt8 kFlags[10] = {1, 1, 1, 1, 1, 0, 1, 1, 1, 0};
  for (int k = 0; k < 10; ++k) EXPECT_EQ(+flags[k], +kFlags[k]) << "flag " << k + 1;

  /* The tables' numbers. Risk ratios: exp(cbind(coef(f2), confint(f2))). */
  const SurvRegSettings settings = Settings(a);
  std::vector<double> v2;
  SInt32 rows = 0, columns = 0;
  ASSERT_TRUE(SurvRegTableValues(Record(a), settings, 15, 1, &v2, &rows, &columns));
  ASSERT_EQ(rows, 3);
  const double kRatios[3][3] = {{3.148023546425199, 0.9191240875073420, 10.78206129460004},
                                {0.558964771866554, 0.0672357871887484, 4.64695408876115},
                                {1.098563570226544, 0.2123747013895049, 5.68260677911673}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(v2[size_t(i * 3 + j)] / kRatios[i][j], 1.0, 1e-8) << i << j;
  /* The fitted survival of stratum 2: summary(survfit(f2, newdata = <zeros>, stype = 1)) for s = 2
     has 7 failure times; the last, where all at risk fail, reaches 0 (its logs missing). */
  ASSERT_TRUE(SurvRegTableValues(Record(a), settings, 17, 2, &v2, &rows, &columns));
  ASSERT_EQ(rows, 8);
  ASSERT_EQ(columns, 4);
  EXPECT_EQ(v2[0], 0.0);
  EXPECT_EQ(v2[1], 1.0);
  EXPECT_EQ(v2[4], 2.0);
  EXPECT_NEAR(v2[5], 0.98704513843, 1e-10);
  EXPECT_NEAR(v2[7], std::log(-std::log(0.98704513843)), 1e-8);
  EXPECT_EQ(v2[28], 20.0);
  EXPECT_EQ(v2[29], 0.0);
  EXPECT_TRUE(IsMissingExtended(v2[31]));
  /* A stratum without failures would have no table; a level beyond the strata none either. */
  EXPECT_FALSE(SurvRegTableValues(Record(a), settings, 17, 3, &v2, &rows, &columns));
  /* The history's last column is the fit: f2$loglik[2]; the matrices vcov(f2) and its correlation. */
  ASSERT_TRUE(SurvRegTableValues(Record(a), settings, 22, 1, &v2, &rows, &columns));
  ASSERT_EQ(rows, 4);
  EXPECT_NEAR(v2[size_t(3 * columns + columns - 1)], -17.9734860192784, 1e-8);
  EXPECT_NEAR(v2[size_t(3 * columns)], -22.7822760737537, 1e-8);
  ASSERT_TRUE(SurvRegTableValues(Record(a), settings, 43, 1, &v2, &rows, &columns));
  EXPECT_NEAR(v2[1 * 3 + 0], 0.288359444427091, 1e-8);
  ASSERT_TRUE(SurvRegTableValues(Record(a), settings, 42, 1, &v2, &rows, &columns));
  EXPECT_NEAR(v2[1 * 3 + 0], 0.424846808578410, 1e-8);
  /* Test-set tests of set 1: the Wald and likelihood-ratio rows. */
  ASSERT_TRUE(SurvRegTableValues(Record(a), settings, 19, 1, &v2, &rows, &columns));
  EXPECT_EQ(rows, 2);
  EXPECT_NEAR(v2[3], 0.396058970699137, 1e-7);
  EXPECT_FALSE(SurvRegTableValues(Record(a), settings, 19, 2, &v2, &rows, &columns));

  /* Saved columns are in data-set row order: predict(f2, type = "lp", reference = "zero")
     and residuals(f2, type = "martingale") of rows 1 and 6. */
  std::vector<double> saved;
  ASSERT_TRUE(SurvRegSavedValues(Record(a), settings, 57, 1, &saved));
  ASSERT_EQ(saved.size(), 20u);
  EXPECT_NEAR(saved[0], 0.794460944668666, 1e-8);
  EXPECT_NEAR(saved[5], 2.866937025829710, 1e-8);
  ASSERT_TRUE(SurvRegSavedValues(Record(a), settings, 59, 1, &saved));
  EXPECT_NEAR(saved[5], 0.656302956633319, 1e-8);
  EXPECT_NEAR(saved[0], 0.890819196377086, 1e-8);
  EXPECT_FALSE(SurvRegSavedValues(Record(a), settings, 58, 1, &saved));  // not asked for
  /* The product-limit column: row 6 (time 3) is stratum 1's first failure,
     1 - 1/10; summary(survfit(Surv(t, d) ~ s)). */
  ASSERT_TRUE(SurvRegSavedValues(Record(a), settings, 52, 1, &saved));
  EXPECT_NEAR(saved[5], 0.9, 1e-12);
  /* The survival plot of stratum 2: steps down at its 7 failures (2, 4, 7, 14, 16, 18, 20),
     the fitted values of summary(survfit(f2, newdata = <zeros>, stype = 1)). */
  ASSERT_TRUE(SurvRegPlotValues(Record(a), settings, 25, 2, &saved));
  ASSERT_EQ(saved.size(), 15u);
  EXPECT_EQ(saved[1], 2.0);
  EXPECT_EQ(saved[14], 20.0);
  ASSERT_TRUE(SurvRegPlotValues(Record(a), settings, 29, 2, &saved));
  ASSERT_EQ(saved.size(), 15u);
  EXPECT_EQ(saved[1], 1.0);
  EXPECT_NEAR(saved[2], 0.98704513843, 1e-10);
  EXPECT_NEAR(saved[3], 0.98704513843, 1e-10);
  EXPECT_EQ(saved[14], 0.0);
  /* Stratum 1 ends censored at 22: its steps run on to that time. */
  ASSERT_TRUE(SurvRegPlotValues(Record(a), settings, 25, 1, &saved));
  EXPECT_EQ(saved.back(), 22.0);
  EXPECT_EQ(saved.size(), 18u);
  /* Martingale residuals against the linear predictor, rows of stratum 1 in record order. */
  ASSERT_TRUE(SurvRegPlotValues(Record(a), settings, 37, 1, &saved));
  EXPECT_NEAR(saved[0], 0.656302956633319, 1e-8);
  EXPECT_FALSE(SurvRegPlotValues(Record(a), settings, 38, 1, &saved));  // deviance not asked for
  /* The survival estimates' data set: a start row per stratum, then its failures. */
  ASSERT_TRUE(SurvRegExtraValues(Record(a), 63, &saved));
  ASSERT_EQ(saved.size(), 17u);
  EXPECT_EQ(saved[9], 0.0);
  EXPECT_EQ(saved[10], 2.0);
  ASSERT_TRUE(SurvRegExtraValues(Record(a), 62, &saved));
  EXPECT_EQ(saved[8], 1.0);
  EXPECT_EQ(saved[9], 2.0);
  ASSERT_TRUE(SurvRegExtraValues(Record(a), 64, &saved));
  EXPECT_EQ(saved[0], 1.0);
  EXPECT_NEAR(saved[1], 0.976333524244778, 1e-8);
  ASSERT_TRUE(SurvRegExtraValues(Record(a), 68, &saved));
  EXPECT_TRUE(IsMissingExtended(saved[0]));
  EXPECT_NEAR(saved[1], std::log(-std::log(0.976333524244778)), 1e-7);
  /* A row sequence beyond the rows visited is refused before anything is written. */
  SurvivalRowRecord* records = reinterpret_cast<SurvivalRowRecord*>(*RMRecordOf(Record(a))->header.rows);
  const SInt32 kept = records[3].row;
  records[3].row = RMRecordOf(Record(a))->rowsVisited + 1;
  EXPECT_FALSE(SurvRegSavedValues(Record(a), settings, 57, 1, &saved));
  EXPECT_TRUE(saved.empty());
  records[3].row = kept;
}

/* A view's requests build one table per model step, per stratum or per
   test set, one graph per plot output with a plot per stratum, and the
   mapping names each item's own body with the shared headers. */
TEST_F(SurvRegTest, BuildMakesAnItemPerStepStratumAndTestSet) {
  const ObjectID a = Cox();
  const ObjectID g = FindNthUsageID(kCandidate, 1, RepOf(a)->usage);
  const ObjectID x = FindNthUsageID(kForced, 1, RepOf(a)->usage);
  Handle p = NewHandleClear(sizeof(SurvRegSettings));
  *RMSettingsOf(p) = Settings(a);
  PutTestSets(*RMSettingsOf(p), {{x}, {g}});
  EXPECT_EQ(UseTheseAnalysisParameters(a, p, 0, 1, 1), kOMDone);
  ReleaseSurvRegSettingsParts(RMSettingsOf(p));
  DisposeHandle(p);
  CalculateAnalysis(a);
  ASSERT_EQ(Status(a), 0);
  MakeView();
  Handle types = NewHandle(8);
  const SInt16 wanted[4] = {5, 8, 9, 10};
  std::memcpy(*types, wanted, sizeof wanted);
  UInt8 added = 0;
  ASSERT_EQ(RequestDisplays(a, antest::CompanionView(), 4, types, 1, 0, &added), kOMDone);
  DisposeHandle(types);
  EXPECT_EQ(added, 1);
  CalculateAnalysis(a);
  const ObjectID display = ResultAt(a, 0).display;
  /* One step; two strata; two test sets; the failure marks ride on the survival plot. */
  struct Count {
    SInt16 type, items;
  } const counts[] = {{5, 1}, {8, 2}, {9, 2}, {10, 2}, {22, 2}};
  for (const Count& c : counts) {
    for (SInt16 n = 1; n <= c.items; ++n) EXPECT_NE(ReturnADItemID(display, UInt16(c.type), UInt16(n), kADViewDisplays), 0u) << c.type << n;
    EXPECT_EQ(ReturnADItemID(display, UInt16(c.type), UInt16(c.items + 1), kADViewDisplays), 0u) << c.type;
  }
  const ObjectID graph = GetDisplayObjectInnardBelongsto(ReturnADItemID(display, 10, 1, kADViewDisplays));
  EXPECT_NE(graph, 0u);
  EXPECT_EQ(GetDisplayObjectInnardBelongsto(ReturnADItemID(display, 10, 2, kADViewDisplays)), graph);
  /* The second test set's table: its own body (type 19, number 2), the shared headers. */
  VarSpecMapMessage ids{};
  ids.header.target = display;
  ids.header.code = kDisplayMapVarSpecToIDs;
  ids.item = DisplayItemRef{0, 9, 2};
  ASSERT_EQ(OMSendMessage(&ids.header), kOMDone);
  ASSERT_EQ(GetHandleSize(ids.answer), 12);
  const UInt32* got = reinterpret_cast<const UInt32*>(*ids.answer);
  EXPECT_EQ(got[0], ReturnADItemID(display, 19, 2, kADResultVariables));
  EXPECT_EQ(got[1], ReturnADItemID(display, 20, 1, kADResultVariables));
  EXPECT_NE(got[0], 0u);
  DisposeHandle(ids.answer);
  /* The survival plot of stratum 2 maps to its step times and survival. */
  ids.item = DisplayItemRef{0, 10, 2};
  ASSERT_EQ(OMSendMessage(&ids.header), kOMDone);
  got = reinterpret_cast<const UInt32*>(*ids.answer);
  EXPECT_EQ(got[0], ReturnADItemID(display, 29, 2, kADResultVariables));
  EXPECT_EQ(got[1], ReturnADItemID(display, 25, 2, kADResultVariables));
  DisposeHandle(ids.answer);
  /* Product-limit points asked for later ride on each stratum's survival plot. */
  types = NewHandle(2);
  *reinterpret_cast<SInt16*>(*types) = 19;
  added = 0;
  ASSERT_EQ(RequestDisplays(a, antest::CompanionView(), 1, types, 1, 0, &added), kOMDone);
  DisposeHandle(types);
  EXPECT_EQ(added, 1);
  EXPECT_EQ(GetDisplayObjectInnardBelongsto(ReturnADItemID(display, 19, 1, kADViewDisplays)), graph);
  EXPECT_EQ(GetDisplayObjectInnardBelongsto(ReturnADItemID(display, 19, 2, kADViewDisplays)), graph);
  ClearTaskQueue();
}

/* The tables of a Weibull fit of t on x (the fit of
   WeibullAgreesWithSurvregAndAnswersItsCurve), their row names and the
   outputs whose notes say they do not apply. */
TEST_F(SurvRegTest, WeibullTablesNameTheirLeadingRowsAndNoteWhatDoesNotApply) {
  const ObjectID a = New();
  Change(a, [](SurvRegSettings& s) {
    s.model = kWeibull;
    s.convergence = 1e-12;
  });
  ASSERT_EQ(Assign(a, Usage({{Column(kDoubleType, kT), kRoleTime},
                             {NominalColumn(kC), kRoleCensor},
                             {Column(kDoubleType, kX), kCandidate}})),
            kOMDone);
  CalculateAnalysis(a);
  ASSERT_EQ(Status(a), 0);
  const SurvRegSettings s = Settings(a);
  std::vector<double> v;
  SInt32 rows = 0, columns = 0;
  /* Estimates: the scale's risk ratio is missing; the intercept's is exp(3.157576011273009). */
  ASSERT_TRUE(SurvRegTableValues(Record(a), s, 11, 1, &v, &rows, &columns));
  ASSERT_EQ(rows, 3);
  ASSERT_EQ(columns, 7);
  EXPECT_TRUE(IsMissingExtended(v[6]));
  EXPECT_NEAR(v[7 + 6], std::exp(3.157576011273009), 1e-6);
  EXPECT_NEAR(v[14 + 3], -0.527302284705575 / 0.129130764732620, 1e-7);
  /* Risk ratios: the intercept and x, exp(b) and exp(b -/+ qnorm(0.975) se). */
  ASSERT_TRUE(SurvRegTableValues(Record(a), s, 15, 1, &v, &rows, &columns));
  ASSERT_EQ(rows, 2);
  const double z = 1.959963984540054;  // qnorm(0.975)
  EXPECT_NEAR(v[3], std::exp(-0.527302284705575), 1e-8);
  EXPECT_NEAR(v[4], std::exp(-0.527302284705575 - z * 0.129130764732620), 1e-7);
  EXPECT_NEAR(v[5], std::exp(-0.527302284705575 + z * 0.129130764732620), 1e-7);
  /* Row names of each form. */
  const VarUsage usage = RepOf(a)->usage;
  std::vector<std::string> names;
  ASSERT_TRUE(SurvRegFillParameterNames(Record(a), usage, 9, 1, &names));
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], "Scale");
  EXPECT_EQ(names[1], "Intercept");
  ASSERT_TRUE(SurvRegFillParameterNames(Record(a), usage, 24, 1, &names));
  EXPECT_EQ(names.size(), 4u);
  EXPECT_EQ(names.back(), "Log-likelihood");
  ASSERT_TRUE(SurvRegFillParameterNames(Record(a), usage, 45, 1, &names));
  EXPECT_EQ(names.size(), 2u);
  /* Outputs that do not apply: deviance residuals are the Cox model's, the
     probability plot is made only when asked, risk ratios not under stepwise selection. */
  EXPECT_EQ(SurvRegOutputStatus(Record(a), s, 14, 1, false), 559);
  EXPECT_EQ(SurvRegOutputStatus(Record(a), s, 15, 1, false), 402);
  EXPECT_EQ(SurvRegOutputStatus(Record(a), s, 4, 1, false), 0);
  SurvRegSettings stepwise = s;
  stepwise.stepMethod = 1;
  EXPECT_EQ(SurvRegOutputStatus(Record(a), stepwise, 7, 1, false), 554);
  EXPECT_EQ(SurvRegOutputStatus(Record(a), stepwise, 9, 1, false), 568);
  EXPECT_FALSE(SurvRegTableValues(Record(a), stepwise, 15, 1, &v, &rows, &columns));
  SurvRegSettings cox = s;
  cox.model = kPropHazards;
  EXPECT_EQ(SurvRegOutputStatus(Record(a), cox, 15, 1, false), 558);

  /* Asked for in a view, the probability plot and the martingale residuals
     are made by the calculation: a point per failure (15) and per row (20). */
  MakeView();
  Handle types = NewHandle(4);
  const SInt16 wanted[2] = {13, 15};
  std::memcpy(*types, wanted, sizeof wanted);
  UInt8 added = 0;
  ASSERT_EQ(RequestDisplays(a, antest::CompanionView(), 2, types, 1, 0, &added), kOMDone);
  DisposeHandle(types);
  CalculateAnalysis(a);
  ASSERT_EQ(Status(a), 0);
  EXPECT_EQ(SurvRegOutputStatus(Record(a), s, 15, 1, false), 0);
  ASSERT_TRUE(SurvRegPlotValues(Record(a), s, 39, 1, &v));
  EXPECT_EQ(v.size(), 15u);
  ASSERT_TRUE(SurvRegPlotValues(Record(a), s, 40, 1, &v));
  EXPECT_EQ(v.size(), 15u);
  ASSERT_TRUE(SurvRegPlotValues(Record(a), s, 37, 1, &v));
  EXPECT_EQ(v.size(), 20u);
  ASSERT_TRUE(SurvRegPlotValues(Record(a), s, 41, 1, &v));
  EXPECT_EQ(v.size(), 20u);
  EXPECT_NE(ReturnADItemID(ResultAt(a, 0).display, 15, 1, kADViewDisplays), 0u);
  ClearTaskQueue();
}

TEST_F(SurvRegTest, RemovedCovariatesTakeTheirTestSetsWith) {
  const ObjectID a = New();
  const ObjectID A = Column(kDoubleType, kX), B = NominalColumn(kG), C = Column(kDoubleType, kS);
  ASSERT_EQ(Assign(a, Usage({{Column(kDoubleType, kT), kRoleTime},
                             {NominalColumn(kC), kRoleCensor},
                             {A, kCandidate},
                             {B, kCandidate},
                             {C, kCandidate}})),
            kOMDone);
  Handle p = NewHandleClear(sizeof(SurvRegSettings));
  *RMSettingsOf(p) = Settings(a);
  PutTestSets(*RMSettingsOf(p), {{A, B}, {C}});
  EXPECT_EQ(UseTheseAnalysisParameters(a, p, 0, 1, 1), kOMDone);
  ReleaseSurvRegSettingsParts(RMSettingsOf(p));
  DisposeHandle(p);
  ASSERT_EQ(+Settings(a).testSetCount, 2);
  /* C goes: its set goes, {A, B} stays. */
  ASSERT_EQ(Assign(a, Usage({{C, kRoleRemove}})), kOMDone);
  const std::vector<std::vector<ObjectID>> left = {{A, B}};
  EXPECT_EQ(TestSets(Settings(a)), left);
  EXPECT_EQ(+Settings(a).testKinds, 1);
  /* B goes: one covariate is left, and with it no test set. */
  ASSERT_EQ(Assign(a, Usage({{B, kRoleRemove}})), kOMDone);
  EXPECT_EQ(+Settings(a).testSetCount, 0);
  EXPECT_TRUE(Settings(a).testSetVars == nullptr);
  EXPECT_EQ(+Settings(a).testKinds, 0);
}

TEST_F(SurvRegTest, SettingsChangesRefillOrRecalculate) {
  const ObjectID a = Cox(false);
  UpdateDisplayRequests(OMGetObjectData(a), 4, 1, 0);
  CalculateAnalysis(a);
  ASSERT_NE(Record(a), nullptr);
  struct Case {
    const char* what;
    void (*edit)(SurvRegSettings&);
    UInt8 update, recalculate;
    bool tossed;
    std::vector<SInt16> add, drop;
  } const cases[] = {
      {"confidence only", [](SurvRegSettings& s) { s.confidence = 90.0; }, 1, 0, false, {}, {}},
      {"another model", [](SurvRegSettings& s) { s.model = kWeibull; }, 1, 1, true, {}, {}},
      {"stepwise switched on", [](SurvRegSettings& s) { s.stepMethod = 1; }, 1, 1, true, {3, 5, 6}, {4}},
      {"a fit option", [](SurvRegSettings& s) { s.maxIterations = 30; }, 1, 1, true, {}, {}},
      /* The preset saved columns need the per-row computation: the kept
         record's post-fit outputs are made again. */
      {"saved columns asked",
       [](SurvRegSettings& s) {
         s.common.savedMode = 1;
         s.common.savedMask = 0x2a;
       },
       1, 1, false, {25, 27, 29}, {}},
      /* Test sets ask for their table; the request recalculates. */
      {"test sets given", [](SurvRegSettings& s) { PutTestSets(s, {{1, 2}}); }, 0, 1, false, {9}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CalculateAnalysis(a);
    ASSERT_NE(Record(a), nullptr);
    Handle p = NewHandleClear(sizeof(SurvRegSettings));
    *RMSettingsOf(p) = Settings(a);
    c.edit(*RMSettingsOf(p));
    ChangeKindArgument argument{p, 0};
    ChangeKindMessage m{};
    m.header.target = a;
    m.header.code = kAnalysisChangeKind;
    m.kind = kUpdateNewParameters;
    m.argument = &argument;
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
    EXPECT_EQ(+m.updateOutputs, c.update);
    EXPECT_EQ(+m.recalculate, c.recalculate);
    EXPECT_EQ(Record(a) == nullptr, c.tossed);
    auto types = [](Handle h, SInt16 n) {
      std::vector<SInt16> v;
      for (SInt16 i = 0; i < n; ++i) v.push_back(reinterpret_cast<const SInt16*>(*h)[i]);
      std::sort(v.begin(), v.end());
      return v;
    };
    EXPECT_EQ(types(m.addTypes, m.addCount), c.add);
    EXPECT_EQ(types(m.dropTypes, m.dropCount), c.drop);
    if (m.changeData != nullptr) DisposePtr(m.changeData);
    if (m.addTypes != nullptr) DisposeHandle(m.addTypes);
    if (m.dropTypes != nullptr) DisposeHandle(m.dropTypes);
    DisposeAndClear(&RMSettingsOf(p)->testSetSizes);
    DisposeAndClear(&RMSettingsOf(p)->testSetVars);
    DisposeHandle(p);
  }
}

TEST_F(SurvRegTest, AnEditedValueRecalculatesAndUndoRestores) {
  const ObjectID a = New();
  const ObjectID time = Column(kDoubleType, kT);
  ASSERT_EQ(Assign(a, Usage({{time, kRoleTime}, {NominalColumn(kC), kRoleCensor}, {Column(kDoubleType, kX), kForced}})),
            kOMDone);
  CalculateAnalysis(a);
  ASSERT_NE(Record(a), nullptr);
  const double before = Row(Step(Record(a), 0), 0).estimate;
  ObjectID transaction = 0;
  ASSERT_EQ(OMBeginTransaction(nullptr, &transaction), kOMDone);
  Finger f;
  ClearFinger(&f);
  f.type = kDoubleType;
  const double longer = 30.0;
  std::memcpy(f.value, &longer, sizeof longer);
  const UInt32 index[4] = {1, 0, 0, 0};
  SendVariableSetValue(time, &f, 1, index);
  ASSERT_EQ(OMEndTransaction(transaction), kOMDone);
  ASSERT_NE(Record(a), nullptr);
  const double after = Row(Step(Record(a), 0), 0).estimate;
  EXPECT_GT(std::fabs(after - before), 1e-3);
  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(transaction, &redo), kOMDone);
  ASSERT_NE(Record(a), nullptr);
  EXPECT_NEAR(+Row(Step(Record(a), 0), 0).estimate, before, 1e-12);
}

TEST_F(SurvRegTest, SavedColumnsFollowTheTimeVariablesDataSet) {
  ObjectID dataSet = 0;
  ASSERT_EQ(CreateNewDataSet(0, kTDataSetClass, reinterpret_cast<const unsigned char*>("\005Times"), &dataSet),
            kOMDone);
  const ObjectID time = Column(kDoubleType, kT);
  ASSERT_EQ(TackOneVariableOntoDataSet(dataSet, time), noErr);
  ASSERT_EQ(ReturnVariablesDataSet(time), dataSet);
  const ObjectID a = New();
  Change(a, [](SurvRegSettings& s) {
    s.common.savedMode = 1;
    s.common.savedMask = 0x2a;
  });
  ASSERT_EQ(Assign(a, Usage({{time, kRoleTime}, {NominalColumn(kC), kRoleCensor}, {Column(kDoubleType, kX), kForced}})),
            kOMDone);
  EXPECT_EQ(Settings(a).calcDataSetId, dataSet);
  /* Without a time variable they belong nowhere; it brings them back. */
  ASSERT_EQ(Assign(a, Usage({{time, kRoleRemove}})), kOMDone);
  EXPECT_EQ(Settings(a).calcDataSetId, 0u);
  ASSERT_EQ(Assign(a, Usage({{time, kRoleTime}})), kOMDone);
  EXPECT_EQ(Settings(a).calcDataSetId, dataSet);
  /* A split variable makes them impossible. */
  ASSERT_EQ(Assign(a, Usage({{NominalColumn(kS), kRoleSplitBy}})), kOMDone);
  EXPECT_EQ(Settings(a).calcDataSetId, 0u);
  OMDisposeObject(&dataSet);
}

/* ---- Stored forms ---- */

class SurvRegStoredTest : public SurvRegTest {
 protected:
  void SetUp() override {
    SurvRegTest::SetUp();
    ReadMap().clear();
    const ClassID c = AddClass(MappingDocument, kTDocumentClass, "TMappingDocument", 'TMpD');
    ASSERT_NE(c, 0u);
    doc_ = Keep(OMNewObject(c, 0));
    ASSERT_EQ(OMSetObjectDocument(stream_, doc_), kOMDone);
  }
  OMStatus Store(ObjectID object, UInt8 mode) {
    FlattenMessage m{};
    m.header.target = object;
    m.header.code = kOMFlatten;
    m.stream = stream_;
    m.mode = mode;
    return OMSendMessage(&m.header);
  }
  static ObjectID Reserve() {
    Handle ids = OMReserveBlockOfObjectIDs(1, 0, nullptr);
    ObjectID o = reinterpret_cast<ObjectID*>(*ids)[0];
    DisposeHandle(ids);
    return o;
  }
  OMStatus Load(ClassID c, ObjectID into) {
    UnflattenMessage m{};
    m.stream = stream_;
    return OMUnFlatten(c, into, &m);
  }
  static OMStatus Resolve(ObjectID object) {
    ResolveIdentifiersMessage m{};
    m.header.target = object;
    m.header.code = kOMResolveStoredIds;
    return OMSendMessage(&m.header);
  }
  std::pair<std::string, std::string> Written(ObjectID a) {
    ResetStream("");
    EXPECT_EQ(Store(a, 1), kOMDone);
    const std::string analysis = StreamBytes();
    ResetStream("");
    EXPECT_EQ(Store(ResultAt(a, 0).result, 1), kOMDone);
    return {analysis, StreamBytes()};
  }
  ObjectID Reload(ObjectID a, const std::pair<std::string, std::string>& parts, OMStatus* status) {
    const ObjectID result = ResultAt(a, 0).result;
    const ObjectID na = Reserve(), nr = Reserve();
    ReadMap()[a] = na;
    ReadMap()[result] = nr;
    ResetStream(parts.first);
    *status = Load(class_, na);
    if (*status != kOMDone) return 0;
    analyses_.push_back(na);
    ResetStream(parts.second);
    *status = Load(OMGetObjectClass(result), nr);
    if (*status != kOMDone) return na;
    EXPECT_EQ(Resolve(na), kOMDone);
    EXPECT_EQ(Resolve(nr), kOMDone);
    return na;
  }
  /* Backward selection from x and g with strata, so the record has two
     steps, a three-level term and stratum counts. */
  ObjectID TwoSteps() {
    const ObjectID a = Cox();
    Change(a, [](SurvRegSettings& s) {
      s.stepMethod = 2;
      s.pEnter = 0.04;
      s.pRemove = 0.5;
    });
    CalculateAnalysis(a);
    return a;
  }

  ObjectID doc_ = 0;
};

TEST_F(SurvRegStoredTest, RecordAndSettingsComeBackAsWritten) {
  const ObjectID a = TwoSteps();
  ASSERT_EQ(Status(a), 0);
  Handle r = Record(a);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(+RMRecordOf(r)->lastStep, 1);
  const auto parts = Written(a);
  OMStatus status = 0;
  const ObjectID b = Reload(a, parts, &status);
  ASSERT_EQ(status, kOMDone);
  EXPECT_EQ(+Settings(b).stepMethod, 2);
  EXPECT_EQ(+Settings(b).pRemove, 0.5);
  Handle s = Record(b);
  ASSERT_NE(s, nullptr);
  const SurvRegResultRecord x = *RMRecordOf(r), y = *RMRecordOf(s);
  EXPECT_EQ(+y.G, +x.G);
  EXPECT_EQ(+y.lastStep, +x.lastStep);
  EXPECT_EQ(+y.P, +x.P);
  EXPECT_EQ(+y.R, +x.R);
  EXPECT_EQ(GetHandleSize(y.levelCounts), GetHandleSize(x.levelCounts));
  for (SInt32 g = 0; g <= 2; ++g) EXPECT_EQ(+RMStrataOf(s)[g].failures, +RMStrataOf(r)[g].failures);
  for (SInt32 k = 0; k <= 1; ++k) {
    const SurvRegModel p = Step(r, k), q = Step(s, k);
    ASSERT_EQ(+q.rows, +p.rows);
    EXPECT_EQ(+q.entered, +p.entered);
    EXPECT_EQ(+q.removed, +p.removed);
    for (SInt32 i = 0; i < p.rows; ++i) {
      const double got = Row(q, i).estimate, want = Row(p, i).estimate;
      EXPECT_TRUE(got == want || (std::isnan(got) && std::isnan(want))) << k << " " << i;
    }
    EXPECT_EQ(GetHandleSize(q.history), GetHandleSize(p.history));
    EXPECT_EQ(GetHandleSize(q.covariance), GetHandleSize(p.covariance));
    EXPECT_EQ(std::memcmp(*q.covariance, *p.covariance, size_t(GetHandleSize(p.covariance))), 0);
    EXPECT_EQ(+q.lr.chiSquare, +p.lr.chiSquare);
  }
  /* Written again, the reopened result gives the same bytes after the
     framework's part (which names the new object). */
  const std::string again = Written(b).second;
  ASSERT_EQ(again.size(), parts.second.size());
  EXPECT_EQ(again.substr(16), parts.second.substr(16));
}

TEST_F(SurvRegStoredTest, DamagedCountsAndVersionsAreRefused) {
  const ObjectID a = TwoSteps();
  ASSERT_NE(Record(a), nullptr);
  const auto parts = Written(a);
  /* The regression's block follows the head; find it by its tag and float
     format (the last occurrence). */
  const std::string tag("\x01\x00\x01\x00\x02\x00\x00\x00", 8);
  const size_t block = parts.second.rfind(tag);
  ASSERT_NE(block, std::string::npos);
  struct Case {
    const char* what;
    size_t offset;
    SInt32 value;
    int bytes;
  } const cases[] = {
      {"more steps than 2T + 1", 18, 5, 4},
      {"parameters that the level counts do not add up to", 26, 6, 2},
      {"term rows that the level counts do not add up to", 30, 7, 2},
      {"a design that is not (rows + 1) by Q", 32, 7, 4},
      {"another version of the block", 0, 0x00010002, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto damaged = parts;
    UInt8* at = reinterpret_cast<UInt8*>(&damaged.second[block + c.offset]);
    if (c.bytes == 2) nble::PutI16(at, SInt16(c.value));
    else nble::PutI32(at, c.value);
    OMStatus status = 0;
    Reload(a, damaged, &status);
    EXPECT_EQ(status, kAnalysisBadVersion);
  }
  /* A settings block of another version. */
  auto damaged = parts;
  const size_t settings = damaged.first.rfind(std::string("\x01\x00\x01\x00", 4));
  ASSERT_NE(settings, std::string::npos);
  nble::PutI32(reinterpret_cast<UInt8*>(&damaged.first[settings]), 0x00010002);
  OMStatus status = 0;
  EXPECT_EQ(Reload(a, damaged, &status), 0u);
  EXPECT_EQ(status, kAnalysisBadVersion);
}

}  // namespace
