/*
** The options and tests dialogs of the distribution-free survival analysis
** run from their layouts in the module's companion file, the user's steps
** scripted one per idle moment of the modal run: which typed values the
** checks refuse (the dialog stays, with its hint) and which they accept,
** what the settings copy holds after OK, Cancel and a switch of form.
*/
#include <gtest/gtest.h>

#include <string>

#include "platform/memory/memory.h"
#include "platform/menus/menus.h"
#include "plugins/survival/survival_classes.h"
#include "tests/ui/program_dialog_fixture.h"

namespace {

using namespace survival;

enum : SInt16 { kOK = 1, kCancel = 2, kTests = 3, kSwitch = 4 };
enum : SInt16 { kProductLimit6 = 6, kLifeTable7 = 7, kByCount9 = 9, kByWidth10 = 10, kIntervals11 = 11 };
enum : SInt16 { kEstimator5 = 5, kXIntervals9 = 9, kConfidence18 = 18 };
enum : SInt16 { kLogRank4 = 4, kHarrington8 = 8, kRho9 = 9 };

class NPSurvDialogs : public nbtest::ProgramDialogs {
 protected:
  void SetUp() override {
    ProgramDialogs::SetUp();
    module_ = PlatformOpenResFilePath(NB_SURVIVAL_PLUGIN_DIR "/Survival.rsr", 1);
    ASSERT_GT(module_, 0);
  }
  void TearDown() override {
    Steps().clear();
    if (module_ > 0) CloseResFile(module_);
    ProgramDialogs::TearDown();
  }

  /* The settings a new analysis starts with. */
  static NPSurvSettings Defaults(bool expanded) {
    NPSurvSettings s{};
    s.common.failureMarks = 1;
    s.common.expandedDialog = expanded ? 1 : 0;
    s.common.savedMode = 1;
    s.common.savedMask = kPLStandardMask;
    s.plotGrouping = 1;
    s.timeOrder = 1;
    s.confidence = 95.0;
    s.intervalsByCount = 1;
    s.intervals.count = 10;
    s.rho = 0.5;
    return s;
  }

  /* Runs the options dialog on a copy of `before`; the copy afterwards.
     Steps the run did not reach are dropped. */
  Boolean Run(const NPSurvSettings& before, NPSurvSettings* after) {
    Handle copy = NewHandleClear(sizeof(NPSurvSettings));
    *NPSettingsOf(copy) = before;
    const Boolean confirmed = NPSurvOptionsDialog(nullptr, copy, false);
    *after = *NPSettingsOf(copy);
    DisposeHandle(copy);
    Steps().clear();
    return confirmed;
  }
  /* The pop-up's item chosen as the user chooses it: one press focuses
     the box and opens it. */
  void Pick(ObjectID d, SInt16 item, const std::string& text) {
    PlatformChooseNextPopUpItem(text);
    Press(d, item);
  }
  static std::string Hint(SInt16 list, SInt16 item) {
    Str255 s;
    GetIndString(s, list, item);
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
  }
  static bool Front(ObjectID d, const char* title) {
    Str255 t;
    GetWTitle(GetWindowPtrFromId(d), t);
    return std::string(reinterpret_cast<const char*>(t + 1), t[0]) == title;
  }

  SInt16 module_ = 0;
};

/* Typed into a field, then OK: a refused value keeps the dialog open with
   its hint; an accepted one ends it. (The refused field is mended before
   Cancel: this fixture's resource chain has no cancel title, so its Cancel
   checks the fields as OK does.) */
TEST_F(NPSurvDialogs, TypedValuesRefusedWithTheirHintsOrAccepted) {
  struct Case {
    bool expanded;
    SInt16 radio;  /* the short form's radio pressed first, 0 none */
    SInt16 field;
    const char* typed;
    SInt16 hintList, hintItem; /* 0: accepted */
  };
  const Case cases[] = {
      {false, kByCount9, kIntervals11, "0", kNPStatusList, 1},   /* 550 */
      {false, kByCount9, kIntervals11, "-3", kNPStatusList, 1},
      {false, kByCount9, kIntervals11, "x", kNPStatusList, 1},
      {false, kByWidth10, kIntervals11, "0", kNPStatusList, 2},  /* 551 */
      {false, kByWidth10, kIntervals11, "-0.5", kNPStatusList, 2},
      {false, kByCount9, kIntervals11, "1", 0, 0},
      {false, kByWidth10, kIntervals11, "0.25", 0, 0},
      {true, 0, kConfidence18, "100", kSurvStatusList, 1},
      {true, 0, kConfidence18, "0", kSurvStatusList, 1},
      {true, 0, kConfidence18, "", kSurvStatusList, 1},
      {true, 0, kConfidence18, "99.9", 0, 0},
      {true, 0, kConfidence18, "0.5", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.expanded ? "expanded " : "short ") + "[" + c.typed + "]");
    bool stayed = false;
    const int alerts = nbtest::AlertCount();
    Script({[&](ObjectID d) {
              if (c.radio != 0) {
                Press(d, kLifeTable7);
                Press(d, c.radio);
              }
            },
            [&](ObjectID d) { TypeInto(d, c.field, c.typed); },
            [&](ObjectID d) { Press(d, kOK); },
            [&](ObjectID d) {
              stayed = true;
              TypeInto(d, c.field, c.expanded ? "95" : "5");
            },
            [&](ObjectID d) { Press(d, kCancel); }});
    NPSurvSettings after{};
    const Boolean confirmed = Run(Defaults(c.expanded), &after);
    if (c.hintList == 0) {
      EXPECT_TRUE(confirmed);
      EXPECT_FALSE(stayed);
      EXPECT_EQ(nbtest::AlertCount(), alerts);
      continue;
    }
    EXPECT_FALSE(confirmed);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(nbtest::AlertCount(), alerts + 1);
    EXPECT_EQ(nbtest::LastAlert().text, Hint(c.hintList, c.hintItem));
  }
}

TEST_F(NPSurvDialogs, AcceptedValuesReachTheCopy) {
  Script({[&](ObjectID d) { Press(d, kLifeTable7); },
          [&](ObjectID d) { Press(d, kByWidth10); },
          [&](ObjectID d) { TypeInto(d, kIntervals11, "16.1"); },
          [&](ObjectID d) { Press(d, kOK); }});
  NPSurvSettings after{};
  ASSERT_TRUE(Run(Defaults(false), &after));
  EXPECT_EQ(after.estimator, kLifeTable);
  EXPECT_EQ(after.intervalsByCount, 0);
  EXPECT_DOUBLE_EQ(after.intervals.width, 16.1);
  EXPECT_EQ(after.common.savedMask, kLTStandardMask);

  Script({[&](ObjectID d) { TypeInto(d, kConfidence18, "99.9"); }, [&](ObjectID d) { Press(d, kOK); }});
  ASSERT_TRUE(Run(Defaults(true), &after));
  EXPECT_DOUBLE_EQ(after.confidence, 99.9);
  EXPECT_EQ(after.estimator, kProductLimit);
}

/* The estimator switched in the short form rewrites the saved-column
   mask: all columns stay all, a standard or picked set becomes standard. */
TEST_F(NPSurvDialogs, EstimatorSwitchRewritesTheSavedMask) {
  struct Case {
    UInt32 mode, mask;
    SInt32 from;
    UInt32 wanted;
  };
  const Case cases[] = {
      {2, kLTAllMask, kLifeTable, kPLAllMask},
      {1, kLTStandardMask, kLifeTable, kPLStandardMask},
      {3, 0x14, kLifeTable, kPLStandardMask},
      {2, kPLAllMask, kProductLimit, kLTAllMask},
      {3, 0x14, kProductLimit, kLTStandardMask},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    NPSurvSettings before = Defaults(false);
    before.estimator = c.from;
    before.common.savedMode = c.mode;
    before.common.savedMask = c.mask;
    Script({[&](ObjectID d) { Press(d, c.from == kLifeTable ? kProductLimit6 : kLifeTable7); },
            [&](ObjectID d) { Press(d, kOK); }});
    NPSurvSettings after{};
    ASSERT_TRUE(Run(before, &after));
    EXPECT_EQ(after.estimator, c.from == kLifeTable ? kProductLimit : kLifeTable);
    EXPECT_EQ(after.common.savedMask, c.wanted);
  }
}

/* The switch button reopens the other form on what was edited so far. */
TEST_F(NPSurvDialogs, SwitchingFormsKeepsTheEdits) {
  SInt16 shownEstimator = 0;
  std::string shownCount;
  bool expandedShown = false, shortShown = false;
  Script({[&](ObjectID d) { Press(d, kLifeTable7); },
          [&](ObjectID d) { TypeInto(d, kIntervals11, "12"); },
          [&](ObjectID d) { Press(d, kSwitch); },
          [&](ObjectID d) {
            expandedShown = GetCmdoDialogStateHdl(d) != nullptr && (*State(d))->itemCount >= 20;
            shownEstimator = DlgGetPopUp(GetCmdoDialogStateHdl(d), kEstimator5);
            shownCount = Text(d, kXIntervals9);
            Press(d, kSwitch);
          },
          [&](ObjectID d) {
            shortShown = (*State(d))->itemCount < 20;
            Press(d, kOK);
          }});
  NPSurvSettings after{};
  ASSERT_TRUE(Run(Defaults(false), &after));
  EXPECT_TRUE(expandedShown);
  EXPECT_TRUE(shortShown);
  EXPECT_EQ(shownEstimator, 2);
  EXPECT_EQ(shownCount, "12");
  EXPECT_EQ(after.estimator, kLifeTable);
  EXPECT_EQ(after.intervals.count, 12);
  EXPECT_EQ(after.common.expandedDialog, 0);
}

/* The expanded form's estimator pop-up picked as a user picks it. */
TEST_F(NPSurvDialogs, EstimatorPickedInTheExpandedForm) {
  UInt8 intervalsOn = 0;
  Script({[&](ObjectID d) { Pick(d, kEstimator5, "Life table (actuarial)"); },
          [&](ObjectID d) {
            intervalsOn = DlgGetEnableState(GetCmdoDialogStateHdl(d), kXIntervals9);
            TypeInto(d, kXIntervals9, "0");
          },
          [&](ObjectID d) { Press(d, kOK); },
          [&](ObjectID d) { TypeInto(d, kXIntervals9, "4"); },
          [&](ObjectID d) { Press(d, kOK); }});
  const int alerts = nbtest::AlertCount();
  NPSurvSettings after{};
  ASSERT_TRUE(Run(Defaults(true), &after));
  EXPECT_NE(intervalsOn, 0);
  ASSERT_EQ(nbtest::AlertCount(), alerts + 1);
  EXPECT_EQ(nbtest::LastAlert().text, Hint(kNPStatusList, 1));
  EXPECT_EQ(after.estimator, kLifeTable);
  EXPECT_EQ(after.intervals.count, 4);
  EXPECT_EQ(after.common.savedMask, kLTStandardMask);
}

/* The tests dialog: rho 0 accepted, a negative rho refused with its hint,
   and its Cancel leaves the copy's tests as they were. */
TEST_F(NPSurvDialogs, TestsDialogRhoAndCancel) {
  bool testsShown = false;
  Script({[&](ObjectID d) { Press(d, kTests); },
          [&](ObjectID d) {
            testsShown = Front(d, "Group Tests");
            Press(d, kLogRank4);
            Press(d, kHarrington8);
          },
          [&](ObjectID d) { TypeInto(d, kRho9, "-1"); },
          [&](ObjectID d) { Press(d, kOK); },
          [&](ObjectID d) { TypeInto(d, kRho9, "0"); },
          [&](ObjectID d) { Press(d, kOK); },
          [&](ObjectID d) { Press(d, kOK); }});
  const int alerts = nbtest::AlertCount();
  NPSurvSettings after{};
  ASSERT_TRUE(Run(Defaults(false), &after));
  EXPECT_TRUE(testsShown);
  ASSERT_EQ(nbtest::AlertCount(), alerts + 1);
  EXPECT_EQ(nbtest::LastAlert().text, Hint(kNPStatusList, 3)); /* 552 */
  EXPECT_EQ(after.tests, 0x11);
  EXPECT_EQ(after.rho, 0.0);

  Script({[&](ObjectID d) { Press(d, kTests); },
          [&](ObjectID d) {
            Press(d, kLogRank4);
            TypeInto(d, kRho9, "2");
          },
          [&](ObjectID d) { Press(d, kCancel); },
          [&](ObjectID d) { Press(d, kOK); }});
  NPSurvSettings again{};
  ASSERT_TRUE(Run(after, &again));
  EXPECT_EQ(again.tests, 0x11);
  EXPECT_EQ(again.rho, 0.0);
}

/* A field typed after a click that left its text selected no more: the
   typed digits join the old ones, the check refuses the sum, and the
   buttons that open another dialog wait for a valid field. */
TEST_F(NPSurvDialogs, ARefusedFieldKeepsTheTestsDialogClosed) {
  bool testsShown = false, stillOptions = false;
  Script({[&](ObjectID d) {
            DlgSelectEditText(d, kConfidence18);
            SetUserEnteredTextSelection(d, 2, 2);
            Type("99.9");
          },
          [&](ObjectID d) { Press(d, kTests); },
          [&](ObjectID d) {
            stillOptions = Front(d, "Survival Options");
            testsShown = Front(d, "Group Tests");
            TypeInto(d, kConfidence18, "95");
          },
          [&](ObjectID d) { Press(d, kCancel); }});
  const int alerts = nbtest::AlertCount();
  NPSurvSettings after{};
  EXPECT_FALSE(Run(Defaults(true), &after));
  EXPECT_TRUE(stillOptions);
  EXPECT_FALSE(testsShown);
  ASSERT_EQ(nbtest::AlertCount(), alerts + 1);
  EXPECT_EQ(nbtest::LastAlert().text, Hint(kSurvStatusList, 1));
}

}  // namespace
