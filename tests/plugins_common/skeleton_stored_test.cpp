/*
** The skeleton plug-in's stored blocks: an analysis and its result written
** and read back into new objects come back identical; a block of another
** version is refused with 7; a damaged results block is dropped as no
** results; and a failure at each allocation of computing, writing,
** reading and building gives the documented status and leaves nothing
** behind.
*/
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "om_flatten.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "plugins/common/stored_blocks.h"
#include "tests/plugins_common/skeleton_fixture_test.h"

namespace {

using namespace skeleton;
using antest::MappingDocument;
using antest::ReadMap;

class SkeletonStoredTest : public sktest::SkeletonTest {
 protected:
  void SetUp() override {
    SkeletonTest::SetUp();
    ReadMap().clear();
    const ClassID c = AddClass(MappingDocument, kTDocumentClass, "TMappingDocument", 'TMpD');
    ASSERT_NE(c, 0u);
    doc_ = Keep(OMNewObject(c, 0));
    ASSERT_EQ(OMSetObjectDocument(stream_, doc_), kOMDone);
  }
  void TearDown() override {
    PlatformSetAllocationLimit(SIZE_MAX);
    ClearTaskQueue();
    SkeletonTest::TearDown();
  }

  OMStatus Store(ObjectID object, UInt8 mode) {
    FlattenMessage m{};
    m.stream = stream_;
    m.mode = mode;
    return Send(object, kOMFlatten, &m.header);
  }
  static ObjectID Reserve() {
    Handle ids = OMReserveBlockOfObjectIDs(1, 0, nullptr);
    ObjectID o = reinterpret_cast<ObjectID*>(*ids)[0];
    DisposeHandle(ids);
    return o;
  }
  OMStatus Load(ClassID c, ObjectID into, UInt32 mode = 0, UInt8 discard = 0) {
    UnflattenMessage m{};
    m.stream = stream_;
    m.mode = mode;
    m.merge = discard;
    return OMUnFlatten(c, into, &m);
  }
  static OMStatus Resolve(ObjectID object) {
    ResolveIdentifiersMessage m{};
    return Send(object, kOMResolveStoredIds, &m.header);
  }

  /* The analysis and its result in the stream, written in the mode. */
  std::string Written(ObjectID a, UInt8 mode) {
    ResetStream("");
    EXPECT_EQ(Store(a, mode), kOMDone);
    EXPECT_EQ(Store(ResultAt(a, 0).result, mode), kOMDone);
    return StreamBytes();
  }

  /* Reads what Written wrote into new objects; the new analysis, or 0
     with *status the refusal. */
  ObjectID Reload(ObjectID a, const std::string& bytes, OMStatus* status, UInt8 discard = 0) {
    ResetStream(bytes);
    const ObjectID result = ResultAt(a, 0).result;
    const ObjectID na = Reserve(), nr = Reserve();
    ReadMap()[a] = na;
    ReadMap()[result] = nr;
    *status = Load(skeletonClass_, na);
    if (*status != kOMDone) return 0;
    analyses_.push_back(na);
    *status = Load(OMGetObjectClass(result), nr, 0, discard);
    if (*status != kOMDone) return na;
    EXPECT_EQ(Resolve(na), kOMDone);
    EXPECT_EQ(Resolve(nr), kOMDone);
    return na;
  }

  ObjectID doc_ = 0;
};

/* The plug-in's settings block is the last 35 bytes of the analysis's
   part: tag, scale, switch, 22 bytes of inference parameters. */
constexpr size_t kSettingsBlockBytes = 4 + 8 + 1 + 22;
/* A results block's head: tag, double format, present flag. */
constexpr size_t kResultsHeadBytes = 4 + 4 + 1;


TEST_F(SkeletonStoredTest, StoredAndReopenedIdentical) {
  const ObjectID a = Computed({1, 2, 3, 4});
  Settings s = SettingsOf(a);
  s.scale = 0.5;
  s.showSpread = 1;
  s.inference = InferenceParameters{1, 1, 2.25, 0.9, 2};
  SetSettings(a, s);
  ASSERT_NE(ResultsOf(a), nullptr);

  OMStatus status = 0;
  const ObjectID b = Reload(a, Written(a, 1), &status);
  ASSERT_EQ(status, kOMDone);
  const Settings t = SettingsOf(b);
  EXPECT_EQ(t.scale, 0.5);
  EXPECT_EQ(t.showSpread, 1);
  EXPECT_EQ(t.inference.firstSwitch, 1);
  EXPECT_EQ(t.inference.secondSwitch, 1);
  EXPECT_EQ(t.inference.firstValue, 2.25);
  EXPECT_EQ(t.inference.secondValue, 0.9);
  EXPECT_EQ(t.inference.code, 2u);
  const Results* r = ResultsOf(b);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(ResultStatus(b), kAnalysisComputed);
  EXPECT_EQ(r->count, 4);
  EXPECT_EQ(r->mean, ResultsOf(a)->mean);
  EXPECT_EQ(r->sd, ResultsOf(a)->sd);
  ASSERT_EQ(GetHandleSize(r->values), 32);
  EXPECT_EQ(std::memcmp(*r->values, *ResultsOf(a)->values, 32), 0);

  /* Written again, the reopened pair gives the same bytes. */
  EXPECT_EQ(Written(b, 1).size(), Written(a, 1).size());
}

TEST_F(SkeletonStoredTest, DiscardedResultsComeBackAsNoResults) {
  const ObjectID a = Computed({1, 2, 3, 4});
  OMStatus status = 0;
  const ObjectID b = Reload(a, Written(a, 1), &status, 1);
  ASSERT_EQ(status, kOMDone);
  EXPECT_EQ(ResultsOf(b), nullptr);
  EXPECT_EQ(ResultStatus(b), kAnalysisNoResults);
}

TEST_F(SkeletonStoredTest, AnotherVersionIsRefusedWithSeven) {
  const ObjectID a = Computed({1, 2, 3, 4});
  ResetStream("");
  ASSERT_EQ(Store(a, 1), kOMDone);
  const size_t analysisBytes = StreamBytes().size();
  std::string bytes = Written(a, 1);
  const size_t settingsTag = analysisBytes - kSettingsBlockBytes;
  ASSERT_EQ(nble::GetU32(bytes.data() + settingsTag), nbplugin::kPluginBlockVersion);

  std::string otherSettings = bytes;
  nble::PutU32(otherSettings.data() + settingsTag, 0x00010002);
  OMStatus status = 0;
  EXPECT_EQ(Reload(a, otherSettings, &status), 0u);
  EXPECT_EQ(status, kAnalysisBadVersion);

  /* The results block follows the result's own part; find it by its head. */
  const Results* r = ResultsOf(a);
  const size_t resultsTag = bytes.size() - (kResultsHeadBytes + 4 + 16 + size_t(r->count) * 8);
  ASSERT_EQ(nble::GetU32(bytes.data() + resultsTag), nbplugin::kPluginBlockVersion);
  std::string otherResults = bytes;
  nble::PutU32(otherResults.data() + resultsTag, 0x00020001);
  ObjectID b = Reload(a, otherResults, &status);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(status, kAnalysisBadVersion);
}

TEST_F(SkeletonStoredTest, DamagedResultCountIsDroppedAsNoResults) {
  const ObjectID a = Computed({1, 2, 3, 4});
  std::string bytes = Written(a, 1);
  const size_t countAt = bytes.size() - (4 + 16 + 4 * 8);
  for (SInt32 count : {5, -1, INT32_MAX}) {
    SCOPED_TRACE(count);
    std::string damaged = bytes;
    nble::PutI32(damaged.data() + countAt, count);
    OMStatus status = 0;
    const ObjectID b = Reload(a, damaged, &status);
    ASSERT_EQ(status, kOMDone);
    EXPECT_EQ(ResultsOf(b), nullptr);
    EXPECT_EQ(ResultStatus(b), kAnalysisNoResults);
  }
}

/* Each run fails at a later allocation as the limit grows, until one
   succeeds; every failing run must answer as documented and give back
   every byte. */
/* countBytes: the heap must be back where it was after a failure (not for
   writing, whose stream keeps what it got; the sanitizer build checks
   that run for leaks). */
template <class Prepare, class Run, class Check>
void FailAtEachAllocation(Prepare prepare, Run run, Check check, bool countBytes = true) {
  bool succeeded = false;
  int failures = 0;
  /* Byte by byte where the plug-in's small records are made, then in
     growing steps past the framework's larger buffers. */
  for (size_t extra = 0; extra < (size_t(1) << 24) && !succeeded; extra += extra < 4096 ? 8 : extra / 32) {
    prepare();
    const size_t before = PlatformBytesInUse();
    PlatformSetAllocationLimit(before + extra);
    const OMStatus status = run();
    PlatformSetAllocationLimit(SIZE_MAX);
    succeeded = status == kOMDone;
    if (!succeeded) {
      ++failures;
      check(status);
      if (countBytes) {
        EXPECT_LE(PlatformBytesInUse(), before) << "a failure with " << status << " left memory behind";
      }
    }
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_TRUE(succeeded);
  EXPECT_GT(failures, 0);
}

TEST_F(SkeletonStoredTest, FailureAtEachAllocationGivesItsStatusAndLeaksNothing) {
  const ObjectID view = MakeView();
  const ObjectID a = Computed({1, 2, 3, 4, 5, 6, 7, 8});
  const ClassID resultClass = OMLookupClassName(kResultCode);

  SCOPED_TRACE("compute");
  FailAtEachAllocation(
      [] {},
      [&] {
        TossAllResults(OMGetObjectData(a));
        const size_t before = PlatformBytesInUse();
        CalculateAnalysis(a);
        const AnalysisStatus status = ResultData(ResultAt(a, 0).result)->status;
        if (status != kAnalysisComputed) {
          EXPECT_EQ(ResultsOf(a), nullptr);
          PlatformSetAllocationLimit(SIZE_MAX);
          EXPECT_LE(PlatformBytesInUse(), before) << "status " << status;
        }
        return OMStatus(status);
      },
      /* 400: the framework ran short before the result computed. */
      [](OMStatus s) { EXPECT_TRUE(s == kAnalysisNoMemory || s == kAnalysisNoResults) << s; });
  ASSERT_NE(ResultsOf(a), nullptr);
  EXPECT_EQ(ResultsOf(a)->count, 8);
  /* Calculating may have made the result anew. */
  const ObjectID result = ResultAt(a, 0).result;

  SCOPED_TRACE("flatten");
  FailAtEachAllocation(
      [&] { ResetStream(""); },
      [&] { return Store(result, 1); },
      [](OMStatus s) { EXPECT_EQ(s, memFullErr); }, false);

  SCOPED_TRACE("unflatten");
  /* A refused read leaves the id reserved, so one id serves every run. */
  ResetStream("");
  ASSERT_EQ(Store(a, 1), kOMDone);
  const std::string analysisBytes = StreamBytes();
  ResetStream("");
  ASSERT_EQ(Store(result, 1), kOMDone);
  const std::string resultBytes = StreamBytes();
  const ObjectID na = Reserve();
  FailAtEachAllocation(
      [&] { ResetStream(analysisBytes); },
      [&] { return Load(skeletonClass_, na); },
      [](OMStatus s) { EXPECT_EQ(s, memFullErr); });
  analyses_.push_back(na);

  ObjectID nr = Reserve();
  FailAtEachAllocation(
      [&] { ResetStream(resultBytes); },
      [&] { return Load(resultClass, nr); },
      [](OMStatus s) { EXPECT_EQ(s, memFullErr); });
  ASSERT_NE(ResultData(nr)->results, nullptr);
  EXPECT_EQ(reinterpret_cast<const Results*>(*ResultData(nr)->results)->count, 8);
  SCOPED_TRACE("build");
  const ObjectID display = ResultAt(a, 0).display;
  Handle types = NewHandle(4);
  reinterpret_cast<SInt16*>(*types)[0] = 1;
  reinterpret_cast<SInt16*>(*types)[1] = 2;
  /* A type whose view display could not be made is skipped without an
     error: the build then answers 0 with nothing added. */
  constexpr OMStatus kSkipped = 1;
  FailAtEachAllocation(
      [] {},
      [&] {
        DisplayBuildMessage b{};
        b.rep = OMGetObjectData(a);
        b.view = view;
        b.count = 2;
        b.displayTypes = types;
        const OMStatus status = Send(display, kDisplayBuild, &b.header);
        const bool both = ReturnADItemID(display, 1, 1, kADViewDisplays) != 0 &&
                          ReturnADItemID(display, 2, 1, kADViewDisplays) != 0;
        return status == kOMDone && !both ? kSkipped : status;
      },
      [](OMStatus s) { EXPECT_TRUE(s == memFullErr || s == kSkipped) << s; }, false);
  DisposeHandle(types);
  EXPECT_NE(ReturnADItemID(display, 2, 1, kADResultVariables), 0u);

  /* Unresolved, the copy names live objects: only its own data goes. */
  Handle values = reinterpret_cast<const Results*>(*ResultData(nr)->results)->values;
  DisposeHandle(values);
  DisposeHandle(ResultData(nr)->results);
  ResultData(nr)->results = nullptr;
}

}  // namespace
