/*
** An analysis of the test plug-in stored and read back with its result:
** whether it comes back with its computed status or at 400, and that it
** then computes again to the same values. References go through a
** document of the test's own that maps each stored id to the object read
** in its place, as a document read does with the ids it reserved.
*/
#include <gtest/gtest.h>

#include <map>

#include "analysis.h"
#include "om_flatten.h"
#include "support/view_keep_results.h"
#include "tests/analysis/analysis_fixture.h"

namespace {

using antest::MappingDocument;
using antest::ReadMap;

class StoredReloadTest : public antest::AnalysisTest {
 protected:
  void SetUp() override {
    AnalysisTest::SetUp();
    ReadMap().clear();
    const ClassID c = AddClass(MappingDocument, kTDocumentClass, "TMappingDocument", 'TMpD');
    ASSERT_NE(c, 0u);
    doc_ = Keep(OMNewObject(c, 0));
    ASSERT_NE(doc_, 0u);
    ASSERT_EQ(OMSetObjectDocument(stream_, doc_), kOMDone);
  }
  void TearDown() override {
    nbtest::RestoreViewClassSettings();
    ClearTaskQueue();
    AnalysisTest::TearDown();
  }

  static OMStatus Send(ObjectID target, SInt32 code, OMMessage* m) {
    m->target = target;
    m->code = code;
    return OMSendMessage(m);
  }
  OMStatus Store(ObjectID object, UInt8 mode) {
    FlattenMessage m{};
    m.stream = stream_;
    m.mode = mode;
    return Send(object, kOMFlatten, &m.header);
  }
  ObjectID Reserve() {
    Handle ids = OMReserveBlockOfObjectIDs(1, 0, nullptr);
    ObjectID o = reinterpret_cast<ObjectID*>(*ids)[0];
    DisposeHandle(ids);
    return o;
  }
  OMStatus Load(ClassID c, ObjectID into, UInt32 mode) {
    UnflattenMessage m{};
    m.stream = stream_;
    m.mode = mode;
    return OMUnFlatten(c, into, &m);
  }
  static OMStatus Resolve(ObjectID object, UInt8 readFlag) {
    ResolveIdentifiersMessage m{};
    m.readFlag = readFlag;
    return Send(object, kOMResolveStoredIds, &m.header);
  }

  /* A computed analysis over one column; its mean is 2.5 of 4 rows. */
  ObjectID ComputedAnalysis() {
    ObjectID a = NewAnalysis();
    SetParameters(a, 1.0, 0);
    EXPECT_EQ(Assign(a, Usage({{Column(kDoubleType, {1, 2, 3, 4}), kRoleContinuous}})), kOMDone);
    EXPECT_EQ(CalculateAnalysis(a), kOMDone);
    EXPECT_EQ(StatusOf(a), kAnalysisComputed);
    return a;
  }

  /* The analysis and its result written, then read into new objects and
     resolved; the new analysis, or 0. */
  ObjectID StoreAndReload(ObjectID a, UInt8 writeMode, UInt32 readMode) {
    const ObjectID result = ResultAt(a, 0).result;
    ResetStream("");
    EXPECT_EQ(Store(a, writeMode), kOMDone);
    EXPECT_EQ(Store(result, writeMode), kOMDone);
    const ObjectID newAnalysis = Reserve();
    const ObjectID newResult = Reserve();
    ReadMap()[a] = newAnalysis;
    ReadMap()[result] = newResult;
    EXPECT_EQ(SetLong(stream_, kFileSetPosition, 0), kOMDone);
    if (Load(analysisClass_, newAnalysis, readMode) != kOMDone) return 0;
    analyses_.push_back(newAnalysis);
    EXPECT_EQ(Load(OMGetObjectClass(result), newResult, readMode), kOMDone);
    EXPECT_EQ(Resolve(newAnalysis, 0), kOMDone);
    EXPECT_EQ(Resolve(newResult, 0), kOMDone);
    /* What the plug-in's own part would bring back. */
    AnalysisParametersMessage p{};
    p.parameters = ReturnAnalysisParameters(a);
    EXPECT_EQ(Send(newAnalysis, kAnalysisSetParameters, &p.header), kOMDone);
    return newAnalysis;
  }

  ObjectID doc_ = 0;
};

TEST_F(StoredReloadTest, UntrustedResultsComeBackMissingAndComputeAgain) {
  struct Case {
    const char* what;
    bool viewStoresResults;
    UInt8 writeMode;
    AnalysisStatus status;
  };
  const Case cases[] = {
      {"document with results", true, 0, kAnalysisComputed},
      {"document without results", false, 0, kAnalysisNoResults},
      {"undo record", false, 1, kAnalysisComputed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    nbtest::UseViewKeepResults(c.viewStoresResults);
    const ObjectID a = ComputedAnalysis();
    const ObjectID b = StoreAndReload(a, c.writeMode, 0);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(StatusOf(b), c.status);
    ASSERT_EQ(ResultCount(b), 1);
    const ObjectID result = ResultAt(b, 0).result;
    ASSERT_NE(result, ResultAt(a, 0).result);
    EXPECT_EQ(ResultData(result)->analysis, b);
    EXPECT_EQ(ResultData(result)->status, c.status);
    EXPECT_EQ(ValuesOf(result), nullptr);
    EXPECT_EQ(Entries(RepOf(b)->usage), Entries(RepOf(a)->usage));
    /* Trusted results are the plug-in's to read after the base block;
       the test plug-in stores none, so only untrusted ones go on. */
    if (c.status == kAnalysisComputed) continue;

    EXPECT_EQ(CalculateAnalysis(b), kOMDone);
    EXPECT_EQ(StatusOf(b), kAnalysisComputed);
    ASSERT_NE(ValuesOf(result), nullptr);
    EXPECT_EQ(ValuesOf(result)->mean, 2.5);
    EXPECT_EQ(ValuesOf(result)->count, 4);
  }
}

TEST_F(StoredReloadTest, UndoReadWithoutStoredResultsQueuesTheCalculation) {
  nbtest::UseViewKeepResults(false);
  const ObjectID a = ComputedAnalysis();
  const ObjectID b = StoreAndReload(a, 0, 1);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(StatusOf(b), kAnalysisNoResults);
  EXPECT_TRUE(IsTaskOnQueue(b, kAnalysisTaskCalculate));
}

}  // namespace
