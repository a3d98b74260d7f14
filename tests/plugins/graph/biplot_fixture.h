/*
** Fixture of the scatter plot's tests: the analysis framework's fixture
** with the Graph module and its companion file in the plug-in folder, and
** short ways to make a scatter plot analysis, set its options and reach
** its results.
*/
#ifndef NB_TESTS_PLUGINS_GRAPH_BIPLOT_FIXTURE_H
#define NB_TESTS_PLUGINS_GRAPH_BIPLOT_FIXTURE_H

#include <filesystem>
#include <string>
#include <vector>

#include "platform/memory/memory.h"
#include "plotted_lines.h"
#include "plugins/graph/graph_biplot.h"
#include "tests/analysis/analysis_fixture.h"

namespace bptest {

/* The pairs every bivariate plot test draws. */
inline const std::vector<double> kX = {1, 2, 3, 4.5, 5, 6.2, 7, 8, 9.5, 10, 11, 12.5, 13, 14, 15.5, 16, 17, 18, 19.5, 20};
inline const std::vector<double> kY = {2.1,  3.9,  3.2,  5.8,  4.9,  7.4,  6.1,  8.8,  7.2,  9.9,
                                       12.5, 10.1, 13.3, 12.2, 15.9, 14.1, 18.2, 16.0, 21.5, 19.3};

class BiPlotTest : public antest::AnalysisTest {
 protected:
  void SetUp() override {
    const std::filesystem::path dir = NB_GRAPH_PLUGIN_DIR;
    std::filesystem::copy_file(dir / "Graph.so", plugins_ / "Graph.so");
    std::filesystem::copy_file(dir / "Graph.rsr", plugins_ / "Graph.rsr");
    AnalysisTest::SetUp();
    biplotClass_ = OMLookupClassName('BPCA');
    ASSERT_NE(biplotClass_, 0u);
  }

  ObjectID NewBiPlot() {
    AnalysisInitRecord init{set_, 1};
    ObjectID a = OMNewObjectWithInitialization(biplotClass_, 0, reinterpret_cast<uintptr_t>(&init));
    EXPECT_NE(a, 0u);
    analyses_.push_back(a);
    return a;
  }

  static graph_biplot::BiPlotSettings SettingsOf(ObjectID a) {
    return *reinterpret_cast<const graph_biplot::BiPlotSettings*>(*RepOf(a)->parameters);
  }
  static graph_biplot::BiPlotSettings Fit(UInt32 kind) {
    graph_biplot::BiPlotSettings s{};
    s.fitKind = kind;
    s.confidenceLevel = graph_biplot::kDefaultConfidenceLevel;
    s.loessSpan = graph_biplot::kDefaultLoessSpan;
    return s;
  }
  static void SetSettings(ObjectID a, const graph_biplot::BiPlotSettings& s) {
    Handle p = NewHandleClear(sizeof s);
    *reinterpret_cast<graph_biplot::BiPlotSettings*>(*p) = s;
    EXPECT_EQ(UseTheseAnalysisParameters(a, p, 0, 1, 1), kOMDone);
    DisposeHandle(p);
  }

  /* An analysis with the settings, given its variables (role each). */
  ObjectID Analysed(const graph_biplot::BiPlotSettings& s, const std::vector<std::pair<ObjectID, SInt16>>& vars) {
    const ObjectID a = NewBiPlot();
    SetSettings(a, s);
    EXPECT_EQ(Assign(a, Usage(vars)), kOMDone);
    EXPECT_EQ(CalculateAnalysis(a), kOMDone);
    return a;
  }

  static Handle ResultsHandle(ObjectID a) { return ResultData(ResultAt(a, 0).result)->results; }
  static const graph_biplot::BiPlotResults* Head(ObjectID a) {
    Handle h = ResultsHandle(a);
    return h == nullptr ? nullptr : graph_biplot::ResultsOf(h);
  }
  static graph_biplot::BiPlotCell Cell(ObjectID a, SInt32 c) { return *graph_biplot::CellOf(ResultsHandle(a), c); }
  static AnalysisStatus ResultStatus(ObjectID a) { return ResultData(ResultAt(a, 0).result)->status; }

  /* The curve of (display type, cell) at each x; empty when no curve is
     offered. */
  static std::vector<double> Curve(ObjectID a, SInt16 type, SInt16 cell, const std::vector<double>& xs) {
    CurveRequestMessage m{};
    m.header.target = ResultAt(a, 0).result;
    m.header.code = kResultCurveRequest;
    m.itemType = type;
    m.itemNumber = cell;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    std::vector<double> out;
    if (!m.given) {
      EXPECT_EQ(m.evaluator, nullptr);
      return out;
    }
    for (double x : xs) out.push_back(m.evaluator(x, m.context));
    CurveReleaseMessage r{};
    r.header.target = ResultAt(a, 0).result;
    r.header.code = kResultCurveRelease;
    r.block = m.context;
    EXPECT_EQ(OMSendMessage(&r.header), kOMDone);
    return out;
  }

  ClassID biplotClass_ = 0;
};

}  // namespace bptest

#endif
