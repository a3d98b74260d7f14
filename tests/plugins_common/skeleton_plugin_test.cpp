/*
** The skeleton test plug-in through the framework: texts from its
** companion resource file, its catalogue and outputs, computation with
** its failures, recalculation on every kind of change and on Undo, the
** tables it builds and updates, the variable mapping, and the data set of
** a column its display made.
*/
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "analysis_browser.h"
#include "data_access.h"
#include "data_set.h"
#include "om_transactions.h"
#include "platform/memory/memory.h"
#include "plugins/common/analysis_skeleton.h"
#include "result_variables.h"
#include "tests/plugins_common/skeleton_fixture_test.h"

namespace {

using namespace skeleton;
using sktest::SkeletonTest;
using dstest::kMissing;
using nbplugin::kAnalysisNeedsVariables;

constexpr double kSdOf1234 = 1.2909944487358056; /* sqrt(5/3) */

std::string PText(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

std::vector<double> Doubles(ObjectID variable) {
  Handle h = ReturnVariablesDataHandle(variable);
  std::vector<double> out;
  if (h == nullptr) return out;
  out.resize(size_t(GetHandleSize(h)) / 8);
  std::memcpy(out.data(), *h, out.size() * 8);
  return out;
}

TEST_F(SkeletonTest, StatusTextsComeFromTheCompanionFileOrTheProgram) {
  const ObjectID a = NewSkeleton();
  Str255 program;
  GetNKAErrorString(450, program);
  struct Case {
    AnalysisStatus status;
    OMStatus answer;
    std::string text;
  };
  const Case cases[] = {
      {kZeroScale, kOMDone, "The scale is zero."},
      {500, kOMDone, "The test variable has too few values."},
      {450, kOMDone, PText(program)},
      {300, kAnalysisNotAnswered, "untouched"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    StatusTextMessage m{};
    m.status = c.status;
    m.extra = 77;
    m.text[0] = 9;
    std::memcpy(m.text + 1, "untouched", 9);
    EXPECT_EQ(Send(a, kAnalysisStatusText, &m.header), c.answer);
    EXPECT_EQ(m.extra, 0u);
    EXPECT_EQ(PText(m.text), c.text);
  }
}

TEST_F(SkeletonTest, CatalogueAnswersFromItsTables) {
  OutputGroupQueryMessage has{};
  EXPECT_EQ(SendToClass(kAnalysisHasOutputGroup, &has.header), kOMDone);

  struct CountCase {
    SInt32 code;
    SInt16 kind;
    OMStatus answer;
    SInt16 count;
  };
  for (const CountCase& c : {CountCase{kAnalysisHeadingCount, 1, kOMDone, 1},
                             CountCase{kAnalysisHeadingCount, 101, kOMDone, 0},
                             CountCase{kAnalysisHeadingCount, 201, kAnalysisNotAnswered, -1},
                             CountCase{kAnalysisEntryCount, 1, kOMDone, 2},
                             CountCase{kAnalysisEntryCount, 101, kOMDone, 1}}) {
    OutputItemCountMessage m{};
    m.outputID = c.kind;
    m.count = -1;
    EXPECT_EQ(SendToClass(c.code, &m.header), c.answer) << c.code << " kind " << c.kind;
    EXPECT_EQ(m.count, c.count) << c.code << " kind " << c.kind;
  }

  struct ItemCase {
    SInt32 code;
    SInt16 kind, index;
    OMStatus answer;
    UInt32 parent, key;
    std::string name;
    UInt8 selectable;
  };
  const ItemCase items[] = {
      {kAnalysisHeading, 1, 0, kOMDone, 0, kHeadingID, "Skeleton Test", 0},
      {kAnalysisHeading, 1, 1, kOMDone, 0, kHeadingID, "Skeleton Test", 0},
      {kAnalysisHeading, 1, 2, kAnalysisNotAnswered, 0, 0, "", 0},
      {kAnalysisHeading, 101, 1, kAnalysisNotAnswered, 0, 0, "", 0},
      {kAnalysisEntry, 1, 1, kOMDone, kHeadingID, kSummaryID, "Skeleton Summary", 1},
      {kAnalysisEntry, 1, 2, kOMDone, kHeadingID, kMeanID, "Skeleton Mean", 0},
      {kAnalysisEntry, 1, 3, kAnalysisNotAnswered, 0, 0, "", 0},
      {kAnalysisEntry, 101, 1, kOMDone, 0, kHeadingID, "Skeleton Test", 1},
      {kAnalysisEntry, 201, 1, kAnalysisNotAnswered, 0, 0, "", 0},
  };
  for (const ItemCase& c : items) {
    SCOPED_TRACE(std::to_string(c.code) + " kind " + std::to_string(c.kind) + " index " + std::to_string(c.index));
    OutputItemMessage m{};
    m.outputID = c.kind;
    m.index = c.index;
    EXPECT_EQ(SendToClass(c.code, &m.header), c.answer);
    EXPECT_EQ(m.parentKey, c.parent);
    EXPECT_EQ(m.key, c.key);
    EXPECT_EQ(PText(m.name), c.name);
    EXPECT_EQ(m.selectable, c.selectable);
  }

  OutputKindCountMessage kinds{};
  EXPECT_EQ(SendToClass(kAnalysisOutputKindCount, &kinds.header), kAnalysisNotAnswered);

  struct HelpCase {
    SInt16 kind;
    UInt32 id;
    OMStatus answer;
    SInt16 list, item;
  };
  for (const HelpCase& c : {HelpCase{1, kMeanID, kOMDone, kOutputHelp, 2}, HelpCase{101, kHeadingID, kOMDone, kOutputHelp, 1},
                            HelpCase{1, kHeadingID, kAnalysisNotAnswered, 0, 0}}) {
    OutputHelpMessage m{};
    m.outputID = c.kind;
    m.key = c.id;
    m.listID = m.item = 9;
    EXPECT_EQ(SendToClass(kAnalysisOutputHelp, &m.header), c.answer);
    EXPECT_EQ(m.listID, c.list);
    EXPECT_EQ(m.item, c.item);
  }
}

TEST_F(SkeletonTest, OutputsWantedKeepOnlyTheIdsOfTheKind) {
  const ObjectID a = NewSkeleton();
  struct Case {
    SInt16 kind;
    std::vector<UInt32> ids;
    std::vector<SInt16> types;
  };
  const Case cases[] = {
      {1, {kSummaryID, kMeanID, kMeanID, 999}, {1, 2, 2}},
      {101, {kSummaryID, kHeadingID, kHeadingID}, {1, 1}},
      {201, {kSummaryID}, {}},
  };
  for (const Case& c : cases) {
    Handle ids = NewHandle(Size(c.ids.size() * 4));
    std::memcpy(*ids, c.ids.data(), c.ids.size() * 4);
    OutputsOfRequestMessage m{};
    m.outputID = c.kind;
    m.count = SInt16(c.ids.size());
    m.outputItems = ids;
    EXPECT_EQ(Send(a, kAnalysisOutputsOfRequest, &m.header), kOMDone);
    ASSERT_EQ(m.displayCount, SInt16(c.types.size())) << "kind " << c.kind;
    for (size_t i = 0; i < c.types.size(); ++i) EXPECT_EQ(reinterpret_cast<SInt16*>(*m.displayTypes)[i], c.types[i]);
    EXPECT_EQ(GetHandleSize(m.displayTypes), Size(c.types.size() * 2));
    DisposeHandle(m.displayTypes);
    DisposeHandle(ids);
  }
}

TEST_F(SkeletonTest, WaitsForAVariableThenComputesCountMeanAndSpread) {
  const ObjectID waiting = NewSkeleton();
  EXPECT_EQ(StatusOf(waiting), kAnalysisNeedsVariables);
  ReadinessMessage r{};
  EXPECT_EQ(Send(waiting, kAnalysisReadiness, &r.header), kOMDone);
  EXPECT_EQ(r.status, kAnalysisNeedsVariables);

  const ObjectID a = Computed({1, 2, kMissing, 3, 4});
  EXPECT_EQ(StatusOf(a), kAnalysisComputed);
  const Results* v = ResultsOf(a);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->count, 4);
  EXPECT_DOUBLE_EQ(v->mean, 2.5);
  EXPECT_NEAR(v->sd, kSdOf1234, 1e-15);
  ASSERT_NE(v->values, nullptr);
  EXPECT_EQ(GetHandleSize(v->values), 32);
  EXPECT_EQ(Send(a, kAnalysisReadiness, &r.header), kOMDone);
  EXPECT_EQ(r.status, 0);
}

TEST_F(SkeletonTest, FailedComputationLeavesNoResultsAndItsStatus) {
  const ObjectID empty = Computed({kMissing, kMissing});
  EXPECT_EQ(ResultStatus(empty), kAnalysisTooFewRows);
  EXPECT_EQ(ResultsOf(empty), nullptr);

  const ObjectID a = Computed({1, 2, 3, 4});
  ASSERT_NE(ResultsOf(a), nullptr);
  Settings s = SettingsOf(a);
  s.scale = 0;
  SetSettings(a, s);
  EXPECT_EQ(ResultStatus(a), kZeroScale);
  EXPECT_EQ(ResultsOf(a), nullptr);
  Str255 text;
  EXPECT_EQ(GetAnalysisErrorString(a, kZeroScale, text), kOMDone);
  EXPECT_EQ(PText(text), "The scale is zero.");
}

TEST_F(SkeletonTest, RecalculatesOnNewValuesVariablesAndSettingsAndUndoes) {
  const ObjectID a = Computed({1, 2, 3, 4});

  ObjectID t = 0;
  ASSERT_EQ(OMBeginTransaction(nullptr, &t), kOMDone);
  SetNumber(x_, 1, 5);
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  ASSERT_NE(ResultsOf(a), nullptr);
  EXPECT_DOUBLE_EQ(ResultsOf(a)->mean, 3.5) << "a new value";

  const ObjectID y = Column(kDoubleType, {10, 20});
  ASSERT_EQ(Assign(a, Usage({{x_, kRoleRemove}})), kOMDone);
  EXPECT_EQ(StatusOf(a), kAnalysisNeedsVariables);
  ASSERT_EQ(Assign(a, Usage({{y, kRoleContinuous}})), kOMDone);
  EXPECT_DOUBLE_EQ(ResultsOf(a)->mean, 15) << "new variables";

  Settings s = SettingsOf(a);
  s.scale = 2;
  ASSERT_EQ(OMBeginTransaction(nullptr, &t), kOMDone);
  Handle p = NewHandleClear(sizeof s);
  *reinterpret_cast<Settings*>(*p) = s;
  ASSERT_EQ(UseTheseAnalysisParameters(a, p, 1, 1, 1), kOMDone);
  DisposeHandle(p);
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  ASSERT_NE(ResultsOf(a), nullptr);
  EXPECT_DOUBLE_EQ(ResultsOf(a)->mean, 30) << "a new scale";

  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  if (redo != 0) OMDisposeObject(&redo);
  EXPECT_EQ(SettingsOf(a).scale, 1);
  if (StatusOf(a) != kAnalysisComputed) {
    ASSERT_EQ(CalculateAnalysis(a), kOMDone);
  }
  ASSERT_NE(ResultsOf(a), nullptr);
  EXPECT_DOUBLE_EQ(ResultsOf(a)->mean, 15) << "undone";
}

/* A data set makes its inclusion variable when a criteria window first
   opens, after the analysis took its column; rows left out later still
   reach the analysis, and Undo brings them back. */
TEST_F(SkeletonTest, RecalculatesWhenRowsAreLeftOutAfterItTookItsColumn) {
  const ObjectID dataSet = Keep(OMNewObject(kTDataSetClass, 0));
  ASSERT_NE(dataSet, 0u);
  const ObjectID a = NewSkeleton();
  x_ = Column(kDoubleType, {1, 2, 3, 4});
  ASSERT_EQ(TackOneVariableOntoDataSet(dataSet, x_), noErr);
  ASSERT_EQ(Assign(a, Usage({{x_, kRoleContinuous}})), kOMDone);
  ASSERT_EQ(CalculateAnalysis(a), kOMDone);
  ASSERT_NE(ResultsOf(a), nullptr);
  EXPECT_DOUBLE_EQ(ResultsOf(a)->mean, 2.5);

  ObjectID inclusion = 0;
  ASSERT_EQ(EnsureDataSetHasAnIncludeVar(dataSet, &inclusion), noErr);
  ObjectID t = 0;
  ASSERT_EQ(OMBeginTransaction(nullptr, &t), kOMDone);
  SetNumber(inclusion, 4, 0);
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  ASSERT_NE(ResultsOf(a), nullptr);
  EXPECT_EQ(ResultsOf(a)->count, 3);
  EXPECT_DOUBLE_EQ(ResultsOf(a)->mean, 2);

  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  if (redo != 0) OMDisposeObject(&redo);
  if (StatusOf(a) != kAnalysisComputed) {
    ASSERT_EQ(CalculateAnalysis(a), kOMDone);
  }
  ASSERT_NE(ResultsOf(a), nullptr);
  EXPECT_DOUBLE_EQ(ResultsOf(a)->mean, 2.5) << "undone";
}

TEST_F(SkeletonTest, SpreadSwitchUpdatesWithoutRecalculating) {
  const ObjectID a = Computed({1, 2, 3, 4});
  const Results* before = ResultsOf(a);
  ASSERT_NE(before, nullptr);
  const Handle values = before->values;
  Settings s = SettingsOf(a);
  s.showSpread = 1;
  ChangeKindArgument arg{nullptr, 0};
  Handle p = NewHandleClear(sizeof s);
  *reinterpret_cast<Settings*>(*p) = s;
  arg.value = p;
  ChangeKindMessage m{};
  m.kind = kUpdateNewParameters;
  m.argument = &arg;
  EXPECT_EQ(Send(a, kAnalysisChangeKind, &m.header), kOMDone);
  EXPECT_EQ(m.recalculate, 0);
  EXPECT_EQ(m.updateOutputs, 1);
  EXPECT_EQ(m.rep, OMGetObjectData(a));
  ASSERT_NE(ResultsOf(a), nullptr);
  EXPECT_EQ(ResultsOf(a)->values, values) << "a new switch keeps the results";
  s.scale = 3;
  *reinterpret_cast<Settings*>(*p) = s;
  EXPECT_EQ(Send(a, kAnalysisChangeKind, &m.header), kOMDone);
  EXPECT_EQ(m.recalculate, 1);
  EXPECT_EQ(ResultsOf(a), nullptr) << "a new scale tosses them";
  DisposeHandle(p);

  ChangeKindMessage other{};
  other.kind = 5;
  EXPECT_EQ(Send(a, kAnalysisChangeKind, &other.header), kAnalysisNotAnswered);
}

TEST_F(SkeletonTest, TossAndComputeRefusedByTheChangeRecordKeepResults) {
  const ObjectID a = Computed({1, 2, 3, 4});
  const ObjectID result = ResultAt(a, 0).result;
  const Handle results = ResultData(result)->results;
  ObjectID t = 0;
  ASSERT_EQ(OMBeginTransaction(nullptr, &t), kOMDone);
  PlatformSetAllocationLimit(PlatformBytesInUse());
  OMMessage toss{};
  const OMStatus tossed = Send(result, kResultToss, &toss);
  ResultComputeMessage c{};
  c.rep = OMGetObjectData(a);
  const OMStatus computed = Send(result, kResultCompute, &c.header);
  PlatformSetAllocationLimit(SIZE_MAX);
  OMEndTransaction(t);
  EXPECT_NE(tossed, kOMDone);
  EXPECT_NE(computed, kOMDone);
  EXPECT_EQ(ResultData(result)->results, results);
  EXPECT_DOUBLE_EQ(ResultsOf(a)->mean, 2.5);

  EXPECT_EQ(Send(result, kResultToss, &toss), kOMDone);
  EXPECT_EQ(ResultData(result)->results, nullptr);
  EXPECT_EQ(ResultData(result)->status, kAnalysisNoResults);
}

TEST_F(SkeletonTest, TossIsUndoneWithTheResults) {
  const ObjectID a = Computed({1, 2, 3, 4});
  const ObjectID result = ResultAt(a, 0).result;
  ObjectID t = 0;
  ASSERT_EQ(OMBeginTransaction(nullptr, &t), kOMDone);
  OMMessage toss{};
  EXPECT_EQ(Send(result, kResultToss, &toss), kOMDone);
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  EXPECT_EQ(ResultsOf(a), nullptr);
  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  if (redo != 0) OMDisposeObject(&redo);
  ASSERT_NE(ResultsOf(a), nullptr);
  EXPECT_EQ(ResultsOf(a)->count, 4);
  EXPECT_DOUBLE_EQ(ResultsOf(a)->mean, 2.5);
  ASSERT_NE(ResultsOf(a)->values, nullptr);
  EXPECT_EQ(reinterpret_cast<const double*>(*ResultsOf(a)->values)[3], 4);
}

TEST_F(SkeletonTest, DescribesItsVariablesAndTreatsItsFirstTwoRolesAlike) {
  const ObjectID a = Computed({1, 2, 3, 4});
  StringStore store = SSCreate();
  DescribeVariableUseMessage d{};
  d.variable = x_;
  d.store = store;
  d.flags = 4;
  ASSERT_EQ(Send(a, kAnalysisDescribeVariable, &d.header), kOMDone);
  EXPECT_EQ(d.flags, 4 | 1) << "a continuous use, or-ed in";
  Str255 text;
  SSGetString(store, d.extra, text);
  EXPECT_EQ(PText(text), "Skeleton Test");
  DescribeVariableUseMessage other{};
  other.variable = Column(kDoubleType, {1});
  other.store = store;
  EXPECT_EQ(Send(a, kAnalysisDescribeVariable, &other.header), kAnalysisNotAnswered);
  SSDispose(&store);

  RoleSummaryMessage r{};
  if (Send(a, kAnalysisRoleSummary, &r.header) == kOMDone && r.entries != nullptr) {
    if (r.count >= 2) {
      const auto* e = reinterpret_cast<const RoleKeyEntry*>(*r.entries);
      EXPECT_EQ(e[1].keyLetter, e[0].keyLetter);
    }
    DisposeHandle(r.entries);
  }
}

class SkeletonDisplayTest : public SkeletonTest {
 protected:
  void SetUp() override {
    SkeletonTest::SetUp();
    view_ = MakeView();
  }
  void TearDown() override {
    ClearTaskQueue();
    SkeletonTest::TearDown();
  }
  ObjectID view_ = 0;
};

TEST_F(SkeletonDisplayTest, BuildFillsItsTableAndUpdatesIt) {
  const ObjectID a = Computed({1, 2, 3, 4});
  ASSERT_NE(Show(a, 1), 0u);
  const ObjectID display = ResultAt(a, 0).display;
  const ObjectID body = ReturnADItemID(display, 1, 1, kADResultVariables);
  const ObjectID header = ReturnADItemID(display, kHeaderTypeOffset + 1, 1, kADResultVariables);
  ASSERT_NE(body, 0u);
  ASSERT_NE(header, 0u);
  std::vector<double> cells = Doubles(body);
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_EQ(cells[0], 4);
  EXPECT_DOUBLE_EQ(cells[1], 2.5);
  EXPECT_NEAR(cells[2], kSdOf1234, 1e-15);

  /* A second request of the same type adds nothing. */
  Handle types = NewHandle(4);
  reinterpret_cast<SInt16*>(*types)[0] = 1;
  reinterpret_cast<SInt16*>(*types)[1] = 2;
  DisplayBuildMessage b{};
  b.rep = OMGetObjectData(a);
  b.view = view_;
  b.count = 2;
  b.displayTypes = types;
  EXPECT_EQ(Send(display, kDisplayBuild, &b.header), kOMDone);
  EXPECT_EQ(b.added, 1) << "type 2 is new";
  EXPECT_NE(ReturnADItemID(display, 2, 1, kADViewDisplays), 0u);
  b.added = 9;
  EXPECT_EQ(Send(display, kDisplayBuild, &b.header), kOMDone);
  EXPECT_EQ(b.added, 0);
  b.count = 0;
  EXPECT_EQ(Send(display, kDisplayBuild, &b.header), kAnalysisNotAnswered);
  DisposeHandle(types);

  Settings s = SettingsOf(a);
  s.scale = 2;
  SetSettings(a, s);
  cells = Doubles(body);
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_DOUBLE_EQ(cells[1], 5) << "update after the new calculation";
  EXPECT_NEAR(cells[2], 2 * kSdOf1234, 1e-14);
  const std::vector<double> mean = Doubles(ReturnADItemID(display, 2, 1, kADResultVariables));
  ASSERT_EQ(mean.size(), 1u);
  EXPECT_DOUBLE_EQ(mean[0], 5);
}

TEST_F(SkeletonDisplayTest, VariableSpecificationsMapToItsTableVariables) {
  const ObjectID a = Computed({1, 2, 3, 4});
  ASSERT_NE(Show(a, 1), 0u);
  const ObjectID display = ResultAt(a, 0).display;
  const ObjectID body = ReturnADItemID(display, 1, 1, kADResultVariables);
  const ObjectID header = ReturnADItemID(display, kHeaderTypeOffset + 1, 1, kADResultVariables);

  VarSpecMapMessage ids{};
  ids.item = DisplayItemRef{0, 1, 1};
  ASSERT_EQ(Send(display, kDisplayMapVarSpecToIDs, &ids.header), kOMDone);
  ASSERT_EQ(GetHandleSize(ids.answer), 12);
  const UInt32* got = reinterpret_cast<const UInt32*>(*ids.answer);
  EXPECT_EQ(got[0], body);
  EXPECT_EQ(got[1], 0u) << "no row header";
  EXPECT_EQ(got[2], header);
  DisposeHandle(ids.answer);

  Handle specs = NewHandle(sizeof(VarSpec));
  *reinterpret_cast<VarSpec*>(*specs) = VarSpec{kVarSpecColumnHeader, 7};
  VarSpecMapMessage usage{};
  usage.count = 1;
  usage.specs = specs;
  usage.item = DisplayItemRef{0, 1, 1};
  ASSERT_EQ(Send(display, kDisplayMapVarSpecToUsage, &usage.header), kOMDone);
  VarUsageEntry e{};
  ASSERT_EQ(UsageCount(usage.answer), 1);
  ASSERT_TRUE(GetUsageEntry(usage.answer, 1, &e));
  EXPECT_EQ(e.variable, header) << "the entry takes the message's item number";
  EXPECT_EQ(e.role, kVarSpecColumnHeader);
  EXPECT_EQ(e.appearance, 4u);
  EXPECT_EQ(reinterpret_cast<const VarSpec*>(*specs)->ordinal, 7) << "the caller's list is copied";
  DisposeVarUsage(&usage.answer);
  DisposeHandle(specs);

  VarSpecMapMessage unknown{};
  unknown.item = DisplayItemRef{0, 3, 1};
  EXPECT_EQ(Send(display, kDisplayMapVarSpecToIDs, &unknown.header), kAnalysisNotAnswered);
}

TEST_F(SkeletonDisplayTest, ColumnsKnowTheirDataSetThroughTheAnalysis) {
  const ObjectID a = Computed({1, 2, 3, 4});
  EXPECT_EQ(ReturnVariablesDataSet(x_), 0u) << "no data set yet";
  const ObjectID dataSet = Keep(OMNewObject(kTDataSetClass, 0));
  ASSERT_NE(dataSet, 0u);
  EXPECT_EQ(ReturnVariablesDataSet(x_), dataSet);

  ASSERT_NE(Show(a, 1), 0u);
  const ObjectID display = ResultAt(a, 0).display;
  const ObjectID body = ReturnADItemID(display, 1, 1, kADResultVariables);
  ViewDisplayRequest r{};
  r.displayData = OMGetObjectData(display);
  r.analysis = a;
  r.analysisDisplay = display;
  const ObjectID calc = CreateCalcVar(kDoubleType, body, nbtest::PStr("Saved"), 0, &r);
  ASSERT_NE(calc, 0u);
  EXPECT_EQ(GetVariablesAnalysis(calc), a);
  EXPECT_EQ(ReturnVariablesDataSet(calc), dataSet) << "the analysis answers for a column no data set lists";
  ColumnDataSetMessage m{};
  m.column = calc;
  ASSERT_EQ(Send(a, kAnalysisColumnDataSet, &m.header), kOMDone);
  EXPECT_EQ(m.dataSet, dataSet);
}

}  // namespace
