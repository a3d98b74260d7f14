/*
** The regression's two options dialogs: the short model dialog ('DCmd'
** 10817) and the full options dialog ('DCmd' 10802). The user moves from
** one to the other with their third button; both edit the same copy of
** the settings, so the edits of the first survive into the second and a
** Cancel in either discards them all (the framework disposes the copy).
**
** Invalid numbers never reach the settings: the full dialog refuses them
** when a field is left, and a text that is still invalid when the dialog
** ends is replaced by its default.
*/
#include <cstring>

#include "cmdo_dialogs.h"
#include "data_access.h"
#include "hints.h"
#include "om_classes.h"
#include "plugins/common/hint_levels.h"
#include "plugins/regress/regress_analysis.h"
#include "variable_usage.h"
#include "variables.h"

namespace regress {

using namespace nbplugin;

namespace {

// Runs one of two modal dialogs over a single settings handle and loops until the user accepts or
// gives up. RunRegressionOptions picks the dialog from optionsPage, which lives in the settings
// themselves, so a closing routine that flips it decides what the next pass opens. The opening
// routines copy settings to the screen and the closing routines copy the screen back, but only for
// OK and the third button. In between, the model dialog changes modelType on a click, while the
// full dialog leaves it alone until it closes. The settings' model options are a union, so
// modelType must agree with the member last written.
constexpr SInt16 kModelDialog = 10817;
constexpr SInt16 kFullDialog = 10802;
constexpr SInt16 kOK = 1;
constexpr SInt16 kOtherDialog = 3;
constexpr SInt16 kHintOnePredictor = 11;
constexpr SInt16 kNumberFlavour = 1;
constexpr SInt32 kNumberDigits = 9;

/* Items of the model dialog. */
enum : SInt16 {
  kMSimple = 5,
  kMPolynomial = 6,
  kMDegree = 7,
  kMMultiple = 8,
  kMStepwise = 9,
  kMNoIntercept = 10,
  kMTransformed = 11,
  kMTransform = 12,
};
/* Items of the full dialog. */
enum : SInt16 {
  kFType = 4,
  kFDegree = 5,
  kFNoIntercept = 6,
  kFStepLabel = 8,
  kFForward = 9,
  kFBackward = 10,
  kFEnter = 11,
  kFRemove = 12,
  kFSaveResiduals = 15,
  kFSavePredicted = 16,
  kFSaveMissing = 17,
  kFBlank = 19,
  kFComputed = 20,
  kFLevel = 22,
  kFLevelLabel = 23,
  kFSimpleLabel = 24,
  kFBands = 25,
  kFSlopeLines = 26,
};

// Both dialogs' routines receive this record through their void pointer. It sits on
// RunRegressionOptions's stack, so the routines must be unbound before that function returns. The
// predictors are counted once on entry and do not change while the dialogs run.
struct OptionsContext {
  Handle copy;
  SInt32 predictors;
};

// The reference points into the block behind the handle, so edits made through it land directly in
// the copy that both dialogs share.
RegressionSettings& S(void* context) { return *SettingsOf(static_cast<OptionsContext*>(context)->copy); }
bool ManyPredictors(void* context) { return static_cast<OptionsContext*>(context)->predictors > 1; }

void Hint(SInt16 item, SInt16 kind, UInt32 level) { DisplayNonBalloonHintFromRes(kStatusTexts, item, 'STR#', kind, level); }

void SetEnabled(ObjectID dialog, SInt16 item, bool enabled) {
  /* Only a change of state is asked of the dialog. */
  if ((DlgGetEnableState(GetCmdoDialogStateHdl(dialog), item) != 0) == enabled) return;
  if (enabled) SetCmdoItemEnabled(dialog, item);
  else SetCmdoItemDisabled(dialog, item);
}

void SetNumber(ObjectID dialog, SInt16 item, double value) {
  GenSetUserEnteredDouble(dialog, item, value, kNumberFlavour, kNumberDigits, 0);
}

/* The value of an edited field, or the fallback when its text is not a
   number; an unedited field keeps `current`. */
double EditedNumber(ObjectID dialog, SInt16 item, double current, double fallback) {
  // Testing for an edit first keeps the stored value exact: an untouched field is not read back
  // from its text, which was formatted to a limited number of digits.
  if (!GetUserChangedText(GetCmdoDialogStateHdl(dialog), item)) return current;
  double v = current;
  // The fallback is the default and not the earlier value: with a level of 90 stored and the text
  // "abc" entered, the result is 95.
  return GetUserEnteredDouble(dialog, item, &v) ? v : fallback;
}

// Switches the model type and gives the new type's union member known values. The members share
// storage, so without the reset a polynomial degree of 3 would show up as one of the two linear
// check boxes being set. A new polynomial gets no default here, because both closing routines
// write the degree from its menu.
void ChooseType(RegressionSettings& s, SInt32 type) {
  // Choosing the current type again must not wipe its options, such as F values the user has
  // already entered.
  if (type == s.modelType) return;
  if (type == kSimpleLinear) {
    s.model.linear.meanConfidenceBands = 0;
    s.model.linear.slopeConfidenceLines = 0;
  }
  if (type == kStepwise) {
    s.model.stepwise.fToEnter = kDefaultFToEnter;
    s.model.stepwise.fToRemove = kDefaultFToRemove;
  }
  s.modelType = type;
}

/* ---- The model dialog ---- */

void ModelOpening(ObjectID dialog, void* context) {
  const RegressionSettings& s = S(context);
  // With two or more predictors the one-predictor buttons are disabled, leaving multiple and
  // stepwise, and the hint tells the user why.
  if (ManyPredictors(context)) {
    for (SInt16 item : {kMSimple, kMPolynomial, kMTransformed}) SetCmdoItemDisabled(dialog, item);
    Hint(kHintOnePredictor, kInformationalHint, 0);
  }
  switch (s.modelType) {
    case kSimpleLinear: DlgSetRadioButton(dialog, kMSimple); break;
    case kPolynomial:
      DlgSetRadioButton(dialog, kMPolynomial);
      // The menu starts at degree 2, so a degree of 3 selects entry 2; ModelClosing adds the 1
      // back.
      DlgSetPopUp(dialog, kMDegree, SInt16(s.model.polynomialDegree - 1));
      break;
    case kMultipleLinear: DlgSetRadioButton(dialog, kMMultiple); break;
    case kStepwise: DlgSetRadioButton(dialog, kMStepwise); break;
    default:
      DlgSetRadioButton(dialog, kMTransformed);
      // The four transformed types are numbered 5 to 8 and the menu entries 1 to 4, so kPower, 7,
      // selects entry 3.
      DlgSetPopUp(dialog, kMTransform, SInt16(s.modelType - 4));
      break;
  }
  // The check box states the opposite of the setting: it is checked when the intercept is left
  // out.
  DlgSetCheckBox(dialog, kMNoIntercept, s.includeIntercept == 0);
}

// Applies the type at the click, so ChooseType can reset the union while the old type is still
// known. ModelClosing assigns modelType directly and relies on this having happened.
void ModelItemHit(ObjectID dialog, SInt16 item, void* context) {
  SInt32 type = 0;
  switch (item) {
    case kMSimple: type = kSimpleLinear; break;
    case kMPolynomial: type = kPolynomial; break;
    case kMMultiple: type = kMultipleLinear; break;
    case kMStepwise: type = kStepwise; break;
    case kMTransformed: type = 4 + DlgGetPopUp(GetCmdoDialogStateHdl(dialog), kMTransform); break;
    // A change in the degree or transform menu alone ends here; ModelClosing reads both menus.
    default: return;
  }
  ChooseType(S(context), type);
}

void ModelClosing(ObjectID dialog, SInt16 item, void* context) {
  if (item != kOK && item != kOtherDialog) return;
  RegressionSettings& s = S(context);
  // Makes the next pass of the loop in RunRegressionOptions open the full dialog.
  if (item == kOtherDialog) s.optionsPage = 1;
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  UInt8 intercept = DlgGetCheckBox(state, kMNoIntercept) ? 0 : 1;
  switch (GetGroupsSetButton(state, kMSimple)) {
    case kMSimple: s.modelType = kSimpleLinear; break;
    case kMPolynomial:
      s.modelType = kPolynomial;
      s.model.polynomialDegree = SInt16(DlgGetPopUp(state, kMDegree) + 1);
      break;
    case kMMultiple: s.modelType = kMultipleLinear; break;
    case kMTransformed:
      // Read again because the menu may have changed after the radio button was clicked. Entry 1
      // gives 5, kExponential.
      s.modelType = 4 + DlgGetPopUp(state, kMTransform);
      // A transformed model keeps its intercept whatever the check box says; FullClosing applies
      // the same rule.
      intercept = 1;
      break;
    default: s.modelType = kStepwise; break;
  }
  s.includeIntercept = intercept;
}

/* ---- The full dialog ---- */

void EnableForType(ObjectID dialog, SInt32 type) {
  for (SInt16 item : {kFSimpleLabel, kFBands, kFSlopeLines}) SetEnabled(dialog, item, type == kSimpleLinear);
  SetEnabled(dialog, kFDegree, type == kPolynomial);
  SetEnabled(dialog, kFNoIntercept, type < kExponential);
}

// Only disables items, so it counts on a newly built dialog whose items start out enabled.
void FullOpening(ObjectID dialog, void* context) {
  const RegressionSettings& s = S(context);
  const SInt32 type = s.modelType;
  if (ManyPredictors(context)) Hint(kHintOnePredictor, kInformationalHint, 0);
  DlgSetPopUp(dialog, kFType, SInt16(type));
  if (type == kSimpleLinear) {
    DlgSetCheckBox(dialog, kFBands, s.model.linear.meanConfidenceBands);
    DlgSetCheckBox(dialog, kFSlopeLines, s.model.linear.slopeConfidenceLines);
  } else {
    for (SInt16 item : {kFSimpleLabel, kFBands, kFSlopeLines}) SetCmdoItemDisabled(dialog, item);
  }
  if (type == kPolynomial) DlgSetPopUp(dialog, kFDegree, SInt16(s.model.polynomialDegree - 1));
  else SetCmdoItemDisabled(dialog, kFDegree);
  if (type >= kExponential) SetCmdoItemDisabled(dialog, kFNoIntercept);
  // The F fields start from the defaults because the union holds F values only for a stepwise
  // model; for another type those bytes belong to something else.
  double enter = kDefaultFToEnter, remove = kDefaultFToRemove;
  if (type == kStepwise) {
    enter = s.model.stepwise.fToEnter;
    remove = s.model.stepwise.fToRemove;
    SetCmdoItemDisabled(dialog, kFLevel);
    SetCmdoItemDisabled(dialog, kFLevelLabel);
  } else {
    // Disables items 8 to 12 as one block, which works only while the step label, both directions
    // and both F fields keep consecutive numbers.
    for (SInt16 item = kFStepLabel; item <= kFRemove; ++item) SetCmdoItemDisabled(dialog, item);
  }
  DlgSetRadioButton(dialog, s.forwardStepping ? kFForward : kFBackward);
  SetNumber(dialog, kFEnter, enter);
  SetNumber(dialog, kFRemove, remove);
  SetNumber(dialog, kFLevel, s.confidencePercent);
  // The selection goes to a field that is enabled for this type: the level is disabled for
  // stepwise and the F fields for the rest.
  DlgSelectEditText(dialog, type == kStepwise ? kFEnter : kFLevel);
  DlgSetCheckBox(dialog, kFNoIntercept, s.includeIntercept == 0);
  DlgSetCheckBox(dialog, kFSaveResiduals, s.saveResiduals);
  DlgSetCheckBox(dialog, kFSavePredicted, s.savePredicted);
  DlgSetCheckBox(dialog, kFSaveMissing, s.savePredictedForMissing);
  DlgSetRadioButton(dialog, s.excludedRowsBlank ? kFBlank : kFComputed);
}

void FullItemHit(ObjectID dialog, SInt16 item, void* context) {
  if (item != kFType) return;
  RegressionSettings& s = S(context);
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  const SInt32 t = DlgGetPopUp(state, kFType);
  if (ManyPredictors(context) && IsOnePredictorModel(t)) {
    Hint(kHintOnePredictor, kAlertHint, kAlertLevelNote);
    DlgSetPopUp(dialog, kFType, SInt16(s.modelType));
    return;
  }
  EnableForType(dialog, t);
  if (t == kStepwise) {
    // The F-to-enter field stands for the whole stepwise group: if it is disabled, so are the
    // others. Testing it keeps the selection from jumping when the group is already enabled.
    if (!DlgGetEnableState(state, kFEnter)) {
      for (SInt16 k = kFStepLabel; k <= kFRemove; ++k) SetCmdoItemEnabled(dialog, k);
      DlgSelectEditText(dialog, kFEnter);
    }
    SetEnabled(dialog, kFLevel, false);
    SetEnabled(dialog, kFLevelLabel, false);
    // These writes go into the union before modelType changes. FullClosing afterwards writes the
    // member that belongs to the type finally chosen, so they do not survive as a degree or as
    // check box flags.
    double v = kDefaultFToEnter;
    s.model.stepwise.fToEnter = GetUserEnteredDouble(dialog, kFEnter, &v) ? v : kDefaultFToEnter;
    v = kDefaultFToRemove;
    s.model.stepwise.fToRemove = GetUserEnteredDouble(dialog, kFRemove, &v) ? v : kDefaultFToRemove;
    return;
  }
  if (DlgGetEnableState(state, kFEnter))
    for (SInt16 k = kFStepLabel; k <= kFRemove; ++k) SetCmdoItemDisabled(dialog, k);
  // Only a move away from stepwise finds the level disabled. Switching between two other types
  // leaves the user's text selection alone.
  if (!DlgGetEnableState(state, kFLevel)) {
    SetCmdoItemEnabled(dialog, kFLevel);
    SetCmdoItemEnabled(dialog, kFLevelLabel);
    DlgSelectEditText(dialog, kFLevel);
  }
}

void FullClosing(ObjectID dialog, SInt16 item, void* context) {
  if (item != kOK && item != kOtherDialog) return;
  RegressionSettings& s = S(context);
  if (item == kOtherDialog) s.optionsPage = 0;
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  UInt8 intercept = DlgGetCheckBox(state, kFNoIntercept) ? 0 : 1;
  const SInt32 type = DlgGetPopUp(state, kFType);
  // Must come before the switch: ChooseType puts in the defaults, and the cases below then lay the
  // screen's values over them. For a newly chosen stepwise model with an unedited F-to-enter, the
  // stored result is 4.
  if (type != s.modelType) ChooseType(s, type);
  switch (type) {
    case kSimpleLinear:
      s.model.linear.meanConfidenceBands = DlgGetCheckBox(state, kFBands) ? 1 : 0;
      s.model.linear.slopeConfidenceLines = DlgGetCheckBox(state, kFSlopeLines) ? 1 : 0;
      break;
    case kPolynomial: s.model.polynomialDegree = SInt16(DlgGetPopUp(state, kFDegree) + 1); break;
    case kStepwise:
      s.forwardStepping = DlgGetRadioButton(state, kFForward) ? 1 : 0;
      s.model.stepwise.fToEnter = EditedNumber(dialog, kFEnter, s.model.stepwise.fToEnter, kDefaultFToEnter);
      s.model.stepwise.fToRemove = EditedNumber(dialog, kFRemove, s.model.stepwise.fToRemove, kDefaultFToRemove);
      break;
    default:
      if (type >= kExponential) intercept = 1;
      break;
  }
  // A stepwise model has its level field disabled, so the stored level is kept for a later change
  // of type.
  if (type != kStepwise) s.confidencePercent = EditedNumber(dialog, kFLevel, s.confidencePercent, kDefaultConfidence);
  s.includeIntercept = intercept;
  s.saveResiduals = DlgGetCheckBox(state, kFSaveResiduals) ? 1 : 0;
  s.savePredicted = DlgGetCheckBox(state, kFSavePredicted) ? 1 : 0;
  s.savePredictedForMissing = DlgGetCheckBox(state, kFSaveMissing) ? 1 : 0;
  // Mirrors the three check boxes as bits: residuals and predictions for missing rows give 1 | 4 =
  // 5. Other bits already in residualArrays are preserved by the mask below.
  const UInt32 bits = (s.saveResiduals ? UInt32(kWantResiduals) : 0u) | (s.savePredicted ? UInt32(kWantPredicted) : 0u) |
                      (s.savePredictedForMissing ? UInt32(kWantPredictedMissing) : 0u);
  s.residualArrays = (s.residualArrays & ~(kWantResiduals | kWantPredicted | kWantPredictedMissing)) | bits;
  // With no per-row array wanted, the choice for excluded rows has no effect to record and the old
  // one stays.
  if (s.residualArrays != 0) s.excludedRowsBlank = DlgGetRadioButton(state, kFBlank) ? 1 : 0;
}

// Returns 1 to accept the field and 0 to refuse it. A field the user has not edited passes without
// being parsed.
UInt8 FullValidate(ObjectID dialog, SInt16 item, void*) {
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  // F-to-remove is judged against F-to-enter, so an edit of either one calls for the check.
  // Lowering F-to-enter from 4 to 3 passes in its own field, but then the untouched 3.996 is
  // refused here.
  const bool changed = item == kFRemove ? GetUserChangedText(state, kFEnter) || GetUserChangedText(state, kFRemove)
                                        : GetUserChangedText(state, item);
  if (!changed) return 1;
  double v = 0;
  // Written as a negated comparison so that a NaN is refused along with zero and negative numbers.
  bool bad = !GetUserEnteredDouble(dialog, item, &v) || !(v > 0);
  const bool stepwise = DlgGetPopUp(state, kFType) == kStepwise;
  AnalysisStatus status = 0;
  switch (item) {
    case kFEnter:
      if (bad && stepwise) status = kBadFToEnter;
      break;
    case kFRemove:
      if (stepwise) {
        double enter = 0;
        // Equal values pass. If F-to-enter cannot be read, the comparison is skipped and only the
        // value itself counts.
        if (!bad && GetUserEnteredDouble(dialog, kFEnter, &enter) && v > enter) bad = true;
        if (bad) status = kBadFToRemove;
      }
      break;
    case kFLevel:
      if (bad || v >= 100) status = kBadConfidence;
      break;
    default: break;
  }
  if (status == 0) return 1;
  // Status 507 shows text 8 and status 509 text 10.
  Hint(SInt16(status - 499), kAlertHint, kAlertLevelNote);
  return 0;
}

}  // namespace

// Returns true only when the user ends with OK. After false the copy may hold partial edits, so
// the caller must not use it.
Boolean RunRegressionOptions(Handle rep, Handle copy) {
  if (rep == nullptr || copy == nullptr || *copy == nullptr) return false;
  VarUsage usage = RepOf(rep)->usage;
  // Forced variables count as predictors too: one independent and one forced variable already rule
  // out the one-predictor models.
  OptionsContext context{copy, CountUsage(usage, kRoleIndependent) + CountUsage(usage, kRoleForced)};
  const DialogRoutines model{ModelOpening, ModelItemHit, ModelClosing, nullptr, &context};
  const DialogRoutines full{FullOpening, FullItemHit, FullClosing, FullValidate, &context};
  for (;;) {
    ObjectID dialog = OMNewObject(kTDialogCommandoClass, 0);
    if (dialog == 0) return false;
    // Read on each pass, since the dialog that just closed may have changed it.
    const bool modelPage = SettingsOf(copy)->optionsPage == 0;
    // The routines are bound before the dialog is built, so they are in place for whatever events
    // building and running it produce.
    BindDialogRoutines(dialog, modelPage ? &model : &full);
    SInt16 ending = 0;
    OMStatus status = GetNewCmdoDialog(dialog, modelPage ? kModelDialog : kFullDialog, DispatchDialogEvent, 0);
    if (status == kOMDone) status = DoModalCmdoDialog(dialog, &ending);
    // Unbinds on failure as well as success, before the object is disposed.
    BindDialogRoutines(dialog, nullptr);
    OMDisposeObject(&dialog);
    /* A dialog that cannot be built or run counts as a Cancel: asking
       again would fail again. */
    if (status != kOMDone) return false;
    if (ending == kOK) break;
    if (ending != kOtherDialog) return false;
  }
  RegressionSettings& s = *SettingsOf(copy);
  // Without saved columns there is no target data set. Otherwise an existing target is kept, and
  // an unset one is taken from the first dependent variable; it stays 0 if there is none or it is
  // a compact.
  if (!s.saveResiduals && !s.savePredicted && !s.savePredictedForMissing) {
    s.savedColumnsDataSet = 0;
  } else if (s.savedColumnsDataSet == 0) {
    const ObjectID dependent = FindNthUsageID(kRoleDependent, 1, usage);
    if (dependent != 0 && !ItsACompact(dependent)) SettingsOf(copy)->savedColumnsDataSet = ReturnVariablesDataSet(dependent);
  }
  return true;
}

// Compares the settings that describe the analysis. optionsPage is left out, so merely moving
// between the dialogs does not count as a change.
Boolean RegressionSettingsDiffer(Handle a, Handle b) {
  // Without two readable records the handles themselves are compared: two nulls are equal, a null
  // and a real handle differ.
  if (a == nullptr || b == nullptr || *a == nullptr || *b == nullptr) return a != b;
  const RegressionSettings x = *SettingsOf(a), y = *SettingsOf(b);
  if (x.includeIntercept != y.includeIntercept || x.saveResiduals != y.saveResiduals ||
      x.savePredicted != y.savePredicted || x.savePredictedForMissing != y.savePredictedForMissing ||
      x.excludedRowsBlank != y.excludedRowsBlank || x.confidencePercent != y.confidencePercent ||
      x.savedColumnsDataSet != y.savedColumnsDataSet || x.residualArrays != y.residualArrays ||
      x.forwardStepping != y.forwardStepping || x.modelType != y.modelType)
    return true;
  // Both types are equal by now, so one switch serves both records. Only the union member in use
  // is compared, because the remaining bytes may be left over from an earlier type.
  switch (x.modelType) {
    case kSimpleLinear:
      return x.model.linear.meanConfidenceBands != y.model.linear.meanConfidenceBands ||
             x.model.linear.slopeConfidenceLines != y.model.linear.slopeConfidenceLines;
    case kPolynomial: return x.model.polynomialDegree != y.model.polynomialDegree;
    case kStepwise:
      return x.model.stepwise.fToEnter != y.model.stepwise.fToEnter ||
             x.model.stepwise.fToRemove != y.model.stepwise.fToRemove;
    default: return false;
  }
}

}  // namespace regress
