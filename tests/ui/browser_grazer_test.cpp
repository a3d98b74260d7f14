/*
** The floating variables browser: what it lists for its source, how it
** follows the data set through change notices and one idle refresh, the
** levels of mode 2, and what a button press hands the source.
*/
#include <gtest/gtest.h>

#include <functional>

#include "om_flatten.h"
#include "om_streams.h"
#include "om_tasks.h"
#include "stored_finger.h"
#include "tests/ui/browser_fixture.h"
#include "window_class.h"

namespace browsertest {
namespace {

using Grazer = BrowserTest;

// Tests make a browser with Floating, give it a source and call RunTasks before they read its
// lines as text. GrazerSetSource with a data set only queues the refresh, while GrazerRefreshNow
// works at once and reports a status. Edits go through transactions, since the change notices
// leave at their end. Later tests replace the data set with a scripted source class that offers
// buttons and logs what it receives, then store a browser as bytes and load altered copies. Line
// numbers count from 1, and a line past the end gives variable 0.
TEST_F(Grazer, ListsItsSourcesVariablesAndShowsItsWindowAtTheFirstRefresh) {
  const ObjectID b = Floating();
  ASSERT_NE(b, 0u);
  ObjectID window = 0;
  ASSERT_EQ(GrazerGetWindow(b, &window), kOMDone);
  EXPECT_FALSE(IsObjectWindowVisible(window)) << "made invisible";
  ASSERT_EQ(GrazerSetSource(b, ds_), kOMDone);
  EXPECT_TRUE(Lines(b).empty()) << "the refresh waits for an idle moment";
  RunTasks();
  EXPECT_EQ(Lines(b), (Names{"Height", "Group", "Weight"}));
  EXPECT_EQ(GetVariableBrowserSource(), ds_);
  EXPECT_EQ(GrazerGetLineVariable(b, 2), group_);
  EXPECT_EQ(GrazerGetLineVariable(b, 4), 0u);
  EXPECT_TRUE(IsObjectWindowVisible(window));
}

TEST_F(Grazer, FollowsAdditionsRemovalsAndRenamesInOneIdleRefresh) {
  const ObjectID b = Floating();
  GrazerSetSource(b, ds_);
  RunTasks();
  // The cases build on one another, so their order matters: the column added first is still listed
  // in the later expectations, and the new names stay after the removal.
  struct Case {
    const char* what;
    std::function<void()> edit;
    Names lines;
  } cases[] = {
      {"a column added", [&] { AddColumn("Age", kAppearanceContinuous, {30, 40, 50}); },
       {"Height", "Group", "Weight", "Age"}},
      {"two renames", [&] {
         SetVariableName(height_, PStr("Stature"));
         SetVariableName(weight_, PStr("Mass"));
       },
       {"Stature", "Group", "Mass", "Age"}},
      {"a column removed", [&] { ASSERT_EQ(YankVariablesFromDataSet(ds_, 2, 2, 0), kOMDone); },
       {"Stature", "Mass", "Age"}},
  };
  for (const Case& c : cases) {
    InTransaction(c.edit);
    EXPECT_EQ(GetTaskCount(), 1u) << c.what << ": one refresh for the whole transaction";
    RunTasks();
    EXPECT_EQ(Lines(b), c.lines) << c.what;
  }
}

TEST_F(Grazer, ModeTwoShowsNominalLevelsAndRebuildsOnlyForThemAfterValueChanges) {
  const ObjectID b = Floating();
  GrazerSetSource(b, ds_);
  RunTasks();
  // The hierarchy handle serves as a marker for a rebuild: the same handle before and after the
  // edit means the list was kept.
  HierarchicalList before = nullptr;
  ReturnCurrentHierarchy(TileOf(b), &before);
  // Writes the third row of Group, which starts as 1, 2, 1. Passing 3 adds a third level, and
  // passing 1 later takes it away again.
  auto setGroupRow = [&](double x) {
    InTransaction([&] {
      Finger f;
      ClearFinger(&f);
      f.type = kDoubleType;
      std::memcpy(f.value, &x, 8);
      const UInt32 index[4] = {3, 0, 0, 0};
      ASSERT_EQ(SendVariableSetValue(group_, &f, 1, index), kOMDone);
    });
    RunTasks();
  };
  setGroupRow(3);
  HierarchicalList after = nullptr;
  ReturnCurrentHierarchy(TileOf(b), &after);
  EXPECT_EQ(after, before) << "mode 1 does not rebuild for values";

  ASSERT_EQ(GrazerSetOption2183(b, kGrazerVariablesAndLevels), kOMDone);
  RunTasks();
  EXPECT_EQ(Lines(b), (Names{"Height", "Group", "  1", "  2", "  3", "Weight"}));
  setGroupRow(1);
  EXPECT_EQ(Lines(b), (Names{"Height", "Group", "  1", "  2", "Weight"})) << "levels follow the values";
  EXPECT_EQ(GrazerSelectVariable(b, group_, 2), kOMDone);
  GrazerLineMessage q{};
  q.header.target = b;
  q.header.code = kGrazerLineLevel;
  q.line = 4;
  ASSERT_EQ(OMSendMessage(&q.header), kOMDone);
  EXPECT_EQ(q.variable, group_);
  EXPECT_EQ(q.level, 2);
  EXPECT_EQ(ReturnListLineSelectedCount(TileOf(b)), 1);
  // Weight has a line of its own, but being continuous it has no level lines, so level 7 cannot be
  // found.
  EXPECT_EQ(GrazerSelectVariable(b, weight_, 7), kOMNotHandled) << "not listed";
}

TEST_F(Grazer, UndoingAnEditRefreshesTheBrowser) {
  const ObjectID b = Floating();
  GrazerSetSource(b, ds_);
  RunTasks();
  // The transaction is opened by hand because InTransaction would dispose of it at the end, and
  // the undo needs it alive.
  ObjectID t = 0;
  ASSERT_EQ(OMBeginTransaction(PStr("rename"), &t), kOMDone);
  ASSERT_EQ(SetVariableName(group_, PStr("Arm")), noErr);
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  RunTasks();
  ASSERT_EQ(Lines(b), (Names{"Height", "Arm", "Weight"}));
  // With the queue empty here, a task found after the undo can only come from the undo.
  ASSERT_EQ(GetTaskCount(), 0u);
  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  EXPECT_NE(GetObjectsTaskQueueEntry(b), 0u) << "the undone transaction held the browser's change";
  RunTasks();
  Str255 name;
  GetVariableName(group_, name);
  // The line is compared with whatever name the variable holds now, so this checks that browser
  // and variable agree.
  EXPECT_EQ(Lines(b)[1], std::string(reinterpret_cast<const char*>(name + 1), name[0]));
  OMDisposeObject(&t);
  if (redo != 0) OMDisposeObject(&redo);
}

TEST_F(Grazer, SourcesOfOtherClassesAreRefusedAndZeroClearsAndHides) {
  const ObjectID b = Floating();
  GrazerSetSource(b, ds_);
  RunTasks();
  ObjectID window = 0;
  GrazerGetWindow(b, &window);
  ASSERT_TRUE(IsObjectWindowVisible(window));
  // A column is a valid object but not of an accepted source class. The refusal also drops the
  // list already shown, so the source has to be set again below.
  EXPECT_EQ(GrazerRefreshNow(b, height_), kGrazerSourceRefused);
  EXPECT_TRUE(Lines(b).empty()) << "a failed refresh clears the list";
  EXPECT_FALSE(IsObjectWindowVisible(window));
  GrazerSetSource(b, ds_);
  RunTasks();
  ASSERT_EQ(Lines(b).size(), 3u);
  GrazerSetSource(b, 0);
  EXPECT_TRUE(Lines(b).empty());
  EXPECT_FALSE(IsObjectWindowVisible(window));
  // Clearing takes effect at once and leaves no refresh waiting.
  EXPECT_EQ(GetTaskCount(), 0u);
}

TEST_F(Grazer, TheCloseBoxHidesAndShowingRebuildsForTheFrontWindow) {
  const ObjectID b = Floating();
  GrazerSetSource(b, ds_);
  RunTasks();
  ObjectID window = 0;
  GrazerGetWindow(b, &window);
  WinCloseMessage close{};
  close.header.target = window;
  close.header.code = kWinClose;
  ASSERT_EQ(OMSendMessage(&close.header), kOMDone);
  EXPECT_TRUE(GrazerIsHidden(b));
  EXPECT_TRUE(Lines(b).empty());
  // No source is set again here; the rebuilt list comes from the front window, whose reference
  // value holds the data set.
  ASSERT_EQ(ToggleBrowserWindow(b), kOMDone);
  EXPECT_FALSE(GrazerIsHidden(b));
  RunTasks();
  EXPECT_EQ(Lines(b), (Names{"Height", "Group", "Weight"}));
  EXPECT_TRUE(IsObjectWindowVisible(window));
}

/* A source that offers two buttons and records what it is handed. */
struct UseLog {
  std::vector<VarUsageEntry> entries;
  std::vector<bool> fingerLive;
  // Grows only for finger entries, so its indexes do not match the other two vectors: two entries
  // with one level give one value.
  std::vector<double> fingerValue;
};
UseLog& Used() {
  static UseLog log;
  return log;
}
// The handler receives nothing but the message, so the test passes the listed object through this
// global and must set it before the refresh.
ObjectID gListedBySource = 0;

OMStatus ButtonSource(OMMessage* m) {
  if (LifecycleAnswer(m)) return kOMDone;
  switch (m->code) {
    case kBrowseRequest: {
      auto& q = OMArgs<BrowseRequestMessage>(m);
      q.listed = gListedBySource;
      // The cleared handle leaves every field not set below at zero. It goes out in the answer and
      // is not disposed of here.
      Handle h = NewHandleClear(2 * sizeof(BrowserTileButton));
      auto* b = reinterpret_cast<BrowserTileButton*>(*h);
      // Titles are Pascal strings: a length byte of 1, then the letter.
      b[0].title[0] = 1;
      b[0].title[1] = 'Y';
      b[0].command = 7;
      b[1].title[0] = 1;
      b[1].title[1] = 'X';
      b[1].command = 9;
      b[1].doubleClickCode = kTileOptionCode;
      q.buttonCount = 2;
      q.buttons = h;
      q.made = 1;
      return kOMDone;
    }
    case kBrowseUseVariables: {
      const auto& u = OMArgs<BrowseUseVariablesMessage>(m);
      for (SInt16 i = 1; i <= UsageCount(u.usage); ++i) {
        VarUsageEntry e{};
        GetUsageEntry(u.usage, i, &e);
        Used().entries.push_back(e);
        // Class and value are read during the message, because the finger object no longer exists
        // once the button press has been answered.
        const bool finger = OMGetObjectClass(e.variable) == kTFingerClass;
        Used().fingerLive.push_back(finger);
        if (finger) {
          Finger f;
          ClearFinger(&f);
          GetFingerObjectValue(e.variable, &f);
          double x = 0;
          ConvertType(&f, &x);
          DisposeFinger(&f);
          Used().fingerValue.push_back(x);
        }
      }
      return kOMDone;
    }
    default: return kOMNotHandled;
  }
}

TEST_F(Grazer, AButtonHandsTheSelectedVariablesAndLevelsToTheSource) {
  Used() = UseLog{};
  const ClassID sourceClass = OMAddClass(registry_, ButtonSource, 0, 'TBtS', PStr("Button source").bytes);
  ASSERT_EQ(OMInitializeClass(sourceClass), kOMDone);
  const ObjectID b = Floating();
  // The class has to be added before the refresh, or the browser would refuse this source as it
  // does a column.
  ASSERT_EQ(GrazerAddSourceClass(b, sourceClass), kOMDone);
  ASSERT_EQ(GrazerSetOption2183(b, kGrazerVariablesAndLevels), kOMDone);
  gListedBySource = ds_;
  ObjectID source = OMNewObject(sourceClass, 0);
  ASSERT_NE(source, 0u);
  ASSERT_EQ(GrazerRefreshNow(b, source), kOMDone);
  ASSERT_EQ(Lines(b), (Names{"Height", "Group", "  1", "  2", "Weight"}));
  const ObjectID tile = TileOf(b);

  // The notice is sent directly instead of clicking; command 7 is the one the first button was
  // given, and it comes back as each entry's role.
  TileButtonNotice press{};
  press.header.target = b;
  press.header.code = kTileButtonNotice;
  press.tile = tile;
  press.index = 1;
  press.command = 7;
  SelectThisBrowserTileLine(tile, 1);
  SelectThisBrowserTileLine(tile, 4);
  ASSERT_EQ(OMSendMessage(&press.header), kOMDone);
  ASSERT_EQ(Used().entries.size(), 2u);
  EXPECT_EQ(Used().entries[0].variable, height_);
  EXPECT_EQ(Used().entries[0].role, 7);
  EXPECT_EQ(Used().entries[0].appearance, UInt32(kUsageOwnAppearance));
  EXPECT_TRUE(Used().fingerLive[1]) << "a level goes as a finger object";
  ASSERT_EQ(Used().fingerValue.size(), 1u);
  EXPECT_EQ(Used().fingerValue[0], 2.0);
  EXPECT_EQ(Used().entries[1].appearance, 1u);
  EXPECT_FALSE(OMValidObjectID(Used().entries[1].variable)) << "the finger goes after the answer";
  OMDisposeObject(&source);
}

}  // namespace
}  // namespace browsertest

namespace browsertest {
namespace {

class StoredGrazer : public BrowserTest {
 protected:
  std::string Store(ObjectID object) { return forms_.Store(object); }
  OMStatus Load(const std::string& bytes, ObjectID* out) { return forms_.Load(kTVariableGrazerClass, bytes, out); }
  StoredForms forms_;
};

TEST_F(StoredGrazer, ReadsBackItsModeAndMarksAndRefusesDamage) {
  const ObjectID b = Floating();
  GrazerSetOption2183(b, kGrazerVariablesAndLevels);
  GrazerSetSource(b, ds_);
  RunTasks();
  const std::string bytes = Store(b);
  // The patch offsets below depend on this layout, so a change in size should stop the test here.
  ASSERT_EQ(bytes.size(), 72u);
  auto patched = [&](size_t at, std::initializer_list<UInt8> with) { return Patched(bytes, at, with); };
  struct Case {
    const char* what;
    std::string block;
    OMStatus status;
  } cases[] = {
      {"as stored", bytes, kOMDone},
      {"another version", patched(0, {2}), 7},
      {"mode 6", patched(24, {6}), kOMNotHandled},
      {"view choice 0", patched(30, {0, 0}), kOMNotHandled},
      {"flagged count past any data set", patched(36, {0, 0, 0, 1}), kOMNotHandled},
      {"flagged ids missing", patched(36, {2}), eofErr},
      {"cut short", bytes.substr(0, 40), eofErr},
  };
  for (const Case& c : cases) {
    ObjectID copy = 0;
    const OMStatus s = Load(c.block, &copy);
    // In this table eofErr stands for any failure; the exact status is not compared.
    if (c.status == eofErr) {
      EXPECT_NE(s, kOMDone) << c.what;
      continue;
    }
    EXPECT_EQ(s, c.status) << c.what;
    // Only the unaltered block gets past this point, so the mode and floating flag are checked on
    // a complete copy.
    if (s != kOMDone) continue;
    GrazerModeMessage mode{};
    mode.header.target = copy;
    mode.header.code = kGrazerGetMode;
    ASSERT_EQ(OMSendMessage(&mode.header), kOMDone);
    EXPECT_EQ(mode.mode, UInt32(kGrazerVariablesAndLevels));
    GrazerFlagMessage floating{};
    floating.header.target = copy;
    floating.header.code = kGrazerIsFloating;
    ASSERT_EQ(OMSendMessage(&floating.header), kOMDone);
    EXPECT_EQ(floating.flag, 1);
    /* The copy names the original's window and tile; it must not take them
       with it when it goes. */
    GrazerSetWindowAndTile(copy, 0, 0, false);
    // Tasks still queued for the copy are removed before it goes, so none is left aimed at a dead
    // object.
    RemoveAllOfObjectsTasks(copy);
    OMDisposeObject(&copy);
  }
}

}  // namespace
}  // namespace browsertest
