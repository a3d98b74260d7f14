/*
** The options dialogs of the distribution-free survival analysis: a short
** form ('DCmd' 11500) and an expanded form (11501) of the options, each
** with a button that reopens the dialog as the other form, and the tests
** dialog (11502) that both open. The forms edit a copy of the settings; a
** change of estimator or of the saved-result mode writes the mask into
** the copy at once, so a cancelled dialog leaves the analysis untouched.
*/
#include <cstring>
#include <vector>

#include "cmdo_dialogs.h"
#include "hints.h"
#include "om_classes.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/common/hint_levels.h"
#include "plugins/survival/survival_classes.h"

namespace survival {

namespace {

using namespace nbplugin;

enum : SInt16 { kShortForm = 11500, kNPExpandedForm = 11501, kTestsDialog = 11502 };
// Both forms give these buttons the same numbers, so the closing event compares them without
// asking which form is open. In the tests dialog 4 is the first test's check box, which is why
// that dialog is dealt with before these numbers are looked at.
enum : SInt16 { kTestsButton = 3, kSwitchButton = 4 };
/* Short form items. */
enum : SInt16 { kRadioProductLimit = 6, kRadioLifeTable = 7, kRadioByCount = 9, kRadioByWidth = 10, kEditIntervals = 11,
                kCheckFailureMarks = 13, kCheckCensorMarks = 14 };
/* Expanded form items. */
enum : SInt16 { kPopEstimator = 5, kXRadioByCount = 7, kXRadioByWidth = 8, kXEditIntervals = 9, kXCheckFailure = 11,
                kXCheckCensor = 12, kPopGrouping = 13, kPopSavedMode = 16, kCheckSavedResults = 17,
                kEditConfidence = 18, kPopTimeOrder = 20 };
/* Tests dialog items. */
enum : SInt16 { kCheckFirstTest = 4, kEditRho = 9, kCheckTrend = 10, kCheckScores = 11, kCheckObservedExpected = 12 };
enum : SInt16 { kPLColumnsTitle = 6, kLTColumnsTitle = 7 };

/* The tests' fields of a settings block as the tests dialog edits it. */
struct TestChoices {
  // tests holds one bit per check box, bit 0 for the first test up to bit 4 for the one that takes
  // rho. The other three are 0 or 1 and mean something only while a test is selected.
  UInt8 tests, trend, scoresFromValues, observedExpected;
  double rho;
};

enum class NPForm { kShort, kExpanded, kTests };

// Which pointer is set depends on the form: the short and expanded forms fill copy and leave tests
// null, the tests dialog does the opposite. S() may therefore be called only with a form's
// context.
struct NPDialogContext {
  NPForm form;
  Handle copy;          /* the forms' settings copy */
  TestChoices* tests;     /* the tests dialog's copy */
};

/* The dialogs being run, innermost last: a handler is a bare function
   that receives the dialog object. */
std::vector<std::pair<ObjectID, NPDialogContext*>>& NPRunning() {
  // The entries point to contexts on the stack of the function that runs the dialog, so an entry
  // must be gone before that function returns; NPRunDialog pushes and pops it around the modal
  // run.
  static std::vector<std::pair<ObjectID, NPDialogContext*>> running;
  return running;
}

// The search goes from the innermost dialog outwards. Null means the dialog is not being run from
// here, and the event handler then leaves the event alone.
NPDialogContext* NPContextOf(ObjectID dialog) {
  for (auto it = NPRunning().rbegin(); it != NPRunning().rend(); ++it)
    if (it->first == dialog) return it->second;
  return nullptr;
}

// Gives access to the settings block behind the copy handle, so a write through it changes the
// form's copy at once. The context must be that of a form, since the tests dialog has no copy
// handle.
NPSurvSettings& S(NPDialogContext& c) { return *NPSettingsOf(c.copy); }

void NPHint(AnalysisStatus status, SInt16 list, SInt16 item) {
  (void)status;
  DisplayNonBalloonHintFromRes(list, item, 'STR#', kAlertHint, kAlertLevelNote);
}

// The two estimators have different column lists, so a mask belongs to one of them and has to be
// replaced when the estimator changes. A value other than kLifeTable counts as the product limit.
UInt32 StandardMask(SInt32 estimator) { return estimator == kLifeTable ? kLTStandardMask : kPLStandardMask; }
UInt32 AllMask(SInt32 estimator) { return estimator == kLifeTable ? kLTAllMask : kPLAllMask; }

/* Re-reads the number or the width while its text is as the dialog put it. */
void ReReadIntervals(ObjectID dialog, NPDialogContext& c, SInt16 byCountItem, SInt16 editItem) {
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  // Text the user typed is left for the save step. Untouched text is read again under the button
  // that is on now: a shown 10 becomes the count 10 or the width 10.0. Text that cannot be read
  // that way leaves the stored value as it was.
  if (GetUserChangedText(state, editItem)) return;
  if (DlgGetRadioButton(state, byCountItem)) {
    SInt16 count = 0;
    if (GetUserEnteredInteger(dialog, editItem, &count)) S(c).intervals.count = count;
  } else {
    double width = 0;
    if (GetUserEnteredDouble(dialog, editItem, &width)) S(c).intervals.width = width;
  }
}

// One edit item serves for the number and the width. The radio button has to agree with the text
// put there, because the reading functions ask the button, not the settings, how to read the text.
void ShowIntervals(ObjectID dialog, const NPSurvSettings& s, SInt16 byCountItem, SInt16 byWidthItem, SInt16 editItem) {
  if (s.intervalsByCount) {
    DlgSetRadioButton(dialog, byCountItem);
    SetUserEnteredInteger(dialog, editItem, s.intervals.count);
  } else {
    DlgSetRadioButton(dialog, byWidthItem);
    SetUserEnteredDouble(dialog, editItem, s.intervals.width);
  }
}

/* The check of the number or the width: 550 or 551 with its hint. */
UInt8 CheckIntervals(ObjectID dialog, SInt16 byCountItem, SInt16 editItem) {
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  if (DlgGetRadioButton(state, byCountItem)) {
    SInt16 count = 0;
    // At least one interval is needed, so 0 or a text that is no integer is refused. The answer 1
    // accepts the item and 0 refuses it after the hint.
    if (GetUserEnteredInteger(dialog, editItem, &count) && count >= 1) return 1;
    // The hints are listed from status 550 on: 550 - 549 gives string 1 for a bad number, 551 -
    // 549 gives string 2 for a bad width.
    NPHint(kIntervalCountBad, kNPStatusList, kIntervalCountBad - 549);
    return 0;
  }
  double width = 0;
  if (GetUserEnteredDouble(dialog, editItem, &width) && width > 0) return 1;
  NPHint(kIntervalWidthBad, kNPStatusList, kIntervalWidthBad - 549);
  return 0;
}

void SaveIntervals(ObjectID dialog, NPSurvSettings& s, SInt16 byCountItem, SInt16 editItem) {
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  s.intervalsByCount = DlgGetRadioButton(state, byCountItem) ? 1 : 0;
  if (!s.intervalsByCount) {
    // The variable starts with the stored width, so a text the user did not change keeps that
    // width instead of a value rounded for display.
    double width = s.intervals.width;
    if (GetUserModifiedDouble(dialog, editItem, &width)) {
      s.intervals.width = width;
      return;
    }
    // Without a usable width the settings fall back to ten intervals by count; leaving the mode at
    // by-width would keep a width the user has just replaced with something unreadable.
    s.intervalsByCount = 1;
    s.intervals.count = 10;
    return;
  }
  SInt16 count = 0;
  // An unreadable number also becomes 10. The lower limit of 1 is not tested here but in
  // CheckIntervals, when the edit item is validated.
  s.intervals.count = GetUserEnteredInteger(dialog, editItem, &count) ? count : SInt16(10);
}

// Lets the survival class run the column list through a message. The present mask goes in as the
// starting choice, and the caller's mask is written only after kOMDone, so a cancelled list or a
// class that cannot be found changes nothing.
Boolean NPSurvPickColumns(bool productLimit, UInt32* mask) {
  CheckListMessage m{};
  m.header.code = kCheckListMessage;
  GetIndString(m.title, kNPNotesList, productLimit ? kPLColumnsTitle : kLTColumnsTitle);
  m.list = productLimit ? kNPPLColumnNames : kNPLTColumnNames;
  m.mask = *mask;
  const ClassID survival = OMLookupClassName(kSurvivalCode);
  if (survival == 0 || OMSendMessageToClass(&m.header, survival) != kOMDone) return false;
  *mask = m.mask;
  return true;
}

// Declared ahead because the event handler opens this dialog from inside a form, while its
// definition needs NPRunDialog, which in turn needs the event handler.
void NPSurvTestsDialog(NPSurvSettings& s);

/* ---- Short form ---- */

void ShortInit(ObjectID dialog, NPDialogContext& c) {
  const NPSurvSettings& s = S(c);
  DlgSetRadioButton(dialog, s.estimator == kLifeTable ? kRadioLifeTable : kRadioProductLimit);
  ShowIntervals(dialog, s, kRadioByCount, kRadioByWidth, kEditIntervals);
  DlgSetCheckBox(dialog, kCheckFailureMarks, s.common.failureMarks);
  DlgSetCheckBox(dialog, kCheckCensorMarks, s.common.censorMarks);
}

void ShortChange(ObjectID dialog, SInt16 item, NPDialogContext& c) {
  NPSurvSettings& s = S(c);
  // A second click on the button that is already on must not reset the mask, hence the comparison
  // with the stored estimator. On a real change, mode 2 takes the full mask of the new estimator
  // and the other modes its standard mask.
  if (item == kRadioProductLimit && s.estimator != kProductLimit) {
    s.estimator = kProductLimit;
    s.common.savedMask = s.common.savedMode == 2 ? kPLAllMask : kPLStandardMask;
  } else if (item == kRadioLifeTable && s.estimator != kLifeTable) {
    s.estimator = kLifeTable;
    s.common.savedMask = s.common.savedMode == 2 ? kLTAllMask : kLTStandardMask;
    ReReadIntervals(dialog, c, kRadioByCount, kEditIntervals);
  } else if (item == kRadioByCount || item == kRadioByWidth) {
    ReReadIntervals(dialog, c, kRadioByCount, kEditIntervals);
  }
}

void ShortSave(ObjectID dialog, SInt16 item, NPDialogContext& c) {
  NPSurvSettings& s = S(c);
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  // The options loop reads this flag after the dialog ends to choose the next form. Both forms
  // save their items on the switch button as on OK, so the other form opens with what was entered
  // here.
  if (item == kSwitchButton) s.common.expandedDialog = 1;
  // Under the product limit the interval fields are not read, so the number or width stored
  // earlier is still there when the user returns to the life table.
  if (!DlgGetRadioButton(state, kRadioProductLimit)) {
    s.estimator = kLifeTable;
    SaveIntervals(dialog, s, kRadioByCount, kEditIntervals);
  } else {
    s.estimator = kProductLimit;
  }
  s.common.failureMarks = DlgGetCheckBox(state, kCheckFailureMarks) ? 1 : 0;
  s.common.censorMarks = DlgGetCheckBox(state, kCheckCensorMarks) ? 1 : 0;
}

/* ---- Expanded form ---- */

void EnableIntervals(ObjectID dialog, bool lifeTable) {
  // Items 6 to 9 take in the two radio buttons (7 and 8) and the edit field (9). They matter to
  // the life table alone, the time order to the product limit alone, so the two sets are switched
  // in opposite directions.
  for (SInt16 item = 6; item <= 9; ++item) {
    if (lifeTable) SetCmdoItemEnabled(dialog, item);
    else SetCmdoItemDisabled(dialog, item);
  }
  if (lifeTable) SetCmdoItemDisabled(dialog, kPopTimeOrder);
  else SetCmdoItemEnabled(dialog, kPopTimeOrder);
}

void NPExpandedInit(ObjectID dialog, NPDialogContext& c) {
  const NPSurvSettings& s = S(c);
  // Pop-up items count from 1 and estimators from 0, hence the added 1; the reading side takes
  // item 2 as the life table.
  DlgSetPopUp(dialog, kPopEstimator, SInt16(s.estimator + 1));
  ShowIntervals(dialog, s, kXRadioByCount, kXRadioByWidth, kXEditIntervals);
  DlgSetCheckBox(dialog, kXCheckFailure, s.common.failureMarks);
  DlgSetCheckBox(dialog, kXCheckCensor, s.common.censorMarks);
  DlgSetPopUp(dialog, kPopGrouping, SInt16(s.plotGrouping));
  // A saved mode outside 1 to 3 is shown as mode 1, so the pop-up has a valid item even when the
  // settings hold 0.
  DlgSetPopUp(dialog, kPopSavedMode, SInt16(s.common.savedMode < 1 || s.common.savedMode > 3 ? 1 : s.common.savedMode));
  DlgSetCheckBox(dialog, kCheckSavedResults, s.savedResults);
  SetUserEnteredDouble(dialog, kEditConfidence, s.confidence);
  DlgSetPopUp(dialog, kPopTimeOrder, s.timeOrder ? 1 : 2);
  EnableIntervals(dialog, s.estimator == kLifeTable);
  DlgSelectEditText(dialog, s.estimator == kLifeTable ? kXEditIntervals : kEditConfidence);
}

void NPExpandedChange(ObjectID dialog, SInt16 item, NPDialogContext& c) {
  NPSurvSettings& s = S(c);
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  if (item == kPopEstimator) {
    const SInt32 estimator = DlgGetPopUp(state, kPopEstimator) == 2 ? kLifeTable : kProductLimit;
    // Choosing the same estimator again must leave the mask alone; otherwise columns picked by
    // hand would be lost.
    if (estimator == s.estimator) return;
    s.estimator = estimator;
    EnableIntervals(dialog, estimator == kLifeTable);
    DlgSelectEditText(dialog, estimator == kLifeTable ? kXEditIntervals : kEditConfidence);
    switch (DlgGetPopUp(state, kPopSavedMode)) {
      case 2: s.common.savedMask = AllMask(estimator); break;
      // Hand-picked columns belong to the old estimator's list and cannot be carried over. Mode,
      // mask and pop-up go back to the standard set together, so that the save step, which reads
      // the mode from the pop-up, agrees with the mask.
      case 3:
        s.common.savedMode = 1;
        s.common.savedMask = StandardMask(estimator);
        DlgSetPopUp(dialog, kPopSavedMode, 1);
        break;
      default: s.common.savedMask = StandardMask(estimator); break;
    }
    if (estimator == kLifeTable) ReReadIntervals(dialog, c, kXRadioByCount, kXEditIntervals);
  } else if (item == kPopSavedMode) {
    const SInt32 estimator = DlgGetPopUp(state, kPopEstimator) == 2 ? kLifeTable : kProductLimit;
    switch (DlgGetPopUp(state, kPopSavedMode)) {
      case 1: s.common.savedMode = 1, s.common.savedMask = StandardMask(estimator); break;
      case 2: s.common.savedMode = 2, s.common.savedMask = AllMask(estimator); break;
      default: {
        // The list edits a local mask. If it is cancelled, mask and mode stay, and the pop-up
        // returns to the earlier mode; when that mode was already 3 the pop-up shows it and needs
        // no change.
        UInt32 mask = s.common.savedMask;
        if (NPSurvPickColumns(estimator == kProductLimit, &mask)) {
          s.common.savedMode = 3;
          s.common.savedMask = mask;
        } else if (s.common.savedMode != 3) {
          DlgSetPopUp(dialog, kPopSavedMode, SInt16(s.common.savedMode < 1 ? 1 : s.common.savedMode));
        }
        break;
      }
    }
  } else if (item == kXRadioByCount || item == kXRadioByWidth) {
    ReReadIntervals(dialog, c, kXRadioByCount, kXEditIntervals);
  }
}

UInt8 ExpandedCheck(ObjectID dialog, SInt16 item) {
  if (item == kXEditIntervals) return CheckIntervals(dialog, kXRadioByCount, kXEditIntervals);
  if (item == kEditConfidence) {
    double level = 0;
    // The level is a percentage strictly between the ends: 95 passes, 0 and 100 are refused.
    if (GetUserEnteredDouble(dialog, kEditConfidence, &level) && level > 0 && level < 100) return 1;
    NPHint(0, kSurvStatusList, 1);
    return 0;
  }
  return 1;
}

void ExpandedSave(ObjectID dialog, SInt16 item, NPDialogContext& c) {
  NPSurvSettings& s = S(c);
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  if (item == kSwitchButton) s.common.expandedDialog = 0;
  s.estimator = DlgGetPopUp(state, kPopEstimator) == 2 ? kLifeTable : kProductLimit;
  if (s.estimator == kLifeTable) SaveIntervals(dialog, s, kXRadioByCount, kXEditIntervals);
  s.common.failureMarks = DlgGetCheckBox(state, kXCheckFailure) ? 1 : 0;
  s.common.censorMarks = DlgGetCheckBox(state, kXCheckCensor) ? 1 : 0;
  s.plotGrouping = DlgGetPopUp(state, kPopGrouping);
  // Only the mode is taken from the pop-up here. The mask that goes with it was written by
  // NPExpandedChange when the mode or the estimator changed.
  s.common.savedMode = UInt32(DlgGetPopUp(state, kPopSavedMode));
  s.savedResults = DlgGetCheckBox(state, kCheckSavedResults) ? 1 : 0;
  double level = s.confidence;
  s.confidence = GetUserModifiedDouble(dialog, kEditConfidence, &level) ? level : 95.0;
  // The time order pop-up is disabled for the life table, so its stored value is kept for a later
  // return to the product limit.
  if (s.estimator == kProductLimit) s.timeOrder = DlgGetPopUp(state, kPopTimeOrder) == 1 ? 1 : 0;
}

/* ---- Tests dialog ---- */

void TestsInit(ObjectID dialog, const TestChoices& t) {
  // Bit n belongs to item 4 + n. A value of 0x12, bits 1 and 4, ticks items 5 and 8.
  for (SInt16 bit = 0; bit <= 4; ++bit) DlgSetCheckBox(dialog, SInt16(kCheckFirstTest + bit), (t.tests >> bit) & 1);
  SetUserEnteredDouble(dialog, kEditRho, t.rho);
  DlgSetCheckBox(dialog, kCheckTrend, t.trend);
  DlgSetCheckBox(dialog, kCheckScores, t.scoresFromValues);
  DlgSetCheckBox(dialog, kCheckObservedExpected, t.observedExpected);
}

UInt8 TestsCheck(ObjectID dialog, SInt16 item) {
  if (item != kEditRho) return 1;
  double rho = 0;
  if (GetUserEnteredDouble(dialog, kEditRho, &rho) && rho >= 0) return 1;
  NPHint(kRhoBad, kNPStatusList, kRhoBad - 549);
  return 0;
}

void TestsSave(ObjectID dialog, TestChoices& t) {
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  t.tests = 0;
  for (SInt16 bit = 0; bit <= 4; ++bit)
    if (DlgGetCheckBox(state, SInt16(kCheckFirstTest + bit))) t.tests = UInt8(t.tests | (1u << bit));
  // Bit 4 is the test that uses rho. When it is not selected the stored rho is kept and the text
  // is not read; an unreadable text gives 0.5.
  if (t.tests & 0x10) {
    /* An unchanged text leaves the value as the dialog showed it. */
    double rho = t.rho;
    t.rho = GetUserModifiedDouble(dialog, kEditRho, &rho) ? rho : 0.5;
  }
  // Trend, scores and the observed and expected tables depend on a selected test, so they are
  // cleared with the last one. Scores need the trend as well.
  if (t.tests == 0) {
    t.trend = t.scoresFromValues = t.observedExpected = 0;
    return;
  }
  t.trend = DlgGetCheckBox(state, kCheckTrend) ? 1 : 0;
  t.scoresFromValues = t.trend && DlgGetCheckBox(state, kCheckScores) ? 1 : 0;
  /* The observed and expected failures per group are the same sums whether
     the groups are compared in general or for a trend, so a trend test
     keeps the tables the user asked for. */
  t.observedExpected = DlgGetCheckBox(state, kCheckObservedExpected) ? 1 : 0;
}

// Handles the events of the three dialogs, told apart by the context's form. On closing, 0 lets
// the dialog end and 1 keeps it open; on validating, 1 accepts the item and 0 refuses it.
static UInt8 SurvivalDialogEvent(SInt16 event, intptr_t itemArgument, CmdoDialogState, ObjectID dialog) {
  NPDialogContext* c = NPContextOf(dialog);
  if (c == nullptr) return 1;
  const SInt16 item = SInt16(itemArgument);
  switch (event) {
    case kDialogEventOpened:
      if (c->form == NPForm::kShort) ShortInit(dialog, *c);
      else if (c->form == NPForm::kExpanded) NPExpandedInit(dialog, *c);
      else TestsInit(dialog, *c->tests);
      return 1;
    case kDialogEventItemHit:
      if (c->form == NPForm::kShort) ShortChange(dialog, item, *c);
      else if (c->form == NPForm::kExpanded) NPExpandedChange(dialog, item, *c);
      return 1;
    case kDialogEventClosing:
      if (c->form == NPForm::kTests) {
        if (item == kOK) TestsSave(dialog, *c->tests);
        return 0;
      }
      if (item == kTestsButton) {
        // The tests dialog runs on top of the form and writes into the form's copy, so cancelling
        // the form drops the test choices too. The answer 1 then keeps the form open.
        NPSurvTestsDialog(S(*c));
        return 1;
      }
      if (item == kOK || item == kSwitchButton) {
        if (c->form == NPForm::kShort) ShortSave(dialog, item, *c);
        else ExpandedSave(dialog, item, *c);
      }
      return 0;
    case kDialogEventValidate:
      if (c->form == NPForm::kShort)
        return item == kEditIntervals ? CheckIntervals(dialog, kRadioByCount, kEditIntervals) : 1;
      if (c->form == NPForm::kExpanded) return ExpandedCheck(dialog, item);
      return TestsCheck(dialog, item);
    default: return 1;
  }
}

/* Builds and runs one dialog; the ending item, or 0 when it could not be
   built or run. */
SInt16 NPRunDialog(SInt16 number, NPDialogContext& c) {
  ObjectID dialog = OMNewObject(kTDialogCommandoClass, 0);
  if (dialog == 0) return 0;
  // The entry is made before the dialog is built, because the handler finds its context only
  // through this list and would ignore an opening event that came earlier. Entry and dialog object
  // are removed on success and on failure alike.
  NPRunning().emplace_back(dialog, &c);
  SInt16 ending = 0;
  OMStatus status = GetNewCmdoDialog(dialog, number, SurvivalDialogEvent, 0);
  if (status == kOMDone) status = DoModalCmdoDialog(dialog, &ending);
  NPRunning().pop_back();
  OMDisposeObject(&dialog);
  return status == kOMDone ? ending : 0;
}

void NPSurvTestsDialog(NPSurvSettings& s) {
  // The dialog works on its own set of choices, which is copied back only after OK, so its cancel
  // leaves the form's copy as it was.
  TestChoices choices{s.tests, s.trend, s.scoresFromValues, s.observedExpected, s.rho};
  NPDialogContext c{NPForm::kTests, nullptr, &choices};
  if (NPRunDialog(kTestsDialog, c) != kOK) return;
  s.tests = choices.tests, s.trend = choices.trend, s.scoresFromValues = choices.scoresFromValues;
  s.observedExpected = choices.observedExpected, s.rho = choices.rho;
}

}  // namespace

Boolean NPSurvOptionsDialog(Handle rep, Handle copy, Boolean newAnalysis) {
  if (copy == nullptr || *copy == nullptr || GetHandleSize(copy) < Size(sizeof(NPSurvSettings))) return false;
  bool confirmed = false;
  for (;;) {
    // The form is chosen anew on each pass from expandedDialog. A switch from the short form has
    // set it to 1, so the next pass opens 11501; a switch from there sets it to 0 and leads back
    // to 11500.
    NPDialogContext c{NPSettingsOf(copy)->common.expandedDialog ? NPForm::kExpanded : NPForm::kShort, copy, nullptr};
    const SInt16 ending = NPRunDialog(c.form == NPForm::kExpanded ? kNPExpandedForm : kShortForm, c);
    if (ending == kOK) {
      confirmed = true;
      break;
    }
    // An ending other than OK or the switch button leaves the loop unconfirmed. That includes 0,
    // which NPRunDialog gives when the dialog could not be built or run.
    if (ending != kSwitchButton) break;
  }
  if (confirmed && newAnalysis) NPSurvApplyDataSet(copy, rep);
  return confirmed;
}

}  // namespace survival
