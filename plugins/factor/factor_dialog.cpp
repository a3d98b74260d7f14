/*
** The factor analysis's options dialog ('DCmd' 11302) on a copy of the
** settings, and the data sets an accepted dialog makes or drops: the
** correlation matrix gets a generated data set of its own as soon as it is
** asked for and loses it as soon as it is not, so the user sees the
** change before any recalculation; the score columns go with the data set
** of the first analysis variable.
*/
#include <algorithm>

#include "cmdo_dialogs.h"
#include "data_set.h"
#include "hints.h"
#include "plugins/common/hint_levels.h"
#include "platform/resources/resource_manager.h"
#include "plugins/common/plugin_glue.h"
#include "plugins/factor/factor_classes.h"
#include "variable_usage.h"
#include "variables.h"

namespace factor {

using namespace nbplugin;

namespace {

constexpr SInt16 kOptionsDialog = 11302;
enum : SInt16 {
  kItemOK = 1,
  kRadioRaw = 4,
  kRadioMatrix = 5,
  kEditCases = 6,
  kPopUpMethod = 7,
  kPopUpStart = 8,
  kPopUpRule = 9,
  kEditFactors = 10,
  kPopUpRotation = 11,
  kCheckScores = 14,
  kPopUpScoreKind = 15,
  kCheckSaveMatrix = 16,
};
// The fifth choice of the rule menu, stored as 4, the same value as kRuleCount in
// factor_compute.h; the two must stay equal because the stored code is what picks the rule.
constexpr SInt16 kRuleGiven = 4;
constexpr SInt16 kHintInputFixed = 5;

// Handed to each callback as its untyped data pointer. The usage may be null, so it is tested
// before anything is counted in it.
struct DialogContext {
  Handle copy;
  VarUsage usage;
};

// Compares with the current state first, so an item already in the wanted state gets no further
// call.
void SetEnabled(ObjectID dialog, SInt16 item, bool on) {
  const bool now = DlgGetEnableState(GetCmdoDialogStateHdl(dialog), item) != 0;
  if (now == on) return;
  if (on)
    SetCmdoItemEnabled(dialog, item);
  else
    SetCmdoItemDisabled(dialog, item);
}

// Reads the settings copy into the items and disables those the current choices make irrelevant.
// It does not write to the copy; Closing does that.
void Opening(ObjectID dialog, void* data) {
  const DialogContext& c = *static_cast<DialogContext*>(data);
  const FactorSettings s = *SettingsOf(c.copy);
  // Once analysis variables are assigned, the kind of input can no longer change, so the opposite
  // radio button is disabled. With matrix input the case count stays editable.
  if (c.usage != nullptr && CountUsage(c.usage, kRoleAnalysis) > 0) {
    if (s.inputKind == kRawData) {
      SetCmdoItemDisabled(dialog, kRadioMatrix);
      SetCmdoItemDisabled(dialog, kEditCases);
    } else {
      SetCmdoItemDisabled(dialog, kRadioRaw);
    }
    DisplayNonBalloonHintFromRes(kStatusList, kHintInputFixed, 'STR#', kInformationalHint, 0);
  }
  DlgSetRadioButton(dialog, s.inputKind != kRawData ? kRadioMatrix : kRadioRaw);
  // A count of zero means none was given, and the field is left blank rather than showing 0.
  if (s.inputKind == kMatrixInput && s.matrixObservationCount > 0)
    SetUserEnteredLong(dialog, kEditCases, s.matrixObservationCount);
  // Menu items count from 1 and the stored codes from 0, so code 2 shows item 3; Closing subtracts
  // the 1 again. The starting communality below is the exception: its code already runs from 1 and
  // is used unshifted.
  DlgSetPopUp(dialog, kPopUpMethod, SInt16(s.extractionMethod + 1));
  if (s.extractionMethod == kPrincipalAxes)
    DlgSetPopUp(dialog, kPopUpStart, SInt16(s.priorCommunality));
  else
    SetCmdoItemDisabled(dialog, kPopUpStart);
  DlgSetPopUp(dialog, kPopUpRule, SInt16(s.factorCountRule + 1));
  if (s.factorCountRule == kRuleGiven)
    SetUserEnteredInteger(dialog, kEditFactors, s.factorCount);
  else
    SetCmdoItemDisabled(dialog, kEditFactors);
  DlgSetPopUp(dialog, kPopUpRotation, SInt16(s.rotation + 1));
  DlgSetCheckBox(dialog, kCheckSaveMatrix, s.saveCorrelationMatrix != 0);
  DlgSetCheckBox(dialog, kCheckScores, s.scoreKind != kNoScores);
  DlgSetPopUp(dialog, kPopUpScoreKind, s.scoreKind == kOrthogonalScores ? 2 : 1);
  // A choice of score kind needs both scores and a rotation; ItemHit applies the same test as the
  // user changes either one.
  if (s.rotation == kNoRotation || s.scoreKind == kNoScores) SetCmdoItemDisabled(dialog, kPopUpScoreKind);
  if (s.inputKind == kRawData && s.factorCountRule == kRuleGiven) DlgSelectEditText(dialog, kEditFactors);
}

void ItemHit(ObjectID dialog, SInt16 item, void*) {
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  switch (item) {
    case kEditCases:
      // Working in the case count implies matrix input, so its radio button is turned on, unless
      // Opening disabled it because the input kind is fixed.
      if (DlgGetEnableState(state, kRadioMatrix) && !DlgGetRadioButton(state, kRadioMatrix))
        DlgSetRadioButton(dialog, kRadioMatrix);
      break;
    // Item 4 must remain the menu position of kPrincipalAxes, the one method for which Opening and
    // Closing use a starting communality.
    case kPopUpMethod: SetEnabled(dialog, kPopUpStart, DlgGetPopUp(state, kPopUpMethod) == 4); break;
    case kPopUpRule: {
      const bool given = DlgGetPopUp(state, kPopUpRule) == kRuleGiven + 1;
      // Read before SetEnabled changes it, so the text is selected only when the field goes from
      // disabled to enabled, not when the same rule is picked again.
      const bool was = DlgGetEnableState(state, kEditFactors) != 0;
      SetEnabled(dialog, kEditFactors, given);
      if (given && !was) DlgSelectEditText(dialog, kEditFactors);
      break;
    }
    case kPopUpRotation:
    case kCheckScores:
      SetEnabled(dialog, kPopUpScoreKind,
                 DlgGetCheckBox(state, kCheckScores) != 0 && DlgGetPopUp(state, kPopUpRotation) > 1);
      break;
    default: break;
  }
}

// Returns 1 to accept the item and 0 to refuse it. A number is checked only while the choice that
// uses it is active; an unreadable entry or one below 1 is then refused.
UInt8 Validate(ObjectID dialog, SInt16 item, void*) {
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  OMStatus refused = 0;
  if (item == kEditCases && DlgGetRadioButton(state, kRadioMatrix)) {
    SInt32 cases = 0;
    if (!GetUserEnteredLong(dialog, kEditCases, &cases) || cases < 1) refused = kBadObservationCount;
  } else if (item == kEditFactors && DlgGetPopUp(state, kPopUpRule) == kRuleGiven + 1) {
    SInt16 factors = 0;
    if (!GetUserEnteredInteger(dialog, kEditFactors, &factors) || factors < 1) refused = kBadFactorCount;
  }
  if (refused == 0) return 1;
  // The statuses from 500 up index the string list from 1: 500 gives string 1, 502 gives string 3.
  DisplayNonBalloonHintFromRes(kStatusList, SInt16(refused - 499), 'STR#', kAlertHint, nbplugin::kAlertLevelNote);
  return 0;
}

// Any item but OK leaves the copy untouched. The new settings start from the copy, so fields
// without a dialog item, such as the data set IDs, carry over.
void Closing(ObjectID dialog, SInt16 item, void* data) {
  if (item != kItemOK) return;
  const DialogContext& c = *static_cast<DialogContext*>(data);
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  FactorSettings s = *SettingsOf(c.copy);
  if (DlgGetRadioButton(state, kRadioRaw)) {
    s.inputKind = kRawData;
    s.matrixObservationCount = 0;
  } else {
    s.inputKind = kMatrixInput;
    SInt32 cases = 0;
    s.matrixObservationCount = GetUserEnteredLong(dialog, kEditCases, &cases) ? cases : 0;
  }
  // Clamping before the shift keeps the stored code in range: a menu value of 0 becomes item 1 and
  // is stored as 0.
  s.extractionMethod = std::clamp<SInt16>(DlgGetPopUp(state, kPopUpMethod), 1, 4) - 1;
  s.priorCommunality = s.extractionMethod == kPrincipalAxes ? std::clamp<SInt16>(DlgGetPopUp(state, kPopUpStart), 1, 3) : 1;
  s.factorCountRule = std::clamp<SInt16>(DlgGetPopUp(state, kPopUpRule), 1, 5) - 1;
  SInt16 factors = 0;
  // The count is kept only under the given-number rule; otherwise it is 0, so no stale number
  // remains in the settings.
  s.factorCount = s.factorCountRule == kRuleGiven && GetUserEnteredInteger(dialog, kEditFactors, &factors) ? factors : 0;
  s.rotation = std::clamp<SInt16>(DlgGetPopUp(state, kPopUpRotation), 1, 4) - 1;
  // Saved matrices and scores are offered for raw data only. For scores, no rotation forces the
  // unrotated kind; with one, menu items 1 and 2 are stored as 2 and 3.
  if (s.inputKind == kRawData) {
    s.saveCorrelationMatrix = DlgGetCheckBox(state, kCheckSaveMatrix) != 0 ? 1 : 0;
    if (!DlgGetCheckBox(state, kCheckScores))
      s.scoreKind = kNoScores;
    else if (s.rotation == kNoRotation)
      s.scoreKind = kUnrotatedScores;
    else
      s.scoreKind = std::clamp<SInt16>(DlgGetPopUp(state, kPopUpScoreKind), 1, 2) + 1;
  } else {
    s.saveCorrelationMatrix = 0;
    s.scoreKind = kNoScores;
  }
  *SettingsOf(c.copy) = s;
}

}  // namespace

/* The data sets the accepted choices need, against what the analysis
   requests now. */
void FollowUpDataSets(Handle rep, Handle copy) {
  const AnalysisRep& r = *RepOf(rep);
  const FactorSettings current = r.parameters == nullptr ? FactorSettings{} : *SettingsOf(r.parameters);
  FactorSettings s = *SettingsOf(copy);
  const bool matrixRequested = DisplayIsRequested(&r.requests, kTypeMatrixColumns);
  // The test for a zero ID keeps a second accepted dialog from making another data set while the
  // first is still waiting to be requested.
  if (s.saveCorrelationMatrix && !matrixRequested && s.matrixDataSet == 0) {
    Str255 name;
    GetIndString(name, kLabelList, kMatrixDataSetNameItem);
    ObjectID dataSet = 0;
    // A failed creation does not undo the accepted dialog: the ID stays 0, which lets a later
    // acceptance try again.
    if (CreateNewDataSet(OMGetObjectDocument(r.analysis), kMatrixDataSetClass, name, &dataSet) != kOMDone)
      dataSet = 0;
    s.matrixDataSet = dataSet;
    const SInt16 p = r.usage == nullptr ? 0 : CountUsage(r.usage, kRoleAnalysis);
    // One row per analysis variable, as the correlation matrix has; with no variables yet the row
    // count is left alone.
    if (dataSet != 0 && p > 0) SetDataSetRowCount(dataSet, p);
  } else if (!s.saveCorrelationMatrix && matrixRequested) {
    // The ID comes from the settings in force, not from the edited copy. The copy's ID is cleared
    // whether or not there was an object to dispose of.
    ObjectID dataSet = current.matrixDataSet;
    if (dataSet != 0 && OMObjectIsReallyHere(dataSet)) OMDisposeObject(&dataSet);
    s.matrixDataSet = 0;
  }
  const bool scoresRequested = DisplayIsRequested(&r.requests, kTypeScoreColumns);
  if (s.scoreKind != kNoScores && !scoresRequested && s.scoreDataSet == 0) {
    const ObjectID first = r.usage == nullptr ? 0 : FindNthUsageID(kRoleAnalysis, 1, r.usage);
    // Scores join an existing data set, so nothing is created here, and turning them off below
    // only clears the ID without disposing of the user's data.
    if (first != 0) s.scoreDataSet = ReturnVariablesDataSet(first);
  } else if (s.scoreKind == kNoScores && scoresRequested) {
    s.scoreDataSet = 0;
  }
  *SettingsOf(copy) = s;
}

// Returns true only when the dialog ran without error and was accepted. The data sets are followed
// up after the dialog has ended because they depend on the choices Closing wrote into the copy.
Boolean FactorOptionsDialog(Handle rep, Handle copy) {
  DialogContext context{copy, RepOf(rep)->usage};
  const DialogRoutines routines{Opening, ItemHit, Closing, Validate, &context};
  Boolean accepted = false;
  const OMStatus status = RunOptionsDialog(kOptionsDialog, routines, &accepted);
  if (status != kOMDone || !accepted) return false;
  FollowUpDataSets(rep, copy);
  return true;
}

}  // namespace factor
