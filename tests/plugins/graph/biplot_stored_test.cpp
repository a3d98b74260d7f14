/*
** The scatter plot's stored blocks: an analysis and its results written
** and read back come back the same; the 80-byte settings record and its
** version-1 form; results of another float format are not read; a
** damaged results block is refused with 7 before anything is allocated.
*/
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "om_flatten.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "tests/plugins/graph/biplot_fixture.h"

namespace {

using namespace graph_biplot;
using antest::MappingDocument;
using antest::ReadMap;
using bptest::BiPlotTest;

constexpr size_t kSettingsRecordBytes = 80;
/* The results block after the result's own part: present byte, 48-byte
   head, then per cell 143 bytes and its arrays. */
constexpr size_t kResultsHeadBytes = 1 + 48;

class BiPlotStoredTest : public BiPlotTest {
 protected:
  void SetUp() override {
    BiPlotTest::SetUp();
    ReadMap().clear();
    const ClassID c = AddClass(MappingDocument, kTDocumentClass, "TMappingDocument", 'TMpD');
    ASSERT_NE(c, 0u);
    doc_ = Keep(OMNewObject(c, 0));
    ASSERT_EQ(OMSetObjectDocument(stream_, doc_), kOMDone);
  }
  OMStatus StoreObject(ObjectID object) {
    FlattenMessage m{};
    m.header.target = object;
    m.header.code = kOMFlatten;
    m.stream = stream_;
    m.mode = 1;
    return OMSendMessage(&m.header);
  }
  static ObjectID Reserve() {
    Handle ids = OMReserveBlockOfObjectIDs(1, 0, nullptr);
    ObjectID o = reinterpret_cast<ObjectID*>(*ids)[0];
    DisposeHandle(ids);
    return o;
  }
  OMStatus LoadInto(ClassID c, ObjectID into, UInt8 byteOrder = 0, UInt8 floatFormat = 0) {
    UnflattenMessage m{};
    m.stream = stream_;
    m.mode = 1;
    m.merge = byteOrder;
    m.spare = floatFormat;
    return OMUnFlatten(c, into, &m);
  }
  /* The analysis's bytes and the result's, each written alone. */
  std::string AnalysisBytes(ObjectID a) {
    ResetStream("");
    EXPECT_EQ(StoreObject(a), kOMDone);
    return StreamBytes();
  }
  std::string Written(ObjectID a) {
    ResetStream("");
    EXPECT_EQ(StoreObject(a), kOMDone);
    EXPECT_EQ(StoreObject(ResultAt(a, 0).result), kOMDone);
    return StreamBytes();
  }
  ObjectID Reload(ObjectID a, const std::string& bytes, OMStatus* status, UInt8 byteOrder = 0, UInt8 format = 0) {
    ResetStream(bytes);
    const ObjectID result = ResultAt(a, 0).result;
    const ObjectID na = Reserve(), nr = Reserve();
    ReadMap()[a] = na;
    ReadMap()[result] = nr;
    *status = LoadInto(biplotClass_, na, byteOrder, format);
    if (*status != kOMDone) return 0;
    analyses_.push_back(na);
    *status = LoadInto(OMGetObjectClass(result), nr, byteOrder, format);
    if (*status != kOMDone) return na;
    ResolveIdentifiersMessage r{};
    r.header.target = na;
    r.header.code = kOMResolveStoredIds;
    EXPECT_EQ(OMSendMessage(&r.header), kOMDone);
    r.header.target = nr;
    EXPECT_EQ(OMSendMessage(&r.header), kOMDone);
    return na;
  }
  ObjectID SplineAnalysis() {
    const ObjectID x = Column(kDoubleType, {5, 1, 3, 2, 4}), y = Column(kDoubleType, {2, 1, 4, 0, 3});
    const ObjectID y2 = Column(kDoubleType, {1, 2, 3, 4, 6});
    BiPlotSettings s = Fit(kFitSpline);
    s.confidenceLevel = 0.9;
    s.xErrorSpec = ErrorSpec{kErrorProportion, 0.25, 0};
    s.yErrorSpec = ErrorSpec{kErrorVariable, 0, y2};
    return Analysed(s, {{x, kRoleX}, {y, kRoleY}, {y2, kRoleY}});
  }
  ObjectID doc_ = 0;
};

TEST_F(BiPlotStoredTest, StoredAndReopenedTheSame) {
  const ObjectID a = SplineAnalysis();
  ASSERT_NE(Head(a), nullptr);
  OMStatus status = 0;
  const ObjectID b = Reload(a, Written(a), &status);
  ASSERT_EQ(status, kOMDone);
  const BiPlotSettings s = SettingsOf(b);
  EXPECT_EQ(s.fitKind, kFitSpline);
  EXPECT_EQ(s.confidenceLevel, 0.9);
  EXPECT_EQ(s.loessSpan, kDefaultLoessSpan);
  EXPECT_EQ(s.xErrorSpec.kind, kErrorProportion);
  EXPECT_EQ(s.xErrorSpec.value, 0.25);
  EXPECT_EQ(s.yErrorSpec.kind, kErrorVariable);
  EXPECT_EQ(s.yErrorSpec.variable, SettingsOf(a).yErrorSpec.variable);
  ASSERT_NE(Head(b), nullptr);
  EXPECT_EQ(Head(b)->cellCount, 2);
  EXPECT_EQ(Head(b)->pairCount, 2);
  for (SInt32 k = 1; k <= 2; ++k) {
    const BiPlotCell p = Cell(a, k), q = Cell(b, k);
    EXPECT_EQ(q.n, p.n);
    EXPECT_EQ(std::memcmp(&q.slope, &p.slope, 15 * 8), 0);
    ASSERT_EQ(q.pointCount, p.pointCount);
    ASSERT_NE(q.curveData, nullptr);
    EXPECT_EQ(std::memcmp(*q.xValues, *p.xValues, size_t(p.pointCount) * 8), 0);
    EXPECT_EQ(std::memcmp(*q.curveData, *p.curveData, size_t(p.pointCount) * 8), 0);
  }
  /* The reopened curve draws as the first did. */
  EXPECT_EQ(Curve(b, kTypeSplinePoints, 1, {2.5}), Curve(a, kTypeSplinePoints, 1, {2.5}));
}

TEST_F(BiPlotStoredTest, SettingsRecordLayoutAndItsFirstVersion) {
  const ObjectID a = SplineAnalysis();
  const std::string bytes = AnalysisBytes(a);
  ASSERT_GE(bytes.size(), kSettingsRecordBytes);
  const char* r = bytes.data() + bytes.size() - kSettingsRecordBytes;
  EXPECT_EQ(nble::GetU32(r), 0x00010002u);
  EXPECT_EQ(UInt8(r[4]), kFitSpline);
  EXPECT_EQ(nble::GetDouble(r + 8), 0.9);
  EXPECT_EQ(nble::GetU32(r + 28), kErrorProportion);
  EXPECT_EQ(nble::GetDouble(r + 32), 0.25);
  EXPECT_EQ(nble::GetU32(r + 52), kErrorVariable);
  EXPECT_EQ(nble::GetDouble(r + 64), kDefaultLoessSpan);
  for (size_t zero : {16u, 20u, 24u, 40u, 44u, 48u, 72u, 76u}) EXPECT_EQ(nble::GetU32(r + zero), 0u) << zero;

  /* Version 1: byte 4 says whether the regression line is on; the span
     is the default whatever the record holds. */
  std::string v1 = bytes;
  char* w = v1.data() + v1.size() - kSettingsRecordBytes;
  nble::PutU32(w, 0x00010001);
  w[4] = 7;
  nble::PutDouble(w + 64, 0.3);
  ResetStream(v1);
  const ObjectID b = Reserve();
  ReadMap()[a] = b;
  ASSERT_EQ(LoadInto(biplotClass_, b), kOMDone);
  analyses_.push_back(b);
  EXPECT_EQ(SettingsOf(b).fitKind, kFitRegression);
  EXPECT_EQ(SettingsOf(b).loessSpan, kDefaultLoessSpan);

  /* Another tag is refused. */
  nble::PutU32(w, 0x00010003);
  ResetStream(v1);
  EXPECT_EQ(LoadInto(biplotClass_, Reserve()), kAnalysisBadVersion);
}

TEST_F(BiPlotStoredTest, ResultsOfAnotherFormatAreNotRead) {
  const ObjectID a = SplineAnalysis();
  const std::string bytes = Written(a);
  struct Case {
    UInt8 byteOrder, format;
    AnalysisStatus analysisStatus;
  };
  for (const Case& c : {Case{0, 1, 440}, Case{1, 1, kAnalysisComputed}, Case{1, 0, kAnalysisComputed}}) {
    SCOPED_TRACE(int(c.byteOrder) * 10 + c.format);
    OMStatus status = 0;
    const ObjectID b = Reload(a, bytes, &status, c.byteOrder, c.format);
    ASSERT_EQ(status, kOMDone);
    EXPECT_EQ(ResultsHandle(b), nullptr);
    EXPECT_EQ(ResultStatus(b), kAnalysisNoResults);
    if (c.analysisStatus == 440) {
      EXPECT_EQ(StatusOf(b), 440);
    }
  }
}

TEST_F(BiPlotStoredTest, DamagedResultsAreRefusedWithSeven) {
  const ObjectID x = Column(kDoubleType, {1, 2, 3, 4}), y = Column(kDoubleType, {2, 1, 4, 3});
  const ObjectID a = Analysed(Fit(kFitRegression), {{x, kRoleX}, {y, kRoleY}});
  const std::string bytes = Written(a);
  /* One cell of 143 bytes, no arrays, no centring constants. */
  const size_t head = bytes.size() - 143 - kResultsHeadBytes;
  ASSERT_EQ(UInt8(bytes[head]), 1);
  ASSERT_EQ(nble::GetU32(bytes.data() + head + 1), 0x00010002u);
  /* Offsets from the present byte: tag 1, yCount 15, pairCount 17,
     cellCount 19, x centres flag 23; the cell's point count at 49 + 136 and
     its x array flag at 49 + 140. */
  struct Edit {
    size_t offset;
    int width;
    SInt64 value;
  };
  struct Case {
    std::vector<Edit> edits;
    OMStatus status;
  };
  const Case cases[] = {
      {{{1, 4, 0x00010003}}, kAnalysisBadVersion},
      {{{15, 2, 2}}, kAnalysisBadVersion},          /* pairs no longer agree */
      {{{17, 2, 3}}, kAnalysisBadVersion},
      {{{19, 4, 2}}, kAnalysisBadVersion},          /* neither pairs nor pairs x groups */
      {{{19, 4, INT32_MAX}}, kAnalysisBadVersion},
      {{{23, 1, 1}}, kAnalysisBadVersion},          /* centres flagged, not there */
      {{{185, 4, 5}}, kOMDone},                     /* a count with no array */
      {{{185, 4, 5}, {189, 1, 1}}, kAnalysisBadVersion},
      {{{185, 4, INT32_MAX}, {189, 1, 1}}, kAnalysisBadVersion},
      {{{185, 4, -1}}, kAnalysisBadVersion},
      {{{189, 1, 2}}, kAnalysisBadVersion},         /* a flag is 0 or 1 */
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edits[0].offset);
    std::string damaged = bytes;
    for (const Edit& e : c.edits) {
      char* at = damaged.data() + head + e.offset;
      if (e.width == 4) nble::PutI32(at, SInt32(e.value));
      if (e.width == 2) nble::PutI16(at, SInt16(e.value));
      if (e.width == 1) *at = char(e.value);
    }
    OMStatus status = 0;
    Reload(a, damaged, &status);
    EXPECT_EQ(status, c.status);
  }
}

}  // namespace

namespace {

/* Runs `run` with the allocation limit a little higher each time, until it
   succeeds; each failure must answer as `check` says and give back what it
   took. */
template <class Run, class Check>
void FailAtEachAllocation(Run run, Check check) {
  bool succeeded = false;
  int failures = 0;
  for (size_t extra = 0; extra < (size_t(1) << 24) && !succeeded; extra += extra < 4096 ? 16 : extra / 16) {
    const size_t before = PlatformBytesInUse();
    PlatformSetAllocationLimit(before + extra);
    const OMStatus status = run();
    PlatformSetAllocationLimit(SIZE_MAX);
    succeeded = status == kOMDone;
    if (!succeeded) {
      ++failures;
      check(status);
      EXPECT_LE(PlatformBytesInUse(), before) << "a failure with " << status << " left memory behind";
    }
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_TRUE(succeeded);
  EXPECT_GT(failures, 0);
}

TEST_F(BiPlotStoredTest, FailureAtEachAllocationOfComputingAndReading) {
  const ObjectID a = SplineAnalysis();
  Handle rep = OMGetObjectData(a);
  SCOPED_TRACE("compute");
  FailAtEachAllocation(
      [&] {
        TossAllResults(rep);
        CalculateAnalysis(a);
        rep = OMGetObjectData(a);
        const AnalysisStatus status = ResultStatus(a);
        if (status != kAnalysisComputed) {
          EXPECT_EQ(ResultsHandle(a), nullptr);
        }
        return OMStatus(status);
      },
      [](OMStatus s) { EXPECT_TRUE(s == kAnalysisNoMemory || s == kAnalysisNoResults) << s; });
  ASSERT_NE(Head(a), nullptr);
  EXPECT_EQ(Cell(a, 1).pointCount, 5);

  SCOPED_TRACE("read");
  const std::string bytes = Written(a);
  const ObjectID result = ResultAt(a, 0).result;
  ResetStream("");
  ASSERT_EQ(StoreObject(result), kOMDone);
  const std::string resultBytes = StreamBytes();
  /* A refused read leaves the id reserved, so one id serves every run. */
  const ObjectID r = Reserve();
  FailAtEachAllocation(
      [&] {
        ResetStream(resultBytes);
        return LoadInto(OMGetObjectClass(result), r);
      },
      [](OMStatus s) { EXPECT_TRUE(s == memFullErr || s == kAnalysisNoMemory) << s; });
}

}  // namespace
