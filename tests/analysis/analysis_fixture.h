/*
** Fixture of the analysis framework's tests: the program's classes with the
** test analysis plug-in (a mean and a count per cell) loaded from a plug-in
** folder, a small analysis set class that takes analyses, the shell's notes
** and hints recorded, and short ways to make columns, usages and analyses.
*/
#ifndef NB_TESTS_ANALYSIS_ANALYSIS_FIXTURE_H
#define NB_TESTS_ANALYSIS_ANALYSIS_FIXTURE_H

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "analysis_display.h"
#include "analysis_sets.h"
#include "analysis.h"
#include "om_flatten.h"
#include "om_tasks.h"
#include "app_paths.h"
#include "support/display_object_state.h"
#include "view_set.h"
#include "plugins/meancount/meancount.h"
#include "support/qd_ascii.h"
#include "support/temp_folder.h"
#include "tests/dataset/dataset_fixture.h"
#include "variable_usage.h"

namespace antest {

/* What the shell was asked to show. */
struct ShellLog {
  std::vector<SInt16> notes;      /* items of STR# 7701; 0 the idle note */
  std::vector<std::string> errorHints;
  std::vector<std::string> alertHints;
};
inline ShellLog& Shell() {
  static ShellLog log;
  return log;
}

/* Analyses an analysis set took (1305) and removed (1306). */
struct SetLog {
  std::vector<ObjectID> taken;
  std::vector<ObjectID> removed;
};
inline SetLog& Sets() {
  static SetLog log;
  return log;
}

constexpr ObjectID kTestView = 0;
/* The set's companion view: kTestView (none) unless a test made one. */
inline ObjectID& CompanionView() {
  static ObjectID view = kTestView;
  return view;
}

inline OMStatus TestViewClass(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMCreate: return kOMDone;
    default: return kOMNotHandled;
  }
}

/* Stored ids are the writing run's ids; reading maps them through this
   table, identity for the objects that were not read again. */
inline std::map<UInt32, ObjectID>& ReadMap() {
  static std::map<UInt32, ObjectID> map;
  return map;
}

/* A document of the tests' own that maps stored ids through ReadMap. */
inline OMStatus MappingDocument(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kOMStoredIdOfObject: OMArgs<OMStoredIdMessage>(m).storedID = OMArgs<OMStoredIdMessage>(m).object; return kOMDone;
    case kOMObjectOfStoredId: {
      auto& o = OMArgs<OMObjectOfStoredIdMessage>(m);
      auto it = ReadMap().find(o.storedID);
      o.object = it == ReadMap().end() ? ObjectID(o.storedID) : it->second;
      return kOMDone;
    }
    default: return OMInheritMessage(m);
  }
}

inline OMStatus TestSet(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMCreate: return kOMDone;
    case kSetGetView: OMArgs<AnalysisSetObjectMessage>(m).object = CompanionView(); return kOMDone;
    case kSetAddAnalysis: Sets().taken.push_back(OMArgs<AnalysisSetObjectMessage>(m).object); return kOMDone;
    case kAnalysisSetRemoveAnalysis:
      Sets().removed.push_back(OMArgs<AnalysisSetObjectMessage>(m).object);
      return kOMDone;
    case kAnalysisGetCalculationState: OMArgs<CalculationStateMessage>(m).state = 1; return kOMDone;
    default: return kOMNotHandled;
  }
}

class AnalysisTest : public dstest::DataTest {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(NB_ANALYSIS_PLUGIN, plugins_ / "MeanCount.so");
    SetPluginFolderPath(plugins_.path());
    DataTest::SetUp();
    analysisClass_ = OMLookupClassName(meancount::kAnalysisCode);
    ASSERT_NE(analysisClass_, 0u);
    setClass_ = AddClass(TestSet, kTObjectClass, "TestSet", 'TSet');
    set_ = Keep(OMNewObject(setClass_, 0));
    ASSERT_NE(set_, 0u);
    Shell() = ShellLog{};
    Sets() = SetLog{};
    CompanionView() = kTestView;
    viewClass_ = AddClass(TestViewClass, kTObjectClass, "TestView", 'TVew');
    AnalysisShellHooks hooks{};
    hooks.setNote = RecordNote;
    hooks.errorHint = RecordErrorHint;
    hooks.alertHint = RecordAlertHint;
    InstallAnalysisShellHooks(&hooks, &previous_);
    SetAnalysisComputationSwitch(1);
    /* Titles and notes of view displays are text items, measured in the
       current port. */
    port_ = nbtest::NewTestPort();
  }
  void TearDown() override {
    for (ObjectID a : analyses_)
      if (OMObjectIsReallyHere(a)) OMDisposeObject(&a);
    for (ObjectID a : Sets().taken)
      if (OMObjectIsReallyHere(a)) OMDisposeObject(&a);
    InstallAnalysisShellHooks(&previous_, nullptr);
    CompanionView() = kTestView;
    ViewResetForTesting();
    nbtest::DisposeTestPort(port_);
    DataTest::TearDown();
    SetPluginFolderPath("");
  }

  static void RecordNote(SInt16 list, SInt16 item) { Shell().notes.push_back(list == kAnalysisNotesList ? item : 0); }
  static void RecordErrorHint(SInt32 length, const unsigned char* text) {
    Shell().errorHints.emplace_back(reinterpret_cast<const char*>(text), size_t(length));
  }
  static void RecordAlertHint(SInt32 length, const unsigned char* text) {
    Shell().alertHints.emplace_back(reinterpret_cast<const char*>(text), size_t(length));
  }

  /* A test analysis in the test set, with the set's calculation state. */
  ObjectID NewAnalysis(CalculationState state = 1, ObjectID set = 0) {
    AnalysisInitRecord init{set == 0 ? set_ : set, state};
    ObjectID a = OMNewObjectWithInitialization(analysisClass_, 0, reinterpret_cast<uintptr_t>(&init));
    EXPECT_NE(a, 0u);
    analyses_.push_back(a);
    return a;
  }

  /* A view with a page the set shows its analyses in from now on. */
  ObjectID MakeView() {
    ObjectID view = Keep(OMNewObject(viewClass_, 0));
    EXPECT_NE(ViewAttachForTesting(view), nullptr);
    CompanionView() = view;
    return view;
  }

  /* Requests display type `type` of the analysis in the companion view and
     answers the innard of the view display its first result made. */
  static ObjectID Show(ObjectID analysis, SInt16 type) {
    Handle types = NewHandle(sizeof(SInt16));
    *reinterpret_cast<SInt16*>(*types) = type;
    UInt8 added = 0;
    EXPECT_EQ(RequestDisplays(analysis, CompanionView(), 1, types, 0, 0, &added), kOMDone);
    DisposeHandle(types);
    return ReturnADItemID(ResultAt(analysis, 0).display, UInt16(type), 1, kADViewDisplays);
  }

  static AnalysisRep* RepOf(ObjectID analysis) {
    return reinterpret_cast<AnalysisRep*>(*OMGetObjectData(analysis));
  }
  static AnalysisStatus StatusOf(ObjectID analysis) { return RepOf(analysis)->status; }
  static SInt32 ResultCount(ObjectID analysis) { return RepOf(analysis)->resultCount; }
  static AnalysisResultEntry ResultAt(ObjectID analysis, SInt32 i) {
    return AnalysisRepResults(RepOf(analysis))[i];
  }
  static AnalysisResultData* ResultData(ObjectID result) {
    return reinterpret_cast<AnalysisResultData*>(*OMGetObjectData(result));
  }
  static const meancount::Values* ValuesOf(ObjectID result) {
    Handle values = ResultData(result)->results;
    return values == nullptr ? nullptr : reinterpret_cast<const meancount::Values*>(*values);
  }
  static const meancount::DisplayLog* DisplayLogOf(ObjectID display) {
    meancount::DisplayLogMessage m{};
    m.header.target = display;
    m.header.code = meancount::kDisplayLogMessage;
    return OMSendMessage(&m.header) == kOMDone ? m.log : nullptr;
  }

  /* A nominal column of the values given. */
  ObjectID NominalColumn(const std::vector<double>& values) {
    ObjectID v = Column(kDoubleType, values);
    SetVariableAttributeFields(v, kDoubleType, 0, kAppearanceNominal, 0, 0);
    return v;
  }

  /* A usage of (variable, role) pairs; appearance taken from the variable. */
  static VarUsage Usage(const std::vector<std::pair<ObjectID, SInt16>>& entries) {
    VarUsage u = NewVarUsage(SInt16(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
      VarUsageEntry e{entries[i].first, entries[i].second, kUsageOwnAppearance, 0};
      SetUsageEntry(u, SInt16(i + 1), &e);
    }
    return u;
  }

  static std::vector<std::pair<ObjectID, SInt16>> Entries(VarUsage u) {
    std::vector<std::pair<ObjectID, SInt16>> out;
    for (SInt16 i = 1; u != nullptr && i <= UsageCount(u); ++i) {
      VarUsageEntry e{};
      GetUsageEntry(u, i, &e);
      out.emplace_back(e.variable, e.role);
    }
    return out;
  }

  /* Assigns the variables as the user would; the usage is disposed. */
  static OMStatus Assign(ObjectID analysis, VarUsage usage, UInt8 allToClone = 0) {
    OMStatus status = UseTheseVarsAndClone(analysis, usage, allToClone, 0);
    DisposeVarUsage(&usage);
    return status;
  }

  static void SetParameters(ObjectID analysis, double scale, SInt32 stopAtCell) {
    Handle p = NewHandleClear(sizeof(meancount::Parameters));
    *reinterpret_cast<meancount::Parameters*>(*p) = meancount::Parameters{scale, stopAtCell};
    EXPECT_EQ(UseTheseAnalysisParameters(analysis, p, 0, 1, 1), kOMDone);
    DisposeHandle(p);
  }

  nbtest::TempFolder plugins_{"nb-analysis-plugins"};
  ClassID analysisClass_ = 0;
  ClassID setClass_ = 0;
  ClassID viewClass_ = 0;
  ObjectID set_ = 0;
  std::vector<ObjectID> analyses_;
  AnalysisShellHooks previous_{};
  GrafPtr port_ = nullptr;
};

/* An analysis shown in a view: the display of its first result. */
class DisplayTestBase : public AnalysisTest {
 protected:
  void SetUp() override {
    AnalysisTest::SetUp();
    view_ = MakeView();
    a_ = NewAnalysis();
    display_ = ResultAt(a_, 0).display;
    ClearTaskQueue();
  }
  void TearDown() override {
    ClearTaskQueue();
    AnalysisTest::TearDown();
  }
  Handle Data() const { return OMGetObjectData(display_); }

  ObjectID view_ = 0, a_ = 0, display_ = 0;
};

}  // namespace antest

#endif
