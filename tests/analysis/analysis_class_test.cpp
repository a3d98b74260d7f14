/*
** The representation and the base class's answers that need no data
** access: creation with a null init record, display request counts and the
** requested list, clones, output kinds, special outputs, the calculation
** switch, queued tasks, role lists, and the status texts.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "analysis_fixture.h"
#include "om_tasks.h"
#include "platform/resources/resource_manager.h"

namespace antest {
namespace {

// Converts a Pascal string, whose first byte is its length and whose characters follow from the
// second byte.
std::string PText(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

class AnalysisClassTest : public AnalysisTest {
 protected:
  // Answers the requested display types as a vector and disposes the list, which belongs to the
  // caller. The count starts at -1 so that a call which leaves it unset fails the size comparison;
  // a null list passes only with a count of 0.
  static std::vector<SInt16> Requested(ObjectID a) {
    SInt16 count = -1;
    Handle list = nullptr;
    EXPECT_EQ(GetRequestedDisplayList(a, &count, &list), kOMDone);
    std::vector<SInt16> out;
    if (list != nullptr) {
      for (SInt16 i = 0; i < count; ++i) out.push_back(reinterpret_cast<SInt16*>(*list)[i]);
      DisposeHandle(list);
    }
    EXPECT_EQ(size_t(count), out.size());
    return out;
  }
};

TEST_F(AnalysisClassTest, RepresentationWithoutInitRecordOrDisplayTypes) {
  Handle rep = NewHandleClear(AnalysisRepSize(1));
  /* No result class: nothing can be made, which is answered with 3. */
  EXPECT_EQ(InitAnalysisRep(rep, 77, 0, 0, 0, 1, 0, 0, nullptr), kAnalysisNotAnswered);
  // The fields are filled in although the call answered that nothing could be made, so they can be
  // checked and later tossed.
  auto* r = reinterpret_cast<AnalysisRep*>(*rep);
  EXPECT_EQ(r->analysisSet, 0u);
  EXPECT_EQ(r->calculationState, 0);
  EXPECT_EQ(r->status, kAnalysisNotInitialised);
  EXPECT_EQ(r->resultCount, 1);
  EXPECT_EQ(r->requests.displayTypeCount, 0);
  // With no display types, type 1 is out of range and the request leaves the totals alone.
  UpdateDisplayRequests(rep, 1, 1, 1);
  EXPECT_EQ(r->requests.viewTotal, 0);
  // Tossing releases what the representation holds but not its own handle, which is why the fields
  // can still be read and the handle is disposed separately.
  TossAnalysisRep(rep);
  EXPECT_EQ(r->status, kAnalysisNotInitialised);
  EXPECT_EQ(r->requests.requestCounts, nullptr);
  DisposeHandle(rep);
  EXPECT_FALSE(SetUpCurrentAnalysis(nullptr, nullptr));
}

TEST_F(AnalysisClassTest, RequestCountsNeverGoBelowZero) {
  ObjectID a = NewAnalysis();
  // The last argument chooses which of the two totals is counted. One request of each kind for
  // type 2 leaves both totals at 1; the two calls after them change nothing, yet still answer
  // kOMDone.
  EXPECT_EQ(IncrementAnalysisDisplayCount(a, 2, 1), kOMDone);
  EXPECT_EQ(IncrementAnalysisDisplayCount(a, 2, 0), kOMDone);
  EXPECT_EQ(IncrementAnalysisDisplayCount(a, 3, 1), kOMDone);  /* outside 1..2 */
  EXPECT_EQ(DecrementAnalysisDisplayCount(a, 1, 1), kOMDone);  /* count 0 */
  EXPECT_EQ(RepOf(a)->requests.viewTotal, 1);
  EXPECT_EQ(RepOf(a)->requests.calculationTotal, 1);
  EXPECT_EQ(Requested(a), std::vector<SInt16>{2});

  RequestCountOfTypeMessage m{};
  m.header.target = a;
  m.header.code = kAnalysisRequestCountOfType;
  m.displayType = 2;
  EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
  // The count for a type adds both kinds of request, here 1 + 1. Unlike the increment call, this
  // message refuses a type outside the range.
  EXPECT_EQ(m.count, 2);
  m.displayType = 3;
  EXPECT_EQ(OMSendMessage(&m.header), kOMNotHandled);

  EXPECT_EQ(DecrementAnalysisDisplayCount(a, 2, 1), kOMDone);
  EXPECT_EQ(DecrementAnalysisDisplayCount(a, 2, 0), kOMDone);
  EXPECT_EQ(Requested(a), std::vector<SInt16>{});
  EXPECT_EQ(RepOf(a)->requests.viewTotal, 0);
}

TEST_F(AnalysisClassTest, CloneHasParametersButNoVariablesOrRequests) {
  ObjectID x = Column(kDoubleType, {1, 2, 3});
  ObjectID a = NewAnalysis();
  SetParameters(a, 4.0, 0);
  ASSERT_EQ(Assign(a, Usage({{x, kRoleContinuous}})), kOMDone);
  // The original gets variables and a request before it is cloned, so that their absence from the
  // clone shows they were left behind and not merely never there.
  IncrementAnalysisDisplayCount(a, 1, 1);
  ObjectID clone = OMCloneObject(a, 0);
  ASSERT_NE(clone, 0u);
  // Listing the clone here lets TearDown dispose it like the analyses NewAnalysis makes.
  analyses_.push_back(clone);
  EXPECT_EQ(GetAnalysisVariables(clone), nullptr);
  EXPECT_EQ(GetSubsetInfo(clone), nullptr);
  EXPECT_EQ(StatusOf(clone), kAnalysisNotInitialised);
  EXPECT_EQ(Requested(clone), std::vector<SInt16>{});
  EXPECT_EQ(GetAnalysisSet(clone), set_);
  Handle p = ReturnAnalysisParameters(clone);
  ASSERT_NE(p, nullptr);
  // The clone must own a separate handle with equal contents; sharing one would let a change or
  // disposal in either analysis reach the other. The same goes for the results, which have the
  // same class but are different objects.
  EXPECT_NE(p, ReturnAnalysisParameters(a));
  EXPECT_DOUBLE_EQ(reinterpret_cast<meancount::Parameters*>(*p)->scale, 4.0);
  EXPECT_EQ(OMGetObjectClass(ResultAt(clone, 0).result), OMGetObjectClass(ResultAt(a, 0).result));
  EXPECT_NE(ResultAt(clone, 0).result, ResultAt(a, 0).result);
}

TEST_F(AnalysisClassTest, OutputKindsAndSpecialOutputs) {
  struct Kind {
    SInt16 kind;
    OMStatus status;
    UInt32 id;
  };
  // Kinds 1 to 3 map to the output ids 1, 101 and 201. The kinds just outside, 0 and 4, answer
  // status 3 and leave the id at 0 and the name empty.
  for (const Kind& k : {Kind{0, 3, 0}, Kind{1, 0, 1}, Kind{2, 0, 101}, Kind{3, 0, 201}, Kind{4, 3, 0}}) {
    OutputKindMessage m{};
    m.header.code = kAnalysisOutputKind;
    m.kind = k.kind;
    // The question goes to the class, so it can be answered before any analysis exists.
    EXPECT_EQ(OMSendMessageToClass(&m.header, analysisClass_), k.status) << k.kind;
    EXPECT_EQ(m.outputID, k.id);
    Str255 name;
    GetIndString(name, kAnalysisOutputKindNamesList, k.kind);
    EXPECT_EQ(PText(m.name), k.status == 0 ? PText(name) : "");
  }
  ObjectID a = NewAnalysis();
  for (auto [id, special] : {std::pair{1, 0}, {101, 1}, {201, 1}}) {
    // The start value 9 is neither expected answer, so the check fails if the call leaves it
    // untouched.
    UInt8 out = 9;
    EXPECT_EQ(AdjustParsForSpecialOutput(a, SInt16(id), 0, nullptr, &out), kOMDone);
    EXPECT_EQ(out, special) << id;
  }
}

TEST_F(AnalysisClassTest, SwitchingCalculationToItsStateChangesNothing) {
  MakeView();
  ObjectID a = NewAnalysis(0);
  ASSERT_NE(Show(a, 1), 0u);
  // The first call asks for the state the analysis already has; the second shows that a real
  // change still takes effect with a display in the view.
  SetCalculationState(a, 0, 0);
  EXPECT_EQ(GetCalculationState(a), 0);
  SetCalculationState(a, 1, 0);
  EXPECT_EQ(GetCalculationState(a), 1);
}

/* With the view's calculation off every calculation runs to its end
   (status 423), so each one shows its starting note. */
TEST_F(AnalysisClassTest, CalculationTaskQueuedTwiceRunsOnce) {
  ObjectID x = Column(kDoubleType, {1, 2, 3});
  ObjectID a = NewAnalysis(0);
  ASSERT_EQ(Assign(a, Usage({{x, kRoleContinuous}})), kOMDone);
  IncrementAnalysisDisplayCount(a, 1, 1);
  // The assignment above may have left notes of its own, so the log is emptied to count just those
  // from the queued tasks.
  Shell().notes.clear();
  AppendTaskToQueue(a, kAnalysisTaskCalculate);
  AppendTaskToQueue(a, kAnalysisTaskCalculate);
  while (IsThereATaskOnQueue()) ExecuteNextTask();
  EXPECT_EQ(std::count(Shell().notes.begin(), Shell().notes.end(), kNoteCalculating), 1);
  EXPECT_EQ(StatusOf(a), kAnalysisPostponed);
}

TEST_F(AnalysisClassTest, UnshownAnalysisLeavesItsSetAndShownOneStays) {
  ObjectID shown = NewAnalysis();
  ObjectID unshown = NewAnalysis();
  // A display request is what makes an analysis count as shown. Both get the same task, and only
  // the one without a request is taken from its set and disposed.
  IncrementAnalysisDisplayCount(shown, 1, 1);
  AppendTaskToQueue(shown, kAnalysisTaskLeaveUnshown);
  AppendTaskToQueue(unshown, kAnalysisTaskLeaveUnshown);
  while (IsThereATaskOnQueue()) ExecuteNextTask();
  EXPECT_TRUE(OMObjectIsReallyHere(shown));
  EXPECT_FALSE(OMObjectIsReallyHere(unshown));
  EXPECT_EQ(Sets().removed, std::vector<ObjectID>{unshown});
}

TEST_F(AnalysisClassTest, DefaultRolesAndRoleSummary) {
  ObjectID a = NewAnalysis();
  RoleDescriptionsMessage d{};
  d.header.target = a;
  d.header.code = kAnalysisRoleDescriptions;
  ASSERT_EQ(OMSendMessage(&d.header), kOMDone);
  ASSERT_EQ(d.count, 3);
  // This pins the entry size at 38 bytes, so three roles take 114; padding added to the record
  // would show up here.
  ASSERT_EQ(GetHandleSize(d.descriptions), 3 * 38);
  const auto* roles = reinterpret_cast<const RoleDescription*>(*d.descriptions);
  const SInt16 expectRoles[] = {kRoleContinuous, kRoleRemove, kRoleSplit};
  const UInt8 expectKinds[] = {0, 3, 1};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(roles[i].role, expectRoles[i]);
    EXPECT_EQ(roles[i].kind, expectKinds[i]);
    EXPECT_EQ(roles[i].shown, 1);
    // A key letter is missing exactly for the roles numbered below 1.
    EXPECT_EQ(roles[i].keyLetter == 0, expectRoles[i] < 1);
  }
  DisposeHandle(d.descriptions);

  RoleSummaryMessage s{};
  s.header.target = a;
  s.header.code = kAnalysisRoleSummary;
  ASSERT_EQ(OMSendMessage(&s.header), kOMDone);
  EXPECT_EQ(s.answered, 1);
  // The summary has one entry more than the descriptions, so the remove role sits at index 2 here
  // and at index 1 there.
  ASSERT_EQ(s.count, 4);
  const auto* keys = reinterpret_cast<const RoleKeyEntry*>(*s.entries);
  EXPECT_EQ(keys[2].role, kRoleRemove);
  EXPECT_EQ(keys[2].keyLetter, 0);
  EXPECT_NE(keys[3].keyLetter, 0);
  DisposeHandle(s.entries);
}

TEST_F(AnalysisClassTest, StatusTexts) {
  Str255 text;
  for (AnalysisStatus outside : {AnalysisStatus(399), AnalysisStatus(500), AnalysisStatus(0)}) {
    GetNKAErrorString(outside, text);
    EXPECT_EQ(text[0], 0) << outside;
  }
  Str255 listed;
  // List items count from 1 and statuses from 400, hence the 399: status 423 is item 24. The check
  // that follows makes sure two empty strings are not compared.
  GetIndString(listed, kAnalysisStatusTextList, kAnalysisPostponed - 399);
  ASSERT_GT(listed[0], 0);
  GetNKAErrorString(kAnalysisPostponed, text);
  EXPECT_EQ(PText(text), PText(listed));

  ObjectID a = NewAnalysis();
  EXPECT_EQ(GetAnalysisErrorString(a, kAnalysisPostponed, text), kOMDone);
  EXPECT_EQ(PText(text), PText(listed));
  EXPECT_EQ(GetAnalysisErrorString(a, meancount::kNeedsVariable, text), kOMDone);
  EXPECT_EQ(PText(text), "Assign a variable to compute its mean.");
  // The buffer still holds the previous text, so the empty length shows that an unknown status
  // clears it.
  EXPECT_EQ(GetAnalysisErrorString(a, 501, text), kOMNotHandled);
  EXPECT_EQ(text[0], 0);
  EXPECT_EQ(GetAnalysisErrorString(a, 600, text), kOMNotHandled);
  EXPECT_EQ(text[0], 0);

  /* Every status the framework names has a text. */
  for (AnalysisStatus s : {kAnalysisNoResults, kAnalysisStopped, kAnalysisNoMemory, kAnalysisTooFewRows,
                           kAnalysisNotInitialised, kAnalysisSplitNotNominal, kAnalysisSplitCannotPrep,
                           kAnalysisTooManyCells, kAnalysisNoCellHasRows, kAnalysisReadinessFailed,
                           kAnalysisToReestablish, kAnalysisNoOutputAdded, kAnalysisCannotCreate,
                           kAnalysisNoOutputRequested, kAnalysisPostponed, kAnalysisZeroVariance,
                           kAnalysisNoteRowCountsDiffer, kAnalysisNoteInclusionsDiffer, kAnalysisHasNoOptions}) {
    GetNKAErrorString(s, text);
    EXPECT_GT(text[0], 0) << s;
  }
}

TEST_F(AnalysisClassTest, CreatingInAViewRequestsOutputsAndAssigns) {
  ObjectID x = Column(kDoubleType, {2, 4});
  Handle ids = NewHandleClear(4);
  CreateAnalysisInViewMessage m{};
  m.header.code = kAnalysisCreateInView;
  m.outputID = kOutputOrdinary;
  m.analysisClass = analysisClass_;
  m.analysisSet = set_;
  m.usage = Usage({{x, kRoleContinuous}});
  m.count = 1;
  m.outputIDs = ids;
  // The message goes to the class because the analysis does not exist yet. The usage and the id
  // handle stay with the sender, which disposes them afterwards.
  ASSERT_EQ(OMSendMessageToClass(&m.header, analysisClass_), kOMDone);
  DisposeVarUsage(&m.usage);
  DisposeHandle(ids);
  EXPECT_EQ(m.endedEarly, 0);
  ASSERT_EQ(Sets().taken.size(), 1u);
  // The new analysis is found through the set's log of what it took. TearDown disposes the
  // analyses in that log, so it need not be added to analyses_.
  ObjectID a = Sets().taken[0];
  EXPECT_EQ(StatusOf(a), kAnalysisComputed);
  EXPECT_DOUBLE_EQ(ValuesOf(ResultAt(a, 0).result)->mean, 3.0);
  EXPECT_EQ(DisplayLogOf(ResultAt(a, 0).display)->builds, 1);
  EXPECT_EQ(Shell().notes.front(), kNoteCreatingAnalysis);
  // RecordNote stores 0 for a note from another list, which stands for the idle note, so the
  // creating note must not be left showing at the end.
  EXPECT_EQ(Shell().notes.back(), 0);
}

TEST_F(AnalysisClassTest, ReestablishingAfterLoadingAssignsTheVariablesAgain) {
  ObjectID x = Column(kDoubleType, {1, 2, 3, 6});
  ObjectID g = NominalColumn({1, 1, 2, 2});
  ObjectID a = NewAnalysis();
  ASSERT_EQ(Assign(a, Usage({{x, kRoleContinuous}, {g, kRoleSplit}})), kOMDone);
  /* As a document read with its read flag leaves it. */
  RepOf(a)->status = kAnalysisToReestablish;
  ASSERT_EQ(OMSendSimpleMsg(a, kAnalysisReestablish), kOMDone);
  EXPECT_EQ(StatusOf(a), kAnalysisComputed);
  EXPECT_EQ(Entries(GetAnalysisVariables(a)).size(), 2u);
  ASSERT_EQ(ResultCount(a), 2);
  // Level 2 holds rows 3 and 4: (3 + 6) / 2 = 4.5.
  EXPECT_DOUBLE_EQ(ValuesOf(ResultAt(a, 1).result)->mean, 4.5);
  /* Only a status of 418 is re-established. */
  ObjectID r = ResultAt(a, 0).result;
  // The status is now computed, so the same message must leave the results alone; an unchanged
  // result id shows they were not made anew.
  ASSERT_EQ(OMSendSimpleMsg(a, kAnalysisReestablish), kOMDone);
  EXPECT_EQ(ResultAt(a, 0).result, r);
}

TEST_F(AnalysisClassTest, OptionsOfAnAnalysisWithoutParametersAreRefused) {
  ObjectID a = NewAnalysis();
  AnalysisParametersMessage m{};
  m.header.target = a;
  m.header.code = kAnalysisSetParameters;
  // The message is zeroed apart from its header, so it carries no parameters and leaves the
  // analysis without them.
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  // Besides the refusal, the user gets one alert with the framework's text for an analysis that
  // has no options.
  EXPECT_EQ(DoAnalysisParametersDialog(a, 0, 1, 1), kOMNotHandled);
  Str255 text;
  GetNKAErrorString(kAnalysisHasNoOptions, text);
  ASSERT_EQ(Shell().alertHints.size(), 1u);
  EXPECT_EQ(Shell().alertHints[0], PText(text));
}

}  // namespace
}  // namespace antest
