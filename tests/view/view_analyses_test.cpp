/*
** The analyses of a view: the analyses behind the selected displays, the
** command and role lists the variable browser asks the view for,
** variables dropped on a view with nothing selected, and the calculation
** switch.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "analysis.h"
#include "analysis_sets.h"
#include "browsers.h"
#include "platform/controls/controls.h"
#include "tests/view/view_window_fixture.h"
#include "variable_usage.h"
#include "view_shapes.h"

namespace {

using viewtest::ViewWindowsTest;

/* What the test analyses answer and hear. */
struct Analyses {
  // Keyed by class, not by object, so two analyses of one class answer with the same list.
  std::map<ClassID, std::vector<SInt16>> commands;
  std::map<ClassID, std::vector<RoleKeyEntry>> roles;
  std::map<ObjectID, ObjectID> shownBy;   /* display -> analysis */
  std::vector<std::string> heard;
};

// The class procedures receive only a message, so what they answer and record lives in this one
// static. It outlives a test, which is why SetUp replaces it.
Analyses& World() {
  static Analyses world;
  return world;
}

// One procedure serves all three test classes. The class of the target picks the lists, so a test
// changes an answer by filling World() under that class.
OMStatus TestAnalysis(OMMessage* m) {
  const ClassID own = OMGetObjectClass(m->target);
  switch (m->code) {
    // These analyses keep no record of their own.
    case kOMCreate: OMArgs<OMCreateMessage>(m).data = nullptr; return kOMDone;
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMInitializeData:
    case kOMDispose:
    case kOMChangeNotice: return kOMDone;
    case kAnalysisRoleDescriptions: {
      auto& a = OMArgs<RoleDescriptionsMessage>(m);
      const std::vector<SInt16>& ids = World().commands[own];
      a.count = SInt16(ids.size());
      // Cleared memory leaves the other fields of each description zero, as only the role is
      // filled in. A class without a list gives a count of 0.
      a.descriptions = NewHandleClear(Size(ids.size() * sizeof(RoleDescription)));
      for (size_t i = 0; i < ids.size(); ++i) reinterpret_cast<RoleDescription*>(*a.descriptions)[i].role = ids[i];
      return kOMDone;
    }
    case kAnalysisRoleSummary: {
      auto& a = OMArgs<RoleSummaryMessage>(m);
      const std::vector<RoleKeyEntry>& roles = World().roles[own];
      a.count = SInt16(roles.size());
      a.entries = NewHandle(Size(roles.size() * sizeof(RoleKeyEntry)));
      std::memcpy(*a.entries, roles.data(), roles.size() * sizeof(RoleKeyEntry));
      a.answered = 1;
      return kOMDone;
    }
    case kAnalysisSetCalculationState:
      World().heard.push_back("state " + std::to_string(OMArgs<CalculationStateMessage>(m).state));
      return kOMDone;
    case kAnalysisUpdateAllOutputs: World().heard.push_back("update outputs"); return kOMDone;
    case kAnalysisCalculate: World().heard.push_back("calculate"); return kOMDone;
    // There is no inherited handling to fall back on: the test classes are added with 0 as their
    // superclass.
    default: return kOMNotHandled;
  }
}

/* A rectangle that shows an analysis. */
OMStatus TestDisplay(OMMessage* m) {
  if (m->code == kOMClassInitialize || m->code == kOMClassDispose) return kOMDone;
  if (m->code == kOMCreate) {
    auto& a = OMArgs<OMCreateMessage>(m);
    a.data = NewHandleClear(sizeof(ShapeRecord));
    if (a.data == nullptr) return memFullErr;
    // The display allocates its own ShapeRecord and so does not inherit kOMCreate. The same
    // message goes up as kOMInitializeData to let the rectangle class fill that record, and the
    // code is then put back so that the caller finds its message unchanged.
    m->code = kOMInitializeData;
    const OMStatus status = OMInheritMessage(m);
    m->code = kOMCreate;
    return status;
  }
  if (m->code == kAnalysisDataSource && OMArgs<DataSourceMessage>(m).sourceClass == kTAnalysisClass) {
    auto& a = OMArgs<DataSourceMessage>(m);
    // A display with no entry reads as 0 here, which becomes a count of 0. A single source travels
    // in the source field, so no handle is made.
    a.source = World().shownBy[m->target];
    a.count = a.source != 0 ? 1 : 0;
    a.sources = nullptr;
    return kOMDone;
  }
  return OMInheritMessage(m);
}

class ViewAnalysesTest : public ViewWindowsTest {
 protected:
  void SetUp() override {
    ViewWindowsTest::SetUp();
    // Must come before the classes and objects of this test are made, or answers of an earlier
    // test could be found under a reused id.
    World() = Analyses{};
    classA_ = AddClass(TestAnalysis, 0, "Analysis A", 'TAnA');
    classB_ = AddClass(TestAnalysis, 0, "Analysis B", 'TAnB');
    classC_ = AddClass(TestAnalysis, 0, "Analysis C", 'TAnC');
    display_ = AddClass(TestDisplay, kTRectangleClass, "Shows", 'TShw');
    view_ = NewView();
    ASSERT_NE(view_, nullptr);
  }
  ObjectID Analysis(ClassID c) {
    const ObjectID a = OMNewObject(c, document_);
    EXPECT_NE(a, 0u);
    return a;
  }
  // The analysis is entered before the selection is made, so the display can name it from the
  // moment it is selected. Pass false to leave the display out of the selection.
  ObjectID Display(ObjectID analysis, bool selected = true) {
    const ObjectID d = viewtest::AddShape(document_, view_, Rect{10, 10, 40, 40}, true, display_);
    World().shownBy[d] = analysis;
    if (selected) Select(d);
    return d;
  }
  // Asks the view through the browser's own message and keeps the order of the buttons, which the
  // tests compare as well as the ids.
  std::vector<SInt16> CommandIds() {
    BrowseRequestMessage m{};
    m.header.target = view_->viewObject;
    m.header.code = kBrowseRequest;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    std::vector<SInt16> ids;
    for (SInt16 i = 0; i < m.buttonCount; ++i) ids.push_back(reinterpret_cast<const RoleDescription*>(*m.buttons)[i].role);
    // The handle belongs to the caller only when the view reports that it made one; otherwise it
    // must be left alone.
    if (m.made && m.buttons != nullptr) DisposeHandle(m.buttons);
    return ids;
  }
  std::vector<SInt16> Roles() {
    BrowseRoleMarkersMessage m{};
    m.header.target = view_->viewObject;
    m.header.code = kBrowseRoleMarkers;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    std::vector<SInt16> roles;
    for (SInt16 i = 0; i < m.count; ++i) roles.push_back(SInt16(reinterpret_cast<const BrowseRoleMarker*>(*m.markers)[i].role));
    if (m.made && m.markers != nullptr) DisposeHandle(m.markers);
    return roles;
  }
  void Deselect() { ASSERT_EQ(OMSendSimpleMsg(view_->viewObject, kViewDeselectAll), kOMDone); }
  // The count starts at -1, so a call that leaves it unset fails the comparison with the number of
  // ids. A count of 0 must come with a null handle.
  static std::vector<ObjectID> SelectedAnalyses(ObjectID view, UInt8 locked) {
    SInt32 count = -1;
    Handle h = nullptr;
    EXPECT_EQ(DetermineSelectedAnalyses(view, locked, &count, &h), kOMDone);
    if (count == 0) {
      EXPECT_EQ(h, nullptr) << "no analysis, no handle";
    }
    std::vector<ObjectID> ids = Ids(h);
    EXPECT_EQ(ids.size(), size_t(count));
    return ids;
  }
  ClassID classA_ = 0, classB_ = 0, classC_ = 0, display_ = 0;
  ViewRecord* view_ = nullptr;
};

TEST_F(ViewAnalysesTest, EachSelectedAnalysisCountsOnceAndLockedOnesOnlyWhenAsked) {
  const ObjectID a = Analysis(classA_);
  const ObjectID b = Analysis(classB_);
  EXPECT_TRUE(SelectedAnalyses(view_->viewObject, 1).empty());
  Display(a);
  Display(a);
  const ObjectID locked = Display(b);
  // The lock is set after the display was selected, so it is selected and locked at once.
  ItemByteMessage lock{};
  lock.header.target = locked;
  lock.header.code = kItemSetFlags;
  lock.value = kItemLocked;
  ASSERT_EQ(OMSendMessage(&lock.header), kOMDone);
  // Three displays are selected, two for a and a locked one for b. Without locked items the answer
  // is a alone; with them it is a, then b.
  EXPECT_EQ(SelectedAnalyses(view_->viewObject, 0), std::vector<ObjectID>{a});
  EXPECT_EQ(SelectedAnalyses(view_->viewObject, 1), (std::vector<ObjectID>{a, b}));
}

TEST_F(ViewAnalysesTest, TheCommandListIsTheLongestWhenTheListsAgreeElseTheDefault) {
  // B's list is the start of A's, so those two agree and A's four entries win. C differs from A at
  // its second entry, which brings back the default.
  World().commands[classA_] = {1, -1, 8, 20};
  World().commands[classB_] = {1, -1};
  World().commands[classC_] = {1, 2};
  const std::vector<SInt16> kDefault = {1, -1, 8};
  struct Case {
    const char* what;
    std::vector<ClassID> selected;
    std::vector<SInt16> expected;
  } cases[] = {
      {"nothing selected", {}, kDefault},
      {"one analysis", {classB_}, {1, -1}},
      {"lists that agree", {classB_, classA_}, {1, -1, 8, 20}},
      {"lists that differ", {classA_, classC_}, kDefault},
  };
  for (const Case& c : cases) {
    // Displays of earlier cases stay in the view, so each case also shows that unselected ones
    // have no say.
    Deselect();
    // In the agreeing case the shorter list is selected first, so the longer one has to replace
    // it.
    for (ClassID k : c.selected) Display(Analysis(k));
    EXPECT_EQ(CommandIds(), c.expected) << c.what;
  }
}

TEST_F(ViewAnalysesTest, TheRoleListIsTheUnionOfTheSelectedAnalysesRolesFirstKeyKept) {
  World().roles[classA_] = {{1, 'V', 0}, {8, 'S', 0}};
  World().roles[classB_] = {{1, 'X', 0}, {3, 'Z', 0}};
  EXPECT_EQ(Roles(), (std::vector<SInt16>{1, 2, -1, 8})) << "the default list";
  Display(Analysis(classA_));
  Display(Analysis(classB_));
  // A gives 1 and 8, then B adds only 3, because role 1 is already there.
  EXPECT_EQ(Roles(), (std::vector<SInt16>{1, 8, 3}));
}

TEST_F(ViewAnalysesTest, VariablesDroppedWithNothingSelectedWaitInTheHoldingAreaUndoably) {
  const ObjectID x = viewtest::AddShape(document_, view_, Rect{0, 0, 10, 10}, false);
  const ObjectID y = viewtest::AddShape(document_, view_, Rect{0, 0, 10, 10}, false);
  VarUsage usage = NewVarUsage(2);
  const VarUsageEntry entries[2] = {{x, 1, kUsageOwnAppearance, 0}, {y, 2, kUsageOwnAppearance, 0}};
  // Usage entries are numbered from 1.
  SetUsageEntry(usage, 1, &entries[0]);
  SetUsageEntry(usage, 2, &entries[1]);
  BrowseUseVariablesMessage drop{};
  drop.header.target = view_->viewObject;
  drop.header.code = kBrowseUseVariables;
  drop.usage = usage;
  ASSERT_EQ(OMSendMessage(&drop.header), kOMDone);
  EXPECT_EQ(UsageCount(view_->holdingUsage), 2);
  EXPECT_EQ(OMReturnTopTransaction(), 0u) << "the assignment's transaction ended";

  AnalysisUsageMessage selected{};
  selected.header.target = view_->viewObject;
  selected.header.code = kAnalysisGetUsage;
  ASSERT_EQ(OMSendMessage(&selected.header), kOMDone);
  // Compares the handles themselves: the view answers with its holding area, not with a copy.
  EXPECT_EQ(selected.usage, view_->holdingUsage) << "no analysis selected: the holding area";

  UndoWindowTransaction(view_->viewObject);
  EXPECT_LE(UsageCount(view_->holdingUsage), 0) << "undo empties the holding area again";

  // The same message is sent again with an empty list. Both lists are disposed of below by the
  // test, which still owns them after the drop.
  drop.usage = NewVarUsage(0);
  EXPECT_EQ(OMSendMessage(&drop.header), kOMDone) << "nothing dropped, nothing done";
  DisposeVarUsage(&drop.usage);
  DisposeVarUsage(&usage);
}

TEST_F(ViewAnalysesTest, TheSwitchPausesEveryAnalysisOnceAndResumesThemWithTheirOutputs) {
  const ObjectID a = Analysis(classA_);
  // The analysis needs no display here; being in the view's analysis set is enough for it to hear
  // the switch.
  ASSERT_EQ(TakeNewAnalysis(view_->analysisSet, a), kOMDone);
  ASSERT_TRUE(ViewCalculationIsOn(view_->viewObject));
  ViewPauseCalculation(view_);
  ViewPauseCalculation(view_);
  EXPECT_FALSE(ViewCalculationIsOn(view_->viewObject));
  ASSERT_NE(view_->calcCheckBox, nullptr);
  EXPECT_EQ(GetControlValue(view_->calcCheckBox), 0);
  EXPECT_EQ(World().heard, std::vector<std::string>{"state 0"}) << "the second pause changes nothing";

  // Drops the entry of the pause, so the next comparison covers the resume alone, including its
  // order: state first, then outputs, then calculation.
  World().heard.clear();
  ViewResumeCalculation(view_, false, true);
  EXPECT_TRUE(ViewCalculationIsOn(view_->viewObject));
  EXPECT_EQ(GetControlValue(view_->calcCheckBox), 1);
  EXPECT_EQ(World().heard, (std::vector<std::string>{"state 1", "update outputs", "calculate"}));
}

}  // namespace
