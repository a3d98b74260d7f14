/*
** The options dialog of the analysis of variance ('DCmd' 10902), run on
** the copy of the settings the framework lends with message 1007: the
** design, the highest interaction order, the significance level, which
** effects the means tables and plots show, and the error bars of the
** plots. A confidence interval's level is kept as a fraction (0.95) and
** shown as a percentage (95), so the copy is scaled on opening and back on
** closing; a cancelled dialog leaves the analysis as it was because the
** framework disposes the copy.
*/
#include <cstring>

#include "analysis.h"
#include "cmdo_dialogs.h"
#include "hints.h"
#include "plugins/common/hint_levels.h"
#include "om.h"
#include "om_classes.h"
#include "platform/memory/memory.h"
#include "plugins/anova/anova_classes.h"
#include "variable_usage.h"

namespace anova {

using namespace nbplugin;

namespace {

// Lets the user edit a copy of the analysis settings and reports whether the dialog was accepted.
// AnovaOptionsDialog hands four callbacks a shared context: Opening fills the items, ItemHit
// follows the error-bar pop-up, Validate checks changed numbers and Closing writes the items back
// on OK. While the dialog is open, the error-bar value in the copy is in the unit shown, so
// Opening and Closing must convert it in matching ways. AnovaSettingsDiffer then compares the copy
// with the analysis's current settings to decide whether its level access must be set again.
constexpr SInt16 kOptionsDialog = 10902;
enum : SInt16 {
  kOK = 1,
  kIndependentRadio = 4,
  kRepeatedRadio = 5,
  kOrderPopUp = 7,
  kAlphaItem = 8,
  kTopOrderRadio = 12,
  kAllEffectsRadio = 13,
  kErrorValueItem = 15,
  kErrorKindPopUp = 16,
};
/* Error-bar kinds as pop-up 16's menu items (kind + 1). */
enum : SInt16 { kMenuNoBars = 1, kMenuDeviations = 2, kMenuErrors = 3, kMenuInterval = 4 };
enum : SInt32 { kKindInterval = 3 };
// Subtracting 499 from these codes gives the hint's string index, 6 to 9, so the numbering must
// stay in step with the string list.
enum : AnalysisStatus { kBadAlpha = 505, kBadDeviations = 506, kBadErrors = 507, kBadInterval = 508 };

constexpr SInt16 kDesignHintItem = 10;
constexpr double kPercent = 100.0;
constexpr double kDefaultAlpha = 5.0, kDefaultMultiple = 1.0, kDefaultInterval = 95.0;

// Passed to the callbacks as an untyped pointer; the copy is kept as a handle and dereferenced
// afresh by S at each use.
struct DialogContext {
  Handle copy;
  VarUsage usage;
};

AnovaSettings& S(void* context) { return *SettingsOf(static_cast<DialogContext*>(context)->copy); }

// Leaves the item alone when it is already in the wanted state.
void SetEnabled(ObjectID dialog, SInt16 item, bool on) {
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  if ((DlgGetEnableState(state, item) != 0) == on) return;
  if (on) SetCmdoItemEnabled(dialog, item);
  else SetCmdoItemDisabled(dialog, item);
}

/* A typed number: false when unreadable or not above 0. */
bool ReadPositive(ObjectID dialog, SInt16 item, double* value) {
  // The comparison also rejects a NaN.
  return GetUserEnteredDouble(dialog, item, value) && *value > 0.0;
}

void Opening(ObjectID dialog, void* context) {
  DialogContext& c = *static_cast<DialogContext*>(context);
  AnovaSettings& s = S(context);
  // Once dependent variables are assigned, the design cannot be switched here: the radio button of
  // the other design is disabled and a hint is shown.
  if (CountUsage(c.usage, kRoleDependent) > 0) {
    SetCmdoItemDisabled(dialog, s.repeatedMeasures == 0 ? kRepeatedRadio : kIndependentRadio);
    DisplayInformationalHintFromRes(kStatusList, kDesignHintItem);
  }
  DlgSetRadioButton(dialog, s.repeatedMeasures == 0 ? kIndependentRadio : kRepeatedRadio);
  // Menu items count from 1 and the stored order from 0, so order 0 selects item 1. Closing
  // subtracts the 1 again.
  DlgSetPopUp(dialog, kOrderPopUp, SInt16(s.maxInteractionOrder + 1));
  SetUserEnteredDouble(dialog, kAlphaItem, s.alphaPercent);
  DlgSelectEditText(dialog, kAlphaItem);
  DlgSetRadioButton(dialog, s.meansTopOrderOnly ? kTopOrderRadio : kAllEffectsRadio);
  DlgSetPopUp(dialog, kErrorKindPopUp, SInt16(s.errorBarKind + 1));
  if (s.errorBarKind == 0) {
    DlgSelectEditText(dialog, kAlphaItem);
    SetCmdoItemDisabled(dialog, kErrorValueItem);
    return;
  }
  // From here until Closing the copy holds 95 rather than 0.95. A cancelled dialog never scales it
  // back, so the copy must not be used after a cancel.
  if (s.errorBarKind == kKindInterval) s.errorBarValue *= kPercent;
  SetUserEnteredDouble(dialog, kErrorValueItem, s.errorBarValue);
  DlgSelectEditText(dialog, kErrorValueItem);
}

void ItemHit(ObjectID dialog, SInt16 item, void* context) {
  if (item != kErrorKindPopUp) return;
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  const SInt16 choice = DlgGetPopUp(state, kErrorKindPopUp);
  if (choice == kMenuNoBars) {
    SetEnabled(dialog, kErrorValueItem, false);
    return;
  }
  SetEnabled(dialog, kErrorValueItem, true);
  AnovaSettings& s = S(context);
  // A number the user has typed, now or in an earlier session of the dialog, survives a change of
  // kind. Otherwise the new kind brings its default, 95 for an interval and 1 for the others.
  if (s.errorBarValueTyped != 0 || GetUserChangedText(state, kErrorValueItem)) return;
  const double value = choice == kMenuInterval ? kDefaultInterval : kDefaultMultiple;
  SetUserEnteredDouble(dialog, kErrorValueItem, value);
  DlgSelectEditText(dialog, kErrorValueItem);
  // Closing falls back on this value when the field was not edited, so the copy must follow the
  // displayed default.
  s.errorBarValue = value;
}

// Returns 1 to accept and 0 to refuse after showing a hint. Unchanged text is accepted without
// being read.
UInt8 Validate(ObjectID dialog, SInt16 item, void*) {
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  if ((item != kAlphaItem && item != kErrorValueItem) || !GetUserChangedText(state, item)) return 1;
  double value = 0.0;
  const bool valid = ReadPositive(dialog, item, &value);
  AnalysisStatus status = 0;
  if (item == kAlphaItem) {
    // Alpha must lie strictly between 0 and 100 percent: 5 passes, while 0 and 100 are refused.
    if (!valid || value >= kPercent) status = kBadAlpha;
  } else {
    // The limits depend on the kind currently chosen in the pop-up. Deviations and errors need
    // just a positive multiple, while an interval must also stay below 100.
    switch (DlgGetPopUp(state, kErrorKindPopUp)) {
      case kMenuDeviations: status = valid ? 0 : kBadDeviations; break;
      case kMenuErrors: status = valid ? 0 : kBadErrors; break;
      case kMenuInterval: status = valid && value < kPercent ? 0 : kBadInterval; break;
      default: break;
    }
  }
  if (status == 0) return 1;
  DisplayNonBalloonHintFromRes(kStatusList, SInt16(status - 499), 'STR#', kAlertHint, nbplugin::kAlertLevelNote);
  return 0;
}

// Writes the copy on OK alone. The pop-up kind is stored before the value, because the value's
// default and scaling depend on it.
void Closing(ObjectID dialog, SInt16 item, void* context) {
  if (item != kOK) return;
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  AnovaSettings& s = S(context);
  s.repeatedMeasures = DlgGetRadioButton(state, kIndependentRadio) ? 0 : 1;
  s.maxInteractionOrder = DlgGetPopUp(state, kOrderPopUp) - 1;
  // An unedited alpha keeps its stored value instead of being read back from the displayed text.
  if (GetUserChangedText(state, kAlphaItem)) {
    double alpha = 0.0;
    s.alphaPercent = GetUserEnteredDouble(dialog, kAlphaItem, &alpha) ? alpha : kDefaultAlpha;
  }
  s.meansTopOrderOnly = DlgGetRadioButton(state, kTopOrderRadio) ? 1 : 0;
  s.errorBarKind = DlgGetPopUp(state, kErrorKindPopUp) - 1;
  // Without bars, the value and its typed mark are cleared, so a kind chosen later starts from its
  // default.
  if (s.errorBarKind == 0) {
    s.errorBarValueTyped = 0;
    s.errorBarValue = 0.0;
    return;
  }
  const bool edited = GetUserChangedText(state, kErrorValueItem);
  double value = s.errorBarValue;
  bool read = true;
  if (edited) read = GetUserEnteredDouble(dialog, kErrorValueItem, &value);
  if (read && value > 0.0) {
    s.errorBarValue = value;
    // The mark persists in the settings and stops ItemHit from replacing the user's number.
    if (s.errorBarValueTyped == 0 && edited) s.errorBarValueTyped = 1;
  } else {
    // An unreadable or non-positive number gives way to the kind's default, and the mark is
    // dropped since that default is not the user's choice.
    s.errorBarValueTyped = 0;
    if (s.errorBarKind == 1 || s.errorBarKind == 2) {
      s.errorBarValue = kDefaultMultiple;
    } else if (s.errorBarKind == kKindInterval) {
      s.errorBarValue = kDefaultInterval;
    } else {
      s.errorBarKind = 0;
      s.errorBarValue = 0.0;
    }
  }
  // Must follow all the branches above, since they leave an interval as a percentage: a default of
  // 95 is stored as 0.95.
  if (s.errorBarKind == kKindInterval) s.errorBarValue /= kPercent;
}

}  // namespace

Boolean AnovaSettingsDiffer(Handle a, Handle b) {
  // Two null handles count as equal; one null against a real one counts as different.
  if (a == nullptr || b == nullptr) return a != b;
  const AnovaSettings& x = *SettingsOf(a);
  const AnovaSettings& y = *SettingsOf(b);
  /* Doubles compare with ==, so a NaN always differs. */
  return x.repeatedMeasures != y.repeatedMeasures || !(x.alphaPercent == y.alphaPercent) ||
         x.meansTopOrderOnly != y.meansTopOrderOnly || x.errorBarKind != y.errorBarKind ||
         x.errorBarValueTyped != y.errorBarValueTyped || !(x.errorBarValue == y.errorBarValue) ||
         x.maxInteractionOrder != y.maxInteractionOrder;
}

// Returns true for an accepted dialog even when nothing changed. A null handle, a copy too small
// for the settings, a failed dialog and a cancel all give false.
Boolean AnovaOptionsDialog(Handle rep, Handle copy) {
  if (rep == nullptr || copy == nullptr || GetHandleSize(copy) < Size(sizeof(AnovaSettings))) return false;
  AnalysisRep* r = reinterpret_cast<AnalysisRep*>(*rep);
  DialogContext context{copy, r->usage};
  DialogRoutines routines{};
  routines.opening = Opening;
  routines.itemHit = ItemHit;
  routines.closing = Closing;
  routines.validate = Validate;
  routines.context = &context;
  Boolean accepted = false;
  if (RunOptionsDialog(kOptionsDialog, routines, &accepted) != kOMDone || !accepted) return false;
  // The record is reached through its handle again, because the block may have moved while the
  // dialog ran and r may be stale.
  Handle current = reinterpret_cast<AnalysisRep*>(*rep)->parameters;
  // The level access follows the accepted design, 1 for repeated measures and 0 otherwise, and is
  // left alone when the settings are equal.
  if (AnovaSettingsDiffer(copy, current))
    reinterpret_cast<AnalysisRep*>(*rep)->byLevelAccess = SettingsOf(copy)->repeatedMeasures == 1 ? 1 : 0;
  return true;
}

}  // namespace anova
