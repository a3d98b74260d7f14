/*
** Fixture of the BasicStat test analyses' tests: the analysis framework's
** fixture with the BasicStat module and its companion resource file in
** the plug-in folder, and short ways to make, compute and read the one-
** sample, paired and unpaired analyses.
*/
#ifndef NB_TESTS_PLUGINS_BASICSTAT_TESTS_FIXTURE_H
#define NB_TESTS_PLUGINS_BASICSTAT_TESTS_FIXTURE_H

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/memory/memory.h"
#include "plugins/basicstat/basicstat_test_analyses.h"
#include "tests/analysis/analysis_fixture.h"

namespace bstest {

inline std::string Companion(const std::string& module) { return module.substr(0, module.size() - 3) + ".rsr"; }

class BasicStatTest : public antest::AnalysisTest {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(NB_BASICSTAT_PLUGIN, plugins_ / "BasicStat.so");
    std::filesystem::copy_file(Companion(NB_BASICSTAT_PLUGIN), plugins_ / "BasicStat.rsr");
    AnalysisTest::SetUp();
    oneSample_ = OMLookupClassName('ONES');
    paired_ = OMLookupClassName('PAIR');
    unpaired_ = OMLookupClassName('UNPC');
    ASSERT_NE(oneSample_, 0u);
    ASSERT_NE(paired_, 0u);
    ASSERT_NE(unpaired_, 0u);
  }
  void TearDown() override {
    PlatformSetAllocationLimit(SIZE_MAX);
    ClearTaskQueue();
    AnalysisTest::TearDown();
  }

  ObjectID New(ClassID c) {
    AnalysisInitRecord init{set_, 1};
    ObjectID a = OMNewObjectWithInitialization(c, 0, reinterpret_cast<uintptr_t>(&init));
    EXPECT_NE(a, 0u);
    analyses_.push_back(a);
    return a;
  }
  /* A calculated analysis of the (variable, role) pairs. */
  ObjectID Computed(ClassID c, const std::vector<std::pair<ObjectID, SInt16>>& vars) {
    ObjectID a = New(c);
    EXPECT_EQ(Assign(a, Usage(vars)), kOMDone);
    EXPECT_EQ(CalculateAnalysis(a), kOMDone);
    return a;
  }

  static Handle ResultsHandle(ObjectID analysis) { return ResultData(ResultAt(analysis, 0).result)->results; }
  static AnalysisStatus ResultStatus(ObjectID analysis) { return ResultData(ResultAt(analysis, 0).result)->status; }
  static UInt8 Changed(ObjectID analysis) { return **ResultData(ResultAt(analysis, 0).result)->privateData; }
  template <class Head>
  static const Head* HeadOf(ObjectID analysis) {
    Handle h = ResultsHandle(analysis);
    return h == nullptr ? nullptr : reinterpret_cast<const Head*>(*h);
  }
  static basicstat::TestSettings SettingsOf(ObjectID analysis) {
    return *reinterpret_cast<const basicstat::TestSettings*>(*RepOf(analysis)->parameters);
  }
  /* New settings through the framework, as the options dialog gives them. */
  static OMStatus SetSettings(ObjectID analysis, const basicstat::TestSettings& s) {
    Handle p = NewHandleClear(sizeof s);
    *reinterpret_cast<basicstat::TestSettings*>(*p) = s;
    const OMStatus status = UseTheseAnalysisParameters(analysis, p, 0, 1, 1);
    DisposeHandle(p);
    return status;
  }

  /* The texts of a string variable, row by row. */
  static std::vector<std::string> Texts(ObjectID variable) {
    std::vector<std::string> out;
    for (SInt32 row = 1; row <= GetVariableRowCount(variable); ++row) out.push_back(Text(variable, row));
    return out;
  }

  ClassID oneSample_ = 0, paired_ = 0, unpaired_ = 0;
};

/* Record i of an analysis's first result. */
template <class Record, class Head>
const Record& RecordAt(ObjectID analysis, SInt32 i) {
  Handle h = reinterpret_cast<AnalysisResultData*>(*OMGetObjectData(
                 AnalysisRepResults(reinterpret_cast<AnalysisRep*>(*OMGetObjectData(analysis)))[0].result))->results;
  return basicstat::RecordsOf<Record, Head>(h)[i];
}

/* Relative closeness for statistics the data determine. */
inline ::testing::AssertionResult Near(double actual, double expected, double relative) {
  if (std::fabs(actual - expected) <= relative * std::fabs(expected) + 1e-300) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << actual << " is not within " << relative << " (relative) of " << expected;
}

}  // namespace bstest

#endif
