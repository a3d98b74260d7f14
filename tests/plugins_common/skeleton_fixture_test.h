/*
** Fixture of the skeleton plug-in's tests: the analysis framework's test
** fixture with the skeleton test plug-in and its companion resource file
** in the plug-in folder, and short ways to reach its objects.
*/
#ifndef NB_TESTS_PLUGINS_COMMON_SKELETON_FIXTURE_TEST_H
#define NB_TESTS_PLUGINS_COMMON_SKELETON_FIXTURE_TEST_H

#include <filesystem>
#include <string>

#include "plugins/skeleton/skeleton_fixture.h"
#include "tests/analysis/analysis_fixture.h"

namespace sktest {

inline std::string Companion(const std::string& module) {
  return module.substr(0, module.size() - 3) + ".rsr";
}

class SkeletonTest : public antest::AnalysisTest {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(NB_SKELETON_PLUGIN, plugins_ / "SkeletonTest.so");
    std::filesystem::copy_file(Companion(NB_SKELETON_PLUGIN), plugins_ / "SkeletonTest.rsr");
    AnalysisTest::SetUp();
    skeletonClass_ = OMLookupClassName(skeleton::kAnalysisCode);
    ASSERT_NE(skeletonClass_, 0u);
  }

  ObjectID NewSkeleton() {
    AnalysisInitRecord init{set_, 1};
    ObjectID a = OMNewObjectWithInitialization(skeletonClass_, 0, reinterpret_cast<uintptr_t>(&init));
    EXPECT_NE(a, 0u);
    analyses_.push_back(a);
    return a;
  }

  /* A calculated analysis of one column. */
  ObjectID Computed(const std::vector<double>& values) {
    ObjectID a = NewSkeleton();
    x_ = Column(kDoubleType, values);
    EXPECT_EQ(Assign(a, Usage({{x_, kRoleContinuous}})), kOMDone);
    EXPECT_EQ(CalculateAnalysis(a), kOMDone);
    return a;
  }

  static const skeleton::Results* ResultsOf(ObjectID analysis) {
    Handle h = ResultData(ResultAt(analysis, 0).result)->results;
    return h == nullptr ? nullptr : reinterpret_cast<const skeleton::Results*>(*h);
  }
  static skeleton::Settings SettingsOf(ObjectID analysis) {
    return *reinterpret_cast<const skeleton::Settings*>(*RepOf(analysis)->parameters);
  }
  static AnalysisStatus ResultStatus(ObjectID analysis) { return ResultData(ResultAt(analysis, 0).result)->status; }

  /* New settings through the framework, as the options dialog gives them. */
  static void SetSettings(ObjectID analysis, const skeleton::Settings& s) {
    Handle p = NewHandleClear(sizeof s);
    *reinterpret_cast<skeleton::Settings*>(*p) = s;
    EXPECT_EQ(UseTheseAnalysisParameters(analysis, p, 0, 1, 1), kOMDone);
    DisposeHandle(p);
  }

  static OMStatus Send(ObjectID target, SInt32 code, OMMessage* m) {
    m->target = target;
    m->code = code;
    return OMSendMessage(m);
  }
  OMStatus SendToClass(SInt32 code, OMMessage* m) const {
    m->code = code;
    return OMSendMessageToClass(m, skeletonClass_);
  }

  ClassID skeletonClass_ = 0;
  ObjectID x_ = 0;
};

}  // namespace sktest

#endif
