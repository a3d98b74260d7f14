/*
** Fixture of the regression plug-in's tests: the analysis framework's
** fixture with the Regress module and its companion file in the plug-in
** folder, a data set of four columns whose fits were computed in R, and
** short ways to set the model, assign variables and read the results.
*/
#ifndef NB_TESTS_PLUGINS_REGRESS_REGRESS_FIXTURE_H
#define NB_TESTS_PLUGINS_REGRESS_REGRESS_FIXTURE_H

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/memory/memory.h"
#include "plugins/regress/regress_analysis.h"
#include "plugins/regress/regress_engine.h"
#include "tests/analysis/analysis_fixture.h"

namespace rgtest {

using namespace regress;

/* The data of every reference fit (R):
   x1 <- c(1.2, 2.5, 3.1, 4.8, 5.0, 6.3, 7.7, 8.1, 9.4, 10.6, 11.2, 12.9)
   x2 <- c(3.4, 1.1, 4.7, 2.2, 6.8, 5.5, 3.9, 7.1, 8.6, 6.0, 9.3, 8.8)
   x3 <- c(0.5, 0.9, 0.2, 1.4, 1.1, 0.7, 1.9, 1.6, 0.8, 2.3, 1.2, 2.0)
   y  <- c(4.1, 5.9, 7.2, 8.8, 11.5, 12.1, 13.0, 16.4, 17.9, 18.2, 21.7, 22.5) */
inline const std::vector<double> kX1 = {1.2, 2.5, 3.1, 4.8, 5.0, 6.3, 7.7, 8.1, 9.4, 10.6, 11.2, 12.9};
inline const std::vector<double> kX2 = {3.4, 1.1, 4.7, 2.2, 6.8, 5.5, 3.9, 7.1, 8.6, 6.0, 9.3, 8.8};
inline const std::vector<double> kX3 = {0.5, 0.9, 0.2, 1.4, 1.1, 0.7, 1.9, 1.6, 0.8, 2.3, 1.2, 2.0};
inline const std::vector<double> kY = {4.1, 5.9, 7.2, 8.8, 11.5, 12.1, 13.0, 16.4, 17.9, 18.2, 21.7, 22.5};

inline std::string Companion(const std::string& module) { return module.substr(0, module.size() - 3) + ".rsr"; }

/* Relative agreement, or absolute near 0. */
inline ::testing::AssertionResult Agrees(double got, double want, double tolerance) {
  const double scale = std::fabs(want) > 1 ? std::fabs(want) : 1.0;
  if (std::fabs(got - want) <= tolerance * scale) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << got << " differs from " << want << " by " << got - want;
}

class RegressTest : public antest::AnalysisTest {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(NB_REGRESS_PLUGIN, plugins_ / "Regress.so");
    std::filesystem::copy_file(Companion(NB_REGRESS_PLUGIN), plugins_ / "Regress.rsr");
    AnalysisTest::SetUp();
    regressionClass_ = OMLookupClassName(kRegressionCode);
    ASSERT_NE(regressionClass_, 0u);
  }

  ObjectID NewRegression() {
    AnalysisInitRecord init{set_, 1};
    ObjectID a = OMNewObjectWithInitialization(regressionClass_, 0, reinterpret_cast<uintptr_t>(&init));
    EXPECT_NE(a, 0u);
    analyses_.push_back(a);
    return a;
  }

  static RegressionSettings SettingsOfAnalysis(ObjectID a) { return *SettingsOf(RepOf(a)->parameters); }

  static void SetSettings(ObjectID a, const RegressionSettings& s) {
    Handle p = NewHandleClear(sizeof s);
    *SettingsOf(p) = s;
    EXPECT_EQ(UseTheseAnalysisParameters(a, p, 0, 1, 1), kOMDone);
    DisposeHandle(p);
  }

  /* A regression of the model type on the columns given: the dependent,
     then independents (role 3) and forced ones (role 9). */
  ObjectID Fitted(SInt32 type, const std::vector<double>& y, const std::vector<std::vector<double>>& xs,
                  void (*adjust)(RegressionSettings&) = nullptr, const std::vector<std::vector<double>>& forced = {}) {
    ObjectID a = NewRegression();
    RegressionSettings s = SettingsOfAnalysis(a);
    s.modelType = type;
    if (type == kPolynomial) s.model.polynomialDegree = 2;
    if (type == kStepwise) s.model.stepwise = {kDefaultFToEnter, kDefaultFToRemove};
    if (adjust != nullptr) adjust(s);
    SetSettings(a, s);
    std::vector<std::pair<ObjectID, SInt16>> entries;
    for (const auto& x : forced) entries.emplace_back(Column(kDoubleType, x), kRoleForced);
    for (const auto& x : xs) entries.emplace_back(Column(kDoubleType, x), kRoleIndependent);
    entries.emplace_back(Column(kDoubleType, y), kRoleDependent);
    EXPECT_EQ(Assign(a, Usage(entries)), kOMDone);
    CalculateAnalysis(a);
    return a;
  }

  static ObjectID Result(ObjectID a) { return ResultAt(a, 0).result; }
  static AnalysisStatus ResultStatus(ObjectID a) { return ResultData(Result(a))->status; }
  static Handle Results(ObjectID a) { return ResultData(Result(a))->results; }
  static const RegrResults& R(ObjectID a) { return *ResultsOf(Results(a)); }
  static const RegrStep& Step(ObjectID a, SInt32 s) { return StepsOf(R(a).steps)[s]; }
  static const RegrCoef& Coef(ObjectID a, SInt32 s, SInt32 k) { return CoefsOf(Step(a, s).coefficients)[k]; }
  static std::vector<double> Array(Handle h) {
    std::vector<double> out;
    if (h == nullptr) return out;
    const double* d = reinterpret_cast<const double*>(*h);
    out.assign(d, d + GetHandleSize(h) / 8);
    return out;
  }

  static OMStatus Send(ObjectID target, SInt32 code, OMMessage* m) {
    m->target = target;
    m->code = code;
    return OMSendMessage(m);
  }
  OMStatus SendToClass(SInt32 code, OMMessage* m) const {
    m->code = code;
    return OMSendMessageToClass(m, regressionClass_);
  }

  ClassID regressionClass_ = 0;
};

}  // namespace rgtest

#endif
