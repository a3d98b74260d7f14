/*
** The control charts' dialogs run as a user runs them: the module's
** companion file open beside the program's, the user's steps scripted one
** per idle moment of the modal run. Item hits of pop-ups and check boxes
** set by a step reach the dialog's procedure as the click would.
*/
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "plugins/qc/qc_classes.h"
#include "tests/ui/program_dialog_fixture.h"

namespace {

using namespace qc;

// Runs the control charts' modal dialogs under a script and checks the settings records they leave
// behind. Each test queues its steps with Script before it calls a Run function, because that call
// returns only when the dialog ends; the steps act on the open dialog and save what they see in
// captured locals, which are checked afterwards. The fixture keeps the companion resource file
// open for the whole test and closes it before the base class tears down. The expectations follow
// one pattern: a refused OK leaves the dialog open with a hint, an accepted OK writes the record,
// and Cancel discards what is still only in the fields.
class QCDialogs : public nbtest::ProgramDialogs {
 protected:
  void SetUp() override {
    ProgramDialogs::SetUp();
    companion_ = PlatformOpenResFilePath(NB_QC_PLUGIN_DIR "/QC.rsr", 1);
    ASSERT_GT(companion_, 0);
  }
  void TearDown() override {
    // GoogleTest calls TearDown even after a fatal failure in SetUp, so the file may never have
    // been opened.
    if (companion_ > 0) CloseResFile(companion_);
    ProgramDialogs::TearDown();
  }

  /* Sets a check box or pop-up and tells the dialog, as a click would. */
  static void Hit(ObjectID d, SInt16 item, SInt16 value, bool popUp = false) {
    // The control takes its new value before the event is dispatched, so the dialog's procedure
    // already finds the changed state when it handles the hit.
    if (popUp)
      DlgSetPopUp(d, item, value);
    else
      DlgSetCheckBox(d, item, UInt8(value));
    nbplugin::DispatchDialogEvent(kCmdoItemHit, item, GetCmdoDialogStateHdl(d), d);
  }
  static double Number(ObjectID d, SInt16 item) {
    // A field that yields no number gives NaN, which equals nothing, so an EXPECT_EQ on the result
    // fails instead of passing by chance.
    double v = NAN;
    return GetUserEnteredDouble(d, item, &v) ? v : NAN;
  }
  /* The text of the last hint the dialogs showed. */
  static std::string LastHint() { return nbtest::AlertCount() > 0 ? nbtest::LastAlert().text : std::string(); }
  /* Whether the front window is still the dialog `d`. */
  static bool StillOpen(ObjectID d) { return GetWindowObjectID(FrontWindow()) == d; }

  SInt16 companion_ = 0;
};

TEST_F(QCDialogs, CusumFastStartSetsTheIntervalOnceUntilTyped) {
  // The record's size depends on the chart family, so it lives in a byte buffer. The reference
  // taken from it points into that buffer, which must outlive both dialog runs.
  std::vector<UInt8> s(ChartSettingsSize(kChartIndividual));
  SetDefaultChartSettings(kChartIndividual, s.data());
  CusumSettings& c = reinterpret_cast<QCIndividualChartSettings*>(s.data())->variable.cusumSettings;
  double on = 0, off = 0;
  Script({[&](ObjectID d) {
            Hit(d, 11, 1);
            on = Number(d, 4);
          },
          [&](ObjectID d) {
            Hit(d, 11, 0);
            off = Number(d, 4);
            Press(d, 1);
          }});
  ASSERT_EQ(RunCusumDialog(&c), kOMDone);
  EXPECT_EQ(on, 5.0);
  EXPECT_EQ(off, 5.0);
  // The unary plus passes the macro a promoted copy instead of a reference to the record's field,
  // and makes UInt8 fields compare and print as integers.
  EXPECT_EQ(+c.decisionInterval, 5.0);
  EXPECT_EQ(+c.intervalEdited, 1);
  EXPECT_EQ(+c.fastInitialResponse, 0);

  /* Typed by the user, the interval stays what was typed. */
  c.intervalEdited = 0;
  // The first run left the edited flag at 1, so it is cleared above: keeping 3.5 now depends on
  // the typing in this run. Ticking item 11 must then leave 3.5 alone instead of putting 5 there.
  Script({[&](ObjectID d) { TypeInto(d, 4, "3.5"); },
          [&](ObjectID d) {
            Hit(d, 11, 1);
            on = Number(d, 4);
            Press(d, 2);
          }});
  // Cancel also returns kOMDone, so the status does not tell how the dialog ended; only the record
  // does.
  ASSERT_EQ(RunCusumDialog(&c), kOMDone);
  EXPECT_EQ(on, 3.5);
  EXPECT_EQ(+c.decisionInterval, 5.0) << "Cancel stores nothing";
}

TEST_F(QCDialogs, CapabilityNeedsAToleranceLimitBeforeOK) {
  CapabilitySettings c{0, 0, 0, 0, 0, NAN, NAN, NAN};
  // Both start at the opposite of the expected value, so a step that never runs fails the test.
  UInt8 withoutLimit = 1, withLimit = 0;
  Script({[&](ObjectID d) {
            // Asking for the indices with neither limit ticked disables OK (item 1); ticking the
            // lower limit in item 5 enables it again at once.
            Hit(d, 11, 1);
            withoutLimit = DlgGetEnableState(State(d), 1);
            Hit(d, 5, 1);
            withLimit = DlgGetEnableState(State(d), 1);
            TypeInto(d, 8, "10");
          },
          [&](ObjectID d) { Press(d, 1); }});
  ASSERT_EQ(RunCapabilityDialog(&c), kOMDone);
  EXPECT_EQ(withoutLimit, 0);
  EXPECT_EQ(withLimit, 1);
  EXPECT_EQ(+c.showIndices, 1);
  EXPECT_EQ(+c.useLowerSpec, 1);
  EXPECT_EQ(+c.lowerSpec, 10.0);
  // NaN is not equal to itself, so an equality check could not confirm that the upper limit was
  // left unset.
  EXPECT_TRUE(std::isnan(c.upperSpec));

  /* An upper limit equal to the lower one keeps the dialog open. */
  bool stayed = false;
  std::string hint;
  // This run starts from the record the first one stored, with the lower limit on at 10. An upper
  // limit of 10 is therefore equal, not above, and OK is refused.
  Script({[&](ObjectID d) {
            Hit(d, 4, 1);
            TypeInto(d, 7, "10");
          },
          [&](ObjectID d) {
            TypeInto(d, 8, "10");
            Press(d, 1);
          },
          [&](ObjectID d) {
            // The test for 0 keeps an empty id from matching a front window that also yields 0.
            stayed = StillOpen(d) && d != 0;
            hint = LastHint();
            Press(d, 2);
          }});
  ASSERT_EQ(RunCapabilityDialog(&c), kOMDone);
  EXPECT_TRUE(stayed);
  EXPECT_EQ(hint, "The upper tolerance limit must be above the lower one.");
  EXPECT_EQ(+c.useUpperSpec, 0);
}

TEST_F(QCDialogs, CustomisedTestsCheckWindowsAndKeepStoredValues) {
  std::vector<UInt8> s(ChartSettingsSize(kChartSubgroup));
  SetDefaultChartSettings(kChartSubgroup, s.data());
  SpecialCauseTests& t = reinterpret_cast<QCCommonSettings*>(s.data())->tests;
  t.testMode = kTestsCustom;
  bool stayed = false;
  std::string hint;
  // A count of 3 in a window of 2 is refused; the last step widens the window to 4, and OK then
  // stores 3 and 4.
  Script({[&](ObjectID d) { TypeInto(d, 19, "3"); },
          [&](ObjectID d) {
            TypeInto(d, 20, "2");
            Press(d, 1);
          },
          [&](ObjectID d) {
            stayed = StillOpen(d);
            hint = LastHint();
            Hit(d, 3, 0); /* test 1 off */
            TypeInto(d, 20, "4");
            Press(d, 1);
          }});
  ASSERT_EQ(RunVariableTestsDialog(&t), kOMDone);
  EXPECT_TRUE(stayed) << "a window shorter than its count is refused";
  EXPECT_EQ(hint, "A window must hold at least as many points as it counts.");
  EXPECT_EQ(+t.zoneACount, 3);
  EXPECT_EQ(+t.zoneAWindow, 4);
  // Test 1 is the top bit: 0x7F is 0111 1111, so test 1 is off and tests 2 to 8 stay on.
  EXPECT_EQ(+t.testBits, 0x7F);
  EXPECT_EQ(+t.beyondSigma, 3.0);

  /* The standard dialog touches no parameter; a mode of 0 shows nothing. */
  t.testMode = kTestsNone;
  EXPECT_EQ(RunVariableTestsDialog(&t), kAnalysisNotAnswered);
  EXPECT_EQ(RunVariableTestsDialog(nullptr), kAnalysisNotAnswered);
}

TEST_F(QCDialogs, LimitsDialogChecksDistancesAndKeepsValuesAcrossKinds) {
  // Zeroed specs read as kLimitComputed, which the final check on the second chart relies on.
  ChartLimitSpec specs[kMaxCharts] = {};
  specs[0].centre.kind = kLimitFixedValue;
  specs[0].centre.value = 7.0;
  double kept = 0;
  bool stayed = false;
  std::string hint;
  Script({[&](ObjectID d) {
            // Changing the kind of limit must not clear its number: the 7 stored as a fixed value
            // is still in item 6 once it counts as a distance.
            Hit(d, 5, 4, true); /* centre: 7 as a distance */
            kept = Number(d, 6);
            Hit(d, 7, 4, true); /* upper: a distance, typed 0 */
            TypeInto(d, 8, "0");
            Press(d, 1);
          },
          [&](ObjectID d) {
            stayed = StillOpen(d);
            hint = LastHint();
            TypeInto(d, 8, "2");
          },
          [&](ObjectID d) {
            Hit(d, 9, 4, true);
            TypeInto(d, 10, "-2");
            Press(d, 1);
          }});
  ASSERT_EQ(RunLimitsDialog(2, specs, 17207, 0), kOMDone);
  EXPECT_EQ(kept, 7.0);
  EXPECT_TRUE(stayed) << "an upper distance of 0 is refused";
  EXPECT_EQ(hint, "An upper limit given as a distance must be above 0.");
  EXPECT_EQ(+specs[0].centre.kind, kLimitFixedDistance);
  EXPECT_EQ(+specs[0].centre.value, 7.0);
  EXPECT_EQ(+specs[0].upper.kind, kLimitFixedDistance);
  EXPECT_EQ(+specs[0].upper.value, 2.0);
  EXPECT_EQ(+specs[0].lower.value, -2.0);
  // No script is queued because no dialog may open; unlike the tests dialog, this one answers
  // kOMDone when it has nothing to show.
  EXPECT_EQ(RunLimitsDialog(0, specs, 17207, 0), kOMDone) << "no chart: nothing shown";

  /* A chart switch keeps what the rows show for the chart left; Cancel
     keeps what switches already copied. */
  std::string secondName;
  Script({[&](ObjectID d) { Hit(d, 9, 1, true); },
          [&](ObjectID d) {
            // Choosing the second chart copies the first chart's rows into specs[0], so its lower
            // limit stays computed even though the run is cancelled later.
            Hit(d, 4, 2, true);
            CmdoDialogState st = State(d);
            // The items array counts from 0, so items[3] is dialog item 4, the chart pop-up; the
            // menu's own items count from 1.
            MenuHandle menu = (*st)->items[3].menu;
            Str255 name;
            GetMenuItemText(menu, 2, name);
            // A Str255 holds its length in byte 0 and its text from byte 1.
            secondName.assign(reinterpret_cast<const char*>(name + 1), name[0]);
            // These entries for the second chart are never followed by a switch or an OK, so they
            // must not reach specs[1].
            Hit(d, 5, 2, true);
            TypeInto(d, 6, "12");
          },
          [&](ObjectID d) { Press(d, 3); }});
  ASSERT_EQ(RunLimitsDialog(2, specs, 17207, 0), kOMDone);
  EXPECT_EQ(secondName, "Moving range chart");
  EXPECT_EQ(+specs[0].lower.kind, kLimitComputed);
  EXPECT_EQ(+specs[1].centre.kind, kLimitComputed) << "chart 2's rows were never read";
}

TEST_F(QCDialogs, OptionsDialogOffersStandardValuesAndChecksEachField) {
  std::vector<UInt8> s(ChartSettingsSize(kChartIndividual));
  SetDefaultChartSettings(kChartIndividual, s.data());
  Handle copy = NewHandle(Size(s.size()));
  std::memcpy(*copy, s.data(), s.size());
  // The block is locked so that the pointers taken from the handle stay valid while the dialog
  // runs; the vector keeps the untouched defaults for comparison.
  HLock(copy);
  double offered = 0, kept = 0;
  bool stayed = false;
  std::string hint;
  Script({[&](ObjectID d) {
            // Choice 2 puts 0.002 into item 6. Going back to choice 1 does not bring the old
            // multiple back, so the field still shows 0.002.
            Hit(d, 5, 2, true);
            offered = Number(d, 6);
            Hit(d, 5, 1, true);
            kept = Number(d, 6);
            TypeInto(d, 7, "1");
            Press(d, 1);
          },
          [&](ObjectID d) {
            stayed = StillOpen(d);
            hint = LastHint();
            TypeInto(d, 7, "3");
            Hit(d, 5, 2, true);
            Press(d, 1);
          }});
  ASSERT_TRUE(RunChartOptionsDialog(kChartIndividual, copy, 0));
  const auto& out = *reinterpret_cast<const QCIndividualChartSettings*>(*copy);
  EXPECT_EQ(offered, 0.002);
  EXPECT_EQ(kept, 0.002) << "a second choice leaves the field";
  EXPECT_TRUE(stayed) << "a span of 1 is refused";
  EXPECT_EQ(hint, "The moving range span must be a whole number of at least 2.");
  EXPECT_EQ(+out.movingRangeSpan, 3);
  EXPECT_EQ(+out.common.limitMethod, kLimitProbability);
  EXPECT_EQ(+out.common.limitParameter, 0.002);
  // The parameter counts as edited although the script typed nothing into item 6.
  EXPECT_EQ(+out.common.limitParameterEdited, 1);
  EXPECT_EQ(+out.variable.specifiedSigma, 1.0);
  EXPECT_TRUE(ChartSettingsDiffer(kChartIndividual, s.data(), *copy));

  /* Cancel answers false. */
  Script({[&](ObjectID d) { Press(d, 2); }});
  EXPECT_FALSE(RunChartOptionsDialog(kChartIndividual, copy, 0));
  DisposeHandle(copy);
}

TEST_F(QCDialogs, StandardTestsResetTheCustomisedParameters) {
  std::vector<UInt8> s(ChartSettingsSize(kChartCU));
  SetDefaultChartSettings(kChartCU, s.data());
  SpecialCauseTests& t = reinterpret_cast<QCCommonSettings*>(s.data())->tests;
  t.testMode = kTestsCustom;
  // Both values differ from the standard 3.0 and 9, so the reset is visible in the result.
  t.beyondSigma = 2.0;
  t.runLength = 7;
  Handle copy = NewHandle(Size(s.size()));
  std::memcpy(*copy, s.data(), s.size());
  HLock(copy);
  UInt8 buttonOn = 0, buttonOff = 1;
  Script({[&](ObjectID d) {
    // One step is enough here, because each hit updates the state of button 10 before Hit returns.
    buttonOn = DlgGetEnableState(State(d), 10);
    Hit(d, 7, 1, true);
    buttonOff = DlgGetEnableState(State(d), 10);
    Hit(d, 7, 2, true);
    Press(d, 1);
  }});
  ASSERT_TRUE(RunChartOptionsDialog(kChartCU, copy, 0));
  const SpecialCauseTests& out = reinterpret_cast<const QCCommonSettings*>(*copy)->tests;
  EXPECT_EQ(buttonOn, 1);
  EXPECT_EQ(buttonOff, 0) << "no tests: no tests dialog";
  EXPECT_EQ(+out.testMode, kTestsStandard);
  EXPECT_EQ(+out.beyondSigma, 3.0);
  EXPECT_EQ(+out.runLength, 9);
  EXPECT_EQ(+out.zoneACount, 0) << "the attribute charts keep tests 5 to 8 at 0";
  DisposeHandle(copy);
}

TEST_F(QCDialogs, OptionsFieldsAreHeldToTheirOwnRules) {
  struct Case {
    ChartFamily family;
    SInt16 popUp, popUpItem, box; /* set before typing; 0 none */
    SInt16 field;
    const char* typed;
    const char* hint;
  } const cases[] = {
      {kChartIndividual, 5, 2, 0, 6, "1.5", "A probability must be a number between 0 and 1."},
      {kChartIndividual, 0, 0, 0, 6, "0", "A sigma multiple must be a number above 0."},
      {kChartSubgroup, 3, 3, 0, 4, "0", "The specified sigma must be a number above 0."},
      {kChartPNP, 0, 0, 5, 6, "1.0", "The standard proportion must be a number between 0 and 1."},
      {kChartCU, 0, 0, 5, 6, "0", "The standard defects per unit must be a number above 0."},
      {kChartCU, 3, 2, 0, 4, "abc", "A probability must be a number between 0 and 1."},
  };
  // Each case starts from fresh defaults, so a value or limit method from one case cannot affect
  // the next.
  for (const Case& c : cases) {
    std::vector<UInt8> s(ChartSettingsSize(c.family));
    SetDefaultChartSettings(c.family, s.data());
    Handle copy = NewHandle(Size(s.size()));
    std::memcpy(*copy, s.data(), s.size());
    HLock(copy);
    bool stayed = false;
    std::string hint;
    Script({[&](ObjectID d) {
              // The pop-up and check box come before the typing, since choosing a limit method
              // refills the field and decides which rule applies: 1.5 is refused only as a
              // probability.
              if (c.popUp != 0) Hit(d, c.popUp, c.popUpItem, true);
              if (c.box != 0) Hit(d, c.box, 1);
              TypeInto(d, c.field, c.typed);
              Press(d, 1);
            },
            [&](ObjectID d) {
              stayed = StillOpen(d);
              hint = LastHint();
              Press(d, 2);
            }});
    EXPECT_FALSE(RunChartOptionsDialog(c.family, copy, 0));
    EXPECT_TRUE(stayed) << c.typed;
    EXPECT_EQ(hint, c.hint) << c.family << " " << c.typed;
    /* A choice of limit method puts its standard value into the copy at
       once; the framework throws the copy away on Cancel. */
    const SInt16 limitPopUp = IsAttributeChart(c.family) ? 3 : 5;
    // Item 3 is the limit method for attribute charts but another pop-up for the subgroup chart,
    // whose case is therefore still compared. Only the first and last cases choose a limit method
    // and skip the comparison.
    if (c.popUp != limitPopUp) {
      EXPECT_EQ(std::memcmp(*copy, s.data(), s.size()), 0) << "refused and cancelled: nothing stored";
    }
    DisposeHandle(copy);
  }
}

}  // namespace
