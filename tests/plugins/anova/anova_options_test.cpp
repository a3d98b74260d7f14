/*
** The options dialog of the analysis of variance run from its layout in
** the module's companion file, the user's steps scripted on the headless
** screen: what the copy of the settings holds at OK, how a confidence
** interval's level is shown and stored, which typed values are refused,
** and that Cancel and an OK without edits change nothing.
*/
#include <gtest/gtest.h>

#include <string>

#include "analysis.h"
#include "variable_usage.h"
#include "platform/memory/memory.h"
#include "plugins/anova/anova_classes.h"
#include "tests/ui/program_dialog_fixture.h"

namespace {

using namespace anova;

enum : SInt16 { kOK = 1, kCancel = 2, kAllEffects = 13, kAlpha = 8, kErrorValue = 15, kErrorKind = 16 };

class AnovaOptions : public nbtest::ProgramDialogs {
 protected:
  void SetUp() override {
    ProgramDialogs::SetUp();
    module_ = PlatformOpenResFilePath((nbtest::BinDir() + "/Plug-ins/Anova.rsr").c_str(), 1);
    ASSERT_GT(module_, 0);
    rep_ = NewHandleClear(AnalysisRepSize(1));
    settings_ = NewAnovaSettings();
    reinterpret_cast<AnalysisRep*>(*rep_)->parameters = settings_;
  }
  void TearDown() override {
    DisposeHandle(settings_);
    DisposeHandle(rep_);
    if (module_ > 0) CloseResFile(module_);
    ProgramDialogs::TearDown();
  }

  /* Runs the dialog on a copy of the settings; the copy afterwards. */
  Boolean Run(AnovaSettings* after) {
    Handle copy = NewHandle(sizeof(AnovaSettings));
    *SettingsOf(copy) = *SettingsOf(settings_);
    const Boolean accepted = AnovaOptionsDialog(rep_, copy);
    *after = *SettingsOf(copy);
    DisposeHandle(copy);
    return accepted;
  }
  /* The pop-up's choice as the user makes it: set, then the hit. */
  static void Choose(ObjectID d, SInt16 item, SInt16 menuItem) {
    DlgSetPopUp(d, item, menuItem);
    nbplugin::DispatchDialogEvent(nbplugin::kDialogEventItemHit, item, GetCmdoDialogStateHdl(d), d);
  }
  static UInt8 Validate(ObjectID d, SInt16 item) {
    return nbplugin::DispatchDialogEvent(nbplugin::kDialogEventValidate, item, GetCmdoDialogStateHdl(d), d);
  }

  SInt16 module_ = 0;
  Handle rep_ = nullptr;
  Handle settings_ = nullptr;
};

TEST_F(AnovaOptions, ConfidenceIntervalStoredAsAFractionShownAsPercent) {
  Script({[&](ObjectID d) {
    Choose(d, kErrorKind, 4);
    EXPECT_EQ(Text(d, kErrorValue), "95") << "the interval's default";
    Press(d, kAllEffects);
  }, [&](ObjectID d) { Press(d, kOK); }});
  AnovaSettings after{};
  ASSERT_TRUE(Run(&after));
  EXPECT_EQ(after.errorBarKind, 3);
  EXPECT_DOUBLE_EQ(after.errorBarValue, 0.95);
  EXPECT_EQ(after.meansTopOrderOnly, 0);

  *SettingsOf(settings_) = after;
  std::string shown;
  Script({[&](ObjectID d) {
    shown = Text(d, kErrorValue);
    Press(d, kCancel);
  }});
  AnovaSettings again{};
  EXPECT_FALSE(Run(&again)) << "cancelled";
  EXPECT_EQ(shown, "95");
}

TEST_F(AnovaOptions, TypedValuesOutOfRangeAreRefused) {
  struct Case {
    SInt16 item, kind;  /* kind: pop-up 16's menu item, 0 unchanged */
    const char* typed;
    UInt8 accepted;
  };
  const Case cases[] = {
      {kAlpha, 0, "100", 0}, {kAlpha, 0, "0", 0},     {kAlpha, 0, "x", 0},    {kAlpha, 0, "2.5", 1},
      {kErrorValue, 3, "0", 0}, {kErrorValue, 2, "-1", 0}, {kErrorValue, 4, "100", 0}, {kErrorValue, 4, "90", 1},
  };
  for (const Case& c : cases) {
    UInt8 answer = 9;
    Script({[&](ObjectID d) {
      if (c.kind != 0) Choose(d, kErrorKind, c.kind);
      TypeInto(d, c.item, c.typed);
    }, [&](ObjectID d) {
      answer = Validate(d, c.item);
      Press(d, kCancel);
    }});
    AnovaSettings after{};
    Run(&after);
    EXPECT_EQ(answer, c.accepted) << c.item << " " << c.typed;
  }
}

TEST_F(AnovaOptions, OKWithoutEditsChangesNothingAndTypedLevelsAreKept) {
  Script({[&](ObjectID d) { Press(d, kOK); }});
  AnovaSettings after{};
  ASSERT_TRUE(Run(&after));
  Handle copy = NewHandle(sizeof after);
  *SettingsOf(copy) = after;
  EXPECT_FALSE(AnovaSettingsDiffer(copy, settings_));

  Script({[&](ObjectID d) { TypeInto(d, kAlpha, "1"); }, [&](ObjectID d) { Press(d, kOK); }});
  ASSERT_TRUE(Run(&after));
  EXPECT_DOUBLE_EQ(after.alphaPercent, 1.0);
  *SettingsOf(copy) = after;
  EXPECT_TRUE(AnovaSettingsDiffer(copy, settings_));
  DisposeHandle(copy);
}

TEST_F(AnovaOptions, DesignLockedOnceADependentIsAssigned) {
  VarUsage usage = NewVarUsage(1);
  VarUsageEntry e{};
  e.variable = 1;
  e.role = 4;
  SetUsageEntry(usage, 1, &e);
  reinterpret_cast<AnalysisRep*>(*rep_)->usage = usage;
  UInt8 independent = 9, repeated = 9;
  Script({[&](ObjectID d) {
    independent = DlgGetEnableState(GetCmdoDialogStateHdl(d), 4);
    repeated = DlgGetEnableState(GetCmdoDialogStateHdl(d), 5);
    Press(d, kCancel);
  }});
  AnovaSettings after{};
  EXPECT_FALSE(Run(&after));
  EXPECT_NE(independent, 0) << "the design in force";
  EXPECT_EQ(repeated, 0) << "the other design";
  reinterpret_cast<AnalysisRep*>(*rep_)->usage = nullptr;
  DisposeVarUsage(&usage);
}

}  // namespace
