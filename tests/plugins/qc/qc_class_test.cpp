/*
** The control-chart classes as the framework meets them: the class tree
** and what the root and the bases answer, new analyses and their stored
** blocks, readiness and the variable checks, the catalogue and the
** mapping of chosen outputs, and what new settings and change notices
** answer.
*/
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis_browser.h"
#include "om_changes.h"
#include "plugins/qc/qc_classes.h"
#include "string_store.h"
#include "om_flatten.h"
#include "platform/memory/memory.h"
#include "tests/analysis/analysis_fixture.h"

namespace {

using namespace qc;

// Loads the control-chart plug-in into the analysis test framework and checks it mainly by sending
// messages, either to a class through ToClass or to an analysis made by NewChart. The settings of
// a chart sit in one block behind a handle in its rep; Settings and Common give access to that
// live block, so tests change a chart by writing through them. Stored forms pass through the
// inherited stream_, which ResetStream fills and StreamBytes reads out. The tests move from the
// class tree to storage, variables, the catalogue, and finally changed settings and change
// notices.
class QCClassTest : public antest::AnalysisTest {
 protected:
  // Both files are put in place before the base set-up runs, so they are already in the plug-in
  // folder when the framework starts. copy_file reports an error if its target exists, so the
  // folder must not hold them beforehand.
  void SetUp() override {
    const std::filesystem::path dir(NB_QC_PLUGIN_DIR);
    std::filesystem::copy_file(dir / "QC.so", plugins_ / "QC.so");
    std::filesystem::copy_file(dir / "QC.rsr", plugins_ / "QC.rsr");
    AnalysisTest::SetUp();
  }

  static ClassID ClassOf(UInt32 code) { return OMLookupClassName(code); }
  static ClassID ClassOf(ChartFamily f) { return ClassOf(InfoOf(f).analysisCode); }

  // The init record lives on the stack and is passed as an integer address, so it is valid only
  // during the creating call. A failed creation is reported with EXPECT because ASSERT cannot be
  // used in a function that returns a value. The new ID also goes into the fixture's analyses_
  // list.
  ObjectID NewChart(ChartFamily f) {
    AnalysisInitRecord init{set_, 1};
    ObjectID a = OMNewObjectWithInitialization(ClassOf(f), 0, reinterpret_cast<uintptr_t>(&init));
    EXPECT_NE(a, 0u);
    analyses_.push_back(a);
    return a;
  }
  // Returns the chart's own handle, not a copy; a test that wants to edit settings apart from the
  // chart has to duplicate it first.
  static Handle Settings(ObjectID a) { return RepOf(a)->parameters; }
  // The reference points into the settings block, so it should be fetched again once a call may
  // have replaced the settings.
  static QCCommonSettings& Common(ObjectID a) { return *CommonOf(Settings(a)); }
  // Converts a Pascal string: byte 0 is the length and the characters start at byte 1.
  static std::string Text(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

  // The header is the first part of a larger message, so the answers land in the caller's own
  // struct. The code is set on each call, which lets one message be sent several times with
  // different codes.
  static OMStatus ToClass(ChartFamily f, OMMessage& m, SInt32 code) {
    m.code = code;
    return OMSendMessageToClass(&m, ClassOf(f));
  }
};

TEST_F(QCClassTest, ClassTreeRoutesThroughTheBasesToTheFramework) {
  // The root and both bases must be registered, yet asking for an instance of one yields ID 0.
  for (UInt32 code : {kRootCode, kAttributeBaseCode, kVariableBaseCode}) {
    ASSERT_NE(ClassOf(code), 0u);
    EXPECT_EQ(OMNewObject(ClassOf(code), 0), 0u) << "abstract classes make no objects";
  }
  EXPECT_TRUE(OMIsSubclass(ClassOf(kCUCode), ClassOf(kAttributeBaseCode)));
  EXPECT_TRUE(OMIsSubclass(ClassOf(kSubgroupCode), ClassOf(kVariableBaseCode)));
  EXPECT_TRUE(OMIsSubclass(ClassOf(kAttributeBaseCode), ClassOf(kRootCode)));

  /* The root adds the output kind 401 and only that one. */
  OutputKindCountMessage n{};
  n.header.code = kAnalysisOutputKindCount;
  EXPECT_EQ(OMSendMessageToClass(&n.header, ClassOf(kRootCode)), kOMDone);
  EXPECT_EQ(+n.count, 1);
  n.count = 0;
  // The variable base does not repeat the root's count of 1 as its own, whereas the request for
  // the kind itself, sent to the attribute base below, is answered with the root's kind.
  EXPECT_EQ(OMSendMessageToClass(&n.header, ClassOf(kVariableBaseCode)), kAnalysisNotAnswered);
  OutputKindMessage k{};
  k.header.code = kAnalysisOutputKind;
  k.kind = 1;
  EXPECT_EQ(OMSendMessageToClass(&k.header, ClassOf(kAttributeBaseCode)), kOMDone);
  EXPECT_EQ(+k.outputID, 401u);
  EXPECT_EQ(Text(k.name), "Quality Control");
  // The message still holds 401 and the name from the previous call, so the zeros checked below
  // show that an unanswered kind clears both fields.
  k.kind = 2;
  EXPECT_EQ(OMSendMessageToClass(&k.header, ClassOf(kRootCode)), kAnalysisNotAnswered);
  EXPECT_EQ(+k.outputID, 0u);
  EXPECT_EQ(+k.name[0], 0);
}

TEST_F(QCClassTest, PrivateMessagesReachTheLevelThatAnswersThem) {
  ObjectID cu = NewChart(kChartCU);
  // The target is a c/u chart, which has no cusum or capability settings, so those two dialogs
  // find no level that answers them.
  struct Case {
    SInt32 code;
    OMStatus answer;
  } const cases[] = {{kQCCusumDialog, kAnalysisNotAnswered},
                     {kQCCapabilityDialog, kAnalysisNotAnswered},
                     {kQCTestsDialog, kAnalysisNotAnswered} /* nil tests */,
                     {kQCLimitsDialog, kOMDone} /* no chart: nothing shown */};
  for (const Case& c : cases) {
    // One message type carries all four codes; only the code in the header changes between cases.
    LimitsDialogMessage m{};
    m.header.target = cu;
    m.header.code = c.code;
    EXPECT_EQ(OMSendMessage(&m.header), c.answer) << c.code;
  }
  /* A code none of the QC levels lists reaches the framework's class. */
  Assign(cu, Usage({{Column(kDoubleType, {1, 2}), kRoleContinuous}}));
  AnalysisUsageMessage u{};
  u.header.target = cu;
  u.header.code = kAnalysisGetUsage;
  ASSERT_EQ(OMSendMessage(&u.header), kOMDone);
  // The one assigned column comes back, which shows that the request got past the plug-in's
  // classes to an answer.
  EXPECT_EQ(UsageCount(u.usage), 1);
}

TEST_F(QCClassTest, StatusTextsByOwner) {
  // Code 551 has a text of its own for p/np charts and 505 is a general limit text. 600 has no
  // text, and the root does not answer 550, which needs a family to give it meaning.
  struct Case {
    UInt32 classCode;
    AnalysisStatus status;
    OMStatus answer;
    std::string text;
  } const cases[] = {
      {kPNPCode, 551, kOMDone, "A p or np chart needs a sample size or a sample identifier beside its count."},
      {kPNPCode, 505, kOMDone, "A limit or a distance must be a number."},
      {kPNPCode, 600, kAnalysisNotAnswered, ""},
      {kRootCode, 550, kAnalysisNotAnswered, ""},
      {kIndividualCode, 550, kOMDone, "The moving range span must be a whole number of at least 2."},
  };
  for (const Case& c : cases) {
    StatusTextMessage m{};
    m.header.code = kAnalysisStatusText;
    m.status = c.status;
    // A nonzero start value makes the later check meaningful: extra must be reset to 0 even when
    // the status goes unanswered.
    m.extra = 77;
    EXPECT_EQ(OMSendMessageToClass(&m.header, ClassOf(c.classCode)), c.answer) << c.status;
    EXPECT_EQ(Text(m.text), c.text);
    EXPECT_EQ(+m.extra, 0u);
  }
}

TEST_F(QCClassTest, NewAnalysesTakeTheirFamilyDefaults) {
  // The individual chart's block is 2 bytes longer than the subgroup chart's. Attribute families
  // start with only the upper four test bits set (0xF0), the others with all eight, and the
  // subgroup chart is the one with three charts.
  struct Case {
    ChartFamily family;
    Size bytes;
    AnalysisStatus status;
    UInt8 testBits;
    SInt16 charts;
  } const cases[] = {{kChartCU, 202, 424, 0xF0, 2},
                     {kChartPNP, 202, 550, 0xF0, 2},
                     {kChartIndividual, 276, 424, 0xFF, 2},
                     {kChartSubgroup, 274, 430, 0xFF, 3}};
  for (const Case& c : cases) {
    ObjectID a = NewChart(c.family);
    EXPECT_EQ(GetHandleSize(Settings(a)), c.bytes);
    EXPECT_EQ(StatusOf(a), c.status);
    EXPECT_EQ(Common(a).tests.testBits, c.testBits);
    EXPECT_EQ(Common(a).chartCount, c.charts);
    EXPECT_EQ(RepOf(a)->requests.displayTypeCount, InfoOf(c.family).displayTypeCount);
  }
  // The span belongs to the individual chart alone, and its default of 2 is also the smallest
  // value the field check accepts.
  EXPECT_EQ(*SpanOf(Settings(NewChart(kChartIndividual))), 2);
}

TEST_F(QCClassTest, StoredChartIsTheFourBlocksAndReadsBack) {
  ObjectID a = NewChart(kChartIndividual);
  ResetStream("");
  FlattenMessage m{};
  m.header.target = a;
  m.header.code = kOMFlatten;
  m.stream = stream_;
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  const std::string bytes = StreamBytes();
  // The plug-in's three blocks take 214, 102 and 22 bytes, 338 in all, and the framework's part
  // comes before them. Requiring more than 338 bytes also keeps the pointer below from starting
  // ahead of the buffer.
  ASSERT_GT(bytes.size(), size_t(214 + 102 + 22));
  const auto* tail = reinterpret_cast<const UInt8*>(bytes.data() + bytes.size() - (214 + 102 + 22));
  const UInt8* common = tail;
  const UInt8* variable = tail + 214;
  const UInt8* chart = tail + 214 + 102;
  double d;
  // The doubles sit at offsets that need not be aligned, so they are copied out rather than read
  // through a cast pointer.
  std::memcpy(&d, common + 28, 8);
  EXPECT_EQ(d, 3.0);
  // Bytes 23 and 88 hold the values that a new individual chart has as its test bits and chart
  // count, 0xFF and 2.
  EXPECT_EQ(common[23], 0xFF);
  EXPECT_EQ(common[88], 2);
  for (size_t at : {8u, 16u}) {
    std::memcpy(&d, variable + at, 8);
    EXPECT_EQ(d, 1.0) << at;
  }
  std::memcpy(&d, variable + 24, 8);
  EXPECT_EQ(d, 4.0);
  EXPECT_EQ(variable[50], 1);
  EXPECT_EQ(variable[51], 1);
  for (size_t at : {62u, 70u, 78u}) {
    std::memcpy(&d, variable + at, 8);
    // NaN is not equal even to itself, so an equality check could never pass here.
    EXPECT_TRUE(std::isnan(d)) << at;
  }
  EXPECT_EQ(chart[4], 2);

  /* Read back through the three levels into a fresh rep: the same settings. */
  Handle rep = NewHandleClear(AnalysisRepSize(1));
  // Only the last 338 bytes go back into the stream, because the framework's part is not read by
  // the three calls that follow.
  ResetStream(bytes.substr(bytes.size() - (214 + 102 + 22)));
  // Each reader takes its own block from the current stream position, so the calls must follow the
  // stored order: common, variable, chart.
  ASSERT_EQ(UnflattenCommonSettings(rep, stream_), kOMDone);
  ASSERT_EQ(UnflattenVariableSettings(rep, stream_), kOMDone);
  ASSERT_EQ(UnflattenChartPart(kChartIndividual, rep, stream_), kOMDone);
  // The rep began as zeros, so this handle exists only because the readers created it.
  Handle back = reinterpret_cast<AnalysisRep*>(*rep)->parameters;
  ASSERT_EQ(GetHandleSize(back), 276);
  EXPECT_FALSE(ChartSettingsDiffer(kChartIndividual, *Settings(a), *back));
  // No object owns this hand-made rep, so the test has to free the settings handle and the rep
  // separately.
  DisposeHandle(back);
  DisposeHandle(rep);
}

TEST_F(QCClassTest, ReopenedChartKeepsItsSettingsAndLimitVariables) {
  // The map is shared between tests, so entries left by an earlier one are removed first.
  antest::ReadMap().clear();
  const ClassID docClass = AddClass(antest::MappingDocument, kTDocumentClass, "TMappingDocument", 'TMpD');
  ASSERT_NE(docClass, 0u);
  const ObjectID doc = Keep(OMNewObject(docClass, 0));
  // The stream gets a document of the mapping class, so that stored object IDs can be translated
  // through ReadMap when a chart is read.
  ASSERT_EQ(OMSetObjectDocument(stream_, doc), kOMDone);
  for (ChartFamily f : {kChartCU, kChartPNP, kChartIndividual, kChartSubgroup}) {
    ObjectID a = NewChart(f);
    const ObjectID limit = Column(kDoubleType, {5, 6});
    Common(a).limitSpecs[1].upper = LimitSource{kLimitValueVariable, {}};
    Common(a).limitSpecs[1].upper.variable = limit;
    Common(a).limitParameter = 2.75;
    // A span of 4 differs from the default of 2, so a reader that merely restored defaults would
    // fail the byte comparison below.
    if (f == kChartIndividual) *SpanOf(Settings(a)) = 4;
    if (IsAttributeChart(f)) {
      AttributeOf(Settings(a))->useStandardCentre = 1;
      AttributeOf(Settings(a))->standardCentre = 0.02;
    }
    ResetStream("");
    FlattenMessage w{};
    w.header.target = a;
    w.header.code = kOMFlatten;
    w.stream = stream_;
    ASSERT_EQ(OMSendMessage(&w.header), kOMDone);
    const std::string bytes = StreamBytes();

    ResetStream(bytes);
    // The copy needs an ID before it is read. The reserving call returns a handle to a list of
    // IDs, from which the single entry is taken before the handle is freed.
    Handle ids = OMReserveBlockOfObjectIDs(1, 0, nullptr);
    const ObjectID b = reinterpret_cast<ObjectID*>(*ids)[0];
    DisposeHandle(ids);
    // The original chart is mapped to its copy. The limit column is not in the map, and the test
    // expects its ID to come back unchanged.
    antest::ReadMap()[a] = b;
    UnflattenMessage r{};
    r.stream = stream_;
    ASSERT_EQ(OMUnFlatten(ClassOf(f), b, &r), kOMDone) << f;
    analyses_.push_back(b);
    // Reading and resolving are separate steps, so the settings are compared only after this
    // message has been handled.
    ResolveIdentifiersMessage resolve{};
    resolve.header.target = b;
    resolve.header.code = kOMResolveStoredIds;
    ASSERT_EQ(OMSendMessage(&resolve.header), kOMDone);
    // The size is asserted first because the byte comparison would otherwise read past the end of
    // a shorter block.
    ASSERT_EQ(GetHandleSize(Settings(b)), Size(ChartSettingsSize(f)));
    EXPECT_EQ(std::memcmp(*Settings(a), *Settings(b), ChartSettingsSize(f)), 0) << f;
    EXPECT_EQ(Common(b).limitSpecs[1].upper.variable, limit);
  }

  /* A damaged tag at any level refuses the whole chart with 7. */
  ObjectID a = NewChart(kChartIndividual);
  ResetStream("");
  FlattenMessage w{};
  w.header.target = a;
  w.header.code = kOMFlatten;
  w.stream = stream_;
  ASSERT_EQ(OMSendMessage(&w.header), kOMDone);
  const std::string bytes = StreamBytes();
  // The offsets 338, 124 and 22 from the end are the first bytes of the common, variable and chart
  // blocks.
  for (size_t fromEnd : {size_t(214 + 102 + 22), size_t(102 + 22), size_t(22)}) {
    // Every round starts from the intact bytes, so exactly one block is damaged at a time.
    std::string damaged = bytes;
    damaged[damaged.size() - fromEnd] = 2;
    ResetStream(damaged);
    Handle ids = OMReserveBlockOfObjectIDs(1, 0, nullptr);
    const ObjectID b = reinterpret_cast<ObjectID*>(*ids)[0];
    DisposeHandle(ids);
    UnflattenMessage r{};
    r.stream = stream_;
    EXPECT_EQ(OMUnFlatten(ClassOf(kChartIndividual), b, &r), kBadStoredBlock) << fromEnd;
    // A refused read must not leave a half-built object behind under the reserved ID.
    EXPECT_FALSE(OMObjectIsReallyHere(b));
  }
}

/* Each run fails at a later allocation as the limit grows, until one
   succeeds; every failing run must answer with a status and give back
   every byte. */
template <class Run>
void FailAtEachAllocation(Run run) {
  bool succeeded = false;
  int failures = 0;
  // The allowance grows by 8 bytes up to 4096 and then by a thirty-second of itself, for example
  // from 4096 to 4224. Small allocations are thus tried finely without making the search for large
  // ones slow, and the loop gives up at 4 MiB.
  for (size_t extra = 0; extra < (size_t(1) << 22) && !succeeded; extra += extra < 4096 ? 8 : extra / 32) {
    // Measured anew for each run, so the limit and the leak check both refer to the memory in use
    // just before it.
    const size_t before = PlatformBytesInUse();
    PlatformSetAllocationLimit(before + extra);
    const OMStatus status = run();
    // The limit is lifted before anything is checked, so the checks and later code do not run
    // short of memory.
    PlatformSetAllocationLimit(SIZE_MAX);
    succeeded = status == kOMDone;
    if (!succeeded) {
      ++failures;
      // At most, not exactly: a failing run may also release memory that was held before it began.
      EXPECT_LE(PlatformBytesInUse(), before) << "a failure with " << status << " left memory behind";
    }
    // Stops at the first problem, since later rounds would probably repeat the same report many
    // times.
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_TRUE(succeeded);
  // Without at least one failing run the limit never took effect and the test would have shown
  // nothing.
  EXPECT_GT(failures, 0);
}

TEST_F(QCClassTest, ReadingAChartShortOfMemoryFailsCleanly) {
  ObjectID a = NewChart(kChartSubgroup);
  ResetStream("");
  FlattenMessage w{};
  w.header.target = a;
  w.header.code = kOMFlatten;
  w.stream = stream_;
  ASSERT_EQ(OMSendMessage(&w.header), kOMDone);
  const std::string bytes = StreamBytes();
  // One ID is reserved outside the loop and used by every attempt, so a failed read must leave it
  // free for the next.
  Handle ids = OMReserveBlockOfObjectIDs(1, 0, nullptr);
  const ObjectID b = reinterpret_cast<ObjectID*>(*ids)[0];
  DisposeHandle(ids);
  FailAtEachAllocation([&] {
    // A failed attempt may have consumed part of the stream, so each run starts again with the
    // full bytes.
    ResetStream(bytes);
    UnflattenMessage r{};
    r.stream = stream_;
    return OMUnFlatten(ClassOf(kChartSubgroup), b, &r);
  });
  // The copy joins the fixture's list only after the loop, because the failed attempts leave no
  // object to keep track of.
  analyses_.push_back(b);
  EXPECT_EQ(std::memcmp(*Settings(a), *Settings(b), ChartSettingsSize(kChartSubgroup)), 0);
}

TEST_F(QCClassTest, DamagedStoredBlocksAreRefusedAndChangeNothing) {
  Handle rep = NewHandleClear(AnalysisRepSize(1));
  ObjectID a = NewChart(kChartCU);
  Handle settings = Settings(a);
  UInt8 block[kCommonBlockBytes];
  ASSERT_EQ(EncodeCommonBlock(Common(a), nullptr, block), 0);
  // Byte 0 is the one the previous tests damage as a tag. Byte 88 holds the chart count, and 4 is
  // more than the three charts for which settings have room.
  struct Case {
    size_t at;
    UInt8 value;
  } const cases[] = {{0, 0x02}, {88, 4}, {89, 0xFF}};
  for (const Case& c : cases) {
    std::string bytes(reinterpret_cast<const char*>(block), sizeof block);
    bytes[c.at] = char(c.value);
    ResetStream(bytes);
    EXPECT_EQ(UnflattenCommonSettings(rep, stream_), kBadStoredBlock) << c.at;
    // Settings must not be attached to the rep when the block is refused, which also lets the same
    // empty rep serve every case.
    EXPECT_EQ(reinterpret_cast<AnalysisRep*>(*rep)->parameters, nullptr);
  }
  // Ten bytes are fewer than the common block needs. The count has to be given because a string
  // built from a literal would end at its first zero.
  ResetStream(std::string(10, '\0'));
  EXPECT_NE(UnflattenCommonSettings(rep, stream_), kOMDone) << "a short stream";
  DisposeHandle(rep);
  (void)settings;
}

TEST_F(QCClassTest, ReadinessByRoles) {
  // Without a measure the status is 424, whatever else is assigned. A subgroup chart also needs an
  // identifier (427), and a p/np chart needs a size or an identifier (551), so the identifier
  // alone is enough for it.
  struct Case {
    ChartFamily family;
    bool measure, identifier, size;
    AnalysisStatus status;
  } const cases[] = {
      {kChartSubgroup, true, false, false, 427}, {kChartSubgroup, false, true, false, 424},
      {kChartSubgroup, true, true, false, 0},    {kChartPNP, true, true, false, 0},
      {kChartPNP, true, false, false, 551},      {kChartPNP, false, false, true, 424},
      {kChartCU, true, false, false, 0},         {kChartIndividual, true, false, false, 0},
  };
  for (const Case& c : cases) {
    ObjectID a = NewChart(c.family);
    std::vector<std::pair<ObjectID, SInt16>> entries;
    if (c.measure) entries.emplace_back(Column(kDoubleType, {1, 2, 3}), kRoleContinuous);
    if (c.identifier) entries.emplace_back(NominalColumn({1, 1, 2}), kRoleNominal);
    if (c.size) entries.emplace_back(Column(kDoubleType, {5, 5, 5}), kRoleSampleSize);
    if (!entries.empty()) Assign(a, Usage(entries));
    ReadinessMessage m{};
    m.header.target = a;
    m.header.code = kAnalysisReadiness;
    // The message counts as answered even when the chart is not ready; the verdict is in the
    // status field.
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
    EXPECT_EQ(+m.status, c.status) << c.family << " " << c.measure << c.identifier << c.size;
  }
}

TEST_F(QCClassTest, VariableChecksGiveRolesByAppearance) {
  struct Case {
    ChartFamily family;
    std::vector<std::pair<bool, SInt16>> offered; /* nominal?, role offered */
    std::vector<std::pair<SInt16, UInt32>> accepted; /* role, tag */
    // Numeric columns offered as roles 5 and 1 both come back as role 1, but the second carries
    // tag 3 and the verdict is kAcceptSome. A numeric column offered as 11 keeps that role,
    // whereas a nominal one offered as 11 becomes role 2, so the column's type outweighs the role
    // asked for.
    UInt32 verdict;
  } const cases[] = {
      {kChartIndividual, {{false, 5}, {false, 1}}, {{1, 0}, {1, 3}}, kAcceptSome},
      {kChartIndividual, {{true, 1}}, {{2, 0}}, kAcceptAll},
      {kChartSubgroup, {{false, 8}}, {{8, 1}}, kAcceptNone},
      {kChartCU, {{false, 0}, {false, 0}}, {{1, 0}, {1, 3}}, kAcceptSome},
      {kChartCU, {{false, 11}}, {{11, 0}}, kAcceptAll},
      {kChartPNP, {{true, 11}}, {{2, 0}}, kAcceptAll},
  };
  for (const Case& c : cases) {
    ObjectID a = NewChart(c.family);
    std::vector<std::pair<ObjectID, SInt16>> entries;
    for (auto [nominal, role] : c.offered)
      entries.emplace_back(nominal ? NominalColumn({1, 2}) : Column(kDoubleType, {1, 2}), role);
    CheckVariablesMessage m{};
    m.header.target = a;
    m.header.code = kAnalysisCheckVariables;
    m.usage = Usage(entries);
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
    ASSERT_NE(m.accepted, nullptr);
    std::vector<std::pair<SInt16, UInt32>> got;
    // Usage entries are numbered from 1, so the loop includes the count itself.
    for (SInt16 i = 1; i <= UsageCount(m.accepted); ++i) {
      VarUsageEntry e{};
      GetUsageEntry(m.accepted, i, &e);
      got.emplace_back(e.role, e.tag);
    }
    EXPECT_EQ(got, c.accepted) << c.family;
    EXPECT_EQ(+m.acceptance, c.verdict);
    // The accepted list is freed only when it is flagged as a copy, since otherwise disposing of
    // both lists could free the same one twice.
    if (m.copied) DisposeVarUsage(&m.accepted);
    DisposeVarUsage(&m.usage);
  }
}

TEST_F(QCClassTest, RoleListsOfTheAttributeCharts) {
  ObjectID a = NewChart(kChartPNP);
  RoleSummaryMessage s{};
  s.header.target = a;
  s.header.code = kAnalysisRoleSummary;
  ASSERT_EQ(OMSendMessage(&s.header), kOMDone);
  ASSERT_EQ(+s.count, 5);
  const auto* k = reinterpret_cast<const RoleKeyEntry*>(*s.entries);
  std::vector<SInt16> roles;
  for (int i = 0; i < 5; ++i) roles.push_back(k[i].role);
  // The entry with role -1 has no key letter and no description, which is why the summary has five
  // entries and the descriptions below only four.
  EXPECT_EQ(roles, (std::vector<SInt16>{1, 2, 11, -1, 8}));
  EXPECT_EQ(+k[3].keyLetter, 0);
  EXPECT_EQ(+s.answered, 1);
  // The list handle is freed by the receiver, and only after the last read through k, which points
  // into its block.
  DisposeHandle(s.entries);

  RoleDescriptionsMessage d{};
  d.header.target = a;
  d.header.code = kAnalysisRoleDescriptions;
  ASSERT_EQ(OMSendMessage(&d.header), kOMDone);
  ASSERT_EQ(+d.count, 4);
  const auto* r = reinterpret_cast<const RoleDescription*>(*d.descriptions);
  EXPECT_EQ(+r[1].role, kRoleSampleSize);
  EXPECT_EQ(Text(r[1].name), "Sample size");
  EXPECT_EQ(+r[2].kind, 3);
  EXPECT_EQ(+r[3].kind, 1);
  // Byte 0 of a name is its length, so this keeps every name within 31 characters.
  for (int i = 0; i < 4; ++i) EXPECT_LE(+r[i].name[0], 31);
  DisposeHandle(d.descriptions);
}

TEST_F(QCClassTest, CatalogueCountsNamesAndHelp) {
  // The heading count follows the family alone, 4 for both kinds of the individual chart, while
  // the number of entries also depends on the output kind, 12 against 16.
  struct Count {
    ChartFamily family;
    SInt16 kind, headings, entries;
  } const counts[] = {{kChartCU, 201, 3, 8},          {kChartPNP, 1, 3, 11},          {kChartIndividual, 201, 4, 12},
                      {kChartIndividual, 401, 4, 16}, {kChartSubgroup, 201, 5, 16},   {kChartSubgroup, 1, 5, 21}};
  for (const Count& c : counts) {
    OutputItemCountMessage m{};
    m.outputID = c.kind;
    ASSERT_EQ(ToClass(c.family, m.header, kAnalysisHeadingCount), kOMDone);
    EXPECT_EQ(+m.count, c.headings);
    ASSERT_EQ(ToClass(c.family, m.header, kAnalysisEntryCount), kOMDone);
    EXPECT_EQ(+m.count, c.entries) << c.family << " kind " << c.kind;
  }
  OutputItemCountMessage other{};
  other.outputID = 101;
  EXPECT_EQ(ToClass(kChartCU, other.header, kAnalysisEntryCount), kAnalysisNotAnswered);

  /* The summary is the last entry of kind 1; group 2 of c/u is its default. */
  OutputItemMessage e{};
  e.outputID = 1;
  e.index = 11;
  ASSERT_EQ(ToClass(kChartCU, e.header, kAnalysisEntry), kOMDone);
  EXPECT_EQ(+e.key, 74300u);
  EXPECT_EQ(+e.parentKey, 74000u);
  EXPECT_EQ(Text(e.name), "Summary Table");
  // Indexes start at 1, so the c/u chart's last entry is 11 and 12 is already past the end.
  e.index = 12;
  EXPECT_EQ(ToClass(kChartCU, e.header, kAnalysisEntry), kAnalysisNotAnswered);
  OutputItemMessage h{};
  h.outputID = 1;
  h.index = 3;
  ASSERT_EQ(ToClass(kChartCU, h.header, kAnalysisHeading), kOMDone);
  EXPECT_EQ(+h.key, 74200u);
  EXPECT_EQ(+h.selectable, 1);
  h.index = 2;
  ASSERT_EQ(ToClass(kChartCU, h.header, kAnalysisHeading), kOMDone);
  EXPECT_EQ(+h.selectable, 0);

  struct Help {
    UInt32 key;
    SInt16 item;
  } const helps[] = {{72000, 17}, {72300, 20}, {72400, 16}, {72210, 6}, {71000, 0}};
  // Key 71000 is not one of the individual chart's 72000 keys: the message is still answered and
  // names the list, but the item is 0.
  for (const Help& c : helps) {
    OutputHelpMessage m{};
    m.outputID = 1;
    m.key = c.key;
    ASSERT_EQ(ToClass(kChartIndividual, m.header, kAnalysisOutputHelp), kOMDone);
    EXPECT_EQ(+m.listID, 17205);
    EXPECT_EQ(+m.item, c.item) << c.key;
  }
}

TEST_F(QCClassTest, ChosenOutputsBecomeDisplayTypes) {
  ObjectID a = NewChart(kChartSubgroup);
  auto map = [&](std::vector<UInt32> ids) {
    // Each chosen ID takes four bytes in the handle, which stays the test's own and is freed after
    // the call.
    Handle h = NewHandle(Size(ids.size()) * 4);
    std::memcpy(*h, ids.data(), ids.size() * 4);
    OutputsOfRequestMessage m{};
    m.header.target = a;
    m.header.code = kAnalysisOutputsOfRequest;
    m.outputID = 1;
    m.count = SInt16(ids.size());
    m.outputItems = h;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    std::vector<SInt16> types;
    for (SInt16 i = 0; i < m.displayCount; ++i) types.push_back(reinterpret_cast<SInt16*>(*m.displayTypes)[i]);
    // The answer may come without a list when no display results, so the handle is checked before
    // it is freed.
    if (m.displayTypes != nullptr) DisposeHandle(m.displayTypes);
    DisposeHandle(h);
    return types;
  };
  // Four keys give three display types: 72110 belongs to the individual chart's range of keys and
  // adds nothing to a subgroup chart.
  EXPECT_EQ(map({71110, 71450, 72110, 71500}), (std::vector<SInt16>{1, 20, 21}));
  Common(a).tests.showTestDefinitions = 1;
  VariableOf(Settings(a))->capabilitySettings.showIndices = 1;
  // The same single key now yields three types, because the two settings switched on above add
  // displays of their own after the chosen ones.
  EXPECT_EQ(map({71110}), (std::vector<SInt16>{1, 23, 22}));
}

TEST_F(QCClassTest, NewSettingsSayWhatToRedo) {
  const size_t individualBytes = sizeof(QCIndividualChartSettings);
  // Builds a plain byte buffer of the family's size filled with its defaults, so settings can be
  // compared without creating any analysis.
  auto fresh = [](ChartFamily f) {
    std::vector<UInt8> s(ChartSettingsSize(f));
    SetDefaultChartSettings(f, s.data());
    return s;
  };
  const auto base = fresh(kChartIndividual);
  ASSERT_EQ(base.size(), individualBytes);
  auto variable = [](std::vector<UInt8>& s) { return &reinterpret_cast<QCIndividualChartSettings*>(s.data())->variable; };

  auto labels = base;
  variable(labels)->cusumSettings.labelSignals = 1;
  // The old settings come first and the new ones second. A change to labels redraws the outputs
  // but needs no new calculation.
  SettingsResync r = CompareChartSettings(kChartIndividual, base.data(), labels.data());
  EXPECT_EQ(+r.updateOutputs, 1);
  EXPECT_EQ(+r.recalculate, 0);
  EXPECT_EQ(+r.record[26], 1);
  EXPECT_FALSE(+r.toss);
  EXPECT_EQ(r.requestCount + r.withdrawCount, 0);

  auto percentages = base;
  variable(percentages)->capabilitySettings.showPercentages = 1;
  // Percentages need a recalculation as well as display 18, whereas the indices tried next request
  // the same display without one.
  r = CompareChartSettings(kChartIndividual, base.data(), percentages.data());
  EXPECT_EQ(+r.recalculate, 1);
  ASSERT_EQ(+r.requestCount, 1);
  EXPECT_EQ(+r.request[0], 18);
  EXPECT_EQ(+r.resync[4], 1);

  auto indices = base;
  variable(indices)->capabilitySettings.showIndices = 1;
  r = CompareChartSettings(kChartIndividual, base.data(), indices.data());
  EXPECT_EQ(+r.updateOutputs, 1);
  EXPECT_EQ(+r.recalculate, 0);
  ASSERT_EQ(+r.requestCount, 1);
  EXPECT_EQ(+r.request[0], 18);
  // With the arguments swapped the change is switching the indices off, so display 18 is withdrawn
  // instead of requested.
  r = CompareChartSettings(kChartIndividual, indices.data(), base.data());
  ASSERT_EQ(+r.withdrawCount, 1);
  EXPECT_EQ(+r.withdraw[0], 18);

  auto definitions = base;
  reinterpret_cast<QCCommonSettings*>(definitions.data())->tests.showTestDefinitions = 1;
  r = CompareChartSettings(kChartIndividual, definitions.data(), base.data());
  ASSERT_EQ(+r.withdrawCount, 1);
  EXPECT_EQ(+r.withdraw[0], 17);

  auto parameter = base;
  reinterpret_cast<QCCommonSettings*>(parameter.data())->limitParameter = 2.5;
  // The limit parameter sets toss, which the label change above left false.
  r = CompareChartSettings(kChartIndividual, base.data(), parameter.data());
  EXPECT_TRUE(+r.toss);
  EXPECT_EQ(+r.record[0], 1);

  const auto subgroup = fresh(kChartSubgroup);
  auto centre = subgroup;
  LimitSource& src = reinterpret_cast<QCCommonSettings*>(centre.data())->limitSpecs[1].centre;
  src.kind = kLimitFixedValue;
  src.value = 10.0;
  r = CompareChartSettings(kChartSubgroup, subgroup.data(), centre.data());
  EXPECT_FALSE(+r.toss);
  EXPECT_EQ(+r.updateOutputs, 1);
  EXPECT_EQ(+r.recalculate, 1);
  EXPECT_EQ(+r.record[5], 1);
  // A fixed centre on the second chart marks only slot 2 of the six resync flags.
  EXPECT_EQ((std::vector<UInt8>(r.resync, r.resync + 6)), (std::vector<UInt8>{0, 0, 1, 0, 0, 0}));
}

TEST_F(QCClassTest, AppliedSettingsAnswerTheChangeRecordAndKeepUndo) {
  ObjectID a = NewChart(kChartIndividual);
  Handle copy = Settings(a);
  // HandToHand replaces the handle in copy with a duplicate, so the edit below does not touch the
  // chart before the message is sent.
  ASSERT_EQ(HandToHand(&copy), noErr);
  VariableOf(copy)->cusumSettings.labelSignals = 1;
  ChangeKindArgument arg{copy, 0};
  ChangeKindMessage m{};
  m.header.target = a;
  m.header.code = kAnalysisChangeKind;
  m.kind = kUpdateNewParameters;
  m.argument = &arg;
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  EXPECT_EQ(+m.updateOutputs, 1);
  EXPECT_EQ(+m.recalculate, 0);
  ASSERT_NE(m.changeData, nullptr);
  EXPECT_EQ(GetPtrSize(m.changeData), 34);
  // Index 26 is the same slot that the direct comparison of a label change marks in its record.
  EXPECT_EQ(+m.changeData[26], 1);
  EXPECT_EQ(+m.addCount, 0);
  // The change record is handed over to the sender, which has to free it; the settings copy
  // likewise stays with the test.
  DisposePtr(m.changeData);
  DisposeHandle(copy);
}

/* The analysis depends on a limit variable from the settings that name it
   on, and no longer once settings without it are applied. */
TEST_F(QCClassTest, LimitVariablesBecomeDependenciesWithTheSettings) {
  ObjectID a = NewChart(kChartCU);
  const ObjectID limit = Column(kDoubleType, {5, 6});
  // Asks the column which objects depend on it and looks for the chart among them. The list may be
  // null when there are none, and the caller frees it.
  auto depends = [&] {
    UInt32 count = 0;
    Handle list = nullptr;
    OMReturnObjectDependents(limit, &count, &list);
    bool found = false;
    for (UInt32 i = 0; list != nullptr && i < count; ++i) found = found || reinterpret_cast<ObjectID*>(*list)[i] == a;
    if (list != nullptr) DisposeHandle(list);
    return found;
  };
  // Edits a duplicate of the settings and applies it through the framework call, because writing
  // straight into the live block would not update the dependencies. A kind that names no variable
  // gets ID 0.
  auto apply = [&](SInt32 kind) {
    Handle copy = Settings(a);
    ASSERT_EQ(HandToHand(&copy), noErr);
    CommonOf(copy)->limitSpecs[0].lower.kind = kind;
    CommonOf(copy)->limitSpecs[0].lower.variable = kind == kLimitDistanceVariable ? limit : 0;
    EXPECT_EQ(UseTheseAnalysisParameters(a, copy, 0, 1, 1), kOMDone);
    DisposeHandle(copy);
  };
  EXPECT_FALSE(depends());
  apply(kLimitDistanceVariable);
  EXPECT_TRUE(depends());
  EXPECT_EQ(Common(a).limitSpecs[0].lower.variable, limit);
  apply(kLimitComputed);
  EXPECT_FALSE(depends());
}

TEST_F(QCClassTest, ChangeNoticeOfADisposedLimitVariableClearsItsSource) {
  ObjectID a = NewChart(kChartSubgroup);
  Assign(a, Usage({{Column(kDoubleType, {1, 2, 3, 4}), kRoleContinuous}, {NominalColumn({1, 1, 2, 2}), kRoleNominal}}));
  const ObjectID limit = Column(kDoubleType, {5, 5, 5, 5});
  const ObjectID unrelated = Column(kDoubleType, {1, 1, 1, 1});
  LimitSource& upper = Common(a).limitSpecs[1].upper;
  upper.kind = kLimitValueVariable;
  upper.variable = limit;
  // The notice is built by hand: a header with a tag and a count, followed by the notes.
  Handle enquirer = NewHandleClear(kChangeEnquirerHeaderSize + 2 * Size(sizeof(ChangeNote)));
  reinterpret_cast<UInt32*>(*enquirer)[0] = kChangeEnquirerTag;
  reinterpret_cast<UInt32*>(*enquirer)[1] = 2;
  // The unrelated column comes first, so the handler has to go past a note that does not concern
  // it and still find the second.
  const ChangeNote notes[] = {{0, unrelated, kChangeDisposed, 1}, {0, limit, kChangeDisposed, 2}};
  std::memcpy(*enquirer + kChangeEnquirerHeaderSize, notes, sizeof notes);
  EXPECT_EQ(HandleVariableChanges(kChartSubgroup, a, OMGetObjectData(a), enquirer), kOMDone);
  // The kind stays as chosen while the variable becomes 0, a combination that the limit row check
  // refuses with 508 until a new variable is picked.
  EXPECT_EQ(Common(a).limitSpecs[1].upper.kind, kLimitValueVariable);
  EXPECT_EQ(Common(a).limitSpecs[1].upper.variable, 0u);
  EXPECT_EQ(UsageCount(RepOf(a)->usage), 2) << "the used variables stay";
  EXPECT_EQ(HandleVariableChanges(kChartSubgroup, a, OMGetObjectData(a), nullptr), kAnalysisNotAnswered);

  /* A used variable disposed leaves the usage. */
  VarUsageEntry subgroup{};
  ASSERT_TRUE(GetUsageEntry(RepOf(a)->usage, 2, &subgroup));
  // The count drops to 1, so the old second note still lying in the handle is not read.
  reinterpret_cast<UInt32*>(*enquirer)[1] = 1;
  const ChangeNote gone{0, subgroup.variable, kChangeDisposed, 1};
  std::memcpy(*enquirer + kChangeEnquirerHeaderSize, &gone, sizeof gone);
  EXPECT_EQ(HandleVariableChanges(kChartSubgroup, a, OMGetObjectData(a), enquirer), kOMDone);
  EXPECT_EQ(UsageCount(RepOf(a)->usage), 1);
  // Positions start at 1, so 0 means that the variable is no longer in the usage.
  EXPECT_EQ(LocateVarInUsage(subgroup.variable, RepOf(a)->usage), 0);
  DisposeHandle(enquirer);
}

TEST_F(QCClassTest, LimitVariableUseIsDescribedChartByChart) {
  ObjectID a = NewChart(kChartIndividual);
  const ObjectID v = Column(kDoubleType, {1, 2});
  Common(a).limitSpecs[1].lower = LimitSource{kLimitValueVariable, {}};
  Common(a).limitSpecs[1].lower.variable = v;
  Common(a).limitSpecs[0].centre = LimitSource{kLimitDistanceVariable, {}};
  Common(a).limitSpecs[0].centre.variable = v;
  SInt16 chart = 0, line = 0;
  FindLimitVariable(v, Common(a), &chart, &line);
  EXPECT_EQ(chart, 1);
  EXPECT_EQ(line, 1);
  Common(a).chartCount = 200; /* a damaged count never reads past the third spec */
  // No limit uses this ID, so the search has to run to its end instead of stopping at an early
  // match; chart 0 means nothing was found.
  FindLimitVariable(0xFFFF, Common(a), &chart, &line);
  EXPECT_EQ(chart, 0);
  Common(a).chartCount = 2;

  DescribeVariableUseMessage m{};
  m.header.target = a;
  m.header.code = kAnalysisDescribeVariable;
  m.variable = v;
  // The receiver writes its texts into a store supplied by the sender and returns two indexes, one
  // for the line and one for the chart. The store is freed here once both have been read.
  m.store = SSCreate();
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  Str255 text;
  SSGetString(m.store, m.stringIndex, text);
  EXPECT_EQ(Text(text), "centre line of a control chart");
  SSGetString(m.store, m.extra, text);
  EXPECT_EQ(Text(text), "Individuals Chart");
  SSDispose(&m.store);
}

}  // namespace
