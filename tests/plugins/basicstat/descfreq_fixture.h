/*
** Fixture of the descriptive statistics and frequency distribution tests:
** the analysis framework's fixture with the built BasicStat module and its
** companion file in the plug-in folder, and short ways to make, assign,
** set up and read the two analyses.
*/
#ifndef NB_TESTS_PLUGINS_BASICSTAT_DESCFREQ_FIXTURE_H
#define NB_TESTS_PLUGINS_BASICSTAT_DESCFREQ_FIXTURE_H

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/memory/memory.h"
#include "tests/analysis/analysis_fixture.h"

namespace bstest {

inline std::string PText(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

inline std::vector<double> DoublesOf(ObjectID variable) {
  Handle h = ReturnVariablesDataHandle(variable);
  std::vector<double> out;
  if (h == nullptr) return out;
  out.resize(size_t(GetHandleSize(h)) / 8);
  std::memcpy(out.data(), *h, out.size() * 8);
  return out;
}

inline std::vector<SInt32> LongsOf(ObjectID variable) {
  Handle h = ReturnVariablesDataHandle(variable);
  std::vector<SInt32> out;
  if (h == nullptr) return out;
  out.resize(size_t(GetHandleSize(h)) / 4);
  std::memcpy(out.data(), *h, out.size() * 4);
  return out;
}

/* Relative agreement with a reference computed in R; both missing agree. */
inline ::testing::AssertionResult Near(double got, double want, double relative = 1e-9) {
  if (std::isnan(want)) {
    if (std::isnan(got)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got << " is not missing";
  }
  const double scale = std::max(1.0, std::fabs(want));
  if (std::fabs(got - want) <= relative * scale) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << got << " is not " << want;
}

class BasicStatTest : public antest::AnalysisTest {
 protected:
  void SetUp() override {
    const std::filesystem::path dir(NB_BASICSTAT_PLUGIN_DIR);
    std::filesystem::copy_file(dir / "BasicStat.so", plugins_ / "BasicStat.so");
    std::filesystem::copy_file(dir / "BasicStat.rsr", plugins_ / "BasicStat.rsr");
    AnalysisTest::SetUp();
  }

  ObjectID New(UInt32 code) {
    const ClassID c = OMLookupClassName(code);
    EXPECT_NE(c, 0u);
    AnalysisInitRecord init{set_, 1};
    ObjectID a = OMNewObjectWithInitialization(c, 0, reinterpret_cast<uintptr_t>(&init));
    EXPECT_NE(a, 0u);
    analyses_.push_back(a);
    return a;
  }

  static Handle ResultsHandle(ObjectID analysis, SInt32 i = 0) {
    return ResultData(ResultAt(analysis, i).result)->results;
  }
  static AnalysisStatus ResultStatus(ObjectID analysis) { return ResultData(ResultAt(analysis, 0).result)->status; }

  template <class Settings>
  static Settings SettingsAs(ObjectID analysis) {
    return *reinterpret_cast<const Settings*>(*RepOf(analysis)->parameters);
  }
  /* New settings through the framework, as an accepted dialog gives them. */
  template <class Settings>
  static void SetSettings(ObjectID analysis, const Settings& s) {
    Handle p = NewHandleClear(sizeof s);
    std::memcpy(*p, &s, sizeof s);
    EXPECT_EQ(UseTheseAnalysisParameters(analysis, p, 0, 1, 1), kOMDone);
    DisposeHandle(p);
  }

  static OMStatus Send(ObjectID target, SInt32 code, OMMessage* m) {
    m->target = target;
    m->code = code;
    return OMSendMessage(m);
  }
};

}  // namespace bstest

#endif
