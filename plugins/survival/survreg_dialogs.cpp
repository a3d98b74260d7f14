/*
** The survival regression's model dialogs: the basic form ('DCmd' 11600)
** and the expanded form (11601), each with a button that reopens the
** options as the other form, and the estimation options of the
** proportional hazards (11604) and parametric (11605) models. They edit the
** framework's copy of the settings, whose lists are first made the copy's
** own, so a cancelled dialog leaves the analysis untouched; the copy
** becomes the analysis's settings in one undoable step.
*/
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <cstring>
#include <vector>

#include "analysis_display.h"
#include "cmdo_dialogs.h"
#include "data_set.h"
#include "hints.h"
#include "list_control.h"
#include "memory_wrappers.h"
#include "text_fitting.h"
#include "draw_helpers.h"
#include "om_classes.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/common/hint_levels.h"
#include "plugins/survival/survival_reg_result.h"
#include "variable_usage.h"
#include "variables.h"

namespace survival {

namespace {

using namespace nbplugin;

// These are both the resource numbers RunDialog opens and the way callers pick a form; the
// starting values (11602) and test sets (11603) dialogs fill the gap in the run further down.
enum : SInt16 { kBasicForm = 11600, kExpandedForm = 11601, kCoxEstimation = 11604, kParametricEstimation = 11605 };
// An item number means something only together with its form. Item 3 is this button on the two
// model forms, but the start pop-up on the estimation forms, the Add button of the test sets and
// the Set button of the starting values, so the event code settles the form before it compares
// items.
enum : SInt16 { kTestSetsButton = 3 };
/* Basic form. */
enum : SInt16 { kBExpand = 4, kBModel = 5, kBConfidence = 6, kBFailures = 9, kBCensored = 10, kBPlotPL = 12,
                kBTablePL = 13, kBStepwise = 14 };
/* Expanded form. */
enum : SInt16 { kXEstimation = 4, kXFewer = 5, kXModel = 6, kXConfidence = 7, kXFailures = 10, kXCensored = 11,
                kXPlotPL = 13, kXTablePL = 14, kXMethod = 15, kXEnter = 16, kXRemove = 17, kXSaved = 19,
                kXExtra = 20 };
/* Estimation forms. */
enum : SInt16 { kEStart = 3, kCConvergence = 4, kCIterations = 5, kCSingularity = 6, kPInterceptMode = 4,
                kPIntercept = 5, kPScaleMode = 6, kPScale = 7, kPConvergence = 9, kPIterations = 10,
                kPSingularity = 11, kPLogTime = 12 };
enum : SInt16 { kHintConfidence = 1, kHintGroupModel = 35, kHintEnter = 12, kHintRemove = 13, kHintConvergence = 14,
                kHintIterations = 15, kHintSingularity = 16, kHintIntercept = 7, kHintScale = 8 };
// Bit n of a mask stands for saved column n, and bit 0 is unused in these three. 0x2a sets bits 1,
// 3 and 5; 0xffe sets bits 1 to 11; 0x3fe sets bits 1 to 9.
constexpr UInt32 kPresetMask = 0x2a, kAllCoxMask = 0xffe, kAllParametricMask = 0x3fe;
// Bits 10 and 11 are what kAllCoxMask has beyond kAllParametricMask: 0xffe without 0xc00 is 0x3fe.
constexpr UInt32 kCoxOnlyBits = (1u << 10) | (1u << 11);
enum : SInt16 { kColumnsTitleCox = 2, kColumnsTitleParametric = 3, kCoxColumnNames = 11606,
                kParametricColumnNames = 11610 };

enum class RMForm { kBasic, kExpanded, kCoxEstimation, kParametricEstimation, kTestSets, kStartValues };
enum : SInt16 { kStartValuesDialog = 11602, kSSet = 3, kSList = 5, kSValue = 6 };
enum : SInt16 { kHintNoModelVariables = 8, kHintStartValue = 17, kWordValueJoin = 17 };

/* The starting values being edited, one entry per coefficient. */
struct StartValuesWork {
  // Entries and names run in parallel: line n of the list shows index n - 1 of both, so an entry
  // must not be added to one without the other.
  std::vector<StartValueEntry> entries;
  std::vector<std::string> names;
};
enum : SInt16 { kTestSetsDialog = 11603, kTAdd = 3, kTRemove = 4, kTWald = 6, kTCandidates = 9, kTSets = 10 };
enum : SInt16 { kHintTooFewCovariates = 7 };

/* The test sets being edited: each set the 0-based positions of its
   members in the candidate list, ascending. */
struct TestSetsWork {
  // Candidates and names run in parallel, and the sets refer to positions in them, so the
  // candidates must stay as they are while the dialog runs.
  std::vector<ObjectID> candidates;
  std::vector<std::string> names;
  std::vector<std::vector<SInt16>> sets;
  // Bits 0 to 2 hold the three test check boxes. They are read back from the dialog only when it
  // closes with OK.
  UInt8 kinds = 0;
};

// One context exists per running dialog, as a local of the function that runs it. A nested dialog
// gets its own context but the same settings pointer, so what it commits is seen at once by the
// dialog beneath it. The sets and starts pointers are filled only for the form that edits them.
struct DialogContext {
  RMForm form;
  SurvRegSettings* settings;  /* the copy being edited */
  Handle rep;
  // With a proposed usage at hand, this makes the covariate lists come from that proposal instead
  // of from the analysis's stored usage.
  bool isNew;
  TestSetsWork* sets = nullptr;
  StartValuesWork* starts = nullptr;
  VarUsage usage = nullptr;  /* a new analysis's proposed variables */
};

// A stack of the dialogs now open, innermost last. It holds pointers to contexts, so a nested
// dialog that makes the vector grow does not move the context an outer handler is still using.
std::vector<std::pair<ObjectID, DialogContext*>>& Running() {
  static std::vector<std::pair<ObjectID, DialogContext*>> running;
  return running;
}

DialogContext* ContextOf(ObjectID dialog) {
  for (auto it = Running().rbegin(); it != Running().rend(); ++it)
    if (it->first == dialog) return it->second;
  // A dialog that is not on the stack has no context; the event handler then answers 1 and touches
  // nothing.
  return nullptr;
}

void Hint(SInt16 list, SInt16 item) { DisplayNonBalloonHintFromRes(list, item, 'STR#', kAlertHint, kAlertLevelNote); }

/* An edited value must pass; an untouched one stands. */
bool Edited(ObjectID dialog, SInt16 item) { return GetUserChangedText(GetCmdoDialogStateHdl(dialog), item) != 0; }

// Both bounds are excluded: with 0 and 100, a confidence of 95 passes while 0 and 100 are refused.
// A refusal shows the hint and returns 0. Text that does not read as a number is refused in the
// same way.
UInt8 CheckRange(ObjectID dialog, SInt16 item, double low, double high, SInt16 list, SInt16 hint) {
  if (!Edited(dialog, item)) return 1;
  double v = 0;
  if (GetUserEnteredDouble(dialog, item, &v) && v > low && v < high) return 1;
  Hint(list, hint);
  return 0;
}

UInt8 CheckIterations(ObjectID dialog, SInt16 item) {
  if (!Edited(dialog, item)) return 1;
  SInt16 v = 0;
  // Zero iterations are accepted; only negative or unreadable counts are refused.
  if (GetUserEnteredInteger(dialog, item, &v) && v >= 0) return 1;
  Hint(kRMStatusList, kHintIterations);
  return 0;
}

// Keeps the current value when the field was not edited, so a stored number is not rounded by a
// trip through its displayed text. The fallback serves only a field that was edited but cannot be
// read as a number.
double ReadDouble(ObjectID dialog, SInt16 item, double current, double fallback) {
  if (!Edited(dialog, item)) return current;
  double v = current;
  return GetUserEnteredDouble(dialog, item, &v) ? v : fallback;
}

bool ModelHasStratum(Handle rep) {
  // Counts the stratum variables the analysis already holds. A missing analysis or usage counts as
  // having none.
  return rep != nullptr && RepOf(rep)->usage != nullptr && CountUsage(RepOf(rep)->usage, kRoleStratum) > 0;
}

/* The model pop-up moved: the settings follow at once. */
void ModelChanged(ObjectID dialog, SInt16 popUp, DialogContext& c) {
  SurvRegSettings& s = *c.settings;
  const SInt32 chosen = DlgGetPopUp(GetCmdoDialogStateHdl(dialog), popUp) - 1;
  // Choosing the model already set must not disturb the saved columns or the start kind.
  if (chosen == s.model) return;
  // An existing analysis with a stratum variable is held to proportional hazards. The pop-up is
  // put back to its first item because the save routines read the model from the pop-up again, and
  // the refused choice would otherwise get through there.
  if (!c.isNew && ModelHasStratum(c.rep)) {
    Hint(kRMStatusList, kHintGroupModel);
    DlgSetPopUp(dialog, popUp, 1);
    return;
  }
  if (chosen == kPropHazards) {
    s.model = kPropHazards;
    // Mode 2 stands for the full set of columns, which is wider for this model, so the mask grows
    // from 0x3fe to 0xffe. A hand-picked or preset mask is left as it is.
    if (s.common.savedMode == 2) s.common.savedMask = kAllCoxMask;
    // The proportional hazards form offers only kinds 1 and 2, so kind 0 from a parametric model
    // has to become 1.
    if (s.startKind == 0) s.startKind = 1;
    return;
  }
  // Leaving proportional hazards drops the two columns that only it has; a full mask of 0xffe
  // becomes 0x3fe. Moving between two parametric models leaves the mask alone.
  if (s.model == kPropHazards && s.common.savedMask != 0) s.common.savedMask &= ~kCoxOnlyBits;
  // The model is stored now and not at OK because the parametric estimation form, which can be
  // opened from here, looks at the stored model to decide whether the scale is fixed.
  s.model = chosen;
}

/* The saved columns picked in the survival check list; false when the
   user cancels it. */
Boolean SurvRegChooseSavedColumns(UInt32* mask, bool propHazards) {
  // The list is shown by sending this message to the survival class. The mask travels in it both
  // ways: the current columns go in ticked and the user's choice comes back. The caller's mask is
  // written only when the message succeeds, so a cancel or a missing class changes nothing.
  CheckListMessage m{};
  m.header.code = kCheckListMessage;
  GetIndString(m.title, kRMNotesList, propHazards ? kColumnsTitleCox : kColumnsTitleParametric);
  m.list = propHazards ? kCoxColumnNames : kParametricColumnNames;
  m.mask = *mask;
  const ClassID survival = OMLookupClassName(kSurvivalCode);
  if (survival == 0 || OMSendMessageToClass(&m.header, survival) != kOMDone) return false;
  *mask = m.mask;
  return true;
}

/* ---- Basic form ---- */

void BasicInit(ObjectID dialog, const SurvRegSettings& s) {
  // Pop-up items count from 1 and models from 0, hence the added 1 here and the subtracted 1 on
  // saving.
  DlgSetPopUp(dialog, kBModel, SInt16(s.model + 1));
  SetUserEnteredDouble(dialog, kBConfidence, s.confidence);
  DlgSetCheckBox(dialog, kBFailures, s.common.failureMarks);
  DlgSetCheckBox(dialog, kBCensored, s.common.censorMarks);
  DlgSetCheckBox(dialog, kBPlotPL, s.plotProductLimit);
  DlgSetCheckBox(dialog, kBTablePL, s.tableProductLimit);
  // The basic form knows stepwise only as on or off, so any method other than 0 shows as ticked.
  DlgSetCheckBox(dialog, kBStepwise, s.stepMethod != 0 ? 1 : 0);
}

// Runs for OK and for the button that switches forms, so edits made here carry over to the
// expanded form.
void BasicSave(ObjectID dialog, SInt16 item, SurvRegSettings& s) {
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  // The dialog loop in RunRegressionModelDialog reads this flag to pick the next form, and it
  // stays in the settings as the form to open next time.
  if (item == kBExpand) s.common.expandedDialog = 1;
  s.model = DlgGetPopUp(state, kBModel) - 1;
  s.confidence = ReadDouble(dialog, kBConfidence, s.confidence, 95.0);
  s.common.failureMarks = DlgGetCheckBox(state, kBFailures) ? 1 : 0;
  s.common.censorMarks = DlgGetCheckBox(state, kBCensored) ? 1 : 0;
  s.plotProductLimit = DlgGetCheckBox(state, kBPlotPL) ? 1 : 0;
  s.tableProductLimit = DlgGetCheckBox(state, kBTablePL) ? 1 : 0;
  // A method picked on the expanded form survives here: with the box still ticked, method 2 stays
  // 2, and only a method of 0 becomes 1. Clearing the box sets 0.
  if (!DlgGetCheckBox(state, kBStepwise)) s.stepMethod = 0;
  else if (s.stepMethod == 0) s.stepMethod = 1;
}

/* ---- Expanded form ---- */

void EnableStepwise(ObjectID dialog, bool stepwise) {
  // Test sets and the confidence level are not offered together with stepwise selection, so the
  // two groups of controls swap states. The cursor goes to a field that was just enabled, not to
  // one being disabled.
  if (stepwise) {
    SetCmdoItemEnabled(dialog, kXEnter), SetCmdoItemEnabled(dialog, kXRemove);
    SetCmdoItemDisabled(dialog, kTestSetsButton), SetCmdoItemDisabled(dialog, kXConfidence);
    DlgSelectEditText(dialog, kXEnter);
  } else {
    SetCmdoItemDisabled(dialog, kXEnter), SetCmdoItemDisabled(dialog, kXRemove);
    SetCmdoItemEnabled(dialog, kTestSetsButton), SetCmdoItemEnabled(dialog, kXConfidence);
    DlgSelectEditText(dialog, kXConfidence);
  }
}

void ExpandedInit(ObjectID dialog, const SurvRegSettings& s) {
  DlgSetPopUp(dialog, kXModel, SInt16(s.model + 1));
  SetUserEnteredDouble(dialog, kXConfidence, s.confidence);
  DlgSetCheckBox(dialog, kXFailures, s.common.failureMarks);
  DlgSetCheckBox(dialog, kXCensored, s.common.censorMarks);
  DlgSetCheckBox(dialog, kXPlotPL, s.plotProductLimit);
  DlgSetCheckBox(dialog, kXTablePL, s.tableProductLimit);
  DlgSetPopUp(dialog, kXMethod, SInt16(s.stepMethod + 1));
  SetUserEnteredDouble(dialog, kXEnter, s.pEnter);
  SetUserEnteredDouble(dialog, kXRemove, s.pRemove);
  // Modes 0 to 3 are items 1 to 4; a mode beyond that range shows as item 1.
  DlgSetPopUp(dialog, kXSaved, SInt16(s.common.savedMode <= 3 ? s.common.savedMode + 1 : 1));
  DlgSetCheckBox(dialog, kXExtra, s.extraDataSet);
  EnableStepwise(dialog, s.stepMethod != 0);
}

// The model and the saved columns are written to the settings as soon as their pop-ups change,
// while the other controls wait for SurvRegReadOptions. This is harmless on a cancel, because the
// settings here are a working copy.
void ExpandedChange(ObjectID dialog, SInt16 item, DialogContext& c) {
  SurvRegSettings& s = *c.settings;
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  if (item == kXModel) {
    ModelChanged(dialog, kXModel, c);
  } else if (item == kXMethod) {
    EnableStepwise(dialog, DlgGetPopUp(state, kXMethod) != 1);
  } else if (item == kXSaved) {
    switch (DlgGetPopUp(state, kXSaved)) {
      case 1: s.common.savedMode = 0, s.common.savedMask = 0; break;
      case 2: s.common.savedMode = 1, s.common.savedMask = kPresetMask; break;
      case 3:
        s.common.savedMode = 2;
        s.common.savedMask = DlgGetPopUp(state, kXModel) == 1 ? kAllCoxMask : kAllParametricMask;
        break;
      default: {
        // The check list starts from the columns now in force, so coming from the preset it opens
        // with 0x2a ticked. It works on a local mask, which leaves the stored one intact if the
        // user cancels.
        UInt32 mask = s.common.savedMask;
        if (SurvRegChooseSavedColumns(&mask, DlgGetPopUp(state, kXModel) == 1)) {
          s.common.savedMode = 3;
          s.common.savedMask = mask;
        } else if (s.common.savedMode != 3) {
          // After a cancel the pop-up must again show the mode still stored, since
          // SurvRegReadOptions takes the mode from the pop-up. When a hand-picked list was already
          // in force, the pop-up is right as it stands.
          DlgSetPopUp(dialog, kXSaved, SInt16(s.common.savedMode + 1));
        }
        break;
      }
    }
  }
}

UInt8 SurvRegCheckOptionItem(ObjectID dialog, SInt16 item) {
  if (item == kXConfidence) return CheckRange(dialog, item, 0.0, 100.0, kSurvStatusList, kHintConfidence);
  if (item == kXEnter) return CheckRange(dialog, item, 0.0, 1.0, kRMStatusList, kHintEnter);
  if (item == kXRemove) {
    // The two limits are judged as a pair: editing either one brings both under the check.
    if (!Edited(dialog, kXEnter) && !Edited(dialog, kXRemove)) return 1;
    double enter = 0, remove = 0;
    // The limit for removal must lie strictly between 0 and 1 and be no smaller than the one for
    // entry. 0.05 to enter with 0.10 to remove passes, as does 0.05 with 0.05, but 0.10 with 0.05
    // is refused: a variable entering at 0.07 would at once qualify for removal.
    if (GetUserEnteredDouble(dialog, kXEnter, &enter) && GetUserEnteredDouble(dialog, kXRemove, &remove) &&
        remove > 0 && remove < 1 && remove >= enter)
      return 1;
    Hint(kRMStatusList, kHintRemove);
    return 0;
  }
  return 1;
}

// Runs for OK and for the button back to the basic form, so edits survive the switch in this
// direction too.
void SurvRegReadOptions(ObjectID dialog, SInt16 item, SurvRegSettings& s) {
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  if (item == kXFewer) s.common.expandedDialog = 0;
  s.model = DlgGetPopUp(state, kXModel) - 1;
  s.confidence = ReadDouble(dialog, kXConfidence, s.confidence, 95.0);
  s.common.failureMarks = DlgGetCheckBox(state, kXFailures) ? 1 : 0;
  s.common.censorMarks = DlgGetCheckBox(state, kXCensored) ? 1 : 0;
  s.plotProductLimit = DlgGetCheckBox(state, kXPlotPL) ? 1 : 0;
  s.tableProductLimit = DlgGetCheckBox(state, kXTablePL) ? 1 : 0;
  s.stepMethod = DlgGetPopUp(state, kXMethod) - 1;
  // Without stepwise selection the two limit fields are disabled, and the stored limits are kept
  // for the next time it is turned on.
  if (s.stepMethod != 0) {
    s.pEnter = ReadDouble(dialog, kXEnter, s.pEnter, 0.05);
    s.pRemove = ReadDouble(dialog, kXRemove, s.pRemove, 0.05);
  }
  // Only the mode is read here. The matching mask was stored by ExpandedChange when the pop-up
  // moved, or by ModelChanged when the model did.
  s.common.savedMode = UInt32(DlgGetPopUp(state, kXSaved) - 1);
  s.extraDataSet = DlgGetCheckBox(state, kXExtra) ? 1 : 0;
}

/* ---- Estimation options ---- */

void CoxInit(ObjectID dialog, const SurvRegSettings& s) {
  // The items of this pop-up are the kinds themselves, 1 and 2, with 2 meaning a list of values.
  // The parametric form also has kind 0 and so shifts by one.
  DlgSetPopUp(dialog, kEStart, SInt16(s.startKind == 2 ? 2 : 1));
  SetUserEnteredDouble(dialog, kCConvergence, s.convergence);
  SetUserEnteredInteger(dialog, kCIterations, s.maxIterations);
  SetUserEnteredDouble(dialog, kCSingularity, s.singularity);
}

// Reads three fields that must have consecutive item numbers: convergence, iterations and
// singularity. From 4 this covers items 4, 5 and 6 of the proportional hazards form, from 9 items
// 9, 10 and 11 of the parametric one.
void ReadLimits(ObjectID dialog, SInt16 first, SurvRegSettings& s) {
  s.convergence = ReadDouble(dialog, first, s.convergence, 1e-6);
  // An untouched field keeps the stored count; an edited one that is unreadable or negative gives
  // 25.
  SInt16 iterations = s.maxIterations;
  if (Edited(dialog, SInt16(first + 1)))
    s.maxIterations = GetUserEnteredInteger(dialog, SInt16(first + 1), &iterations) && iterations >= 0 ? iterations : 25;
  s.singularity = ReadDouble(dialog, SInt16(first + 2), s.singularity, 1e-10);
}

/* A kind other than a list of values drops the list. */
void SetStartKind(SurvRegSettings& s, SInt32 kind) {
  s.startKind = kind;
  if (kind != 2) {
    s.startCount = 0;
    // The settings own this list, so it is freed and its pointer cleared together. That happens
    // only when the estimation dialog is saved: until then, moving the pop-up away from the list
    // and back still finds the earlier values.
    if (s.startValues != nullptr) DisposeHandle(s.startValues);
    s.startValues = nullptr;
  }
}

void CoxSave(ObjectID dialog, SurvRegSettings& s) {
  SetStartKind(s, DlgGetPopUp(GetCmdoDialogStateHdl(dialog), kEStart));
  ReadLimits(dialog, kCConvergence, s);
}

UInt8 LimitsCheck(ObjectID dialog, SInt16 item, SInt16 first) {
  // Convergence must lie above 1e-14 and below 1, so 1e-6 passes and 1e-14 itself does not. Items
  // outside the three limits pass unchecked.
  if (item == first) return CheckRange(dialog, item, 1e-14, 1.0, kRMStatusList, kHintConvergence);
  if (item == first + 1) return CheckIterations(dialog, item);
  if (item == first + 2) return CheckRange(dialog, item, 0.0, 1.0, kRMStatusList, kHintSingularity);
  return 1;
}

void EnableLead(ObjectID dialog, SInt16 edit, bool enabled) {
  if (enabled) SetCmdoItemEnabled(dialog, edit);
  else SetCmdoItemDisabled(dialog, edit);
}

void ParametricInit(ObjectID dialog, const SurvRegSettings& s) {
  // Start kinds 0, 1 and 2 are items 1, 2 and 3 here.
  DlgSetPopUp(dialog, kEStart, SInt16(s.startKind + 1));
  // Index 0 of the lead arrays is the intercept and index 1 the scale. Mode 0 leaves the value
  // field unused, so the field is enabled only for the other modes.
  DlgSetPopUp(dialog, kPInterceptMode, SInt16(s.leadMode[0] + 1));
  SetUserEnteredDouble(dialog, kPIntercept, s.leadValue[0]);
  EnableLead(dialog, kPIntercept, s.leadMode[0] != 0);
  // An exponential model has a scale of 1 by definition. The form shows that with both controls
  // disabled, while the stored scale mode and value stay untouched for a later change to another
  // model.
  if (s.model == kExponential) {
    DlgSetPopUp(dialog, kPScaleMode, 3);
    SetUserEnteredDouble(dialog, kPScale, 1.0);
    SetCmdoItemDisabled(dialog, kPScaleMode);
    SetCmdoItemDisabled(dialog, kPScale);
  } else {
    DlgSetPopUp(dialog, kPScaleMode, SInt16(s.leadMode[1] + 1));
    SetUserEnteredDouble(dialog, kPScale, s.leadValue[1]);
    EnableLead(dialog, kPScale, s.leadMode[1] != 0);
  }
  SetUserEnteredDouble(dialog, kPConvergence, s.convergence);
  SetUserEnteredInteger(dialog, kPIterations, s.maxIterations);
  SetUserEnteredDouble(dialog, kPSingularity, s.singularity);
  DlgSetCheckBox(dialog, kPLogTime, s.logTime);
  // The cursor starts in the first of these fields that is enabled. The convergence field is the
  // last resort because it is never disabled.
  DlgSelectEditText(dialog, s.leadMode[0] != 0                                  ? kPIntercept
                            : s.model != kExponential && s.leadMode[1] != 0 ? kPScale
                                                                              : kPConvergence);
}

void ParametricChange(ObjectID dialog, SInt16 item) {
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  if (item == kPInterceptMode) {
    const bool on = DlgGetPopUp(state, kPInterceptMode) != 1;
    EnableLead(dialog, kPIntercept, on);
    // When the mode turns the field off, the cursor is moved to the convergence field, which stays
    // enabled.
    DlgSelectEditText(dialog, on ? kPIntercept : kPConvergence);
  } else if (item == kPScaleMode) {
    const bool on = DlgGetPopUp(state, kPScaleMode) != 1;
    EnableLead(dialog, kPScale, on);
    DlgSelectEditText(dialog, on ? kPScale : kPConvergence);
  }
}

UInt8 ParametricCheck(ObjectID dialog, SInt16 item) {
  // Any readable number will do for the intercept, negative ones included. An untouched field
  // falls through to the limits check, which passes it.
  if (item == kPIntercept && Edited(dialog, item)) {
    double v = 0;
    if (GetUserEnteredDouble(dialog, item, &v)) return 1;
    Hint(kRMStatusList, kHintIntercept);
    return 0;
  }
  // The scale must be above 0, and the exclusive upper bound of HUGE_VAL keeps out infinity.
  if (item == kPScale) return CheckRange(dialog, item, 0.0, HUGE_VAL, kRMStatusList, kHintScale);
  return LimitsCheck(dialog, item, kPConvergence);
}

void ParametricSave(ObjectID dialog, SurvRegSettings& s) {
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  SetStartKind(s, DlgGetPopUp(state, kEStart) - 1);
  s.leadMode[0] = DlgGetPopUp(state, kPInterceptMode) - 1;
  // Mode 0 stores a neutral value, 0 for the intercept and 1 for the scale, so that no earlier
  // entry lingers behind an unused field.
  s.leadValue[0] = s.leadMode[0] == 0 ? 0.0 : ReadDouble(dialog, kPIntercept, s.leadValue[0], 0.0);
  // For an exponential model the controls show a fixed scale that is not the user's setting, so
  // they are not read back.
  if (s.model != kExponential) {
    s.leadMode[1] = DlgGetPopUp(state, kPScaleMode) - 1;
    s.leadValue[1] = s.leadMode[1] == 0 ? 1.0 : ReadDouble(dialog, kPScale, s.leadValue[1], 1.0);
  }
  ReadLimits(dialog, kPConvergence, s);
  s.logTime = DlgGetCheckBox(state, kPLogTime) ? 1 : 0;
}

SInt16 RunDialog(SInt16 number, DialogContext& c);

/* ---- Test sets ---- */

/* Fewer members first; sets of one size by their first differing member. */
bool SetBefore(const std::vector<SInt16>& a, const std::vector<SInt16>& b) {
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

std::string CandidateLine(const TestSetsWork& w, SInt16 line) {
  Str255 join;
  GetIndString(join, kSurvNotesList, 2);
  // The number in front of each name is the one SetLine uses for the members of a set, which is
  // how the user matches the two lists.
  return std::to_string(line) + std::string(reinterpret_cast<const char*>(join + 1), join[0]) +
         w.names[size_t(line - 1)];
}

std::string SetLine(const TestSetsWork& w, SInt16 line) {
  Str255 join;
  GetIndString(join, kSurvNotesList, 3);
  std::string text;
  for (SInt16 m : w.sets[size_t(line - 1)]) {
    if (!text.empty()) text += std::string(reinterpret_cast<const char*>(join + 1), join[0]);
    // Members are stored from 0 but shown from 1, so the set {0, 2} reads as 1 and 3 with the
    // joining text between them.
    text += std::to_string(m + 1);
  }
  return text;
}

// Serves both lists of the test sets dialog. Returns 0 when it has handled the message and 1 when
// it has not, which includes a list with no work record attached yet and a line outside 1 to the
// current count.
UInt32 TestSetsListProc(ListProcParams* p, bool candidates) {
  const TestSetsWork* w = reinterpret_cast<const TestSetsWork*>(ListGetClientRef(p->list));
  if (w == nullptr) return 1;
  const SInt32 lines = SInt32(candidates ? w->candidates.size() : w->sets.size());
  if (p->line < 1 || p->line > lines) return 1;
  const std::string text = candidates ? CandidateLine(*w, p->line) : SetLine(*w, p->line);
  Str255 pascal;
  // The length of a Pascal string is a single byte, so text beyond 255 characters is cut.
  pascal[0] = UInt8(std::min<size_t>(text.size(), 255));
  std::memcpy(pascal + 1, text.data(), pascal[0]);
  switch (p->message) {
    case kListLineText: std::memcpy(p->text, pascal, size_t(pascal[0]) + 1); return 0;
    case kListDrawLine: {
      Rect r = p->lineRect;
      EraseRect(&r);
      InsetRect(&r, kLineInset, 0);
      DrawFittedText(pascal, &r, 0);
      return 0;
    }
    default: return 1;
  }
}
UInt32 CandidateListProc(ListProcParams* p) { return TestSetsListProc(p, true); }
UInt32 SetListProc(ListProcParams* p) { return TestSetsListProc(p, false); }

ListRecord* ListOf(ObjectID dialog, SInt16 item) { return GetItemListPtr(GetCmdoDialogStateHdl(dialog), item); }

UInt8 CheckedKinds(ObjectID dialog) {
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  UInt8 kinds = 0;
  // The three boxes are consecutive items from 6, giving bits 0 to 2. Items 6 and 8 ticked give 1
  // + 4 = 5.
  for (int k = 0; k < 3; ++k)
    if (DlgGetCheckBox(state, SInt16(kTWald + k))) kinds = UInt8(kinds | (1 << k));
  return kinds;
}

/* OK stands when no test is chosen or some set exists. */
void UpdateTestSetsOK(ObjectID dialog, const TestSetsWork& w) {
  if (CheckedKinds(dialog) == 0 || !w.sets.empty()) SetCmdoItemEnabled(dialog, kOK);
  else SetCmdoItemDisabled(dialog, kOK);
}

// Add needs a selected candidate and Remove a selected set. A list that cannot be found counts as
// having no selection.
void FollowSelections(ObjectID dialog) {
  ListRecord* candidates = ListOf(dialog, kTCandidates);
  ListRecord* sets = ListOf(dialog, kTSets);
  if (candidates != nullptr && GetListSelectCount(candidates) > 0) SetCmdoItemEnabled(dialog, kTAdd);
  else SetCmdoItemDisabled(dialog, kTAdd);
  if (sets != nullptr && GetListSelectCount(sets) > 0) SetCmdoItemEnabled(dialog, kTRemove);
  else SetCmdoItemDisabled(dialog, kTRemove);
}

void RefillSets(ObjectID dialog, TestSetsWork& w) {
  if (ListRecord* list = ListOf(dialog, kTSets)) {
    // The list holds only a line count and fetches its text through SetListProc, so it has to be
    // set up anew whenever a set is added or removed.
    ReInitList(list, SInt16(w.sets.size()), SetListProc);
    ListSetClientRef(list, reinterpret_cast<uintptr_t>(&w));
    SetListsSelectionMethod(list, false, false);
    ListDeselect(list);
  }
  // Must follow the deselection above, as the buttons are set from what is selected now. Remove
  // therefore ends up disabled after each refill.
  FollowSelections(dialog);
  UpdateTestSetsOK(dialog, w);
}

void TestSetsInit(ObjectID dialog, TestSetsWork& w) {
  for (int k = 0; k < 3; ++k) DlgSetCheckBox(dialog, SInt16(kTWald + k), (w.kinds >> k) & 1);
  if (ListRecord* list = ListOf(dialog, kTCandidates)) {
    ReInitList(list, SInt16(w.candidates.size()), CandidateListProc);
    ListSetClientRef(list, reinterpret_cast<uintptr_t>(&w));
    SetListsSelectionMethod(list, false, false);
  }
  RefillSets(dialog, w);
}

void AddSet(ObjectID dialog, TestSetsWork& w) {
  ListRecord* list = ListOf(dialog, kTCandidates);
  if (list == nullptr) return;
  std::vector<SInt16> set;
  // Walking the lines upwards gives the members in ascending order, which the comparison of sets
  // relies on.
  for (SInt16 line = 1; line <= SInt16(w.candidates.size()); ++line)
    if (IsListSelected(list, line)) set.push_back(SInt16(line - 1));
  if (set.empty()) return;
  auto at = w.sets.begin();
  while (at != w.sets.end() && SetBefore(*at, set)) ++at;
  // As the sets are kept in order, an identical one could stand only at this position; a duplicate
  // is ignored.
  if (at != w.sets.end() && *at == set) return;
  w.sets.insert(at, set);
  RefillSets(dialog, w);
}

void RemoveSets(ObjectID dialog, TestSetsWork& w) {
  ListRecord* list = ListOf(dialog, kTSets);
  if (list == nullptr) return;
  for (SInt16 line = SInt16(w.sets.size()); line >= 1; --line)
    if (IsListSelected(list, line)) w.sets.erase(w.sets.begin() + (line - 1));
  RefillSets(dialog, w);
}

/* The test sets dialog: on OK the settings' tests and sets are replaced. */
void RunTestSetsDialog(DialogContext& c) {
  SurvRegSettings& s = *c.settings;
  const ObjectID analysis = RepOf(c.rep)->analysis;
  /* A new analysis's variables are a proposal the analysis checks first. */
  VarUsage candidates = c.isNew && c.usage != nullptr ? BuildCovariateList(analysis, c.usage, true)
                                                      : BuildCovariateList(analysis, RepOf(c.rep)->usage, false);
  const SInt16 n = candidates == nullptr ? 0 : UsageCount(candidates);
  // Fewer than two covariates leave nothing to combine into sets, so a hint takes the dialog's
  // place.
  if (n < 2) {
    DisposeVarUsage(&candidates);
    Hint(kRMNotesList, kHintTooFewCovariates);
    return;
  }
  TestSetsWork w;
  for (SInt16 k = 1; k <= n; ++k) {
    VarUsageEntry e{};
    GetUsageEntry(candidates, k, &e);
    Str255 name;
    name[0] = 0;
    OMGetNameString(e.variable, name);
    // Identifiers and names are copied out, which lets the usage list be disposed of before the
    // dialog opens.
    w.candidates.push_back(e.variable);
    w.names.emplace_back(reinterpret_cast<const char*>(name + 1), name[0]);
  }
  DisposeVarUsage(&candidates);
  w.kinds = UInt8(s.testKinds & 7);
  /* The stored sets over the candidates; a member that is no longer one is dropped. */
  const SInt32 sizes = s.testSetSizes == nullptr ? 0 : SInt32(GetHandleSize(s.testSetSizes) / 2);
  // The stored sets are two flat arrays: a 2-byte size per set, and the 4-byte variable
  // identifiers of all sets end to end. The entry counts come from the handle sizes, so a stored
  // count that is too large cannot lead past the end.
  const SInt32 ids = s.testSetVars == nullptr ? 0 : SInt32(GetHandleSize(s.testSetVars) / 4);
  SInt32 at = 0;
  for (SInt16 k = 0; k < s.testSetCount && k < sizes; ++k) {
    std::vector<SInt16> set;
    const SInt16 size = reinterpret_cast<const SInt16*>(*s.testSetSizes)[k];
    // The position advances for a dropped member too, or the following sets would start at the
    // wrong identifier.
    for (SInt16 j = 0; j < size && at < ids; ++j, ++at) {
      const ObjectID v = reinterpret_cast<const ObjectID*>(*s.testSetVars)[at];
      const auto found = std::find(w.candidates.begin(), w.candidates.end(), v);
      if (found != w.candidates.end()) set.push_back(SInt16(found - w.candidates.begin()));
    }
    std::sort(set.begin(), set.end());
    // Dropping members can empty a set or make two sets alike. {A, B} and {A, C} both become {A}
    // once B and C are gone, and just one is kept.
    if (!set.empty() && std::find(w.sets.begin(), w.sets.end(), set) == w.sets.end()) w.sets.push_back(set);
  }
  std::stable_sort(w.sets.begin(), w.sets.end(), SetBefore);
  // The dialog edits the local work record. The settings are not touched until it has ended with
  // OK and the new arrays exist.
  DialogContext t{RMForm::kTestSets, c.settings, c.rep, c.isNew, &w};
  t.usage = c.usage;
  if (RunDialog(kTestSetsDialog, t) != kOK) return;
  // Sets without a chosen test have no use, so OK with every box clear also removes the stored
  // sets.
  if (w.kinds == 0) w.sets.clear();
  SInt32 members = 0;
  for (const auto& set : w.sets) members += SInt32(set.size());
  Handle newSizes = w.sets.empty() ? nullptr : NiceNewHandleClear(Size(w.sets.size()) * 2);
  Handle newVars = w.sets.empty() ? nullptr : NiceNewHandleClear(Size(members) * 4);
  // Both arrays are obtained before the old ones are let go, so a failed allocation leaves the
  // settings with their former sets.
  if (!w.sets.empty() && (newSizes == nullptr || newVars == nullptr)) {
    if (newSizes != nullptr) DisposeHandle(newSizes);
    if (newVars != nullptr) DisposeHandle(newVars);
    return;
  }
  SInt32 v = 0;
  // Writes the same flat form that was read above. For candidates A, B, C and the sets {1}, {0,
  // 2}, the sizes are 1, 2 and the identifiers B, A, C.
  for (size_t k = 0; k < w.sets.size(); ++k) {
    reinterpret_cast<SInt16*>(*newSizes)[k] = SInt16(w.sets[k].size());
    for (SInt16 m : w.sets[k]) reinterpret_cast<ObjectID*>(*newVars)[v++] = w.candidates[size_t(m)];
  }
  if (s.testSetSizes != nullptr) DisposeHandle(s.testSetSizes);
  if (s.testSetVars != nullptr) DisposeHandle(s.testSetVars);
  s.testSetSizes = newSizes;
  s.testSetVars = newVars;
  s.testSetCount = SInt16(w.sets.size());
  // Only the low three bits belong to this dialog; any higher bits in the stored value are
  // preserved.
  s.testKinds = UInt8((s.testKinds & ~7) | w.kinds);
}

/* ---- Starting values ---- */

StartValueEntry EntryAt(Handle list, SInt32 i) {
  StartValueEntry e{};
  std::memcpy(&e.variable, *list + i * kStartValueBytes, 4);
  std::memcpy(&e.level, *list + i * kStartValueBytes + 4, 2);
  std::memcpy(&e.value, *list + i * kStartValueBytes + 6, 8);
  return e;
}

/* The stored value of the same variable and level, else 0. */
double LookUpStartValue(const StartValueEntry& entry, Handle list, SInt32 count) {
  if (list == nullptr) return 0.0;
  // The count is held to what the handle can contain, so a count larger than the list does not
  // read past its end.
  count = std::min<SInt32>(count, SInt32(GetHandleSize(list) / kStartValueBytes));
  for (SInt32 i = 0; i < count; ++i) {
    const StartValueEntry e = EntryAt(list, i);
    // The level must match as well as the variable, since a nominal variable has several entries.
    // A continuous one uses level 0.
    if (e.variable == entry.variable && e.level == entry.level) return e.value;
  }
  return 0.0;
}

/* An entry per coefficient of the model variables: one for a continuous
   variable, one per level but the last for a nominal one. */
OMStatus BuildStartValueList(DialogContext& c, StartValuesWork* w) {
  VarUsage variables = c.isNew && c.usage != nullptr ? BuildCovariateList(RepOf(c.rep)->analysis, c.usage, true)
                                                     : BuildCovariateList(RepOf(c.rep)->analysis, RepOf(c.rep)->usage, false);
  const SInt16 n = variables == nullptr ? 0 : UsageCount(variables);
  if (n == 0) return kAnalysisNotAnswered;
  Str255 join;
  GetIndString(join, kSurvNotesList, 2);
  for (SInt16 k = 1; k <= n; ++k) {
    VarUsageEntry e{};
    GetUsageEntry(variables, k, &e);
    Str255 name;
    name[0] = 0;
    OMGetNameString(e.variable, name);
    const std::string text(reinterpret_cast<const char*>(name + 1), name[0]);
    const SInt16 appearance = GetVarAppearance(&e);
    if (appearance == 0) {
      StartValueEntry entry{e.variable, 0, 0.0};
      // Starting from the model's present variables and looking up old values means that entries
      // of removed variables vanish and new variables begin at 0.
      entry.value = LookUpStartValue(entry, c.settings->startValues, c.settings->startCount);
      w->entries.push_back(entry);
      w->names.push_back(text);
    } else if (appearance == 1) {
      const SInt16 levels = GetVariableNumLevels(e.variable, 1);
      // A variable with 3 levels gives entries for levels 1 and 2, and one with a single level
      // gives none. Variables of any other appearance are passed over.
      for (SInt16 j = 1; j < levels; ++j) {
        StartValueEntry entry{e.variable, j, 0.0};
        entry.value = LookUpStartValue(entry, c.settings->startValues, c.settings->startCount);
        Str255 level;
        level[0] = 0;
        ReturnLevelName(e.variable, 1, j, level);
        w->entries.push_back(entry);
        w->names.push_back(text + std::string(reinterpret_cast<const char*>(join + 1), join[0]) +
                           std::string(reinterpret_cast<const char*>(level + 1), level[0]));
      }
    }
  }
  DisposeVarUsage(&variables);
  return w->entries.empty() ? kAnalysisNotAnswered : kOMDone;
}

std::string FormatValue(double v) {
  char buffer[64];
  // Shows up to nine significant digits, while the entry keeps the full value.
  std::snprintf(buffer, sizeof buffer, "%.9g", v);
  return buffer;
}

UInt32 StartListProc(ListProcParams* p) {
  const StartValuesWork* w = reinterpret_cast<const StartValuesWork*>(ListGetClientRef(p->list));
  if (w == nullptr || p->line < 1 || p->line > SInt32(w->entries.size())) return 1;
  const std::string& name = w->names[size_t(p->line - 1)];
  const std::string value = FormatValue(w->entries[size_t(p->line - 1)].value);
  auto pascal = [](const std::string& t, Str255 out) {
    out[0] = UInt8(std::min<size_t>(t.size(), 255));
    std::memcpy(out + 1, t.data(), out[0]);
  };
  switch (p->message) {
    case kListLineText: {
      Str255 join;
      GetIndString(join, kRMNotesList, kWordValueJoin);
      // The text form joins name and value into one string, whereas drawing puts them in two
      // columns, the second starting 232 units to the right.
      pascal(name + std::string(reinterpret_cast<const char*>(join + 1), join[0]) + value, p->text);
      return 0;
    }
    case kListDrawLine: {
      Rect r = p->lineRect;
      EraseRect(&r);
      InsetRect(&r, kLineInset, 0);
      Str255 text;
      pascal(name, text);
      DrawFittedText(text, &r, 0);
      r.left = SInt16(r.left + 232);
      pascal(value, text);
      DrawFittedText(text, &r, 0);
      return 0;
    }
    default: return 1;
  }
}

// Brings the value field and the Set button in line with the selected line. Without a selection
// the field shows 0 and Set is disabled.
void ShowStartValue(ObjectID dialog, const StartValuesWork& w) {
  ListRecord* list = ListOf(dialog, kSList);
  const SInt16 line = list == nullptr ? 0 : ListFirstSelected(list);
  if (line >= 1 && line <= SInt16(w.entries.size())) SetUserEnteredDouble(dialog, kSValue, w.entries[size_t(line - 1)].value);
  else SetUserEnteredDouble(dialog, kSValue, 0.0);
  DlgSelectEditText(dialog, kSValue);
  if (line >= 1) SetCmdoItemEnabled(dialog, kSSet);
  else SetCmdoItemDisabled(dialog, kSSet);
}

void StartValuesInit(ObjectID dialog, StartValuesWork& w) {
  if (ListRecord* list = ListOf(dialog, kSList)) {
    ReInitList(list, SInt16(w.entries.size()), StartListProc);
    ListSetClientRef(list, reinterpret_cast<uintptr_t>(&w));
    // The value field belongs to a single coefficient, and the other code here looks only at the
    // first selected line.
    SetListsSelectionMethod(list, true, false);
    SetListSelection(list, 1);
  }
  ShowStartValue(dialog, w);
}

void SetStartValue(ObjectID dialog, StartValuesWork& w) {
  ListRecord* list = ListOf(dialog, kSList);
  const SInt16 line = list == nullptr ? 0 : ListFirstSelected(list);
  if (line < 1 || line > SInt16(w.entries.size())) return;
  // An unedited field keeps the entry's full value; pressing Set then merely moves on to the next
  // line.
  if (Edited(dialog, kSValue)) {
    double v = 0;
    if (!GetUserEnteredDouble(dialog, kSValue, &v)) {
      Hint(kRMStatusList, kHintStartValue);
      // An unreadable value leaves both the entry and the selection alone, so the user can correct
      // it in place.
      return;
    }
    w.entries[size_t(line - 1)].value = v;
  }
  DrawLineInList(list, line);
  SetListSelection(list, line >= SInt16(w.entries.size()) ? 1 : SInt16(line + 1));
  ShowStartValue(dialog, w);
}

/* The starting values dialog: on OK the settings hold the list. */
void RunStartValuesDialog(DialogContext& c) {
  StartValuesWork w;
  if (BuildStartValueList(c, &w) != kOMDone) {
    Hint(kRMNotesList, kHintNoModelVariables);
    return;
  }
  DialogContext d{RMForm::kStartValues, c.settings, c.rep, c.isNew};
  d.starts = &w;
  d.usage = c.usage;
  if (RunDialog(kStartValuesDialog, d) != kOK) return;
  // Obtained before the old list is freed, so a failed allocation leaves the former starting
  // values in force.
  Handle list = NiceNewHandleClear(Size(w.entries.size()) * kStartValueBytes);
  if (list == nullptr) return;
  for (size_t i = 0; i < w.entries.size(); ++i) {
    std::memcpy(*list + i * kStartValueBytes, &w.entries[i].variable, 4);
    std::memcpy(*list + i * kStartValueBytes + 4, &w.entries[i].level, 2);
    std::memcpy(*list + i * kStartValueBytes + 6, &w.entries[i].value, 8);
  }
  SurvRegSettings& s = *c.settings;
  if (s.startValues != nullptr) DisposeHandle(s.startValues);
  s.startValues = list;
  s.startCount = SInt16(w.entries.size());
  // The kind goes with the list. CoxSave and ParametricSave later set it again from their pop-up
  // and would drop the list for any other kind.
  s.startKind = 2;
}

/* The estimation options of the model on the form's pop-up; a cancel puts
   the start values back as they were. */
void RunEstimationDialog(DialogContext& c, bool propHazards) {
  SurvRegSettings& s = *c.settings;
  const SInt32 kind = s.startKind;
  const SInt16 count = s.startCount;
  Handle saved = s.startValues;
  // HandToHand replaces the local handle with a duplicate, while the settings keep the original.
  // The duplicate is needed because the nested starting values dialog may free the original. If it
  // cannot be made, the estimation dialog does not open.
  if (saved != nullptr && HandToHand(&saved) != noErr) return;
  DialogContext e{propHazards ? RMForm::kCoxEstimation : RMForm::kParametricEstimation, c.settings, c.rep, c.isNew};
  e.usage = c.usage;
  const SInt16 ending = RunDialog(propHazards ? kCoxEstimation : kParametricEstimation, e);
  if (ending != kOK) {
    // On a cancel the list in the settings, original or replacement, is freed and the duplicate
    // takes its place, so exactly one list remains owned by the settings.
    if (s.startValues != nullptr && s.startValues != saved) DisposeHandle(s.startValues);
    s.startKind = kind, s.startCount = count, s.startValues = saved;
  } else if (saved != nullptr) {
    // After OK the settings have their own list or none, and the duplicate is no longer needed.
    DisposeHandle(saved);
  }
}

// The shared body of the handlers. Opening fills the controls, an item hit adjusts them,
// validation answers 1 to accept a field and 0 to refuse it, and closing answers 1 to keep the
// dialog open and 0 to let it end.
static UInt8 SurvRegDialogEvent(SInt16 event, intptr_t itemArgument, CmdoDialogState, ObjectID dialog) {
  DialogContext* c = ContextOf(dialog);
  if (c == nullptr) return 1;
  const SInt16 item = SInt16(itemArgument);
  SurvRegSettings& s = *c->settings;
  switch (event) {
    case kDialogEventOpened:
      switch (c->form) {
        case RMForm::kTestSets: TestSetsInit(dialog, *c->sets); break;
        case RMForm::kStartValues: StartValuesInit(dialog, *c->starts); break;
        case RMForm::kBasic: BasicInit(dialog, s); break;
        case RMForm::kExpanded: ExpandedInit(dialog, s); break;
        case RMForm::kCoxEstimation: CoxInit(dialog, s); break;
        case RMForm::kParametricEstimation: ParametricInit(dialog, s); break;
      }
      return 1;
    case kDialogEventItemHit:
      if (c->form == RMForm::kTestSets) {
        // Clearing the last test box also clears both selections, which disables Add and Remove in
        // the update that follows.
        if (item >= kTWald && item < kTWald + 3 && CheckedKinds(dialog) == 0) {
          if (ListRecord* l = ListOf(dialog, kTCandidates)) ListDeselect(l);
          if (ListRecord* l = ListOf(dialog, kTSets)) ListDeselect(l);
        }
        FollowSelections(dialog);
        UpdateTestSetsOK(dialog, *c->sets);
        return 1;
      }
      if (c->form == RMForm::kBasic && item == kBModel) ModelChanged(dialog, kBModel, *c);
      else if (c->form == RMForm::kExpanded) ExpandedChange(dialog, item, *c);
      else if (c->form == RMForm::kParametricEstimation) ParametricChange(dialog, item);
      if (c->form == RMForm::kStartValues && item == kSList) ShowStartValue(dialog, *c->starts);
      if ((c->form == RMForm::kCoxEstimation || c->form == RMForm::kParametricEstimation) && item == kEStart) {
        // The item that asks for a list of values is the second on the proportional hazards form
        // and the third on the parametric one, which has an extra kind in front.
        const SInt16 listItem = c->form == RMForm::kCoxEstimation ? 2 : 3;
        if (DlgGetPopUp(GetCmdoDialogStateHdl(dialog), kEStart) == listItem) {
          RunStartValuesDialog(*c);
          // If the nested dialog left no list behind, the pop-up may not go on promising one. If
          // it was cancelled while an earlier list exists, that list still stands and so does the
          // pop-up.
          if (c->settings->startValues == nullptr || c->settings->startCount == 0) DlgSetPopUp(dialog, kEStart, 1);
        }
      }
      return 1;
    case kDialogEventValidate:
      switch (c->form) {
        case RMForm::kTestSets:
        // The value field is checked by SetStartValue when Set is pressed, so nothing is refused
        // here.
        case RMForm::kStartValues: return 1;
        case RMForm::kBasic:
          return item == kBConfidence ? CheckRange(dialog, item, 0.0, 100.0, kSurvStatusList, kHintConfidence) : 1;
        case RMForm::kExpanded: return SurvRegCheckOptionItem(dialog, item);
        case RMForm::kCoxEstimation: return LimitsCheck(dialog, item, kCConvergence);
        case RMForm::kParametricEstimation: return ParametricCheck(dialog, item);
      }
      return 1;
    case kDialogEventClosing:
      if (c->form == RMForm::kStartValues) {
        // Set works on the list and keeps the dialog open; any other button ends it. What reaches
        // the settings is decided by RunStartValuesDialog from the ending.
        if (item != kSSet) return 0;
        SetStartValue(dialog, *c->starts);
        return 1;
      }
      if (c->form == RMForm::kTestSets) {
        // Add and Remove change the work record at once and keep the dialog open. The test boxes
        // are read at OK, while the dialog still exists.
        if (item == kTAdd) AddSet(dialog, *c->sets);
        else if (item == kTRemove) RemoveSets(dialog, *c->sets);
        else if (item == kOK) c->sets->kinds = CheckedKinds(dialog);
        return item == kTAdd || item == kTRemove ? 1 : 0;
      }
      if (c->form == RMForm::kCoxEstimation || c->form == RMForm::kParametricEstimation) {
        // The controls are read only on OK; any other ending leaves the limits and lead values in
        // the settings as they were.
        if (item == kOK) c->form == RMForm::kCoxEstimation ? CoxSave(dialog, s) : ParametricSave(dialog, s);
        return 0;
      }
      // Has to come after the sub-dialogs have returned, because their item 3 is a different
      // control.
      if (item == kTestSetsButton) {
        RunTestSetsDialog(*c);
        return 1;
      }
      if (c->form == RMForm::kExpanded && item == kXEstimation) {
        // The pop-up's first item is proportional hazards. Answering 1 brings the user back to
        // this form once the estimation dialog is done.
        RunEstimationDialog(*c, DlgGetPopUp(GetCmdoDialogStateHdl(dialog), kXModel) == 1);
        return 1;
      }
      // A cancel reaches neither save routine. The form number must be tested with the item, since
      // item 4 or 5 means something else on the other form.
      if (c->form == RMForm::kBasic && (item == kOK || item == kBExpand)) BasicSave(dialog, item, s);
      if (c->form == RMForm::kExpanded && (item == kOK || item == kXFewer)) SurvRegReadOptions(dialog, item, s);
      return 0;
    default: return 1;
  }
}

/* The handler of each form; they share one body, which knows its form
   from the dialog it runs. */
UInt8 ModelDialogHandler(SInt16 event, intptr_t item, CmdoDialogState state, ObjectID dialog) {
  return SurvRegDialogEvent(event, item, state, dialog);
}
UInt8 ExpandedModelDialogHandler(SInt16 event, intptr_t item, CmdoDialogState state, ObjectID dialog) {
  return SurvRegDialogEvent(event, item, state, dialog);
}
UInt8 PropHazardsEstimationDialogHandler(SInt16 event, intptr_t item, CmdoDialogState state,
                                                    ObjectID dialog) {
  return SurvRegDialogEvent(event, item, state, dialog);
}
UInt8 ParametricEstimationDialogHandler(SInt16 event, intptr_t item, CmdoDialogState state,
                                                   ObjectID dialog) {
  return SurvRegDialogEvent(event, item, state, dialog);
}

UInt8 StartValuesDialogHandler(SInt16 event, intptr_t item, CmdoDialogState state, ObjectID dialog) {
  return SurvRegDialogEvent(event, item, state, dialog);
}
UInt8 TestSetsDialogHandler(SInt16 event, intptr_t item, CmdoDialogState state, ObjectID dialog) {
  return SurvRegDialogEvent(event, item, state, dialog);
}

// Runs one modal dialog and returns the item that ended it, or 0 if it could not be made or run,
// which callers treat as not confirmed.
SInt16 RunDialog(SInt16 number, DialogContext& c) {
  ObjectID dialog = OMNewObject(kTDialogCommandoClass, 0);
  if (dialog == 0) return 0;
  // Registered before the dialog is built, so the handler finds its context from the first event
  // on. Nested dialogs finish first, so the entry removed below is this one.
  Running().emplace_back(dialog, &c);
  SInt16 ending = 0;
  auto handler = c.form == RMForm::kBasic            ? ModelDialogHandler
                 : c.form == RMForm::kExpanded       ? ExpandedModelDialogHandler
                 : c.form == RMForm::kCoxEstimation ? PropHazardsEstimationDialogHandler
                 : c.form == RMForm::kTestSets      ? TestSetsDialogHandler
                 : c.form == RMForm::kStartValues   ? StartValuesDialogHandler
                                                   : ParametricEstimationDialogHandler;
  OMStatus status = GetNewCmdoDialog(dialog, number, handler, 0);
  if (status == kOMDone) status = DoModalCmdoDialog(dialog, &ending);
  Running().pop_back();
  OMDisposeObject(&dialog);
  return status == kOMDone ? ending : 0;
}

}  // namespace

/* The data sets that take calculated columns, after a confirmed dialog or
   as new options are installed: the saved per-row columns go to the time
   variable's data set, the survival estimates to a data set of their own,
   made only when the settings name none that still exists and disposed of
   once its outputs are shown but no longer wanted. */
void GetRegressionDataSetNeeds(Handle settings, const DisplayRequestBlock* requests, Boolean* savingWanted,
                               Boolean* columnsPresent, Boolean* extraWanted, Boolean* extraPresent) {
  // Tells whether the analysis has asked for at least one output in a range of types, both ends
  // included.
  auto any = [requests](SInt16 first, SInt16 last) {
    for (SInt16 t = first; t <= last; ++t)
      if (DisplayIsRequested(requests, t)) return true;
    return false;
  };
  const SurvRegSettings s = *RMSettingsOf(settings);
  *savingWanted = s.common.savedMode != 0;
  *extraWanted = s.extraDataSet != 0;
  *columnsPresent = any(kRMFirstSavedColumn, kRMLastSavedColumn);
  *extraPresent = any(kRMExtraGroup, kRMExtraProductLimitLogCumHazard);
}

void AdjustRegressionDataSets(Handle settings, Handle rep) {
  if (settings == nullptr || *settings == nullptr || rep == nullptr) return;
  Boolean saving = false, columns = false, extra = false, extraOutputs = false;
  // Weighs the new settings (what is wanted) against the outputs the analysis already requests
  // (what is present). Only a difference between the two leads to a change below.
  GetRegressionDataSetNeeds(settings, &RepOf(rep)->requests, &saving, &columns, &extra, &extraOutputs);
  if (!columns) {
    const VarUsage usage = RepOf(rep)->usage;
    const ObjectID time = usage != nullptr && CountUsage(usage, kRoleTime) > 0 ? FindNthUsageID(kRoleTime, 1, usage) : 0;
    // The time variable decides which data set takes the columns. One already named is kept, and
    // without a time variable the setting stays 0.
    if (saving && RMSettingsOf(settings)->calcDataSetId == 0 && time != 0)
      RMSettingsOf(settings)->calcDataSetId = ReturnVariablesDataSet(time);
  } else if (!saving) {
    // The columns are shown but no longer wanted, so only the link is cleared; the time variable's
    // data set is the user's own and is not disposed of.
    RMSettingsOf(settings)->calcDataSetId = 0;
  }
  if (!extraOutputs) {
    const ObjectID existing = RMSettingsOf(settings)->extraDataSetId;
    // An identifier can outlive its data set, so it counts only if the object still exists.
    // Otherwise a new data set is made in the analysis's document.
    if (extra && (existing == 0 || !OMObjectIsReallyHere(existing))) {
      Str255 name;
      GetIndString(name, kRMBodyNames, kExtraDataSetName);
      ObjectID dataSet = 0;
      if (CreateNewDataSet(OMGetObjectDocument(RepOf(rep)->analysis), kTAGDataSetClass, name, &dataSet) == kOMDone)
        RMSettingsOf(settings)->extraDataSetId = dataSet;
    }
  } else if (!extra) {
    /* The data set that is no longer wanted is the one the analysis holds
       now; the change of options runs inside the view's transaction, so
       Undo brings it back with its columns. */
    Handle own = RepOf(rep)->parameters;
    ObjectID dataSet = own != nullptr && *own != nullptr && GetHandleSize(own) >= Size(sizeof(SurvRegSettings))
                           ? RMSettingsOf(own)->extraDataSetId
                           : 0;
    if (dataSet != 0 && OMObjectIsReallyHere(dataSet)) OMDisposeObject(&dataSet);
    // The new settings must not go on naming a data set that has just been disposed of.
    RMSettingsOf(settings)->extraDataSetId = 0;
  }
}

namespace {

/* An analysis being made has asked for no output yet; its data sets are
   set up as its first dialog closes, since no change of options follows. */
bool BeingMade(Handle rep) {
  const DisplayRequestBlock& r = RepOf(rep)->requests;
  // Display types count from 1. An analysis with no types at all also counts as being made.
  for (SInt16 t = 1; t <= r.displayTypeCount; ++t)
    if (DisplayIsRequested(&r, t)) return false;
  return true;
}

}  // namespace

// Returns true only when a form ended with OK. A missing settings handle, or one too small for the
// settings, is turned away before anything is read.
Boolean RunRegressionModelDialog(Handle copy, Handle rep, VarUsage usage, Boolean isNew) {
  if (copy == nullptr || *copy == nullptr || GetHandleSize(copy) < Size(sizeof(SurvRegSettings))) return false;
  if (!isNew) {
    /* The framework's copy still shares its lists with the analysis. */
    if (CopyStartValueList(RMSettingsOf(copy)) != kOMDone) {
      SurvRegSettings* s = RMSettingsOf(copy);
      // The test set handles are still the analysis's own at this point. The copy lets go of them,
      // so that nothing done to it later can reach the analysis's lists.
      s->testSetCount = 0, s->testSetSizes = nullptr, s->testSetVars = nullptr;
      return false;
    }
    if (CopyTestSetLists(RMSettingsOf(copy)) != kOMDone) return false;
  }
  /* The settings are edited in a block that does not move while the
     dialogs run, and put back afterwards. */
  SurvRegSettings working = *RMSettingsOf(copy);
  bool confirmed = false;
  // Each pass opens the form named by the expanded flag, which the saving routines flip when the
  // user asks for the other form. All passes share the same working settings, so switching back
  // and forth loses no edits.
  for (;;) {
    DialogContext c{working.common.expandedDialog ? RMForm::kExpanded : RMForm::kBasic, &working, rep, isNew != 0};
    c.usage = usage;
    const SInt16 ending = RunDialog(c.form == RMForm::kExpanded ? kExpandedForm : kBasicForm, c);
    if (ending == kOK) {
      confirmed = true;
      break;
    }
    // Items 4 and 5 are the switch buttons of the basic and expanded forms. The expanded form's
    // own item 4 opens the estimation options and keeps the form open, so it does not arrive here
    // as an ending. Anything else ends the loop as a cancel.
    if (ending != kBExpand && ending != kXFewer) break;
  }
  *RMSettingsOf(copy) = working;
  /* An existing analysis adjusts its data sets when the new options are
     installed, inside the transaction that Undo takes back. */
  if (confirmed && (isNew || BeingMade(rep))) AdjustRegressionDataSets(copy, rep);
  // The working settings have gone back into the copy even after a cancel, because nested dialogs
  // may have freed and replaced lists the copy still pointed to. The result tells the caller
  // whether to use them.
  return confirmed;
}

}  // namespace survival
