/*
** Fixture of the distribution-free tests: the analysis framework's test
** fixture with the built Distfree module and its companion file in the
** plug-in folder, and short ways to run a test on columns and read its
** outcome.
*/
#ifndef NB_TESTS_PLUGINS_DISTFREE_DISTFREE_FIXTURE_H
#define NB_TESTS_PLUGINS_DISTFREE_DISTFREE_FIXTURE_H

#include <filesystem>
#include <vector>

#include "plugins/distfree/distfree.h"
#include "tests/analysis/analysis_fixture.h"

namespace dftest {

using namespace distfree;

class DistfreeTest : public antest::AnalysisTest {
 protected:
  void SetUp() override {
    const std::filesystem::path dir(NB_DISTFREE_PLUGIN_DIR);
    std::filesystem::copy_file(dir / "Distfree.so", plugins_ / "Distfree.so");
    std::filesystem::copy_file(dir / "Distfree.rsr", plugins_ / "Distfree.rsr");
    AnalysisTest::SetUp();
    distfreeClass_ = OMLookupClassName(kAnalysisCode);
    ASSERT_NE(distfreeClass_, 0u);
  }

  ObjectID NewTest(SInt16 kind, double median = 0) {
    AnalysisInitRecord init{set_, 1};
    ObjectID a = OMNewObjectWithInitialization(distfreeClass_, 0, reinterpret_cast<uintptr_t>(&init));
    EXPECT_NE(a, 0u);
    analyses_.push_back(a);
    SetSettings(a, kind, median);
    return a;
  }
  static void SetSettings(ObjectID a, SInt16 kind, double median) {
    Handle p = NewHandleClear(sizeof(Settings));
    *reinterpret_cast<Settings*>(*p) = Settings{kind, median};
    EXPECT_EQ(UseTheseAnalysisParameters(a, p, 0, 1, 1), kOMDone);
    DisposeHandle(p);
  }

  /* A test of one or more test variables and an optional grouping. */
  ObjectID Run(SInt16 kind, const std::vector<std::vector<double>>& tests, const std::vector<double>& groups = {},
               double median = 0) {
    ObjectID a = NewTest(kind, median);
    std::vector<std::pair<ObjectID, SInt16>> entries;
    for (const auto& t : tests) entries.emplace_back(Column(kDoubleType, t), kRoleContinuous);
    if (!groups.empty()) entries.emplace_back(NominalColumn(groups), kRoleNominal);
    EXPECT_EQ(Assign(a, Usage(entries)), kOMDone);
    CalculateAnalysis(a);
    return a;
  }

  static const DistfreeResults* Outcome(ObjectID a) {
    Handle h = ResultData(ResultAt(a, 0).result)->results;
    return h == nullptr ? nullptr : reinterpret_cast<const DistfreeResults*>(*h);
  }
  template <class Record>
  static Record RecordOf(ObjectID a) {
    const DistfreeResults* o = Outcome(a);
    EXPECT_NE(o, nullptr);
    EXPECT_NE(o == nullptr ? nullptr : o->record, nullptr);
    return o == nullptr || o->record == nullptr ? Record{} : *reinterpret_cast<const Record*>(*o->record);
  }
  static std::vector<RankGroup> Ranks(Handle ranks) {
    const RankGroup* g = reinterpret_cast<const RankGroup*>(*ranks);
    return std::vector<RankGroup>(g, g + GetHandleSize(ranks) / Size(sizeof(RankGroup)));
  }
  static AnalysisStatus ResultStatus(ObjectID a) { return ResultData(ResultAt(a, 0).result)->status; }

  ClassID distfreeClass_ = 0;
};

}  // namespace dftest

#endif
